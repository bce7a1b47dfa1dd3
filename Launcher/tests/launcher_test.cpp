// The launcher's command line, language choice, single-instance lock and web-page opener.
#include "auth_session.h"
#include "launcher.h"
#include "launcher_locks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

void resetOptions()
{
    launchOptions = LaunchOptions{};
    authHost.clear();
    commandLineAuthHost.clear();
}

} // namespace

TEST(LauncherCommandLine, KeysSetTheirOptions)
{
    struct Row {
        const char* arg; // as MFC hands it over: one leading '-' or '/' removed
        bool valid;
        const char16_t* game;
        const char16_t* params;
        const char* host;
    };
    const Row rows[] = {
        {"game=/other", true, u"/other", u"", ""},
        {"game=", true, u"", u"", ""},
        {"params=-window", true, u"/VY7", u"-window", ""},
        {"params=a=b", true, u"/VY7", u"a=b", ""}, // split at the first '='
        {"authserver=auth.example", true, u"/VY7", u"", "auth.example"},
        {"path=/x", true, u"/VY7", u"", ""},
        {"data=/y", true, u"/VY7", u"", ""},
        {"=x", false, u"/VY7", u"", ""},
        {"game", false, u"/VY7", u"", ""},
        {"Game=/x", false, u"/VY7", u"", ""},
        {"GAME=/x", false, u"/VY7", u"", ""},
        {"games=/x", false, u"/VY7", u"", ""},
        {"", false, u"/VY7", u"", ""},
    };
    for (const Row& r : rows) {
        resetOptions();
        EXPECT_EQ(CommandLineParser::Apply(r.arg), r.valid) << r.arg;
        EXPECT_EQ(launchOptions.gameProgram, r.game) << r.arg;
        EXPECT_EQ(launchOptions.gameParams, r.params) << r.arg;
        EXPECT_EQ(authHost, r.host) << r.arg;
        EXPECT_EQ(commandLineAuthHost, r.host) << r.arg;
    }
    // An empty "params" clears what an earlier one set.
    resetOptions();
    EXPECT_TRUE(CommandLineParser::Apply("params=-x"));
    EXPECT_TRUE(CommandLineParser::Apply("params="));
    EXPECT_EQ(launchOptions.gameParams, u"");
    // The host is cut to 255 bytes, never inside a character.
    std::string longHost = "authserver=" + std::string(254, 'a') + "\xc3\xa9";
    EXPECT_TRUE(CommandLineParser::Apply(longHost));
    EXPECT_EQ(authHost, std::string(254, 'a'));
    resetOptions();
}

TEST(LauncherCommandLine, LeadingDashSlashOrNothingSetTheSameGame)
{
    for (const char* arg : {"-game=/g", "/game=/g", "game=/g"}) {
        resetOptions();
        char program[] = "Wendrop";
        std::string copy = arg;
        char* argv[] = {program, copy.data(), nullptr};
        CommandLineParser().ParseCommandLine(2, argv);
        EXPECT_EQ(launchOptions.gameProgram, u"/g") << arg;
    }
    resetOptions();
}

using LauncherCommandLineDeathTest = ::testing::Test;

TEST(LauncherCommandLineDeathTest, InvalidArgumentShowsTheBoxAndExitsWithZero)
{
    setenv("VY7_MSGBOX_ANSWER", "ok", 1);
    for (const char* arg : {"-novalue", "/Game=x", "what=1"}) {
        char program[] = "Wendrop";
        std::string copy = arg;
        char* argv[] = {program, copy.data(), nullptr};
        const std::string shown = std::string(arg).substr(1 - (arg[0] != '-' && arg[0] != '/'));
        EXPECT_EXIT(CommandLineParser().ParseCommandLine(2, argv), ::testing::ExitedWithCode(0),
                    "Invalid Parameters.*Invalid parameter '" + shown + "' passed into Wendrop\\.")
            << arg;
    }
}

TEST(LauncherLanguage, EnglishNamesGiveTheBlockIndex)
{
    const std::pair<const char*, int> rows[] = {
        {"English", 0}, {"Italian", 1}, {"French", 2},  {"German", 3},   {"Spanish", 4}, {"Chinese", 5},
        {"Russian", 6}, {"german", 0},  {"Portuguese", 0}, {"", 0},      {"German ", 0},
    };
    for (const auto& [name, index] : rows)
        EXPECT_EQ(launcherLanguageFromName(name), index) << name;
}

