// Every projectile step ends here: the segment is tested against terrain objects, the ground,
// vehicles' hit boxes, soldiers and automatic guns, and the crossings are handled in order
// along the segment, with the time fuses tested before each one.
#include "weap/weapammo.h"

#include "app/gmlp.h"
#include "character/tslweapon.h"
#include "ml/mlmodel.h"
#include "ml/mlweapon.h"
#include "net/online.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/vehcomm.h"
#include "veh/vehweapon.h"
#include "weap/weapfx.h"
#include "weap/weapint.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

void lerpWorld(double out[3], const float start[3], const float end[3], double f)
{
    weapint::crossingWorld(out, start, end, f);
}

// Overwrites the flags rather than adding to them, so a caller must mark the records of one source
// before the next source writes. An empty range (from equal to to) is left alone.
void markNew(weapHitRecord* from, weapHitRecord* to, uint32_t flags)
{
    for (weapHitRecord* h = from; h < to; ++h)
        h->flags = flags;
}

// a and b are the segment's ends relative to the bounds' centre. The answer is whether the
// segment's own axis-aligned box overlaps the node's, so a diagonal that slips past a corner still
// passes and is left to the polygon test.
bool boxTakes(const OBJECT* n, const float a[3], const float b[3])
{
    const float* lo = n->boxOffsetMin;
    const float* hi = n->boxOffsetMax;
    if (lo[0] == 0 && lo[1] == 0 && lo[2] == 0 && hi[0] == 0 && hi[1] == 0 && hi[2] == 0)
        return true; // no bounds known: the polygons decide
    bool inside = true, spans = true;
    for (int k = 0; k < 3; ++k) {
        // The two ends may satisfy this on different axes; it need not be the same end that lies
        // within all three ranges.
        inside = inside && ((a[k] >= lo[k] && a[k] <= hi[k]) || (b[k] >= lo[k] && b[k] <= hi[k]));
        // Catches a segment that runs right through with both ends outside: with lo -1, hi 1, a -5
        // and b 5 the first half fails, but -1 <= 5 and 1 >= -5 hold.
        spans = spans && ((lo[k] <= a[k] && hi[k] >= b[k]) || (lo[k] <= b[k] && hi[k] >= a[k]));
    }
    return inside || spans;
}

void testNode(weapHitRecord** cursor, int* placesLeft, OBJECT* n, void* owner, const float start[3],
              const float end[3], int twoSided)
{
    // The comparison is true as soon as any bit from 29 upward is set in flags2, whatever the
    // lower bits hold.
    if (n->flags2 >= (1u << 29) || (n->flags & OBJECT_TWOSIDED))
        return;
    float inv[16];
    // The segment is brought into the node's own space once, instead of moving each polygon out of
    // it. A matrix that cannot be inverted leaves the node untested.
    if (!weapmath::invertAffine(inv, n->matrix))
        return;
    float a[3], b[3];
    weapmath::xformPoint(a, inv, start);
    weapmath::xformPoint(b, inv, end);
    float ac[3], bc[3];
    for (int k = 0; k < 3; ++k) {
        // The centred copies serve the box test alone; the polygon tests below get a and b
        // uncentred.
        ac[k] = a[k] - n->boundsCentre[k];
        bc[k] = b[k] - n->boundsCentre[k];
    }
    if (!boxTakes(n, ac, bc))
        return;
    if (n->flags & OBJECT_TERRAIN)
        trncdTestNodePolygonsAlt(cursor, placesLeft, n, nullptr, owner, a, b, twoSided, 0);
    else
        trncdTestNodePolygons(cursor, placesLeft, n, nullptr, owner, a, b, twoSided, 0);
}

// Depth-first walk over a node, its alternatives, its children and, unless single is set, its
// siblings. The depth limit of 64 bounds the recursion should a child link lead back up the tree.
void walkTree(weapHitRecord** cursor, int* placesLeft, OBJECT* first, void* owner, const float start[3],
              const float end[3], int twoSided, int single, int depth)
{
    if (depth > 64)
        return;
    for (OBJECT* n = first; n; n = single ? nullptr : n->sibling) {
        // The chain of alternatives may end in null, lead back to n, or have an entry linked to
        // itself; the step expression handles the first two and the break below the third.
        for (OBJECT* c = n; c; c = c->altChain == n ? nullptr : c->altChain) {
            testNode(cursor, placesLeft, c, owner, start, end, twoSided);
            if (c->altChain == c)
                break;
        }
        // Descends from n only, not from its alternatives. Children are walked with single 0, so
        // the caller's single restricts just the top level.
        walkTree(cursor, placesLeft, n->child, owner, start, end, twoSided, 0, depth + 1);
    }
}

