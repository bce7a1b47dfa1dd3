#include "fps/fpszone.h"

#include "fps/fpsstate.h"

namespace {
bool g_frozen = false;
// The held inputs a suspended control input drops, and forward, fire and autorun too: nobody
// walks or fires on behind the interface.
constexpr uint32_t kHeldControls = 0x61bf1 | FPS_CONTROL_FORWARD | FPS_CONTROL_FIRE | FPS_CONTROL_AUTORUN;
}

// The "nofire" objects' areas are the facilities' capture areas: the soldier may not fire inside
// an enemy's.
bool fpFPSInNoFireZone() { return fpFPSInCaptureArea(); }

void fpFreezeControls(bool freeze)
{
    g_frozen = freeze;
    if (freeze)
        fpFPSGetState().controlFlags &= ~kHeldControls;
}
bool fpControlsFrozen() { return g_frozen; }
