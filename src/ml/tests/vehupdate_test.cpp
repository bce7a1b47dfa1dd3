// Others' vehicles from the host's state records, and the own vehicle's state reports.
#include "ml/vehupdate.h"

#include "app/gmlp.h"
#include "render/wm.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/pname.h"
#include "fps/fpsstate.h"
#include "ml/mldata.h"
#include "ml/mldeploy.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "world/ob.h"
#include "veh/vehtype.h"
#include "wreck_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Two types: a ground vehicle (states 0 and 1 belong to crew roles 1 and 2) and an aircraft.
constexpr WEAPON_SPEC kTank{1, 2, 4, 4};
constexpr WEAPON_SPEC kPlane{2, 3, 3, 1};

class VehUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<VehicleType> table(2);
        table[0].Type = VEH_TYPE_GROUND;
        table[0].WeaponSpec = kTank;
        table[0].stateCount = 40;
        table[0].states[0].crewPosition = 1;
        table[0].states[1].crewPosition = 2;
        // Eight controls, entry e in pair slot e, of crew positions 1 and 2 in turn.
        for (int e = 0; e < 8; ++e)
            table[0].controls[e] = {VEH_CONTROL_TURRET, e + 1, 1 + e % 2};
        std::strcpy(table[0].Id, "tank");
        table[1].Type = VEH_TYPE_AIR;
        table[1].WeaponSpec = kPlane;
        table[1].stateCount = 4;
        std::strcpy(table[1].Id, "plane");
        vehtypeSetTable(table);
        rnmainOnline = 1;
        gmlpFrameTime = 100000;
        vehPoolReset();
        vehupdateReset();
        vehupdateSetSpecialCallsigns("Boss:30");
        dbgSetCategories(DBG_ALL, true);
    }
    void TearDown() override
    {
        if (capturing_)
            ::testing::internal::GetCapturedStderr();
        while (Vehicle* v = vehGetFirstVehicle()) {
            if (v->stateFlags & VEH_STATE_IN_USE)
                vehReleaseVehicle(v);
            else
                vehUnlink(v);
        }
        vehSetPlayerVehicleStandIn(nullptr);
        rnmainOnline = 0;
        vehPoolReset();
        vehtypeSetTable({});
    }
    void capture()
    {
        ::testing::internal::CaptureStderr();
        capturing_ = true;
    }
    std::string captured()
    {
        capturing_ = false;
        return ::testing::internal::GetCapturedStderr();
    }
    // A full update as the host sends one: position (x, y, height) in metres, velocity in m/s.
    static VehicleState full(uint32_t index, uint32_t stamp, WEAPON_SPEC key = kTank, const char* name = "pilot")
    {
        VehicleState u;
        u.vehicleIndex = index;
        u.stamp = stamp;
        u.flags = VS_IDENTITY | VS_POSITION;
        std::memcpy(u.vehicleType, &key, 4);
        u.country = key.wCountry;
        u.playerName = pnameEncode(name);
        place(&u, 1000.25, -20, 100);
        return u;
    }
    static void place(VehicleState* u, double x, double y, double z)
    {
        u->position[0] = int32_t(std::lround(x * 100));
        u->position[1] = int32_t(std::lround(y * 100));
        u->position[2] = int32_t(std::lround((z + 2000) * 100));
    }
    static void controlPair(VehicleState* u, int k, uint16_t first, uint16_t second)
    {
        u->flags |= VS_TURRETS;
        u->turretMask |= uint16_t(1u << k);
        u->turrets[k][0] = uint8_t(first);
        u->turrets[k][1] = uint8_t(first >> 8);
        u->turrets[k][2] = uint8_t(second);
        u->turrets[k][3] = uint8_t(second >> 8);
    }
    // An own vehicle with a modelling record in the control mode.
    Vehicle* own(int32_t id, uint32_t controlMode, int typeIndex = 0)
    {
        Vehicle* v = nullptr;
        vehCreateNewVehicle(&v, id, typeIndex, 0, 0);
        EXPECT_NE(v, nullptr);
        v->modelData = new VehicleModelData();
        mlInitModelData(v->modelData);
        v->modelData->vehicle = v;
        v->modelData->controlMode = controlMode;
        vehSetPlayerVehicleStandIn(v);
        return v;
    }
    bool capturing_ = false;
};

TEST_F(VehUpdate, AnUnknownIndexWaitsForItsFullUpdate)
{
    VehicleState moving = full(7, 10);
    moving.flags = VS_POSITION;
    capture();
    vehupdateProcessStateUpdate(moving);
    EXPECT_EQ(vehFindById(7), nullptr);
    EXPECT_NE(captured().find("Received an update for vehicle not being tracked, index = 7"), std::string::npos);

    VehicleState u = full(7, 11, kTank, "Rider");
    u.aux[1][0] = 100; // velocity x: 100 x 0.02 m/s
    u.aux[3][4] = 0x10;
    u.aux[3][5] = 0x27; // yaw 10000 x 0.0001 rad
    u.identityFlags = 0x100 | 0x08;
    u.byteD = 3;
    u.byteE = 9;
    u.listByte = 1;
    u.unitId = 4321;
    u.flags |= VS_LINK;
    u.linkId = 30;
    capture();
    vehupdateProcessStateUpdate(u);
    // Its joining is logged as it joins, with the vehicle it rides; later full updates log none.
    const std::string joined = captured();
    EXPECT_NE(joined.find("Vehicle index 7 Rider of type tank joins, carrier 30"), std::string::npos) << joined;
    u.stamp = 12;
    capture();
    vehupdateProcessStateUpdate(u);
    const std::string again = captured();
    EXPECT_EQ(again.find("joins"), std::string::npos) << again;
    Vehicle* v = vehFindById(7);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->unitId, 4321u) << "the unit marking's brigade";
    EXPECT_EQ(v->ident, 0);
    EXPECT_DOUBLE_EQ(v->motion.received.position[0], 1000.25);
    EXPECT_DOUBLE_EQ(v->motion.received.position[1], -20);
    EXPECT_DOUBLE_EQ(v->motion.received.position[2], 100);
    EXPECT_DOUBLE_EQ(v->motion.received.velocity[0], 2.0);
    EXPECT_DOUBLE_EQ(v->motion.received.angles[2], 1.0);
    EXPECT_STREQ(v->handle, "Rider");
    EXPECT_EQ(v->badge, 24); // an upper-case first letter
    EXPECT_EQ(v->country, 4);
    EXPECT_EQ(v->side, 2);
    EXPECT_EQ(v->m_optionalLoadout, 3);
    EXPECT_EQ(v->extraByte, 9);
    EXPECT_EQ(v->friendlyFireAllowed, 1);
    EXPECT_TRUE(v->status & VEH_STATUS_HOST_DRIVEN);
    EXPECT_TRUE(v->stateFlags & VEH_STATE_FROM_HOST);
}

