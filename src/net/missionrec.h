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
