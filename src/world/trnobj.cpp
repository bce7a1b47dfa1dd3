// Terrain objects of a slot and the building entries of its strat id table.
#include "world/trnobj.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/str.h"
#include "core/world.h"
#include "fx/fxeffect.h"
#include "ml/autoguns.h"
#include "ml/clouds.h"
#include "world/ob.h"
#include "world/ob_local.h"
#include "world/obpool.h"
#include "world/trn.h"
#include "world/trncd.h"
#include "world/trnent.h"
#include "world/trnstrat.h"
#include "vegetation/atf_forest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Null until trnSetStratLookup installs a function. Without it, an owner or state of -1 stays
// unresolved and leaves the stored value alone.
TrnStratLookupFn g_lookup = nullptr;

// Built from single bytes, low byte first, so a record may start at an odd address.
uint16_t u16at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int32_t i32at(const uint8_t* p)
{
    // The bytes are widened to unsigned before shifting, so a set top bit never shifts into a
    // signed int. Bytes FE FF FF FF give -2.
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// Record layouts: size, x and y offsets, model file name offset.
struct Kind {
    // table picks the record array in recordsOf and its count in stratCounts; the other members
    // are byte counts within one raw record.
    int table, size, x, y, file;
};
// Searches walk this in order and stop at the first match, so a control point wins over a facility
// and a facility over a building.
constexpr Kind kKinds[3] = {{SDM_CONTROL_POINTS, SDM_CP_SIZE, 8, 12, 84},
                            {SDM_FACILITIES, SDM_FACILITY_SIZE, 16, 20, 92},
                            {SDM_BUILDINGS, SDM_BUILDING_SIZE, 12, 16, 87}};

// The result is null when the slot holds no such table, which is why callers test the base pointer
// in their loop condition.
const uint8_t* recordsOf(const SupercellSlot* s, int table)
{
    switch (table) {
    case SDM_CONTROL_POINTS: return s->stratBlock;
    case SDM_FACILITIES: return s->stratFacilities;
    case SDM_BUILDINGS: return s->stratBuildings;
    default: return nullptr;
    }
}

// Gives -1 for a slot that isn't one of the fixed ones.
int slotIndex(const SupercellSlot* s)
{
    for (int i = 0; i < TRN_SLOT_COUNT; ++i)
        if (trnGetSlot(i) == s)
            return i;
    return -1;
}

// Accepts either kind of slash and returns a pointer into the argument, so the result lives as
// long as the name does. A name without a folder comes back whole.
const char* afterFolder(const char* name)
{
    const char* a = strrchr(name, '\\');
    const char* b = strrchr(name, '/');
    const char* last = a > b ? a : b;
    return last ? last + 1 : name;
}

// Sets owner and state; `walkGroup` false for members, so a member that shares its group's id
// doesn't walk the group again.
int setStratData(SupercellSlot* slot, int bid, int owner, int state, bool walkGroup)
{
    // -1 asks the lookup for the value. If the lookup is unset or fails the value stays -1, and
    // the tests for >= 0 further down then keep what the entry already has.
    if (owner == -1 || state == -1) {
        TrnStratInfo info;
        if (g_lookup && g_lookup(slot->supercellX, slot->supercellY, bid, &info)) {
            if (owner == -1) {
                // Online play takes the current country and offline play the starting one, but a
                // kind 3 record with a parent takes the parent's country in both cases.
                owner = rnmainIsOnline() ? info.currentCountry : info.startCountry;
                if (info.kind == 3 && info.parentCountry >= 0)
                    owner = info.parentCountry;
            }
            if (state == -1)
                state = info.state;
        }
    }
    if (bid < 0 || bid >= slot->buildingCount) {
        dbgMessage(512, 2, "trnSetStratData: Bad bid %d (>= %d)", bid, slot->buildingCount);
        return -22;
    }
    if (!slot->buildings)
        return -1;
    TrnStratIdEntry& e = slot->buildings[bid];
    if (owner >= 0) {
        e.owner = uint8_t(owner);
        if (e.hasMembers && walkGroup) {
            // A group's building id is also its key in the slot's facility table.
            const TrnFacilityEntry* group = stratFacilityTableFind(slot->facilityTable, uint16_t(bid));
            if (!group) {
                dbgPrintf("Invalid building message in recvWorldUpdate, supercell [%d,%d] bid = %d", slot->supercellX,
                          slot->supercellY, bid);
                return -22;
            }
            // Members take the group's new owner, but the state of -1 makes each of them look up
            // its own state. Their results are ignored, so one bad member id doesn't stop the
            // rest.
            for (int i = 0; i < group->count; ++i)
                setStratData(slot, group->list[i], owner, -1, false);
        }
    }
    if (state >= 0)
        e.state = uint8_t(state);
    // The values are stored above even while no object is loaded; trnUpdateStratData applies them
    // when the object arrives. Here owner or state may still be -1 for "not given".
    if (e.loaded)
        trnSetBuildingState(slot->supercellX, slot->supercellY, bid, owner, state);
    return 0;
}

} // namespace

