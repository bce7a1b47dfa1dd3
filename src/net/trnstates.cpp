/*
 * Passes the little-endian id in each building record's first two bytes to trnSetStratData, with
 * -1 twice.
 */
#include "net/trnstates.h"
#include "world/trnobj.h"

void trnInitBuildingStates(SupercellSlot* slot)
{
    if (!slot || !slot->stratBuildings)
        return;
    for (int i = 0; i < slot->stratCounts[SDM_BUILDINGS]; ++i) {
        const uint8_t* r = slot->stratBuildings + i * SDM_BUILDING_SIZE;
        trnSetStratData(slot, r[0] | (r[1] << 8), -1, -1);
    }
}
