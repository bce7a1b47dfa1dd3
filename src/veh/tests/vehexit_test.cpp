// The exit key: which presses end the own vehicle, and which leave an aircraft in flight to its
// bail-out question (here without a terrain: no ground under it).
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
#include <string>
#include <vector>

namespace {

int ends()
{
    int n = 0;
    for (const std::string& line : netJournalLines())
        n += line.rfind("vehEndOwnVehicle 2", 0) == 0;
    return n;
}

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
    }
    Vehicle* own(int typeIndex)
    {
        Vehicle* v = nullptr;
        vehCreateNewVehicle(&v, 7, typeIndex, 0, 0);
        v->modelData = new VehicleModelData();
        mlInitModelData(v->modelData);
        v->modelData->vehicle = v;
        vehSetPlayerVehicleStandIn(v);
        return v;
    }
};

TEST_F(VehExit, WhichPressesEndTheVehicle)
{
    const struct Row {
        const char* what;
        int type;         // 0 aircraft, 1 ground vehicle
        int pressed;
        double speed;     // m/s, along x
        uint32_t controlMode;
        int destroyed, bailedOut, ended;
        bool endsNow;
    } rows[] = {
        {"a ground vehicle", 1, 1, 10, 0, 0, 0, 0, true},
        {"a key let go", 1, 0, 10, 0, 0, 0, 0, false},
        {"another value", 1, 2, 10, 0, 0, 0, 0, false},
        {"after the bail-out", 1, 1, 10, 0, 0, 1, 0, false},
        {"a vehicle already ended", 1, 1, 10, 0, 0, 0, 1, false},
        {"an aircraft flying: the bail-out question", 0, 1, 50, 0, 0, 0, 0, false},
        {"an aircraft just moving", 0, 1, 3.5, 0, 0, 0, 0, false},
        {"an aircraft in control mode 1", 0, 1, 50, 1, 0, 0, 0, false},
        {"an aircraft at 3 m/s", 0, 1, 3, 0, 0, 0, 0, true},
        {"a parked aircraft", 0, 1, 0, 0, 0, 0, 0, true},
        {"an aircraft not flown by the player", 0, 1, 50, 2, 0, 0, 0, true},
        {"a destroyed aircraft", 0, 1, 50, 0, 1, 0, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        netJournalClear();
        vehEndReset();
        Vehicle* v = own(r.type);
        v->modelData->state.velocity[0] = r.speed;
        v->modelData->controlMode = r.controlMode;
        v->modelData->destroyed = r.destroyed;
        vehSetBailedOutStandIn(r.bailedOut);
        v->endedTime = r.ended ? 1 : 0;
        EXPECT_EQ(vehOnExitVehicleKey(r.pressed), 0);
        EXPECT_EQ(ends(), r.endsNow ? 1 : 0);
        vehSetPlayerVehicleStandIn(nullptr);
        vehReleaseVehicle(v);
    }
    // Without an own vehicle a press does nothing.
    netJournalClear();
    EXPECT_EQ(vehOnExitVehicleKey(1), 0);
    EXPECT_EQ(ends(), 0);
}

} // namespace