// The terrain objects a segment is tested against. With an own vehicle they are those of its near
// lists (the very-near list for buildings); without one (a replay, a test range, the spawn screen)
// every loaded object counts. Either way the step files the loaded objects by their centre into
// the buckets of a hashed grid of 32 m cells, and a segment takes the objects of the cells its box
// (widened by the largest half-size filed) covers, and the objects too large to file; with an own
// vehicle those are then kept only when its list holds them. Outside the step the whole list (or
// every object) is tested. Nothing allocates once the arrays have grown.
class TerrainGrid {
public:
    // The filing is made when the step's first segment asks for it.
    void begin()
    {
        on_ = true;
        filedNow_ = false;
    }
    void end() { on_ = false; }
    // The candidates of a render-frame segment into out (at most capacity), only those of the
    // list when one is given (the own vehicle's, count entries); -1 when the segment covers too
    // many cells (test the list, or every object, then).
    int candidates(const float s[3], const float e[3], trnObjectEntry** out, int capacity,
                   trnObjectEntry* const* list = nullptr, int count = 0)
    {
        // -1 and 0 mean different things to the caller: -1 asks for the fallback test, while 0
        // says that nothing is near and no test is needed.
        if (!on_)
            return -1;
        if (!filedNow_)
            refresh();
        const int n = filed(s, e, out, capacity);
        if (n <= 0 || !list)
            return n;
        // Filters out in place. kept never passes i, so no entry is overwritten before it has been
        // read. The result can drop to 0, which still means that nothing is near.
        const std::vector<trnObjectEntry*>& held = sortedList(list, count);
        int kept = 0;
        for (int i = 0; i < n; ++i)
            if (std::binary_search(held.begin(), held.end(), out[i]))
                out[kept++] = out[i];
        return kept;
    }

private:
    static constexpr float kCell = 32.0f;
    // Must stay a power of two, because bucket() masks with kBuckets - 1.
    static constexpr uint32_t kBuckets = 4096;
    // Far or not-a-number positions share the outermost cells rather than overflow an int.
    static int cellOf(float v)
    {
        // floor keeps the cells on both sides of zero apart: -5 m gives cell -1, where a plain
        // cast would give 0 and merge it with the cell of +5 m.
        const float cell = std::floor(v / kCell);
        if (!(cell > -1e9f))
            return -1000000000;
        return cell < 1e9f ? int(cell) : 1000000000;
    }
    // Distant cells can share a bucket. That only adds candidates which the segment test then
    // rejects, so no cell coordinates are stored with the entries.
    static uint32_t bucket(int cx, int cy) { return (uint32_t(cx) * 73856093u ^ uint32_t(cy) * 19349663u) & (kBuckets - 1); }

    // A list sorted for look-ups, made once a step for each list asked about (the near-object
    // scan runs between steps, never inside one).
    const std::vector<trnObjectEntry*>& sortedList(trnObjectEntry* const* list, int count)
    {
        // A list is recognised by its address alone; count is not compared, so a list must not
        // change while the step's filing is in use.
        for (Sorted& k : sorted_)
            if (k.made && k.list == list)
                return k.entries;
        // The first list asked about takes slot 0 and the next one slot 1. A third address within
        // one step would replace slot 1, and the reference handed out for it would then show the
        // new list.
        Sorted& k = sorted_[sorted_[0].made ? 1 : 0];
        k.made = true;
        k.list = list;
        k.entries.assign(list, list + std::max(count, 0));
        std::sort(k.entries.begin(), k.entries.end());
        return k.entries;
    }

