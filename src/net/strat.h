#pragma once
// Strategic database: towns (CPs), facilities and buildings of every supercell, built from the
// supercell's strategic block the first time anything asks for it, kept until stratKill. Main
// thread only. Every pointer handed out is owned by the database and dies at stratKill.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SdmStrat;
struct SdmStratRecord;

// Identity of a strategic object as the game-server messages carry it. Cell x/y are
// supercell * 16 plus the octet; lookups ignore the octet.
struct FULL_OBJ_ID {
    uint16_t cellX;
    uint16_t cellY;
    uint16_t id;
    uint8_t objClass;
    uint8_t objType;
};
static_assert(sizeof(FULL_OBJ_ID) == 8);

// 64-bit script/log form: cell x bits 0-15, cell y 16-31, id 32-47, class 48-55, type 56-63.
uint64_t stratIdToU64(const FULL_OBJ_ID& id);
FULL_OBJ_ID stratIdFromU64(uint64_t v);

enum StratClass { CLASS_CP = 1, CLASS_FACILITY = 2, CLASS_BUILDING = 3, CLASS_LINK = 4, CLASS_WAYPOINT = 5 };
enum { CP_GENERIC = 1, CP_SMALL, CP_MEDIUM, CP_LARGE, CP_BRIDGE, MAX_CP_TYPES };
enum {
    FACILITY_CITY = 1, FACILITY_FACTORY, FACILITY_BASE, FACILITY_DEPOT, FACILITY_OMT, FACILITY_SHIPYARD,
    FACILITY_FIREBASE, FACILITY_AIRBASE, FACILITY_ARMYBASE, FACILITY_NAVALBASE, MAX_FACILITY_TYPES
};
enum {
    BUILDING_GENERIC = 1, BUILDING_RESEARCH, BUILDING_SPAWN, BUILDING_AUTOGUNNER, BUILDING_CAPTURE, BUILDING_BRIDGE,
    MAX_BUILDING_TYPES
};
enum { MAX_STRT_NAME_LENGTH = 64, MAX_OBJNAME_LENGTH = 32 };
enum { LINK_FLAG_SETOPEN = 1, LINK_FLAG_DISABLED = 2, LINK_FLAG_CONVOY = 4 };

// A town's 32-bit status flags, as the script module publishes them.
enum : uint32_t {
    CP_STAT_NONE = 0,
    CP_STAT_OPEN = 0x1,
    CP_STAT_IN_SUPPLY = 0x2,
    CP_STAT_HAS_NAVYBASE = 0x4,
    CP_STAT_SURRENDER_CANDIDATE = 0x8,
    CP_STAT_HAS_AIRBASE = 0x10,
    CP_STAT_CONTENTION = 0x20,
    CP_STAT_ENEMY_ARMOR = 0x40,
    CP_STAT_ENEMY_INFANTRY = 0x80,
    CP_STAT_ENEMY_SEACRAFT = 0x100,
    CP_STAT_ENEMY_AIRCRAFT = 0x200,
    CP_STAT_HAS_RARE_INF = 0x400,
    CP_STAT_HAS_RARE_GROUND = 0x800,
    CP_STAT_HAS_RARE_NAVY = 0x1000,
    CP_STAT_HAS_RARE_AIR = 0x2000,
    CP_STAT_ENEMY_LINKED = 0x4000,
    CP_STAT_OWN_HAAC = 0x8000,
    CP_STAT_FALLBACK = 0x10000,
    CP_STAT_OVERRUN = 0x20000,
    CP_STAT_ALLIED_ATTACK_OBJ = 0x40000,
    CP_STAT_ALLIED_DEFEND_OBJ = 0x80000,
    CP_STAT_AXIS_ATTACK_OBJ = 0x100000,
    CP_STAT_AXIS_DEFEND_OBJ = 0x200000,
    CP_STAT_HEAVY_ENEMY_ARMOR = 0x400000,
    CP_STAT_HEAVY_ENEMY_INF = 0x800000,
    CP_STAT_HEAVY_ENEMY_SEA = 0x1000000,
    CP_STAT_HEAVY_ENEMY_AIR = 0x2000000,
    CP_STAT_MAKES_RDP = 0x4000000,
    CP_STAT_FRONTLINE_LINKED = 0x8000000,
    CP_STAT_FRONTLINE = 0x10000000,
    CP_STAT_RESERVED = 0x80000000,
    CP_NORM_EWS_FLAG_MASK = 0x3C0,
    CP_HEAVY_EWS_FLAG_MASK = 0x3C00000,
    CP_EWS_FLAG_MASK = 0x3C003C0,
    CP_ALLIED_OBJECTIVES = 0xC0000,
    CP_AXIS_OBJECTIVES = 0x300000,
    CP_OBJECTIVES = 0x3C0000,
    BRIDGE_STAT_MASK = 0x3FC03E0,
};

