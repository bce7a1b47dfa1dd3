#pragma once
// A vehicle's found model parts: the per-vehicle record of its model instance's levels of
// detail and hulk. Main thread only.
#include <cstdint>

struct OBJECT;
struct Vehicle;

struct VehicleObjectData {
    OBJECT* root = nullptr; // the model instance
    OBJECT* lodHulk = nullptr;
    OBJECT* lods[8] = {};
    float lodRangeIn[8] = {};
    float lodRangeOut[8] = {};
};

// Frees the vehicle's model object data, collision space and collider query, clears the record
// (in-use bit, type, ids, status with it).
void vehFreeModel(Vehicle* vehicle);
