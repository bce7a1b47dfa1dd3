#include "world/trnscenario.h"

#include "net/netjournal.h"

void TerrainScenario::Reload(bool generateMap) { netJournal("TerrainScenario::Reload %d", generateMap ? 1 : 0); }

trnObjectEntry* trnFindOrCreateTownObject(const char* model, const char* tile)
{
    netJournal("trnFindOrCreateTownObject %s %s", model ? model : "", tile ? tile : "");
    return nullptr;
}
