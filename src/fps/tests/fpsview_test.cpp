// The view model and its sway, the firepoint, grip hold, weapon values, the death view and the
// look details: smoothing, the jump gate, the deploy place and turn tests and the room to rise.
#include "fpsarms_fixture.h"

#include "fps/fpsweapon.h"

#include <gtest/gtest.h>

#include <cmath>

using fpsarms::Arms;
using Trace = std::vector<int>;

namespace {

// Keeps the two collision test hooks and clears the look state around each test, so a test may
// install its own hooks and leave them in place.
class View : public Arms {
protected:
    void SetUp() override
    {
        Arms::SetUp();
        fpFPSResetSway();
        fpFPSLook() = FPSLookState{};
        keptSegment = fpFPSSegmentTestHook();
        keptRay = fpFPSRayTestHook();
    }
    void TearDown() override
    {
        // Hooks and look state are global, so they are put back before the base class takes its
        // own things down.
        fpFPSSegmentTestHook() = keptSegment;
        fpFPSRayTestHook() = keptRay;
        fpFPSLook() = FPSLookState{};
        Arms::TearDown();
    }
    // A data file whose sway values are all set.
    void swayTuning()
    {
        // Pairs of tuning number and value, none of them zero, because with a file of zeros the
        // sway stays at zero and there would be nothing to compare.
        const struct {
            int n;
            double v;
        } values[] = {{46, 1},  {47, 1},  {48, 1},   {49, 1}, {50, 60}, {51, 180}, {52, 1},
                      {53, 2},  {54, 1},  {55, 3},   {56, 1}, {57, 4},  {58, 1},   {59, 0.8},
                      {60, 0.5}, {61, 0.5}, {62, 1.5}, {63, 3}, {64, 0.5}, {65, 200}, {66, 200},
                      {67, 5},  {135, 0.3}};
        for (const auto& v : values)
            setTuning(v.n, v.v);
    }
    FPSSegmentTestFn keptSegment = nullptr;
    FPSRayTestFn keptRay = nullptr;
};

TEST_F(View, GripFactorIsKeptFromTheFirstReadWhileHeld)
{
    const int32_t t0 = int32_t(gmlpFrameTime);
    // A release time of 0 means that the trigger is still held. The first read, after 1000 ms,
    // fixes the factor; 700 ms later a fresh reading would be higher, but the kept one is
    // returned.
    fpFPSSetFireTimes(t0, 0);
    gmlpFrameTime += 1000;
    EXPECT_FLOAT_EQ(fpFPSGetGripFactor(), 0.625f);
    gmlpFrameTime += 700;
    EXPECT_FLOAT_EQ(fpFPSGetGripFactor(), 0.625f) << "every read while held";
    // With a release time set, the factor grows from 0.25 to 1 over two seconds: 1000 ms gives
    // 0.25 + 0.75 * 1000 / 2000 = 0.625, and anything past 2000 ms stays at 1.
    const struct {
        int heldMs;
        float factor;
    } rows[] = {{0, 0.25f}, {1000, 0.625f}, {2000, 1.0f}, {5000, 1.0f}};
    for (const auto& r : rows) {
        fpFPSSetFireTimes(t0, t0 + r.heldMs);
        EXPECT_FLOAT_EQ(fpFPSGetGripFactor(), r.factor) << r.heldMs;
    }
}

TEST_F(View, TheWeaponsCodeGetsTheGripAndTheAmmunitionSlotInUse)
{
    const int32_t t0 = int32_t(gmlpFrameTime);
    fpFPSSetFireTimes(t0, t0 + 1000);
    EXPECT_FLOAT_EQ(fpFPSGetAimSettle(), 0.625f) << "the throw's strength is the grip";
    fpFPSSetFireTimes(t0, t0 + 3000);
    EXPECT_FLOAT_EQ(fpFPSGetAimSettle(), 1.0f);
    // A value set here takes the place of the computed one. It must be reset afterwards, or the
    // later calls would go on returning the fixed answer.
    fpsWeaponStandIn().aimSettle = 0.5f;
    EXPECT_FLOAT_EQ(fpFPSGetAimSettle(), 0.5f) << "a test's fixed answer";
    fpsWeaponStandIn() = FpsWeaponStandIn{};

    VehicleWeaponSlot group{};
    st().weaponGroup = &group;
    for (int slot : {0, 2, 3}) {
        group.currentBelt = uint16_t(slot);
        EXPECT_EQ(fpFPSGetAmmoChoice(1), slot);
        EXPECT_EQ(fpFPSGetAmmoChoice(0), slot);
    }
    // A machine gun's belt with a second type: every third round is of it, for a shot only.
    hold(0, MG34, FPS_WEAPONTYPE_LMG, 50);
    // Set again after hold(), so that the group changed below is the one the choice reads.
    st().weaponGroup = &group;
    group.currentBelt = 0;
    group.beltLength[1] = 1;
    // Nine rounds left is a multiple of three, so this shot takes the second type, while the
    // question that is not for a shot still gets the current belt, 0.
    group.rounds[0] = 9;
    EXPECT_EQ(fpFPSGetAmmoChoice(1), 1);
    EXPECT_EQ(fpFPSGetAmmoChoice(0), 0);
    // Without a weapon group there is no belt to read, and the choice falls back to 0.
    st().weaponGroup = nullptr;
    EXPECT_EQ(fpFPSGetAmmoChoice(1), 0);
    fpsWeaponStandIn().ammoChoice = 3;
    EXPECT_EQ(fpFPSGetAmmoChoice(1), 3);
    fpsWeaponStandIn() = FpsWeaponStandIn{};
}

TEST_F(View, TwoSwayEvaluationsInOneMillisecondAgree)
{
    swayTuning();
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    st().stateFlags |= FPS_STATE_AIM;
    vel()[0] = 2;
    float x[2], z[2], yaw[2], pitch[2];
    for (int k = 0; k < 50; ++k) {
        // The clock moves between the pairs but not within one, so the second call must find no
        // time passed and leave the sway state as it was. Otherwise the result would depend on how
        // often the view is asked for in a frame.
        gmlpFrameTime += 37;
        fpFPSComputeSway(&x[0], &z[0], &yaw[0], &pitch[0]);
        fpFPSComputeSway(&x[1], &z[1], &yaw[1], &pitch[1]);
        EXPECT_EQ(x[0], x[1]);
        EXPECT_EQ(z[0], z[1]);
        EXPECT_EQ(yaw[0], yaw[1]);
        EXPECT_EQ(pitch[0], pitch[1]);
        EXPECT_LE(std::fabs(yaw[0]), 5.0f);
        EXPECT_LE(std::fabs(pitch[0]), 5.0f);
    }
    EXPECT_NE(x[0], 0.0f) << "the sway moves";
    // Steady: nothing.
    st().stateFlags |= FPS_STATE_STEADY;
    // The clock moves on so that the zeros come from the steady flag and not from a repeat within
    // the same millisecond.
    gmlpFrameTime += 10;
    EXPECT_EQ(fpFPSComputeSway(&x[0], &z[0], &yaw[0], &pitch[0]), 0.0f);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(z[0], 0.0f);
}

TEST_F(View, TheSwayOfADataFileOfZerosStaysZeroAndFinite)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    vel()[0] = 3;
    // Standing, standing aimed and prone aimed are each run for three seconds while he has a
    // velocity, so zero limits and zero periods are met in every stance without a NaN.
    for (uint32_t flags : {uint32_t(FPS_STATE_STAND), uint32_t(FPS_STATE_STAND | FPS_STATE_AIM),
                           uint32_t(FPS_STATE_PRONE | FPS_STATE_AIM)}) {
        st().stateFlags = flags | FPS_STATE_STILL;
        for (int k = 0; k < 30; ++k) {
            gmlpFrameTime += 100;
            float x, z, yaw, pitch;
            fpFPSComputeSway(&x, &z, &yaw, &pitch);
            EXPECT_EQ(x, 0.0f);
            EXPECT_EQ(z, 0.0f);
            EXPECT_EQ(yaw, 0.0f);
            EXPECT_EQ(pitch, 0.0f);
        }
    }
    // And no NaN reaches the firepoint or the readouts.
    float m[16];
    ASSERT_TRUE(fpFPSGetFirePointMatrix(nullptr, m, false));
    for (float v : m)
        EXPECT_TRUE(std::isfinite(v));
    fpFPSDeployedTraverse(3);
    fpFPSDeployedElevate(2);
    // The readout is taken against a pitch limit, which is 0 with this data. It must come out as
    // 0, not as the result of a division by zero.
    fpFPSPitchReadout(model.get(), 0, 0);
    EXPECT_TRUE(std::isfinite(soldier.aimValues[0]));
    EXPECT_TRUE(std::isfinite(soldier.mountedAim[0]) && std::isfinite(soldier.mountedAim[1]));
    EXPECT_EQ(soldier.aimValues[0], 0.0f) << "a pitch limit of 0 gives readout 0";
}

