// Postures after the collision test, deploying and the rifle-grenade cup, switching through the
// slot rows, binoculars and the anti-tank rifle's bolt cycle, sitting and the spawn set-up.
#include "hud/pers.h"
#include "fpsarms_fixture.h"

#include "character/fpvisloadout.h"
#include "core/fs.h"
#include "fps/fpsbinocs.h"
#include "fps/fpsfire.h"
#include "fps/fpsunit.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using fpsarms::Arms;
using fpsarms::recorder;
using Trace = std::vector<int>;

namespace {

std::vector<int> g_postureTests;
int g_blockedPosture = -1;
bool recordedPostureTest(VehicleModelData*, double[3], int pose, Vehicle**)
{
    g_postureTests.push_back(pose);
    return pose == g_blockedPosture;
}

// Adds the recorded collision test to the arms fixture. The hook is process-wide and reached by
// reference, so it is borrowed for the length of one test and then given back.
class Pose : public Arms {
protected:
    void SetUp() override
    {
        Arms::SetUp();
        g_postureTests.clear();
        g_blockedPosture = -1;
        kept = fpFPSCollideVectorHook();
        fpFPSCollideVectorHook() = recordedPostureTest;
    }
    void TearDown() override
    {
        // Without this a later test of another fixture would still ask the recorder above instead
        // of the hook that was there before.
        fpFPSCollideVectorHook() = kept;
        Arms::TearDown();
    }
    // Ticks until the switch has finished (past the switch delay).
    void settleSwitch()
    {
        // Bounded at 20 steps of 100 ms, two seconds of frame time. A switch that doesn't end
        // leaves the flag set and fails the checks that follow, rather than hanging the run.
        for (int i = 0; i < 20 && (st().stateFlags & FPS_STATE_SWITCHING); ++i)
            tick(100);
    }
    FPSCollideVectorFn kept = nullptr;
};

TEST_F(Pose, CrouchingUnderALowCeilingIsRefusedWithTheHint)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    // Posture 1 is the crouch, as the name lookup at the end of this test confirms, so standing
    // stays free.
    g_blockedPosture = 1;
    st().controlFlags = FPS_CONTROL_CROUCH;
    tick();
    // One query, for the wanted posture: the posture he already has is not tested again.
    EXPECT_EQ(g_postureTests, (std::vector<int>{1}));
    EXPECT_EQ(st().poseTarget, 0);
    EXPECT_TRUE(st().stateFlags & FPS_STATE_STAND);
    // The refusal takes the control bit back as well, so the request doesn't stay pending. That is
    // why the second half has to set the bit again.
    EXPECT_FALSE(st().controlFlags & FPS_CONTROL_CROUCH);
    EXPECT_TRUE(journalHas("persHeadShake common.headshake"));
    EXPECT_EQ(st().weaponState, IDLE);
    // With room the crouch is taken and the change runs until the eye arrives.
    g_blockedPosture = -1;
    st().controlFlags = FPS_CONTROL_CROUCH;
    tick();
    EXPECT_EQ(st().poseTarget, 1);
    EXPECT_TRUE(st().viewFlags & FPS_VIEW_POSE_CHANGED);
    // While poseNow still differs from poseTarget the getter reports neither posture but the
    // transition value.
    EXPECT_EQ(fpFPSGetPlayerPose(), POSE_TRANSITION);
    // The eye-height update is what brings poseNow to the target, so it is driven directly without
    // ticks. A hundred steps of 0.05 bound the loop.
    for (int i = 0; i < 100 && st().poseNow != st().poseTarget; ++i)
        fpFPSUpdateEyeHeight(0.05);
    EXPECT_EQ(st().poseNow, 1);
    EXPECT_FALSE(st().viewFlags & FPS_VIEW_POSE_CHANGED);
    EXPECT_EQ(fpPoseName(st().poseNow), std::string("Crouch"));
    // A number outside the posture names gives a fixed text.
    EXPECT_EQ(fpPoseName(7), std::string("Unknown"));
}

