#include "world/trnreset.h"

#include "net/strat.h"
#include "world/trn.h"

void trnResetStratData(SupercellSlot* slot)
{
    if (!slot)
        return;
    const int x = slot->supercellX, y = slot->supercellY;
    StratDB::PreloadSupercell(x, y, 0);
    for (StratDB::StratObject* b : StratDB::LoadedBuildings(x, y))
        if (b)
            stratPushTerrainState(b->FullObjID, -1, -1);
}
