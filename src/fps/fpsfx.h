#pragma once
// Shell casings and the infantry sound functions. Cases come from a fixed ring of 32 world
// objects of the "shell" model, taken at the trooper start-up; a case flies as a world object,
// tumbles, falls and clinks, then goes back to the ring. Main thread only.
#include <cstdint>

struct OBJECT;

constexpr int FPS_CASINGS = 32;

// Fills the ring; 0 when the "shell" model can't be instanced.
int fpFPSfxInit();
// Releases every case object and empties the ring.
void fpFPSfxKill();
// Spawns a case: orientation and ejection directions, the carrier's velocity, the ejection point
// and the reference position (world). A physical case flies as an object, else a particle
// effect draws it. 1 when a physical case was asked for and none is free, else 0.
int fpPlayShellCasing(const float orientation[3], const float ejection[3], const double carrierVelocity[3],
                      const double ejectionPoint[3], float speed, bool physical, float scale,
                      const double reference[3]);
// The per-frame step of a flying case; always true.
bool fpShellCasingUpdate(OBJECT* object);
// The cases now free to fly.
int fpFPSfxFreeCount();

// Sounds; each returns the slot or -1 (no name: "nullptr sound").
// Soldier sound kind 0 to 3 of the tuning record (any other kind: 0), on the object.
int fpPlaySoldierSound(OBJECT* object, int kind);
// mode: -102 not positional, -103 follows the object; distances of 0 keep the slot's defaults.
int fpPlaySound(const char* name, int priority, int kind, int mode, const double position[3], OBJECT* object,
                int flags, float referenceDistance, float maxDistance);
int fpPlaySoundFlagged(const char* name, int priority, int kind, const double position[3], OBJECT* object);
int fpPlaySoundPlain(const char* name, int priority, int kind, const double position[3], OBJECT* object);
int fpPlayAttachedSound(const char* name, OBJECT* object, float referenceDistance, float maxDistance);
int fpPlayAttachedSoundWithCallback(const char* name, OBJECT* object, float referenceDistance, float maxDistance,
                                    void* callbackData, void (*callback)(int slot, void* data));

// The sound-slot operations the sound functions use, in the order they call them; the sound
// layer's by default, replaceable by tests.
struct FPSSoundSlotOps {
    int (*alloc)();
    void (*setName)(int id, const char* name);
    void (*setPriority)(int id, int priority);
    void (*setKind)(int id, int kind);
    void (*initPitch)(int id, float pitch);
    void (*initVolume)(int id, float volume);
    void (*setFlags)(int id, int flags);
    void (*initMinDistance)(int id, float distance);
    void (*initMaxDistance)(int id, float distance);
    void (*setMode)(int id, int mode);
    void (*setPosition)(int id, double x, double y, double z);
    void (*attachObject)(int id, OBJECT* object);
    void (*setCallbackData)(int id, void* data);
    void (*setEndCallback)(int id, void (*callback)(int id, void* data));
    int (*start)(int id);
    void (*release)(int id);
    // The one-shot positioned sound (the clink): the slot, or 0.
    int (*playAt)(const char* name, float reference, float maximum, int priority, double x, double y, double z);
};
FPSSoundSlotOps& fpFPSSoundSlots();
FPSSoundSlotOps fpFPSDefaultSoundSlots();
