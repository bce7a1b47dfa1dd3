#pragma once
// A model the wreck maker can turn into a hulk, for the own vehicle's tests: its type gains a
// "hulk" damage state and the vehicle a model with a hulk node, and it becomes the player's
// vehicle. wrecked() tells whether the wreck was made.
#include "fx/visdam.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/dof.h"
#include "world/ob.h"

#include <cstdio>

struct WreckModel {
    Vehicle* vehicle;
    VehicleObjectData data;

    explicit WreckModel(Vehicle* v) : vehicle(v)
    {
        VehicleType* t = const_cast<VehicleType*>(v->type);
        int i = 1;
        while (i < VEH_MAX_STATES - 1 && t->states[i].name[0])
            ++i;
        t->states[i].StateType = 5;
        t->states[i].StateSubType = 18;
        std::snprintf(t->states[i].name, sizeof t->states[i].name, "hulk");
        data.root = obNewWorldObject();
        data.root->flags = OBJECT_GROUP;
        data.lodHulk = obNewWorldObject();
        data.lodHulk->flags = OBJECT_GROUP;
        obtreeAppendChild(data.root, data.lodHulk);
        v->objectData = &data;
        vehSetPlayerVehicleStandIn(v);
    }
    ~WreckModel()
    {
        vehSetPlayerVehicleStandIn(nullptr);
        vehicle->objectData = nullptr;
        obDeleteTree(data.root);
        data.root = data.lodHulk = nullptr;
    }
    bool wrecked() const { return visdamPartState(vehicle, "hulk") == 1; }
};
