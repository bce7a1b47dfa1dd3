// Packet scrambler: a rolling 64-bit state per direction hides the bytes after the prefix.
#include "nurl/nurl_local.h"

#include <cstring>

namespace {

void mix(uint64_t* state, uint64_t v)
{
    uint64_t s = *state;
    unsigned r = unsigned((s ^ v) & 3) + 1;
    uint64_t t = v ^ (uint64_t(1) << (s & 7));
    *state = ((s << r) | (s >> (64 - r))) ^ ~t;
}

uint32_t readWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void xorWords(uint64_t state, uint8_t* bytes, uint32_t words)
{
    for (uint32_t i = 0; i < words; ++i) {
        uint32_t mask = uint32_t((state + i) >> (i % 32));
        uint32_t w = readWord(bytes + 4 * i) ^ mask;
        bytes[4 * i] = uint8_t(w);
        bytes[4 * i + 1] = uint8_t(w >> 8);
        bytes[4 * i + 2] = uint8_t(w >> 16);
        bytes[4 * i + 3] = uint8_t(w >> 24);
    }
}

} // namespace

void nurlScramble(uint64_t* state, uint8_t* bytes, uint32_t n)
{
    uint32_t k = n % 8;
    for (uint32_t i = n - k; i < n; ++i) {
        uint8_t plain = bytes[i];
        bytes[i] = uint8_t(plain ^ uint8_t(*state));
        mix(state, plain);
    }
    uint32_t m = (n - k) / 4;
    if (m == 0)
        return;
    mix(state, n);
    uint32_t first = readWord(bytes);
    xorWords(*state, bytes, m);
    uint32_t last = readWord(bytes + 4 * (m - 1));
    mix(state, first);
    if (last != first)
        mix(state, last);
}

void nurlDescramble(uint64_t* state, uint8_t* bytes, uint32_t n)
{
    uint32_t k = n % 8;
    for (uint32_t i = n - k; i < n; ++i) {
        bytes[i] = uint8_t(bytes[i] ^ uint8_t(*state));
        mix(state, bytes[i]);
    }
    uint32_t m = (n - k) / 4;
    if (m == 0)
        return;
    mix(state, n);
    uint32_t last = readWord(bytes + 4 * (m - 1));
    xorWords(*state, bytes, m);
    uint32_t first = readWord(bytes);
    mix(state, first);
    if (last != first)
        mix(state, last);
}
