// The weapon state machine and its state animations on a recording animation layer: state
// traces, compared state by state, and the parameters every started control gets.
#include "hud/pers.h"
#include "fpsarms_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using fpsarms::Arms;
using fpsarms::Played;
using fpsarms::recorder;
using Trace = std::vector<int>;

namespace {

// Fixture for the state tests. Its helpers only change the control bits or look up a recorded
// control. The state moves when a test runs a pass with tick, or when it calls the fpFPS functions
// directly, and the tests then compare trace, the flags and the recorded animations.
class States : public Arms {
protected:
    // Sets bits only, so nothing reacts before the next tick. For a weapon without holdfire the
    // pass takes the fire bit away again, so such tests press once per shot.
    void press(uint32_t control) { st().controlFlags |= control; }
    void release(uint32_t control) { st().controlFlags &= ~control; }
    // Looks the control up on each call, because a state change releases the old controls and puts
    // new ones in their place. A pointer kept across a change would describe the old animation.
    Played* armsControl() { return Recorder::of(st().controls[FPS_CONTROL_ARMS]); }
    using Recorder = fpsarms::Recorder;
};

TEST_F(States, ASubMachineGunWithFireHeldStaysInStandFire)
{
    FPSWeaponData* w = hold(0, THOMPSON, FPS_WEAPONTYPE_SMG, 30);
    // With holdfire set the fire bit outlives each pass, so one press covers all 20 ticks.
    w->holdfire = 1;
    press(FPS_CONTROL_FIRE);
    for (int i = 0; i < 20; ++i)
        tick();
    // The trace gets an entry when the state changes, not per pass: 20 passes in the same state
    // leave one entry.
    EXPECT_EQ(trace, (Trace{STAND_FIRE}));
    // Looping, no ease-in.
    EXPECT_EQ(armsControl()->loop, 0);
    EXPECT_LT(armsControl()->easeIn, 0.0f) << "no ease-in set";
    release(FPS_CONTROL_FIRE);
    tick();
    EXPECT_EQ(trace, (Trace{STAND_FIRE, IDLE}));
}

TEST_F(States, ABoltRifleCyclesAfterTheShotAndCantFireUntilTheCycleEnds)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    press(FPS_CONTROL_FIRE); // no holdfire: one press, one request
    tick();
    EXPECT_FALSE(st().controlFlags & FPS_CONTROL_FIRE) << "each press gives one fire request";
    // The test reports the shot by hand, between the pass that enters STAND_FIRE and the passes
    // that lead to RECYCLE.
    fpFPSWeaponFired(nullptr, nullptr, &soldier); // the shot
    tick();
    EXPECT_EQ(st().weaponState, STAND_FIRE) << "kept while the fire animation runs";
    // Leaving the state takes two steps: the arms animation has to end, and a pass has to notice
    // it. The tick before this one ran with the animation still playing and changed nothing.
    finishArms();
    tick();
    EXPECT_EQ(st().weaponState, RECYCLE);
    // This press falls inside the bolt cycle and isn't saved up: the trace goes on to IDLE when
    // the cycle ends, and the next shot needs another press.
    press(FPS_CONTROL_FIRE);
    tick();
    EXPECT_EQ(st().weaponState, RECYCLE) << "no shot during the bolt cycle";
    finishArms();
    tick();
    EXPECT_EQ(trace, (Trace{STAND_FIRE, RECYCLE, IDLE}));
    press(FPS_CONTROL_FIRE);
    tick();
    EXPECT_EQ(trace.back(), STAND_FIRE);
}

