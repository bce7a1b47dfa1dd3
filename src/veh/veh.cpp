#include "veh/veh.h"

#include "core/cmd.h"
#include "fx/visdam.h"
#include "render/wm.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"

int vehInit()
{
    if (vehReadDefinitions() != 0)
        return 1;
    if (!cmdNoWor)
        vehReadComponentFiles();
    visdamInit();
    wmInit();
    return 0;
}
void vehKill()
{
    vehKillDefinitions();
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

bool vehIsTriggerHeld(const Vehicle* vehicle, int group)
{
    if (!vehicle || group < 0 || group > 15)
        return false;
    uint32_t bits = vehicle->ownControl ? vehicle->ownControl->triggers : vehicle->fireState;
    return (bits >> group) & 1u;
}
