// Poll loop and receive path: one caller-run pass over every socket.
#include "nurl/nurl.h"

#include "nurl/backchannel.h"
#include "nurl/nurl_local.h"
#include "platform/plat_socket.h"
#include "platform/plat_time.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kPollCapacity = Nurl::MaxConnections;
// Longest datagram accepted, prefix included; nurlAdmitDatagram drops anything longer.
constexpr uint32_t kDatagramRead = 1400;
// Bytes set aside for the record's head; the packet bytes follow it in the same block.
constexpr uint32_t kHeadBytes = 32;
static_assert(sizeof(DATA_GRAM) <= kHeadBytes, "the datagram head fits its 32 bytes");
constexpr uint16_t kReadEvents = PLAT_POLLRDNORM | PLAT_POLLRDBAND;
constexpr uint16_t kErrorEvents = PLAT_POLLERR | PLAT_POLLHUP | PLAT_POLLNVAL;

// m_size is the number of leading slots handed to the poll call, holes included; count is the
// number of sockets in them. Removing an endpoint leaves a hole (socket -1) and m_size as it was,
// adding fills the first hole, and nurlPollRebuild closes the holes.
struct POLL_STRUCT {
    PlatPollFd slots[kPollCapacity];
    uint32_t m_size = 0;
    uint32_t count = 0;
};

POLL_STRUCT g_poll;
// Slots whose endpoint holds whole stream packets not yet delivered (set by each wait).
bool g_pending[kPollCapacity];
// socketToEndpoint: a flat table, as it holds at most one entry per endpoint and is rebuilt
// every pass; no allocation on the way.
struct SocketMap {
    struct Entry {
        int64_t socket;
        ENDPOINT* endpoint;
    };
    Entry entries[kPollCapacity];
    uint32_t count = 0;

    ENDPOINT* find(int64_t socket) const
    {
        for (uint32_t i = 0; i < count; ++i)
            if (entries[i].socket == socket)
                return entries[i].endpoint;
        return nullptr;
    }
    // Keeps one entry per socket number: a number that comes back for another endpoint replaces
    // the old mapping.
    void set(int64_t socket, ENDPOINT* e)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (entries[i].socket == socket) {
                entries[i].endpoint = e;
                return;
            }
        if (count < kPollCapacity)
            entries[count++] = Entry{socket, e};
    }
    void erase(int64_t socket)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (entries[i].socket == socket) {
                // The last entry fills the gap, so the order of entries means nothing.
                entries[i] = entries[--count];
                return;
            }
    }
    void clear() { count = 0; }
};
SocketMap g_socketToEndpoint;
// Counts dispatch passes. A receiver that polls again raises it, and the outer pass compares it
// with its own number to learn that its slots are stale.
std::atomic<uint64_t> g_passes{0};
uint64_t g_lastReapMs = 0;
uint64_t g_lastKeepAliveMs = 0;
// One list per size class below 4096 bytes; never destroyed, as records may outlive main.
std::vector<DATA_GRAM*>* const g_pool = new std::vector<DATA_GRAM*>[4096 / 256];

// Asks for writability only while a connect is unfinished or sends are queued. An idle socket is
// nearly always writable, so asking each time would make every wait return at once.
uint16_t eventsFor(const ENDPOINT* e)
{
    uint16_t events = kReadEvents;
    bool connecting = e->protocol == PROTOCOL_TCP && e->state == NURL_STATE_OPENING && !e->connected;
    if (connecting || !e->impl->sendQueue.empty())
        events |= PLAT_POLLWRNORM;
    return events;
}

// Turns a raw stream read into the caller's terms: would-block codes pass through unlogged, other
// errors are logged, and 0, which means end of stream, becomes -NURL_EPIPE so that it counts as a
// failure.
int64_t streamResult(ENDPOINT* e, int64_t n)
{
    if (n == -PLAT_SOCK_EWOULDBLOCK || n == -PLAT_SOCK_EAGAIN)
        return n;
    if (n < 0) {
        NURL_LOG(DMS_NOTICE, "t:%d sock:%d tcp close: read err:%d", e->index, int(e->socket), int(-n));
        return n;
    }
    if (n == 0) {
        NURL_LOG(DMS_NOTICE, "t:%d sock:%d tcp close: EOF", e->index, int(e->socket));
        return -NURL_EPIPE;
    }
    return n;
}

