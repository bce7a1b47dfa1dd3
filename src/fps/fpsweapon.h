#pragma once
// What the weapons code asks of the infantry first-person layer.
struct Vehicle;
struct VehicleWeaponSlot;

struct FpsWeaponStandIn {
    float aimSettle = 1.0f;
    float dispersion = 0.0f;
    bool canFire = true;
    bool needsReload = false;
    int ammoChoice = 0;
    int fired = 0;
    int reloads = 0;
};
FpsWeaponStandIn& fpsWeaponStandIn();

float fpFPSGetAimSettle();
float fpFPSGetDispersion();
bool fpFPSCanFire(int flag);
void fpFPSWeaponFired(VehicleWeaponSlot* slot, const float* matrix, Vehicle* vehicle);
bool fpFPSNeedsReload(VehicleWeaponSlot* slot, int group);
void fpFPSStartReload();
int fpFPSGetAmmoChoice(int flag);
