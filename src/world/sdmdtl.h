#pragma once
// DTL tile files of the offline supercell build ("rawTerrain/<xxxx>_<yyyy>.dtl"): the raw terrain
// of one supercell. Little-endian, sections back to back:
//
//   header      16 bytes; byte 6 flags (bit 0 heights coded, bit 1 normals coded), bytes 8-11
//               carried into the supercell file
//   heights     u16 byte length L, L / 2 words: plain heights or (u16 count, i16 value) pairs
//   normals     u16 byte length (0 or 1: none), then the same with packed normals
//   textures    i16 n, n x 32-byte names
//   edits       i16 n, n x 8 bytes (byte 5 texture index, byte 6 rotation code), y cell x 16 + x
//   objects     i16 n, n x 48 bytes (f32 x, y, z; 32-byte model name; byte 45 rotation code)
//
// Main thread only.
#include <cstdint>
#include <string>

constexpr int DTL_POINTS = 1089;
constexpr int DTL_MAX_NAMES = 32; // the reader appends one more
constexpr int DTL_NAME_SIZE = 32;
constexpr int DTL_EDITS = 256;
constexpr int DTL_EDIT_SIZE = 8;
constexpr int DTL_MAX_OBJECTS = 6144;
constexpr int DTL_OBJECT_SIZE = 48;

struct DtlObject {
    float x, y, z; // world position, z in the render frame
    char model[DTL_NAME_SIZE + 1];
    uint8_t rotation; // low 4 bits: steps of -45 degrees about the vertical axis
};
static_assert(DTL_OBJECT_SIZE == 12 + DTL_NAME_SIZE + 4, "x, y, z, name, four bytes of codes");

struct DtlContents {
    uint8_t header[16];
    int32_t heightCount;
    int16_t heights[DTL_POINTS];
    int32_t normalCount;
    int16_t normals[DTL_POINTS];
    int32_t textureCount;
    char textures[DTL_MAX_NAMES + 1][DTL_NAME_SIZE];
    int32_t editCount;
    uint8_t edits[DTL_EDITS][DTL_EDIT_SIZE];
    int32_t objectCount;
    DtlObject objects[DTL_MAX_OBJECTS];
};

// Reads a DTL file (a path of the working folder) into a zero-filled record. False, with the reason in
// warning (a line of the build's DTL warnings), for a missing or short file, a count past its
// capacity, a coded section with a half pair or one that decodes to more than 1089 values; the
// caller then treats the tile as missing.
bool sdmReadDtlFile(const char* path, DtlContents* out, std::string* warning);
// "%04hx_%04hx" of the supercell indexes (low 16 bits, lower case), "Default" for (-32768, -32768).
std::string sdmDtlTileName(int32_t x, int32_t y);
// The null texture index after the reader's append: the last name containing "null1", else 0;
// then a tile not named Default gets "null1.bmp" appended (and its index) unless the name at that
// index holds "null1.bmp", and the Default tile gets "water1.bmp" appended.
int sdmFinishDtlTextures(DtlContents* contents, const std::string& tileName);
