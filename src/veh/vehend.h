#pragma once
// The end of the own vehicle's sortie: its result and place, the kill credit, the wreck left
// behind, the bail-out and the paratroopers that server-tracked objects stand for. The entry
// points vehEndOwnVehicle and vehBailout are declared in veh/vehcomm.h. Main thread only.
#include <cstdint>
#include <vector>

struct Vehicle;
struct VehicleType;
struct VehicleComponent;
class VehicleSTO;
class BailoutSTO;

// Results of a sortie.
using EndResult = int32_t;
enum : EndResult {
    VEH_END_RETURNED = 1,   // ended at a friendly place that takes the vehicle back
    VEH_END_NOT_JUDGED = 2, // no modelling record, or the player badly hurt
    VEH_END_IN_FIELD = 3,   // away from friendly places (and the start after a bail-out)
    VEH_END_NEAR = 4,       // near a friendly place but not landed, or bailed out
};

// Where a result 1 was found: the terrain object, zero otherwise.
struct VehEndLocation {
    uint16_t cellX16 = 0, cellY16 = 0; // cell x and y times 16
    uint16_t objectIndex = 0;
    uint8_t objectClass = 0, objectSubtype = 0;
    bool operator==(const VehEndLocation&) const = default;
};
// A strategic place considered by the result: class 2 objects of subtypes 4, 7, 8, 9, 10.
struct VehEndPlace {
    int subtype = 0;
    int side = 0;          // its owner's side
    double distance = 0;   // horizontal, m
    VehEndLocation location;
};
// What the result rules need of the own vehicle besides the places.
struct VehEndState {
    int category = 0;      // VEH_TYPE_*
    uint8_t group = 0;     // the type's weapon key: category byte
    uint8_t cls = 0;       // and class byte
    int side = 0;
    bool bailedOut = false;
    bool stopped = true;   // aircraft: under 25 m above ground and slower than 25 m/s
};

// The result rules over the places (any order): the result, and the place of a result 1.
int vehEndResultFrom(const VehEndState& own, const std::vector<VehEndPlace>& places, VehEndLocation* location);
// The strategic places among the loaded terrain objects (class 2, subtypes 4, 7 to 10, a valid
// state and a strategic object), with their owner's side and horizontal distance from at.
std::vector<VehEndPlace> vehEndPlacesNear(const double at[3]);
// The location a result 1 gives for a loaded terrain object.
VehEndLocation vehEndLocationOf(const struct trnObjectEntry& entry);
// The owner country of a terrain object's strategic object (online the current, offline the
// initial owner), -1 without one; tests set their own, null restores the strategic database's.
struct trnObjectEntry;
using VehEndOwnerLookup = int (*)(const trnObjectEntry* entry);
void vehEndSetOwnerLookup(VehEndOwnerLookup lookup);
// A mobile spawn point of the own side within 20 m that the own vehicle may spawn at.
class ServerTrackedObject;
bool vehIsFriendlyMobileSpawnNear(ServerTrackedObject* object);
// The own vehicle's result: 2 without modelling record or badly hurt; the terrain's places and
// the friendly mobile spawn points near it are considered. 0.
int vehEndResult(EndResult* result, VehEndLocation* location);
// The vehicle id credited with the kill of the own vehicle: an aircraft that did not return
// takes the newest shooter of the received hits that is neither 0 nor itself and at most 60 s
// old, when none was noted. 0 without own vehicle.
uint32_t vehKillerFromHits(const Vehicle* own, uint64_t now);
// The vehicle index credited with destroying the component: the shooter of the newest received
// hit on one of its first four hit-map slots, else the own index (0 without own vehicle).
uint32_t vehSendKilledBy(const VehicleComponent* component);
// Whether a wreck may stay where the own vehicle is: a ground vehicle with a modelling record,
// destroyed, not riding a ship and not yet ended.
bool vehMayLeaveHulk();
// The exit key (pressed 1): a flying aircraft high enough offers the bail-out, lower the
// minimum-altitude alert; anything else leaves (a destroyed, still whole vehicle breaks up and
// leaves 10 s later) through the exit-vehicle view. 0.
int vehOnExitVehicleKey(int pressed);
// Whether the interface's exit-vehicle view is up.
bool vehExitViewShown();
// The interface's "exitvehicle" entry run, its answer as 0 or 1 (0 without an interface or entry).
int vehExitVehicle();
// Binds the exit key of the mapped functions to it.
void vehBindExitKey();
// rand() / 32767 x (high - low) + low with the project's generator.
float vehRandomFloat(float low, float high);

// The bail-out: the time (0 none) and the player's own paratrooper object.
uint32_t vehBailoutTime();
// Records a bail-out time without a bail-out (a despawn that must not repeat); 0 counts as 1.
void vehSetBailoutTime(uint32_t time);
BailoutSTO* vehBailoutObject();
void vehForgetBailoutObject(const BailoutSTO* object);
// The camera of a bail-out: with null outputs it resets. True.
bool vehBailoutCamera(double* eye, double* target);
// Starts the end after 30 s or once the player's paratrooper has landed.
void vehBailoutStep();
// The next of up to two crew members follows the player out, one or two seconds apart (while the
// player's own object was made for the camera, not confirmed before it).
void vehBailoutCrew(uint32_t now);
// Resets the bail-out and end state (a new own vehicle).
void vehEndReset();

// The paratrooper rifle's type for an aircraft's crew by its country, or null.
const VehicleType* vehParatrooperWeapon(const Vehicle* vehicle);
// A bail-out object's fall from height h (m) above the ground: lowered by what it has fallen
// since its stamp at 10 m/s, and living until it lands ((h - 1) / 10 s after its stamp). False
// (and expiring at once) with no ground or less than 1 m left.
bool vehBailoutFall(VehicleSTO* object, Vehicle* vehicle, double height, uint64_t now);
