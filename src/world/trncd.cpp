/*
 * Keeps the list of placed terrain objects and answers segment, radius and nearest-point queries
 * against them and against the loaded ground. Objects enter through trncdAddTerrainObject and
 * leave through trncdRemoveTerrainObject, which frees the entry. Most object segment queries go
 * through allHits, which rejects an entry by its stored box, tests the triangles of its shown
 * model and sorts the crossings by distance. Ground queries walk the slot meshes instead and use
 * per-thread caches of boxes and triangle grids. Stored boxes are not refreshed by the queries, so
 * trncdUpdateBounds must follow a move or a change of model.
 */
#include "world/trncd.h"
#include "world/ob.h"
#include "world/ob_local.h"
#include "world/obpool.h"
#include "world/trn.h"
#include "world/trnmesh.h"
#include "world/trnwtr.h"
#include "ml/autoguns.h"
#include "net/strat.h"
#include "phys/physcollider.h"
#include "vegetation/atf_collide.h"
#include "vegetation/grass.h"
#include "weap/weapfx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

bool trncdTreeTestMarker = false;

namespace {

// Owns the entries, linked through next in load order. The models they point to are not freed with
// them.
trnObjectEntry* g_head = nullptr;
// These two switches are read by nodeTakesPart in later queries and hold until set again or until
// trncdInit, so a caller that wants one for a single query must put it back.
bool g_skipTrees = false;
bool g_soldierStep = false;

struct V3 {
    float x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 load(const float* p) { return {p[0], p[1], p[2]}; }

// Row vectors, translation in 12-14.
V3 xform(const float* m, const float* p)
{
    return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
            p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}

// The model's own category check stands in for the collider's: a node without an instance
// collider always matches.
bool matchesCategory(const OBJECT* o, uint32_t mask)
{
    // A mask of 0 asks for no category filter. A collider of another type than
    // physicsTransformCollider also matches, because it has no category to compare here.
    if (mask == 0 || !o->transformCollider)
        return true;
    auto* t = dynamic_cast<physicsTransformCollider*>(o->transformCollider);
    return !t || t->matchesCategory(mask);
}

// Decides whether a node's triangles count in object queries. Grouping nodes, hidden or invisible
// ones and those without complete indexed geometry are left out, which lets segmentNode's callers
// and the nearby query read the indices and vertices directly.
bool nodeTakesPart(const OBJECT* o, uint32_t mask)
{
    if (o->flags >= OBJECT_GROUPING || !(o->flags & OBJECT_VISIBLE) || (o->flags2 & OBJECT2_HIDDEN))
        return false;
    if (!o->triangleCount || !o->indices || !o->vertexCount || !obGetVertexData(o))
        return false;
    if (g_skipTrees && (o->flags2 & OBJECT2_TREES))
        return false;
    // Terrain-flagged nodes among the objects count only while the soldier-step switch is on.
    if ((o->flags & OBJECT_TERRAIN) && !g_soldierStep)
        return false;
    return matchesCategory(o, mask);
}

// Segment against a box (slab test); false when it misses.
bool segmentHitsBox(V3 p, V3 d, const float* lo, const float* hi)
{
    // The part of the segment still inside the slabs tested so far. With p.x = 0, d.x = 10 and a
    // box from 2 to 4, the x axis narrows it to 0.2-0.4; the box is missed once t0 passes t1.
    float t0 = 0.0f, t1 = 1.0f;
    const float pp[3] = {p.x, p.y, p.z}, dd[3] = {d.x, d.y, d.z};
    for (int k = 0; k < 3; ++k) {
        // Parallel to this pair of faces: dividing would blow up, so the start point alone decides
        // whether the axis can match.
        if (std::fabs(dd[k]) < 1e-12f) {
            if (pp[k] < lo[k] || pp[k] > hi[k])
                return false;
            continue;
        }
        float a = (lo[k] - pp[k]) / dd[k], b = (hi[k] - pp[k]) / dd[k];
        // A segment running toward smaller values meets the high face first.
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}

// Plane crossing, then the point inside all three edges (both windings). t along p + t d.
bool segmentTriangle(V3 p, V3 d, V3 a, V3 b, V3 c, float* t, V3* n)
{
    // The unnormalised normal, with a length of twice the triangle's area. It is kept unscaled for
    // the tests and made unit length only for a hit.
    V3 nn = cross(sub(b, a), sub(c, a));
    float denom = dot(nn, d);
    float len2 = dot(nn, nn);
    // Rejects a triangle without area and a segment nearly parallel to its plane. The limit scales
    // with both lengths, so it does not depend on the size of the triangle or the segment.
    if (len2 <= 0.0f || std::fabs(denom) <= 1e-12f * std::sqrt(len2 * dot(d, d)))
        return false;
    float tt = dot(nn, sub(a, p)) / denom;
    // Written as a negation so that a NaN is rejected too.
    if (!(tt >= 0.0f && tt <= 1.0f))
        return false;
    V3 q = {p.x + d.x * tt, p.y + d.y * tt, p.z + d.z * tt};
    float e0 = dot(cross(sub(b, a), sub(q, a)), nn);
    float e1 = dot(cross(sub(c, b), sub(q, b)), nn);
    float e2 = dot(cross(sub(a, c), sub(q, c)), nn);
    // A point exactly on an edge gives 0 and counts as inside, so a segment through an edge shared
    // by two triangles can report both.
    if (e0 < 0.0f || e1 < 0.0f || e2 < 0.0f)
        return false;
    *t = tt;
    // The normal follows the winding of a, b, c and is not turned toward the segment's start;
    // nodePolygons relies on this to tell front from back.
    float inv = 1.0f / std::sqrt(len2);
    *n = {nn.x * inv, nn.y * inv, nn.z * inv};
    return true;
}

// Inverse of a row-vector affine matrix applied to a point (for hits in the node's frame).
V3 toLocal(const float* m, V3 w)
{
    V3 t = {w.x - m[12], w.y - m[13], w.z - m[14]};
    // Rows 0-2 are the axes; solve with the 3x3 inverse.
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A matrix flattened on some axis has no inverse; the point then comes back with the
    // translation removed and nothing more.
    if (std::fabs(det) < 1e-20f)
        return t;
    float inv = 1.0f / det;
    // x_local * M = t  =>  x_local = t * M^-1
    float m00 = (e * i - f * h) * inv, m01 = (c * h - b * i) * inv, m02 = (b * f - c * e) * inv;
    float m10 = (f * g - d * i) * inv, m11 = (a * i - c * g) * inv, m12 = (c * d - a * f) * inv;
    float m20 = (d * h - e * g) * inv, m21 = (b * g - a * h) * inv, m22 = (a * e - b * d) * inv;
    return {t.x * m00 + t.y * m10 + t.z * m20, t.x * m01 + t.y * m11 + t.z * m21, t.x * m02 + t.y * m12 + t.z * m22};
}

// Visits the tree of the model the entry shows now, and nothing when the entry is dead, shown is
// out of range or the model is no longer registered.
template <typename F> void forEachNode(trnObjectEntry* e, F&& f)
{
    if (!e->live || e->shown < 0 || e->shown >= e->modelCount || !obIsRegistered(e->models[e->shown]))
        return;
    obWalkTree(e->models[e->shown], f);
}

// Every crossing of the segment (render frame) with a node's indexed triangles through its
// matrix; f(triangle, t, normal). Indices past the vertex count are skipped.
template <typename F> void segmentNode(OBJECT* o, V3 p, V3 d, F&& f)
{
    const OB_VERTEX* v = obGetVertexData(o);
    if (!v || !o->indices)
        return;
    for (int k = 0; k < o->triangleCount; ++k) {
        const uint16_t* tri = o->indices + 3 * k;
        if (tri[0] >= o->vertexCount || tri[1] >= o->vertexCount || tri[2] >= o->vertexCount)
            continue;
        V3 a = xform(o->matrix, v[tri[0]].pos), b = xform(o->matrix, v[tri[1]].pos), c = xform(o->matrix, v[tri[2]].pos);
        float t;
        V3 n;
        if (segmentTriangle(p, d, a, b, c, &t, &n))
            f(k, t, n);
    }
}

// Every crossing of the segment with the entry's triangles; f(node, triangle, t, normal).
template <typename F> void segmentEntry(trnObjectEntry* e, V3 p, V3 d, uint32_t mask, F&& f)
{
    // The stored box is a quick refusal for the whole entry: geometry that has moved outside it is
    // missed until trncdUpdateBounds runs.
    if (!segmentHitsBox(p, d, e->boxMin, e->boxMax))
        return;
    forEachNode(e, [&](OBJECT* o) {
        if (nodeTakesPart(o, mask))
            segmentNode(o, p, d, [&](int k, float t, V3 n) { f(o, k, t, n); });
    });
}

// Fills a record with the hit in both frames: point is in the render frame, local in the node's
// own.
trncdHitRecord makeHit(trnObjectEntry* e, OBJECT* o, int k, float t, V3 n, V3 p, V3 d)
{
    trncdHitRecord h{};
    V3 w = {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t};
    V3 l = toLocal(o->matrix, w);
    h.fraction = t;
    // Distance from the start in world units: a crossing at t = 0.25 of a 100-unit segment gets
    // key 25.
    h.key = t * std::sqrt(dot(d, d));
    h.point[0] = w.x, h.point[1] = w.y, h.point[2] = w.z;
    h.local[0] = l.x, h.local[1] = l.y, h.local[2] = l.z;
    h.normal[0] = n.x, h.normal[1] = n.y, h.normal[2] = n.z;
    h.triangle = k;
    h.node = o;
    h.entry = e;
    return h;
}

// All hits of the segment, nearest first (entries in list when given).
std::vector<trncdHitRecord> allHits(const float* from, const float* to, uint32_t mask, bool useList = false,
                                    trnObjectEntry* const* list = nullptr, int listSize = 0)
{
    std::vector<trncdHitRecord> hits;
    V3 p = load(from), d = sub(load(to), p);
    auto one = [&](trnObjectEntry* e) {
        segmentEntry(e, p, d, mask, [&](OBJECT* o, int k, float t, V3 n) { hits.push_back(makeHit(e, o, k, t, n, p, d)); });
    };
    // With useList set, a null or empty list means no candidates, not the whole world; downProbe
    // depends on this for a cell without objects.
    if (useList) {
        for (int i = 0; list && i < listSize; ++i)
            if (list[i])
                one(list[i]);
    } else {
        for (trnObjectEntry* e = g_head; e; e = e->next)
            one(e);
    }
    // Stable, so crossings at the same distance stay in list, node and triangle order and repeated
    // queries agree.
    std::stable_sort(hits.begin(), hits.end(), [](const trncdHitRecord& a, const trncdHitRecord& b) { return a.key < b.key; });
    return hits;
}

} // namespace

namespace {
// The terrain's loader hands placed and removed objects over through these; entries are made by
// trncdAddTerrainObject. A removed object takes the entry that shows it along.
void placeObject() {}
int removeObject(OBJECT* object, int, void*, void*, int)
{
    if (trnObjectEntry* e = object ? trnFindObjectEntry(object) : nullptr) {
        // The entry goes only when object is one of its own state models; for a node deeper in
        // such a model nothing is removed.
        for (int i = 0; i < e->modelCount; ++i)
            if (e->models[i] == object) {
                trncdRemoveTerrainObject(e);
                // The entry has been freed, so the loop must not read its count again.
                break;
            }
    }
    return 1;
}
} // namespace

void trncdInit()
{
    trnSetObjectPlaceCallback(placeObject);
    trnSetObjectRemoveCallback(removeObject);
    trncdKill();
    g_skipTrees = g_soldierStep = false;
    trncdTreeTestMarker = false;
}

// Each call unlinks and frees the current head, which is what ends the loop; removal also detaches
// guns and tells the grass.
void trncdKill()
{
    while (g_head)
        trncdRemoveTerrainObject(g_head);
}

trnObjectEntry* trncdGetTerrainObjects() { return g_head; }

// Makes the entry for a placed object and returns it, or null when object is null or memory runs
// out. The object becomes model 0, which is the one shown at first because the new entry starts
// zeroed.
trnObjectEntry* trncdAddTerrainObject(OBJECT* object, int sx, int sy, int buildingId, int stratValue)
{
    if (!object)
        return nullptr;
    auto* e = new (std::nothrow) trnObjectEntry{};
    if (!e)
        return nullptr;
    e->models[0] = object;
    e->modelCount = 1;
    e->supercellX = sx;
    e->supercellY = sy;
    e->objectId = buildingId;
    e->stratId = stratValue;
    e->ownerCountry = -1;
    e->trnObjectState = 255;
    e->live = 1;
    e->sirenSlot = -1;
    std::memcpy(e->name, object->name, sizeof e->name);
    // The copy may fill the field without a terminator, so the last byte is forced to zero.
    e->name[sizeof e->name - 1] = '\0';
    if (object->model) {
        e->pool = object->model;
        e->modelClass = uint8_t(object->model->modelClass);
        e->subtype = uint8_t(object->model->type);
        if (object->model->flags & POOL_DAMAGEABLE)
            e->damageable = 1;
    }
    // The least energy a hit needs to damage it: a "damage=<joules>" tag line of its model.
    const char* line = nullptr;
    // The tag is looked up only for models the pool marks damageable; for the others the threshold
    // keeps its initial 0.
    const OBJECT* tagged = e->damageable ? obFindTaggedNode(nullptr, object, "damage=") : nullptr;
    if (tagged && obFindTagText(&line, tagged->comment, "damage=")) {
        // Skips the 7 characters of "damage=", so "damage=250" reads as 250. Zero, negative and
        // non-finite values leave the threshold at 0.
        const float joules = std::strtof(line + 7, nullptr);
        if (std::isfinite(joules) && joules > 0)
            e->damageThreshold = joules;
    }
    // Position comes before the bounds, which fall back to it when the model has no vertices.
    std::memcpy(e->position, object->matrix + 12, sizeof e->position);
    trncdUpdateBounds(e);
    weapWaitForCollisionWorkerIdle(); // the worker walks the list
    // Appended, so the list keeps the order objects were loaded in.
    trnObjectEntry** link = &g_head;
    while (*link)
        link = &(*link)->next;
    *link = e;
    trnObjectsChanged(true);
    return e;
}

// Adds a further model for another state of the object. It starts hidden, and its index in models
// is the value shown takes to select it. False when an argument is null or the entry has no place
// left.
bool trncdAddStateModel(trnObjectEntry* e, OBJECT* model)
{
    if (!e || !model || e->modelCount >= TRN_MAX_STATE_MODELS)
        return false;
    e->models[e->modelCount++] = model;
    obSetFlags2Tree(model, OBJECT2_HIDDEN);
    return true;
}

// Unlinks the entry and frees it, so pointers to it are dead afterwards; a caller walking the list
// must take next beforehand.
void trncdRemoveTerrainObject(trnObjectEntry* e)
{
    // An explosion on the collision worker walks the entries.
    weapWaitForCollisionWorkerIdle();
    // The gun goes first, while the entry that holds its pointer still exists.
    if (e && e->autoGun)
        trnRemoveAutoGun(&e->autoGun);
    // Steps over the links rather than the entries, so removing the head is no special case.
    for (trnObjectEntry** link = &g_head; *link; link = &(*link)->next)
        if (*link == e) {
            *link = e->next;
            e->live = 0;
            grassForgetReadinessObject(e);
            delete e;
            trnObjectsChanged(true);
            return;
        }
}

// Recomputes box, centre, half size and radius from the shown model's vertices in the render
// frame.
void trncdUpdateBounds(trnObjectEntry* e)
{
    if (!e)
        return;
    // Starts inside out, so the first vertex sets both ends.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool any = false;
    if (e->shown >= 0 && e->shown < e->modelCount && obIsRegistered(e->models[e->shown]))
        obWalkTree(e->models[e->shown], [&](OBJECT* o) {
            const OB_VERTEX* v = obGetVertexData(o);
            if (!v || o->flags >= OBJECT_GROUPING)
                return;
            for (int i = 0; i < o->vertexCount; ++i) {
                V3 w = xform(o->matrix, v[i].pos);
                const float c[3] = {w.x, w.y, w.z};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], c[k]);
                    hi[k] = std::max(hi[k], c[k]);
                }
                any = true;
            }
        });
    // Without vertices the infinities must not stay: the box shrinks to the object's position,
    // with radius 0.
    if (!any)
        for (int k = 0; k < 3; ++k)
            lo[k] = hi[k] = e->position[k];
    float r2 = 0;
    for (int k = 0; k < 3; ++k) {
        e->boxMin[k] = lo[k];
        e->boxMax[k] = hi[k];
        e->centre[k] = (lo[k] + hi[k]) * 0.5f;
        e->halfSize[k] = (hi[k] - lo[k]) * 0.5f;
        r2 += e->halfSize[k] * e->halfSize[k];
    }
    // Half the box diagonal: half sizes 3, 4 and 12 give 13. The sphere around the centre
    // therefore covers the box.
    e->radius = std::sqrt(r2);
}