void trnSetStratLookup(TrnStratLookupFn fn) { g_lookup = fn; }

int trnSetStratData(SupercellSlot* slot, int bid, int owner, int state)
{
    if (!slot)
        return -22;
    return setStratData(slot, bid, owner, state, true);
}

int trnUpdateStratData(SupercellSlot* slot, OBJECT* object, int bid, int loaded)
{
    // Id 0 means "no building", as in trnLoadSupercellObject, so entry 0 is never marked here.
    if (bid == 0 || !slot || !slot->buildings)
        return -22;
    // A negative id means "find the entry by its object". This works for unloading alone, since an
    // object being loaded isn't in the table yet.
    if (bid < 0) {
        if (!object || loaded == 1)
            return -22;
        // The loaded flag is tested first because the object field holds a pointer just while it
        // is set. The loop ends as soon as bid becomes the found index.
        for (int i = 0; i < slot->buildingCount && bid < 0; ++i)
            if (slot->buildings[i].loaded && slot->buildings[i].object == object)
                bid = i;
        if (bid < 0) {
            dbgMessage(512, 2, "trnUpdateStratData: Bad bid %d (<0) - model type %d - model name %s", bid,
                       object->model ? int(object->model->modelClass) : -1, object->name);
            return -22;
        }
    }
    if (bid >= slot->buildingCount) {
        dbgMessage(512, 2, "trnUpdateStratData: Bad bid %d (>= %d)", bid, slot->buildingCount);
        return -22;
    }
    TrnStratIdEntry& e = slot->buildings[bid];
    e.loaded = loaded;
    if (loaded) {
        // Brings the fresh object up to the owner and state that were recorded while it wasn't
        // loaded.
        trnSetBuildingState(slot->supercellX, slot->supercellY, bid, e.owner, e.state);
        e.object = object;
    } else {
        e.kind = 2; // the object field goes back to the building mark
    }
    return 0;
}

const uint8_t* trnFindStratRecord(SupercellSlot* slot, int objectIndex, TrnStratRef* ref, uint32_t* value)
{
    // Both outputs are reset before the first check, so a failed search leaves "no supercell" and
    // 0 behind, not old values.
    if (ref)
        *ref = {TRN_NO_SUPERCELL, TRN_NO_SUPERCELL, 0};
    if (value)
        *value = 0;
    if (!slot || !slot->objects || objectIndex < 0 || objectIndex >= slot->objectCount || !slot->stratBlock)
        return nullptr;
    const TrnObjectRecord& r = slot->objects[objectIndex];
    const char* name = afterFolder(r.model);
    // Record positions are whole numbers, so the object's position is cut toward zero to compare:
    // 1234.75 matches 1234, and -0.5 matches 0.
    const int32_t x = int32_t(r.x), y = int32_t(r.y);
    for (const Kind& k : kKinds) {
        const uint8_t* base = recordsOf(slot, k.table);
        for (int i = 0; base && i < slot->stratCounts[k.table]; ++i) {
            const uint8_t* rec = base + size_t(i) * size_t(k.size);
            if (i32at(rec + k.x) != x || i32at(rec + k.y) != y)
                continue;
            // The name field can fill all 32 bytes with no terminator, so it is compared through a
            // copy with one added. Upper and lower case must match.
            char file[33];
            memcpy(file, rec + k.file, 32);
            file[32] = 0;
            if (strcmp(file, name) != 0)
                continue;
            if (ref)
                *ref = {slot->supercellX, slot->supercellY, u16at(rec)};
            // The whole first word: the id in the low 16 bits, then the two bytes that
            // trnFindAutoGunBuilding compares as kind and type.
            if (value)
                *value = uint32_t(rec[0]) | uint32_t(rec[1]) << 8 | uint32_t(rec[2]) << 16 | uint32_t(rec[3]) << 24;
            return rec;
        }
    }
    return nullptr;
}

