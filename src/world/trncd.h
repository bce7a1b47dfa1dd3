#pragma once
// Terrain-object collision database: segment, ray and ground tests against the triangles of the
// loaded terrain objects (render frame). Main thread only.
//
// A node takes part when it is a visible plain object (first word below OBJECT_GROUPING, not
// hidden, with triangles) of a model an entry shows and its instance collider (when it has one)
// matches the test's category mask. While trncdSetSkipTrees is on, tree-carrying nodes
// (OBJECT2_TREES) are left out; nodes with OBJECT_TERRAIN take part only while
// trncdSetSoldierStep is on. Every writer of hits stays within the count it is given.
#include "world/trnent.h"
#include "core/vec.h"

#include <cstdint>

struct OBJECT;

// Starts the database and installs the terrain's object place and remove callbacks; trncdKill
// frees every entry.
void trncdInit();
void trncdKill();

// The terrain objects' per-frame work and the terrain's calls on them.
// Places every object registered with the slot at its own position with its model's place mode;
// the number placed.
int trnPlaceSupercellObjects(int slot);
// Per frame: pending terrain objects once the loader is idle (none are kept pending here).
void trnProcessPendingObjects();
// Per frame (0) or to re-evaluate (1): hands each terrain object with the index of the model it
// shows to the air-raid siren update.
void trnUpdateTerrainObjects(int force);
// Moves every loaded terrain object by an origin shift (render frame).
void trnShiftTerrainObjects(const Vec3f& shift);
// Applies a building or bridge state change to the entries of supercell (x, y) with id bid:
// owner (-1 keeps it) and damage state (-1 keeps it). A hook, when set, sees every call first.
void trnSetBuildingState(int x, int y, int bid, int owner, int state);
using TrnBuildingStateHook = void (*)(int x, int y, int bid, int owner, int state);
void trnSetBuildingStateHook(TrnBuildingStateHook hook);

// Registers a loaded terrain object (a model root) by its name and returns its entry; null
// for a null object or out of memory.
trnObjectEntry* trncdAddTerrainObject(OBJECT* object, int sx, int sy, int buildingId, int stratValue);
// Adds another state model to an entry (damaged, destroyed ...); false when full.
bool trncdAddStateModel(trnObjectEntry* entry, OBJECT* model);
// Head of the loaded terrain objects (follow next).
trnObjectEntry* trncdGetTerrainObjects();
// Takes an entry out and frees it (its models stay); live cleared first.
void trncdRemoveTerrainObject(trnObjectEntry* entry);
// Recomputes an entry's box, centre and radius from the model it shows.
void trncdUpdateBounds(trnObjectEntry* entry);
// The entry's render-frame box (min, max).
void trncdObjectBox(float box[2][3], const trnObjectEntry* entry);
// Damageable: a non-zero threshold and not class 3 with subtype 5, or definition bit 15 with a
// non-zero threshold.
bool trncdIsDamageable(const trnObjectEntry* entry);
// Every loaded entry back to intact (flag 1 also counts as a state change).
void trncdResetStates(int flag);
// Its strategic object (none are kept here yet: null).
void* trncdGetStratObject(const trnObjectEntry* entry);
// First node of the tree tagged "collideobject" (also into *out); null when none.
OBJECT* trncdCollectCollideObjects(OBJECT** out, OBJECT* tree);

// Module switches.
void trncdSetSkipTrees(bool on);
void trncdSetSoldierStep(bool on);
extern bool trncdTreeTestMarker; // set while the weapons code walks a node tree

// One hit of a test. key: distance from the start along the segment (nearest first).
struct trncdHitRecord {
    float key;
    float fraction;       // 0 at the start, 1 at the end
    float point[3];       // render frame
    float local[3];       // in the hit node's frame (before its matrix)
    float normal[3];      // unit face normal, render frame
    int32_t triangle;
    OBJECT* node;
    trnObjectEntry* entry;
};

// The 88-byte record of trncdCollectSegmentHits.
struct trncdSegmentHit {
    OBJECT* object;
    void* vehicle;
    trnObjectEntry* entry;
    int32_t triangle;
    float local[3];
    float point[3];
    float fraction;
    float sortKey;
    float solid;   // 1: opaque
    int32_t kind;  // the owning entry's class
    float normal[3];
    uint32_t flags;
};
static_assert(sizeof(trncdSegmentHit) == 88);

// Mask 0 matches every object.
constexpr uint32_t TRNCD_ALL = 0;

// 1 when a terrain object blocks the segment; the nearest hit is written into `to` (so callers
// that keep their end point pass a copy) and into *hit when given.
int trncdLineOfSight(const float from[3], float to[3], float* hit);
// The terrain objects the segment crosses, each once with its nearest hit, nearest first: at
// most min(*count, 32) into out; *count becomes the number written. Returns that number.
int trncdObjectsOnSegment(const float from[3], const float to[3], trncdHitRecord* out, int* count, uint32_t mask);
// The first crossing of the segment: 1 with start moved to the crossing, the point in the node's
// frame, the node and triangle; 0 (nothing changed) when clear. Vehicles are not tested here.
int trncdWeaponHitTest(float start[3], const float end[3], float point[3], OBJECT** node, int* triangle,
                       void** vehicle, uint32_t mask);
// Appends one record per crossed triangle of the listed entries (all loaded ones when list is
// null) while more than `reserve` places are left, lowering *placesLeft; the number appended.
int trncdCollectSegmentHits(trncdSegmentHit* hits, int* placesLeft, trnObjectEntry* const* list, int listSize,
                            const float start[3], const float end[3], uint32_t mask, int reserve);
// Number of hits along the segment written into buffer (at most max), nearest first.
int trncdSegmentHits(trncdHitRecord* buffer, int max, const float start[3], const float end[3]);
// The closest hit: 1 with the point (node frame), node and triangle; 0 when none.
int trncdRayClosestHit(const float start[3], const float end[3], float point[3], OBJECT** node, int* triangle);

// A vertical probe: seg = (x, y, top, x, y, bottom). Non-zero with the highest hit's height.
int trncdCheckTerrainDown(const float seg[6], float* hitZ);
// The same over the entries of one supercell slot (x and y of the slot's supercell).
int trncdCheckTerrainDownCell(const float seg[6], int sx, int sy, float* hitZ);

struct trncdGroundHit {
    int kind;             // the entry's class; -1 when nothing was hit
    float z;
    OBJECT* object;
    int16_t surface;      // surface material code of the node hit
    const char* surfaceName; // its texture or material name (first non-empty)
};
// A vertical segment from z 20000 down to -20000 at world (x, y) (render frame) through the
// terrain objects (of the supercell in slot `slot` when it is 0-24, all with -1).
void trncdGroundBelow(int slot, float x, float y, trncdGroundHit* out);
