#pragma once
// The weapons module's neighbours inside its own subsystem: weapon effects, the damage and
// effect queues and the explosion hand-over. Until the effects and explosions are built, each
// acts at once, leaves one journal line and keeps a record the range tests read.
#include <cstdint>
#include <string>
#include <vector>

#include "veh/fmammo.h"
#include "weap/weapammo.h"
#include "world/trncd.h"

struct OBJECT;
struct Vehicle;
struct weapAmmo;
struct trnObjectEntry;
struct trncdSegmentHit;

enum weapEffectKind : int {
    weapWET_AMMO_EXPLOSION = 0,
    weapWET_AMMO_HIT,
    weapWET_RICOCHET,
    weapWET_DETACH_AMMO,
    weapWET_AMMO_WATER_SPLASH,
    weapWET_AMMO_TRACER,
    weapWET_AMMO_FLY_BY,
    weapWET_TORPEDO,
};

struct weapEffectRecord {
    int kind;
    uint32_t ammoId;
    double point[3];
    double value;
    std::string name;
};
struct weapDamageRecord {
    int kind; // 0 vehicle component, 1 building
    const void* target;
    int component;
    double energy;
    uint32_t ammoId;
};
struct weapExplosionRecord {
    uint32_t ammoId;
    double point[3];
    double velocity[3];
    double time;
    int fragments;
    uint32_t flags;
};
struct WeapQueueStandIn {
    std::vector<weapEffectRecord> effects;
    std::vector<weapDamageRecord> damage;
    std::vector<weapExplosionRecord> explosions;
    int headShakes = 0;
    std::string lastHeadShake;
};
WeapQueueStandIn& weapQueueStandIn();

// ---- Damage and effect queues, explosion hand-over ------------------------------------------------
// Work on the collision worker queues its damage and effects; everywhere else they apply at
// once. The main thread drains both queues at the start of every weapons step.
struct weapDamageQueueEntry {
    int kind; // 0 vehicle component, 1 building or placed object
    weapAmmoType ammoType; // copies, so the projectile may be returned before the drain
    weapAmmo ammo;         // its type pointer points at ammoType
    Vehicle* vehicle;
    int component;
    double energy; // J, or the total-destruction marker
    uint32_t shooterId;
    const trnObjectEntry* building;
    const void* extra;
};
struct weapEffectQueueEntry {
    int kind;
    weapAmmoType ammoType;
    weapAmmo ammo; // copy; its type pointer points at ammoType
    bool hasAmmo;
    double position[3];
    double value;
    bool hasHit;
    trncdSegmentHit hit;
    char text[64];
};
constexpr int WEAP_DAMAGE_QUEUE_SIZE = 2048;
constexpr int WEAP_EFFECT_QUEUE_SIZE = 32;
constexpr int WEAP_JOB_POOL_SIZE = 1024;

void _AddWeaponEffect(int kind, const weapAmmo* ammo, const double point[3], double value, const trncdSegmentHit* hit,
                      const char* name = nullptr);
void _AddDamageToQueue(int kind, const weapAmmo* ammo, Vehicle* vehicle, int component, double energy,
                       uint32_t shooterId, const trnObjectEntry* building, const void* extra);
inline void weapQueueEffect(int kind, const weapAmmo* ammo, const double point[3], double value,
                            const trncdSegmentHit* hit, const char* name = nullptr)
{
    _AddWeaponEffect(kind, ammo, point, value, hit, name);
}
// Kind 0: target is the vehicle; kind 1: the terrain object.
void weapQueueDamage(int kind, const void* target, int component, double energy, const weapAmmo* ammo);
void _ProcessAmmoDamage(const weapDamageQueueEntry& entry);
void _ProcessAllAmmoDamage();
void weapPlayEffect(const weapEffectQueueEntry& entry);
void weapProcessQueuedEffects();
// Starts an explosion: on the collision worker for a pool projectile not yet there that did not
// strike armour, else at once on the calling thread. Dropped when all job nodes are taken.
void weapQueueExplosion(weapAmmo* ammo, const double point[3], const double velocity[3], double time, int fragments,
                        uint32_t flags);
// Waits (no time-out) until the worker has emptied its job list, then drains both queues.
void weapWaitForCollisionWorker();
// Only waits until the worker's job list is empty (what it reads may change then).
void weapWaitForCollisionWorkerIdle();
// Sets the stop flag, joins the worker and zeroes the worker state; the next explosion starts a
// new worker.
void weapStopCollisionWorker();
// What the tests and the benchmark look at.
struct weapWorkerStats {
    bool running;
    int jobs;          // queued or being computed
    int threadsStarted; // since the process started
    int mutexSets;      // mutex triples created since the process started
    int damageQueued, effectsQueued;
};
weapWorkerStats weapCollisionWorkerStats();
// True on the collision worker thread.
bool weapOnCollisionWorker();
// Tests: the explosion computation the worker and the at-once path run (default: the blast and
// the fragments); null restores it.
using weapExplosionFn = void (*)(weapAmmo* ammo, const double point[3], const double velocity[3], double time,
                                 int fragments, uint32_t flags);
void weapSetExplosionForTest(weapExplosionFn fn);
// Tests: called with every damage entry as it is applied (before the entry points); null for none.
using weapDamageHook = void (*)(const weapDamageQueueEntry& entry);
void weapSetDamageHookForTest(weapDamageHook hook);
// Tests: creation of the worker's mutexes or thread fails while set.
void weapFailWorkerStartForTest(bool fail);

// stand-in: the weapon effects replace these.
void weapfxInit();
void weapfxKill();
void weapfxDetachAmmo(weapAmmo* ammo);
void weapfxGunFlash(const weapAmmo* ammo, const float muzzle[3], OBJECT* object, const double carrierVelocity[3],
                    double time, const void* slot);
void weapfxBombSound(weapAmmo* ammo);
bool weapfxSmokeGrenade(const double position[3], weapAmmo* ammo);
// A thrown body fell into water: "watersplash" and "sounds/grenadesplash.wav" at the position.
void weapfxWaterSplash(const double position[3], const weapAmmo* ammo);
// Plays and empties the effect queue, then applies and empties the damage queue.
void weapfxRunQueues();