void trncdObjectBox(float box[2][3], const trnObjectEntry* e)
{
    if (!box || !e)
        return;
    std::memcpy(box[0], e->boxMin, sizeof box[0]);
    std::memcpy(box[1], e->boxMax, sizeof box[1]);
}

bool trncdIsDamageable(const trnObjectEntry* e)
{
    if (!e)
        return false;
    // A threshold of 0 means not damageable on both paths. Class 3 with subtype 5 also needs bit
    // 0x8000 of its definition flags.
    if (e->damageThreshold != 0.0f && !(e->modelClass == 3 && e->subtype == 5))
        return true;
    return (e->definitionFlags & 0x8000) && e->damageThreshold != 0.0f;
}

void trncdResetStates(int flag)
{
    for (trnObjectEntry* e = g_head; e; e = e->next)
        if (e->damageState != 0 || flag)
            trnSetObjectDamageState(e, 0);
}

void* trncdGetStratObject(const trnObjectEntry* e)
{
    // Objects the supercell's strategic data names carry its record's first word.
    if (!e || e->stratId == 0 || e->supercellX == TRN_NO_SUPERCELL)
        return nullptr;
    return StratDB::LookupStratObjectAt(e->supercellX, e->supercellY, uint32_t(e->stratId));
}

OBJECT* trncdCollectCollideObjects(OBJECT** out, OBJECT* tree)
{
    OBJECT* found = tree ? obFindTaggedNode(nullptr, tree, "collideobject") : nullptr;
    // Written even when nothing was found, so the caller's pointer does not keep an old node.
    if (out)
        *out = found;
    return found;
}

