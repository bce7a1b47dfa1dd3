#pragma once
// Reader state and record handlers shared by the OpenFlight reader's files only.
#include "world/ldflt.h"
#include "world/ob.h"
#include "world/ob_local.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <new>
#include <vector>

// ---------------------------------------------------------------- record layouts
// Every record: opcode (u16) and length including the header (u16), big-endian, then its body.
// Offsets are from the record start, header included.
enum : uint16_t {
    HEADER_RECORD = 1,
    GROUP_RECORD = 2,
    OBJECT_RECORD = 4,
    FACE_RECORD = 5,
    PUSH_LEVEL = 10,
    POP_LEVEL = 11,
    DOF_RECORD = 14,
    FLT_PUSH_SUBFACE = 19,
    FLT_POP_SUBFACE = 20,
    FLT_PUSH_EXTENSION = 21,
    FLT_POP_EXTENSION = 22,
    TEXT_COMMENT = 31,
    COLOR_PALETTE = 32,
    LONG_ID = 33,
    MATRIX = 49,
    TEXTURE_REFERENCE = 64,
    MATERIAL_TABLE = 66,
    VERTEX_PALETTE = 67,
    FLT_VERTEX_C = 68,
    FLT_VERTEX_CN = 69,
    FLT_VERTEX_CNT = 70,
    FLT_VERTEX_CT = 71,
    VERTEX_LIST = 72,
    LOD = 73,
    EXTENSION = 100,
    MATERIAL_PALETTE = 113,
};

// Smallest record length (header included) each handler reads.
enum : size_t {
    FLT_HEADER_LEN = 4 + 262,
    FLT_GROUP_LEN = 4 + 28,
    FLT_OBJECT_LEN = 4 + 24,
    FLT_FACE_LEN = 4 + 72,
    FLT_DOF_LEN = 4 + 376,
    FLT_MATRIX_LEN = 4 + 64,
    FLT_TEXTURE_LEN = 4 + 212,
    FLT_LOD_LEN = 4 + 68,
    FLT_EXTENSION_LEN = 4 + 20,
    FLT_MATPAL_LEN = 4 + 80,
    FLT_VERTEX_PALETTE_LEN = 8,
    FLT_COLOR_PALETTE_FIRST = 132, // first 4-byte colour entry (alpha, blue, green, red)
};

// Fields read from the vertex records, and the bytes each kind needs.
//   68: position doubles at 8, 16, 24                                     (40 bytes)
//   69: position, normal floats at 32, 36, 40                             (56 bytes)
//   70: position, normal at 32, 36, 40, u v at 44, 48                     (64 bytes)
//   71: position, u v at 32, 36                                           (48 bytes)
constexpr size_t fltVertexRecordSize(uint16_t opcode)
{
    return opcode == FLT_VERTEX_C ? 40 : opcode == FLT_VERTEX_CN ? 56 : opcode == FLT_VERTEX_CNT ? 64
         : opcode == FLT_VERTEX_CT ? 48 : 0;
}

// One material: ambient, diffuse, specular, emissive RGB, shininess, alpha (14 floats), flags,
// then the name filling the rest. The revision-14 table stores it as is (big-endian).
constexpr size_t FLT_MATERIAL_SIZE = 184;
constexpr size_t FLT_MATERIAL_NAME_AT = 60;
constexpr int FLT_MAX_MATERIALS = 64;
constexpr int FLT_MAX_TEXTURES = 64;
constexpr int FLT_MAX_LEVELS = 32;
constexpr int FLT_STACK_SLOTS = 64;
constexpr int FLT_NAME_LEN = 32; // per-level names: 31 characters and the terminator

// A big-endian word at p, for reads already known to lie inside the buffer. The swaps are the
// compiler's own here: the exported swap functions would be a call for every field read.
inline uint32_t fltBE32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    return v;
}

// A bounds-checked big-endian view of one record. Reads outside it give 0.
struct FltView {
    const uint8_t* p = nullptr;
    size_t n = 0;

    bool has(size_t offset, size_t bytes) const { return offset <= n && bytes <= n - offset; }
    uint8_t u8(size_t o) const { return has(o, 1) ? p[o] : 0; }
    uint16_t u16(size_t o) const
    {
        if (!has(o, 2))
            return 0;
        uint16_t v;
        std::memcpy(&v, p + o, 2);
        if constexpr (std::endian::native == std::endian::little)
            v = __builtin_bswap16(v);
        return v;
    }
    int16_t s16(size_t o) const { return int16_t(u16(o)); }
    uint32_t u32(size_t o) const { return has(o, 4) ? fltBE32(p + o) : 0; }
    int32_t s32(size_t o) const { return int32_t(u32(o)); }
    float f32(size_t o) const
    {
        if (!has(o, 4))
            return 0.0f;
        float f;
        if constexpr (std::endian::native == std::endian::little)
            return std::bit_cast<float>(fltBE32(p + o));
        std::memcpy(&f, p + o, 4);
        return f;
    }
    double f64(size_t o) const
    {
        if (!has(o, 8))
            return 0.0;
        double d;
        std::memcpy(&d, p + o, 8);
        if constexpr (std::endian::native == std::endian::little)
            d = std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(d)));
        return d;
    }
    // The text of a fixed field (at most len bytes, up to the first zero), never past the view.
    std::string text(size_t o, size_t len) const;

    // Fields of a record whose length was checked once to hold them (o + size <= n).
    uint8_t u8In(size_t o) const { return p[o]; }
    uint16_t u16In(size_t o) const { return uint16_t(p[o] << 8 | p[o + 1]); }
    int16_t s16In(size_t o) const { return int16_t(u16In(o)); }
    uint32_t u32In(size_t o) const { return fltBE32(p + o); }
};

