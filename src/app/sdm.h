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

int sdmReadHeader(int handle, SdmReadFn read, SdmHeader* header, SdmSkipFn skip);
// Without a height buffer it reads past the height block and stops there, before the normals.
int sdmReadHeights(int handle, SdmReadFn read, SdmHeader* header, int16_t* heights);
int sdmSkipTables(int handle, SdmReadFn read, const SdmHeader* header, SdmSkipFn skip);
int sdmReadTables(int handle, SdmReadFn read, const SdmHeader* header, SdmTables* tables);
int sdmReadStrat(int handle, SdmReadFn read, void* ignored, SdmStrat* strat);
