// Deployables and turrets of the own vehicle: dead band and rates, wrap, limits, aim targets,
// return to neutral, another crew member's turret, flaps and canopies; hoisted barrels.
#include "ml/mldeploy.h"

#include "app/gmlp.h"
#include "core/world.h"
#include "hud/animlink.h"
#include "hud/pers.h"
#include "ml/ezmanager.h"
#include "ml/ml.h"
#include "ml/mlcarrier.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "trel/listview.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/uiloc.h"
#include "world/ob.h"
#include "world/obwld.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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

// A new player vehicle starts without the mouse aim of the one before: its turrets follow the
// crew's input past the old targets.
TEST_F(Turrets, ANewPlayerVehicleForgetsTheMouseAim)
{
    S().traverseAimActive[0] = S().elevationAimActive[0] = S().traverseAimActive[15] = 1;
    S().elevationAimActive[15] = 1;
    S().traverseAimTarget[0] = 0.0105f;
    mlResetAimPoint(); // no player vehicle: nothing to forget
    EXPECT_EQ(S().traverseAimActive[0], 1);
    persSetPlayerVehicle(&vehicle_, 0);
    mlResetAimPoint();
    persClearPlayerVehicle(&vehicle_);
    for (int p : {0, 15}) {
        EXPECT_EQ(S().traverseAimActive[p], 0) << p;
        EXPECT_EQ(S().elevationAimActive[p], 0) << p;
    }
    S().traverseInput[0] = 1;
    tick(12);
    EXPECT_NEAR(S().traverse[0], 0.012, 1e-6) << "no stop at the old target";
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

namespace {

OBJECT* placedNode(double x, double y, double z)
{
    OBJECT* o = obNewWorldObject();
    std::memset(o->matrix, 0, sizeof o->matrix);
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    Vec3f r;
    worldToRender(&r, Vec3d{x, y, z});
    o->matrix[12] = r.x, o->matrix[13] = r.y, o->matrix[14] = r.z;
    return o;
}

// A truck with a hoist carries a gun; a wall stands 10 m ahead of the gun's barrel.
class Hoist : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        trncdInit();
        worldSetOrigin(Vec3d{0, 0, 0});
        d_ = new VehicleModelData{};
        mlInitModelData(d_);
        truckType_.Type = gunType_.Type = VEH_TYPE_GROUND;
        truckType_.hoistTurret[1] = 1; // position 2 hangs on the hoist of position 1
        truckType_.traverseRate[1] = 10;
        truckType_.turretKind[1] = 1;
        truck_.type = &truckType_;
        truck_.vehicleId = 7;
        truck_.modelData = d_;
        truck_.objectData = &truckData_;
        d_->vehicle = &truck_;
        truckData_.root = placedNode(0, 0, 0);
        truckData_.hoistDof = placedNode(0, -3, 2);
        gun_ = carried(11);
        other_ = carried(12);
        other_.carrierId = 0;
        truck_.next = &gun_;
        gun_.next = &other_;
        vehSetVehicleListStandIn(&truck_);
        vehSetPlayerVehicleStandIn(&truck_);
        // The wall: a 2 m box centred 10 m ahead, its near face at y = 9.
        OBJECT* root = obNewWorldObject();
        root->flags = OBJECT_GROUP;
        OBJECT* body = obCreateMeshObject("wall", 8, 12);
        body->flags = OBJECT_VISIBLE;
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 3; ++k)
                body->baseVertices[i].pos[k] = (i >> k) & 1 ? 1.0f : -1.0f;
        const uint16_t f[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        std::memcpy(body->indices, f, sizeof f);
        obComputeBounds(body);
        body->parent = root;
        root->child = body;
        Vec3f r;
        worldToRender(&r, Vec3d{0, 10, 1});
        for (OBJECT* o : {root, body}) {
            std::memset(o->matrix, 0, sizeof o->matrix);
            o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
            o->matrix[12] = r.x, o->matrix[13] = r.y, o->matrix[14] = r.z;
        }
        trnObjectEntry* e = trncdAddTerrainObject(root, 0, 0, 1, 0);
        trncdUpdateBounds(e);
        d_->candidateObjects[0] = e;
        d_->candidateNodes[0] = body;
        d_->candidateCount = 1;
    }
    void TearDown() override
    {
        vehSetVehicleListStandIn(nullptr);
        vehSetPlayerVehicleStandIn(nullptr);
        truck_.modelData = nullptr;
        truck_.objectData = nullptr;
        gun_.objectData = other_.objectData = nullptr;
        mlFreeModelData(d_);
        trncdKill();
        obmainKill();
    }
    Vehicle carried(int id)
    {
        Vehicle v{};
        v.type = &gunType_;
        v.vehicleId = id;
        v.carrierId = 7;
        v.carrierPosition = 128;
        return v;
    }
    // The carried gun's barrel: its end at y (1 m long, pointing forward).
    void barrel(Vehicle& gun, VehicleObjectData& data, double y)
    {
        gun.objectData = &data;
        if (!data.root)
            data.root = placedNode(0, 0, 1);
        if (!data.muzzles[0][0])
            data.muzzles[0][0] = placedNode(0, y, 1);
        Vec3f r;
        worldToRender(&r, Vec3d{0, y, 1});
        data.muzzles[0][0]->matrix[13] = r.y;
    }
    VehicleMountState& S() { return d_->fm.mount; }

    VehicleType truckType_{}, gunType_{};
    Vehicle truck_{};
    Vehicle gun_{}, other_{};
    VehicleObjectData truckData_, gunData_, otherData_;
    VehicleModelData* d_ = nullptr;
};