// ---------------------------------------------------------------- reader state

struct FltMaterial {
    float ambient[3], diffuse[3], specular[3], emissive[3];
    float shininess, alpha;
    uint32_t flags;
    char name[FLT_MATERIAL_SIZE - FLT_MATERIAL_NAME_AT + 1];
    bool present;
};

struct FltTexture {
    int32_t pattern;
    std::string base;   // base name of the file (no folder, no extension)
    std::string path;   // the model's folder and the base name
    int textureIndex;
    bool fourComponents, normalMap, specularMap, water, river;
};

struct FltSlot {
    OBJECT* node;
    int level;
};

struct FltReaderState {
    float scale = 1.0f;
    int mode = 0;
    // The file: read in place from the file layer's copy while its handle is open (data, size),
    // or from buffer when the layer has no whole copy to show.
    const uint8_t* data = nullptr;
    size_t size = 0;
    int64_t handle = -1;
    std::vector<uint8_t> buffer;
    size_t pos = 0;
    int revision = 0;
    int level = 0;
    int subface = 0;
    int extension = -1;
    FltSlot stack[FLT_STACK_SLOTS];
    int top = -1;
    char levelNames[FLT_MAX_LEVELS][FLT_NAME_LEN];

    // Level at which each was read, -1 when none.
    int objectMarker = -1, faceMarker = -1, lodMarker = -1, commentMarker = -1, vertexListMarker = -1;
    int colorMarker = -1, materialMarker = -1, textureMarker = -1;

    std::vector<uint32_t> colors; // bytes as in the palette: alpha, blue, green, red (first byte first)
    FltMaterial materials[FLT_MAX_MATERIALS];
    int materialCount = 0; // table: entries read; palette: named entries
    bool materialRead = false;
    std::vector<FltTexture> textures;
    // The vertex palette's records in the file (its 8-byte header left out).
    const uint8_t* palette = nullptr;
    size_t paletteSize = 0;

    FltView face;               // the open face record (points into buffer)
    uint8_t faceColor[4] = {};  // R G B A
    int lastTransparency = -1;  // the last face transparency turned into an alpha, and the alpha
    uint32_t lastTransparencyAlpha = 0;
    bool faceFourComponents = false;

    std::string comment;        // pending comment, empty when none
    float lodIn = 0, lodOut = 0, lodCentre[3] = {};
    bool lodFx = false;
    float instanceMatrix[16];
    uint32_t objectFlags = 0;
    int16_t objectPriority = 0;
    uint16_t objectTransparency = 0;

    int16_t grassValue = 0;
    bool treeGroupOpen = false, grassMode = false, treeSeen = false;
    bool nextIsRoot = true, rootCheckWaiting = false;

    OBJECT* root = nullptr;
    OBJECT* current = nullptr;
    OBJECT* firstFace = nullptr;
    OBJECT* chainHead = nullptr;
    std::string baseName, folder;

    std::vector<OBJECT*> made; // every object made by this load (released when it fails)

    // Face objects: the template a face's object is made from, and the working and output
    // vertices it is built from (kept between faces to spare allocations).
    OBJECT tmpl{};
    bool templateDirty = false; // written since it was zeroed (but for its material and texture)
    OBJECT prepared{}; // stand-in for entity-template preparation and the merge rules
    // The last resolution of a face's material and texture (entResolveTemplate) with what it was
    // made from, used again while those and the material and texture tables are the same
    // (tablesVersion counts this load's changes to the tables).
    struct Resolved {
        bool valid = false;
        const char* materialName = nullptr;
        const char* textureNameIn = nullptr;
        int16_t textureIn = 0;
        uint16_t vertexCount = 0;
        uint32_t version = 0;
        int16_t materialIndex = -1, textureIndex = -1;
        const char* textureName = nullptr;
    } resolved;
    uint32_t tablesVersion = 0;
    std::vector<OB_VERTEX> work, out, work2;
    std::vector<uint16_t> outIndices;
    const char* faceName = "";  // the per-level name the face object takes