// One read of what the socket holds: into the rest of a large packet being assembled, then
// into the stream buffer. Bytes read (> 0), -11 / -10035 for nothing yet, or an error.
int64_t readStream(ENDPOINT* e)
{
    ENDPOINTImpl* impl = e->impl;
    NurlStreamBuffer& b = impl->stream;
    // Whole packets still wait: read nothing more until they are delivered, so that an end
    // of stream behind them cannot close the endpoint first.
    if (b.more)
        return -PLAT_SOCK_EAGAIN;
    // The buffer is made at the first read, so listeners and datagram endpoints never carry one.
    if (!b.bytes)
        b.bytes.reset(new uint8_t[NurlStreamBuffer::Capacity]);
    // Moves the unfinished packet to the front, so that the free space is one run at the end and a
    // packet up to Capacity always fits.
    if (b.start > 0) {
        memmove(b.bytes.get(), b.bytes.get() + b.start, b.end - b.start);
        b.end -= b.start;
        b.start = 0;
    }
    PlatIoVec parts[2];
    size_t count = 0;
    DATA_GRAM* d = impl->current;
    // Bytes still missing from the large packet. With a length of 100000 and 40000 received, 60000
    // are wanted; a read of 61000 then puts 60000 into the record and 1000 into the buffer.
    const uint32_t toCurrent = d ? d->length - e->received : 0;
    if (toCurrent)
        parts[count++] = PlatIoVec{d->contents + e->received, toCurrent};
    if (b.end < NurlStreamBuffer::Capacity)
        parts[count++] = PlatIoVec{b.bytes.get() + b.end, NurlStreamBuffer::Capacity - b.end};
    // Asking for zero bytes would return 0, which streamResult takes for the end of the stream.
    if (count == 0)
        return -PLAT_SOCK_EAGAIN;
    int64_t n;
    do
        n = count == 1 ? platSocketRecv(e->socket, parts[0].data, parts[0].count)
                       : platSocketRecvVector(e->socket, parts, count);
    while (n == -PLAT_SOCK_EINTR);
    n = streamResult(e, n);
    if (n <= 0)
        return n;
    uint32_t rest = uint32_t(n);
    // The vector read fills its parts in order, so the record gets its share first and only the
    // surplus counts as buffer bytes.
    if (toCurrent) {
        uint32_t part = rest < toCurrent ? rest : toCurrent;
        e->received += part;
        rest -= part;
    }
    b.end += rest;
    return n;
}

} // namespace

// Takes the next whole packet off the stream without touching the socket. Returns 0 with a record
// in *out that the caller must free, -PLAT_SOCK_EAGAIN when no whole packet is there yet, or
// -NURL_EINVAL when the prefix is bad. A stream has no way to find the next packet after a bad
// prefix, so the caller closes the endpoint.
int nurlTakeStreamPacket(ENDPOINT* e, DATA_GRAM** out)
{
    ENDPOINTImpl* impl = e->impl;
    NurlStreamBuffer& b = impl->stream;
    // A large packet in progress comes before anything in the buffer: bytes behind it in the
    // stream were buffered after it, and taking them first would break the order.
    if (DATA_GRAM* d = impl->current) {
        if (e->received < d->length)
            return -PLAT_SOCK_EAGAIN;
        impl->current = nullptr;
        e->received = 0;
        *out = d;
        return 0;
    }
    const uint32_t held = b.end - b.start;
    if (held == 0)
        return -PLAT_SOCK_EAGAIN;
    const uint8_t* at = b.bytes.get() + b.start;
    uint8_t token = Nurl::wireToken(at);
    // The token sits in the first byte, so garbage is refused before the rest of the prefix has
    // arrived.
    if (!Nurl::wireTokenValid(token)) {
        NURL_LOG(DMS_NOTICE, "t:%d garbage packet prefix %u", e->index, unsigned(token));
        return -NURL_EINVAL;
    }
    if (held < Nurl::PrefixBytes) {
        NURL_LOG(DMS_DEBUG, "t:%d underrun reading packet prefix, waiting for more data.", e->index);
        return -PLAT_SOCK_EAGAIN;
    }
    uint32_t size = Nurl::wireSize(at);
    // Below a whole header there is no callback to deliver to.
    if (size < Nurl::MinSizeField) {
        NURL_LOG(DMS_NOTICE, "t:%d invalid packet size: %u", e->index, size);
        return -NURL_EINVAL;
    }
    // The size field does not count the prefix, so the prefix is added to get the bytes the packet
    // takes up in the stream.
    const uint32_t length = size + uint32_t(Nurl::PrefixBytes);
    if (held < length && length <= NurlStreamBuffer::Capacity)
        return -PLAT_SOCK_EAGAIN; // the rest comes into the buffer
    DATA_GRAM* d = nurlAllocDatagram(length);
    d->source = e->destinationAddress;
    // Either the whole packet, or all that is held of one larger than the buffer. In the second
    // case the buffer ends up empty and readStream sends the following bytes to the record first.
    const uint32_t have = held < length ? held : length;
    memcpy(d->contents, at, have);
    b.start += have;
    if (have < length) {
        // Larger than the buffer: the rest is read straight into the record.
        impl->current = d;
        e->received = have;
        return -PLAT_SOCK_EAGAIN;
    }
    *out = d;
    return 0;
}