    int filed(const float s[3], const float e[3], trnObjectEntry** out, int capacity)
    {
        // Objects are filed by their centre alone, so one centred outside the segment's box can
        // still reach into it. Widening by the largest filed half-size guarantees that its cell is
        // visited.
        const float reach = widest_;
        const float x0 = std::min(s[0], e[0]) - reach, x1 = std::max(s[0], e[0]) + reach;
        const float y0 = std::min(s[1], e[1]) - reach, y1 = std::max(s[1], e[1]) + reach;
        // Limits the walk to less than 512 m a side, at most 17 cells. The reach counts twice:
        // with a widest object of 64 m, the segment itself may span just under 384 m. The negated
        // form also sends not-a-number positions to the fallback.
        if (!(x1 - x0 < kCell * 16) || !(y1 - y0 < kCell * 16))
            return -1;
        int n = 0;
        // Oversized objects are in no bucket, so they are offered to each segment that gets this
        // far.
        for (trnObjectEntry* big : large_)
            if (n < capacity)
                out[n++] = big;
        // A new stamp makes all buckets unvisited without clearing the array. The stamps matter
        // because two cells of one walk may hash to the same bucket, whose objects would otherwise
        // be tested twice and give double hits.
        ++visit_;
        const int cx0 = cellOf(x0), cx1 = cellOf(x1), cy0 = cellOf(y0), cy1 = cellOf(y1);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) {
                const uint32_t b = bucket(cx, cy);
                if (visited_[b] == visit_)
                    continue;
                visited_[b] = visit_;
                // The entries of bucket b lie together in filed_, from start_[b] up to but not
                // including start_[b + 1].
                for (uint32_t i = start_[b]; i < start_[b + 1] && n < capacity; ++i)
                    out[n++] = filed_[i];
            }
        return n;
    }

    // A counting sort in two passes over the loaded objects: count per bucket, turn the counts
    // into offsets, then place each entry. The pointers filed here are valid only while those
    // objects stay loaded.
    void refresh()
    {
        filedNow_ = true;
        // The near lists may have changed since the last step, so their sorted copies are made
        // anew on demand.
        for (Sorted& k : sorted_)
            k.made = false;
        large_.clear();
        filed_.clear();
        keys_.clear();
        widest_ = 0;
        std::fill(start_, start_ + kBuckets + 1, 0u);
        for (trnObjectEntry* en = trncdGetTerrainObjects(); en; en = en->next) {
            const float hx = (en->boxMax[0] - en->boxMin[0]) * 0.5f, hy = (en->boxMax[1] - en->boxMin[1]) * 0.5f;
            // Half-sizes above 64 m go to large_, which keeps widest_, and with it the search box
            // of each segment, small. The negated comparison sends not-a-number boxes there too.
            if (!(hx <= kCell * 2) || !(hy <= kCell * 2)) {
                large_.push_back(en);
                continue;
            }
            widest_ = std::max(widest_, std::max(hx, hy));
            const uint32_t b = bucket(cellOf((en->boxMin[0] + en->boxMax[0]) * 0.5f),
                                      cellOf((en->boxMin[1] + en->boxMax[1]) * 0.5f));
            keys_.push_back(b);
            // Counted one place up so that the running sum leaves start_[b] at the bucket's first
            // entry. Two objects in bucket 0 and three in bucket 1 give 0, 2, 3 here and 0, 2, 5
            // after the sum.
            ++start_[b + 1];
        }
        for (uint32_t b = 0; b < kBuckets; ++b)
            start_[b + 1] += start_[b];
        filed_.resize(keys_.size());
        // The placing pass advances fill_ and leaves start_ intact for the look-ups.
        std::copy(start_, start_ + kBuckets, fill_);
        size_t k = 0;
        // This pass must take the objects in the same order and with the same size test as the
        // first one: k pairs each object with the key stored for it, and a difference would file
        // objects in the wrong buckets.
        for (trnObjectEntry* en = trncdGetTerrainObjects(); en; en = en->next) {
            const float hx = (en->boxMax[0] - en->boxMin[0]) * 0.5f, hy = (en->boxMax[1] - en->boxMin[1]) * 0.5f;
            if (!(hx <= kCell * 2) || !(hy <= kCell * 2))
                continue;
            filed_[fill_[keys_[k++]]++] = en;
        }
    }

    struct Sorted {
        bool made = false;
        trnObjectEntry* const* list = nullptr;
        std::vector<trnObjectEntry*> entries;
    };
    Sorted sorted_[2]; // the near and the very-near list

    bool on_ = false;
    bool filedNow_ = false;
    float widest_ = 0;
    uint32_t visit_ = 0;
    // One element more than there are buckets, so the last bucket has an end as well.
    uint32_t start_[kBuckets + 1] = {};
    uint32_t fill_[kBuckets] = {};
    uint32_t visited_[kBuckets] = {};
    std::vector<uint32_t> keys_;
    std::vector<trnObjectEntry*> filed_;
    std::vector<trnObjectEntry*> large_;
};

// Used from the main thread alone: weapFindSegmentHits does not ask for it on the collision
// worker, as the grid's arrays are shared and unlocked.
TerrainGrid& terrainGrid()
{
    static TerrainGrid grid;
    return grid;
}

// The own vehicle's simulation, whose near-object scan keeps the lists; null without one.
const VehicleModelData* ownNearLists()
{
    const Vehicle* v = playerGetVehicle();
    return v ? v->modelData : nullptr;
}

} // namespace

