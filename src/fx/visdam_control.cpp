// The function code of a vehicle control by its name, for the damage-state and control files.
#include "fx/visdam_control.h"

#include "veh/vehcontrols.h"

#include <cstring>

int visdamFindControlCode(const char* name)
{
    if (!name || !*name)
        return -1;
    for (const VehControlRow* r = vehControlTable(); r->code != 0; ++r)
        if (std::strncmp(r->name, name, sizeof r->name) == 0)
            return r->code;
    return -1;
}