namespace {

// Hands one received packet to nurlReceive with its source as the peer address meanwhile.
void deliver(ENDPOINT* e, DATA_GRAM* d, uint32_t generation)
{
    // The peer address is borrowed for the length of the callback, so a receiver on a listener
    // sees who sent this packet. It is put back only if the entry still belongs to the same
    // endpoint, because the receiver may have closed it and the entry may have been taken again.
    // The record is freed here in either case.
    NurlSockAddr saved = e->peerAddress;
    e->peerAddress = d->source;
    nurlReceive(e, d);
    if (e->generation == generation && e->inUse)
        e->peerAddress = saved;
    nurlFreeDatagram(d);
}

// Delivery goes on while the pass is the same, the entry is not recycled and, when it was
// open as delivery began, no receiver has closed it.
bool stillDelivering(const ENDPOINT* e, uint32_t generation, uint64_t pass, bool wasOpen)
{
    return g_passes == pass && e->generation == generation && e->inUse &&
           !(wasOpen && e->state == NURL_STATE_CLOSED);
}

// Delivers the stream's whole packets in order, up to the bound. Stops when a receiver
// closes or recycles the endpoint or polls again; a bad prefix closes it. Packets read before
// the transport itself closed the endpoint in this pass are still delivered, as datagrams are.
void deliverStream(ENDPOINT* e, uint32_t generation, uint64_t pass)
{
    NurlStreamBuffer& b = e->impl->stream;
    const bool wasOpen = e->state != NURL_STATE_CLOSED;
    // The bound keeps one busy stream from starving the other sockets. When it is reached, b.more
    // stays true, so the next waitSockets does not wait and readStream reads nothing until the
    // rest is delivered.
    for (int k = 0; k < NurlStreamPacketsPerPass; ++k) {
        // Set before each delivery: a nested poll then finds the packets still waiting.
        b.more = true;
        DATA_GRAM* d = nullptr;
        int rc = nurlTakeStreamPacket(e, &d);
        if (rc == -PLAT_SOCK_EAGAIN) {
            // Nothing whole is left, so readStream may read from the socket again.
            b.more = false;
            return;
        }
        if (rc < 0) {
            b.more = false;
            NURL_LOG(DMS_INFO, "t:%d sock:%d receive error:%d", e->index, int(e->socket), -rc);
            // The transport may have closed the endpoint earlier in this pass; the error is then
            // not recorded again.
            if (e->state != NURL_STATE_CLOSED) {
                nurlTakeError(e, -rc, nullptr);
                nurlCloseEndpoint(e);
            }
            return;
        }
        e->lastReceiveMs = nurlClock64;
        deliver(e, d, generation);
        if (!stillDelivering(e, generation, pass, wasOpen))
            return;
    }
}

bool fromDestination(const ENDPOINT* e, uint32_t address, uint16_t port)
{
    return e->destinationAddress.address == address && e->destinationAddress.port == port;
}

} // namespace

// Checks one received datagram and takes over its record: queued for delivery (returns 1) or freed
// (returns 0 or an error). 0 means dropped and the socket goes on; a negative result makes
// dispatchEvents close the endpoint. Only an endpoint with a single peer gets a negative result,
// so one sender's bad datagram does not end a listener or a broadcast socket.
int nurlAdmitDatagram(ENDPOINT* e, DATA_GRAM* d, int64_t n, uint32_t address, uint16_t port, size_t whole)
{
    // A connected datagram endpoint talks to one peer; anyone may reach listeners and broadcasts.
    const bool onePeer = e->protocol == PROTOCOL_UDP && e->state != NURL_STATE_LISTENING;
    if (onePeer && !fromDestination(e, address, port)) {
        NURL_LOG(DMS_WARNING, "t:%d sock:%d stray datagram from %s:%u dropped", e->index, int(e->socket),
                 nurlFormatAddress(address), unsigned(port));
        nurlFreeDatagram(d);
        return 0;
    }
    // n alone cannot show an oversized datagram, since readDatagrams asks for at most
    // kDatagramRead bytes; whole tells that some were cut off.
    if (whole > kDatagramRead || n > int64_t(kDatagramRead)) {
        NURL_LOG(DMS_WARNING, "t:%d sock:%d datagram from %s of %zu bytes is larger than the receive buffer, dropped",
                 e->index, int(e->socket), nurlFormatAddress(address), whole);
        nurlFreeDatagram(d);
        return 0;
    }
    if (n <= 0) {
        nurlFreeDatagram(d);
        return onePeer ? -NURL_EPIPE : 0;
    }
    // The token and size take 3 bytes. With fewer, declared stays 0 and cannot equal n, which is
    // above 0 here, so a fragment fails the next test without its missing bytes being read.
    uint32_t declared = n >= 3 ? Nurl::wireSize(d->contents) + uint32_t(Nurl::PrefixBytes) : 0;
    if (declared != uint64_t(n)) {
        NURL_LOG(DMS_WARNING, "t:%d sock:%d datagram from %s declared itself at %u bytes, but received %zd bytes",
                 e->index, int(e->socket), nurlFormatAddress(address), declared, ssize_t(n));
        nurlFreeDatagram(d);
        return onePeer ? -NURL_EINVAL : 0;
    }
    uint8_t token = Nurl::wireToken(d->contents);
    if (!Nurl::wireTokenValid(token) || declared < Nurl::HeaderBytes) {
        NURL_LOG(DMS_NOTICE, "t:%d garbage packet prefix %u size %u dropped", e->index, unsigned(token), declared);
        nurlFreeDatagram(d);
        return 0;
    }
    // The record was allocated for the largest read; from here on length is what really arrived,
    // and nurlReceive derives the payload size from it.
    d->length = uint32_t(n);
    d->source = NurlSockAddr{2, port, address};
    e->impl->receiveQueue.push_back(d);
    return 1;
}

