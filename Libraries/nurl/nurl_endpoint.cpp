// The fixed endpoint table: allocation, opening, closing, errors, removal and recycling.
#include "nurl/nurl.h"

#include "nurl/backchannel.h"
#include "nurl/nurl_local.h"
#include "platform/plat_socket.h"

#include <algorithm>
#include <string>

namespace {

// Entry t is paired with g_impls[t] for good. The arrays never move, so an ENDPOINT pointer stays
// valid memory, but after recycling it may name another connection; compare generation to tell.
ENDPOINT g_endpoints[Nurl::MaxConnections];
ENDPOINTImpl g_impls[Nurl::MaxConnections];
// Entries are taken from the front and returned at the back, so an index just recycled is the last
// to be handed out again.
std::deque<ENDPOINT*> g_free;
std::deque<ENDPOINT*> g_active;
// Closed endpoints waiting to be recycled. Until then they keep inUse set and also remain in
// g_active.
std::vector<ENDPOINT*> g_dead;
NurlErrorHandler g_defaultErrorHandler;

constexpr int kTimeoutFloorMs = 3000;
constexpr int64_t kKeepAliveCeilingMs = 10000;

// Thrown by the steps of an open and caught in nurlOpenEndpoint. The code is the positive
// magnitude, ready for the error handler.
struct OpenError {
    int code;
    const char* message;
};

uint64_t g_randomState;

// Leaves impl->current alone: freeCurrent has to run before an entry is recycled, because the next
// allocation simply overwrites that pointer with null.
void resetImpl(ENDPOINTImpl* impl)
{
    impl->localKey = impl->peerKey = 0;
    impl->rxSequence = impl->txSequence = 0;
    // The queue holds bare pointers, so each datagram is freed before the queue is cleared.
    for (DATA_GRAM* d : impl->receiveQueue)
        nurlFreeDatagram(d);
    impl->receiveQueue.clear();
    impl->sendQueue.clear();
    impl->stream.clear();
    impl->offeredVersion = impl->activeVersion = 0;
    impl->pollSlot = 0xFFFFFFFFu;
    impl->keepAliveIntervalMs = 0;
}

void freeCurrent(ENDPOINT* e)
{
    nurlFreeDatagram(e->impl->current);
    e->impl->current = nullptr;
    e->received = 0;
}

// Zero means no time-out and is kept; 500 becomes 3000, and so does a negative value.
int normaliseTimeout(int timeoutMs) { return timeoutMs != 0 && timeoutMs < kTimeoutFloorMs ? kTimeoutFloorMs : timeoutMs; }

// Keep-alive interval of a time-out; 0 when keep-alive is off.
int64_t keepAliveFor(int timeoutMs, bool listening, uint8_t protocol)
{
    // Otherwise the interval is a third of the time-out up to the ceiling: 9000 ms gives 3000,
    // while 60000 gives 10000 and not 20000.
    if (timeoutMs == 0 || listening || protocol == PROTOCOL_UDB || protocol == PROTOCOL_CTRL)
        return 0;
    int64_t third = std::min<int64_t>(timeoutMs / 3, kKeepAliveCeilingMs);
    if (third < 1000)
        third = timeoutMs > 1000 ? 1000 : third;
    return third;
}

// Reads state and protocol, so both must be set before the call. With keep-alive off the stored
// interval is the ceiling, not 0; the keepAlive flag is what tells on from off.
void applyTimeout(ENDPOINT* e, int timeoutMs)
{
    e->timeoutMs = timeoutMs;
    int64_t interval = keepAliveFor(timeoutMs, e->state == NURL_STATE_LISTENING, e->protocol);
    e->keepAlive = interval != 0;
    e->impl->keepAliveIntervalMs = interval ? interval : kKeepAliveCeilingMs;
    e->lastKeepAliveMs = nurlClock64;
}

// Runs a socket call, turning its failure into an OpenError with the call's message.
int check(int rc, const char* message)
{
    if (rc < 0)
        throw OpenError{-rc, message};
    return rc;
}

void startStream(ENDPOINT* e, int mode)
{
    if (mode == NURL_STATE_LISTENING) {
        check(platSocketBind(e->socket, e->localAddress.address, e->localAddress.port), "bind failed");
        // Port 0 binds an ephemeral port: keep the one the system chose.
        platSocketLocalAddress(e->socket, &e->localAddress.address, &e->localAddress.port);
        check(platSocketListen(e->socket, 1024), "listen failed");
        NURL_LOG(DMS_DEBUG, "t:%d sock:%d listening socket on %s:%u", e->index, int(e->socket),
                 nurlFormatAddress(e->localAddress.address), e->localAddress.port);
    } else if (mode == NURL_STATE_OPENING) {
        int rc;
        do
            rc = platSocketConnect(e->socket, e->destinationAddress.address, e->destinationAddress.port);
        while (rc == -PLAT_SOCK_EINTR);
        // The socket is non-blocking, so would-block and in-progress mean that the connect is
        // under way, not that it failed. Only an interrupted call is repeated.
        if (rc < 0 && rc != -PLAT_SOCK_EWOULDBLOCK && rc != -PLAT_SOCK_EINPROGRESS)
            throw OpenError{-rc, "connect() call failed"};
        // The time-out of a connection attempt counts from here, as nothing has been received yet.
        e->lastReceiveMs = nurlClock64;
        NURL_LOG(DMS_DEBUG, "t:%d sock:%d connecting on %s:%u", e->index, int(e->socket),
                 nurlFormatAddress(e->destinationAddress.address), e->destinationAddress.port);
    } else {
        throw OpenError{NURL_EINVAL, "invalid socket state during open"};
    }
}

} // namespace

