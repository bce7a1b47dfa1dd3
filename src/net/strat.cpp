/*
 * Keeps the strategic objects of the world (control points, facilities, buildings) by supercell,
 * loaded on first request through an installed loader. A lookup tries a hash index over the loaded
 * objects and otherwise loads the supercell, whose tables are turned into objects, parent-to-child
 * lists and links. The supercell registry owns the objects; the index, child lists and cached
 * parents hold plain pointers that are valid until stratKill(). On top of this sit the town, unit
 * and ownership queries, the viewer's flag filter and the pushing of building states to the
 * terrain. The loader must be set, normally through stratInit(), before the first lookup, because
 * without one nothing is loaded.
 */
#include "net/strat.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "app/sdm.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "ui/hcunit.h"
#include "world/trn.h"
#include "world/trnobj.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unordered_set>

using StratDB::StratObject;

namespace {

// (cell x, cell y, id) as one value whose unsigned order is signed x, then signed y, then id.
uint64_t keyOf(int cellX, int cellY, uint32_t id)
{
    // Flipping the top bit makes negative coordinates sort first: -16 (0xFFF0) becomes 0x7FF0 and
    // 16 (0x0010) becomes 0x8010. The id keeps its low 16 bits.
    return (uint64_t(uint16_t(cellX) ^ 0x8000u) << 32) | (uint64_t(uint16_t(cellY) ^ 0x8000u) << 16) | uint16_t(id);
}

// Clearing the low four bits maps each cell to the first of its supercell, so cells 32 to 47 share
// one key part. Class and type are not in the key.
uint64_t keyOf(const FULL_OBJ_ID& id) { return keyOf(id.cellX & 0xFFF0, id.cellY & 0xFFF0, id.id); }

// One supercell's objects. The keys and objects run in parallel, so a position found in one is
// valid in the other.
struct Supercell {
    bool loaded = false;
    int x = 0, y = 0;
    // Sorted by key; a flat table keeps keyed lookups to one binary search over contiguous keys.
    std::vector<uint64_t> keys;
    std::vector<std::unique_ptr<StratObject>> objects;
    // In table order, because building state records address buildings by position; a replaced
    // building leaves a null in its place.
    std::vector<StratObject*> buildings;

    StratObject* find(uint64_t key) const
    {
        auto it = std::lower_bound(keys.begin(), keys.end(), key);
        return it != keys.end() && *it == key ? objects[size_t(it - keys.begin())].get() : nullptr;
    }
};

struct CellOrder {
    bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const { return a < b; }
};

std::map<std::pair<int, int>, Supercell, CellOrder> g_cells;
Supercell* g_lastCell = nullptr; // last registry hit; registry nodes never move
// Children by their parent's key. It is filled from the child's side, so a parent may have entries
// before its own supercell is loaded.
std::map<uint64_t, std::vector<StratObject*>> g_children;
// Link records by the key of the object at their near end.
std::map<uint64_t, SdmStratRecord> g_links;
std::map<std::string, int> g_altitudes;
StratLoader g_loader = nullptr;
StratTerrainSink g_terrainSink = nullptr;
int g_instanceCategory = 0;
int g_personaCountry = 0;
// Scratch tables for the loader, allocated once and reused for each supercell.
std::unique_ptr<SdmStrat> g_table;

// Gives LoadedBuildings() something to refer to when a supercell isn't there.
const std::vector<StratObject*> kNoObjects;

// Keyed lookups go through one open-addressing table over every loaded object; the ordered
// tables above stay for the walks that need registry order.
struct ObjectIndex {
    struct Slot {
        uint64_t key; // keyOf() + 1; 0 marks an empty slot
        StratObject* object;
    };
    std::vector<Slot> slots;
    size_t used = 0;

    // The low bits of the product depend only on the key's low bits, so they are shifted away
    // before the mask is applied.
    static size_t hash(uint64_t k) { return size_t((k * 0x9E3779B97F4A7C15ull) >> 20); }

