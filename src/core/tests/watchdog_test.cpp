// The test programs' watchdog (tests/support/test_env.cpp): a test that hangs stops its program
// with its own name, long before ctest's time-out for the whole program would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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

TEST(TestWatchdog, AHangingTestIsNamedAndItsProgramStops)
{
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(err[1], 2);
        close(err[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        setenv("VY7_TEST_HANG_SECONDS", "2", 1);
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            _exit(4);
        execl(self, self, "--gtest_also_run_disabled_tests", "--gtest_filter=TestWatchdog.DISABLED_EndsInTime:TestWatchdogIdle.DISABLED_Hangs",
              static_cast<char*>(nullptr));
        _exit(5);
    }
    close(err[1]);
    // Read until the child's end of the pipe closes; a child still there after a generous
    // minute is the fault itself (the watchdog never fired): stopped here.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        pollfd p{err[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            break;
        }
        if (poll(&p, 1, 500) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(err[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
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

} // namespace
