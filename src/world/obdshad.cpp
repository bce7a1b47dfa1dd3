#include "world/obdshad.h"

void obdshadInit() {}
void obdshadPerFrame() {}
void obdshadKill() {}
