// The soldier's firing step against a recording weapons layer that counts rounds in the group,
// gives a recoil vector and a cycle state the test sets: dispersion, readiness, the trigger
// rules, the ammunition box, the automatic reload, the rocket's back blast and the firing flags.
#include "fpsarms_fixture.h"

#include "fps/fpsfire.h"
#include "fps/fpsanimkey.h"
#include "fps/fpsfx.h"
#include "character/tslanim.h"
#include "hud/pers.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using fpsarms::Arms;

namespace {

// Holds both the answers the fake world gives and the record of what it was told. Firing::SetUp
// replaces it with a fresh one, so a test has to set its answers after SetUp, and a table test
// that calls SetUp for a row loses the counts and answers of the row before.
struct Weapons {
    int shots = 0;
    std::vector<uint32_t> flags;
    bool cycling = false;
    bool recoil = true;
    // The segment test hands these out by call number, and past the end it answers null. Moving on
    // by one entry therefore shows that the firing step asked again, which the ammunition box test
    // relies on.
    std::vector<Vehicle*> onSegment; // answered in turn by the segment test
    size_t segmentCalls = 0;
    // Where along the tested segment a wall stands, as a fraction. The default of -1 means nothing
    // is in the way.
    double obstacle = -1;
    std::vector<std::pair<int, double>> damage;
    std::vector<float> screen;
    std::vector<std::string> effects;
    int scopes = 0, binoculars = 0; // overlays drawn
    // A negative builderPosture makes the builder leave the caller's posture as it was. From 0 up,
    // the number is written back to the caller.
    int builds = 0, builderPosture = -1; // object builder steps, and the posture it answers
    std::vector<float> simplified;       // the simplified controls' shot notices
    bool simplifiedOn = false;           // the simplified controls, and their dispersion factor
    float simplifiedFactor = 1;
    Vehicle* shooter = nullptr;          // the other soldier of a trooper model
    struct Case {
        float along[3], out[3];
        double velocity[3], point[3], reference[3];
        float speed, scale;
        bool physical;
    };
    std::vector<Case> cases;  // casings spawned
    // When true, the recorded case is also handed to fpPlayShellCasing, so a real object turns up
    // in the world list. A test that checks just the arguments turns it off and then needs no
    // shell model.
    bool realCasings = true;  // also fly them
    // -1 is also what the default world answers when there is no third-person model, so a test
    // that wants launcher effects has to set a type itself.
    int tpsType = -1;          // the weapon type the soldier's third-person model carries
    struct Placed {
        std::string name;
        double at[3];
        float along[3];
    };
    std::vector<Placed> placed;       // effects with their place and direction
    std::vector<std::string> bones;   // third-person weapon bones asked for
    std::vector<std::string> attached; // one-off attached sounds: "name priority min max"
};
Weapons& weapons()
{
    // The lambdas of recordingWorld capture nothing, so they reach the record through this one
    // static object. It outlives the single test, which is why SetUp has to clear it.
    static Weapons w;
    return w;
}

FPSFireWorld recordingWorld()
{
    FPSFireWorld w{};
    // As the weapons code does: one round off the slot in use, the shot's effects, a recoil.
    w.fire = [](double force[3], VehicleWeaponSlot* g, const double*, const double*, const float* m, double, double,
                int, int, uint32_t flags, OBJECT*, const float*, double*, Vehicle* v) {
        Weapons& r = weapons();
        // The flags are noted before the count of rounds is looked at, so a call on an empty slot
        // still leaves an entry here while shots stays as it was.
        r.flags.push_back(flags);
        force[0] = force[1] = force[2] = 0;
        const int slot = g->currentBelt;
        // An empty slot answers 0 with the force already zeroed, so the caller sees neither a shot
        // nor a recoil.
        if (g->rounds[slot] <= 0)
            return 0;
        // The round comes off before fpFPSWeaponFired runs, so whatever that call reads from the
        // slot is the count after the shot: a slot of 30 already shows 29.
        --g->rounds[slot];
        ++r.shots;
        fpFPSWeaponFired(g, m, v);
        if (r.recoil)
            force[1] = -1;
        return 1;
    };
    w.isCycling = [](const VehicleWeaponSlot*, double) { return weapons().cycling ? 1 : 0; };
    w.vehicleOnSegment = [](const double*, const double*) -> Vehicle* {
        Weapons& r = weapons();
        // The counter also goes up when the list has run out, so the answers stay tied to the
        // number of calls.
        const size_t i = r.segmentCalls++;
        return i < r.onSegment.size() ? r.onSegment[i] : nullptr;
    };
    w.obstacleOnSegment = [](const double*, const double*) { return weapons().obstacle; };
    w.damage = [](Vehicle*, int component, double amount) { weapons().damage.push_back({component, amount}); };
    w.screenEffect = [](float strength, int) { weapons().screen.push_back(strength); };
    w.effect = [](const char* name, const double* at, const float* along) {
        weapons().effects.push_back(name);
        weapons().placed.push_back({name, {at[0], at[1], at[2]}, {along[0], along[1], along[2]}});
    };
    w.thirdPersonWeaponType = [](Vehicle*) { return weapons().tpsType; };
    // The launcher's rear bone at (7, 8, 9), its second axis (3, 0, 4), not normalised.
    w.thirdPersonWeaponBone = [](Vehicle*, const char* bone, double out[16]) {
        weapons().bones.push_back(bone);
        // The matrix is laid out in rows with the position in the last one. The second row (3, 0,
        // 4) has length 5, so a caller that normalises it gets (0.6, 0, 0.8), the direction the
        // rocket test expects.
        const double m[16] = {0, 1, 0, 0, 3, 0, 4, 0, 0, 0, 1, 0, 7, 8, 9, 1};
        std::copy(m, m + 16, out);
        return true;
    };
    w.attachedSound = [](const char* name, int priority, float minDistance, float maxDistance, const double*,
                         OBJECT*) {
        char text[160];
        // Everything goes into one string so that a test can compare the name and the three
        // numbers at once. A null name is written as a dash, since printing a null string would be
        // undefined.
        std::snprintf(text, sizeof text, "%s %d %g %g", name ? name : "-", priority, double(minDistance),
                      double(maxDistance));
        weapons().attached.push_back(text);
        return 1;
    };
    w.binocularOverlay = [] { ++weapons().binoculars; };
    w.scopeOverlay = [](int) { ++weapons().scopes; };
    w.build = [](uint32_t*, uint32_t*, int* posture) {
        ++weapons().builds;
        // The caller's posture is written just when a test has chosen one, so the default shows
        // what happens when the builder has no wish about it.
        if (weapons().builderPosture >= 0)
            *posture = weapons().builderPosture;
        return 1;
    };
    w.simplified = [](float* factor) {
        // With the simplified controls off the factor is left as the caller had it, so the caller
        // must start it with a usable value.
        if (weapons().simplifiedOn && factor)
            *factor = weapons().simplifiedFactor;
        return weapons().simplifiedOn;
    };
    w.simplifiedShot = [](float value) { weapons().simplified.push_back(value); };
    w.ejectPoint = [](OBJECT*, float out[16]) {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this writes the identity,
        // to which the next step adds an offset of 0.1 along x.
        for (int k = 0; k < 16; ++k)
            out[k] = k % 5 == 0 ? 1.0f : 0.0f;
        out[12] = 0.1f; // the eject point a little along the shooter's model x
        return weapons().shooter != nullptr;
    };
    w.shooter = [](OBJECT*) { return weapons().shooter; };
    w.casing = [](const float* along, const float* out, const double* velocity, const double* point, float speed,
                  bool physical, float scale, const double* reference) {
        // The vectors arrive as pointers, so their contents are copied; the record would otherwise
        // depend on memory of the caller that may be gone when the test looks.
        Weapons::Case c{};
        std::copy(along, along + 3, c.along);
        std::copy(out, out + 3, c.out);
        std::copy(velocity, velocity + 3, c.velocity);
        std::copy(point, point + 3, c.point);
        std::copy(reference, reference + 3, c.reference);
        c.speed = speed, c.physical = physical, c.scale = scale;
        weapons().cases.push_back(c);
        return weapons().realCasings ? fpPlayShellCasing(along, out, velocity, point, speed, physical, scale, reference)
                                     : 0;
    };
    return w;
}

class Firing : public Arms {
protected:
    // Also called by hand inside the table tests to start a row afresh. Arms::SetUp comes first
    // because the lines after it adjust what it has prepared, such as the soldier and the
    // magazine.
    void SetUp() override
    {
        Arms::SetUp();
        weapons() = Weapons{};
        // The world of callbacks is shared state outside the fixture, so it is replaced whole
        // here. A test that swaps a single callback, as the one using weapFire does, has its
        // change undone by the next SetUp.
        fpFPSFireWorld() = recordingWorld();
        fpFPSFire() = FPSFireState{};
        soldier.trooperObject = nullptr;
        magazine.fireType = weapFT_AUTO;
    }
    void TearDown() override
    {
        // Puts the default callbacks back, so tests of other fixtures in the same program do not
        // end up calling the recorder.
        fpFPSFireWorld() = fpFPSDefaultFireWorld();
        fpFPSFire() = FPSFireState{};
        Arms::TearDown();
    }
    // One frame of the firing step, ms later.
    void frame(int ms = 10)
    {
        // The clock moves before the step runs, so a shot made in this frame carries the new time.
        // Nothing but the firing step runs here: a bolt cycle, a settling muzzle or the view must
        // be advanced by the test.
        gmlpFrameTime += uint32_t(ms);
        fpFPSFireWeapon(&soldier);
    }
    // Sets the trigger bit and leaves it. The firing step may take it back after a shot, so a test
    // that wants a second separate press calls this again.
    void pull() { st().stateFlags |= FPS_STATE_TRIGGER; }
    static std::string captured(const std::function<void()>& f)
    {
        // GoogleTest allows one stderr capture at a time, so calls of captured must not be nested.
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        // The search goes on one character after the last hit, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

// The base is the minimum times a posture factor, times the unaimed factor when he neither aims
// nor is deployed. The movement formula is a second value, and the larger of the two is the
// answer. Standing and aiming at speed 2 gives a base of 0.5 x 4 = 2 against 8 from the movement,
// so 8.
TEST_F(Firing, DispersionGrowsWithThePostureAndTheMovement)
{
    FPSWeaponData* w = hold(0, KAR98K, FPS_WEAPONTYPE_RIFLE, 5);
    w->minimumDispersion = 0.5f;
    w->unaimedDispersionMod = 3;
    w->speedMultiplier = 0.1f;
    w->controlability = 5;
    const struct {
        uint32_t flags;
        float speed;
        double expected;
        const char* what;
    } rows[] = {
        {FPS_STATE_PRONE | FPS_STATE_AIM, 0, 0.5, "prone, aiming and still: the bare minimum"},
        {FPS_STATE_CROUCH | FPS_STATE_AIM, 0, 1.0, "crouched x2"},
        {FPS_STATE_STAND | FPS_STATE_AIM, 0, 2.0, "standing x4"},
        {FPS_STATE_SWIMMING | FPS_STATE_STAND | FPS_STATE_AIM, 0, 5.0, "swimming x10"},
        {FPS_STATE_PRONE, 0, 1.5, "not aiming: the unaimed factor"},
        {FPS_STATE_PRONE | FPS_STATE_DEPLOYED, 0, 0.5, "deployed counts as aimed"},
        // min(1, 0.1 x 2^3) x 2 x 5 / 1^3 = 8
        {FPS_STATE_STAND | FPS_STATE_AIM, 2, 8.0, "moving: the movement formula wins"},
        // min(1, 0.1 x 10^3) caps at 1: 1 x 2 x 5 = 10
        {FPS_STATE_STAND | FPS_STATE_AIM, 10, 10.0, "the speed term is capped at 1"},
        // 0.1 x 0.5^3 x 2 x 5 = 0.125, under the base
        {FPS_STATE_STAND | FPS_STATE_AIM, 0.5f, 2.0, "slow: never below the base"},
    };
    for (const auto& r : rows) {
        // The flags are assigned rather than added, so no posture or aim bit survives from the row
        // before, even though all rows share one weapon.
        st().stateFlags = r.flags;
        st().forwardSpeed = r.speed;
        EXPECT_NEAR(fpFPSGetDispersion(), r.expected, 1e-4) << r.what;
    }
    weapons().simplifiedOn = true;
    weapons().simplifiedFactor = 0.25f;
    st().forwardSpeed = 0;
    st().stateFlags = FPS_STATE_PRONE;
    // 0.5 for the minimum, x 3 for not aiming, x 0.25 for the controls makes 0.375.
    EXPECT_NEAR(fpFPSGetDispersion(), 0.375, 1e-4) << "simplified controls: x their factor when not aiming";
    st().stateFlags = FPS_STATE_PRONE | FPS_STATE_AIM;
    EXPECT_NEAR(fpFPSGetDispersion(), 0.5, 1e-4) << "aiming leaves their factor out";
    weapons().simplifiedOn = false;
    w->minimumDispersion = 1;
    st().stateFlags = FPS_STATE_STAND | FPS_STATE_AIM;
    // The speed was set to 0 above, so this is the standing base alone: 1 x 4.
    EXPECT_NEAR(fpFPSGetDispersion(), 4.0, 1e-4) << "a minimum of 1 is a minimum like any other";
    w->minimumDispersion = 0;
    EXPECT_EQ(fpFPSGetDispersion(), 0.0f) << "no minimum: no dispersion at all";
}

// The fake world never reports a cycle under way, so the trigger rule alone decides. Without
// holdfire the first shot clears the trigger bit and the next four frames do nothing; with it the
// bit stays and five frames give five shots.
TEST_F(Firing, ASemiAutomaticFiresOncePerPressAnAutomaticWhileTheTriggerStays)
{
    const struct {
        int holdfire;
        int shots;
    } rows[] = {{0, 1}, {1, 5}};
    for (const auto& r : rows) {
        SetUp();
        FPSWeaponData* w = hold(0, MP40, FPS_WEAPONTYPE_SMG, 30);
        w->holdfire = r.holdfire;
        pull();
        for (int i = 0; i < 5; ++i)
            frame();
        EXPECT_EQ(weapons().shots, r.shots) << "holdfire " << r.holdfire;
        EXPECT_EQ(w->roundsInWeapon, 30 - r.shots) << "the rounds in the weapon follow the shots";
        EXPECT_EQ(bool(st().stateFlags & FPS_STATE_TRIGGER), r.holdfire != 0);
    }
}

TEST_F(Firing, ABoltRifleWaitsForItsCycleBit)
{
    magazine.fireType = weapFT_SINGLESHOT;
    hold(0, KAR98K, FPS_WEAPONTYPE_RIFLE, 5);
    pull();
    frame();
    ASSERT_EQ(weapons().shots, 1);
    // The recycle bit is set by the shot but not cleared by the firing step. In this test nothing
    // else runs, so it stays until the test clears it.
    EXPECT_TRUE(st().stateFlags & FPS_STATE_RECYCLE);
    EXPECT_EQ(st().reportHold, 1) << "a rifle's shot is reported";
    // This press is refused but not lost. The frame at the end of the test fires without another
    // pull, because the trigger bit was left standing while the bolt cycled.
    pull();
    frame();
    EXPECT_EQ(weapons().shots, 1) << "the bolt is still cycling";
    // An argument of 0 leaves out the check of the firing bit and the fire-ready time. The recycle
    // bit refuses the shot either way.
    EXPECT_FALSE(fpFPSCanFire(0));
    st().stateFlags &= ~FPS_STATE_RECYCLE; // the state machine's recycle ends
    weapons().cycling = true;              // the weapons code's next-shot time not yet passed
    EXPECT_FALSE(fpFPSCanFire(0)) << "a rifle also waits for the group's next-shot time";
    weapons().cycling = false;
    frame();
    EXPECT_EQ(weapons().shots, 2);
}

// Each row starts from a soldier who may fire and changes one thing, so a refusal can be put down
// to that change.
TEST_F(Firing, TheSoldierMayNotFireInTheseStates)
{
    const struct {
        int state;
        uint32_t flags;
        const char* what;
    } rows[] = {
        {RELOAD, 0, "reloading"},     {RECYCLE, 0, "recycling"},      {LOWER, 0, "lowered"},
        {RELOAD2, 0, "reload 2"},     {RELOAD3, 0, "reload 3"},       {DEPLOYED_RELOAD, 0, "deployed reload"},
        {IDLE, FPS_STATE_DEPLOYING, "deploying"}, {IDLE, FPS_STATE_SWITCHING, "switching weapons"},
        {IDLE, FPS_STATE_RECYCLE, "a recycle pending"},
    };
    for (const auto& r : rows) {
        SetUp();
        hold(0, MP40, FPS_WEAPONTYPE_SMG, 30);
        // Asked with the time check, the stricter form. Were the soldier unable to fire to begin
        // with, the refusal below would prove nothing.
        ASSERT_TRUE(fpFPSCanFire(1)) << r.what;
        st().weaponState = r.state;
        st().stateFlags |= r.flags;
        EXPECT_FALSE(fpFPSCanFire(0)) << r.what;
    }
    SetUp();
    // The weapon itself holds 30 rounds here and the magazine slot 0. It is the slot's count that
    // decides whether he may fire.
    hold(0, MP40, FPS_WEAPONTYPE_SMG, 30, 0);
    EXPECT_FALSE(fpFPSCanFire(0)) << "an empty magazine";
    hold(0, MP40, FPS_WEAPONTYPE_SMG, 30);
    // A posture change is under way as long as the target differs from the present posture, so
    // setting the two equal again ends it.
    st().poseTarget = 2;
    EXPECT_FALSE(fpFPSCanFire(0)) << "a posture change under way";
    st().poseTarget = st().poseNow;
    st().stateFlags |= FPS_STATE_FIRING;
    // With 0 the firing bit is ignored, with 1 it refuses. The fire-ready time behaves the same
    // way below, which is why both are tried with both arguments.
    EXPECT_TRUE(fpFPSCanFire(0)) << "the firing bit counts only with the time check";
    EXPECT_FALSE(fpFPSCanFire(1));
    st().stateFlags &= ~FPS_STATE_FIRING;
    fpFPSFire().fireReadyTime = int32_t(gmlpFrameTime) + 100;
    EXPECT_FALSE(fpFPSCanFire(1)) << "before the fire-ready time";
    EXPECT_TRUE(fpFPSCanFire(0));
    st().weaponGroup = nullptr;
    EXPECT_FALSE(fpFPSCanFire(0)) << "no weapon group";
    st().fireSoundSlot = 0;
    pull();
    frame();
    EXPECT_EQ(st().fireSoundSlot, 0) << "a refused frame leaves no fire sound held";
    // A satchel needs a placement preview that is valid, not just the valid mark.
    SetUp();
    hold(0, SATCHEL_AX, FPS_WEAPONTYPE_SATCHEL, 1);
    // The preview is cleared first and the mark set afterwards, so the mark is certain to be set
    // when the question is asked and just the preview is lacking.
    weapClearPlacementPreview();
    weapSetPlacementValid(1);
    EXPECT_FALSE(fpFPSCanFire(0)) << "valid mark without a preview";
    // The mark belongs to the weapons code and not to the fixture's state, so the test takes it
    // back itself.
    weapSetPlacementValid(0);
}

// The box aims at whoever stands on the segment. An enemy is passed over. A comrade costs one
// round of the box and leaves his id as the pending event, and until that event is taken no
// further comrade is served.
TEST_F(Firing, TheAmmunitionBoxResuppliesOneComradeWhileItsEventWaits)
{
    hold(0, AMMO, FPS_WEAPONTYPE_ITEM, 5, 4)->holdfire = 1; // the key stays held
    VehicleType person{};
    person.Type = VEH_TYPE_PERSON;
    Vehicle first, second, enemy;
    for (Vehicle* v : {&first, &second, &enemy}) {
        v->type = &person;
        v->side = soldier.side;
    }
    enemy.side = soldier.side + 1;
    first.vehicleId = 0x41, second.vehicleId = 0x42, enemy.vehicleId = 0x43;
    std::snprintf(first.handle, sizeof first.handle, "Alpha");
    std::snprintf(second.handle, sizeof second.handle, "Bravo");
    // The order matters: the enemy is the first answer, Alpha the second, Bravo the third.
    weapons().onSegment = {&enemy, &first, &second};
    pull();
    const std::string log = captured([&] {
        frame(); // an enemy: nothing
        frame(); // the first comrade
        frame(); // the second: the event still waits
    });
    EXPECT_EQ(count(log, "Resupply vehicle <0x41>, handle >Alpha<!"), 1) << log;
    EXPECT_EQ(count(log, "Resupply vehicle"), 1) << log;
    EXPECT_EQ(st().pendingEvent, 0x41);
    // Three frames with the trigger held took the slot from 4 to 3, so neither the enemy nor the
    // waiting frame cost a round.
    EXPECT_EQ(soldier.weaponSlots[0].rounds[0], 3) << "one round of the box for the one resupply";
    EXPECT_EQ(weapons().shots, 0) << "the box never goes to the weapons code";
    // Taking the event hands out the id and also clears it, which lets the next frame serve
    // someone.
    EXPECT_EQ(fpFPSTakePendingEvent(), 0x41);
    // Bravo is the third answer in the list. That he is still there to be found shows that the
    // frame with the waiting event did not use up an answer of the segment test.
    EXPECT_EQ(count(captured([&] { frame(); }), "handle >Bravo<!"), 1) << "once the event is sent, the next one";
    EXPECT_EQ(st().pendingEvent, 0x42);
}

// Two parts: the table asks fpFPSAutoReloadDue whether a reload is called for, and what follows
// drives fpFPSStartAutoReload, which may still hold a due reload back because of the rising muzzle
// or the delay after the last shot.
TEST_F(Firing, TheAutomaticReloadComesWhenTheWeaponIsEmptyButNeverForAMortar)
{
    const struct {
        int id, kind;
        bool cupDeployed, autoReload, ridePending;
        int inWeapon, magazine;
        bool due;
        const char* what;
    } rows[] = {
        {MP40, FPS_WEAPONTYPE_SMG, false, true, false, 0, 30, true, "empty weapon, full magazine"},
        {MP40, FPS_WEAPONTYPE_SMG, false, true, false, 3, 30, false, "rounds left in the weapon"},
        {MP40, FPS_WEAPONTYPE_SMG, false, true, false, 0, 0, false, "nothing to reload from"},
        {MP40, FPS_WEAPONTYPE_SMG, false, false, false, 0, 30, false, "automatic reload off"},
        {MP40, FPS_WEAPONTYPE_SMG, false, true, true, 0, 30, false, "a ride pending"},
        {LTMORTAR_DE, FPS_WEAPONTYPE_LTMORTAR, false, true, false, 0, 30, false, "a mortar"},
        {MILLS36MK1, FPS_WEAPONTYPE_GRENADE, false, true, false, 0, 30, false, "a grenade"},
        {KAR98K, FPS_WEAPONTYPE_RIFLE, true, true, false, 0, 30, false, "a rifle with its cup, deployed"},
    };
    for (const auto& r : rows) {
        SetUp();
        FPSWeaponData* w = hold(0, r.id, r.kind, r.inWeapon, r.magazine);
        st().autoReload = r.autoReload;
        st().ridePending = r.ridePending;
        // The cup counts when it is both attached and deployed, so the row sets the weapon's field
        // and the state bit together.
        if (r.cupDeployed) {
            w->rgCupAttached = 1;
            st().stateFlags |= FPS_STATE_DEPLOYED;
        }
        EXPECT_EQ(fpFPSAutoReloadDue(st().weaponGroup, 0), r.due) << r.what;
    }
    // The start: rise and the delay after a shot hold it back.
    SetUp();
    FPSWeaponData* w = hold(0, MP40, FPS_WEAPONTYPE_SMG, 0, 30);
    // The pending recoil holds the reload back for weapons with this flag, so the test has to set
    // it before giving a recoil.
    w->flags |= FPS_WEAPONFLAG_RISE_STOPS_RELOAD;
    st().recoilPending = 0.5f;
    fpFPSStartAutoReload();
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING) << "the muzzle still rises";
    st().recoilPending = 0;
    w->delayAfterFire = 1;
    // The delay is in seconds and the clock in milliseconds: a delay of 1 is not over at 500 and
    // is over at exactly 1000.
    st().lastShotTime = int32_t(gmlpFrameTime) - 500;
    fpFPSStartAutoReload();
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING) << "half of the delay after the shot";
    st().lastShotTime = int32_t(gmlpFrameTime) - 1000;
    // Both bits are set by hand so that the checks below can see the start of the reload clear
    // them.
    st().stateFlags |= FPS_STATE_RECYCLE;
    st().viewFlags |= FPS_VIEW_RELOAD_REQUEST;
    fpFPSStartAutoReload();
    EXPECT_TRUE(st().stateFlags & FPS_STATE_RELOADING);
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RECYCLE);
    EXPECT_FALSE(st().viewFlags & FPS_VIEW_RELOAD_REQUEST);
    EXPECT_EQ(st().weaponState, RELOAD);
    // The magazine offered 30, but a reload puts in no more than one clip.
    EXPECT_EQ(w->roundsInWeapon, 5) << "the magazine's clip of five";
    // A mortar's reload never starts here.
    SetUp();
    hold(0, LTMORTAR_DE, FPS_WEAPONTYPE_LTMORTAR, 0, 30);
    fpFPSStartAutoReload();
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING);
    EXPECT_EQ(st().weaponState, IDLE);
}