void trncdSetSkipTrees(bool on) { g_skipTrees = on; }
void trncdSetSoldierStep(bool on) { g_soldierStep = on; }

// Returns 1 when something lies in the way and pulls `to` back to the nearest crossing; on 0 `to`
// is left as it was.
int trncdLineOfSight(const float from[3], float to[3], float* hit)
{
    if (!from || !to)
        return 0;
    auto hits = allHits(from, to, TRNCD_ALL);
    if (hits.empty())
        return 0;
    std::memcpy(to, hits[0].point, 3 * sizeof(float));
    if (hit)
        std::memcpy(hit, hits[0].point, 3 * sizeof(float));
    return 1;
}

// Lists distinct objects, nearest first, with one record each. On entry count is the room in out,
// used up to 32; on return it is the number written, which is 0 when out is null.
int trncdObjectsOnSegment(const float from[3], const float to[3], trncdHitRecord* out, int* count, uint32_t mask)
{
    if (!from || !to || !count)
        return 0;
    const int room = out ? std::clamp(*count, 0, 32) : 0;
    int written = 0;
    std::vector<trnObjectEntry*> seen;
    for (const trncdHitRecord& h : allHits(from, to, mask)) {
        if (written >= room)
            break;
        // The hits are sorted, so the first one met for an entry is its nearest; later triangles
        // of the same object are passed over.
        if (std::find(seen.begin(), seen.end(), h.entry) != seen.end())
            continue;
        seen.push_back(h.entry);
        out[written++] = h;
    }
    *count = written;
    return written;
}

int trncdWeaponHitTest(float start[3], const float end[3], float point[3], OBJECT** node, int* triangle, void** vehicle,
                       uint32_t mask)
{
    if (!start || !end)
        return 0;
    auto hits = allHits(start, end, mask);
    // Buildings marked pass-through let weapons go on to what lies behind.
    auto it = std::find_if(hits.begin(), hits.end(), [](const trncdHitRecord& h) { return h.entry->buildingMark != TRN_PASS_THROUGH; });
    if (it == hits.end())
        return 0;
    // The start moves to the render-frame hit, while point receives the same hit in the node's own
    // frame. The two must not be mixed up.
    std::memcpy(start, it->point, 3 * sizeof(float));
    if (point)
        std::memcpy(point, it->local, 3 * sizeof(float));
    if (node)
        *node = it->node;
    if (triangle)
        *triangle = it->triangle;
    if (vehicle)
        *vehicle = nullptr;
    return 1;
}