TEST_F(Pose, StandingUpFromProneBlockedKeepsHimProne)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    // Being settled in prone is spread over the state flags, the posture bits and the pair
    // poseTarget and poseNow, where 2 stands for prone. They are set together so that the tick
    // starts from a consistent soldier.
    st().stateFlags = FPS_STATE_PRONE | FPS_STATE_STILL;
    st().poseBits = FPS_STATE_PRONE;
    st().poseTarget = st().poseNow = 2;
    g_blockedPosture = 0;
    st().controlFlags = FPS_CONTROL_FORWARD | FPS_CONTROL_SPRINT; // sprinting stands him up
    tick();
    EXPECT_EQ(st().poseTarget, 2);
    // The refusal rewrites the controls to match the posture he keeps: prone is set although the
    // test never asked for it, and sprint is dropped.
    EXPECT_TRUE(st().controlFlags & FPS_CONTROL_PRONE);
    EXPECT_FALSE(st().controlFlags & FPS_CONTROL_SPRINT);
    EXPECT_TRUE(st().stateFlags & FPS_STATE_PRONE);
}

TEST_F(Pose, TheHighlightSkipsRowSevenAndWraps)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    // Rows 6, 7 and 8 all carry something, so passing over row 7 can't be put down to its being
    // empty.
    carry(6, MILLS36MK1, FPS_WEAPONTYPE_GRENADE, 1);
    carry(7, MAP, FPS_WEAPONTYPE_ITEM, 0);
    carry(8, KNIFE_ALLIED, FPS_WEAPONTYPE_KNIFE, 1);
    st().selectedSlot = 6;
    fpFPSHighlightWeapon(1);
    EXPECT_EQ(st().selectedSlot, 8);
    fpFPSHighlightWeapon(-1);
    EXPECT_EQ(st().selectedSlot, 6);
    // From 8 onward: 9 is empty, so it wraps to the current row 0.
    st().selectedSlot = 8;
    fpFPSHighlightWeapon(1);
    EXPECT_EQ(st().selectedSlot, 0);
    // Backward from row 0 wraps to the top: 9 is empty, so 8 is the next one that counts.
    fpFPSHighlightWeapon(-1);
    EXPECT_EQ(st().selectedSlot, 8);
    // One second after the last highlight the row is switched to.
    tick(500);
    // Highlighting has moved selectedSlot only. At 500 ms nothing is switched yet; the next tick
    // brings the total to 1100 ms, past the second.
    EXPECT_FALSE(st().stateFlags & FPS_STATE_SWITCHING);
    tick(600);
    EXPECT_TRUE(st().stateFlags & FPS_STATE_SWITCHING);
    // A switch begins by lowering the old weapon. The new one is in hand only after that, hence
    // the settling before the next checks.
    EXPECT_EQ(st().weaponState, LOWER);
    settleSwitch();
    EXPECT_EQ(st().weaponInHand, KNIFE_ALLIED);
    EXPECT_EQ(st().currentSlot, 8);
    EXPECT_EQ(st().previousWeapon, ENFIELD);
}

TEST_F(Pose, SelectionIsRefusedWhileBusyAndForEmptyRows)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    carry(1, THOMPSON, FPS_WEAPONTYPE_SMG, 30);
    // The last argument leaves this row without rounds: carried, but empty. The wanted-row step
    // below depends on it.
    carry(2, COLT1911, FPS_WEAPONTYPE_AUTO_PISTOL, 7, 0);
    carry(3, MP40, FPS_WEAPONTYPE_SMG, 30);
    EXPECT_TRUE(fpFPSCanSelectWeapon(1));
    EXPECT_FALSE(fpFPSCanSelectWeapon(0)) << "the current row";
    EXPECT_FALSE(fpFPSCanSelectWeapon(5)) << "no weapon";
    // Row 1 was selectable just above, so with nothing else changed the weapon state alone must
    // cause each refusal.
    for (int busy : {RELOAD, STAND_FIRE, RECYCLE, PRONE_FIRE, RELOAD2, THROW, DEPLOYING, DEPLOYED_RELOAD}) {
        st().weaponState = busy;
        EXPECT_FALSE(fpFPSCanSelectWeapon(1)) << busy;
    }
    // Back to idle, so that the next refusal comes from the row and not from a busy state.
    st().weaponState = IDLE;
    // An empty row that was wanted makes another loaded row wanted.
    st().wantedSlot = 2;
    // The query has a side effect: refusing the wanted row moves wantedSlot. Rows 1 and 3 both
    // have rounds and row 0 is current, so the choice falls on 1.
    EXPECT_FALSE(fpFPSCanSelectWeapon(2));
    EXPECT_EQ(st().wantedSlot, 1);
    // A request that can't be met now is remembered when the row holds rounds.
    st().wantedSlot = -1;
    // The weapon state stays idle here; the recycle flag by itself is enough to refuse a switch.
    st().stateFlags |= FPS_STATE_RECYCLE;
    // The return value is the row switched to, or -1 for a refusal. The refused row is kept in
    // wantedSlot.
    EXPECT_EQ(fpFPSRequestWeaponSwitch(3, false), -1);
    EXPECT_EQ(st().wantedSlot, 3);
    st().stateFlags &= ~FPS_STATE_RECYCLE;
    // No second request is made. With the flag gone, the tick itself picks up the remembered row.
    tick();
    EXPECT_TRUE(st().stateFlags & FPS_STATE_SWITCHING) << "the wanted row comes up";
    settleSwitch();
    EXPECT_EQ(st().weaponInHand, MP40);
}