// Facility sub-types, and the module's other published constants.
enum {
    FACTORY_GENERIC = 1,
    FACTORY_VEHICLE = 7,
    MAX_FACTORY_SUBTYPES = 8,
    DEPOT_GENERIC = 1,
    DEPOT_TRAIN = 2,
    DEPOT_TRUCK = 3,
    DEPOT_BARGE = 4,
    DEPOT_CONVOY = 5,
    DEPOT_PACK_ANIMAL = 6,
    DEPOT_WAGON = 7,
    DEPOT_PORTER = 8,
    MAX_DEPOT_SUBTYPES = 9,
    OMT_GENERIC = 1,
    OMT_RAIL = 2,
    OMT_ROAD = 3,
    OMT_SEA = 4,
    MAX_OMT_SUBTYPES = 5,
    AUTOGUNNER_MGNEST = 1,
    AUTOGUNNER_RIFLEMAN = 2,
    AUTOGUNNER_RIFLEPIT = 3,
    AUTOGUNNER_MORTARPIT = 4,
    AUTOGUNNER_ARTILLERYLIGHT = 5,
    AUTOGUNNER_ARTILLERYMEDIUM = 6,
    AUTOGUNNER_ARTILLERYHEAVY = 7,
    AUTOGUNNER_COASTDEFENSE = 8,
    AUTOGUNNER_FORTCUPOUT = 9,
    AUTOGUNNER_AAALIGHT = 10,
    AUTOGUNNER_AAAMEDIUM = 11,
    AUTOGUNNER_AAAHEAVY = 12,
    AUTOGUNNER_TORPEDO = 13,
    AUTOGUNNER_ATLIGHT = 14,
    AUTOGUNNER_ATMEDIUM = 15,
    AUTOGUNNER_ATHEAVY = 16,
    MAX_AUTOGUNNER_SUBTYPES = 17,
    GLOBAL_FLAG_NEW = 0x8000,
    GLOBAL_FLAG_CHANGED = 0x4000,
    STRAT_MODIFIED = 1,
    STRAT_CONTROL = 2,
    MAX_STRAT_FLAGS = 3,
};

// Side of a country: 0 none, 1 allied (1-3), 2 axis (4-5), 3 neutral (anything else).
int stratCountrySide(int country);

// Supercell loader: fills the table for supercell (x, y); 0 when filled, anything else means
// the supercell has no strategic data (tried again at the next lookup).
using StratLoader = int (*)(int x, int y, SdmStrat* table, int mode);

// Stores the loader and reads "terrain\town_alts.txt"; false (and a log line) when the file is
// missing.
bool stratInit(StratLoader loader);
// Registers the loader alone (stratInit does it too); 0.
int stratSetFileReader(StratLoader reader);
// Deletes every supercell and the children and link indexes; the altitude table stays.
void stratKill();

// Writes (x << 4, y << 4, low 16 bits of idWord, its third and fourth byte) into out.
FULL_OBJ_ID* stratMakeKey(FULL_OBJ_ID* out, int x, int y, uint32_t idWord);

// What the viewer may see of a town's status flags (needs the viewer state below).
uint32_t stratFlagsForViewer(int objectSide, uint32_t flags);
// Viewer state that the client game data keeps: the current instance's category and the
// country of the selected persona.
void stratSetViewer(int instanceCategory, int personaCountry);