int trncdCollectSegmentHits(trncdSegmentHit* hits, int* placesLeft, trnObjectEntry* const* list, int listSize,
                            const float start[3], const float end[3], uint32_t mask, int reserve, bool includeTrees)
{
    if (!hits || !placesLeft || !start || !end)
        return 0;
    int appended = 0;
    // A null list searches all placed objects; a given one limits the search to its entries.
    for (const trncdHitRecord& h : allHits(start, end, mask, list != nullptr, list, listSize)) {
        // Leaves reserve places free for later collectors: with 10 left and a reserve of 8, at
        // most 2 hits are written. A negative reserve counts as 0.
        if (*placesLeft <= std::max(reserve, 0))
            break;
        trncdSegmentHit& r = hits[appended++];
        r = trncdSegmentHit{};
        r.object = h.node;
        r.entry = h.entry;
        r.triangle = h.triangle;
        std::memcpy(r.local, h.local, sizeof r.local);
        std::memcpy(r.point, h.point, sizeof r.point);
        std::memcpy(r.normal, h.normal, sizeof r.normal);
        r.fraction = h.fraction;
        r.sortKey = h.key;
        r.solid = 1.0f;
        r.kind = h.entry->modelClass;
        r.flags = TRNCD_HIT_OBJECT;
        --*placesLeft;
    }
    if (includeTrees && *placesLeft > std::max(reserve, 0)) {
        trncdSegmentHit* cursor = hits + appended;
        int free = *placesLeft - std::max(reserve, 0);
        // The tree test is offered only the places above the reserve, and a success counts as one
        // hit here.
        if (atfRayTestTrees(start, end, &cursor, &free)) {
            ++appended;
            --*placesLeft;
        }
    }
    return appended;
}

int trncdSegmentHits(trncdHitRecord* buffer, int max, const float start[3], const float end[3])
{
    if (!buffer || max <= 0 || !start || !end)
        return 0;
    auto hits = allHits(start, end, TRNCD_ALL);
    // Cuts the sorted list at max, so the nearest crossings survive. One object can fill several
    // places, one for each triangle crossed.
    int n = std::min<int>(max, int(hits.size()));
    std::copy(hits.begin(), hits.begin() + n, buffer);
    return n;
}

int trncdRayClosestHit(const float start[3], const float end[3], float point[3], OBJECT** node, int* triangle)
{
    if (!start || !end)
        return 0;
    auto hits = allHits(start, end, TRNCD_ALL);
    if (hits.empty())
        return 0;
    // This point is in the frame of the node that was hit, not in the render frame.
    if (point)
        std::memcpy(point, hits[0].local, 3 * sizeof(float));
    if (node)
        *node = hits[0].node;
    if (triangle)
        *triangle = hits[0].triangle;
    return 1;
}

namespace {
// Shared by the downward probes: collects the entries to test, optionally those of one supercell,
// and reports the first surface from above. hitZ and best are left alone when nothing is hit.
int downProbe(const float seg[6], float* hitZ, bool oneCell, int sx, int sy, trncdHitRecord* best)
{
    if (!seg)
        return 0;
    std::vector<trnObjectEntry*> list;
    for (trnObjectEntry* e = g_head; e; e = e->next)
        if (!oneCell || (e->supercellX == sx && e->supercellY == sy))
            list.push_back(e);
    // Terrain objects stand in the render frame, whose z points down: the probe runs from the
    // smaller z (the higher end) to the larger, whichever order the caller gave the ends in, so
    // the first hit is the highest surface, as a ground height wants.
    const float from[3] = {seg[0], seg[1], std::min(seg[2], seg[5])};
    const float to[3] = {seg[3], seg[4], std::max(seg[2], seg[5])};
    auto hits = allHits(from, to, TRNCD_ALL, true, list.data(), int(list.size()));
    if (hits.empty())
        return 0;
    if (hitZ)
        *hitZ = hits[0].point[2];
    if (best)
        *best = hits[0];
    return 1;
}
} // namespace

int trncdCheckTerrainDown(const float seg[6], float* hitZ) { return downProbe(seg, hitZ, false, 0, 0, nullptr); }

int trncdCheckTerrainDownCell(const float seg[6], int sx, int sy, float* hitZ)
{
    return downProbe(seg, hitZ, true, sx, sy, nullptr);
}

void trncdGroundBelow(int slot, float x, float y, trncdGroundHit* out)
{
    if (!out)
        return;
    *out = trncdGroundHit{-1, 0.0f, nullptr, 0, nullptr};
    // Both ends share x and y, so the probe is vertical. downProbe orders the z values itself.
    const float seg[6] = {x, y, 20000.0f, x, y, -20000.0f};
    trncdHitRecord h;
    int found;
    // A valid slot limits the probe to objects of its supercell; a negative or out-of-range one
    // searches all entries.
    if (const SupercellSlot* s = slot >= 0 ? trnGetSlot(slot) : nullptr)
        found = downProbe(seg, nullptr, true, s->supercellX, s->supercellY, &h);
    else
        found = downProbe(seg, nullptr, false, 0, 0, &h);
    // Leaves kind at -1, which tells the caller that nothing was below; h is not filled in that
    // case.
    if (!found)
        return;
    out->kind = h.entry->modelClass;
    out->z = h.point[2];
    out->object = h.node;
    out->surface = h.node->surfaceCode;
    const char* t = h.node->textureName, *m = h.node->materialName;
    // The texture name wins over the material name; with both missing or empty the result is null.
    out->surfaceName = t && *t ? t : (m && *m ? m : nullptr);
}

// ---------------------------------------------------------------- ground, polygons, blast, nearby

