#pragma once
// Resupply of the player vehicle: a stopped unit near a friendly supply vehicle, supply object
// or facility building is re-armed and refuelled once per resupply period. The status codes go
// to the interface (7 no source, 8 in reach but waiting, 9 refilled or an aircraft waiting at a
// facility); every refill raises game event 10. Main thread only.
#include <cstdint>

class ServerTrackedObject;
struct Vehicle;
namespace StratDB {
class StratObject;
}

// The settings from the game options (defaults for missing keys); distances in metres.
struct PersResupplySettings {
    int32_t tick = 5000;        // ms
    int32_t airTick = 20000;    // ms
    int32_t pause = 20000;      // ms
    double radiusSq = 10 * 10;
    double radiusAirPpoSq = 50 * 50;
    double radiusAirSq = 500 * 500;
    double radiusSeaSq = 800 * 800;
};
// Resupply defaults, then the game options read; the timers and remembered sources reset.
void persResupplyInit();
const PersResupplySettings& persResupplySettings();
// How many refills raised game event 10 since the start.
int persResupplyRefills();

// The status code; called once per frame while the interface is in game (checks once a second).
int persResupplyStatus();
bool persIsSupplyVehicle(const Vehicle* player, const Vehicle* candidate);
// A predicate for stoForEach: writes the source's id into *id (a uint32_t).
bool persIsSupplyObject(ServerTrackedObject* object, void* id);
StratDB::StratObject* persFindResupplyFacility();
int persResupplyFromUnits();
int persResupplyAtFacility();