TEST_F(VehUpdate, RefusedFullUpdatesLeaveNoVehicle)
{
    struct Row {
        const char* what;
        VehicleState update;
        const char* line;
    } rows[] = {
        {"country 9", full(8, 1), "Invalid countries specified for vehicle pilot, host index 8"},
        {"unknown key", full(8, 1, WEAPON_SPEC{9, 9, 9, 1}), "Weapon not found host veh index 8"},
    };
    rows[0].update.country = 9;
    for (Row& r : rows) {
        capture();
        vehupdateProcessStateUpdate(r.update);
        EXPECT_EQ(vehFindById(8), nullptr) << r.what;
        EXPECT_NE(captured().find(r.line), std::string::npos) << r.what;
    }
}

TEST_F(VehUpdate, CountryEightIsTheLastAccepted)
{
    VehicleState u = full(11, 1);
    u.country = 8;
    vehupdateProcessStateUpdate(u);
    ASSERT_NE(vehFindById(11), nullptr);
    EXPECT_EQ(vehFindById(11)->side, 3);
}

TEST_F(VehUpdate, ARecordWithoutTypeTakesItsStates)
{
    // A listed record of no type (made by other code): every entry is taken, none looked up.
    Vehicle* v = nullptr;
    ASSERT_EQ(vehAllocVehicle(&v), 0);
    v->vehicleId = 12;
    v->stateFlags |= VEH_STATE_IN_USE;
    VehicleState u;
    u.vehicleIndex = 12;
    u.stamp = 3;
    u.flags = VS_VALUE_B;
    u.valueB = 0x5;
    vehupdateProcessStateUpdate(u);
    EXPECT_EQ(v->stateValue[0], 1);
    EXPECT_EQ(v->stateValue[1], 0);
    EXPECT_EQ(v->stateValue[2], 1);
    vehUnlink(v);
    vehRelease(v);
}

// The drawn orientation follows the shown angles every frame: a turn of the angles and a write
// of the orientation by another hand are both made good by the next frame step.
TEST_F(VehUpdate, TheFrameStepTurnsTheOrientationByTheShownAngles)
{
    vehupdateProcessStateUpdate(full(14, 1));
    Vehicle* v = vehFindById(14);
    ASSERT_NE(v, nullptr);
    auto expectTurnedBy = [&](const double angles[3], const char* when) {
        double want[9];
        vehupdateOrientationFromAngles(want, angles);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(v->orientation[i], want[i]) << when << ", element " << i;
    };
    vehupdateRemoteFrame(v);
    expectTurnedBy(v->motion.display.angles, "first frame");
    // The clock stands still, so the prediction leaves the shown angles as set here.
    const double turned[3] = {0.2, -0.1, 1.3};
    std::memcpy(v->motion.display.angles, turned, sizeof turned);
    vehupdateRemoteFrame(v);
    expectTurnedBy(turned, "angles turned");
    for (double& e : v->orientation)
        e = 0.5;
    vehupdateRemoteFrame(v);
    expectTurnedBy(turned, "orientation overwritten");
    const double level[3] = {0, 0, 0};
    std::memcpy(v->motion.display.angles, level, sizeof level);
    vehupdateRemoteFrame(v);
    expectTurnedBy(level, "angles back");
    EXPECT_EQ(v->orientation[0], 1.0);
}

TEST_F(VehUpdate, TheFrameStepPredictsTheMotion)
{
    VehicleState u = full(13, 1);
    vehupdatePutI16(u.aux[1], 500); // 10 m/s along x
    vehupdateProcessStateUpdate(u);
    Vehicle* v = vehFindById(13);
    ASSERT_NE(v, nullptr);
    vehupdateRemoteFrame(v);
    const double before = v->motion.display.position[0];
    gmlpFrameTime += 200;
    vehupdateRemoteFrame(v);
    EXPECT_GT(v->motion.display.position[0], before + 1.0);
    // Not riding: the carrier offsets stay as they are.
    v->motion.nextCarrierOffset[0] = 7;
    v->carrierOffset[0] = 1;
    vehupdateCarrierStep(v);
    EXPECT_EQ(v->carrierOffset[0], 1);
}