TEST_F(States, AGrenadeIsThrownOnReleaseOrWhenTheFireDelayPassesWhicheverIsFirst)
{
    // The two ways to throw: the key let go before fireDelay, or the delay running out with the
    // key still down. holdMs is in milliseconds, fireDelay in seconds.
    const struct {
        int holdMs;
        bool releaseKey;
        const char* what;
    } rows[] = {{500, true, "released after 0.5 s"}, {2500, false, "held past the 2 s delay"}};
    for (const auto& r : rows) {
        // Each row sets the fixture up and tears it down itself. The extra SetUp after the loop
        // leaves a live fixture for the TearDown that the test framework runs at the end.
        SetUp();
        FPSWeaponData* w = hold(0, MILLS36MK1, FPS_WEAPONTYPE_GRENADE, 1, 3);
        w->holdfire = 1;
        w->fireDelay = 2;
        press(FPS_CONTROL_FIRE);
        tick();
        ASSERT_EQ(st().weaponState, STAND_FIRE) << r.what;
        EXPECT_TRUE(st().stateFlags & FPS_STATE_FIRING) << r.what;
        finishArms(); // the arming animation has played
        // Passes of 100 ms: 500 gives 5 of them, well short of the 2 s delay, and 2500 gives 25,
        // which run past it.
        for (int t = 0; t < r.holdMs; t += 100)
            tick(100);
        // The finished arming animation alone doesn't throw. At 0.5 s the held grenade is still in
        // STAND_FIRE, while at 2.5 s the delay has already moved it to THROW.
        EXPECT_EQ(st().weaponState, r.releaseKey ? STAND_FIRE : THROW) << r.what;
        if (r.releaseKey) {
            // The pass after the key goes up marks the shot with FPS_STATE_RELEASE_SHOT. The trace
            // is compared one pass later, when THROW must have been entered.
            release(FPS_CONTROL_FIRE);
            tick();
            EXPECT_TRUE(st().stateFlags & FPS_STATE_RELEASE_SHOT) << r.what;
            tick();
        }
        EXPECT_EQ(trace, (Trace{STAND_FIRE, THROW})) << r.what;
        TearDown();
        // The rows compare the whole trace, so the first row's states must not remain in front of
        // the second's.
        trace.clear();
    }
    SetUp();
}

TEST_F(States, AGrenadeFireStateDuringARunningReleaseFallsDueAtOnce)
{
    FPSWeaponData* w = hold(0, MILLS36MK1, FPS_WEAPONTYPE_GRENADE, 1, 3);
    w->holdfire = 1;
    w->fireDelay = 10;
    // The first fire state stores the frame time as the start of the delay. The second comes while
    // the first is still running and sets the start to 0, which makes the delay count as over.
    fpFPSChangeState(MILLS36MK1, STAND_FIRE, -1, -1);
    EXPECT_EQ(st().fireStart, int32_t(gmlpFrameTime));
    fpFPSChangeState(MILLS36MK1, STAND_FIRE, -1, -1);
    EXPECT_EQ(st().fireStart, 0);
    // fpFPSChangeState was called directly, so the test stores the state itself before the pass.
    // The same pairing appears in the other tests that make direct calls.
    st().weaponState = STAND_FIRE;
    press(FPS_CONTROL_FIRE);
    finishArms();
    tick();
    EXPECT_TRUE(st().stateFlags & FPS_STATE_RELEASE_SHOT) << "due at once, 10 s before its delay";
}

TEST_F(States, ARevolverReloadRepeatsTheMiddleStageOncePerRoundThenCloses)
{
    // Two rounds in the weapon and 30 in reserve. With a clip size of 6, four rounds are missing,
    // hence four plays of RELOAD2.
    FPSWeaponData* w = hold(0, WEBLEY, FPS_WEAPONTYPE_REVOLVER, 2, 30);
    magazine.clipSize = 6;
    fpFPSRequestReload();
    EXPECT_EQ(st().weaponState, RELOAD);
    ASSERT_TRUE(runTo(IDLE));
    // RELOAD was entered by the request, before the first pass, so the trace starts at RELOAD2.
    // The repeats of that stage restart the animation without a new entry, which is why the plays
    // are counted separately.
    EXPECT_EQ(trace, (Trace{RELOAD2, RELOAD3, IDLE}));
    EXPECT_EQ(armsPlays(WEBLEY, RELOAD2), 4) << "one middle stage per round: 2 to 6";
    EXPECT_EQ(w->roundsInWeapon, 6);
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING);
    EXPECT_EQ(armsPlays(WEBLEY, RELOAD3), 1);
}