ENDPOINT* nurlTableEntry(int t) { return t >= 0 && t < Nurl::MaxConnections ? &g_endpoints[t] : nullptr; }
std::deque<ENDPOINT*>& nurlActiveList() { return g_active; }

// Zero marks the generator as unseeded. It is also the one state the shifts can never leave, so
// the seeding loop repeats until it draws something else.
uint32_t nurlRandom32()
{
    // xorshift64*, seeded from the system's random source; for the handshake's filler fields.
    if (g_randomState == 0)
        while (g_randomState == 0)
            platSocketRandom(&g_randomState, sizeof g_randomState);
    g_randomState ^= g_randomState >> 12;
    g_randomState ^= g_randomState << 25;
    g_randomState ^= g_randomState >> 27;
    return uint32_t((g_randomState * 0x2545F4914F6CDD1DULL) >> 32);
}

// Draws from the system source directly, not from nurlRandom32's state. The second draw is
// sign-extended, so its top bit flips the whole upper half: draws 0x00000001 and 0x80000000 give
// 0xFFFFFFFE80000000.
uint64_t nurlRandomKey()
{
    uint32_t draws[2];
    platSocketRandom(draws, sizeof draws);
    uint64_t key = uint64_t(draws[0]) << 32;
    key ^= uint64_t(int64_t(int32_t(draws[1])));
    return key;
}

// Must run once before any allocation. A second run without nurlFreeAllEndpoints in between would
// queue entries twice, and two connections could then share one.
void nurlBuildEndpointTable(NurlErrorHandler defaultHandler)
{
    g_defaultErrorHandler = std::move(defaultHandler);
    g_dead.reserve(Nurl::MaxConnections);
    for (int t = 0; t < Nurl::MaxConnections; ++t) {
        ENDPOINT& e = g_endpoints[t];
        e.impl = &g_impls[t];
        e.index = int16_t(t);
        e.inUse = false;
        e.state = NURL_STATE_CLOSED;
        g_free.push_back(&e);
    }
    NURL_LOG(DMS_INFO, "Nurl::MaxConnections %zu freeEndpoints %zu sizeof(ENDPOINT):%zu sizeof(ENDPOINTImpl):%zu",
             size_t(Nurl::MaxConnections), g_free.size(), sizeof(ENDPOINT), sizeof(ENDPOINTImpl));
    if (g_free.empty())
        NURL_FATAL("_freeEndpoints.empty() == true", "endpointFreeList should not be empty after initialization");
}