namespace {

// Empties the socket into receiveQueue and delivers nothing itself, so no receiver runs in the
// middle of the loop. Returns 0 once the socket would block. On an error the datagrams queued
// before it stay and are still delivered by dispatchEvents.
int readDatagrams(ENDPOINT* e)
{
    for (;;) {
        DATA_GRAM* d = nurlAllocDatagram(kDatagramRead + 4);
        uint32_t address = 0;
        uint16_t port = 0;
        size_t whole = 0;
        int64_t n;
        do
            n = platSocketRecvFrom(e->socket, d->contents, kDatagramRead, &address, &port, &whole);
        while (n == -PLAT_SOCK_EINTR);
        // An error leaves no datagram to admit, so the record is given back here; otherwise
        // nurlAdmitDatagram takes it over.
        if (n < 0) {
            nurlFreeDatagram(d);
            return n == -PLAT_SOCK_EWOULDBLOCK || n == -PLAT_SOCK_EAGAIN ? 0 : int(n);
        }
        int rc = nurlAdmitDatagram(e, d, n, address, port, whole);
        if (rc < 0)
            return rc;
    }
}

// Takes every waiting connection until the socket would block. Each one gets its own endpoint in
// the opening state, with the listener's timeout and protocol and the listener as its parent, and
// must go through the handshake before other packets reach callbacks.
int acceptConnections(ENDPOINT* listener)
{
    for (;;) {
        uint32_t address = 0;
        uint16_t port = 0;
        PlatSocket s;
        do
            s = platSocketAccept(listener->socket, &address, &port);
        while (s == -PLAT_SOCK_EINTR);
        // Nothing more to take, a connection reset before it was taken (Linux says "aborted"), or
        // one the firewall refused (EPERM, which the socket layer reports as access denied).
        if (s == -PLAT_SOCK_EWOULDBLOCK || s == -PLAT_SOCK_ECONNRESET || s == -PLAT_SOCK_EAGAIN ||
            s == -PLAT_SOCK_ECONNABORTED || s == -PLAT_SOCK_EACCES)
            return 0;
        if (s < 0) {
            NURL_LOG(DMS_ASSERT, "t:%d sock:%d accept error:%d", listener->index, int(listener->socket), int(-s));
            return int(s);
        }
        uint32_t localAddress = 0;
        uint16_t localPort = 0;
        int rc = platSocketLocalAddress(s, &localAddress, &localPort);
        // Only this connection is given up: 0 keeps the listener open, and connections still
        // waiting are taken in a later pass.
        if (rc < 0) {
            NURL_LOG(DMS_ASSERT, "t:%d sock:%d getsockname failed err:%d", listener->index, int(s), -rc);
            platSocketClose(s);
            return 0;
        }
        NURL_LOG(DMS_INFO, "t:%d sock:%d accepted connection", listener->index, int(s));
        ENDPOINT* e = nurlAllocEndpoint(NURL_STATE_OPENING, listener->timeoutMs, listener->protocol);
        if (!e) {
            platSocketClose(s);
            return -NURL_EMFILE;
        }
        e->socket = s;
        e->peerAddress = e->destinationAddress = NurlSockAddr{2, port, address};
        e->localAddress = NurlSockAddr{2, localPort, localAddress};
        // A peer address with nothing above its low byte has no network part, so the upper 24 bits
        // come from the local address. A low byte of 5 then gives host 5 on the local network.
        if ((address & 0xFFFFFF00u) == 0) {
            e->peerAddress.address |= localAddress & 0xFFFFFF00u;
            e->destinationAddress.address = e->peerAddress.address;
        }
        // An accepted connection starts without access to callbacks of PrivilegedClass, which
        // nurlReceive refuses it.
        e->privileged = false;
        e->connected = true;
        e->parent = listener;
        if (platSocketSetNonBlocking(s) < 0 || platSocketSetNoDelay(s) < 0 ||
            platSocketSetBuffers(s, e->protocol == PROTOCOL_TCP ? 12288 : 69632, e->protocol == PROTOCOL_TCP ? 8192 : 69632) < 0) {
            NURL_LOG(DMS_ASSERT, "t:%d sock:%d accepted socket options failed", e->index, int(s));
            // The endpoint was never added to the poll, so it is taken apart here, and the loop
            // goes on with the next connection.
            nurlCloseSocket(e);
            e->state = NURL_STATE_CLOSED;
            nurlRemoveEndpoint(e);
            continue;
        }
        // The new slot starts with no events, so the pass in progress finds nothing to read there;
        // reading begins after a later wait.
        nurlPollAddLogged(e);
        NURL_LOG(DMS_NOTICE, "t:%d accepted %s:%u->%s:%u as t:%d sock:%d", listener->index,
                 nurlFormatAddress(e->peerAddress.address), unsigned(port), nurlFormatAddress(localAddress),
                 unsigned(localPort), e->index, int(s));
    }
}

// A TCP connect has finished: on success send the opening packet.
int completeConnect(ENDPOINT* e)
{
    // Writable alone does not mean connected: a refused connect is writable too.
    int pending = platSocketPendingError(e->socket);
    if (pending != 0) {
        NURL_LOG(DMS_ASSERT, "t:%d sock:%d connect failed err:%d", e->index, int(e->socket), pending);
        return -pending;
    }
    e->lastReceiveMs = nurlClock64;
    int rc = platSocketLocalAddress(e->socket, &e->localAddress.address, &e->localAddress.port);
    if (rc < 0) {
        NURL_LOG(DMS_ASSERT, "t:%d sock:%d getsockname failed during connect err:%d", e->index, int(e->socket), -rc);
        return rc;
    }
    // Set before the opening packet goes out: eventsFor stops asking for writability on account of
    // the connect, and the next writable event flushes the send queue instead of coming back here.
    // The state stays opening until the handshake moves it on.
    e->connected = true;
    rc = nurlSendSyn(e);
    if (rc < 0) {
        NURL_LOG(DMS_ASSERT, "t:%d sock:%d new connection send failed err:%d", e->index, int(e->socket), -rc);
        return rc;
    }
    return 0;
}

// Waits up to waitMs for any socket. *events also becomes true without a socket event when stream
// packets are left over, because dispatchEvents has to run to deliver them.
void waitSockets(uint64_t waitMs, bool* events)
{
    *events = false;
    // The poll call takes an int, so longer waits are cut to INT_MAX milliseconds, about 24 days.
    int timeout = waitMs > uint64_t(INT_MAX) ? INT_MAX : int(waitMs);
    // With no sockets the wait still takes its time, otherwise a caller polling in a loop would
    // spin.
    if (g_poll.count == 0) {
        if (waitMs)
            platSleepMs(uint32_t(timeout));
        return;
    }
    // Interest is refreshed each pass, so a send queued between passes is flushed.
    bool pending = false;
    // Slots may have moved in the last rebuild, so old marks would point at other endpoints.
    memset(g_pending, 0, sizeof g_pending);
    for (uint32_t i = 0; i < g_poll.m_size; ++i) {
        PlatPollFd& slot = g_poll.slots[i];
        if (slot.socket < 0)
            continue;
        if (ENDPOINT* e = g_socketToEndpoint.find(slot.socket)) {
            slot.events = eventsFor(e);
            // Leftovers of a closed endpoint do not count, or they would cut the wait short for
            // packets that will not be delivered.
            g_pending[i] = e->impl->stream.more && e->state != NURL_STATE_CLOSED;
            pending = pending || g_pending[i];
        }
    }
    // Packets left over from the last pass are due now: look at the sockets without waiting.
    if (pending)
        timeout = 0;
    int n;
    do
        n = platSocketPoll(g_poll.slots, g_poll.m_size, timeout);
    while (n == -PLAT_SOCK_EINTR);
    if (n < 0)
        NURL_FATAL("poll", "poll returned error %d, and all poll errors are fatal", -n);
    *events = n > 0 || pending;
}

// Handles each signalled slot in a fixed order: finish a connect or flush sends, read, close on
// errors, then deliver. Reading only stores packets, so those that arrived ahead of a disconnect
// still reach their receivers. Receivers may close endpoints, let entries be reused or poll again,
// hence the generation and pass checks after each step that can run them.
void dispatchEvents()
{
    const uint64_t pass = ++g_passes;
    nurlUpdateClock64();
    for (uint32_t slot = 0; slot < g_poll.m_size; ++slot) {
        PlatPollFd& fd = g_poll.slots[slot];
        const bool pending = g_pending[slot];
        // Cleared before the work, so that a leftover mark is acted on once.
        g_pending[slot] = false;
        if (fd.socket < 0 || (fd.revents == 0 && !pending))
            continue;
        ENDPOINT* e = g_socketToEndpoint.find(fd.socket);
        if (!e)
            NURL_FATAL("it == socketToEndpoint.end() || !it->second", "sock:%d slot:%zu no mapped endpoint",
                       int(fd.socket), size_t(slot));
        if (!e->inUse || e->socket < 0 || e->state == NURL_STATE_CLOSED) {
            NURL_LOG(DMS_INFO, "t:%d sock:%d slot:%zu poll signaled for invalid or dead endpoint", e->index,
                     int(fd.socket), size_t(slot));
            // A dead endpoint's slot is emptied, so it does not signal again before the rebuild.
            nurlPollRemove(e);
            continue;
        }
        const uint16_t revents = fd.revents;
        fd.revents = 0;
        // Remembered because an entry can be closed and taken by a new endpoint while callbacks
        // run; the pointer stays equal then, but the generation differs.
        const uint32_t generation = e->generation;
        const bool stream = e->protocol == PROTOCOL_TCP || e->protocol == PROTOCOL_CTRL;
        bool streamBytes = pending;
        int result = 0;
        if (revents & PLAT_POLLWRNORM) {
            if (e->protocol == PROTOCOL_TCP && e->state == NURL_STATE_OPENING && !e->connected) {
                result = completeConnect(e);
            } else {
                // The socket has just reported room, so the mark goes before the queue is tried
                // again.
                e->impl->sendQueue.blocked = false;
                result = nurlFlushSendQueue(e);
            }
        }
        // A failed connect or flush goes straight to the close below, and a socket closed on the
        // way is not read.
        if ((revents & kReadEvents) && result == 0 && e->socket >= 0) {
            if (e->protocol == PROTOCOL_TCP && e->state == NURL_STATE_LISTENING) {
                result = acceptConnections(e);
            } else if (stream) {
                int64_t n = readStream(e);
                if (n > 0)
                    streamBytes = true;
                // Having nothing to read yet is no failure; only real errors and the end of the
                // stream (-NURL_EPIPE) stay negative.
                result = n == -PLAT_SOCK_EAGAIN || n == -PLAT_SOCK_EWOULDBLOCK || n > 0 ? 0 : int(n);
            } else if (e->protocol == PROTOCOL_UDP || e->protocol == PROTOCOL_UDB) {
                result = readDatagrams(e);
                if (result == 0)
                    e->lastReceiveMs = nurlClock64;
            } else {
                NURL_FATAL("protocol <= PROTOCOL_CTRL", "Invalid protocol");
            }
            if (result < 0)
                NURL_LOG(DMS_INFO, "t:%d sock:%d receive error:%d", e->index, int(e->socket), -result);
        }
        if (e->generation == generation && e->inUse) {
            if (revents & kErrorEvents)
                NURL_LOG(DMS_MESSAGE, "t:%d sock:%d socket disconnected", e->index, int(e->socket));
            if ((revents & kErrorEvents) || result < 0) {
                // An orderly end of stream closes the endpoint but is not recorded as an error.
                if (result < 0 && result != -NURL_EPIPE)
                    nurlTakeError(e, -result, nullptr);
                nurlCloseEndpoint(e);
            }
        }
        // A nested poll has rebuilt the slots, so the index and size of this loop no longer match
        // them. That poll has already looked at all sockets, so this pass ends.
        if (g_passes != pass) {
            nurlPollRebuild();
            return;
        }
        if (stream) {
            // Runs for leftovers too, even when the read was skipped or the endpoint was closed
            // above, as long as the entry is still the same.
            if (streamBytes && e->generation == generation && e->inUse)
                deliverStream(e, generation, pass);
        } else {
            // Datagrams read before a faulty one are still delivered; a receiver that closes
            // the endpoint stops the rest.
            const bool wasOpen = e->state != NURL_STATE_CLOSED;
            while (e->generation == generation && e->inUse && !e->impl->receiveQueue.empty()) {
                DATA_GRAM* d = e->impl->receiveQueue.front();
                // Taken off the queue before delivery: a receiver that polls again would otherwise
                // be handed the same datagram, and deliver frees the record.
                e->impl->receiveQueue.pop_front();
                deliver(e, d, generation);
                if (!stillDelivering(e, generation, pass, wasOpen))
                    break;
            }
        }
        if (g_passes != pass) {
            nurlPollRebuild();
            return;
        }
    }
    nurlPollRebuild();
}

} // namespace

