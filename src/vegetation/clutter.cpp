/*
 * Keeps two independent sets of small ground objects round the player and hands each object to the
 * grass system as a request; nothing is drawn here. The radial half takes items from a fixed pool
 * and scatters them in three-by-three blocks of cells round the vehicle, one block for each ring.
 * Its update flags items that are too far off, fills new cells, and then releases what was
 * flagged, so the pool must have been allocated first. The terrain half keeps a four-by-four block
 * of map cells filled, with candidate positions seeded from the cell's indices, and frees cells
 * that leave the block. Both find out what is new by comparing cell names with those of the last
 * fill.
 */
#include "vegetation/clutter.h"

#include "app/cam.h"
#include "core/dbg.h"
#include "core/mtrand.h"
#include "core/pref.h"
#include "core/sfhash.h"
#include "core/world.h"
#include "hud/pers.h"
#include "ml/mlground.h"
#include "ml/mlmodel.h"
#include "ui/ui.h"
#include "vegetation/grass.h"
#include "veh/veh.h"
#include "world/trn.h"
#include "world/trncd.h"
#include "world/trnent.h"
#include "world/trnslot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// ---------------------------------------------------------------- radial clutter

namespace {

// Between calls each pool item is either in the free ring or in the active map, so the two counts
// add up to poolSize. The active map is keyed by the hash of the item's name and points into the
// pool without owning anything.
struct RadialState {
    RadClutterItem* pool = nullptr;
    int poolSize = 0;
    // The free queue: a ring over the pool's pointers, first in first out.
    std::vector<RadClutterItem*> freeRing;
    int freeHead = 0, freeCount = 0;
    std::map<uint32_t, RadClutterItem*> active;
    int serial = 1;
    RadClutterRing rings[RADCLUTTER_RINGS];
    bool enabled = false, settingsChanged = false, releasePending = false, available = false;
    bool reported = false; // the filled rings were logged
    float density = -1, radius = -1;
};

RadialState& radial()
{
    static RadialState s;
    return s;
}

// Writes behind the last queued item and wraps: with 4 places, head 3 and count 2, the item goes
// to place 1. The check also covers an empty ring, where the modulo would divide by zero.
void pushFree(RadClutterItem* item)
{
    RadialState& s = radial();
    if (s.freeCount >= int(s.freeRing.size()))
        return;
    s.freeRing[size_t((s.freeHead + s.freeCount) % int(s.freeRing.size()))] = item;
    ++s.freeCount;
}

// Marks the item and leaves it in the active map, so this can be called while that map is being
// walked. ReleaseFlagged does the removal.
void flag(RadClutterItem* item)
{
    item->release = 1;
    radial().releasePending = true;
}

// The player's vehicle with its simulation record, or null.
const VehicleModelData* playerSimulation()
{
    const Vehicle* v = persGetPlayerVehicle();
    return v ? v->modelData : nullptr;
}

void freePool()
{
    RadialState& s = radial();
    // The map and the ring hold pointers into the pool, so both are emptied before it is freed.
    s.active.clear();
    s.freeRing.clear();
    s.freeRing.shrink_to_fit();
    s.freeHead = s.freeCount = 0;
    std::free(s.pool);
    s.pool = nullptr;
    s.poolSize = 0;
    for (RadClutterRing& r : s.rings)
        r = RadClutterRing{};
}

void allocatePool(int size)
{
    RadialState& s = radial();
    freePool();
    s.serial = 1;
    s.releasePending = s.settingsChanged = s.reported = false;
    // A size of 0 or less and a failed allocation both end as "not available". The free ring then
    // stays empty, and TakeItem returns null.
    s.pool = size > 0 ? static_cast<RadClutterItem*>(std::calloc(size_t(size), sizeof(RadClutterItem))) : nullptr;
    s.available = s.pool != nullptr;
    if (!s.available)
        return;
    s.poolSize = size;
    // The ring needs its full length before the loop, since pushFree drops items that do not fit.
    // Items go in by pool order and come out in the same order.
    s.freeRing.assign(size_t(size), nullptr);
    for (int i = 0; i < size; ++i)
        pushFree(&s.pool[i]);
    CRadClutter::ComputeRings();
}

} // namespace

void CRadClutter::Init() { allocatePool(RADCLUTTER_POOL); }

