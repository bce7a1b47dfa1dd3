#pragma once
// The effects manager and its sub-managers: flash lights, explosion records (flash, shock ring,
// delayed shake), decals, scorch marks and the full-screen effects. Fixed tables with handles
// (slot + 1 outside) that take over their oldest active entry when full; every operation of a
// sub-manager whose table was never made does nothing. Times are game-clock milliseconds
// (int32_t, wrapping like the clock). Main thread only.
#include "core/vec.h"
#include "fx/fxinst.h"
#include "world/light.h"

#include <cstdint>

struct OBJECT;
struct Vehicle;
struct weapAmmo;

// ---------------------------------------------------------------- flash lights

constexpr int FX_LIGHT_COUNT = 16;
enum : uint32_t {
    FXL_NO_TIMEOUT = 0x2,
    FXL_ANIMATE_ALPHA = 0x10,
    FXL_EXPLOSION = 0x20,
    FXL_ANIMATE_INTENSITY = 0x100,
};
enum : int32_t { FXL_MUZZLE = 1, FXL_BOMB = 2 };

struct FlashLight {
    FlashLight* next;
    FlashLight* prev;
    int32_t active;
    // What goes into the light source of its kind: kind, colours, position, the caller's vector
    // (direction), range, falloff 1 and the intensity (constant attenuation: larger is dimmer).
    LIGHT_SOURCE lightBlock;
    int32_t slot;
    uint32_t flags;
    float colour[4];
    FxKeyTimes keyTimes;
    float intensityKeys[4];
    float colourKeys[16];
    float eyeDistanceSq;
    float intensity;
    double position[3];
    Vec3f renderPosition;
    float params[3];
    int32_t kind;
};

// Registers "fxbomb" and "fxmuzzle" (both off); false when the table or a light can't be had.
bool fxLightsInit();
void fxLightsKill();
void fxLightsSetCameraMatrix(const float* m);
// Slot 1..16, or -1 without a table.
int fxLightAlloc();
void fxLightSetFlags(int slot, uint32_t bits);
void fxLightClearFlags(int slot, uint32_t bits);
void fxLightSetKind(int slot, int32_t kind);
void fxLightSetIntensityKeys(int slot, float a, float b, float c, float d);
void fxLightSetKeyTime0(int slot, int32_t t);
void fxLightSetKeyTime1(int slot, int32_t t);
void fxLightSetKeyTime2(int slot, int32_t t);
void fxLightSetKeyTime3(int slot, int32_t t);
void fxLightSetColourKey0(int slot, float r, float g, float b);
void fxLightSetColourKey1(int slot, float r, float g, float b);
void fxLightSetColourKey2(int slot, float r, float g, float b);
void fxLightSetColourKey3(int slot, float r, float g, float b);
void fxLightSetAlphaKeys(int slot, float a, float b, float c, float d);
void fxLightSetPosition(int slot, double x, double y, double z);
void fxLightSetParams(int slot, float x, float y, float z);
void fxLightActivate(int slot);
// A 150 ms muzzle flash at a world position; 0 when no entry could be had.
int fxLightMuzzleFlash(const double position[3], const float params[3]);
void fxLightsUpdate();
void fxLightsCollect(FxSceneEntry* list, int* count);
// Slot 0..15 (as collected). Hands a live entry to its light; a finished one goes back to the pool.
int fxLightApply(int slot, int count = 0);
// The core path: both lights from the live entries at once (the oldest of each kind wins).
void fxLightsApplyAll();
// Tests: the entry of a handle 1..16 (null outside or without a table), and the two lights.
const FlashLight* fxLightGet(int slot);
int fxLightActiveCount();
LIGHT_SOURCE* fxLightSource(int32_t kind);

// ---------------------------------------------------------------- explosion records

constexpr int FX_EXPLOSION_COUNT = 128;
enum : int32_t { FXE_AIRBURST = 1, FXE_IMPACT = 2, FXE_CRASH = 3, FXE_PLACED = 4 };

struct ExplosionRecord {
    ExplosionRecord* next;
    ExplosionRecord* prev;
    Vec3f renderPosition;
    float direction[3];
    float ringCorners[4][3];
    float motion[3];
    double position[3];
    double charge;
    float ringLift;
    float eyeDistanceSq;
    float size;
    float ringMatrix[16];
    Vehicle* vehicle;
    float colour[4];
    int32_t slot;
    int32_t kind;
    int32_t ringActive;
    bool water;
    float ringKeys[16];
    int32_t shakeArrival;
    float shakeValue;
    float shakeStrength;
    float shakeDuration;
    int32_t shakePending;
    FxKeyTimes ringTimes;
    int32_t explodedAt;
    int32_t mode;
    weapAmmo* ammo;
    int32_t ringPlaced; // the ring's centre was set (on the first update after firing)
};