// The sample set's switch delay as the data file gives it: the weapon key's row is in hand once
// the old weapon has gone down, well inside a second of the key, and not before.
TEST_F(Pose, TheSampleRiflemansGrenadeIsInHandWithinASecondOfItsKey)
{
    // Without the data file there is no delay to measure, so the test stops here instead of timing
    // some other value.
    ASSERT_TRUE(std::filesystem::exists(FPS_INFANTRY_DIR "/vehicles/ground/groundman/fpsData.txt"));
    // A copy of the whole table, put back after the load. Inside this test the local hides the
    // fixture member of the same name, which still holds the collision hook for TearDown.
    const fpTuningRecord kept = fpGetTuning();
    const int mode = fsGetMode();
    fsSetMode(0);
    fsSetLooseDataDir(FPS_INFANTRY_DIR);
    fpResetTuning(); // the file's value, not the fixture's
    fpLoadFPSData();
    // Must be read before the saved table is put back, which overwrites what the file supplied.
    const double delay = fpTuning(22);
    fsSetLooseDataDir("");
    fsSetMode(mode);
    fpGetTuning() = kept; // the fixture's speeds; the weapon files' records go too
    for (int id = 0; id < NUM_WEAPONS; ++id)
        fpResetWeaponData(fpWeaponData(id));
    // Of all the values loaded, just this one is carried into the fixture's table.
    setTuning(22, delay);

    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    carry(2, MILLS36MK1, FPS_WEAPONTYPE_GRENADE, 1);
    fpFPSRequestWeaponSlot(2); // the third weapon key
    ASSERT_TRUE(st().stateFlags & FPS_STATE_SWITCHING);
    EXPECT_EQ(st().weaponState, LOWER);
    // Taken after the request but before the first tick, so the measured span covers the whole
    // switch.
    const int64_t pressed = int64_t(gmlpFrameTime);
    tick(20);
    EXPECT_EQ(st().weaponInHand, ENFIELD) << "the rifle goes down first; switch delay " << delay << " s";
    // Ending the arms animation at each step leaves the switch delay as what is being timed. The
    // steps are 20 ms, so the result is that coarse, and 500 of them bound the loop at ten
    // seconds.
    for (int i = 0; i < 500 && st().weaponInHand != MILLS36MK1; ++i) {
        finishArms();
        tick(20);
    }
    EXPECT_EQ(st().weaponInHand, MILLS36MK1);
    EXPECT_LE(int64_t(gmlpFrameTime) - pressed, 1000) << "switch delay " << delay << " s";
    EXPECT_FALSE(st().stateFlags & FPS_STATE_SWITCHING);
}

