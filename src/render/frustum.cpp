#include "render/frustum.h"

void frustumBuildPlanes() {}
