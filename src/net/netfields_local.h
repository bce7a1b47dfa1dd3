#pragma once
// Field helpers of the wire records, shared inside the game-server client only.
//
// Each helper reads (mode 0) or writes (mode 1) at a->bitOffset and stores the new offset back;
// a negative offset makes every later call leave it unchanged, and end() returns it.
#include "nurl/nurl.h"
#include "nurl/nurl_pack.h"

#include <cstdint>
#include <cstring>
#include <string>

struct NetFields {
    int mode;
    ACTION_OBJECT* a;

    bool ok() const { return a->bitOffset >= 0; }
    void fail() { a->bitOffset = -NURL_EINVAL; }
    int32_t end() const { return a->bitOffset; }
    template <typename F>
    void step(F f)
    {
        if (a->bitOffset >= 0) {
            int32_t r = f(a->bitOffset);
            a->bitOffset = r < 0 ? -NURL_EINVAL : r;
        }
    }

    void u8(uint8_t& v, int bits) { step([&](int32_t o) { return nurlPackUInt8(mode, a->buffer, o, &v, bits); }); }
    void s8(int8_t& v, int bits) { step([&](int32_t o) { return nurlPackInt8(mode, a->buffer, o, &v, bits); }); }
    void u16(uint16_t& v, int bits) { step([&](int32_t o) { return nurlPackUInt16(mode, a->buffer, o, &v, bits); }); }
    void s16(int16_t& v, int bits = 0) { step([&](int32_t o) { return nurlPackInt16(mode, a->buffer, o, &v, bits); }); }
    void u32(uint32_t& v, int bits) { step([&](int32_t o) { return nurlPackUInt32(mode, a->buffer, o, &v, bits); }); }
    void s32(int32_t& v, int bits = 0) { step([&](int32_t o) { return nurlPackInt32(mode, a->buffer, o, &v, bits); }); }
    void u64(uint64_t& v, int bits = 0) { step([&](int32_t o) { return nurlPackUInt64(mode, a->buffer, o, &v, bits); }); }
    void s64(int64_t& v, int bits = 0) { step([&](int32_t o) { return nurlPackInt64(mode, a->buffer, o, &v, bits); }); }
    void word(uint32_t& v) { step([&](int32_t o) { return nurlPackWord32(mode, a->buffer, o, &v); }); }
    // A word as 32 raw bits through the action object's own stream forms (vehicle types).
    void raw32(uint32_t& v)
    {
        if (!ok())
            return;
        if (mode == 1)
            nurlStreamPack32(a, v);
        else
            nurlStreamUnpack32(a, &v);
        if (a->bitOffset < 0)
            fail();
    }
    void value(uint32_t& v) { u32(v, 0); }
    void unit(uint32_t& v) { u32(v, 16); }
    // A one-bit flag kept in a byte or a word.
    void flag(uint8_t& v) { u8(v, 1); }
    void flag(uint32_t& v) { u32(v, 1); }
    void clock(uint32_t& v) { step([&](int32_t o) { return nurlPackClockTime(mode, a->buffer, o, &v, 0); }); }
    void bytes(void* p, int count) { step([&](int32_t o) { return nurlPackBytes(mode, a->buffer, o, p, count); }); }
    void text(std::string& s, int maximum) { step([&](int32_t o) { return nurlPackString(mode, a->buffer, o, &s, maximum); }); }
    void ctext(char* s, int maximum) { step([&](int32_t o) { return nurlPackCString(mode, a->buffer, o, s, maximum); }); }
    void strat(NurlTaggedId& id) { step([&](int32_t o) { return nurlPackTaggedId(mode, a->buffer, o, &id); }); }
    void object(NurlObjectId& id) { step([&](int32_t o) { return nurlPackObjectId(mode, a->buffer, o, &id); }); }
    // A double as its 64 raw bits.
    void real(double& d)
    {
        uint64_t raw = 0;
        std::memcpy(&raw, &d, sizeof raw);
        u64(raw);
        if (mode == 0 && ok())
            std::memcpy(&d, &raw, sizeof raw);
    }
    // A record's own pack, skipped once the offset failed.
    template <typename R>
    void record(R& r)
    {
        if (ok())
            r.pack(mode, a);
    }
};

// Reads an MSB-first field of n (1..32) bits at offset from a payload of `bytes` bytes, as the
// packers do in mode 0 but without a call per field, for the long lists of the cell host. A
// field past the payload reads nothing and gives false; offset advances only on success.
inline bool netReadBits(const uint8_t* buffer, int64_t bytes, int32_t& offset, int n, uint32_t& out)
{
    const int64_t at = offset;
    if (at < 0 || n < 1 || n > 32 || at + n > bytes * 8)
        return false;
    const uint8_t* q = buffer + (at >> 3);
    const int s = int(at & 7);
    uint64_t w = 0;
    if ((at >> 3) + 8 <= bytes) {
        std::memcpy(&w, q, 8);
        w = __builtin_bswap64(w);
    } else {
        const int nb = (s + n + 7) >> 3;
        for (int i = 0; i < nb; ++i)
            w |= uint64_t(q[i]) << (56 - 8 * i);
    }
    out = uint32_t((w << s) >> (64 - n));
    offset = int32_t(at + n);
    return true;
}

// The same for a signed field, sign-extended from its n bits.
inline bool netReadSigned(const uint8_t* buffer, int64_t bytes, int32_t& offset, int n, int32_t& out)
{
    uint32_t v = 0;
    if (!netReadBits(buffer, bytes, offset, n, v))
        return false;
    out = n == 32 ? int32_t(v) : int32_t(v << (32 - n)) >> (32 - n);
    return true;
}

