/*
 * Keeps terrain objects' models in step with their damage state and sets world objects and trees
 * on the ground. Entries come from the list that trncdGetTerrainObjects returns and are found by
 * walking it; placing, shifting and changing state each have trncdUpdateBounds refresh the entry's
 * box. Placement turns a world position into the render frame, casts a ray down for the ground,
 * moves the whole tree and then lifts its LOD subtrees one by one. Slot objects are queued first:
 * trnSetPlacementSlot has to come before trnRegisterSlotObject, and trnPlaceSupercellObjects later
 * empties that slot's share of the queue.
 */
#include "world/trnent.h"
#include "world/ob.h"
#include "world/ob_local.h"
#include "world/obgen.h"
#include "world/obpool.h"
#include "world/trncd.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/rand.h"
#include "core/world.h"
#include "ml/autoguns.h"
#include "ml/ml.h"
#include "net/sto.h"
#include "vegetation/atf.h"
#include "vegetation/atf_forest.h"
#include "weap/weapfx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool g_changed = false;
// Slot under which new objects are queued; while it is negative, registration is refused.
int g_slot = -1;
// Objects waiting for placement, each with its slot. The pointers are not owned and may outlive
// their objects, hence the obIsRegistered check before use.
std::vector<std::pair<int, OBJECT*>> g_slotObjects;

// Climbs to the topmost parent; null gives null. The step limit ends the climb even if the parent
// links form a loop.
OBJECT* rootOf(const OBJECT* o)
{
    int guard = 0;
    while (o && o->parent && guard++ < 1024)
        o = o->parent;
    return const_cast<OBJECT*>(o);
}

// The premultiply walks also take the later siblings of the node they start at: a subtree that
// moves on its own is cut from them for the call.
template <typename F> void aloneFromSiblings(OBJECT* node, F&& f)
{
    OBJECT* next = node->sibling;
    node->sibling = nullptr;
    f();
    node->sibling = next;
}

// A whole subtree lifted by dz (the subtree moves as one; the LOD's siblings stay).
void elevate(OBJECT* tree, float dz)
{
    float lift[16];
    matTranslation4x4f(lift, 0.0f, 0.0f, dz);
    aloneFromSiblings(tree, [&] { obtreePremultiply(tree, lift); });
    // Each node carries a position beside its matrix, and both have to move by the same dz or they
    // drift apart.
    obWalkTree(tree, [dz](OBJECT* o) { o->position[2] += dz; });
}

// Render-frame box of a subtree's vertices; false without any.
bool subtreeBox(OBJECT* tree, float lo[3], float hi[3])
{
    bool any = false;
    // Starts inverted so that the first vertex sets both bounds. Without a vertex the box stays
    // infinite, and only the return value tells the caller not to use it.
    for (int k = 0; k < 3; ++k) {
        lo[k] = INFINITY;
        hi[k] = -INFINITY;
    }
    obWalkTree(tree, [&](OBJECT* o) {
        const OB_VERTEX* v = obGetVertexData(o);
        if (!v || o->flags >= OBJECT_GROUPING)
            return;
        const float* m = o->matrix;
        for (int i = 0; i < o->vertexCount; ++i) {
            const float* p = v[i].pos;
            // Row-vector product with the translation in elements 12 to 14: a vertex at (1, 0, 0)
            // under an unturned matrix with translation (10, 20, 5) lands at (11, 20, 5).
            const float w[3] = {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
                                p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                                p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], w[k]);
                hi[k] = std::max(hi[k], w[k]);
            }
            any = true;
        }
    });
    return any;
}

// Searches downward from top. On false z is left unwritten, so the caller has to keep its own
// height.
bool groundAt(float x, float y, float top, float* z)
{
    const float pos[3] = {x, y, top};
    float point[3], normal[3];
    if (!trnGetGroundPoint(point, normal, pos))
        return false;
    *z = point[2];
    return true;
}