// The weapons code itself fires the last round: its automatic reload waits while the muzzle
// still rises and starts by itself once it has settled.
TEST_F(Firing, TheWeaponsCodesAutomaticReloadWaitsForTheMuzzleToSettle)
{
    // Just the shot goes to the real weapons code; the other callbacks still record. One round in
    // the weapon and six in the magazine leave five to reload from after the shot.
    fpFPSFireWorld().fire = weapFire;
    FPSWeaponData* w = hold(0, MP40, FPS_WEAPONTYPE_SMG, 1, 6);
    w->holdfire = 0;
    w->muzzleRise = 2;
    w->flags |= FPS_WEAPONFLAG_RISE_STOPS_RELOAD;
    st().autoReload = true;
    pull();
    // The limit of five frames keeps the test from hanging should the shot never come; the check
    // after the loop then reports it.
    for (int i = 0; i < 5 && w->roundsInWeapon > 0; ++i)
        frame(); // the weapons code fires once a frame time has passed
    ASSERT_EQ(w->roundsInWeapon, 0) << "the last round left";
    ASSERT_GT(st().recoilPending, 0.0f);
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING) << "the muzzle still rises";
    frame();
    EXPECT_FALSE(st().stateFlags & FPS_STATE_RELOADING);
    // The frame helper does not run the view, which would let the recoil settle, so the test sets
    // both values to zero in its place.
    st().recoilPending = st().recoilPitch = 0;
    frame();
    EXPECT_TRUE(st().stateFlags & FPS_STATE_RELOADING) << "settled: the reload starts";
    EXPECT_EQ(fpFPSFire().autoReloadWaiting, 0);
}

