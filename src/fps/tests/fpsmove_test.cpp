// The movement step's speeds, water and stamina rules, the velocity query and the fatigue rate.
#include "fps_fixture.h"
#include "../../../tests/fakes/weap_shapes.h"

#include "character/fpweapon.h"
#include "core/dbg.h"
#include "fps/fpsanimkey.h"
#include "hud/pers.h"
#include "input/imapfn.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"
#include "world/trncd.h"

#include <string>
#include <vector>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using fpsfix::kSpeeds;
using fpsfix::Soldier;

// Each test writes the soldier's state by hand through s(), runs a tick or more and reads the
// result back from the same state, so a row must reset every field that the previous row's tick
// may have changed.
class Move : public Soldier {
protected:
    // A tick is 0.02 s. Rates per second therefore act in fiftieths: an acceleration of 10 adds
    // 0.2 to a speed each tick.
    void step(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            fpFPSStepMovement(model.get(), 0.02);
    }
    FPSState& s() { return fpFPSGetState(); }
};

TEST_F(Move, SprintInWaterDeeperThan30CentimetresIsNormalForwardSpeed)
{
    // The limit itself still sprints: 0.31 m drops to the trot speed, while exactly 0.3 m and dry
    // ground keep the sprint speed.
    const struct {
        float depth;
        double speed;
    } rows[] = {{0.31f, kSpeeds[FPS_SPEED_TROT]}, {0.3f, kSpeeds[FPS_SPEED_SPRINT]}, {0, kSpeeds[FPS_SPEED_SPRINT]}};
    for (const auto& r : rows) {
        s().stateFlags = FPS_STATE_STAND | FPS_STATE_FORWARD;
        // The sprint is asked for in the control flags only. The state flags carry just standing
        // and forward, so the step has to combine the two sets to choose the speed.
        s().controlFlags = FPS_CONTROL_SPRINT | FPS_CONTROL_FORWARD;
        s().wadingDepth = r.depth;
        s().forwardSpeed = 0;
        step();
        EXPECT_FLOAT_EQ(s().forwardSpeed, float(r.speed)) << r.depth;
    }
}

TEST_F(Move, DeepWaterStandsACrouchedSoldierAndRaisesAProneOne)
{
    s().stateFlags = FPS_STATE_CROUCH | FPS_STATE_STILL;
    s().controlFlags = FPS_CONTROL_CROUCH;
    // Pose numbers run 0 standing, 1 crouched, 2 prone. Target and current pose are set equal so
    // that no posture change is under way when the tick starts.
    s().poseTarget = s().poseNow = 1;
    s().poseBits = FPS_STATE_CROUCH;
    s().wadingDepth = 0.95f;
    step();
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_CROUCH);
    // The step only takes the crouch control away. Applying the controls and then running the
    // posture step turns that into a new pose target and the stand flag, so the order of these
    // calls matters.
    fpFPSApplyControls();
    fpFPSPostureStep(); // the weapon state pass's posture change
    EXPECT_EQ(s().poseTarget, 0);
    EXPECT_TRUE(s().stateFlags & FPS_STATE_STAND);
    // At 0.9 m the crouch stays.
    s().stateFlags = FPS_STATE_CROUCH | FPS_STATE_STILL;
    // The first half cleared this control, so it has to be set again, or the check below would
    // fail whatever the depth.
    s().controlFlags = FPS_CONTROL_CROUCH;
    s().wadingDepth = 0.9f;
    step();
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_CROUCH);
    // Prone rises past 0.1 m, not at it.
    for (float depth : {0.1f, 0.11f}) {
        s().stateFlags = FPS_STATE_PRONE | FPS_STATE_STILL;
        s().controlFlags = FPS_CONTROL_PRONE;
        s().poseTarget = s().poseNow = 2;
        s().wadingDepth = depth;
        step();
        // The depth comes from the same float literal as the comparison, so 0.1f counts as exactly
        // at the limit and keeps the control, while 0.11f clears it.
        EXPECT_EQ((s().controlFlags & FPS_CONTROL_PRONE) != 0, depth <= 0.1f) << depth;
    }
}

