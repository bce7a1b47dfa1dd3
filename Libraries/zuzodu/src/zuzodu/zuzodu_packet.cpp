/*
 * Reads and writes voice packet fields through one cursor that stays within the buffer's capacity.
 * The varint, float and big-endian routines all go through the single-byte calls, so they inherit
 * their bounds checks, while the block calls check the whole length up front. A caller can
 * therefore run a series of calls and test the outcome once at the end.
 */
#include "zuzodu/src/zuzodu/zuzodu_packet.h"

#include <cstring>

namespace zuzodu {

uint8_t VoicePacketStream::readByte()
{
    if (position_ < capacity_)
        return data_[position_++];
    ok_ = false;
    return 0;
}

void VoicePacketStream::writeByte(uint8_t byte)
{
    if (position_ < capacity_) {
        data_[position_++] = byte;
        return;
    }
    // The position stays at capacity, so the written size plus the overshoot is the size the
    // packet would have needed.
    ++overshoot_;
    ok_ = false;
}

void VoicePacketStream::writeVarint(uint64_t value)
{
    // A negative number whose complement fits 32 bits is sent as a prefix and that complement: -1
    // becomes the single byte 0xFC, -5 becomes 0xF8 0x04. A more negative one falls through to the
    // nine-byte form.
    if ((value & 0x8000000000000000ULL) && ~value < 0x100000000ULL) {
        value = ~value;
        if (value <= 3) {
            writeByte(uint8_t(0xFC | value));
            return;
        }
        writeByte(0xF8);
    }
    // The shortest form is chosen by 7, 14, 21 and 28 value bits; 300 (0x12C) gives 0x81 0x2C.
    if (value < 0x80) {
        writeByte(uint8_t(value));
    } else if (value < 0x4000) {
        writeByte(uint8_t(0x80 | (value >> 8)));
        writeByte(uint8_t(value));
    } else if (value < 0x200000) {
        writeByte(uint8_t(0xC0 | (value >> 16)));
        writeByte(uint8_t(value >> 8));
        writeByte(uint8_t(value));
    } else if (value < 0x10000000) {
        writeByte(uint8_t(0xE0 | (value >> 24)));
        writeByte(uint8_t(value >> 16));
        writeByte(uint8_t(value >> 8));
        writeByte(uint8_t(value));
    } else if (value < 0x100000000ULL) {
        writeByte(0xF0);
        for (int shift = 24; shift >= 0; shift -= 8)
            writeByte(uint8_t(value >> shift));
    } else {
        writeByte(0xF4);
        for (int shift = 56; shift >= 0; shift -= 8)
            writeByte(uint8_t(value >> shift));
    }
}

uint64_t VoicePacketStream::readBigEndian(int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | readByte();
    return value;
}

uint64_t VoicePacketStream::readVarint()
{
    const uint8_t first = readByte();
    if ((first & 0x80) == 0)
        return first & 0x7F;
    if ((first & 0xC0) == 0x80)
        return (uint64_t(first & 0x3F) << 8) | readByte();
    // The 0xF0 group must be handled before the tests below, since the last return takes whatever
    // is left as the three-byte form.
    if ((first & 0xF0) == 0xF0) {
        switch (first & 0xFC) {
        case 0xF0:
            return readBigEndian(4);
        case 0xF4:
            return readBigEndian(8);
        case 0xF8:
            // The negative prefix nests once: a chain of them (a tunnelled payload of 0xF8
            // bytes) would otherwise recurse once per byte.
            if (position_ < capacity_ && (data_[position_] & 0xFC) == 0xF8) {
                ++position_;
                ok_ = false;
                return 0;
            }
            // Undoes the writer's complement: 0xF8 0x04 reads 4 and returns ~4, which is -5 as a
            // signed value.
            return ~readVarint();
        default:
            return ~uint64_t(first & 0x03);
        }
    }
    if ((first & 0xF0) == 0xE0)
        return (uint64_t(first & 0x0F) << 24) | readBigEndian(3);
    return (uint64_t(first & 0x1F) << 16) | readBigEndian(2);
}

void VoicePacketStream::writeFloat(float value)
{
    // Copying the bits avoids aliasing trouble, and the shifts make the bytes little-endian on any
    // host.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8)
        writeByte(uint8_t(bits >> shift));
}

float VoicePacketStream::readFloat()
{
    uint32_t bits = 0;
    for (int shift = 0; shift < 32; shift += 8)
        bits |= uint32_t(readByte()) << shift;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void VoicePacketStream::appendBytes(const void* bytes, uint32_t length)
{
    const uint32_t left = remaining();
    if (length <= left) {
        if (length)
            std::memcpy(data_ + position_, bytes, length);
        position_ += length;
        return;
    }
    // A block that doesn't fit is not copied in part: the rest of the buffer is zeroed and counted
    // as used, and only the excess goes into the overshoot.
    if (left)
        std::memset(data_ + position_, 0, left);
    position_ = capacity_;
    overshoot_ += length - left;
    ok_ = false;
}

std::string VoicePacketStream::readBytes(uint32_t length)
{
    // A length past the end consumes nothing, so the position still points at the field that
    // failed.
    if (length > remaining()) {
        ok_ = false;
        return {};
    }
    std::string out(reinterpret_cast<const char*>(data_ + position_), length);
    position_ += length;
    return out;
}

bool VoicePacketStream::skip(uint32_t length)
{
    if (length > remaining()) {
        ok_ = false;
        return false;
    }
    position_ += length;
    return true;
}

} // namespace zuzodu
