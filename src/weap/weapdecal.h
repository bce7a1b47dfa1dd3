#pragma once
// Vehicle decals: the individual, personal and unit decals on a vehicle's model, the brigade
// decals of units, and the shared decal texture with its list. Main thread only.
#include <cstdint>
#include <vector>

struct Vehicle;

void decalApplyIndividual(Vehicle* vehicle);
void decalApplyPersonal(Vehicle* vehicle);
void decalApplyUnit(Vehicle* vehicle);

// The brigade decal of a unit: its texture and rectangle; false when the unit has none.
bool decalBrigadeDecal(uint32_t unitId, int32_t* texture, float* u1, float* v1, float* u2, float* v2);
// Makes the unit's brigade decal that rectangle of the texture (the decal files' reader).
void decalSetBrigadeDecal(uint32_t unitId, int32_t texture, float u1, float v1, float u2, float v2);

struct DecalVehicleList {
    int32_t texture = -1; // the shared decal texture, -1 none
    std::vector<uint32_t> decals;
};
DecalVehicleList& decalVehicleList();