TEST_F(Move, DiagonalSpeedNeverExceedsTheStrafeSpeedPureForwardIsNotClamped)
{
    // On a diagonal both parts are divided by the square root of 2, which keeps the combined
    // length at the pace: 4 gives about 2.83 each way, and 1.8 backward gives about 1.27 each way.
    // Both strafe keys together stop the forward motion as well. Aiming stops a prone strafe but
    // leaves a crouched one at 1.
    const struct {
        uint32_t flags;
        double forward, strafe;
    } rows[] = {
        {FPS_STATE_STAND | FPS_STATE_FORWARD | FPS_STATE_STRAFE_RIGHT, 4 / std::sqrt(2.0), 4 / std::sqrt(2.0)},
        {FPS_STATE_STAND | FPS_STATE_FORWARD, 4, 0},
        {FPS_STATE_STAND | FPS_STATE_STILL | FPS_STATE_STRAFE_LEFT, 0, -2.5},
        {FPS_STATE_STAND | FPS_STATE_BACKWARD | FPS_STATE_STRAFE_LEFT, -1.8 / std::sqrt(2.0), -1.8 / std::sqrt(2.0)},
        {FPS_STATE_CROUCH | FPS_STATE_FORWARD, 1.5, 0},
        {FPS_STATE_PRONE | FPS_STATE_BACKWARD, -0.5, 0},
        {FPS_STATE_STAND | FPS_STATE_FORWARD | FPS_STATE_AIM, 1, 0},
        {FPS_STATE_STAND | FPS_STATE_FAST | FPS_STATE_AIM | FPS_STATE_STRAFE_RIGHT, 0, 0},
        {FPS_STATE_STAND | FPS_STATE_FORWARD | FPS_STATE_STRAFE_LEFT | FPS_STATE_STRAFE_RIGHT, 0, 0},
        {FPS_STATE_STAND | FPS_STATE_FORWARD | FPS_STATE_WALKING, 1.5, 0},
        {FPS_STATE_CROUCH | FPS_STATE_STILL | FPS_STATE_STRAFE_RIGHT, 0, 1},
        {FPS_STATE_PRONE | FPS_STATE_STILL | FPS_STATE_STRAFE_RIGHT, 0, 0.5},
        {FPS_STATE_CROUCH | FPS_STATE_STILL | FPS_STATE_STRAFE_RIGHT | FPS_STATE_AIM, 0, 1},
        {FPS_STATE_PRONE | FPS_STATE_STILL | FPS_STATE_STRAFE_RIGHT | FPS_STATE_AIM, 0, 0},
        {FPS_STATE_CROUCH | FPS_STATE_FAST, 4, 0},
    };
    for (const auto& r : rows) {
        s().stateFlags = r.flags;
        // Speeds carry over from tick to tick, so each row starts from rest and can't pass on what
        // the row before it reached.
        s().forwardSpeed = s().strafeSpeed = 0;
        step(3);
        EXPECT_NEAR(s().forwardSpeed, r.forward, 1e-5) << std::hex << r.flags;
        EXPECT_NEAR(s().strafeSpeed, r.strafe, 1e-5) << std::hex << r.flags;
    }
}

TEST_F(Move, StaminaBelowTheRowsMinimumHalvesBothSpeedsStandingForwardNever)
{
    // These are the stamina minimums for the two rows that are expected to slow down. The stamina
    // of 0.3 set up below lies under both.
    setTuning(137, 0.5); // crouch
    setTuning(140, 0.5); // backward
    persResetCrewConditions();
    // The damage is the wanted fatigue divided by the fatigue that one point adds: 0.7 / 0.0122222
    // is about 57.3 points.
    persApplyDamage(0.7 / (0.0022222 + 0.01), 0, 3, true); // legs, wound-free: fatigue 0.7, stamina 0.3
    // Crouched forward falls from 1.5 to 0.75 and backward from 1.8 to 0.9. Standing forward keeps
    // its full 4 at the same stamina.
    const struct {
        uint32_t flags;
        double forward;
    } rows[] = {{FPS_STATE_CROUCH | FPS_STATE_FORWARD, 0.75},
                {FPS_STATE_STAND | FPS_STATE_BACKWARD, -0.9},
                {FPS_STATE_STAND | FPS_STATE_FORWARD, 4}};
    for (const auto& r : rows) {
        s().stateFlags = r.flags;
        s().forwardSpeed = 0;
        step(2);
        EXPECT_NEAR(s().forwardSpeed, r.forward, 1e-5) << std::hex << r.flags;
    }
}

TEST_F(Move, APostureChangeHalvesForwardAccelerationNotDeceleration)
{
    // At 10 per second squared a 0.02 s tick changes the speed by 0.2. The first tick runs with
    // target and current pose apart and gains only 0.1, the second has them equal and gains 0.2,
    // which makes 0.3.
    setTuning(113, 10);
    s().stateFlags = FPS_STATE_STAND | FPS_STATE_FORWARD;
    s().poseTarget = 1;
    s().poseNow = 0;
    step();
    EXPECT_NEAR(s().forwardSpeed, 0.1, 1e-6);
    s().poseTarget = 0;
    step();
    EXPECT_NEAR(s().forwardSpeed, 0.3, 1e-6);
    // The pose target is moved away again, yet braking takes off the full 0.2, from 0.3 to 0.1.
    s().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL;
    s().poseTarget = 1;
    step();
    EXPECT_NEAR(s().forwardSpeed, 0.1, 1e-6);
}

