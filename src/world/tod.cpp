#include "world/tod.h"

void todAdvance() {}
void todReset() {}