TEST_F(View, TheFirepointLeavesFromTheWeaponsBoneElseFromItsOffsets)
{
    FPSWeaponData* w = hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    st().eyeOffset = -0.2f;
    float m[16];
    ASSERT_TRUE(fpFPSGetFirePointMatrix(nullptr, m, false));
    EXPECT_FLOAT_EQ(m[13], 0.6f) << "the firepoint bone";
    // With the bone gone the matrix is built from the three offsets: sideways 0.1, forward 0.8,
    // and a height of 1.7 - 0.2 - 0.05 = 1.45 from the eye height, the eye offset and the vertical
    // offset.
    fpsarms::recorder().bone = false;
    w->firepointZDistance = 0.8f;
    w->firepointHorizOffset = 0.1f;
    w->firepointVertOffset = -0.05f;
    ASSERT_TRUE(fpFPSComputeWeaponMatrices(m));
    EXPECT_FLOAT_EQ(m[12], 0.1f);
    EXPECT_FLOAT_EQ(m[13], 0.8f);
    EXPECT_FLOAT_EQ(m[14], 1.7f - 0.2f - 0.05f);
    // Looking up turns the direction (row 1) upward.
    st().aimPitch = 30;
    ASSERT_TRUE(fpFPSComputeWeaponMatrices(m));
    EXPECT_NEAR(m[6], std::sin(30 * 3.14159265 / 180), 1e-5);
    // A knife does not use the rifle's offsets: its point lies 0.1 below the eye, at 1.7 - 0.2 -
    // 0.1 = 1.4.
    hold(1, KNIFE_AXIS, FPS_WEAPONTYPE_KNIFE, 1);
    ASSERT_TRUE(fpFPSComputeWeaponMatrices(m));
    EXPECT_FLOAT_EQ(m[14], 1.7f - 0.2f - 0.1f);
}

