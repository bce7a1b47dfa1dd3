#pragma once
// Vehicle state records of WORLD_UPDATE (a list of other vehicles) and UPDATE (the own state),
// the host's update-mode table and the one-way delay ring measured from WORLD_UPDATE. Packers
// take (mode, buffer, bit offset, ...) and return the next offset or a negative value.
// Names travel as packed 64-bit names and stay packed here. Main thread only.
#include "nurl/nurl.h"

#include <cstdint>

enum : uint32_t {
    VS_FIRE1 = 0x1,
    VS_FIRE2 = 0x2,
    VS_VALUE_B = 0x4,
    VS_VALUE_C = 0x8,
    VS_TURRETS = 0x10,
    VS_VALUE_A = 0x20,
    VS_IDENTITY = 0x40,
    VS_POSITION = 0x80,
    VS_TRAILER = 0x400,
    VS_LINK = 0x800,
    VS_STATE_BYTES = 0x1000,
};

struct VehicleState {
    uint32_t vehicleIndex = 0;
    uint32_t linkId = 0;
    uint32_t valueA = 0;
    uint16_t valueB = 0, valueC = 0;
    uint16_t linkValue = 0;
    uint32_t stamp = 0;
    uint16_t identityFlags = 0;
    uint8_t byteD = 0;
    uint8_t country = 0;
    uint8_t side = 0; // from the country on receipt (stratCountrySide)
    uint8_t byteE = 0;
    uint32_t unitId = 0;
    uint64_t playerName = 0;
    uint8_t aux[4][6] = {};
    int32_t position[3] = {};
    uint8_t valueF = 0;
    uint8_t stateBytes[7] = {};
    uint16_t extraValue = 0;
    uint8_t extraFlag = 0;
    uint8_t listByte = 0;
    uint8_t turrets[8][4] = {};
    uint64_t squadName = 0; // received only; the receiver puts the own squad's under identity flag 0x1
    uint8_t vehicleType[4] = {};
    uint32_t flags = 0;
    uint8_t firing[2] = {};
    uint16_t turretMask = 0;
    int32_t offset[3] = {};
    uint32_t ownValues[2] = {};
    uint32_t trailer = 0;
};

int32_t commPackVehicleHead(int mode, uint8_t* buffer, int32_t offset, VehicleState* record, int flagWidth);
int32_t commPackVehicleIdentity(int mode, uint8_t* buffer, int32_t offset, VehicleState* record);

// The WORLD_UPDATE header, 18 raw bytes.
struct WorldUpdateHeader {
    int32_t base[3] = {};
    uint8_t byte0 = 0;
    uint8_t world = 0;
    uint8_t updateMode = 0;
    uint8_t vehicleCount = 0;
    uint8_t spare[2] = {};
};
constexpr int WORLD_UPDATE_CAPACITY = 64;

// count records of a WORLD_UPDATE list (count at most WORLD_UPDATE_CAPACITY), positions made
// absolute from base. A failed record logs its line and ends the list.
int32_t commPackVehicleSlots(int mode, uint8_t* buffer, int32_t offset, VehicleState* list, int count,
                             const int32_t base[3]);
// The own state (UPDATE).
int32_t commPackVehicleState(int mode, uint8_t* buffer, int32_t offset, VehicleState* record);

// The host's update modes 0..4: interval in ms and vehicle limit, by back channel state.
struct UpdateModeRow {
    uint32_t intervalDown, limitDown, intervalUp, limitUp, size, two;
    const char* label;
};
extern const UpdateModeRow commUpdateModes[5];

// The last 120 one-way delays.
struct DelayRing {
    static constexpr int Size = 120;
    uint32_t last = 0;
    uint32_t ring[Size] = {};
    uint64_t sum = 0;
    int index = 0;
    int count = 0;
    uint32_t average = 0;
    // d = (clock - stamp) / 2, or 1 when that is 0 or the stamp lies after the clock.
    void add(uint64_t clockMs, uint64_t stampMs);
};

// Reads a WORLD_UPDATE payload of sizeBytes: the header, the list and the stamp, all inside the
// payload. Refuses (-22, reason set to "badNV", "badNVF" or "short") a count above 64 or above
// the mode's limit for the back channel state, an update mode outside 0..4 ("badNVF"), or any record or the stamp failing to read; on
// success the list holds the header's count of records and stamp the 64-bit stamp.
int32_t commReadWorldUpdate(const uint8_t* payload, int32_t sizeBytes, bool backchannelUp, WorldUpdateHeader* header,
                            VehicleState* list, uint64_t* stamp, const char** reason);
