#pragma once
// What the weapons code asks of the infantry first-person layer.
struct Vehicle;
struct VehicleWeaponSlot;

struct FpsWeaponStandIn {
    float aimSettle = 1.0f;
    int ammoChoice = 0;
};
FpsWeaponStandIn& fpsWeaponStandIn();

float fpFPSGetAimSettle();
float fpFPSGetDispersion();
bool fpFPSCanFire(int flag);
// The weapons code's names of the shot's effects, the automatic reload test and the reload start
// (the reload key's too).
void fpFPSWeaponFired(VehicleWeaponSlot* slot, const float* matrix, Vehicle* vehicle);
bool fpFPSNeedsReload(VehicleWeaponSlot* slot, int group);
void fpFPSStartReload();
int fpFPSGetAmmoChoice(int flag);
