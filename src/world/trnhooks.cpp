#include "world/trnhooks.h"

// Weak: the terrain module's definitions take their place.
__attribute__((weak)) int trnmainInit(const char*, float, float) { return 1; }
__attribute__((weak)) void trnmainKill() {}