ENDPOINT* nurlAllocEndpoint(int mode, int timeoutMs, uint8_t protocol)
{
    if (protocol > PROTOCOL_CTRL)
        NURL_FATAL("protocol != PROTOCOL_TCP && protocol != PROTOCOL_UDP && protocol != PROTOCOL_UDB && protocol != "
                   "PROTOCOL_CTRL",
                   "Failed %s", "protocol");
    // The clock is refreshed first because the receive and keep-alive times set below are copied
    // from it.
    nurlUpdateClock64();
    // Closed entries are recycled early when the free list runs dry, so an endpoint closed a
    // moment ago can become a new connection before the next poll.
    if (g_free.empty())
        nurlReapDeadEndpoints();
    if (g_free.empty()) {
        NURL_LOG(DMS_ASSERT, "no free endpoints available");
        return nullptr;
    }
    ENDPOINT* e = g_free.front();
    g_free.pop_front();
    e->closed = false;
    e->closeReported = false;
    ++e->generation;
    e->lastReceiveMs = nurlClock64;
    e->socket = -1;
    e->connected = false;
    e->backChannelActive = false;
    e->backChannel = nullptr;
    e->owner = nullptr;
    e->impl->current = nullptr;
    e->received = 0;
    e->parent = nullptr;
    resetImpl(e->impl);
    e->protocol = protocol;
    e->state = uint8_t(mode);
    e->privileged = protocol == PROTOCOL_UDB || protocol == PROTOCOL_CTRL;
    e->ordered = protocol == PROTOCOL_TCP;
    e->localAddress = e->peerAddress = e->destinationAddress = NurlSockAddr{};
    e->localAddress.family = e->peerAddress.family = e->destinationAddress.family = 2; // AF_INET
    // The version offered and the one in force are separate: a TCP endpoint starts on the plain
    // version while offering the scrambled one, and the other protocols start at 0.
    e->impl->offeredVersion = Nurl::VersionScrambled;
    e->impl->activeVersion = protocol == PROTOCOL_TCP && !e->privileged ? Nurl::VersionPlain : 0;
    e->impl->localKey = nurlRandomKey();
    e->impl->peerKey = 0;
    // Comes after state and protocol are set, since a listener and the UDB and CTRL protocols get
    // no keep-alive.
    applyTimeout(e, normaliseTimeout(timeoutMs));
    g_active.push_back(e);
    e->inUse = true;
    return e;
}

// Failures leave as an OpenError through check, so call it where that is caught. PROTOCOL_CTRL is
// a stream and gets no-delay, yet takes the large buffers of the datagram protocols.
void nurlSetSocketOptions(ENDPOINT* e)
{
    // Has to precede the connect in startStream, which would otherwise block the calling thread
    // until the peer answers.
    check(platSocketSetNonBlocking(e->socket), "setting non-blocking failed");
    bool datagram = e->protocol == PROTOCOL_UDP || e->protocol == PROTOCOL_UDB;
    if (e->protocol == PROTOCOL_TCP)
        check(platSocketSetBuffers(e->socket, 12288, 8192), "setsockopt(buffers) failed");
    else
        check(platSocketSetBuffers(e->socket, 69632, 69632), "setsockopt(buffers) failed");
    if (!datagram)
        check(platSocketSetNoDelay(e->socket), "setsockopt(TCP_NODELAY) failed");
    if (e->protocol == PROTOCOL_UDB)
        check(platSocketSetBroadcast(e->socket), "setsockopt(SO_BROADCAST) failed");
}