TEST_F(States, AStagedRifleReloadsClipByClipAndUnlimitedRoundsFillAtOnce)
{
    // Five rounds, two in the weapon, plenty in reserve.
    FPSWeaponData* w = hold(0, LEBELMLE, FPS_WEAPONTYPE_RIFLE, 2, 50);
    fpFPSRequestReload();
    Trace stages{st().weaponState};
    // Drives the reload without tick: end the animation, ask for the next stage, start it if it's
    // new. NUM_WEAP_STATES means the reload is over. The limit of 10 ends the loop if that never
    // comes; the expected run takes 5 turns.
    for (int i = 0; i < 10 && stages.back() != NUM_WEAP_STATES; ++i) {
        finishArms();
        const int next = fpFPSNextReloadStage();
        stages.push_back(next);
        // A repeated stage is not started here, since fpFPSNextReloadStage returned the state
        // already running. Only a move to a different stage goes through fpFPSChangeState.
        if (next != NUM_WEAP_STATES && next != st().weaponState) {
            fpFPSChangeState(LEBELMLE, next, -1, -1);
            st().weaponState = next;
        }
    }
    // RELOAD2 appears three times for the three missing rounds, 2 to 5, and RELOAD3 follows once
    // the weapon is full.
    EXPECT_EQ(stages, (Trace{RELOAD, RELOAD2, RELOAD2, RELOAD2, RELOAD3, NUM_WEAP_STATES}));
    EXPECT_EQ(w->roundsInWeapon, 5);
    EXPECT_EQ(w->clipBullets, 5) << "the file's clip size is not the count";
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING);
    EXPECT_EQ(st().reloadStart[0], 0);

    // Unlimited rounds: the middle stage fills the weapon.
    soldier.weaponSlots[0].rounds[0] = -1;
    // The -1 above marks the reserve as unlimited. With no arms control there is no animation to
    // wait for, so a single call takes the weapon from 1 round to 5 and goes straight to RELOAD3.
    w->roundsInWeapon = 1;
    st().weaponState = RELOAD2;
    st().controls[FPS_CONTROL_ARMS] = nullptr;
    EXPECT_EQ(fpFPSNextReloadStage(), RELOAD3);
    EXPECT_EQ(w->roundsInWeapon, 5);
    // Unfinished stages stay.
    fpFPSChangeState(LEBELMLE, RELOAD, -1, -1);
    st().weaponState = RELOAD;
    // The RELOAD animation has just started and finishArms wasn't called, so the stage has to
    // return itself.
    EXPECT_EQ(fpFPSNextReloadStage(), RELOAD);
}

TEST_F(States, AKnifePlaysOneOfThreeAttacksEvenlyKeepingTheChosenState)
{
    hold(0, KNIFE_ALLIED, FPS_WEAPONTYPE_KNIFE, 1);
    const FPSState::WeaponModels& m = st().weapons[KNIFE_ALLIED];
    std::map<const tslAnimation*, int> counts;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        // FIRING is dropped before each call so that every turn starts a fresh attack.
        st().stateFlags &= ~FPS_STATE_FIRING;
        fpFPSChangeState(KNIFE_ALLIED, STAND_FIRE, -1, -1);
        ++counts[Recorder::of(st().controls[FPS_CONTROL_ARMS])->animation];
        EXPECT_TRUE(st().stateFlags & FPS_STATE_KNIFE_ATTACK);
    }
    // Exactly three different animations may turn up. The count is asserted first because looking
    // up a missing one in the map below would add it with a count of 0.
    ASSERT_EQ(counts.size(), 3u);
    // The attacks are borrowed from the arms animations of three fire states. Each should come up
    // about 1000 times in 3000, give or take 150; for independent even picks the standard
    // deviation is about 26, so chance alone hardly ever fails this.
    for (const tslAnimation* a : {m.arms[STAND_FIRE], m.arms[PRONE_FIRE], m.arms[CROUCH_FIRE]})
        EXPECT_NEAR(counts[a], n / 3, n / 20) << a->name;
    // Through the pass the state number stays the one chosen.
    st().stateFlags &= ~uint32_t(FPS_STATE_FIRING | FPS_STATE_KNIFE_ATTACK);
    st().weapons[KNIFE_ALLIED].weapon = &weaponModels[0];
    // Whichever of the three animations is picked, the pass must report STAND_FIRE and not the
    // state whose animation was borrowed.
    press(FPS_CONTROL_FIRE);
    tick();
    EXPECT_EQ(st().weaponState, STAND_FIRE);
}

