#include "vegetation/atf.h"

void atfInitShaders() {}

bool atfLoadForest() { return true; }
void atfKillForest() {}
void vegSetZoduve(int) {}