int trnLoadSupercellObject(SupercellSlot* slot, int objectIndex, const uint8_t* stratRecord)
{
    // 0 means the slot or index was bad or the main object couldn't be made. A record with no
    // model name, or a model the pool lacks, counts as done and returns 1 with nothing made.
    if (!slot || !slot->objects || objectIndex < 0 || objectIndex >= slot->objectCount)
        return 0;
    TrnObjectRecord& r = slot->objects[objectIndex];
    if (!r.model[0]) {
        dbgPrintf("Invalid model name");
        return 1;
    }
    // The model name within its field: a full 33-byte name has no terminator of its own.
    char model[sizeof r.model + 1];
    memcpy(model, r.model, sizeof r.model);
    model[sizeof r.model] = 0;
    POOL_OBJECT* pool = obpoolGetModel(model);
    if (!pool) {
        dbgPrintf("Warning: Referenced model was not found in the pool: %s", model);
        return 1;
    }
    if (obpoolIsBranchNode(pool->root))
        r.flags |= TRN_OBJ_BRANCH;
    const int index = slotIndex(slot);
    trnSetPlacementSlot(index);

    // Decided by the base model and used for its damaged looks too, so they all get their
    // transform the same way.
    const bool stored = obpoolKeepsStoredTransform(pool);
    const int bid = stratRecord ? u16at(stratRecord) : 0;
    const int heading = r.heading & 7;
    // Makes and places an instance of a model of the pool at the record's place; null on failure.
    auto makeObject = [&](const char* modelName, const POOL_OBJECT* of) -> OBJECT* {
        char path[80];
        snprintf(path, sizeof path, "Terrain\\%s", modelName);
        OBJECT* o = nullptr;
        // The record's matrix is in world coordinates while objects sit relative to the moving
        // world origin. With x 500100.5 and an origin of 500000 the instance gets 100.5.
        // Subtracting in double keeps the small remainder exact before it narrows to float.
        if (stored) {
            Vec3d origin;
            worldGetOrigin(&origin);
            float m[16];
            memcpy(m, r.matrix, sizeof m);
            m[12] = float(double(r.matrix[12]) - origin.x);
            m[13] = float(double(r.matrix[13]) - origin.y);
            m[14] = float(double(r.matrix[14]) - origin.z);
            o = obpoolCreateInstance(path, m, 1);
        } else {
            o = obpoolGetInstance(path);
        }
        if (!o)
            return nullptr;
        // Bit 15 is set on the whole subtree, bit 17 when the object has a building id and bit 30
        // when it is turned. From here on a failure must queue the new instance for release, as no
        // one else holds it yet.
        if (!obSetFlags2Subtree(o, (1u << 15) | (bid ? 1u << 17 : 0u) | (heading ? 1u << 30 : 0u))) {
            obpoolQueueRelease(o);
            return nullptr;
        }
        // The slot field is an unsigned byte, so an unknown slot is stored as 0, not -1.
        o->slot = uint8_t(index < 0 ? 0 : index);
        o->rotX = o->rotY = 0;
        // The heading counts eighths of a turn: 3 gives 2.356 radians, or 135 degrees.
        o->heading = float(heading) * 0.7853982f;
        if (stored) {
            obForEachFlaggedDraw(o);
            // The stored matrix already places the object, so trnPlaceObject is skipped and it is
            // just registered, unless its own model has no place mode.
            if (of->placeMode != TRN_PLACE_NONE)
                trnRegisterSlotObject(o);
        } else {
            const double at[3] = {r.x, r.y, r.z};
            if (!trnPlaceObject(o, at, r.flags & TRN_OBJ_PLACEMENT)) {
                obpoolQueueRelease(o);
                return nullptr;
            }
        }
        return o;
    };

    OBJECT* o = makeObject(model, pool);
    if (!o)
        return 0;

    // Records whose positions truncate to the same integers share the name.
    char name[OB_NAME_LEN];
    // A model "hut" at (1200.7, 340.2) becomes "hut_1200_340".
    snprintf(name, sizeof name, "%.40s_%d_%d", afterFolder(model), int(r.x), int(r.y));
    obSetName(o, name);
    if (slot->objectNames)
        slot->objectNames[objectIndex] = strIntern(name);

    // An object without a strat record is marked with "no supercell", which trnAutoGunTypeOfObject
    // takes as "can't be a gun".
    const int sx = stratRecord ? slot->supercellX : TRN_NO_SUPERCELL;
    const int sy = stratRecord ? slot->supercellY : TRN_NO_SUPERCELL;
    const int value = stratRecord ? int(i32at(stratRecord)) : 0;
    trnObjectEntry* entry = trncdAddTerrainObject(o, sx, sy, bid, value);
    // Its damaged looks: the models "<model>_1", "<model>_2" ... that the data has, shown in
    // turn as the damage state rises (the last one when destroyed).
    for (int n = 1; entry && n < TRN_MAX_STATE_MODELS; ++n) {
        char variant[sizeof model + 16];
        snprintf(variant, sizeof variant, "%s_%d", model, n);
        // The first missing number ends the series: with "_1" and "_3" in the data, "_3" is not
        // loaded.
        const POOL_OBJECT* look = obpoolGetModelIfPresent(variant);
        if (!look)
            break;
        OBJECT* v = makeObject(variant, look);
        if (!v)
            break;
        // The look's number comes before the position, as in "hut_1_1200_340", which keeps its
        // name apart from the base object's.
        snprintf(name, sizeof name, "%.36s_%d_%d_%d", afterFolder(model), n, int(r.x), int(r.y));
        obSetName(v, name);
        // A look the entry didn't take would not be found by trnRemoveTerrainObject, so it is
        // released here.
        if (!trncdAddStateModel(entry, v)) {
            obpoolQueueRelease(v);
            break;
        }
    }
    // Buildings start their own effects (chimney smoke, damage smoke) as they load.
    fxCreateBuildingEffects(entry);
    // The tree types are read from the object's name, so this has to follow obSetName.
    trnPlantObjectTrees(o, slot);
    if (pool->modelClass == POOL_CLASS_CLOUD)
        trnAddCloudObject(o);
    int gunType = 0;
    // The gun test finds the object through its collision entry, so it must come after
    // trncdAddTerrainObject. The type itself isn't used here, but the function returns 0 for a
    // null output.
    if (bid != 0 && trnAutoGunTypeOfObject(&gunType, o))
        trnAddAutoGun(o);

    if (bid != 0) {
        SupercellSlot* owner = trnFindLoadedSupercell(sx, sy);
        // If no loaded supercell is found for the record, this slot's own table is used, provided
        // its strat data is in.
        if (!owner)
            owner = slot->stratLoaded ? slot : nullptr;
        if (owner && owner->buildings) {
            // A bad id is logged and leaves the table alone; the object itself stays loaded.
            if (bid >= owner->buildingCount) {
                dbgMessage(512, 2, "trnUpdateStratData: Bad bid %d (>= %d)", bid, owner->buildingCount);
            } else {
                TrnStratIdEntry& e = owner->buildings[bid];
                e.loaded = 1;
                // The same steps as the loading half of trnUpdateStratData, applied to the owner's
                // table.
                trnSetBuildingState(owner->supercellX, owner->supercellY, bid, e.owner, e.state);
                e.object = o;
            }
        }
    }
    return 1;
}