void CRadClutter::InitForTest(int poolSize) { allocatePool(poolSize); }

void CRadClutter::Kill()
{
    RadialState& s = radial();
    freePool();
    s.available = false;
    dbgMessage(DBG_OLD, 2, "[CRadClutter::Kill]");
}

void CRadClutter::SetEnabled(bool on) { radial().enabled = on; }
void CRadClutter::SettingsChanged() { radial().settingsChanged = true; }
bool CRadClutter::Available() { return radial().available; }
// Rings are numbered from 1 here and in SpawnCell and UpdateRing, while the array starts at 0.
const RadClutterRing& CRadClutter::Ring(int ring) { return radial().rings[ring - 1]; }
int CRadClutter::ActiveCount() { return int(radial().active.size()); }
int CRadClutter::FreeCount() { return radial().freeCount; }
void CRadClutter::SetSerialForTest(int serial) { radial().serial = serial; }

RadClutterItem* CRadClutter::FindActive(uint32_t key)
{
    auto& a = radial().active;
    auto it = a.find(key);
    return it == a.end() ? nullptr : it->second;
}

// With density and radius both 1, the first ring gets size 120, cell width 40, 28 items a cell and
// range 7200. The range is a squared distance, from the centre of the square to its corner: 60 *
// 60 * 2.
void CRadClutter::ComputeRings()
{
    RadialState& s = radial();
    const float d = prefAppRadialdensity, rad = prefAppRadialradius;
    static const float kSize[RADCLUTTER_RINGS] = {60, 90, 120};
    static const float kCount[RADCLUTTER_RINGS] = {27, 11, 7};
    static const float kDistance[RADCLUTTER_RINGS] = {60, 75, 90};
    for (int i = 0; i < RADCLUTTER_RINGS; ++i) {
        RadClutterRing& r = s.rings[i];
        // lrintf rounds halves to even: 7.5 items give 8 rounded away, 7 this way.
        r.size = float(std::lrintf(kSize[i] * rad + 60.0f));
        r.cell = r.size / 3.0f;
        // Rounds twice, before and after the radius is applied. At density 0.5 and radius 0.5 the
        // first ring has 14.5, which becomes 14 and then 7. The lower bound keeps one item a cell
        // even when a setting is 0.
        r.count = std::max(1L, std::lrintf(float(std::lrintf(kCount[i] * d + 1.0f)) * rad));
        const float half = r.size / 2.0f;
        r.range = 2.0f * half * half;
        r.maxDistance = kDistance[i];
    }
    // Remembers the settings these rings were made from, so Update can tell a real change from a
    // mere notice.
    s.density = d;
    s.radius = rad;
}

// Finds the 12800-unit supercell, the 800-unit cell in it and the sub-cell in that, each from the
// remainder of the step before. For x = -100 and size 120 these are -1, 15 and 17, with the centre
// at -100. The name does not carry the ring, which works because each ring keeps its own name
// list.
void CRadClutter::CellName(double x, double y, double z, float size, char name[128], double centre[3])
{
    int sx = int(std::trunc(x / 12800.0));
    // Truncation goes towards zero, so a negative coordinate needs one less: -100 truncates to 0
    // and belongs to supercell -1.
    if (x < 0)
        --sx;
    int sy = int(std::trunc(y / 12800.0));
    if (y < 0)
        --sy;
    const int cy = int(std::trunc((y - sy * 12800.0) / 800.0));
    const int cx = int(std::trunc((x - sx * 12800.0) / 800.0));
    // Sub-cells start afresh at each 800-unit cell. When their width does not divide 800 the last
    // one is cut short: size 90 gives widths of 30, and the 27th has just 20 left.
    const double c = size / 3.0f;
    const int l = int(std::trunc((y - sy * 12800.0 - cy * 800.0) / c));
    const int m = int(std::trunc((x - sx * 12800.0 - cx * 800.0) / c));
    std::snprintf(name, 128, "rclutter%d%d%d%d%d%d", sx, sy, cy, cx, l, m);
    centre[0] = sx * 12800.0 + cx * 800.0 + m * c + c / 2;
    centre[1] = sy * 12800.0 + cy * 800.0 + l * c + c / 2;
    centre[2] = z;
}

