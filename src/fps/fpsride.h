#pragma once
// Riding friendly vehicles, the parachute jump, the kit's slot weapons, the strategic object the
// interface names and the object under the soldier's feet. Main thread only.
#include <cstdint>

struct OBJECT;
struct Vehicle;
struct trnObjectEntry;
namespace StratDB {
class StratObject;
}

// The ride control: leaves the ridden vehicle (or jumps with the parachute), else boards the
// nearest friendly rider position within 3 m. 1 when something was done or looked at, 0 when
// refused.
int fpFPSRideOrDismount();

// The kit of the soldier's vehicle type: slot weapons (7 the map, 9 the binoculars when asked),
// the infantry type, the default slot and the parachute mark. Entries whose slot lies outside 0
// to 9 or whose weapon is not in the table are skipped with a log line. False without a visible
// loadout for the type (the slots then hold the map and binoculars only).
bool fpFPSApplyKitSlots(const Vehicle* unit, bool withBinoculars, int slotWeapons[10], int* infantryType,
                        int* defaultSlot, bool* parachute);

// The strategic object the soldier touched: its name is shown until he moves 1 m away.
void fpFPSShowStrategicObject(const StratDB::StratObject* object);
// Hides the shown strategic object once the soldier is more than 1 m from where it was shown.
void fpFPSUpdateShownStrategicObject();
// The ground step's answer: the ground kind and the terrain object underfoot (or null).
void fpFPSUpdateStandingObject(int groundKind, const trnObjectEntry* object);
// Whether the object underfoot is a special terrain object (kind 1, type 5).
bool fpFPSStandsOnSpecialObject();

// What the soldier stands on and what the interface shows of his surroundings.
struct FPSSurroundings {
    const StratDB::StratObject* shownStrategicObject;
    double shownAt[3];
    const trnObjectEntry* standingObject;
    int standingObjectState;
    int groundKind;
    bool liftRequested;
    int32_t buildingId;   // the building underfoot (kind 3), else 0
    float kitAtp;         // the own unit's kit value
};
FPSSurroundings& fpFPSSurroundings();

// What riding asks of the world; replaceable by tests.
struct FPSRideWorld {
    // Whether ground (any physics geometry) lies within `depth` metres below the point.
    bool (*groundBelow)(const double point[3], double depth);
    // Rider position `index` of the vehicle in the world: false when it can't be placed.
    bool (*riderPosition)(const Vehicle* vehicle, int index, double out[3]);
    // The number of rider positions of the vehicle.
    int (*riderCount)(const Vehicle* vehicle);
    // A finished chat line.
    void (*chat)(const char* text);
    // Damage to a component of the soldier's unit.
    void (*damage)(Vehicle* vehicle, int component, double amount);
    // The interface's display of a strategic object's name (shown or hidden).
    void (*showName)(const char16_t* name, bool show);
    // The lift: the soldier and his model raised by the height, and his vehicle update run.
    void (*lift)(double height);
};
FPSRideWorld& fpFPSRideWorld();
FPSRideWorld fpFPSDefaultRideWorld();
