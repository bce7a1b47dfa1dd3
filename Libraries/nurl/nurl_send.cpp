// Send path: pack, stamp, scramble and write a packet, queueing what the socket won't take.
#include "nurl/nurl.h"

#include "nurl/backchannel.h"
#include "nurl/nurl_local.h"
#include "platform/plat_socket.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Payload bits a send packer may reach: fewer than Nurl::MaxPacket bytes' worth.
constexpr int64_t kPackLimitBits = int64_t(Nurl::MaxPacket) * 8 - 1;

bool isOpeningPacket(uint8_t x, uint8_t y) { return x == Nurl::Module::CallbackX && y == Nurl::Control::Syn; }

void completeHeader(Nurl::Packet* p)
{
    if (p->m_stamped && p->packetToken() != uint8_t(Nurl::PacketToken::Unencrypted))
        NURL_FATAL("header().m_tag != 0 && header().packetToken() != Nurl::PacketToken::Unencrypted",
                   "tried to re-send a Nurl::Packet");
    nurlUpdateClock64();
    p->m_data[Nurl::Header::ClockLow] = uint8_t(nurlClock64);
    p->m_data[Nurl::Header::ClockHigh] = uint8_t(nurlClock64 >> 8);
    uint32_t payloadBytes = p->m_size - uint32_t(Nurl::PrefixBytes);
    Nurl::wireSetSize(p->m_data, payloadBytes);
    if (p->packetSizeBytes() != payloadBytes)
        NURL_FATAL("header().packetSizeBytes() != payloadBytes", "Nurl has developed a reality distortion field");
    p->m_sent = 0;
}

bool isDatagram(const ENDPOINT* e) { return e->protocol == PROTOCOL_UDP || e->protocol == PROTOCOL_UDB; }

// A refused write (no room in the kernel's buffers) is no error: 0 bytes went.
int64_t noRoomOrError(ENDPOINT* e, int64_t n, size_t count, uint32_t address, uint16_t port)
{
    if (n == -PLAT_SOCK_EWOULDBLOCK || n == -PLAT_SOCK_EAGAIN) {
        NURL_LOG(DMS_DEBUG, "::sendto returned code %d, probably no space in kernel bufs", int(-n));
        return 0;
    }
    if (n < 0)
        NURL_LOG(DMS_WARNING, "t:%d sock:%d error on send %zu bytes to %s:%u, err:%d", e->index, int(e->socket), count,
                 nurlFormatAddress(address), unsigned(port), int(-n));
    return n;
}

int64_t socketSend(ENDPOINT* e, const uint8_t* bytes, size_t count, uint32_t address, uint16_t port)
{
    uint32_t toAddress = 0;
    uint16_t toPort = 0;
    if (isDatagram(e)) {
        toAddress = e->destinationAddress.address;
        toPort = e->destinationAddress.port;
        if (address != 0) {
            toAddress = address;
            toPort = port ? port : 6666;
        }
    }
    int64_t n;
    do
        n = platSocketSendTo(e->socket, bytes, count, toAddress, toPort);
    while (n == -PLAT_SOCK_EINTR);
    return noRoomOrError(e, n, count, address, port);
}

constexpr size_t kGatherPackets = 1024;
constexpr size_t kGatherBytes = 262144;

// The queued rest of a stream, as much as one call takes, gathered in one write.
int64_t socketSendQueued(ENDPOINT* e, NurlSendQueue& queue, size_t* asked)
{
    PlatIoVec parts[PLAT_IOVEC_MAX];
    size_t count = 0;
    *asked = 0;
    // Packets side by side in a block make one piece. One call asks for no more than any socket
    // buffer here takes, so a long queue is not walked whole on every writable event.
    for (size_t i = 0; i < queue.size() && i < kGatherPackets && *asked < kGatherBytes; ++i) {
        NurlQueuedSend& q = queue[i];
        uint8_t* from = q.bytes + q.sent;
        size_t bytes = q.size - q.sent;
        if (count > 0 && static_cast<uint8_t*>(parts[count - 1].data) + parts[count - 1].count == from) {
            parts[count - 1].count += bytes;
        } else {
            if (count == PLAT_IOVEC_MAX)
                break;
            parts[count++] = PlatIoVec{from, bytes};
        }
        *asked += bytes;
    }
    int64_t n;
    do
        n = platSocketSendVector(e->socket, parts, count);
    while (n == -PLAT_SOCK_EINTR);
    return noRoomOrError(e, n, *asked, 0, 0);
}

