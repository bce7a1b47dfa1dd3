#include "auth_session.h"

#include "game_launch.h"
#include "launcher.h"
#include "launcher_dlg.h"
#include "launcher_locks.h"
#include "launcher_msg.h"
#include "login.h"
#include "region.h"
#include "server_dlg.h"

#include "nurl/auth_local.h"
#include "nurl/dms.h"
#include "platform/plat_msgbox.h"

#include <chrono>
#include <exception>
#include <map>
#include <thread>

AuthConnectionState authConnection;
std::atomic<uint32_t> serverListDue{0};
std::vector<AuthArena> authArenas;

namespace {

constexpr int AuthClass = 250;
constexpr int NoticeMethod = 218;
constexpr int NotConnected = 126;
constexpr int ConnectWaitMs = 45000;

std::map<int, NURL_CALLBACK*> g_handles;

int packShort(ACTION_OBJECT* a)
{
    // Never sent: four fields of a join request.
    struct Short {
        uint32_t a, b;
        uint8_t c;
        uint32_t d;
    }* r = static_cast<Short*>(a->userData);
    int32_t o = nurlPackUInt32(1, a->buffer, a->bitOffset, &r->a, 32);
    o = nurlPackUInt32(1, a->buffer, o, &r->b, 32);
    o = nurlPackUInt8(1, a->buffer, o, &r->c, 8);
    return a->bitOffset = nurlPackUInt32(1, a->buffer, o, &r->d, 32);
}

int noPayload(ACTION_OBJECT* a) { return a->bitOffset; }

void status(int message, std::initializer_list<LauncherArg> args, LauncherColour colour)
{
    SetStatusText(GetLocalizedMessage(message, args), colour);
}

void resetState()
{
    authConnection.endpoint = -1;
    authConnection.connected = false;
    authConnection.lastError = 0;
    nurlSetLastError(0);
}

void closeUp()
{
    if (!authConnection.Up())
        return;
    authConnection.connected = false;
    nurlCloseByIndex(authConnection.endpoint);
    authTiming().poll(5);
}

} // namespace

AuthTiming& authTiming()
{
    static AuthTiming timing{
        [](int ms) { return launcherLocks.WaitRun(std::chrono::milliseconds(ms)); },
        [] {
            nurlUpdateClock64();
            return nurlClock64;
        },
        [](int ms) { nurlPoll(uint64_t(ms)); },
        [] {
            return platMessageBox(launcherMessageUtf8(23).c_str(), launcherMessageUtf8(47).c_str(),
                                  PLAT_MB_YESNO | PLAT_MB_ICONWARNING) == PLAT_IDYES;
        },
    };
    return timing;
}

std::function<NURL_CALLBACK*(int, int, NurlCallbackFn, NurlCallbackFn)> authRegister =
    [](int x, int y, NurlCallbackFn send, NurlCallbackFn receive) {
        nurlSetCallbackClass(x, "");
        return nurlMakeCallback(x, y, "", std::move(send), std::move(receive));
    };

NURL_CALLBACK* MakeAuthCallback(int method, NurlCallbackFn send, NurlCallbackFn receive)
{
    try {
        return authRegister(AuthClass, method, std::move(send), std::move(receive));
    } catch (const std::exception& error) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "%s", error.what());
        return nullptr;
    }
}

NURL_CALLBACK* AuthCallback(int method)
{
    auto it = g_handles.find(method);
    return it == g_handles.end() ? nullptr : it->second;
}

bool RegisterAuthMessages()
{
    struct Row {
        int method;
        NurlCallbackFn send, receive;
    };
    const Row rows[] = {
        {Auth::ShortRequest, packShort, nullptr},
        {Auth::JoinRequest, PackArenaJoinRequest, nullptr},
        {Auth::VerifyAnswer, PackLaunchRequest, noPayload},
        {Auth::Launch, nullptr, OnLaunchReply},
        {Auth::Verify, nullptr, OnAppVerify},
        {NoticeMethod, nullptr, OnAuthNotice},
        {Auth::ArenaList, nurlEmptyPacker, OnArenaList},
        {Auth::LoginRequest, authPackLogin, OnLoginReply},
    };
    int position = 0;
    for (const Row& r : rows) {
        ++position;
        NURL_CALLBACK* handle = MakeAuthCallback(r.method, r.send, r.receive);
        if (!handle) {
            status(19, {position}, STATUS_RED);
            return false;
        }
        g_handles[r.method] = handle;
    }
    return true;
}

void OnAuthConnected(ENDPOINT& endpoint)
{
    authConnection.endpoint = endpoint.index;
    authConnection.connected = true;
    authConnection.lastError = 0;
}

void OnAuthConnectionError(int code)
{
    if (authConnection.Up()) {
        int old = authConnection.lastError;
        authConnection.lastError = code;
        if (old != NotConnected) {
            authConnection.connected = false;
            authConnection.endpoint = -1;
        }
    } else {
        authConnection.lastError = code;
    }
}

