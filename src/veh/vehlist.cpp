#include "veh/veh.h"
#include "veh/vehtype.h"

#include "world/ob.h"

namespace {
Vehicle* g_first = nullptr;
}

Vehicle* vehGetFirstVehicle() { return g_first; }
void vehSetVehicleListStandIn(Vehicle* first) { g_first = first; }

Vehicle* vehFindById(uint64_t id)
{
    for (Vehicle* v = g_first; v; v = v->next)
        if (v->identity == id)
            return v;
    return nullptr;
}

bool vehCheckModelFlag(const Vehicle* v)
{
    if (!v)
        return false;
    return (v->status & VEH_STATUS_DESTROYED) || (v->modelRoot && (v->modelRoot->flags & 1));
}

