/*
 * Keeps the latest intervals between world updates in a ring of 75 slots.
 */
#include "hud/hudworld.h"

#include "app/gmlp.h"

#include <cstdlib>

namespace {
constexpr int kKeep = 75;
int32_t g_intervals[kKeep];
int g_count, g_next;
uint32_t g_last;
bool g_seen;
} // namespace

void hudNoteWorldUpdate()
{
    const uint32_t now = gmlpFrameTime;
    if (g_seen) {
        // The signed reading survives a clock wrap: from 0xFFFFFFFB to 5 gives 10.
        const int32_t interval = int32_t(now - g_last);
        if (std::abs(interval) < 200) {
            g_intervals[g_next] = interval;
            g_next = (g_next + 1) % kKeep;
            g_count = g_count < kKeep ? g_count + 1 : kKeep;
        }
    }
    g_last = now;
    g_seen = true;
}

int hudWorldUpdateCount() { return g_count; }
// The newest slot lies just before g_next: for 0 it is 74.
int32_t hudWorldUpdateLast() { return g_count ? g_intervals[(g_next + kKeep - 1) % kKeep] : 0; }