TEST_F(Hoist, ABarrelLoweredIntoAWallUndoesTheTickAndArmsAgainForANewGun)
{
    barrel(gun_, gunData_, 5); // clear of the wall
    mlUpdateDeployables(d_, 20);
    EXPECT_EQ(S().carriedVehicleId, 11);
    EXPECT_EQ(S().barrelCheckArmed, 1) << "the first clear tick arms the check";
    // The hoisted turret turns this tick ...
    S().traverseInput[1] = 1;
    mlUpdateDeployables(d_, 20);
    const float before = S().prevTraverse[1];
    ASSERT_GT(S().traverse[1], before);
    // ... which drives the barrel into the wall: the next tick takes that turn back.
    S().traverseInput[1] = 0;
    barrel(gun_, gunData_, 9.5);
    mlUpdateDeployables(d_, 20);
    EXPECT_FLOAT_EQ(S().traverse[1], before);

    // Another gun on the hoist: not armed; a blocked first tick undoes nothing.
    gun_.carrierId = 0;
    other_.carrierId = 7;
    barrel(other_, otherData_, 9.5);
    S().traverseInput[1] = 1;
    mlUpdateDeployables(d_, 20);
    S().traverseInput[1] = 0;
    const float moved = S().traverse[1];
    mlUpdateDeployables(d_, 20);
    EXPECT_EQ(S().carriedVehicleId, 12);
    EXPECT_EQ(S().barrelCheckArmed, 0);
    EXPECT_FLOAT_EQ(S().traverse[1], moved);
    barrel(other_, otherData_, 5);
    mlUpdateDeployables(d_, 20);
    EXPECT_EQ(S().barrelCheckArmed, 1);
    // Nothing carried: the check is cleared.
    other_.carrierId = 0;
    mlUpdateDeployables(d_, 20);
    EXPECT_EQ(S().carriedVehicleId, 0);
    EXPECT_EQ(S().barrelCheckArmed, 0);
}

} // namespace