// Once an entry is allocated, any OpenError lands in the catch below, which reports it and gives
// the entry back. The endpoint joins the poll set only after all steps have succeeded.
int nurlOpenEndpoint(int mode, int timeoutMs, uint8_t protocol, uint32_t address, uint16_t port,
                     NurlConnectHandler onConnect, NurlErrorHandler onError, bool backChannel)
{
    // The refusals up to and including a full table are told by the return value alone: no
    // endpoint exists yet, so no error handler runs.
    if (nurlModule().closing) {
        NURL_LOG(DMS_MESSAGE, "open connection refused: transport closing");
        return -NURL_ESHUTDOWN_LOCAL;
    }
    if (!nurlModule().initialized)
        return -NURL_EINVAL;
    ENDPOINT* e = nurlAllocEndpoint(mode, timeoutMs, protocol);
    if (!e)
        return -NURL_EMFILE;
    e->onConnect = std::move(onConnect);
    e->onError = std::move(onError);
    e->socket = -1;
    NurlSockAddr given{2, port, address};
    if (mode == NURL_STATE_LISTENING) {
        e->localAddress = given;
    } else {
        e->peerAddress = e->destinationAddress = given;
        if (protocol == PROTOCOL_UDB) {
            e->localAddress = given;
            // Broadcasts go to the last address of the block of 256 around the given one: a final
            // octet of 20 becomes 255. The socket itself is bound to the address as given.
            e->destinationAddress.address |= 0xFF;
        } else {
            // Address and port 0 let the system choose both; for a datagram socket the real port
            // is read back after the bind below.
            e->localAddress = NurlSockAddr{2, 0, 0};
        }
    }
    try {
        if (protocol == PROTOCOL_TCP || protocol == PROTOCOL_CTRL) {
            PlatSocket s = platSocketOpen(true);
            if (s < 0)
                throw OpenError{int(-s), "socket(SOCK_STREAM) failed"};
            e->socket = s;
            nurlSetSocketOptions(e);
            startStream(e, mode);
        } else {
            PlatSocket s = platSocketOpen(false);
            if (s < 0)
                throw OpenError{int(-s), "socket(SOCK_DGRAM) failed"};
            e->socket = s;
            nurlSetSocketOptions(e);
            int rc = platSocketBind(s, e->localAddress.address, e->localAddress.port);
            if (rc < 0) {
                NURL_LOG(DMS_DEBUG, "t:%d sock:%d failed to bind to fam:%u addr:%s port:%hu", e->index, int(s),
                         unsigned(e->localAddress.family), nurlFormatAddress(e->localAddress.address),
                         e->localAddress.port);
                throw OpenError{-rc, "bind() failed"};
            }
            // Replaces a requested port 0 by the port the system assigned, so localAddress names
            // the real binding.
            rc = platSocketLocalAddress(s, &e->localAddress.address, &e->localAddress.port);
            if (rc < 0) {
                NURL_LOG(DMS_DEBUG, "t:%d sock:%d failed to get local binding for fam:%u addr:%s port:%hu", e->index,
                         int(s), unsigned(e->localAddress.family), nurlFormatAddress(e->localAddress.address),
                         e->localAddress.port);
                throw OpenError{-rc, "getsockname() failed after bind"};
            }
            NURL_LOG(DMS_INFO, "t:%d sock:%d bound to fam:%u addr:%s port:%hu", e->index, int(s),
                     unsigned(e->localAddress.family), nurlFormatAddress(e->localAddress.address),
                     e->localAddress.port);
        }
        e->privileged = false;
        // These two protocols are open at once, so their connect handler runs inside this call,
        // before the caller has been given the index.
        if (protocol == PROTOCOL_UDB || protocol == PROTOCOL_CTRL) {
            e->state = NURL_STATE_OPEN;
            e->connected = true;
            if (e->onConnect) {
                NURL_LOG(DMS_NOTICE, "t:%d connected calling callback", e->index);
                // Called through a copy, because the handler may cause the endpoint to be
                // recycled, which clears e->onConnect while it would still be running.
                NurlConnectHandler handler = e->onConnect;
                handler(*e);
            }
        } else if (mode == NURL_STATE_OPENING && !e->ordered) {
            int rc = nurlSendSyn(e);
            if (rc < 0)
                throw OpenError{-rc, "failed to send new connection open"};
        }
    } catch (const OpenError& error) {
        NURL_LOG(DMS_WARNING, "t:%d sock:%d open(p:%d, host: %s:%u) error:%d [%s] %s", e->index, int(e->socket),
                 int(protocol), nurlFormatAddress(address), unsigned(port), error.code, nurlErrorName(error.code),
                 error.message);
        int t = e->index;
        // Runs the caller's handler before nurlOpenEndpoint returns, so the handler can't rely on
        // the caller knowing the index yet.
        nurlTakeError(e, error.code, nullptr);
        // The handler may have closed it already; recycle whatever is left.
        if (e->inUse && e->index == t) {
            nurlCloseSocket(e);
            e->state = NURL_STATE_CLOSED;
            // If the handler closed the endpoint it is waiting in g_dead. It must leave that list
            // before being recycled here, or the next reaping could take down the connection that
            // reuses the entry.
            g_dead.erase(std::remove(g_dead.begin(), g_dead.end(), e), g_dead.end());
            freeCurrent(e);
            nurlRecycleEndpoint(e);
        }
        // The codes thrown are positive, so the caller sees -22 whatever went wrong: a refused
        // connect gives the handler 107 and the caller -22.
        return error.code < 0 ? error.code : -NURL_EINVAL;
    }
    nurlPollAddLogged(e);
    if (backChannel)
        nurlBackChannelOnOpen(e, mode);
    return e->index;
}

