#pragma once
// The local soldier's third-person key, his firepoint in the world and the repair tool.
// Main thread only.
#include <cstdint>

struct Vehicle;
struct FPSWeaponData;
struct tslAnimTrooperBits;

// The key fields of the soldier now (the firing field is the caller's).
void fpFPSBuildAnimKey(tslAnimTrooperBits* key);

// The firepoint of the first-person weapon as a world matrix (row vectors) and position; the
// firepoint's position relative to the soldier in local.
void fpFPSGetFirePointWorld(float matrix[16], double position[3], float local[3]);
// The repair tool's action from the position along the orientation's forward axis.
void fpFPSRepairObject(Vehicle* own, const double position[3], const float orientation[16]);
// A shot left (the idle fidget and the relaxed weapon wait for it).
void fpFPSNoteShot();
