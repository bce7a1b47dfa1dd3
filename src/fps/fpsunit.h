#pragma once
// The own soldier's first-person unit record, the weapon-slot (".jmm") file and the unit's
// per-tick step: movement, collision, ground, falls and landings, carriers and vehicle shoves.
// Main thread only.
#include <cstddef>
#include <cstdint>

struct Vehicle;
struct VehicleModelData;
struct OBJECT;

struct FPSUnitState {
    Vehicle* vehicle;     // the soldier it was made for
    int32_t fallStartTime; // hundredths of a second; 0 when not falling
    double fallStartHeight;
    int32_t lastFallTime;
    double fallHeight;
    uint32_t unitFlags; // FPS_UNIT_ bits
    int32_t trooperKey;
    int32_t slotNumbers[16]; // the number field of each ".jmm" line
    bool fallWarned[2];
    int32_t previousCarrier; // the carrier identifier of the previous tick
};

// One ".jmm" slot line: up to four rounds values and the number.
struct FPJmmSlot {
    bool set; // both fields parsed
    int count; // rounds values read (1 to 4)
    int32_t rounds[4];
    int32_t number;
};
constexpr int FP_JMM_SLOTS = 16;
constexpr int FP_JMM_LINE = 63;
// Reads a weapon-slot file's text: "#" lines are comments, every other line is one slot, at most
// 16; each line is cut at 63 characters. The number of slots used.
int fpReadJmm(const char* text, size_t size, FPJmmSlot out[FP_JMM_SLOTS]);

// Creates the record of a person vehicle (one at a time: a new one replaces the last), fills its
// weapon groups from the ".jmm" file and loads the first-person models; false on failure.
bool fpFPSCreate(Vehicle* vehicle);
// The record made for the vehicle, or null.
FPSUnitState* fpFPSRecordOf(const Vehicle* vehicle);
// The record of the player's soldier, or null.
FPSUnitState* fpFPSOwnUnit();
// Frees the record (null does nothing) and resets the first-person state.
void fpFPSDestroy(FPSUnitState* record);
// Tests: makes record (null: none) the own soldier's without loading anything; the caller keeps it.
void fpFPSAdoptOwnUnit(FPSUnitState* record);
// A placed soldier's trooper takes the vehicle's last animation key (own: sent; other: received).
// False without a placed model or trooper.
bool fpFPSRefreshTrooperWeapon(Vehicle* vehicle);
bool fpFPSSetExternalView(FPSUnitState* unit);
bool fpFPSClearExternalView(FPSUnitState* unit);

// One tick of the own soldier (dt seconds). False when it did not run.
bool fpFPSVehicleUpdate(VehicleModelData* d, double dt);
// World move of the body-axes velocity (sideways, forward; replaced by world values).
void fpFPSMoveStep(VehicleModelData* d, double velocity[3], double dt);
void fpFPSMoveStepOffline(VehicleModelData* d, double velocity[3], double dt);
// Ground steps with the tick's start position; the vertical velocity.
double fpFPSGroundStep(VehicleModelData* d, double p0[3], double dt, Vehicle** underfoot);
double fpFPSGroundStepOffline(VehicleModelData* d, double dt);

// What a landing did: damage, crew position, location, wound-free, look value, sound kind.
struct FPLandingHarm {
    double damage;
    int position, location;
    bool woundFree;
    double look;
    int sound;
};
FPLandingHarm fpFPSLandingHarm(OBJECT* trooper, FPSUnitState* unit, double height);

void fpFPSAttachToCarrier(Vehicle* carrier, Vehicle* rider, double heading);
void fpFPSPlaceOnCarrier(Vehicle* carrier, Vehicle* rider);
int fpFPSCollideVectorVehicles(void* cursor, int* capacity, const float start[3], const float end[3]);
// Whether a vehicle that fpFPSCollideVectorVehicles tests comes within the render-frame box
// (centre, half-sizes): false means no segment inside that box meets one.
bool fpFPSVehiclesWithin(const float centre[3], const float half[3]);

// The vehicle code's collide-vector test as the unit step uses it (replaceable by tests): true
// when it changed the velocity; the vehicle touched, when asked.
using FPSCollideVectorFn = bool (*)(VehicleModelData* d, double velocity[3], int pose, Vehicle** touched);
FPSCollideVectorFn& fpFPSCollideVectorHook();
