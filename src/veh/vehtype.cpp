#include "veh/vehtype.h"

namespace {
std::vector<VehicleTypeRecord> g_types;
}

int vehTypeCount() { return int(g_types.size()); }

const VehicleTypeRecord* vehtypeGetByIndex(int index)
{
    return index >= 0 && index < int(g_types.size()) ? &g_types[size_t(index)] : nullptr;
}

void vehtypeSetTable(std::vector<VehicleTypeRecord> table) { g_types = std::move(table); }

const VehicleTypeRecord* vehTypeGetBySpec(uint32_t spec, int* index)
{
    for (size_t i = 0; i < g_types.size(); ++i) {
        if (g_types[i].spec == spec) {
            if (index)
                *index = int(i);
            return &g_types[i];
        }
    }
    return nullptr;
}
