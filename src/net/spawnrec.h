#pragma once
// Records of the spawn and crew messages (class 227) and the enemy-spotted report (class 206),
// in the conventions of the lobby records (pack(mode, a) at a->bitOffset; negative once a field
// fails). An object id (serial 32 | tag 16 | x, y 16 each when the tag is not 0 | vehicle
// type 32) is the transport's NurlObjectId with the vehicle type word in `second`; "value" is
// an unsigned 32-bit field at full width. Main thread only.
#include "nurl/nurl.h"
#include "nurl/nurl_pack.h"

#include <cstdint>
#include <vector>

// The loadout number byte, 8 bits; every mode but 1 unpacks.
int32_t morvPackLoadoutNumber(int mode, uint8_t* buffer, int32_t offset, uint8_t* loadoutNumber);

// place strat | vehicle type 32 | value
struct FEPostRequest {
    NurlTaggedId place;
    uint32_t vehicleType = 0;
    uint32_t value = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// object id | s16 | two flags 1 each
struct FEPostAccept {
    NurlObjectId object;
    int16_t value = 0;
    uint32_t flagA = 0;
    uint32_t flagB = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// vehicle type 32 | value | flag 1
struct FEPostDeny {
    uint32_t vehicleType = 0;
    uint32_t value = 0;
    uint32_t flag = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// object id alone: FE_POST_EXPIRED, FE_JOIN_REQ, FE_POST_CANCEL
struct FEObjectRecord {
    NurlObjectId object;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// place strat | count s16 | per entry: value | name 64 | object id
struct FEPostListResponse {
    struct Entry {
        uint32_t value = 0;
        uint64_t name = 0;
        NurlObjectId object;
    };
    NurlTaggedId place;
    int16_t count = 0;
    std::vector<Entry> entries; // grows as entries read, so a false count allocates nothing
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// object id | s16 | value | value
struct FEJoinAccept {
    NurlObjectId object;
    int16_t value = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// player id full | name 64
struct FEJoinPermRequest {
    uint32_t playerId = 0;
    uint64_t name = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// object id | value (FE_CREW_REQUEST)
struct FECrewRequest {
    NurlObjectId object;
    uint32_t value = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// value | value (FE_CREW_BAILED, FE_SPAWN_QUEUED)
struct FETwoValues {
    uint32_t first = 0;
    uint32_t second = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// spawn object id | flag 1 | loadout number 8
struct FEClientSpawn {
    NurlObjectId spawnPlace;
    uint8_t flag = 0;
    uint8_t loadoutNumber = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// positionPresent full | when not 0: position and orientation, six doubles as 64 raw bits |
// byte 8 | three flags 1 each | reserved 5 | spawn place object id | loadout 8 | s32 |
// vehicle type 32
struct FESpawnNotify {
    NurlObjectId spawnPlace;
    uint8_t loadoutNumber = 0;
    uint32_t positionPresent = 0;
    double position[3] = {};
    double orientation[3] = {};
    uint8_t byte = 0;
    uint8_t flags[3] = {};
    int32_t value = 0;
    uint32_t vehicleType = 0;
    FESpawnNotify() = default;
    FESpawnNotify(const NurlObjectId& place, uint8_t loadout, uint32_t present, const double pos[3],
                  const double orient[3], uint8_t b, const uint8_t f[3], int32_t v, uint32_t type);
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// vehicle type 32 | x, y, z as 64 raw bits each | present 1
struct FEDirectSpawn {
    uint32_t vehicleType = 0;
    double position[3] = {};
    uint32_t present = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// four bytes, 8 each
struct FEBalanceStates {
    uint8_t states[4] = {};
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// place strat | object id | four values
struct StratEnemySpotted {
    NurlTaggedId place;
    NurlObjectId object;
    uint32_t values[4] = {};
    int32_t pack(int mode, ACTION_OBJECT* a);
};
int32_t stratPackEnemySpotted(int mode, ACTION_OBJECT* a, StratEnemySpotted* record);
