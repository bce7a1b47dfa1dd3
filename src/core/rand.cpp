/*
 * Two multiply-and-add generators: randNext advances per-thread state and feeds the scaling
 * helpers, while the mathRandLcg pair steps state that the caller passes in.
 */
#include "core/rand.h"

#include "platform/plat_time.h"

namespace {
thread_local uint32_t g_randState = 1;
bool g_seeded = false; // main thread only
} // namespace

int randNext()
{
    g_randState = g_randState * 214013u + 2531011u;
    return static_cast<int>((g_randState >> 16) & 0x7FFF);
}

void randSeed(uint32_t seed) { g_randState = seed; }

int persSeedRandom()
{
    // Later calls must leave the state alone, or a sequence already under way would jump.
    if (g_seeded)
        return 1;
    g_seeded = true;
    uint32_t t = platTimeMs();
    // The sum of the clock's two low bytes gives 0 to 510 rounds: 0x1234 gives 18 + 52 = 70.
    uint32_t n = ((t >> 8) & 0xFF) + (t & 0xFF);
    for (uint32_t i = 0; i < n; ++i) {
        int b = randNext();
        randSeed(static_cast<uint32_t>(randNext() + b));
    }
    return 1;
}

uint16_t persRandomShort() { return static_cast<uint16_t>(randNext() % ((1 << 30) + 1)); }

float persRandomUnit() { return static_cast<float>(randNext()) / 32767.0f; }

float persRandomRange(float lo, float hi)
{
    return static_cast<float>(randNext()) / 32767.0f * (hi - lo) + lo;
}

Vec3f* persRandomPoint(Vec3f* p, float lo, float hi)
{
    p->x = persRandomRange(lo, hi);
    p->y = persRandomRange(lo, hi);
    p->z = persRandomRange(lo, hi);
    return p;
}

int mathRandLcg(int32_t* state)
{
    // Stepped as unsigned because signed overflow is undefined.
    uint32_t s = static_cast<uint32_t>(*state);
    *state = mathRandLcgState(&s);
    return *state >> 16;
}

int32_t mathRandLcgState(uint32_t* state)
{
    *state = *state * 1103515245u + 12345u;
    return static_cast<int32_t>(*state);
}
