#pragma once
// Nurl::Packet: one packet being built, sent or queued (header layout in nurl_wire.h).
#include "nurl/nurl_wire.h"

#include <cstdint>

namespace Nurl {

class Packet {
public:
    // A packet for callback id (x in the low byte, y in the high byte): token Encrypted,
    // provisional size 8, tag 0, payload empty. 768 addresses (0, 3); 57549 (205, 224).
    explicit Packet(uint16_t callbackId);
    // The same, with only the first cleared bytes (header included) zeroed: for a sender that
    // never sends a byte beyond them, as zeroing the whole inline buffer costs more than a send.
    Packet(uint16_t callbackId, uint32_t cleared);
    // Copies size, bytes, destination and the written-bytes count of other.
    Packet(const Packet& other);
    Packet& operator=(const Packet&) = delete;
    ~Packet();

    uint8_t* m_data;
    uint32_t m_size;      // bytes in use, header included
    uint32_t m_capacity;  // bytes available at m_data
    uint32_t m_sent;      // bytes already written to the socket
    uint32_t m_address;   // datagram destination other than the peer, host order; 0 = none
    uint16_t m_port;
    bool m_stamped;       // the send path has written tag, clock and size (and maybe scrambled)
    uint8_t m_inline[InlineBytes];

    uint8_t packetToken() const { return wireToken(m_data); }
    uint32_t packetSizeBytes() const { return wireSize(m_data); }
    uint8_t tag() const { return m_data[Header::Tag]; }
    uint16_t clock() const { return uint16_t(m_data[Header::ClockLow] | (m_data[Header::ClockHigh] << 8)); }
    uint8_t callX() const { return m_data[Header::CallX]; }
    uint8_t callY() const { return m_data[Header::CallY]; }
    uint8_t* payload() { return m_data + Header::Payload; }
    void setToken(PacketToken token) { m_data[0] = uint8_t((m_data[0] & 0x0F) | (uint8_t(token) << 4)); }
};

} // namespace Nurl

// Makes room for a total of bytes. Throws std::invalid_argument "Illegal packet size" above
// 0xFFFFF bytes and std::bad_alloc when the heap refuses; the packet is unchanged then.
void nurlPacketReserve(Nurl::Packet* packet, uint32_t bytes);
// Appends count bytes to the end (reserving first; same exceptions).
void nurlPacketAppend(Nurl::Packet* packet, const void* source, uint32_t count);
// Sends a packet built directly on endpoint t. -22 when t names no endpoint in use, else the
// send path's result (bytes, or a negative error). The caller keeps the packet.
int nurlPacketSend(Nurl::Packet* packet, int t, uint8_t flags);
// Destroys a heap packet (null ignored).
void nurlPacketFree(Nurl::Packet* packet);
