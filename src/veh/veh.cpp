#include "veh/veh.h"

void vehInit() {}
void vehKill() {}
void vehUpdate() {}
void vehStampAllVehicles() {}

namespace {
int g_bailedOut = 0;
}

int vehHasBailedOut() { return g_bailedOut; }
void vehSetBailedOutStandIn(int flag) { g_bailedOut = flag; }
