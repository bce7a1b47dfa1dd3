// First-person control input: deployed soldiers, water, room to rise, capture areas, unknown codes.
#include "fps_fixture.h"

#include "character/fpweapon.h"
#include "core/dbg.h"
#include "fps/fpszone.h"
#include "hud/pers.h"
#include "input/imapfn.h"
#include "veh/vehmount.h"
#include "world/ppo.h"

#include <string>

namespace {

using fpsfix::Soldier;

class Input : public Soldier {
protected:
    void SetUp() override
    {
        Soldier::SetUp();
        fpsCounters() = FpsCounters{};
        saved = fpFPSRoomToRiseHook();
        persSetPlayerVehicleStandIn(&soldier); // the deploy check asks for the own vehicle
    }
    void TearDown() override
    {
        persSetPlayerVehicleStandIn(nullptr);
        fpFPSRoomToRiseHook() = saved;
        Soldier::TearDown();
    }
    FPSState& s() { return fpFPSGetState(); }
    // A value of 1 is a key going down; releases pass 0 to fpFPSControlInput directly.
    void press(int code) { fpFPSControlInput(1, code, 0); }
    // Puts a weapon in hand and rewrites its type in the shared weapon data, so one weapon can
    // play several kinds. It leaves the state flags alone: a deployed flag from an earlier step
    // stays set unless the test clears it.
    void hold(int weapon, int kind)
    {
        s().weaponInHand = weapon;
        fpWeaponData(weapon)->weaponType = kind;
        fpWeaponData(weapon)->rgCupAttached = 0;
        // Bipods, rests and mortar plates deploy about a bone of their own.
        const bool rests = kind == FPS_WEAPONTYPE_LMG || kind == FPS_WEAPONTYPE_ATR || kind == FPS_WEAPONTYPE_LTMORTAR;
        fpWeaponData(weapon)->deployPivotBone = rests ? "bipod" : nullptr;
    }
    FPSRoomToRiseFn saved;
};

TEST_F(Input, ForwardWhileDeployedWithABipodUndeploysThenMoves)
{
    hold(BREN, FPS_WEAPONTYPE_LMG);
    s().stateFlags |= FPS_STATE_DEPLOYED;
    // One press does both: the bipod comes up and the forward wish is set, with no second press
    // needed.
    press(IMAP_HOLD_FP_FORWARD);
    EXPECT_FALSE(s().stateFlags & FPS_STATE_DEPLOYED);
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_FORWARD);
}

TEST_F(Input, WeaponKeysUndeployExceptTheTenthAndAMortarsFirstTwo)
{
    const struct {
        int weapon, kind, key;
        bool staysDeployed;
    } rows[] = {
        {BREN, FPS_WEAPONTYPE_LMG, 1, false},  {BREN, FPS_WEAPONTYPE_LMG, 9, false},
        {BREN, FPS_WEAPONTYPE_LMG, 10, true},  {LTMORTAR_UK, FPS_WEAPONTYPE_LTMORTAR, 1, true},
        {LTMORTAR_UK, FPS_WEAPONTYPE_LTMORTAR, 2, true}, {LTMORTAR_UK, FPS_WEAPONTYPE_LTMORTAR, 3, false},
    };
    for (const auto& r : rows) {
        hold(r.weapon, r.kind);
        s().stateFlags |= FPS_STATE_DEPLOYED;
        // Keys count from 1 and rows from 0, so key 10 is code IMAP_HOLD_FP_WEAPON_1 + 9 and row
        // 9. The row is recorded even when the weapon stays deployed.
        press(IMAP_HOLD_FP_WEAPON_1 + r.key - 1);
        EXPECT_EQ((s().stateFlags & FPS_STATE_DEPLOYED) != 0, r.staysDeployed) << r.weapon << " key " << r.key;
        EXPECT_EQ(fpsCounters().lastWeaponRow, r.key - 1);
    }
}

TEST_F(Input, CrouchIsRefusedInWaterOver90CentimetresUnlessTheWishIsSet)
{
    // The limit itself is allowed: 0.95 m refuses a new crouch wish, exactly 0.9 m accepts it.
    // Taking the wish back works at either depth, or a soldier who crouched before wading in could
    // not stand up.
    s().wadingDepth = 0.95f;
    press(IMAP_HOLD_FP_CROUCH);
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_CROUCH);
    s().controlFlags |= FPS_CONTROL_CROUCH;
    press(IMAP_HOLD_FP_CROUCH);
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_CROUCH) << "the wish toggles off";
    s().wadingDepth = 0.9f;
    press(IMAP_HOLD_FP_CROUCH);
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_CROUCH);
}

