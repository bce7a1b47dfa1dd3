/*
 * Runs the frame timer on two fake clocks, so that the expected figures can be worked out by hand.
 * Time between a frame's begin and end is charged to the step running at that moment, and time
 * from its end to the next begin is the rest. A frame is complete only when the next one begins,
 * which is why tests call frametimingBeginFrame() once more before they read the summary. Later
 * tests cover the window of timed frames, its environment setting, the areas that steps are
 * grouped into, and the real frame loop.
 */
#include "app/frametiming.h"

#include "app/gmlp.h"
#include "app/gmlp_local.h"
#include "core/dbg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Wall time and the frame thread's CPU time, both in nanoseconds. They move only when a test moves
// them.
uint64_t g_now, g_cpu;
uint64_t fakeClock() { return g_now; }
uint64_t fakeCpuClock() { return g_cpu; }
// Time passes; the frame thread works through it, or waits.
void advanceMs(double ms, bool working = true)
{
    // Adding 0.5 before the cast rounds to the nearest nanosecond instead of cutting off.
    g_now += uint64_t(ms * 1e6 + 0.5);
    if (working)
        g_cpu += uint64_t(ms * 1e6 + 0.5);
}

class FrameTiming : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000000000;
        g_cpu = 5000;
        frametimingSetClockForTest(fakeClock, fakeCpuClock);
        // Times from the first frame on, with a window far longer than these tests run, so it is
        // still open when they read the summary.
        frametimingConfigure(1, 1000);
    }
    void TearDown() override
    {
        frametimingConfigure(0, 0);
        frametimingSetClockForTest(nullptr);
        unsetenv("VY7_FRAME_TIMING");
    }
};

// The result points into the given list and is null when no entry has the name, so the list must
// outlive it.
const FrameTimingFigure* find(const std::vector<FrameTimingFigure>& list, const std::string& name)
{
    for (const FrameTimingFigure& f : list)
        if (f.name == name)
            return &f;
    return nullptr;
}

// A step as the frame loop's macro runs it: marked, then its call.
template <class Body> void step(const char* name, Body body)
{
    // The mark comes before the call object: steps marked inside the body then belong to a deeper
    // level, and this step goes on being charged when they return. The call ends as the object
    // goes out of scope, after the body.
    frametimingMark(name);
    FrameTimingCall call;
    body();
}

// One frame: 1 ms of terrain, a scene step of 3 ms of its own around a 0.5 ms weapon callback, a
// bare-marked effect that waits 2 ms, 0.25 ms of loop code between steps, then `swapMs` outside
// the steps.
void frame(double swapMs, double terrainMs = 1)
{
    // With the default terrain time the frame's own work is 0.25 + 1 + 3 + 0.5 + 2 = 6.75 ms, of
    // which 4.75 ms is CPU time because the effect only waits.
    frametimingBeginFrame();
    advanceMs(0.25);
    step("trnRender", [&] { advanceMs(terrainMs); });
    step("scnRenderWorld", [] {
        advanceMs(1);
        step("weapDrawAmmo", [] { advanceMs(0.5); });
        advanceMs(2); // the scene step's own work after its callback returned
    });
    // Marked without a call, so it is charged until the frame ends.
    frametimingMark("PostRenderFilter::run");
    advanceMs(2, false);
    frametimingEndFrame();
    // This moves the CPU clock too, but after the frame's end, so it must not show in the frame's
    // own CPU time.
    advanceMs(swapMs);
}