RadClutterItem* CRadClutter::TakeItem()
{
    RadialState& s = radial();
    if (s.freeCount == 0)
        return nullptr;
    RadClutterItem* item = s.freeRing[size_t(s.freeHead)];
    s.freeHead = (s.freeHead + 1) % int(s.freeRing.size());
    --s.freeCount;
    // Clears the release mark and the name left from the item's last use. Until the caller files
    // it in the active map, the item is in neither list.
    std::memset(item, 0, sizeof *item);
    return item;
}

void CRadClutter::SpawnCell(int ring, const double centre[3])
{
    RadialState& s = radial();
    const RadClutterRing& r = s.rings[ring - 1];
    // Ring 1 has a fixed type. For the outer rings the type is picked once a call, so the items of
    // one cell share it.
    const char* typeName = ring == 1 ? "radclutter" : grassPickClutterTypeName();
    const double h = r.cell / 2.0;
    for (int n = 0; n < r.count; ++n) {
        RadClutterItem* item = TakeItem();
        if (!item)
            return; // the pool is spent: fewer items, no complaint
        const double u1 = mtRandomFloat(), u2 = mtRandomFloat();
        item->x = centre[0] - h + 2 * h * u1;
        item->y = centre[1] - h + 2 * h * u2;
        item->z = centre[2];
        item->range = r.range;
        std::snprintf(item->name, sizeof item->name, "radclutter%d", s.serial);
        // After 32768 comes 0, so names repeat in time. If an item with the same name is still
        // active, the new one meets it at the same key and the branch below replaces it.
        if (++s.serial > 32768)
            s.serial = 0;
        const uint32_t key = sfHashName(item->name);
        auto it = s.active.find(key);
        if (it != s.active.end() && it->second != item) {
            // Two names on one key: the older item goes now, request and patch with it, so the
            // map never loses the only way to release it.
            RadClutterItem* older = it->second;
            if (older->name[0])
                grassRemoveCell(older->name);
            std::memset(older, 0, sizeof *older);
            pushFree(older);
            it->second = item;
        } else {
            s.active[key] = item;
        }
        const double p[3] = {item->x, item->y, item->z};
        // A refused item is already in the active map, so it is flagged instead of being pushed
        // back here. ReleaseFlagged returns it at the end of the same update.
        if (!grassQueueRequest(p, typeName, key, r.maxDistance, nullptr, nullptr))
            flag(item);
    }
}