// Being hurt takes a launcher with back blast, the inside view, a wall behind and a third-person
// model that carries a launcher. Each of the later rows takes one of these away, and the shot
// itself still goes off.
TEST_F(Firing, ARocketInTheInternalViewWithAWallBehindHurtsTheFirerAndShakesTheView)
{
    const struct {
        double obstacle;
        int id;
        bool outside;
        bool hurt;
        const char* what;
        // The default lets most rows leave the field out; the last row overrides it.
        int tps = TPS_WEAPONTYPE_ROCKET;
    } rows[] = {
        {0.25, BAZOOKA, false, true, "a wall a quarter along the segment"},
        {-1, BAZOOKA, false, false, "nothing behind"},
        {0.25, BAZOOKA, true, false, "seen from outside"},
        {0.25, PIAT, false, false, "a PIAT has no back blast"},
        {0.25, BAZOOKA, false, false, "the third-person model carries no launcher", TPS_WEAPONTYPE_RIFLE},
    };
    for (const auto& r : rows) {
        SetUp();
        magazine.fireType = weapFT_SINGLESHOT;
        hold(0, r.id, FPS_WEAPONTYPE_ROCKET, 1);
        weapons().obstacle = r.obstacle;
        weapons().tpsType = r.tps;
        // The view is a flag on the soldier's own record, not in the firing state.
        if (r.outside)
            fpFPSRecordOf(&soldier)->unitFlags |= FPS_UNIT_OUTSIDE_VIEW;
        pull();
        frame();
        ASSERT_EQ(weapons().shots, 1) << r.what;
        EXPECT_FALSE(st().stateFlags & FPS_STATE_TRIGGER) << "a rocket takes the trigger back";
        if (r.hurt) {
            ASSERT_EQ(weapons().damage.size(), 1u) << r.what;
            EXPECT_EQ(weapons().damage[0].first, 4);
            // The nearer the wall, the more it hurts: at 0.25 along the segment the share is 1 -
            // 0.25 = 0.75, so 66 of the 88. The screen effect uses the same share, 0.75 x 3 =
            // 2.25.
            EXPECT_NEAR(weapons().damage[0].second, 0.75 * 88, 1e-9) << "no ammunition: 88";
            ASSERT_EQ(weapons().screen.size(), 1u);
            EXPECT_NEAR(weapons().screen[0], 0.75 * 3, 1e-6);
            EXPECT_NEAR(fpFPSBlastShake(), 0.15f, 1e-6);
            // fpFPSFrame has to run after the clock moves for the shake to end. 14000 ms is still
            // inside its time; another 1001 makes 15001 and is past it.
            gmlpFrameTime += 14000;
            fpFPSFrame();
            EXPECT_GT(fpFPSBlastShake(), 0.0f) << "still shaking after 14 s";
            gmlpFrameTime += 1001;
            fpFPSFrame();
            EXPECT_EQ(fpFPSBlastShake(), 0.0f) << "over after 15 s";
        } else {
            EXPECT_TRUE(weapons().damage.empty()) << r.what;
        }
        // The list is compared in order, back flash before front flash, and the check of the first
        // placed effect below depends on that.
        const std::vector<std::string> piat = {"muzzlesmoke"}, other = {"bazookabackflash", "bazookafrontflash"};
        // Without a launcher on the model there is no bone to start from, so the shot leaves no
        // effect at all.
        if (r.tps != TPS_WEAPONTYPE_ROCKET) {
            EXPECT_TRUE(weapons().effects.empty()) << r.what;
            continue;
        }
        EXPECT_EQ(weapons().effects, r.id == PIAT ? piat : other) << r.what;
        if (r.id == PIAT)
            continue;
        // The back blast at the rear bone, along its (normalised) axis.
        EXPECT_EQ(weapons().bones, std::vector<std::string>{"alt_firepoint"}) << r.what;
        const Weapons::Placed& blast = weapons().placed.at(0);
        EXPECT_EQ(blast.at[0], 7);
        EXPECT_EQ(blast.at[1], 8);
        EXPECT_EQ(blast.at[2], 9);
        EXPECT_FLOAT_EQ(blast.along[0], 0.6f);
        EXPECT_FLOAT_EQ(blast.along[1], 0);
        EXPECT_FLOAT_EQ(blast.along[2], 0.8f);
    }
}

