#pragma once
// Shared by the endpoint back end's capture and render threads.
#include <QtGlobal>

#include <pthread.h>
#include <sched.h>

#include <cstdint>

namespace zuzodu {

// A layer result as the logs print it ("hr=0x%08lx").
inline unsigned long code(int32_t hr) { return static_cast<unsigned long>(static_cast<uint32_t>(hr)); }

// "Pro Audio": round-robin real-time scheduling where the system allows it, reverted at the end.
class ProAudio {
public:
    explicit ProAudio(const char* failure)
    {
        pthread_getschedparam(pthread_self(), &policy_, &param_);
        sched_param rr{};
        rr.sched_priority = sched_get_priority_min(SCHED_RR);
        set_ = pthread_setschedparam(pthread_self(), SCHED_RR, &rr) == 0;
        if (!set_)
            qWarning("%s", failure);
    }
    ~ProAudio()
    {
        if (set_)
            pthread_setschedparam(pthread_self(), policy_, &param_);
    }
    ProAudio(const ProAudio&) = delete;
    ProAudio& operator=(const ProAudio&) = delete;
    bool isSet() const { return set_; }

private:
    int policy_ = SCHED_OTHER;
    sched_param param_{};
    bool set_ = false;
};

} // namespace zuzodu