TEST_F(FrameTiming, ChargesEachStepItsOwnTimeAndTheRestToTheDriver)
{
    // The first frame takes 6.75 + 10 = 16.75 ms. The second has 2 ms more terrain and takes 8.75
    // + 4 = 12.75 ms.
    frame(10);
    frame(4, 3);
    frametimingBeginFrame(); // completes the second frame
    FrameTimingSummary s;
    ASSERT_TRUE(frametimingSummary(&s));
    EXPECT_EQ(s.frames, 2);
    EXPECT_NEAR(s.frameMeanMs, (16.75 + 12.75) / 2, 1e-6);
    // The two maxima come from different frames: the first is the longest overall, the second has
    // the most work of its own.
    EXPECT_NEAR(s.frameMaxMs, 16.75, 1e-6);
    EXPECT_NEAR(s.ownMeanMs, (6.75 + 8.75) / 2, 1e-6);
    EXPECT_NEAR(s.ownMaxMs, 8.75, 1e-6);
    EXPECT_NEAR(s.ownCpuMeanMs, (4.75 + 6.75) / 2, 1e-6);
    EXPECT_NEAR(s.restMeanMs, 7.0, 1e-6);

    struct Expect {
        const char* name;
        const char* area;
        double mean, max, cpu;
    };
    // The scene step counts 1 + 2 = 3 ms, without the 0.5 ms of the weapon step nested in it.
    // Terrain took 1 and 3 ms, so its mean is 2 and its maximum 3.
    for (const Expect& e : {Expect{"trnRender", "terrain", 2, 3, 2}, Expect{"scnRenderWorld", "scene lists", 3, 3, 3},
                            Expect{"weapDrawAmmo", "weapons", 0.5, 0.5, 0.5},
                            Expect{"PostRenderFilter::run", "effects", 2, 2, 0},
                            Expect{"(between steps)", "frame loop", 0.25, 0.25, 0.25}}) {
        const FrameTimingFigure* f = find(s.steps, e.name);
        ASSERT_NE(f, nullptr) << e.name;
        EXPECT_EQ(f->area, e.area) << e.name;
        EXPECT_NEAR(f->meanMs, e.mean, 1e-6) << e.name;
        EXPECT_NEAR(f->maxMs, e.max, 1e-6) << e.name;
        EXPECT_NEAR(f->cpuMeanMs, e.cpu, 1e-6) << e.name;
    }
    // Steps and areas come sorted, largest mean first.
    EXPECT_EQ(s.steps.front().name, "scnRenderWorld");
    EXPECT_EQ(s.areas.front().name, "scene lists");
    const FrameTimingFigure* weapons = find(s.areas, "weapons");
    ASSERT_NE(weapons, nullptr);
    EXPECT_NEAR(weapons->meanMs, 0.5, 1e-6);
    // The areas must share out the frame's own time with nothing lost or counted twice: 2 + 3 +
    // 0.5 + 2 + 0.25 = 7.75 ms, the mean of 6.75 and 8.75.
    double areaSum = 0, areaCpuSum = 0;
    for (const FrameTimingFigure& a : s.areas) {
        areaSum += a.meanMs;
        areaCpuSum += a.cpuMeanMs;
    }
    EXPECT_NEAR(areaSum, s.ownMeanMs, 1e-6);
    EXPECT_NEAR(areaCpuSum, s.ownCpuMeanMs, 1e-6);
    EXPECT_NEAR(find(s.areas, "effects")->cpuMeanMs, 0, 1e-6);
}

TEST_F(FrameTiming, AreaMaximumIsTheWorstFrameNotTheSumOfItsStepsWorst)
{
    // Two terrain steps whose worst frames differ: the area's worst frame is 4 ms, not 3 + 3.
    for (double first : {3.0, 1.0}) {
        frametimingBeginFrame();
        step("trnmainUpdate", [&] { advanceMs(first); });
        step("trnRender", [&] { advanceMs(4 - first); });
        frametimingEndFrame();
    }
    frametimingBeginFrame();
    FrameTimingSummary s;
    ASSERT_TRUE(frametimingSummary(&s));
    const FrameTimingFigure* terrain = find(s.areas, "terrain");
    ASSERT_NE(terrain, nullptr);
    EXPECT_NEAR(terrain->maxMs, 4, 1e-6);
    EXPECT_NEAR(terrain->meanMs, 4, 1e-6);
    EXPECT_NEAR(find(s.steps, "trnRender")->maxMs, 3, 1e-6);
    // The steps began with the frame: nothing at all between them.
    EXPECT_EQ(find(s.steps, "(between steps)")->maxMs, 0.0);
    EXPECT_EQ(find(s.steps, "(between steps)")->meanMs, 0.0);
}