namespace {

// Optional texture lookup for nodePolygons. While it is null, polygons count as fully opaque.
TrncdHitMaskLookup g_hitMask = nullptr;

float length(V3 a) { return std::sqrt(dot(a, a)); }

// A direction through the matrix's rotation rows, made unit length (zero stays zero).
V3 turn(const float* m, V3 n)
{
    // The translation in 12-14 is left out, because a direction does not move with the object.
    V3 r = {n.x * m[0] + n.y * m[4] + n.z * m[8], n.x * m[1] + n.y * m[5] + n.z * m[9],
            n.x * m[2] + n.y * m[6] + n.z * m[10]};
    float l = length(r);
    return l > 0.0f ? V3{r.x / l, r.y / l, r.z / l} : r;
}

void put(float* out, V3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// What a node's derived geometry (its box, its ground grid) was computed from: kept until the
// vertices, counts, indices, matrix or model box change (each edit of the ground recomputes the
// model box).
struct NodeKey {
    const OB_VERTEX* vertices = nullptr;
    const uint16_t* indices = nullptr;
    int vertexCount = 0, triangleCount = 0;
    float matrix[16];
    float boxMin[3], boxMax[3];

    bool matches(const OBJECT* o, const OB_VERTEX* v) const
    {
        // Vertices and indices are compared by address and the floats byte for byte. A new key has
        // a null vertex pointer and the callers pass a non-null one, so it cannot match before
        // take has run.
        return vertices == v && indices == o->indices && vertexCount == o->vertexCount &&
               triangleCount == o->triangleCount && !std::memcmp(matrix, o->matrix, sizeof matrix) &&
               !std::memcmp(boxMin, o->boxMin, sizeof boxMin) && !std::memcmp(boxMax, o->boxMax, sizeof boxMax);
    }
    void take(const OBJECT* o, const OB_VERTEX* v)
    {
        vertices = v;
        indices = o->indices;
        vertexCount = o->vertexCount;
        triangleCount = o->triangleCount;
        std::memcpy(matrix, o->matrix, sizeof matrix);
        std::memcpy(boxMin, o->boxMin, sizeof boxMin);
        std::memcpy(boxMax, o->boxMax, sizeof boxMax);
    }
};

// A node's render-frame box as last computed.
struct NodeBoxMemo {
    NodeKey key;
    float lo[3], hi[3];
};

// Render-frame box of a node's vertices through its matrix; false without vertices. Every ground
// probe of every wheel asks for the boxes of all loaded ground nodes, so a box is kept until the
// node's vertices, count, matrix or model box change (each edit of the ground recomputes the model
// box). Nodes whose model box was never computed are always measured. Per thread: the weapons
// worker asks too.
bool nodeBox(const OBJECT* o, float lo[3], float hi[3])
{
    const OB_VERTEX* v = obGetVertexData(o);
    if (!v || o->vertexCount == 0)
        return false;
    thread_local std::unordered_map<const OBJECT*, NodeBoxMemo> memos;
    const bool bounded = o->radiusSq > 0;
    auto found = bounded ? memos.find(o) : memos.end();
    // Finding the address is not enough: another node may later live there, so the key has to
    // match too.
    if (found != memos.end() && found->second.key.matches(o, v)) {
        std::memcpy(lo, found->second.lo, sizeof found->second.lo);
        std::memcpy(hi, found->second.hi, sizeof found->second.hi);
        return true;
    }
    for (int k = 0; k < 3; ++k) {
        lo[k] = INFINITY;
        hi[k] = -INFINITY;
    }
    for (int i = 0; i < o->vertexCount; ++i) {
        V3 w = xform(o->matrix, v[i].pos);
        const float c[3] = {w.x, w.y, w.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    if (!bounded)
        return true;
    // Dropping the whole cache costs only recomputation. It happens before the reference below is
    // taken, which a later clear would leave dangling.
    if (memos.size() >= 4096) // nodes come and go with the cells loaded
        memos.clear();
    NodeBoxMemo& m = memos[o];
    m.key.take(o, v);
    std::memcpy(m.lo, lo, sizeof m.lo);
    std::memcpy(m.hi, hi, sizeof m.hi);
    return true;
}

// A ground node's triangles filed by their horizontal extent in a grid of cells, with the
// vertices carried through the node's matrix once: a wheel's short probe then tests the few
// triangles of the cells it crosses instead of every triangle of the supercell's mesh. Kept, as
// the boxes are, until the node's vertices, indices, counts, matrix or model box change; per
// thread.
struct GroundGrid {
    // Cell c owns triangles[first[c]] up to triangles[first[c + 1]], which is why first has one
    // element more than there are cells.
    NodeKey key;
    std::vector<V3> world;
    float x0 = 0, y0 = 0, cell = 1;
    int nx = 1, ny = 1;
    std::vector<uint32_t> first; // per cell, into triangles; nx * ny + 1
    std::vector<int32_t> triangles;
};

// Below this count segmentGroundNode tests the triangles one by one and builds no grid.
constexpr int kGridMinTriangles = 256;

// Files the triangles in two passes over the same cell ranges, first counting and then placing.
// The node must have vertices, indices and at least one triangle, since the cell size divides by
// the triangle count.
void buildGrid(GroundGrid& g, const OBJECT* o, const OB_VERTEX* v)
{
    g.key.take(o, v);
    g.world.resize(size_t(o->vertexCount));
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (int i = 0; i < o->vertexCount; ++i) {
        g.world[size_t(i)] = xform(o->matrix, v[i].pos);
        lo[0] = std::min(lo[0], g.world[size_t(i)].x), hi[0] = std::max(hi[0], g.world[size_t(i)].x);
        lo[1] = std::min(lo[1], g.world[size_t(i)].y), hi[1] = std::max(hi[1], g.world[size_t(i)].y);
    }
    // About two triangles a cell.
    const float w = std::max(hi[0] - lo[0], 1e-3f), h = std::max(hi[1] - lo[1], 1e-3f);
    // For an 800 x 800 mesh of 2048 triangles this is the square root of 625, so 25 units a cell
    // and 33 cells a side. The lower limits keep a flat or tiny extent from giving a cell of size
    // 0.
    g.cell = std::max(std::sqrt(w * h * 2.0f / float(o->triangleCount)), 1e-3f);
    g.nx = std::clamp(int(w / g.cell) + 1, 1, 1024);
    g.ny = std::clamp(int(h / g.cell) + 1, 1, 1024);
    g.x0 = lo[0];
    g.y0 = lo[1];
    // The cells under the triangle's bounding rectangle, which may include some the triangle
    // itself does not touch. The clamp keeps vertices on the far edge in the last cell.
    auto cellRange = [&](int k, int out[4]) {
        const uint16_t* tri = o->indices + 3 * k;
        float a[2] = {INFINITY, INFINITY}, b[2] = {-INFINITY, -INFINITY};
        for (int j = 0; j < 3; ++j) {
            const V3& q = g.world[tri[j]];
            a[0] = std::min(a[0], q.x), b[0] = std::max(b[0], q.x);
            a[1] = std::min(a[1], q.y), b[1] = std::max(b[1], q.y);
        }
        out[0] = std::clamp(int((a[0] - g.x0) / g.cell), 0, g.nx - 1);
        out[1] = std::clamp(int((b[0] - g.x0) / g.cell), 0, g.nx - 1);
        out[2] = std::clamp(int((a[1] - g.y0) / g.cell), 0, g.ny - 1);
        out[3] = std::clamp(int((b[1] - g.y0) / g.cell), 0, g.ny - 1);
    };
    auto usable = [&](int k) {
        const uint16_t* tri = o->indices + 3 * k;
        return tri[0] < o->vertexCount && tri[1] < o->vertexCount && tri[2] < o->vertexCount;
    };
    // Counts go one place to the right, so the running sum turns them into start positions: counts
    // 2, 0, 3 become 0, 2, 2, 5.
    g.first.assign(size_t(g.nx * g.ny + 1), 0);
    for (int k = 0; k < o->triangleCount; ++k) {
        if (!usable(k))
            continue;
        int r[4];
        cellRange(k, r);
        for (int y = r[2]; y <= r[3]; ++y)
            for (int x = r[0]; x <= r[1]; ++x)
                ++g.first[size_t(y * g.nx + x + 1)];
    }
    for (size_t i = 1; i < g.first.size(); ++i)
        g.first[i] += g.first[i - 1];
    g.triangles.assign(g.first.back(), 0);
    // A copy of the start positions that moves on as triangles are placed; first itself must stay
    // as it is for the lookups.
    std::vector<uint32_t> fill(g.first.begin(), g.first.end() - 1);
    for (int k = 0; k < o->triangleCount; ++k) {
        if (!usable(k))
            continue;
        int r[4];
        cellRange(k, r);
        for (int y = r[2]; y <= r[3]; ++y)
            for (int x = r[0]; x <= r[1]; ++x)
                g.triangles[fill[size_t(y * g.nx + x)]++] = k;
    }
}

// As segmentNode, for a ground node: the same triangles that the segment's horizontal extent can
// reach, tested in triangle order with the same vertices, so the hits are the same.
template <typename F> void segmentGroundNode(OBJECT* o, V3 p, V3 d, F&& f)
{
    const OB_VERTEX* v = obGetVertexData(o);
    if (!v || !o->indices)
        return;
    // Small meshes do not repay a grid, and without a computed model box an edit of the ground
    // could go unnoticed by the key.
    if (o->triangleCount < kGridMinTriangles || !(o->radiusSq > 0)) {
        segmentNode(o, p, d, f);
        return;
    }
    thread_local std::unordered_map<const OBJECT*, GroundGrid> grids;
    // Cleared only when a new node would be added, and before g is taken, so the reference stays
    // valid through the query.
    if (grids.size() >= 256 && !grids.count(o)) // meshes come and go with the cells loaded
        grids.clear();
    GroundGrid& g = grids[o];
    if (!g.key.matches(o, v))
        buildGrid(g, o, v);
    // The segment's horizontal rectangle. Outside the grid it can meet no triangle; without this
    // test the clamp below would pull it into the border cells.
    const float ax = std::min(p.x, p.x + d.x), bx = std::max(p.x, p.x + d.x);
    const float ay = std::min(p.y, p.y + d.y), by = std::max(p.y, p.y + d.y);
    if (bx < g.x0 || by < g.y0 || ax > g.x0 + g.cell * float(g.nx) || ay > g.y0 + g.cell * float(g.ny))
        return;
    const int x0 = std::clamp(int((ax - g.x0) / g.cell), 0, g.nx - 1), x1 = std::clamp(int((bx - g.x0) / g.cell), 0, g.nx - 1);
    const int y0 = std::clamp(int((ay - g.y0) / g.cell), 0, g.ny - 1), y1 = std::clamp(int((by - g.y0) / g.cell), 0, g.ny - 1);
    // Kept between calls to save allocations. f must not start another ground query on this
    // thread, as that would refill the list being walked.
    thread_local std::vector<int32_t> candidates;
    candidates.clear();
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const size_t c = size_t(y * g.nx + x);
            candidates.insert(candidates.end(), g.triangles.begin() + g.first[c], g.triangles.begin() + g.first[c + 1]);
        }
    // A triangle over several cells is gathered once for each. Sorting and dropping repeats
    // prevents double hits and restores the triangle order that settles ties.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const int32_t k : candidates) {
        const uint16_t* tri = o->indices + 3 * k;
        float t;
        V3 n;
        if (segmentTriangle(p, d, g.world[tri[0]], g.world[tri[1]], g.world[tri[2]], &t, &n))
            f(k, t, n);
    }
}

bool hasTriangles(const OBJECT* o) { return o && o->triangleCount && o->indices && o->vertexCount && obGetVertexData(o); }

// The ground of the loaded cells: each slot's mesh, then its texture objects.
template <typename F> void forEachGroundNode(F&& f)
{
    // A world terrain that is not drawn is no ground (a scenario's isle stands in its place).
    if (!trnldrIsWorldGround() || !trnAnySlotInUse())
        return;
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        // Slots not in use are passed over, since their meshes can exist without ground read into
        // them.
        SupercellSlot* s = trnIsSlotInUse(i) ? trnGetSlot(i) : nullptr;
        if (!s)
            continue;
        if (s->mesh)
            f(s->mesh);
        for (OBJECT* t : s->textures)
            if (t)
                f(t);
    }
}

// The texture coordinates at q inside triangle (a, b, c) of the vertices ia, ib, ic.
void uvAt(const OB_VERTEX* v, int ia, int ib, int ic, V3 q, float* u, float* w)
{
    V3 a = load(v[ia].pos), b = load(v[ib].pos), c = load(v[ic].pos);
    V3 n = cross(sub(b, a), sub(c, a));
    float area = dot(n, n);
    // Each weight is the area opposite its vertex divided by the whole, so q at a gives 1, 0, 0. A
    // triangle without area takes the coordinates of its first vertex.
    float wa = area > 0 ? dot(cross(sub(c, b), sub(q, b)), n) / area : 1.0f;
    float wb = area > 0 ? dot(cross(sub(a, c), sub(q, c)), n) / area : 0.0f;
    float wc = 1.0f - wa - wb;
    *u = wa * v[ia].uv[0] + wb * v[ib].uv[0] + wc * v[ic].uv[0];
    *w = wa * v[ia].uv[1] + wb * v[ib].uv[1] + wc * v[ic].uv[1];
}

// A crossing of the world segment p + t d with a node's triangle k, at world point p + t d.
trncdSegmentHit worldSegmentHit(OBJECT* o, trnObjectEntry* owner, int k, V3 p, V3 d, float t, V3 n, float len,
                                int32_t kind, uint32_t flags)
{
    trncdSegmentHit r{};
    V3 w = {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t};
    r.object = o;
    r.entry = owner;
    r.triangle = k;
    put(r.point, w);
    put(r.local, toLocal(o->matrix, w));
    put(r.normal, n);
    r.fraction = t;
    // len is the length of d, passed in so that it is worked out once for the whole segment.
    r.sortKey = t * len;
    r.solid = 1.0f;
    r.kind = kind;
    r.flags = flags;
    return r;
}

// Nearest first by `key`, so a short array keeps the crossings that matter; copies while more
// than `reserve` places are left. Returns how many it copied.
int appendNearest(std::vector<trncdSegmentHit>& found, float trncdSegmentHit::*key, trncdSegmentHit* out,
                  int* placesLeft, int reserve)
{
    // Sorts the caller's vector in place by the chosen member. With 5 places left and a reserve of
    // 3, the nearest 2 are copied and the others dropped.
    std::stable_sort(found.begin(), found.end(),
                     [key](const trncdSegmentHit& a, const trncdSegmentHit& b) { return a.*key < b.*key; });
    int appended = 0;
    for (const trncdSegmentHit& r : found) {
        if (*placesLeft <= reserve)
            break;
        out[appended++] = r;
        --*placesLeft;
    }
    return appended;
}

// Tests a segment given in the node's own frame, so the vertices need no transform; only the hits
// are carried to the render frame. Advances the caller's cursor past what it wrote.
int nodePolygons(trncdSegmentHit** cursor, int* placesLeft, OBJECT* node, trnObjectEntry* owner, void* extra,
                 const float* localStart, const float* localEnd, int twoSided, bool ownList)
{
    if (!cursor || !*cursor || !placesLeft || !node || !localStart || !localEnd)
        return 0;
    // Its own list is drawn indexed with OBJECT_INDEXED, else three vertices a polygon.
    const OB_VERTEX* v = ownList ? node->ownVertices : obGetVertexData(node);
    // The limit belongs to the list chosen above: own vertices and shared vertices have separate
    // counts, and indices are checked against this one.
    const int vertexLimit = ownList ? std::max(node->ownVertexCount, 0) : node->vertexCount;
    const bool indexed = !ownList || ((node->flags & OBJECT_INDEXED) && node->indices);
    int polygons = 0;
    if (v && indexed && node->indices)
        polygons = node->triangleCount;
    else if (v && !indexed)
        polygons = vertexLimit / 3;
    const V3 p = load(localStart), d = sub(load(localEnd), p);
    const V3 wp = xform(node->matrix, localStart), we = xform(node->matrix, localEnd);
    // Measured after the transform, so a scaled node still gives sort keys in world units that
    // compare with hits on other nodes.
    const float worldLength = length(sub(we, wp));
    std::vector<trncdSegmentHit> found;
    for (int k = 0; k < polygons; ++k) {
        int i[3];
        for (int j = 0; j < 3; ++j)
            i[j] = indexed ? node->indices[3 * k + j] : 3 * k + j;
        if (i[0] >= vertexLimit || i[1] >= vertexLimit || i[2] >= vertexLimit)
            continue;
        V3 a = load(v[i[0]].pos), b = load(v[i[1]].pos), c = load(v[i[2]].pos);
        float t;
        V3 n;
        if (!segmentTriangle(p, d, a, b, c, &t, &n))
            continue;
        // One-sided: a polygon seen from behind is no crossing.
        if (!twoSided && dot(n, sub(p, a)) <= 0.0f)
            continue;
        V3 q = {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t};
        float opacity = 1.0f;
        if (g_hitMask) {
            float u, w;
            uvAt(v, i[0], i[1], i[2], q, &u, &w);
            int texel = g_hitMask(node, u, w);
            // A negative answer leaves the polygon opaque; otherwise 0-255 becomes 0-1, with
            // larger values cut to 255.
            if (texel >= 0)
                opacity = float(std::min(texel, 255)) / 255.0f;
        }
        trncdSegmentHit r{};
        r.object = node;
        r.vehicle = extra;
        r.entry = owner;
        r.triangle = k;
        put(r.local, q);
        put(r.point, xform(node->matrix, r.local));
        put(r.normal, turn(node->matrix, n));
        r.fraction = t;
        r.sortKey = t * worldLength;
        r.solid = opacity;
        r.kind = owner ? owner->modelClass : 0;
        r.flags = TRNCD_HIT_OBJECT;
        found.push_back(r);
    }
    // Fraction and sort key give the same order here, as the hits share one segment.
    const int appended = appendNearest(found, &trncdSegmentHit::fraction, *cursor, placesLeft, TRNCD_RESERVE);
    *cursor += appended;
    return appended;
}

// Nearest point of triangle (a, b, c) to q (by the triangle's Voronoi regions).
V3 closestOnTriangle(V3 q, V3 a, V3 b, V3 c)
{
    // Tries the corners and edges in turn and falls through to the face. The dot products d1 to d6
    // place q along ab and ac as seen from a, b and c.
    V3 ab = sub(b, a), ac = sub(c, a), aq = sub(q, a);
    float d1 = dot(ab, aq), d2 = dot(ac, aq);
    if (d1 <= 0 && d2 <= 0)
        return a;
    V3 bq = sub(q, b);
    float d3 = dot(ab, bq), d4 = dot(ac, bq);
    if (d3 >= 0 && d4 <= d3)
        return b;
    float vc = d1 * d4 - d3 * d2;
    // Beside edge ab: d1 = 3 and d3 = -1 give t = 0.75, three quarters of the way from a to b. The
    // tests for ac and bc follow the same pattern.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        float t = d1 / (d1 - d3);
        return {a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t};
    }
    V3 cq = sub(q, c);
    float d5 = dot(ab, cq), d6 = dot(ac, cq);
    if (d6 >= 0 && d5 <= d6)
        return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        float t = d2 / (d2 - d6);
        return {a.x + ac.x * t, a.y + ac.y * t, a.z + ac.z * t};
    }
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        float t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {b.x + (c.x - b.x) * t, b.y + (c.y - b.y) * t, b.z + (c.z - b.z) * t};
    }
    float den = va + vb + vc;
    if (!(den > 0)) // degenerate: the nearest vertex
        return a;
    // Over the face: v and w weigh ab and ac, giving q's projection onto the plane.
    float v = vb / den, w = vc / den;
    return {a.x + ab.x * v + ac.x * w, a.y + ab.y * v + ac.y * w, a.z + ab.z * v + ac.z * w};
}