int nurlConnect(uint32_t address, uint16_t port, NurlConnectHandler onConnect, int timeoutMs, uint8_t protocol,
                NurlErrorHandler onError, bool backChannel)
{
    return nurlOpenEndpoint(NURL_STATE_OPENING, timeoutMs, protocol, address, port, std::move(onConnect),
                            std::move(onError), backChannel);
}

int nurlListen(uint16_t port, NurlConnectHandler onConnect, int timeoutMs, uint8_t protocol, NurlErrorHandler onError)
{
    return nurlListenOn(0, port, std::move(onConnect), timeoutMs, protocol, std::move(onError));
}

int nurlListenOn(uint32_t address, uint16_t port, NurlConnectHandler onConnect, int timeoutMs, uint8_t protocol,
                 NurlErrorHandler onError)
{
    NURL_LOG(DMS_DEBUG, "opening listen port on address %s port %hu", nurlFormatAddress(address), port);
    return nurlOpenEndpoint(NURL_STATE_LISTENING, timeoutMs, protocol, address, port, std::move(onConnect),
                            std::move(onError), false);
}

// May be called repeatedly: without a socket it only sets closed. A failed open arrives here
// before the endpoint was added to the poll set, so nurlPollRemove has to accept that.
void nurlCloseSocket(ENDPOINT* e)
{
    if (e->socket >= 0) {
        // Leaves the poll set while the number is still ours; once closed, the system may give the
        // same number to another socket.
        nurlPollRemove(e);
        platSocketClose(e->socket);
        NURL_LOG(DMS_DEBUG, "t:%d sock:%d closed socket", e->index, int(e->socket));
        e->socket = -1;
    }
    e->closed = true;
}

void nurlCloseEndpoint(ENDPOINT* e)
{
    if (!e || !e->inUse || e->state == NURL_STATE_CLOSED)
        return;
    NURL_LOG(DMS_DEBUG, "t:%d closing st:%u cl:%s", e->index, unsigned(e->state), e->closed ? "yes" : "no");
    // Told once: a handler that closes again from inside this report closes it for us.
    if (!e->closed && !e->closeReported) {
        // Set before the handler runs, so a nested nurlCloseEndpoint skips this block and finishes
        // the close instead of reporting again without end.
        e->closeReported = true;
        nurlTakeError(e, NURL_ENOTCONN, nullptr);
        if (e->state == NURL_STATE_CLOSED)
            return;
    }
    // Runs while the socket is still open and the state not yet closed; keep it ahead of the next
    // two lines.
    disconnectPeer(e);
    nurlCloseSocket(e);
    e->state = NURL_STATE_CLOSED;
    e->keepAlive = false;
    // With closed already set this only queues the entry. It stays in use, with its owner and
    // index, until it is reaped.
    nurlRemoveEndpoint(e);
}

void nurlCloseByIndex(int t)
{
    ENDPOINT* e = nurlTableEntry(t);
    if (e && e->inUse)
        nurlCloseEndpoint(e);
}