TEST_F(Move, TheParachuteVelocityEndsAtTheDescentTimeThenOnlyTheDrift)
{
    // With a descent time of 5 s, the velocity at 2.5 s is half the launch velocity. The
    // horizontal part (30, 40) has length 50 and becomes 25 along y, the soldier's heading, not
    // along the launch direction. The vertical part goes from -10 to -5.
    setTuning(111, 5);
    const double launch[3] = {30, 40, -10};
    fpFPSSetLaunchVelocity(launch);
    s().parachuteKit = true;
    s().riding = true;
    FPSUnitState* u = fpFPSOwnUnit();
    u->unitFlags |= FPS_UNIT_FALLING;
    // The fall is timed from this stamp on the 10 ms clock, so moving the clock by 250 makes the
    // soldier 2.5 s older in the air.
    u->fallStartTime = int32_t(gmlpTick10ms);
    double v[3];
    gmlpTick10ms += 250; // 2.5 s
    fpFPSGetVelocity(v);
    EXPECT_NEAR(v[0], 0, 1e-9);
    EXPECT_NEAR(v[1], 25, 1e-9);
    EXPECT_NEAR(v[2], -5, 1e-9);
    gmlpTick10ms += 250; // 5 s: the descent ends
    // The drift is random. The fixed seed makes a run repeatable, and the checks below only bound
    // each part to 0 to 5 instead of naming a value.
    std::srand(7);
    fpFPSGetVelocity(v);
    EXPECT_GT(v[0] + v[1], 0) << "the drift starts at the descent time";
    EXPECT_EQ(v[2], 0);
    EXPECT_GE(v[0], 0);
    EXPECT_LE(v[0], 5);
    EXPECT_LE(v[1], 5);
    // Every parachute velocity is logged.
    dbgSetCategories(DBG_FPS, true);
    // The capture has to begin before the query, because the log line is written to stderr during
    // the call.
    testing::internal::CaptureStderr();
    fpFPSGetVelocity(v);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Fall time 5.000000"), std::string::npos);
    // A descent time of 0 is no descent: the ordinary velocity.
    setTuning(111, 0);
    // The unit is still marked as falling here, so the forward speed of 2 showing up along y
    // proves that the zero descent time alone ends the parachute case.
    s().forwardSpeed = 2;
    fpFPSGetVelocity(v);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(fpFPSGetDescentSpeed(), 0);
}

TEST_F(Move, FatigueRatesWithoutASpeedTableAreZeroNotNaN)
{
    // Zeroes tuning values 30 to 39, the speed table. A rate scaled by pace over a table speed
    // would now divide by zero and give infinity or NaN, which the comparisons with 0 below would
    // catch.
    for (int i = 0; i < 10; ++i)
        setTuning(30 + i, 0);
    setTuning(133, 2);
    setTuning(131, 2);
    // The start value of -1 is not an expected rate, so a call that reports success without
    // writing its result would show. A tick of zero length and a missing result pointer are both
    // refused with false.
    double rate = -1;
    EXPECT_FALSE(fpFPSGetFatigueRate(0, &rate));
    EXPECT_FALSE(fpFPSGetFatigueRate(0.02, nullptr));
    for (uint32_t posture : {uint32_t(FPS_STATE_PRONE), uint32_t(FPS_STATE_CROUCH), uint32_t(FPS_STATE_STAND | FPS_STATE_SWIMMING)}) {
        s().stateFlags = posture;
        s().forwardSpeed = 1;
        ASSERT_TRUE(fpFPSGetFatigueRate(0.02, &rate));
        EXPECT_EQ(rate, 0) << posture;
    }
    s().stateFlags = FPS_STATE_STAND;
    s().forwardSpeed = -1;
    ASSERT_TRUE(fpFPSGetFatigueRate(0.02, &rate));
    EXPECT_EQ(rate, 0);
}

TEST_F(Move, TurningKeysTurnAtTheTurnRate)
{
    // At 90 degrees a second, half a second to the right gives +45 degrees. A full second to the
    // left then takes off 90 and ends at -45. Right is the positive direction.
    setTuning(43, 90);
    s().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL | FPS_STATE_TURN_RIGHT;
    fpFPSStepMovement(model.get(), 0.5);
    EXPECT_NEAR(fpFPSOwnHeading(model.get()), 3.14159265358979 / 4, 1e-9);
    s().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL | FPS_STATE_TURN_LEFT;
    fpFPSStepMovement(model.get(), 1);
    EXPECT_NEAR(fpFPSOwnHeading(model.get()), -3.14159265358979 / 4, 1e-9);
}

TEST_F(Move, VectorsTurnByTheHeading)
{
    // A quarter turn maps (x, y) to (-y, x), so (1, 2) becomes (-2, 1). The height is left as it
    // is.
    fpFPSSetOwnHeading(model.get(), 3.14159265358979 / 2);
    double v[3] = {1, 2, 3};
    fpFPSRotateByHeading(v);
    EXPECT_NEAR(v[0], -2, 1e-12);
    EXPECT_NEAR(v[1], 1, 1e-12);
    EXPECT_EQ(v[2], 3);
}

// The kept values are exactly std::sin's and std::cos's whichever angles come in turn: three
// taking turns over the two kept, one asked again at once, and the zeros told apart by sign.
TEST_F(Move, KeptSinesAndCosinesAreTheLibrarysForEveryAngleInTurn)
{
    const double angles[] = {0.3, -2.5, 0.3, 0.3, 1e-300, -2.5, 0.0, -0.0, 0.7, 0.3, 0.7, -0.0, 0.0, 1e6};
    // The second round begins with whatever the first one left in the two kept slots, so the same
    // angles are also met from a different starting point.
    for (int round = 0; round < 2; ++round)
        for (double a : angles) {
            double s = 0, c = 0;
            fpFPSSinCos(a, &s, &c);
            const double want[2] = {std::sin(a), std::cos(a)}, got[2] = {s, c};
            // Compares bytes, not values, because 0.0 == -0.0 holds for doubles and would hide a
            // sine of the wrong sign.
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << a;
        }
    // Headings turned through the kept values land where the library's sines put them.
    for (double h : {0.1, 2.0, 0.1, -1.0}) {
        fpFPSSetOwnHeading(model.get(), h);
        double v[3] = {1, 2, 3};
        fpFPSRotateByHeading(v);
        // The expected vector is built from the heading as it is stored, not from h, so only the
        // rotation is being checked.
        const double k = fpFPSOwnHeading(model.get());
        EXPECT_DOUBLE_EQ(v[0], std::cos(k) - 2 * std::sin(k)) << h;
        EXPECT_DOUBLE_EQ(v[1], std::sin(k) + 2 * std::cos(k)) << h;
    }
}

