#pragma once
// Supercell strat index: which buildings belong to each CP or facility of a supercell, which
// stand in each 3200-unit quarter, and what each strat id is. Built once per supercell load from
// the raw strategic records of the file (CP 116, facility 124, building 119 bytes). Main thread.
#include <cstddef>
#include <cstdint>

constexpr int STRAT_MAX_MEMBERS = 8192; // building ids per CP or facility

struct TrnFacilityEntry {
    uint16_t id;
    int32_t count;
    uint16_t* list; // STRAT_MAX_MEMBERS ids
};

// One allocation: this header, the entries (CPs in record order, then facilities), the id buffers.
struct TrnFacilityTable {
    TrnFacilityEntry* first;
    int32_t count;
};

struct TrnQuadrantList {
    int32_t count;
    uint16_t* ids; // null when count is 0
};
// Entry 4 x qx + qy, qx = ((PosX / 800) >> 2) & 3, qy likewise.
struct TrnQuadrantLists {
    TrnQuadrantList list[16];
};

// Strat id table entry, indexed by strat id.
struct TrnStratIdEntry {
    int32_t loaded;
    int32_t hasMembers; // 1 for a CP or facility
    int32_t builder;    // 1 for a building whose Name starts with "builder"
    int32_t reserved;
    union {
        uint64_t kind; // 1 CP or facility, 2 building
        void* object;  // the building's world object, once made
    };
    uint16_t id;
    uint8_t owner;
    uint8_t state;
    uint8_t pad[4];
};
static_assert(sizeof(TrnStratIdEntry) == 32);
static_assert(offsetof(TrnStratIdEntry, kind) == 16 && offsetof(TrnStratIdEntry, id) == 24);
static_assert(offsetof(TrnStratIdEntry, owner) == 26 && offsetof(TrnStratIdEntry, state) == 27);

// The table over the records, or null when both counts are 0 or facilities is null while its
// count is positive. Free with stratFacilityTableFree.
TrnFacilityTable* stratFacilityTableCreate(const uint8_t* facilities, int facilityCount, const uint8_t* cps,
                                           int cpCount);
void stratFacilityTableFree(TrnFacilityTable* table);
// The first entry with the id, or null.
TrnFacilityEntry* stratFacilityTableFind(TrnFacilityTable* table, uint16_t id);

// Links each building to its CP or facility (building bytes 8-9), fills the quadrant lists and,
// when ids/idCount are given, replaces the strat id table (size = largest id + 1, ids in between
// zero). A building whose facility is not in the table (or with no table) is reported through
// the debug message system, counted in errors when given, and left out of every structure.
// Returns the new quadrant lists (free with cpfFreeQuadrantLists).
TrnQuadrantLists* cpfLinkBuildings(TrnFacilityTable* table, const uint8_t* buildings, int buildingCount,
                                   TrnStratIdEntry** ids, int32_t* idCount, int* errors);
void cpfFreeQuadrantLists(TrnQuadrantLists* lists);
// Quadrant index of a world position.
int cpfQuadrantOf(int32_t x, int32_t y);