namespace {

// Segment tests against another vehicle's trees; a vehicle above the hoist holds it.
// Over the box (its top at 2 m) the truck riding a carrier gets off only when it stands on it.
TEST_F(Hoist, ARiderGetsOffOnlyOnTheGround)
{
    uiLocSetForTest("loc.ui.517", u"n517");
    uiLocSetForTest("loc.ui.500", u"n500");
    chatSetOnlineForTest(1);
    Trel::ListView history;
    history.SetFrameDirect(0, 0, 400, 300);
    chatSetHistoryView(&history);
    const size_t before = chatHistory().size();
    truck_.carrierId = 9;
    truck_.carrierPosition = 128;
    d_->modelPosition[0] = 0, d_->modelPosition[1] = 10, d_->modelPosition[2] = 500;
    mlToggleCarrierAttach(d_);
    EXPECT_EQ(truck_.carrierId, 9) << "in the air";
    d_->modelPosition[2] = 2.5;
    mlToggleCarrierAttach(d_);
    EXPECT_EQ(truck_.carrierId, 0);
    std::vector<std::string> lines;
    for (size_t i = before; i < chatHistory().size(); ++i)
        lines.push_back(std::string(chatHistory()[i].text.begin(), chatHistory()[i].text.end()));
    EXPECT_EQ(lines, (std::vector<std::string>{"n517", "n500"}));
    chatSetHistoryView(nullptr);
    chatResetChannelsForTest();
    uiLocClearForTest();
}

TEST_F(Hoist, AVehicleAboveTheHoistHoldsItAndSegmentsMeetVehicleTrees)
{
    Vehicle lorry{};
    VehicleObjectData lorryData;
    VehicleType lorryType{};
    lorryType.Type = VEH_TYPE_GROUND;
    lorry.type = &lorryType;
    lorry.vehicleId = 20;
    lorry.objectData = &lorryData;
    OBJECT* hull = obCreateMeshObject("hull", 8, 12);
    hull->flags = OBJECT_VISIBLE;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            hull->baseVertices[i].pos[k] = (i >> k) & 1 ? 2.0f : -2.0f;
    const uint16_t f[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                            2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    std::memcpy(hull->indices, f, sizeof f);
    obComputeBounds(hull);
    lorryData.outside = hull;
    lorryData.hitRadius = 4;
    auto at = [&](double z) {
        lorry.position[0] = 0, lorry.position[1] = -3, lorry.position[2] = z;
        std::memset(hull->matrix, 0, sizeof hull->matrix);
        hull->matrix[0] = hull->matrix[5] = hull->matrix[10] = hull->matrix[15] = 1;
        Vec3f r;
        worldToRender(&r, Vec3d{0, -3, z});
        hull->matrix[12] = r.x, hull->matrix[13] = r.y, hull->matrix[14] = r.z;
    };
    at(8);
    const double from[3] = {0, -3, 2}, to[3] = {0, -3, 12}, aside[3] = {30, -3, 12}, aside0[3] = {30, -3, 2};
    EXPECT_EQ(mlSegmentHitsVehicleTree(&lorry, from, to, 1), 1);
    EXPECT_EQ(mlSegmentHitsVehicleTree(&lorry, aside0, aside, 1), 0);
    EXPECT_EQ(mlSegmentHitsVehicleTree(&lorry, from, to, 0), 0) << "no lower tree";

    // Nothing carried: the lorry 6 m over the hoist blocks its turret.
    gun_.carrierId = other_.carrierId = 0;
    other_.next = &lorry;
    S().hoistPosition = 1;
    S().hoistInput = 0.5f;
    mlUpdateDeployables(d_, 20);
    EXPECT_FLOAT_EQ(S().traverseInput[0], -1.0f);
    EXPECT_EQ(S().hoistInput, 0);
    // Its hull still over the hoist point but its own top below it: the turret is not held.
    at(1.5);
    S().hoistInput = 0.5f;
    mlUpdateDeployables(d_, 20);
    EXPECT_FLOAT_EQ(S().traverseInput[0], 0.5f);
    other_.next = nullptr;
}

} // namespace

namespace {

// Records the simplified-control manager's turret hooks in order.
class HookRecorder : public EZManager {
public:
    bool wanted = true;
    std::string calls;
    bool turretHooksWanted(int arg) override
    {
        calls += "w" + std::to_string(arg) + " ";
        return wanted;
    }
    void beforeTurretStep(int i) override { calls += "b" + std::to_string(i) + " "; }
    void afterTurretStep(int i) override { calls += "a" + std::to_string(i) + " "; }
};

TEST_F(Turrets, TheManagersHooksFrameEachTurretStepButNotAnotherCrewMembers)
{
    HookRecorder ez;
    ezSetCurrentManager(&ez);
    tick();
    std::string all = "w0 ";
    for (int i = 0; i < 16; ++i)
        all += "b" + std::to_string(i) + " a" + std::to_string(i) + " ";
    EXPECT_EQ(ez.calls, all);
    // Position 0 is the driver's: before, but no after.
    d_->controlMode = 2;
    type_.multiCrewMode[0] = 1;
    for (int i = 1; i < 16; ++i)
        type_.multiCrewMode[i] = 2; // the gunner's own
    ez.calls.clear();
    tick();
    EXPECT_EQ(ez.calls.substr(0, 12), "w0 b0 b1 a1 ");
    // Not wanted: only the question.
    ez.wanted = false;
    ez.calls.clear();
    tick();
    EXPECT_EQ(ez.calls, "w0 ");
    ezSetCurrentManager(nullptr);
}

// A node at a world point whose local y axis points along world direction axis.
OBJECT* pointingNode(double x, double y, double z, const Vec3d& axis)
{
    OBJECT* o = placedNode(x, y, z);
    Vec3f p, a;
    worldToRender(&p, Vec3d{x, y, z});
    worldToRender(&a, Vec3d{x + axis.x, y + axis.y, z + axis.z});
    o->matrix[4] = a.x - p.x, o->matrix[5] = a.y - p.y, o->matrix[6] = a.z - p.z;
    return o;
}

TEST(RangeLinks, FollowersTurnTowardTheDirectorsPointAtTheSightRange)
{
    ASSERT_TRUE(obmainInit());
    worldSetOrigin(Vec3d{0, 0, 0});
    VehicleModelData d{};
    Vehicle v{};
    VehicleObjectData o;
    v.objectData = &o;
    d.vehicle = &v;
    o.fireDirectorFlag = 1;
    o.fireDirectors[2] = pointingNode(0, 0, 0, Vec3d{1, 0, 0}); // group 3 looks along +x
    o.convergeNodes[2][0] = placedNode(0, 10, 0);                 // 10 m to the left
    o.convergeNodes[2][1] = placedNode(0, 0, -5);                 // 5 m below
    o.convergeNodes[2][3] = placedNode(0, 1, 0);                  // past the first gap: left alone
    o.fireDirectors[4] = pointingNode(0, 0, 0, Vec3d{0, 1, 0});   // group 5 along +y, mirrored
    o.linkMirror[4] = 1;
    o.convergeNodes[4][0] = placedNode(10, 0, 0);
    const float pi = 3.1415927f;
    float a = 0, b = 0;

    persGunsightSetRange(5); // below 10 m: nothing moves
    EXPECT_EQ(mlUpdateRangeLinks(&d), 0);
    EXPECT_EQ(animGetLinkValue(3, 1, &a, &b), 0);
    persGunsightSetRange(10); // from 10 m on
    mlUpdateRangeLinks(&d);
    EXPECT_EQ(animGetLinkValue(3, 1, &a, &b), 1);
    o.convergeNodes[4][1] = placedNode(0, 100, 0); // right on the aim point: no direction at all

    persGunsightSetRange(100);
    mlUpdateRangeLinks(&d);
    ASSERT_EQ(animGetLinkValue(3, 1, &a, &b), 1);
    EXPECT_NEAR(a, std::atan2(-10.0, 100.0) / pi, 1e-5) << "turned right toward the aim point";
    EXPECT_NEAR(b, 0, 1e-6);
    ASSERT_EQ(animGetLinkValue(3, 2, &a, &b), 1);
    EXPECT_NEAR(a, 0, 1e-6);
    EXPECT_NEAR(b, std::atan2(5.0, 100.0) / pi, 1e-5) << "raised toward it";
    EXPECT_EQ(animGetLinkValue(3, 4, &a, &b), 0);
    ASSERT_EQ(animGetLinkValue(5, 1, &a, &b), 1);
    EXPECT_NEAR(a, -std::atan2(10.0, 100.0) / pi, 1e-5) << "mirrored: the other way";
    ASSERT_EQ(animGetLinkValue(5, 2, &a, &b), 1);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b)) << a << " " << b;
    // Groups and items outside 1 .. 16 are neither stored nor read.
    for (auto [g, j] : {std::pair{0, 1}, {17, 1}, {1, 0}, {1, 17}}) {
        animSetLinkValue(g, j, 1, 1);
        EXPECT_EQ(animGetLinkValue(g, j, &a, &b), 0) << g << " " << j;
        EXPECT_EQ(a + b, 0);
    }
    obmainKill();
}