TEST_F(Move, TheEyeMatrixIsARotationAtTheEyeHeight)
{
    s().aimPitch = 30;
    s().eyeOffset = -0.5f;
    float m[16];
    fpFPSUpdateView(m);
    EXPECT_EQ(std::memcmp(m, s().viewMatrix, sizeof m), 0);
    // The standing eye height of 1.7 plus the offset of -0.5 gives 1.2.
    EXPECT_FLOAT_EQ(m[13], 1.2f);
    // Orthonormal rows, whatever the pitch.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double dot = 0;
            // The matrix has four floats to a row. Only the first three of each are multiplied,
            // which leaves the translation in the last row out of the check.
            for (int k = 0; k < 3; ++k)
                dot += double(m[r * 4 + k]) * m[c * 4 + k];
            EXPECT_NEAR(dot, r == c ? 1 : 0, 1e-6) << r << c;
        }
    // A pitch of 30 degrees gives -0.5 here and +0.5 once seated. The stored pitch itself is the
    // same in both cases.
    EXPECT_NEAR(m[9], -std::sin(30 * 3.14159265358979 / 180), 1e-6) << "the forward row follows the pitch";
    // Seated, the pitch turns the other way.
    s().stateFlags |= FPS_STATE_SEATED;
    fpFPSUpdateView(m);
    EXPECT_NEAR(m[9], std::sin(30 * 3.14159265358979 / 180), 1e-6);
}

// The view update runs the look smoothing with its own step: the raw input is taken and the
// smoothed value moves toward it.
TEST_F(Move, TheViewUpdateSmoothsTheLookInput)
{
    // The frame clock is a global shared with other code, so the test puts its old value back at
    // the end.
    const uint32_t saved = gmlpFrameTime;
    gmlpFrameTime = 20000;
    // Places the last update 50 ms before the frame time, which gives the smoothing a real step to
    // work with.
    s().lastViewUpdate = 19950;
    fpFPSSetLook(0, 1, 0);
    fpFPSAddLook(0, 5, 0);
    float m[16];
    fpFPSUpdateView(m);
    // Taking a look input returns it and empties it, so 0 here means that the update had already
    // consumed the 5.
    EXPECT_EQ(fpFPSTakeLook(0, 0), 0) << "the raw input was used";
    EXPECT_GT(fpFPSGetLook(0, 1), 0);
    EXPECT_LE(fpFPSGetLook(0, 1), 3) << "one step at most";
    gmlpFrameTime = saved;
}

// The look offsets jump to their target on the first update (no step yet) and approach it at
// the look rates after that.
TEST_F(Move, LookOffsetsJumpFirstThenApproach)
{
    // The return speed is the gain times the remaining angle, 2 x 30 = 60 degrees a second, well
    // above the minimum of 10. A 50 ms step therefore moves the offset by 3, from -30 to -27.
    setTuning(23, 30);  // look angle
    setTuning(24, 10);  // minimum look speed
    setTuning(25, 2);   // gain
    const uint32_t saved = gmlpFrameTime;
    gmlpFrameTime = 30000;
    // A last update of 0 marks that no view update has happened yet.
    s().lastViewUpdate = 0;
    s().stateFlags |= FPS_STATE_LOOK_LEFT;
    float m[16];
    fpFPSUpdateView(m);
    EXPECT_DOUBLE_EQ(s().lookYaw, -30) << "the first update has no step: at the target";
    s().stateFlags &= ~FPS_STATE_LOOK_LEFT;
    gmlpFrameTime += 50;
    fpFPSUpdateView(m);
    EXPECT_NEAR(s().lookYaw, -30 + 60 * 0.05, 1e-4) << "back toward 0 at gain x angle, 60 degrees a second";
    gmlpFrameTime = saved;
}

TEST_F(Move, NonFiniteTuningValuesCountAsZero)
{
    // Value 32 is the standing forward speed in this setup. If the NaN got through, the comparison
    // below would fail, since NaN equals nothing.
    setTuning(32, std::nan(""));
    s().stateFlags = FPS_STATE_STAND | FPS_STATE_FORWARD;
    step(3);
    EXPECT_EQ(s().forwardSpeed, 0.0f);
}

TEST_F(Move, DeepWaterSwimsUnlessSeatedAndAProneSwimmerStands)
{
    fpFPSUpdateSwimState(model.get(), true);
    EXPECT_TRUE(s().stateFlags & FPS_STATE_SWIMMING);
    fpFPSUpdateSwimState(model.get(), false);
    EXPECT_FALSE(s().stateFlags & FPS_STATE_SWIMMING);
    // The seated flag wins over the water: the call is made with true, as in the first case, yet
    // the swimming flag stays off.
    s().stateFlags |= FPS_STATE_SEATED;
    fpFPSUpdateSwimState(model.get(), true);
    EXPECT_FALSE(s().stateFlags & FPS_STATE_SWIMMING);
    // Out of the water but still deep: a prone soldier is made to stand.
    s().stateFlags = FPS_STATE_PRONE | FPS_STATE_STILL;
    s().controlFlags = FPS_CONTROL_PRONE;
    // The argument says he is not swimming while the deep-water flag is still set. That pair is
    // what forces the prone soldier up, and both the pose target and the prone control have to
    // change.
    s().deepWater = true;
    s().poseTarget = s().poseNow = 2;
    fpFPSUpdateSwimState(model.get(), false);
    EXPECT_EQ(s().poseTarget, 0);
    EXPECT_EQ(s().controlFlags & FPS_CONTROL_PRONE, 0u);
}

