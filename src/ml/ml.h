#pragma once
// Own-vehicle control. Main thread only.
struct OBJECT;

void mlInit();
// Frees the own-vehicle tables.
void mlKillTables();
// Own-vehicle step, at most every 100 ms.
void mlPerFrame();
// Clears the module's per-frame flag.
void mlEndFrame();
// Per-frame refresh of the own vehicle's state: the near-object scan runs again when an object
// of its list changed, or always with force (a scenario changed the terrain).
void mlUpdateOwnVehicleState(int force);
struct trnObjectEntry;
// A terrain object changed: when it is on the own vehicle's near list, the next state update
// looks again.
void mlObjectChanged(const trnObjectEntry* object);

struct OBJECT;
// The ground properties of a footstep probe's hit: nonzero for the special ground case that forces
// surface 0; *surface the hit's surface id, -1 when it cannot be identified.
int mlGetGroundProperties(OBJECT* node, int* surface, int flag);
// The own vehicle's model update, once per frame for vehicles other than the free camera.
void mlUpdateOwnVehicleModel(OBJECT* root);
// Forgets the remembered aim point (a new player vehicle).
void mlResetAimPoint();