int writePacket(ENDPOINT* e, Nurl::Packet* p, uint8_t route)
{
    if (route == 0 && nurlBackChannelOffer(e, p))
        return int(p->m_size);
    ENDPOINTImpl* impl = e->impl;
    impl->txSequence = uint8_t(impl->txSequence + 1);
    p->m_data[Nurl::Header::Tag] = impl->txSequence;
    if (p->packetToken() != uint8_t(Nurl::PacketToken::Unencrypted) && impl->activeVersion > Nurl::VersionPlain)
        nurlScramble(&impl->localKey, p->m_data + Nurl::Header::Tag, p->m_size - uint32_t(Nurl::PrefixBytes));
    p->m_stamped = true;
    // Nothing goes directly while older bytes wait, so packets leave in order.
    if (impl->sendQueue.empty()) {
        int64_t n = socketSend(e, p->m_data, p->m_size, p->m_address, p->m_port);
        if (n < 0)
            return int(n);
        if (uint64_t(n) > p->m_size)
            NURL_FATAL("static_cast<UINT32>(result) > packetBytes", "Sent %zd bytes but only tried to send %u bytes!",
                       ssize_t(n), p->m_size);
        p->m_sent += uint32_t(n);
        if (p->m_sent < p->m_size)
            impl->sendQueue.blocked = true; // a short write: the socket is full
    }
    if (p->m_sent < p->m_size) {
        impl->sendQueue.push(p->m_data + p->m_sent, p->m_size - p->m_sent, p->m_address, p->m_port);
        int rc = nurlFlushSendQueue(e);
        if (rc < 0)
            return rc;
    }
    return int(p->m_size);
}

} // namespace

void NurlSendQueue::push(const uint8_t* bytes, uint32_t count, uint32_t address, uint16_t port)
{
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < count) {
        Block b{};
        if (count <= BlockBytes && m_spare.bytes) {
            b = m_spare;
            m_spare = Block{};
        } else {
            b.capacity = count <= BlockBytes ? BlockBytes : count;
            b.bytes = static_cast<uint8_t*>(malloc(b.capacity));
            if (!b.bytes)
                throw std::bad_alloc();
        }
        b.used = b.packets = 0;
        try {
            m_blocks.push_back(b);
        } catch (...) {
            release(b);
            throw;
        }
    }
    Block& tail = m_blocks.back();
    uint8_t* copy = tail.bytes + tail.used;
    try {
        m_items.push_back(NurlQueuedSend{copy, count, 0, address, port});
    } catch (...) {
        // popFront counts packets block by block: no block may stay empty behind the front.
        if (tail.packets == 0) {
            release(tail);
            m_blocks.pop_back();
        }
        throw;
    }
    if (count)
        memcpy(copy, bytes, count);
    tail.used += count;
    ++tail.packets;
}

void NurlSendQueue::release(Block b)
{
    if (b.capacity == BlockBytes && !m_spare.bytes)
        m_spare = b;
    else
        free(b.bytes);
}

void NurlSendQueue::popFront()
{
    m_items.pop_front();
    // Packets fill the blocks in order: the front packet lies in the front block.
    if (--m_blocks.front().packets == 0) {
        release(m_blocks.front());
        m_blocks.pop_front();
    }
    if (m_items.empty()) {
        for (const Block& b : m_blocks)
            release(b);
        m_blocks.clear();
        blocked = false;
    }
}

void NurlSendQueue::clear()
{
    m_items.clear();
    for (const Block& b : m_blocks)
        free(b.bytes);
    m_blocks.clear();
    free(m_spare.bytes);
    m_spare = Block{};
    blocked = false;
}