TEST_F(View, TheRotationAxesFollowTheirTable)
{
    float m[16];
    // The signs tell the three axes apart. Axis 2 at 90 degrees puts +1 in m[4] and -1 in m[1];
    // axes 0 and 1 at 30 degrees put +0.5 in m[9] and m[8], and -0.5 in m[6] and m[2].
    matRotationAxisDeg4x4f(2, 90, m);
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[4], 1, 1e-6);
    EXPECT_NEAR(m[1], -1, 1e-6);
    matRotationAxisDeg4x4f(0, 30, m);
    EXPECT_NEAR(m[9], 0.5, 1e-6);
    EXPECT_NEAR(m[6], -0.5, 1e-6);
    matRotationAxisDeg4x4f(1, 30, m);
    EXPECT_NEAR(m[8], 0.5, 1e-6);
    EXPECT_NEAR(m[2], -0.5, 1e-6);
    m[3] = 42;
    matRotationAxisDeg4x4f(3, 10, m);
    EXPECT_EQ(m[3], 42) << "another axis leaves the matrix";
}

TEST_F(View, WeaponValuesOfTheHighlightedRow)
{
    // Three rounds are loaded out of 23 in all, which leaves 20 spare. The clip count rounds up:
    // (20 + 5 - 1) / 5 is 4 in whole numbers, and a single round more would make it 5.
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 3, 23);
    magazine.clipSize = 5;
    float v = 0;
    EXPECT_EQ(fpFPSGetWeaponValue(0, &v), 1);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(fpFPSGetWeaponValue(1, &v), 1);
    EXPECT_EQ(v, float((23 - 3 + 5 - 1) / 5));
    EXPECT_EQ(fpFPSGetWeaponValue(2, &v), 1);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(fpFPSGetWeaponValue(99, &v), 0);
    carry(9, BINOCS, FPS_WEAPONTYPE_ITEM, 0);
    st().selectedSlot = 9;
    // Cleared so that the -1 for an item without ammunition is seen to come from the call.
    v = 0;
    EXPECT_EQ(fpFPSGetWeaponValue(0, &v), 1);
    EXPECT_EQ(v, -1);
    st().weaponGroup = nullptr;
    EXPECT_EQ(fpFPSGetWeaponValue(0, &v), 0);
    // A refused query leaves the caller's value alone: this -1 is still the one written by the
    // call before.
    EXPECT_EQ(v, -1);
}

