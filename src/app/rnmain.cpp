#include "app/rnmain.h"

bool rnmainInit() { return true; }
void rnmainKill() {}
