// The small rules: pair keys, the torso turn while deployed, the vertical free look, the view
// offset approach, the mortar's ammunition, the deploy point, the pistols' prone poses, turn
// rates, the static deployed view and the table bounds.
#include "fpsarms_fixture.h"

#include "input/imapfn.h"
#include "world/ppo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using fpsarms::Arms;
using fpsarms::recorder;

namespace {

// Shared setup for the small-rule tests. The look state is one global that tests write straight
// into, so it is reset on both sides of each test; otherwise a deploy arc or a free look raise
// left by one case would change the next one's result. The usual pattern is to hold a weapon,
// write tunings and state flags by hand, call one step function, then read the state or the
// recorder.
class Details : public Arms {
protected:
    void SetUp() override
    {
        Arms::SetUp();
        // Comes after the base set-up, so each test starts from a default look state whatever the
        // base class did to it.
        fpFPSLook() = FPSLookState{};
    }
    void TearDown() override
    {
        fpFPSLook() = FPSLookState{};
        Arms::TearDown();
    }
};

// With both strafe keys down the result depends on which state flag was already set: a standing
// left flag is dropped and right is not taken, while a standing right flag stays. The look pair
// gets only the left-first case, with the same outcome.
TEST_F(Details, BothStrafeKeysKeepNeitherWhenLeftWasAlreadyTaken)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    const struct {
        uint32_t controls, before, want;
    } rows[] = {
        {FPS_CONTROL_STRAFE_RIGHT, 0, FPS_STATE_STRAFE_RIGHT},
        {FPS_CONTROL_STRAFE_LEFT, 0, FPS_STATE_STRAFE_LEFT},
        {FPS_CONTROL_STRAFE_RIGHT | FPS_CONTROL_STRAFE_LEFT, FPS_STATE_STRAFE_LEFT, 0},
        {FPS_CONTROL_STRAFE_RIGHT | FPS_CONTROL_STRAFE_LEFT, FPS_STATE_STRAFE_RIGHT, FPS_STATE_STRAFE_RIGHT},
        {FPS_CONTROL_LOOK_RIGHT | FPS_CONTROL_LOOK_LEFT, FPS_STATE_LOOK_LEFT << 0, 0},
    };
    for (const auto& r : rows) {
        st().controlFlags = r.controls;
        // The flags are written whole for each row, so nothing from the row before counts as
        // already taken.
        st().stateFlags = FPS_STATE_STILL | FPS_STATE_STAND | r.before;
        fpFPSApplyControls();
        // Only the pair under test is compared. STILL and STAND, or anything else the call changes
        // in the word, must not decide the row.
        const uint32_t mask = (r.controls & (FPS_CONTROL_LOOK_LEFT | FPS_CONTROL_LOOK_RIGHT))
                                  ? uint32_t(FPS_STATE_LOOK_LEFT | FPS_STATE_LOOK_RIGHT)
                                  : uint32_t(FPS_STATE_STRAFE_LEFT | FPS_STATE_STRAFE_RIGHT);
        EXPECT_EQ(st().stateFlags & mask, r.want) << std::hex << r.controls << " " << r.before;
    }
}

