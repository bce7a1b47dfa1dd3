// Supercell loader: per-slot state machines stepped within a per-frame budget.
#include "world/trnldr.h"
#include "app/gmlp.h"
#include "app/pi.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "platform/plat_time.h"
#include "render/ogl_load.h"
#include "vegetation/atf.h"
#include "vegetation/atf_forest.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trn.h"
#include "world/trncd.h"
#include "world/trnmesh.h"
#include "world/trnobj.h"
#include "world/trnstrat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Scales the 20 ms that trnldrUpdate may spend per call: 0.5 gives 10 ms. The result never falls
// below 1 ms.
float trnldrBudgetFactor = 1.0f;
// The loader runs on every nth frame, rounded to a whole number: 2 means every second frame, and
// values below 1 act as 1.
float trnldrFrameDivisor = 1.0f;

namespace {

// The centre, then the eight slots around it, then the rim, so that the nearest ground is worked
// on first.
constexpr int kVisitOrder[TRN_SLOT_COUNT] = {12, 6, 7, 8, 11, 13, 16, 17, 18, 0, 1, 2, 3,
                                             4,  5, 9, 10, 14, 15, 19, 20, 21, 22, 23, 24};
const char* const kDefaultTextures[8] = {"dunes1.bmp",  "water1.bmp",  "dunes1.bmp", "farms1.bmp",
                                         "clear1.bmp", "forest1.bmp", "rocky1.bmp", "icy1.bmp"};

// An index into kVisitOrder, not a slot number. It is kept between calls so that work resumes
// where the budget ran out.
int g_cursor = 0;
// objectRefresh acts in phase 0 and merely counts through the slots in phase 1.
int g_refreshPhase = 0, g_refreshCursor = 0;
int g_loading = 0;
int g_defaultTextures[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
// Forest blocks given back by slots, kept for reuse until trnldrKill deletes them.
std::vector<AtfForestCells*> g_forestPool;
TrnRasterHeader g_raster = {};

uint32_t defaultClock() { return platTimeMs(); }
void defaultPoll(uint64_t waitMs) { nurlPoll(waitMs); }
void freeNothing(int) {}
TrnLoaderHooks g_hooks = {defaultClock, defaultPoll, rnmainIsOnline, oglLoadTexture, oglFreeMipTextures};

SupercellSlot* slotAt(int i) { return trnGetSlot(i); }

float horizon()
{
    float h = 0;
    trnGetHorizonDistance(&h);
    return h;
}

// Squared, so limits must be squared as well before they are compared with it.
float distanceSq(const TrnObjectRecord& r, float camX, float camY)
{
    const float dx = r.x - camX, dy = r.y - camY;
    return dx * dx + dy * dy;
}

AtfForestCells* takeForestBlock()
{
    if (g_forestPool.empty())
        return new AtfForestCells;
    AtfForestCells* b = g_forestPool.back();
    g_forestPool.pop_back();
    return b;
}

void returnForestBlock(SupercellSlot* s)
{
    if (!s->forest)
        return;
    // Counted before the releases, which would leave nothing to report.
    const int trees = s->forest->treeCount();
    atfReleaseTerrainLayerTrees(s->forest);
    atfReleaseSlotTrees(s->forest); // what objects left behind goes with the cells
    if (trees > 0)
        dbgPrintf("Supercell %4x-%4x released %d trees", unsigned(uint16_t(s->supercellX)),
                  unsigned(uint16_t(s->supercellY)), trees);
    g_forestPool.push_back(s->forest);
    s->forest = nullptr;
}

void freeStrat(SupercellSlot* s) { trnldrFreeStrat(s); }
} // namespace

void trnldrFreeStrat(SupercellSlot* s)
{
    // The four table pointers lie inside this block, so a single free covers them. They are
    // cleared with it, because readSections fills them again for the next file.
    free(s->stratBlock);
    s->stratBlock = s->stratFacilities = s->stratBuildings = s->stratLinks = s->stratWaypoints = nullptr;
    for (int32_t& c : s->stratCounts)
        c = 0;
    stratFacilityTableFree(s->facilityTable);
    s->facilityTable = nullptr;
    cpfFreeQuadrantLists(s->buildingLinks);
    s->buildingLinks = nullptr;
    free(s->buildings);
    s->buildings = nullptr;
    s->buildingCount = 0;
}

namespace {

void clearLoadedMarks(SupercellSlot* s)
{
    if (s->objects)
        for (int i = 0; i < TRN_MAX_OBJECTS; ++i)
            s->objects[i].flags &= ~TRN_OBJ_LOADED;
}

// What state 22 and the full release share after the texture objects.
void freeRest(SupercellSlot* s)
{
    // normalCount is not touched here; trnldrReleaseSupercell clears it separately.
    s->pointCount = s->textureCount = s->editCount = s->objectCount = 0;
    freeStrat(s);
    returnForestBlock(s);
    free(s->buildings);
    s->buildings = nullptr;
    s->buildingCount = 0;
    clearLoadedMarks(s);
    free(s->queryBuffer);
    s->queryBuffer = nullptr;
    // From here on trnFindLoadedSupercell no longer gives out this slot.
    s->stratLoaded = 0;
}

void releaseTextureObjects(SupercellSlot* s)
{
    // Iterates by reference so that the slot's own pointer is cleared; a repeated call then finds
    // nulls.
    for (OBJECT*& t : s->textures) {
        trnReleaseTerrainObject(t);
        t = nullptr;
    }
}

void removeObjectOf(SupercellSlot* s, int i)
{
    // A null name means that the record has no instance in the world.
    if (!s->objectNames || !s->objectNames[i])
        return;
    // Instances here live in the world list, so the world list is searched after the pool's.
    OBJECT* o = obFindPoolObject(s->objectNames[i]);
    if (!o)
        o = obFindByName(s->objectNames[i]);
    if (o)
        trnRemoveTerrainObject(o, s);
    else
        dmsLog("", 0, 2, "Topmost object not found for %s.", s->objectNames[i]);
    // Cleared even if the object was not found, so the removal is not tried again.
    s->objectNames[i] = nullptr;
}

// Next record from `from` that is not loaded and is in range (or always loaded); -1 none.
int nextObjectInRange(const SupercellSlot* s, int from)
{
    if (!s->objects)
        return -1;
    float camX, camY;
    trnGetCameraWorldXY(&camX, &camY);
    const float h = horizon();
    for (int i = from; i < s->objectCount; ++i) {
        const TrnObjectRecord& r = s->objects[i];
        if (r.flags & TRN_OBJ_LOADED)
            continue;
        // The horizon is tested against the camera's present position, so a record passed over now
        // can qualify in a later scan.
        if ((r.flags & TRN_OBJ_ALWAYS_LOAD) || distanceSq(r, camX, camY) < h * h)
            return i;
    }
    return -1;
}

void loadObject(SupercellSlot* s, int i)
{
    // Marked before loading, and also for a record without a model, so that the scan does not
    // return to it on each pass.
    s->objects[i].flags |= TRN_OBJ_LOADED;
    const uint8_t* strat = trnFindStratRecord(s, i);
    if (s->objects[i].model[0])
        trnLoadSupercellObject(s, i, strat);
}

// Loads in one go what stepObjects spreads over many steps.
int trnldrLoadObjectsInRange(SupercellSlot* s)
{
    for (int i = nextObjectInRange(s, 0); i >= 0; i = nextObjectInRange(s, i + 1))
        loadObject(s, i);
    return 1;
}

int queueState(int slot, int state, int x, int y, const char* op)
{
    SupercellSlot* s = slotAt(slot);
    if (!s)
        return 0;
    // Takes the first free entry; state 0 marks one as free. startQueued closes the gap at the
    // front, so requests run in the order they were made.
    for (int e = 0; e < TRN_QUEUE_LENGTH; ++e) {
        if (s->queueState[e] != 0)
            continue;
        if (state == TRN_STATE_LOAD_OBJECTS)
            dbgPrintf("State added to queue %d in %s for supercell %d at (%x, %x)", e, op, slot, unsigned(uint16_t(x)),
                      unsigned(uint16_t(y)));
        else
            dbgPrintf("State added to queue %d in %s for supercell %d", e, op, slot);
        s->queueState[e] = state;
        s->queueX[e] = int16_t(x);
        s->queueY[e] = int16_t(y);
        return 1;
    }
    dbgPrintf("State queue is full in %s for supercell %d", op, slot);
    return 1;
}

void finished(int slot, int state) { dbgPrintf("State %s finished for supercell %d", trnldrStateName(state), slot); }

// Moves the slot to `next`, logging the finish of `state`.
int advance(int slot, SupercellSlot* s, int state, int next)
{
    s->state = next;
    // Returns 0, as fail does, to tell the callers that a step was done and the slot may have more
    // to do.
    finished(slot, state);
    return 0;
}

int fail(SupercellSlot* s, int state)
{
    dbgPrintf("%s failed", trnldrStateName(state));
    // The slot now rests: later calls of UpdateSupercellState return 1 at once and its queue is
    // not started.
    s->state = TRN_STATE_FAILED;
    return 0;
}

int stepObjects(int slot, SupercellSlot* s)
{
    g_loading = 1;
    // Loads one object per call, with step as the place to go on from. If records 0 and 3 are in
    // range, the calls leave step at 1 and then 4, and the third finds nothing and finishes.
    const int i = s->objectCount > 0 ? nextObjectInRange(s, s->step) : -1;
    if (i >= 0) {
        s->step = i + 1;
        loadObject(s, i);
        dbgPrintf("Object %d (%s) of %d was loaded for supercell %d", s->step, s->objects[i].model, s->objectCount, slot);
        g_loading = 0;
        return 0;
    }
    g_loading = 0;
    trnPlaceSupercellObjects(slot);
    // A refresh ends here and skips the remaining load states, because the ground was not
    // reloaded.
    if (s->flags & TRN_SLOT_REFRESH_ONLY) {
        s->flags &= ~TRN_SLOT_REFRESH_ONLY;
        s->state = TRN_STATE_IDLE;
        return 0;
    }
    s->step = 0;
    return advance(slot, s, TRN_STATE_LOAD_OBJECTS, TRN_STATE_LOAD_SNAP);
}

int ReleaseSupercellObjectsSequenced(int slot, SupercellSlot* s)
{
    // Objects load inside the horizon but go only beyond 1.1 times that distance, so one near the
    // edge is not loaded and dropped in turn. With a horizon of 10000, unloading starts past
    // 11000.
    const float r = 1.1f * horizon();
    float camX, camY;
    trnGetCameraWorldXY(&camX, &camY);
    for (int i = s->step; s->objects && i < s->objectCount; ++i) {
        TrnObjectRecord& rec = s->objects[i];
        if (!(rec.flags & TRN_OBJ_LOADED))
            continue;
        // The factor applies to the square, so these objects stay until about 3.16 times the usual
        // distance: roughly 34800 for a horizon of 10000.
        const float limit = (rec.flags & TRN_OBJ_ALWAYS_LOAD) ? 10.0f * r * r : r * r;
        if (distanceSq(rec, camX, camY) <= limit)
            continue;
        // One removal per call; the next call resumes after this record.
        s->step = i + 1;
        rec.flags &= ~TRN_OBJ_LOADED;
        removeObjectOf(s, i);
        return 0;
    }
    if (s->flags & TRN_SLOT_REFRESH_ONLY) {
        s->flags &= ~TRN_SLOT_REFRESH_ONLY;
        s->state = TRN_STATE_IDLE;
        return 0;
    }
    // A rim slot keeps its ground and stops here; any other goes on to give up the rest.
    if (s->flags & TRN_SLOT_OUTER)
        return advance(slot, s, TRN_STATE_UNLOAD_OBJECTS, TRN_STATE_IDLE);
    s->step = 0;
    return advance(slot, s, TRN_STATE_UNLOAD_OBJECTS, TRN_STATE_UNLOAD_OTHERS);
}

int stepReleaseOthers(int slot, SupercellSlot* s)
{
    releaseTextureObjects(s);
    // The textures go on the first call; the next calls just count, and the 33rd frees the rest.
    if (s->step < 32) {
        ++s->step;
        return 0;
    }
    freeRest(s);
    trnldrStopBodiesOver(s);
    trnldrDetachGround(s);
    return advance(slot, s, TRN_STATE_UNLOAD_OTHERS, TRN_STATE_IDLE);
}

int startQueued(int slot, SupercellSlot* s)
{
    if (s->queueState[0] == 0)
        return 1;
    dbgPrintf("State started for supercell %d", slot);
    s->state = s->queueState[0];
    // The coordinates change only when the request starts, so work queued ahead of it still ran
    // with the old ones.
    s->supercellX = s->queueX[0];
    s->supercellY = s->queueY[0];
    trnldrStampSlotIndex(slot);
    if (trnIsInnerSlot(slot))
        s->flags &= ~TRN_SLOT_OUTER;
    else
        s->flags |= TRN_SLOT_OUTER;
    // These states count from step 0, and the slot may hold a leftover value from its last run.
    if (s->state == TRN_STATE_LOAD_OBJECTS || s->state == TRN_STATE_UNLOAD_OBJECTS || s->state == TRN_STATE_UNLOAD_OTHERS)
        s->step = 0;
    // Moves the waiting requests one place forward and frees the last entry.
    for (int e = 0; e + 1 < TRN_QUEUE_LENGTH; ++e) {
        s->queueState[e] = s->queueState[e + 1];
        s->queueX[e] = s->queueX[e + 1];
        s->queueY[e] = s->queueY[e + 1];
    }
    s->queueState[TRN_QUEUE_LENGTH - 1] = 0;
    return 0;
}

// Whether the slot's state is stepped in a pass.
bool steppedIn(int pass, int slot, const SupercellSlot* s)
{
    if (pass == 1)
        return s->state == 2 || s->state == 5 || s->state == 6 || s->state == 7 || s->state == 9 || s->state == 10 ||
               s->state == 11;
    if (pass == 2)
        return !(s->flags & TRN_SLOT_OUTER);
    (void)slot;
    return true;
}

void objectRefresh()
{
    const int place = g_refreshCursor;
    // Handles one place per call: 25 calls that may start a refresh are followed by 25 that start
    // none.
    if (g_refreshPhase == 0) {
        const int slot = kVisitOrder[place];
        SupercellSlot* s = slotAt(slot);
        // A slot that has not been given a supercell has no objects to look for.
        if (trnIsInnerSlot(slot) && s->supercellX != TRN_NO_SUPERCELL && s->supercellY != TRN_NO_SUPERCELL) {
            s->flags |= TRN_SLOT_REFRESH_ONLY;
            // Sets the state directly, past the queue. trnldrUpdate calls this only after a call
            // in which no slot had a step to do.
            s->state = TRN_STATE_LOAD_OBJECTS;
            s->step = 0;
        }
    }
    if (++g_refreshCursor >= TRN_SLOT_COUNT) {
        g_refreshCursor = 0;
        g_refreshPhase ^= 1;
    }
}

} // namespace

// A null member puts the default back, so an empty TrnLoaderHooks restores normal operation.
void trnldrSetHooks(const TrnLoaderHooks& hooks)
{
    g_hooks.clock = hooks.clock ? hooks.clock : defaultClock;
    g_hooks.poll = hooks.poll ? hooks.poll : defaultPoll;
    g_hooks.online = hooks.online ? hooks.online : rnmainIsOnline;
    g_hooks.loadTexture = hooks.loadTexture ? hooks.loadTexture : oglLoadTexture;
    // If the loader is replaced but no free function is given, nothing is freed: the replacement's
    // indices must not reach oglFreeMipTextures.
    g_hooks.freeTexture = hooks.freeTexture ? hooks.freeTexture : hooks.loadTexture ? freeNothing : oglFreeMipTextures;
}

void trnldrPollNetwork() { g_hooks.poll(0); }
int trnldrLoadTexture(const char* name, int colourKey, int flags) { return g_hooks.loadTexture(name, colourKey, flags); }
void trnldrFreeTexture(int index)
{
    // Negative indices mean "no texture", which lets callers pass unset entries.
    if (index >= 0)
        g_hooks.freeTexture(index);
}
int trnldrIsLoading() { return g_loading; }
void trnldrSetLoading(int loading) { g_loading = loading ? 1 : 0; }

const char* trnldrStateName(int state)
{
    switch (state) {
    case TRN_STATE_FAILED: return "TRN_STATE_FAILED";
    case TRN_STATE_IDLE: return "TRN_STATE_IDLE";
    case TRN_STATE_LOAD_LOAD: return "TRN_STATE_LOAD_LOAD";
    case TRN_STATE_LOAD_MODIFY: return "TRN_STATE_LOAD_MODIFY";
    case TRN_STATE_LOAD_DEFAULT: return "TRN_STATE_LOAD_DEFAULT";
    case TRN_STATE_LOAD_FILE: return "TRN_STATE_LOAD_FILE";
    case TRN_STATE_LOAD_NORMALS: return "TRN_STATE_LOAD_NORMALS";
    case TRN_STATE_LOAD_POINTS: return "TRN_STATE_LOAD_POINTS";
    case TRN_STATE_LOAD_CALC: return "TRN_STATE_LOAD_CALC";
    case TRN_STATE_LOAD_LIGHT: return "TRN_STATE_LOAD_LIGHT";
    case TRN_STATE_LOAD_DUPBASE: return "TRN_STATE_LOAD_DUPBASE";
    case TRN_STATE_LOAD_TEXTURES: return "TRN_STATE_LOAD_TEXTURES";
    case TRN_STATE_LOAD_OCTETS: return "TRN_STATE_LOAD_OCTETS";
    case TRN_STATE_LOAD_BOUNDS: return "TRN_STATE_LOAD_BOUNDS";
    case TRN_STATE_LOAD_OBJECTS: return "TRN_STATE_LOAD_OBJECTS";
    case TRN_STATE_LOAD_SNAP: return "TRN_STATE_LOAD_SNAP";
    case TRN_STATE_LOAD_DONE: return "TRN_STATE_LOAD_DONE";
    case TRN_STATE_UNLOAD_FULL: return "TRN_STATE_UNLOAD_FULL";
    case TRN_STATE_UNLOAD_OBJECTS: return "TRN_STATE_UNLOAD_OBJECTS";
    case TRN_STATE_UNLOAD_OTHERS: return "TRN_STATE_UNLOAD_OTHERS";
    default: return "TRN_STATE_UNDEFINED";
    }
}

int trnldrStartLoadingFirstHalf(int slot, int x, int y)
{
    // The first half of loading builds the ground; the second half, below, starts at the objects.
    return queueState(slot, TRN_STATE_LOAD_DEFAULT, x, y, "trnldrStartLoadingFirstHalf");
}

int trnldrStartLoadingSecondHalf(int slot, int x, int y)
{
    return queueState(slot, TRN_STATE_LOAD_OBJECTS, x, y, "trnldrStartLoadingSecondHalf");
}

int trnldrStartUnloadingFirstHalf(int slot)
{
    const SupercellSlot* s = slotAt(slot);
    // Unloading runs the other way round: objects first, then the rest. The slot's own coordinates
    // are queued because startQueued writes them back into the slot.
    return s ? queueState(slot, TRN_STATE_UNLOAD_OBJECTS, s->supercellX, s->supercellY, "trnldrStartUnloadingFirstHalf")
             : 0;
}

int trnldrStartUnloadingSecondHalf(int slot)
{
    const SupercellSlot* s = slotAt(slot);
    return s ? queueState(slot, TRN_STATE_UNLOAD_OTHERS, s->supercellX, s->supercellY, "trnldrStartUnloadingSecondHalf")
             : 0;
}

void trnldrStampSlotIndex(int slot)
{
    SupercellSlot* s = slotAt(slot);
    if (!s)
        return;
    // The mesh and texture objects store the slot number themselves, so this must run whenever a
    // record has changed places.
    if (s->mesh)
        s->mesh->slot = uint8_t(slot);
    for (OBJECT* t : s->textures)
        if (t)
            t->slot = uint8_t(slot);
}

// Does one step of the slot's state machine. It returns 0 after a step, even a failing one, and 1
// when there is nothing to do: no slot, a failed slot, or an idle one with an empty queue. A full
// load runs from TRN_STATE_LOAD_DEFAULT down through the cases to TRN_STATE_LOAD_DONE and back to
// idle.
int UpdateSupercellState(int slot)
{
    SupercellSlot* s = slotAt(slot);
    if (!s)
        return 1;
    // A copy, because advance overwrites s->state and then logs the state that was left.
    const int state = s->state;
    switch (state) {
    case TRN_STATE_IDLE:
        return startQueued(slot, s);
    case TRN_STATE_FAILED:
        return 1;
    case TRN_STATE_LOAD_LOAD:
        return trnldrPrepareSlot(slot) ? advance(slot, s, state, TRN_STATE_LOAD_MODIFY) : fail(s, state);
    case TRN_STATE_LOAD_MODIFY:
        return trnldrModifySupercell(slot) ? advance(slot, s, state, TRN_STATE_IDLE) : fail(s, state);
    case TRN_STATE_LOAD_DEFAULT:
        // Flat ground comes first, so the slot has a usable mesh before its file is read.
        return trnldrPrepareSlot(slot) ? advance(slot, s, state, TRN_STATE_LOAD_FILE) : fail(s, state);
    case TRN_STATE_LOAD_FILE:
        return trnldrLoadSupercellFile(s) ? advance(slot, s, state, TRN_STATE_LOAD_NORMALS) : fail(s, state);
    case TRN_STATE_LOAD_NORMALS:
        return trnldrApplyNormals(s) ? advance(slot, s, state, TRN_STATE_LOAD_POINTS) : fail(s, state);
    case TRN_STATE_LOAD_POINTS:
        return trnldrApplyHeights(s) ? advance(slot, s, state, TRN_STATE_LOAD_CALC) : fail(s, state);
    case TRN_STATE_LOAD_CALC:
        return trnldrComputeMeshFaces(s) ? advance(slot, s, state, TRN_STATE_LOAD_LIGHT) : fail(s, state);
    case TRN_STATE_LOAD_LIGHT:
        // Does no work of its own; it just passes on, as do LOAD_SNAP and LOAD_DONE.
        return advance(slot, s, state, TRN_STATE_LOAD_DUPBASE);
    case TRN_STATE_LOAD_DUPBASE:
        if (!trnldrCopyCollisionTerrain(s))
            return fail(s, state);
        // Sets up the counters for LoadTexturesSequenced; step begins at the texture count, not at
        // 0.
        s->step = s->textureCount;
        s->step2 = s->step3 = 0;
        return advance(slot, s, state, TRN_STATE_LOAD_TEXTURES);
    case TRN_STATE_LOAD_TEXTURES: {
        // Negative is a failure, 0 means more steps to come, and a positive result means the
        // textures are done.
        const int r = LoadTexturesSequenced(s);
        if (r < 0)
            return fail(s, state);
        if (r == 0)
            return 0;
        if (!trnldrComputeCollisionPlanes(s))
            return fail(s, state);
        s->flags |= TRN_SLOT_PLANES_READY;
        s->step = 0;
        return advance(slot, s, state, TRN_STATE_LOAD_OCTETS);
    }
    case TRN_STATE_LOAD_OCTETS:
        g_loading = 1;
        // Applies edits over several calls and stays in this state until the result is nonzero.
        // g_loading is raised just around the call, so it never stays set between steps.
        if (!trnldrApplyNextEdit(s)) {
            g_loading = 0;
            return 0;
        }
        g_loading = 0;
        s->step = 0;
        return advance(slot, s, state, TRN_STATE_LOAD_BOUNDS);
    case TRN_STATE_LOAD_BOUNDS:
        // Handles one texture entry per step; an empty entry uses up a step too.
        if (s->step < TRN_MAX_TEXTURES) {
            OBJECT* t = s->textures[s->step];
            if (t && (t->flags & 1))
                obComputeBounds(t);
            ++s->step;
            return 0;
        }
        // Comes after the last entry's bounds have been computed.
        trnldrAttachGround(s);
        if (s->flags & TRN_SLOT_OUTER)
            return advance(slot, s, state, TRN_STATE_IDLE);
        s->step = 0;
        return advance(slot, s, state, TRN_STATE_LOAD_OBJECTS);
    case TRN_STATE_LOAD_OBJECTS:
        return stepObjects(slot, s);
    case TRN_STATE_LOAD_SNAP:
        return advance(slot, s, state, TRN_STATE_LOAD_DONE);
    case TRN_STATE_LOAD_DONE:
        return advance(slot, s, state, TRN_STATE_IDLE);
    case TRN_STATE_UNLOAD_FULL:
        // This also empties the queue, so requests waiting behind a full unload are dropped.
        trnldrReleaseSupercell(slot);
        return advance(slot, s, state, TRN_STATE_IDLE);
    case TRN_STATE_UNLOAD_OBJECTS:
        return ReleaseSupercellObjectsSequenced(slot, s);
    case TRN_STATE_UNLOAD_OTHERS:
        return stepReleaseOthers(slot, s);
    default:
        dbgPrintf("Undefined state during UpdateSupercellState");
        s->state = TRN_STATE_FAILED;
        return 0;
    }
}

int trnldrUpdate()
{
    // The lower limit of 1 also keeps the modulo below from dividing by zero.
    const int divisor = std::max(1, int(std::lround(trnldrFrameDivisor)));
    if (piGetFrameCount() % divisor != 0)
        return 1;
    const uint32_t budget = uint32_t(std::max(1L, std::lround(trnldrBudgetFactor * 20.0f)));
    const uint32_t start = g_hooks.clock();
    int busy = 0;
    bool stop = false;
    // A slot's run of steps moves its fans gathered; they close up before anything else looks.
    trnBeginFanMoves();
    for (int pass = 1; pass <= 3 && !stop; ++pass) {
        // The cursor stays on a slot as long as it reports steps, so one slot's run is finished
        // before the next begins, unless the budget ends first.
        for (;;) {
            const int slot = kVisitOrder[g_cursor];
            SupercellSlot* s = slotAt(slot);
            int result = 1;
            if (steppedIn(pass, slot, s)) {
                result = UpdateSupercellState(slot);
                if (result == 0)
                    ++busy;
            }
            // Checked after the step, so a call always makes some progress, and one long step can
            // exceed the budget. The unsigned difference stays right when the clock wraps around.
            if (g_hooks.clock() - start >= budget) {
                stop = true;
                break;
            }
            if (result == 1)
                trnCloseFanMoves();
            if (result == 1 && ++g_cursor >= TRN_SLOT_COUNT) {
                g_cursor = 0;
                // A later pass follows only if nothing has been stepped so far. Work selected by
                // an earlier pass therefore holds back the rest until another call.
                stop = busy != 0;
                break;
            }
        }
    }
    trnEndFanMoves();
    // Idle means that this call stepped nothing; trnUpdateCenterSquare waits for it before
    // changing the centre.
    trnLoaderIdle = busy == 0;
    trnldrFollowPhysicsGround();
    if (busy == 0 && gmlpTickDelta[GMLP_50MS] > 0)
        objectRefresh();
    return 1;
}

// Runs the slots to the end without a budget and blocks until they are idle or failed.
int trnldrLoadAllNow()
{
    const bool online = g_hooks.online() != 0;
    unsigned steps = 0;
    // Each slot's run of steps moves its fans gathered; they close up before anything else looks.
    trnBeginFanMoves();
    for (int slot = 0; slot < TRN_SLOT_COUNT; ++slot) {
        for (;;) {
            const int result = UpdateSupercellState(slot);
            // Steps are counted across slots, so the network gets a turn after each 32, however
            // they are spread. The fan moves close first, because the poll may run other code.
            if (++steps % 32 == 0 && online) {
                trnCloseFanMoves();
                g_hooks.poll(0);
            }
            if (result == 1)
                break;
        }
        trnCloseFanMoves();
    }
    trnEndFanMoves();
    trnLoaderIdle = 1;
    return 1;
}

int trnldrRestartAndLoadAllNow()
{
    // Finishes waiting work first, since the first queue entry is overwritten below.
    if (!trnLoaderIdle)
        trnldrLoadAllNow();
    for (int slot = 0; slot < TRN_SLOT_COUNT; ++slot) {
        if (!trnIsInnerSlot(slot))
            continue;
        SupercellSlot* s = slotAt(slot);
        // Makes the run end after the objects instead of passing through the last load states.
        s->flags |= TRN_SLOT_REFRESH_ONLY;
        s->queueState[0] = TRN_STATE_LOAD_OBJECTS;
        s->queueX[0] = s->supercellX;
        s->queueY[0] = s->supercellY;
    }
    return trnldrLoadAllNow();
}

int trnldrReleaseSupercell(int slot)
{
    SupercellSlot* s = slotAt(slot);
    if (!s)
        return 0;
    dbgPrintf("trnldrReleaseSupercell called for supercell %d", slot);
    trnldrStopBodiesOver(s);
    trnldrDetachGround(s);
    releaseTextureObjects(s);
    // Goes through the whole name array and not objectCount. It must come before freeRest, which
    // resets the count and the marks.
    for (int i = 0; s->objectNames && i < TRN_MAX_OBJECTS; ++i)
        removeObjectOf(s, i);
    freeRest(s);
    s->normalCount = 0;
    s->state = TRN_STATE_IDLE;
    // Requests made for the old contents must not start on the emptied slot.
    for (int e = 0; e < TRN_QUEUE_LENGTH; ++e)
        s->queueState[e] = 0;
    // The mesh and the allocated arrays stay with the slot for its next supercell; trnldrKill lets
    // go of them.
    trnReleaseTerrainObject(s->collision);
    s->collision = nullptr;
    s->flags &= ~(TRN_SLOT_FILE_READ | TRN_SLOT_PLANES_READY);
    return 1;
}

// Gives the slot a forest block and flat, empty ground, which the file's data then changes.
int trnldrPrepareSlot(int slot)
{
    SupercellSlot* s = slotAt(slot);
    if (!s)
        return 0;
    if (!s->forest)
        s->forest = takeForestBlock();
    // A reused block may still hold trees. They must go before atfRestoreScenarioTrees adds the
    // scenario's.
    atfReleaseSlotTrees(s->forest);
    s->pointCount = s->normalCount = TRN_GRID_POINTS;
    for (int i = 0; i < TRN_GRID_POINTS; ++i) {
        s->points[i] = TRN_NO_HEIGHT;
        s->normals[i] = TRN_NORMAL_UP;
    }
    trnBuildFlatMesh(s);
    atfRestoreScenarioTrees(s);
    return 1;
}

namespace {
// Carries the caller's bytes into trnldrModifySupercell for the length of one call. Null means
// that the supercell's file is read instead.
const uint8_t* g_modifyData = nullptr;
size_t g_modifySize = 0;
} // namespace

int trnldrModifySupercellData(int slot, const uint8_t* data, size_t size)
{
    g_modifyData = data;
    g_modifySize = size;
    const int r = trnldrModifySupercell(slot);
    // Reset on success and failure alike, or the next slot would be built from these bytes.
    g_modifyData = nullptr;
    g_modifySize = 0;
    return r;
}

// Does at once what the load states after LOAD_DEFAULT do step by step, so the slot must have been
// prepared. On failure it returns 0 and leaves s->state as it was.
int trnldrModifySupercell(int slot)
{
    SupercellSlot* s = slotAt(slot);
    if (!s)
        return 0;
    if (g_loading)
        dbgPrintf("'loading' was TRUE upon entry to trnldrModifySupercell");
    const int read = g_modifyData ? trnldrReadSupercellData(s, g_modifyData, g_modifySize, "memory.sdm")
                                  : trnldrLoadSupercellFile(s);
    // The order matters and matches the load states; the first failure skips the rest.
    if (!read || !trnldrApplyNormals(s) || !trnldrApplyHeights(s) ||
        !trnldrComputeMeshFaces(s) || !trnldrCopyCollisionTerrain(s) || !loadTextures(s))
        return 0;
    // Must be cleared again on each way out below, or the next call reports it as still set.
    g_loading = 1;
    if (!trnldrApplyEditList(s)) {
        g_loading = 0;
        return 0;
    }
    for (OBJECT* t : s->textures)
        if (t && (t->flags & 1))
            obComputeBounds(t);
    if (!trnldrComputeCollisionPlanes(s)) {
        g_loading = 0;
        return 0;
    }
    s->flags |= TRN_SLOT_PLANES_READY;
    trnldrAttachGround(s);
    trnldrLoadObjectsInRange(s);
    trnPlaceSupercellObjects(slot);
    g_loading = 0;
    s->state = TRN_STATE_IDLE;
    return 1;
}

int trnldrInit()
{
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* s = slotAt(i);
        s->state = TRN_STATE_IDLE;
        s->step = s->step2 = s->step3 = 0;
        for (int e = 0; e < TRN_QUEUE_LENGTH; ++e)
            s->queueState[e] = 0;
        // Arrays that already exist are kept, so a repeated start does not leak them.
        if (!s->objects)
            s->objects = static_cast<TrnObjectRecord*>(calloc(TRN_MAX_OBJECTS, sizeof(TrnObjectRecord)));
        if (!s->objectNames)
            s->objectNames = static_cast<const char**>(calloc(TRN_MAX_OBJECTS, sizeof(const char*)));
        if (!s->objects || !s->objectNames)
            return 0;
    }
    g_cursor = g_refreshCursor = g_refreshPhase = 0;
    g_loading = 0;
    for (int i = 0; i < 8; ++i) {
        char path[64];
        snprintf(path, sizeof path, "Terrain\\%s", kDefaultTextures[i]);
        g_defaultTextures[i] = g_hooks.loadTexture(path, 0xFF00FF, 1);
        // Textures loaded before the failure stay in the array, where trnldrKill frees them;
        // entries still at -1 are skipped.
        if (g_defaultTextures[i] < 0) {
            dbgPrintf("Unable to load default terrain texture %s", path);
            return 0;
        }
    }
    char name[TRN_NAME_SIZE];
    trnGetTerrainName(name);
    // The folder and the extension add 12 characters to the name, so 16 extra bytes are enough.
    char path[TRN_NAME_SIZE + 16];
    snprintf(path, sizeof path, "Terrain\\%s.hdr", name);
    // Without a readable raster header the start-up as a whole fails.
    return trnldrReadRasterHeader(path, &g_raster);
}

void trnldrKill()
{
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* s = slotAt(i);
        // Comes before the frees below, because it still needs the object records and names.
        trnldrReleaseSupercell(i);
        if (s->mesh)
            obpoolQueueRelease(s->mesh);
        free(s->nameBlock);
        free(s->objects);
        free(s->objectNames);
        // Null pointers let trnldrInit allocate anew. 0 is a valid supercell index, so the
        // coordinates must then be set to "none" explicitly.
        memset(static_cast<void*>(s), 0, sizeof *s);
        s->supercellX = s->supercellY = TRN_NO_SUPERCELL;
    }
    for (int& t : g_defaultTextures) {
        trnldrFreeTexture(t);
        t = -1;
    }
    // Releasing the slots above returned their blocks to the pool, so it is emptied last.
    for (AtfForestCells* b : g_forestPool)
        delete b;
    g_forestPool.clear();
}
