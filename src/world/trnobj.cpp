#include "world/trnobj.h"

// No world objects are made for terrain records yet: the steps succeed without work.
const uint8_t* trnFindStratRecord(SupercellSlot*, int) { return nullptr; }
int trnLoadSupercellObject(SupercellSlot*, int, const uint8_t*) { return 1; }
int trnRemoveTerrainObject(OBJECT*) { return 1; }
int trnSetStratData(SupercellSlot*, int, int, int) { return 0; }