TEST_F(Input, SprintWithTheProneWishAndNoRoomStaysOff)
{
    s().controlFlags = FPS_CONTROL_PRONE;
    // Sprinting out of prone means getting up first, so the answer of this hook decides. TearDown
    // puts the saved hook back.
    fpFPSRoomToRiseHook() = [](bool) { return false; };
    press(IMAP_HOLD_FP_SPRINT);
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_SPRINT);
    fpFPSRoomToRiseHook() = [](bool) { return true; };
    press(IMAP_HOLD_FP_SPRINT);
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_SPRINT);
    // The sprint key sets the forward wish as well, so he runs without the forward key.
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_FORWARD);
}

// At file scope because the event hook is a lambda without captures.
int g_events;

TEST_F(Input, FireInsideAnEnemyCaptureAreaNeverReachesTheWeapon)
{
    // The hooks are copied and put back at the end by hand, since TearDown restores only the
    // room-to-rise hook. The checks between are EXPECTs, which don't leave the test early, so the
    // last line is reached.
    FPSCollideHooks keep = fpFPSCollideHooks();
    // Counts events with code 28 and no others; the refused shot must raise it exactly once.
    fpFPSCollideHooks().gameEvent = [](int code) { g_events += code == 28; };
    g_events = 0;
    s().inCaptureArea = true;
    press(IMAP_HOLD_FP_FIRE);
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_FIRE);
    EXPECT_EQ(g_events, 1);
    s().inCaptureArea = false;
    press(IMAP_HOLD_FP_FIRE);
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_FIRE);
    fpFPSControlInput(0, IMAP_HOLD_FP_FIRE, 0);
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_FIRE);
    fpFPSCollideHooks() = keep;
}

TEST_F(Input, LeanAndUnknownCodesAreLoggedAndIgnored)
{
    // The messages are looked for in the log, so their category has to be switched on first.
    dbgSetCategories(DBG_FPS, true);
    const uint32_t before = s().controlFlags;
    testing::internal::CaptureStderr();
    press(IMAP_HOLD_FP_LEAN_LEFT);
    press(IMAP_HOLD_FP_LEAN_RIGHT);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unrecognized input received 2067"), std::string::npos) << err;
    EXPECT_NE(err.find("Unrecognized input received 2068"), std::string::npos) << err;
    EXPECT_EQ(s().controlFlags, before);
}

TEST_F(Input, BlockedMovementClearsAndSuspendedInputIsIgnored)
{
    press(IMAP_HOLD_FP_FORWARD);
    s().controlBlock = CB_MOVE;
    // A blocked press does more than fail: it also drops the forward wish set before the block.
    press(IMAP_HOLD_FP_FORWARD);
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_FORWARD);
    s().controlBlock = 0;
    press(IMAP_HOLD_FP_FORWARD);
    press(IMAP_HOLD_FP_STRAFE_LEFT);
    // Suspending while forward is held turns the walk into autorun: forward and strafe are
    // cleared, but he keeps going. Freezing the controls, in the next test, clears autorun too.
    fpFPSSuspendInput(true);
    EXPECT_EQ(s().controlFlags & (FPS_CONTROL_FORWARD | FPS_CONTROL_STRAFE_LEFT), 0u);
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_AUTORUN);
    // Presses made while suspended are lost, not kept for later, so the key is pressed again once
    // input is back.
    press(IMAP_HOLD_FP_BACKWARD);
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_BACKWARD);
    fpFPSSuspendInput(false);
    press(IMAP_HOLD_FP_BACKWARD);
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_BACKWARD);
}

TEST_F(Input, FrozenControlsDropWhatIsHeldAndTakeNoInputTillReleased)
{
    press(IMAP_HOLD_FP_FORWARD);
    press(IMAP_HOLD_FP_STRAFE_LEFT);
    press(IMAP_HOLD_FP_CROUCH);
    fpFreezeControls(true);
    EXPECT_TRUE(fpControlsFrozen());
    EXPECT_EQ(s().controlFlags & (FPS_CONTROL_FORWARD | FPS_CONTROL_STRAFE_LEFT | FPS_CONTROL_AUTORUN), 0u)
        << "he stops, and walks on by himself neither";
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_CROUCH) << "the posture stays";
    press(IMAP_HOLD_FP_BACKWARD);
    press(IMAP_HOLD_FP_FIRE);
    EXPECT_EQ(s().controlFlags & (FPS_CONTROL_BACKWARD | FPS_CONTROL_FIRE), 0u);
    fpFreezeControls(false);
    EXPECT_FALSE(fpControlsFrozen());
    // After the freeze ends a new press is needed; the one made while frozen had no effect.
    press(IMAP_HOLD_FP_BACKWARD);
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_BACKWARD);
}

TEST_F(Input, TheNoFireZoneIsTheEnemysCaptureArea)
{
    s().inCaptureArea = true;
    EXPECT_TRUE(fpFPSInNoFireZone());
    s().inCaptureArea = false;
    EXPECT_FALSE(fpFPSInNoFireZone());
}