TEST_F(Move, StandingFatigueBandsByPace)
{
    setTuning(117, 1); // walk band
    setTuning(116, 2); // trot band
    setTuning(125, 3); // sprint band
    setTuning(115, 0.5); // still
    // Each band includes its upper edge: 1.5 is still the walk and 4 still the trot, while 1.6 and
    // 4.25 fall into the next band. Standing still gives 0.5 x 12 = 6.
    const struct {
        float forward;
        double rate;
    } rows[] = {{1.5f, 1}, {1.6f, 2}, {3, 2}, {4, 2}, {4.25f, 3}, {6, 3}, {0, 6}};
    for (const auto& r : rows) {
        s().stateFlags = FPS_STATE_STAND;
        s().forwardSpeed = r.forward;
        s().strafeSpeed = 0;
        double rate = -1;
        ASSERT_TRUE(fpFPSGetFatigueRate(0.02, &rate));
        EXPECT_DOUBLE_EQ(rate, r.rate) << r.forward;
    }
}

TEST_F(Move, TheBlastShakeFadesOverItsDuration)
{
    fpFPSStartBlastShake(0.15f, 1000);
    // Exactly at its duration the shake has already ended.
    gmlpFrameTime += 1000;
    fpFPSFrame();
    EXPECT_EQ(fpFPSBlastShake(), 0.0f);
    // A duration of 0 must end at once instead of dividing by zero in the fade.
    fpFPSStartBlastShake(0.15f, 0);
    fpFPSFrame();
    EXPECT_EQ(fpFPSBlastShake(), 0.0f);
    // The fade is linear: half of 1000 ms leaves half of 0.2.
    fpFPSStartBlastShake(0.2f, 1000);
    gmlpFrameTime += 500;
    fpFPSFrame();
    EXPECT_NEAR(fpFPSBlastShake(), 0.1f, 1e-6);
}

TEST_F(Move, StandingStillRecoversTwelveTimesFasterUnlessTheHeartbeatPlays)
{
    setTuning(115, 0.5);  // standing, still
    setTuning(126, 0.25); // crouching, still
    setTuning(130, 0.125); // prone, still
    const struct {
        uint32_t posture;
        double still;
    } rows[] = {{FPS_STATE_STAND, 0.5}, {FPS_STATE_CROUCH, 0.25}, {FPS_STATE_PRONE, 0.125}};
    PersPlayerState& p = *persGetPlayerState();
    for (const auto& r : rows)
        for (int heartbeat : {0, 7}) {
            // Any heartbeat sound other than 0 switches the factor of 12 off. Standing gives 0.5 x
            // 12 = 6 without it and plain 0.5 with it.
            p.heartbeatSound = heartbeat;
            s().stateFlags = r.posture;
            s().forwardSpeed = s().strafeSpeed = 0;
            double rate = -1;
            ASSERT_TRUE(fpFPSGetFatigueRate(0.02, &rate));
            EXPECT_DOUBLE_EQ(rate, r.still * (heartbeat ? 1 : 12)) << r.posture << " heartbeat " << heartbeat;
        }
    p.heartbeatSound = 0;
}

TEST_F(Move, RecoveryIsPlainUnlessTheParachuteIsReady)
{
    // A negative rate is recovery. The ready parachute multiplies it by 3, from -2 to -6.
    setTuning(134, -2); // seated: recovering
    setTuning(104, 3);  // the ready parachute's recovery factor
    s().stateFlags = FPS_STATE_SEATED;
    double rate = 0;
    ASSERT_TRUE(fpFPSGetFatigueRate(0.02, &rate));
    EXPECT_DOUBLE_EQ(rate, -2);
    s().parachuteReady = true;
    ASSERT_TRUE(fpFPSGetFatigueRate(0.02, &rate));
    EXPECT_DOUBLE_EQ(rate, -6);
    // A tiring rate is never scaled.
    setTuning(134, 0.5);
    ASSERT_TRUE(fpFPSGetFatigueRate(0.02, &rate));
    EXPECT_DOUBLE_EQ(rate, 0.5);
}

TEST_F(Move, ShotsAndJumpsAddTheirFatigueOnce)
{
    setTuning(134, 1);
    s().stateFlags = FPS_STATE_SEATED;
    // The two extras enter differently. The shots' 0.1 is an amount and is divided by the 0.02 s
    // tick, giving 5, while the jump's -0.5 is added as a rate: 1 + 5 - 0.5 = 5.5.
    fpFPSFire().extraFatigue = 0.1f;
    fpFPSLook().jumpFatigue = -0.5;
    double rate = 0;
    ASSERT_TRUE(fpFPSGetFatigueRate(0.02, &rate));
    EXPECT_NEAR(rate, 1 + 0.1 / 0.02 - 0.5, 1e-6) << "the shots' fatigue spreads over the tick";
    ASSERT_TRUE(fpFPSGetFatigueRate(0.02, &rate));
    EXPECT_DOUBLE_EQ(rate, 1) << "both are taken once";
    EXPECT_EQ(fpFPSFire().extraFatigue, 0);
    EXPECT_EQ(fpFPSLook().jumpFatigue, 0);
}

