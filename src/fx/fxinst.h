#pragma once
// The effect-instance table: 1024 small, individually driven effects (muzzle flashes on fire
// points, debris, casings, markers, streaks) named by slot numbers 1 to 1024. Main thread only.
#include "fx/fxutil.h"

#include <cstdint>

struct OBJECT;
struct Vehicle;
struct weapAmmo;

enum : uint32_t {
    FXIF_PERSIST = 0x2,
    FXIF_KEYED_VELOCITY = 0x4,
    FXIF_KEYED_COLOR = 0x8,
    FXIF_KEYED_ALPHA = 0x10,
    FXIF_KEYED_SIZE = 0x20,
    FXIF_ADDITIVE = 0x40,
    FXIF_FIRST_KEY_COLOR = 0x80,
    FXIF_SPIN = 0x200,
    FXIF_FOLLOW_AMMO = 0x1000,
    FXIF_MODEL = 0x2000,
    FXIF_DRAG = 0x4000,
    FXIF_FOLLOW_FIREPOINT = 0x8000,
    FXIF_STATIC = 0x20000,
    FXIF_GROUND_KILL = 0x40000,
};

enum : int32_t {
    FXI_HOOK = 1,
    FXI_POINT = 2,
    FXI_MODEL = 3,
    FXI_GROUNDED_POINT = 4,
    FXI_CASING = 5,
    FXI_FIREPOINT = 6,
    FXI_FIXED = 7,
    FXI_FIXED_GROUND = 8,
    FXI_STREAK = 9,
};

constexpr int FX_INSTANCE_COUNT = 1024;
constexpr int FX_COLLECT_MAX = 2048;

struct FxInstance {
    int32_t soundSlot; // a sound slot the instance holds (0 or -1: none); the sound code reads it
    FxInstance* next;
    FxInstance** prevNext;
    int32_t alive;
    int32_t slot;
    uint32_t flags;
    int32_t atlasIndex;
    float colour[4];
    float u1, v1, u2, v2;
    float eyeDistance;
    float radius, scale, drag;
    int32_t lastEmission, lastUpdate; // game-clock ms
    float interval, rate, spacing;
    Vec3f renderPosition;
    float quadTemplate[4][3];
    float quad[4][3];
    float spin[3];
    float velocity[3];
    float direction[3];
    float matrix[16];
    double position[3];
    double previousPosition[3];
    double ground[3];
    OBJECT* attached;
    OBJECT* model;
    const FxFirePointNode* firePoint;
    float colourKeys[16];
    float sizeKeys[4];
    FxKeyTimes times;
    float trail[4];
    float velocityKeys[12];
    int32_t kind;
    weapAmmo* ammo;
    uint64_t userData;
    void (*endCallback)(uint64_t);
    void (*frameCallback)(FxInstance*);
    Vehicle* owner;
};

// A scene entry of the sorted translucent list.
struct FxSceneEntry {
    int32_t type, id;
    float key;
};

int fxInstanceInit();
void fxInstanceKill();
void fxInstanceReleaseAll();
int fxInstanceAlloc();
int fxInstanceStart(int slot);
void fxInstanceStop(int slot);
// How many stops were asked for, whatever the slot held (what owners' tests look at).
int fxKilledInstances();
void fxAmmoStopInstance(weapAmmo* ammo);
void fxInstanceBindAmmo(int slot, weapAmmo* ammo);
// The record of a slot in use, or null.
FxInstance* fxInstanceGet(int slot);
int fxInstanceActiveCount();

void fxInstanceSetKind(int slot, int32_t kind);
void fxInstanceSetFlags(int slot, uint32_t bits);
void fxInstanceClearFlags(int slot, uint32_t bits);
void fxInstanceSetPosition(int slot, double x, double y, double z);
void fxInstanceSetVelocity(int slot, float x, float y, float z);
void fxInstanceSetDirection(int slot, float x, float y, float z);
void fxInstanceSetSpin(int slot, float x, float y, float z);
void fxInstanceSetColor(int slot, float r, float g, float b);
void fxInstanceSetColorKey1(int slot, float r, float g, float b);
void fxInstanceSetColorKey2(int slot, float r, float g, float b);
void fxInstanceSetColorKey3(int slot, float r, float g, float b);
void fxInstanceSetAlphaKeys(int slot, float a0, float a1, float a2, float a3);
void fxInstanceSetSizeKeys(int slot, float s0, float s1, float s2, float s3);
void fxInstanceSetTime0(int slot, int32_t t);
void fxInstanceSetTime1(int slot, int32_t t);
void fxInstanceSetTime2(int slot, int32_t t);
void fxInstanceSetTime3(int slot, int32_t t);
void fxInstanceSetTrailTiming(int slot, float a, float b, float c, float d);
void fxInstanceSetVelocityKey0(int slot, float x, float y, float z);
void fxInstanceSetVelocityKey1(int slot, float x, float y, float z);
void fxInstanceSetVelocityKey2(int slot, float x, float y, float z);
void fxInstanceSetVelocityKey3(int slot, float x, float y, float z);
void fxInstanceSetRadius(int slot, float r);
void fxInstanceSetScale(int slot, float s);
void fxInstanceSetDrag(int slot, float d);
void fxInstanceSetRate(int slot, float r);
void fxInstanceSetInterval(int slot, float i);
void fxInstanceSetSpacing(int slot, float s);
void fxInstanceSetAtlasIndex(int slot, int32_t index);
void fxInstanceSetMatrix(int slot, const float m[16]);
void fxInstanceSetModel(int slot, OBJECT* object);
void fxInstanceSetFirePointNode(int slot, const FxFirePointNode* node);
void fxInstanceSetUserData(int slot, uint64_t data);
void fxInstanceSetEndCallback(int slot, void (*callback)(uint64_t));
void fxInstanceSetFrameCallback(int slot, void (*callback)(FxInstance*));
void fxInstanceAttach(int slot, OBJECT* object);
void fxInstanceSetOwner(int slot, Vehicle* owner);
void fxInstanceRemoveForObject(OBJECT* object);
void fxInstanceRemoveForOwner(Vehicle* owner);

void fxInstanceUpdate();
// Appends (4, slot, eye distance) for each instance without a model node while count < 2048.
void fxInstanceCollect(FxSceneEntry* list, int* count);
int fxInstanceDraw(int slot);
// Collects, sorts far to near and draws every instance without a model node; the count.
int fxDrawInstances();
void fxInstanceSetCameraMatrix(const float* m);
void fxInstanceSetLightColor(const float* colour);

// Kinds and motion.
void fxInstanceMove(FxInstance* fx);
bool fxOrientModel(FxInstance* fx);
void fxSpinModel(FxInstance* fx);
void fxDrawQuad(const FxInstance* fx);
bool fxiStartStreak(FxInstance* fx);
void fxiUpdateStreak(FxInstance* fx);
void fxEmitStreaks(FxInstance* emitter);
void fxDrawStreak(FxInstance* fx);
bool fxiStartFirePoint(FxInstance* fx);
void fxiUpdateFirePoint(FxInstance* fx);
void fxPlaceOnSoldierFirePoint(FxInstance* fx);
void fxPlaceOnVehicleFirePoint(FxInstance* fx);
