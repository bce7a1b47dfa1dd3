#pragma once
// The authentication session: the network thread that keeps the connection to the
// authentication server and dispatches its messages. The thread owns the transport: every
// callback below runs inside its polls.
#include "nurl/auth.h"
#include "nurl/nurl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

struct AuthConnectionState {
    int endpoint = -1;
    bool connected = false;
    int lastError = 0;        // 126: not connected
    unsigned attempt = 0;     // shown in message 25
    bool firstAttemptNow = true;
    bool Up() const { return endpoint >= 0 && connected && lastError != 126; }
};
extern AuthConnectionState authConnection;
// Transport seconds-clock time of the next arena list request; 0: none.
extern std::atomic<uint32_t> serverListDue;
// The last arena list received (the server dialog shows it).
extern std::vector<AuthArena> authArenas;

// Where the session sleeps and reads the time; tests drive them.
struct AuthTiming {
    // Sleeps `ms`; false when told to stop first (the default sleeps on the run lock).
    std::function<bool(int ms)> sleep;
    // The transport's millisecond clock.
    std::function<uint64_t()> clockMs;
    // Polls the transport.
    std::function<void(int ms)> poll;
    // The "keep retrying?" box (message 47): true for Yes.
    std::function<bool()> askRetry;
};
AuthTiming& authTiming();
// The transport's registration (nurlMakeCallback; it throws where it fails); tests replace it.
extern std::function<NURL_CALLBACK*(int x, int y, NurlCallbackFn send, NurlCallbackFn receive)> authRegister;

// Registers the authentication messages with the transport; false when one fails (message 19
// with its position, counted from 1).
bool RegisterAuthMessages();
// Registers one class-250 method; null when the transport refuses it.
NURL_CALLBACK* MakeAuthCallback(int method, NurlCallbackFn send, NurlCallbackFn receive);
// The handle of a registered method (null when it wasn't registered).
NURL_CALLBACK* AuthCallback(int method);
// The network thread: waits for the start gate, then works until the run lock says stop.
void AuthNetworkThread();
// Connects, retrying until it succeeds; false when the thread is to end.
bool KeepAuthConnection();
// One attempt over every address.
bool ConnectAuthServer();
// Opens the connection to one address and waits for it (45 s of the transport clock at most).
bool OpenAuthEndpoint(uint32_t address, uint16_t port);
// Closes the connection if it is up and resets the connection state.
void CloseAuthEndpoint();
void OnAuthConnected(ENDPOINT& endpoint);
void OnAuthConnectionError(int code);
// Sends a registered method when the connection is up; false when not sent.
bool AuthSend(int method, void* record);
bool SendArenaListRequest();
int OnArenaList(ACTION_OBJECT* a);
int OnAuthNotice(ACTION_OBJECT* a);