    StratObject* find(uint64_t key) const
    {
        if (slots.empty())
            return nullptr;
        const size_t mask = slots.size() - 1;
        // Linear probing. It ends because insert() keeps at least half of the slots empty.
        for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.key == key + 1)
                return s.object;
            if (s.key == 0)
                return nullptr;
        }
    }
    void insert(uint64_t key, StratObject* object)
    {
        // Grows before the table would be more than half full: 1024 slots take 512 entries and the
        // 513th doubles them. The empty table gets its first 1024 slots the same way.
        if ((used + 1) * 2 > slots.size())
            grow();
        const size_t mask = slots.size() - 1;
        size_t i = hash(key) & mask;
        while (slots[i].key != 0 && slots[i].key != key + 1)
            i = (i + 1) & mask;
        if (slots[i].key == 0)
            ++used;
        slots[i] = {key + 1, object};
    }
    void grow()
    {
        std::vector<Slot> old = std::move(slots);
        slots.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, nullptr});
        used = 0;
        // Positions depend on the table's size, so the entries are inserted anew. The doubled
        // table has room for them, so insert() can't call back into grow().
        for (const Slot& s : old)
            if (s.key)
                insert(s.key - 1, s.object);
    }
    void clear()
    {
        slots.clear();
        used = 0;
    }
};
ObjectIndex g_index;

// Finds or creates the record without loading it; a new one has loaded false. Runs of calls for
// the same supercell are answered from the last hit.
Supercell& cellRecord(int x, int y)
{
    if (g_lastCell && g_lastCell->x == x && g_lastCell->y == y)
        return *g_lastCell;
    Supercell& c = g_cells[{x, y}];
    c.x = x;
    c.y = y;
    g_lastCell = &c;
    return c;
}

