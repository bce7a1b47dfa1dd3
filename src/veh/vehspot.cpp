/*
 * Looks vehicles up in the linked list by callsign or chat handle, and reads or sets single fields
 * of a vehicle, with null or 0 as the answer when there is none. The lookups walk from the list's
 * head, so the first match wins. vehSpotAdd and vehSpotClear fill and empty that same list.
 */
#include "veh/vehspot.h"

#include "app/gmlp.h"
#include "net/netjournal.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

Vehicle* vehFindByKey(PackedName player)
{
    if (!player)
        return nullptr;
    const PackedName want = pnameLower(player);
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        if (pnameLower(v->callsignKey) == want)
            return v;
    return nullptr;
}

Vehicle* vehFindVehicleByChatHandle(uint64_t player)
{
    if (!player)
        return nullptr;
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        if (v->chatHandle == player)
            return v;
    return nullptr;
}

uint32_t vehLastFiredTime(const Vehicle* v) { return v ? v->lastFiredTime : 0; }

void vehMarkSpotted(Vehicle* vehicle, uint32_t ms)
{
    if (!vehicle)
        return;
    // An end time on the frame clock: a new mark replaces the running one even when it ends
    // sooner.
    vehicle->spottedUntil = ms ? gmlpFrameTime + ms : 0;
    netJournal("vehMarkSpotted %llu %u", (unsigned long long)vehicle->callsignKey, ms);
}

Vehicle* vehSpotOwnVehicle() { return playerGetVehicle(); }

uint32_t vehSpotKey(const Vehicle* v) { return v ? weapSpecValue(v->identity) : 0; }
int vehSpotCategory(const Vehicle* v) { return v && v->type ? v->type->Type : 0; }

namespace {
VehicleType* categoryType(int category)
{
    // One shared type per category: vehicles added with the same category point at the same
    // object.
    static VehicleType types[VEH_MAXTYPE];
    if (category <= 0 || category >= VEH_MAXTYPE)
        return nullptr;
    types[category].Type = category;
    return &types[category];
}
} // namespace

Vehicle* vehSpotAdd(PackedName player, bool own, int category)
{
    Vehicle* v = nullptr;
    if (vehAllocVehicle(&v) != 0)
        return nullptr;
    v->stateFlags |= VEH_STATE_IN_USE;
    v->callsignKey = player;
    v->type = categoryType(category);
    if (own)
        vehSetPlayerVehicleStandIn(v);
    return v;
}

void vehSpotClear()
{
    // The head is read afresh each round. A vehicle that fails to release, or is still the head
    // afterwards, is unlinked here, or the loop would never end.
    while (Vehicle* v = vehGetFirstVehicle())
        if (vehReleaseVehicle(v) != 0 || vehGetFirstVehicle() == v)
            vehUnlink(v);
    vehSetPlayerVehicleStandIn(nullptr);
}