void CRadClutter::UpdateRing(int ring)
{
    RadialState& s = radial();
    const VehicleModelData* d = playerSimulation();
    if (!s.enabled || !d)
        return;
    RadClutterRing& r = s.rings[ring - 1];
    const Vec3f eye = camEyePosition();
    // Nothing is done until the eye has moved 2 units across the ground, compared as a square.
    // ReleaseAll clears eyeSet to get past this check.
    if (r.eyeSet) {
        const float dx = eye.x - r.eye[0], dy = eye.y - r.eye[1];
        if (dx * dx + dy * dy < 4.0f)
            return;
    }
    r.eye[0] = eye.x;
    r.eye[1] = eye.y;
    r.eyeSet = true;
    // The step equals the cell width, so the nine samples cover the vehicle's cell and its
    // neighbours. The eye decides when to look, but the cells are laid round the vehicle.
    const double e = r.size / 3.0f;
    static const int kOffsets[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    char names[9][128];
    bool filled = false;
    for (int i = 0; i < 9; ++i) {
        const double x = d->state.position[0] + kOffsets[i][0] * e;
        const double y = d->state.position[1] + kOffsets[i][1] * e;
        double centre[3];
        CellName(x, y, d->state.position[2], r.size, names[i], centre);
        bool held = false;
        for (int k = 0; k < r.nameCount && !held; ++k)
            held = std::strcmp(r.names[k], names[i]) == 0;
        // Cells already in the last list are left alone, so a move of one cell along an axis
        // normally fills three and keeps six. The cells left behind are not emptied here; Update
        // releases their items by distance.
        if (!held) {
            SpawnCell(ring, centre);
            filled = true;
        }
    }
    // When nothing was filled, all nine names were found in the old list, so that list can stay.
    if (filled) {
        std::memcpy(r.names, names, sizeof names);
        r.nameCount = 9;
    }
}

// Flagging by distance comes before filling, and releasing comes last. Flagged items therefore
// keep their pool places while the rings fill, and new cells draw on what was free beforehand. In
// scenario mode nothing runs, not even the release.
void CRadClutter::Update()
{
    RadialState& s = radial();
    if (grassScenarioMode())
        return;
    if (s.enabled) {
        if (s.settingsChanged) {
            // Settings that were announced but came out the same keep the present items.
            if (prefAppRadialdensity != s.density || prefAppRadialradius != s.radius) {
                ReleaseAll();
                ComputeRings();
            }
            s.settingsChanged = false;
        }
        if (const VehicleModelData* d = playerSimulation()) {
            Vec3d origin;
            worldGetOrigin(&origin);
            // The world origin is taken off in double and the result narrowed afterwards, since
            // large world coordinates would lose their small differences as floats.
            const float vx = float(d->state.position[0] - origin.x), vy = float(d->state.position[1] - origin.y);
            for (auto& [key, item] : s.active) {
                const float dx = float(item->x - origin.x) - vx, dy = float(item->y - origin.y) - vy;
                // Both sides are squares, so no root is needed: a range of 7200 stands for about
                // 85 units.
                if (item->range < dx * dx + dy * dy)
                    flag(item);
            }
        }
        // The outermost ring is filled first, so when the pool runs low the inner rings are the
        // ones that go short.
        for (int ring = RADCLUTTER_RINGS; ring >= 1; --ring)
            UpdateRing(ring);
    } else {
        ReleaseAll();
    }
    const int before = int(s.active.size());
    ReleaseFlagged();
    // The rings filling round a vehicle and emptying again, once each way.
    const int now = int(s.active.size());
    if (now > 0 && !s.reported) {
        dbgMessage(DBG_OLD, 1, "Radial clutter: %d items round the vehicle", now);
        s.reported = true;
    } else if (now == 0 && s.reported) {
        dbgMessage(DBG_OLD, 1, "Radial clutter: every item released (%d)", before);
        s.reported = false;
    }
}

void CRadClutter::ReleaseFlagged()
{
    RadialState& s = radial();
    if (!s.releasePending)
        return;
    // Reset before the walk, so a flag raised while it runs is still pending for the next call.
    s.releasePending = false;
    for (auto it = s.active.begin(); it != s.active.end();) {
        RadClutterItem* item = it->second;
        if (!item->release) {
            ++it;
            continue;
        }
        if (item->name[0])
            grassRemoveCell(item->name);
        // The item goes back as it is, with its old name and mark. TakeItem wipes it before the
        // next use.
        pushFree(item);
        it = s.active.erase(it);
    }
}

void CRadClutter::ReleaseAll()
{
    RadialState& s = radial();
    for (auto& [key, item] : s.active)
        flag(item);
    // The rings fill again at the next update, even with the eye standing still.
    for (RadClutterRing& r : s.rings) {
        r.nameCount = 0;
        std::memset(r.names, 0, sizeof r.names);
        r.eyeSet = false;
    }
}

// The active map has 32-bit keys, so the upper half of the key is dropped. An unknown key is
// ignored, and a known item goes at the next ReleaseFlagged.
void CRadClutter::Forget(uint64_t key)
{
    if (RadClutterItem* item = FindActive(uint32_t(key)))
        flag(item);
}

// ---------------------------------------------------------------- terrain clutter cache

namespace {

struct CellRef {
    char name[64];
};

// The object map is keyed by cell name and owns its calloc'd objects. The cached list also names
// cells that ended up with no object, which keeps bare cells from being filled again at every
// update.
struct CacheState {
    std::multimap<std::string, ClutterObject*> objects;
    // Filled cells and this update's wanted cells: at most a few dozen, fixed storage, so the
    // per-frame lookups allocate nothing.
    std::vector<CellRef> cached;
    CellRef wanted[16];
    int wantedCount = 0;
    int serial = 1;
};

CacheState& cache()
{
    static CacheState s;
    // True on the first call alone, since erase and clear keep the capacity. A refresh holds at
    // most 16 old and 16 new cells, so 64 places are enough without growing.
    if (s.cached.capacity() == 0)
        s.cached.reserve(64);
    return s;
}

int findCached(const char* name)
{
    const auto& c = cache().cached;
    for (size_t i = 0; i < c.size(); ++i)
        if (std::strcmp(c[i].name, name) == 0)
            return int(i);
    return -1;
}

// Gives -1 when no slot in use holds the supercell; clutterFillCell passes that on to the ground
// query as it is.
int slotOf(int sx, int sy)
{
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        const SupercellSlot* s = trnGetSlot(i);
        if (s && trnIsSlotInUse(i) && s->supercellX == sx && s->supercellY == sy)
            return i;
    }
    return -1;
}

void releaseCellAt(size_t index)
{
    auto& c = cache().cached;
    // Must come before the erase, because the name passed is the one stored in the element.
    clutterReleaseCell(c[index].name);
    c.erase(c.begin() + long(index));
}

} // namespace

