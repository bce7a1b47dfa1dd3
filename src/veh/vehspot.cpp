#include "veh/vehspot.h"

#include "net/netjournal.h"

#include <list>

namespace {
std::list<VehSpotRecord> g_vehicles;
VehSpotRecord* g_own;
} // namespace

VehSpotRecord* vehFindByKey(uint64_t player)
{
    if (!player)
        return nullptr;
    for (VehSpotRecord& v : g_vehicles)
        if (v.player == player)
            return &v;
    return nullptr;
}

void vehMarkSpotted(VehSpotRecord* vehicle, uint32_t ms)
{
    if (!vehicle)
        return;
    vehicle->spottedFor = ms; // the vehicle code turns it into a game-clock time
    netJournal("vehMarkSpotted %llu %u", (unsigned long long)vehicle->player, ms);
}

VehSpotRecord* vehSpotOwnVehicle() { return g_own; }

VehSpotRecord* vehSpotAdd(uint64_t player, bool own)
{
    g_vehicles.push_back(VehSpotRecord{});
    VehSpotRecord* v = &g_vehicles.back();
    v->player = player;
    if (own)
        g_own = v;
    return v;
}

void vehSpotClear()
{
    g_vehicles.clear();
    g_own = nullptr;
}
