#include "world/sky.h"

void skyUpdate() {}
void skyRender() {}
void skySunGlareUpdate() {}
void skySunGlareReadDepth() {}
void skyRunScriptTimers() {}
