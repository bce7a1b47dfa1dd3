// The weapons code's questions about the soldier's throw and ammunition.
#include "fps/fpsweapon.h"

#include "fps/fpsarms.h"
#include "fps/fpsstate.h"

FpsWeaponStandIn& fpsWeaponStandIn()
{
    static FpsWeaponStandIn s;
    return s;
}

// A throw carries as far as the fire key was held.
float fpFPSGetAimSettle()
{
    const float fixed = fpsWeaponStandIn().aimSettle;
    return fixed >= 0 ? fixed : fpFPSGetGripFactor();
}

int fpFPSGetAmmoChoice(int flag)
{
    const int fixed = fpsWeaponStandIn().ammoChoice;
    return fixed >= 0 ? fixed : fpFPSGetAmmoSlot(flag != 0);
}
