// stand-in: the visible damage's bail-out state (canopy parts thrown as hulk parts) replaces this
#include "fx/visdamcanopy.h"

#include "veh/veh.h"
#include "veh/vehtype.h"

#include <cstring>

bool visdamThrowCanopy(Vehicle* v)
{
    if (!v || !v->type)
        return false;
    bool found = false;
    for (int i = 0; i < VEH_MAX_STATES; ++i) {
        const VehicleStateDef& d = v->type->states[i];
        if (d.StateType == 5 && std::strstr(d.name, "canopy")) {
            v->stateValue[i] = 1;
            found = true;
        }
    }
    return found;
}