    // Faces merged while reading (mode 1, object records that hold only faces):
    // a face that the merge at the end of its object record would join to the first face object
    // is appended here instead of being made, and the join at the level pop takes it from here.
    // The pending join is held as vertex ids (entries of the vertex table below), the head's own
    // vertices first; its vertices are made from the table at the pop, and the ids go with them
    // as a weld hint.
    bool mergeWhileReading = false;
    OBJECT* mergeHead = nullptr;      // the first face object the pending faces join
    OBJECT* realTail = nullptr;       // last face object made in its chain
    OBJECT virtualHead{};             // the chain head when the last face was merged
    size_t pendingStart = 0;             // where its ids begin in fltScratch.ids
    ObBox pendingBox;                    // of its distinct vertices
    uint32_t pendingZeros = 0;           // bit 2k: a +0 on axis k among them, 2k + 1: a -0
    std::vector<uint16_t> headTriangles; // the head's own triangle indices
    size_t pendingIndexCount = 0;        // the head's, then 3 a pending triangle
    int pendingFaces = 0;
    int mergedWhileReading = 0; // faces of the load merged so
    // Weld hints of the heads the pending joins went to (their arrays, as made at the pop, and
    // where their ids are in fltScratch.ids).
    struct Hint {
        const OB_VERTEX* vertices;
        int count;
        size_t first;
    };
    std::vector<Hint> hints;
};

extern FltReaderState fltState;

// Working storage of the pending joins, kept from load to load (a rebuild reads model after
// model): the vertex table of every distinct vertex (by its bytes) the joins have used, so that
// equal ids are equal vertices; the id a palette record gives under the face parameters of
// generation cornerGen (colour, texture-coordinate flip and scale); and the joins' vertex ids.
struct FltScratch {
    std::vector<OB_VERTEX> vtable;
    std::vector<uint64_t> vtableSlots; // open addressing: hash << 32 | (id + 1), 0 empty
    struct Corner {
        uint32_t at, gen, id;
    };
    std::vector<Corner> corners{Corner{0, 0, 0}};
    uint32_t cornerMask = 0, cornerGen = 1;
    struct CornerParams {
        uint32_t colour;
        uint32_t flags;  // 1: v flipped, 2: scaled
        uint32_t us, vs; // the scales' bits
        bool operator==(const CornerParams&) const = default;
    } cornerParams{};
    std::vector<uint32_t> faceCorners; // the open face's palette offsets (kNoVertex: none)
    std::vector<uint32_t> faceIds;     // and their ids
    std::vector<uint32_t> idMark;      // per vertex id: seen in the join being boxed
    uint32_t idMarkGen = 0;
    // The joins' vertex ids: those made into heads, then the open one's (grown without
    // clearing what is about to be written).
    struct Ids {
        std::unique_ptr<uint32_t[]> p;
        size_t n = 0, cap = 0;
        size_t size() const { return n; }
        uint32_t* data() const { return p.get(); }
        void clear() { n = 0; }
        void truncate(size_t to) { n = std::min(n, to); }
        // Room for k more at the end, counted; they are for the caller to write.
        uint32_t* append(size_t k)
        {
            if (n + k > cap) {
                const size_t grown = std::max(n + k, 2 * cap + 1024);
                std::unique_ptr<uint32_t[]> q(new uint32_t[grown]);
                if (n)
                    std::memcpy(q.get(), p.get(), n * sizeof(uint32_t));
                p = std::move(q);
                cap = grown;
            }
            uint32_t* at = p.get() + n;
            n += k;
            return at;
        }
        void push_back(uint32_t v) { *append(1) = v; }
    } ids;
};
extern FltScratch fltScratch;

// Record handlers: each reads the record at fltState.pos (view r) and returns false to fail the load.
bool ReadGroup(const FltView& r);
bool ReadLongID(const FltView& r);
bool ReadMaterialPalette(const FltView& r);
bool fltReadMaterialTable(const FltView& r);
bool fltReadDof(const FltView& r);
bool fltReadComment(const FltView& r);
bool fltReadColorPalette(const FltView& r);
bool fltReadTexturePalette(const FltView& r);
bool fltPopLevel();
bool fltReadFace(const FltView& r);
bool fltReadVertexList(const FltView& r);
// Creates a node, links it under the top slot's node and pushes it; null when the stack is full.
OBJECT* fltPushNode();
// Pushes an existing object (a first face object) like a node; false when the stack is full.
bool fltPushObject(OBJECT* object);
// Face colour of a colour index, bytes R G B A.
uint32_t fltFaceColor(int index);
// A new world object remembered by the load.
OBJECT* fltNewObject();
// Applies comment tags to a node; face objects skip "spawnobject".
void fltApplyTags(OBJECT* node, const std::string& text, bool faceObject);
// The material of a face's index, null (logged) when none was read there.
const FltMaterial* fltMaterialAt(int index);
// Whether the faces of the object record just read (its records from offset from on) may be
// merged while reading: once it holds faces it meets no node, object, comment or long ID
// record, no face that makes the root, and not the end of the file while it is open (records
// that change a chain once it exists).
bool fltCanMergeObject(size_t from);
// The end of an object record in mode 1: the chain of head joined as the merge of compatible
// faces would join it, pending faces included. The number of faces joined.
int fltMergeChain(OBJECT* head);
// Frees what the face template owns and zeroes it.
void fltClearTemplate();
// Drops the faces pending a merge (a failed load).
void fltDropPending();
// A vertex palette of this many bytes replaces the last: the vertices taken from it are forgotten.
void fltNewPalette(size_t bytes);
// A new load: the vertex table starts empty.
void fltStartScratch();
