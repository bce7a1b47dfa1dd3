#pragma once
// Vehicles: records and the per-frame vehicle management. Main thread only.
#include <cstdint>

struct VehicleTypeRecord;

// A vehicle record; the frame loop reads its world position.
struct Vehicle {
    double position[3]; // world position: x, y horizontal, z up
    int32_t soundSlots[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // 8 groups of 4 sound-slot ids; above 0 is a slot the vehicle holds, -1 empty
    const VehicleTypeRecord* type = nullptr; // null until creation stores it
    int32_t visDamageId = 0;                 // 1 to 256, 0: no visual-damage record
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
