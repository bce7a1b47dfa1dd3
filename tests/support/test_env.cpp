// Linked into every test program: the environment every test runs in (message boxes answer at
// once, registry, XDG folders inside the build folder), set before main so a test program
// started by hand behaves as under ctest and never touches the user's own settings.
#include <gtest/gtest.h>

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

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

// A hang's name alone rarely says where: before stopping, every other thread of the program is
// asked (by a signal of its own) to print its stack.
std::atomic<int> g_stacksPrinted{0};

void printOwnStack(int)
{
    char line[64];
    const int n = std::snprintf(line, sizeof line, "\n-- thread %ld:\n", static_cast<long>(syscall(SYS_gettid)));
    if (n > 0)
        (void)!write(2, line, size_t(n));
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    }
    g_stacksPrinted.fetch_add(1);
}

void printEveryStack()
{
    const int signal = SIGRTMIN + 7;
    struct sigaction action {};
    action.sa_handler = printOwnStack;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
    const long self = syscall(SYS_gettid);
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return;
    int asked = 0;
    while (dirent* entry = readdir(tasks)) {
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        if (tid <= 0 || tid == self || asked++ >= 64)
            continue;
        const int before = g_stacksPrinted.load();
        if (syscall(SYS_tgkill, getpid(), tid, signal) != 0)
            continue;
        // A thread that blocks the signal never answers: it is passed over after a while.
        for (int wait = 0; wait < 200 && g_stacksPrinted.load() == before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    closedir(tasks);
}

// A child still running when the program stops (a death test's child, a peer) would hold ctest's
// output pipe open, and ctest would wait on it until the whole program's time-out.
void stopOwnChildren()
{
    DIR* processes = opendir("/proc");
    if (!processes)
        return;
    const pid_t self = getpid();
    while (dirent* entry = readdir(processes)) {
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        if (pid <= 0)
            continue;
        char path[64], stat[512];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = open(path, O_RDONLY);
        if (fd < 0)
            continue;
        const ssize_t n = read(fd, stat, sizeof stat - 1);
        close(fd);
        if (n <= 0)
            continue;
        stat[n] = 0;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const char* name = std::strrchr(stat, ')');
        char state = 0;
        long parent = 0;
        if (name && std::sscanf(name + 1, " %c %ld", &state, &parent) == 2 && parent == self) {
            std::fprintf(stderr, "Stopping child process %ld.\n", pid);
            kill(pid_t(pid), SIGKILL);
        }
    }
    closedir(processes);
}

// A test that hangs would hold its program until ctest's time-out, which names the program only
// (one ctest entry runs a whole program's tests). The watchdog names the test and stops the
// program once one test, or the exit after the last, has run longer than VY7_TEST_HANG_SECONDS
// (default 600).
class Watchdog {
public:
    // Watched after the last test: the exit's own work (static destructors, the leak check) can
    // hang too, with no test running.
    static constexpr const char* kExit = "(exit)";

    // Before the first test, and back only once its thread waits: a thread allocates as it
    // starts, and a first test's death test forked meanwhile left its child the allocator's
    // lock as that thread held it. Never released there, the child's exit waited on it for
    // ever in the leak check.
    void launch()
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (thread_.joinable())
            return;
        thread_ = std::thread([this] { watch(); });
        wake_.wait(hold, [this] { return waiting_; });
    }
    void start(const std::string& test)
    {
        launch();
        std::lock_guard<std::mutex> hold(lock_);
        test_ = test;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds());
        wake_.notify_all();
    }
    void end()
    {
        std::lock_guard<std::mutex> hold(lock_);
        test_.clear();
        wake_.notify_all();
    }
    static long limitSeconds()
    {
        const char* text = std::getenv("VY7_TEST_HANG_SECONDS");
        char* end = nullptr;
        const long seconds = text ? std::strtol(text, &end, 10) : 0;
        return text && *text && !*end && seconds > 0 ? seconds : 600;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> hold(lock_);
        waiting_ = true;
        wake_.notify_all();
        for (;;) {
            if (test_.empty()) {
                wake_.wait(hold);
                continue;
            }
            if (wake_.wait_until(hold, deadline_) == std::cv_status::timeout && !test_.empty() &&
                std::chrono::steady_clock::now() >= deadline_) {
                if (test_ == kExit)
                    std::fprintf(stderr, "\nThe test program has not ended %ld s after its last test: it hangs at "
                                         "exit; the test program stops.\n", limitSeconds());
                else
                    std::fprintf(stderr, "\n%s has run for more than %ld s: it hangs; the test program stops.\n",
                                 test_.c_str(), limitSeconds());
                std::fflush(stderr);
                printEveryStack();
                stopOwnChildren();
                std::fflush(stdout);
                std::abort();
            }
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
    std::string test_;
    std::chrono::steady_clock::time_point deadline_;
    bool waiting_ = false;
};
// Never destroyed: its thread waits on it until the process ends (a child of fork has no such
// thread to join).
Watchdog& g_watchdog = *new Watchdog;

class RunningTest : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest&) override { g_watchdog.start(Watchdog::kExit); }
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        g_runningTest = std::string(info.test_suite_name()) + "." + info.name();
        g_watchdog.start(g_runningTest);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        g_runningTest.clear();
        g_watchdog.end();
    }
};

const bool g_exitWatched = [] {
    g_watchdog.launch();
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
