#include "vegetation/spt.h"

void sptInitShaders() {}
