#pragma once
// The shared decal texture of the interface's vehicle decals and its list. Main thread only.
#include <cstdint>
#include <vector>

struct DecalVehicleList {
    int32_t texture = -1; // the shared decal texture, -1 none
    std::vector<uint32_t> decals;
};
DecalVehicleList& decalVehicleList();
