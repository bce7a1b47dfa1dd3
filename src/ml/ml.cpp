#include "ml/ml.h"
#include "ml/ezmanager.h"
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
// The simplified controls' camera axes and reticles, once a frame.
void mlPerFrame()
{
    if (EZManager* m = ezGetCurrentManager())
        m->update();
}
void mlEndFrame() {}