TEST_F(States, TheGarandsLastShotPlaysItsClipEjection)
{
    // One round left when the fire state starts means that this shot is the last one, so the count
    // is read before the shot is taken off.
    FPSWeaponData* w = hold(0, M1GARAND, FPS_WEAPONTYPE_RIFLE, 1);
    const FPSState::WeaponModels& m = st().weapons[M1GARAND];
    // Reads the weapon's control rather than the arms', and looks it up anew each time because
    // every state change replaces it.
    auto weaponAnim = [&] { return Recorder::of(st().controls[FPS_CONTROL_WEAPON])->animation; };
    for (int state : {STAND_FIRE, CROUCH_FIRE, AIM_FIRE, PRONE_FIRE}) {
        fpFPSChangeState(M1GARAND, state, -1, -1);
        EXPECT_EQ(weaponAnim(), m.weaponAnim[RELOAD2]) << state;
    }
    // Deployed fire keeps its own animation even on the last round. With 2 rounds left, standing
    // fire does so as well.
    fpFPSChangeState(M1GARAND, DEPLOYED_FIRE, -1, -1);
    EXPECT_EQ(weaponAnim(), m.weaponAnim[DEPLOYED_FIRE]);
    w->roundsInWeapon = 2;
    fpFPSChangeState(M1GARAND, STAND_FIRE, -1, -1);
    EXPECT_EQ(weaponAnim(), m.weaponAnim[STAND_FIRE]);
}

TEST_F(States, AnLmgDeploysFastAndUndeploysBackwardsFromTheEnd)
{
    hold(0, BREN, FPS_WEAPONTYPE_LMG, 30);
    const FPSState::WeaponModels& m = st().weapons[BREN];
    fpFPSChangeState(BREN, DEPLOYING, -1, -1);
    Played* a = Recorder::of(st().controls[FPS_CONTROL_ARMS]);
    EXPECT_EQ(a->animation, m.arms[DEPLOYING]);
    EXPECT_FLOAT_EQ(a->speed, 1.75f);
    EXPECT_FALSE(a->lastFrame);
    // Undeploying plays the DEPLOYING animation in reverse: it starts at the last frame and runs
    // once at -1.75, the same rate as deploying. Arms and weapon must both do so to stay together.
    fpFPSChangeState(BREN, UNDEPLOYING, -1, -1);
    for (int k : {FPS_CONTROL_ARMS, FPS_CONTROL_WEAPON}) {
        Played* p = Recorder::of(st().controls[k]);
        EXPECT_EQ(p->animation, k == FPS_CONTROL_ARMS ? m.arms[DEPLOYING] : m.weaponAnim[DEPLOYING]) << k;
        EXPECT_TRUE(p->lastFrame) << k;
        EXPECT_FLOAT_EQ(p->speed, -1.75f) << k;
        EXPECT_EQ(p->loop, 1) << k;
    }
}

TEST_F(States, LeavingLowerBlocksShotsFor300Ms)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
    // The gate depends on the state being left, so weaponState has to be LOWER before
    // fpFPSChangeState is called.
    st().weaponState = LOWER;
    const int32_t t0 = int32_t(gmlpFrameTime);
    fpFPSChangeState(ENFIELD, IDLE, -1, -1);
    st().weaponState = IDLE;
    EXPECT_EQ(st().raiseGate, t0 + 300);
    press(FPS_CONTROL_FIRE);
    // The gate opens at t0 + 300. This pass runs at t0 + 290 and is refused; the next adds 20 ms,
    // reaches t0 + 310 and fires.
    tick(290);
    EXPECT_EQ(st().weaponState, IDLE) << "the gate holds at 290 ms";
    // Pressed again because this rifle has no holdfire, so the first press can't be relied on to
    // last into another pass.
    press(FPS_CONTROL_FIRE);
    tick(20);
    EXPECT_EQ(st().weaponState, STAND_FIRE);
    // Starting a state after the gate passed clears it; before it passed it stays.
    st().raiseGate = int32_t(gmlpFrameTime) + 50;
    fpFPSChangeState(ENFIELD, IDLE, -1, -1);
    EXPECT_NE(st().raiseGate, 0);
    // Moves the clock by hand, without a pass, to 10 ms beyond the 50 ms gate. The next state
    // change then finds it expired and resets it to 0.
    gmlpFrameTime += 60;
    fpFPSChangeState(ENFIELD, IDLE, -1, -1);
    EXPECT_EQ(st().raiseGate, 0);
}

