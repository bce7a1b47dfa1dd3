#pragma once
// The local soldier's third-person key, his firepoint in the world and the repair tool.
// Main thread only.
#include <cstdint>

struct Vehicle;
struct FPSWeaponData;
struct tslAnimTrooperBits;

// The key fields of the soldier now (the firing field is the caller's).
void fpFPSBuildAnimKey(tslAnimTrooperBits* key);
// Pose, movement and point of the soldier with the weapon record (may be null).
void fpFPSComputeAnimKeyFields(const FPSWeaponData* w, int* pose, int* move, int* point);
// The standing or crouched case: pose, movement and point packed (pose << 8 | move << 4 | point).
void fpFPSComputeMovePoint(int* packed, const FPSWeaponData* w, bool crouched);
// True when the magazine record is missing or all four counts are zero.
bool fpFPSSlotEmpty(const struct VehicleWeaponSlot* magazine);

// The idle fidget: the index shown (-1 none) and when the next may come.
struct FPSFidget {
    int index;
    int32_t next;
};
FPSFidget& fpFPSFidget();

// What the key and the repair ask of the world; replaceable by tests.
struct FPSRepairTarget {
    int kind, subKind;
    double health;
    int country;
    uint32_t id;
    const char* name;
    void* object; // the building record the damage goes to
};
struct FPSKeyWorld {
    // How many idle animations (0 to 7) exist for the pose and third-person weapon type.
    int (*fidgets)(int pose, int weaponType);
    // The objects the segment hits (render coordinates): how many, the first into *target.
    int (*objectsOnSegment)(const float from[3], const float to[3], FPSRepairTarget* target);
    // The damage entry (negative repairs).
    void (*damage)(const FPSRepairTarget* target, double amount, Vehicle* reporter);
};
FPSKeyWorld& fpFPSKeyWorld();
FPSKeyWorld fpFPSDefaultKeyWorld();

// The firepoint of the first-person weapon as a world matrix (row vectors) and position; the
// firepoint's position relative to the soldier in local.
void fpFPSGetFirePointWorld(float matrix[16], double position[3], float local[3]);
// The repair tool's action from the position along the orientation's forward axis.
void fpFPSRepairObject(Vehicle* own, const double position[3], const float orientation[16]);
// A shot left (the idle fidget and the relaxed weapon wait for it).
void fpFPSNoteShot();
