#include "fx/visdamcanopy.h"

#include "fx/visdam.h"
#include "fx/visdam_state.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <cstring>

bool visdamThrowCanopy(Vehicle* v)
{
    if (!v || !v->type)
        return false;
    bool found = false;
    const int detach = (v->vis.status & VISDAM_UPDATED) != 0;
    for (int i = 0; i < VEH_MAX_STATES; ++i) {
        const VehicleStateDef& d = v->type->states[i];
        if (d.StateType != 5 || !std::strstr(d.name, "canopy"))
            continue;
        // The name may fill the field, so hand on a terminated copy.
        char name[sizeof d.name + 1] = {};
        std::memcpy(name, d.name, sizeof d.name);
        visdamSetPartState(v, i, 1);
        // Thrown off as a loose part: the intact canopy hidden, its pieces flying.
        visdamApplyDamagedModel(v, name, 0, detach);
        found = true;
    }
    return found;
}