TEST_F(States, RocketsRefuseProneAimButThePiatRefusesStandingAim)
{
    // postureControl is the key that holds the posture during the pass; standing needs none, so
    // it's 0 there. A row with a hint expects both the refusal and that message.
    const struct {
        int id;
        uint32_t posture, postureControl;
        const char* hint; // null: aiming allowed
    } rows[] = {
        {BAZOOKA, FPS_STATE_PRONE, FPS_CONTROL_PRONE, "common.headshake.noproneaim"},
        {PZSCHRECK, FPS_STATE_PRONE, FPS_CONTROL_PRONE, "common.headshake.noproneaim"},
        {PIAT, FPS_STATE_PRONE, FPS_CONTROL_PRONE, nullptr},
        {PIAT, FPS_STATE_STAND, 0, "common.headshake.nostandaim"},
        {BAZOOKA, FPS_STATE_STAND, 0, nullptr},
    };
    for (const auto& r : rows) {
        // Two rows expect the same hint, so the journal is emptied first, or an earlier row's
        // message would satisfy a later one.
        netJournalClear();
        persGetPlayerState()->headShakeTime = 0; // the hints are rate-limited
        hold(0, r.id, FPS_WEAPONTYPE_ROCKET, 1);
        // The flags and the pose bits are set to the same posture, so the pass starts with the
        // soldier already in it.
        st().stateFlags = FPS_STATE_STILL | r.posture;
        st().poseBits = r.posture;
        st().controlFlags = FPS_CONTROL_GUNSIGHT | r.postureControl;
        tick();
        const bool aiming = st().stateFlags & FPS_STATE_AIM;
        EXPECT_EQ(aiming, r.hint == nullptr) << r.id << " " << r.posture;
        if (r.hint) {
            EXPECT_TRUE(journalHas(std::string("persHeadShake ") + r.hint)) << r.id;
        }
    }
}

TEST_F(States, EveryStateChangeRestartsTheAnimationsWithTheStatesParameters)
{
    hold(0, KAR98K, FPS_WEAPONTYPE_RIFLE, 5);
    // A loop of 0 repeats and 1 plays once. An ease-in of -1 is the recorded value when none was
    // set, as for STAND_FIRE. The -1 arguments in the calls below ask for the state's own ease
    // values.
    const struct {
        int state;
        int loop;
        float easeIn, easeOut, speed;
    } rows[] = {
        {IDLE, 0, 0.3f, 0.2f, 1},    {SPRINT, 0, 0.3f, 0.2f, 1}, {RELOAD, 1, 0.3f, 0.2f, 1},
        {STAND_FIRE, 1, -1, 0.2f, 1}, {LOWER, 0, 0.3f, 0.3f, 1},
    };
    for (const auto& r : rows) {
        fpFPSChangeState(KAR98K, r.state, -1, -1);
        Played* p = Recorder::of(st().controls[FPS_CONTROL_ARMS]);
        ASSERT_TRUE(p) << r.state;
        EXPECT_EQ(p->animation, st().weapons[KAR98K].arms[r.state]) << r.state;
        EXPECT_EQ(p->loop, r.loop) << r.state;
        EXPECT_FLOAT_EQ(p->easeIn, r.easeIn) << r.state;
        EXPECT_FLOAT_EQ(p->easeOut, r.easeOut) << r.state;
        EXPECT_FLOAT_EQ(p->speed, r.speed) << r.state;
        // Stored so that the next row's change leaves this state.
        st().weaponState = r.state;
    }
    // The previous state's controls are released; given ease values win.
    const size_t before = recorder().played.size();
    // The controls recorded up to here are the old ones and must all be released, unless they
    // never had a model. An ease-out of 0 is a real value and is kept; only negative arguments
    // fall back to the defaults.
    fpFPSChangeState(KAR98K, IDLE, 0.5f, 0.0f);
    for (size_t i = 0; i < before; ++i)
        EXPECT_TRUE(recorder().played[i].released || recorder().played[i].control.model == nullptr);
    EXPECT_FLOAT_EQ(Recorder::of(st().controls[FPS_CONTROL_ARMS])->easeIn, 0.5f);
    EXPECT_FLOAT_EQ(Recorder::of(st().controls[FPS_CONTROL_ARMS])->easeOut, 0.0f);
    // A sprinting machine gun and mortar run slower.
    hold(1, BREN, FPS_WEAPONTYPE_LMG, 30);
    fpFPSChangeState(BREN, SPRINT, -1, -1);
    EXPECT_FLOAT_EQ(Recorder::of(st().controls[FPS_CONTROL_ARMS])->speed, 0.8f);
}

