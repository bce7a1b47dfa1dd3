#include "veh/veh.h"

void vehInit() {}
void vehKill() {}
void vehUpdate() {}
void vehStampAllVehicles() {}