void applyMode(OBJECT* object, int mode)
{
    if (mode != HeightConformLOD && mode != HeightPlaceLOD && mode != BottomConformLOD)
        return;
    // Gathered before any is moved, so the tree is not changed in the middle of the walk. The
    // object itself is left out: it is the caller's job to place it.
    std::vector<OBJECT*> lods;
    obWalkTree(object, [&](OBJECT* o) {
        if ((o->flags & OBJECT_LOD) && o != object)
            lods.push_back(o);
    });
    for (OBJECT* lod : lods) {
        float lo[3], hi[3];
        // Measured inside the loop, so a LOD nested in one that was already lifted is measured
        // where it now stands.
        bool box = subtreeBox(lod, lo, hi);
        float x = lod->matrix[12], y = lod->matrix[13], base = lod->matrix[14];
        // Only the probe's x and y go to the box centre; base stays the height of the LOD's
        // origin. Without vertices the probe falls back to the origin.
        if (mode != HeightPlaceLOD && box) {
            x = (lo[0] + hi[0]) * 0.5f;
            y = (lo[1] + hi[1]) * 0.5f;
        }
        if (mode == BottomConformLOD) {
            if (!box)
                continue;
            base = lo[2];
        }
        float ground;
        // Starting 1000 above the higher of base and box top finds ground that rises over the
        // model. With no ground the LOD stays where it is.
        if (!groundAt(x, y, std::max(base, box ? hi[2] : base) + 1000.0f, &ground))
            continue;
        // Signed: ground at 10 under a base of 12 gives -2 and lowers the subtree.
        float dz = ground - base;
        if (dz == 0.0f)
            continue;
        dbgMessage(DBG_OLD, 2, "Elevating subobject by %f meters", double(dz));
        elevate(lod, dz);
    }
}

} // namespace

// Compares the object itself as well as its root, because a model hung below another object has a
// root that is not in the models array. Models hidden at the moment match too.
trnObjectEntry* trnFindObjectEntry(const OBJECT* object)
{
    if (!object)
        return nullptr;
    const OBJECT* root = rootOf(object);
    for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next)
        for (int i = 0; i < e->modelCount; ++i)
            if (e->models[i] == root || e->models[i] == object)
                return e;
    return nullptr;
}

bool trnHasObjectName(const char* name)
{
    if (!name)
        return false;
    for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return true;
    return false;
}

void trnSetObjectDamageState(trnObjectEntry* e, int state)
{
    if (!e)
        return;
    // Keeps the narrowing to a byte below from wrapping: 300 becomes 255, which counts as
    // destroyed, and not 44.
    state = std::clamp(state, 0, 255);
    weapWaitForCollisionWorkerIdle(); // the worker reads the shown model and the bounds
    // A damaged building's gun pauses; a destroyed one's goes.
    if (e->autoGun) {
        if (state == TRN_DESTROYED)
            trnRemoveAutoGun(&e->autoGun);
        else
            trnDisableAutoGun(e->autoGun, state != 0);
    }
    e->damageState = uint8_t(state);
    // With three models, state 1 shows model 1 and state 255 shows model 2. An entry without
    // models would get -1, which is raised to 0.
    int show = state >= e->modelCount ? e->modelCount - 1 : state;
    if (show < 0)
        show = 0;
    for (int i = 0; i < e->modelCount; ++i) {
        if (!obIsRegistered(e->models[i]))
            continue;
        if (i == show)
            obClearFlags2Tree(e->models[i], OBJECT2_HIDDEN);
        else
            obSetFlags2Tree(e->models[i], OBJECT2_HIDDEN);
    }
    // Has to be set before the bounds are refreshed, since the box describes the shown model.
    e->shown = show;
    ++e->stateCounter;
    trncdUpdateBounds(e);
    trnObjectsChanged(true);
    mlObjectChanged(e); // the own vehicle touches the new model, not the old one
}

namespace {
TrnBuildingStateHook g_buildingHook = nullptr;
}

void trnSetBuildingStateHook(TrnBuildingStateHook hook) { g_buildingHook = hook; }

// Changes each entry with that id in the supercell, not just the first. The hook is called before
// that with the raw arguments, even when no entry matches. An owner or state of -1 leaves that
// value alone.
void trnSetBuildingState(int sx, int sy, int id, int owner, int state)
{
    if (g_buildingHook)
        g_buildingHook(sx, sy, id, owner, state);
    int n = 0;
    for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next) {
        if (e->supercellX != sx || e->supercellY != sy || e->objectId != id)
            continue;
        if (owner != -1)
            e->ownerCountry = owner;
        if (state != -1)
            trnSetObjectDamageState(e, state);
        ++n;
    }
    // Covers a change of owner alone, which does not pass through trnSetObjectDamageState.
    if (n)
        trnObjectsChanged(true);
}