// Distance from q to the box (0 inside).
float boxDistance(V3 q, const float* lo, const float* hi)
{
    const float c[3] = {q.x, q.y, q.z};
    float s = 0;
    for (int k = 0; k < 3; ++k) {
        // Only the overshoot on each axis counts: 3 beyond one face and 4 beyond another give 5.
        float e = c[k] < lo[k] ? lo[k] - c[k] : (c[k] > hi[k] ? c[k] - hi[k] : 0.0f);
        s += e * e;
    }
    return std::sqrt(s);
}

} // namespace

void trncdSetHitMaskLookup(TrncdHitMaskLookup lookup) { g_hitMask = lookup; }

// Collects crossings with the loaded ground, nearest first, keeping TRNCD_RESERVE places free. The
// records have a null entry, because ground belongs to no placed object.
int trncdCollectGroundHits(trncdSegmentHit* hits, int* placesLeft, const float start[3], const float end[3])
{
    if (!hits || !placesLeft || !start || !end)
        return 0;
    const V3 p = load(start), d = sub(load(end), p);
    const float len = length(d);
    std::vector<trncdSegmentHit> found;
    forEachGroundNode([&](OBJECT* o) {
        float lo[3], hi[3];
        // The checks run from cheap to costly, and the box test spares most distant meshes the
        // triangle work.
        if (!hasTriangles(o) || !nodeBox(o, lo, hi) || !segmentHitsBox(p, d, lo, hi))
            return;
        const bool water = (o->flags3 & OBJECT3_WATER) || (o->textureIndex >= 0 && trnwtrIsWaterTexture(o->textureIndex));
        segmentGroundNode(o, p, d, [&](int k, float t, V3 n) {
            // Kind 1 marks water and 0 other ground, whereas object hits carry a model class in
            // the same field.
            found.push_back(worldSegmentHit(o, nullptr, k, p, d, t, n, len, water ? 1 : 0, TRNCD_HIT_GROUND));
        });
    });
    return appendNearest(found, &trncdSegmentHit::sortKey, hits, placesLeft, TRNCD_RESERVE);
}

