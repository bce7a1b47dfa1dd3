#pragma once
// Terrain-object collision database and the terrain objects' per-frame work. Main thread only.
#include "core/vec.h"

struct OBJECT;

// Starts the database and installs the terrain's object place and remove callbacks.
void trncdInit();
void trncdKill();
// Places every object of a slot on the ground; 1.
int trnPlaceSupercellObjects(int slot);
// Per frame: pending terrain objects once the loader is idle, destruction states.
void trnProcessPendingObjects();
void trnUpdateTerrainObjects(int);
// Moves every loaded terrain object by an origin shift.
void trnShiftTerrainObjects(const Vec3f& shift);
// Applies a building or bridge state change (owner, state; -1 keeps) to its world object.
// Until the building-state code exists a recording hook can watch the calls.
void trnSetBuildingState(int x, int y, int bid, int owner, int state);
using TrnBuildingStateHook = void (*)(int x, int y, int bid, int owner, int state);
void trnSetBuildingStateHook(TrnBuildingStateHook hook);
