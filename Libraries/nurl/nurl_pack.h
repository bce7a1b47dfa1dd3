#pragma once
// Bit packers: one operation per kind of field, each serving both directions.
//
// mode 1 packs the variable into the buffer, mode 0 unpacks it. Bit offset 0 is the most
// significant bit of the first byte and every field goes most significant bit first, so
// multi-byte values are big-endian. Each returns the offset after its field, or -22 for an
// invalid argument (negative offset, null pointer, a field past the end of the bounded
// region) and -42 for an overlong received text. A negative offset passed in comes back as
// -22 without touching anything, so a chain of calls ends negative after its first failure.
//
// Bounds: inside a NurlBitRegion (the transport opens one around every send packer, over
// the packet's room, and every receiver, over the received payload) no field may pass the
// region's end. Outside any region the caller answers for the buffer's size. Bits after a
// written field up to the end of its last byte become 0; bytes past it are never touched.
#include <cstdint>
#include <string>

#include "nurl/nurl_pack_inline.h"

struct ACTION_OBJECT;

// Bounds the packers for buffers that start inside [base, base + limitBits / 8) while it
// lives. Regions nest (a receiver may send); the newest one containing the buffer applies.
class NurlBitRegion {
public:
    NurlBitRegion(const uint8_t* base, int64_t limitBits);
    ~NurlBitRegion();
    NurlBitRegion(const NurlBitRegion&) = delete;
    NurlBitRegion& operator=(const NurlBitRegion&) = delete;
};

// Integer kinds: bits outside 1..width (0 included) mean the full width.
inline int32_t nurlPackUInt8(int mode, uint8_t* buffer, int32_t offset, uint8_t* value, int bits)
{
    return NurlPackInline::packInteger(mode, buffer, offset, value, bits);
}
inline int32_t nurlPackInt8(int mode, uint8_t* buffer, int32_t offset, int8_t* value, int bits)
{
    return NurlPackInline::packInteger(mode, buffer, offset, value, bits);
}
inline int32_t nurlPackUInt16(int mode, uint8_t* buffer, int32_t offset, uint16_t* value, int bits)
{
    return NurlPackInline::packInteger(mode, buffer, offset, value, bits);
}
inline int32_t nurlPackInt16(int mode, uint8_t* buffer, int32_t offset, int16_t* value, int bits)
{
    return NurlPackInline::packInteger(mode, buffer, offset, value, bits);
}
inline int32_t nurlPackUInt32(int mode, uint8_t* buffer, int32_t offset, uint32_t* value, int bits)
{
    return NurlPackInline::packInteger(mode, buffer, offset, value, bits);
}
inline int32_t nurlPackInt32(int mode, uint8_t* buffer, int32_t offset, int32_t* value, int bits)
{
    return NurlPackInline::packInteger(mode, buffer, offset, value, bits);
}
// The part above 32 bits goes first, then the low 32 bits.
inline int32_t nurlPackUInt64(int mode, uint8_t* buffer, int32_t offset, uint64_t* value, int bits)
{
    return NurlPackInline::packInteger(mode, buffer, offset, value, bits);
}
inline int32_t nurlPackInt64(int mode, uint8_t* buffer, int32_t offset, int64_t* value, int bits)
{
    return NurlPackInline::packInteger(mode, buffer, offset, value, bits);
}
inline int32_t nurlPackWord32(int mode, uint8_t* buffer, int32_t offset, uint32_t* word)
{
    return NurlPackInline::packInteger(mode, buffer, offset, word, 32);
}
int32_t nurlPackFloat32(int mode, uint8_t* buffer, int32_t offset, float* value);
// Unix seconds relative to nurlClockSeconds: t - now + 1 when t >= now, else 0.
int32_t nurlPackClockTime(int mode, uint8_t* buffer, int32_t offset, uint32_t* seconds, int bits);
// A nurlClock64 instant as signed 20 ms ticks from now. Width 0: a 1-bit flag, then 23 bits
// (flag 1) or 39 bits (flag 0); any other width: that many bits, no flag.
int32_t nurlPackTimeMs(uint8_t* buffer, int32_t offset, uint64_t instantMs, int width);
int32_t nurlUnpackTimeMs(uint8_t* buffer, int32_t offset, uint64_t* instantMs, int width);
// count whole bytes at any offset, in memory order.
int32_t nurlPackBytes(int mode, uint8_t* buffer, int32_t offset, void* bytes, int count);
// A length field (8 bits for a maximum of 1..255, 16 for 256..65535, else 32) and the bytes.
// Packing cuts the text to the maximum; unpacking empties the target first and refuses a
// length above the maximum (-42) or past the region (-22) before allocating anything.
int32_t nurlPackString(int mode, uint8_t* buffer, int32_t offset, std::string* text, int maximum);
// The same for a zero-terminated text in a caller buffer of maximum + 1 bytes; an overlong
// received length gives -22.
int32_t nurlPackCString(int mode, uint8_t* buffer, int32_t offset, char* text, int maximum);

// Tag 16; A and B (signed 16 each) only when the tag is not 0. Unpacking clears the spare,
// and A and B when the tag is 0.
struct NurlTaggedId {
    int16_t a = 0;
    int16_t b = 0;
    uint16_t tag = 0;
    uint16_t spare = 0;
};
// id 32, the tagged id, second value 32.
struct NurlObjectId {
    NurlTaggedId tagged;
    uint32_t id = 0;
    uint32_t second = 0;
};
int32_t nurlPackTaggedId(int mode, uint8_t* buffer, int32_t offset, NurlTaggedId* id);
int32_t nurlPackObjectId(int mode, uint8_t* buffer, int32_t offset, NurlObjectId* id);

// Stream forms: the same on an ACTION_OBJECT's buffer and bit offset, storing the result
// back into it and returning it.
int32_t nurlStreamPack32(ACTION_OBJECT* a, uint32_t word);
int32_t nurlStreamUnpack32(ACTION_OBJECT* a, uint32_t* word);
int32_t nurlPackClockTime(ACTION_OBJECT* a, int mode, uint32_t* seconds, int bits);
int32_t nurlPackTimeMs(ACTION_OBJECT* a, uint64_t instantMs, int width);
int32_t nurlUnpackTimeMs(ACTION_OBJECT* a, uint64_t* instantMs, int width);