int trncdTestNodePolygons(trncdSegmentHit** cursor, int* placesLeft, OBJECT* node, trnObjectEntry* owner, void* extra,
                          const float localStart[3], const float localEnd[3], int twoSided, int)
{
    // Uses the node's vertex data as obGetVertexData gives it; the Alt form below reads
    // ownVertices instead.
    return nodePolygons(cursor, placesLeft, node, owner, extra, localStart, localEnd, twoSided, false);
}

int trncdTestNodePolygonsAlt(trncdSegmentHit** cursor, int* placesLeft, OBJECT* node, trnObjectEntry* owner,
                             void* extra, const float localStart[3], const float localEnd[3], int twoSided, int)
{
    return nodePolygons(cursor, placesLeft, node, owner, extra, localStart, localEnd, twoSided, true);
}

// Collects live objects whose bounding sphere reaches within radius of the point. Targets come in
// list order, not by distance, so a full array may leave out nearer ones.
int trncdCollectRadiusTargets(trncdSegmentHit* targets, int* places, trnObjectEntry* const* list, int listSize,
                              const float point[3], float radius)
{
    if (!targets || !places || !point || !(radius >= 0.0f))
        return 0;
    const V3 q = load(point);
    int appended = 0;
    auto one = [&](trnObjectEntry* e) {
        if (!e || !e->live || *places <= 0)
            return;
        const V3 offset = sub(load(e->centre), q);
        const float x = length(offset), r = e->radius;
        // Compares against the near side of the sphere: at distance 25 with r = 15, a radius of 10
        // just reaches it.
        if (radius < x - r)
            return;
        trncdSegmentHit& t = targets[appended++];
        t = trncdSegmentHit{};
        t.object = e->shown >= 0 && e->shown < e->modelCount ? e->models[e->shown] : nullptr;
        t.entry = e;
        // In these records point is the offset from the query point to the object's centre, not a
        // position.
        put(t.point, offset);
        // Avoids dividing by zero when the point is exactly at the centre; the direction is then
        // zero.
        const float unit = x > 0.0f ? x : 1.0f;
        put(t.normal, V3{offset.x / unit, offset.y / unit, offset.z / unit});
        t.fraction = t.sortKey = x;
        // Equal to x / sqrt(x * x + r * r): distance 4 and radius 3 give 0.8. It falls toward 0 as
        // the object fills more of the view from the point.
        t.solid = std::cos(std::atan2(r, x));
        t.kind = e->modelClass;
        t.flags = TRNCD_HIT_OBJECT;
        --*places;
    };
    if (list) {
        for (int i = 0; i < listSize; ++i)
            one(list[i]);
    } else {
        for (trnObjectEntry* e = g_head; e; e = e->next)
            one(e);
    }
    return appended;
}

