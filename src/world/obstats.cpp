/*
 * Holds one lazily made ObRenderStats behind g_stats; after obFreeRenderStats, pointers handed out
 * earlier are no longer valid.
 */
#include "world/obstats.h"

namespace {
ObRenderStats* g_stats;
}

ObRenderStats* obGetRenderStats()
{
    if (!g_stats)
        g_stats = new ObRenderStats{};
    return g_stats;
}

void obCountRenderCall(ObRenderStats* stats, int counter)
{
    if (stats && counter >= 0 && counter < OB_RC_COUNT)
        ++stats->counters[counter];
}

void obFreeRenderStats()
{
    delete g_stats;
    g_stats = nullptr;
}
