#include "fps/fpscrew.h"

// stand-in: the soldier's weapon slots give the values of the weapon in hand
int fpFPSGetWeaponValue(int, float* out)
{
    if (out)
        *out = -1;
    return 0;
}