int trnObjectTreeTypes(const char* name, int* types, int capacity)
{
    static const char kPrefix[] = "treetype";
    // The prefix matches in any letter case. A name with no digit straight after it gives 0 types.
    if (!name || !types || capacity <= 0 || strncasecmp(name, kPrefix, sizeof kPrefix - 1) != 0)
        return 0;
    int n = 0;
    const char* p = name + sizeof kPrefix - 1;
    // "treetype3-5_100_200" gives 3 and 5: the dash leads on to the next number, while the
    // underscore ends the list, so the position part of the name isn't read as types.
    while (n < capacity && *p >= '0' && *p <= '9') {
        int type = 0;
        // The cap is applied at each digit, so a long run of digits stays at 1048576 and the next
        // multiplication by ten still fits an int.
        for (; *p >= '0' && *p <= '9'; ++p)
            type = std::min(type * 10 + (*p - '0'), 1 << 20);
        types[n++] = type;
        if (*p == '-')
            ++p;
    }
    return n;
}

int trnPlantObjectTrees(OBJECT* object, SupercellSlot* slot)
{
    int types[8];
    // A null object or a name without tree types returns 0 and plants nothing.
    const int n = object ? trnObjectTreeTypes(object->name, types, 8) : 0;
    if (n == 0)
        return 0;
    AtfForestCells* cells = slot ? slot->forest : nullptr;
    trnTreeRecord r;
    // An object that carries trees at its vertices stands a tree on each; any other one tree
    // where it stands. The object owns them: its removal takes them.
    if ((object->flags2 & OBJECT2_TREES) && object->baseVertices && object->vertexCount > 0) {
        // The null position marks the record for planting at the vertices; the other branch passes
        // the one point to plant at.
        trnobjInitTreeRecord(&r, types, n, object, nullptr, cells);
        atfPlantTreesAtObjectVertices(object, &r);
    } else {
        const float at[3] = {object->matrix[12], object->matrix[13], object->matrix[14]};
        trnobjInitTreeRecord(&r, types, n, object, at, cells);
        trnobjPlaceTrees(&r, nullptr);
    }
    // Counted from the trees the forest holds for this object, so the result is what stands there,
    // not what was asked for.
    const int planted = atfCountObjectTrees(object);
    dbgMessage(DBG_TERRAIN, 2, "Terrain object %s planted %d trees", object->name, planted);
    return planted;
}

