// The per-frame update: the clock gate, blend removal and fading, events, bone rotations and
// placement on a parent's bone, against the FK oracle.
#include "char_fixture.h"

#include "../../../tests/fakes/fk_oracle.h"
#include "character/tsl_local.h"
#include "core/mathutil.h"

using namespace chartest;

namespace {

// Drives the model update with a hand-set millisecond clock and checks what it leaves in the bone
// matrices, running blends, control weights and fired events. The expected times count from a
// clock of 1000, so a blend played at the start is 0.4 s in at 1400. Event tests install a
// callback that appends names to this shared list, which each check must empty before its update.
// Placement tests compare the model's matrices with ones multiplied up the parent chain by an
// independent oracle.
std::vector<std::string> g_fired;

void recordEvent(void*, tslModel* model, int index) { g_fired.push_back(tslGetQueuedEventName(model, index)); }

TEST(MathWrapDegrees, WholeTurnsAwayInBoundedTime)
{
    // Both ends of the range are kept, with the sign of the input: 540 gives 180 but -540 gives
    // -180.
    struct Row {
        double in, out;
    } rows[] = {{190, -170}, {-540, -180}, {540, 180}, {180, 180}, {-180, -180}, {0, 0}, {360, 0},
                {-190, 170}, {720.5, 0.5}, {-900, -180}, {1e300, 0}, {-1e300, 0}, {90, 90}};
    for (const Row& r : rows) {
        double a = r.in;
        double got = mathWrapDegrees(&a);
        EXPECT_EQ(got, a);
        // At 1e300 neighbouring doubles lie far more than a turn apart, so no exact angle is
        // meaningful and only the range is checked.
        if (std::fabs(r.in) < 1e10)
            EXPECT_DOUBLE_EQ(got, r.out) << r.in;
        else
            EXPECT_LE(std::fabs(got), 180.0) << r.in;
    }
    // Input that is not finite must come back as 0 and also be overwritten with 0, so it cannot
    // spread into later angles.
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        double a = bad;
        EXPECT_EQ(mathWrapDegrees(&a), 0.0);
        EXPECT_EQ(a, 0.0);
    }
}

TEST_F(CharTest, OneUpdatePerClockUnlessForced)
{
    tslModel* m = load("soldier");
    tslModelAddBoneRotation(m, 0, 2, 0.0);
    tslUpdateModel(m, 0, 1);
    EXPECT_FLOAT_EQ(m->lastUpdateTime, 1.0f);
    float before[16];
    memcpy(before, tslGetModelBoneMatrix(m, 0), sizeof before);
    // The new heading gives the next update something visible to change; without it, a skipped and
    // a repeated update would leave equal matrices.
    tslSetModelHeading(m, 45);
    tslUpdateModel(m, 0, 1);
    EXPECT_EQ(memcmp(before, tslGetModelBoneMatrix(m, 0), sizeof before), 0) << "same clock: nothing done";
    tslUpdateModel(m, 1, 1);
    EXPECT_NE(memcmp(before, tslGetModelBoneMatrix(m, 0), sizeof before), 0) << "forced";
    tslReleaseModel(m);
}

TEST_F(CharTest, UpdateDoesNothingBeforeInitOrWithoutAModel)
{
    tslModel* m = load("soldier");
    // The capture has to exist before the call, or the message would be missed.
    LogCapture log;
    tslUpdateModel(nullptr, 0, 1);
    EXPECT_NE(log.text().find("tslUpdateModel: *** ERROR *** NULL MODEL"), std::string::npos);
    tslReleaseModel(m);
}

TEST_F(CharTest, HeadingAddsAQuarterTurnAboutZ)
{
    tslModel* m = load("soldier");
    tslModelAddBoneRotation(m, 0, 0, 0.0);
    // The turn is the wrapped heading plus 90, wrapped again: 190 becomes -170, then -80; 120
    // gives 210, which is -150.
    struct Row {
        double heading, wrapped, turn;
    } rows[] = {{0, 0, 90}, {120, 120, -150}, {190, -170, -80}, {-540, -180, -90}};
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(tslSetModelHeading(m, r.heading), r.wrapped);
        // Forced, because the clock stands still between rows and a plain update would be skipped
        // after the first.
        tslUpdateModel(m, 1, 1);
        const float* f = m->finalTransform;
        ASSERT_NE(f, nullptr);
        double a = r.turn * M_PI / 180;
        EXPECT_NEAR(f[0], std::cos(a), 1e-6) << r.heading;
        EXPECT_NEAR(f[1], -std::sin(a), 1e-6) << r.heading;
        EXPECT_NEAR(f[4], std::sin(a), 1e-6) << r.heading;
        EXPECT_NEAR(f[5], std::cos(a), 1e-6) << r.heading;
        EXPECT_FLOAT_EQ(f[10], 1.0f);
    }
    tslReleaseModel(m);
}

