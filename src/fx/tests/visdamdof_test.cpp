// The DOF drive: published positions, turrets following the received angles, recoil pulses,
// wheels and treads, the motion's control values and which branches the walk enters.
#include "visdam_fixture.h"

#include <cmath>

namespace {

class VisdamDofs : public VisdamRig {
protected:
    void SetUp() override
    {
        VisdamRig::SetUp();
        v_.status |= VEH_STATUS_HOST_DRIVEN;
    }
    static float position(const OBJECT* o) { return o->dof->position; }
};

TEST_F(VisdamDofs, PublishedPositionsReachTheirNodes)
{
    OBJECT* gear = dof("gear", 48, 0, root_);
    OBJECT* canopy = dof("canopy3", 49, 2, root_);
    OBJECT* canopyBad = dof("canopy99", 49, 99, root_);
    OBJECT* recoil = dof("recoil", 130, 1, root_);
    state(1, 1, 1, "gear", 1000);
    state(2, 1, 4, "canopy3", 3, 1000);
    visdamSetPartStateByName(&v_, "gear", 1);
    visdamSetPartStateByName(&v_, "canopy3", 1);
    v_.vis.recoilOutput[1] = 0.5f;
    frame(500);
    EXPECT_FLOAT_EQ(position(gear), 0.5f);
    EXPECT_FLOAT_EQ(position(canopy), 0.5f);
    EXPECT_FLOAT_EQ(position(canopyBad), 0.0f) << "an index past the arrays sets nothing";
    EXPECT_FLOAT_EQ(position(recoil), 0.5f);
}

// Both propeller codes show their propeller's phase on a remote vehicle and on the own vehicle
// for a crew member; the own vehicle's pilot seat (crew 0) leaves them alone.
TEST_F(VisdamDofs, PropellerCodesFollowTheirPhaseWhereServed)
{
    OBJECT* first = dof("prop1", 43, 0, root_);
    OBJECT* second = dof("prop2", 46, 1, root_);
    auto drive = [&](float a, float b) {
        v_.vis.propPhase[0] = a;
        v_.vis.propPhase[1] = b;
        visdamDriveDofs(root_, &v_.vis.published, &type_, &v_);
    };
    drive(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(position(first), 0.25f);
    EXPECT_FLOAT_EQ(position(second), 0.5f);
    v_.status &= ~VEH_STATUS_HOST_DRIVEN;
    makeOwn(2);
    drive(0.75f, 0.125f);
    EXPECT_FLOAT_EQ(position(first), 0.75f);
    EXPECT_FLOAT_EQ(position(second), 0.125f);
    v_.crewStation = 0;
    drive(0.5f, 0.25f);
    EXPECT_FLOAT_EQ(position(first), 0.75f);
    EXPECT_FLOAT_EQ(position(second), 0.125f);
}

// A full-circle turret takes the short way round through 1.0; a traverse time of 0 freezes it;
// the player's own turret is followed but not set here.
TEST_F(VisdamDofs, AFullCircleTurretTurnsTheShortWay)
{
    OBJECT* turret = dof("turret", 55, 0, root_);
    type_.turretKind[0] = 1;
    type_.traverseRate[0] = 4; // s for a full turn
    v_.vis.shownTraverse[0] = 0.95f;
    v_.groupTraverse[0] = 0.05f;
    const float step = (4 - 0.75f) / 4 / 4 * 0.1f; // per 100 ms frame
    frame(100);
    EXPECT_NEAR(v_.vis.shownTraverse[0], 0.95f + step, 1e-5);
    for (int i = 0; i < 10; ++i)
        frame(100);
    EXPECT_NEAR(v_.vis.shownTraverse[0], 0.05f, 1e-5) << "through 1.0, not back through 0.5";
    EXPECT_EQ(v_.vis.traverseStamp[0], int32_t(gmlpFrameTime));

    // A negative received angle counts as angle + 1.
    v_.groupTraverse[0] = -0.02f;
    for (int i = 0; i < 10; ++i)
        frame(100);
    EXPECT_NEAR(v_.vis.shownTraverse[0], 0.98f, 1e-5);

    type_.traverseRate[0] = 0;
    v_.groupTraverse[0] = 0.5f;
    frame(100);
    EXPECT_NEAR(v_.vis.shownTraverse[0], 0.98f, 1e-5) << "frozen";

    // The player's own crew position: stored, the node left alone.
    type_.traverseRate[0] = 0.1f;
    v_.status &= ~VEH_STATUS_HOST_DRIVEN;
    makeOwn(1);
    const float before = position(turret);
    frame(100);
    EXPECT_NEAR(v_.vis.shownTraverse[0], 0.5f, 1e-5);
    EXPECT_EQ(position(turret), before);
    // Another crew position sees it set.
    v_.crewStation = 2;
    v_.groupTraverse[0] = 0.25f;
    frame(100);
    EXPECT_NE(position(turret), before);
    // The pilot's seat (crew 0) serves none of the turret codes.
    v_.crewStation = 0;
    v_.groupTraverse[0] = 0.75f;
    frame(100);
    EXPECT_NEAR(v_.vis.shownTraverse[0], 0.25f, 1e-5);
}

TEST_F(VisdamDofs, ElevationIsClampedAndLimitedTurretsDoNotWrap)
{
    dof("elevate", 56, 0, root_);
    dof("limited", 57, 1, root_);
    type_.turretKind[0] = 1;
    type_.elevationRate[0] = 1;
    type_.turretKind[1] = 2;
    type_.traverseRate[1] = 1;
    v_.groupElevation[0] = 3.0f; // beyond the range
    v_.groupTraverse[1] = -0.9f;
    for (int i = 0; i < 40; ++i)
        frame(100);
    EXPECT_FLOAT_EQ(v_.vis.shownElevation[0], 1.0f);
    EXPECT_FLOAT_EQ(v_.vis.shownTraverse[1], -0.9f) << "straight there, no wrap";
}

// A second node of the same turret in the same frame shows the value the first one moved to.
TEST_F(VisdamDofs, NodesOfOneTurretAgreeWithinAFrame)
{
    OBJECT* a = dof("elevate", 56, 0, root_);
    OBJECT* b = dof("elevate2", 59, 0, root_);
    type_.turretKind[0] = 1;
    type_.elevationRate[0] = 2;
    v_.groupElevation[0] = 0.8f;
    frame(500);
    EXPECT_GT(position(a), 0);
    EXPECT_FLOAT_EQ(position(b), position(a));
}

// The pulse peaks at 1 when t equals the time constant and ends once below 0.001; a channel
// without a usable time constant is cleared, never NaN.
TEST_F(VisdamDofs, RecoilPulsesPeakAndEnd)
{
    const int32_t start = int32_t(gmlpFrameTime);
    v_.vis.recoilStart[0] = start;
    v_.vis.recoilTime[0] = 0.1f;
    v_.vis.recoilStart[1] = start;
    v_.vis.recoilTime[1] = 0;
    v_.vis.recoilStart[2] = start;
    v_.vis.recoilTime[2] = -1;
    v_.vis.recoilStart[3] = start;
    v_.vis.recoilTime[3] = NAN;
    struct Row {
        int ms;
        float want;
        bool running;
    } rows[] = {{0, 0, true}, {100, 1.0f, true}, {500, 0.0915782f, true}, {1023, 0.00100308f, true}, {1024, 0, false}};
    for (const Row& r : rows) {
        gmlpFrameTime = uint32_t(start + r.ms);
        visdamRecoilPulses(&v_);
        EXPECT_NEAR(v_.vis.recoilOutput[0], r.want, 1e-5) << r.ms;
        EXPECT_EQ(v_.vis.recoilStart[0] != 0, r.running) << r.ms;
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(v_.vis.recoilStart[k], 0) << k;
            EXPECT_EQ(v_.vis.recoilOutput[k], 0) << k;
        }
    }
    // The remote wheel update runs the pulses; the own vehicle's own update does.
    v_.vis.recoilStart[0] = int32_t(gmlpFrameTime);
    v_.vis.recoilTime[0] = 0.1f;
    gmlpFrameTime += 100;
    visdamWheelUpdate(&v_);
    EXPECT_NEAR(v_.vis.recoilOutput[0], 1.0f, 1e-5);
}

// Forward motion runs the wheels and treads forward, reversing runs them back; standing still
// keeps them; the wheel DOFs only move once the wheel update has run.
TEST_F(VisdamDofs, WheelsAndTreadsFollowTheDistanceBothWays)
{
    OBJECT* wheel = dof("wheel", 125, 3, root_);
    v_.objectData->dofRadii[3] = float(1 / 6.2831855);
    v_.objectData->dofRadii[4] = -1; // no wheel
    v_.velocity[1] = 2; // along the second axis of the identity orientation
    frame(100);
    EXPECT_FLOAT_EQ(position(wheel), 0) << "not before the wheel update";
    struct Row {
        double speed;
        float wheel, tread0, tread1;
    } rows[] = {
        {2, 0.2f, 0.2f, 0.2002f},
        {0, 0.2f, 0.2f, 0.2002f},
        {-3, 0.9f, 0.9f, 0.8999f},
    };
    for (const Row& r : rows) {
        v_.velocity[1] = r.speed;
        gmlpFrameTime += 100;
        visdamWheelUpdate(&v_);
        EXPECT_NEAR(v_.vis.wheelPhase[3], r.wheel, 1e-4) << r.speed;
        EXPECT_NEAR(v_.vis.treadOffset[0], r.tread0, 1e-4) << r.speed;
        EXPECT_NEAR(v_.vis.treadOffset[1], r.tread1, 1e-4) << r.speed;
        EXPECT_EQ(v_.vis.wheelPhase[4], 0);
        v_.stampTime = gmlpFrameTime;
    }
    EXPECT_EQ(v_.vis.wheelAnimation, 1);
    visdamUpdate(&v_);
    EXPECT_NE(position(wheel), 0);

    // Soldiers and records without a model are left alone.
    VehicleVisualState before = v_.vis;
    type_.Type = VEH_TYPE_PERSON;
    gmlpFrameTime += 100;
    visdamWheelUpdate(&v_);
    EXPECT_EQ(std::memcmp(&before, &v_.vis, sizeof before), 0);
}

TEST_F(VisdamDofs, ControlValuesComeFromTheMotion)
{
    struct Row {
        double vx, vy, vz, turn;
        float c1, c2, c3;
    } rows[] = {
        {0, 20, 0, 1.4137167, 1, 0, 0},         // full speed, full turn
        {0, 5, 0, 1.4137167, 0.0625f, 0, 0},     // (5 / 20)^2 scales below 10 m/s
        {0, 20, -4, 0, 0, 0.5f, 0},              // climbing
        {-2, 20, 0, -10, -1, 0, 0.75f},          // clamped turn, side slip
        {1, 0.0005, 1, 0.5, 0.0003537f, 0, 0},   // barely moving: no slip values
    };
    for (const Row& r : rows) {
        v_.velocity[0] = r.vx;
        v_.velocity[1] = r.vy;
        v_.velocity[2] = r.vz;
        v_.vis.turnValue = float(r.turn);
        visdamWheelUpdate(&v_);
        EXPECT_NEAR(v_.vis.control[0], r.c1, 1e-5) << r.vy;
        EXPECT_NEAR(v_.vis.control[1], r.c2, 1e-5) << r.vz;
        EXPECT_NEAR(v_.vis.control[2], r.c3, 1e-5) << r.vx;
    }
}

// The walk enters a child tree unless the node is a switched-off level (0x40002000 without
// 0x10080 in the second word) or closed (second word 0x40000 without 0x80).
TEST_F(VisdamDofs, TheTreeWalkSkipsSwitchedOffAndClosedBranches)
{
    struct Row {
        uint32_t flags, flags2;
        bool entered;
    } rows[] = {
        {0, 0, true},
        {0x40002000, 0, false},
        {0x40000000, 0, true},
        {0x40002000, 0x10000, true},
        {0x40002000, 0x80, true},
        {0, 0x40000, false},
        {0, 0x40080, true},
    };
    state(1, 1, 1, "gear", 0);
    visdamSetPartStateByName(&v_, "gear", 1);
    OBJECT* branch = node("branch", root_);
    OBJECT* gear = dof("gear", 48, 0, branch);
    OBJECT* sibling = dof("gear2", 48, 0, root_);
    for (const Row& r : rows) {
        branch->flags = r.flags | OBJECT_VISIBLE;
        branch->flags2 = r.flags2;
        gear->dof->position = -1;
        sibling->dof->position = -1;
        frame(16);
        EXPECT_EQ(gear->dof->position == 1.0f, r.entered) << std::hex << r.flags << " " << r.flags2;
        EXPECT_FLOAT_EQ(sibling->dof->position, 1.0f);
    }
    // The root itself is set when it is a DOF node.
    OBJECT* top = dof("top", 48, 0, nullptr);
    visdamDriveDofs(top, &v_.vis.published, &type_, &v_);
    EXPECT_FLOAT_EQ(top->dof->position, 1.0f);
}

} // namespace
