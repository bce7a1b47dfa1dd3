#pragma once
// What the crew conditions and the script player ask of the soldier. Main thread only.

#include "fps/fpsmove.h" // fpFPSGetFatigueRate

// Interface value of the weapon in hand by kind (7: its range setting) into *out: -1 and 0
// without a weapon group or own vehicle.
int fpFPSGetWeaponValue(int kind, float* out);