// The deploy arc limits a turn only when the weapon names a pivot bone. The same kind of input is
// given to a rifle without one and to a weapon with one, against an arc that does not contain the
// heading.
TEST_F(Details, ADeployedRifleWithoutABipodTurnsFreely)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    setTuning(1, 1);
    setTuning(41, 720);
    st().stateFlags |= FPS_STATE_DEPLOYED;
    fpFPSLook().deployArcMin = -2.1; // an arc that would hold a bipod: it lies behind the turn
    fpFPSLook().deployArcMax = -2.0;
    fpFPSSetOwnHeading(model.get(), 0);
    // Sets the last frame 100 ms back, so the mouse input has elapsed time to turn in.
    gmlpPrevFrameTime = gmlpFrameTime - 100;
    fpFPSTorsoInput(10, IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS);
    EXPECT_NE(fpFPSOwnHeading(model.get()), 0.0) << "no deploy arc holds a weapon without a bipod";
    // With a bipod and an arc that excludes every heading the turn is taken back.
    FPSWeaponData* w = hold(1, BREN, FPS_WEAPONTYPE_LMG, 30);
    // Naming a pivot bone is what makes the arc apply to this weapon.
    w->deployPivotBone = "bipod";
    fpFPSSetOwnHeading(model.get(), 0);
    // A refused turn restores the heading from the previous state, where angles[2] holds the
    // heading with its sign reversed. It has to match the heading just set, or the restore would
    // show up as a turn.
    model->prevState.angles[2] = 0;
    fpFPSTorsoInput(10, IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS);
    EXPECT_EQ(fpFPSOwnHeading(model.get()), 0.0);
    // Free look had taken the view its own way: the refused turn puts it back on the body.
    model->prevState.angles[2] = -0.3; // heading 0.3
    // The view stands at 1.0 and the body at 0.3, with free look active. After the refusal both
    // must read 0.3, so the view is reset along with the body and does not keep its own heading.
    st().viewHeading = 1.0;
    st().freeLookYaw = 5;
    fpFPSTorsoInput(10, IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS);
    EXPECT_NEAR(fpFPSOwnHeading(model.get()), 0.3, 1e-9);
    EXPECT_NEAR(st().viewHeading, 0.3, 1e-9);
}

// The second argument points to the axis kind: 0 is absolute and 3 is relative. An absolute value
// is scaled to the limit on its side, so 500 gives half of the 40 down, which is -20, and -500
// gives half of the 60 up, which is 30. The raise follows upward pitch and is 0 otherwise.
TEST_F(Details, TheAbsoluteFreeLookAxisSetsThePitchFromTheLimits)
{
    setTuning(26, 40); // down limit
    setTuning(27, 60); // up limit
    const int absolute = 0;
    // Starts away from zero, to show that an absolute reading replaces the old pitch and is not
    // added to it.
    st().freeLookPitch = 5;
    fpFPSFreeLookVertical(0, &absolute);
    EXPECT_EQ(st().freeLookPitch, 0);
    EXPECT_EQ(fpFPSLook().freeLookRaise, 0);
    fpFPSFreeLookVertical(500, &absolute);
    EXPECT_DOUBLE_EQ(st().freeLookPitch, 0.5 * -40);
    EXPECT_EQ(fpFPSLook().freeLookRaise, 0);
    fpFPSFreeLookVertical(-500, &absolute);
    EXPECT_DOUBLE_EQ(st().freeLookPitch, 30);
    EXPECT_DOUBLE_EQ(fpFPSLook().freeLookRaise, 30);
    // Relative steps stop at the limits.
    const int relative = 3;
    setTuning(1, 1);
    setTuning(2, 1);
    // A step that would pass the limit is refused whole, not cut to fit: 55 + 10 is past 60, so
    // the pitch stays 55, while 55 + 3 gives 58.
    st().freeLookPitch = 55;
    fpFPSLook().freeLookRaise = 0;
    fpFPSFreeLookVertical(10, &relative);
    EXPECT_EQ(st().freeLookPitch, 55) << "past the upper limit";
    fpFPSFreeLookVertical(3, &relative);
    EXPECT_EQ(st().freeLookPitch, 58);
}

// In each row m and M are the minimum and maximum speeds, x the start and t the target. The third
// row moves at the minimum, 0.5 * 0.001 = 0.0005; the fourth comes down at the maximum, 5 - 2 *
// 0.1 = 4.8. In the first row a full step of 2 would pass the target 1, so the value stops there.
TEST_F(Details, TheApproachLandsOnItsTargetAndJumpsWithoutAMinimum)
{
    setTuning(25, 10);
    const struct {
        double m, M, x, t, dt, want;
    } rows[] = {
        {0.5, 2, 0, 1, 1, 1},       // would pass the target: lands on it
        {0.5, 2, 0, 10, 1, 2},      // limited to the maximum speed
        {0.5, 2, 0, 0.01, 0.001, 0.0005}, // at least the minimum speed up
        {0.5, 2, 5, 0, 0.1, 4.8},   // down at the maximum, no minimum
        {0, 2, 5, -3, 0.1, -3},     // no minimum rate: at once
    };
    for (const auto& r : rows) {
        // The function moves the value in place, so it works on a copy and the row keeps its start
        // for the message.
        double x = r.x;
        fpFPSApproach(r.dt, r.m, r.M, &x, r.t);
        EXPECT_NEAR(x, r.want, 1e-9) << r.x << " to " << r.t;
    }
}