TEST_F(FrameTiming, TimesOnlyItsWindowOfFramesAndLogsOnce)
{
    // Times two frames starting with the third. The 50 ms of terrain in the frames before would
    // show in the means if they were counted.
    frametimingConfigure(3, 2);
    dbgSetCategories(DBG_ALL, true);
    CaptureStderr();
    frame(100, 50); // frames 1 and 2 are before the window
    frame(100, 50);
    frame(2);
    frame(2);
    frame(1); // its start completes the window: the figures are logged here
    std::string err = GetCapturedStderr();
    FrameTimingSummary s;
    ASSERT_TRUE(frametimingSummary(&s));
    EXPECT_EQ(s.frames, 2);
    EXPECT_EQ(s.firstFrame, 3);
    EXPECT_NEAR(s.frameMeanMs, 6.75 + 2, 1e-6);
    // The timer switches itself off once its window is complete.
    EXPECT_FALSE(frametimingEnabled());
    EXPECT_THAT(err, HasSubstr("Frame timing: 2 frames from frame 3: frame mean 8.750 ms max 8.750 ms"));
    // The share is the rest over the whole frame: 2 / 8.75 = 22.9 %.
    EXPECT_THAT(err, HasSubstr("own steps mean 6.750 ms max 6.750 ms, of it the frame thread's CPU 4.750 ms; "
                                 "rest (swap, GL driver) mean 2.000 ms, 22.9 %"));
    EXPECT_THAT(err, HasSubstr("Frame timing area scene lists: mean 3.000 ms max 3.000 ms CPU 3.000 ms"));
    EXPECT_THAT(err, HasSubstr("Frame timing step PostRenderFilter::run (effects): mean 2.000 ms max 2.000 ms CPU 0.000 ms"));
    EXPECT_THAT(err, HasSubstr("largest area: scene lists, largest step: scnRenderWorld"));

    // Neither another frame nor an explicit report may log the figures a second time.
    CaptureStderr();
    frame(1);
    frametimingReport();
    EXPECT_EQ(GetCapturedStderr().find("Frame timing"), std::string::npos);
}

