// The own vehicle's return-to-base status: the end result it would get now, and the place that
// would take it back.
#include "veh/vehstatus.h"

#include "net/strat.h"
#include "veh/vehcomm.h"
#include "veh/vehend.h"
#include "world/trncd.h"
#include "world/trnent.h"

namespace {

// The strat object of the terrain object the end location names; null when it is not loaded.
const StratDB::StratObject* placeOf(const VehEndLocation& at)
{
    for (const trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next)
        if (e->live && vehEndLocationOf(*e) == at)
            return static_cast<const StratDB::StratObject*>(trncdGetStratObject(e));
    return nullptr;
}

} // namespace

int vehGetRtbStatus(uint64_t* facility)
{
    if (facility)
        *facility = 0;
    if (!playerGetVehicle())
        return 0;
    EndResult result = 0;
    VehEndLocation at;
    vehEndResult(&result, &at);
    if (facility && result == VEH_END_RETURNED)
        if (const StratDB::StratObject* place = placeOf(at))
            *facility = stratIdToU64(place->FullObjID);
    return result;
}