// Slot 0 is empty and slot 2 has four rounds in both halves, so the weapon type alone makes the
// difference: the rifle stays on 0, the mortar moves to 2 and stores that as the current belt.
TEST_F(Details, OnlyAMortarChangesItsEmptyAmmunitionSlot)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    VehicleWeaponSlot& g = soldier.weaponSlots[0];
    g.rounds[0] = 0;
    g.rounds[2] = 4;
    EXPECT_EQ(fpFPSSelectMortarAmmo(0, &g), 0);
    EXPECT_EQ(g.currentBelt, 0);
    carry(0, LTMORTAR_UK, FPS_WEAPONTYPE_LTMORTAR, 1);
    // The counts are written again after the mortar is carried, so the choice rests on these
    // values and not on what carrying it put in the group.
    g.rounds[0] = 0;
    g.rounds[2] = 4;
    EXPECT_EQ(fpFPSSelectMortarAmmo(0, &g), 2);
    EXPECT_EQ(g.currentBelt, 2);
    // With each kind empty the mortar keeps the belt it has, so the answer stays 2 and does not
    // fall back to 0.
    g.rounds[2] = 0;
    EXPECT_EQ(fpFPSSelectMortarAmmo(0, &g), 2) << "none has rounds: nothing changes";
}

// Capture is the moment the deployed state fixes its pivot. Without a pivot bone there is nothing
// to wait for, so a deployed rifle is captured even while its weapon state is IDLE.
TEST_F(Details, AWeaponWithoutAPivotCountsAsCapturedAtOnce)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    st().stateFlags |= FPS_STATE_DEPLOYED;
    st().weaponState = IDLE;
    fpFPSInitDeployedState();
    EXPECT_TRUE(st().deployCaptured);
    // A pivot weapon waits for DEPLOYED, then takes the bone's place.
    st().deployCaptured = false;
    FPSWeaponData* w = hold(1, BREN, FPS_WEAPONTYPE_LMG, 30);
    w->deployPivotBone = "bipod";
    fpFPSInitDeployedState();
    EXPECT_FALSE(st().deployCaptured);
    st().weaponState = DEPLOYED;
    // The eye offset is added to the pivot height: 1.5 - 1 gives 0.5. Using a nonzero offset shows
    // that the term is really applied.
    st().eyeOffset = -1;
    fpFPSInitDeployedState();
    EXPECT_TRUE(st().deployCaptured);
    EXPECT_FLOAT_EQ(st().deployPivotHeight, 1.5f - 1);
    EXPECT_TRUE(st().stateFlags & FPS_STATE_STEADY);
}

// The check may rewrite the state passed to it. Both cases here are ones where it must not: a
// pistol that is standing, and a prone weapon that is not a pistol.
TEST_F(Details, PistolsTakeTheirPronePosesOnlyProne)
{
    hold(0, COLT1911, FPS_WEAPONTYPE_AUTO_PISTOL, 7);
    st().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL;
    int state = AIM;
    fpFPSWeaponStateCheck(&state);
    EXPECT_EQ(state, AIM);
    hold(0, THOMPSON, FPS_WEAPONTYPE_SMG, 30);
    st().stateFlags = FPS_STATE_PRONE | FPS_STATE_STILL;
    state = AIM_FIRE;
    fpFPSWeaponStateCheck(&state);
    EXPECT_EQ(state, AIM_FIRE) << "a machine pistol has no prone fire pose";
}

