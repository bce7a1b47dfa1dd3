#include "world/ob.h"
#include "core/dbg.h"

// No objects exist yet: every step has nothing to do.
void obRenderStatsBeginFrame() {}
void obRenderStatsEndFrame() {}
void obUpdateObjects() {}
void obUpdateMarkedObjects() {}
void obFreeNamedTables() {}

bool obmainInit() { return true; }
void obmainKill() { dbgMessage(DBG_OLD, 2, "[obmainKill]"); }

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
