#include "veh/veh.h"

#include "fx/visdam.h"

void vehInit() { visdamInit(); }
void vehKill() { visdamKill(); }
void vehUpdate() {}
void vehStampAllVehicles() {}

namespace {
int g_bailedOut = 0;
}

int vehHasBailedOut() { return g_bailedOut; }
void vehSetBailedOutStandIn(int flag) { g_bailedOut = flag; }
