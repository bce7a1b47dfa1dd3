#include "net/strat.h"

void stratLoadCell(int, int, bool) {}
void stratKill() {}
