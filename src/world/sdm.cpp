#include "world/sdm.h"

void sdmBuildMain(int, int, int) {}
