#pragma once
// A vehicle built in code for the vehicle-state tests: its type with a state table, a model
// tree with an effects node "efx", DOF nodes and plain nodes, its effect row, and a hand-driven
// game clock.
#include "app/gmlp.h"
#include "fx/visdam.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/dof.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

class VisdamRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(visdamInit(), 1);
        gmlpFrameTime = 10000;
        netJournalClear();
        type_.Type = VEH_TYPE_GROUND;
        std::snprintf(type_.description, sizeof type_.description, "testtank");
        std::snprintf(type_.states[0].name, 32, "spawnprotect");
        type_.states[0].StateType = 6;
        type_.states[0].StateSubType = 22;
        v_.type = &type_;
        v_.objectData = new VehicleObjectData;
        root_ = node("root");
        efx_ = node("efx", root_);
        v_.objectData->root = root_;
        v_.objectData->efx = efx_;
        v_.stampTime = gmlpFrameTime;
        v_.vehicleId = 7;
        ASSERT_EQ(visdamCreateVehicleRecord(&v_, &v_.visDamageId), 1);
    }
    void TearDown() override
    {
        visdamReleaseRecord(v_.visDamageId, &v_);
        visdamKill();
        for (OBJECT* o : made_)
            if (obIsRegistered(o))
                obDeleteObject(o);
        delete v_.objectData;
        v_.objectData = nullptr;
        delete v_.modelData;
        v_.modelData = nullptr;
        visdamSetLineTest(nullptr);
    }
    // A state entry at index i.
    VehicleStateDef& state(int i, int type, int sub, const char* name, int number = 0, int second = 0, int crew = 0,
                           const char* nodeName = "")
    {
        VehicleStateDef& d = type_.states[i];
        d = VehicleStateDef{};
        d.StateType = type;
        d.StateSubType = sub;
        d.number = number;
        d.secondNumber = second;
        d.crewPosition = crew;
        std::snprintf(d.name, sizeof d.name, "%s", name);
        std::snprintf(d.nodeName, sizeof d.nodeName, "%s", nodeName);
        return d;
    }
    OBJECT* node(const char* name, OBJECT* parent = nullptr)
    {
        OBJECT* o = obNewWorldObject();
        std::snprintf(o->name, sizeof o->name, "%s", name);
        o->flags = OBJECT_VISIBLE | OBJECT_GROUP;
        if (parent)
            obtreeAppendChild(parent, o);
        made_.push_back(o);
        return o;
    }
    // A DOF node with the input range -1 .. 1 (mode-0 positions equal the value) at a render point.
    OBJECT* dof(const char* name, int kind, int index, OBJECT* parent, float x = 0, float y = 0, float z = 0)
    {
        OBJECT* o = node(name, parent);
        o->flags = OBJECT_VISIBLE | OBJECT_DOF;
        o->dof = new DOF_NODE{};
        params_.push_back(std::make_unique<DOF_PARAMS>());
        o->dof->params = params_.back().get();
        o->dof->kindId = uint16_t(kind);
        o->dof->instanceId = uint16_t(index);
        o->dof->inputLow = -1;
        o->dof->inputNeutral = 0;
        o->dof->inputHigh = 1;
        for (float* m : {o->matrix, o->dof->fromLocal, o->dof->toLocal})
            for (int k = 0; k < 16; ++k)
                m[k] = k % 5 == 0 ? 1.0f : 0.0f;
        o->matrix[12] = x;
        o->matrix[13] = y;
        o->matrix[14] = z;
        return o;
    }
    // Makes the vehicle the player's with the given crew position.
    void makeOwn(int crew)
    {
        if (!v_.modelData)
            v_.modelData = new VehicleModelData{};
        v_.crewStation = crew;
    }
    // One frame of ms milliseconds: the clock moves, the vehicle is updated and stamped.
    void frame(int ms)
    {
        gmlpFrameTime += uint32_t(ms);
        visdamUpdate(&v_);
        v_.stampTime = gmlpFrameTime;
    }
    static bool shown(const OBJECT* o) { return o->flags & OBJECT_VISIBLE; }
    VehicleEffectRow* row() { return visdamGetRecord(v_.visDamageId); }

    VehicleType type_;
    Vehicle v_;
    OBJECT* root_ = nullptr;
    OBJECT* efx_ = nullptr;
    std::vector<OBJECT*> made_;
    std::vector<std::unique_ptr<DOF_PARAMS>> params_;
};