TEST_F(Input, ReloadIsRequestedOnlyForWeaponsThatReload)
{
    // Five rounds, so in the table the weapon's kind and deployment alone decide. The empty group
    // gets its own check at the end.
    VehicleWeaponSlot group{};
    group.rounds[0] = 5;
    s().weaponGroup = &group;
    const struct {
        int kind;
        // The anti-tank rifle takes the request only while deployed, the mortar not even then.
        bool deployed, requested;
    } rows[] = {{FPS_WEAPONTYPE_RIFLE, false, true},   {FPS_WEAPONTYPE_ATR, false, false},
                {FPS_WEAPONTYPE_ATR, true, true},      {FPS_WEAPONTYPE_GRENADE, false, false},
                {FPS_WEAPONTYPE_KNIFE, false, false},  {FPS_WEAPONTYPE_LTMORTAR, true, false}};
    for (const auto& r : rows) {
        hold(KAR98K, r.kind);
        // Cleared for each row, since a request left over from the row before would pass for a new
        // one.
        s().viewFlags = 0;
        s().stateFlags = FPS_STATE_FRESH | (r.deployed ? FPS_STATE_DEPLOYED : 0u);
        fpFPSControlInput(1, IMAP_HOLD_FP_RELOAD, 0);
        EXPECT_EQ((s().viewFlags & FPS_VIEW_RELOAD_REQUEST) != 0, r.requested) << r.kind << " " << r.deployed;
    }
    // An empty group has nothing to reload from.
    hold(KAR98K, FPS_WEAPONTYPE_RIFLE);
    group.rounds[0] = 0;
    s().viewFlags = 0;
    press(IMAP_HOLD_FP_RELOAD);
    EXPECT_EQ(s().viewFlags & FPS_VIEW_RELOAD_REQUEST, 0u);
    // The group lives on this test's stack, so the state must not keep pointing to it.
    s().weaponGroup = nullptr;
}

TEST_F(Input, TheSightKeyWithTheBuildToolPicksTheNextObjectToBuild)
{
    PPOPlacementList& list = ppoPlacementList();
    // The placement list is global and is put back at the end. This local hides the fixture's
    // member of the same name.
    const PPOPlacementList saved = list;
    list.items = {{4, false}, {9, false}, {12, true}};
    list.current = 0;
    hold(BUILD_TOOL, FPS_WEAPONTYPE_BUILD);
    s().controlFlags = 0;
    press(IMAP_HOLD_FP_GUNSIGHT);
    EXPECT_EQ(list.current, 1);
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_GUNSIGHT) << "no sight with the build tool";
    fpFPSControlInput(0, IMAP_HOLD_FP_GUNSIGHT, 0);
    EXPECT_EQ(list.current, 1) << "a release picks nothing";
    press(IMAP_HOLD_FP_GUNSIGHT);
    // From index 1 the two presses go to 2 and then to 0. The third item is thus stepped onto as
    // well, although its flag differs from the others'.
    press(IMAP_HOLD_FP_GUNSIGHT);
    EXPECT_EQ(list.current, 0) << "wraps after the last";
    // Any other weapon: the sight, and the list stays.
    hold(KAR98K, FPS_WEAPONTYPE_RIFLE);
    press(IMAP_HOLD_FP_GUNSIGHT);
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_GUNSIGHT);
    EXPECT_EQ(list.current, 0);
    list = saved;
}

TEST_F(Input, TheKeyMapsReachTheSoldierOnly)
{
    const int extra[3] = {0, 0, 0};
    fpFPSMappedInput(1, IMAP_HOLD_FP_FORWARD, extra);
    EXPECT_TRUE(s().controlFlags & FPS_CONTROL_FORWARD);
    // The extra values may be null.
    fpFPSMappedInput(0, IMAP_HOLD_FP_FORWARD, nullptr);
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_FORWARD);
    // The forward wish was cleared just above, so if it is set after the next press, that press
    // reached the soldier. The type is changed back at the end for whatever uses the fixture's
    // vehicle next.
    type.Type = VEH_TYPE_GROUND;
    fpFPSMappedInput(1, IMAP_HOLD_FP_FORWARD, extra);
    EXPECT_FALSE(s().controlFlags & FPS_CONTROL_FORWARD) << "a truck's driver is not a soldier";
    type.Type = VEH_TYPE_PERSON;
}

