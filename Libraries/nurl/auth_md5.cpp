// MD5 (RFC 1321) for the login digest only; the authentication server expects exactly this form.
#include "nurl/auth.h"

#include <sodium.h>

#include <cstdint>
#include <cstring>

namespace {

struct Md5 {
    uint32_t state[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    uint64_t bits = 0;
    uint8_t block[64] = {};
};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr uint8_t kShift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        uint32_t next = b + rotl(a + f + kSine[i] + m[g], kShift[(i / 16) * 4 + i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void update(Md5& ctx, const uint8_t* bytes, size_t count)
{
    size_t used = size_t(ctx.bits / 8 % 64);
    ctx.bits += uint64_t(count) * 8;
    while (count > 0) {
        size_t take = 64 - used < count ? 64 - used : count;
        memcpy(ctx.block + used, bytes, take);
        used += take;
        bytes += take;
        count -= take;
        if (used == 64) {
            transform(ctx.state, ctx.block);
            used = 0;
        }
    }
}

void final(Md5& ctx, uint8_t digest[16])
{
    uint64_t bits = ctx.bits;
    uint8_t pad[72] = {0x80};
    size_t used = size_t(bits / 8 % 64);
    size_t padding = used < 56 ? 56 - used : 120 - used;
    update(ctx, pad, padding);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = uint8_t(bits >> (8 * i));
    update(ctx, length, 8);
    for (int i = 0; i < 16; ++i)
        digest[i] = uint8_t(ctx.state[i / 4] >> (8 * (i % 4)));
}

} // namespace

std::string authPasswordDigest(const std::string& utf8Password)
{
    // The password field holds 128 bytes and ends at the first zero.
    size_t count = strnlen(utf8Password.c_str(), 128);
    Md5 ctx;
    update(ctx, reinterpret_cast<const uint8_t*>(utf8Password.data()), count);
    uint8_t digest[16];
    final(ctx, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    sodium_memzero(digest, sizeof digest);
    sodium_memzero(&ctx, sizeof ctx);
    return text;
}
