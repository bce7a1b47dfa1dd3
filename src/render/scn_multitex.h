#pragma once
// Multi-texture records: a texture of the texture table can be paired with a second texture that
// is drawn with it as detail passes (kind 1), a combined texture environment over several units
// (kind 2) or a dot-product bump pass lit by the sun (kind 3). The second texture may have a
// record of its own, so records chain. Main thread only; the drawing calls need the GL context.
#include <cstddef>
#include <cstdint>

struct OBJECT;

enum : int { SCN_MT_DETAIL = 1, SCN_MT_COMBINE = 2, SCN_MT_BUMP = 3 };
constexpr int SCN_MAX_MULTITEXTURE = 256;
constexpr int SCN_MT_NAME_LEN = 64;

// One record of the table, as laid out in memory.
struct MultiTextureInfo {
    char baseName[SCN_MT_NAME_LEN];
    char secondName[SCN_MT_NAME_LEN];
    int32_t baseTexture;
    int32_t secondTexture;   // also the link to the next record of the chain; -1 none
    int32_t spareTexture;    // -1; released with the table
    float matrix[16];        // identity but for the u and v scales at (0,0) and (1,1)
    float parameter;         // fade distance (detail) or combine mode (combine)
    int32_t kind;
};
static_assert(sizeof(MultiTextureInfo) == 212);
static_assert(offsetof(MultiTextureInfo, baseTexture) == 128 && offsetof(MultiTextureInfo, secondTexture) == 132 &&
              offsetof(MultiTextureInfo, spareTexture) == 136 && offsetof(MultiTextureInfo, matrix) == 140 &&
              offsetof(MultiTextureInfo, parameter) == 204 && offsetof(MultiTextureInfo, kind) == 208);

// The table: made by scnInit (1; 0 and "...already been initialized" when it exists), freed by
// scnKill after releasing every record's second and spare texture.
int scnMultiTextureInit();
void scnMultiTextureKill();
int scnGetMultiTextureCount();
// The record at a position, null outside [0, count).
const MultiTextureInfo* scnGetMultiTextureRecord(int position);

// Registers a record (names under 64 characters; longer ones are refused with a line). 1 on
// success or when the same pair is already registered, else 0.
int scnSetMultiTexture(const char* baseName, const char* secondName, int kind, float parameter, float scaleU,
                       float scaleV);
// Look-ups through the texture's back link. Index: 1 and *index when it has a record, else 0.
// Kind: the record's kind (0 none), *index written when given. Second: the record's second texture.
int scnGetMultiTextureIndex(int texture, int* index);
int scnGetMultiTextureKind(int texture, int* index);
int scnGetMultiTextureSecond(int position);
// Records on the chain from the texture, at most the device's texture units (units 0 or less:
// that count unchanged). The second form takes the unit count.
int texChainLength(int texture);
int texChainLengthUnits(int texture, int units);

// Device settings the set-ups obey: multi-texturing (on by default) and untextured mode (off).
void scnSetMultiTexturing(bool on);
bool scnIsMultiTexturing();
void scnSetUntexturedMode(bool on);
bool scnIsUntexturedMode();

// Kind 2: the environment for the legacy list pass (the material binds unit 0), the same binding
// every unit itself (terrain objects), and undoing it.
void scnSetupMultiTexture(OBJECT* object);
void scnSetupMultiTextureUnits(OBJECT* object);
void scnEndMultiTexture(OBJECT* object);
// Kind 1: the detail passes of an object at its distance; 0 when a draw failed.
int scnDrawDetailPasses(OBJECT* object);
// Alpha reference of a detail pass at distance d for fade distance f; -1: not drawn.
int scnDetailAlphaReference(float distance, float fade);
// Kind 3: set-up and clean-up of the bump pass (0 when the texture has no valid record), and the
// sun vector encoded into the object's vertex colours.
void scnSetupBumpPass(OBJECT* object);
int scnEndBumpPass(OBJECT* object);
void scnEncodeSunVector(OBJECT* object);
// Test hook: the name loader (null: the texture table's, trying the name with and without the
// usual extensions). Returns a texture-table index or a negative value.
using ScnTextureLoader = int (*)(const char* name);
void scnSetMultiTextureLoader(ScnTextureLoader loader);
