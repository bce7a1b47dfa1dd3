#pragma once
// The soldier's firing: whether a shot leaves, the shot's effects (rounds, recoil, casings, the
// trigger), the automatic reload, the rounds in the weapon, the scope overlay and the firing
// marker of the third-person key. Main thread only.
#include <cstdint>

struct OBJECT;
struct Vehicle;
struct VehicleWeaponSlot;
struct tslModel;

// The firing step of a frame (the player's vehicle when null). 1.
int fpFPSFireWeapon(Vehicle* own);
// Whether the weapon in hand may shoot now (checkTime: also the fire-ready time and the firing bit).
bool fpFPSCanFire(int checkTime);
// The dispersion of the next shot, in units of the weapon record's minimumDispersion.
float fpFPSGetDispersion();
// The effects of one shot of the group (target: the trooper hit, or null).
void fpFPSOnShot(VehicleWeaponSlot* group, const float* weaponMatrix, Vehicle* target);
bool fpFPSAutoReloadDue(VehicleWeaponSlot* group, int ammoSlot);
void fpFPSStartAutoReload();
// The rounds in the row's weapon from the group's ammunition slot (group null: the row's group;
// ammoSlot -1: slot 0 with the rifle-grenade cup attached, else the slot in use).
void fpFPSRefreshRounds(int row, VehicleWeaponSlot* group, int ammoSlot);
void fpFPSRefreshRounds(int row);
// The scope and binocular overlays and the model hiding of the sights; each drawn frame.
void fpFPSUpdateScope();
// One shell casing from the weapon's eject point (firstPerson: the first-person weapon model's
// "ejectpoint" bone, else the third-person model's eject point).
void fpFPSEjectCasing(OBJECT* model, const float* weaponMatrix, bool firstPerson);
// A sound on the soldier's body; the slot, or -1 without a file.
int fpFPSPlaySound(const char* file);

// The working values of the firing step.
struct FPSFireState {
    int32_t scopeStart, scopeEndStart; // ms; 0 unset
    bool scopeShown;
    int32_t grenadeTimerStart;        // ms; 0 unset
    int32_t fireReadyTime;            // ms; set by the state machine
    int32_t ejectDue;                 // delayed casing: ms; 0 none
    bool superTroop;                  // rounds are never used up
    float extraFatigue;               // one-off fatigue of the shots
    int32_t lastRepairLog;
    int32_t autoReloadWaiting;        // weapon id + 1 whose automatic reload waits; 0 none
};
FPSFireState& fpFPSFire();

// What the firing step asks of the world; replaceable by tests.
struct FPSFireWorld {
    // The weapons code: fires the group; rounds left stay in the group, the recoil vector in force.
    int (*fire)(double force[3], VehicleWeaponSlot* group, const double position[3], const double velocity[3],
                const float matrix[16], double frameTime, double now, int damage, int remote, uint32_t flags,
                OBJECT* object, const float muzzle[3], double* nextFire, Vehicle* vehicle);
    int (*isCycling)(const VehicleWeaponSlot* group, double now);
    // The vehicle on the segment (the nearest one hit), or null.
    Vehicle* (*vehicleOnSegment)(const double from[3], const double to[3]);
    // The hit fraction (0 to 1) of the first obstacle on the segment, or a negative value.
    double (*obstacleOnSegment)(const double from[3], const double to[3]);
    // Damage to a component of a vehicle.
    void (*damage)(Vehicle* vehicle, int component, double amount);
    // The screen effect of the back blast (strength, value).
    void (*screenEffect)(float strength, int value);
    // An effect by name at a position along a direction.
    void (*effect)(const char* name, const double position[3], const float direction[3]);
    // The sight overlays: the binoculars', or the scope's for the infantry type.
    void (*binocularOverlay)();
    void (*scopeOverlay)(int infantryType);
    // The object builder's step with the build tool (state, control flags, builder posture).
    int (*build)(uint32_t* state, uint32_t* control, int* posture);
    // The simplified controls: on while the infantryman's manager is current (its dispersion
    // factor out), their notice of a shot and the spread the soldier's movement asks for.
    bool (*simplified)(float* dispersion);
    void (*simplifiedShot)(float value);
    void (*simplifiedSpreadTarget)(float value);
    // Another soldier's trooper model: its eject point (model space) and the soldier.
    bool (*ejectPoint)(OBJECT* trooper, float out[16]);
    Vehicle* (*shooter)(OBJECT* trooper);
    // A case leaves (the shell casings' spawn).
    int (*casing)(const float orientation[3], const float ejection[3], const double velocity[3],
                  const double point[3], float speed, bool physical, float scale, const double reference[3]);
    // The soldier's third-person model: the weapon type it carries (-1 without one), and a bone
    // of its weapon as a world-frame matrix (false when the model or the bone is missing).
    int (*thirdPersonWeaponType)(Vehicle* soldier);
    bool (*thirdPersonWeaponBone)(Vehicle* soldier, const char* bone, double out[16]);
    // The one-off sound attached to an object: name, priority, minimum and maximum distance.
    int (*attachedSound)(const char* name, int priority, float minDistance, float maxDistance,
                         const double position[3], OBJECT* object);
};
FPSFireWorld& fpFPSFireWorld();
FPSFireWorld fpFPSDefaultFireWorld();

// Firing flags handed to the weapons code.
constexpr uint32_t FPS_FIRE_FLAGS = 0x40084, FPS_FIRE_FLAGS_SCOPED = 0x40184;
