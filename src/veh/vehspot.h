#pragma once
// Vehicles by player and spotting marks, with the least behaviour until the vehicle
// simulation is built: tests register vehicles; marks are recorded. Main thread only.
#include <cstdint>

// What the chat code reads and writes of a player's vehicle.
struct VehSpotRecord {
    uint64_t player = 0;          // packed name
    uint32_t type = 0;            // 4-byte vehicle type: type, class, category, country (low byte first)
    int definitionType = 0;       // the definition's "type" value; 0: no definition
    double position[3] = {};
    uint32_t markFlags = 0;       // bit 2, bit 3 mission leader, bit 4 leader waypoint shown
    uint32_t spottedFor = 0;      // ms of the last spotting mark; 0 none
};

// The vehicle of a player, or null.
VehSpotRecord* vehFindByKey(uint64_t player);
// Marks the vehicle spotted for ms from now (0 clears).
void vehMarkSpotted(VehSpotRecord* vehicle, uint32_t ms);
// The player's own vehicle, or null.
VehSpotRecord* vehSpotOwnVehicle();

// Stand-in registry for tests.
VehSpotRecord* vehSpotAdd(uint64_t player, bool own);
void vehSpotClear();