void clutterCellName(const double position[3], char name[64], int32_t* sx, int32_t* sy, int32_t* cy, int32_t* cx)
{
    worldCellIndex(Vec3d{position[0], position[1], position[2]}, sx, sy, cy, cx);
    std::snprintf(name, 64, "clutter%d%d%d%d", *sx, *sy, *cy, *cx);
}

int clutterInit() { return 0; }

// Outside the game and in scenario mode the cells stay as they are; this does not release them.
int clutterUpdate()
{
    if (uiInGame() && !grassScenarioMode())
        clutterRefresh();
    return 0;
}

// Takes i from 0 to 15, row by row from the highest y. Index 0 is (-1200, 1200) and index 5 is
// (-400, 400). The samples lie 800 apart, one cell width, so each falls in a cell of its own.
void clutterCellCentre(int i, const double position[3], double out[3])
{
    static const double kDx[4] = {-1200, -400, 400, 1200};
    static const double kDy[4] = {1200, 400, -400, -1200};
    out[0] = position[0] + kDx[i % 4];
    out[1] = position[1] + kDy[i / 4];
    out[2] = position[2];
}

void clutterRefresh()
{
    const OwnVehicleState* own = persGetOwnVehicle();
    if (!own)
        return;
    CacheState& s = cache();
    s.wantedCount = 0;
    int filled = 0;
    for (int i = 0; i < 16; ++i) {
        double sample[3];
        clutterCellCentre(i, own->state.position, sample);
        int32_t sx, sy, cy, cx;
        CellRef& w = s.wanted[s.wantedCount++];
        clutterCellName(sample, w.name, &sx, &sy, &cy, &cx);
        if (findCached(w.name) < 0) {
            ++filled;
            clutterFillCell(w.name, sx, sy, cy, cx);
            CellRef ref;
            std::memcpy(ref.name, w.name, sizeof ref.name);
            // Recorded even when no object could be placed, so the cell counts as done.
            s.cached.push_back(ref);
        }
    }
    int released = 0;
    // Runs from the end so that erasing an element does not shift those still to be checked.
    for (size_t i = s.cached.size(); i-- > 0;) {
        bool wanted = false;
        for (int k = 0; k < s.wantedCount && !wanted; ++k)
            wanted = std::strcmp(s.wanted[k].name, s.cached[i].name) == 0;
        if (!wanted) {
            releaseCellAt(i);
            ++released;
        }
    }
    if (filled || released)
        dbgMessage(DBG_OLD, 1, "Terrain clutter: %d cells filled, %d released; %d cells hold %d objects", filled,
                   released, int(s.cached.size()), int(s.objects.size()));
}

void clutterFillCell(const char* name, int sx, int sy, int cy, int cx)
{
    // The seed depends on the cell's indices alone, so a cell that is left and entered again tries
    // the same positions. Unsigned arithmetic makes negative indices and overflow wrap in a
    // defined way.
    mtSeed(uint32_t(sy) * 7433u + uint32_t(cy) * 2371u + uint32_t(cx) * 6043u + uint32_t(sx) * 4919u);
    const int x0 = int(float(sx) * 12800.0f + float(cx) * 800.0f);
    const int y0 = int(float(sy) * 12800.0f + float(cy) * 800.0f);
    const int x1 = x0 + 800, y1 = y0 + 800;
    const int slot = slotOf(sx, sy);
    for (int t = 0; t < CLUTTER_CELL_TRIES; ++t) {
        // The remainder is taken by 801, so both edges of the cell can be drawn. Drawing x before
        // y is part of the repeatable layout; swapping the lines would move every object.
        const int x = x0 + int(mtRandom() % uint32_t(x1 - x0 + 1));
        const int y = y0 + int(mtRandom() % uint32_t(y1 - y0 + 1));
        auto* object = static_cast<ClutterObject*>(std::calloc(1, sizeof(ClutterObject)));
        if (!object)
            return;
        // On success the map owns the object and clutterReleaseCell frees it later. A failed try
        // is freed at once and not repeated, so a cell can hold fewer objects than
        // CLUTTER_CELL_TRIES.
        if (clutterPlaceItem(slot, object, x, y))
            cache().objects.emplace(name, object);
        else
            std::free(object);
    }
}

