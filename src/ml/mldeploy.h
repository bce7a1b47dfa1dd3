#pragma once
// Deployable parts of the own vehicle moved once a tick: flaps, gear, canopies, and the turret
// positions from the crew's inputs (dead band, rates, aim targets, return to neutral, wrap);
// hoisted barrels that would be driven into something undo the tick's turret movement.
#include <cstdint>

struct OBJECT;
struct Vehicle;
struct VehicleModelData;

// One barrel of a model: its node, its length (1 when 0) and its world end point once tested.
struct MlBarrel {
    OBJECT* node;
    float length;
    double end[3];
};

// The tick's deployables and turrets, first thing in every tick. 0.
int mlUpdateDeployables(VehicleModelData* data, int tickMs);
// The hoist and barrel tests of a vehicle with a hoist object or a carried gun. 0.
int mlCheckBarrelBlocking(Vehicle* vehicle);
// The vehicle's barrels (its muzzle nodes) into list (at most capacity); the count.
int mlVehicleBarrels(const Vehicle* vehicle, MlBarrel* list, int capacity);
// 1 when a barrel segment (from its end back along the node's y axis) hits something.
int mlBarrelsHit(Vehicle* vehicle, int count, MlBarrel* barrels, OBJECT* own);
// Segment tests, world frame (metres, z up).
int mlSegmentHitsWorld(Vehicle* vehicle, OBJECT* tree, const double start[3], const double end[3]);
Vehicle* mlSegmentHitsVehicle(const Vehicle* skip, const double start[3], const double end[3]);
int mlSegmentHitsVehicleTree(const Vehicle* vehicle, const double start[3], const double end[3], int upper);
int mlSegmentHitsTree(OBJECT* tree, const double start[3], const double end[3]);
// Turns the linked followers of each fire director toward the point its axis meets at the
// gunsight range (nothing below 10 m); the angles, in half turns, go to the animation values. 0.
int mlUpdateRangeLinks(VehicleModelData* data);