// Reading uses the mark up: after a change the first call with false returns true and the next
// returns false, so two independent readers would take it from each other.
bool trnObjectsChanged(bool set)
{
    if (set) {
        g_changed = true;
        return true;
    }
    bool was = g_changed;
    g_changed = false;
    return was;
}

void trnUpdateTerrainObjects(int force)
{
    for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next) {
        if (force)
            trncdUpdateBounds(e);
        stoUpdateAirRaidSiren(e, e->shown);
    }
}

// The first matching entry with a model decides. Index 3 looks for a node named "spawn3" in the
// model shown now, so the answer can change with the damage state.
OBJECT* trnGetSpawnObject(int sx, int sy, int spawnId, int spawnIndex, int)
{
    if (spawnId == 0)
        return nullptr;
    for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next) {
        if (e->supercellX != sx || e->supercellY != sy || e->objectId != spawnId || e->modelCount == 0)
            continue;
        OBJECT* model = e->models[e->shown];
        char name[32];
        std::snprintf(name, sizeof name, "spawn%d", spawnIndex);
        OBJECT* node = obFindInTree(model, name);
        return node ? node : model;
    }
    return nullptr;
}

// Moves what is held in render coordinates by v. The shift is added to each node's matrix
// directly, as these hold render-frame places and not offsets from a parent. Hidden models move
// too, so a later state change shows them in the right place.
void trnShiftTerrainObjects(const Vec3f& v)
{
    const float shift[3] = {v.x, v.y, v.z};
    for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next) {
        for (int k = 0; k < 3; ++k)
            e->position[k] += shift[k];
        for (int i = 0; i < e->modelCount; ++i)
            if (obIsRegistered(e->models[i]))
                obWalkTree(e->models[i], [&shift](OBJECT* o) {
                    for (int k = 0; k < 3; ++k)
                        o->matrix[12 + k] += shift[k];
                });
        trncdUpdateBounds(e);
    }
}

// Casts one vertical segment down to z -20000 and asks for a single hit. The outputs are written
// only on success, and normal may be null.
int trnGetGroundPoint(float point[3], float normal[3], const float position[3])
{
    if (!point || !position)
        return 0;
    const float seg[6] = {position[0], position[1], position[2], position[0], position[1], -20000.0f};
    trncdHitRecord hits[1];
    int n = trncdSegmentHits(hits, 1, seg, seg + 3);
    if (n == 0)
        return 0;
    float nz = hits[0].normal[2];
    // A wall is no ground: its normal has no vertical part to stand on.
    if (!(std::fabs(nz) > 1e-6f))
        return 0;
    // A surface whose normal points down still counts as ground; the normal is turned over, so a z
    // of -0.8 becomes 0.8 and x and y change sign with it.
    float sign = nz < 0 ? -1.0f : 1.0f;
    std::memcpy(point, hits[0].point, 3 * sizeof(float));
    if (normal)
        for (int k = 0; k < 3; ++k)
            normal[k] = hits[0].normal[k] * sign;
    return 1;
}

