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

struct OBJECT;
// The ground properties of a footstep probe's hit: nonzero for the special ground case that forces
// surface 0; *surface the hit's surface id, -1 when it cannot be identified.
int mlGetGroundProperties(OBJECT* node, int* surface, int flag);