int nurlFlushSendQueue(ENDPOINT* e)
{
    ENDPOINTImpl* impl = e->impl;
    NurlSendQueue& queue = impl->sendQueue;
    while (e->inUse && !e->closed && !queue.empty() && !queue.blocked) {
        if (isDatagram(e)) {
            // Datagrams keep their boundaries: one write each.
            NurlQueuedSend& q = queue[0];
            size_t remaining = q.size - q.sent;
            int64_t n = socketSend(e, q.bytes + q.sent, remaining, q.address, q.port);
            if (n < 0)
                return int(n);
            if (size_t(n) > remaining)
                NURL_FATAL("static_cast<size_t>(result) > remainingBytes", "Sent %zd bytes but only tried to send %zu bytes!",
                           ssize_t(n), remaining);
            q.sent += uint32_t(n);
            if (q.sent < q.size) {
                queue.blocked = true;
                break;
            }
            queue.popFront();
            continue;
        }
        size_t remaining = 0;
        int64_t n = socketSendQueued(e, queue, &remaining);
        if (n < 0)
            return int(n);
        if (size_t(n) > remaining)
            NURL_FATAL("static_cast<size_t>(result) > remainingBytes", "Sent %zd bytes but only tried to send %zu bytes!",
                       ssize_t(n), remaining);
        size_t written = size_t(n);
        while (written > 0) {
            NurlQueuedSend& q = queue[0];
            size_t part = q.size - q.sent;
            if (written < part) {
                q.sent += uint32_t(written);
                break;
            }
            written -= part;
            queue.popFront();
        }
        if (size_t(n) < remaining) {
            queue.blocked = true;
            break;
        }
    }
    return 0;
}

int nurlSendCallback(ENDPOINT* e, NURL_CALLBACK* cb, void* userData, uint8_t route)
{
    if (e->state == NURL_STATE_CLOSED) {
        NURL_LOG(DMS_ASSERT, "t:%d sock:%d endpoint not open, state:%d callback x:%d(%s) y:%d(%s)", e->index,
                 int(e->socket), int(e->state), cb->x, cb->xName.c_str(), cb->y, cb->yName.c_str());
        return -ENURL_CB_CONN_DEAD;
    }
    NURL_LOG(DMS_DEBUG, "t:%d sending callback x:%d(%s) y:%d(%s)", e->index, cb->x, cb->xName.c_str(), cb->y,
             cb->yName.c_str());
    if (!cb->sendPacker) {
        NURL_LOG(DMS_ASSERT, "no action for callback x:%d(%s) y:%d(%s)", cb->x, cb->xName.c_str(), cb->y,
                 cb->yName.c_str());
        return -ENURL_CB_SEND_NULL;
    }
    // The packer's region ends below MaxPacket bytes and a larger result is fatal: no byte past
    // them is ever sent, so only they need zeroing.
    static_assert(Nurl::MaxPacket + Nurl::HeaderBytes <= Nurl::InlineBytes, "a packed packet fits inline");
    Nurl::Packet packet(uint16_t(cb->x | (cb->y << 8)), uint32_t(Nurl::MaxPacket + Nurl::HeaderBytes));
    ACTION_OBJECT a{};
    a.t = e->index;
    a.callback = cb;
    a.userData = userData;
    a.buffer = packet.payload();
    a.bitOffset = 0;
    a.size = -1;
    a.endpoint = e;
    NurlCallbackFn packer = cb->sendPacker;
    int bits;
    {
        NurlBitRegion bound(a.buffer, kPackLimitBits);
        bits = packer(&a);
    }
    if (bits >= Nurl::MaxPacket * 8)
        NURL_FATAL("packedSizeBits >= Nurl::MaxPacket * 8",
                   "Data was too big for packet, it's just luck that you didn't crash already!");
    if (bits < 0) {
        NURL_LOG(DMS_ASSERT, "t:%d cb:x:%d(%s) y:%d(%s) pack failed:%d", e->index, cb->x, cb->xName.c_str(), cb->y,
                 cb->yName.c_str(), bits);
        return bits;
    }
    packet.m_size = uint32_t(Nurl::HeaderBytes) + uint32_t((bits + 7) / 8);
    int rc;
    if (e->state == NURL_STATE_LISTENING) {
        NURL_LOG(DMS_ASSERT, "t:%d tried to send to non-open endpoint [st:%d]", e->index, int(e->state));
        rc = -NURL_ENOTCONN;
    } else {
        completeHeader(&packet);
        rc = writePacket(e, &packet, route);
        if (rc < 0) {
            NURL_LOG(DMS_WARNING, "t:%d sock:%d err:%d send failed ", e->index, int(e->socket), -rc);
            if (!isOpeningPacket(cb->x, cb->y))
                nurlCloseEndpoint(e);
        }
    }
    if (rc < 0) {
        NURL_LOG(DMS_WARNING, "t:%d callback x:%d(%s) y:%d(%s) send failed:%d", e->index, cb->x, cb->xName.c_str(),
                 cb->y, cb->yName.c_str(), rc);
        return rc;
    }
    return bits;
}

