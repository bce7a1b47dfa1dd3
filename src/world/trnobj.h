#pragma once
// Terrain objects and building states of a supercell: the world objects made from a slot's
// object records, their strategic records, and building owner and state changes applied to the
// slot's building entries (the strat id table) and to loaded objects. Main thread only.
#include "world/trnslot.h"

// Where a terrain object's strategic record is: supercell and strat id (-32768, -32768, 0: none).
struct TrnStratRef {
    int16_t x, y;
    uint16_t id;
};

// The strategic record of object record `objectIndex` (matched by model name after its last
// folder separator and by truncated x, y): CPs, then facilities, then buildings. Null, and
// *ref none, when it has none. *value gets the record's first 32 bits.
const uint8_t* trnFindStratRecord(SupercellSlot* slot, int objectIndex, TrnStratRef* ref = nullptr,
                                  uint32_t* value = nullptr);
// Creates the world object of an object record (stratRecord: its strategic record from
// trnFindStratRecord, or null): at the record's stored matrix when the model keeps it, else
// placed on the ground at the record's position; named "<model>_<x>_<y>", registered in the
// collision database and, for a building, tied to its building entry. 1, or 0 when making or
// placing the object failed (a model missing from the pool makes nothing and is not a failure).
int trnLoadSupercellObject(SupercellSlot* slot, int objectIndex, const uint8_t* stratRecord);
// Removes a terrain object made from a slot's record: out of the cloud set, through the remove
// callback, off its building entry in slot (not for classes 9 and 10; a null slot is the
// object's owning one) and the collision database, then queued for release. 1, 0 for none.
int trnRemoveTerrainObject(OBJECT* object, SupercellSlot* slot);
// Tree types of a terrain object named "treetype<k>[-<k>...]" (case ignored) into types, at most
// capacity; 0 for any other name.
int trnObjectTreeTypes(const char* name, int* types, int capacity);
// Plants the trees of a "treetype" object (owned by it, filed in the slot's forest cells): one on
// each vertex of an object flagged to carry trees there, else one where it stands. Trees planted.
int trnPlantObjectTrees(OBJECT* object, SupercellSlot* slot);
// Owner and state (-1: from the strategic database) of building bid. 0; -22 for a bad id or a
// group missing from the facility table; -1 when the slot has no building entries.
int trnSetStratData(SupercellSlot* slot, int bid, int owner, int state);
// The entry of bid (-1: found by its object) loaded or not. 0; -22 on any error.
int trnUpdateStratData(SupercellSlot* slot, OBJECT* object, int bid, int loaded);
// World position of strategic record id of inner supercell (x, y); 1 when found.
int trnGetStratObjectPosition(int x, int y, int id, double out[3]);
// The building record (119 bytes) of supercell (x, y) with that id, kind and type, any slot.
const uint8_t* trnFindAutoGunBuilding(int x, int y, uint16_t id, uint8_t kind, uint8_t type);
// The automatic-gun type of a placed building (its record's gun type byte) into *out: 1, or 0
// when the object carries no gun.
int trnAutoGunTypeOfObject(int* out, const OBJECT* base);

// The strategic database as these operations read it: country and state of an object, its
// parent's country; false when the database doesn't know it. Null restores "unknown".
struct TrnStratInfo {
    int kind;
    int startCountry, currentCountry;
    int state;
    int parentCountry; // -1 without a parent
};
using TrnStratLookupFn = bool (*)(int x, int y, int id, TrnStratInfo* out);
void trnSetStratLookup(TrnStratLookupFn fn);
