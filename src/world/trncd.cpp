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

namespace {
TrnBuildingStateHook g_buildingHook = nullptr;
}
void trnSetBuildingStateHook(TrnBuildingStateHook hook) { g_buildingHook = hook; }
void trnSetBuildingState(int x, int y, int bid, int owner, int state)
{
    if (g_buildingHook)
        g_buildingHook(x, y, bid, owner, state);
}
