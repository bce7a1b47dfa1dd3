#include "world/sky.h"

namespace {
bool g_relight = false;
} // namespace

void skyUpdate() {}
void skyRender() {}
void skySunGlareUpdate() {}
void skySunGlareReadDepth() {}
void skyRunScriptTimers() {}
int skyInit(const char*, int, float) { return 1; }
void skyKill() {}
void skyRequestRelight() { g_relight = true; }
bool skyRelightPending() { return g_relight; }
