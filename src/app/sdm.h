#pragma once
// Section readers of terrain supercell files (".sdm"), for readers that want only part of a cell.
//
// File order, little-endian:
//   header (16)  | height block: u16 byte count + bytes | normal block: u16 byte count + bytes
//   texture names: u16 count + count x 32 | edit list: u16 count + count x 8
//   objects: u16 count + count x 112 (version 0x0101) or x 48 (0x0202)
//   strategic header (16): u16 counts of control points, facilities, buildings, links,
//   waypoints, 3 x u16 unused | the five strategic tables.
//
// Every reader returns 0 on success and -1 when the file ends early or a count is out of range;
// outputs are then left as far as they were read, never written past their capacity. Sections
// with zero entries are valid; entries beyond an output's capacity are read and dropped.
#include <cstdint>

using SdmReadFn = int (*)(int handle, void* dest, int count); // bytes read
using SdmSkipFn = int (*)(int handle, int count);             // 0 on success

struct SdmHeader {
    uint16_t fileMarker;
    uint16_t terrainMarker;
    uint16_t version; // 0x0101 or 0x0202
    uint16_t flags;   // bit 0: heights run-length coded; bit 1: normals run-length coded
    uint32_t value0;
    uint32_t value1;
};

enum : uint16_t { SDM_VERSION_1 = 0x0101, SDM_VERSION_2 = 0x0202 };
enum { SDM_HEIGHTS = 1089, SDM_HEIGHT_BUFFER = 2180 };
// Height buffer: [0] height count, [1..1089] heights, [1090] normal count, [1091..2179] normals.

enum { SDM_MAX_TEXTURES = 32, SDM_MAX_EDITS = 2048, SDM_MAX_OBJECTS = 6144, SDM_MAX_STRAT = 4096 };

struct SdmEdit {
    uint16_t a, b;
    uint8_t c, d, e, f;
};

// An object in its version-1 file layout; version-2 records leave the matrix unset.
struct SdmObject {
    uint32_t matrix[16];
    uint32_t values[3];
    char name[33]; // key name, lower-cased
    uint8_t bytes[4];
};

// A strategic record: its kept fields in file order, widened to 32 bits, and its names.
struct SdmStratRecord {
    uint32_t fields[22];
    char name[65]; // folded name (control points, facilities, buildings, links)
    char key[33];  // key name (control points, facilities, buildings)
};

enum SdmStratTable { SDM_CONTROL_POINTS, SDM_FACILITIES, SDM_BUILDINGS, SDM_LINKS, SDM_WAYPOINTS, SDM_STRAT_TABLES };

struct SdmTables {
    int16_t textureCount;
    char textures[SDM_MAX_TEXTURES][33];
    int16_t editCount;
    SdmEdit edits[SDM_MAX_EDITS];
    int16_t objectCount;
    SdmObject objects[SDM_MAX_OBJECTS];
};

struct SdmStrat {
    uint16_t counts[SDM_STRAT_TABLES]; // records kept per table
    SdmStratRecord records[SDM_STRAT_TABLES][SDM_MAX_STRAT];
};

// ---- Whole-file readers of the run-time loader (version 0x0101). Each returns SDM_OK, SDM_SHORT
// when the file ends inside the section, or SDM_EXCESS when the declared count is out of range;
// nothing is written past the capacities given.
enum { SDM_OK = 0, SDM_SHORT = -1, SDM_EXCESS = -2 };
enum : uint16_t { SDM_FILE_MARKER = 0x444B, SDM_TERRAIN_MARKER = 0x4453 };
// The file's object list holds at most this many records, so the two cloud records that the
// loader appends always fit; the build's writer stops at the same number.
enum { SDM_MAX_FILE_OBJECTS = 6143 };
enum { SDM_OBJECT_SIZE = 112, SDM_EDIT_SIZE = 8, SDM_NAME_SIZE = 32, SDM_STRAT_HEADER_SIZE = 16 };
enum { SDM_CP_SIZE = 116, SDM_FACILITY_SIZE = 124, SDM_BUILDING_SIZE = 119, SDM_LINK_SIZE = 101, SDM_WAYPOINT_SIZE = 42 };
enum { SDM_TREE_GROUPS = 6 };
// Field layouts of the five strat record kinds, in file order: H u16, M u16 (the reader keeps it
// masked), B u8, x u8 not kept, I u32, N 64-byte name, K 32-byte key (file) name. The loader
// decodes and the build's merge encodes by these.
extern const char* const SDM_STRAT_LAYOUTS[SDM_STRAT_TABLES];

