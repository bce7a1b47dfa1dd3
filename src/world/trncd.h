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
    uint32_t flags; // TRNCD_HIT_*
};
static_assert(sizeof(trncdSegmentHit) == 88);

// Mask 0 matches every object.
constexpr uint32_t TRNCD_ALL = 0;

// Kind flags of a hit record (trncdSegmentHit::flags).
enum : uint32_t {
    TRNCD_HIT_OBJECT = 1, // a terrain object's polygon
    TRNCD_HIT_GROUND = 4, // a polygon of the ground or water of a loaded cell
};
// The polygon tests stop appending when this many places are left (the caller's own records).
constexpr int TRNCD_RESERVE = 4;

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
// null) while more than `reserve` places are left, lowering *placesLeft; with includeTrees then
// the nearest trunk the segment strikes (kind 256, no object) while a place is left. The number
// appended.
int trncdCollectSegmentHits(trncdSegmentHit* hits, int* placesLeft, trnObjectEntry* const* list, int listSize,
                            const float start[3], const float end[3], uint32_t mask, int reserve,
                            bool includeTrees = false);
// Ground and water polygons of the loaded cells (their meshes and texture objects) crossed by the
// segment, nearest first, appended while more than TRNCD_RESERVE places are left (lowering
// *placesLeft); flags TRNCD_HIT_GROUND, kind 1 for water and 0 for ground. The number appended.
int trncdCollectGroundHits(trncdSegmentHit* hits, int* placesLeft, const float start[3], const float end[3]);

// One node's polygons against a segment given in the node's own frame: one record per crossed
// polygon, nearest first, appended at *cursor (which advances) while more than
// TRNCD_RESERVE places are left. Without twoSided only polygons facing the start count (front:
// counter-clockwise). A record holds the node, owner in entry, extra in vehicle, the crossing in
// the node's frame (local) and in the render frame (point, through the node's matrix), and its
// opacity in solid: 1, or the hit-mask texel at the crossing / 255 when the node's material has a
// hit mask (trncdSetHitMaskLookup). The Alt form serves nodes drawn from their own vertex list
// (OBJECT_TERRAIN): every three vertices of that list are a polygon. The number appended.
int trncdTestNodePolygons(trncdSegmentHit** cursor, int* placesLeft, OBJECT* node, trnObjectEntry* owner, void* extra,
                          const float localStart[3], const float localEnd[3], int twoSided, int unused);
int trncdTestNodePolygonsAlt(trncdSegmentHit** cursor, int* placesLeft, OBJECT* node, trnObjectEntry* owner,
                             void* extra, const float localStart[3], const float localEnd[3], int twoSided, int unused);
// The hit-mask texel (0-255) of a node's material at texture coordinates (u, v), or -1 when its
// material has none. Null (the default): no material has one.
using TrncdHitMaskLookup = int (*)(const OBJECT* node, float u, float v);
void trncdSetHitMaskLookup(TrncdHitMaskLookup lookup);

// Blast targets: the listed entries (all loaded ones when list is null) whose bounding sphere
// reaches within radius of the point, while *places > 0 (lowered per record). A record holds the
// entry and the model it shows, flags TRNCD_HIT_OBJECT, kind its class, the offset from the point
// to its centre in point, the unit direction in normal, the distance in fraction and sortKey,
// and the cosine of its angular radius seen from the point, cos(atan2(radius, distance)), in
// solid. The number appended.
int trncdCollectRadiusTargets(trncdSegmentHit* targets, int* places, trnObjectEntry* const* list, int listSize,
                              const float point[3], float radius);

// The segment against the triangles of (objects[i], nodes[i]) for i below pairs (render frame,
// through each node's matrix): records nearest first while *placesLeft > 0 (lowered per record),
// each with the node, its owner entry, the fraction, the point and its weight (opacity) in
// solid. Nodes whose collider fails the mask are left out. The number appended.
int trncdCollideSegmentObjects(trncdSegmentHit* hits, int* placesLeft, trnObjectEntry* const* objects,
                               OBJECT* const* nodes, int pairs, const float start[3], const float end[3], uint32_t mask);

// A sphere query around a position against the terrain objects' triangles.
struct trncdNearbyQuery {
    float position[3]; // render frame
    float radius;
    uint32_t mask;     // collider category mask; TRNCD_ALL for every node
    // Results, set when something lies within the radius:
    OBJECT* node;
    trnObjectEntry* entry;
    float point[3];    // the node's nearest point, render frame
    float distance;
};
// 1 when a terrain object's triangle lies within the radius, with the nearest such point; with
// flag non-zero the first object found within the radius answers (its own nearest point).
int trncdQueryNearbyObjects(trncdNearbyQuery* query, int flag);

// The ground meshes of the loaded cells whose render-frame boxes overlap box (min, max): at most
// *capacity into out, *capacity lowered per mesh found. Meshes whose collider fails the mask are
// left out. The number found.
int trncdGroundMeshQuery(const float box[2][3], OBJECT** out, int* capacity, uint32_t mask);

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