TEST_F(States, TheSteadyStateFollowsPostureMovementAimAndFire)
{
    hold(0, KAR98K, FPS_WEAPONTYPE_RIFLE, 5);
    FPSWeaponData* w = fpWeaponData(KAR98K);
    w->holdfire = 1;
    // The rows run in order, and each starts from the posture and state the one before left. Lying
    // still gives AIM even without the gunsight key, while crouching still gives KNEEL.
    const struct {
        uint32_t controls;
        int state;
    } rows[] = {
        {0, IDLE},
        {FPS_CONTROL_FORWARD, TROT},
        {FPS_CONTROL_FORWARD | FPS_CONTROL_SPRINT, SPRINT},
        {FPS_CONTROL_CROUCH, KNEEL},
        {FPS_CONTROL_CROUCH | FPS_CONTROL_FORWARD, CREEP},
        {FPS_CONTROL_PRONE | FPS_CONTROL_FORWARD, CRAWL},
        {FPS_CONTROL_PRONE, AIM},
        {FPS_CONTROL_GUNSIGHT, AIM},
        {FPS_CONTROL_RELAXED, LOWER},
    };
    for (const auto& r : rows) {
        // Assigned rather than added, so that the keys of the previous row are let go.
        st().controlFlags = r.controls;
        // A new steady state may lie behind transitions, each waiting for its animation or for the
        // eye height. Five turns that finish both let these run out before the check.
        for (int i = 0; i < 5; ++i) {
            finishArms();
            tick(100);
            // Posture changes end when the eye arrives.
            st().poseNow = st().poseTarget;
        }
        EXPECT_EQ(st().weaponState, r.state) << std::hex << r.controls;
    }
}

TEST_F(States, ReloadRequestsAreRefusedWhereTheyCantStart)
{
    hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 2);
    // In these states a reload, a bolt cycle or a deploy change is already under way, and a
    // request must leave the flags alone.
    for (int state : {RELOAD, RECYCLE, RELOAD2, RELOAD3, DEPLOYING, UNDEPLOYING, DEPLOYED_RELOAD}) {
        st().weaponState = state;
        fpFPSRequestReload();
        EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING) << state;
    }
    st().weaponState = IDLE;
    // The weapon is IDLE here, so the switch flag alone has to cause the refusal.
    st().stateFlags |= FPS_STATE_SWITCHING;
    fpFPSRequestReload();
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING);
    st().stateFlags &= ~FPS_STATE_SWITCHING;
    // A machine gun on the move shakes its head.
    hold(1, BREN, FPS_WEAPONTYPE_LMG, 2);
    vel()[0] = 1;
    fpFPSRequestReload();
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING);
    EXPECT_TRUE(journalHas("persHeadShake common.headshake.reloadstill"));
    vel()[0] = 0;
    // The same request on the same gun now succeeds, which shows that the movement was the cause
    // of the refusal.
    fpFPSRequestReload();
    EXPECT_TRUE(st().stateFlags & FPS_STATE_RELOADING);
    EXPECT_EQ(st().weaponState, RELOAD);
    // Start times are kept per weapon slot, and the machine gun is in slot 1.
    EXPECT_EQ(st().reloadStart[1], int32_t(gmlpFrameTime));
}