// SetUp has cleared the soldier's trooper object, so a null vehicle and a soldier without a model
// must give the same answer. The matrix is left unread because the bone lookup answers false.
TEST_F(Firing, WithoutAThirdPersonModelTheDefaultWorldKnowsNoLauncher)
{
    const FPSFireWorld w = fpFPSDefaultFireWorld();
    double m[16];
    for (Vehicle* v : {static_cast<Vehicle*>(nullptr), &soldier}) {
        EXPECT_EQ(w.thirdPersonWeaponType(v), -1);
        EXPECT_FALSE(w.thirdPersonWeaponBone(v, "alt_firepoint", m));
    }
}

TEST_F(Firing, APlacedObjectsShotSoundsAttachedAndAMortarShakesTheHead)
{
    soldier.weaponRows[0].fireSound = "sounds/place.wav";
    magazine.fireType = weapFT_SINGLESHOT;
    FPSWeaponData* w = hold(0, KAR98K, FPS_WEAPONTYPE_RIFLE, 5);
    // A shot of a weapon marked as a placed object goes through the attached sound callback, here
    // with priority 8 and distances of 2 and 20.
    w->placedObject = 1;
    pull();
    frame();
    ASSERT_EQ(weapons().shots, 1);
    EXPECT_EQ(weapons().attached, std::vector<std::string>{"sounds/place.wav 8 2 20"});
    soldier.weaponRows[0].fireSound = nullptr;

    // A mortar's shot: the head shake of 0.01 for 300 ms.
    SetUp();
    // The shake lives in the player state outside the fixture, so it is cleared before the shot
    // and again at the end.
    persSetTimedValue(0, 0);
    magazine.fireType = weapFT_SINGLESHOT;
    hold(0, LTMORTAR_DE, FPS_WEAPONTYPE_LTMORTAR, 5);
    st().stateFlags |= FPS_STATE_RELEASE_SHOT;
    frame();
    ASSERT_EQ(weapons().shots, 1);
    EXPECT_FLOAT_EQ(persGetPlayerState()->shakeValue, 0.01f);
    EXPECT_EQ(persGetPlayerState()->shakeDuration, 300u);
    persSetTimedValue(0, 0);
}

