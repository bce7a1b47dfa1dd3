#include "world/sky.h"

void skyUpdate() {}
void skyRender() {}
void skySunGlareUpdate() {}
void skySunGlareReadDepth() {}
void skyRunScriptTimers() {}
int skyInit(const char*, int, float) { return 1; }
void skyKill() {}