// Takes a projectile through one step. Returns nonzero when the step ended in a detonation or a
// strike that finished it, 0 when it may fly on. The work is done in the render frame, so both
// world positions are converted first.
int weapMoveAmmo(weapAmmo* ammo, const double previous[3], double stepLength, double now)
{
    float start[3], end[3];
    weapmath::renderOf(start, previous);
    weapmath::renderOf(end, ammo->position);
    // Fraction 0 catches a fuse that had already run out when the step began, before anything on
    // the way is struck.
    if (weapDetonate(ammo, start, end, stepLength, now, 0.0))
        return 1;
    // With clientZoduve set, a bomb that is not a ghost stops here with nothing struck; the ghost
    // made from the server's record is the one that goes on to the hit tests.
    if (clientZoduve && ammo->type->kind == weapAT_BOMB && !(ammo->flags & weapAF_GHOST))
        return 1;
    // A segment without length has no direction to test. The fuse is not asked at fraction 1 here,
    // so one that ran out during this step waits for a later call.
    if (std::fabs(start[0] - end[0]) < 1e-10 && std::fabs(start[1] - end[1]) < 1e-10 &&
        std::fabs(start[2] - end[2]) < 1e-10)
        return 0;
    weapHitRecord hits[WEAP_MAX_HITS];
    const int n = weapFindSegmentHits(ammo, ammo->flags, hits, WEAP_MAX_HITS, start, end, stepLength, now);
    if (n <= 0)
        return weapDetonate(ammo, start, end, stepLength, now, 1.0);
    return weapProcessHits(ammo, start, end, stepLength, now, hits, n);
}

// Each source appends at cursor and uses up left, so all of them share one capacity. The records
// come out grouped by source, not by distance; weapProcessHits puts them in order.
int weapFindSegmentHits(weapAmmo*, uint32_t flags, weapHitRecord* hits, int capacity, const float start[3],
                        const float end[3], double stepLength, double now)
{
    if (!hits || capacity <= 0)
        return 0;
    int left = capacity;
    weapHitRecord* cursor = hits;
    if (!(flags & weapAF_NO_TERRAIN_OBJECTS)) {
        thread_local trnObjectEntry* list[4096]; // the collision worker steps fragments too
        // The step's filing and the own vehicle's lists belong to the main thread; the worker
        // tests every object.
        const bool worker = weapOnCollisionWorker();
        const VehicleModelData* own = worker ? nullptr : ownNearLists();
        const bool buildings = (flags & weapAF_LIST_BUILDINGS) != 0;
        // The own vehicle's lists restrict what can be struck; weapAF_LIST_BUILDINGS picks the
        // very-near one. On the worker near stays null and nearCount 0.
        trnObjectEntry* const* near = own ? (buildings ? own->veryNearObjects : own->nearObjects) : nullptr;
        const int nearCount = own ? (buildings ? own->veryNearCount : own->nearCount) : 0;
        const int candidates = worker ? -1 : terrainGrid().candidates(start, end, list, 4096, near, nearCount);
        // Past the grid: the whole own list (an empty one strikes nothing), or every object.
        const int n = candidates > 0 ? trncdCollectSegmentHits(cursor, &left, list, candidates, start, end, TRNCD_ALL,
                                                               TRNCD_RESERVE)
                      : candidates == 0 ? 0
                                        : trncdCollectSegmentHits(cursor, &left, near, nearCount, start, end,
                                                                  TRNCD_ALL, TRNCD_RESERVE);
        markNew(cursor, cursor + n, weapHK_TERRAIN_OBJECT);
        cursor += n;
    }
    if (!(flags & weapAF_NO_GROUND)) {
        const int n = trncdCollectGroundHits(cursor, &left, start, end);
        markNew(cursor, cursor + n, weapHK_GROUND);
        cursor += n;
    }
    // The step's start and end times let the vehicle test allow for each vehicle's own movement.
    // Both zeros are neutral: not coarse, and no vehicle id to skip.
    if (!(flags & weapAF_NO_VEHICLES))
        weapCollideWithVehicles(&cursor, &left, start, end, now - stepLength, now, !(flags & weapAF_NOT_OWN_VEHICLE),
                                (flags & weapAF_ONLY_OWN_VEHICLE) != 0, 0, 0, flags);
    if (!(flags & weapAF_NO_TERRAIN_OBJECTS)) {
        for (trnAutoGun* g = trnGetFirstAutoGun(); g; g = g->next) {
            float c[3];
            weapmath::renderOf(c, g->pivot);
            int hit = 0;
            // A sphere of 5 units about the pivot cheaply rules out guns far from the segment
            // before their model tree is walked.
            weapSegmentSphereHit(&hit, c, start, end, 5.0f);
            if (!hit || !g->model)
                continue;
            // The tree test reports its hits only by moving cursor, so the old position is kept to
            // mark just the new records.
            weapHitRecord* from = cursor;
            weapTestSegmentAgainstTree(&cursor, &left, g->model, g, start, end, 0, 1);
            markNew(from, cursor, weapHK_AUTOGUN);
        }
    }
    return int(cursor - hits);
}

