#include "world/obpool.h"

void obpoolRunReleases() {}
