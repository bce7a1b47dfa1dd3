#pragma once
// An own soldier in a physics world: a person vehicle made the player's, standing at the origin,
// with a speed table and accelerations set in the tuning record.
#include "../../../tests/fakes/phys_fakes.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "character/fpsdata.h"
#include "fps/fps.h"
#include "fps/fpsarms.h"
#include "fps/fpsfire.h"
#include "fps/fpscollide.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/player.h"
#include "ml/mlmodel.h"
#include "phys/phys_local.h"
#include "script/scenario.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include <memory>
#include <vector>

namespace fpsfix {

// Speed table: still, sprint, trot, quick, walk, creep, crawl, swim, backwards, backwards crouch.
constexpr double kSpeeds[10] = {0, 6, 4, 2.5, 1.5, 1, 0.5, 1.2, 1.8, 1.1};

class Soldier : public physfakes::World {
protected:
    void SetUp() override
    {
        World::SetUp();
        fpResetTuning();
        for (int i = 0; i < 10; ++i)
            setTuning(30 + i, kSpeeds[i]);
        setTuning(113, 1000); // accelerations large enough to reach a target in one tick
        setTuning(114, 1000);
        type.Type = VEH_TYPE_PERSON;
        soldier.type = &type;
        soldier.side = 1;
        model = std::make_unique<VehicleModelData>();
        model->vehicle = &soldier;
        model->placedTime = 1;
        soldier.modelData = model.get();
        vehSetPlayerVehicleStandIn(&soldier);
        ASSERT_TRUE(fpFPSCreate(&soldier));
        fpFPSGetState() = FPSState{};
        fpFPSGetState().stateFlags = FPS_STATE_FRESH;
        fpFPSGetState().ready = true;
        persHUDResetSwitchesForTest();
        persResetCrewConditions(); // full energy
        fpFPSFire().extraFatigue = 0;
        fpFPSLook() = FPSLookState{}; // the jump counter among them
        scenarioTerrainActive = false;
        rnmainOnline = 0;
        gmlpFrameTime = 100000;
        gmlpTick10ms = 10000;
    }
    void TearDown() override
    {
        fpFPSDestroy(fpFPSRecordOf(&soldier));
        vehSetPlayerVehicleStandIn(nullptr);
        soldier.modelData = nullptr;
        scenarioTerrainActive = false;
        rnmainOnline = 0;
        uiSetInGameStandIn(false);
        fpResetTuning();
        for (dGeomID g : geoms)
            dGeomDestroy(g);
        World::TearDown();
    }
    static void setTuning(int n, double v) { fpGetTuning().values[n].number = v; }
    double* pos() { return model->state.position; }
    double* vel() { return model->state.velocity; }
    // An axis-aligned box of the given category, from lo to hi (world metres).
    dGeomID box(const double lo[3], const double hi[3], uint32_t category)
    {
        dGeomID g = dCreateBox(physGetStaticSpace(), hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
        dGeomSetPosition(g, (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
        physSetCollideBits(g, category, 0);
        geoms.push_back(g);
        return g;
    }
    dGeomID floor(double z = 0)
    {
        const double lo[3] = {-50, -50, z - 1}, hi[3] = {50, 50, z};
        return box(lo, hi, PHYS_CAT_GROUND);
    }

    VehicleType type{};
    Vehicle soldier;
    std::unique_ptr<VehicleModelData> model;
    std::vector<dGeomID> geoms; // the scene's, destroyed before the world
};

} // namespace fpsfix