TEST_F(FrameTiming, OffCostsNothingAndReportsNothing)
{
    frametimingConfigure(0, 0);
    frame(1);
    frame(1);
    FrameTimingSummary s;
    EXPECT_FALSE(frametimingSummary(&s));
    CaptureStderr();
    frametimingReport();
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(FrameTiming, UnbalancedOrDeepCallsStayInsideTheFrame)
{
    frametimingBeginFrame();
    frametimingLeave(); // no call open: ignored
    // Deeper than the levels kept: the deepest kept level's step gets the time.
    for (int i = 0; i < 40; ++i) {
        // All 40 calls must be counted even where no level is kept for them. Otherwise the 40
        // leaves below would not pair up, and the second millisecond would be charged to the wrong
        // step.
        frametimingMark("vehUpdate");
        frametimingEnter();
    }
    advanceMs(1);
    for (int i = 0; i < 40; ++i)
        frametimingLeave();
    advanceMs(1);
    frametimingEndFrame();
    frametimingBeginFrame();
    FrameTimingSummary s;
    ASSERT_TRUE(frametimingSummary(&s));
    EXPECT_NEAR(find(s.steps, "vehUpdate")->meanMs, 1, 1e-6);
    EXPECT_NEAR(find(s.steps, "(between steps)")->meanMs, 1, 1e-6);
    EXPECT_NEAR(s.ownMeanMs, 2, 1e-6);
}

TEST_F(FrameTiming, SameNameFromAnotherStringIsOneStep)
{
    // Two buffers with equal text, so their addresses differ and the steps can be matched only by
    // comparing characters.
    std::string a = "vehUpdate", b = "vehUpdate";
    frametimingBeginFrame();
    step(a.c_str(), [] { advanceMs(1); });
    step(b.c_str(), [] { advanceMs(2); });
    frametimingEndFrame();
    frametimingBeginFrame();
    FrameTimingSummary s;
    ASSERT_TRUE(frametimingSummary(&s));
    ASSERT_NE(find(s.steps, "vehUpdate"), nullptr);
    EXPECT_NEAR(find(s.steps, "vehUpdate")->meanMs, 3, 1e-6);
    EXPECT_EQ(s.steps.size(), 2u); // and the loop's own
}

TEST_F(FrameTiming, SettingSelectsTheWindow)
{
    // One number is the first frame, with a window of 600 frames; a second number after a comma
    // sets the length. The whole text must parse, so a trailing space or letter turns the timing
    // off, as does a zero or negative value.
    struct Case {
        const char* value;
        bool on;
        int first, count;
    } cases[] = {{"1", true, 1, 600},        {"30", true, 30, 600}, {"5,20", true, 5, 20}, {"0", false, 0, 0},
                 {"", false, 0, 0},          {"-3", false, 0, 0},   {"x", false, 0, 0},   {"3,", false, 0, 0},
                 {"3,0", false, 0, 0},       {"3,5x", false, 0, 0}, {"2 ", false, 0, 0}};
    for (const Case& c : cases) {
        setenv("VY7_FRAME_TIMING", c.value, 1);
        CaptureStderr();
        frametimingConfigureFromSetting();
        std::string err = GetCapturedStderr();
        EXPECT_EQ(frametimingEnabled(), c.on) << c.value;
        // An empty value and 0 are ordinary ways to say off and log nothing. Other values that
        // leave the timing off must be named in the log.
        const bool refused = !c.on && *c.value && std::string(c.value) != "0";
        EXPECT_EQ(err.find("VY7_FRAME_TIMING") != std::string::npos, refused) << c.value << ": " << err;
        if (!c.on)
            continue;
        // The window: c.count frames from frame c.first on.
        for (int i = 0; i < c.first + c.count; ++i)
            frame(1);
        // For 5,20 the loop ran 25 frames: 4 before the window, 20 in it, and one whose start
        // completes the last of them.
        FrameTimingSummary s;
        ASSERT_TRUE(frametimingSummary(&s)) << c.value;
        EXPECT_EQ(s.frames, c.count) << c.value;
        EXPECT_EQ(s.firstFrame, c.first) << c.value;
        EXPECT_FALSE(frametimingEnabled()) << c.value; // the window is done: logged and off
    }
}

TEST(FrameTimingAreas, StepNamesFallIntoTheirAreas)
{
    // The prefix alone does not decide the area: trnUpdateAutoGuns counts as weapons although
    // trnRender is terrain, and fxUpdateWeatherSounds as sound although fxMgrUpdate is effects. An
    // unknown name falls to the frame loop.
    struct Case {
        const char* step;
        const char* area;
    } cases[] = {{"trnRender", "terrain"},           {"gmlpCopyTerrainReceivers", "terrain"},
                 {"scnPrepareFrameLists", "scene lists"}, {"ShadowMap::renderObjects", "scene lists"},
                 {"vehUpdate", "vehicles"},          {"mlPerFrame", "vehicles"},
                 {"weapUpdate", "weapons"},          {"trnUpdateAutoGuns", "weapons"},
                 {"uiRender", "interface"},          {"persDrawOverlays", "interface"},
                 {"uiUpdateSoundSlots", "sound"},    {"fxUpdateWeatherSounds", "sound"},
                 {"IVCSessionFrame", "sound"},       {"fxMgrUpdate", "effects"},
                 {"physStepWorld", "physics"},       {"tslAnimUpdateTroopers", "soldiers"},
                 {"clutterUpdate", "vegetation"},    {"nurlPoll", "input and network"},
                 {"gmlpTick", "input and network"},  {"somethingNew", "frame loop"}};
    for (const Case& c : cases)
        EXPECT_STREQ(frametimingAreaOf(c.step), c.area) << c.step;
}

// The frame loop itself, with the timing on: its steps are counted under their names and the
// frame's edges are where the loop's own work starts and ends.
TEST_F(FrameTiming, TheFrameLoopTimesItsSteps)
{
    gmlpResetForTest();
    // Every clock reading moves the fake clock on, so each counted stretch has a length.
    frametimingSetClockForTest([] { return g_now += 1000; });
    for (int i = 0; i < 3; ++i) {
        // The loop begins and ends the timed frame itself, so the test adds only the swap after it
        // and the final begin.
        gmlpMain();
        g_now += 5000000; // the swap
    }
    frametimingBeginFrame();
    FrameTimingSummary s;
    ASSERT_TRUE(frametimingSummary(&s));
    EXPECT_EQ(s.frames, 3);
    for (const char* name : {"gmlpTick", "dimainPoll", "vehUpdate", "weapUpdate", "physStepWorld", "trnmainUpdate",
                             "scnPrepareFrameLists", "uiRender", "uiUpdateSoundSlots", "obRenderStatsEndFrame"})
        EXPECT_NE(find(s.steps, name), nullptr) << name;
    EXPECT_EQ(find(s.steps, "platYield"), nullptr); // after the frame's own end
    // More than the 5 ms swap, because the clock readings themselves add time.
    EXPECT_GT(s.restMeanMs, 5.0);
    EXPECT_LT(s.ownMeanMs, s.frameMeanMs);
    // Own time and rest make up the frame without a gap.
    EXPECT_NEAR(s.ownMeanMs + s.restMeanMs, s.frameMeanMs, 1e-9);
}

} // namespace