// Tuning 41 is the base rate and 42 is taken off it while a turn key is down. At speed 2 the rate
// is a flat 360 degrees a second; at speed 5 it is 200 * 0.825 = 165. Turning and prone together
// give (200 - 50) * 0.825 * 0.75, about 92.8.
TEST_F(Details, TheTurnRateSlowsWithSpeedForASoldier)
{
    setTuning(41, 200);
    setTuning(42, 50);
    st().forwardSpeed = 2;
    EXPECT_DOUBLE_EQ(fpFPSMaxTurnRate(model.get()), 360);
    st().forwardSpeed = 5;
    EXPECT_DOUBLE_EQ(fpFPSMaxTurnRate(model.get()), 200 * (1 - 0.35 * 0.5));
    st().stateFlags |= FPS_STATE_TURN_LEFT | FPS_STATE_PRONE;
    EXPECT_DOUBLE_EQ(fpFPSMaxTurnRate(model.get()), 150 * (1 - 0.35 * 0.5) * 0.75);
    // The body follows the view at that rate.
    st().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL;
    fpFPSSetOwnHeading(model.get(), 0);
    fpFPSSetViewHeading(1.0);
    // In 0.1 s at 165 degrees a second the body turns 16.5 degrees, about 0.288 rad, toward a view
    // at 1.0. The heading offset is body minus view, so it ends near -0.712.
    fpFPSFollowViewHeading(model.get(), 0.1);
    EXPECT_NEAR(fpFPSOwnHeading(model.get()), 165 * 0.1 * 3.14159265358979 / 180, 1e-9);
    EXPECT_NEAR(st().headingOffset, fpFPSOwnHeading(model.get()) - 1.0, 1e-9);
    // A NaN heading is stored as 0, because once in the view it would spread through each later
    // angle sum.
    fpFPSSetViewHeading(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(st().viewHeading, 0.0) << "no NaN reaches the view";
}

// The view heading the body's turn takes along wraps into -pi..pi once it passes the half turn.
TEST_F(Details, TheFollowedViewHeadingWrapsPastTheHalfTurn)
{
    st().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL;
    st().forwardSpeed = 0;
    fpFPSSetOwnHeading(model.get(), 3.1);
    fpFPSSetViewHeading(3.1);
    // Body and view already agree, so this step must change nothing. It also sets the state from
    // which the next turns are measured.
    fpFPSFollowViewHeading(model.get(), 0.02);
    EXPECT_NEAR(st().viewHeading, 3.1, 1e-12);
    // Each value crosses the half turn: 3.2 wraps to about -3.083, 9.6 loses two full turns and
    // becomes about -2.966, and -3.3 gains one and becomes about 2.983.
    const double turned[] = {3.2, 9.6, -3.3};
    double want = 3.1;
    for (double h : turned) {
        // Must be worked out before the new heading is set, because it adds the difference from
        // the heading the body still has.
        want += h - fpFPSOwnHeading(model.get());
        want = std::remainder(want, 2 * 3.14159265358979323846);
        fpFPSSetOwnHeading(model.get(), h);
        fpFPSFollowViewHeading(model.get(), 0.02);
        // The range is half open: -pi is allowed and +pi is not. That keeps a single value for the
        // half turn.
        EXPECT_GE(st().viewHeading, -3.14159265358979323846) << h;
        EXPECT_LT(st().viewHeading, 3.14159265358979323846) << h;
        EXPECT_NEAR(st().viewHeading, want, 1e-9) << h;
        EXPECT_NEAR(fpFPSOwnHeading(model.get()), want, 1e-9) << h;
    }
    // The half turn itself is -pi.
    fpFPSSetViewHeading(3.14159265358979323846);
    fpFPSFollowViewHeading(model.get(), 0.02);
    EXPECT_EQ(fpFPSOwnHeading(model.get()), -3.14159265358979323846);
}

// The movement step's follow turns the body to the view heading; the body's own turns (the
// mouse, the keys, the recoil, a carrier) take the view heading along so none is undone, and a
// forward step goes the way he now faces. Free look alone turns the view without the body.
TEST_F(Details, TheBodyFollowsTheViewHeadingAndKeepsItsOwnTurns)
{
    setTuning(41, 200);
    FPSWeaponData* rifle = hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    // These three values and tuning 18 give the shot a recoil whose sideways part can turn the
    // heading, which the recoil part below relies on.
    rifle->muzzleRise = 2;
    rifle->bulletJitter = 50;
    rifle->horizJitterMult = 1;
    setTuning(18, 1);
    auto steps = [&](int n) {
        for (int i = 0; i < n; ++i)
            fpFPSStepMovement(model.get(), 0.02);
    };
    // Rotates a straight-ahead step by the current heading and returns its angle from the forward
    // axis, so the walking direction can be compared before and after a turn.
    auto forwardStep = [&]() {
        const double ahead[3] = {0, 1, 0};
        double v[3];
        std::copy(ahead, ahead + 3, v);
        fpFPSRotateByHeading(v);
        return std::atan2(v[0], v[1]);
    };
    st().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL;
    fpFPSSetViewHeading(0.5);
    fpFPSSetOwnHeading(model.get(), 0.5);
    // Lets the movement settle first; view and body start equal, so these steps must leave the
    // heading at 0.5.
    steps(3);
    ASSERT_NEAR(fpFPSOwnHeading(model.get()), 0.5, 1e-9);
    const double before = forwardStep();

    // The mouse turns him; the ticks after keep the turn and he walks the new way.
    gmlpPrevFrameTime = gmlpFrameTime - 100;
    fpFPSTorsoInput(100, IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS);
    const double turned = fpFPSOwnHeading(model.get());
    ASSERT_GT(std::fabs(turned - 0.5), 0.01);
    steps(10);
    EXPECT_NEAR(fpFPSOwnHeading(model.get()), turned, 1e-9) << "the follow undid the mouse turn";
    EXPECT_NEAR(st().viewHeading, turned, 1e-9);
    // Compares sizes only, so the test does not depend on which way the step angle counts. The
    // remainder keeps a wrap past the half turn from looking like a large change.
    EXPECT_NEAR(std::fabs(std::remainder(forwardStep() - before, 2 * M_PI)), std::fabs(turned - 0.5), 1e-6)
        << "the forward step turned with him";

    // A turning key, then released.
    st().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL | FPS_STATE_TURN_RIGHT;
    steps(5);
    const double keyed = fpFPSOwnHeading(model.get());
    ASSERT_GT(std::fabs(keyed - turned), 0.01);
    st().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL;
    steps(5);
    EXPECT_NEAR(fpFPSOwnHeading(model.get()), keyed, 1e-9) << "the follow undid the key turn";

    // The recoil's random kick of the heading stays.
    bool kicked = false;
    // The kick is random and may come out near zero, so up to 20 shots are fired until one moves
    // the heading by at least 1e-6. Only that shot is followed through, and the check after the
    // loop fails if none did.
    for (int shot = 0; shot < 20 && !kicked; ++shot) {
        const double at = fpFPSOwnHeading(model.get());
        fpFPSOnShot(nullptr, nullptr, nullptr);
        const double kick = fpFPSOwnHeading(model.get());
        if (std::fabs(kick - at) < 1e-6)
            continue;
        kicked = true;
        steps(5);
        EXPECT_NEAR(fpFPSOwnHeading(model.get()), kick, 1e-9) << "the follow undid the recoil turn";
    }
    EXPECT_TRUE(kicked) << "no shot kicked the heading";

    // Free look turns the view alone; let go, standing, the body takes the view heading.
    const double body = fpFPSOwnHeading(model.get());
    // A nonzero free look yaw sends the same mouse input to the view instead of the body.
    st().freeLookYaw = 5;
    fpFPSTorsoInput(100, IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS);
    steps(3);
    EXPECT_NEAR(fpFPSOwnHeading(model.get()), body, 1e-9) << "free look turned the body";
    const double looked = st().viewHeading;
    ASSERT_GT(std::fabs(looked - body), 0.01);
    // Once the yaw is zero, one step is enough for the standing body to reach the view heading.
    // The looked-at heading is wrapped before comparing because the follow stores wrapped values.
    st().freeLookYaw = 0;
    steps(1);
    EXPECT_NEAR(fpFPSOwnHeading(model.get()), std::remainder(looked, 2 * M_PI), 1e-9);
    EXPECT_EQ(st().headingOffset, 0.0);
}

// For a static deployed weapon the deploy yaw turns the placed view model. The first matrix
// element is the cosine of that yaw: about 0.866 at 30 degrees, and 1 again at 0.
TEST_F(Details, AStaticDeployedWeaponTurnsTheViewAboutItsPivot)
{
    FPSWeaponData* w = hold(0, LTMORTAR_UK, FPS_WEAPONTYPE_LTMORTAR, 1);
    w->flags |= FPS_WEAPONFLAG_STATIC_DEPLOY;
    st().stateFlags |= FPS_STATE_DEPLOYED;
    setTuning(1, 1);
    setTuning(3, 1);
    st().deployYaw = 30;
    fpFPSPlaceViewModel();
    // The transform is a pointer that the placement has to have filled in, so it is checked before
    // being indexed.
    ASSERT_TRUE(skeleton.finalTransform);
    EXPECT_NEAR(skeleton.finalTransform[0], std::cos(30 * 3.14159265358979 / 180), 1e-5);
    st().deployYaw = 0;
    fpFPSPlaceViewModel();
    EXPECT_NEAR(skeleton.finalTransform[0], 1, 1e-6);
}

// NUM_INFANTRY_TYPES is one past the last valid index and -1 lies before the first; both name
// lookups answer null and do not read outside their tables.
TEST_F(Details, TheModelTablesAndAttachmentsStayInBounds)
{
    EXPECT_EQ(fpFPSArmsModelName(NUM_INFANTRY_TYPES), nullptr);
    EXPECT_EQ(fpFPSLegsModelName(-1), nullptr);
    EXPECT_STREQ(fpFPSArmsModelName(AMERICAN_PARA_PACK_SELF), "FPS\\arms\\armsmesh-britinf");
    EXPECT_STREQ(fpFPSArmsModelName(GERMAN_PARA_PACK), "FPS\\arms\\germ_para_armmesh");
    EXPECT_STREQ(fpFPSLegsModelName(FRENCH_ML), "FPS\\legs\\french-legs");
    // The rifle grenade goes onto the weapon, on its loaded point while a cup grenade is in.
    FPSWeaponData* w = hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    w->weaponConnect = "gun-connect";
    w->weaponConnectTo = "rifle-control";
    w->auxRGGrenadeConnect = "grenade";
    w->auxRGGrenadeConnectTo = "cup-rest";
    w->auxRGGrenadeConnectToAlt = "cup-loaded";
    // The second attachment entry holds the rifle grenade model. It is cleared at the end so that
    // the state does not keep pointing at the test's object.
    st().weapons[ENFIELD].attachments[1] = &grenade;
    ASSERT_EQ(fpFPSAttachModels(ENFIELD), 1);
    // The order matters: the weapon is attached first and the grenade second, so index 1 is the
    // grenade.
    ASSERT_EQ(recorder().attaches.size(), 2u);
    EXPECT_EQ(recorder().attaches[1].model, &grenade);
    EXPECT_EQ(recorder().attaches[1].parentBone, "cup-rest");
    // The loaded flag switches the grenade to its alternate point. The recorder goes on
    // collecting, so the newest entry is the one to read.
    w->rgGrenadeLoaded = 1;
    fpFPSAttachModels(ENFIELD);
    EXPECT_EQ(recorder().attaches.back().parentBone, "cup-loaded");
    // A failed weapon attachment fails; the others are only logged.
    recorder().failingBones = {"gun-connect"};
    EXPECT_EQ(fpFPSAttachModels(ENFIELD), 0);
    st().weapons[ENFIELD].attachments[1] = nullptr;
}

// The reload step asks the player's vehicle for the magazine. With no vehicle it must count as
// empty and hide the weapon, even though it was being drawn.
TEST_F(Details, ASatchelReloadWithoutAPlayerVehicleLeavesTheWeaponHidden)
{
    hold(0, SATCHEL, FPS_WEAPONTYPE_SATCHEL, 1);
    st().weaponState = RELOAD;
    st().drawWeapon = true;
    vehSetPlayerVehicleStandIn(nullptr);
    tick();
    EXPECT_FALSE(st().drawWeapon) << "no magazine: no rounds left to show";
    // Puts the soldier back before the fixture is torn down, as the player vehicle is set
    // globally.
    vehSetPlayerVehicleStandIn(&soldier);
}

// While the eye rises, each step also sets the look pitch to 5. The eye offset is measured from a
// standing height of 1.7, so it is negative when the eye is lower.
TEST_F(Details, TheEyeClimbsTowardTheStandingHeightAndLooksUpOnTheWay)
{
    st().eyeHeight = 1.0f;
    const float target = fpFPSBodyHeightNow();
    // The target must be well above the start, or the first step could already arrive and the
    // check below it would fail.
    ASSERT_GT(target, 1.1f);
    fpFPSSetLook(0, 0, 0);
    fpFPSUpdateEyeHeight(0.05);
    EXPECT_GT(st().eyeHeight, 1.0f);
    EXPECT_LT(st().eyeHeight, target);
    EXPECT_DOUBLE_EQ(fpFPSGetLook(0, 0), 5.0) << "rising: +5";
    EXPECT_FLOAT_EQ(st().eyeOffset, st().eyeHeight - 1.7f);
    // The limit of 200 steps stops an endless loop. The comparison is exact on purpose: the climb
    // has to land on the target and not creep toward it.
    for (int k = 0; k < 200 && st().eyeHeight != target; ++k)
        fpFPSUpdateEyeHeight(0.05);
    EXPECT_EQ(st().eyeHeight, target);
}

// All four weapons enter SPRINT after one tick, but only the rifle gets the steady flag; the LMG,
// the ATR and the light mortar do not.
TEST_F(Details, SprintingSteadiesAllButTheHeavyWeapons)
{
    const struct {
        int id, kind;
        bool steady;
    } rows[] = {{ENFIELD, FPS_WEAPONTYPE_RIFLE, true}, {BREN, FPS_WEAPONTYPE_LMG, false},
                {BOYSMK1, FPS_WEAPONTYPE_ATR, false}, {LTMORTAR_UK, FPS_WEAPONTYPE_LTMORTAR, false}};
    for (const auto& r : rows) {
        hold(0, r.id, r.kind, 5);
        // Clears any steady flag left by the row before, since the rifle runs first and would
        // otherwise pass it on.
        st().stateFlags = FPS_STATE_STILL | FPS_STATE_STAND;
        st().weaponState = IDLE;
        st().controlFlags = FPS_CONTROL_FORWARD | FPS_CONTROL_SPRINT;
        tick();
        EXPECT_EQ(st().weaponState, SPRINT) << r.id;
        EXPECT_EQ((st().stateFlags & FPS_STATE_STEADY) != 0, r.steady) << r.id;
    }
}

// The weapon's own field of view needs both the aim flag and a weapon state that allows it.
// RECYCLE with the flag set gives the normal 70, and so does AIM with the flag cleared.
TEST_F(Details, AimingWithoutAScopeZoomsToTheWeaponsFieldOfView)
{
    setTuning(142, 70);
    FPSWeaponData* w = hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    w->aimFOV = 30;
    st().weaponState = AIM;
    st().stateFlags = FPS_STATE_STILL | FPS_STATE_STAND | FPS_STATE_AIM;
    fpFPSSightZoomStep();
    EXPECT_EQ(fpFPSGetViewZoom(), 30.0f);
    st().weaponState = RECYCLE;
    fpFPSSightZoomStep();
    EXPECT_EQ(fpFPSGetViewZoom(), 70.0f) << "the bolt cycle takes the normal zoom";
    st().stateFlags &= ~FPS_STATE_AIM;
    st().weaponState = AIM;
    fpFPSSightZoomStep();
    EXPECT_EQ(fpFPSGetViewZoom(), 70.0f);
    // A stored zoom of 0 counts as not set yet, and the getter answers with tuning 142 instead.
    st().zoom = 0; // before the set-up: the normal zoom
    EXPECT_EQ(fpFPSGetViewZoom(), 70.0f);
}

// The two pitch terms are added before the matrix is built: 4 + 6 = 10 degrees, so element 6 is
// sin(10), about 0.174. Losing either term would give a clearly smaller value.
TEST_F(Details, TheViewModelPitchesByEveryViewPitchTerm)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    st().stateFlags |= FPS_STATE_STEADY;
    st().aimPitch = 4;
    st().aimPitchB = 6;
    fpFPSPlaceViewModel();
    ASSERT_TRUE(skeleton.finalTransform);
    EXPECT_NEAR(skeleton.finalTransform[6], std::sin(10 * 3.14159265358979 / 180), 1e-5);
}