TEST_F(Firing, TheWeaponsCodeGetsTheScopedFlagsOnlyWithTheScopeShown)
{
    // Held as an SMG with holdfire, so one press gives a shot in each of the three frames with no
    // bolt to wait for.
    FPSWeaponData* w = hold(0, KAR98K, FPS_WEAPONTYPE_SMG, 30);
    w->holdfire = 1;
    pull();
    frame();
    w->sniperGunSight = "scope_de";
    frame();
    fpFPSFire().scopeShown = true;
    frame();
    // The second frame has a sight name but no scope on screen and sends the same flags as the
    // first. The extra 0x100 appears just when scopeShown is set.
    EXPECT_EQ(weapons().flags, (std::vector<uint32_t>{0x40084, 0x40084, 0x40184}));
}

// Both delays are in seconds, start at the first update that sees the change, and include their
// last millisecond: 499 is too early for 0.5 and 500 is enough, 199 still shows the scope and 200
// takes it away.
TEST_F(Firing, TheScopeComesUpAfterItsDelayAndStaysForItsEndDelay)
{
    FPSWeaponData* w = hold(0, KAR98K, FPS_WEAPONTYPE_RIFLE, 5);
    w->sniperGunSight = "scope_de";
    w->sniperScopeDelay = 0.5;
    w->sniperScopeEndDelay = 0.2;
    st().drawArms = st().drawWeapon = st().drawClip = true;
    st().weaponState = AIM;
    // This first update in the aiming state starts the delay. Without it the 499 ms would have
    // nothing to count from.
    fpFPSUpdateScope();
    EXPECT_FALSE(fpFPSFire().scopeShown) << "the delay has not passed";
    EXPECT_EQ(weapons().scopes, 0);
    gmlpFrameTime += 499;
    fpFPSUpdateScope();
    EXPECT_FALSE(fpFPSFire().scopeShown);
    gmlpFrameTime += 1;
    fpFPSUpdateScope();
    EXPECT_TRUE(fpFPSFire().scopeShown);
    EXPECT_FALSE(st().drawArms || st().drawWeapon || st().drawClip) << "the models hide behind the scope";
    EXPECT_EQ(weapons().scopes, 1);
    st().weaponState = IDLE;
    // Leaving the aim starts the end delay at this update, not at the moment the state was set.
    fpFPSUpdateScope();
    gmlpFrameTime += 199;
    fpFPSUpdateScope();
    EXPECT_TRUE(fpFPSFire().scopeShown) << "the end delay keeps it";
    gmlpFrameTime += 1;
    fpFPSUpdateScope();
    EXPECT_FALSE(fpFPSFire().scopeShown);
    EXPECT_TRUE(st().drawArms && st().drawWeapon && st().drawClip);
    EXPECT_EQ(fpFPSFire().scopeStart, 0);
    EXPECT_EQ(weapons().scopes, 3) << "drawn on the frame it came up and the two frames it stayed";
    // Binoculars draw their own overlay; nothing while seated.
    st().weaponInHand = BINOCS;
    fpFPSUpdateScope();
    // The count of binocular overlays stays at 1 after this second update, since a seated soldier
    // gets none.
    st().stateFlags |= FPS_STATE_SEATED;
    fpFPSUpdateScope();
    EXPECT_EQ(weapons().binoculars, 1);
}