TEST_F(Pose, BinocularsHideTheModelsAndJoltTheViewByAtMostThreeDegrees)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    carry(9, BINOCS, FPS_WEAPONTYPE_ITEM, 0);
    // Switched on before the first pass, so that finding them off afterwards is the work of the
    // switch.
    st().drawArms = st().drawWeapon = st().drawClip = true;
    // A limit on the jolt can't be shown by a single sample, so the switch is repeated, with view,
    // row, weapon and state put back at the start of each pass.
    for (int k = 0; k < 20; ++k) {
        st().aimPitch = 0;
        st().currentSlot = 0;
        st().weaponInHand = ENFIELD;
        st().weaponState = IDLE;
        st().stateFlags = FPS_STATE_STILL | FPS_STATE_STAND;
        // Pitch and heading both start at zero, so what is read after the switch is the jolt
        // itself.
        fpFPSSetOwnHeading(model.get(), 0);
        ASSERT_EQ(fpFPSRequestWeaponSwitch(9, false), 9);
        settleSwitch();
        ASSERT_EQ(st().weaponInHand, BINOCS);
        EXPECT_LE(std::fabs(st().aimPitch), 3.0) << k;
        // Pitch is kept in degrees but heading in radians, so the same limit is converted: 3
        // degrees is about 0.0524. The tiny addition allows for rounding.
        EXPECT_LE(std::fabs(fpFPSOwnHeading(model.get())), 3 * 3.14159265 / 180 + 1e-9) << k;
        EXPECT_FALSE(st().drawArms || st().drawWeapon || st().drawClip);
    }
    EXPECT_EQ(st().previousSlot, 0);
    tick(); // the lowered pose ends
    EXPECT_EQ(st().weaponState, IDLE);
    // Moving with them brings the previous row back.
    vel()[0] = 1;
    tick();
    EXPECT_TRUE(st().stateFlags & FPS_STATE_SWITCHING);
    settleSwitch();
    EXPECT_EQ(st().weaponInHand, ENFIELD);
    EXPECT_TRUE(st().drawArms && st().drawWeapon && st().drawClip);
}

TEST_F(Pose, TakingOffTheCupAfterItsGrenadeFlewLeavesTheRifleToBeCycled)
{
    // The same fitting and removal with and without a shot, so that any difference at the end
    // comes from the shot.
    for (bool fired : {true, false}) {
        FPSWeaponData* w = hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
        // Fitted and attached are separate facts: the rifle has a cup, but it is not on the muzzle
        // yet.
        w->rgCupFitted = 1;
        w->rgCupAttached = 0;
        w->auxAltRGCupConnectTime = 0.5f;
        w->auxAltRGCupDisconnectTime = 0.5f;
        // Fitting: the cup goes on once the connect time has passed.
        st().weaponState = DEPLOYING;
        // The cup step compares the frame clock with this start. The connect times are in seconds
        // and the clock in milliseconds, so 0.5 is reached by the 600 added below.
        st().deployStart = gmlpFrameTime;
        fpFPSCupStep(nullptr);
        EXPECT_EQ(w->rgCupAttached, 0) << "not before the connect time";
        gmlpFrameTime += 600;
        fpFPSCupStep(nullptr);
        ASSERT_EQ(w->rgCupAttached, 1);
        w->rgGrenadeLoaded = 1;
        st().cupGrenadeFired = false;
        st().stateFlags = FPS_STATE_STILL | FPS_STATE_STAND | FPS_STATE_DEPLOYED;
        // The shot handler is called directly. It empties the cup and sets cupGrenadeFired, the
        // note that the removal reads later.
        if (fired)
            fpFPSOnShot(nullptr, nullptr, nullptr);
        EXPECT_EQ(w->rgGrenadeLoaded, fired ? 0 : 1) << "the shot took the grenade";
        EXPECT_EQ(st().cupGrenadeFired, fired);
        st().weaponState = UNDEPLOYING;
        st().deployStart = gmlpFrameTime;
        fpFPSCupStep(nullptr);
        EXPECT_EQ(w->rgCupAttached, 1) << "not before the disconnect time";
        gmlpFrameTime += 600;
        fpFPSCupStep(nullptr);
        EXPECT_EQ(w->rgCupAttached, 0);
        // Removal turns that note into a pending bolt cycle and clears it, so one shot asks for
        // one cycle. With no shot the rifle is left as it was.
        EXPECT_EQ((st().stateFlags & FPS_STATE_RECYCLE) != 0, fired) << fired;
        EXPECT_FALSE(st().cupGrenadeFired);
    }
}

