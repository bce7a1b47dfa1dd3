/*
 * Builds packets in a buffer that starts inside the object and moves to the heap once the bytes
 * outgrow it. The constructors write a header with an empty payload, appending goes through the
 * reserve step, which may replace m_data, and the destructor frees m_data only when it has left
 * m_inline. Sending looks up the endpoint by index and leaves the packet with the caller.
 */
#include "nurl/nurl_packet.h"

#include "nurl/dms.h"
#include "nurl/nurl.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {
// Through a pointer, so that glibc's vector memset runs: for the bounded sizes here the compiler
// would inline a string store that costs twice as much.
void* (*volatile g_zero)(void*, int, size_t) = memset;
} // namespace

namespace Nurl {

Packet::Packet(uint16_t callbackId) : Packet(callbackId, uint32_t(sizeof m_inline)) {}

Packet::Packet(uint16_t callbackId, uint32_t cleared)
    : m_data(m_inline), m_size(HeaderBytes), m_capacity(InlineBytes), m_sent(0), m_address(0), m_port(0),
      m_stamped(false)
{
    // The whole header is cleared even for a smaller request, since the tag and clock bytes are
    // not set below.
    if (cleared < HeaderBytes)
        cleared = HeaderBytes;
    g_zero(m_inline, 0, cleared < sizeof m_inline ? cleared : sizeof m_inline);
    m_inline[Header::TokenSize] = uint8_t(uint8_t(PacketToken::Encrypted) << 4);
    m_inline[Header::SizeMid] = 0;
    m_inline[Header::SizeLow] = HeaderBytes;
    m_inline[Header::CallX] = uint8_t(callbackId & 0xFF);
    m_inline[Header::CallY] = uint8_t(callbackId >> 8);
}

Packet::Packet(const Packet& other)
    : m_data(m_inline), m_size(HeaderBytes), m_capacity(InlineBytes), m_sent(0), m_address(other.m_address),
      m_port(other.m_port), m_stamped(other.m_stamped)
{
    memset(m_inline, 0, sizeof m_inline);
    // m_size is still HeaderBytes here: moving to the heap copies m_size bytes out of m_inline, so
    // the larger size may be set only after the reserve.
    nurlPacketReserve(this, other.m_size);
    memcpy(m_data, other.m_data, other.m_size);
    m_size = other.m_size;
    // A queued copy must not write again what the socket already took.
    m_sent = other.m_sent;
}

Packet::~Packet()
{
    if (!m_data)
        dmsFatal(__FILE__, __LINE__, -1, "m_data==nullptr", "Failed %s", "m_data==nullptr");
    if (m_data != m_inline)
        free(m_data);
}

} // namespace Nurl

void nurlPacketReserve(Nurl::Packet* p, uint32_t bytes)
{
    if (bytes > Nurl::MaxPacketBytes)
        throw std::invalid_argument("Illegal packet size");
    if (p->m_capacity >= bytes)
        return;
    uint32_t capacity = bytes <= Nurl::InlineBytes ? (bytes + 255) & ~255u : (bytes + 4095) & ~4095u;
    // Rounding can pass the limit: 1048575 goes up to 1048576 and is cut back to 1048575.
    if (capacity > Nurl::MaxPacketBytes)
        capacity = Nurl::MaxPacketBytes;
    if (p->m_data == p->m_inline) {
        auto* block = static_cast<uint8_t*>(calloc(capacity, 1));
        if (!block)
            throw std::bad_alloc();
        memcpy(block, p->m_data, p->m_size);
        p->m_data = block;
    } else {
        auto* block = static_cast<uint8_t*>(realloc(p->m_data, capacity));
        if (!block)
            throw std::bad_alloc(); // the old block and capacity stay
        p->m_data = block;
    }
    p->m_capacity = capacity;
}

void nurlPacketAppend(Nurl::Packet* p, const void* source, uint32_t count)
{
    // Compared by subtraction because m_size + count could wrap around in 32 bits.
    if (count > Nurl::MaxPacketBytes - p->m_size)
        throw std::invalid_argument("Illegal packet size");
    nurlPacketReserve(p, p->m_size + count);
    // memcpy must not be given a null source, even for 0 bytes.
    if (count)
        memcpy(p->m_data + p->m_size, source, count);
    p->m_size += count;
}

int nurlPacketSend(Nurl::Packet* packet, int t, uint8_t flags)
{
    ENDPOINT* e = nurlEndpointByIndex(t);
    if (!e || !packet)
        return -NURL_EINVAL;
    return nurlSendPacket(packet, e, flags);
}

void nurlPacketFree(Nurl::Packet* packet) { delete packet; }
