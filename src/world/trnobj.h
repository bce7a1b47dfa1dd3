#pragma once
// Terrain objects and building states of a supercell. Main thread only.
#include "world/trnslot.h"

// The strategic record of the slot's object record, or null.
const uint8_t* trnFindStratRecord(SupercellSlot* slot, int objectIndex);
// Creates and places the world object of an object record; 1, or 0 on failure.
int trnLoadSupercellObject(SupercellSlot* slot, int objectIndex, const uint8_t* stratRecord);
// Removes a terrain object made from a slot's record; 1.
int trnRemoveTerrainObject(OBJECT* object);
// Owner and state (-1: from the strategic database) of a building; 0, or a negative error.
int trnSetStratData(SupercellSlot* slot, int buildingId, int owner, int state);
