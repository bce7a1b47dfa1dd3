#include "phys/fptpsragdoll.h"

void fpTPSRagdollPoolInit() {}
