/*
 * Turns the raw strategic records of a supercell into lookup structures: members per CP or
 * facility, buildings per quadrant, and a table indexed by id. The facility table has to be
 * created first, because linking fills its member lists in place. Linking appends to those lists,
 * so a second run over the same table would list the buildings twice. Quadrants and ids are
 * gathered in temporary containers and then copied into C allocations, which the caller owns.
 */
#include "world/trnstrat.h"
#include "app/sdm.h"
#include "nurl/dms.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Reads byte by byte, low byte first, so records need no alignment: bytes 34 12 give 0x1234.
uint16_t u16at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The shifts are done unsigned, since a top byte of 0x80 or more would reach the sign bit of an
// int.
int32_t i32at(const uint8_t* p) { return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)); }

// Building record fields.
constexpr int kBuildingFacility = 8, kBuildingX = 12, kBuildingY = 16, kBuildingName = 23, kBuildingFile = 87;

// A name field of n bytes as text that ends inside it.
void fieldText(const uint8_t* p, int n, char* out)
{
    // The buffer needs n + 1 bytes; a field without a terminator is ended at n.
    memcpy(out, p, size_t(n));
    out[n] = 0;
}

} // namespace

TrnFacilityTable* stratFacilityTableCreate(const uint8_t* facilities, int facilityCount, const uint8_t* cps,
                                           int cpCount)
{
    if (facilityCount < 0 || cpCount < 0 || (facilityCount == 0 && cpCount == 0))
        return nullptr;
    if ((facilityCount > 0 && !facilities) || (cpCount > 0 && !cps))
        return nullptr;
    const size_t n = size_t(facilityCount) + size_t(cpCount);
    // Three entries need 3 x 8192 x 2 = 49152 bytes of id buffers besides the header and entries.
    // The block is zeroed, so unused ids read as 0.
    const size_t bytes = sizeof(TrnFacilityTable) + n * sizeof(TrnFacilityEntry) + n * STRAT_MAX_MEMBERS * sizeof(uint16_t);
    auto* block = static_cast<uint8_t*>(calloc(1, bytes));
    if (!block)
        return nullptr;
    auto* table = reinterpret_cast<TrnFacilityTable*>(block);
    table->first = reinterpret_cast<TrnFacilityEntry*>(block + sizeof(TrnFacilityTable));
    table->count = int32_t(n);
    // Entry e owns the ids from e x STRAT_MAX_MEMBERS on. These pointers lead into the block
    // itself, so it can't be moved or copied as raw bytes, and no list may be freed alone.
    auto* ids = reinterpret_cast<uint16_t*>(table->first + n);
    size_t e = 0;
    // CPs come first, so a CP wins the search when a facility has the same id.
    for (int i = 0; i < cpCount; ++i, ++e)
        table->first[e] = {u16at(cps + size_t(i) * SDM_CP_SIZE), 0, ids + e * STRAT_MAX_MEMBERS};
    for (int i = 0; i < facilityCount; ++i, ++e)
        table->first[e] = {u16at(facilities + size_t(i) * SDM_FACILITY_SIZE), 0, ids + e * STRAT_MAX_MEMBERS};
    return table;
}

void stratFacilityTableFree(TrnFacilityTable* table) { free(table); }

TrnFacilityEntry* stratFacilityTableFind(TrnFacilityTable* table, uint16_t id)
{
    if (!table)
        return nullptr;
    for (int i = 0; i < table->count; ++i)
        if (table->first[i].id == id)
            return &table->first[i];
    return nullptr;
}

int cpfQuadrantOf(int32_t x, int32_t y)
{
    // Cells of 800 units are grouped by four, and the mask wraps every 12800 units. For x = 16000,
    // 20 >> 2 = 5 and 5 & 3 = 1; for y = 7000, 8 >> 2 = 2; the index is 4 x 1 + 2 = 6.
    const int qx = ((x / 800) >> 2) & 3, qy = ((y / 800) >> 2) & 3;
    return 4 * qx + qy;
}

