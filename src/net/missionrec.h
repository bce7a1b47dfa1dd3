#pragma once
// Records of the mission messages (class 238) with their wire layouts, in the conventions of
// the lobby records (pack(mode, a) at a->bitOffset; negative once a field fails). A vehicle
// type is four bytes (type, class, category, country) sent as one 32-bit word read from
// memory. Main thread only.
#include "net/lobbyrec.h"

#include <cstdint>

struct VehicleTypeBytes {
    uint8_t type = 0;
    uint8_t klass = 0;
    uint8_t category = 0;
    uint8_t country = 0;
};

// origin strat | target strat | descriptionLength s16 | description (text, 480) | type s4 |
// subtype s4 | squadId full | missionId full
struct MissionPostRequest {
    uint32_t missionId = 0;
    uint32_t squadId = 0;
    NurlTaggedId origin;
    NurlTaggedId target;
    int8_t type = 0;
    int8_t subtype = 0;
    int16_t descriptionLength = 0;
    char description[481] = {};
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// posted s32 | missionId full | reasonCode s8
struct MissionPostReply {
    int32_t posted = 0;
    uint32_t missionId = 0;
    int8_t reasonCode = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// place strat | first 1 | second 1
struct WeaponListRequest {
    NurlTaggedId place;
    uint32_t first = 0;
    uint32_t second = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// count 8 | per entry below count and 63: kind 3 | flags 5 | callsign 64 | weapon 32 |
// serial full when the weapon's first byte is not 0 | rank 8
struct MissionRoomList {
    static constexpr uint32_t Capacity = 63;
    struct Entry {
        uint32_t kind = 0;
        uint64_t callsign = 0;
        VehicleTypeBytes weapon;
        uint32_t serial = 0;
        uint16_t flags = 0;
        uint8_t rank = 0;
    };
    uint32_t count = 0; // on receipt at most Capacity
    Entry entries[Capacity];
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// missionId full | launchTime 16 (time from now) | state 4 | mobileSpawn 1 | canMobileSpawn 1
struct MissionLaunchUpdate {
    uint32_t missionId = 0;
    uint32_t launchTime = 0;
    uint32_t state = 0;
    uint8_t mobileSpawn = 0;
    uint8_t canMobileSpawn = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// detailStatus 8 | leaderFlag 1 | below status 9: summary | launchTime 16 (time from now) |
// description (text, 480) | the summary's brigade again (unit)
struct MissionDetail {
    MissionSummary summary;
    uint32_t detailStatus = 9;
    uint8_t leaderFlag = 0;
    uint32_t launchTime = 0;
    char description[481] = {};
    MissionDetail() { summary.type = 4; }
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// Seconds until the mission's launch, 0 once it has passed.
uint32_t missionSecondsToLaunch(const MissionDetail& detail);

// kind 8 | place strat | count 16 | value 8 | per entry: vehicle type 32 | victoryCost full |
// capacity 10 | current 10 | sideLocked 1 | spawnState 3 | count rank bytes |
// kind 6 or less: last 16
struct ClientWeaponList {
    static constexpr uint16_t Capacity = 256;
    struct Counter {
        uint16_t capacity = 0;
        uint16_t current = 0;
        uint8_t spawnState = 0;
        uint8_t sideLocked = 0;
        uint32_t victoryCost = 0;
    };
    uint32_t kind = 0;
    NurlTaggedId place;
    VehicleTypeBytes vehicleTypes[Capacity];
    Counter counters[Capacity];
    uint8_t minimumRanks[Capacity] = {};
    uint16_t count = 0; // on receipt at most Capacity: entries past it are read and dropped
    uint16_t value = 0;
    uint16_t last = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// missionId full | value full | origin strat | target strat | flagA 1 | targetChange 1 |
// flagB 1 | small s3 | small2 s4 | time 15 (relative) | name 13 raw bytes
struct MissionUpdateAction {
    uint32_t missionId = 0;
    uint32_t value = 0;
    NurlTaggedId origin;
    NurlTaggedId target;
    uint8_t targetChange = 0;
    int8_t small = 0;
    int8_t small2 = 0;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    uint32_t time = 0;
    char name[14] = {}; // terminated on receipt
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// The mission results; the layout is in pack, field by field in wire order.
struct MissionResults {
    static constexpr uint16_t Capacity = 100;
    struct Hit {
        VehicleTypeBytes type;
        uint16_t numhit = 0;
        uint16_t numkilled = 0;
    };
    struct Kill {
        VehicleTypeBytes type;
        uint64_t callsign = 0;
    };
    uint64_t handle = 0;
    uint32_t missionid = 0, elapsedtime = 0;
    uint16_t numkills = 0, numhits = 0; // on receipt at most Capacity: entries past it are read and dropped
    uint16_t hitcount = 0;              // copy of numhits, as the script layer reads it
    Hit hits[Capacity];
    Kill kills[Capacity];
    uint32_t missionsuccess = 0, promoted = 0, missioninvalid = 0, value2 = 0, rtbcode = 0;
    NurlTaggedId rtbfac;
    NurlObjectId reservedweapon;
    uint8_t rank = 0;
    uint16_t numcapevents = 0;
    uint32_t mobilespawnees = 0, aishit = 0, bridgeshit = 0, bridgesrepaired = 0, airepairs = 0, ppokills = 0;
    uint32_t factorieshit = 0, firebaseshit = 0, value1 = 0;
    uint32_t pointsscored = 0, pointsaccumulated = 0, pointsnextrank = 0;
    uint8_t nextrank = 0;
    uint32_t resupplies = 0, scoredresupplies = 0;
    uint16_t numcapassists = 0, guardingkills = 0, capperkills = 0;
    uint64_t killedby = 0;
    uint16_t guardingpoints = 0;
    uint8_t bytesA[2] = {};
    uint32_t time = 0;
    uint32_t valueA = 0, victorypoints = 0;
    uint64_t value64 = 0;
    uint8_t bytesB[4] = {};
    uint16_t destroyedFMS = 0; // not on the wire
    int32_t pack(int mode, ACTION_OBJECT* a);
};