TEST_F(States, ARefusedReloadRequestWaitsForTheNextPass)
{
    // A machine gun on the move can't reload: the request stays until he stands still.
    hold(1, BREN, FPS_WEAPONTYPE_LMG, 2);
    st().weaponState = IDLE;
    vel()[0] = 1;
    // The request is left as a flag for the pass to pick up, instead of calling
    // fpFPSRequestReload. A refusal must keep the flag, or the player would have to ask again
    // after stopping.
    st().viewFlags |= FPS_VIEW_RELOAD_REQUEST;
    tick();
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING);
    EXPECT_TRUE(st().viewFlags & FPS_VIEW_RELOAD_REQUEST) << "still pending";
    tick();
    EXPECT_TRUE(st().viewFlags & FPS_VIEW_RELOAD_REQUEST);
    vel()[0] = 0;
    // tick returns the state after the pass, so the reload must begin in the first pass at rest.
    EXPECT_EQ(tick(), RELOAD);
    EXPECT_TRUE(st().stateFlags & FPS_STATE_RELOADING);
    EXPECT_FALSE(st().viewFlags & FPS_VIEW_RELOAD_REQUEST) << "the start answers it";

    // A mortar's request is answered by its refresh: nothing stays pending.
    SetUp();
    // An empty mortar with 30 rounds in reserve. One pass has to clear the request.
    hold(0, LTMORTAR_DE, FPS_WEAPONTYPE_LTMORTAR, 0, 30);
    st().weaponState = IDLE;
    st().viewFlags |= FPS_VIEW_RELOAD_REQUEST;
    tick();
    EXPECT_FALSE(st().viewFlags & FPS_VIEW_RELOAD_REQUEST);
}

TEST_F(States, UnknownStatesFallBackToIdleByKind)
{
    // fpFPSWeaponStateCheck rewrites the state in place, judging by the weapon held. THROW, for
    // example, stays for a grenade but becomes IDLE for a satchel.
    const struct {
        int id, kind, in, out;
    } rows[] = {
        {SATCHEL, FPS_WEAPONTYPE_SATCHEL, CROUCH_FIRE, STAND_FIRE},
        {SATCHEL, FPS_WEAPONTYPE_SATCHEL, AIM, IDLE},
        {SATCHEL, FPS_WEAPONTYPE_SATCHEL, THROW, IDLE},
        {MILLS36MK1, FPS_WEAPONTYPE_GRENADE, THROW, THROW},
        {MILLS36MK1, FPS_WEAPONTYPE_GRENADE, DEPLOYED, IDLE},
        {COLT1911, FPS_WEAPONTYPE_AUTO_PISTOL, NUM_WEAP_STATES, IDLE},
    };
    for (const auto& r : rows) {
        hold(0, r.id, r.kind, 1);
        int state = r.in;
        fpFPSWeaponStateCheck(&state);
        EXPECT_EQ(state, r.out) << r.id << " " << r.in;
    }
    // Pistols prone aim and fire in their prone poses.
    hold(0, COLT1911, FPS_WEAPONTYPE_AUTO_PISTOL, 7);
    // The flags are assigned whole, so nothing from the rows above affects the posture.
    st().stateFlags = FPS_STATE_PRONE | FPS_STATE_STILL;
    int state = AIM;
    fpFPSWeaponStateCheck(&state);
    EXPECT_EQ(state, PRONE);
    // Deployed weapons with a pivot map their states onto the deployed ones.
    FPSWeaponData* w = hold(0, BREN, FPS_WEAPONTYPE_LMG, 30);
    w->deployPivotBone = "bipod";
    // The mapping is checked with both the pivot bone and the deployed flag set. RECYCLE passes
    // through unchanged, and THROW, which doesn't suit this weapon, falls back to IDLE.
    st().stateFlags = FPS_STATE_PRONE | FPS_STATE_STILL | FPS_STATE_DEPLOYED;
    for (auto [in, out] : {std::pair{RELOAD, DEPLOYED_RELOAD}, {STAND_FIRE, DEPLOYED_FIRE}, {AIM, DEPLOYED},
                           {RECYCLE, RECYCLE}, {THROW, IDLE}}) {
        state = in;
        fpFPSWeaponStateCheck(&state);
        EXPECT_EQ(state, out) << in;
    }
    // Seated: SIT unless reloading.
    st().stateFlags = FPS_STATE_SEATED | FPS_STATE_STILL;
    state = AIM;
    fpFPSWeaponStateCheck(&state);
    EXPECT_EQ(state, SIT);
}

} // namespace
