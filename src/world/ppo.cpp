#include "world/ppo.h"

void ppoLoadSpecs() {}
