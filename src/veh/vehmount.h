#pragma once
// Weapon slots and weapon mounts: the slots a vehicle fires from and the detail record of a
// weapon-mount component. Every count of a slot holds a 16-bit value.
#include <cstdint>

struct OBJECT;
struct weaponType;
struct weapAmmoType;

struct VehicleWeaponSlot {
    weaponType* weapon;            // null: empty slot
    weapAmmoType* belts[4][8];     // in belt order
    uint16_t beltLength[4];        // entries of each belt
    int16_t rounds[4];             // rounds left in each belt
    uint16_t fullLoad[4];          // configured rounds, never below 0
    uint16_t nextBeltEntry[4];     // next entry of each belt's pattern
    uint16_t firingCounts[4];      // kept for the mount's firing tick
    char beltNames[4][32];
    uint16_t currentBelt;          // 0 to 3
    uint16_t pendingBelt;          // 0 none, else belt + 1
    double nextFireTime;           // seconds
    double lastBeltChange;         // seconds
    uint16_t spareCount;
    uint64_t holdWord;             // low 32 bits: 1 keeps the weapon out of the secondary fire
    uint16_t reserve[4];           // rounds that refill each belt's stock after a shot
    float barrelOffset;            // m; the shot starts this far back along the barrel
};

struct VehicleWeaponMount {
    VehicleWeaponSlot slots[8]; // "weapon" lines fill the first four
    int32_t triggerType;        // 0 none, 1 primary, 2 secondary, 3 both
    int32_t selectorNumber;     // 99 answers every selector
    int32_t loadoutNumber;      // 1 to 8
    int32_t mountNumber;        // 1 to 16
    int32_t weaponCount;        // 0 to 4
    char mountName[36];
    OBJECT* mountObject;
    char weaponNames[8][32];
    OBJECT* weaponHideObjects[8];
    OBJECT* weaponObjects[8];
    char weaponSounds[8][64];
    char reloadSounds[8][64];
    int32_t weaponSoundSlots[8];
    int32_t colliderType; // 0 none, 1 front60deg, 2 short, 3 medium
    double ammoDamage;
    int32_t jammed;
    char ammoExplosionComponents[8][64];
    int32_t crewPosition;
    int32_t mountIndex; // 0 first, numbered once the component file is read
    float gunSmokeLevel;
    int32_t gunView; // 0 none
    float minConvergence;
    float convergenceMatrix[4][4];
    int32_t convergenceDone;
    int32_t pickleMount;
    int32_t addToGroupAmmoCount;
    int32_t previousCycling[8];
    int32_t useBombBay;
    int32_t bombMountType; // 0 none, 1 internal, 2 external
    float diveAngle;       // degrees; 0 counts as 90
    int32_t checkIfBlocked;
    int32_t jettisonPositions[16]; // 1 for each crew position listed
};

// A zero-filled mount with its minimum convergence at 50; null when memory is short.
VehicleWeaponMount* vehNewWeaponMount();

// Reads belt 0 to 3 of the slot from "vehicles\ammo\<name>": one ammunition type per line up to
// the first empty line, at most 8 (later lines are logged and skipped); names not in the
// ammunition list leave no entry. 0, or 1 when the slot or name is missing or the file is not
// found (logged; the belt is left as it was).
int vehReadBeltFile(VehicleWeaponSlot* slot, const char* name, int belt);