TEST_F(Pose, TheLoadoutsWeaponSoundsAndTheTypesSoundsArePreloaded)
{
    FPSWeaponData* rifle = fpWeaponData(ENFIELD);
    rifle->reloadSound = "r1.wav";
    rifle->dryFireSound = "dry.wav";
    FPSWeaponData* gun = fpWeaponData(BREN);
    gun->deploySound = "bipod.wav";
    gun->reload2Sound = ""; // empty names are no sound
    // Rows filled by the fixture would add their own names, so all are emptied first.
    for (int& row : st().slotWeapons)
        row = NO_WEAPON;
    st().slotWeapons[0] = ENFIELD;
    st().slotWeapons[9] = BREN; // the last row too
    // Entries before this one are left alone, so the list has to pass over unused entries instead
    // of stopping at the first.
    std::strcpy(type.loadoutSounds[7], "shot.wav");
    // Comparing const char pointers would compare addresses, so the names are copied into strings.
    auto names = [](const std::vector<const char*>& v) { return std::vector<std::string>(v.begin(), v.end()); };
    // The order is part of the check: rows first, from 0 upward, then the sounds of the vehicle's
    // type.
    EXPECT_EQ(names(fpFPSPreloadNames(&soldier)),
              (std::vector<std::string>{"r1.wav", "dry.wav", "bipod.wav", "shot.wav"}));
    // The rows come from the soldier's own state and not from the vehicle passed in, so a null
    // vehicle loses the type's sounds and nothing else.
    EXPECT_EQ(names(fpFPSPreloadNames(nullptr)), (std::vector<std::string>{"r1.wav", "dry.wav", "bipod.wav"}))
        << "no vehicle: the rows' sounds only";
    type.loadoutSounds[7][0] = 0;
}

TEST_F(Pose, ADeployRequestWithTheCupAttachedDoesNothing)
{
    FPSWeaponData* w = hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    // An attached cup counts as deployed already, so the flag and the state are set to match
    // before the request is made.
    w->rgCupFitted = w->rgCupAttached = 1;
    st().stateFlags |= FPS_STATE_DEPLOYED;
    st().weaponState = DEPLOYED;
    st().deployRequest = true;
    tick();
    EXPECT_FALSE(st().stateFlags & FPS_STATE_DEPLOYING);
    EXPECT_NE(st().weaponState, DEPLOYING);
    // Without the cup the request starts the transition, which ends with the animation.
    trace.clear();
    // Cleared so that finding it true later proves a capture by this deployment.
    st().deployCaptured = false;
    FPSWeaponData* bren = hold(1, BREN, FPS_WEAPONTYPE_LMG, 30);
    bren->deployPivotBone = "bipod";
    // The prone control is held too, so that the ticks below don't raise him out of the posture.
    st().stateFlags = FPS_STATE_PRONE | FPS_STATE_STILL | FPS_STATE_DEPLOYED;
    st().poseBits = FPS_STATE_PRONE;
    st().controlFlags = FPS_CONTROL_PRONE;
    st().poseTarget = st().poseNow = 2;
    st().weaponState = IDLE;
    st().deployRequest = true;
    tick();
    EXPECT_EQ(st().weaponState, DEPLOYING);
    EXPECT_TRUE(st().stateFlags & FPS_STATE_DEPLOYING);
    tick();
    EXPECT_EQ(st().weaponState, DEPLOYING) << "until the animation completes";
    finishArms();
    tick();
    tick();
    EXPECT_EQ(st().weaponState, DEPLOYED);
    EXPECT_TRUE(st().deployCaptured);
    EXPECT_FLOAT_EQ(st().deployPivot[1], 0.6f);
    st().undeployRequest = true;
    tick();
    EXPECT_EQ(st().weaponState, UNDEPLOYING);
    tick();
    EXPECT_FALSE(st().stateFlags & FPS_STATE_DEPLOYED);
    // The trace gains an entry when the state changes, not on each tick: two ticks were spent in
    // DEPLOYING and it appears once.
    EXPECT_EQ(trace, (Trace{DEPLOYING, DEPLOYED, UNDEPLOYING}));
}

