#pragma once
// Building owners and states of a freshly read supercell, from the strategic database.
#include "world/trnslot.h"

// Calls trnSetStratData(slot, id, -1, -1) for every building record, in record order.
void trnInitBuildingStates(SupercellSlot* slot);
