#include "world/tod.h"

void todAdvance() {}
