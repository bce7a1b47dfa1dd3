#include "vegetation/clutter.h"

int clutterRadialWhenFlying;

namespace {
bool g_enabled;
} // namespace

bool clutterRadialEnabled() { return false; }
void clutterSetEnabled(bool on) { g_enabled = on; }
void clutterUpdate() {}
void clutterReset() {}
void CRadClutter::Kill() {}
