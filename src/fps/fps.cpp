#include "fps/fps.h"

void fpsPerFrame() {}