// Tests the segment against nodes the caller has already chosen, with objects[i] as the owner of
// nodes[i]. Visibility and the tree and soldier switches are not consulted; registration and the
// category mask are.
int trncdCollideSegmentObjects(trncdSegmentHit* hits, int* placesLeft, trnObjectEntry* const* objects,
                               OBJECT* const* nodes, int pairs, const float start[3], const float end[3], uint32_t mask)
{
    if (!hits || !placesLeft || !nodes || !start || !end)
        return 0;
    const V3 p = load(start), d = sub(load(end), p);
    const float len = length(d);
    std::vector<trncdSegmentHit> found;
    for (int i = 0; i < pairs; ++i) {
        OBJECT* o = nodes[i];
        trnObjectEntry* owner = objects ? objects[i] : nullptr;
        // A tree-carrying object collides through its trees' trunks.
        if (o && (o->flags2 & OBJECT2_TREES) && obIsRegistered(o) && matchesCategory(o, mask)) {
            float at[3], t = 0.0f;
            const bool struck = (o->flags3 & OBJECT3_BOUNDSFIXED)
                ? atfCollideSegmentObjectTrees(o, start, end, at, &t, nullptr)
                : atfCollideSegmentTree(o->tree, start, end, at, &t);
            if (struck)
                found.push_back(worldSegmentHit(o, owner, -1, p, d, t, V3{0, 0, 0}, len,
                                                owner ? owner->modelClass : 0, TRNCD_HIT_OBJECT));
        }
        // A node with trees may also have triangles of its own, so it goes on to the ordinary test
        // and can give hits from both.
        if (!obIsRegistered(o) || !hasTriangles(o) || !matchesCategory(o, mask))
            continue;
        segmentNode(o, p, d, [&](int k, float t, V3 n) {
            found.push_back(worldSegmentHit(o, owner, k, p, d, t, n, len, owner ? owner->modelClass : 0, TRNCD_HIT_OBJECT));
        });
    }
    return appendNearest(found, &trncdSegmentHit::sortKey, hits, placesLeft, 0);
}

int trncdQueryNearbyObjects(trncdNearbyQuery* query, int flag)
{
    if (!query)
        return 0;
    // Cleared first, so a return of 0 leaves no old node or entry; point and distance are not
    // reset.
    query->node = nullptr;
    query->entry = nullptr;
    if (!(query->radius >= 0.0f))
        return 0;
    const V3 q = load(query->position);
    // Starts at the query radius and shrinks with each closer find, so later objects are refused
    // by their boxes sooner.
    float best = query->radius;
    bool found = false;
    for (trnObjectEntry* e = g_head; e; e = e->next) {
        // No triangle can be nearer than the box around it, so a box beyond best rules out the
        // whole entry.
        if (boxDistance(q, e->boxMin, e->boxMax) > best)
            continue;
        bool inThis = false;
        forEachNode(e, [&](OBJECT* o) {
            if (!nodeTakesPart(o, query->mask))
                return;
            const OB_VERTEX* v = obGetVertexData(o);
            for (int k = 0; k < o->triangleCount; ++k) {
                const uint16_t* tri = o->indices + 3 * k;
                if (tri[0] >= o->vertexCount || tri[1] >= o->vertexCount || tri[2] >= o->vertexCount)
                    continue;
                V3 c = closestOnTriangle(q, xform(o->matrix, v[tri[0]].pos), xform(o->matrix, v[tri[1]].pos),
                                         xform(o->matrix, v[tri[2]].pos));
                float dist = length(sub(c, q));
                // Equality is accepted, so a point exactly at the radius counts and a tie goes to
                // the triangle tested later.
                if (dist <= best) {
                    best = dist;
                    found = inThis = true;
                    query->node = o;
                    query->entry = e;
                    put(query->point, c);
                    query->distance = dist;
                }
            }
        });
        // With flag set the search ends at the first object in reach, which need not be the
        // nearest; that object's triangles have still all been compared.
        if (inThis && flag)
            break;
    }
    return found ? 1 : 0;
}

// Lists ground nodes whose render-frame box overlaps the given one, box[0] being the low corner
// and box[1] the high. capacity goes down by one for each node written.
int trncdGroundMeshQuery(const float box[2][3], OBJECT** out, int* capacity, uint32_t mask)
{
    if (!box || !out || !capacity)
        return 0;
    int n = 0;
    forEachGroundNode([&](OBJECT* o) {
        float lo[3], hi[3];
        if (*capacity <= 0 || !hasTriangles(o) || !matchesCategory(o, mask) || !nodeBox(o, lo, hi))
            return;
        for (int k = 0; k < 3; ++k)
            if (hi[k] < box[0][k] || lo[k] > box[1][k])
                return;
        out[n++] = o;
        --*capacity;
    });
    return n;
}
