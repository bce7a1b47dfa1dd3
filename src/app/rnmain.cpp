#include "app/rnmain.h"

bool rnmainInit() { return true; }
void rnmainKill() {}

int rnmainIsOnline() { return 0; }
float rnmainGetNearPlane() { return 1.0f; }
float rnmainGetFogEnd() { return 8000.0f; }