TEST_F(VehUpdate, TheModelGoesWhereTheRemoteIsShown)
{
    VehicleState u = full(13, 1);
    vehupdatePutI16(u.aux[1], 500); // 10 m/s along x
    vehupdatePutI16(u.aux[3] + 4, 5000); // yaw 0.5 rad
    vehupdateProcessStateUpdate(u);
    Vehicle* v = vehFindById(13);
    ASSERT_NE(v, nullptr);
    // Without a model (or a model root) only the world position follows.
    VehicleObjectData data;
    for (VehicleObjectData* without : {static_cast<VehicleObjectData*>(nullptr), &data}) {
        v->objectData = without;
        v->position[0] = -1;
        vehupdatePlaceModel(v);
        EXPECT_NE(v->position[0], -1);
        EXPECT_DOUBLE_EQ(v->position[0], v->motion.display.position[0]);
    }
    data.root = obCreateMeshObject("hull", 4, 2);
    gmlpFrameTime += 500;
    vehRemoteFrameStep(v);
    // The shown place, predicted half a second on, not the received one.
    const VehicleDynamicsState& shown = v->motion.display;
    EXPECT_GT(shown.position[0], v->motion.received.position[0] + 2.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(v->position[i], shown.position[i]) << i;
    OBJECT* expected = obCreateMeshObject("expected", 4, 2);
    objSetWorldPosition(expected, shown.position, shown.angles);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(data.root->matrix[i], expected->matrix[i]) << i;
    // A clone stays where its copy put it.
    v->status |= VEH_STATUS_CLONE;
    gmlpFrameTime += 500;
    v->motion.display.position[0] += 50;
    vehupdatePlaceModel(v);
    EXPECT_FLOAT_EQ(data.root->matrix[12], expected->matrix[12]);
    v->objectData = nullptr;
    obDeleteTree(expected);
    obDeleteTree(data.root);
    data.root = nullptr;
}

TEST_F(VehUpdate, SpecialCallsignsTakeTheirBadge)
{
    vehupdateProcessStateUpdate(full(9, 1, kTank, "boss"));
    vehupdateProcessStateUpdate(full(10, 1, kTank, "nobody"));
    EXPECT_EQ(vehFindById(9)->badge, 30);
    EXPECT_EQ(vehFindById(10)->badge, 0);
    // Badges outside the reserved range are no entry.
    vehupdateSetSpecialCallsigns("x:99,y:27");
    EXPECT_EQ(vehupdateSpecialBadge("X"), -1);
    EXPECT_EQ(vehupdateSpecialBadge("Y"), 27);
}

// The table from the setting, read at the first look-up: a process of its own, as the rest of
// the program's tests set the table themselves (and with it, the setting counts as read).
TEST(VehUpdateSetting, SpecialCallsignsComeFromTheSettingAtTheFirstLookUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("VY7_SPECIAL_CALLSIGNS", "Ace:31,Duke:40", 1);
            const bool read = vehupdateSpecialBadge("ace") == 31 && vehupdateSpecialBadge("DUKE") == 40 &&
                              vehupdateSpecialBadge("nobody") == -1;
            // Read once: a later change of the setting changes nothing.
            setenv("VY7_SPECIAL_CALLSIGNS", "Ace:32", 1);
            std::exit(read && vehupdateSpecialBadge("Ace") == 31 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VehUpdate, GapsOfFiveSecondsAreLogged)
{
    vehupdateProcessStateUpdate(full(7, 1));
    struct Row {
        uint32_t gap;
        bool logged;
    } rows[] = {{4999, false}, {5000, true}};
    uint32_t stamp = 2;
    for (const Row& r : rows) {
        gmlpFrameTime += r.gap;
        VehicleState u = full(7, stamp++);
        u.flags = VS_POSITION;
        capture();
        vehupdateProcessStateUpdate(u);
        const bool logged = captured().find("delta time between updates = " + std::to_string(r.gap)) != std::string::npos;
        EXPECT_EQ(logged, r.logged) << r.gap;
    }
}

TEST_F(VehUpdate, ARepeatedStampAppliesNothing)
{
    VehicleState u = full(7, 50);
    u.flags |= VS_VALUE_B;
    u.valueB = 0x1;
    vehupdateProcessStateUpdate(u);
    Vehicle* v = vehFindById(7);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->stateValue[0], 1);
    u.flags = VS_VALUE_B | VS_POSITION;
    u.valueB = 0x2;
    place(&u, 5, 5, 5);
    vehupdateProcessStateUpdate(u);
    EXPECT_EQ(v->stateValue[0], 1);
    EXPECT_EQ(v->stateValue[1], 0);
    EXPECT_DOUBLE_EQ(v->motion.received.position[0], 1000.25);
    u.stamp = 51;
    vehupdateProcessStateUpdate(u);
    EXPECT_EQ(v->stateValue[0], 0);
    EXPECT_EQ(v->stateValue[1], 1);
}

TEST_F(VehUpdate, CrewRolesDecideWhichStatesTheOwnVehicleTakes)
{
    // Entry 0 belongs to role 1 (driver), entry 1 to role 2 (gunner); entry 2 to nobody.
    struct Row {
        uint32_t mode;
        int entry0, entry1, entry2;
    } rows[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 1, 0, 0}};
    for (const Row& r : rows) {
        Vehicle* v = own(20, r.mode);
        VehicleState u;
        u.vehicleIndex = 20;
        u.stamp = 1;
        u.flags = VS_VALUE_B;
        u.valueB = 0x7;
        vehupdateProcessStateUpdate(u);
        EXPECT_EQ(v->stateValue[0], r.entry0) << "mode " << r.mode;
        EXPECT_EQ(v->stateValue[1], r.entry1) << "mode " << r.mode;
        EXPECT_EQ(v->stateValue[2], r.entry2) << "mode " << r.mode;
        vehReleaseVehicle(v);
    }
}

TEST_F(VehUpdate, AFullUpdateOfTheOwnVehicleAppliesToItsRecord)
{
    Vehicle* v = own(21, 2);
    VehicleState u = full(21, 5);
    u.flags |= VS_VALUE_B;
    u.valueB = 0x1;
    vehupdateProcessStateUpdate(u);
    EXPECT_EQ(vehFindById(21), v);
    EXPECT_EQ(vehCountInUse(), 1);
    EXPECT_EQ(v->stateValue[0], 1);
    EXPECT_DOUBLE_EQ(v->motion.received.position[2], 100); // a gunner takes the motion
}

TEST_F(VehUpdate, ControlValuesSpanMinusOneToOne)
{
    VehicleState u = full(7, 1);
    controlPair(&u, 0, 0, 64800);
    controlPair(&u, 5, 32400, 16200);
    vehupdateProcessStateUpdate(u);
    Vehicle* v = vehFindById(7);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->controlValues[0], -1.0f);
    EXPECT_FLOAT_EQ(v->controlValues[1], 1.0f);
    EXPECT_FLOAT_EQ(v->controlValues[10], 0.0f);
    EXPECT_FLOAT_EQ(v->controlValues[11], -0.5f);
    EXPECT_FLOAT_EQ(v->controlValues[2], 0.0f); // pair 1 not in the mask
}

TEST_F(VehUpdate, FiringGroupsFollowTheBits)
{
    VehicleState u = full(7, 1);
    u.flags |= VS_FIRE1 | VS_FIRE2;
    u.firing[0] = 0x81;
    u.firing[1] = 0x01;
    vehupdateProcessStateUpdate(u);
    Vehicle* v = vehFindById(7);
    EXPECT_EQ(v->groupFlags[0], 1u);
    EXPECT_EQ(v->groupFlags[7], 1u);
    EXPECT_EQ(v->groupFlags[8], 1u);
    EXPECT_EQ(v->groupFlags[1], 0u);
    EXPECT_TRUE(vehIsTriggerHeld(v, 8));
    u.stamp = 2;
    u.firing[0] = 0;
    u.firing[1] = 0;
    vehupdateProcessStateUpdate(u);
    EXPECT_EQ(v->groupFlags[0], 0u);
}

TEST_F(VehUpdate, FiringKeepsTheControlsOfTheShotAndTheOnesBefore)
{
    VehicleState u = full(7, 1);
    controlPair(&u, 0, 0, 64800);
    controlPair(&u, 7, 48600, 16200);
    vehupdateProcessStateUpdate(u);
    Vehicle* v = vehFindById(7);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->firingControls[0][0], 0.0f) << "no shot yet";
    struct Row {
        uint8_t firing;
        uint16_t first;  // pair 0's first value sent
        float shot;      // firing copy of pair 0's first value after the update
        float before;    // and the previous copy
    } rows[] = {
        {0x04, 64800, 1.0f, 0.0f},
        {0x00, 0, 1.0f, 0.0f}, // no group fires: the copies stay
        {0x01, 32400, 0.0f, 1.0f},
    };
    uint32_t stamp = 2;
    for (const Row& r : rows) {
        VehicleState f;
        f.vehicleIndex = 7;
        f.stamp = stamp++;
        f.flags = VS_FIRE1 | VS_FIRE2;
        f.firing[0] = r.firing;
        controlPair(&f, 0, r.first, 64800);
        vehupdateProcessStateUpdate(f);
        EXPECT_FLOAT_EQ(v->firingControls[0][0], r.shot) << int(r.firing);
        EXPECT_FLOAT_EQ(v->previousFiringControls[0][0], r.before) << int(r.firing);
    }
    EXPECT_FLOAT_EQ(v->firingControls[1][0], 1.0f) << "pair 0's second value";
    EXPECT_FLOAT_EQ(v->firingControls[0][7], 0.5f) << "pair 7's first value";
    EXPECT_FLOAT_EQ(v->firingControls[1][7], -0.5f);
    // Controls without a fire report leave the copies.
    VehicleState c;
    c.vehicleIndex = 7;
    c.stamp = stamp++;
    controlPair(&c, 0, 0, 0);
    vehupdateProcessStateUpdate(c);
    EXPECT_FLOAT_EQ(v->firingControls[0][0], 0.0f);
    EXPECT_FLOAT_EQ(v->firingControls[1][0], 1.0f);
}

