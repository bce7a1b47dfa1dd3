#include "ml/ml.h"
#include "ui/chat.h"
#include "veh/fmatmos.h"
#include "world/ob.h"

void mlInit()
{
    chatRegisterCommands();
    // The density table is filled here, before any other thread can ask for the air.
    double density;
    fmAirDensity(0, &density);
}
void mlKillTables() {}
void mlPerFrame() {}
void mlEndFrame() {}
void mlUpdateOwnVehicleState(int) {}

// stand-in: the ground-property tables replace this; until then the hit node's surface code.
int mlGetGroundProperties(OBJECT* node, int* surface, int)
{
    *surface = node ? node->surfaceCode : -1;
    return 0;
}
