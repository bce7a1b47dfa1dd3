#include "world/tod.h"

namespace {
int32_t g_seconds = 43200;
float g_rate = 1.0f;
} // namespace

// The clock itself advances with the sky and world clock; until then the time stands.
void todAdvance() {}
void todGetTime(uint32_t* seconds)
{
    if (seconds)
        *seconds = uint32_t(g_seconds);
}
void todSetTime(int32_t seconds) { g_seconds = seconds; }
void todSetRate(float rate) { g_rate = rate; }
float todGetRate() { return g_rate; }
void todReset()
{
    g_seconds = 43200;
    g_rate = 1.0f;
}
