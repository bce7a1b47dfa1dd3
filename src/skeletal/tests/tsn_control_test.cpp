// Controls: clock timelines (loops, clamping, duration left, ease, loop flags), ease packing,
// completion and the lazy clock.
#include "anim_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Duration left of a control that never ends: endless loops (loop count 0) or speed 0. It is an
// exact marker rather than a measured time, so Steps compares it with EXPECT_EQ.
const float kNoEnd = 1.9140881e38f;

struct Step {
    float clock;  // the caller's clock given to the control
    // local may lie outside the loop, while clamped stays within 0 and the duration. left is in
    // the caller's time, so speed divides it, and it goes negative once a forward control has run
    // past its last loop.
    float local, clamped, left, ease;
    int32_t loop;
    bool before, after;
};

struct Timeline {
    const char* name;
    float duration;
    // Runs right after creation. It may move the clock itself, in which case the first step
    // advances from there and not from 0.
    std::function<void(tsnControl*)> setup;  // at clock 0
    std::vector<Step> steps;
};

class TsnControlTimeline : public ::testing::TestWithParam<Timeline> {};

TEST_P(TsnControlTimeline, Steps)
{
    const Timeline& tl = GetParam();
    tsnControl* c = tsnCreateControl(0.0f, tl.duration);
    ASSERT_NE(c, nullptr);
    tl.setup(c);
    for (const Step& s : tl.steps) {
        tsnSetControlClock(c, s.clock);
        const std::string at = std::string(tl.name) + " at " + std::to_string(s.clock);
        // This query has to come before the LoopIndex check: setting the clock only leaves an
        // advance pending, and the field read directly would still hold the old loop.
        EXPECT_NEAR(tsnGetControlLocalClock(c), s.local, 1e-6) << at;
        EXPECT_EQ(c->LoopIndex, s.loop) << at;
        EXPECT_NEAR(tsnGetControlClampedClock(c), s.clamped, 1e-6) << at;
        if (s.left == kNoEnd)
            EXPECT_EQ(tsnGetControlDurationLeft(c), kNoEnd) << at;
        else
            EXPECT_NEAR(tsnGetControlDurationLeft(c), s.left, 1e-5) << at;
        EXPECT_NEAR(tsnGetControlEaseCurveMultiplier(c), s.ease, 1e-6) << at;
        // Both start as the opposite of what is expected, so a call that leaves an output
        // unwritten fails the checks below.
        bool before = !s.before, after = !s.after;
        tsnGetControlLoopState(c, &before, &after);
        EXPECT_EQ(before, s.before) << at;
        EXPECT_EQ(after, s.after) << at;
    }
    tsnFreeControl(c);
}

// 128 * 0.003921569 is about 0.50196. That is roughly 0.002 away from 0.5, far outside the 1e-6
// tolerance on ease, so rows whose ease passes through a packed point need this value.
const float kHalfByte = 128 * 0.003921569f;  // 0.5 quantised to a byte

