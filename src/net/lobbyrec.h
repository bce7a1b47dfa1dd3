#pragma once
// Records of the lobby messages (class 208) with their wire layouts. Each pack(mode, a) packs
// (1) or unpacks (0) at a->bitOffset, advances it and returns it (negative once a field fails;
// the fields after it keep what they held). Widths in the comments are bits on the wire, MSB
// first; "full" is the packer's whole width, "unit" a unit id in 16 bits, "strat" a tagged id.
// Main thread only.
#include "nurl/nurl.h"
#include "ui/hcunit.h"

#include <cstdint>
#include <memory>
#include <vector>

// personaId full | lockedThrough full | brigade unit | lastUsed full | country 5 | branch 3 |
// rank 8 | rankPercent 8 | availability 8
struct PersonaSummary {
    uint32_t personaId = 0;
    uint32_t country = 0;
    uint32_t branch = 0;
    uint8_t rank = 0;
    uint8_t rankPercent = 0;
    uint32_t lastUsed = 0;
    uint32_t lockedThrough = 0;
    uint32_t brigade = 0;
    uint32_t availability = 0;
    uint32_t victoryPoints = 0; // not on the wire
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// mask 64 | four rank caps 8 each
struct PermissionRecord {
    uint64_t mask = 0;
    uint64_t spare = 0; // not on the wire
    uint8_t rankCaps[4] = {};
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// missionId full; only when it is not 0: second full | country 4 | branch 3 | brigade unit
struct ActiveMission {
    uint32_t missionId = 0;
    uint32_t second = 0;
    uint32_t country = 0;
    uint32_t branch = 0;
    uint32_t brigade = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// status 1 | personaCount 7 | handle 64 | personaCount summaries | sideLocked 4 |
// active mission | permissions | permissionTime (clock time, 32)
struct PersonaList {
    static constexpr uint32_t Capacity = 12;
    uint8_t status = 0;
    uint32_t personaCount = 0; // on receipt at most Capacity: summaries past it are read and dropped
    uint64_t handle = 0;
    PersonaSummary personas[Capacity];
    uint32_t sideLocked = 0;
    ActiveMission activeMission;
    PermissionRecord permissions;
    uint32_t permissionTime = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// kind 8 | personaId full | country 5 | branch 3 | rank 8 | rankPercent 16 | victoryPoints full |
// when kind is 2: permissions | permissionTime (clock time, 32)
struct PersonaSelect {
    uint32_t kind = 0;
    uint32_t personaId = 0;
    uint32_t country = 0;
    uint32_t branch = 0;
    uint8_t rank = 0;
    uint32_t rankPercent = 0;
    PermissionRecord permissions;
    uint32_t permissionTime = 0;
    uint32_t victoryPoints = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// playerId full | name 64
class PlayerMetaData {
public:
    virtual ~PlayerMetaData() = default;
    virtual int32_t pack(int mode, ACTION_OBJECT* a);
    uint32_t playerId = 0;
    uint64_t name = 0;
};

// singleEntry 1 | empty 1 | when not empty: complete 1 | start 7 | count 7 | count entries
struct PlayerMetaDataCollection {
    static constexpr uint32_t Capacity = 5000;
    // A request, a block about to be read or a client's held list: entries come as needed.
    struct NoEntries {};
    PlayerMetaDataCollection() = default;
    explicit PlayerMetaDataCollection(NoEntries) : entries() {}
    uint8_t singleEntry = 0;
    uint8_t empty = 0;
    uint8_t complete = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    std::vector<PlayerMetaData> entries = std::vector<PlayerMetaData>(Capacity);
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// unitID unit | flag1 1 | flag2 1 | populationRank 6 | missions 6 | officers 5 | mobileSpawns 4 |
// objective strat
class BrigadeSummary : public HCUnit {
public:
    BrigadeSummary() : HCUnit(0, 0) {}
    virtual int32_t pack(int mode, ACTION_OBJECT* a);
    uint8_t flag1 = 0;
    uint16_t missions = 0;
    uint16_t populationRank = 0;
    uint16_t officers = 0;
    NurlTaggedId objective;
    uint16_t mobileSpawns = 0;
    uint8_t flag2 = 0;
};

// empty 1 | when not empty: lastBlock 1 | start 7 | count 7 | count entries
struct BrigadeSummaryCollection {
    static constexpr uint32_t Capacity = 2048;
    // A request, a block about to be read or a client's held list: entries come as needed.
    struct NoEntries {};
    BrigadeSummaryCollection() = default;
    explicit BrigadeSummaryCollection(NoEntries) : entries() {}
    uint8_t empty = 0;
    uint8_t lastBlock = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    std::vector<BrigadeSummary> entries = std::vector<BrigadeSummary>(Capacity);
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// the whole unit | the summary (the unit id again) | motd (text, 400) | motto (text, 40) |
// per officer below officers and 12: name 64 | rank 8
class BrigadeDetail : public BrigadeSummary {
public:
    static constexpr int Officers = 12;
    int32_t pack(int mode, ACTION_OBJECT* a) override;
    char motd[401] = {};
    char motto[41] = {};
    uint64_t officerNames[Officers] = {};
    uint8_t officerRanks[Officers] = {};
};

// kind 8 | kind 1 or 2: the whole detail; otherwise the detail's unit id only
struct BrigadeSelection {
    enum { Query = 1, Select = 2 };
    uint32_t kind = 0;
    std::unique_ptr<BrigadeDetail> detail = std::make_unique<BrigadeDetail>();
    int32_t pack(int mode, ACTION_OBJECT* a);
    // XCHG_BRIGADE_SELECT on connection t for kind Query or Select; -22 (nothing sent) for
    // any other kind.
    int send(int t);
};

// missionId full | squadId full | current 1 | mobileSpawn 1 | open 1 | canMobileSpawn 1 |
// type 4 raw bytes (memory order) | subtype s4 | population 4 | origin strat | target strat |
// brigade unit | missionValue 4 | missionBytes 3 raw bytes | poster 64
struct MissionSummary {
    uint32_t missionId = 0;
    uint32_t squadId = 0;
    uint32_t missionValue = 0;
    uint8_t missionBytes[3] = {};
    uint32_t brigade = 0;
    uint32_t type = 0;
    int8_t subtype = 0;
    NurlTaggedId origin;
    NurlTaggedId target;
    uint8_t mobileSpawn = 0;
    uint8_t canMobileSpawn = 0;
    uint64_t poster = 0;
    uint8_t current = 0;
    uint8_t population = 0;
    uint8_t open = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// kind 2 | kind 0: missionCount 6 | missionCount missions | replace 1 | second 1 |
// always: canPostMission 1 | active mission
struct MissionListRecord {
    static constexpr uint8_t Capacity = 38;
    uint32_t kind = 0;
    uint8_t replace = 0;
    uint8_t second = 0;
    uint8_t canPostMission = 0;
    MissionSummary missions[Capacity];
    ActiveMission activeMission;
    uint8_t missionCount = 0; // on receipt at most Capacity: missions past it are read and dropped
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// Send codecs: pack the record in a->userData (-22 when there is none).
int32_t personaListPack(ACTION_OBJECT* a);
int32_t personaSelectPack(ACTION_OBJECT* a);
int32_t playerMetaDataCollectionPack(ACTION_OBJECT* a);
int32_t brigadeSummaryCollectionPack(ACTION_OBJECT* a);
int32_t brigadeSelectionPack(ACTION_OBJECT* a);
int32_t missionListPack(ACTION_OBJECT* a);
