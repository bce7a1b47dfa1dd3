// stand-in: the weapon effects replace this file; each leaves one journal line.
#include "weap/weapfx.h"

#include "net/netjournal.h"
#include "sound/sndslot.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehweapon.h"
#include "weap/weapammo.h"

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

void weapfxWaterSplash(const double position[3], const weapAmmo* ammo)
{
    netJournal("weapfx.effect watersplash %u %.2f %.2f %.2f", ammo ? ammo->id : 0, position[0], position[1], position[2]);
    netJournal("weapfx.sound sounds/grenadesplash.wav kind 5 distance 100 priority 1");
}

bool weapfxSmokeGrenade(const double position[3], weapAmmo* ammo)
{
    netJournal("weapfx.smoke %u %.2f %.2f %.2f", ammo ? ammo->id : 0, position[0], position[1], position[2]);
    return false;
}

