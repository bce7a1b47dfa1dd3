// Linked into every test program: the environment every test runs in (message boxes answer at
// once, registry, XDG folders inside the build folder), set before main so a test program
// started by hand behaves as under ctest and never touches the user's own settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
const bool g_environmentSet = [] {
    std::string list = VY7_TEST_ENVIRONMENT; // "NAME=value|NAME=value"
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        size_t eq = entry.find('=');
        if (eq != std::string::npos)
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        start = end + 1;
    }
    return true;
}();

// A program that exits in the middle of a test (code under test calling exit) would end with the
// status it was given, 0 often, and every later test of the program would silently not run.
std::string g_runningTest; // "Suite.Name" while a test runs, else empty

class RunningTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        g_runningTest = std::string(info.test_suite_name()) + "." + info.name();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { g_runningTest.clear(); }
};

const bool g_exitWatched = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTest);
    std::atexit([] {
        if (!g_runningTest.empty() && !::testing::internal::InDeathTestChild()) {
            std::fprintf(stderr, "The test program exited during %s; its later tests did not run.\n",
                         g_runningTest.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
    return true;
}();
} // namespace