// Passes one packet to its callback after a row of checks: token, descrambling, state, sequence,
// callback, privilege. A failed check drops the packet, and only a wrong sequence number also
// closes the endpoint. The record stays the caller's. The length must cover a whole header, which
// nurlTakeStreamPacket and nurlAdmitDatagram check before a packet gets here.
void nurlReceive(ENDPOINT* e, DATA_GRAM* d)
{
    uint8_t* bytes = d->contents;
    const uint32_t length = d->length;
    const uint8_t token = Nurl::wireToken(bytes);
    if (token == uint8_t(Nurl::PacketToken::Encrypted)) {
        // Must come before the callback bytes and the tag are read, since all after the prefix is
        // scrambled. The version is tested as well because Packet marks each new packet Encrypted,
        // whichever version is active.
        if (e->impl->activeVersion > Nurl::VersionPlain)
            nurlDescramble(&e->impl->peerKey, bytes + Nurl::Header::Tag, length - uint32_t(Nurl::PrefixBytes));
    } else if (token != uint8_t(Nurl::PacketToken::Unencrypted)) {
        NURL_LOG(DMS_NOTICE, "t:%d garbage packet prefix %u", e->index, unsigned(token));
        return;
    }
    const uint8_t x = bytes[Nurl::Header::CallX];
    const uint8_t y = bytes[Nurl::Header::CallY];
    // Until the handshake is done only the control packets from Syn to Saa get through; anything
    // else is dropped without closing.
    if (e->state == NURL_STATE_OPENING) {
        bool handshake = x == Nurl::Module::CallbackX && y >= Nurl::Control::Syn && y <= Nurl::Control::Saa;
        if (!handshake) {
            NURL_LOG(DMS_ASSERT, "t:%d non-syn data in opening mode", e->index);
            return;
        }
    } else if (e->state == NURL_STATE_LISTENING && x != Nurl::Module::CallbackX) {
        NURL_LOG(DMS_ASSERT, "t:%d cb:%u,%u dropped on a listener", e->index, unsigned(x), unsigned(y));
        return;
    }
    if (e->ordered) {
        uint8_t tag = bytes[Nurl::Header::Tag];
        // The cast makes the number wrap: after 255 the next packet must carry 0.
        uint8_t expected = uint8_t(e->impl->rxSequence + 1);
        if (tag != expected) {
            NURL_LOG(DMS_WARNING, "t:%d out of order packet rx:%hhu, prev:%hhu, expected:%hhu", e->index, tag,
                     e->impl->rxSequence, expected);
            nurlTakeError(e, ENURL_OUT_OF_ORDER, nullptr);
            nurlCloseEndpoint(e);
            return;
        }
        // Counted before the callback is looked up, so a packet dropped below for a missing
        // callback or privilege does not put the following ones out of order.
        e->impl->rxSequence = tag;
    }
    NURL_CALLBACK* cb = nurlFindCallback(x, y);
    if (!cb) {
        NURL_LOG(DMS_ASSERT, "t:%d ip:%s cb:%u,%u callback does not exist", e->index,
                 nurlFormatAddress(e->peerAddress.address), unsigned(x), unsigned(y));
        return;
    }
    if (x == Nurl::PrivilegedClass && !e->privileged) {
        NURL_LOG(DMS_ASSERT, "t:%d ip:%s cb:%d,%d callback access denied", e->index,
                 nurlFormatAddress(e->peerAddress.address), int(x), int(y));
        return;
    }
    nurlReceiveCallback(cb, e, bytes + Nurl::HeaderBytes, int32_t(length - Nurl::HeaderBytes));
}

