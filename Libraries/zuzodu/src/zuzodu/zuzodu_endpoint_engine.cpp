#include "zuzodu/src/zuzodu/zuzodu_endpoint_engine.h"

#include <QtGlobal>

#include <cassert>

#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"

namespace zuzodu {

namespace {
thread_local bool t_engineThread = false;
}

AudioEngineThread::~AudioEngineThread() { stopThread(); }

bool AudioEngineThread::onEngineThread() { return t_engineThread; }

void AudioEngineThread::startThread(QThread::Priority priority)
{
    if (thread_)
        return;
    bodyRunning_ = true;
    thread_.reset(QThread::create([this] {
        t_engineThread = true;
        run();
        bodyRunning_.store(false, std::memory_order_release);
    }));
    thread_->start(priority);
}

void AudioEngineThread::stopThread()
{
    running = false;
    if (!thread_)
        return;
    // An engine joined on its own thread would wait for itself.
    assert(QThread::currentThread() != thread_.get());
    if (QThread::currentThread() == thread_.get()) {
        qWarning("%s", shutdownWarning_);
        return;
    }
    event.set();
    if (!thread_->wait(2000)) {
        qWarning("%s", shutdownWarning_);
        while (!thread_->wait(100))
            event.set();
    }
    thread_.reset();
}

void AudioEngineThread::run()
{
    while (running.load())
        event.wait(2000);
}

} // namespace zuzodu
