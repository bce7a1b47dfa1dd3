#include "veh/vehexitkey.h"

// stand-in: the end of the own vehicle (bail-out view, height warning, wreck or end) replaces this;
// until then the key does nothing
int vehOnExitVehicleKey(int) { return 0; }
