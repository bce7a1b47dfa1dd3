#include "auth_session.h"

#include "launcher_locks.h"

#include <chrono>

// stand-in: the authentication session (registrations, connect and retry, message dispatch) replaces it
bool RegisterAuthMessages() { return true; }

// stand-in: the authentication session replaces it; until then the thread only waits, as the real one does between polls
void AuthNetworkThread()
{
    if (!launcherLocks.WaitGate())
        return;
    while (launcherLocks.WaitRun(std::chrono::milliseconds(25))) {
    }
}

// stand-in: the authentication session replaces it; there is no connection to close
void CloseAuthEndpoint() {}
