#pragma once
// The thread of an audio engine. The body waits on the engine's device event; stopping clears
// `running`, sets the event and joins the thread without limit (one warning after 2 s). A
// derived engine stops its thread in its own destructor, before its members go; an engine is
// destroyed only by the thread that stopped it, never on its own thread.
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/plat_endpoint.h"

namespace zuzodu {

class AudioEngineThread {
public:
    virtual ~AudioEngineThread();
    AudioEngineThread(const AudioEngineThread&) = delete;
    AudioEngineThread& operator=(const AudioEngineThread&) = delete;

    // Starts the body; an engine's thread starts once. The priority is the caller's wish: under
    // the time-sharing policy every level is the same, and the bodies raise themselves to the
    // real-time class where the system allows it.
    void startThread(QThread::Priority priority);
    // Clears `running`, wakes the body and joins it (the warning is logged once after 2 s).
    void stopThread();
    bool threadStarted() const { return thread_.joinable(); }
    // From the start until the body returns.
    bool threadRunning() const { return bodyRunning_.load(std::memory_order_acquire); }
    // True on any engine's thread (the audio start and stop must not run there).
    static bool onEngineThread();

    std::atomic<bool> running{true};
    // The device event the body waits on (shared by its streams); stopping sets it.
    PlatEndpointEvent event;

protected:
    // `shutdownWarning`: the line logged when the join takes longer than 2 s.
    explicit AudioEngineThread(const char* shutdownWarning) : shutdownWarning_(shutdownWarning) {}
    // The body; the base's only waits for the stop.
    virtual void run();

private:
    const char* shutdownWarning_;
    std::thread thread_;
    std::atomic<bool> bodyRunning_{false};
    // The body's end, for the join's one warning after 2 s.
    std::mutex endLock_;
    std::condition_variable ended_;
};

} // namespace zuzodu
