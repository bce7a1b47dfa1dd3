#pragma once
// The supercell slot record: one of the 25 slots of the 5 x 5 window of loaded supercells around
// the camera. Slot 12 is the centre; row = slot / 5 (row 0 north), column = slot % 5 (column 0
// west); slots 6-8, 11-13 and 16-18 are the inner square. The records live in one fixed array
// for the whole run (trnGetSlot); the grid moves whole records between slots, so nothing else
// keeps a pointer into one across a frame. Main thread only.
#include "app/sdm.h"

#include <cstddef>
#include <cstdint>

struct OBJECT;
struct AtfForestCells;
struct TrnFacilityTable;
struct TrnQuadrantLists;
struct TrnStratIdEntry;

constexpr int TRN_SLOT_COUNT = 25;
constexpr int TRN_CENTER_SLOT = 12;
constexpr int16_t TRN_NO_SUPERCELL = -32768;
constexpr int TRN_GRID_POINTS = 1089;   // 33 x 33 posts
constexpr int TRN_MAX_TEXTURES = 32;
constexpr int TRN_MAX_EDITS = 256;
constexpr int TRN_QUEUE_LENGTH = 16;
// The file's records plus the two cloud records the loader appends.
constexpr int TRN_MAX_OBJECTS = SDM_MAX_FILE_OBJECTS + 2;
constexpr int16_t TRN_NO_HEIGHT = -9999;
constexpr uint16_t TRN_NORMAL_UP = 63;

// Slot flags.
constexpr uint32_t TRN_SLOT_OUTER = 0x0002;        // a queued state started in an outer slot
constexpr uint32_t TRN_SLOT_REFRESH_ONLY = 0x0010; // object refresh of an inner slot
constexpr uint32_t TRN_SLOT_PLANES_READY = 0x0040; // planes[] holds the collision planes
constexpr uint32_t TRN_SLOT_FILE_READ = 0x0100;
constexpr uint32_t TRN_SLOT_DEFAULT_FILE = 0x0200;
constexpr uint32_t TRN_SLOT_AUTO_TEXTURES = 0x0400;

// Object record flags (byte 111 of the file record).
constexpr uint8_t TRN_OBJ_PLACEMENT = 0x01;
constexpr uint8_t TRN_OBJ_BRANCH = 0x02;
constexpr uint8_t TRN_OBJ_LOADED = 0x04;
constexpr uint8_t TRN_OBJ_ALWAYS_LOAD = 0x20;

// Loader states (names as logged).
enum TrnState : int32_t {
    TRN_STATE_FAILED = 1,
    TRN_STATE_IDLE = 2,
    TRN_STATE_LOAD_LOAD = 3,
    TRN_STATE_LOAD_MODIFY = 4,
    TRN_STATE_LOAD_DEFAULT = 5,
    TRN_STATE_LOAD_FILE = 6,
    TRN_STATE_LOAD_NORMALS = 9,
    TRN_STATE_LOAD_POINTS = 10,
    TRN_STATE_LOAD_CALC = 11,
    TRN_STATE_LOAD_LIGHT = 12,
    TRN_STATE_LOAD_DUPBASE = 13,
    TRN_STATE_LOAD_TEXTURES = 14,
    TRN_STATE_LOAD_OCTETS = 15,
    TRN_STATE_LOAD_BOUNDS = 16,
    TRN_STATE_LOAD_OBJECTS = 17,
    TRN_STATE_LOAD_SNAP = 18,
    TRN_STATE_LOAD_DONE = 19,
    TRN_STATE_UNLOAD_FULL = 20,
    TRN_STATE_UNLOAD_OBJECTS = 21,
    TRN_STATE_UNLOAD_OTHERS = 22,
};

// One edit list entry in its 8-byte file layout.
struct TrnEdit {
    uint16_t destFan;   // for reference only
    uint16_t sourceFan;
    uint8_t sourceObject; // 0 terrain mesh, n texture object n - 1
    uint8_t texture;
    uint8_t rotation;   // bits 0-2 rotation, 4-7 reserved A
    uint8_t reserved;   // bits 0-3 reserved B, 4-7 reserved C
};
static_assert(sizeof(TrnEdit) == SDM_EDIT_SIZE);

// An object record: the file's 112-byte record, decoded.
using TrnObjectRecord = SdmObjectRecord;
static_assert(sizeof(TrnObjectRecord) == SDM_OBJECT_SIZE);
static_assert(offsetof(SdmObjectRecord, model) == 76 && offsetof(SdmObjectRecord, flags) == 111);

struct SupercellSlot {
    int16_t supercellX, supercellY; // TRN_NO_SUPERCELL: none
    uint32_t flags;
    uint32_t headerValue;           // bytes 8-11 of the supercell file header
    int32_t state, step, step2, step3;
    int32_t queueState[TRN_QUEUE_LENGTH]; // 0: free entry
    int16_t queueX[TRN_QUEUE_LENGTH], queueY[TRN_QUEUE_LENGTH];
    OBJECT* mesh;                   // terrain mesh, created at start-up and kept
    OBJECT* collision;              // full copy of the loaded mesh, or null
    OBJECT* textures[TRN_MAX_TEXTURES];
    int16_t fansX, fansY;
    int16_t pointCount;
    int16_t points[TRN_GRID_POINTS]; // heights, row 0 north, rows west to east
    int16_t normalCount;
    uint16_t normals[TRN_GRID_POINTS];
    int16_t textureCount;
    char* textureNames[TRN_MAX_TEXTURES]; // into nameBlock
    char* nameBlock;                      // 32 names of 32 bytes
    int16_t editCount;
    TrnEdit edits[TRN_MAX_EDITS];
    int16_t objectCount;
    TrnObjectRecord* objects;    // TRN_MAX_OBJECTS records, allocated with the slot
    const char** objectNames;    // world object made for each record, or null
    int32_t stratCounts[SDM_STRAT_TABLES];
    uint8_t* stratBlock;         // all strategic records, CPs first
    uint8_t *stratFacilities, *stratBuildings, *stratLinks, *stratWaypoints;
    TrnQuadrantLists* buildingLinks;
    TrnFacilityTable* facilityTable;
    int32_t buildingCount;
    TrnStratIdEntry* buildings;  // indexed by strat id
    int32_t stratLoaded;
    float planes[2048][4];       // (A, B, C, D) of each collision triangle, mesh coordinates
    void* queryBuffer;
    AtfForestCells* forest;      // the trees of its 256 cells
    int32_t groundAttached;      // its ground is in the physics world's tile space
    double groundOrigin[2];      // the physics origin the ground was placed for
};

// Slot 0..24, null outside.
SupercellSlot* trnGetSlot(int index);
// 1 for the nine inner slots.
int trnIsInnerSlot(int index);