int nurlSendPacket(Nurl::Packet* p, ENDPOINT* e, uint8_t route)
{
    if (e->state == NURL_STATE_LISTENING || e->state == NURL_STATE_CLOSED) {
        NURL_LOG(DMS_ASSERT, "t:%d tried to send to non-open endpoint [st:%d]", e->index, int(e->state));
        return -NURL_ENOTCONN;
    }
    // Read before the send may scramble them in place.
    uint8_t x = p->callX();
    uint8_t y = p->callY();
    completeHeader(p);
    int rc = writePacket(e, p, route);
    if (rc < 0) {
        NURL_LOG(DMS_WARNING, "t:%d sock:%d err:%d send failed ", e->index, int(e->socket), -rc);
        if (!isOpeningPacket(x, y))
            nurlCloseEndpoint(e);
    }
    return rc;
}

int nurlEndpointSend(ENDPOINT* e, NURL_CALLBACK* cb, void* userData, uint8_t route)
{
    if (!cb) {
        NURL_LOG(DMS_ASSERT, "nurlSend called with null callback");
        return -NURL_EINVAL;
    }
    if (!e || !e->inUse)
        return -NURL_EINVAL;
    return nurlSendCallback(e, cb, userData, route);
}

namespace {
// The argument checks of the send entries by index; null after logging what is wrong.
ENDPOINT* sendTarget(int t, NURL_CALLBACK* cb, const char* nullCallbackText, const char* kind)
{
    if (!cb) {
        NURL_LOG(DMS_ASSERT, "%s", nullCallbackText);
        return nullptr;
    }
    if (t < 0) {
        NURL_LOG(DMS_WARNING, "t:%d illegal index", t);
        return nullptr;
    }
    // One line for a free or unknown index: this one.
    ENDPOINT* e = nurlTableEntry(t);
    if (e && !e->inUse)
        e = nullptr;
    if (!e)
        NURL_LOG(DMS_ASSERT, "t:%d x:%d(%s) y:%d(%s) invalid endpoint in %s callback", t, cb->x, cb->xName.c_str(),
                 cb->y, cb->yName.c_str(), kind);
    return e;
}
} // namespace

int nurlSend(int t, NURL_CALLBACK* cb, void* userData, uint8_t route)
{
    ENDPOINT* e = sendTarget(t, cb, "nurlSend called with null callback", "send");
    if (!e)
        return -NURL_EINVAL;
    return nurlSendCallback(e, cb, userData, route);
}

int nurlSendTo(int t, uint32_t address, uint16_t port, NURL_CALLBACK* cb, void* userData)
{
    ENDPOINT* e = sendTarget(t, cb, "illegal callback", "send-to");
    if (!e)
        return -NURL_EINVAL;
    const uint32_t local = e->localAddress.address;
    uint32_t to = address;
    if ((to & 0xFFFFFF00u) == 0)
        to |= local & 0xFFFFFF00u;
    if ((to & 0xFFu) == 0)
        to |= local & 0xFFu;
    NurlSockAddr saved = e->destinationAddress;
    e->destinationAddress.address = to;
    e->destinationAddress.port = port ? port : e->localAddress.port;
    int rc = nurlSendCallback(e, cb, userData, NURL_ROUTE_SOCKET);
    // The packer or a failed write may have recycled the entry; restore only our own.
    if (e->inUse)
        e->destinationAddress = saved;
    return rc;
}
