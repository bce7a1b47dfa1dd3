#pragma once
// Records of the vehicle and combat messages (class 140) with their wire layouts, in the
// conventions of the lobby records (pack(mode, a) at a->bitOffset; negative once a field
// fails). Main thread only.
#include "nurl/nurl.h"
#include "nurl/nurl_pack.h"

#include <cstdint>

// weapon serial (object id) | country 8 | side 8 | station 8 | machine id halves 64 each |
// optional loadout 8
struct VehicleRequest {
    NurlObjectId weaponSerial;
    uint8_t station = 0;
    uint8_t side = 0;
    uint8_t country = 0;
    uint64_t machineFirst = 0;
    uint64_t machineSecond = 0;
    uint8_t optionalLoadout = 0;
};
int32_t commPackVEHICLE_REQUEST(int mode, ACTION_OBJECT* a, VehicleRequest* request);

// The application id the machine identifier is keyed over.
extern const char* const COMM_MACHINE_APP_ID;
// Fills the request's machine identifier halves: never the raw machine id but HMAC-SHA256 of
// COMM_MACHINE_APP_ID keyed with the id read from VY7_MACHINE_ID_FILE (else /etc/machine-id),
// its first 16 bytes read as two big-endian 64-bit halves (32 hex digits). No id: both 0.
void commFillMachineId(VehicleRequest* request);

// hostIndex full | weapon spec 32 raw | place strat | persVehicleIndex 8 | station 8 |
// rank number 8 | optional loadout 8
struct VehicleReply {
    uint32_t hostIndex = 0;
    uint32_t weaponSpec = 0;
    NurlTaggedId place;
    uint8_t rankNumber = 0;
    uint8_t persVehicleIndex = 0;
    uint8_t station = 0;
    uint8_t optionalLoadout = 0;
};
int32_t commPackVEHICLE_REPLY(int mode, ACTION_OBJECT* a, VehicleReply* reply);

// exit word full | destination full | place strat
struct PlayerExit {
    uint32_t exitWord = 0;
    uint32_t destination = 0;
    NurlTaggedId place;
};
int32_t commPackPLAYER_EXIT(int mode, ACTION_OBJECT* a, PlayerExit* exit);

// vehicle index full | identity full | count 8 | per entry (at most 16): component 7 | flag 1 |
// hits 13 | damage, requested damage, ammunition check: size code 2 then 16 x (code + 1) bits
struct VehicleHitMessage {
    static constexpr uint32_t Capacity = 16;
    struct Entry {
        uint8_t component = 0;
        uint8_t flag = 0;
        uint16_t hits = 0;
        uint64_t damage = 0;
        uint64_t requested = 0;
        uint64_t ammoCheck = 0;
    };
    uint32_t vehicleIndex = 0;
    uint32_t identity = 0;
    uint32_t count = 0; // at most Capacity, sent and kept
    Entry entries[Capacity];
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// count 8 | per entry (at most 16): building strat | damage s64 | requested s64 | ammo check 64 |
// count full
struct BuildingHits {
    static constexpr uint32_t Capacity = 16;
    struct Entry {
        NurlTaggedId building;
        int64_t damage = 0;
        int64_t requested = 0;
        uint64_t ammoCheck = 0;
        uint32_t count = 0;
    };
    uint32_t count = 0;
    Entry entries[Capacity];
};
int32_t commPackBuildingHits(int mode, ACTION_OBJECT* a, BuildingHits* hits);

// stage 2 | value 16 | rate s7 | flag 1
struct CaptureState {
    uint32_t stage = 0;
    uint32_t value = 0;
    int16_t rate = 0;
    uint8_t flag = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// time full | four bytes 8 each
struct GameTimeUpdate {
    uint32_t time = 0;
    uint8_t bytes[4] = {};
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// count 8 | count vehicle ids as 4 raw bytes each
struct RemoveList {
    uint32_t count = 0;
    uint32_t ids[255] = {};
    int32_t pack(int mode, ACTION_OBJECT* a);
};

namespace Strat {

// count 16 (at most 375) | per entry: same cell 1 | id 15 | when not the same cell: cell x and
// y s10 each (kept times 16) | country 4 | wide 1 | value 31 when wide, else 3
class EventPacket {
public:
    static constexpr uint32_t Capacity = 375;
    struct Entry {
        int16_t cellX = 0;
        int16_t cellY = 0;
        uint16_t id = 0;
        uint8_t country = 0;
        uint8_t wide = 0;
        uint32_t value = 0;
    };
    virtual ~EventPacket() = default;
    // A count above Capacity, or a short stream, gives -22 and leaves count 0.
    int32_t pack(int mode, ACTION_OBJECT* a);
    uint32_t count = 0;
    Entry entries[Capacity];
};

} // namespace Strat
