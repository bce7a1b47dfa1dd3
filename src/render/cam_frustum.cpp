/*
 * Adds one to a file-local total per update, ignoring the argument.
 */
#include "render/cam_frustum.h"

namespace {
int g_updates = 0;
}

void frustumUpdate(int) { ++g_updates; }
int frustumUpdateCount() { return g_updates; }