TEST_F(VehUpdate, ARemoteWithoutUpdatesGoesStaleAndComesBack)
{
    vehupdateProcessStateUpdate(full(7, 1));
    Vehicle* v = vehFindById(7);
    Vehicle* sto = nullptr;
    ASSERT_EQ(vehupdateCreateVehicle(&sto, 0, -5, -1000, 0, 0), 0);
    const uint32_t start = gmlpFrameTime;
    gmlpFrameTime = start + 60000;
    vehupdateRemoteFrame(v);
    EXPECT_EQ(v->stale, 0);
    gmlpFrameTime = start + 60001;
    capture();
    vehupdateRemoteFrame(v);
    vehupdateRemoteFrame(sto);
    gmlpFrameTime += 16;
    vehupdateRemoteFrame(v);
    const std::string log = captured();
    // Going stale is logged once, for the host's vehicle only.
    EXPECT_NE(log.find("Vehicle index 7 pilot stale: no update for 60001 ms"), std::string::npos) << log;
    EXPECT_EQ(log.find("stale"), log.rfind("stale")) << log;
    EXPECT_EQ(v->stale, 1);
    EXPECT_EQ(sto->stale, 0); // a server-tracked vehicle is never updated by the host
    EXPECT_LT(v->motion.display.position[2], -19000);
    VehicleState u = full(7, 2);
    u.flags = VS_POSITION;
    vehupdateProcessStateUpdate(u);
    EXPECT_EQ(v->stale, 0);
    vehupdateRemoteFrame(v);
    EXPECT_GT(v->motion.display.position[2], 0);
}

TEST_F(VehUpdate, RidersFollowTheirCarrier)
{
    vehupdateProcessStateUpdate(full(30, 1, kTank, "ship"));
    VehicleState r = full(31, 1);
    r.flags |= VS_LINK | VS_STATE_BYTES;
    r.linkId = 30;
    r.linkValue = 255;
    vehupdatePutI16(r.stateBytes, 150); // 1.5 m along x
    vehupdatePutI16(r.stateBytes + 2, -200);
    vehupdatePutI16(r.stateBytes + 4, 300);
    r.stateBytes[6] = 0;
    vehupdateProcessStateUpdate(r);
    Vehicle* rider = vehFindById(31);
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->carrierId, 30);
    EXPECT_EQ(rider->carrierPosition, 255u);
    gmlpFrameTime += 100;
    vehupdateRemoteFrame(rider);
    const double* at = vehPosition(vehFindById(30));
    EXPECT_NEAR(rider->motion.display.position[0] - at[0], 1.5, 1e-6);
    EXPECT_NEAR(rider->motion.display.position[1] - at[1], -2.0, 1e-6);
    EXPECT_NEAR(rider->motion.display.position[2] - at[2], 3.0, 1e-6);
    // Link id 0 ends the ride.
    VehicleState off = full(31, 2);
    off.flags = VS_LINK;
    vehupdateProcessStateUpdate(off);
    EXPECT_EQ(rider->carrierId, 0);
}

TEST_F(VehUpdate, TheRemovalNoticeReleasesTheVehicle)
{
    for (uint32_t i = 1; i <= 3; ++i)
        vehupdateProcessStateUpdate(full(i, 1));
    EXPECT_EQ(vehCountInUse(), 3);
    capture();
    vehupdateRemoveVehicle(2);
    vehupdateRemoveVehicle(99);
    EXPECT_NE(captured().find("v:2 removal indicated"), std::string::npos);
    EXPECT_EQ(vehFindById(2), nullptr);
    EXPECT_EQ(vehCountInUse(), 2);
}

// ---- reports --------------------------------------------------------------------------------

TEST_F(VehUpdate, ReportsGoAtMostEveryHundredMilliseconds)
{
    rnmainOnline = 0;
    Vehicle* v = own(40, 0);
    const uint32_t t0 = gmlpFrameTime;
    struct Row {
        uint32_t at;
        int force;
        uint32_t calls;
    } rows[] = {{0, 0, 0}, {100, 0, 0}, {101, 0, 1}, {151, 0, 1}, {202, 0, 2}, {203, 1, 3}, {203, 0, 3}};
    for (const Row& r : rows) {
        gmlpFrameTime = t0 + r.at;
        vehupdateSendDamageReports(r.force);
        EXPECT_EQ(v->modelData->reportCallCount, r.calls) << "at " << r.at;
    }
    // An ended vehicle reports only when forced.
    v->endedTime = gmlpFrameTime;
    gmlpFrameTime += 500;
    vehupdateSendDamageReports(0);
    EXPECT_EQ(v->modelData->reportCallCount, 3u);
    vehupdateSendDamageReports(1);
    EXPECT_EQ(v->modelData->reportCallCount, 4u);
}

// The report is the first listed vehicle's that models and has not ended: others' copies and an
// ended vehicle listed around it are passed over, whichever way the list runs.
TEST_F(VehUpdate, TheReportPassesOverVehiclesThatDoNotReport)
{
    rnmainOnline = 0;
    vehupdateProcessStateUpdate(full(42, 1));
    Vehicle* ended = own(43, 0);
    ended->endedTime = gmlpFrameTime;
    Vehicle* live = own(44, 0);
    vehupdateProcessStateUpdate(full(45, 1));
    vehupdateSendDamageReports(0); // the schedule's start
    gmlpFrameTime += 500;
    vehupdateSendDamageReports(0);
    EXPECT_EQ(live->modelData->reportCallCount, 1u);
    EXPECT_EQ(ended->modelData->reportCallCount, 0u);
}

// A jump of the clock past ten thousand seconds over the schedule starts it again (no report at
// the jump); a smaller one is only late, and the report goes.
TEST_F(VehUpdate, AJumpOfTheClockStartsTheScheduleAgain)
{
    rnmainOnline = 0;
    Vehicle* v = own(46, 0);
    struct Row {
        uint32_t jump;
        uint32_t calls;
    } rows[] = {{10000100, 1}, {10000101, 1}, {100, 1}, {101, 2}};
    vehupdateSendDamageReports(0); // the schedule's start
    for (const Row& r : rows) {
        gmlpFrameTime += r.jump;
        vehupdateSendDamageReports(0);
        EXPECT_EQ(v->modelData->reportCallCount, r.calls) << "after a jump of " << r.jump << " ms";
    }
}

