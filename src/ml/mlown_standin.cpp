#include "hud/persview.h"
#include "ml/ml.h"

// stand-in: the own-vehicle control's model update (moving parts, lights) replaces this
void mlUpdateOwnVehicleModel(OBJECT*) { persTrace("mlUpdateOwnVehicleModel"); }
// stand-in: the own-vehicle control's aim point replaces this
void mlResetAimPoint() {}
