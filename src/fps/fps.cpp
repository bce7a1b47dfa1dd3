#include "fps/fps.h"

void fpsPerFrame() {}

int fpFPSControlInput(float, int, int) { return 0; }

namespace {
bool g_swimming = false; // stand-in: the first-person state machine's swimming state
}

bool fpFPSIsSwimming() { return g_swimming; }
void fpFPSSetSwimming(bool swimming) { g_swimming = swimming; }
