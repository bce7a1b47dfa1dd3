// The exit key: a ground vehicle ends at once; an aircraft flying under its pilot is told how to
// leave instead and goes on; a release, or a player who bailed out, changes nothing.
#include "veh/vehexit.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehend.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class VehExit : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<VehicleType> table(2);
        table[0].Type = VEH_TYPE_AIR;
        table[0].WeaponSpec = WEAPON_SPEC{1, 3, 1, 2};
        std::strcpy(table[0].Id, "spit");
        table[1].Type = VEH_TYPE_GROUND;
        table[1].WeaponSpec = WEAPON_SPEC{2, 2, 4, 4};
        std::strcpy(table[1].Id, "tank");
        vehtypeSetTable(table);
        rnmainOnline = 0;
        gmlpFrameTime = 70000;
        vehPoolReset();
        vehEndReset();
        netJournalClear();
    }
    void TearDown() override
    {
        while (Vehicle* v = vehGetFirstVehicle()) {
            if (v->stateFlags & VEH_STATE_IN_USE)
                vehReleaseVehicle(v);
            else
                vehUnlink(v);
        }
        vehSetPlayerVehicleStandIn(nullptr);
        vehEndReset();
        vehPoolReset();
        vehtypeSetTable({});
        netJournalClear();
    }
    static Vehicle* own(int typeIndex, double speed, int32_t id = 40, int axis = 1)
    {
        Vehicle* v = nullptr;
        vehCreateNewVehicle(&v, id, typeIndex, 0, 0);
        v->modelData = new VehicleModelData();
        mlInitModelData(v->modelData);
        v->modelData->vehicle = v;
        v->modelData->state.velocity[axis] = speed;
        vehSetPlayerVehicleStandIn(v);
        return v;
    }
    static int ends() { return netJournalCount("vehEndOwnVehicle"); }
};

TEST_F(VehExit, AGroundVehicleEndsAtOnceOnThePress)
{
    Vehicle* tank = own(1, 12.0);
    EXPECT_EQ(vehOnExitVehicleKey(0), 0); // the release
    EXPECT_EQ(ends(), 0);
    EXPECT_EQ(vehOnExitVehicleKey(1), 0);
    EXPECT_EQ(ends(), 1);
    EXPECT_NE(tank->endedTime, 0u);
}

TEST_F(VehExit, AFlyingAircraftGoesOnAStandingOneEnds)
{
    own(0, 60.0); // no ground within reach under it: the bail-out view, not the end
    vehOnExitVehicleKey(1);
    EXPECT_EQ(ends(), 0);
    vehSetPlayerVehicleStandIn(nullptr);
    own(0, 2.0, 41); // rolling slower than 3 m/s
    vehOnExitVehicleKey(1);
    EXPECT_EQ(ends(), 1);
}

TEST_F(VehExit, EveryAxisOfTheSpeedCounts)
{
    for (int axis = 0; axis < 3; ++axis) {
        own(0, 60.0, 50 + axis, axis); // flying along x, y or z: goes on
        vehOnExitVehicleKey(1);
        EXPECT_EQ(ends(), 0) << axis;
        vehSetPlayerVehicleStandIn(nullptr);
    }
}

TEST_F(VehExit, NothingAfterABailOut)
{
    own(1, 0.0);
    vehSetBailedOutStandIn(1);
    vehOnExitVehicleKey(1);
    EXPECT_EQ(ends(), 0);
}

} // namespace