TrnQuadrantLists* cpfLinkBuildings(TrnFacilityTable* table, const uint8_t* buildings, int buildingCount,
                                   TrnStratIdEntry** ids, int32_t* idCount, int* errors)
{
    // Keys are the unsigned 16-bit ids, so ids from 0x8000 up index the table like any other.
    std::map<uint16_t, TrnStratIdEntry> idMap;
    // Entered before the buildings, so a CP or facility without any still gets its id entry.
    if (table) {
        for (int i = 0; i < table->count; ++i) {
            TrnStratIdEntry& entry = idMap[table->first[i].id];
            entry.id = table->first[i].id;
            entry.hasMembers = 1;
            entry.kind = 1;
        }
    }
    std::vector<uint16_t> quadrants[16];
    int scX = 0, scY = 0;
    // Taken from the first building so that a message about it can already name the supercell;
    // later each linked building updates the pair.
    if (buildingCount > 0 && buildings) {
        scX = i32at(buildings + kBuildingX) / 12800;
        scY = i32at(buildings + kBuildingY) / 12800;
    }
    for (int i = 0; buildings && i < buildingCount; ++i) {
        const uint8_t* b = buildings + size_t(i) * SDM_BUILDING_SIZE;
        const uint16_t id = u16at(b), facility = u16at(b + kBuildingFacility);
        // One byte longer than the 64 and 32 byte fields, for the terminator.
        char name[65], file[33];
        fieldText(b + kBuildingName, 64, name);
        fieldText(b + kBuildingFile, 32, file);
        TrnFacilityEntry* owner = stratFacilityTableFind(table, facility);
        if (!owner) {
            dmsLog("", 0, 1, "sc:%d,%d can't find facility:%d for building:%d (%s [%s])", scX, scY, facility, id, name,
                   file);
            if (errors)
                ++*errors;
            continue;
        }
        if (owner->count >= STRAT_MAX_MEMBERS) {
            // The id buffer is full: the building keeps its place in the other structures.
            dmsLog("", 0, 1, "sc:%d,%d facility:%d has more than %d buildings, building:%d not listed", scX, scY,
                   facility, STRAT_MAX_MEMBERS, id);
        } else {
            owner->list[owner->count++] = id;
        }
        // A building that shares its id with a CP or facility reuses that entry: kind becomes 2
        // while hasMembers stays 1.
        TrnStratIdEntry& entry = idMap[id];
        entry.id = id;
        entry.kind = 2;
        // A case-sensitive prefix test: "builder7" matches, "Builder" does not.
        if (strncmp(name, "builder", 7) == 0)
            entry.builder = 1;
        const int32_t x = i32at(b + kBuildingX), y = i32at(b + kBuildingY);
        scX = x / 12800;
        scY = y / 12800;
        std::vector<uint16_t>& q = quadrants[cpfQuadrantOf(x, y)];
        if (q.empty())
            q.reserve(4096);
        q.push_back(id);
    }

    // If this allocation fails the function returns null, but the id table below is still
    // replaced.
    auto* result = static_cast<TrnQuadrantLists*>(calloc(1, sizeof(TrnQuadrantLists)));
    if (result) {
        for (int q = 0; q < 16; ++q) {
            if (quadrants[q].empty())
                continue;
            auto* copy = static_cast<uint16_t*>(malloc(quadrants[q].size() * sizeof(uint16_t)));
            if (!copy)
                continue;
            memcpy(copy, quadrants[q].data(), quadrants[q].size() * sizeof(uint16_t));
            // Set only once the copy exists, so a failed allocation leaves count 0 with a null
            // pointer.
            result->list[q] = {int32_t(quadrants[q].size()), copy};
        }
    }
    if (ids && idCount) {
        // The old table is freed before the new one is made: *ids must be null or a C allocation,
        // and pointers into it end here.
        free(*ids);
        *ids = nullptr;
        *idCount = 0;
        if (!idMap.empty()) {
            // The map is sorted, so its last key is the largest: ids 5 and 300 give 301 entries.
            // The sum is made in int, so id 65535 gives 65536 and does not wrap.
            const int32_t size = int32_t(idMap.rbegin()->first) + 1;
            *ids = static_cast<TrnStratIdEntry*>(calloc(size_t(size), sizeof(TrnStratIdEntry)));
            if (*ids) {
                *idCount = size;
                for (const auto& [id, entry] : idMap)
                    (*ids)[id] = entry;
            }
        }
    }
    return result;
}

void cpfFreeQuadrantLists(TrnQuadrantLists* lists)
{
    if (!lists)
        return;
    // Empty quadrants hold null, which free accepts.
    for (auto& l : lists->list)
        free(l.ids);
    free(lists);
}
