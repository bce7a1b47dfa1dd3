// The loading screen over the sample pages, on a test clock and a test screen size.
#include "hud/ldscr.h"

#include "app/app.h"
#include "app/ddp.h"
#include "app/ddp_local.h"
#include "app/gmlp.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/pref.h"
#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/message.h"
#include "trel/viewport.h"
#include "ui/jsgame.h"
#include "ui/ui.h"
#include "ui/ui_local.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// SetUp installs hook lambdas without captures, so the values they return and the calls they count
// must live at namespace scope. A test moves time by adding milliseconds to g_ms; nothing sleeps.
uint32_t g_ms = 1000;
int g_width = 1024, g_height = 768;
int g_repaints = 0, g_exits = 0;

class LoadingScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test programs that run at the same time from sharing a
        // user directory, which TearDown removes with all its contents.
        dir = fs::temp_directory_path() / ("ldscr_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        appUserDir = dir.string();
        prefResetForTest();
        ASSERT_TRUE(prefLoad());
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/ui");
        Trel::SetFileCallbacks(uiHostFiles());
        Trel::DOM::InstallViewScriptLoader();
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        vp = std::make_unique<Trel::Viewport>(nullptr, 0, 0, 1024, 768);
        uiSetViewportForTest(vp.get());
        g_ms = 1000;
        g_width = 1024, g_height = 768;
        // The counters and the clock outlive the fixture object, so each test has to start them
        // afresh here.
        g_repaints = g_exits = 0;
        LdscrHooks& h = ldscrHooks();
        h.clock = [] { return g_ms; };
        h.width = [] { return g_width; };
        h.height = [] { return g_height; };
        h.repaint = [] { ++g_repaints; };
        appRunning = 1;
    }
    void TearDown() override
    {
        // The screen is hidden while its viewport still exists. The viewport is then unregistered
        // before vp.reset() destroys it, so that the UI isn't left holding a pointer to a dead
        // viewport.
        ldscrHide();
        ldscrHooks() = LdscrHooks{};
        uiSetViewportForTest(nullptr);
        vp.reset();
        uiState().game = nullptr;
        fsSetLooseDataDir("");
        prefResetForTest();
        fs::remove_all(dir);
    }
    fs::path dir;
    Trel::js::Object* game = nullptr;
    std::unique_ptr<Trel::Viewport> vp;
};

// Progress is elapsed time over expected time. With the default, 300000 / 600000 gives 0.5.
TEST_F(LoadingScreen, TheFirstRunFillsIn600SAndTheNextUsesTheMeasuredTime)
{
    ASSERT_EQ(ldscrShow(), 1);
    EXPECT_TRUE(ldscrIsLoading());
    ASSERT_NE(uiFindView("loadingscreen43"), nullptr);
    EXPECT_EQ(ldscrExpectedLoadTime(), 600000);
    g_ms += 300000;
    ldscrUpdate();
    EXPECT_NEAR(ldscrProgress(), 0.5f, 1e-4);
    g_ms += 300000;
    // Printing a status brings the progress up to date too: the clock moved 300 s and no
    // ldscrUpdate() came between.
    ldscrPrintStatus("loading.objects");
    EXPECT_NEAR(ldscrProgress(), 1.0f, 1e-4);
    ldscrHide();
    ldscrActivateWindow();
    EXPECT_FALSE(ldscrIsLoading());
    EXPECT_EQ(uiFindView("loadingscreen43"), nullptr);
    int32_t stored = 0;
    ASSERT_TRUE(prefFindInt("app.loadtime", &stored));
    EXPECT_EQ(stored, 600000);

    // The next run: 20 s measured last time, and this one is slower.
    prefSetInt("app.loadtime", 20000);
    ASSERT_EQ(ldscrShow(), 1);
    EXPECT_EQ(ldscrExpectedLoadTime(), 20000);
    g_ms += 30000;
    ldscrUpdate();
    // 30000 ms over the stored 20000 ms gives 1.5, so code that draws the progress must cope with
    // values above 1.
    EXPECT_NEAR(ldscrProgress(), 1.5f, 1e-4) << "not limited to 1";
}

// The stored time is the divisor of the progress, so zero or a negative value can't be used as it
// is. With the default in its place, 60000 / 600000 gives 0.1.
TEST_F(LoadingScreen, AStoredTimeOfZeroOrLessCountsAsTheDefault)
{
    for (int32_t stored : {0, -5}) {
        prefSetInt("app.loadtime", stored);
        ASSERT_EQ(ldscrShow(), 1);
        EXPECT_EQ(ldscrExpectedLoadTime(), 600000) << stored;
        g_ms += 60000;
        ldscrUpdate();
        EXPECT_NEAR(ldscrProgress(), 0.1f, 1e-4) << stored;
        ldscrHide();
    }
}

