#include "fps/fps.h"

void fpsPerFrame() {}

int fpFPSControlInput(float, int, int) { return 0; }
