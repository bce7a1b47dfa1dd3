#pragma once
// Voice packets and the protocol's variable-length integers.
//
//   byte 0            header: bits 7-5 packet type, bits 4-0 target
//   [varint]          session of the speaker (only in packets the server relays)
//   varint            sequence: number of the packet's first 10 ms frame
//   varint            Opus size word: bits 0-12 length n, bit 13 last packet of a transmission
//   n bytes           the Opus packet
//   [3 x f32 LE]      position x, y, z, when bytes remain
//
// Older codecs (types 0, 2, 3) carry a chain of frames in place of the size word: a byte whose
// low 7 bits give the frame's length and whose bit 7 says another follows; a 0 byte ends it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zuzodu {

namespace packet {
constexpr unsigned kTypeShift = 5;
constexpr uint8_t kTargetMask = 0x1F;

enum Type : uint8_t {
    kTypeCeltAlpha = 0,
    kTypePing = 1,
    kTypeSpeex = 2,
    kTypeCeltBeta = 3,
    kTypeOpus = 4,
};

constexpr uint8_t kTargetNormal = 0;
constexpr uint8_t kTargetWhisper = 1; // the voice target registered for whispering into a channel
constexpr uint8_t kTargetWhisperToMe = 2; // received: spoken to this user alone
constexpr uint8_t kTargetServerLoopback = 31;

constexpr uint16_t kOpusLengthMask = 0x1FFF;
constexpr uint16_t kOpusTerminator = 0x2000;
constexpr uint8_t kFrameMore = 0x80;   // chain frame header: another frame follows
constexpr uint8_t kFrameLength = 0x7F; // chain frame header: frame length

constexpr size_t kBufferSize = 1024;
constexpr size_t kPositionBytes = 12;

constexpr uint8_t header(uint8_t type, uint8_t target) { return uint8_t((type << kTypeShift) | (target & kTargetMask)); }
constexpr uint8_t typeOf(uint8_t header) { return uint8_t(header >> kTypeShift); }
constexpr uint8_t targetOf(uint8_t header) { return uint8_t(header & kTargetMask); }
} // namespace packet

// A cursor over a caller's buffer, for reading or writing. Running past the end never fails
// loudly: reads give zeros, writes count the bytes they drop, and `ok` goes false for good.
class VoicePacketStream {
public:
    VoicePacketStream(uint8_t* data, uint32_t capacity) : data_(data), capacity_(capacity) {}
    // Reading only; the stream never writes through a read-only buffer's pointer.
    VoicePacketStream(const uint8_t* data, uint32_t capacity)
        : data_(const_cast<uint8_t*>(data)), capacity_(capacity) {}

    bool ok() const { return ok_; }
    uint32_t size() const { return position_; }
    uint32_t capacity() const { return capacity_; }
    uint32_t remaining() const { return capacity_ - position_; }
    uint32_t overshoot() const { return overshoot_; }
    const uint8_t* current() const { return data_ + position_; }

    uint8_t readByte();
    void writeByte(uint8_t byte);

    void writeVarint(uint64_t value);
    uint64_t readVarint();
    void writeFloat(float value);
    float readFloat();
    void appendBytes(const void* bytes, uint32_t length);
    std::string readBytes(uint32_t length);
    // Moves past n bytes, as readBytes does, without copying them.
    bool skip(uint32_t length);

private:
    uint64_t readBigEndian(int bytes);

    uint8_t* data_;
    uint32_t capacity_;
    uint32_t position_ = 0;
    uint32_t overshoot_ = 0;
    bool ok_ = true;
};

} // namespace zuzodu
