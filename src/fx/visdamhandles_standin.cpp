#include "fx/visdamhandles.h"

// stand-in: the cockpit's damage-state handles find and bind the gear handles here; until then a
// cockpit has none
void visdamGearHandles(const VehicleType*) {}
void visdamClearHandleStates() {}
