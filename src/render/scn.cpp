#include "render/scn.h"

namespace {
ScnPassCallback g_passes[5];
} // namespace

void scnSetPassCallback(ScnPassCallback callback, int kind)
{
    if (kind >= 1 && kind <= 4)
        g_passes[kind] = callback;
}

ScnPassCallback scnGetPassCallback(int kind) { return (kind >= 1 && kind <= 4) ? g_passes[kind] : nullptr; }

void scnPrepareFrame() {}
void scnRenderWorld() {}
void scnRenderWorldCore() {}
void scnDrawVehicleMarkers() {}

void scnKillPasses()
{
    for (ScnPassCallback& p : g_passes)
        p = nullptr;
}