int trnRemoveTerrainObject(OBJECT* object, SupercellSlot* slot)
{
    if (!object)
        return 0;
    // The pool model's class is preferred; the object's own serves when it has no model.
    const int modelClass = object->model ? object->model->modelClass : object->modelClass;
    if (modelClass == POOL_CLASS_CLOUD)
        trnRemoveCloudObject(object);
    // The damaged looks loaded with it go with it.
    OBJECT* looks[TRN_MAX_STATE_MODELS] = {};
    // Gathered before the callback and the entry's removal, since the list of looks is in that
    // entry. The test on models[0] means that removing a single look doesn't take the others
    // along.
    int lookCount = 0;
    if (trnObjectEntry* e = trnFindObjectEntry(object); e && e->models[0] == object)
        for (int i = 1; i < e->modelCount; ++i)
            looks[lookCount++] = e->models[i];
    bool clearEntry = false;
    if (TrnObjectRemoveFn remove = trnGetObjectRemoveCallback()) {
        remove(object, 0, nullptr, nullptr, 0);
        // The building entry is cleared just when a callback is set and the object isn't terrain
        // or a cell.
        clearEntry = modelClass != POOL_CLASS_TERRAIN && modelClass != POOL_CLASS_CELL;
    }
    // Without a slot from the caller, the slot number kept in the object is used. The id of -1
    // makes trnUpdateStratData search the table for the object.
    if (clearEntry)
        if (SupercellSlot* s = slot ? slot : trnGetSlot(object->slot))
            trnUpdateStratData(s, object, -1, 0);
    // Its collision entry and its trees go with it, whether or not the callback took them already.
    if (trnObjectEntry* e = trnFindObjectEntry(object))
        trncdRemoveTerrainObject(e);
    atfRemoveObjectTrees(object);
    obpoolQueueRelease(object);
    // Looks that are no longer registered by now are skipped, so they aren't queued a second time.
    for (int i = 0; i < lookCount; ++i)
        if (obIsRegistered(looks[i])) {
            obpoolQueueRelease(looks[i]);
            if (!(looks[i]->owned_ & OB_MODEL_NODE))
                looks[i]->name[0] = 0;
        }
    // A queued tree stays registered until the next release pass; without its name the removal
    // of a reloaded instance by name finds that instance, not this one.
    if (!(object->owned_ & OB_MODEL_NODE))
        object->name[0] = 0;
    return 1;
}