TEST_F(View, LookValuesNeverExceedSixNorCrossZeroInOneStep)
{
    for (bool sight : {false, true}) {
        st().controlFlags = sight ? uint32_t(FPS_CONTROL_GUNSIGHT) : 0u;
        // With the gunsight up, both the largest look value and the largest change in a step are a
        // tenth of the normal ones: 0.6 instead of 6, and 0.3 instead of 3.
        const double top = sight ? 0.6 : 6.0;
        fpFPSSetLook(0, 1, 0);
        fpFPSLook() = FPSLookState{};
        double previous = 0;
        for (int k = 0; k < 200; ++k) {
            // Large inputs one way, then the other, then none.
            const double input = k < 60 ? 50 : k < 120 ? -50 : 0;
            fpFPSSetLook(0, 0, input);
            fpFPSSmoothLook(0.05);
            const double o = fpFPSGetLook(0, 1);
            EXPECT_LE(std::fabs(o), top + 1e-12) << k;
            // When the input reverses, the value has to stop at zero for at least one step before
            // it takes the other sign.
            EXPECT_FALSE((previous > 0 && o < 0) || (previous < 0 && o > 0)) << "crossed zero at " << k;
            EXPECT_LE(std::fabs(o - previous), 3 * (sight ? 0.1 : 1) + 1e-12) << k;
            previous = o;
        }
        EXPECT_NEAR(previous, 0.0, 1e-9) << "no input: back toward rest";
    }
}

TEST_F(View, FiveJumpsInASecondRefuseUntilASecondPasses)
{
    Trace answers;
    // The six tries come at 0, 150, 300, 450, 600 and 750 ms. The fifth is already refused, so
    // four pass within the second.
    for (int k = 0; k < 6; ++k) {
        answers.push_back(fpFPSJumpGate());
        gmlpFrameTime += 150;
    }
    EXPECT_EQ(answers, (Trace{1, 1, 1, 1, 0, 0}));
    gmlpFrameTime += 1100;
    EXPECT_TRUE(fpFPSJumpGate());
    // Super-float: always refused.
    type.Type = VEH_TYPE_FLOATER;
    // Five seconds clear the jump count, so this refusal comes from the vehicle type alone.
    gmlpFrameTime += 5000;
    EXPECT_FALSE(fpFPSJumpGate());
    type.Type = VEH_TYPE_PERSON;
}

TEST_F(View, DeployingIsRefusedAt26DegreesUpAndPlacedAt24)
{
    hold(0, BREN, FPS_WEAPONTYPE_LMG, 30);
    // A wall ledge: the line of fire is clear, the rest surface 0.4 m lower is hit.
    fpFPSSegmentTestHook() = [](const double a[3], const double b[3]) {
        // A segment counts as hit only if both its ends lie below 1.3. The higher line of fire
        // passes and the rest surface is found, which is what deploying needs.
        return a[2] < 1.3 && b[2] < 1.3;
    };
    pos()[2] = 0;
    st().aimPitch = 26;
    EXPECT_FALSE(fpFPSCanDeployHere(0));
    st().aimPitch = 24;
    EXPECT_TRUE(fpFPSCanDeployHere(0));
    // The same angle downward is accepted too, so looking down by 24 degrees is also within the
    // limits.
    st().aimPitch = -24;
    EXPECT_TRUE(fpFPSCanDeployHere(0));
    // Something in the line of fire refuses.
    fpFPSSegmentTestHook() = [](const double[3], const double[3]) { return true; };
    EXPECT_FALSE(fpFPSCanDeployHere(0));
}