TEST_F(Turrets, EachTickTellsTheCrewWhatTheirOpeningsAreOpenTo)
{
    // Position 2 is exposed by its canopy, position 0 (the first) by its hatch; the crew view reads them.
    d_->crew.exposedByCanopy[2] = 1;
    d_->crew.exposedByHatch[0] = 1;
    d_->canopyOpenSpeed = 2;
    persSetPlayerVehicle(&vehicle_, 2);
    S().canopyOpen[2] = 1;
    tick(10);
    EXPECT_NEAR(d_->openness[2][0], 0.4f, 1e-6) << "as far as the canopy has slid";
    EXPECT_TRUE(persIsExposedA(2));
    EXPECT_FALSE(persIsExposedB(0));
    S().hatchOpen[0] = 1;
    d_->bombBayOpen = 1;
    tick();
    EXPECT_FLOAT_EQ(d_->openness[0][1], 1.0f);
    EXPECT_FLOAT_EQ(d_->opennessC, 1.0f);
    EXPECT_TRUE(persIsExposedB(0));
    S().canopyOpen[2] = 0;
    S().hatchOpen[0] = 0;
    d_->bombBayOpen = 0;
    tick(100);
    EXPECT_FLOAT_EQ(d_->openness[2][0], 0.0f);
    EXPECT_FLOAT_EQ(d_->openness[0][1], 0.0f);
    EXPECT_FLOAT_EQ(d_->opennessC, 0.0f);
    EXPECT_FALSE(persIsExposedA(2));
    EXPECT_FALSE(persIsExposedB(0));
    persClearPlayerVehicle(&vehicle_);
}

} // namespace
