/*
 * Tree and vegetation hooks that do nothing; loading always reports success.
 */
#include "vegetation/spt.h"

void sptInitShaders() {}

bool sptLoadForest() { return true; }
void sptKillForest() {}
void vegSetZoduve(int) {}