TEST_F(CharTest, RemovalAtTheClockClearsAtTheNextUpdateWithOneCallback)
{
    tslModel* m = load("soldier");
    tslAnimationBlend* b = blend({"anim\\walk"});
    // Static so that the lambda can count without a capture, which a plain function pointer
    // requires.
    static int calls;
    calls = 0;
    ASSERT_EQ(tslPlayBlendedAnimation(m, b, 0.0f, 1.0f, 0), 1);
    tslBlendControlSetLoopCount(m, b, 2);
    tslBlendControlRemoveWhenDone(m, b, [](void*) { ++calls; }, nullptr);
    tslControlBlend* r = tslBlendControlFindRunningBlend(m, b);
    // Two loops of a one-second animation from 1000 end at 3000.
    ASSERT_EQ(r->removalTime, 3000);
    setClock(3000);
    tslUpdateModel(m, 0, 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(m->runningBlends->size(), 1u) << "not before the clock has passed";
    setClock(3001);
    tslUpdateModel(m, 0, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(m->runningBlends->empty());
    setClock(3050);
    tslUpdateModel(m, 0, 1);
    EXPECT_EQ(calls, 1);
    tslReleaseModel(m);
    freeMasks();
}

TEST_F(CharTest, FadingBlendBelowZeroIsClearedNextTime)
{
    tslModel* m = load("soldier");
    tslAnimationBlend* b = blend({"anim\\walk"}, 1);  // type 1: slot 0 takes the weight
    ASSERT_EQ(tslPlayBlendedAnimation(m, b, 0.0f, 1.0f, 0), 1);
    tslRemoveAllBlendedAnimations(m, 1.0f, nullptr);  // removal at 2000
    tslBlendControlSetParams(m, b, 1.0f, 2.0f);
    tslControlBlend* r = tslBlendControlFindRunningBlend(m, b);
    setClock(1250);
    tslUpdateModel(m, 0, 1);
    // A quarter second at a fade of 2 per second takes 1 down to 0.5.
    EXPECT_FLOAT_EQ(tsnGetControlWeight(r->controls[0].control), 0.5f);
    setClock(1750);
    tslUpdateModel(m, 0, 1);
    // Another half second would give -0.5; the weight stops at 0 and the removal time moves
    // forward from 2000 to this clock. The record outlives this update, so it can still be read
    // here.
    EXPECT_FLOAT_EQ(tsnGetControlWeight(r->controls[0].control), 0.0f);
    EXPECT_EQ(r->removalTime, 1750);
    setClock(1760);
    tslUpdateModel(m, 0, 1);
    EXPECT_TRUE(m->runningBlends->empty());
    tslReleaseModel(m);
    freeMasks();
}

TEST_F(CharTest, LoopingEventsFireOnceWhenTheirTimeIsPassed)
{
    tslModel* m = load("soldier");
    tslSetEventCallback(m, nullptr, recordEvent);
    tslAnimationBlend* b = blend({"anim\\walk"});  // events: left 0.5, right 0.1, helmet 0.95
    ASSERT_EQ(tslPlayBlendedAnimation(m, b, 0.0f, 0.0f, 0), 1);
    ASSERT_EQ(m->queuedEvents.size(), 3u);
    // Steps run in order and depend on each other, since each window starts where the last event
    // check ended. The skipped check at 2450 therefore leaves the start at 0.2. Names are compared
    // in order too: after the wrap "right" comes before "helmet", although 0.95 is passed before
    // 0.1.
    struct Step {
        uint32_t clock;
        bool fire;
        std::vector<std::string> fired;
    } steps[] = {
        {1400, true, {"right"}},           // 0 to 0.4 passes 0.1
        {1600, true, {"left"}},            // 0.4 to 0.6
        {1600, true, {}},                  // same clock: no update
        {1900, true, {}},                  // 0.6 to 0.9
        {2200, true, {"right", "helmet"}}, // wrapped: 0.9 to 0.2 passes 0.95 and 0.1, not 0.5
        {2450, false, {}},                 // 0.45, events not looked at
        {2600, true, {"left"}},            // 0.2 to 0.6 still passes 0.5
    };
    for (const Step& s : steps) {
        g_fired.clear();
        setClock(s.clock);
        tslUpdateModel(m, 0, s.fire);
        EXPECT_EQ(g_fired, s.fired) << s.clock;
    }
    tslReleaseModel(m);
    freeMasks();
}

TEST_F(CharTest, BackwardsControlFiresEventsItPassesDownwards)
{
    tslModel* m = load("soldier");
    tslSetEventCallback(m, nullptr, recordEvent);
    tslAnimationBlend* b = blend({"anim\\walk"});
    ASSERT_EQ(tslPlayBlendedAnimation(m, b, 0.0f, 0.0f, 0), 1);
    tslBlendControlSetStartOffset(m, b, 0.6f);
    tslBlendControlSetSpeed(m, b, -1.0f, 0);
    // Queued again after the offset and speed are set, so the window starts at 0.6; 200 ms
    // backwards reaches 0.4 and passes only 0.5.
    tslQueueBlendEvents(m);  // last clocks 0.6
    g_fired.clear();
    setClock(1200);
    tslUpdateModel(m, 0, 1);
    EXPECT_EQ(g_fired, std::vector<std::string>{"left"});
    tslReleaseModel(m);
    freeMasks();
}

// World matrix of a soldier bone by the FK oracle, the arm's orientation replaced by the walk's.
fk::Mat4 soldierBone(const std::string& name, double armDegrees)
{
    static std::map<std::string, BoneRest> bones = soldierManifest();
    const BoneRest& b = bones.at(name);
    fk::Transform t;
    t.flags = 3;
    for (int i = 0; i < 3; ++i)
        t.p[i] = b.p[i];
    for (int i = 0; i < 4; ++i)
        t.q[i] = b.q[i];
    if (name == "arm") {
        // A quaternion holds half the angle, hence 360 rather than 180: 90 degrees gives sine and
        // cosine of 45.
        double h = armDegrees * M_PI / 360;
        t.q[0] = t.q[1] = 0;
        t.q[2] = std::sin(h);
        t.q[3] = std::cos(h);
    }
    fk::Mat4 local = fk::matrix(t);
    if (b.parent < 0)
        return local;
    // Indexed by the manifest's parent numbers, so the order must match the skeleton's bones.
    static const char* names[] = {"root", "spine", "arm", "hand", "head"};
    return fk::multiply(local, soldierBone(names[b.parent], armDegrees));
}

void expectMatrix(const float* got, const fk::Mat4& want, const char* what)
{
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(got, nullptr) << what;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[size_t(i)], 2e-5) << what << " element " << i;
}

TEST_F(CharTest, AWeaponOnTheHandFollowsIt)
{
    tslModel* soldier = load("soldier");
    tslModel* weapon = load("weapon");
    ASSERT_EQ(tslAttachModel(weapon, nullptr, soldier, "hand"), 1);
    tslAnimationBlend* b = blend({"anim\\walk"});
    ASSERT_EQ(tslPlayBlendedAnimation(soldier, b, 0.0f, 0.0f, 0), 1);
    for (uint32_t clock : {1250u, 1500u}) {  // a segment's middle and its end
        setClock(clock);
        // The soldier goes first, so the hand is already at this clock when the weapon is placed
        // on it.
        tslUpdateModel(soldier, 0, 1);
        tslUpdateModel(weapon, 0, 1);
        double degrees = 90.0 * (clock - 1000) / 1000.0;
        expectMatrix(tslGetModelBoneMatrix(soldier, 3), soldierBone("hand", degrees), "hand");
        expectMatrix(tslGetModelBoneMatrix(weapon, 0), soldierBone("hand", degrees), "grip");
        fk::Transform muzzle;
        // Position only, unlike the 3 used for position and orientation: the muzzle sits 0.3 along
        // the grip's x.
        muzzle.flags = 1;
        muzzle.p[0] = 0.3;
        expectMatrix(tslGetModelBoneMatrix(weapon, 1), fk::multiply(fk::matrix(muzzle), soldierBone("hand", degrees)),
                     "muzzle");
        EXPECT_EQ(weapon->attachDirty, 0);
    }
    tslReleaseModel(weapon);
    tslReleaseModel(soldier);
    freeMasks();
}

TEST_F(CharTest, BoneRotationsTurnBonesInTheirOwnFrame)
{
    tslModel* m = load("soldier");
    tslModelAddBoneRotation(m, 0, 2, 0.0);
    tslModelAddBoneRotation(m, 2, 2, 0.0);  // the arm, about z
    tslModelAddBoneRotation(m, 4, 0, 0.0);
    tslModelAddBoneRotation(m, 1, 1, 0.0);
    // Rotations are numbered in the order added, not by bone, so number 1 is the arm's.
    tslSetBoneRotation1(m, 30);
    // Cancels the quarter turn added to every heading: -90 + 90 = 0.
    tslSetModelHeading(m, -90);  // no turn of the whole model
    tslUpdateModel(m, 1, 1);
    expectMatrix(tslGetModelBoneMatrix(m, 3), soldierBone("hand", 30), "hand after a 30 degree arm turn");
    tslReleaseModel(m);
}

} // namespace
