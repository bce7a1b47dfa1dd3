#pragma once
// What the crew conditions and the script player ask of the soldier. Main thread only.

// The soldier's fatigue-target rate for dt seconds into *rate: false (nothing written) without
// an output or when dt is not positive.
bool fpFPSGetFatigueRate(float dt, float* rate);
// Interface value of the weapon in hand by kind (7: its range setting) into *out: -1 and 0
// without a weapon group or own vehicle.
int fpFPSGetWeaponValue(int kind, float* out);
