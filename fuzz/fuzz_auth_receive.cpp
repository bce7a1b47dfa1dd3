// The authentication receivers acting on the process's connection: the first byte picks the
// reply (0 login, 1 arena list, 2 AppVerify, 3 AppLaunch, as in fuzz_auth) and, with bit 2, a
// status that doesn't await it; the rest is the payload, delivered through the transport's
// receive path. The connection's connect goes nowhere and is never polled: its open callback is
// run by hand so that the connection owns the endpoint.
// fuzz-libs: nurl
#include "nurl/auth.h"
#include "nurl/auth_local.h"
#include "nurl/nurl_local.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<AuthConnection> g_connection;

AuthConnection* connection()
{
    if (g_connection && g_connection->authIsConnected()) {
        ENDPOINT* e = nurlEndpointByIndex(g_connection->endpoint());
        if (e && e->inUse && !e->closed)
            return g_connection.get();
    }
    g_connection.reset();
    nurlReapDeadEndpoints();
    g_connection = std::make_unique<AuthConnection>("127.0.0.1", 9, [](uint32_t, uint16_t, uint32_t) {});
    for (int t = 0; t < Nurl::MaxConnections; ++t) {
        ENDPOINT* e = nurlTableEntry(t);
        if (e && e->inUse && e->onConnect) {
            NurlConnectHandler handler = e->onConnect;
            handler(*e);
            break;
        }
    }
    if (!g_connection->authIsConnected())
        return nullptr;
    g_connection->authSendLogin(AuthLoginRequest{"Fuzzer", "0123456789abcdef0123456789abcdef"});
    return g_connection.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = nurlInit(0, nullptr, nullptr, nullptr) == 0;
    if (size < 1 || !started)
        return 0;
    AuthConnection* c = connection();
    if (!c)
        return 0;
    static const int kMessages[4] = {Auth::LoginRequest, Auth::ArenaList, Auth::Verify, Auth::Launch};
    static const int kAwaited[4] = {AUTH_EVENT_LOGIN, AUTH_EVENT_ARENA_UPDATE, AUTH_EVENT_ARENA_JOIN,
                                    AUTH_EVENT_ARENA_JOIN};
    const int kind = data[0] % 4;
    authSetEventForTest((data[0] & 4) ? kAwaited[(kind + 1) % 4] : kAwaited[kind]);
    NURL_CALLBACK* cb = nurlFindCallback(AUTH_CLASS, uint8_t(kMessages[kind]));
    if (!cb || !cb->receiver)
        __builtin_trap();
    // A heap copy of exactly the payload, so a read past it is caught.
    std::vector<uint8_t> payload(data + 1, data + size);
    payload.shrink_to_fit();
    uint8_t spare = 0;
    nurlRunCallback(nurlEndpointByIndex(c->endpoint()), cb, payload.empty() ? &spare : payload.data(),
                    int32_t(payload.size()));
    const AuthStatus status = c->authTakeStatus();
    if (!status.url.empty() && status.url.compare(0, 8, "https://") != 0)
        __builtin_trap();
    return 0;
}
