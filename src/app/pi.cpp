#include "app/pi.h"

int piStartDevice() { return 1; }
int piKill() { return 1; }
