// The local soldier's first-person state: its queries, setters, reset and death.
#include "../../../tests/fakes/player_vehicle.h"
#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "character/tsl_local.h"
#include "character/tslmodel.h"
#include "fps/fps.h"
#include "hud/pers.h"
#include "trel/listview.h"
#include "ui/chat.h"
#include "ui/ui_local.h"
#include "veh/vehmount.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The script engine's game object (ui/jsgame.h, whose engine headers clash with these).
Trel::js::Object* jsGameCreate();

namespace {

// Works on the one process-wide soldier state, which s refers to. Each test therefore starts and
// ends with a reset, and whatever the reset does not cover has to be put back by hand.
class FpsState : public testing::Test {
protected:
    void SetUp() override
    {
        fpFPSResetState();
        FPSState& s = fpFPSGetState();
        // The assignments after the reset give known values to fields the tests change, whatever
        // the reset itself leaves in them.
        s.poseTarget = s.poseNow = 0;
        s.riding = false;
        s.currentSlot = s.selectedSlot = 0;
        for (int& w : s.slotWeapons)
            w = 0;
        s.weaponInHand = 0;
        s.controlBlock = 0;
        s.pendingEvent = 0;
        s.contactFlags = 0;
        fpsUnitFlags() = 0;
        fpsCounters() = FpsCounters{};
        // Weapon records are global as well, and a weaponType left by another test would change
        // the answers about weapon kinds.
        for (int id = 0; id < NUM_WEAPONS; ++id)
            fpResetWeaponData(fpWeaponData(id));
        fpResetTuning();
    }
    void TearDown() override
    {
        fpFPSResetState();
    }
    FPSState& s = fpFPSGetState();
};

// The first matching rule wins. Row four has target 1 and present posture 0, so it reports a
// transition although the seat and swimming bits are set; row six shows swimming turning a
// standing soldier into a prone one. Without any bit the answer is standing.
TEST_F(FpsState, PoseFollowsChangeSeatSwimmingAndPostureInThatOrder)
{
    struct Case {
        int target, now;
        uint32_t flags;
        int pose;
    } cases[] = {
        {0, 0, FPS_STATE_STAND, POSE_STAND},
        {1, 1, FPS_STATE_CROUCH, POSE_CROUCH},
        {2, 2, FPS_STATE_PRONE, POSE_PRONE},
        {1, 0, FPS_STATE_STAND | FPS_STATE_SEATED | FPS_STATE_SWIMMING, POSE_TRANSITION},
        {0, 0, FPS_STATE_SEATED | FPS_STATE_SWIMMING, POSE_SIT},
        {0, 0, FPS_STATE_STAND | FPS_STATE_SWIMMING, POSE_PRONE},
        {0, 0, FPS_STATE_STAND | FPS_STATE_CROUCH, POSE_STAND},
        {0, 0, 0, POSE_STAND},
    };
    for (const Case& c : cases) {
        s.poseTarget = c.target;
        s.poseNow = c.now;
        s.stateFlags = c.flags;
        EXPECT_EQ(fpFPSGetPlayerPose(), c.pose) << std::hex << c.flags << " " << c.target << c.now;
    }
}

TEST_F(FpsState, OwnSoldierSitsWhenSeatedWithoutAPostureChange)
{
    EXPECT_FALSE(fpFPSIsTrooperSitting(nullptr));
    s.stateFlags = FPS_STATE_SEATED;
    EXPECT_TRUE(fpFPSIsTrooperSitting(nullptr));
    // The present posture is still 0 from SetUp, so target 1 means a change is under way and the
    // seat no longer counts.
    s.poseTarget = 1;
    EXPECT_FALSE(fpFPSIsTrooperSitting(nullptr));
}

TEST_F(FpsState, SwimmingNeedsNeitherSeatNorRide)
{
    s.stateFlags = FPS_STATE_SWIMMING;
    EXPECT_TRUE(fpFPSIsSwimming());
    s.stateFlags |= FPS_STATE_SEATED;
    EXPECT_FALSE(fpFPSIsSwimming());
    // Drops the seat bit before riding is set, so that each of the two conditions is shown to
    // refuse on its own.
    s.stateFlags = FPS_STATE_SWIMMING;
    s.riding = true;
    EXPECT_FALSE(fpFPSIsSwimming());
    EXPECT_TRUE(fpFPSIsRiding());
}

TEST_F(FpsState, StateBitQueriesAnswerTheirBits)
{
    s.stateFlags = FPS_STATE_PRONE | FPS_STATE_RELOADING | FPS_STATE_WALKING;
    // These queries return the masked bit, not 1. Callers may test for nonzero but must not
    // compare with 1 or true.
    EXPECT_EQ(fpFPSIsProne(), 0x40u);
    EXPECT_EQ(fpFPSIsReloading(), 0x4000000u);
    EXPECT_EQ(fpFPSIsWalking(), 0x2000000u);
    EXPECT_EQ(fpFPSIsCrouch(), 0u);
    EXPECT_EQ(fpFPSIsFast(), 0u);
    EXPECT_FALSE(fpFPSIsAim());
    EXPECT_FALSE(fpFPSIsDead());
    // Still idle with the prone, reloading and walking bits set, so idle does not mean that the
    // state word is empty.
    EXPECT_TRUE(fpFPSIsIdle());
    s.stateFlags = FPS_STATE_AIM | FPS_STATE_STRAFE_LEFT;
    EXPECT_TRUE(fpFPSIsAim());
    EXPECT_FALSE(fpFPSIsIdle());
    s.weaponInHand = BINOCS;
    EXPECT_TRUE(fpFPSIsBinoculars());
    s.wadingDepth = 0.3f;
    // Answers a flag and not the depth: 0.3 gives 1.
    EXPECT_EQ(fpFPSIsWading(), 1);
    s.wadingDepth = 0;
    EXPECT_EQ(fpFPSIsWading(), 0);
}

// The kind is found in two steps, from slot to identifier and from identifier to weapon record.
// Either index can be out of range, and both cases must fall back to the item kind instead of
// reading past a table.
TEST_F(FpsState, WeaponKindAndIdStayInsideTheirTables)
{
    fpWeaponData(MG34)->weaponType = FPS_WEAPONTYPE_LMG;
    s.slotWeapons[3] = MG34;
    // Both slots get the same value, so the expectations hold whichever of the two a query reads.
    s.currentSlot = s.selectedSlot = 3;
    EXPECT_EQ(fpFPSGetCurrentWeaponId(), MG34);
    EXPECT_EQ(fpFPSGetCurrentWeaponKind(), FPS_WEAPONTYPE_LMG);
    EXPECT_EQ(fpFPSGetCurrentWeapon(), 3u);
    for (int slot : {-1, 10, 1000}) {
        s.currentSlot = s.selectedSlot = slot;
        EXPECT_EQ(fpFPSGetCurrentWeaponKind(), FPS_WEAPONTYPE_ITEM) << slot;
        EXPECT_EQ(fpFPSGetCurrentWeaponId(), 0) << slot;
    }
    s.currentSlot = 3;
    // 65 is the first identifier past the records 0 to 64, the likeliest off-by-one error; the
    // others are far outside on either side.
    for (int id : {-1, 65, 1 << 30}) {
        s.slotWeapons[3] = id;
        EXPECT_EQ(fpFPSGetCurrentWeaponKind(), FPS_WEAPONTYPE_ITEM) << id;
    }
}

TEST_F(FpsState, AmmoSlotOfTheGroupInHand)
{
    EXPECT_EQ(fpFPSGetAmmoSlot(true), 0) << "no group";
    EXPECT_EQ(fpFPSGetAmmoSlotOfGroup(nullptr), 0);
    VehicleWeaponSlot group{};
    group.currentBelt = 2;
    // The state keeps a plain pointer to this local group, so it has to be dropped before the test
    // returns.
    s.weaponGroup = &group;
    EXPECT_EQ(fpFPSGetAmmoSlot(false), 2);
    group.currentBelt = 7;
    EXPECT_EQ(fpFPSGetAmmoSlot(false), 0) << "a slot outside 0 to 3 answers 0";
    // A machine gun with a second belt type fires every third round of that type.
    fpWeaponData(BREN)->weaponType = FPS_WEAPONTYPE_LMG;
    s.slotWeapons[0] = BREN;
    s.currentSlot = 0;
    group.currentBelt = 0;
    group.beltLength[1] = 1;
    group.rounds[0] = 9;
    // Nine remaining rounds divide by three, so the second belt answers 1. With 8 rounds, or when
    // asked with false, the answer stays at currentBelt, here 0.
    EXPECT_EQ(fpFPSGetAmmoSlot(true), 1);
    EXPECT_EQ(fpFPSGetAmmoSlot(false), 0);
    group.rounds[0] = 8;
    EXPECT_EQ(fpFPSGetAmmoSlot(true), 0);
    // Back to nine, so that only the missing second belt can explain the 0 that follows.
    group.rounds[0] = 9;
    group.beltLength[1] = 0;
    EXPECT_EQ(fpFPSGetAmmoSlot(true), 0) << "without a second type";
    fpWeaponData(BREN)->weaponType = FPS_WEAPONTYPE_RIFLE;
    group.beltLength[1] = 1;
    EXPECT_EQ(fpFPSGetAmmoSlot(true), 0) << "not a machine gun";
    s.weaponGroup = nullptr;
}

// 0 means not deployed, 1 deployed while lying or swimming, 2 deployed in another way. A seat
// outranks the prone bit, and so does a posture change, here target 1 against present 0.
TEST_F(FpsState, DeployModeByPostureSeatAndWater)
{
    s.stateFlags = FPS_STATE_STAND;
    EXPECT_EQ(fpFPSGetDeployMode(), 0);
    s.stateFlags = FPS_STATE_DEPLOYED | FPS_STATE_STAND;
    EXPECT_EQ(fpFPSGetDeployMode(), 2);
    s.stateFlags = FPS_STATE_DEPLOYED | FPS_STATE_PRONE;
    EXPECT_EQ(fpFPSGetDeployMode(), 1);
    s.stateFlags = FPS_STATE_DEPLOYED | FPS_STATE_SWIMMING;
    EXPECT_EQ(fpFPSGetDeployMode(), 1);
    s.stateFlags = FPS_STATE_DEPLOYED | FPS_STATE_PRONE | FPS_STATE_SEATED;
    EXPECT_EQ(fpFPSGetDeployMode(), 2);
    s.stateFlags = FPS_STATE_DEPLOYED | FPS_STATE_PRONE;
    s.poseTarget = 1;
    EXPECT_EQ(fpFPSGetDeployMode(), 2) << "during a posture change";
}

TEST_F(FpsState, ControlBlocksAndPendingEvent)
{
    fpFPSControlBlockSet(CB_LOOK | CB_FIRE);
    EXPECT_TRUE(fpFPSControlBlocked(CB_FIRE));
    // True as soon as one of the asked bits is blocked: moving is free here, but looking is not.
    EXPECT_TRUE(fpFPSControlBlocked(CB_MOVE | CB_LOOK));
    EXPECT_FALSE(fpFPSControlBlocked(CB_MOVE));
    fpFPSControlBlockClear(CB_FIRE);
    EXPECT_FALSE(fpFPSControlBlocked(CB_FIRE));
    EXPECT_TRUE(fpFPSControlBlocked(CB_LOOK));
    fpFPSControlBlockReset();
    EXPECT_EQ(s.controlBlock, 0u);
    s.pendingEvent = 4711;
    EXPECT_EQ(fpFPSTakePendingEvent(), 4711);
    // Taking the event clears it, so a second caller gets 0 and the event is handled once.
    EXPECT_EQ(fpFPSTakePendingEvent(), 0);
}

TEST_F(FpsState, SettersAndTuningValues)
{
    fpFPSSetFreezeRecoil(true);
    fpFPSSetInVehicleStep(true);
    // The two switches share one word: 0x80 freezes the recoil and 0x8 is the vehicle step.
    // Clearing one must leave the other, which the next check shows.
    EXPECT_EQ(s.viewFlags, 0x88u);
    fpFPSSetFreezeRecoil(false);
    EXPECT_EQ(s.viewFlags, 0x8u);
    fpFPSSetCollideRequest(true);
    EXPECT_TRUE(fpFPSGetCollideRequest());
    fpFPSSetSpawnValue(9);
    EXPECT_EQ(s.spawnValue, 1) << "offline";
    // These two answers are the defaults after fpResetTuning(); the assignments that follow
    // override them by position in the tuning table.
    EXPECT_FLOAT_EQ(fpFPSGetZoomFactor(), 1.0f);
    EXPECT_FLOAT_EQ(fpFPSGetViewValueA(), 15.0f);
    fpGetTuning().values[101].number = 22;
    fpGetTuning().values[102].number = -3;
    fpGetTuning().values[141].number = 0.5;
    fpGetTuning().values[98].number = 1;
    fpGetTuning().values[99].number = 2;
    fpGetTuning().values[100].number = 3;
    EXPECT_FLOAT_EQ(fpFPSGetViewValueA(), 22.0f);
    EXPECT_FLOAT_EQ(fpFPSGetViewValueB(), -3.0f);
    EXPECT_FLOAT_EQ(fpFPSGetZoomFactor(), 0.5f);
    float a = 0, b = 0, c = 0;
    fpFPSGetBlastValues(&a, &b, &c);
    EXPECT_EQ(a, 1.0f);
    // The second blast value comes back negated, 2 as -2, while the first and third pass through
    // unchanged.
    EXPECT_EQ(b, -2.0f);
    EXPECT_EQ(c, 3.0f);
    float eye = 7, look = 8;
    // On false the outputs are not written, so 7 and 8 survive; callers must initialise them.
    EXPECT_FALSE(fpFPSGetEyeOffset(&eye, &look));
    EXPECT_EQ(eye, 7);
    EXPECT_EQ(look, 8);
}

TEST_F(FpsState, AutoReloadToggleSaysSoInTheChat)
{
    auto list = std::make_unique<Trel::ListView>();
    list->SetFrameDirect(0, 0, 400, 300);
    chatSetHistoryView(list.get());
    // The flag survives a reset, so an earlier test may have left it on. The toggle needs a known
    // start.
    fpFPSSetAutoReload(false);
    fpFPSToggleAutoReload();
    EXPECT_TRUE(s.autoReload);
    // Asserted, because back() on an empty history would be undefined.
    ASSERT_FALSE(chatHistory().empty());
    EXPECT_EQ(chatHistory().back().text, u"Infantry autoreload enabled");
    fpFPSToggleAutoReload();
    EXPECT_FALSE(s.autoReload);
    EXPECT_EQ(chatHistory().back().text, u"Infantry autoreload disabled");
    // The chat holds a raw pointer to the list, which is destroyed at the end of this test.
    chatSetHistoryView(nullptr);
}

// Setter and getter of the guarded state do not form a pair: the setter writes autoReload, while
// the getter reports the parachute descent. Setting 1 and reading 0 is therefore expected.
TEST_F(FpsState, TheScriptsSwitchTurnsTheAutomaticReload)
{
    fpFPSSetGuardedState(1);
    EXPECT_TRUE(s.autoReload);
    EXPECT_EQ(fpFPSGetGuardedState(), 0) << "the switch is not the parachute state";
    fpFPSSetGuardedState(0);
    EXPECT_FALSE(s.autoReload);
}

// Guarded needs three things at once: a parachute kit, the ready mark gone and the falling bit
// set. Each later row breaks one of them. The control flag follows the falling bit alone, so it is
// also true in a plain fall.
TEST_F(FpsState, TheGuardedStateIsTheDescentUnderTheParachute)
{
    struct Case {
        bool kit, ready, falling;
        int guarded;
    } cases[] = {
        {true, false, true, 1},   // the parachute open, still falling
        {true, true, true, 0},    // not opened yet
        {true, false, false, 0},  // landed
        {false, false, true, 0},  // no parachute: a plain fall
    };
    for (const Case& c : cases) {
        s.parachuteKit = c.kit;
        s.parachuteReady = c.ready;
        fpsUnitFlags() = c.falling ? uint32_t(FPS_UNIT_FALLING) : 0u;
        EXPECT_EQ(fpFPSGetGuardedState(), c.guarded) << c.kit << c.ready << c.falling;
        EXPECT_EQ(fpFPSGetOwnControlFlag20(), c.falling);
    }
    fpsUnitFlags() = FPS_UNIT_DEAD | FPS_UNIT_OUTSIDE_VIEW;
    EXPECT_FALSE(fpFPSGetOwnControlFlag20()) << "only the falling bit counts";
}

// Without the strategic area contact the answer is no. Death refuses only when the argument is
// true, so a dead soldier still gets yes with false.
TEST_F(FpsState, ExitNeedsTheStrategicAreaAndALivingSoldierWhenForced)
{
    EXPECT_FALSE(fpFPSCanExitVehicle(false));
    s.contactFlags = FPS_CONTACT_STRATEGIC_AREA;
    EXPECT_TRUE(fpFPSCanExitVehicle(false)) << "no interface: nothing refuses";
    s.stateFlags |= FPS_STATE_DEAD;
    EXPECT_FALSE(fpFPSCanExitVehicle(true));
    EXPECT_TRUE(fpFPSCanExitVehicle(false));
}

// The script's answer is inverted: a true or nonzero result from exitvehicle refuses the exit,
// while false, 0 or no return value allows it.
TEST_F(FpsState, ExitAsksTheInterfacesExitVehicleEntry)
{
    Trel::js::Object* game = jsGameCreate();
    ASSERT_NE(game, nullptr);
    uiState().game = game;
    s.contactFlags = FPS_CONTACT_STRATEGIC_AREA;
    struct Case {
        const char* script;
        bool canExit;
    } cases[] = {
        {"function exitvehicle() { return true; }", false},
        {"function exitvehicle() { return 1; }", false},
        {"function exitvehicle() { return false; }", true},
        {"function exitvehicle() { return 0; }", true},
        {"function exitvehicle() { }", true},
    };
    for (const Case& c : cases) {
        // Running the script again replaces the global function, so each row is judged by its own
        // definition.
        uiRunScript(c.script);
        EXPECT_EQ(fpFPSCanExitVehicle(false), c.canExit) << c.script;
    }
    // Other tests count on there being no interface, as the exit test above does.
    uiState().game = nullptr;
}

TEST_F(FpsState, KillNeedsAnOwnUnit)
{
    s.eyeOffset = -0.6f;
    // Nonzero starting values, so that the clearing done by the death can be seen.
    s.viewFlags = 0x14;
    s.controlFlags = 0x8;
    s.drawArms = s.drawWeapon = s.drawClip = true;
    persGetPlayerState()->deathKind = 0;
    fpFPSKillTrooper();
    EXPECT_EQ(s.stateFlags, 0x11u) << "no own unit: nothing happens";
    EXPECT_EQ(persGetPlayerState()->deathKind, 0);
    EXPECT_TRUE(s.drawArms);

    // Gives the player an own unit for the rest of the scope; the same call now takes effect.
    FakePlayerVehicle own(VEH_TYPE_PERSON);
    fpFPSKillTrooper();
    // The fresh 0x11 stays and 0x8000 and 0x100000 are added, so dying does not wipe the posture
    // bits.
    EXPECT_EQ(s.stateFlags, 0x108011u);
    EXPECT_TRUE(fpFPSIsDead());
    EXPECT_EQ(fpsUnitFlags() & FPS_UNIT_DEAD, FPS_UNIT_DEAD);
    EXPECT_FLOAT_EQ(s.eyeOffsetAtDeath, -0.6f);
    EXPECT_EQ(s.viewFlags, 0u);
    EXPECT_EQ(s.controlFlags, 0u);
    EXPECT_FALSE(s.drawArms || s.drawWeapon || s.drawClip);
    EXPECT_TRUE(s.deathMarker);
    EXPECT_EQ(persGetPlayerState()->deathKind, 2) << "the death view starts";
    // The player state is not covered by the fixture, so the death view is switched off here for
    // the tests that follow.
    persGetPlayerState()->deathKind = 0;
}

TEST_F(FpsState, ResetGivesTheFreshSoldierAndRefusesUntilTheNextLoad)
{
    s.weaponState = RELOAD;
    s.stateFlags = 0x108011;
    s.viewFlags = 0x90;
    s.controlFlags = 0x400;
    s.emoteId = 3;
    s.emoteKind = 2;
    s.fireSoundSlot = 5;
    s.loopSoundSlot = 6;
    VehicleWeaponSlot group{};
    s.weaponGroup = &group;
    s.ready = true;
    s.drawWeapon = true;
    s.autoReload = true;
    s.poseTarget = s.poseNow = 3;  // seated
    fpFPSResetState();
    EXPECT_EQ(s.weaponState, IDLE);
    EXPECT_EQ(s.stateFlags, 0x11u);
    // An OR of two fields is 0 only when both are 0, so one check covers the pair; the lines below
    // do the same.
    EXPECT_EQ(s.viewFlags | s.controlFlags, 0u);
    EXPECT_EQ(s.emoteId | s.emoteKind, 0);
    EXPECT_EQ(s.fireSoundSlot | s.loopSoundSlot, 0);
    EXPECT_EQ(s.weaponGroup, nullptr);
    EXPECT_FALSE(s.ready);
    EXPECT_FALSE(s.drawWeapon);
    EXPECT_TRUE(s.autoReload) << "the player's choice outlives the soldier";
    EXPECT_EQ(s.poseTarget, 0) << "the seat is given up";
    EXPECT_EQ(s.poseNow, 0);
}

// Takes pool entries for the ends of several tables, such as arms 0 and 22 and weapons 1 and 64,
// because a release loop with a wrong bound would miss these first.
TEST_F(FpsState, ResetReleasesEveryTableEntry)
{
    // The pools are shared by the process, so the test compares with the counts at its start and
    // not with 0.
    const uint32_t models = tslModelPool().inUse(), animations = tslAnimationPool().inUse();
    for (tslModel** slot : {&s.armsModels[0], &s.armsModels[22], &s.legsModels[5], &s.skeleton,
                            &s.replacementArms, &s.weapons[1].weapon, &s.weapons[64].clip,
                            &s.weapons[3].attachments[1]})
        *slot = tslModelPool().take();
    for (tslAnimation** slot : {&s.weapons[1].arms[3], &s.weapons[64].weaponAnim[26], &s.weapons[7].clipAnim[0],
                                &s.weapons[2].single[2]})
        *slot = tslAnimationPool().take();
    s.weapons[1].drawAttachment[1] = true;
    // A second pointer to an arms model that the table already holds, which is why the count rises
    // by 8 and not 9. The reset must clear it without releasing the model twice.
    s.armsInUse = s.armsModels[0];
    EXPECT_EQ(tslModelPool().inUse(), models + 8);
    fpFPSResetState();
    EXPECT_EQ(tslModelPool().inUse(), models);
    EXPECT_EQ(tslAnimationPool().inUse(), animations);
    EXPECT_EQ(s.armsModels[22], nullptr);
    EXPECT_EQ(s.legsModels[5], nullptr);
    EXPECT_EQ(s.weapons[64].weaponAnim[26], nullptr);
    EXPECT_EQ(s.armsInUse, nullptr);
    EXPECT_FALSE(s.weapons[1].drawAttachment[1]);
}

} // namespace