// Fills an object from one record. The meaning of the fields after the third depends on the table,
// hence the switch.
void makeObject(StratObject& o, const SdmStratRecord& r, int table, int x, int y, uint32_t index)
{
    const uint32_t* f = r.fields;
    o.record.assign(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
    o.SupercellX = x;
    o.SupercellY = y;
    o.tableIndex = index;
    o.Id = f[0];
    o.StratClass = int32_t(f[1]);
    o.StratType = int32_t(f[2]);
    o.Name = r.name;
    o.Filename = r.key;
    // Supercell coordinates become cell coordinates, 16 to a supercell: x = 3 gives 48.
    o.FullObjID = {uint16_t(x * 16), uint16_t(y * 16), uint16_t(f[0]), uint8_t(f[1]), uint8_t(f[2])};
    switch (table) {
    case SDM_CONTROL_POINTS:
        o.PosX = int32_t(f[4]), o.PosY = int32_t(f[5]), o.SubType = f[6];
        o.OriginalSide = int32_t(f[7]), o.OriginalCountry = int32_t(f[8]);
        // A town missing from the altitude list is only logged and gets altitude 0; bridges aren't
        // looked up.
        if (o.StratType != CP_BRIDGE && !StratDB::TownAltitude(o.Name, &o.altitude))
            dbgPrintf("Town altitude not found in the town_alts file: %s", o.Name.c_str());
        break;
    case SDM_FACILITIES:
        o.parentID = {uint16_t(f[4]), uint16_t(f[5]), uint16_t(f[6]), uint8_t(f[7]), uint8_t(f[8])};
        o.PosX = int32_t(f[9]), o.PosY = int32_t(f[10]), o.SubType = f[11];
        o.OriginalSide = int32_t(f[12]), o.OriginalCountry = int32_t(f[13]);
        break;
    case SDM_BUILDINGS:
        // A building's record names no cell for its parent, so the parent is taken to be in the
        // building's own supercell.
        o.parentID = {o.FullObjID.cellX, o.FullObjID.cellY, uint16_t(f[4]), uint8_t(f[5]), uint8_t(f[6])};
        o.PosX = int32_t(f[7]), o.PosY = int32_t(f[8]), o.SubType = f[9];
        break;
    }
    o.Side = o.OriginalSide;
    o.Country = o.OriginalCountry;
}

// The bytes are read as signed, so 255 counts as -1 and means no parent. ParentStratObject()
// relies on this to mark a failed search.
bool hasParent(const FULL_OBJ_ID& p) { return int8_t(p.objClass) > 0 && int8_t(p.objType) > 0; }

// Turns the loaded tables into objects in four steps: create, drop replaced duplicates, record
// parents, then move the rest into the supercell in key order.
void buildCell(Supercell& c, const SdmStrat& t)
{
    c.loaded = true;
    std::vector<std::unique_ptr<StratObject>> all; // table order: CPs, facilities, buildings
    std::vector<std::pair<uint64_t, size_t>> order;
    for (int table = SDM_CONTROL_POINTS; table <= SDM_BUILDINGS; ++table) {
        // The count comes from the loaded data, so it is capped at what the table can hold.
        const int count = std::min<int>(t.counts[table], SDM_MAX_STRAT);
        if (table == SDM_BUILDINGS)
            c.buildings.assign(size_t(count), nullptr);
        for (int i = 0; i < count; ++i) {
            auto o = std::make_unique<StratObject>();
            makeObject(*o, t.records[table][i], table, c.x, c.y, uint32_t(i));
            if (table == SDM_BUILDINGS)
                c.buildings[size_t(i)] = o.get();
            order.push_back({keyOf(c.x * 16, c.y * 16, o->Id), all.size()});
            all.push_back(std::move(o));
        }
    }
    // A later record with the same key replaces the earlier one; replaced records are dropped
    // before anything indexes them, so no index keeps a stale pointer.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The sort is stable, so among equal keys the last of a run is the latest in table order. With
    // keys 5, 7, 5 at positions 0, 1, 2, positions 1 and 2 are kept.
    std::vector<bool> kept(all.size(), false);
    for (size_t i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || order[i + 1].first != order[i].first)
            kept[order[i].second] = true;
    // Buildings were appended last: 2 control points, 5 facilities and 10 buildings put the first
    // building at 17 - 10 = 7.
    const size_t firstBuilding = all.size() - c.buildings.size();
    for (size_t i = 0; i < c.buildings.size(); ++i)
        if (!kept[firstBuilding + i])
            c.buildings[i] = nullptr;
    // Must come before the loop below, which moves the objects out of this vector. Children are
    // thus listed in table order, not key order.
    for (size_t i = 0; i < all.size(); ++i)
        if (kept[i] && hasParent(all[i]->parentID))
            g_children[keyOf(all[i]->parentID)].push_back(all[i].get());
    // Going through the sorted order keeps the supercell's keys ascending, as its binary search
    // needs.
    for (const auto& [k, i] : order) {
        if (!kept[i])
            continue;
        g_index.insert(k, all[i].get());
        c.keys.push_back(k);
        c.objects.push_back(std::move(all[i]));
    }
    const int links = std::min<int>(t.counts[SDM_LINKS], SDM_MAX_STRAT);
    for (int i = 0; i < links; ++i) {
        const uint32_t* f = t.records[SDM_LINKS][i].fields;
        g_links[keyOf(int(f[4]), int(f[5]), f[6])] = t.records[SDM_LINKS][i];
    }
}

// Returns the supercell's record, loading it if needed. Supercell (0, 0) is never loaded. After a
// failed load the flag stays false, so the next request asks the loader again.
Supercell& loadCell(int x, int y, int mode)
{
    Supercell& c = cellRecord(x, y);
    if (c.loaded || (x == 0 && y == 0) || !g_loader)
        return c;
    if (!g_table)
        g_table = std::make_unique<SdmStrat>();
    // Clearing the counts is enough: records left from the previous supercell lie beyond them and
    // aren't read.
    memset(g_table->counts, 0, sizeof g_table->counts);
    if (g_loader(x, y, g_table.get(), mode) == 0)
        buildCell(c, *g_table);
    return c;
}

StratObject* lookupKey(int cellX, int cellY, uint32_t id)
{
    if (StratObject* hit = g_index.find(keyOf(cellX & 0xFFF0, cellY & 0xFFF0, id)))
        return hit; // its supercell is loaded
    // The 16-bit value is made signed before the shift, so cell 0xFFF0 (-16) gives supercell -1
    // and not 4095.
    Supercell& c = loadCell(int16_t(cellX) >> 4, int16_t(cellY) >> 4, 0);
    return c.loaded ? c.find(keyOf(cellX & 0xFFF0, cellY & 0xFFF0, id)) : nullptr;
}

bool stratLoadTownAltitudes()
{
    int64_t h = fsOpen("terrain\\town_alts.txt", false);
    if (h < 0) {
        // The session can't start without it: an error line, which the log always shows.
        dbgMessage(DBG_ERROR, 1, "Can't find altitudes file: town_alts.txt");
        return false;
    }
    // A load replaces what an earlier one read.
    g_altitudes.clear();
    char line[256];
    char name[256];
    while (fsReadLine(h, line, 255) > 0) {
        if (!line[0] || line[0] == '#')
            continue;
        int altitude = 0;
        // The width matches the 256-byte buffer. A line counts only if it has both a name and a
        // number, as in "Name,120"; for a repeated name the last line stands.
        if (sscanf(line, "%255[^,] , %d", name, &altitude) == 2)
            g_altitudes[name] = altitude;
    }
    fsClose(h);
    return true;
}

int collate(const char* a, const char* b) { return strcoll(a, b); }

// Names from the top formation down to the unit itself.
std::vector<const char*> chain(const HCUnit* u)
{
    std::vector<const char*> names;
    for (int depth = 0; u && depth < 16; ++depth, u = u->parent) // depth cap: a parent loop can't hang us
        names.push_back(u->name);
    return {names.rbegin(), names.rend()};
}

bool isFormation(const HCUnit* u) { return u->type == 1 || u->type == 2; }

// Unit-list order: country, branch, then formations (brigades, divisions) in tree order (every
// unit right after its parent's line, siblings by name, which also orders a division against a
// brigade by the brigade's parent), then other units; every tie falls to the id. Parentless
// formations don't sort after parented ones: with their own children that can't be a strict order.
bool unitBefore(uint32_t a, uint32_t b)
{
    const HCUnit* ua = HCUnit::Lookup(a);
    const HCUnit* ub = HCUnit::Lookup(b);
    if (!ua || !ub)
        return ua != ub ? ua != nullptr : a < b; // unknown units last
    // With both unknown the smaller id comes first; otherwise the known unit does.
    if (ua->country != ub->country)
        return ua->country < ub->country;
    if (ua->branch != ub->branch)
        return ua->branch < ub->branch;
    if (isFormation(ua) != isFormation(ub))
        return isFormation(ua);
    if (isFormation(ua)) {
        const auto ca = chain(ua), cb = chain(ub);
        // The first level at which the two chains differ decides. If one chain is the start of the
        // other, the shorter comes first, which puts a parent before its own units.
        for (size_t i = 0; i < ca.size() && i < cb.size(); ++i)
            if (int c = collate(ca[i], cb[i]))
                return c < 0;
        if (ca.size() != cb.size())
            return ca.size() < cb.size();
    }
    return a < b;
}

} // namespace

