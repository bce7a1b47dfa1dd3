#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "veh/vehsmooth.h"
#include "ui/uihud.h"

#include "character/tslanim.h"
#include "core/dbg.h"
#include "fx/fxeffect.h"
#include "fx/fxowned.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <cstdio>

namespace {

// The nodes the vehicle's sounds and wreck use. The rolling and brake sounds sit at the gear
// wheels (DOF 124, numbers 0 to 7). A crash hides the loadout group: the wreck empties the eight
// level groups, which don't hold the loadout's guns and fittings.
void visualNodes(Vehicle* v, VehicleObjectData* d)
{
    obtreeFindDofsByIds(v->vis.trackNodes, 8, d->root, 124);
    v->vis.crashHiddenNode = d->lodLoadout;
}

} // namespace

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
        v->objectData->reset();
    } else {
        v->objectData = vehObjectDataAlloc();
    }
    VehicleObjectData* d = v->objectData;
    if (!d)
        return;
    if (v->type && v->type->Type == VEH_TYPE_PERSON)
        d->root = tslAnimVehicleModel(v, -1);
    else if (v->type && v->type->shape[0])
        d->root = obpoolGetInstance(v->type->shape);
    if (d->root) {
        // A fresh instance shows the whole vehicle again, whatever its record showed before.
        if (!own)
            dbgMessage(DBG_VEHICLE, 2, "Vehicle index %d %s drawn whole: an instance of %s", int(v->vehicleId), v->handle,
                       v->type->shape);
        dofApplyAll(d->root, dofKindTable(), DOF_KIND_COUNT, DOF_KIND_STRIDE);
        vehSetupModel(d, v->type, own);
        visualNodes(v, d);
        // The effects look their nodes up from the model root.
        v->modelRoot = d->root;
        fxFindVehicleEffectNodes(v);
        fxCreateVehicleEffects(v);
    } else {
        v->vis.crashHiddenNode = nullptr;
        for (OBJECT*& n : v->vis.trackNodes)
            n = nullptr;
    }
    // The rounds' reach of the vehicle is its hit map's sphere: without it no round finds the hull.
    v->modelRadius = d->root ? d->hitRadius : 0.0f;
    const Vehicle* player = playerGetVehicle();
    if (d->root && player && player->type && player->type->Type != VEH_TYPE_AIR)
        vehSetupCollision(v);
    v->modelRoot = d->root;
    v->instancePending = 0;
    if (d->root)
        uiApplyVehicleDecals(v);
}
