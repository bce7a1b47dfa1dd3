#pragma once
// The locks the dialog thread and the network thread share: the run lock the network thread
// sleeps on until start-up says stop, the start gate the login dialog opens, and the pending
// request flag. A stop flag wakes every waiter, so shutdown can join the thread at once.
#include <chrono>
#include <condition_variable>
#include <mutex>

class LauncherLocks {
public:
    // Opens the start gate (the login dialog does, once it exists).
    void OpenGate();
    // Waits for the gate; false when told to stop first.
    bool WaitGate();
    // The network thread's sleep: true when `wait` passed, false when told to stop.
    bool WaitRun(std::chrono::milliseconds wait);
    // Tells every waiter to stop, now and from now on.
    void Stop();
    bool Stopping();
    // The pending request: set by the dialogs, taken (and cleared) by the network thread.
    void SetPending();
    bool TakePending();
    // Back to the state start-up creates them in: gate shut, not stopping, nothing pending.
    void Reset();

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool gateOpen_ = false;
    std::mutex requestLock_;
    bool pending_ = false;
};
extern LauncherLocks launcherLocks;