bool clutterPlaceItem(int slot, ClutterObject* object, int x, int y)
{
    object->x = x;
    object->y = y;
    object->z = 0;
    // The rotation and the kind come from x and y alone, through products that wrap at 32 bits,
    // and so do not disturb the random sequence of the cell. The 15 bits taken from b scale to an
    // angle from 0 to pi.
    const uint32_t k = uint32_t(x) * uint32_t(y);
    const uint32_t a = k * 2000273549u + 12345u;
    const uint32_t b = 12345u - a * 1043968403u;
    object->rotation = float((b >> 16) & 0x7FFF) / 32767.0f * 3.1415927f;
    Vec3d origin;
    worldGetOrigin(&origin);
    trncdGroundHit hit;
    trncdGroundBelow(slot, float(x - origin.x), float(y - origin.y), &hit);
    if (hit.kind < 0)
        return false;
    int32_t kinds[3] = {0, 0, 0};
    float values[2];
    int32_t density;
    if (mlGetClutterData(kinds, values, &density, hit.surfaceName) != 0)
        return false;
    // Bits of a pick one of the surface's three kinds, and anything but 9 ends the try. A surface
    // that lists 9 once thus keeps roughly one try in three.
    object->kind = kinds[((a >> 16) & 0x7FFF) % 3];
    if (object->kind != 9)
        return false;
    CacheState& s = cache();
    std::snprintf(object->name, sizeof object->name, "clutter%d", s.serial++);
    const double p[3] = {object->x, object->y, 0};
    // The object hit goes with its supercell: the request naming it goes with it.
    trnObjectEntry* ready = trnFindObjectEntry(hit.object);
    if (!grassQueueNamedRequest(p, grassPickFieldTypeName(p), object->name, CLUTTER_MAX_DISTANCE, ready, nullptr)) {
        // A non-empty name marks an object whose request must be withdrawn on release, so it is
        // cleared when the request was refused.
        object->name[0] = 0;
        return false;
    }
    return true;
}

void clutterReleaseCell(const char* name)
{
    auto& objects = cache().objects;
    auto range = objects.equal_range(name);
    for (auto it = range.first; it != range.second;) {
        if (it->second->name[0])
            grassRemoveCell(it->second->name);
        std::free(it->second);
        // Erasing from a multimap invalidates the erased position alone, so the end of the range
        // stays good while the loop goes on.
        it = objects.erase(it);
    }
}

int clutterFlush()
{
    CacheState& s = cache();
    if (!s.cached.empty())
        dbgMessage(DBG_OLD, 1, "Terrain clutter: %d cells released", int(s.cached.size()));
    // Releases the objects cell by cell and empties the list afterwards, as removing names inside
    // the loop would break the iteration.
    for (const CellRef& c : s.cached)
        clutterReleaseCell(c.name);
    s.cached.clear();
    return 0;
}

int clutterReset()
{
    clutterFlush();
    auto& objects = cache().objects;
    // After the flush this finds just objects filed under names that are not in the cached list.
    // They are freed without a call to the grass system.
    for (auto& [name, object] : objects)
        std::free(object);
    objects.clear();
    return 0;
}

void clutterDraw() {}

int clutterCachedCellCount() { return int(cache().cached.size()); }
bool clutterCellCached(const char* name) { return findCached(name) >= 0; }
int clutterObjectCount() { return int(cache().objects.size()); }

// Returns the full number of objects even when it exceeds max, and writes no more than max
// pointers. With max 0 it merely counts and does not touch out. The pointers hold until the cell
// is released.
int clutterCellObjects(const char* name, const ClutterObject** out, int max)
{
    int n = 0;
    auto range = cache().objects.equal_range(name);
    for (auto it = range.first; it != range.second; ++it, ++n)
        if (n < max)
            out[n] = it->second;
    return n;
}