bool OpenAuthEndpoint(uint32_t address, uint16_t port)
{
    closeUp();
    resetState();
    authTiming().poll(25);
    int t = nurlConnect(
        address, port, [](ENDPOINT& e) { OnAuthConnected(e); }, 0, PROTOCOL_TCP,
        [](int, const uint8_t*, int, const NURL_CALLBACK*, int code) { OnAuthConnectionError(code); }, false);
    if (t < 0)
        return false;
    const uint64_t start = authTiming().clockMs();
    while (!authConnection.connected && authConnection.lastError == 0 && authTiming().clockMs() - start < ConnectWaitMs &&
           !launcherLocks.Stopping())
        authTiming().poll(25);
    if (authConnection.lastError != 0) {
        if (authConnection.lastError != NotConnected)
            nurlCloseByIndex(t);
        nurlSetLastError(authConnection.lastError);
        return false;
    }
    if (authConnection.connected) {
        authConnection.endpoint = t;
        return true;
    }
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Auth connect to %s:%u timed out", nurlFormatAddress(address), unsigned(port));
    nurlCloseByIndex(t);
    authConnection.endpoint = -1;
    return false;
}

bool ConnectAuthServer()
{
    ++authConnection.attempt;
    status(25, {authHost, authConnection.attempt}, STATUS_BLACK);
    for (uint32_t address : authAddresses) {
        if (OpenAuthEndpoint(address, authPort)) {
            status(27, {authHost}, STATUS_BLUE);
            return true;
        }
        if (launcherLocks.Stopping())
            break;
    }
    status(26, {nurlGetLastError()}, STATUS_RED);
    return false;
}

void CloseAuthEndpoint()
{
    closeUp();
    resetState();
}

bool KeepAuthConnection()
{
    LoginDialogQueue([](CPlayerLogon& d) { d.DisableFields(); });
    bool askAgain = true;
    for (;;) {
        if (authConnection.firstAttemptNow) {
            authConnection.firstAttemptNow = false;
        } else {
            status(48, {}, STATUS_ORANGE);
            if (!authTiming().sleep(6000))
                return false;
        }
        if (ConnectAuthServer() || (!launcherLocks.Stopping() && ConnectAuthServer()))
            break;
        if (launcherLocks.Stopping())
            return false;
        if (askAgain) {
            if (!authTiming().askRetry()) {
                OpenInBrowser("@support?error=authconnect");
                QuitLauncher();
                return false;
            }
            askAgain = false;
        }
    }
    LoginDialogQueue([](CPlayerLogon& d) { d.EnableFields(); });
    return true;
}

bool AuthSend(int method, void* record)
{
    NURL_CALLBACK* handle = AuthCallback(method);
    if (!handle || !authConnection.Up())
        return false;
    return nurlSend(authConnection.endpoint, handle, record, 0) >= 0;
}

bool SendArenaListRequest() { return AuthSend(Auth::ArenaList, nullptr); }

int OnArenaList(ACTION_OBJECT* a)
{
    std::vector<AuthArena> arenas;
    int32_t o = authReadArenaList(a, &arenas);
    if (o < 0) {
        dmsLog(__FILE__, __LINE__, DMS_ASSERT, "invalid toatalbits = %d or bitOffset = %d", a->size * 8, o);
        return o;
    }
    authArenas = std::move(arenas);
    std::vector<ServerEntry> entries;
    for (const AuthArena& arena : authArenas)
        entries.push_back({arena.name, arena.id, arena.state, arena.load});
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Arena list: %zu servers", entries.size());
    RefreshServerList(std::move(entries));
    return o;
}

int OnAuthNotice(ACTION_OBJECT* a)
{
    status(30, {}, STATUS_BLACK);
    return a->bitOffset;
}

void AuthNetworkThread()
{
    if (!launcherLocks.WaitGate())
        return;
    std::this_thread::yield();
    bool everConnected = false;
    while (launcherLocks.WaitRun(std::chrono::milliseconds(everConnected ? 25 : 1))) {
        authTiming().poll(5);
        if (!authConnection.Up()) {
            if (everConnected && launcherState.load() != LAUNCHER_LOGIN) {
                ShowLauncherMessage(GetLocalizedMessage(35));
                QuitLauncher();
                return;
            }
            if (!KeepAuthConnection())
                return;
            everConnected = true;
            continue;
        }
        if (launcherLocks.TakePending()) {
            if (launcherState.load() == LAUNCHER_LOGIN)
                SendLoginRequest();
            else if (launcherState.load() == LAUNCHER_LOGGED_IN)
                SendArenaJoinRequest();
        }
        const uint32_t due = serverListDue.load();
        nurlUpdateClock64();
        if (due != 0 && uint32_t(nurlClockSeconds) >= due) {
            serverListDue = uint32_t(nurlClockSeconds) + 10;
            if (!SendArenaListRequest())
                status(15, {}, STATUS_RED);
        }
        std::this_thread::yield();
    }
}
