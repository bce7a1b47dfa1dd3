/*
 * Computes 16-byte digests with one block function and two sets of initial words: the md5 and
 * digest entry points differ only in the words that start copies into the context. Update buffers
 * input until 64 bytes are together and runs md5Transform on each full block; final pads, appends
 * the length and writes out the state. The calls go init, zero or more updates, final; since final
 * zeroes the context, another digest needs a new init.
 */
#include "core/md5.h"

#include <cstring>

namespace {
// Needs n from 1 to 31, because shifting a 32-bit value by 32 is undefined; the shifts in kS run
// from 4 to 23.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
const int kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The system digest differs from MD5 in its third and fourth initial words only.
const uint32_t kMd5Start[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
const uint32_t kDigestStart[4] = {0x67452301, 0xefcdab89, 0x3c5a7e91, 0x7b1d2f64};

void start(Md5Context* ctx, const uint32_t* words)
{
    memcpy(ctx->state, words, sizeof ctx->state);
    ctx->bits = 0;
    memset(ctx->buffer, 0, sizeof ctx->buffer);
}
} // namespace

void md5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    // Words are assembled low byte first whatever the host's byte order: bytes 01 02 03 04 become
    // 0x04030201.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
        default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
        }
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kT[i] + x[g], kS[i / 16][i & 3]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md5Init(Md5Context* ctx) { start(ctx, kMd5Start); }

void md5Update(Md5Context* ctx, const void* data, size_t count)
{
    if (count == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The fill level isn't stored but follows from the bit count: after 70 bytes, bits is 560 and
    // 6 bytes wait in the buffer.
    size_t used = size_t((ctx->bits >> 3) & 63);
    ctx->bits += uint64_t(count) << 3;
    if (used) {
        size_t take = 64 - used < count ? 64 - used : count;
        memcpy(ctx->buffer + used, p, take);
        p += take;
        count -= take;
        if (used + take < 64)
            return;
        md5Transform(ctx->state, ctx->buffer);
    }
    for (; count >= 64; p += 64, count -= 64)
        md5Transform(ctx->state, p);
    memcpy(ctx->buffer, p, count);
}

void md5Final(uint8_t out[16], Md5Context* ctx)
{
    // Taken before padding, since the md5Update calls below add their own bytes to ctx->bits.
    uint64_t bits = ctx->bits;
    uint8_t pad[72] = {0x80};
    size_t used = size_t((bits >> 3) & 63);
    // Padding brings the fill to 56 of 64, leaving 8 bytes for the length: 10 used bytes take 46
    // more, 60 take 60 and run into a second block. The longest pad is 64, at 56 used, so pad is
    // large enough.
    size_t padLen = used < 56 ? 56 - used : 120 - used;
    md5Update(ctx, pad, padLen);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i)
        len[i] = uint8_t(bits >> (8 * i));
    md5Update(ctx, len, 8);
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            out[4 * i + b] = uint8_t(ctx->state[i] >> (8 * b));
    memset(ctx, 0, sizeof *ctx);
}

std::string md5Hex(const void* data, size_t count)
{
    Md5Context ctx;
    md5Init(&ctx);
    md5Update(&ctx, data, count);
    uint8_t d[16];
    md5Final(d, &ctx);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

void digestInit(Md5Context* ctx) { start(ctx, kDigestStart); }
void digestUpdate(Md5Context* ctx, const void* data, size_t count) { md5Update(ctx, data, count); }
void digestFinal(uint8_t out[16], Md5Context* ctx) { md5Final(out, ctx); }
