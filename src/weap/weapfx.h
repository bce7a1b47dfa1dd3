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
    weapAmmo* source; // the projectile queued (it may be gone when the entry plays)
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

// ---- Weapon effects (weapfx*.cpp) ---------------------------------------------------------------
struct VehicleWeaponMount;

// Contact flags the effects read beside the collision kinds: a wooden surface.
enum : uint32_t { weapHC_WOOD = 0x100 };

// Game clock (ms) of the last fighting near the player: fly-by cracks, smoke and explosions.
extern int32_t weapLastCombatTime;

// The debris and muzzle-flash model pools: 1, or 0 when a model is missing (the pools keep what
// was made). Kill queues every pool instance still registered for release.
int weapfxInit();
void weapfxKill();
// The handlers of the eight effect kinds.
// An explosion takes its surface and water from the contact when one came with it.
int weapfxAmmoExplosion(weapAmmo* ammo, const double position[3], double value,
                        const trncdSegmentHit* contact = nullptr);
int weapfxHitEffect(weapAmmo* ammo, const trncdSegmentHit* contact, const float start[3], const float end[3],
                    Vehicle* vehicle, int penetrated, double energy);
void weapfxRicochet(weapAmmo* ammo, const trncdSegmentHit* contact, const char* name);
int weapfxDetachAmmo(weapAmmo* ammo);
int weapfxWaterHit(weapAmmo* ammo, const double position[3]);
int weapfxTracer(weapAmmo* ammo, const double position[3]);
int weapfxFlyByCrack(weapAmmo* ammo);
void weapfxTorpedoTrail(weapAmmo* ammo);
// One queue entry to its handler (the queue's copy of the projectile; the live one when given).
void weapfxPlayEntry(const weapEffectQueueEntry& entry);

int weapfxGunFlash(const weapAmmo* ammo, const float muzzle[3], OBJECT* object, const double carrierVelocity[3],
                   double time, const void* slot);
// 0 started, 1 not a falling bomb or shell (or no slot), 2 the start failed.
int weapfxBombSound(weapAmmo* ammo);
int weapfxSmokeLaunch(weapAmmo* ammo);
// Starts the smoke of a smoke grenade or smoke mortar shell at the ground point; false when the
// projectile stays (settled) while its smoke lasts.
bool weapfxSmokeGrenade(const double position[3], weapAmmo* ammo);
// 0 done, 1 refused (logged) or no record.
int weapfxExplosion(weapAmmo* ammo, const double position[3], const float direction[3], int water);
// A thrown body fell into water: "watersplash" and "sounds/grenadesplash.wav" at the position.
void weapfxWaterSplash(const double position[3], const weapAmmo* ammo);
// The firing, reload and stop sounds of a mount's weapon i (0, or 1 when no slot is free).
int weapfxWeaponFireSound(VehicleWeaponMount* mount, int i, int count, const double position[3], OBJECT* object);
int weapfxWeaponReloadSound(VehicleWeaponMount* mount, int i, const double position[3], OBJECT* object);
int weapfxWeaponStopSound(VehicleWeaponMount* mount, int i, int unused);

// Internal operations, open to the tests.
bool weapfxIsWaterSurface(const OBJECT* object);
int weapfxBulletImpact(weapAmmo* ammo, const trncdSegmentHit* contact, const float direction[3], Vehicle* vehicle,
                       int penetrated, int withHitEffect);
int weapfxImpactSound(const double point[3], double energy, const char* record);
int weapfxKnifeSound(const double point[3], int index);
int weapfxThrowDebris(weapAmmo* ammo, const trncdSegmentHit* contact, const float direction[3], Vehicle* vehicle,
                      int flag);
void weapfxOrientDebris(OBJECT* piece, const float direction[3], float scale, const double point[3]);
bool weapfxDebrisUpdate(OBJECT* piece);
int weapfxMuzzleFlashModel(const weapAmmo* ammo, OBJECT* object, const float muzzle[3]);
void weapfxMuzzleFlashEnd(uint64_t model);
void weapfxReturnFlashModel(OBJECT* model);
bool weapfxDrawFlashModel(OBJECT* model);
void weapfxNamedFlash(const weapAmmo* ammo, const char* name);
int weapfxShellImpactMark(weapAmmo* ammo, const float local[3], const float normal[3], OBJECT* object,
                          void* contactVehicle, Vehicle* vehicle);
int weapfxPlacedExplosion(weapAmmo* ammo);
int weapfxExplosionSound(weapAmmo* ammo, const double position[3]);
void weapfxSoundEnded(int id, void* field);

// The sounds as data: one row per sound the module plays.
struct weapfxSoundRow {
    const char* name;
    int priority;
    int kind;
    int mode;
    float minDistance, maxDistance;
    int flags;
};
enum weapfxSound : int {
    weapfxS_IMPACT,
    weapfxS_KNIFE,
    weapfxS_WOOD,
    weapfxS_FLYBY,
    weapfxS_WATER,
    weapfxS_BOMB,
    weapfxS_TORPEDO,
    weapfxS_EXPLOSION_NEAR,
    weapfxS_EXPLOSION_FAR,
    weapfxS_WEAPON_FIRE,
    weapfxS_WEAPON_RELOAD,
    weapfxS_COUNT,
};
const weapfxSoundRow& weapfxSoundTable(int row);
// Tests: bullet-hole decal requests go here in place of the decal layer (null: the decal layer).
struct DecalRequest;
using weapfxDecalFn = bool (*)(const DecalRequest* request);
void weapfxSetDecalHookForTest(weapfxDecalFn fn);
// Pool state for the tests: free debris pieces and free flash models.
int weapfxFreeDebris();
int weapfxFreeFlashModels();

// Plays and empties the effect queue, then applies and empties the damage queue.
void weapfxRunQueues();