// Packs the cell x into the lowest 16 bits, then cell y, id, class and type. stratIdFromU64()
// takes it apart in the same order, so the round trip loses nothing.
uint64_t stratIdToU64(const FULL_OBJ_ID& id)
{
    return uint64_t(id.cellX) | (uint64_t(id.cellY) << 16) | (uint64_t(id.id) << 32) | (uint64_t(id.objClass) << 48) |
           (uint64_t(id.objType) << 56);
}

FULL_OBJ_ID stratIdFromU64(uint64_t v)
{
    return {uint16_t(v), uint16_t(v >> 16), uint16_t(v >> 32), uint8_t(v >> 48), uint8_t(v >> 56)};
}

// Countries 1 to 3 are side 1, 4 and 5 are side 2, and 0 has no side. Other values, negative ones
// included, give 3.
int stratCountrySide(int country)
{
    if (country == 0)
        return 0;
    if (country >= 1 && country <= 3)
        return 1;
    if (country == 4 || country == 5)
        return 2;
    return 3;
}

int stratSetFileReader(StratLoader reader)
{
    g_loader = reader;
    return 0;
}

bool stratInit(StratLoader loader)
{
    stratSetFileReader(loader);
    return stratLoadTownAltitudes();
}

// Everything that points at objects goes along with the registry, the last-hit pointer too, which
// would otherwise refer to a freed record. The loader and the town altitudes stay.
void stratKill()
{
    g_index.clear();
    g_cells.clear();
    g_lastCell = nullptr;
    g_children.clear();
    g_links.clear();
    g_table.reset();
}

