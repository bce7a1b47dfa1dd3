#pragma once
// What the weapons code asks of the infantry first-person layer.
struct Vehicle;
struct VehicleWeaponSlot;

// Answers tests may fix; negative ones come from the soldier's state.
struct FpsWeaponStandIn {
    float aimSettle = -1.0f;
    int ammoChoice = -1;
};
FpsWeaponStandIn& fpsWeaponStandIn();

// The throw's strength, 0.25 to 1: the grip hold of the fire key.
float fpFPSGetAimSettle();
float fpFPSGetDispersion();
bool fpFPSCanFire(int flag);
// The weapons code's names of the shot's effects, the automatic reload test and the reload start
// (the reload key's too).
void fpFPSWeaponFired(VehicleWeaponSlot* slot, const float* matrix, Vehicle* vehicle);
bool fpFPSNeedsReload(VehicleWeaponSlot* slot, int group);
void fpFPSStartReload();
// The ammunition slot in use of the weapon in hand (for a shot when flag is set).
int fpFPSGetAmmoChoice(int flag);