void nurlRemoveEndpoint(ENDPOINT* e)
{
    if (!e)
        return;
    NURL_LOG(DMS_MESSAGE, "nurlRemoveEndpoint(%p) t:%d iu:%d cl:%d st:%d", static_cast<void*>(e), e->index,
             int(e->inUse), int(e->closed), int(e->state));
    if (!e->inUse) {
        NURL_LOG(DMS_DEBUG, "t:%d tried to remove endpoint not in use", e->index);
        return;
    }
    // An entry may be queued once only, so removing it again is harmless.
    if (std::find(g_dead.begin(), g_dead.end(), e) != g_dead.end())
        return;
    if (!e->closed) {
        NURL_LOG(DMS_ASSERT, "t:%d tried to remove unclosed endpoint", e->index);
        // The handler gets 106 here in place of 126; marking the close as reported keeps a close
        // from inside the handler from adding the second code.
        e->closeReported = true;
        nurlTakeError(e, NURL_ECONNABORTED, nullptr);
        nurlCloseSocket(e);
        e->state = NURL_STATE_CLOSED;
        e->keepAlive = false;
        // The handler may have closed the endpoint and so queued it already, hence the second
        // look.
        if (std::find(g_dead.begin(), g_dead.end(), e) != g_dead.end())
            return;
    }
    NURL_LOG(DMS_DEBUG, "t:%d (%p) adding to dead endpoints", e->index, static_cast<void*>(e));
    g_dead.push_back(e);
}

// Only reports; closing is left to the caller. The handler may close the endpoint, so callers must
// check its state again afterwards.
void nurlTakeError(ENDPOINT* e, int code, const uint8_t* data)
{
    if (!e)
        return;
    NURL_LOG(DMS_DEBUG, "t:%d sock:%d taking error %d", e->index, int(e->socket), code);
    const NurlErrorHandler* chosen = &e->onError;
    // An accepted connection that is still opening reports to its listener's handler even if it
    // has its own; once open, its own comes first and the listener's serves only when that is
    // empty. If the chosen one is empty, the default handler is used.
    if (e->parent && (e->state == NURL_STATE_OPENING || !e->onError))
        chosen = &e->parent->onError;
    // A copy: the handler may recycle the endpoint, dropping the original.
    NurlErrorHandler handler = *chosen ? *chosen : g_defaultErrorHandler;
    if (handler)
        handler(e->index, data, 0, nullptr, code);
}

// Expects the socket closed, the current packet freed and the entry gone from g_dead; it does none
// of these itself. The generation changes at the next allocation, not here.
void nurlRecycleEndpoint(ENDPOINT* e)
{
    nurlBackChannelOnRecycle(e);
    resetImpl(e->impl);
    g_active.erase(std::remove(g_active.begin(), g_active.end(), e), g_active.end());
    e->onConnect = nullptr;
    e->onError = nullptr;
    e->owner = nullptr;
    e->parent = nullptr;
    // Connections it accepted must not point at whatever the entry becomes next.
    for (ENDPOINT& other : g_endpoints)
        if (other.parent == e)
            other.parent = nullptr;
    g_free.push_back(e);
    e->inUse = false;
    e->state = NURL_STATE_CLOSED;
}

void nurlReapDeadEndpoints()
{
    if (g_dead.empty())
        return;
    NURL_LOG(DMS_MESSAGE | DMS_FLAG_ECHO, "processing %zu dead endpoints", g_dead.size());
    std::vector<ENDPOINT*> dead;
    // Swapped out so that an endpoint queued during the loop lands in the fresh g_dead and waits
    // for the next reaping, instead of changing the vector being walked.
    dead.swap(g_dead);
    g_dead.reserve(Nurl::MaxConnections);
    for (ENDPOINT* e : dead) {
        // Recycling a free entry would put it in g_free twice and hand it to two connections.
        if (!e->inUse)
            continue;
        freeCurrent(e);
        nurlRecycleEndpoint(e);
    }
}

// Closes sockets directly, so no error handler hears of it. With the free list emptied at the end,
// further allocations fail until the table is built again.
void nurlFreeAllEndpoints()
{
    nurlReapDeadEndpoints();
    for (ENDPOINT& e : g_endpoints) {
        if (!e.inUse)
            continue;
        nurlCloseSocket(&e);
        freeCurrent(&e);
        nurlRecycleEndpoint(&e);
    }
    g_free.clear();
    g_dead.clear();
    g_active.clear();
}

void nurlCloseActiveEndpoints()
{
    // A copy: closing changes the list.
    std::deque<ENDPOINT*> copy = g_active;
    // The copy may hold endpoints that are closed but not yet reaped, or that an earlier handler
    // closed; nurlCloseEndpoint returns at once for those.
    for (ENDPOINT* e : copy)
        nurlCloseEndpoint(e);
}

