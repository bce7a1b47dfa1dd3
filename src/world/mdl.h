#pragma once
// MDL: the pool's own model file, a flat copy of a node tree that loads without parsing.
//
//   offset 0    MdlHeader (64 bytes)
//   anywhere    node records   nodeCount   x 240 bytes (MdlNode; node 0 is the root)
//   anywhere    vertices       vertexCount x  36 bytes (OB_VERTEX)
//   anywhere    indices        indexCount  x   2 bytes (u16, three per triangle, node-relative)
//   anywhere    DOF parameters dofCount    x 180 bytes (DOF_PARAMS)
//   anywhere    strings        stringSize bytes of zero-terminated texts
//
// All fields little-endian, fixed width. Every section must lie inside the file; a reader trusts
// nothing else either: string offsets, node links, vertex and index ranges and every index are
// checked before a record is made. Links form one tree from node 0: each node is reached once
// through child, sibling and chain links, node 0 has no sibling, depth at most MDL_MAX_DEPTH.
//
// The source stamp (size and modification time of the OpenFlight file the model was built
// from, both 0 when none was recorded) lets the pool tell a stale file from a current one.
#include "world/ob.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

static_assert(std::endian::native == std::endian::little, "MDL records are read in place");

constexpr char MDL_MAGIC[4] = {'V', 'Y', 'M', 'D'};
constexpr uint16_t MDL_VERSION = 1;
constexpr uint32_t MDL_NONE = 0xFFFFFFFFu; // no string
constexpr int MDL_MAX_DEPTH = 200;
constexpr uint32_t MDL_MAX_NODES = 1u << 20;

struct MdlHeader {
    char magic[4];          // "VYMD"
    uint16_t version;       // MDL_VERSION
    uint16_t headerSize;    // sizeof(MdlHeader)
    uint32_t fileSize;      // the whole file
    uint32_t nodeCount, nodeOffset;
    uint32_t vertexCount, vertexOffset;
    uint32_t indexCount, indexOffset;
    uint32_t dofCount, dofOffset;
    uint32_t stringSize, stringOffset;
    uint32_t sourceSize, sourceTime;
    uint32_t reserved;
};
static_assert(sizeof(MdlHeader) == 64);
static_assert(offsetof(MdlHeader, fileSize) == 8 && offsetof(MdlHeader, nodeCount) == 12 &&
              offsetof(MdlHeader, vertexCount) == 20 && offsetof(MdlHeader, indexCount) == 28 &&
              offsetof(MdlHeader, dofCount) == 36 && offsetof(MdlHeader, stringSize) == 44 &&
              offsetof(MdlHeader, sourceSize) == 52 && offsetof(MdlHeader, reserved) == 60);

struct MdlNode {
    uint32_t name, comment, material, texture; // string offsets or MDL_NONE
    int32_t child, sibling, chain;             // node indices, -1 none
    int32_t dof;                               // DOF parameter index, -1 none
    uint32_t flags, flags2, flags3;
    uint32_t reserved0;
    float matrix[16];
    float position[3];
    float sphereCentre[3];
    float radiusSq;
    float boundsCentre[3];
    float boxMin[3], boxMax[3];
    float lodOutSq, lodInSq;
    float lodCentre[3];
    float distMinSq, distMaxSq;
    int16_t priority, featureId, surfaceCode, depthBias;
    int16_t alphaRef, drawSetting, materialIndex, textureIndex;
    uint8_t alpha;
    int8_t component;
    uint16_t vertexCount;
    uint16_t triangleCount;
    uint16_t nodeFlags;   // POOL_NODE_* of the model node
    uint32_t vertexFirst; // into the vertex section
    uint32_t indexFirst;  // into the index section
    uint32_t reserved2;
};
static_assert(sizeof(MdlNode) == 240);
static_assert(offsetof(MdlNode, child) == 16 && offsetof(MdlNode, dof) == 28 && offsetof(MdlNode, flags) == 32 &&
              offsetof(MdlNode, matrix) == 48 && offsetof(MdlNode, position) == 112 &&
              offsetof(MdlNode, sphereCentre) == 124 && offsetof(MdlNode, radiusSq) == 136 &&
              offsetof(MdlNode, boundsCentre) == 140 && offsetof(MdlNode, boxMin) == 152 &&
              offsetof(MdlNode, boxMax) == 164 && offsetof(MdlNode, lodOutSq) == 176 &&
              offsetof(MdlNode, lodCentre) == 184 && offsetof(MdlNode, distMinSq) == 196 &&
              offsetof(MdlNode, priority) == 204 && offsetof(MdlNode, alphaRef) == 212 &&
              offsetof(MdlNode, alpha) == 220 && offsetof(MdlNode, vertexCount) == 222 &&
              offsetof(MdlNode, triangleCount) == 224 && offsetof(MdlNode, vertexFirst) == 228 &&
              offsetof(MdlNode, indexFirst) == 232);

struct MdlStamp {
    uint32_t sourceSize = 0;
    uint32_t sourceTime = 0;
};

enum MdlError : int {
    MDL_OK = 0,
    MDL_ERR_SHORT = -1,   // shorter than its header or its stated size
    MDL_ERR_MAGIC = -2,
    MDL_ERR_VERSION = -3, // another version or header size: rebuild
    MDL_ERR_RANGE = -4,   // a section, string, vertex or index range outside the file
    MDL_ERR_LINK = -5,    // links that are not one tree from node 0
    MDL_ERR_MEMORY = -6,
    MDL_ERR_EMPTY = -7,   // no nodes, or nothing to write
};

// A model read from an MDL file: its tree (registered world-list records, owning their arrays
// and DOF_NODEs) and the DOF parameter table the DOF_NODEs point into (owned by the caller,
// delete[]).
struct MdlModel {
    OBJECT* root = nullptr;
    DOF_PARAMS* dofParams = nullptr;
    int dofCount = 0;
    MdlStamp stamp;
    bool sharesImage = false; // the nodes' vertex and index arrays point into the file image
};

// Checks the header only: MDL_OK and the stamp, or the error.
int mdlReadStamp(const uint8_t* data, size_t size, MdlStamp* stamp);
// Reads a whole file image. MDL_OK and the model, or an error and nothing made. With shareImage
// the nodes' vertex and index arrays point into the image instead of copies (OBJECT2_SHAREDVERTS,
// not owned) when its sections are aligned for them; out->sharesImage then says the image must
// outlive the tree.
int mdlRead(const uint8_t* data, size_t size, MdlModel* out, bool shareImage = false);
// Serialises the tree under root (its chain and subtree; root's own siblings are not part of
// it). DOF parameters are taken from each DOF node's params. MDL_OK, or MDL_ERR_EMPTY for a null
// root, MDL_ERR_RANGE when the tree exceeds the format's limits, MDL_ERR_LINK for a cycle.
int mdlWrite(const OBJECT* root, const MdlStamp& stamp, std::vector<uint8_t>& out);
// A short text for an MdlError.
const char* mdlErrorText(int error);