TEST_F(Pose, TheAntiTankRifleHangsOnItsSecondaryPointDuringItsCycle)
{
    FPSWeaponData* w = hold(0, BOYSMK1, FPS_WEAPONTYPE_ATR, 5);
    // The ordinary connect pair. During the cycle the weapon's own point is exchanged while the
    // bone it hangs on stays the same.
    w->weaponConnect = "gun-connect";
    w->weaponConnectTo = "rifle-control";
    st().stateFlags |= FPS_STATE_RECYCLE;
    tick();
    EXPECT_EQ(st().weaponState, RECYCLE);
    // Reading the last element of an empty list is undefined, so the test must stop here if
    // nothing was attached.
    ASSERT_FALSE(recorder().attaches.empty());
    EXPECT_EQ(recorder().attaches.back().own, "atrsecondary-connect");
    EXPECT_EQ(recorder().attaches.back().parentBone, "rifle-control");
    EXPECT_EQ(recorder().attaches.back().parent, &skeleton);
    // An ease-in this short means the arms take up the cycle practically at once.
    EXPECT_FLOAT_EQ(fpsarms::Recorder::of(st().controls[FPS_CONTROL_ARMS])->easeIn, 0.0001f);
    finishArms();
    tick();
    EXPECT_EQ(recorder().attaches.back().own, "gun-connect") << "back on its own connect point";
    EXPECT_EQ(st().weaponState, IDLE);
}

TEST_F(Pose, SittingSeatsTheLegsAndGettingOffStandsBesideTheVehicle)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    tslModel legs;
    // Legs are looked up by infantry type, so entry 0 goes with the type set on the next line.
    st().legsModels[0] = &legs;
    st().infantryType = 0;
    fpFPSSetSitting(true, nullptr);
    EXPECT_EQ(st().weaponState, SIT);
    EXPECT_TRUE(st().stateFlags & FPS_STATE_SEATED);
    // Posture 3 is sitting. No vehicle is needed to sit down; null is accepted.
    EXPECT_EQ(st().poseTarget, 3);
    EXPECT_EQ(st().legsInUse, &legs);
    EXPECT_EQ(recorder().attaches.back().own, "Bip01");
    tick();
    EXPECT_EQ(st().weaponState, SIT) << "seated states stay SIT";
    // Off a ground vehicle at (10, 20, 0) facing 0: beside the seat, heading pi.
    Vehicle truck;
    VehicleType truckType{};
    truckType.Type = VEH_TYPE_GROUND;
    truck.type = &truckType;
    auto truckModel = std::make_unique<VehicleModelData>();
    truckModel->state.position[0] = 10;
    truckModel->state.position[1] = 20;
    truck.modelData = truckModel.get();
    fpFPSSetSitting(false, &truck);
    EXPECT_FALSE(st().stateFlags & FPS_STATE_SEATED);
    EXPECT_EQ(st().legsInUse, nullptr);
    EXPECT_EQ(recorder().detaches.back(), &legs);
    // One unit along x from the vehicle's origin, 10 to 11, with y unchanged.
    EXPECT_DOUBLE_EQ(pos()[0], 11);
    EXPECT_DOUBLE_EQ(pos()[1], 20);
    EXPECT_NEAR(fpFPSOwnHeading(model.get()), 3.14159265358979, 1e-9);
    // The legs are a local object, so the state must let go of them before they are freed. The
    // truck's pointers are cleared for the same reason: its model data belongs to the unique_ptr.
    st().legsModels[0] = nullptr;
    freeTransform(&legs);
    truck.modelData = nullptr;
    truck.type = nullptr;
}