TEST_F(VehUpdate, TheReportScalesAndClampsTheMotion)
{
    Vehicle* v = own(41, 0);
    VehicleModelData* d = v->modelData;
    d->worldState.velocity[0] = 700;
    d->worldState.velocity[1] = -1.01;
    d->worldState.acceleration[2] = -400;
    d->worldState.angularVelocity[0] = 0.0015;
    d->worldState.angles[2] = 3.5;
    d->worldState.position[0] = 12.345;
    d->worldState.position[2] = 100;
    VehicleState r;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(vehupdateBuildHitReport(v, d, &r)) << "call " << i + 1;
    ASSERT_TRUE(vehupdateBuildHitReport(v, d, &r));
    EXPECT_EQ(vehupdateGetI16(r.aux[1]), 30000);
    EXPECT_EQ(vehupdateGetI16(r.aux[1] + 2), -51); // -50.5 rounds away from zero
    EXPECT_EQ(vehupdateGetI16(r.aux[0] + 4), -30000);
    EXPECT_EQ(vehupdateGetI16(r.aux[2]), 2);
    EXPECT_EQ(vehupdateGetI16(r.aux[3] + 4), -27832);
    EXPECT_EQ(r.position[0], 1235);
    EXPECT_EQ(r.position[2], 210000);
    d->worldState.position[1] = std::nan("");
    ASSERT_TRUE(vehupdateBuildHitReport(v, d, &r));
    EXPECT_EQ(r.position[1], 0); // no number travels as 0
    EXPECT_TRUE(r.flags & VS_POSITION);
    EXPECT_TRUE(r.flags & VS_VALUE_C); // 40 state entries
    EXPECT_TRUE(r.flags & VS_VALUE_A);
    // A gunner's report carries no motion.
    d->controlMode = 2;
    ASSERT_TRUE(vehupdateBuildHitReport(v, d, &r));
    EXPECT_FALSE(r.flags & VS_POSITION);
}

TEST_F(VehUpdate, OnlyChangedControlPairsAreReported)
{
    Vehicle* v = own(42, 0);
    VehicleState r;
    // The model's channels are what goes; the copy of received pairs is not.
    v->modelData->fm.controlChannels[0][0] = -1;
    v->modelData->fm.controlChannels[1][0] = 1;
    v->controlValues[2] = 1;
    for (int i = 0; i < 3; ++i)
        vehupdateBuildHitReport(v, v->modelData, &r);
    ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &r));
    EXPECT_EQ(r.turretMask, 0xFF); // every pair once
    EXPECT_EQ(r.turrets[0][0] | r.turrets[0][1] << 8, 0);
    EXPECT_EQ(r.turrets[0][2] | r.turrets[0][3] << 8, 64800);
    EXPECT_EQ(r.turrets[1][0] | r.turrets[1][1] << 8, 32400);
    ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &r));
    EXPECT_EQ(r.turretMask, 0);
    EXPECT_FALSE(r.flags & VS_TURRETS);
    v->modelData->fm.controlChannels[1][3] = 0.5f;
    ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &r));
    EXPECT_EQ(r.turretMask, 0x08);
    EXPECT_EQ(r.turrets[3][2] | r.turrets[3][3] << 8, 48600);
}

// A type whose turrets are a limited one at crew position 1 and a full-turn one at position 3.
void twoTurrets()
{
    std::vector<VehicleType> table(1);
    table[0].Type = VEH_TYPE_GROUND;
    table[0].WeaponSpec = kTank;
    table[0].turretKind[0] = 2;
    table[0].turretKind[1] = 3; // a flexible gun: no turret to turn
    table[0].turretKind[2] = 1;
    table[0].controls[5] = {VEH_CONTROL_ONE_SIDED, 6, 4}; // what a reread type held before
    vehTurretControls(&table[0]);
    vehtypeSetTable(table);
}

// The own report of the fourth call onwards, as the host hands it to the others: the sender's
// index under a full update's identity.
VehicleState relayed(const VehicleState& r, uint32_t index)
{
    VehicleState u;
    u.vehicleIndex = index;
    u.stamp = 7;
    u.flags = VS_IDENTITY | VS_POSITION | (r.flags & VS_TURRETS);
    std::memcpy(u.vehicleType, &kTank, 4);
    u.playerName = pnameEncode("gunner");
    u.turretMask = r.turretMask;
    std::memcpy(u.turrets, r.turrets, sizeof u.turrets);
    return u;
}

TEST_F(VehUpdate, TheTurretsATankerTurnsTurnOnTheOthersCopy)
{
    twoTurrets();
    const VehicleType* t = vehtypeGetByIndex(0);
    EXPECT_EQ(t->controls[0].surface, 1);
    EXPECT_EQ(t->controls[0].crewPosition, 1);
    EXPECT_EQ(t->controls[1].surface, 2);
    EXPECT_EQ(t->controls[1].crewPosition, 3);
    EXPECT_EQ(t->controls[2].kind, 0);
    EXPECT_EQ(t->controls[5].kind, 0);
    EXPECT_EQ(t->controls[5].surface, 0);
    Vehicle* v = own(42, 0);
    VehicleModelData* d = v->modelData;
    VehicleMountState& S = d->fm.mount;
    S.turretsInitialised = 1;
    S.limitedTraverse[0] = 0.125f;
    S.traverse[0] = 0.4f; // not the limited turret's
    S.traverse[2] = -0.25f;
    S.elevation[2] = 0.5f;
    S.elevation[1] = -0.75f; // the flexible gun's sends nothing
    mlUpdateDeployables(d, 20);
    VehicleState r;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(vehupdateBuildHitReport(v, d, &r));
    ASSERT_TRUE(vehupdateBuildHitReport(v, d, &r));
    EXPECT_EQ(r.turretMask, 0x03);
    capture();
    vehupdateProcessStateUpdate(relayed(r, 43));
    const std::string log = captured();
    Vehicle* other = vehFindById(43);
    ASSERT_NE(other, nullptr);
    const float step = 1.0f / 64800;
    EXPECT_NEAR(other->groupTraverse[0], 0.125f, step);
    EXPECT_NEAR(other->groupElevation[0], 0.0f, step);
    EXPECT_NEAR(other->groupTraverse[2], -0.25f, step);
    EXPECT_NEAR(other->groupElevation[2], 0.5f, step);
    EXPECT_FLOAT_EQ(other->groupElevation[1], 0.0f);
    EXPECT_NE(log.find("Vehicle index 43 gunner turret 3 traverse -0.2500 elevation 0.5000"), std::string::npos) << log;

    // The tank's turret turning on: only its pair goes, and the copy follows it.
    S.traverse[2] = 0.3f;
    mlUpdateDeployables(d, 20);
    ASSERT_TRUE(vehupdateBuildHitReport(v, d, &r));
    EXPECT_EQ(r.turretMask, 0x02);
    VehicleState next = relayed(r, 43);
    next.flags &= ~VS_IDENTITY;
    next.stamp = 8;
    vehupdateProcessStateUpdate(next);
    EXPECT_NEAR(other->groupTraverse[2], 0.3f, step);
    EXPECT_NEAR(other->groupTraverse[0], 0.125f, step);

    // An entry of no crew position turns no turret: its channels stay as they were.
    vehtypeGetByIndexMutable(0)->controls[2] = {VEH_CONTROL_TURRET, 3, 0};
    S.traverse[15] = 0.25f; // what lies just before the first position's elevation
    d->fm.controlChannels[1][2] = -0.5f;
    mlUpdateDeployables(d, 20);
    EXPECT_FLOAT_EQ(d->fm.controlChannels[1][2], -0.5f);
}

