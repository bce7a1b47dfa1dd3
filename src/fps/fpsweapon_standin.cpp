// stand-in: the look details' aim settle and the weapon details' ammunition choice replace these
#include "fps/fpsweapon.h"

FpsWeaponStandIn& fpsWeaponStandIn()
{
    static FpsWeaponStandIn s;
    return s;
}
float fpFPSGetAimSettle() { return fpsWeaponStandIn().aimSettle; }
int fpFPSGetAmmoChoice(int) { return fpsWeaponStandIn().ammoChoice; }
