// The test programs' watchdog (tests/support/test_env.cpp): a test that hangs stops its program
// with its own name, long before ctest's time-out for the whole program would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Run only by the test below, in a program of its own: a test that ends in time, a pause between
// tests longer than the limit (no test runs then, so nothing is stopped), then one that hangs.
TEST(TestWatchdog, DISABLED_EndsInTime) {}

class TestWatchdogIdle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { std::this_thread::sleep_for(std::chrono::seconds(4)); }
};

TEST_F(TestWatchdogIdle, DISABLED_Hangs)
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Below: the program run again with the given tests only (and a 2 s limit), its output read
// until every holder of the pipe has closed it. A program still there after a generous two
// minutes is the fault itself (the watchdog never fired): stopped here.
struct SelfRun {
    int status = 0;
    std::string text;
    bool stoppedHere = false;
};

SelfRun runSelf(const char* filter, int limitSeconds = 2)
{
    SelfRun run;
    // Spawned, not forked: the program's other threads may hold locks (the allocator's) that a
    // forked copy would inherit held.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return run;
    std::string only = std::string("--gtest_filter=") + filter, disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self, disabled.data(), only.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VY7_TEST_HANG_SECONDS=", 22) != 0)
            env.emplace_back(*e);
    env.push_back("VY7_TEST_HANG_SECONDS=" + std::to_string(limitSeconds));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addclose(&actions, err[1]);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        close(err[0]);
        close(err[1]);
        return run;
    }
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        pollfd p{err[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline) {
            run.stoppedHere = true;
            kill(child, SIGKILL);
            break;
        }
        if (poll(&p, 1, 500) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(err[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.text.append(buffer, size_t(n));
    }
    close(err[0]);
    waitpid(child, &run.status, 0);
    return run;
}

bool abortedBySignal(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }

TEST(TestWatchdog, AHangingTestIsNamedAndItsProgramStops)
{
    const SelfRun run = runSelf("TestWatchdog.DISABLED_EndsInTime:TestWatchdogIdle.DISABLED_Hangs");
    EXPECT_FALSE(run.stoppedHere);
    EXPECT_TRUE(abortedBySignal(run.status)) << run.status;
    const std::string& text = run.text;
    EXPECT_NE(text.find("TestWatchdogIdle.DISABLED_Hangs has run for more than 2 s: it hangs"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("DISABLED_EndsInTime has run"), std::string::npos) << text;
    // Where it hangs: the test's thread printed its stack before the program stopped.
    const size_t stacks = text.find("\n-- thread ");
    EXPECT_NE(stacks, std::string::npos) << text;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_NE(text.find("watchdog_test.cpp:", stacks), std::string::npos) << text;
#endif
}

// The last test passed, and the program's exit hangs (here an exit handler; in the field, the
// leak check waiting on a lock).
TEST(TestWatchdog, DISABLED_ExitHangs)
{
    std::atexit([] {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    });
}

TEST(TestWatchdog, AProgramHangingAtExitStops)
{
    const SelfRun run = runSelf("TestWatchdog.DISABLED_ExitHangs");
    EXPECT_FALSE(run.stoppedHere);
    EXPECT_TRUE(abortedBySignal(run.status)) << run.status;
    EXPECT_NE(run.text.find("[  PASSED  ] 1 test"), std::string::npos) << run.text;
    EXPECT_NE(run.text.find("has not ended 2 s after its last test: it hangs at exit"), std::string::npos)
        << run.text;
}

// A child that outlives the stopped program holds its output open (as a death test's child
// stuck at its exit does): the watchdog stops it too, so the pipe closes.
TEST(TestWatchdog, DISABLED_HangsWithAChild)
{
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    std::fprintf(stderr, "child %d\n", int(child));
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(TestWatchdog, AHangingProgramsChildrenStopWithIt)
{
    const SelfRun run = runSelf("TestWatchdog.DISABLED_HangsWithAChild");
    EXPECT_FALSE(run.stoppedHere) << "the child kept the pipe open\n" << run.text;
    EXPECT_TRUE(abortedBySignal(run.status)) << run.status;
    EXPECT_NE(run.text.find("Stopping child process "), std::string::npos) << run.text;
    // Left over when the watchdog missed it: stopped here, so no failed run leaves it behind.
    int child = 0;
    const size_t at = run.text.find("child ");
    if (at != std::string::npos && std::sscanf(run.text.c_str() + at, "child %d", &child) == 1 && child > 0)
        kill(child, SIGKILL);
}

// A program whose first test is a death test (made by fork alone): the child copies the
// allocator as the program's other threads hold it then. The watchdog's thread, started as that
// test started, held its lock now and then, and the child's exit waited on it for ever.
TEST(TestWatchdog, DISABLED_ForksFirst)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(std::exit(3), testing::ExitedWithCode(3), "");
}

TEST(TestWatchdog, AFirstTestThatForksEnds)
{
    // About one start in thirty hung on a loaded machine: a hundred, four at a time.
    for (int round = 0; round < 25; ++round) {
        std::vector<std::thread> runs;
        std::vector<SelfRun> results(4);
        for (SelfRun& r : results)
            runs.emplace_back([&r] { r = runSelf("TestWatchdog.DISABLED_ForksFirst", 20); });
        for (std::thread& t : runs)
            t.join();
        for (const SelfRun& r : results) {
            ASSERT_FALSE(r.stoppedHere) << r.text;
            ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status << "\n" << r.text;
        }
    }
}

} // namespace
