/*
 * Tests four start-up and platform helpers directly: masking the password in a command line,
 * reading the machine id from a file named by an environment variable, the microsecond clock, and
 * the wait and close calls shared by threads and mutexes.
 */
#include "app/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

TEST(App, CommandLineMasksTheOneTimePassword)
{
    // The switch matches in either case, and the mask has eight stars whatever the value's length,
    // so it doesn't give the length away. A switch with no value after it stays as it is.
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"VY7 -serverip 1.2.3.4 -serverotp 123456 -side 2", "VY7 -serverip 1.2.3.4 -serverotp ******** -side 2"},
        {"VY7 -SERVEROTP 99", "VY7 -SERVEROTP ********"},
        {"VY7 -serverotp", "VY7 -serverotp"},
        {"VY7  -log 1", "VY7  -log 1"},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(appMaskCommandLine(r.in), r.out) << r.in;
}

TEST(App, MachineIdDropsEveryDash)
{
    auto file = std::filesystem::temp_directory_path() / ("mid" + std::to_string(getpid()));
    std::ofstream(file) << "0123456789abcdef0123456789abcdef\n";
    setenv("VY7_MACHINE_ID_FILE", file.c_str(), 1);
    EXPECT_EQ(appMachineId(), "0123456789abcdef0123456789abcdef");
    // An unopenable file gives an empty id, not the one read just before.
    setenv("VY7_MACHINE_ID_FILE", "/nonexistent/machine-id", 1);
    EXPECT_EQ(appMachineId(), "");
    unsetenv("VY7_MACHINE_ID_FILE");
    std::filesystem::remove(file);
}

TEST(App, MicrosecondsAdvance)
{
    int64_t a = appMicroseconds();
    usleep(2000);
    EXPECT_GE(appMicroseconds() - a, 1900);
}

// The weapons worker is waited on and closed through the same calls as the mutexes.
TEST(App, ThreadHandlesAreWaitedOnAndClosed)
{
    // Static, so that the lambda needs no capture to reach it.
    static std::atomic<int> ran{0};
    ran = 0;
    PlatThread* t = thrCreateThread([](void*) { ran = 1; }, nullptr);
    ASSERT_NE(t, nullptr);
    thrWaitForObject(t);
    EXPECT_EQ(ran.load(), 1);
    thrWaitForObject(t); // an ended thread: returns at once
    thrCloseHandle(t);

    PlatMutex* m = thrCreateMutex();
    thrWaitForObject(m);
    thrReleaseMutex(m);
    thrCloseHandle(m);
}