TEST_F(VehUpdate, ACrewMemberSendsHisOwnTurretAndTakesTheOthers)
{
    twoTurrets();
    // The gunner at position 3 sends only his turret's pair.
    Vehicle* v = own(42, 3);
    VehicleModelData* d = v->modelData;
    d->fm.controlChannels[0][0] = 0.5f;
    d->fm.controlChannels[0][1] = -0.5f;
    VehicleState r;
    for (int i = 0; i < 4; ++i)
        vehupdateBuildHitReport(v, d, &r);
    EXPECT_EQ(r.turretMask, 0x02);
    EXPECT_EQ(r.turrets[1][0] | r.turrets[1][1] << 8, 16200);
    // The host's pairs of both turrets: he takes the commander's at position 1, not his own.
    VehicleState u;
    u.vehicleIndex = 42;
    u.stamp = 3;
    controlPair(&u, 0, 48600, 32400);
    controlPair(&u, 1, 0, 64800);
    vehupdateProcessStateUpdate(u);
    EXPECT_NEAR(v->groupTraverse[0], 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(v->groupTraverse[2], 0.0f);
    EXPECT_FLOAT_EQ(v->groupElevation[2], 0.0f);
    // A lone player takes none.
    d->controlMode = 0;
    u.stamp = 4;
    controlPair(&u, 0, 0, 0);
    vehupdateProcessStateUpdate(u);
    EXPECT_NEAR(v->groupTraverse[0], 0.25f, 1e-4f);
}

TEST_F(VehUpdate, ControlPairsTravelByTheEntrysKind)
{
    std::vector<VehicleType> table(1);
    table[0].Type = VEH_TYPE_GROUND;
    table[0].WeaponSpec = kTank;
    // Two entries share slot 1: the first takes it. A one-sided one in slot 2, a surface in slot 3.
    table[0].controls[0] = {0, 0, 0};
    table[0].controls[1] = {VEH_CONTROL_SURFACE, 1, 1};
    table[0].controls[2] = {VEH_CONTROL_TURRET, 1, 1};
    table[0].controls[3] = {VEH_CONTROL_ONE_SIDED, 2, 1};
    table[0].controls[4] = {VEH_CONTROL_SURFACE, 3, 1};
    vehtypeSetTable(table);
    Vehicle* v = own(42, 0);
    float(*ch)[16] = v->modelData->fm.controlChannels;
    ch[4][1] = 1;      // the surface's first
    ch[3][1] = -1;     // and second
    ch[2][3] = -0.25f; // one-sided: below 0 counts from the far end
    ch[3][3] = 0.5f;
    ch[2][4] = 0.75f; // a surface sends no one-sided channel
    ch[4][4] = 0;
    ch[3][4] = 0;
    ch[0][2] = 1; // the turret entry's: its pair slot is the surface's
    VehicleState r;
    for (int i = 0; i < 4; ++i)
        vehupdateBuildHitReport(v, v->modelData, &r);
    const auto value = [&](int k, int half) { return r.turrets[k][2 * half] | r.turrets[k][2 * half + 1] << 8; };
    EXPECT_EQ(r.turretMask, 0x07);
    EXPECT_EQ(value(1, 0), 48600);
    EXPECT_EQ(value(1, 1), 48600);
    EXPECT_EQ(value(2, 0), 32400);
    EXPECT_EQ(value(2, 1), 32400);

    // Received: slot 1 goes to the first entry of surface 1, the one-sided value as 0 to 1.
    VehicleState u = full(50, 1);
    controlPair(&u, 0, 64800, 0);
    controlPair(&u, 1, 16200, 16200);
    vehupdateProcessStateUpdate(u);
    Vehicle* other = vehFindById(50);
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(other->controlValues[2], 1.0f);
    EXPECT_FLOAT_EQ(other->controlValues[3], -1.0f);
    EXPECT_FLOAT_EQ(other->controlValues[4], 0.0f) << "the second entry of slot 1 takes nothing";
    EXPECT_FLOAT_EQ(other->groupTraverse[0], 0.0f);
    EXPECT_FLOAT_EQ(other->controlValues[6], 0.25f);
    EXPECT_FLOAT_EQ(other->controlValues[7], -0.5f);
}

TEST_F(VehUpdate, ASoldiersAimGoesAsThreePairsAndIsTakenByOthers)
{
    std::vector<VehicleType> table(1);
    table[0].Type = VEH_TYPE_PERSON;
    table[0].WeaponSpec = kTank;
    vehtypeSetTable(table);
    Vehicle* v = own(42, 0);
    VehOwnControl control;
    v->ownControl = &control;
    v->aimValues[0] = 0.5f;
    v->aimValues[2] = -1;
    control.aimValues[1] = 1;
    v->controlValues[7] = 0.5f; // a vehicle's pair, not the soldier's
    VehicleState r;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(vehupdateBuildHitReport(v, v->modelData, &r));
    ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &r));
    EXPECT_EQ(r.turretMask, 0x07) << "three pairs";
    const auto value = [&](int k, int half) { return r.turrets[k][2 * half] | r.turrets[k][2 * half + 1] << 8; };
    EXPECT_EQ(value(0, 0), 48600);
    EXPECT_EQ(value(0, 1), 32400);
    EXPECT_EQ(value(1, 0), 32400);
    EXPECT_EQ(value(1, 1), 64800);
    EXPECT_EQ(value(2, 0), 0);
    EXPECT_EQ(value(2, 1), 32400);
    ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &r));
    EXPECT_EQ(r.turretMask, 0) << "unchanged";
    v->aimValues[1] = -0.5f;
    ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &r));
    EXPECT_EQ(r.turretMask, 0x02);
    EXPECT_EQ(value(1, 0), 16200);
    v->ownControl = nullptr;
    // Another soldier's pairs become his aim, first values only.
    VehicleState u = full(8, 1);
    controlPair(&u, 0, 48600, 0);
    controlPair(&u, 2, 0, 64800);
    controlPair(&u, 3, 64800, 64800); // past a soldier's three
    vehupdateProcessStateUpdate(u);
    Vehicle* other = vehFindById(8);
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(other->aimValues[0], 0.5f);
    EXPECT_FLOAT_EQ(other->aimValues[1], 0.0f);
    EXPECT_FLOAT_EQ(other->aimValues[2], -1.0f);
    EXPECT_FLOAT_EQ(other->controlValues[5], 1.0f);
    EXPECT_FLOAT_EQ(other->controlValues[6], 0.0f);
}

