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

struct VehicleComponent;
struct VehicleComponentTable;
struct VehicleModelData;

// One key of a weapon-mount section (every key that is no component key): 0, or 1 when mount,
// key or value is missing or the vehicle type index names no type. "weapon" lines take the
// loadout's weapons in order once "confignum" and "mountnum" are given; a loadout above 8, a
// mount above 16 or a fifth weapon is logged and refused.
int vehSetupWeapons(VehicleWeaponMount* mount, const char* key, const char* value, VehicleComponentTable* table,
                    const char* componentName, int vehicleTypeIndex);
// The rounds' weight of a slot's current belt (kg): (R div N) whole belts plus the first R mod N
// entries; an empty belt weighs R rounds of its first type or the weapon's default.
double vehMountBeltWeight(const VehicleWeaponSlot* slot);
// The component's mass from the mount's weapons and rounds; unless it has an override position,
// its position becomes the mount object's place in the model (root).
void vehUpdateMountMass(VehicleWeaponMount* mount, VehicleComponent* component, const OBJECT* root);
// One weapon's muzzle: its matrix in the world frame (rows x, y forward, z), its place in the
// model, in the world and its velocity (the vehicle's plus the turn of the place). false when the
// weapon has no object.
bool vehMuzzleGeometry(const VehicleWeaponMount* mount, int weapon, const VehicleModelData* data, float matrix[16],
                       double modelPosition[3], double worldPosition[3], double velocity[3]);
bool vehMuzzleGeometryFor(const VehicleWeaponMount* mount, int weapon, const VehicleModelData* data, float matrix[16],
                          double modelPosition[3], double worldPosition[3], double velocity[3]);
// Where a node of the model lies in the model frame (metres, z up), from its matrix and the
// root's; false when the root's matrix can't be inverted.
bool vehNodeModelPosition(double out[3], const OBJECT* root, const OBJECT* node);

// ---- The mount tick -------------------------------------------------------------------------
// One weapon-mount component's tick: triggers, belts, fire, jettison, mass and drag. 0, or -1
// (outputs zero) without mount or mount object. recoil is world-frame; result 1 when it fired.
int vehUpdateReload(double recoil[3], VehicleComponent* component, VehicleModelData* data, int tickMs, uint32_t gameMs,
                    int* primaryFire, int* secondaryFire, OBJECT* modelObject, VehicleComponentTable* table,
                    double convergence, int* result);
// Jams from weapon damage (slot 1), ammunition damage and cook-off (slots 2 and 3).
void vehMountAmmoDamage(VehicleWeaponMount* mount, VehicleComponent* component, VehicleModelData* data);
// Fires every weapon that may fire this tick; 1 when a shot left.
int vehMountFire(VehicleWeaponMount* mount, VehicleModelData* data, int tickMs, VehicleComponent* component,
                 uint32_t gameMs, OBJECT* modelObject, double recoil[3], int allowed);
void vehMountFireWeapon(VehicleWeaponMount* mount, VehicleModelData* data, int tickMs, uint32_t gameMs,
                        OBJECT* modelObject, double impulse[3], double* nextFire, int weapon, int ownVehicle);
// 1 when the attitude (orientation rows: the vehicle's axes) allows a bomb release.
int vehMountFireAllowed(const VehicleWeaponMount* mount, const double orientation[9]);
void vehMountJettison(VehicleWeaponMount* mount, VehicleModelData* data, int tickMs, uint32_t gameMs,
                      OBJECT* modelObject, double recoil[3]);
void vehMountConvergence(VehicleWeaponMount* mount, VehicleModelData* data, double distance);
// The drag of external bombs (world frame) taken from force.
void vehMountExternalDrag(const VehicleWeaponMount* mount, const VehicleModelData* data, double force[3]);
// Passes when the record's crew station is 0 or the type's station for the crew position.
bool vehMountCrewStationOk(const VehicleModelData* data, int crewPosition);