void nurlPoll(uint64_t waitMs)
{
    // Callers wait for deadlines by polling: time passes for them while the transport is down.
    if (!nurlModule().initialized || nurlModule().closing) {
        nurlUpdateClock64();
        return;
    }
    // Sockets come first and back channels after them; an exception from a receiver skips the back
    // channels for this call.
    nurlPollSockets(waitMs);
    nurlServiceBackChannels();
}

// One pass: reap dead endpoints, wait, dispatch, then send keep-alives and close endpoints that
// have been silent too long. Reaping is limited to once a second and the keep-alive round to once
// every 500 ms, however often callers poll.
int nurlPollSockets(uint64_t waitMs)
{
    nurlUpdateClock64();
    if (nurlClock64 - g_lastReapMs >= 1000) {
        nurlReapDeadEndpoints();
        g_lastReapMs = nurlClock64;
    }
    bool events = false;
    waitSockets(waitMs, &events);
    if (events) {
        try {
            dispatchEvents();
        } catch (...) {
            // A receiver threw in the middle of the pass. The slots are rebuilt before the
            // exception goes on, so that the next poll starts from the endpoints as they are now.
            nurlPollRebuild();
            throw;
        }
    }
    nurlUpdateClock64();
    // Signed, because an endpoint may have been stamped later than now was read: 1000 - 1010 gives
    // -10 and no timeout, where unsigned arithmetic would give a huge elapsed time.
    int64_t now = int64_t(nurlClock64);
    if (now - int64_t(g_lastKeepAliveMs) < 500)
        return 0;
    // A copy, because closing an endpoint may change the active list during the loop; the inUse
    // test skips entries released meanwhile.
    std::deque<ENDPOINT*> active = nurlActiveList();
    for (ENDPOINT* e : active) {
        if (!e->inUse)
            continue;
        if (e->state > NURL_STATE_CLOSED)
            NURL_FATAL("state <= 3", "t:%d endpoint in unknown state %d", e->index, int(e->state));
        if (e->state == NURL_STATE_OPEN) {
            if (!e->keepAlive)
                continue;
            if (now - int64_t(e->lastKeepAliveMs) >= e->impl->keepAliveIntervalMs) {
                // A failed send leaves the time alone, so the next round tries again instead of
                // waiting a full interval.
                if (nurlSendKeepAlive(e) >= 0)
                    e->lastKeepAliveMs = nurlClock64;
                nurlUpdateClock64();
                now = int64_t(nurlClock64);
            }
        }
        // Needs keepAlive, as a peer without keep-alives may rightly be silent, and a timeout of 0
        // means none. The limit itself is still allowed: with 30000 ms, an elapsed time of 30000
        // stays open and 30001 closes.
        if (e->inUse && e->keepAlive && e->timeoutMs != 0 && e->state != NURL_STATE_CLOSED &&
            now - int64_t(e->lastReceiveMs) > e->timeoutMs) {
            NURL_LOG(DMS_NOTICE, "t:%d endpoint timeout error, closed timeout:%d elapsed:%lldms", e->index,
                     e->timeoutMs, (long long)(now - int64_t(e->lastReceiveMs)));
            nurlCloseEndpoint(e);
            nurlUpdateClock64();
            now = int64_t(nurlClock64);
        }
    }
    g_lastKeepAliveMs = uint64_t(now);
    return 0;
}

