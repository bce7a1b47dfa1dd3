#pragma once
// The transport's wire format: packet header, limits, control messages.
//
// Packet (all multi-byte fields big-endian unless noted):
//
//   byte 0      byte 1   byte 2   byte 3  byte 4  byte 5  byte 6  byte 7  byte 8 ...
//   +----+----+--------+--------+-------+-------+-------+-------+-------+---------
//   |tok |size (20 bits)        |  tag  | clock (LE)    | cb x  | cb y  | payload
//   +----+----+--------+--------+-------+-------+-------+-------+-------+---------
//
//   tok   9 scrambled-capable (Encrypted), 6 plain (Unencrypted)
//   size  bytes after byte 2, i.e. total length - 3; at least 5 for a whole header
//   tag   per-connection sequence byte: 1, 2, ... 255, 0, 1 ...
//   clock low 16 bits of the sender's millisecond clock, low byte first; not interpreted
//
// Bytes 0..2 are never scrambled, so a stream can be framed without the keys.
#include <cstddef>
#include <cstdint>

namespace Nurl {

enum class PacketToken : uint8_t { Unencrypted = 6, Encrypted = 9 };

constexpr size_t HeaderBytes = 8;
constexpr size_t PrefixBytes = 3;                 // token and size
constexpr size_t InlineBytes = 4096;              // packet bytes held without the heap
constexpr uint32_t MaxPacketBytes = 0xFFFFF;      // largest buffer a packet may grow to
constexpr uint32_t MaxSizeField = 0xFFFFF;        // largest value of the 20-bit size
constexpr uint32_t MinSizeField = HeaderBytes - PrefixBytes;
constexpr int MaxPacket = 1500;                   // most payload bytes one send packer may write
constexpr int MaxConnections = 28;

namespace Header {
constexpr size_t TokenSize = 0;  // high nibble token, low nibble size bits 19..16
constexpr size_t SizeMid = 1;
constexpr size_t SizeLow = 2;
constexpr size_t Tag = 3;
constexpr size_t ClockLow = 4;
constexpr size_t ClockHigh = 5;
constexpr size_t CallX = 6;
constexpr size_t CallY = 7;
constexpr size_t Payload = 8;
static_assert(Payload == HeaderBytes, "payload starts right after the header");
static_assert(Tag == PrefixBytes, "scrambling starts at the tag");
} // namespace Header

namespace Module {
constexpr uint8_t CallbackX = 0; // class of the transport's own control messages
}
// Classes 0..14 belong to the transport, 15..255 to applications.
constexpr uint8_t LastSystemClass = 14;
// Class only privileged endpoints may receive.
constexpr uint8_t PrivilegedClass = 166;

// Control messages, class 0.
namespace Control {
constexpr uint8_t ErrorNotice = 3;    // code s32
constexpr uint8_t Syn = 5;            // version 16, time-out 24, random 32, key 64
constexpr uint8_t Sak = 6;            // same fields
constexpr uint8_t Saa = 7;            // same fields
constexpr uint8_t KeepAlive = 10;     // random 8
constexpr uint8_t KeepAliveReply = 11;// random 8
constexpr uint8_t Indication = 22;    // route 8, address 32, check 32, port 16, token 32, reserved 64
constexpr int HandshakeBits = 16 + 24 + 32 + 64;
constexpr int IndicationBits = 8 + 32 + 32 + 16 + 32 + 64;
static_assert(IndicationBits == 23 * 8, "the indication carries 23 bytes of fields");
} // namespace Control

// Protocol versions offered in the handshake; above VersionPlain the packets are scrambled.
constexpr uint16_t VersionScrambled = 0x0201;
constexpr uint16_t VersionPlain = 0x0200;

inline uint8_t wireToken(const uint8_t* p) { return uint8_t(p[0] >> 4); }
inline uint32_t wireSize(const uint8_t* p) { return (uint32_t(p[0] & 0x0F) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
inline void wireSetSize(uint8_t* p, uint32_t size)
{
    p[0] = uint8_t((p[0] & 0xF0) | ((size >> 16) & 0x0F));
    p[1] = uint8_t(size >> 8);
    p[2] = uint8_t(size);
}
inline bool wireTokenValid(uint8_t token)
{
    return token == uint8_t(PacketToken::Encrypted) || token == uint8_t(PacketToken::Unencrypted);
}

} // namespace Nurl