TEST_F(Firing, AFirstPersonCasingLeavesFromTheEjectPointThroughTheWeapon)
{
    // The model pool outlives the test, so the model is registered just when no earlier test has
    // done so.
    if (!obpoolFindModel("shell")) {
        OBJECT* root = obCreateMeshObject("shell", 3, 1);
        root->flags = OBJECT_VISIBLE;
        ASSERT_NE(obpoolRegisterModel("shell", root), nullptr);
    }
    ASSERT_EQ(fpFPSfxInit(), 1);
    hold(0, KAR98K, FPS_WEAPONTYPE_RIFLE, 5)->shellScale = 1;
    pos()[0] = 10, pos()[1] = 20, pos()[2] = 30;
    fpsarms::recorder().bonePosition[0] = 0.1f; // the eject point in the weapon's frame
    fpsarms::recorder().bonePosition[1] = 0.6f;
    fpsarms::recorder().bonePosition[2] = 1.5f;
    // The weapon turned a quarter about z: its x axis along world y.
    const float weapon[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    fpFPSEjectCasing(nullptr, weapon, true);
    OBJECT* c = nullptr;
    // A flying case is told from other objects by its update callback.
    for (OBJECT* o = obWorldList(); o; o = o->listNext)
        if (o->frameCallback == fpShellCasingUpdate)
            c = o;
    ASSERT_NE(c, nullptr) << "a case flies";
    // (0.1, 0.6, 1.5) through the weapon is (-0.6, 0.1, 1.5); plus the soldier; render z negated.
    EXPECT_NEAR(c->matrix[12], 10 - 0.6, 1e-4);
    EXPECT_NEAR(c->matrix[13], 20 + 0.1, 1e-4);
    EXPECT_NEAR(c->matrix[14], -(30 + 1.5), 1e-4);
    EXPECT_NEAR(c->matrix[15], 1, 1e-6);

    // Without a weapon matrix the case leaves from the rifle where the fire point is, not from
    // the soldier's feet.
    float F[16], local[3];
    double P[3];
    fpFPSGetFirePointWorld(F, P, local);
    // A guard for the check that follows: were the fire point at his feet, a case wrongly starting
    // there would pass.
    ASSERT_GT(std::fabs(P[2] - 30), 0.5) << "the fire point stands above his feet";
    fpFPSEjectCasing(nullptr, nullptr, true);
    OBJECT* d = nullptr;
    for (OBJECT* o = obWorldList(); o; o = o->listNext)
        if (o->frameCallback == fpShellCasingUpdate && o != c)
            d = o;
    ASSERT_NE(d, nullptr);
    const float e[3] = {0.1f, 0.6f, 1.5f};
    for (int i = 0; i < 3; ++i) {
        // The eject point is carried through the three axis rows of the fire matrix and added to
        // the fire point; the z of the result is then negated for the renderer.
        const double along = P[i] + e[0] * F[i] + e[1] * F[4 + i] + e[2] * F[8 + i];
        EXPECT_NEAR(d->matrix[12 + i], i == 2 ? -along : along, 1e-3) << i;
    }
    fpFPSfxKill();
    obpoolRunReleases();
    obpoolRunReleases();
}

TEST_F(Firing, WithoutAnEjectPointNoCasingLeaves)
{
    hold(0, KAR98K, FPS_WEAPONTYPE_RIFLE, 5);
    // Makes the bone lookup fail for the first-person eject. The third-person one fails because no
    // shooter has been set.
    fpsarms::recorder().bone = false;
    const std::string log = captured([] { fpFPSEjectCasing(nullptr, nullptr, true); });
    EXPECT_NE(log.find("No ejection point found"), std::string::npos) << log;
    EXPECT_NE(captured([] { fpFPSEjectCasing(nullptr, nullptr, false); }).find("No ejection point found"),
              std::string::npos)
        << "a third-person eject without a model";
}

// The count is the smaller of the clip of five and what the chosen slot holds, with a negative
// count standing for a full clip. The slot is the one in use unless the grenade cup is attached,
// which takes slot 0.
TEST_F(Firing, TheRoundsInTheWeaponComeFromTheMagazineSlot)
{
    const struct {
        int rounds, slot;
        bool cup;
        int expected;
        const char* what;
    } rows[] = {
        {30, -1, false, 5, "a full magazine fills the clip"},
        {3, -1, false, 3, "fewer left than a clip"},
        {-1, -1, false, 5, "a negative count fills the clip"},
        {0, -1, true, 2, "the cup takes slot 0"},
    };
    for (const auto& r : rows) {
        SetUp();
        FPSWeaponData* w = hold(0, KAR98K, FPS_WEAPONTYPE_RIFLE, 0);
        VehicleWeaponSlot& g = soldier.weaponSlots[0];
        // Slot 1 is in use and slot 0 holds 2, so the result shows which slot was read. In the cup
        // row slot 1 is empty and the answer is still 2.
        g.currentBelt = 1;
        g.rounds[0] = 2;
        g.rounds[1] = int16_t(r.rounds);
        w->rgCupAttached = r.cup;
        fpFPSRefreshRounds(0, nullptr, r.slot);
        EXPECT_EQ(w->roundsInWeapon, r.expected) << r.what;
    }
}

} // namespace