TEST_F(Pose, TheSpawnSetUpTakesTheLoadoutAndSkipsRowsOutsideTheTables)
{
    fpVisLoadout loadout;
    loadout.id = "SpawnTest";
    loadout.arms = GERMAN_INFANTRY;
    loadout.para = 1;
    // Each entry is weapon, row, last resort and aux. The first two are valid; the others have an
    // unknown weapon, a row past the end and a negative row.
    loadout.weapons = {{KAR98K, 0, 0, 1}, {MP40, 1, 1, 0}, {-1, 2, 0, 0}, {MP40, 12, 0, 0}, {THOMPSON, -1, 0, 0}};
    fpVisLoadouts()["SpawnTest"] = loadout;
    // The set-up finds the loadout by the type's Id, so the two texts must be equal.
    std::snprintf(type.Id, sizeof type.Id, "SpawnTest");
    // The displacement is derived from the weapon's id, so an offset found in a magazine record
    // tells which weapon put it there.
    for (int id : {KAR98K, MP40})
        fpWeaponData(id)->firepointDisplacement = 0.25f * float(id);
    soldier.weaponSlots[0].weapon = &magazine; // five to a clip
    soldier.weaponSlots[0].rounds[0] = 40;
    fpWeaponData(KAR98K)->clipBullets = 5;
    fpFPSSetupAtSpawn(&soldier);
    EXPECT_EQ(st().infantryType, GERMAN_INFANTRY);
    EXPECT_EQ(st().slotWeapons[0], KAR98K);
    EXPECT_EQ(st().slotWeapons[1], MP40);
    EXPECT_EQ(st().slotWeapons[2], NO_WEAPON) << "an unknown weapon is skipped";
    // The map and the binoculars are not in the loadout; the set-up adds them in their own rows.
    EXPECT_EQ(st().slotWeapons[7], MAP);
    EXPECT_EQ(st().slotWeapons[9], BINOCS);
    EXPECT_TRUE(st().parachuteKit && st().parachuteReady);
    EXPECT_TRUE(fpWeaponData(KAR98K)->rgCupFitted);
    EXPECT_EQ(st().weaponInHand, KAR98K);
    EXPECT_EQ(st().weaponState, IDLE);
    EXPECT_EQ(st().stateFlags, uint32_t(FPS_STATE_STILL | FPS_STATE_STAND));
    EXPECT_EQ(st().wantedSlot, -1);
    // The row holds 40 rounds, but the weapon in hand gets no more than one clip of 5.
    EXPECT_EQ(fpWeaponData(KAR98K)->roundsInWeapon, 5);
    // The firepoint displacement goes into every row's magazine record, rows 0 to 9 only.
    EXPECT_FLOAT_EQ(soldier.weaponSlots[0].barrelOffset, 0.25f * float(KAR98K));
    // Row 1 lands at index 4, so the rows lie four records apart: row 9 is at 36, and 40 would be
    // a tenth row, which must stay untouched.
    EXPECT_FLOAT_EQ(soldier.weaponSlots[4].barrelOffset, 0.25f * float(MP40));
    EXPECT_FLOAT_EQ(soldier.weaponSlots[40].barrelOffset, 0.0f);
    // The view takes the zoom tuning value (0 in the test tables) as its field of view.
    EXPECT_EQ(persGetPlayerState()->fieldOfView, 0.0f);
    // The loadout table is global, so the entry would otherwise be visible to later tests.
    fpVisLoadouts().erase("SpawnTest");
    type.Id[0] = 0;
}

TEST_F(Pose, TheHostsBinocularPermissionHoldsOnlineAcrossTheSpawnSetUp)
{
    fpVisLoadout loadout;
    loadout.id = "BinocTest";
    loadout.arms = GERMAN_INFANTRY;
    loadout.weapons = {{KAR98K, 0, 0, 1}};
    fpVisLoadouts()["BinocTest"] = loadout;
    std::snprintf(type.Id, sizeof type.Id, "BinocTest");
    // Online the host's answer decides. The last row is offline, where a refusal has no effect and
    // the binoculars stay usable.
    const struct {
        int online;
        bool allowed, binoculars;
    } rows[] = {{1, false, false}, {1, true, true}, {0, false, true}};
    for (const auto& r : rows) {
        rnmainOnline = r.online;
        for (bool replyFirst : {true, false}) {
            // The opposite of the expected answer is planted first, so a stale value can't pass
            // for the new one.
            fpSetBinocularsAllowed(!r.allowed); // the last life's answer
            if (replyFirst)
                fpSetBinocularsAllowed(r.allowed);
            // The reply may come before or after the set-up. The set-up must therefore not wipe an
            // early reply, and a late one must still count.
            fpFPSSetupAtSpawn(&soldier);
            if (!replyFirst)
                fpSetBinocularsAllowed(r.allowed);
            EXPECT_EQ(fpBinocularsAllowed(), r.binoculars) << r.online << r.allowed;
            // Plain standing, with no busy flag left over, so that a refusal of row 9 comes from
            // the permission.
            st().stateFlags = FPS_STATE_STILL | FPS_STATE_STAND;
            EXPECT_EQ(fpFPSCanSelectWeapon(9), r.binoculars) << r.online << r.allowed << " reply first " << replyFirst;
        }
    }
    rnmainOnline = 0;
    fpSetBinocularsAllowed(true);
    fpVisLoadouts().erase("BinocTest");
    type.Id[0] = 0;
}

} // namespace
