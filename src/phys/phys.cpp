#include "phys/phys.h"

void physCreateWorld() {}
void physStepWorld(uint32_t) {}

void physKill() {}
