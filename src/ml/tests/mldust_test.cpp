// Dust and wake on the generated sample types: guns of the "GV_gun.1" class raise none.
#include "ml/mlloop.h"

#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "veh/tests/vehdata_fixture.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <cstdlib>
#include <string>

namespace {

class MlDust : public VehDataTest {};

TEST_F(MlDust, GroundVehiclesRaiseDustAboveTheSpeedGunsNever)
{
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_vehdata.py " + root_.string() +
                            " --types 12 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
    WEAPON_SPEC gun{}, tank{};
    weapParseIdentString(&gun, "GV_gun.1");
    weapParseIdentString(&tank, "GV_tank.1");
    ASSERT_NE(gun.wClass, 0);
    ASSERT_NE(tank.wClass, gun.wClass);

    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    type.states[3].stateClass = 2;
    type.states[3].stateKind = 20;
    type.states[5].stateClass = 2;
    type.states[5].stateKind = 7; // another smoke part: left alone
    struct Row {
        WEAPON_SPEC identity;
        double speed;
        int32_t carrier;
        int on;
    } const rows[] = {{tank, 2, 0, 1}, {tank, 1.2, 0, 0}, {gun, 5, 0, 0}, {tank, 5, 7, 0}};
    for (const Row& r : rows) {
        Vehicle v{};
        v.type = &type;
        v.identity = r.identity;
        v.carrierId = r.carrier;
        VehicleModelData* d = new VehicleModelData{};
        mlInitModelData(d);
        d->vehicle = &v;
        d->worldState.velocity[1] = r.speed;
        EXPECT_EQ(mlUpdateDust(d), r.on) << r.speed;
        EXPECT_EQ(v.stateValues[3], r.on) << r.speed;
        EXPECT_EQ(v.stateValues[5], 0);
        mlFreeModelData(d);
    }
    weapFreeTables();
}

} // namespace
