// One component number from the hit to the damage: what the damage block records for component c,
// the hit message carries, the modelling loop hands to the component whose hit map names c, and
// the killed-by search credits to the shooter of c. Neighbouring components stay untouched.
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "ml/mldata.h"
#include "ml/mlloop.h"
#include "ml/mlmodel.h"
#include "net/vehrec.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "veh/vehdamage.h"
#include "veh/vehend.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class HitNumbering : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<VehicleType> table(1);
        table[0].Type = VEH_TYPE_GROUND;
        table[0].WeaponSpec = WEAPON_SPEC{2, 2, 4, 4};
        std::strcpy(table[0].Id, "tank");
        vehtypeSetTable(table);
        rnmainOnline = 0;
        gmlpFrameTime = 70000;
        vehPoolReset();
        vehReceivedHitsClear();
        vehCreateNewVehicle(&me, 50, 0, 0, 0);
        me->modelData = new VehicleModelData();
        mlInitModelData(me->modelData);
        me->modelData->vehicle = me;
        vehSetPlayerVehicleStandIn(me);
        for (int n = 0; n < 3; ++n) {
            parts[n].type = VEH_COMP_BALLAST;
            parts[n].hitMap[0] = 4 + n; // components 4, 5 and 6
        }
    }
    void TearDown() override
    {
        vehSetPlayerVehicleStandIn(nullptr);
        while (Vehicle* v = vehGetFirstVehicle()) {
            if (v->stateFlags & VEH_STATE_IN_USE)
                vehReleaseVehicle(v);
            else
                vehUnlink(v);
        }
        vehReceivedHitsClear();
        vehPoolReset();
        vehtypeSetTable({});
    }
    // One modelling tick's first pass over the three components.
    void tick()
    {
        double a[3] = {}, b[3] = {};
        for (VehicleComponent& k : parts)
            mlUpdateComponent(&k, me->modelData, 20, 0, a, b);
    }
    Vehicle* me = nullptr;
    VehicleComponent parts[3]{};
};

TEST_F(HitNumbering, AHitOnComponentFiveDamagesComponentFiveOnly)
{
    ASSERT_EQ(vehApplyDamageToVehicleComponent(me, 5, 400, 1, nullptr), 0);
    ASSERT_EQ(_sendSTODamage(me), 0); // the own vehicle hit offline: applied locally
    ASSERT_EQ(me->modelData->hitsPending, 1);
    tick();
    EXPECT_DOUBLE_EQ(parts[0].slotDamage[0], 0.0);
    EXPECT_DOUBLE_EQ(parts[1].slotDamage[0], 400.0);
    EXPECT_EQ(parts[1].slotHits[0], 1);
    EXPECT_DOUBLE_EQ(parts[2].slotDamage[0], 0.0);
    EXPECT_EQ(parts[0].slotHits[0] + parts[2].slotHits[0], 0);
}

TEST_F(HitNumbering, TheKillOfComponentFiveCreditsTheShooterOfComponentFive)
{
    VehicleHitMessage m;
    m.identity = 8;
    m.vehicleIndex = 50;
    m.count = 2;
    m.entries[0].component = 5;
    m.entries[0].hits = 1;
    m.entries[0].damage = 900;
    // Number 0 names no component: an unused slot (0) takes nothing of it and credits no one.
    m.entries[1].component = 0;
    m.entries[1].hits = 1;
    m.entries[1].damage = 700;
    vehProcessHitMessage(m);
    tick();
    EXPECT_DOUBLE_EQ(parts[1].slotDamage[0], 900.0);
    for (const VehicleComponent& k : parts)
        EXPECT_DOUBLE_EQ(k.slotDamage[1], 0.0);
    EXPECT_EQ(vehSendKilledBy(&parts[0]), 50u);
    EXPECT_EQ(vehSendKilledBy(&parts[1]), 8u);
    EXPECT_EQ(vehSendKilledBy(&parts[2]), 50u);
}

} // namespace
