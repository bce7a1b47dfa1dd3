// The cockpit's gear handles. The handle's model variable follows the gear's commanded state at
// a lever's pace every frame; taking a seat sets it to that state at once, so a player who
// climbs into a parked aircraft finds the handle down, not swinging down in front of him.
#include "fx/visdamhandles.h"

#include "hud/gauges.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"

void visdamGearHandles(const VehicleType* type)
{
    const PersPlayerState* s = persGetPlayerState();
    const Vehicle* v = s ? s->vehicle : nullptr;
    const OwnVehicleState* own = persGetOwnVehicle();
    if (!type || !v || v->type != type || !own)
        return;
    gaugeSetSwitch("gearhandle", 0, own->gearTarget);
}

// Left as up: the next cockpit sets its own when its seat is taken.
void visdamClearHandleStates() { gaugeSetSwitch("gearhandle", 0, 0); }