TEST_F(Move, AStaticDeployedWeaponHoldsTheSoldierAndTheLook)
{
    FPSWeaponData* w = fpWeaponData(KAR98K);
    // The weapon table outlives the test, so the whole entry is copied here and written back at
    // the end.
    const FPSWeaponData keep = *w;
    s().weaponInHand = KAR98K;
    for (bool fixed : {false, true}) {
        w->flags = fixed ? (keep.flags | FPS_WEAPONFLAG_STATIC_DEPLOY) : (keep.flags & ~uint32_t(FPS_WEAPONFLAG_STATIC_DEPLOY));
        for (bool deployed : {false, true}) {
            s().stateFlags = FPS_STATE_STAND | FPS_STATE_FORWARD | FPS_STATE_STRAFE_RIGHT | (deployed ? uint32_t(FPS_STATE_DEPLOYED) : 0u);
            s().forwardSpeed = s().strafeSpeed = 0;
            step();
            // Only the flag and the deployed state together hold him. The other three combinations
            // must still move and still accept look input, so the checks compare against this
            // value instead of testing for zero alone.
            const bool held = fixed && deployed;
            EXPECT_EQ(s().forwardSpeed == 0 && s().strafeSpeed == 0, held) << "static " << fixed << " deployed " << deployed;
            // Empties whatever look input is left, so the take below sees only the 1.5 just added.
            fpFPSTakeLook(2, 0);
            fpFPSAddLook(2, 1.5, 0);
            EXPECT_EQ(fpFPSTakeLook(2, 0), held ? 0 : 1.5) << "static " << fixed << " deployed " << deployed;
        }
    }
    *w = keep;
}

// With simplified controls the reticle's spread target is the larger second-set look input / 6.
TEST_F(Move, TheFrameHandsTheLookInputToTheSimplifiedReticle)
{
    // The hooks below capture nothing, so what they read and record has to be static. It also
    // outlives the test body, which is why both are reset before use.
    static bool on;
    static std::vector<float> targets;
    FPSFireWorld& w = fpFPSFireWorld();
    const FPSFireWorld saved = w;
    w.simplified = [](float*) { return on; };
    w.simplifiedSpreadTarget = [](float v) { targets.push_back(v); };
    on = false;
    targets.clear();
    fpFPSFrame();
    EXPECT_TRUE(targets.empty()) << "off: nothing handed on";
    on = true;
    // The largest magnitude counts, not the largest signed value: -12 gives 2 and beats the 0.5
    // from the other axis.
    fpFPSAddLook(0, -12, 1);
    fpFPSAddLook(2, 3, 1);
    fpFPSAddLook(2, 60, 0); // the first set is not the reticle's
    fpFPSFrame();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_FLOAT_EQ(targets[0], 2.0f) << "|-12| / 6 beats 3 / 6";
    w = saved;
}

TEST_F(Move, TheBlastShakeShakesTheView)
{
    PersPlayerState& p = *persGetPlayerState();
    persSetTimedValue(0, 0);
    fpFPSStartBlastShake(0.2f, 1000);
    fpFPSFrame();
    EXPECT_FLOAT_EQ(p.shakeValue, 0.2f);
    EXPECT_EQ(p.shakeDuration, 1000u);
    gmlpFrameTime += 500;
    fpFPSFrame();
    // The frame hands on the strength first and fades it afterwards. At 500 ms the view still gets
    // 0.2 while the stored shake drops to 0.1, and the next frame passes on that 0.1 although the
    // blast is over by then.
    EXPECT_FLOAT_EQ(p.shakeValue, 0.2f) << "the value the frame began with";
    EXPECT_NEAR(fpFPSBlastShake(), 0.1f, 1e-6);
    gmlpFrameTime += 600;
    fpFPSFrame();
    EXPECT_NEAR(p.shakeValue, 0.1f, 1e-6) << "the faded value";
    EXPECT_EQ(p.shakeDuration, 1000u);
    EXPECT_EQ(fpFPSBlastShake(), 0.0f);
    // A value set by something else must survive a frame once the blast is spent, otherwise a
    // finished shake would keep wiping out other shakes.
    persSetTimedValue(0.3f, 500);
    gmlpFrameTime += 100;
    fpFPSFrame();
    EXPECT_FLOAT_EQ(p.shakeValue, 0.3f) << "a spent blast hands nothing on";
    persSetTimedValue(0, 0);
}

