#include "nurl/dms.h"
#include "nurl_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
class Dms : public ::testing::Test {
protected:
    void SetUp() override { dmsResetForTest(); }
    void TearDown() override
    {
        dmsResetForTest();
        unsetenv("DEFAULT_LOGDIR");
        // The transport's tests of this program read its log from the file it was started with.
        if (nurlIsInitialized())
            dmsOpen(1, nurltest::logBase().c_str());
    }
};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

TEST_F(Dms, ClientModeEchoesOnlyLowLevels)
{
    dmsOpen(0, "morvClient_1");
    CaptureStderr();
    EXPECT_EQ(dmsLog("", 0, 5, "quiet %d", 5), 0); // written nowhere
    EXPECT_EQ(dmsLog("", 0, 2, "loud %d", 2), 6);
    dmsLog("", 0, 3 | DMS_FLAG_ECHO, "flagged");
    dmsLog("", 0, 6 | DMS_FLAG_ECHO, "not widened");
    dmsLog("", 0, 6 | DMS_FLAG_ECHO_ALL, "widened");
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err.find("quiet"), std::string::npos);
    EXPECT_NE(err.find("loud 2\n"), std::string::npos);
    EXPECT_NE(err.find("flagged\n"), std::string::npos);
    EXPECT_EQ(err.find("not widened"), std::string::npos);
    EXPECT_NE(err.find("widened\n"), std::string::npos);
    EXPECT_THAT(err, ::testing::ContainsRegex(
                         "\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}\\] W :0 [0-9]+# loud 2\n"));
}

