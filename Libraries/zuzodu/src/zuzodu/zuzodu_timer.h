#pragma once
// The voice client's microsecond clock: one start stamp on the monotonic clock. The stamp is
// atomic, so a record's timer may be restarted on one thread (talk states on the audio threads)
// and read on another (the game's active-user query).
#include <atomic>
#include <cstdint>

namespace zuzodu {

class VoiceTimer {
public:
    // Started: the stamp is now; otherwise 0 (not started).
    explicit VoiceTimer(bool started = false);
    VoiceTimer(const VoiceTimer& other) : start_(other.start_.load(std::memory_order_relaxed)) {}
    VoiceTimer& operator=(const VoiceTimer& other)
    {
        start_.store(other.start_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    // Whole microseconds on the monotonic clock; 0 when it can't be read.
    static uint64_t now();
    // Microseconds since the start stamp.
    uint64_t elapsed() const;
    // Microseconds since the start stamp, which becomes now.
    uint64_t restart();
    // When more than `us` microseconds have passed, moves the stamp on by exactly `us` and
    // answers true; otherwise changes nothing.
    bool isElapsed(uint64_t us);
    bool isStarted() const { return start_.load(std::memory_order_relaxed) != 0; }

    // Tests only: the clock every timer reads; nullptr restores the monotonic clock.
    using Clock = uint64_t (*)();
    static void setClock(Clock clock);

private:
    std::atomic<uint64_t> start_;
};

} // namespace zuzodu