namespace {

// A light mortar whose kind of round in use runs out takes the first kind with rounds left: after
// the shot that empties it and when its rounds are refreshed.
TEST_F(Firing, AMortarTurnsToTheFirstKindOfRoundItStillHas)
{
    const struct {
        int inUse; // rounds of the kind in use before the shot
        int expected;
        const char* what;
    } rows[] = {
        {1, 2, "the shot empties it: the third kind, the first with rounds"},
        {2, 0, "rounds left: the kind in use stays"},
    };
    for (const auto& r : rows) {
        SetUp();
        magazine.fireType = weapFT_SINGLESHOT;
        hold(0, LTMORTAR_DE, FPS_WEAPONTYPE_LTMORTAR, 1, r.inUse);
        VehicleWeaponSlot& g = soldier.weaponSlots[0];
        g.currentBelt = 0;
        g.rounds[1] = 0;
        g.rounds[2] = 4;
        st().stateFlags |= FPS_STATE_RELEASE_SHOT; // a mortar fires on release
        frame();
        ASSERT_EQ(weapons().shots, 1) << r.what;
        EXPECT_EQ(g.currentBelt, r.expected) << r.what;
    }
    SetUp();
    FPSWeaponData* w = hold(0, LTMORTAR_DE, FPS_WEAPONTYPE_LTMORTAR, 0, 0);
    VehicleWeaponSlot& g = soldier.weaponSlots[0];
    g.currentBelt = 0;
    g.rounds[1] = 3;
    g.rounds[2] = 0;
    fpFPSRefreshRounds(0);
    EXPECT_EQ(g.currentBelt, 1) << "the refresh turns to the kind with rounds";
    EXPECT_EQ(w->roundsInWeapon, 3) << "and fills from it";
    g.rounds[1] = 0;
    // With all kinds empty the choice stays at 1 and does not fall back to 0.
    fpFPSRefreshRounds(0);
    EXPECT_EQ(g.currentBelt, 1) << "none left anywhere: nothing changes";
}

TEST_F(Firing, TheBuildToolTakesABuildingStepAndMayBringHimToHisKnees)
{
    hold(0, BUILD_TOOL, FPS_WEAPONTYPE_BUILD, 1);
    pull();
    frame();
    EXPECT_EQ(weapons().builds, 1);
    EXPECT_TRUE(weapons().flags.empty()) << "nothing of the weapons code";
    EXPECT_FALSE(st().controlFlags & (FPS_CONTROL_CROUCH | FPS_CONTROL_PRONE)) << "the builder kept his posture";
    // A posture of 1 from the builder becomes the crouch control, and the prone control stays
    // clear.
    weapons().builderPosture = 1;
    // No second pull: the trigger bit outlasts a building step, so holding it goes on building.
    frame();
    EXPECT_EQ(weapons().builds, 2);
    EXPECT_TRUE(st().controlFlags & FPS_CONTROL_CROUCH);
    EXPECT_FALSE(st().controlFlags & FPS_CONTROL_PRONE);
}

TEST_F(Firing, SimplifiedControlsHearOfEveryShot)
{
    FPSWeaponData* w = hold(0, MP40, FPS_WEAPONTYPE_SMG, 5);
    w->holdfire = 1;
    pull();
    frame();
    EXPECT_EQ(weapons().shots, 1);
    EXPECT_TRUE(weapons().simplified.empty()) << "off: nothing told";
    weapons().simplifiedOn = true;
    frame(200);
    frame(200);
    EXPECT_EQ(weapons().shots, 3);
    // Three shots but two notices, because the first shot fell while the simplified controls were
    // off.
    EXPECT_EQ(weapons().simplified, (std::vector<float>{0.1f, 0.1f}));
}

TEST_F(Firing, ARowWithoutAFireSoundPlaysItsMountSound)
{
    VehicleType t{};
    t.Type = VEH_TYPE_PERSON;
    // The number counts from 1, so 2 names the second entry of the loadout sounds, index 1.
    t.loadouts[0].mountSound[0] = 2;
    std::snprintf(t.loadoutSounds[1], sizeof t.loadoutSounds[1], "sounds/rifle.wav");
    soldier.type = &t;
    magazine.fireType = weapFT_SINGLESHOT;
    hold(0, KAR98K, FPS_WEAPONTYPE_RIFLE, 5);
    pull();
    std::string log = captured([&] { frame(); });
    // The count in the message is that of the magazine slot after the shot. The weapon itself was
    // given 5 rounds.
    EXPECT_NE(log.find("Soldier shot: row 0, flags 0x40084, 29 left"), std::string::npos) << log;
    EXPECT_NE(log.find("Playing sound sounds/rifle.wav"), std::string::npos) << log;
    // The row's own sound wins; a mount sound number outside 1 to 8 names none.
    soldier.weaponRows[0].fireSound = "sounds/own.wav";
    st().stateFlags &= ~FPS_STATE_RECYCLE;
    pull();
    log = captured([&] { frame(2000); });
    EXPECT_NE(log.find("Playing sound sounds/own.wav"), std::string::npos) << log;
    soldier.weaponRows[0].fireSound = nullptr;
    // 9 is past the last sound number, so no name is found. The shot still takes place and the
    // sound call gets a null name.
    t.loadouts[0].mountSound[0] = 9;
    st().stateFlags &= ~FPS_STATE_RECYCLE;
    pull();
    log = captured([&] { frame(2000); });
    EXPECT_NE(log.find("Soldier shot"), std::string::npos) << log;
    EXPECT_NE(log.find("nullptr sound"), std::string::npos) << log;
    // The soldier points at the local type until here. It has to be given back before the function
    // ends, or the pointer would outlive what it points to; the checks in between are all of the
    // kind that carry on after a failure.
    soldier.type = &type;
}

} // namespace

