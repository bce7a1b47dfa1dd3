#pragma once
// Positioned sound slots: the one interface through which game code plays world sounds. A fixed
// table of 1024 slots (ids 1 to 1024) shares 256 voice channels by priority; a positional sound
// takes its voice after its travel time at 344 m/s. Each slot that takes a channel owns one sound
// record (snds.h). Main thread only; callbacks run inside sndSlotUpdate, sndSlotFree and
// sndSlotFreeAll and may free or allocate other slots.
//
// Setters ignore ids outside 1..1024 and only store: values reach the device at the start or the
// next update unless stated.
#include "core/vec.h"

#include <cstdint>

struct OBJECT;
struct SOUND_RECORD;
struct Vehicle;
struct FxInstance;
struct weapOrdnanceRecord;

constexpr int SND_SLOT_COUNT = 1024;
constexpr int SND_CHANNEL_COUNT = 256;
constexpr float SND_SPEED_OF_SOUND = 344.0f;
constexpr float SND_DEFAULT_MAX_DISTANCE = 3218.0f;
constexpr float SND_DEFAULT_MIN_DISTANCE = 1.0f;

enum : int32_t {
    SND_KIND_ONCE = 200,
    SND_KIND_LOOP = 201,
    SND_KIND_ONCE_SECONDARY = 202, // scaled by the crew position's secondary scale
    SND_KIND_LOOP_SECONDARY = 203,
};
enum : int32_t {
    SND_MODE_WORLD = -101,
    SND_MODE_FLAT = -102, // non-positional
    SND_MODE_OBJECT = -103,
    SND_MODE_ORDNANCE = -104,
};
enum : int32_t {
    SND_SLOT_SUPPRESS_AMBIENCE = 0x1, // while louder than 0.3
    SND_SLOT_START_NOW = 0x2,         // no travel delay, no wait for the update
    SND_SLOT_NO_TRAIL = 0x4,
    SND_SLOT_NO_MASTER = 0x8, // not scaled by the master slot volume
};

struct SOUND_SLOT;
using SndSlotEndCallback = void (*)(int id, void* user);
using SndSlotFrameCallback = void (*)(SOUND_SLOT* slot);

struct SOUND_SLOT {
    SOUND_SLOT* prev; // free or used list
    SOUND_SLOT* next;
    int32_t startTime;     // ms of the game clock
    int32_t playStartTime; // when its voice started
    int32_t delay;         // travel time before it may take a channel
    int32_t maxPlayTime;   // 0: unlimited
    int32_t kind;
    int32_t mode;
    int32_t id; // fixed
    int32_t level;
    int32_t channel;
    int32_t lastUpdateTime;
    int32_t holdsChannel;
    int32_t secondary;
    int32_t loop;
    int32_t positional;
    int32_t playing;
    int32_t inUse;
    float volume;
    float pitch;
    float startPitch;
    float appliedPitch;
    float effectiveVolume;
    float appliedVolume;
    float maxDistance;
    float minDistance;
    float maxDistanceSq, minDistanceSq;
    float distanceSq;
    double position[3]; // world
    float offset[3];    // in the attached object's frame
    OBJECT* object;
    weapOrdnanceRecord* ordnance;
    void* user;
    SndSlotFrameCallback frameCallback;
    SOUND_RECORD* sound;
    SndSlotEndCallback endCallback;
    int32_t flags;
    char name[64];
    int32_t priority;
    uint32_t serial; // counts allocations of this id; kept across frees
};

int sndSlotInit();
// A free id, or -1 (sound off, player not in the world, hearing at or below its threshold, none
// free).
int sndSlotAlloc();
// 1 when started or waiting for its travel time; 0 when refused (the slot is then freed).
int sndSlotStart(int id);
void sndSlotFree(int id);
void sndSlotStop(int id);
void sndSlotEndNow(int id);
void sndSlotFreeAll();
void sndSlotFreeOwned(FxInstance* owner);
int sndSlotFreeVehicleSounds(Vehicle* vehicle);
void sndSlotRemoveObject(OBJECT* object);
// Per-frame step; reapply re-sends the effective volume of looping slots first. 0 with sound off.
int sndSlotUpdate(bool reapply);

// One-call players: the id, or 0 when no slot could be had or the start was refused.
int sndSlotPlay(const char* name, float minDistance, float maxDistance, int priority, double x, double y, double z);
int sndSlotPlayAttached(const char* name, int priority, float minDistance, float maxDistance, double x, double y,
                        double z, OBJECT* object);
int sndSlotPlayOnce(const char* name, int priority, float volume, float pitch);
int sndSlotPlayLoop(const char* name, int priority, float volume, float pitch);

void sndSlotSetName(int id, const char* name);
void sndSlotSetKind(int id, int kind);
void sndSlotSetMode(int id, int mode);
void sndSlotSetPriority(int id, int priority);
void sndSlotSetFlags(int id, int flags); // ORs
void sndSlotInitVolume(int id, float volume);
void sndSlotInitPitch(int id, float pitch);
void sndSlotInitMinDistance(int id, float d);
void sndSlotInitMaxDistance(int id, float d);
void sndSlotSetPosition(int id, double x, double y, double z);
void sndSlotSetOffset(int id, double x, double y, double z);
void sndSlotSetOffsetF(int id, float x, float y, float z);
void sndSlotAttachObject(int id, OBJECT* object);
void sndSlotAttachRecord(int id, weapOrdnanceRecord* record);
void sndSlotSetCallbackData(int id, void* user);
void sndSlotSetEndCallback(int id, SndSlotEndCallback callback);
void sndSlotSetFrameCallback(int id, SndSlotFrameCallback callback);
void sndSlotSetStartTime(int id, int32_t ms);
void sndSlotSetDuration(int id, int32_t ms);
// Clamped to 0..1 (below 0.000001 is 0).
void sndSlotSetVolume(int id, float volume);
// Clamped to 0..1 and handed to the record at once when it changed.
void sndSlotSetPitch(int id, float pitch);
float sndSlotGetVolume(int id);
// The listener's hearing level over every slot and the outside-sound scale of the crew
// position's openings, each clamped to 0..1.
int sndSlotSetMasterVolume(float v);
int sndSlotSetSecondaryVolume(float v);
float sndSlotGetMasterVolume();
float sndSlotGetSecondaryVolume();
void sndSlotMutePosition(int position);
void sndSlotUnmutePosition(int position);

// The slot record of an id, or null.
const SOUND_SLOT* sndSlotGet(int id);
// Number of voice channels held and of object-index entries.
int sndSlotChannelsHeld();
int sndSlotObjectIndexCount();
// Square root by halving the float's exponent: exact for powers of four, within ~6% between.
float sndSlotFastSqrt(float x);

// The listener as the slots see it, in the render frame: the eye and the camera's front and up.
void sndSlotListenerView(Vec3f* eye, Vec3f* front, Vec3f* up);
// Tests: a listener view in place of the camera's (null eyeOffset returns to the camera).
// eyeOffset is the negated eye, as the camera keeps it.
void sndSlotSetViewForTest(const Vec3f* eyeOffset, const Vec3f* front, const Vec3f* up);
