/*
 * Two mutexes guard separate state. lock_ pairs with wake_ for the gate and stop flags, which stay
 * set until Reset(), while requestLock_ covers the pending flag alone, so posting a request wakes
 * no sleeper.
 */
#include "launcher_locks.h"

LauncherLocks launcherLocks;

void LauncherLocks::OpenGate()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        gateOpen_ = true;
    }
    wake_.notify_all();
}

bool LauncherLocks::WaitGate()
{
    std::unique_lock<std::mutex> lock(lock_);
    wake_.wait(lock, [&] { return gateOpen_ || stop_; });
    return !stop_;
}

bool LauncherLocks::WaitRun(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(lock_);
    // wait_for returns the predicate's value, so neither a spurious wake-up nor OpenGate() ends
    // the sleep early.
    return !wake_.wait_for(lock, wait, [&] { return stop_; });
}

void LauncherLocks::Stop()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        stop_ = true;
    }
    wake_.notify_all();
}

bool LauncherLocks::Stopping()
{
    std::lock_guard<std::mutex> lock(lock_);
    return stop_;
}

void LauncherLocks::SetPending()
{
    std::lock_guard<std::mutex> lock(requestLock_);
    pending_ = true;
}

bool LauncherLocks::TakePending()
{
    std::lock_guard<std::mutex> lock(requestLock_);
    // Read and cleared under one lock; several SetPending() calls before a take count as one.
    const bool was = pending_;
    pending_ = false;
    return was;
}

void LauncherLocks::Reset()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        stop_ = false;
        gateOpen_ = false;
    }
    std::lock_guard<std::mutex> lock(requestLock_);
    pending_ = false;
}
