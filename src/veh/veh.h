#pragma once
// Vehicles: records and the per-frame vehicle management. Main thread only.
#include <cstdint>

// A vehicle record; the frame loop reads its world position.
struct Vehicle {
    double position[3]; // world position: x, y horizontal, z up
    int32_t soundSlots[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // 8 groups of 4 sound-slot ids; above 0 is a slot the vehicle holds, -1 empty
    uint64_t identity = 0;  // 64-bit identity the server tracks it by
    uint32_t endedTime = 0; // game clock when it ended; 0 while it lives
    int crewStation = 0;    // the player's crew station in it
};

void vehInit();
void vehKill();
// Per-frame vehicle management.
void vehUpdate();
// Stamps the current game time on every vehicle.
void vehStampAllVehicles();

// Whether the player has bailed out; the stand-in flag starts at 0.
int vehHasBailedOut();
void vehSetBailedOutStandIn(int flag);