TEST_F(Move, TheRideShakesTheViewInsideItsWindowAndTremblesAtSpeed)
{
    PersPlayerState& p = *persGetPlayerState();
    std::srand(11);
    gmlpFrameTime += 50000000; // any earlier renewal is long due
    const double fast[3] = {0, 20, 0}, slow[3] = {0, 5, 0};
    bool shook = false;
    // Whether a renewal opens a shaking window is left to chance, so four rides are tried and at
    // least one must shake.
    for (int ride = 0; ride < 4; ++ride) {
        persSetTimedValue(0, 0);
        fpFPSSetLaunchVelocity(fast);
        fpFPSUpdateRideShake(); // a renewal: the window opens now
        if (p.shakeValue != 0) {
            shook = true;
            EXPECT_LE(p.shakeValue, 0.01f * 0.2f);
            EXPECT_GE(p.shakeDuration, 250u);
            EXPECT_LE(p.shakeDuration, 750u);
        }
        gmlpFrameTime += 100;
        // The duration is 0 when the renewal opened no window, and then there is no remainder to
        // compare. Otherwise 100 ms later the update must report 100 ms less, not a fresh window.
        const uint32_t before = p.shakeDuration;
        fpFPSUpdateRideShake();
        if (before) {
            EXPECT_EQ(p.shakeDuration, before - 100) << "what is left of the window";
        }
        // 900 ms have now passed since the renewal. The longest window is 750 ms, so only the
        // tremble can be left.
        gmlpFrameTime += 800; // past the window, short of the next renewal (5 s at least)
        fpFPSUpdateRideShake();
        EXPECT_FLOAT_EQ(p.shakeValue, 0.00075f) << "the tremble at 20 m/s";
        EXPECT_EQ(p.shakeDuration, 100u);
        // Clears the tremble just seen, so that a 0 after the next update means that the slow ride
        // wrote none.
        persSetTimedValue(0, 0);
        fpFPSSetLaunchVelocity(slow);
        fpFPSUpdateRideShake();
        EXPECT_EQ(p.shakeValue, 0.0f) << "no tremble at 5 m/s";
        // The vector (0, 6, 8) has length 10, so the vertical part counts towards the speed, and
        // the tremble begins only above 10.
        const double ten[3] = {0, 6, 8};
        fpFPSSetLaunchVelocity(ten);
        fpFPSUpdateRideShake();
        EXPECT_EQ(p.shakeValue, 0.0f) << "nor at 10 m/s";
        // Moves past the next renewal, so that the next pass starts with a new window decision.
        gmlpFrameTime += 20000;
    }
    EXPECT_TRUE(shook);
    const double still[3] = {0, 0, 0};
    fpFPSSetLaunchVelocity(still);
    persSetTimedValue(0, 0);
}

} // namespace

namespace {

class Pitch : public fpsfix::Soldier {};

TEST_F(Pitch, AWeaponWithDeployAnglesBringsTheAimBackOneDegreeATick)
{
    FPSWeaponData* w = fpWeaponData(KAR98K);
    const FPSWeaponData keep = *w;
    w->weapDeployUpAngleStand = 20;
    w->weapDeployDownAngleStand = 10;
    w->rgCupAttached = 0;
    setTuning(26, 30); // standing limits: -30 to 40
    setTuning(27, 40);
    FPSState& s = fpFPSGetState();
    s.weaponInHand = KAR98K;
    // Without the cup the standing limits apply: 45 and -35 lie outside -30 to 40 and come back by
    // one degree, while 40 is on the edge and stays. With the cup the deploy angles apply. There
    // 15 already comes back, so positive pitch is held to the down angle of 10, and -25 lies
    // beyond the up angle of 20.
    const struct {
        double pitch, after;
        int cup;
    } rows[] = {{45, 44, 0}, {40, 40, 0}, {-35, -34, 0}, {15, 14, 1}, {-25, -24, 1}, {0, 0, 1}};
    for (const auto& r : rows) {
        w->rgCupAttached = r.cup;
        s.aimPitch = r.pitch;
        fpFPSStepMovement(model.get(), 0.02);
        EXPECT_DOUBLE_EQ(s.aimPitch, r.after) << r.pitch << " cup " << r.cup;
    }
    // Without deploy angles for the posture the aim is left alone.
    w->weapDeployDownAngleStand = 0;
    // 80 lies outside both pairs of limits, so an unchanged value shows that neither was applied.
    s.aimPitch = 80;
    fpFPSStepMovement(model.get(), 0.02);
    EXPECT_DOUBLE_EQ(s.aimPitch, 80);
    *w = keep;
}

TEST_F(Move, TheDescentSpeedFallsFreelyThenEasesToTheLandingSpeed)
{
    setTuning(103, 2);  // free fall
    setTuning(106, 5);  // landing speed
    setTuning(111, 6);  // descent time
    FPSUnitState* u = fpFPSOwnUnit();
    EXPECT_EQ(fpFPSGetDescentSpeed(), 0) << "not falling";
    u->unitFlags |= FPS_UNIT_FALLING;
    // Free fall lasts 2 s, so 1 s gives 9.8 and 2 s gives 19.6. From there the speed goes in a
    // straight line to 5 at 6 s: at 4 s it is halfway, 12.3. Later times stay at 5.
    const struct {
        int ticks;
        double speed;
    } rows[] = {{100, 9.8}, {200, 19.6}, {400, 19.6 + (5 - 19.6) / 2}, {600, 5}, {900, 5}};
    for (const auto& r : rows) {
        // Moves the start of the fall back instead of moving the clock on, so the rows are
        // independent of each other.
        u->fallStartTime = int32_t(gmlpTick10ms) - r.ticks;
        EXPECT_NEAR(fpFPSGetDescentSpeed(), r.speed, 1e-9) << r.ticks;
    }
    setTuning(111, 0);
    EXPECT_EQ(fpFPSGetDescentSpeed(), 0);
}

} // namespace

