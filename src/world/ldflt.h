#pragma once
// The OpenFlight model reader: turns a ".flt" source into a model tree of OBJECT records
// (groups, levels of detail, degrees of freedom and one face object per polygon), as the model
// rebuild calls it. Main thread only; one load at a time (the reader keeps module-wide state).
#include <cstdint>
#include <string>

struct OBJECT;

// Thrown by the reader for a record it cannot even measure (a length below 4 or past the end
// of the file).
struct FLTLoadFailure {
    std::string message;
    std::string detail;
};

// Reads path (the file layer; then "Terrain\" + path) into a model tree. scale multiplies every
// position; mode 1 merges the compatible faces of each object record; mode bit 2 marks every
// face object with OBJECT_FACE_MODE2. The root, filed in the pool list; null on failure (the
// reason is logged; the objects made so far are released). Throws FLTLoadFailure for a bad
// record length.
OBJECT* ldfltLoad(const char* path, float scale, int mode);

// Byte order of the file: each returns its argument with the bytes reversed.
uint16_t fltSwap16(uint16_t v);
uint32_t fltSwap32(uint32_t v);
float fltSwapFloat(float v);
double fltSwapDouble(double v);

// Builds the set of road texture names once (face objects with such a texture are marked
// OBJECT3 0x40000); later calls do nothing.
void fltInitRoadTextureSet();
// Whether a texture-table name (lower case, "\" separated, no extension) is a road texture.
bool fltIsRoadTexture(const char* name);

// Test hook: the texture loader the palette uses (null: the texture table's). Lets tests read
// models without a GL device.
using FltTextureLoader = int (*)(const char* path);
void fltSetTextureLoader(FltTextureLoader loader);
// Test hooks: faces merged as they are read (on by default; off makes every face object and
// merges at the end of its object record, for the same tree), and the number of faces the last
// load merged so.
void fltSetMergeWhileReading(bool on);
int fltFacesMergedWhileReading();
