/*
 * Keeps the bailed-out flag in a file-local integer that only the setter writes.
 */
#include "veh/veh_look.h"

namespace {
int g_bailedOut = 0;
}

int vehHasBailedOut() { return g_bailedOut; }
void vehSetBailedOutStandIn(int flag) { g_bailedOut = flag; }