namespace {

// One vehicle as a segment test sees it: its centre (render frame), reach and velocity.
struct VehicleReach {
    Vehicle* vehicle;
    float centre[3];
    float radius;
    float velocity[3]; // render frame
};

// Gathers what the cheap tests need, so they can reject a vehicle without touching its model.
VehicleReach reachOf(Vehicle* v, const Vehicle* player)
{
    VehicleReach r{v, {}, v->modelRadius, {}};
    // A highlighted vehicle is given a larger sphere: a radius of 3 becomes 7. This widens only
    // the early rejection; the hit boxes keep their size.
    if (v->status & VEH_STATUS_HIGHLIGHT)
        r.radius *= 7.0f / 3.0f;
    weapmath::renderOf(r.centre, vehPosition(v));
    // The own vehicle's velocity comes from its control state when there is one, not from the
    // general field.
    const double* vel = (v == player && v->ownControl) ? v->ownControl->velocity : v->velocity;
    r.velocity[0] = float(vel[0]);
    r.velocity[1] = float(vel[1]);
    // The third component changes sign between the world and the render frame.
    r.velocity[2] = float(-vel[2]);
    return r;
}

// While the weapons step runs nothing moves a vehicle: their reaches are taken once for it.
std::vector<VehicleReach> g_stepReach;
bool g_stepReachOn = false;
bool g_stepReachTaken = false; // taken when the step's first segment asks
int g_batchDepth = 0; // open batches; only the outermost one turns the reaches on and off
// Tells a batch that switched the reaches on itself from one opened inside a step, which must
// leave them on for that step.
bool g_batchOwnsReach = false;

} // namespace

// Must be paired with weapEndStepVehicles. In between, raw pointers to vehicles and terrain
// objects are held, so none of them may be removed or moved until the step ends.
void weapBeginStepVehicles()
{
    terrainGrid().begin();
    g_stepReachOn = true;
    g_stepReachTaken = false;
}

void weapEndStepVehicles()
{
    g_stepReachOn = false;
    terrainGrid().end();
}

// Gives a run of vehicle tests outside the step the same saving. The terrain grid is not switched
// on, so terrain objects are still tested from the whole list.
void weapBeginVehicleBatch()
{
    if (g_batchDepth++ == 0 && !g_stepReachOn) {
        g_stepReachOn = true;
        g_stepReachTaken = false;
        g_batchOwnsReach = true;
    }
}

void weapEndVehicleBatch()
{
    // An end without a begin is ignored. Of two nested batches, the first end takes the depth from
    // 2 to 1 and returns; the second reaches 0 and switches the reaches off.
    if (g_batchDepth == 0 || --g_batchDepth > 0)
        return;
    if (g_batchOwnsReach)
        g_stepReachOn = false;
    g_batchOwnsReach = false;
}

