#include "render/wm.h"
#include "render/wm_local.h"

void wmLoadResources() {}
void wmFreeResources() {}
