#include "world/tod.h"
#include "app/gmlp.h"
#include "script/tut_look.h"

#include <cmath>

namespace {
struct TodState {
    uint32_t seconds;
    float remainder; // game ms not yet turned into seconds
    float rate;
    uint32_t lastClock; // 0: not sampled yet
};
TodState g_tod = {};
TodClockFn g_clock = nullptr;

uint32_t frameClock() { return g_clock ? g_clock() : gmlpFrameTime; }
} // namespace

int todReset()
{
    g_tod.seconds = 43200;
    g_tod.remainder = 0.0f;
    g_tod.rate = 1.0f;
    return 0;
}

int todAdvance()
{
    const uint32_t now = frameClock();
    if (g_tod.lastClock == 0) {
        g_tod.lastClock = now;
        return 0;
    }
    const uint32_t elapsed = now - g_tod.lastClock;
    g_tod.lastClock = now;
    g_tod.remainder = float(elapsed) * g_tod.rate + g_tod.remainder;
    if (g_tod.remainder > 1000.0f) {
        const double whole = std::floor(double(g_tod.remainder) / 1000.0);
        g_tod.seconds += uint32_t(whole);
        g_tod.remainder = float(double(g_tod.remainder) - whole * 1000.0);
    }
    if (g_tod.seconds > 86399)
        g_tod.seconds %= 86400;
    return 0;
}

int todGetTime(uint32_t* seconds)
{
    if (!seconds)
        return 0;
    const TutorialManager* tutorial = TutorialManager::GetInstance();
    *seconds = tutorial && tutorial->IsStarted() ? TOD_TUTORIAL_TIME : g_tod.seconds;
    return 0;
}

int todSetTime(int32_t seconds)
{
    g_tod.seconds = uint32_t(seconds);
    return 0;
}

int todSetRate(float rate)
{
    g_tod.rate = rate;
    return 0;
}

float todGetRate() { return g_tod.rate; }

void todSetClockSource(TodClockFn fn) { g_clock = fn; }
void todClear() { g_tod = {}; }
