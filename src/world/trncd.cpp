#include "world/trncd.h"
#include "world/trn.h"

namespace {
void placeObject() {}
int removeObject(OBJECT*, int, void*, void*, int) { return 1; }
} // namespace

void trncdInit()
{
    trnSetObjectPlaceCallback(placeObject);
    trnSetObjectRemoveCallback(removeObject);
}

void trncdKill() {}
int trnPlaceSupercellObjects(int) { return 1; }
void trnProcessPendingObjects() {}
void trnUpdateTerrainObjects(int) {}
void trnShiftTerrainObjects(const Vec3f&) {}
