#include "weap/weapdecal.h"

#include "net/netjournal.h"

#include <map>

namespace {
struct BrigadeDecal {
    int32_t texture;
    float u1, v1, u2, v2;
};
std::map<uint32_t, BrigadeDecal>& brigadeDecals()
{
    static std::map<uint32_t, BrigadeDecal> table;
    return table;
}
} // namespace

// stand-in: the decal module (decal files, "ind" and "per" nodes of the vehicle models) replaces
// these journal lines
void decalApplyIndividual(Vehicle*) { netJournal("decalApplyIndividual"); }
void decalApplyPersonal(Vehicle*) { netJournal("decalApplyPersonal"); }
void decalApplyUnit(Vehicle*) { netJournal("decalApplyUnit"); }

// stand-in: the brigade decal files fill this table
bool decalBrigadeDecal(uint32_t unitId, int32_t* texture, float* u1, float* v1, float* u2, float* v2)
{
    auto it = brigadeDecals().find(unitId);
    if (it == brigadeDecals().end())
        return false;
    *texture = it->second.texture;
    *u1 = it->second.u1;
    *v1 = it->second.v1;
    *u2 = it->second.u2;
    *v2 = it->second.v2;
    return true;
}

void decalSetBrigadeDecal(uint32_t unitId, int32_t texture, float u1, float v1, float u2, float v2)
{
    brigadeDecals()[unitId] = BrigadeDecal{texture, u1, v1, u2, v2};
}

DecalVehicleList& decalVehicleList()
{
    static DecalVehicleList list;
    return list;
}
