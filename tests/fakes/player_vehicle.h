#pragma once
// A player vehicle for tests of what the player view answers: a type of the category, the
// vehicle and (when asked) its own-vehicle state, set as the player vehicle for the fixture's
// life. Crew positions are set on the player state directly.
#include "hud/pers.h"
#include "ml/ownstate.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

struct FakePlayerVehicle {
    explicit FakePlayerVehicle(int category, bool ownState = true)
    {
        type.Type = category;
        vehicle.type = &type;
        if (ownState)
            vehicle.modelData = new VehicleModelData{};
        persSetPlayerVehicleStandIn(&vehicle);
        persGetPlayerState()->crewPosition = 0;
    }
    ~FakePlayerVehicle()
    {
        if (persGetPlayerVehicle() == &vehicle)
            persSetPlayerVehicleStandIn(nullptr);
        persGetPlayerState()->crewPosition = 0;
        delete vehicle.modelData;
        vehicle.modelData = nullptr;
    }
    FakePlayerVehicle(const FakePlayerVehicle&) = delete;
    FakePlayerVehicle& operator=(const FakePlayerVehicle&) = delete;
    OwnVehicleState* own() { return vehicle.modelData; }

    VehicleType type;
    Vehicle vehicle;
};

#include "world/ob.h"

#include <cstdio>
#include <memory>
#include <vector>

// A vehicle model in code: a root with "posit1" .. "posit<n>", each with the head chain of
// DOF nodes 50, 52 and 51 below it (the last the eye), unless eyes is false.
struct FakeCrewModel {
    explicit FakeCrewModel(int positions, bool eyes = true)
    {
        root = node("root", nullptr);
        for (int p = 0; p < positions; ++p) {
            char name[16];
            std::snprintf(name, sizeof name, "posit%d", p + 1);
            OBJECT* at = node(name, root);
            if (eyes)
                for (int id : {50, 52, 51})
                    at = dof(id, at);
        }
    }
    OBJECT* node(const char* name, OBJECT* parent)
    {
        objects.push_back(std::make_unique<OBJECT>());
        OBJECT* o = objects.back().get();
        std::snprintf(o->name, sizeof o->name, "%s", name);
        if (parent) {
            o->parent = parent;
            OBJECT** link = &parent->child;
            while (*link)
                link = &(*link)->sibling;
            *link = o;
        }
        return o;
    }
    OBJECT* dof(int id, OBJECT* parent)
    {
        OBJECT* o = node("dof", parent);
        dofs.push_back(std::make_unique<DOF_NODE>());
        o->dof = dofs.back().get();
        o->dof->kindId = uint16_t(id);
        // The model's axes, as the DOF preparation makes them for a node of the model's frame.
        for (int i = 0; i < 16; i += 5)
            o->dof->toLocal[i] = o->dof->fromLocal[i] = 1;
        o->flags |= OBJECT_DOF;
        return o;
    }
    std::vector<std::unique_ptr<OBJECT>> objects;
    std::vector<std::unique_ptr<DOF_NODE>> dofs;
    OBJECT* root = nullptr;
};