namespace {

// Takes the case from the eject point of the other soldier's model, through the fire point given
// to the call and his orientation, to a place in the world.
TEST_F(Firing, AnotherSoldiersCaseLeavesFromHisEjectPointThroughHisFirePointAndOrientation)
{
    weapons().realCasings = false;
    // No soldier for the model: nothing leaves.
    const float F[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 1.2f, 1};
    // The counter goes up for attempts: the call without a shooter and the one with him make two,
    // though a single case leaves.
    const int before = fpsCounters().ejects;
    EXPECT_NE(captured([&] { fpFPSGetEjectPoint(nullptr, F, 0); }).find("No ejection point found"), std::string::npos);
    EXPECT_TRUE(weapons().cases.empty());
    Vehicle other;
    other.position[0] = 100, other.position[1] = 200, other.position[2] = 10;
    // His axes in the world: model x along world y, model y along world -x.
    const double turned[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(other.orientation, turned, sizeof turned);
    weapons().shooter = &other;
    fpFPSGetEjectPoint(nullptr, F, 0);
    EXPECT_EQ(fpsCounters().ejects, before + 2);
    ASSERT_EQ(weapons().cases.size(), 1u);
    const Weapons::Case& c = weapons().cases[0];
    // Fire point (0, -1, 1.2) turned: (1, 0, 1.2); the eject point 0.1 along model x: +0.1 world y.
    const double point[3] = {101, 200.1, 11.2}, reference[3] = {100, 200, 10};
    // The case lies along his model y axis, which is world -x, and is thrown out along his model x
    // axis, which is world y.
    const float along[3] = {-1, 0, 0}, out[3] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(c.point[i], point[i], 1e-4) << i;
        EXPECT_DOUBLE_EQ(c.reference[i], reference[i]) << i;
        EXPECT_NEAR(c.along[i], along[i], 1e-6) << i;
        EXPECT_NEAR(c.out[i], out[i], 1e-6) << i;
        EXPECT_EQ(c.velocity[i], 0) << i;
    }
    EXPECT_FALSE(c.physical) << "others' cases are drawn, not flown";
    EXPECT_FLOAT_EQ(c.scale, 0.8f);
    EXPECT_FLOAT_EQ(c.speed, 1.0f);
    // Without a fire point nothing leaves either.
    fpFPSGetEjectPoint(nullptr, nullptr, 0);
    EXPECT_EQ(weapons().cases.size(), 1u);
}

} // namespace
