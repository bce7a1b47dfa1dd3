#pragma once
// Own-vehicle control. Main thread only.

void mlInit();
// Frees the own-vehicle tables.
void mlKillTables();
// Own-vehicle step, at most every 100 ms.
void mlPerFrame();
// Clears the module's per-frame flag.
void mlEndFrame();
// Per-frame refresh of the own vehicle's state.
void mlUpdateOwnVehicleState(int mode);