TEST_F(VehUpdate, ASoldiersShotGoesAsHisWeaponGroupsFiringWhileItsHoldLastsAndTheOthersCopyFiresIt)
{
    std::vector<VehicleType> table(1);
    table[0].Type = VEH_TYPE_PERSON;
    table[0].WeaponSpec = kTank;
    vehtypeSetTable(table);
    rnmainOnline = 0; // built, not sent
    Vehicle* v = own(42, 0);
    VehicleModelData* d = v->modelData;
    d->reportCallCount = 3;
    FPSState& s = fpFPSGetState();
    s.currentSlot = 10; // the second firing byte
    s.weaponGroup = &v->weaponSlots[40];
    const auto fired = [&] {
        VehicleState r;
        EXPECT_TRUE(vehupdateBuildHitReport(v, d, &r));
        return uint32_t(r.firing[0]) | uint32_t(r.firing[1]) << 8;
    };
    EXPECT_EQ(fired(), 0u) << "no shot, no firing";
    // The first and the last group, in either firing byte.
    for (int g : {0, 15}) {
        s.currentSlot = g;
        s.weaponGroup = &v->weaponSlots[4 * g];
        s.reportHold = 1;
        EXPECT_EQ(fired(), 1u << g) << g;
    }
    s.currentSlot = 10;
    s.weaponGroup = &v->weaponSlots[40];
    s.reportHold = 1; // a single shot
    VehicleState r;
    ASSERT_TRUE(vehupdateBuildHitReport(v, d, &r));
    EXPECT_EQ(r.firing[1], 0x04);
    EXPECT_EQ(r.firing[0], 0);
    // The host shows it to the others: the copy's group fires.
    VehicleState u = relayed(r, 9);
    u.flags |= VS_FIRE1 | VS_FIRE2;
    std::memcpy(u.firing, r.firing, sizeof u.firing);
    vehupdateProcessStateUpdate(u);
    const Vehicle* other = vehFindById(9);
    ASSERT_NE(other, nullptr);
    for (int g = 0; g < 16; ++g)
        EXPECT_EQ(other->groupFlags[g], g == 10 ? 1u : 0u) << g;
    EXPECT_EQ(fired(), 0x400u) << "until a report has gone";
    vehupdateSendStateReport(v, d);
    EXPECT_EQ(s.reportHold, 0);
    EXPECT_EQ(fired(), 0u) << "a single shot goes with one report";
    // A burst's hold lasts its time, however many reports go meanwhile.
    s.reportHold = int32_t(gmlpFrameTime + 300);
    vehupdateSendStateReport(v, d);
    EXPECT_EQ(fired(), 0x400u);
    gmlpFrameTime += 301;
    vehupdateSendStateReport(v, d);
    EXPECT_EQ(fired(), 0u);
    s = FPSState{};
}

TEST_F(VehUpdate, AnAircraftNamesItsKillerOnlyOnceEnded)
{
    struct Row {
        int typeIndex;
        bool ended;
        bool reported;
    } rows[] = {{1, false, false}, {1, true, true}, {0, false, true}};
    for (const Row& r : rows) {
        Vehicle* v = own(43, 0, r.typeIndex);
        v->modelData->killerSent = 77;
        v->modelData->reportCallCount = 3;
        v->endedTime = r.ended ? gmlpFrameTime : 0;
        VehicleState s;
        ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &s));
        EXPECT_EQ((s.flags & VS_TRAILER) != 0, r.reported) << r.typeIndex << " " << r.ended;
        EXPECT_EQ(s.trailer, r.reported ? 77u : 0u);
        ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &s));
        EXPECT_FALSE(s.flags & VS_TRAILER); // once
        vehReleaseVehicle(v);
    }
}

TEST_F(VehUpdate, TheCarrierRideIsReportedAndEnded)
{
    Vehicle* v = own(44, 0);
    v->modelData->reportCallCount = 3;
    v->carrierId = 30;
    v->carrierPosition = 255;
    v->carrierOffset[0] = 400; // clamped to 300 m
    v->carrierHeading = -M_PI / 2; // -90 degrees: 270
    VehicleState r;
    ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &r));
    EXPECT_EQ(r.flags & (VS_LINK | VS_STATE_BYTES), VS_LINK | VS_STATE_BYTES);
    EXPECT_EQ(r.linkId, 30u);
    EXPECT_EQ(vehupdateGetI16(r.stateBytes), 30000);
    EXPECT_EQ(r.stateBytes[6], 191); // 270 x 255 / 360
    v->carrierId = 0;
    ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &r));
    EXPECT_TRUE(r.flags & VS_LINK);
    EXPECT_EQ(r.linkId, 0u);
    ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &r));
    EXPECT_FALSE(r.flags & VS_LINK);
}

TEST_F(VehUpdate, BuildingSlotsWithoutCheckValueAreDroppedAndARefusedSendKeepsThem)
{
    // Online without a cell host connection every send is refused.
    Vehicle* v = own(45, 0);
    VehDamageBlock& b = v->damage;
    b.buildingHitCount = 1;
    b.buildingHitDamage[0] = 500;
    vehupdateSendBuildingHits(v);
    EXPECT_EQ(b.buildingHitCount, 0u); // no check value: dropped, not sent
    b.buildingHitCount = 1;
    b.buildingHitDamage[0] = 500;
    b.buildingAmmoCheck = 0x1234;
    vehupdateSendBuildingHits(v);
    EXPECT_EQ(b.buildingHitCount, 1u); // refused: kept for the next report
    EXPECT_EQ(b.buildingAmmoCheck, 0x1234u);
    b.buildingHitDamage[0] = 0;
    vehupdateSendBuildingHits(v);
    EXPECT_EQ(b.buildingHitCount, 0u); // nothing to report
}

} // namespace

namespace {

TEST_F(VehUpdate, TheMountsOneShotEventsGoOnceWithTheNextReport)
{
    Vehicle* v = own(42, 0);
    VehicleModelData* d = v->modelData;
    VehicleState r;
    for (int i = 0; i < 3; ++i)
        vehupdateBuildHitReport(v, d, &r);
    d->fm.mount.mountFired[0] = 1;
    d->fm.mount.mountFired[15] = 1;
    ASSERT_TRUE(vehupdateBuildHitReport(v, d, &r));
    EXPECT_EQ(r.extraValue, 0x8001);
    EXPECT_EQ(d->fm.mount.mountFired[0], 0);
    ASSERT_TRUE(vehupdateBuildHitReport(v, d, &r));
    EXPECT_EQ(r.extraValue, 0);
    // Without the interface the exit view is not up.
    EXPECT_FALSE(r.flags & VS_EXIT_SHOWN);
}

} // namespace