TEST_F(Input, HorizontalFreeLookFollowsTheAxisWithinTheLookAngle)
{
    // Entry 23 is the look angle, 40 degrees, and entry 1 the factor for relative movement. With a
    // last argument of 0 the axis gives the yaw directly, full scale being 1000: 500 / 1000 × 40 =
    // 20. With 3 the movement is added: 20 + 30 × 0.5 = 35, and the same again would make 50,
    // which is held at 40.
    setTuning(23, 40);
    setTuning(1, 0.5);
    fpFPSControlInput(500, IMAP_MOUSE_LOOK_X, 0);
    EXPECT_DOUBLE_EQ(s().freeLookYaw, 20);
    fpFPSControlInput(30, IMAP_MOUSE_LOOK_X, 3);
    EXPECT_DOUBLE_EQ(s().freeLookYaw, 35);
    fpFPSControlInput(30, IMAP_MOUSE_LOOK_X, 3);
    EXPECT_DOUBLE_EQ(s().freeLookYaw, 40) << "held at the look angle";
    fpFPSControlInput(-1000, IMAP_MOUSE_LOOK_X, 0);
    EXPECT_DOUBLE_EQ(s().freeLookYaw, -40);
}

TEST_F(Input, DeployPressesDeployBipodsAndUndeployThem)
{
    hold(KAR98K, FPS_WEAPONTYPE_RIFLE);
    fpWeaponData(KAR98K)->deployPivotBone = nullptr;
    press(IMAP_HOLD_FP_DEPLOY);
    EXPECT_FALSE(s().stateFlags & FPS_STATE_DEPLOYED) << "a rifle has no bipod";
    hold(BREN, FPS_WEAPONTYPE_LMG);
    // Set by hand, so the press below meets a weapon already deployed and has to undeploy it.
    s().stateFlags |= FPS_STATE_DEPLOYED;
    press(IMAP_HOLD_FP_DEPLOY);
    EXPECT_FALSE(s().stateFlags & FPS_STATE_DEPLOYED) << "a deployed bipod undeploys";
    EXPECT_TRUE(s().undeployRequest);
    s().stateFlags |= FPS_STATE_PRONE; // standing, the bipod would need a rest in front
    press(IMAP_HOLD_FP_DEPLOY);
    EXPECT_TRUE(s().stateFlags & FPS_STATE_DEPLOYED);
    // The flag is cleared directly, because another press would count as undeploying. The next
    // press is then a fresh attempt, and only the water can refuse it.
    s().stateFlags &= ~uint32_t(FPS_STATE_DEPLOYED);
    s().wadingDepth = 0.2f;
    press(IMAP_HOLD_FP_DEPLOY);
    EXPECT_FALSE(s().stateFlags & FPS_STATE_DEPLOYED) << "not in water";
}

TEST_F(Input, TheDeployKeyTakesThePostureChecksAndASoldierStandingStill)
{
    const struct {
        const char* what;
        uint32_t flags;
        // Flags are added to prone, so each refused row differs from the first, accepted one in a
        // single condition. The two speeds put the limit for standing still somewhere between 0.05
        // and 0.5 m/s.
        uint32_t block;
        double speed;
        bool deploys;
    } rows[] = {
        {"prone and still", 0, 0, 0, true},
        {"while firing", FPS_STATE_FIRING, 0, 0, false},
        {"while a shot is cycled", FPS_STATE_RECYCLE, 0, 0, false},
        {"while reloading", FPS_STATE_RELOADING, 0, 0, false},
        {"crawling at half a metre a second", 0, 0, 0.5, false},
        {"drifting at five centimetres a second", 0, 0, 0.05, true},
        {"with deploying blocked", 0, CB_DEPLOY, 0, false},
    };
    // Wading: up to 10 cm deep he still deploys.
    for (float depth : {0.1f, 0.11f}) {
        hold(BREN, FPS_WEAPONTYPE_LMG);
        // Assigned, not added: this drops the deployed flag left by the round before, which would
        // turn the press into an undeploy.
        s().stateFlags = FPS_STATE_PRONE;
        s().deployRequest = false;
        s().wadingDepth = depth;
        press(IMAP_HOLD_FP_DEPLOY);
        EXPECT_EQ(s().deployRequest, depth <= 0.1f) << depth;
    }
    // Back on dry ground, or the depth of 0.11 m left by the loop would refuse each row below.
    s().wadingDepth = 0;
    for (const auto& r : rows) {
        hold(BREN, FPS_WEAPONTYPE_LMG);
        s().stateFlags = FPS_STATE_PRONE | r.flags;
        s().controlBlock = r.block;
        // The request stays set after a successful press, so it is cleared before each try.
        s().deployRequest = false;
        vel()[0] = r.speed;
        press(IMAP_HOLD_FP_DEPLOY);
        EXPECT_EQ(s().deployRequest, r.deploys) << r.what;
        EXPECT_EQ((s().stateFlags & FPS_STATE_DEPLOYED) != 0, r.deploys) << r.what;
    }
}

} // namespace
