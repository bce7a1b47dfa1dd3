#include "render/frustum.h"

void frustumBuildPlanes() {}

namespace {
int g_updates = 0;
}

void frustumUpdate(int) { ++g_updates; }
int frustumUpdateCount() { return g_updates; }
