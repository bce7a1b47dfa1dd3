#pragma once
// Vehicle state read by the look keys. Least behaviour until the vehicle code exists.

// Whether the player has bailed out; the stand-in flag starts at 0.
int vehHasBailedOut();
void vehSetBailedOutStandIn(int flag);
