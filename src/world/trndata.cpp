#include "world/trndata.h"

int trndataLoad() { return 1; }
void trndataKill() {}
