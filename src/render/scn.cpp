/*
 * Keeps the world pass callbacks and the registry of flagged objects in file-level state.
 */
#include "render/scn.h"
#include <unordered_set>

namespace {
// Indexed directly by kind 1 to 4, so slot 0 stays null.
ScnPassCallback g_passes[5];
std::unordered_set<const OBJECT*> g_flagged;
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

void scnInit() {}
void scnKill() { g_flagged.clear(); }
int scnUpdateDropShadows() { return 0; }

void scnRegisterFlaggedObject(OBJECT* object)
{
    // Null is ignored and a repeated object is stored once.
    if (object)
        g_flagged.insert(object);
}

// Erasing an unregistered object does nothing. The set holds bare addresses, so release an object
// before its memory is reused.
void scnReleaseFlaggedObject(OBJECT* object) { g_flagged.erase(object); }
bool scnIsFlaggedObject(const OBJECT* object) { return g_flagged.count(object) != 0; }