bool fxExplosionInit();
void fxExplosionKill();
void fxExplosionClearAll();
// Slot 1..128, or -1 without a table.
int fxExplosionAlloc();
void fxExplosionSetCharge(int slot, double charge);
void fxExplosionSetWater(int slot, bool water);
void fxExplosionSetDirection(int slot, float x, float y, float z);
void fxExplosionSetPosition(int slot, double x, double y, double z);
void fxExplosionSetStartTime(int slot, int32_t t);
void fxExplosionSetKind(int slot, int32_t kind);
void fxExplosionSetMode(int slot, int32_t mode);
void fxExplosionSetVehicle(int slot, Vehicle* vehicle);
void fxExplosionSetMotion(int slot, float x, float y, float z);
void fxExplosionSetAmmo(int slot, weapAmmo* ammo);
void fxExplode(int slot);
void fxExplosionSetLightColour(const float* colour);
void fxExplosionRefresh();
void fxExplosionCollect(FxSceneEntry* list, int* count);
// Slot 0..127 (as collected): the shake, the ring, and the release when both are done.
int fxExplosionUpdate(int slot, int count = 0);
const ExplosionRecord* fxExplosionGet(int slot); // handle 1..128
int fxExplosionActiveCount();
// Tests: the shake last handed to the player and when (then forgotten).
void fxExplosionLastShake(float* value, int32_t* at);

// ---------------------------------------------------------------- decals

constexpr int FX_DECAL_COUNT = 128;
enum : uint32_t { FXD_BLOOD_SPURT = 0x1, FXD_BLOOD_POOL = 0x2 };
enum : uint32_t { FXOBJ_EFFECTS = 0x80000 };

struct DecalRequest {
    float energy;
    float size; // half size
    OBJECT* object;
    void* hitNode;
    int32_t penetrated;
    int32_t faceIndex;
    float direction[3];
    int32_t ammoValue;
    int32_t hitKind; // 8: knife
    uint32_t flags;  // FXD_*
    double position[3];
    double velocity[3];
    Vehicle* vehicle;
};

struct DecalRecord {
    DecalRecord* next;
    DecalRecord* prev;
    float corners[4][3];
    float drawCorners[4][3];
    float faceNormal[3];
    Vec3f renderPosition;
    Vec3f previousRenderPosition;
    double position[3];
    float yaw, pitch;
    int32_t glancing;
    int32_t onWater;
    float image[4];
    bool linked; // has an entry in the object index
    Vehicle* vehicle;
    OBJECT* object;
    OBJECT* hitObject;
    int32_t category;
    int32_t hitKind;
    int32_t createdAt, lastUpdate;
    uint32_t flags;
    int32_t slot;
    int32_t faceIndex, penetrated;
    int32_t decalKind;
    float size;
    float eyeDistanceSq;
    float growth;
};

bool fxDecalInit();
void fxDecalKill();
void fxDecalClearAll();
bool fxDecalAdd(const DecalRequest* request);
bool fxDecalRemoveObject(OBJECT* object);
void fxDecalRelease(DecalRecord* record);
void fxDecalUpdate();
void fxDecalDraw();
void fxDecalSetLightColour(const float* colour);
bool fxBltClip(DecalRecord* record, const float direction[3]);
// The surface's hit sound at a world position, for hits that leave no decal.
bool fxHitSound(const double position[3], OBJECT* object);
const DecalRecord* fxDecalGet(int slot); // handle 1..128
int fxDecalActiveCount();
int fxDecalDrawCount();
// The decal image names by kind.
const char* fxDecalImageName(int kind);

// ---------------------------------------------------------------- scorch marks

constexpr int FX_SCORCH_COUNT = 128;

struct ScorchMark {
    ScorchMark* next;
    ScorchMark* prev;
    float points[5][3];
    Vec3f position;
    Vec3f previousPosition;
    float normal[3];
    float rect[4]; // left, top, right, bottom
    double worldPosition[3];
    float radius;
    float eyeDistanceSq;
    float size;
    float matrix[16];
    bool linked;
    Vehicle* vehicle;
    OBJECT* object;
    uint64_t userValue;
    int32_t createdAt;
    int32_t slot;
    int32_t active;
};

