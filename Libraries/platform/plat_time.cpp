/*
 * Supplies the monotonic, wall and thread CPU clocks, sleeping and log time stamps. Monotonic
 * readings go through monoNs, which gives real time until platSetClockScale is first called and
 * scaled time from then on. The wall clock, platSleepMs and platThreadCpuNs ignore the scale.
 */
#include "platform/plat_time.h"

#include <atomic>
#include <mutex>
#include <sched.h>
#include <time.h>

namespace {
uint64_t realNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// Scaled time = base + (real - realBase) * factor; untouched until a test scales it.
std::atomic<bool> g_scaled{false};
std::mutex g_scaleLock;
uint64_t g_base, g_realBase;
uint32_t g_factor = 1;

uint64_t monoNs()
{
    // The acquire pairs with the release store in platSetClockScale.
    if (!g_scaled.load(std::memory_order_acquire))
        return realNs();
    std::lock_guard<std::mutex> lock(g_scaleLock);
    // With factor 100 and g_base at 5 s, 10 ms of real time later the clock reads 6 s.
    return g_base + (realNs() - g_realBase) * g_factor;
}
uint64_t originNs()
{
    static const uint64_t origin = monoNs();
    return origin;
}
} // namespace

uint64_t platMonotonicMs()
{
    uint64_t origin = originNs(); // first, so the reading after it is never earlier
    return (monoNs() - origin) / 1000000ull;
}
// Wraps to 0 after about 49.7 days, so compare times by unsigned subtraction.
uint32_t platTimeMs() { return uint32_t(platMonotonicMs()); }
uint64_t platPerfCounter() { return monoNs(); }
uint64_t platPerfFrequency() { return 1000000000ull; }

int64_t platWallClock100ns()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 10000000ll + ts.tv_nsec / 100;
}

bool platLocalTime(int64_t seconds, struct tm* out)
{
    time_t t = time_t(seconds);
    return localtime_r(&t, out) != nullptr;
}

void platLogTimeStamp(char* text, size_t size, unsigned* microseconds)
{
    int64_t ticks = platWallClock100ns();
    int64_t seconds = ticks / 10000000;
    // 12345678 ticks are 1 second and 2345678 ticks, which gives 234567 microseconds.
    if (microseconds)
        *microseconds = unsigned((ticks - seconds * 10000000) / 10);
    if (!text || size == 0)
        return;
    text[0] = 0;
    struct tm local;
    if (platLocalTime(seconds, &local))
        strftime(text, size, "%F %X", &local);
}

void platSleepMs(uint32_t ms)
{
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps only
    // the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void platSetClockScale(uint32_t factor)
{
    // Read before locking: monoNs may take the same non-recursive mutex. Starting the new scale
    // from this value keeps the clock from jumping.
    uint64_t now = monoNs();
    std::lock_guard<std::mutex> lock(g_scaleLock);
    g_base = now;
    g_realBase = realNs();
    g_factor = factor ? factor : 1;
    g_scaled.store(true, std::memory_order_release);
}

void platYield() { sched_yield(); }

uint64_t platThreadCpuNs()
{
    timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0;
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