// Dead, the frame's view update turns the camera down onto the body: the camera reads the
// stored eye matrix, so it must move without a caller's matrix too; a second death falls afresh.
TEST_F(Move, TheDeadSoldiersViewFallsOntoTheBody)
{
    setTuning(25, 2); // death-view rate
    s().eyeOffset = -0.5f;
    auto dieAndLook = [&](int updates) {
        fpFPSKillTrooper();
        if (!(s().stateFlags & FPS_STATE_DEAD))
            s().stateFlags |= FPS_STATE_DEAD; // without an own-vehicle state the kill does nothing
        // Each update is a 50 ms step. 200 of them make 10 s, enough for the fall to reach its
        // end, while a single one must stop partway.
        for (int k = 0; k < updates; ++k) {
            gmlpFrameTime += 50;
            fpFPSUpdateView(nullptr);
        }
    };
    dieAndLook(200);
    EXPECT_FLOAT_EQ(s().deathB, 16.0f) << "the camera tilts onto its target";
    const float* m = s().viewMatrix;
    // The dead view keeps the height in element 14, where the living view has it in element 13.
    EXPECT_FLOAT_EQ(m[14], 1.2f) << "at the eye height";
    EXPECT_LE(std::fabs(m[12]), 0.5f);
    EXPECT_NEAR(m[10], std::cos(16 * 3.14159265358979 / 180), 1e-5) << "tilted by the death angle";
    // Alive again and killed again: the fall starts from level.
    s().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL;
    s().deathViewStarted = false; // what a kill without an own vehicle can't do
    dieAndLook(1);
    EXPECT_GT(s().deathB, 0.0f);
    EXPECT_LT(s().deathB, 16.0f) << "one step of the fall, not its end";
}

// A placed charge in hand: its ghost follows the firepoint onto the surface ahead from the second
// tick on, and only it makes a placement valid; the ammunition box and bridge kit need no ghost,
// and a weapon that is not placed drops it.
TEST_F(Move, APlacedChargeInHandKeepsItsGhostOnTheSurfaceAhead)
{
    trncdInit();
    weapReadBallisticsChart(); // the projectile records the ghost takes one of
    float m[16], local[3];
    double at[3];
    // The box has to stand where the soldier really points, so the firepoint is read first and the
    // box is placed along its forward axis, elements 4 to 6.
    fpFPSGetFirePointWorld(m, at, local);
    // A box one metre along the firepoint's forward axis, in the render frame (z negated).
    OBJECT* box = weaprange::boxMesh("wall", 0.3f, 0.3f, 0.3f);
    box->categoryBits = 1u << 1;
    box->matrix[12] = float(at[0] + 1.2 * m[4]);
    box->matrix[13] = float(at[1] + 1.2 * m[5]);
    box->matrix[14] = float(-at[2] - 1.2 * m[6]);
    trncdAddTerrainObject(box, 0, 0, 7, 0);

    weapAmmoType charge{};
    weaponType satchel{};
    // This flag is what separates the two weapons for the ghost. The rifle leaves it at 0.
    satchel.isPlaced = 1;
    satchel.fireType = weapFT_SINGLESHOT;
    satchel.ammo[0] = satchel.ammo[1] = &charge;
    weaponType rifle{};
    rifle.ammo[0] = &charge;
    VehicleWeaponSlot placed{}, other{};
    placed.weapon = &satchel;
    other.weapon = &rifle;

    s().weaponInHand = KAR98K;
    s().weaponGroup = &placed;
    // Starts from invalid, so the 1 checked after the second tick must have come from the ghost.
    weapSetPlacementValid(0);
    step();
    EXPECT_EQ(weapGetPlacementPreview(), nullptr) << "the first tick only arms the ghost";
    step();
    weapAmmo* ghost = weapGetPlacementPreview();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(weapGetPlacementValid(), 1);
    step();
    EXPECT_EQ(weapGetPlacementPreview(), ghost) << "moved each tick, not made again";

    for (int hand : {AMMO, BRIDGE_REPAIR}) {
        // One tick is enough to bring the ghost back after the box or the kit, because the placed
        // weapon group never changed and the ghost stays armed. Only a change to a weapon that
        // isn't placed makes it start over.
        s().weaponInHand = KAR98K;
        step();
        ASSERT_NE(weapGetPlacementPreview(), nullptr) << hand;
        // The preview pointer is cleared when the ghost is dropped, so the old record is
        // remembered here to check that it was also marked dead.
        ghost = weapGetPlacementPreview();
        s().weaponInHand = hand;
        weapSetPlacementValid(0);
        step();
        EXPECT_EQ(weapGetPlacementValid(), 1) << hand;
        EXPECT_EQ(weapGetPlacementPreview(), nullptr) << hand;
        EXPECT_TRUE(ghost->state & weapAS_DEAD) << hand;
    }

    s().weaponInHand = KAR98K;
    step();
    ghost = weapGetPlacementPreview();
    ASSERT_NE(ghost, nullptr);
    s().weaponGroup = &other;
    step();
    EXPECT_EQ(weapGetPlacementPreview(), nullptr);
    EXPECT_TRUE(ghost->state & weapAS_DEAD);
    s().weaponGroup = &placed;
    step();
    EXPECT_EQ(weapGetPlacementPreview(), nullptr) << "armed afresh when it comes back in hand";
    // The group points at a local variable of this test, so the shared state must let go of it
    // before the function returns.
    s().weaponGroup = nullptr;
    weapAmmoKill();
    trncdKill();
}