// Reads the 16-byte header; SDM_SHORT when fewer bytes remain. Markers are the caller's to check.
int sdmReadFileHeader(int handle, SdmReadFn read, SdmHeader* header);
// A points or normals section: signed 16-bit byte length L, then L bytes of plain values or, when
// coded, (u16 count, i16 value) pairs (whole pairs inside L; a trailing part is skipped). *count
// gets L / 2 for a plain section and the expanded total for a coded one. L / 2 or the total above
// SDM_HEIGHTS, or a negative L: SDM_EXCESS with *count telling which. out holds SDM_HEIGHTS values.
int sdmReadGrid(int handle, SdmReadFn read, bool coded, int16_t* out, int* count);
// A counted section of fixed-size entries: signed 16-bit count, then count x size bytes into
// out. A negative count or one above max: SDM_EXCESS with *count set.
int sdmReadEntries(int handle, SdmReadFn read, int size, int max, void* out, int* count);
// The object list into records of the 112-byte file layout; names end inside their 33 bytes.
struct SdmObjectRecord {
    float matrix[16];
    float x, y, z;
    char model[33];
    uint8_t heading;  // bits 0-2: heading in 45-degree steps
    uint8_t reserved;
    uint8_t flags;    // bit 0 placement mode, bit 5 always load
};
int sdmReadObjects(int handle, SdmReadFn read, int max, SdmObjectRecord* out, int* count);
// The strategic block's header: record counts of the five kinds, then three reserved fields.
struct STRT_DTL_HEADER {
    uint16_t numCPs, numFacilities, numBuildings, numLinks, numWaypoints;
    uint16_t reserved1, reserved2, reserved3;
};
static_assert(sizeof(STRT_DTL_HEADER) == SDM_STRAT_HEADER_SIZE);
int sdmReadStratHeader(int handle, SdmReadFn read, STRT_DTL_HEADER* header);
// Exactly n raw bytes.
int sdmReadBytes(int handle, SdmReadFn read, void* out, int n);
// Tree section header: six u16 counts and the f32 base height.
int sdmReadTreeHeader(int handle, SdmReadFn read, uint16_t counts[SDM_TREE_GROUPS], float* base);
// One 5-byte tree entry: cell byte and packed offsets.
int sdmReadTree(int handle, SdmReadFn read, uint8_t* cell, uint32_t* packed);
// Packed unit normal: x, y in sixteenths (signed 5 bits), z magnitude in 63rds, up is -z.
void sdmUnpackNormal(uint16_t packed, float out[3]);
// World position of a tree entry in supercell (sx, sy) above the base height.
void sdmTreePosition(int sx, int sy, uint8_t cell, uint32_t packed, float base, double out[3]);

int sdmReadHeader(int handle, SdmReadFn read, SdmHeader* header, SdmSkipFn skip);
// Without a height buffer it reads past the height block and stops there, before the normals.
int sdmReadHeights(int handle, SdmReadFn read, SdmHeader* header, int16_t* heights);
int sdmSkipTables(int handle, SdmReadFn read, const SdmHeader* header, SdmSkipFn skip);
int sdmReadTables(int handle, SdmReadFn read, const SdmHeader* header, SdmTables* tables);
int sdmReadStrat(int handle, SdmReadFn read, void* ignored, SdmStrat* strat);
