// stand-in: the weapon effects, the collision worker's queues and the explosions replace this
// file. Everything happens at once on the main thread and leaves one journal line.
#include "weap/weapfx.h"

#include "net/netjournal.h"
#include "sound/sndslot.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehweapon.h"
#include "weap/weapammo.h"

namespace {
const char* const kEffectName[] = {"explosion", "hit", "ricochet", "splash", "tracer", "flyby", "detach", "torpedo"};

// Every shown effect is kept for the tests; a long run keeps the most recent ones.
template <typename T> void keep(std::vector<T>& v, T&& r)
{
    if (v.size() >= 8192)
        v.erase(v.begin(), v.begin() + 4096);
    v.push_back(std::move(r));
}
} // namespace

WeapQueueStandIn& weapQueueStandIn()
{
    static WeapQueueStandIn s;
    return s;
}

void weapQueueEffect(int kind, const weapAmmo* ammo, const double point[3], double value, const trncdSegmentHit*,
                     const char* name)
{
    weapEffectRecord r{kind, ammo ? ammo->id : 0, {point[0], point[1], point[2]}, value, name ? name : ""};
    // Tracers and fly-by cracks come every step: they are kept, not journalled.
    if (kind != weapWET_AMMO_TRACER && kind != weapWET_AMMO_FLY_BY)
        netJournal("weapfx.%s %u %.2f %.2f %.2f %s", kEffectName[kind], r.ammoId, point[0], point[1], point[2],
                   r.name.c_str());
    keep(weapQueueStandIn().effects, std::move(r));
}

void weapQueueDamage(int kind, const void* target, int component, double energy, const weapAmmo* ammo)
{
    keep(weapQueueStandIn().damage, weapDamageRecord{kind, target, component, energy, ammo ? ammo->id : 0});
    if (kind == 0)
        vehApplyDamageToVehicleComponent(static_cast<Vehicle*>(const_cast<void*>(target)), component, energy,
                                         ammo ? ammo->id : 0, ammo);
    else
        ProcessAmmoDamage(energy, target, nullptr, ammo);
}

void weapQueueExplosion(const weapAmmo* ammo, const double point[3], const double velocity[3], double time,
                        int fragments, uint32_t flags)
{
    weapExplosionRecord r{ammo ? ammo->id : 0, {point[0], point[1], point[2]},
                          {velocity[0], velocity[1], velocity[2]}, time, fragments, flags};
    netJournal("weapexplosion %u %.2f %.2f %.2f flags %u", r.ammoId, point[0], point[1], point[2], flags);
    keep(weapQueueStandIn().explosions, std::move(r));
}

void weapfxInit() {}
void weapfxKill() {}

void weapfxDetachAmmo(weapAmmo* ammo)
{
    if (ammo && ammo->soundSlot > 0) {
        sndSlotFree(ammo->soundSlot);
        ammo->soundSlot = 0;
    }
}

void weapfxGunFlash(const weapAmmo* ammo, const float*, OBJECT*, const double*, double, const void*)
{
    if (ammo && !(ammo->flags & weapAF_NO_MUZZLE_FLASH))
        netJournal("weapfx.gunflash %u", ammo->id);
}

void weapfxBombSound(weapAmmo* ammo)
{
    if (ammo && ammo->type && (ammo->type->kind == weapAT_BOMB || ammo->type->kind == weapAT_TORPEDO))
        netJournal("weapfx.launchsound %u %s", ammo->id, ammo->type->name);
}

bool weapfxSmokeGrenade(const double position[3], weapAmmo* ammo)
{
    netJournal("weapfx.smoke %u %.2f %.2f %.2f", ammo ? ammo->id : 0, position[0], position[1], position[2]);
    return false;
}

void weapfxRunQueues() {}