// Building states of one supercell: u16 size, s16 supercell x, s16 supercell y, then a 4-bit
// state per building (low nibble first). Reads at most `available` bytes and never past the
// record's own size or the supercell's building count.
void stratApplyBuildingStates(const uint8_t* record, size_t available);

// A run of such records as the building-states notice carries them: stops at a record shorter
// than 6 bytes or reaching past the payload.
void stratApplyBuildingStateRun(const uint8_t* payload, size_t size);

// Hands a building/owner state to the terrain when it has the identity's supercell loaded.
void stratPushTerrainState(const FULL_OBJ_ID& id, int country, int state);
// A stand-in for the terrain (tests, tools): while set, pushes go to it instead of the loaded
// terrain slots, as (supercell x, supercell y, object id, country, state).
using StratTerrainSink = void (*)(int x, int y, int id, int country, int state);
void stratSetTerrainSink(StratTerrainSink sink);
StratTerrainSink stratGetTerrainSink();

namespace StratDB {

class StratObject {
public:
    virtual ~StratObject() = default;

    std::vector<uint8_t> record; // verbatim copy of the decoded table record
    int32_t SupercellX = 0, SupercellY = 0;
    uint32_t Id = 0;
    int32_t StratClass = 0, StratType = 0;
    int32_t PosX = 0, PosY = 0;
    int32_t OriginalSide = 0, OriginalCountry = 0;
    uint32_t SubType = 0;
    int32_t altitude = 0;
    int32_t Side = 0, Country = 0;
    uint32_t stratFlags = 0;
    int32_t updateTime = 0;
    uint8_t childrenUpdated = 0;
    int32_t VisLevel = 0;
    std::string Name;
    std::string Filename;
    FULL_OBJ_ID FullObjID{};
    FULL_OBJ_ID parentID{};
    StratObject* parent = nullptr;
    StratObject* missionOrigin = nullptr;
    std::vector<uint32_t> units; // high-command unit ids, kept in unit-list order
    uint32_t tableIndex = 0;

    // Side and country as the game reads them: current online, original offline.
    int GameSide() const;
    int GameCountry() const;

    StratObject* ParentStratObject();
    void GetChildren(std::vector<StratObject*>& out) const;
    std::u16string GetDisplayName() const;
    uint32_t GetStratFlags(bool forViewer) const;
    void SetCountry(int country);
    void AddUnit(uint32_t unitId);
    void RemoveUnit(uint32_t unitId);
    bool IsUnitHere(uint32_t unitId);
    bool IsSpawnable() const;
    bool IsDeepWaterPort();
    StratObject* ValidMissionOrigin();
    bool IsSameTown(uint64_t other);
    bool GetTownCentre(int32_t* x, int32_t* y);
    uint32_t PickUnit(int side, int country, int branch, bool skipType3);
    uint32_t FindAlliedUnit(int side, int country);
    void PushOwnerToTerrain();
    // The CP this object belongs to (itself for a CP), walking parents; null when none.
    StratObject* Town();

    static bool CollectMatching(std::vector<StratObject*>& out, int cls, int type, int subType, StratObject* object);
};

StratObject* LookupStratObject(const FULL_OBJ_ID& id);
StratObject* LookupStratObjectAt(int x, int y, uint32_t idWord);
void PreloadSupercell(int x, int y, int mode);
void GetSupercellCPs(std::vector<StratObject*>& out, int x, int y);
void GetLoadedCPs(std::vector<StratObject*>& out);
// Buildings of a loaded supercell by table index (empty when not loaded); loads nothing.
const std::vector<StratObject*>& LoadedBuildings(int x, int y);
// The altitude table entry of a town name; false when absent.
bool TownAltitude(const std::string& name, int* altitude);

} // namespace StratDB

StratDB::StratObject* FindStratObject(uint64_t id);
// First CP (registry order, loaded supercells only) named `name` ignoring case; with a non-empty
// child name, that CP's first child so named, or null.
StratDB::StratObject* FindStratObject(const char* name, const char* childName);
