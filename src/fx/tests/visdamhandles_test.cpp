// The cockpit's gear handle when a seat is taken and when the vehicle is left.
#include "fx/visdamhandles.h"

#include "hud/gauges.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

float gearHandle()
{
    float v = -1;
    cockpitGetVariable(&v, cockpitVariableId("gearhandle"), 0);
    return v;
}

TEST(GearHandles, TakingASeatSetsTheHandleToTheGearsStateAndLeavingClearsIt)
{
    cockpitResetVariables();
    VehicleType type, other;
    Vehicle v;
    v.type = &type;
    auto data = std::make_unique<VehicleModelData>();
    data->gearTarget = 1; // down
    v.modelData = data.get();
    persSetPlayerVehicleStandIn(&v);

    visdamGearHandles(&other);
    EXPECT_EQ(gearHandle(), 0) << "another vehicle's definition";
    visdamGearHandles(nullptr);
    EXPECT_EQ(gearHandle(), 0);
    visdamGearHandles(&type);
    EXPECT_EQ(gearHandle(), 1) << "the handle is where the gear is";
    data->gearTarget = 0;
    visdamGearHandles(&type);
    EXPECT_EQ(gearHandle(), 0) << "raised";
    data->gearTarget = 1;
    visdamGearHandles(&type);
    visdamClearHandleStates();
    EXPECT_EQ(gearHandle(), 0) << "left";

    // A vehicle the player doesn't simulate has no gear state to show.
    v.modelData = nullptr;
    visdamGearHandles(&type);
    EXPECT_EQ(gearHandle(), 0);
    persSetPlayerVehicleStandIn(nullptr);
    visdamGearHandles(&type);
    EXPECT_EQ(gearHandle(), 0);
    cockpitResetVariables();
}

} // namespace
