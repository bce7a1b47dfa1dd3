#include "world/obdshad.h"

void obdshadPerFrame() {}
void obdshadKill() {}