// The id word holds the id in its low 16 bits, the class in bits 16 to 23 and the type in the top
// byte. Supercell -1 gives cell 0xFFF0.
FULL_OBJ_ID* stratMakeKey(FULL_OBJ_ID* out, int x, int y, uint32_t idWord)
{
    if (!out)
        return nullptr;
    *out = {uint16_t(x << 4), uint16_t(y << 4), uint16_t(idWord), uint8_t(idWord >> 16), uint8_t(idWord >> 24)};
    return out;
}

void stratSetViewer(int instanceCategory, int personaCountry)
{
    g_instanceCategory = instanceCategory;
    g_personaCountry = personaCountry;
}

// Cuts the flags down to what the viewer may see; offline nothing is hidden.
uint32_t stratFlagsForViewer(int objectSide, uint32_t flags)
{
    if (!rnmainOnline)
        return flags;
    // For these categories only three flags are passed on, and each object appears open and in
    // supply whatever its real state.
    if (g_instanceCategory >= 2)
        return (flags & (CP_STAT_HAS_NAVYBASE | CP_STAT_HAS_AIRBASE | CP_STAT_MAKES_RDP)) | CP_STAT_OPEN | CP_STAT_IN_SUPPLY;
    const int viewer = stratCountrySide(g_personaCountry);
    // These two are shown only to the side that holds the object.
    if (objectSide != viewer)
        flags &= ~(CP_STAT_OWN_HAAC | CP_STAT_OVERRUN);
    if (viewer != 1)
        flags &= ~CP_ALLIED_OBJECTIVES;
    if (viewer != 2)
        flags &= ~CP_AXIS_OBJECTIVES;
    return flags;
}

void stratSetTerrainSink(StratTerrainSink sink) { g_terrainSink = sink; }

StratTerrainSink stratGetTerrainSink() { return g_terrainSink; }

// An installed sink takes the state in place of the terrain. Without one, the state reaches only a
// supercell the terrain has loaded.
void stratPushTerrainState(const FULL_OBJ_ID& id, int country, int state)
{
    const int x = int16_t(id.cellX) >> 4, y = int16_t(id.cellY) >> 4;
    if (g_terrainSink) {
        g_terrainSink(x, y, id.id, country, state);
        return;
    }
    if (SupercellSlot* slot = trnFindLoadedSupercell(x, y))
        trnSetStratData(slot, id.id, country, state);
}

// A record is three little-endian 16-bit values (size in bytes, supercell x and y), then one 4-bit
// state per building in table order. Anything shorter than the 6-byte header is ignored.
void stratApplyBuildingStates(const uint8_t* record, size_t available)
{
    if (!record || available < 6)
        return;
    // The stated size can't reach past the bytes at hand.
    const size_t size = std::min<size_t>(available, size_t(record[0] | (record[1] << 8)));
    if (size < 6)
        return;
    const int x = int16_t(record[2] | (record[3] << 8));
    const int y = int16_t(record[4] | (record[5] << 8));
    Supercell& c = loadCell(x, y, 0);
    // Two buildings to a byte: a size of 10 leaves 4 bytes, so at most 8 buildings.
    const size_t n = std::min(c.buildings.size(), (size - 6) * 2);
    for (size_t i = 0; i < n; ++i) {
        StratObject* b = c.buildings[i];
        // A replaced building still uses up its four bits, so the ones after it stay in step.
        if (!b)
            continue;
        const uint8_t byte = record[6 + i / 2];
        // Even positions use the low half and odd ones the high half: building 3 is the high half
        // of byte 7.
        const uint8_t nibble = (i & 1) ? byte >> 4 : byte & 0xF;
        // Extends the sign from four bits to eight: 0xF becomes 0xFF and 0x7 stays 7.
        b->VisLevel = uint8_t(nibble & 8 ? nibble | 0xF0 : nibble);
        StratObject* p = b->ParentStratObject();
        // The terrain shows the parent's country, since a building changes hands with its
        // facility.
        stratPushTerrainState(b->FullObjID, p ? p->GameCountry() : b->GameCountry(), b->VisLevel);
    }
}

void stratApplyBuildingStateRun(const uint8_t* payload, size_t size)
{
    size_t at = 0;
    while (payload && size - at >= 6) {
        const size_t length = size_t(payload[at] | (payload[at + 1] << 8));
        // A length below the header size would stall the loop, and one past the end would make the
        // subtraction in the loop's condition wrap.
        if (length < 6 || length > size - at)
            break;
        stratApplyBuildingStates(payload + at, length);
        at += length;
    }
}