TEST_F(Dms, LongMessagesAreCutAt4224)
{
    setenv("DEFAULT_LOGDIR", (fs::temp_directory_path() / ("dmslong" + std::to_string(getpid()))).c_str(), 1);
    dmsOpen(1, "longlog");
    std::string exact(4224, 'x');
    std::string longer(5000, 'y');
    EXPECT_EQ(dmsLog("src\\dir/file.cpp", 7, 6, "%s", exact.c_str()), 4224);
    EXPECT_EQ(dmsLog("", 0, 6, "%s", longer.c_str()), 4224);
    dmsClose();
    std::string text = readFile(fs::path(getenv("DEFAULT_LOGDIR")) / "longlog.0.log");
    EXPECT_NE(text.find("D file.cpp:7 "), std::string::npos);
    EXPECT_NE(text.find(exact + "\n"), std::string::npos);
    EXPECT_NE(text.find(std::string(4224, 'y') + "\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(4225, 'y')), std::string::npos);
    fs::remove_all(getenv("DEFAULT_LOGDIR"));
}

TEST_F(Dms, LauncherLogGoesToDefaultLogDir)
{
    fs::path dir = fs::temp_directory_path() / ("dmsdir" + std::to_string(getpid())) / "missing";
    fs::remove_all(dir.parent_path());
    fs::create_directories(dir.parent_path());
    setenv("DEFAULT_LOGDIR", dir.c_str(), 1);
    dmsOpen(1, "Wendrop");
    dmsLog("", 0, 5, "hello");
    dmsClose();
    fs::path file = dir / "Wendrop.0.log";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::string text = readFile(file);
    EXPECT_NE(text.find("M :0 "), std::string::npos);
    EXPECT_NE(text.find("Debug Message System Open.\n"), std::string::npos);
    EXPECT_NE(text.find("Version: 1.38.4.2 (d18c21edcb6ab651ad9, PC)\n"), std::string::npos);
    EXPECT_NE(text.find("I :0 "), std::string::npos);
    EXPECT_NE(text.find("hello\n"), std::string::npos);
    EXPECT_NE(text.find("Debug Message System Closed."), std::string::npos);
    fs::remove_all(dir.parent_path());
}

TEST_F(Dms, LogFileRefusesSymlinkInItsPlace)
{
    fs::path dir = fs::temp_directory_path() / ("dmslink" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path victim = dir / "victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, dir / "L.0.log");
    setenv("DEFAULT_LOGDIR", dir.c_str(), 1);
    CaptureStderr();
    dmsOpen(1, "L");
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Unable to open L log file."), std::string::npos);
    EXPECT_EQ(readFile(victim), "keep");
    fs::remove_all(dir);
}

TEST_F(Dms, SetLevelBeforeOpenChangesNothing)
{
    dmsSetLevel(0);
    dmsOpen(0, "x");
    CaptureStderr();
    dmsPrint("", 0, 2, "print at 2");
    dmsSetLevel(1);
    dmsPrint("", 0, 2, "dropped");
    dmsPrint("", 0, 1, "kept");
    dmsSetLevel(9 | DMS_FLAG_ECHO_ALL); // level 9: only the flags are taken
    dmsPrint("", 0, 1, "still kept");
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("print at 2"), std::string::npos);
    EXPECT_EQ(err.find("dropped"), std::string::npos);
    EXPECT_NE(err.find("kept"), std::string::npos);
    EXPECT_NE(err.find("still kept"), std::string::npos);
}

TEST_F(Dms, PrintOpensTheSystemOnFirstUse)
{
    CaptureStderr();
    dmsPrint("", 0, 5, "first");
    dmsPrint("", 0, 6, "beyond threshold");
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("first\n"), std::string::npos);
    EXPECT_EQ(err.find("beyond threshold"), std::string::npos);
}

// The client chooses its display before it opens the system: what it logs then must still
// reach the log, in order, each line with its own level and the open's rules.
TEST_F(Dms, LogBeforeOpenWaitsForTheOpen)
{
    CaptureStderr();
    EXPECT_EQ(dmsLog("early.cpp", 7, 2, "held %s", "warning"), 12);
    dmsLog("", 0, 3, "held message");
    dmsLog("", 0, 6 | DMS_FLAG_ECHO_ALL, "held echoed debug");
    EXPECT_EQ(dmsLog("", 0, 7, "beyond every threshold"), 0);
    EXPECT_EQ(GetCapturedStderr(), ""); // nowhere to go yet

    CaptureStderr();
    dmsOpen(0, "morvClient_1");
    std::string err = GetCapturedStderr();
    EXPECT_THAT(err, ::testing::ContainsRegex("\\] W early.cpp:7 [0-9]+# held warning\n"));
    EXPECT_EQ(err.find("held message"), std::string::npos); // the client's mode shows levels 3+ nowhere
    ASSERT_NE(err.find("held echoed debug\n"), std::string::npos); // its flag still widens it
    EXPECT_LT(err.find("held warning"), err.find("held echoed debug\n"));
    EXPECT_EQ(err.find("beyond"), std::string::npos);

    CaptureStderr();
    dmsLog("", 0, 2, "after");
    EXPECT_EQ(GetCapturedStderr().find("held"), std::string::npos); // written once
}

TEST_F(Dms, LogBeforeOpenReachesTheLogFile)
{
    const fs::path dir = fs::temp_directory_path() / ("dmsheld" + std::to_string(getpid()));
    setenv("DEFAULT_LOGDIR", dir.c_str(), 1);
    CaptureStderr();
    dmsLog("", 0, 5, "held info");
    dmsLog("", 0, 2, "held warning");
    dmsOpen(1, "held");
    dmsLog("", 0, 5, "after the open");
    dmsClose();
    GetCapturedStderr();
    std::string text = readFile(dir / "held.0.log");
    size_t open = text.find("Debug Message System Open.");
    size_t info = text.find("] I :0");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(info, std::string::npos);
    EXPECT_LT(open, info);
    EXPECT_LT(info, text.find("held warning"));
    EXPECT_LT(text.find("held warning"), text.find("after the open"));
    fs::remove_all(dir);
}

// Lines held past the bounds are counted, not kept; the count is logged once the system opens.
TEST_F(Dms, HeldLinesAreBounded)
{
    CaptureStderr();
    for (int i = 0; i < 1005; ++i)
        dmsLog("", 0, 2, "line %d", i);
    EXPECT_EQ(GetCapturedStderr(), ""); // past the bound a line is dropped, not written early
    CaptureStderr();
    dmsOpen(0, "x");
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("# line 999\n"), std::string::npos);
    EXPECT_EQ(err.find("# line 1000\n"), std::string::npos);
    EXPECT_NE(err.find("5 lines logged before the log opened were not kept."), std::string::npos);

    dmsResetForTest();
    const std::string big(4000, 'x');
    for (int i = 0; i < 70; ++i)
        dmsLog("", 0, 2, "%d %s", i, big.c_str());
    CaptureStderr();
    dmsOpen(0, "x");
    err = GetCapturedStderr();
    EXPECT_NE(err.find("# 60 "), std::string::npos);
    EXPECT_EQ(err.find("# 69 "), std::string::npos);
    EXPECT_NE(err.find("lines logged before the log opened were not kept."), std::string::npos);
}

