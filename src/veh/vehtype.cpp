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
