#pragma once
// The own vehicle's line colliders: short segments of its model (hull bottoms, wing tips, tails)
// that push against the world, slide with friction and crash the vehicle on a fast hit. Main
// thread, inside the tick loop.
#include <cstdint>

struct OBJECT;
struct VehicleModelData;
struct LineColliderValues;

// Pass 0: the contact force (world frame, out of the surface) and the contact point (model
// frame) of one collider; pass 1: the pass-0 force plus friction. A is the tick's non-contact
// force, B the sum of all colliders' pass-0 forces. 0.
int mlCheckSpecificObjectForLineCollision1(VehicleModelData* data, OBJECT* collider, double force[3],
                                           double contact[3], const double A[3], const double B[3],
                                           LineColliderValues* values, int pass, double dt);
// One collider (index into the model's line colliders) in one pass: pass 0 keeps its force and
// relative point and adds the force to B; pass 1 adds the force (not on water for land
// vehicles and slow aircraft). A missing collider does nothing. 0.
int mlCheckObjectCollisions(VehicleModelData* data, int collider, const double A[3], double B[3], int pass, double dt);
// Every line collider of the model in one pass.
void mlCheckLineColliders(VehicleModelData* data, const double A[3], double B[3], int pass);
// A line node's length: its DOF's x-axis point's distance from its origin, 1 when 0.
double mlLineNodeLength(const OBJECT* node);