namespace StratDB {

// Offline the side and country from the tables count, whatever has been set since.
int StratObject::GameSide() const { return rnmainOnline ? Side : OriginalSide; }
int StratObject::GameCountry() const { return rnmainOnline ? Country : OriginalCountry; }

// Finds the parent once and keeps it. The search can load another supercell.
StratObject* StratObject::ParentStratObject()
{
    if (parent)
        return parent;
    if (!hasParent(parentID))
        return nullptr;
    parent = lookupKey(parentID.cellX, parentID.cellY, parentID.id);
    // Makes hasParent() false from now on, so a parent that can't be found isn't searched for
    // again.
    if (!parent)
        parentID.objClass = 255;
    return parent;
}

// Replaces what the caller's list held. Only children whose own supercells are loaded are known.
void StratObject::GetChildren(std::vector<StratObject*>& out) const
{
    auto it = g_children.find(keyOf(FullObjID));
    if (it == g_children.end())
        out.clear();
    else
        out = it->second;
}

std::u16string StratObject::GetDisplayName() const
{
    // Names are single-byte text; each byte is its own code point.
    std::u16string w;
    for (unsigned char ch : Name)
        w.push_back(char16_t(ch));
    return w;
}

uint32_t StratObject::GetStratFlags(bool forViewer) const
{
    return forViewer ? stratFlagsForViewer(GameSide(), stratFlags) : stratFlags;
}

// Side is derived from the country, so the two must change together.
void StratObject::SetCountry(int country)
{
    Country = country;
    Side = stratCountrySide(country);
}

void StratObject::AddUnit(uint32_t unitId)
{
    // A unit is listed once; adding it again changes nothing.
    if (std::find(units.begin(), units.end(), unitId) != units.end())
        return;
    // Insertion into the sorted list: stays in bounds whatever the registry holds.
    units.push_back(unitId);
    for (size_t i = units.size() - 1; i > 0 && unitBefore(units[i], units[i - 1]); --i)
        std::swap(units[i], units[i - 1]);
}

void StratObject::RemoveUnit(uint32_t unitId)
{
    auto it = std::find(units.begin(), units.end(), unitId);
    if (it != units.end())
        units.erase(it);
}

StratObject* StratObject::Town()
{
    // Two walkers at one and two steps: a parent chain from the tables that loops is refused.
    StratObject* o = this;
    StratObject* ahead = this;
    while (o && o->StratClass != CLASS_CP) {
        o = o->ParentStratObject();
        // The faster walker stops at a control point or the chain's end, so meeting the slower one
        // at anything else proves a loop.
        for (int step = 0; step < 2 && ahead && ahead->StratClass != CLASS_CP; ++step)
            ahead = ahead->ParentStratObject();
        if (o && o == ahead && o->StratClass != CLASS_CP) {
            dbgPrintf("Strat object %u (class %d) has a parent chain that loops: no town", unsigned(Id), int(StratClass));
            return nullptr;
        }
    }
    return o;
}

bool StratObject::IsUnitHere(uint32_t unitId)
{
    StratObject* cp = Town();
    return cp && std::find(cp->units.begin(), cp->units.end(), unitId) != cp->units.end();
}

bool StratObject::IsSpawnable() const
{
    if (StratClass != CLASS_FACILITY)
        return false;
    switch (StratType) {
    case FACILITY_DEPOT: case FACILITY_FIREBASE: case FACILITY_AIRBASE: case FACILITY_ARMYBASE: case FACILITY_NAVALBASE:
        return true;
    }
    return false;
}

// True when a naval base of the town has the one spawn building model that stands for a deep-water
// port.
bool StratObject::IsDeepWaterPort()
{
    StratObject* cp = Town();
    if (!cp)
        return false;
    std::vector<StratObject*> facilities, buildings;
    cp->GetChildren(facilities);
    for (StratObject* f : facilities) {
        if (f->StratClass != CLASS_FACILITY || f->StratType != FACILITY_NAVALBASE)
            continue;
        f->GetChildren(buildings);
        for (StratObject* b : buildings)
            if (b->StratClass == CLASS_BUILDING && b->StratType == BUILDING_SPAWN && strcasecmp(b->Filename.c_str(), "svz34_spawn1c") == 0)
                return true;
    }
    return false;
}

// For a depot, follows the link of its first linked child to the object at the far end and returns
// that object's parent. A found result is kept; other kinds get whatever is already stored.
StratObject* StratObject::ValidMissionOrigin()
{
    if (missionOrigin || StratClass != CLASS_FACILITY || StratType != FACILITY_DEPOT)
        return missionOrigin;
    std::vector<StratObject*> children;
    GetChildren(children);
    for (StratObject* child : children) {
        auto link = g_links.find(keyOf(child->FullObjID));
        if (link == g_links.end())
            continue;
        const uint32_t* f = link->second.fields;
        StratObject* far = lookupKey(int(f[9]), int(f[10]), f[11]);
        // The first child with a link settles it, even when the far end can't be found.
        missionOrigin = far ? far->ParentStratObject() : nullptr;
        return missionOrigin;
    }
    return missionOrigin;
}

bool StratObject::IsSameTown(uint64_t other)
{
    StratObject* o = FindStratObject(other);
    if (!o)
        return false;
    StratObject* mine = Town();
    return mine && mine == o->Town();
}

// Averages the control point and its direct children, leaving firebases out. The count starts at 1
// for the control point itself, so the division can't be by zero: x values 100, 130 and 160 give
// 130. The sums are 64-bit so that many large coordinates don't overflow.
bool StratObject::GetTownCentre(int32_t* x, int32_t* y)
{
    StratObject* cp = Town();
    if (!cp)
        return false;
    int64_t sx = cp->PosX, sy = cp->PosY, n = 1;
    std::vector<StratObject*> children;
    cp->GetChildren(children);
    for (StratObject* c : children) {
        if (c->StratType == FACILITY_FIREBASE)
            continue;
        sx += c->PosX, sy += c->PosY, ++n;
    }
    if (x)
        *x = int32_t(sx / n);
    if (y)
        *y = int32_t(sy / n);
    return true;
}

// Starts with the first unit that isn't filtered out and trades it for better ones: first the
// right side, then the right country. For side 1 and country 1, units of countries 4, 2 and 1 are
// picked in turn. Returns 0 when no unit qualifies.
uint32_t StratObject::PickUnit(int side, int country, int branch, bool skipType3)
{
    const HCUnit* pick = nullptr;
    for (uint32_t id : units) {
        const HCUnit* u = HCUnit::Lookup(id);
        if (!u || u->training || (skipType3 && u->type == 3))
            continue;
        if (!pick) {
            pick = u;
            continue;
        }
        if (stratCountrySide(int(u->country)) == side && stratCountrySide(int(pick->country)) != side) {
            pick = u;
        } else if (int(u->country) == country) {
            // Once the pick has the right country, a later unit that also has the right branch
            // ends the search.
            if (int(pick->country) != country)
                pick = u;
            else if (int(u->branch) == branch)
                return u->unitID;
        }
    }
    return pick ? pick->unitID : 0;
}

// The first unit of the same side but another country, or 0.
uint32_t StratObject::FindAlliedUnit(int side, int country)
{
    for (uint32_t id : units) {
        const HCUnit* u = HCUnit::Lookup(id);
        if (u && !u->training && stratCountrySide(int(u->country)) == side && int(u->country) != country)
            return u->unitID;
    }
    return 0;
}

void StratObject::PushOwnerToTerrain()
{
    std::vector<StratObject*> children;
    GetChildren(children);
    // Children that already have this country are skipped; the others are shown with this object's
    // country while their own stays as it is.
    for (StratObject* c : children)
        if (c->GameCountry() != GameCountry())
            stratPushTerrainState(c->FullObjID, GameCountry(), c->VisLevel);
}

// Appends matches to the caller's list without clearing it. -1 matches anything, and a null object
// stands for all loaded control points.
bool StratObject::CollectMatching(std::vector<StratObject*>& out, int cls, int type, int subType, StratObject* object)
{
    if (!object) {
        std::vector<StratObject*> cps;
        GetLoadedCPs(cps);
        bool any = false;
        for (StratObject* cp : cps)
            any |= CollectMatching(out, cls, type, subType, cp);
        return any;
    }
    // Parents come from the host's records: one naming itself or a descendant as its parent makes
    // a loop, and a long chain would run the stack out, so the walk keeps its own stack and
    // visits each object once, in the same order as a recursive walk.
    bool matched = false;
    std::unordered_set<const StratObject*> seen;
    std::vector<StratObject*> stack{object};
    std::vector<StratObject*> children;
    while (!stack.empty()) {
        StratObject* o = stack.back();
        stack.pop_back();
        // An object can be put on the stack twice before its first visit, so the check is made
        // here as well as when pushing.
        if (!seen.insert(o).second)
            continue;
        if ((cls == -1 || o->StratClass == cls) && (type == -1 || o->StratType == type) &&
            (subType == -1 || o->SubType == uint32_t(subType))) {
            out.push_back(o);
            matched = true;
        }
        o->GetChildren(children);
        // Pushed in reverse, so the first child comes off the stack first.
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            if (*c && !seen.count(*c))
                stack.push_back(*c);
    }
    return matched;
}

StratObject* LookupStratObject(const FULL_OBJ_ID& id) { return lookupKey(id.cellX, id.cellY, id.id); }

StratObject* LookupStratObjectAt(int x, int y, uint32_t idWord)
{
    FULL_OBJ_ID id;
    return LookupStratObject(*stratMakeKey(&id, x, y, idWord));
}

void PreloadSupercell(int x, int y, int mode) { loadCell(x, y, mode); }

// Each control point sits at its table position, which can leave nulls: positions 0 and 2 alone
// give three entries with a null in the middle.
void GetSupercellCPs(std::vector<StratObject*>& out, int x, int y)
{
    out.clear();
    Supercell& c = loadCell(x, y, 0);
    for (auto& o : c.objects) {
        if (o->StratClass != CLASS_CP)
            continue;
        if (out.size() <= o->tableIndex)
            out.resize(o->tableIndex + 1, nullptr);
        out[o->tableIndex] = o.get();
    }
}

void GetLoadedCPs(std::vector<StratObject*>& out)
{
    out.clear();
    for (auto& [xy, c] : g_cells)
        for (auto& o : c.objects)
            if (o->StratClass == CLASS_CP)
                out.push_back(o.get());
}

// Unlike the lookups this loads nothing, and the list can contain nulls.
const std::vector<StratObject*>& LoadedBuildings(int x, int y)
{
    auto it = g_cells.find({x, y});
    return it == g_cells.end() ? kNoObjects : it->second.buildings;
}

bool TownAltitude(const std::string& name, int* altitude)
{
    auto it = g_altitudes.find(name);
    if (altitude)
        *altitude = it == g_altitudes.end() ? 0 : it->second;
    return it != g_altitudes.end();
}

} // namespace StratDB

