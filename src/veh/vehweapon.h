#pragma once
// What the weapons code needs of the vehicles: the air, component armour, the damage entry
// points and the model parts that carry the hit boxes.
#include "veh/fmatmos.h"
#include "veh/vehdamage.h"

#include <cstdint>

struct OBJECT;
struct Vehicle;
struct weapAmmo;

// Armour of a component in metres: 1000000 for a marked vehicle, 0 for none; 0.
int vehGetComponentArmour(double* out, const Vehicle* vehicle, int component);
// Damage of a projectile to a building (veh/vehdamage.h).
// Model parts of a vehicle, as the model setup found them in its own instance: 7 the whole
// model, 8 the hit map's "outside" (external hit boxes), 9 its "inside" (internal), 10 its
// "walk"; null when the vehicle has none.
OBJECT* vehModelPart(const Vehicle* vehicle, int part);
// Per-vehicle hit-box refresh clock (game ms); null without a model.
uint32_t* vehHitBoxClock(const Vehicle* vehicle);
// Places a model part (7 to 10) at the vehicle's pose: each node's matrix becomes its local
// transform (localRotation, localTranslation) carried by the vehicle's position and orientation.
void vehPlaceModelPart(const Vehicle* vehicle, int part);
// Moves the colliders of the hit map's trees (parts 8 to 10) to where the placed model has them:
// the model walk places each tree's top but not what hangs below it (never drawn), so without
// this they stay where they were built.
void vehPlaceHitMapColliders(const Vehicle* vehicle);
