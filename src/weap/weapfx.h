#pragma once
// The weapons module's neighbours inside its own subsystem: weapon effects, the damage and
// effect queues and the explosion hand-over. Until the effects and explosions are built, each
// acts at once, leaves one journal line and keeps a record the range tests read.
#include <cstdint>
#include <string>
#include <vector>

struct OBJECT;
struct Vehicle;
struct weapAmmo;
struct trnObjectEntry;
struct trncdSegmentHit;

enum weapEffectKind : int {
    weapWET_AMMO_EXPLOSION = 0,
    weapWET_AMMO_HIT,
    weapWET_RICOCHET,
    weapWET_AMMO_WATER_SPLASH,
    weapWET_AMMO_TRACER,
    weapWET_AMMO_FLY_BY,
    weapWET_DETACH_AMMO,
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

// stand-in: the weapon effects replace this; plays the effect at once.
void weapQueueEffect(int kind, const weapAmmo* ammo, const double point[3], double value, const trncdSegmentHit* hit,
                     const char* name = nullptr);
// stand-in: the damage queue replaces this; applies kind 0 (vehicle component) or 1 (building) at once.
void weapQueueDamage(int kind, const void* target, int component, double energy, const weapAmmo* ammo);
// stand-in: the explosions replace this; the explosion is recorded.
void weapQueueExplosion(const weapAmmo* ammo, const double point[3], const double velocity[3], double time,
                        int fragments, uint32_t flags);
// stand-in: the weapon effects replace these.
void weapfxInit();
void weapfxKill();
void weapfxDetachAmmo(weapAmmo* ammo);
void weapfxGunFlash(const weapAmmo* ammo, const float muzzle[3], OBJECT* object, const double carrierVelocity[3],
                    double time, const void* slot);
void weapfxBombSound(weapAmmo* ammo);
bool weapfxSmokeGrenade(const double position[3], weapAmmo* ammo);
// Plays and empties the effect queue, applies and empties the damage queue (both empty while
// everything is applied at once).
void weapfxRunQueues();