namespace {
TEST(VehUpdateFlags, TheFlagsEndTheMarkersBlinkAndLeaveItsFade)
{
    Vehicle v;
    gmlpFrameTime = 20000;
    wmSetBlink(&v, 3000);
    ASSERT_EQ(v.blinkUntil, 23000);
    v.markerTime = 19950;
    vehupdateApplyVehicleFlags(&v, 0x04);
    EXPECT_EQ(v.blinkUntil, 0) << "no blinking after the flags came";
    EXPECT_EQ(v.markerTime, 19950) << "the view fade's clock runs on";
    EXPECT_EQ(v.markFlags & 0x01, 0x01);
}
} // namespace

namespace {

// The model of another's tank as the wreck maker finds it: the whole tank in its level of detail
// (a group over the hull, the turret on the hull) and the hidden hulk.
struct CopyModel {
    VehicleObjectData data;
    OBJECT *hull = nullptr, *turret = nullptr, *hulk = nullptr;
    explicit CopyModel(Vehicle* v) : vehicle(v)
    {
        data.root = group(nullptr);
        data.lods[0] = group(data.root);
        hull = mesh(data.lods[0]);
        turret = mesh(hull);
        data.lodHulk = group(data.root);
        hulk = mesh(data.lodHulk);
        obtreeHide(data.lodHulk);
        v->objectData = &data;
    }
    ~CopyModel()
    {
        vehicle->objectData = nullptr;
        obDeleteTree(data.root);
    }
    static OBJECT* group(OBJECT* parent)
    {
        OBJECT* o = obNewWorldObject();
        o->flags = OBJECT_GROUP | OBJECT_VISIBLE;
        if (parent)
            obtreeAppendChild(parent, o);
        return o;
    }
    static OBJECT* mesh(OBJECT* parent)
    {
        OBJECT* o = obNewWorldObject();
        o->flags = OBJECT_VISIBLE;
        obtreeAppendChild(parent, o);
        return o;
    }
    bool whole() const { return (hull->flags & OBJECT_VISIBLE) || (turret->flags & OBJECT_VISIBLE); }
    bool wreck() const { return (hulk->flags & OBJECT_VISIBLE) != 0; }
    Vehicle* vehicle;
};

} // namespace

// A tanker's wreck ("hulk" on in his own record) goes in his report's state entries, and the
// other's copy of his tank, given them, is drawn as the wreck: the whole tank hidden, the hulk
// shown. Later records without the entry leave it a wreck.
TEST_F(VehUpdate, AWreckInTheReportIsTheOthersCopysWreck)
{
    Vehicle* v = own(42, 0);
    WreckModel wreck(v);
    const int hulk = visdamFindPart(v, "hulk");
    ASSERT_GE(hulk, 0);
    ASSERT_LT(hulk, 16);
    v->stateValue[hulk] = 1;
    VehicleState r;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(vehupdateBuildHitReport(v, v->modelData, &r));
    ASSERT_TRUE(vehupdateBuildHitReport(v, v->modelData, &r));
    ASSERT_TRUE(r.flags & VS_VALUE_B);
    EXPECT_EQ(r.valueB, 1u << hulk);

    VehicleState u = relayed(r, 43);
    u.flags |= r.flags & (VS_VALUE_B | VS_VALUE_C | VS_VALUE_A);
    u.valueB = r.valueB;
    u.valueC = r.valueC;
    u.valueA = r.valueA;
    vehupdateProcessStateUpdate(u);
    Vehicle* other = vehFindById(43);
    ASSERT_NE(other, nullptr);
    CopyModel model(other);
    EXPECT_EQ(other->stateValue[hulk], 1);
    EXPECT_TRUE(model.whole());
    other->stampTime = gmlpFrameTime;
    visdamUpdate(other);
    EXPECT_FALSE(model.whole()) << "the whole tank is gone";
    EXPECT_TRUE(model.wreck()) << "its hulk is drawn";
    EXPECT_TRUE(other->flagWord & 0x20000000u);

    u.flags &= ~VS_IDENTITY;
    u.stamp = 8;
    u.valueB = 0;
    vehupdateProcessStateUpdate(u);
    EXPECT_EQ(other->stateValue[hulk], 0);
    gmlpFrameTime += 100;
    visdamUpdate(other);
    vehAssignDetailClasses();
    EXPECT_FALSE(model.whole()) << "a record without the entry shows nothing of the whole tank again";
    EXPECT_TRUE(model.wreck());
}

// The host's tracked hulk: its vehicle, once marked, is turned into its wreck by the first frame
// step that finds its model, and from then on is a corpse that the detail pass leaves alone.
TEST_F(VehUpdate, AHulkBecomesItsWreckInItsFirstFrameWithAModel)
{
    Vehicle* me = own(42, 0);
    WreckModel mine(me); // the type's "hulk" state; the player's vehicle
    vehupdateProcessStateUpdate(full(43, 1));
    Vehicle* v = vehFindById(43);
    ASSERT_NE(v, nullptr);
    v->wreckPending = 1;
    // No model yet: it stays pending.
    vehRemoteFrameStep(v);
    EXPECT_EQ(v->wreckPending, 1);
    EXPECT_EQ(v->corpse, 0);
    {
        CopyModel model(v);
        gmlpFrameTime += 100;
        vehRemoteFrameStep(v);
        EXPECT_EQ(v->wreckPending, 0);
        EXPECT_EQ(v->corpse, 1);
        EXPECT_TRUE(vehCheckModelFlag(v)) << "destroyed";
        EXPECT_FALSE(model.whole());
        EXPECT_TRUE(model.wreck());
        vehAssignDetailClasses();
        EXPECT_EQ(v->detailClass, -1) << "no level of detail chosen for a corpse";
        EXPECT_FALSE(model.whole());
    }
    // A type without the hulk state makes no wreck: the mark waits.
    vehupdateProcessStateUpdate(full(44, 1));
    Vehicle* w = vehFindById(44);
    ASSERT_NE(w, nullptr);
    w->wreckPending = 1;
    VehicleType* t = vehtypeGetByIndexMutable(0);
    const int hulk = visdamFindPart(w, "hulk");
    ASSERT_GE(hulk, 0);
    t->states[hulk].name[0] = 0;
    CopyModel model(w);
    vehRemoteFrameStep(w);
    EXPECT_EQ(w->wreckPending, 1);
    EXPECT_EQ(w->corpse, 0);
    EXPECT_TRUE(model.whole());
}
