#include "hud/pershurt.h"

namespace {
bool g_hurt;
}

// stand-in: the player view's wound state
bool persIsBadlyHurt() { return g_hurt; }
void persSetBadlyHurtStandIn(bool hurt) { g_hurt = hurt; }