TEST_F(View, TurningPastTheArcIsStoppedButTurningBackIsAllowed)
{
    hold(0, BREN, FPS_WEAPONTYPE_LMG, 30);
    FPSLookState& L = fpFPSLook();
    L.deployArcMin = -0.5;
    L.deployArcMax = 0.5;
    auto at = [&](double heading) { fpFPSSetOwnHeading(model.get(), heading); };
    // The body heading as the tests measure it: find the headings giving arc angles 0.7 and 0.
    at(0);
    EXPECT_TRUE(fpFPSCanDeployHere(-1));
    EXPECT_TRUE(fpFPSCanDeployHere(1));
    // Past the maximum: turning further one way is refused, back the other way allowed.
    bool refused = false, back = false;
    // Sweeps nearly the full circle so that the test need not know how a heading maps to an angle
    // in the arc. Inside the arc both directions agree; a heading where they differ lies outside
    // it.
    for (double h = -3.1; h < 3.1; h += 0.05) {
        at(h);
        const bool left = fpFPSCanDeployHere(-1), right = fpFPSCanDeployHere(1);
        if (left != right) {
            refused = true;
            back = back || left || right;
        }
    }
    EXPECT_TRUE(refused) << "outside the arc one direction is refused";
    EXPECT_TRUE(back) << "and the other allowed";
}

TEST_F(View, AProneSoldierRisesOnlyWithTwoMetresFreeAbove)
{
    // Static because the ray hook captures nothing and has to reach both from outside the test's
    // frame.
    static double lastDirection[3];
    static bool blocked;
    fpFPSRayTestHook() = [](const double[3], const double d[3], double length, uint32_t) {
        std::copy(d, d + 3, lastDirection);
        // Only a ray of at least 2 can be blocked, so a shorter probe would wrongly report room
        // and fail the first pass of the loop.
        return blocked && length >= 2;
    };
    st().stateFlags = FPS_STATE_PRONE | FPS_STATE_STILL;
    for (bool b : {true, false}) {
        blocked = b;
        gmlpFrameTime += 2000; // no jump counting
        EXPECT_EQ(fpFPSRoomToRise(), !b);
        EXPECT_DOUBLE_EQ(lastDirection[2], 1.0) << "straight up when still";
    }
    // Standing at a walk needs no ray.
    st().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL;
    blocked = true;
    gmlpFrameTime += 2000;
    // The hook would still report a blocked ray, so the true answer shows that a standing
    // soldier's rise does not depend on it.
    EXPECT_TRUE(fpFPSRoomToRise());
}

TEST_F(View, TheViewModelSitsAtTheEyeTurnedByTheLook)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    // Steady switches the sway off, so the matrix holds just the eye height, 1.7 - 0.5 = 1.2, and
    // the tilt of 10 degrees.
    st().stateFlags |= FPS_STATE_STEADY;
    st().eyeOffset = -0.5f;
    st().aimPitch = 10;
    fpFPSPlaceViewModel();
    ASSERT_TRUE(skeleton.finalTransform);
    EXPECT_FLOAT_EQ(skeleton.finalTransform[14], 1.2f);
    EXPECT_NEAR(skeleton.finalTransform[6], std::sin(10 * 3.14159265 / 180), 1e-5) << "forward tilts up";
    // The death view lands on its targets and stays within half a metre sideways.
    st().stateFlags |= FPS_STATE_DEAD;
    setTuning(25, 2);
    float m[16];
    // A hundred steps of 0.1 make ten seconds, enough for the death view to reach its target of 16
    // exactly and stay there. The height remains at the eye's 1.2.
    for (int k = 0; k < 100; ++k)
        fpFPSDeathView(0.1, m);
    EXPECT_FLOAT_EQ(st().deathB, 16.0f);
    EXPECT_LE(std::fabs(m[12]), 0.5f);
    EXPECT_LE(std::fabs(m[13]), 0.5f);
    EXPECT_FLOAT_EQ(m[14], 1.2f);
}

} // namespace
