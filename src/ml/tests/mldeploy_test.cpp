// Deployables and turrets of the own vehicle: dead band and rates, wrap, limits, aim targets,
// return to neutral, another crew member's turret, flaps and canopies; hoisted barrels.
#include "ml/mldeploy.h"

#include "app/gmlp.h"
#include "core/world.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/obwld.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Turrets : public ::testing::Test {
protected:
    void SetUp() override
    {
        d_ = new VehicleModelData{};
        mlInitModelData(d_);
        type_.Type = VEH_TYPE_GROUND;
        type_.traverseRate[0] = 20; // seconds a turn
        type_.elevationRate[0] = 10;
        type_.turretKind[0] = 1;
        type_.traverseRate[1] = 10;
        type_.turretKind[1] = 2;
        vehicle_.type = &type_;
        vehicle_.modelData = d_;
        d_->vehicle = &vehicle_;
        tick(); // the first tick puts every turret at its neutral angles
    }
    void TearDown() override
    {
        vehicle_.modelData = nullptr;
        mlFreeModelData(d_);
    }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            mlUpdateDeployables(d_, 20);
    }
    VehicleMountState& S() { return d_->fm.mount; }
    VehicleType type_{};
    Vehicle vehicle_{};
    VehicleModelData* d_ = nullptr;
};

TEST_F(Turrets, DeadBandRatesAndWrap)
{
    S().traverseInput[0] = 0.1f;
    tick();
    EXPECT_EQ(S().traverse[0], 0) << "inside the dead band";
    S().traverseInput[0] = 1;
    tick();
    EXPECT_NEAR(S().traverse[0], 0.001, 1e-7) << "1/20 turn a second: 0.001 a tick";
    S().traverseInput[0] = 0;
    // A full-turn turret past half a turn comes round the other side.
    type_.traverseRate[0] = 10;
    S().traverse[0] = 0.499f;
    S().traverseInput[0] = 1;
    tick();
    EXPECT_NEAR(S().traverse[0], -0.499, 1e-6);
    EXPECT_NEAR(d_->fm.turretTraverse[0], -0.499, 1e-6) << "the range report's traverse";
    // A limited turret stops at its ends.
    S().traverseInput[1] = 1;
    tick(600);
    EXPECT_FLOAT_EQ(S().limitedTraverse[1], 1.0f);
    S().traverseInput[1] = -1;
    tick(1200);
    EXPECT_FLOAT_EQ(S().limitedTraverse[1], -1.0f);
    // Elevation likewise within -1 .. 1.
    S().elevationInput[0] = 1;
    tick(600);
    EXPECT_FLOAT_EQ(S().elevation[0], 1.0f);
    // A rate of 0 does not move.
    type_.traverseRate[2] = 0;
    S().traverseInput[2] = 1;
    tick();
    EXPECT_EQ(S().traverse[2], 0);
}

TEST_F(Turrets, AMouseAimedTurretStopsAtItsTarget)
{
    S().traverseInput[0] = 1;
    S().traverseAimActive[0] = 1;
    S().traverseAimTarget[0] = 0.0105f;
    tick(10);
    EXPECT_NEAR(S().traverse[0], 0.01, 1e-6) << "not there yet";
    tick(2);
    EXPECT_FLOAT_EQ(S().traverse[0], 0.0105f);
    EXPECT_EQ(S().traverseInput[0], 0) << "the input is cleared there";
    tick(5);
    EXPECT_FLOAT_EQ(S().traverse[0], 0.0105f);
    // The limited turret's aim works on its limited traverse.
    S().traverseInput[1] = -1;
    S().traverseAimActive[1] = 1;
    S().traverseAimTarget[1] = -0.01f;
    tick(10);
    EXPECT_FLOAT_EQ(S().limitedTraverse[1], -0.01f);
    EXPECT_EQ(S().traverseInput[1], 0);
}

TEST_F(Turrets, AClosedHatchSendsTheTurretToNeutral)
{
    type_.neutralState[0] = 4; // back to neutral while the hatch is closed
    type_.neutralTraverse[0] = 0;
    type_.returnToNeutral[0] = 1;
    S().hatchOpen[0] = 1;
    S().traverse[0] = 0.01f;
    tick(); // the request alone: at its normal rate
    EXPECT_NEAR(S().traverse[0], 0.009, 1e-6);
    tick(20);
    EXPECT_NEAR(S().traverse[0], 0, 1e-6);
    EXPECT_EQ(type_.returnToNeutral[0], 0) << "reached: the request is cleared";
    S().traverse[0] = 0.005f;
    S().hatchOpen[0] = 0; // closed: the neutral state holds
    S().traverseInput[0] = 1;
    tick(3);
    EXPECT_NEAR(S().traverse[0], 0.002, 1e-6) << "driven toward neutral, not by the input";
}

TEST_F(Turrets, AGunnerClientShowsTheDriversTurret)
{
    d_->controlMode = 2;
    type_.multiCrewMode[0] = 1;
    vehicle_.groupTraverse[0] = 0.25f;
    vehicle_.groupElevation[0] = 0.1f;
    S().traverseInput[0] = 1;
    tick();
    EXPECT_FLOAT_EQ(S().traverse[0], 0.25f);
    EXPECT_FLOAT_EQ(S().elevation[0], 0.1f);
    EXPECT_FLOAT_EQ(S().traverseInput[0], 0.25f);
    type_.multiCrewMode[0] = 2; // the gunner's own position moves from his input
    S().traverseInput[0] = 1;
    tick();
    EXPECT_NEAR(S().traverse[0], 0.251, 1e-6);
}

TEST_F(Turrets, FlapsGearAndCanopiesMoveAtTheirSpeeds)
{
    d_->flapTarget = 1;
    d_->flapDeploySpeed = 0.5;
    d_->gearTarget = 0;
    d_->gearPosition = 1;
    d_->gearDeploySpeed = 1;
    d_->canopyOpenSpeed = 2;
    S().canopyOpen[3] = 1;
    tick(10);
    EXPECT_NEAR(d_->flapPosition, 0.1, 1e-9);
    EXPECT_NEAR(d_->gearPosition, 0.8, 1e-9);
    EXPECT_NEAR(d_->fm.canopyPosition[3], 0.4, 1e-9);
    tick(100);
    EXPECT_DOUBLE_EQ(d_->flapPosition, 1.0);
    EXPECT_DOUBLE_EQ(d_->gearPosition, 0.0);
    EXPECT_DOUBLE_EQ(d_->fm.canopyPosition[3], 1.0);
}

} // namespace