// Empties all slots and the socket map, then adds the endpoints that are already active, so it can
// also run when some exist.
void nurlPollInit()
{
    NURL_LOG(DMS_INFO, "FD_SETSIZE = %u, sizeof(fd_set) = %zu, MAX_POLL_FD = %zu", 64u, size_t(520),
             size_t(kPollCapacity));
    for (PlatPollFd& fd : g_poll.slots)
        fd = PlatPollFd{-1, 0, 0};
    g_poll.m_size = g_poll.count = 0;
    g_socketToEndpoint.clear();
    for (ENDPOINT* e : nurlActiveList())
        nurlPollAdd(e);
}

// Puts the endpoint into the lowest free slot: with slots 0 and 2 taken it gets 1 and m_size stays
// 3, with 0 to 2 taken it gets 3 and m_size becomes 4. An endpoint that is closed or has no socket
// is passed over silently. It must not be in a slot already, as nothing here looks for an earlier
// one.
void nurlPollAdd(ENDPOINT* e)
{
    if (e->closed || e->socket < 0)
        return;
    uint32_t slot = 0;
    while (slot < g_poll.m_size && g_poll.slots[slot].socket >= 0)
        ++slot;
    if (slot == g_poll.m_size) {
        if (g_poll.m_size >= kPollCapacity)
            NURL_FATAL("pollData.m_size >= POLL_STRUCT::CAPACITY", "No space left in poll setup");
        ++g_poll.m_size;
    }
    ++g_poll.count;
    e->impl->pollSlot = slot;
    g_socketToEndpoint.set(e->socket, e);
    g_poll.slots[slot] = PlatPollFd{e->socket, eventsFor(e), 0};
}

