/*
 * Loads a supercell's strategic buildings and sends each to the installed terrain sink, or
 * straight to trnSetStratData when no sink is set, skipping null entries.
 */
#include "world/trnreset.h"

#include "net/strat.h"
#include "world/trn.h"
#include "world/trnobj.h"

void trnResetStratData(SupercellSlot* slot)
{
    if (!slot)
        return;
    const int x = slot->supercellX, y = slot->supercellY;
    StratDB::PreloadSupercell(x, y, 0);
    const StratTerrainSink sink = stratGetTerrainSink();
    for (StratDB::StratObject* b : StratDB::LoadedBuildings(x, y)) {
        if (!b)
            continue;
        if (sink)
            sink(x, y, int(b->Id), -1, -1);
        else
            trnSetStratData(slot, int(b->Id), -1, -1);
    }
}
