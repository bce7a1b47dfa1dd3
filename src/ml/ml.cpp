#include "ml/ml.h"

void mlInit() {}
void mlKillTables() {}
void mlPerFrame() {}
void mlEndFrame() {}
void mlUpdateOwnVehicleState(int) {}
