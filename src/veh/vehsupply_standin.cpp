#include "veh/vehsupply.h"

// stand-in: the loadouts' standard load replaces this
bool vehIsOversupplied(const Vehicle*) { return false; }
