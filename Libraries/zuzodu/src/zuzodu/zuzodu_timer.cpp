/*
 * Measures microseconds from a stored stamp, reading the platform's performance counter unless
 * setClock has installed another clock.
 */
#include "zuzodu/src/zuzodu/zuzodu_timer.h"

#include "platform/plat_time.h"

namespace zuzodu {

namespace {
std::atomic<VoiceTimer::Clock> g_clock{nullptr};

uint64_t monotonicMicroseconds()
{
    const uint64_t frequency = platPerfFrequency();
    if (frequency == 0)
        return 0;
    // At 10,000,000 ticks per second a tick is 100 ns, so 25 ticks give 2500 ns, returned as 2.
    const double nsPerTick = 1e9 / double(frequency);
    return uint64_t(double(platPerfCounter()) * nsPerTick) / 1000;
}
} // namespace

VoiceTimer::VoiceTimer(bool started) : start_(started ? now() : 0) {}

uint64_t VoiceTimer::now()
{
    if (Clock clock = g_clock.load(std::memory_order_acquire))
        return clock();
    return monotonicMicroseconds();
}

void VoiceTimer::setClock(Clock clock) { g_clock.store(clock, std::memory_order_release); }

uint64_t VoiceTimer::elapsed() const { return now() - start_.load(std::memory_order_relaxed); }

uint64_t VoiceTimer::restart()
{
    const uint64_t stamp = now();
    return stamp - start_.exchange(stamp, std::memory_order_relaxed);
}

bool VoiceTimer::isElapsed(uint64_t us)
{
    const uint64_t start = start_.load(std::memory_order_relaxed);
    if (now() - start > us) {
        // Keeps the remainder: with start 1000, us 500 and now 1600, the stamp becomes 1500 and
        // 100 already count towards the next period.
        start_.store(start + us, std::memory_order_relaxed);
        return true;
    }
    return false;
}

} // namespace zuzodu