// A held line above the open's threshold is skipped, and the lines after it still come.
TEST_F(Dms, HeldLinesFollowTheThresholdOfTheOpen)
{
    dmsLog("", 0, 6, "too detailed");
    dmsLog("", 0, 2, "after it");
    CaptureStderr();
    dmsPrint("", 0, 5, "opens the default"); // threshold 5
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err.find("too detailed"), std::string::npos);
    EXPECT_NE(err.find("after it\n"), std::string::npos);
}

// A reset (or a test's fresh start) forgets what was held.
TEST_F(Dms, ResetForgetsHeldLines)
{
    dmsLog("", 0, 2, "forgotten");
    dmsResetForTest();
    CaptureStderr();
    dmsOpen(0, "x");
    EXPECT_EQ(GetCapturedStderr().find("forgotten"), std::string::npos);
}

TEST_F(Dms, ThreadsGetTheirOwnSerial)
{
    dmsOpen(0, "x");
    CaptureStderr();
    dmsLog("", 0, 2, "main");
    std::thread([] { dmsLog("", 0, 2, "other"); }).join();
    std::string err = GetCapturedStderr();
    auto serialOf = [&](const std::string& what) {
        size_t end = err.find("# " + what);
        size_t start = err.rfind(' ', end);
        return err.substr(start + 1, end - start - 1);
    };
    ASSERT_NE(err.find("# main"), std::string::npos);
    ASSERT_NE(err.find("# other"), std::string::npos);
    EXPECT_NE(serialOf("main"), serialOf("other"));
}

TEST_F(Dms, LastErrorIsPerThread)
{
    nurlSetLastError(22);
    int other = -1;
    std::thread([&] { other = nurlGetLastError(); }).join();
    EXPECT_EQ(nurlGetLastError(), 22);
    EXPECT_EQ(other, 0);
}

// The transport skips a call when dmsLogWanted says no line would be written: for every
// state of the system and every plain level the two must agree.
TEST_F(Dms, LogWantedAgreesWithWhatIsWritten)
{
    setenv("DEFAULT_LOGDIR", (fs::temp_directory_path() / ("dmswanted" + std::to_string(getpid()))).c_str(), 1);
    enum Setup { Unopened, NoFile, Stderr, File, Printed, Closed };
    for (int setup : {Unopened, NoFile, Stderr, File, Printed, Closed}) {
        dmsResetForTest();
        if (setup == NoFile)
            dmsOpen(0, "x");
        if (setup == Stderr)
            dmsOpen(1, nullptr);
        if (setup == File || setup == Closed)
            dmsOpen(1, "wanted");
        if (setup == Printed) {
            CaptureStderr();
            dmsPrint("", 0, 6, "opens the default");
            GetCapturedStderr();
        }
        if (setup == Closed) {
            CaptureStderr();
            dmsClose();
            GetCapturedStderr();
        }
        for (uint32_t level = 1; level <= 6; ++level) {
            CaptureStderr();
            int written = dmsLog("", 0, level, "level %u", level);
            GetCapturedStderr();
            EXPECT_EQ(dmsLogWanted(level), written > 0) << "setup " << setup << " level " << level;
        }
    }
    dmsResetForTest();
    EXPECT_TRUE(dmsLogWanted(DMS_DEBUG)); // held until the open says where it goes
    EXPECT_FALSE(dmsLogWanted(7));
    EXPECT_TRUE(dmsLogWanted(DMS_FATAL));
    EXPECT_TRUE(dmsLogWanted(DMS_MESSAGE | DMS_FLAG_ECHO)); // flagged words always go through dmsLog
    fs::remove_all(fs::temp_directory_path() / ("dmswanted" + std::to_string(getpid())));
}

using DmsDeathTest = Dms;

TEST_F(DmsDeathTest, FatalShowsTheBoxAndExits)
{
    EXPECT_EXIT(dmsFatal("", 0, 0, "x != 0", "broken %s", "thing"), ::testing::ExitedWithCode(255),
                "Critical Error: Critical Error: broken thing");
    EXPECT_EXIT(dmsFatal("", 0, 3, "", "three"), ::testing::ExitedWithCode(3), "three");
}

TEST_F(DmsDeathTest, LevelZeroAbortsAfterWriting)
{
    dmsOpen(0, "x");
    EXPECT_DEATH(dmsLog("", 0, 0, "fatal line"), "F :0 [0-9]+# fatal line");
}