int trnPlaceObject(OBJECT* object, const double position[3], int mode)
{
    if (!object || !position)
        return 0;
    Vec3d origin;
    worldGetOrigin(&origin);
    // Subtracts in doubles before narrowing, because a float loses fine steps at large world
    // coordinates: 100005.25 less an origin of 100000 leaves 5.25.
    float render[3] = {float(position[0] - origin.x), float(position[1] - origin.y), float(position[2] - origin.z)};
    float ground;
    // Starting 10000 above the requested height brings up an object whose given position lies
    // below the surface.
    if (groundAt(render[0], render[1], render[2] + 10000.0f, &ground))
        render[2] = ground;
    const float from[3] = {object->matrix[12], object->matrix[13], object->matrix[14]};
    const float d[3] = {render[0] - from[0], render[1] - from[1], render[2] - from[2]};
    // The heading turns the object about the vertical (z) through its origin. A model that keeps
    // its stored transform has its turn in that matrix already: placing it again must not add it.
    const bool turns = object->heading != 0.0f && !(object->model && obpoolKeepsStoredTransform(object->model));
    float rotation[16];
    if (turns)
        matRotationZ4x4f(rotation, object->heading);
    else
        matIdentity4x4f(rotation);
    aloneFromSiblings(object, [&] { obtreePremultiplyOffset(object, rotation, d); });
    // The walk turns each node about its own origin; a node standing off the object's origin (a
    // spawn point, a part) is carried round the object's origin as well.
    obWalkTree(object, [&](OBJECT* o) {
        for (int k = 0; k < 3; ++k)
            o->position[k] += d[k];
        if (!turns)
            return;
        // The node's offset from the object's origin before the move. For (5, 0, 0) and a half
        // turn, turned is (-5, 0, 0) and the swing (-10, 0, 0). The object itself has a zero
        // offset and does not swing.
        const Vec3d t{o->matrix[12] - d[0] - from[0], o->matrix[13] - d[1] - from[1], o->matrix[14] - d[2] - from[2]};
        Vec3d turned;
        matRotatePointd(&turned, t, rotation);
        const double swing[3] = {turned.x - t.x, turned.y - t.y, turned.z - t.z};
        for (int k = 0; k < 3; ++k) {
            o->matrix[12 + k] += float(swing[k]);
            o->position[k] += float(swing[k]);
        }
    });
    // Comes after the move and the turn because the LOD probes read the nodes' final matrices.
    applyMode(object, mode);
    if (trnObjectEntry* e = trnFindObjectEntry(object))
        trncdUpdateBounds(e);
    return 1;
}

void trnProcessPendingObjects() {}

void trnSetPlacementSlot(int slot) { g_slot = slot; }

// Queues without looking for duplicates, so an object registered twice is placed twice.
int trnRegisterSlotObject(OBJECT* object)
{
    if (!object || g_slot < 0)
        return 0;
    g_slotObjects.emplace_back(g_slot, object);
    object->slot = uint8_t(g_slot);
    return 1;
}

int trnPlaceSupercellObjects(int slot)
{
    Vec3d origin;
    worldGetOrigin(&origin);
    int n = 0;
    for (auto it = g_slotObjects.begin(); it != g_slotObjects.end();) {
        if (it->first != slot) {
            ++it;
            continue;
        }
        OBJECT* o = it->second;
        // Taken off the queue before the check, so an object that is no longer registered is
        // dropped without being counted; erase hands back the next valid iterator.
        it = g_slotObjects.erase(it);
        if (!obIsRegistered(o))
            continue;
        // The object's own place turned back into world coordinates, so apart from rounding
        // trnPlaceObject changes its height and not its x and y.
        const double at[3] = {o->matrix[12] + origin.x, o->matrix[13] + origin.y, o->matrix[14] + origin.z};
        trnPlaceObject(o, at, o->model ? o->model->placeMode : TRN_PLACE_NONE);
        ++n;
    }
    return n;
}

// The types array is borrowed and has to outlive the record. Null types force the count to 0,
// which makes trnobjPlaceTrees return 0 at once.
void trnobjInitTreeRecord(trnTreeRecord* r, const int* types, int typeCount, OBJECT* object, const float position[3],
                          AtfForestCells* block)
{
    if (!r)
        return;
    *r = trnTreeRecord{};
    r->object = object;
    r->block = block;
    r->types = types;
    r->typeCount = types ? typeCount : 0;
    if (position)
        std::memcpy(r->position, position, sizeof r->position);
    r->slot = object ? object->slot : -1;
}

int trnobjPlaceTrees(trnTreeRecord* r, TreeInstance** out)
{
    if (!r || r->typeCount <= 0)
        return 0;
    // A single type draws no random number, so such a record does not advance the random sequence.
    int type = r->types[r->typeCount == 1 ? 0 : randNext() % r->typeCount];
    trncdGroundHit hit;
    trncdGroundBelow(-1, r->position[0], r->position[1], &hit);
    if (hit.kind == -1)
        return 0;
    r->position[2] = hit.z; // render frame, as x and y
    Vec3d world;
    renderToWorld(&world, Vec3f{r->position[0], r->position[1], r->position[2]});
    const double at[3] = {world.x, world.y, world.z};
    // The object owns the tree; 0: not a tree of the terrain's own layer.
    TreeInstance* tree = atfAddTreeInstance(r->object, type, r->block, at, 0);
    // Reached only once ground was found; on the earlier returns out keeps its old value.
    if (out)
        *out = tree;
    return tree ? 1 : 0;
}