namespace {

// Tests one vehicle, cheapest checks first, and appends its hits at cursor. The return value is 0
// whether or not something was hit; callers learn of hits from cursor.
int collideOne(weapHitRecord** cursor, int* placesLeft, const VehicleReach& r, const float start[3],
               const float end[3], double startTime, double endTime, int includeOwn, int onlyOwn, int coarse,
               int skipId, uint32_t flags, const Vehicle* player)
{
    Vehicle* v = r.vehicle;
    float s[3], e[3];
    std::memcpy(s, start, sizeof s);
    std::memcpy(e, end, sizeof e);
    // Moves the start by the vehicle's travel, which turns the segment into the path as seen from
    // a vehicle standing at its end-of-step place. At 20 m/s over 0.05 s the start shifts by 1 m
    // and the end stays.
    if (!(flags & weapAF_FRAGMENT)) {
        const float dt = float(endTime - startTime);
        for (int k = 0; k < 3; ++k)
            s[k] += r.velocity[k] * dt;
    } else if ((flags & weapAF_STRUCK_VEHICLE) && (flags & weapAF_DETONATED)) {
        // A fragment released by a detonation on a vehicle has both ends carried along, for the
        // time passed since startTime. Other fragments are tested against the vehicle where it
        // stands.
        const float dt = float(weapNow() - startTime);
        for (int k = 0; k < 3; ++k) {
            s[k] += r.velocity[k] * dt;
            e[k] += r.velocity[k] * dt;
        }
    }
    // The box around the segment first: most vehicles are far from most segments.
    for (int k = 0; k < 3; ++k)
        if (r.centre[k] + r.radius < std::min(s[k], e[k]) || r.centre[k] - r.radius > std::max(s[k], e[k]))
            return 0;
    const bool own = v == player;
    if ((own && !includeOwn) || (onlyOwn && !own))
        return 0;
    // A skipId of 0 or less skips nobody, and the own vehicle is not skipped even when its id
    // matches.
    if (skipId > 0 && skipId == v->vehicleId && !own)
        return 0;
    if (v->spawnProtected)
        return 0;
    const bool soldierType = v->type && v->type->Type == VEH_TYPE_PERSON;
    // A clone that is not a soldier cannot be struck until 20000 ms after its creation.
    if ((v->status & VEH_STATUS_CLONE) && !soldierType && !(gmlpFrameTime - v->createTime > 19999))
        return 0;
    int hit = 0;
    weapSegmentSphereHit(&hit, r.centre, s, e, r.radius);
    if (!hit)
        return 0;
    OBJECT* root = vehModelPart(v, 7);
    if (!root)
        return 0;
    // Without OBJECT_DEBRIS the model's hit box trees are tested; with it the body goes to
    // tslAnimSegmentHitTest below, which yields at most one record.
    if (!(root->flags & OBJECT_DEBRIS)) {
        // The refresh writes to the vehicle's model nodes, so under weapAF_IN_WORKER the boxes are
        // taken as they stand.
        if (!(flags & weapAF_IN_WORKER))
            weapRefreshVehicleHitBoxes(v);
        weapHitRecord* from = *cursor;
        // The coarse test looks at the root part alone and tells neither external from internal
        // hits, so its records carry just weapHK_VEHICLE.
        if (coarse) {
            weapTestSegmentAgainstTree(cursor, placesLeft, root, v, s, e, 1, 1);
            markNew(from, *cursor, weapHK_VEHICLE);
            return 0;
        }
        if (OBJECT* ext = vehModelPart(v, 8))
            weapTestSegmentAgainstTree(cursor, placesLeft, ext, v, s, e, 1, 1); // the part's own tree: its siblings are the other parts
        markNew(from, *cursor, weapHK_VEHICLE | weapHK_EXTERNAL);
        // Restarts the range. Marking overwrites, so without this the external hits would be
        // relabelled as internal.
        from = *cursor;
        if (OBJECT* in = vehModelPart(v, 9))
            weapTestSegmentAgainstTree(cursor, placesLeft, in, v, s, e, 0, 1);
        markNew(from, *cursor, weapHK_VEHICLE | weapHK_INTERNAL);
        return 0;
    }
    // This branch writes its record itself, so it has to check for room first; the tree tests are
    // handed placesLeft instead.
    if (coarse || *placesLeft <= 0)
        return 0;
    double ws[3], we[3], point[3];
    weapmath::worldOf(ws, s);
    weapmath::worldOf(we, e);
    int part = 0;
    if (!tslAnimSegmentHitTest(root, ws, we, &part, point))
        return 0;
    const double seg = std::sqrt((we[0] - ws[0]) * (we[0] - ws[0]) + (we[1] - ws[1]) * (we[1] - ws[1]) +
                                 (we[2] - ws[2]) * (we[2] - ws[2]));
    const double along = std::sqrt((point[0] - ws[0]) * (point[0] - ws[0]) +
                                   (point[1] - ws[1]) * (point[1] - ws[1]) +
                                   (point[2] - ws[2]) * (point[2] - ws[2]));
    // A point at or past the end of the segment is no crossing of this step, so the fraction stays
    // below 1: a hit 4 m along a 10 m segment is stored as 0.4.
    if (!(along < seg) || seg <= 0)
        return 0;
    weapHitRecord& rec = **cursor;
    rec = weapHitRecord{};
    rec.object = root;
    rec.vehicle = v;
    // For body hits this field holds the body part, not a polygon; weapHK_BODY_PART tells
    // weapApplyShapedChargeDamage to read it that way.
    rec.triangle = part;
    rec.fraction = float(along / seg);
    float pr[3];
    weapmath::renderOf(pr, point);
    std::memcpy(rec.point, pr, sizeof rec.point);
    float inv[16];
    // If the root's matrix cannot be inverted, local keeps the zeros of the reset above.
    if (weapmath::invertAffine(inv, root->matrix))
        weapmath::xformPoint(rec.local, inv, pr);
    rec.solid = 1.0f;
    rec.flags = weapHK_VEHICLE | weapHK_BODY_PART;
    ++*cursor;
    --*placesLeft;
    return 0;
}

} // namespace