bool fxScorchInit();
void fxScorchKill();
// Handle 1..128, or -1.
int fxScorchAlloc();
void fxScorchSetSize(int handle, float size);
// The surface normal in the world frame.
void fxScorchSetNormal(int handle, float x, float y, float z);
void fxScorchSetPosition(int handle, double x, double y, double z);
void fxScorchSetRadius(int handle, float radius);
void fxScorchSetVehicle(int handle, Vehicle* vehicle);
void fxScorchSetUserValue(int handle, uint64_t value);
void fxScorchSetTime(int handle, int32_t t);
void fxScorchAttach(int handle, OBJECT* object);
void fxScorchPlace(int handle);
bool fxScorchProject(ScorchMark* mark);
void fxScorchUpdate();
int fxScorchDraw();
bool fxScorchRemoveObject(OBJECT* object);
void fxScorchClearAll();
void fxScorchRelease(ScorchMark* mark);
void fxScorchSetLightColour(const float* colour);
const ScorchMark* fxScorchGet(int handle);
int fxScorchActiveCount();
int fxScorchDrawCount();

// ---------------------------------------------------------------- full-screen effects

// 1, or 0 when the copy texture or the mesh can't be made.
int fxMiscInit();
void fxMiscKill();
void fxClearScreenEffects();
// A jolt of the current crew position (strength at most 32, duration ms above 0).
void fxScreenJolt(float strength, int32_t duration);
void fxScreenJoltWound(float strength, int32_t duration);
void fxDrawScreenEffects();
void fxDrawScreenFan(uint32_t edgeColour, uint32_t centreColour, float x, float y, const float rect[4]);
// A filled rectangle in screen pixels (y down) at depth z; the colour word has red in the low
// byte and alpha in the top byte.
bool draw2dRect(float x1, float y1, float x2, float y2, float z, uint32_t colour);

struct FxJolt {
    int32_t unused0;
    int32_t active;
    int32_t unused1;
    int32_t start;
    int32_t duration;
    int32_t unused2;
    float strength;
};
struct FxScreenCopy {
    int width, height;
    uint32_t texture, target;
    bool rectangle;
};
// Tests: the tables and the state of the fades and the vision effect.
const FxJolt* fxJoltEntry(int table, int position);
const FxScreenCopy& fxScreenCopy();
uint32_t fxFadeOutsideColour(int position);
uint32_t fxFadeInsideColour(int position);
uint32_t fxVisionInsideColour();
uint32_t fxVisionOutsideColour();
float fxVisionLevel();
// The copy size for a viewport and an extension list (what the device lacks decides the size).
FxScreenCopy fxScreenCopySize(int width, int height, const char* extensions);
// Tests: an extension list in place of the device's (null: the device's).
void fxSetExtensionsForTest(const char* extensions);
// The blackout draws of this run (what the tests count).
int fxBlackoutDraws();
void fxJoltDrawCounts(int* glow, int* copies);
// Tests: the player state's vision level, negative-G flag and blackout level in place of its own.
void fxSetVisionForTest(bool on, float level = 0, bool negative = false, float blackout = 0);

// ---------------------------------------------------------------- the manager

// 1 when every sub-manager started. Each starts on its own: a failed one does nothing when
// asked, the others run, and the client goes on.
int fxMgrInit();
void fxMgrKill();
void fxMgrUpdate();
// The sound part of fxMgrUpdate: crew-position muting and ambience hold, the slot update (reapply
// re-sends looping volumes), then the ambience.
void fxMgrUpdateSound(bool reapply);
// 0 before fxMgrInit made the sorted list, else 1.
int fxMgrDraw();
void fxMgrReset();
// 1 when the object carried effects (they are removed and the flag cleared), else 0.
int fxRemoveObjectEffects(OBJECT* object);
void fxUpdateSunMoonLight();
const float* fxMgrLightColour();
bool fxMgrStarted();
// Tests: the sorted list of the last update.
const FxSceneEntry* fxMgrSortedItems(int* count);
// Tests: sub-manager start-up n (1 materials, 2 screen effects, 3 sound slots, 4 ambience,
// 5 decals, 6 explosions, 7 lights, 8 scorch marks, 9 instances, 10 material, 11 list) fails
// while set; 0 for none.
void fxMgrFailForTest(int step);
