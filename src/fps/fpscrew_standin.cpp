#include "fps/fpscrew.h"

// stand-in: the soldier's movement step gives the fatigue rate of his pace
bool fpFPSGetFatigueRate(float dt, float* rate)
{
    if (!rate || !(dt > 0))
        return false;
    *rate = 0;
    return true;
}

// stand-in: the soldier's weapon slots give the values of the weapon in hand
int fpFPSGetWeaponValue(int, float* out)
{
    if (out)
        *out = -1;
    return 0;
}