int trnGetStratObjectPosition(int x, int y, int id, double out[3])
{
    SupercellSlot* s = nullptr;
    for (int i = 0; i < TRN_SLOT_COUNT && !s; ++i) {
        SupercellSlot* c = trnGetSlot(i);
        // Slots keep supercell coordinates in 16 bits, so the arguments are narrowed the same way
        // before comparing.
        if (trnIsInnerSlot(i) && c->supercellX == int16_t(x) && c->supercellY == int16_t(y))
            s = c;
    }
    if (!s || !s->stratBlock)
        return 0;
    for (const Kind& k : kKinds) {
        const uint8_t* base = recordsOf(s, k.table);
        for (int i = 0; base && i < s->stratCounts[k.table]; ++i) {
            const uint8_t* rec = base + size_t(i) * size_t(k.size);
            // Ids are compared by their low 16 bits. The position is in world units with a height
            // of 0, and out is written on success alone.
            if (u16at(rec) == uint16_t(id)) {
                out[0] = i32at(rec + k.x);
                out[1] = i32at(rec + k.y);
                out[2] = 0;
                return 1;
            }
        }
    }
    return 0;
}

int trnAutoGunTypeOfObject(int* out, const OBJECT* base)
{
    const trnObjectEntry* e = trnFindObjectEntry(base);
    // On a return of 0 the output keeps its old value.
    if (!out || !e || e->supercellX == TRN_NO_SUPERCELL)
        return 0;
    // A word of 0x0502001F splits into id 31, kind 2 and type 5.
    const uint32_t v = uint32_t(e->stratId); // id, kind, type as the record's first word
    const uint8_t* rec = trnFindAutoGunBuilding(e->supercellX, e->supercellY, uint16_t(v), uint8_t(v >> 16),
                                                uint8_t(v >> 24));
    // Byte 20 of the building record is the gun type, and 0 there means the building has no gun.
    if (!rec || rec[20] == 0)
        return 0;
    *out = rec[20];
    return 1;
}

const uint8_t* trnFindAutoGunBuilding(int x, int y, uint16_t id, uint8_t kind, uint8_t type)
{
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        const SupercellSlot* s = trnGetSlot(i);
        // A slot at the right supercell but without a building table is passed over, and the
        // search goes on to the remaining slots.
        if (s->supercellX != int16_t(x) || s->supercellY != int16_t(y) || !s->stratBuildings)
            continue;
        for (int b = 0; b < s->stratCounts[SDM_BUILDINGS]; ++b) {
            const uint8_t* rec = s->stratBuildings + size_t(b) * SDM_BUILDING_SIZE;
            // Id, kind and type must all agree, so a record that shares just the id isn't taken
            // for the gun. The result points into the slot's table.
            if (u16at(rec) == id && rec[2] == kind && rec[3] == type)
                return rec;
        }
    }
    return nullptr;
}
