#include "fps/fpszone.h"

namespace {
bool g_frozen = false;
}

// stand-in: the soldier's zone checks against the "nofire" objects replace this
bool fpFPSInNoFireZone() { return false; }

// stand-in: the soldier's control handlers read the freeze; until then it is only kept
void fpFreezeControls(bool freeze) { g_frozen = freeze; }
bool fpControlsFrozen() { return g_frozen; }
