// stand-in: the infantry weapon layer replaces this file; its answers are the record's.
#include "fps/fpsweapon.h"

#include "net/netjournal.h"

FpsWeaponStandIn& fpsWeaponStandIn()
{
    static FpsWeaponStandIn s;
    return s;
}
float fpFPSGetAimSettle() { return fpsWeaponStandIn().aimSettle; }
float fpFPSGetDispersion() { return fpsWeaponStandIn().dispersion; }
bool fpFPSCanFire(int) { return fpsWeaponStandIn().canFire; }
void fpFPSWeaponFired(VehicleWeaponSlot*, const float*, Vehicle*)
{
    ++fpsWeaponStandIn().fired;
    netJournal("fpFPSWeaponFired");
}
bool fpFPSNeedsReload(VehicleWeaponSlot*, int) { return fpsWeaponStandIn().needsReload; }
void fpFPSStartReload()
{
    ++fpsWeaponStandIn().reloads;
    netJournal("fpFPSStartReload");
}
int fpFPSGetAmmoChoice(int) { return fpsWeaponStandIn().ammoChoice; }
