#include "world/trndraw.h"

void trnDrawInit() {}
void trnDrawShift(const Vec3f&) {}
int trnwtrInit(const char*) { return 1; }
void trnwtrUpdate() {}
void trnwtrKill() {}
