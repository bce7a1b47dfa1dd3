#pragma once
// The building alert: every 5 s the own vehicle notes its nearest control point, friendly and
// enemy facility and enemy building; an enemy building within the vehicle type's alert range
// (at least 400 m) is reported to the host, each building at most once a minute. Main thread only.
#include <cstdint>
#include <vector>

struct Vehicle;
struct WeaponEntry;
struct trnObjectEntry;

// A strategic object near the own vehicle as the check weighs it.
struct VehAlertCandidate {
    uint64_t id = 0;          // its strategic key (as FindStratObject takes it)
    uint64_t parentId = 0;    // its parent's key, 0 none
    int kind = 0, type = 0;   // strategic class and type
    int ownerSide = 0;        // online owner, offline original owner
    bool ownerBit = false;    // a type-7 facility's owner test, bit 0
    bool parentIsFacility7 = false;
    int entryState = 0;       // the terrain object's strategic state
    double q = 0;             // squared horizontal distance in metres
    trnObjectEntry* entry = nullptr;
};

struct VehAlertNearest {
    uint64_t controlPoint = 0, friendlyFacility = 0, enemyFacility = 0;
    const VehAlertCandidate* building = nullptr; // the enemy building, or null
};

// The nearest of each kind for a vehicle of `side`; ties keep the first found.
VehAlertNearest vehAlertPickNearest(const std::vector<VehAlertCandidate>& candidates, int side);
// Whether an enemy building at squared distance q is reported: the type's entry has an alert
// range and q is within the larger of that range and 400 m, and the building had no alert in
// the last 60 s (its last alert second `last`, 0 never).
bool vehAlertInRange(const WeaponEntry* entry, bool floater, double q);
bool vehAlertQuiet(uint32_t last, uint32_t nowSecond);
// The camera heading as the alert carries it: -yaw in whole degrees, 0 to 359.
int vehAlertHeading(double yaw);

void vehCheckBuildingAlert(Vehicle* own);
// Starts the 5 s clock again (a new session, tests).
void vehResetBuildingAlert();
