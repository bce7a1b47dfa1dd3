#pragma once
// Vehicles: records and the per-frame vehicle management. Main thread only.

// A vehicle record; the frame loop reads its world position.
struct Vehicle {
    double position[3]; // world position: x, y horizontal, z up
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