// The interval counts from the last repaint, not from the last request. The third call comes 21 ms
// after the second but 31 ms after the first, the last one that painted, so it paints.
TEST_F(LoadingScreen, RepaintsAtMostEvery30Ms)
{
    ASSERT_EQ(ldscrShow(), 1);
    ldscrPrintStatus("loading.sounds.init");
    EXPECT_EQ(g_repaints, 1);
    g_ms += 10;
    ldscrPrintStatusText("loading.objects");
    EXPECT_EQ(g_repaints, 1) << "10 ms later";
    g_ms += 21;
    ldscrUpdate();
    EXPECT_EQ(g_repaints, 2);
    // The status text is the looked-up key (marked with question marks without a translation).
    Trel::View* status = uiFindView("loadingscreen43")->FindView("status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(std::string(status->GetValue().ToString()), "?loading.objects?");
    // A long status is cut at 127 characters.
    const std::string longKey(300, 'k');
    ldscrPrintStatus("%s", longKey.c_str());
    // The cut comes before the lookup: 127 of the 300 characters remain, and the two question
    // marks are added around them, 129 in all.
    EXPECT_EQ(std::string(status->GetValue().ToString()), "?" + std::string(127, 'k') + "?");
}

TEST_F(LoadingScreen, WideScreensUseTheWidePicturesAndTheMiddleOfTheSplash)
{
    // The rows sit on the limits. 1279 / 800 is just under 1.6 and keeps the 4:3 page, while 1280
    // / 800 is exactly 1.6 and is wide already. 3240 / 1080 is exactly 3 and gets the same half
    // width of 0.6 as the much wider 5760 / 1080.
    struct Shape {
        int w, h;
        bool wide;
        float half;
        const char* page;
    } shapes[] = {
        {1024, 768, false, 1.0f, "loadingscreen43"},
        {1279, 800, false, 1.0f, "loadingscreen43"},
        {1280, 800, true, 1.0f, "loadingscreen69"},
        {5760, 1080, true, 0.6f, "loadingscreen69"},
        {3240, 1080, true, 0.6f, "loadingscreen69"},
    };
    for (const Shape& s : shapes) {
        g_width = s.w, g_height = s.h;
        EXPECT_EQ(ldscrUsesWidePictures(), s.wide) << s.w;
        EXPECT_EQ(ldscrSplashHalfWidth(), s.half) << s.w;
        ASSERT_EQ(ldscrShow(), 1);
        EXPECT_NE(uiFindView(s.page), nullptr) << s.w;
        ldscrHide();
    }
}

TEST_F(LoadingScreen, WithoutThePageNothingIsShown)
{
    // The test's own directory holds no page, so ldscrShow() fails with 0. The status and progress
    // calls must still be harmless then, since loaders make them without asking whether a screen
    // is up.
    fsSetLooseDataDir(dir.string());
    EXPECT_EQ(ldscrShow(), 0);
    ldscrPrintStatus("loading.objects");
    EXPECT_EQ(g_repaints, 0);
    EXPECT_EQ(ldscrProgress(), 0.0f);
}

TEST_F(LoadingScreen, ClosingTheWindowEndsTheStartUp)
{
    ASSERT_EQ(ldscrShow(), 1);
    // The exit hook stands for the program's end: it does not return.
    ldscrHooks().exit = [] {
        ++g_exits;
        throw 1;
    };
    appRunning = 0;
    // The hook throws an int in place of ending the program, which takes control out of
    // ldscrUpdate() at the point where the exit would happen.
    EXPECT_THROW(ldscrUpdate(), int);
    EXPECT_EQ(g_exits, 1);
    // Once the game window has taken over (or with no loading page at all), a loader's pump
    // doesn't end the program from inside whatever is loading.
    ldscrActivateWindow();
    // appRunning is still 0 here, so only the handover to the game window makes the difference;
    // the count stays at 1.
    EXPECT_NO_THROW(ldscrUpdate());
    EXPECT_EQ(g_exits, 1);
    appRunning = 1;
}

TEST_F(LoadingScreen, TheLoadingsEndHandsTheFramesToTheGameLoopAndStartsTheirStatisticsAfresh)
{
    ddpResetForTest();
    // A pre-frame callback that is set and a frame callback that isn't are the opposite of what
    // ldscrFinish() must leave, so both changes can be seen. The pending flag is checked as clear
    // first for the same reason.
    ddpSetPreFrameCallback([] { return 1; });
    ddpSetFrameCallback(nullptr);
    ASSERT_FALSE(ddpFrameStatsResetPending());
    ASSERT_EQ(ldscrShow(), 1);
    g_ms += 5000;
    ldscrFinish();
    EXPECT_EQ(uiFindView("loadingscreen43"), nullptr);
    int32_t stored = 0;
    ASSERT_TRUE(prefFindInt("app.loadtime", &stored));
    // The finish stores the measured 5000 ms, not the 600000 ms that the first run expected.
    EXPECT_EQ(stored, 5000);
    EXPECT_EQ(ddpPreFrameCallbackForTest(), nullptr);
    EXPECT_EQ(ddpFrameCallbackForTest(), &gmlpMain);
    EXPECT_TRUE(ddpFrameStatsResetPending()) << "the load's frames would count in the statistics";
    ddpResetForTest();
}

} // namespace