int weapCollideWithVehicles(weapHitRecord** cursor, int* placesLeft, const float start[3], const float end[3],
                            double startTime, double endTime, int includeOwn, int onlyOwn, int coarse, int skipId,
                            uint32_t flags)
{
    if (!cursor || !*cursor || !placesLeft)
        return 0;
    const Vehicle* player = playerGetVehicle();
    // The step's reaches belong to the main thread; the worker looks at every vehicle.
    const bool stepReach = !weapOnCollisionWorker() && g_stepReachOn;
    // Taken at the first request, so a step or batch that tests no segment costs nothing. clear()
    // keeps the storage for the following steps.
    if (stepReach && !g_stepReachTaken) {
        g_stepReach.clear();
        for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
            g_stepReach.push_back(reachOf(v, player));
        g_stepReachTaken = true;
    }
    if (stepReach) {
        // A vehicle whose reach, widened by how far it moves in the step, stays clear of the
        // segment's box is passed over before anything else is looked at.
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(start[k], end[k]);
            hi[k] = std::max(start[k], end[k]);
        }
        // collideOne shifts the segment by one of two time spans, depending on the flags. The
        // longer one is used so that no vehicle is passed over that either shift could bring into
        // contact.
        const float moves = float(std::max(std::fabs(endTime - startTime), std::fabs(weapNow() - startTime)));
        for (const VehicleReach& r : g_stepReach) {
            bool clear = false;
            for (int k = 0; k < 3 && !clear; ++k) {
                // With a radius of 4, a speed of 20 m/s along this axis and 0.05 s the margin is 5
                // m.
                const float margin = r.radius + std::fabs(r.velocity[k]) * moves;
                clear = r.centre[k] + margin < lo[k] || r.centre[k] - margin > hi[k];
            }
            if (!clear)
                collideOne(cursor, placesLeft, r, start, end, startTime, endTime, includeOwn, onlyOwn, coarse, skipId,
                           flags, player);
        }
        return 0;
    }
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        collideOne(cursor, placesLeft, reachOf(v, player), start, end, startTime, endTime, includeOwn, onlyOwn, coarse,
                   skipId, flags, player);
    return 0;
}

int weapTestSegmentAgainstTree(weapHitRecord** cursor, int* placesLeft, OBJECT* first, void* owner,
                               const float start[3], const float end[3], int twoSided, int single)
{
    if (!cursor || !*cursor || !placesLeft || !first)
        return 0;
    // The marker is up for the whole walk, so the polygon tests can tell that they are being
    // called from a tree test.
    trncdTreeTestMarker = true;
    walkTree(cursor, placesLeft, first, owner, start, end, twoSided, single, 0);
    trncdTreeTestMarker = false;
    return 0;
}

// Places the hit box parts at the vehicle's present pose, at most once per frame time: many
// segments may test one vehicle in a frame, and only the first pays for it. A vehicle without a
// clock is left alone.
int weapRefreshVehicleHitBoxes(Vehicle* vehicle)
{
    if (!vehicle)
        return 0;
    uint32_t* clock = vehHitBoxClock(vehicle);
    if (!clock || *clock == gmlpFrameTime)
        return 0;
    *clock = gmlpFrameTime;
    static const int kParts[4] = {8, 9, 10, 7};
    for (int part : kParts) {
        OBJECT* node = vehModelPart(vehicle, part);
        if (!node)
            continue;
        // The part is placed with bit 18 lowered. Afterwards the bit gets its old value back,
        // except on part 8, where it stays lowered.
        const uint32_t kept = node->flags & (1u << 18);
        node->flags &= ~(1u << 18);
        vehPlaceModelPart(vehicle, part);
        if (part != 8)
            node->flags |= kept;
    }
    return 0;
}

int weapProcessHits(weapAmmo* ammo, const float start[3], const float end[3], double stepLength, double now,
                    weapHitRecord* hits, int count)
{
    // The stable sort keeps crossings at equal fractions in the order they were found: terrain
    // objects, ground, vehicles with external before internal hits, then automatic guns.
    std::stable_sort(hits, hits + count,
                     [](const weapHitRecord& a, const weapHitRecord& b) { return a.fraction < b.fraction; });
    const Vehicle* player = playerGetVehicle();
    for (int i = 0; i < count; ++i) {
        weapHitRecord& h = hits[i];
        // A fuse that runs out before this crossing wins over it. In a 0.1 s step with 0.04 s left
        // on the fuse, a hit at 0.3 is still handled, but before one at 0.6 the projectile bursts
        // at 0.4.
        if (weapDetonate(ammo, start, end, stepLength, now, h.fraction))
            return 1;
        int result;
        if (h.flags & weapHK_VEHICLE) {
            Vehicle* owner = static_cast<Vehicle*>(h.vehicle);
            // Handling an earlier crossing may have removed the vehicle, so its pointer is looked
            // up before it is used. If it is gone, the remaining crossings are dropped and just
            // the fuse is tested.
            if (!vehIsListed(owner))
                return weapDetonate(ammo, start, end, stepLength, now, 1.0);
            // Here a ghost merely shows an explosion and no damage is queued. Hits on the player's
            // own vehicle, and those of the player's own ghosts on a vehicle with the model flag,
            // go on to the armour.
            if ((ammo->flags & weapAF_GHOST) && owner != player &&
                (!vehCheckModelFlag(owner) || player != ammo->shooter)) {
                // A ghost flies through the vehicle that fired it.
                if (owner == ammo->shooter)
                    continue;
                double p[3];
                lerpWorld(p, start, end, h.fraction);
                weapQueueEffect(weapWET_AMMO_EXPLOSION, ammo, p, 0, &h);
                return 1;
            }
            result = weapPenetrateArmour(ammo, &h, &hits[0], start, end, stepLength, now);
            if (ammo->flags & weapAF_JET) {
                // On a vehicle with the model flag the jet does its damage at this crossing,
                // whatever the armour test returned.
                if (vehCheckModelFlag(owner))
                    return weapApplyShapedChargeDamage(ammo, &h, stepLength, now);
                if (result == 0) {
                    // Result 0 means the jet got through this plate, so the damage goes to the
                    // next crossing in order. Without one the loop ends and the last fuse test
                    // decides.
                    if (i + 1 < count)
                        return weapApplyShapedChargeDamage(ammo, &hits[i + 1], stepLength, now);
                    break;
                }
            }
        } else {
            // Automatic guns come this way too, along with terrain objects and the ground, as they
            // lack weapHK_VEHICLE.
            result = weapStrikeTerrain(ammo, &h, start, end, stepLength, now);
        }
        // Zero lets the projectile continue to the next crossing; any other value ends it and is
        // passed up.
        if (result)
            return result;
    }
    return weapDetonate(ammo, start, end, stepLength, now, 1.0);
}