TEST_F(Details, TwoRifleGrenadeLaunchersSitALittleLowAndLeft)
{
    for (int id : {MAS36, RG_VB, ENFIELD}) {
        // Sway carries over between calls, so it is reset for each weapon to leave only the fixed
        // offset.
        fpFPSResetSway();
        hold(0, id, FPS_WEAPONTYPE_RIFLE, 5);
        st().stateFlags = FPS_STATE_STILL | FPS_STATE_STAND;
        gmlpFrameTime += 20;
        // Both outputs start at 1, so the zero expected for the ENFIELD proves that the function
        // writes them. The other two outputs are not wanted and may be null.
        float x = 1, z = 1;
        fpFPSComputeSway(&x, &z, nullptr, nullptr);
        const bool offset = id != ENFIELD;
        EXPECT_FLOAT_EQ(x, offset ? -1e-4f : 0.0f) << id;
        EXPECT_FLOAT_EQ(z, offset ? -5e-4f : 0.0f) << id;
    }
}

TEST_F(Details, WithoutAFirepointBoneOrDistanceTheShotLeavesFromTheEye)
{
    FPSWeaponData* w = hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    // Makes the bone lookup fail. With the distance also 0 there is no firepoint to use, so the
    // 0.3 sideways offset must be ignored and the shot starts on the centre line at eye height.
    recorder().bone = false;
    w->firepointZDistance = 0;
    w->firepointHorizOffset = 0.3f;
    float m[16];
    ASSERT_TRUE(fpFPSComputeWeaponMatrices(m));
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[13], 0.0f);
    EXPECT_FLOAT_EQ(m[14], 1.7f + st().eyeOffset);
}

TEST_F(Details, TakingTheBuildToolUpAlertsTheInterfaceAndStartsTheSelection)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    carry(3, BUILD_TOOL, FPS_WEAPONTYPE_BUILD, 1);
    PPOPlacementList& list = ppoPlacementList();
    // The placement list is shared, so a copy is kept and put back at the end of the test.
    const PPOPlacementList kept = list;
    list.items = {{7, false}, {9, true}};
    // Starts at no selection, so finding 0 afterwards shows that taking the tool up made the
    // choice.
    list.current = -1;
    ASSERT_EQ(fpFPSRequestWeaponSwitch(3, false), 3);
    int next = 0;
    // The switch takes time; moving the clock on by a second lets a single step finish it.
    gmlpFrameTime += 1000;
    ASSERT_TRUE(fpFPSSwitchStep(&next));
    EXPECT_EQ(st().weaponInHand, BUILD_TOOL);
    EXPECT_TRUE(st().drawWeapon);
    EXPECT_EQ(st().weaponInUse, st().weapons[BUILD_TOOL].weapon);
    EXPECT_EQ(list.current, 0) << "the build tool's selection starts at its first kind";
    list = kept;
}

} // namespace