TEST(LauncherSingleInstance, ASecondProcessFindsTheLockTaken)
{
    const fs::path dir = fs::temp_directory_path() / ("wendrop_lock_" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // Each check runs in its own process, as two copies of the launcher would.
    auto claimInChild = [] {
        pid_t pid = fork();
        if (pid == 0)
            _exit(launcherClaimSingleInstance() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(claimInChild()); // nobody holds it
    ASSERT_TRUE(launcherClaimSingleInstance());
    EXPECT_TRUE(launcherClaimSingleInstance()); // the holder may ask again
    EXPECT_TRUE(fs::exists(dir / "wendrop-single-instance"));
    EXPECT_FALSE(claimInChild());
    unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(dir); // the held lock needs no file name
}

// The opener is a script that records its one argument, so no browser starts.
class LauncherBrowser : public ::testing::Test {
protected:
    fs::path root, log;
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("wendrop_open_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        log = root / "opened.txt";
        const fs::path opener = root / "opener.sh";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$1\" \"$#\" >> '" << log.string() << ".part'\nmv '"
                              << log.string() << ".part' '" << log.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        setenv("VY7_URL_OPENER", opener.c_str(), 1);
        currentWebSuffix = ".region.example";
    }
    void TearDown() override
    {
        unsetenv("VY7_URL_OPENER");
        currentWebSuffix = launcherMakerDomain;
        fs::remove_all(root);
    }
    std::string opened()
    {
        for (int i = 0; i < 1000 && !fs::exists(log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        fs::remove(log);
        return ss.str();
    }
};

TEST_F(LauncherBrowser, WebPagesOpenWithOneArgument)
{
    const std::pair<const char*, const char*> rows[] = {
        {"@support?error=authconnect", "https://www.region.example/support?error=authconnect|1\n"},
        {"https://x/y", "https://x/y|1\n"},
        {"HTTP://x/a b", nullptr}, // a space would not be one address
        {"http://x/$(reboot);'\"", "http://x/$(reboot);'\"|1\n"}, // no shell sees it
    };
    for (const auto& [target, expected] : rows) {
        if (!expected) {
            EXPECT_FALSE(OpenInBrowser(target)) << target;
            continue;
        }
        ASSERT_TRUE(OpenInBrowser(target)) << target;
        EXPECT_EQ(opened(), expected) << target;
    }
}

TEST_F(LauncherBrowser, AnythingButAWebAddressIsRefused)
{
    for (const char* target : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:x", "", "ftp://x/y",
                               "xterm", "https:/x", "http://x/\ny", "mailto:a@b"})
        EXPECT_FALSE(OpenInBrowser(target)) << target;
    EXPECT_FALSE(OpenInBrowser(nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(log));
}

// Shutdown wakes the network thread wherever it waits, so it can be joined at once.
TEST(LauncherShutdown, NetworkThreadEndsWhileWaiting)
{
    for (bool gateOpened : {false, true}) {
        launcherLocks.Reset();
        std::thread network(AuthNetworkThread);
        if (gateOpened)
            launcherLocks.OpenGate();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        launcherLocks.Stop();
        network.join(); // a thread left asleep would hang here until the test's time-out
        EXPECT_TRUE(launcherLocks.Stopping());
        EXPECT_FALSE(launcherLocks.WaitGate()); // later waits end at once too
        EXPECT_FALSE(launcherLocks.WaitRun(std::chrono::hours(1)));
    }
    launcherLocks.Reset();
    EXPECT_TRUE(launcherLocks.WaitRun(std::chrono::milliseconds(1))); // a sleep that passes
}

TEST(LauncherShutdown, PendingRequestIsTakenOnce)
{
    launcherLocks.Reset();
    EXPECT_FALSE(launcherLocks.TakePending());
    launcherLocks.SetPending();
    launcherLocks.SetPending();
    EXPECT_TRUE(launcherLocks.TakePending());
    EXPECT_FALSE(launcherLocks.TakePending());
}
