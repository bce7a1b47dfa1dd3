#include "ml/mldata.h"

#include "ml/mlmodel.h"
#include "veh/vehcmp.h"

#include <cstring>
#include <initializer_list>

void mlInitModelData(VehicleModelData* d)
{
    if (!d)
        return;
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    for (int i = 0; i < 4; ++i) {
        d->bodyToWorld[i][i] = 1.0f;
        d->worldToBody[i][i] = 1.0f;
        for (VehicleDynamicsState* s : {&d->state, &d->prevState, &d->worldState, &d->frameState})
            s->rotation[i][i] = 1.0;
    }
    d->staticFriction = 1.0f;
    d->dynamicFriction = 1.0f;
}

void mlFreeModelData(VehicleModelData* d)
{
    if (!d)
        return;
    vehFreeComponentTable(d->components);
    delete d;
}
