#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"

#include "core/dbg.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <cstdio>

void vehloadCreateVehicleInstance(Vehicle* v, int own)
{
    dbgMessage(DBG_VEHICLE, 6, "[vehload::vehloadCreateVehicleInstance] vehicle: %s", v ? "-nonnil-" : "-nil-");
    if (!v)
        return;
    dbgMessage(DBG_VEHICLE, 6, "[vehload::vehloadCreateVehicleInstance] vehicle->VehicleObjectData: %s",
               v->objectData ? "-nonnil-" : "-nil-");
    if (v->objectData) {
        if (v->objectData->root)
            obpoolQueueRelease(v->objectData->root);
        *v->objectData = VehicleObjectData{};
    } else {
        v->objectData = new VehicleObjectData;
    }
    VehicleObjectData* d = v->objectData;
    if (v->type && v->type->shape[0])
        d->root = obpoolGetInstance(v->type->shape);
    if (d->root)
        vehSetupModel(v, own);
    v->modelRoot = d->root;
    v->instancePending = 0;
}

void vehSetupModel(Vehicle* v, int)
{
    VehicleObjectData* d = v ? v->objectData : nullptr;
    if (!d || !d->root)
        return;
    for (int i = 0; i < 8; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "lod%d", i + 1);
        d->lods[i] = obFindInTree(d->root, name);
    }
    if (OBJECT* visDamage = obFindInTree(d->root, "visdamage"))
        d->lodHulk = obFindInTree(visDamage, "lodhulk");
}
