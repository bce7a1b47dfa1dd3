/*
 * Runs an engine's body on a std::thread of its own and ends it by clearing running, setting the
 * event and waiting on a condition until the body reports its end, so the join that follows
 * returns promptly.
 */
#include "zuzodu/src/zuzodu/zuzodu_endpoint_engine.h"

#include <QtGlobal>

#include <cassert>
#include <chrono>

#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"

namespace zuzodu {

namespace {
thread_local bool t_engineThread = false;
}

AudioEngineThread::~AudioEngineThread() { stopThread(); }

bool AudioEngineThread::onEngineThread() { return t_engineThread; }

void AudioEngineThread::startThread(QThread::Priority)
{
    if (thread_.joinable())
        return;
    bodyRunning_ = true;
    thread_ = std::thread([this] {
        t_engineThread = true;
        run();
        // The flag changes under the lock, so stopThread() can't test it and then miss the notify.
        std::lock_guard<std::mutex> hold(endLock_);
        bodyRunning_.store(false, std::memory_order_release);
        ended_.notify_all();
    });
}

void AudioEngineThread::stopThread()
{
    running = false;
    if (!thread_.joinable())
        return;
    // An engine joined on its own thread would wait for itself.
    assert(std::this_thread::get_id() != thread_.get_id());
    if (std::this_thread::get_id() == thread_.get_id()) {
        qWarning("%s", shutdownWarning_);
        return;
    }
    event.set();
    {
        std::unique_lock<std::mutex> hold(endLock_);
        if (!ended_.wait_for(hold, std::chrono::seconds(2), [this] { return !bodyRunning_.load(); })) {
            qWarning("%s", shutdownWarning_);
            // Waits without limit and sets the event again every 100 ms, in case the body goes
            // back into a wait.
            while (!ended_.wait_for(hold, std::chrono::milliseconds(100), [this] { return !bodyRunning_.load(); }))
                event.set();
        }
    }
    thread_.join();
}

void AudioEngineThread::run()
{
    while (running.load())
        event.wait(2000);
}

} // namespace zuzodu