void nurlPollAddLogged(ENDPOINT* e)
{
    if (e->closed || e->socket < 0) {
        NURL_LOG(DMS_ASSERT, "t:%d attempt to add an invalid endpoint to poll", e->index);
        return;
    }
    nurlPollAdd(e);
    NURL_LOG(DMS_DEBUG, "t:%d sock:%d adding endpoint state:%d slot:%lu count:%zu", e->index, int(e->socket),
             int(e->state), (unsigned long)e->impl->pollSlot, size_t(g_poll.count));
}

// Empties the endpoint's slot and forgets its socket. The map is searched by e->socket, so this
// has to run while the endpoint still holds its socket number. pollSlot 0xFFFFFFFF marks an
// endpoint that is in no slot, which keeps a second call from lowering count again.
void nurlPollRemove(ENDPOINT* e)
{
    g_socketToEndpoint.erase(e->socket);
    if (e->impl->pollSlot == 0xFFFFFFFFu) {
        NURL_LOG(DMS_DEBUG, "t:%d removing endpoint state:%d not in poll list", e->index, int(e->state));
        return;
    }
    if (e->impl->pollSlot < kPollCapacity)
        g_poll.slots[e->impl->pollSlot] = PlatPollFd{-1, 0, 0};
    e->impl->pollSlot = 0xFFFFFFFFu;
    --g_poll.count;
}

// Lays the slots out afresh from the active list, without holes. All pending events are lost with
// it, so it runs only when a pass is over or abandoned; the next poll reports sockets that are
// still ready.
void nurlPollRebuild()
{
    for (PlatPollFd& fd : g_poll.slots)
        fd = PlatPollFd{-1, 0, 0};
    g_poll.m_size = g_poll.count = 0;
    g_socketToEndpoint.clear();
    for (ENDPOINT* e : nurlActiveList()) {
        // Reset first, because nurlPollAdd skips closed endpoints, and those would otherwise keep
        // a slot number that now belongs to another.
        e->impl->pollSlot = 0xFFFFFFFFu;
        if (e->inUse)
            nurlPollAdd(e);
    }
}

// Returns a record with room for length packet bytes behind its head, from the pool when one of
// that size is free. A length of 300 needs 332 bytes and gets 512, list 2; a length of 4096 needs
// 4128, gets 4352 and bypasses the pool. A pooled record still holds the bytes of its last use.
// Throws std::bad_alloc when the heap refuses.
DATA_GRAM* nurlAllocDatagram(uint32_t length)
{
    uint32_t total = length + kHeadBytes;
    // The packet alone decides the rounding: 256-byte steps up to 4096 bytes of packet.
    uint32_t capacity = length <= 4096 ? (total + 255) & ~255u : (total + 4095) & ~4095u;
    DATA_GRAM* d = nullptr;
    if (capacity < 4096 && !g_pool[capacity / 256].empty()) {
        d = g_pool[capacity / 256].back();
        g_pool[capacity / 256].pop_back();
    } else {
        void* block = calloc(capacity, 1);
        if (!block)
            throw std::bad_alloc();
        d = static_cast<DATA_GRAM*>(block);
        // Set once and kept through reuse, as it tells nurlFreeDatagram which list the record
        // belongs to.
        d->capacity = capacity;
    }
    d->contents = reinterpret_cast<uint8_t*>(d) + kHeadBytes;
    d->length = length;
    d->source = NurlSockAddr{};
    return d;
}

// Gives a record back: below 4096 bytes it goes to the list of its size for reuse, otherwise to
// the heap. Null is ignored.
void nurlFreeDatagram(DATA_GRAM* d)
{
    if (!d)
        return;
    if (d->capacity < 4096)
        g_pool[d->capacity / 256].push_back(d);
    else
        free(d);
}

// Releases the idle records only. One still in use goes back to its list when it is freed later,
// since the lists themselves stay.
void nurlFreeDatagramPool()
{
    for (size_t c = 0; c < 4096 / 256; ++c) {
        for (DATA_GRAM* d : g_pool[c])
            free(d);
        g_pool[c].clear();
    }
}