void nurlOrderlyShutdown(int reason)
{
    NURL_LOG(DMS_MESSAGE, "Orderly shutdown in progress [%d].", reason);
    nurlCloseActiveEndpoints();
}

// Can recycle closed endpoints as a side effect, so pointers to them may be stale after the call.
bool nurlHasFreeEndpoint()
{
    if (g_free.empty())
        nurlReapDeadEndpoints();
    return !g_free.empty();
}

ENDPOINT* nurlEndpointByIndex(int t)
{
    ENDPOINT* e = nurlTableEntry(t);
    if (!e)
        return nullptr;
    if (!e->inUse) {
        NURL_LOG(DMS_WARNING, "t:%d endpoint not in use", t);
        return nullptr;
    }
    return e;
}

// Unlike nurlEndpointByIndex it logs nothing for a free entry. An endpoint that is closed but not
// yet reaped still gives its owner.
void* nurlGetEndpointOwner(int t)
{
    ENDPOINT* e = nurlTableEntry(t);
    return e && e->inUse ? e->owner : nullptr;
}

void nurlSetEndpointOwner(int t, void* owner)
{
    ENDPOINT* e = nurlTableEntry(t);
    if (e && e->inUse)
        e->owner = owner;
}

bool nurlEndpointStatus(int t, int* code, uint64_t* sinceReceiveMs)
{
    int c = 0;
    bool ok = false;
    if (t < 0) {
        c = -NURL_EINVAL;
    } else if (t >= Nurl::MaxConnections) {
        // The range is settled before the tests below index the table.
        c = -NURL_ENOENT;
    } else if (!g_endpoints[t].inUse) {
        NURL_LOG(DMS_WARNING, "t:%d endpoint not in use", t);
        c = -NURL_ENOENT;
    } else if (g_endpoints[t].closed) {
        // Tested ahead of connected, which closing leaves set; the other way round a closed
        // connection would pass as a live one.
        c = -NURL_ECONNABORTED;
    } else if (!g_endpoints[t].connected) {
        c = -NURL_ENOTCONN;
    } else {
        ok = true;
        // Measured against the last clock update, not the present instant.
        if (sinceReceiveMs)
            *sinceReceiveMs = nurlClock64 - g_endpoints[t].lastReceiveMs;
    }
    if (code)
        *code = c;
    return ok;
}

int64_t nurlSetTimeout(ENDPOINT* e, int timeoutMs)
{
    // The same floor as allocation: a peer can't make us time out or ping faster.
    applyTimeout(e, normaliseTimeout(timeoutMs));
    // For 500 ms the time-out becomes 3000 and the result 1000. With keep-alive off the result is
    // 10000, so it doesn't show whether pings are sent.
    return e->impl->keepAliveIntervalMs;
}

int nurlConnectSocket(ENDPOINT* e)
{
    // For a datagram socket, connecting sends nothing: it fixes the peer, so the system delivers
    // only that peer's datagrams. An ordered endpoint was connected when it was opened, and just
    // its flags change here.
    if (!e->ordered) {
        int rc;
        do
            rc = platSocketConnect(e->socket, e->destinationAddress.address, e->destinationAddress.port);
        while (rc == -PLAT_SOCK_EINTR);
        if (rc < 0) {
            NURL_LOG(DMS_ASSERT, "t:%d couldn't connect socket", e->index);
            // Leaves before state and connected are touched, so a failed endpoint stays as it was.
            return rc;
        }
    }
    if (e->state == NURL_STATE_OPENING)
        e->state = NURL_STATE_OPEN;
    e->connected = true;
    return 0;
}

int nurlEndpointIndex(const ENDPOINT& e) { return e.index; }
uint8_t nurlEndpointState(const ENDPOINT& e) { return e.state; }
// Sets the flag alone; the state stays as it is, unlike in nurlConnectSocket.
void nurlMarkConnected(ENDPOINT* e) { e->connected = true; }

uint16_t nurlEndpointVersion(int t)
{
    ENDPOINT* e = nurlTableEntry(t);
    // 0 stands both for a free or unknown index and for an endpoint with no version in force, as
    // datagram endpoints have after allocation.
    return e && e->inUse ? e->impl->activeVersion : 0;
}