StratDB::StratObject* FindStratObject(uint64_t id) { return StratDB::LookupStratObject(stratIdFromU64(id)); }

// Compares names without regard to case, among loaded control points only. The first one with the
// name decides: if it lacks the child, the result is null even if another town has the same name.
StratDB::StratObject* FindStratObject(const char* name, const char* childName)
{
    if (!name)
        return nullptr;
    std::vector<StratObject*> cps;
    StratDB::GetLoadedCPs(cps);
    for (StratObject* cp : cps) {
        if (strcasecmp(cp->Name.c_str(), name) != 0)
            continue;
        if (!childName || !*childName)
            return cp;
        std::vector<StratObject*> children;
        cp->GetChildren(children);
        for (StratObject* c : children)
            if (strcasecmp(c->Name.c_str(), childName) == 0)
                return c;
        return nullptr;
    }
    return nullptr;
}

// Moves the unit between the unit lists of its old and new place. The old place must be left
// before the id is overwritten, as it is found through it. Both get a new update time; a place
// that can't be found is passed over.
void HCUnit::setHomeCPID(const FULL_OBJ_ID& id)
{
    if (hcunitSamePlace(id, homeCPID))
        return;
    if (StratObject* old = FindStratObject(stratIdToU64(homeCPID))) {
        old->RemoveUnit(unitID);
        old->updateTime = int32_t(gmlpFrameTime);
    }
    homeCPID = id;
    if (StratObject* now = FindStratObject(stratIdToU64(homeCPID))) {
        now->AddUnit(unitID);
        now->updateTime = int32_t(gmlpFrameTime);
    }
}
