#include "veh/veh.h"

#include "fx/visdam.h"
#include "render/wm.h"

void vehInit()
{
    visdamInit();
    wmInit();
}
void vehKill()
{
    wmKill();
    visdamKill();
}
void vehUpdate() {}
void vehStampAllVehicles() {}

namespace {
int g_bailedOut = 0;
}

int vehHasBailedOut() { return g_bailedOut; }
void vehSetBailedOutStandIn(int flag) { g_bailedOut = flag; }
