/*
 * Keeps 624 state words, twists them all in place when the draws run out and tempers one word per
 * draw. Seeding sets g_left to 0, so the next draw reloads before it reads g_state.
 */
#include "core/mtrand.h"

namespace {

constexpr int kN = 624;
constexpr int kM = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;

uint32_t g_state[kN];
int g_left = -1; // draws left before the next twist; -1: never seeded
int g_next = 0;

uint32_t mix(uint32_t u, uint32_t v) { return (u & 0x80000000u) | (v & 0x7FFFFFFFu); }
uint32_t twist(uint32_t m, uint32_t u, uint32_t v) { return m ^ (mix(u, v) >> 1) ^ ((v & 1u) ? kMatrix : 0u); }

void reload()
{
    int i = 0;
    for (; i < kN - kM; ++i)
        g_state[i] = twist(g_state[i + kM], g_state[i], g_state[i + 1]);
    // From i = 227 the partner index wraps to i - 227, a word this pass has already rewritten, so
    // the words must be handled in rising order.
    for (; i < kN - 1; ++i)
        g_state[i] = twist(g_state[i + kM - kN], g_state[i], g_state[i + 1]);
    g_state[kN - 1] = twist(g_state[kM - 1], g_state[kN - 1], g_state[0]);
    g_left = kN;
    g_next = 0;
}

} // namespace

void mtSeed(uint32_t seed)
{
    uint32_t x = seed | 1u;
    g_state[0] = x;
    for (int j = 1; j < kN; ++j) {
        x *= 69069u;
        g_state[j] = x;
    }
    g_left = 0;
}

uint32_t mtRandom()
{
    // Unseeded, the generator starts as seeded with 4357.
    if (g_left < 0)
        mtSeed(4357u);
    if (g_left == 0)
        reload();
    --g_left;
    uint32_t y = g_state[g_next++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
}

float mtRandomFloat() { return float(double(mtRandom()) * 2.3283064365386963e-10); }
