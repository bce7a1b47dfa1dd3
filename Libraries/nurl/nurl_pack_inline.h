#pragma once
// The packers' usual case, inline: a field that fits the open region (or any field when none
// is open) moves with a few word operations; anything else goes through the checked forms.
// Included by nurl_pack.h only.
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace NurlPackInline {

struct Region {
    uintptr_t base;
    int64_t limitBits;
};
constexpr int MaxRegions = 32;
// Initial-exec: the library is never loaded late, and the packers read the count on every field.
extern constinit __attribute__((tls_model("initial-exec"))) thread_local Region regions[MaxRegions];
extern constinit __attribute__((tls_model("initial-exec"))) thread_local int regionCount;

inline uint64_t loadBE64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline void storeBE64(uint8_t* p, uint64_t v)
{
    v = __builtin_bswap64(v);
    memcpy(p, &v, 8);
}
inline uint32_t loadBE32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline void storeBE32(uint8_t* p, uint32_t v)
{
    v = __builtin_bswap32(v);
    memcpy(p, &v, 4);
}
inline uint16_t loadBE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline void storeBE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// The top nb (1..5) bytes of a left-aligned word, stored with the widest moves that fit.
inline void storeTop(uint8_t* p, uint64_t w, int nb)
{
    switch (nb) {
    case 5: storeBE32(p, uint32_t(w >> 32)); p[4] = uint8_t(w >> 24); break;
    case 4: storeBE32(p, uint32_t(w >> 32)); break;
    case 3: storeBE16(p, uint16_t(w >> 48)); p[2] = uint8_t(w >> 40); break;
    case 2: storeBE16(p, uint16_t(w >> 48)); break;
    default: p[0] = uint8_t(w >> 56); break;
    }
}

// nb (1..5) bytes as the top of a word; the rest is 0.
inline uint64_t loadTop(const uint8_t* p, int nb)
{
    switch (nb) {
    case 5: return uint64_t(loadBE32(p)) << 32 | uint64_t(p[4]) << 24;
    case 4: return uint64_t(loadBE32(p)) << 32;
    case 3: return uint64_t(loadBE16(p)) << 48 | uint64_t(p[2]) << 40;
    case 2: return uint64_t(loadBE16(p)) << 48;
    default: return uint64_t(p[0]) << 56;
    }
}

// n (1..32) low bits of v at bit o; bits after the field to the end of its last byte become 0.
inline void putBits(uint8_t* buffer, int32_t o, uint32_t v, int n)
{
    uint8_t* p = buffer + (size_t(o) >> 3);
    const int s = o & 7;
    if (s == 0 && n == 32) {
        storeBE32(p, v);
        return;
    }
    const int span = s + n;
    // The field left-aligned below the s bits kept from the first byte, all in one word.
    uint64_t w = (uint64_t(v) << (64 - n)) >> s;
    if (s)
        w |= uint64_t(p[0] & (0xFF00u >> s)) << 56;
    storeTop(p, w, (span + 7) >> 3);
}

inline uint32_t getBits(const uint8_t* buffer, int32_t o, int n)
{
    const uint8_t* p = buffer + (size_t(o) >> 3);
    const int s = o & 7;
    if (s == 0 && n == 32)
        return loadBE32(p);
    const int span = s + n;
    return uint32_t((loadTop(p, (span + 7) >> 3) << s) >> (64 - n));
}

// Whether a field of bits at offset may be written without the full checks: the offset is
// valid and either no region is open or the newest one holds the whole field.
inline bool fastFits(const uint8_t* buffer, int32_t offset, int bits)
{
    if (offset < 0 || !buffer)
        return false;
    const int c = regionCount;
    if (c == 0)
        return offset <= INT32_MAX - bits;
    if (c > MaxRegions)
        return false;
    const Region& r = regions[c - 1];
    const uintptr_t d = reinterpret_cast<uintptr_t>(buffer) - r.base; // wraps below the base
    return d <= uint64_t(r.limitBits) >> 3 && int64_t(d) * 8 + offset + bits <= r.limitBits;
}

// n bits of an integer kind, checked already.
template <typename T>
inline __attribute__((always_inline)) int32_t moveInteger(int mode, uint8_t* buffer, int32_t offset, T* value, int n)
{
    using U = std::make_unsigned_t<T>;
    if (mode) {
        uint64_t v = uint64_t(U(*value));
        if (n > 32) {
            putBits(buffer, offset, uint32_t(v >> 32), n - 32);
            putBits(buffer, offset + (n - 32), uint32_t(v), 32);
        } else {
            putBits(buffer, offset, uint32_t(v), n);
        }
    } else {
        uint64_t v;
        if (n > 32)
            v = (uint64_t(getBits(buffer, offset, n - 32)) << 32) | getBits(buffer, offset + (n - 32), 32);
        else
            v = getBits(buffer, offset, n);
        if (std::is_signed_v<T> && n < 64 && (v >> (n - 1)) & 1)
            v |= ~uint64_t(0) << n;
        *value = T(U(v));
    }
    return offset + n;
}

// The checked forms: every rule, log line and error code.
int32_t packChecked(int mode, uint8_t* buffer, int32_t offset, uint8_t* value, int bits);
int32_t packChecked(int mode, uint8_t* buffer, int32_t offset, int8_t* value, int bits);
int32_t packChecked(int mode, uint8_t* buffer, int32_t offset, uint16_t* value, int bits);
int32_t packChecked(int mode, uint8_t* buffer, int32_t offset, int16_t* value, int bits);
int32_t packChecked(int mode, uint8_t* buffer, int32_t offset, uint32_t* value, int bits);
int32_t packChecked(int mode, uint8_t* buffer, int32_t offset, int32_t* value, int bits);
int32_t packChecked(int mode, uint8_t* buffer, int32_t offset, uint64_t* value, int bits);
int32_t packChecked(int mode, uint8_t* buffer, int32_t offset, int64_t* value, int bits);

inline int widthOf(int bits, int full) { return bits >= 1 && bits <= full ? bits : full; }

template <typename T>
inline __attribute__((always_inline)) int32_t packInteger(int mode, uint8_t* buffer, int32_t offset, T* value,
                                                           int bits)
{
    const int n = widthOf(bits, int(sizeof(T) * 8));
    if (__builtin_expect(!value || !fastFits(buffer, offset, n), 0))
        return packChecked(mode, buffer, offset, value, bits);
    return moveInteger(mode, buffer, offset, value, n);
}

} // namespace NurlPackInline