// Returns 1 when a time fuse has run out by fraction f of the step, and then places the burst
// where the projectile was at that moment rather than at f.
int weapDetonate(weapAmmo* ammo, const float start[3], const float end[3], double stepLength, double now, double f)
{
    const weapAmmoType* t = ammo->type;
    if (!t || !(t->explosive > 0) || t->numShrapnelPieces == 0)
        return 0;
    // The time at fraction f: with now 10.0, a step of 0.1 s and f 0.3 this is 9.93.
    const double at = now - (1.0 - f) * stepLength;
    double D;
    // The fuses are asked in a fixed order and the first that has run out sets the time, even if a
    // later one ran out earlier. A fuseStart of 0 means that fuse is not running.
    if (ammo->fuseStart != 0 && at > ammo->fuseStart + t->fuzeTime)
        D = ammo->fuseStart + t->fuzeTime;
    else if (t->selfDestructTime > 0 && at > ammo->launchTime + t->selfDestructTime)
        D = ammo->launchTime + t->selfDestructTime;
    else if (t->fuzeType == weapFUZE_VARTIME && ammo->variableFuse > 0 && at > ammo->launchTime + ammo->variableFuse)
        D = ammo->launchTime + ammo->variableFuse;
    else
        return 0;
    // Turns the fuse time into a fraction: for a step from 9.9 to 10.0 and D 9.94 it is 0.4. At f
    // 0 or without a step length f itself is used, which avoids a division by zero; the clamp
    // covers a fuse due before the step began.
    double e = (f != 0 && stepLength > 0) ? (D - (now - stepLength)) / stepLength : f;
    e = std::clamp(e, 0.0, 1.0);
    ammo->detonationFraction = e;
    WEAPLOG(2, ammo, "detonating, DetTime = %lf s FrameTime  = %lf s Delta = %lf T = %lf ", D, weapNow(), stepLength,
            f);
    double p[3];
    lerpWorld(p, start, end, e);
    // A smoke grenade still reports a detonation and its fraction, but no explosion is queued and
    // weapAF_DETONATED stays unset.
    if (t->isSmokeGrenade != 1) {
        weapQueueEffect(weapWET_AMMO_EXPLOSION, ammo, p, 0, nullptr);
        ammo->flags |= weapAF_DETONATED;
        weapQueueExplosion(ammo, p, ammo->velocity, D, 1, ammo->lastVehicleStruck ? int(weapHK_INTERNAL) : 0);
    }
    return 1;
}

int weapApplyShapedChargeDamage(weapAmmo* ammo, const weapHitRecord* hit, double, double now)
{
    // Body parts count from 0 in the hit record but from 1 as components, leaving 0 for a hit
    // without an object.
    const int component = (hit->flags & weapHK_BODY_PART) ? hit->triangle + 1
                                                          : (hit->object ? int(hit->object->component) : 0);
    // A projectile without weapAF_APPLIES_DAMAGE queues nothing, yet the jet is spent all the
    // same, hence the 1 in both cases.
    if (ammo->flags & weapAF_APPLIES_DAMAGE) {
        WEAPLOG(2, ammo, "applying shaped charge damage to %s(%d), t = %lf s", hit->object ? hit->object->name : "null",
                hit->triangle, now);
        weapQueueDamage(0, hit->vehicle, component, ammo->type->explosive, ammo);
    }
    return 1;
}
