#include "ml/ml.h"
#include "ml/mlground.h"
#include "ui/chat.h"
#include "veh/fmatmos.h"

void mlInit()
{
    chatRegisterCommands();
    // The density table is filled here, before any other thread can ask for the air.
    double density;
    fmAirDensity(0, &density);
    mlReadGroundData();
}
void mlKillTables() {}
void mlPerFrame() {}
void mlEndFrame() {}
