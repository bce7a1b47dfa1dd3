/*
 * Keeps the world clock by scaling frame-clock milliseconds by a rate and moving whole seconds
 * into a count that wraps at midnight. The functions share g_tod without locking. The first
 * advance only records a clock sample, and later ones add the time since the previous sample. A
 * tutorial hold changes what is reported, while the stored time keeps running.
 */
#include "world/tod.h"
#include "app/gmlp.h"
#include "script/tutorial.h"

#include "core/dbg.h"
#include "core/dbg_setting.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
    // Unsigned subtraction stays correct when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 32.
    const uint32_t elapsed = now - g_tod.lastClock;
    g_tod.lastClock = now;
    g_tod.remainder = float(elapsed) * g_tod.rate + g_tod.remainder;
    // A remainder of 2500 adds 2 seconds and keeps 500; exactly 1000 waits for a later frame.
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
    *seconds = tutorial && tutorial->timeHeld() ? TOD_TUTORIAL_TIME : g_tod.seconds;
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

int todApplyStartSetting()
{
    const char* text = std::getenv("VY7_TOD");
    if (!text || !*text)
        return 0;
    // Parsed in the C locale whatever the process locale is.
    const char* stop = text + std::strlen(text);
    // Parsing goes into locals, so a refused setting leaves g_tod untouched. Without a rate part,
    // the current rate stays.
    int32_t seconds = -1;
    float rate = g_tod.rate;
    auto r = std::from_chars(text, stop, seconds, 10);
    bool ok = r.ec == std::errc() && seconds >= 0 && seconds < 86400;
    const char* at = r.ptr;
    if (ok && at < stop && *at == ',') {
        auto f = std::from_chars(at + 1, stop, rate, std::chars_format::general);
        // The finite check is needed because from_chars also accepts "inf" and "nan".
        ok = f.ec == std::errc() && f.ptr != at + 1 && std::isfinite(rate) && rate >= 0.0f;
        at = f.ptr;
    }
    // Leftover text refuses the whole setting: "3600x" stops at the x, short of the end.
    if (!ok || at != stop) {
        dbgSettingRefused("VY7_TOD", text, "seconds (0-86399), optionally followed by \",rate\"");
        return 0;
    }
    g_tod.seconds = uint32_t(seconds);
    g_tod.rate = rate;
    dbgPrintf("Time of day %d s at rate %g from VY7_TOD", int(seconds), double(rate));
    return 1;
}

void todSetClockSource(TodClockFn fn) { g_clock = fn; }
void todClear() { g_tod = {}; }