// Test names come from the row's index, so inserting or moving a row renames the ones after it.
// The timeline's own name appears in the failure messages instead.
INSTANTIATE_TEST_SUITE_P(
    Controls, TsnControlTimeline,
    ::testing::Values(
        Timeline{"one loop run past its end", 1.0f, [](tsnControl*) {},
                 {{0.5f, 0.5f, 0.5f, 0.5f, 1, 0, false, false},
                  {2.5f, 2.5f, 1.0f, -1.5f, 1, 0, false, false}}},
        Timeline{"endless loops forward then back one loop", 2.0f,
                 [](tsnControl* c) {
                     // From 1.5, clock 1 gives 2.5, which wraps to 0.5 in loop 1. Going on to
                     // clock -1 takes off 2, giving -1.5, which wraps to 0.5 in loop 0.
                     tsnSetControlLoopCount(c, 0);
                     tsnSetControlRawLocalClock(c, 1.5f);
                 },
                 {{1.0f, 0.5f, 0.5f, kNoEnd, 1, 1, true, true}, {-1.0f, 0.5f, 0.5f, kNoEnd, 1, 0, true, true}}},
        Timeline{"endless loops back two loops go below zero", 2.0f,
                 [](tsnControl* c) {
                     // Same start, but the second step takes off 4: 0.5 - 4 = -3.5, and two
                     // durations of 2 bring it back to 0.5. The index drops from 1 to -1, as
                     // endless loops have no first one.
                     tsnSetControlLoopCount(c, 0);
                     tsnSetControlRawLocalClock(c, 1.5f);
                 },
                 {{1.0f, 0.5f, 0.5f, kNoEnd, 1, 1, true, true}, {-3.0f, 0.5f, 0.5f, kNoEnd, 1, -1, true, true}}},
        Timeline{"three loops wrap then stop on the last", 1.0f, [](tsnControl* c) { tsnSetControlLoopCount(c, 3); },
                 {{0.25f, 0.25f, 0.25f, 2.75f, 1, 0, false, true},
                  {1.5f, 0.5f, 0.5f, 1.5f, 1, 1, true, true},
                  {2.75f, 0.75f, 0.75f, 0.25f, 1, 2, true, false},
                  {3.5f, 1.5f, 1.0f, -0.5f, 1, 2, true, false}}},
        Timeline{"the first loop does not wrap backwards", 1.0f,
                 [](tsnControl* c) {
                     // With a finite count, loop 0 has nothing before it, so 0.5 - 1 stays at -0.5
                     // and only the clamped clock becomes 0. The duration left grows to 3 - (-0.5)
                     // = 3.5.
                     tsnSetControlLoopCount(c, 3);
                     tsnSetControlRawLocalClock(c, 0.5f);
                 },
                 {{-1.0f, -0.5f, 0.0f, 3.5f, 1, 0, false, true}}},
        Timeline{"speed 2, three loops, a quarter in", 1.0f,
                 [](tsnControl* c) {
                     // Three loops less 0.25 leave 2.75 of local time, which speed 2 covers in
                     // 1.375. A further 0.125 on the clock moves local time by 0.25, leaving 2.5 /
                     // 2 = 1.25.
                     tsnSetControlLoopCount(c, 3);
                     tsnSetControlSpeed(c, 2.0f);
                     tsnSetControlRawLocalClock(c, 0.25f);
                 },
                 {{0.0f, 0.25f, 0.25f, 1.375f, 1, 0, false, true}, {0.125f, 0.5f, 0.5f, 1.25f, 1, 0, false, true}}},
        Timeline{"speed 0 never ends", 1.0f, [](tsnControl* c) { tsnSetControlSpeed(c, 0.0f); },
                 {{5.0f, 0.0f, 0.0f, kNoEnd, 1, 0, false, false}}},
        Timeline{"backwards from the second of two loops", 1.0f,
                 [](tsnControl* c) {
                     // Running backwards, what is left is the way to the start of loop 0: at 0.5
                     // in loop 1 that is 0.5 + 1 = 1.5. By clock 1.0 the local clock reaches -0.25
                     // and wraps to 0.75 in loop 0, leaving 0.75.
                     tsnSetControlLoopCount(c, 2);
                     tsnSetControlLoopIndex(c, 1);
                     tsnSetControlSpeed(c, -1.0f);
                     tsnSetControlRawLocalClock(c, 0.75f);
                 },
                 {{0.25f, 0.5f, 0.5f, 1.5f, 1, 1, true, false}, {1.0f, 0.75f, 0.75f, 0.75f, 1, 0, false, true}}},
        Timeline{"past the loop count a forward control has nothing left", 1.0f,
                 [](tsnControl* c) {
                     // With two loops the last index is 1, so index 2 is already beyond the end.
                     // The plain sum would give 2 - 2.5 = -0.5, but the result expected here is 0.
                     tsnSetControlLoopCount(c, 2);
                     tsnSetControlLoopIndex(c, 2);
                 },
                 {{0.5f, 0.5f, 0.5f, 0.0f, 1, 2, true, false}}},
        Timeline{"forced clamped loops report no neighbours", 1.0f,
                 [](tsnControl* c) {
                     // Forcing clamped loops changes just the two neighbour flags. Clock 1.5 still
                     // wraps to 0.5 in loop 1.
                     tsnSetControlLoopCount(c, 0);
                     tsnSetControlForceClampedLoops(c, true);
                 },
                 {{1.5f, 0.5f, 0.5f, kNoEnd, 1, 1, false, false}}},
        Timeline{"zero duration keeps its loop and clock", 0.0f, [](tsnControl* c) { tsnSetControlLoopCount(c, 0); },
                 {{1.0f, 1.0f, 0.0f, kNoEnd, 1, 0, true, true}, {-2.0f, -2.0f, 0.0f, kNoEnd, 1, 0, true, true}}},
        Timeline{"ease in over one second from clock 10", 100.0f,
                 [](tsnControl* c) {
                     // The clock goes first because the ease starts at the control's current
                     // clock: 0 at clock 10, 0.5 at 10.5 and 1 from 11 on.
                     tsnSetControlClock(c, 10.0f);
                     tsnEaseControlIn(c, 1.0f, false);
                 },
                 {{10.0f, 10.0f, 10.0f, 90.0f, 0.0f, 0, false, false},
                  {10.5f, 10.5f, 10.5f, 89.5f, 0.5f, 0, false, false},
                  {11.0f, 11.0f, 11.0f, 89.0f, 1.0f, 0, false, false},
                  {12.0f, 12.0f, 12.0f, 88.0f, 1.0f, 0, false, false}}},
        Timeline{"ease out from a half-done ease in starts where it was", 100.0f,
                 [](tsnControl* c) {
                     // The clock has to reach 10.5 between the two calls, so that the ease out
                     // picks up a multiplier of 0.5. That value is packed into a byte, hence
                     // kHalfByte at the start and half of it at 11.0. The returned 11.5 is the
                     // clock at which the ease out ends.
                     tsnSetControlClock(c, 10.0f);
                     tsnEaseControlIn(c, 1.0f, false);
                     tsnSetControlClock(c, 10.5f);
                     EXPECT_EQ(tsnEaseControlOut(c, 1.0f), 11.5f);
                 },
                 {{10.5f, 10.5f, 10.5f, 89.5f, kHalfByte, 0, false, false},
                  {11.0f, 11.0f, 11.0f, 89.0f, kHalfByte * 0.5f, 0, false, false},
                  {11.5f, 11.5f, 11.5f, 88.5f, 0.0f, 0, false, false},
                  {20.0f, 20.0f, 20.0f, 80.0f, 0.0f, 0, false, false}}},
        Timeline{"an ease in scheduled after an ease out bridges the gap", 100.0f,
                 [](tsnControl* c) {
                     // The ease out falls from 1 to 0 over clocks 1 to 2, and the ease in starts
                     // from a packed 0.5 at clock 3. Between them the multiplier goes straight
                     // from one end value to the other, so 2.5 reads halfway from 0 to kHalfByte.
                     tsnSetControlEaseOutCurve(c, 1.0f, 2.0f, 1, 1, 0, 0);
                     tsnSetControlEaseInCurve(c, 3.0f, 4.0f, 0.5f, 0.5f, 1, 1);
                     tsnSetControlEaseIn(c, true);
                     tsnSetControlEaseOut(c, true);
                 },
                 {{0.5f, 0.5f, 0.5f, 99.5f, 1.0f, 0, false, false},
                  {1.5f, 1.5f, 1.5f, 98.5f, 0.5f, 0, false, false},
                  {2.5f, 2.5f, 2.5f, 97.5f, kHalfByte * 0.5f, 0, false, false},
                  {4.5f, 4.5f, 4.5f, 95.5f, 1.0f, 0, false, false}}}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(TsnControl, CreatedValues)
{
    tsnControl* c = tsnCreateControl(3.0f, 1.5f);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Flags, uint32_t(tsnControl::Active));
    EXPECT_EQ(c->CurrentClock, 3.0f);
    // The creation clock is the point advances are measured from; it is not itself an advance, so
    // local time starts at 0.
    EXPECT_EQ(c->LocalClock, 0.0f);
    EXPECT_EQ(tsnGetControlSpeed(c), 1.0f);
    EXPECT_EQ(tsnGetControlLocalDuration(c), 1.5f);
    EXPECT_EQ(c->LoopCount, 1);
    EXPECT_EQ(tsnGetControlWeight(c), 1.0f);
    // Four ease points, one per byte with the first in the lowest: 0, 0, 1, 1 here, and 1, 1, 0, 0
    // for the ease out.
    EXPECT_EQ(c->EaseInCurve, 0xFFFF0000u);
    EXPECT_EQ(c->EaseOutCurve, 0x0000FFFFu);
    // The ring starts closed on itself, not ended by a null pointer.
    EXPECT_EQ(c->BindingRing.ControlNext, &c->BindingRing);
    EXPECT_TRUE(tsnIsControlActiveWithWeight(c));
    EXPECT_EQ(tsnGetControlActive(c), 1);
    tsnFreeControl(c);
}

TEST(TsnControl, EasePointsAreClampedBeforePacking)
{
    tsnControl* c = tsnCreateControl(0.0f, 1.0f);
    // Points are clamped to 0..1, then rounded to a byte. In the third row 0.5 becomes 0x80, 0.25
    // becomes 0x40, 300 becomes 0xFF and -1e30 becomes 0. A NaN packs as 0.
    struct Row {
        float p0, p1, p2, p3;
        uint32_t expected;
    } rows[] = {
        {0, 0, 1, 1, 0xFFFF0000u},
        {1.5f, -0.5f, 2.0f, 0.0f, 0x00FF00FFu},  // nothing spills into a neighbour
        {0.5f, 0.25f, 300.0f, -1e30f, 0x00FF4080u},
        {NAN, 1.0f, 0.0f, 1.0f, 0xFF00FF00u},
    };
    for (const Row& row : rows) {
        tsnSetControlEaseInCurve(c, 0, 1, row.p0, row.p1, row.p2, row.p3);
        tsnSetControlEaseOutCurve(c, 0, 1, row.p0, row.p1, row.p2, row.p3);
        EXPECT_EQ(c->EaseInCurve, row.expected) << row.p0;
        EXPECT_EQ(c->EaseOutCurve, row.expected) << row.p0;
    }
    tsnFreeControl(c);
}

TEST(TsnControl, EffectiveWeight)
{
    tsnControl* c = tsnCreateControl(0.0f, 1.0f);
    tsnSetControlWeight(c, 0.5f);
    tsnEaseControlIn(c, 1.0f, false);
    tsnSetControlClock(c, 0.5f);
    // Weight 0.5 times the ease multiplier 0.5, halfway through the one-second ease in. Clearing
    // Active then gives exactly 0, although weight and ease are unchanged.
    EXPECT_FLOAT_EQ(tsnGetControlEffectiveWeight(c), 0.25f);
    c->Flags &= ~uint32_t(tsnControl::Active);
    EXPECT_EQ(tsnGetControlEffectiveWeight(c), 0.0f);
    EXPECT_FALSE(tsnIsControlActiveWithWeight(c));
    tsnFreeControl(c);
}

TEST(TsnControl, CompletionAtTheEqualClockFrees)
{
    struct Row {
        float clock;
        bool armed;
        bool freed;
    } rows[] = {{5.0f, true, true}, {4.0f, true, false}, {6.0f, true, true}, {6.0f, false, false}};
    for (const Row& row : rows) {
        tsnControl* c = tsnCreateControl(0.0f, 1.0f);
        if (row.armed)
            tsnSetControlCompleteClock(c, 5.0f);
        tsnSetControlClock(c, row.clock);
        EXPECT_EQ(tsnFreeControlIfComplete(c), row.freed) << row.clock;
        // A true result means the control is already gone, so freeing it again here would be a
        // double free. After false the caller still owns it.
        if (!row.freed)
            tsnFreeControl(c);
    }
    EXPECT_FALSE(tsnFreeControlIfComplete(nullptr));
    tsnFreeControl(nullptr);
}

TEST(TsnControl, LazyClock)
{
    tsnControl* c = tsnCreateControl(0.0f, 10.0f);
    // A raw clock drops an advance that was given but not applied yet.
    tsnSetControlClock(c, 0.5f);
    tsnSetControlRawLocalClock(c, 0.25f);
    EXPECT_EQ(tsnGetControlLocalClock(c), 0.25f);
    // A speed change before the query applies to the whole pending advance.
    tsnSetControlClock(c, 1.5f);
    // The pending advance runs from clock 0.5, the last one given before the raw set, to 1.5. At
    // speed 2 that gives 0.25 + 1.0 * 2 = 2.25; at the old speed it would have been 1.25.
    tsnSetControlSpeed(c, 2.0f);
    EXPECT_EQ(tsnGetControlLocalClock(c), 2.25f);
    // Applied once: asking again changes nothing.
    EXPECT_EQ(tsnGetControlLocalClock(c), 2.25f);
    // A NaN advance is not applied.
    tsnSetControlClock(c, NAN);
    EXPECT_EQ(tsnGetControlLocalClock(c), 2.25f);
    tsnFreeControl(c);
}

TEST(TsnControl, HostileClocksDoNotOverflowTheLoopIndex)
{
    // An endless control one step below the top index: a huge advance stops at the top, a clock
    // that isn't finite keeps the index, and a huge step back moves it down without wrapping.
    const struct {
        float clock;
        // 64-bit because the last row's bound subtracts 4000000001, which does not fit in 32 bits.
        // The result, -1852516355, does fit, so the index can reach it without wrapping.
        int64_t lo, hi; // the loop index after the advance
    } rows[] = {
        {3e38f, INT32_MAX, INT32_MAX},
        {1e-30f, INT32_MAX, INT32_MAX},
        {INFINITY, INT32_MAX - 1, INT32_MAX - 1},
        {-INFINITY, INT32_MAX - 1, INT32_MAX - 1},
        {-3e38f, int64_t(INT32_MAX) - 1 - 4000000001LL, int64_t(INT32_MAX) - 1 - 4000000001LL},
    };
    for (const auto& r : rows) {
        // With so short a loop, a clock of 1e-30 is one whole loop and 3e38 is more loops than an
        // int32_t can count.
        tsnControl* c = tsnCreateControl(0.0f, 1e-30f);
        tsnSetControlLoopCount(c, 0);
        tsnSetControlLoopIndex(c, INT32_MAX - 1);
        tsnSetControlClock(c, r.clock);
        // Called for its effect: it applies the pending advance, so that LoopIndex below is up to
        // date.
        tsnGetControlLocalClock(c);
        EXPECT_GE(c->LoopIndex, r.lo) << r.clock;
        EXPECT_LE(c->LoopIndex, r.hi) << r.clock;
        EXPECT_EQ(tsnGetControlDurationLeft(c), 1.9140881e38f) << "an endless control never ends";
        bool before = false, after = false;
        tsnGetControlLoopState(c, &before, &after);
        EXPECT_TRUE(before && after) << r.clock;
        // A negative loop count then: the index stays put or falls to a bound, never past one.
        const int32_t index = c->LoopIndex;
        tsnSetControlLoopCount(c, INT32_MIN);
        tsnSetControlClock(c, -r.clock);
        tsnGetControlClampedClock(c);
        tsnGetControlLoopState(c, &before, &after);
        EXPECT_FALSE(after) << r.clock;
        // With a negative count no loop follows, and one comes before only while the index is
        // above 0.
        EXPECT_EQ(before, c->LoopIndex > 0) << r.clock;
        EXPECT_TRUE(c->LoopIndex == index || c->LoopIndex == 0 || c->LoopIndex == INT32_MIN)
            << r.clock << " " << c->LoopIndex;
        tsnFreeControl(c);
    }
}

} // namespace
