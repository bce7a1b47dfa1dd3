// Face objects of the OpenFlight reader: the face record, its colour, and the vertex list that
// turns the face into a mesh object chained into the model tree.
#include "world/flt_local.h"

#include "world/ent.h"
#include "world/ob_local.h"
#include "world/ob_post.h"

#include "app/pi.h"
#include "core/dbg.h"
#include "core/str.h"
#include "nurl/dms.h"
#include "render/ogl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

FltScratch fltScratch;

namespace {

std::unordered_set<std::string>* g_roads;

// Face record fields. The open face (fltState.face) is at least FLT_FACE_LEN bytes long, which
// holds every one of them: they are read without further checks.
constexpr size_t kFaceDrawType = 18, kFaceColorName = 20, kFaceTemplate = 25, kFacePattern = 28,
                 kFaceMaterial = 30, kFaceSurface = 32, kFaceFeature = 34, kFaceTransparency = 40,
                 kFaceFlags = 44, kFacePrimaryColor = 68;
static_assert(kFacePrimaryColor + 4 <= FLT_FACE_LEN && kFaceFlags + 4 <= FLT_FACE_LEN);
constexpr uint32_t kFaceHidden = 0x4000000;
constexpr uint32_t kNoVertex = 0xFFFFFFFFu; // a vertex-list entry that gives no vertex
constexpr uint32_t kEndOfList = 0xFFFFFFFEu; // an entry that ends the vertex list
constexpr int kTranslucentPriorityCap = 16;

// Big-endian fields at p, for reads already known to lie inside their record.
inline float beF32(const uint8_t* p)
{
    return std::bit_cast<float>(fltBE32(p));
}
inline double beF64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return std::bit_cast<double>(v);
}

const FltTexture* textureOfPattern(int pattern)
{
    for (const FltTexture& t : fltState.textures)
        if (t.pattern == pattern)
            return &t;
    return nullptr;
}

// The box and centre a chain head takes when a member with these vertices is attached behind
// it (the head is the last of its chain), as attaching sets them.
void boundsWithMember(OBJECT* head, const OB_VERTEX* member, int count)
{
    ObBox box;
    if (const OB_VERTEX* v = obGetVertexData(head))
        box.add(v, head->vertexCount);
    box.add(member, count);
    if (!box.any)
        return;
    for (int k = 0; k < 3; ++k) {
        head->boundsCentre[k] = 0.5f * (box.min[k] + box.max[k]);
        head->boxMin[k] = box.min[k];
        head->boxMax[k] = box.max[k];
    }
}

// Whether a face of these counts still fits the head it would join (65535 vertices and
// triangles at most).
bool fitsPending(int vertexCount, int triangleCount)
{
    const FltReaderState& s = fltState;
    return fltScratch.ids.size() - s.pendingStart + size_t(vertexCount) <= 0xFFFF &&
           (s.pendingIndexCount + size_t(triangleCount) * 3) / 3 <= 0xFFFF;
}

uint32_t hashVertex(const OB_VERTEX& v)
{
    uint64_t w[4];
    uint32_t last;
    std::memcpy(w, &v, 32);
    std::memcpy(&last, reinterpret_cast<const uint8_t*>(&v) + 32, 4);
    uint64_t h = w[0] * 0x9E3779B97F4A7C15ull + w[1] * 0xC2B2AE3D27D4EB4Full + w[2] * 0x165667B19E3779F9ull +
                 w[3] * 0xD6E8FEB86659FD93ull + last * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return uint32_t(h >> 32);
}

// Slots: the vertex's hash above its id + 1 (0: empty), so that only a vertex of the same hash
// is compared.
void growVertexSlots(size_t n)
{
    FltScratch& x = fltScratch;
    x.vtableSlots.assign(n, 0);
    const uint32_t mask = uint32_t(n - 1);
    for (size_t id = 0; id < x.vtable.size(); ++id) {
        const uint32_t h = hashVertex(x.vtable[id]);
        uint32_t i = h & mask;
        while (x.vtableSlots[i])
            i = (i + 1) & mask;
        x.vtableSlots[i] = uint64_t(h) << 32 | (id + 1);
    }
}

// The id of a vertex in the vertex table (by its 36 bytes), added when new.
uint32_t vertexId(const OB_VERTEX& v)
{
    FltScratch& x = fltScratch;
    if ((x.vtable.size() + 1) * 2 > x.vtableSlots.size())
        growVertexSlots(std::max<size_t>(1024, x.vtableSlots.size() * 2));
    const uint32_t mask = uint32_t(x.vtableSlots.size() - 1);
    const uint32_t h = hashVertex(v);
    uint32_t i = h & mask;
    for (;; i = (i + 1) & mask) {
        const uint64_t slot = x.vtableSlots[i];
        if (!slot)
            break;
        const uint32_t id = uint32_t(slot) - 1;
        if (uint32_t(slot >> 32) == h && std::memcmp(&x.vtable[id], &v, sizeof v) == 0)
            return id;
    }
    const uint32_t id = uint32_t(x.vtable.size());
    x.vtable.push_back(v);
    x.vtableSlots[i] = uint64_t(h) << 32 | (id + 1);
    if (x.idMark.size() < x.vtable.size())
        x.idMark.resize(x.vtable.capacity(), 0);
    return id;
}

// Where a vertex-list offset's record lies in the palette body: kNoVertex for a record kind that
// gives no vertex, kEndOfList where the offset or the record leaves the palette (the list ends).
// Offsets count from the palette record's start; its 8-byte header isn't in the body.
uint32_t cornerOf(const uint8_t* pal, size_t palSize, uint32_t offset, uint16_t* op)
{
    const size_t at = size_t(offset) - FLT_VERTEX_PALETTE_LEN;
    if (offset < FLT_VERTEX_PALETTE_LEN || at >= palSize || palSize - at < 4)
        return kEndOfList;
    *op = uint16_t(pal[at] << 8 | pal[at + 1]);
    const size_t need = fltVertexRecordSize(*op);
    if (need > palSize - at)
        return kEndOfList;
    return need ? uint32_t(at) : kNoVertex;
}

// The vertex a palette record gives (at: its offset in the palette body; kNoVertex: none),
// before the face's texture-coordinate flip and scale.
OB_VERTEX cornerVertex(uint32_t at, uint32_t colour)
{
    OB_VERTEX w{};
    if (at == kNoVertex)
        return w;
    const FltReaderState& s = fltState;
    // The record's kind and its length were checked against the palette when at was taken.
    const uint8_t* q = s.palette + at;
    const uint16_t op = uint16_t(q[0] << 8 | q[1]);
    const float scale = s.scale;
    w.pos[0] = scale * float(beF64(q + 8));
    w.pos[1] = scale * float(beF64(q + 16));
    w.pos[2] = -scale * float(beF64(q + 24));
    if (op == FLT_VERTEX_CN || op == FLT_VERTEX_CNT) {
        w.normal[0] = beF32(q + 32);
        w.normal[1] = beF32(q + 36);
        w.normal[2] = -beF32(q + 40);
    }
    if (op == FLT_VERTEX_CNT || op == FLT_VERTEX_CT) {
        const size_t uv = op == FLT_VERTEX_CNT ? 44 : 32;
        w.uv[0] = beF32(q + uv);
        w.uv[1] = beF32(q + uv + 4);
    }
    std::memcpy(w.colour, &colour, 4);
    return w;
}

void nextCornerGen()
{
    FltScratch& x = fltScratch;
    if (++x.cornerGen == 0) {
        for (FltScratch::Corner& c : x.corners)
            c.gen = 0;
        x.cornerGen = 1;
    }
}

// The vertex id of a palette record under the face parameters of the current generation.
uint32_t cornerId(uint32_t at)
{
    FltScratch& x = fltScratch;
    FltScratch::Corner& c = x.corners[(at >> 5) & x.cornerMask];
    if (c.at == at && c.gen == x.cornerGen)
        return c.id;
    const FltScratch::CornerParams& cp = x.cornerParams;
    OB_VERTEX w = cornerVertex(at, cp.colour);
    if (cp.flags & 1)
        w.uv[1] = 1.0f - w.uv[1];
    if (cp.flags & 2) {
        w.uv[0] *= std::bit_cast<float>(cp.us);
        w.uv[1] *= std::bit_cast<float>(cp.vs);
    }
    c = FltScratch::Corner{at, x.cornerGen, vertexId(w)};
    return c.id;
}

// Adds a vertex of the pending join to its box, unless the join has it already. Without zeros
// of both signs on an axis the plain minimum and maximum are what ObBox::add keeps (a NaN
// changes neither); with them the box is made again in order at the pop.
inline void boxPending(uint32_t id)
{
    FltScratch& x = fltScratch;
    if (x.idMark[id] == x.idMarkGen)
        return;
    x.idMark[id] = x.idMarkGen;
    FltReaderState& s = fltState;
    const OB_VERTEX& v = x.vtable[id];
    ObBox& box = s.pendingBox;
    for (int k = 0; k < 3; ++k) {
        const float c = v.pos[k];
        box.min[k] = c < box.min[k] ? c : box.min[k];
        box.max[k] = c > box.max[k] ? c : box.max[k];
        const uint32_t b = std::bit_cast<uint32_t>(c);
        if ((b & 0x7FFFFFFFu) == 0)
            s.pendingZeros |= 1u << (2 * k + (b >> 31));
    }
    box.any = true;
}

// Counts a face whose vertex ids were appended to the pending ids (3 a triangle) into the
// pending join.
void commitPending(int triangleCount)
{
    FltReaderState& s = fltState;
    s.pendingIndexCount += size_t(triangleCount) * 3;
    ++s.pendingFaces;
    ++s.mergedWhileReading;
    // The merged face stands as the chain head: later faces take its name and comment, which
    // are the first face object's in a file where faces may be merged.
    // (The head's name and comment stay as they are while its faces may be merged.)
    if (s.chainHead != &s.virtualHead) {
        std::memcpy(s.virtualHead.name, s.mergeHead->name, sizeof s.virtualHead.name);
        s.virtualHead.comment = s.mergeHead->comment;
        s.chainHead = &s.virtualHead;
    }
}

// Appends a face's vertices (3 a triangle) and triangles to the pending join.
void appendPending(const OB_VERTEX* v, int triangleCount)
{
    for (int i = 0; i < triangleCount * 3; ++i) {
        const uint32_t id = vertexId(v[i]);
        fltScratch.ids.push_back(id);
        boxPending(id);
    }
    commitPending(triangleCount);
}

// Starts the pending join of a first face object: its own vertices and triangles first.
void startPending(OBJECT* head)
{
    FltReaderState& s = fltState;
    fltDropPending();
    FltScratch& x = fltScratch;
    if (++x.idMarkGen == 0) {
        std::fill(x.idMark.begin(), x.idMark.end(), 0u);
        x.idMarkGen = 1;
    }
    s.pendingBox = ObBox{};
    s.pendingZeros = 0;
    for (int i = 0; i < head->vertexCount; ++i) {
        const uint32_t id = vertexId(head->baseVertices[i]);
        x.ids.push_back(id);
        boxPending(id);
    }
    if (head->indices && head->triangleCount)
        s.headTriangles.assign(head->indices, head->indices + size_t(head->triangleCount) * 3);
    s.pendingIndexCount = s.headTriangles.size();
    s.mergeHead = s.realTail = head;
}

// Gives the template arrays of its own (new[]), copied from the output buffers, so the object
// made from it can own them.
bool ownTemplateArrays(OBJECT& t, const OB_VERTEX* v, const uint16_t* idx)
{
    t.baseVertices = nullptr;
    t.indices = nullptr;
    if (t.vertexCount) {
        t.baseVertices = new (std::nothrow) OB_VERTEX[t.vertexCount];
        if (!t.baseVertices)
            return false;
        std::memcpy(t.baseVertices, v, sizeof(OB_VERTEX) * t.vertexCount);
        t.owned_ |= OB_OWN_BASE;
    }
    if (t.triangleCount) {
        t.indices = new (std::nothrow) uint16_t[size_t(t.triangleCount) * 3];
        if (!t.indices)
            return false;
        std::memcpy(t.indices, idx, sizeof(uint16_t) * 3 * t.triangleCount);
        t.owned_ |= OB_OWN_INDICES;
    }
    return true;
}

// The face object made from the prepared template behind the chain head (which may be a
// merged face: then it goes behind the last face object made, leaving every box as it is).
OBJECT* makeFaceObject(OBJECT& t, const OB_VERTEX* v, const uint16_t* idx)
{
    FltReaderState& s = fltState;
    obSetName(&t, s.faceName);
    obComputeBounds(&t);
    if (!ownTemplateArrays(t, v, idx))
        return nullptr;
    OBJECT* o = nullptr;
    if (s.chainHead == &s.virtualHead) {
        if (s.virtualHead.comment) {
            char* copy = strdup(s.virtualHead.comment);
            if (!copy)
                return nullptr;
            t.comment = copy;
            t.owned_ |= OB_OWN_COMMENT;
        }
        o = entCreatePrepared(nullptr, &t);
        if (o) {
            o->flags |= OBJECT_ATTACHED;
            o->chain = s.realTail->chain;
            s.realTail->chain = o;
        }
    } else {
        o = entCreatePrepared(s.chainHead, &t);
    }
    if (o)
        s.made.push_back(o);
    return o;
}

void faceRunFlags(OBJECT* o)
{
    const FltReaderState& s = fltState;
    if (s.treeGroupOpen)
        o->flags2 |= OBJECT2_TREES;
    if (s.grassMode) {
        o->flags2 |= OBJECT2_FLAGGED;
        o->priority = s.grassValue;
    }
}

// A face object's fields as its vertex list works them out; the template is filled from them
// only when the face becomes an object.
struct FaceFields {
    uint32_t flags = 0, flags2 = 0, flags3 = 0;
    const char* materialName = nullptr;
    const char* textureName = nullptr;
    int16_t materialIndex = -1, textureIndex = -1;
    int16_t featureId = 0, surfaceCode = 0, priority = 0;
    uint16_t vertexCount = 0, triangleCount = 0;

    // The template as the face's object is made from it, reading the given arrays.
    OBJECT& fill(OB_VERTEX* vertices, uint16_t* indices) const
    {
        FltReaderState& s = fltState;
        if (s.templateDirty)
            fltClearTemplate();
        s.templateDirty = true;
        OBJECT& o = s.tmpl;
        o.flags = flags;
        if (flags & OBJECT_IN_LOD) {
            o.lodOutSq = s.lodOut;
            o.lodInSq = s.lodIn;
            std::memcpy(o.lodCentre, s.lodCentre, sizeof s.lodCentre);
        }
        o.flags2 = flags2;
        o.flags3 = flags3;
        o.materialName = materialName;
        o.materialIndex = materialIndex;
        o.textureIndex = textureIndex;
        o.textureName = textureName;
        o.featureId = featureId;
        o.surfaceCode = surfaceCode;
        o.priority = priority;
        o.vertexCount = vertexCount;
        o.triangleCount = triangleCount;
        o.indexCount = triangleCount * 3;
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(o.matrix, kIdentity, sizeof o.matrix);
        o.baseVertices = vertices;
        o.indices = indices;
        return o;
    }
};

bool isDds(int texture)
{
    const OglTexture* t = texture >= 0 ? piGetTextureRecord(texture) : nullptr;
    return t && t->fileKind == OGL_FILE_DDS;
}

} // namespace

void fltInitRoadTextureSet()
{
    if (g_roads)
        return;
    static const char* const kRoads[] = {
        "terrain\\to\\asphault1",    "terrain\\to\\roadt1",        "terrain\\to\\roadway002",
        "terrain\\to\\tan_trans",    "terrain\\to\\tangray1",      "terrain\\to\\urbaninter1",
        "terrain\\to\\urbaninter2",  "terrain\\to\\urbaninter3",   "terrain\\to\\urbaninter4",
        "terrain\\to\\urbaninter5",  "terrain\\to\\urbanroad1",    "terrain\\to\\urbanroad2",
        "terrain\\to\\urbanroad3",   "terrain\\to\\urbanroad4",    "terrain\\to\\urbanroad5",
        "terrain\\brdg\\asphault1",  "terrain\\brdg\\bridgeroad",  "terrain\\brdg\\pavedroad",
        "terrain\\brdg\\tan_trans",  "terrain\\brdg\\tangray1",    "terrain\\brdg\\urbanroad1"};
    static std::unordered_set<std::string> roads(std::begin(kRoads), std::end(kRoads));
    g_roads = &roads;
}

bool fltIsRoadTexture(const char* name)
{
    fltInitRoadTextureSet();
    if (!name)
        return false;
    std::string n = name;
    std::replace(n.begin(), n.end(), '/', '\\');
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return g_roads->count(n) != 0;
}

uint32_t fltFaceColor(int index)
{
    FltReaderState& s = fltState;
    if (s.colors.empty()) {
        dbgPrintf("Tried to get a color but the color table has not been created");
        return 0xFFFFFFFFu;
    }
    uint32_t entry = 0;
    if (index < 0 || size_t(index) >= s.colors.size())
        dmsLog("", 0, DMS_NOTICE, "Invalid face color index %d in FLT file, using black", index);
    else
        entry = s.colors[size_t(index)];
    const int material = s.face.s16In(kFaceMaterial);
    const FltMaterial* m = material >= 0 ? fltMaterialAt(material) : nullptr;
    uint32_t alpha;
    if (!m) {
        // The same transparency on face after face: the division is done once for a run.
        const uint16_t transparency = s.face.u16In(kFaceTransparency);
        if (int(transparency) != s.lastTransparency) {
            s.lastTransparency = transparency;
            s.lastTransparencyAlpha = uint32_t(double(65535 - transparency) / 65535.0 * 255.0);
        }
        alpha = s.lastTransparencyAlpha;
    }
    else
        alpha = uint32_t(int64_t(m->alpha * 255.0f)) & 0xFF;
    // Table entries hold the palette bytes alpha, blue, green, red from the low byte up.
    const uint32_t red = entry >> 24, green = (entry >> 16) & 0xFF, blue = (entry >> 8) & 0xFF;
    return red | (green << 8) | (blue << 16) | (alpha << 24);
}

void fltClearTemplate()
{
    OBJECT& t = fltState.tmpl;
    if (t.owned_ & OB_OWN_COMMENT)
        std::free(const_cast<char*>(t.comment));
    if (t.owned_ & OB_OWN_BASE)
        delete[] t.baseVertices;
    if (t.owned_ & OB_OWN_WRITABLE)
        delete[] t.vertices;
    if (t.owned_ & OB_OWN_INDICES)
        delete[] t.indices;
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    fltState.templateDirty = false;
}

void fltDropPending()
{
    FltReaderState& s = fltState;
    s.mergeHead = s.realTail = nullptr;
    fltScratch.ids.truncate(s.pendingStart);
    s.headTriangles.clear();
    s.pendingIndexCount = 0;
    s.pendingFaces = 0;
    s.virtualHead.comment = nullptr;
    if (s.chainHead == &s.virtualHead)
        s.chainHead = nullptr;
    if (s.current == &s.virtualHead)
        s.current = nullptr;
}

namespace {

// The box of the vertices with these ids, in order (adding a vertex again changes nothing unless
// a side is a zero of the other sign).
ObBox boxInOrder(const uint32_t* ids, size_t count)
{
    const OB_VERTEX* table = fltScratch.vtable.data();
    ObBox box;
    for (size_t i = 0; i < count; ++i)
        box.add(&table[ids[i]], 1);
    return box;
}

} // namespace

void fltNewPalette(size_t bytes)
{
    FltScratch& x = fltScratch;
    // One slot for every 32 bytes of palette: records are 40 bytes at least, so two records
    // never share a slot.
    size_t n = 64;
    while (n < bytes / 32 + 1 && n < (size_t(1) << 18))
        n <<= 1;
    if (x.corners.size() < n) {
        x.corners.assign(n, FltScratch::Corner{0, 0, 0});
        x.cornerMask = uint32_t(n - 1);
    }
    nextCornerGen();
}

void fltStartScratch()
{
    FltScratch& x = fltScratch;
    x.vtable.clear();
    std::fill(x.vtableSlots.begin(), x.vtableSlots.end(), uint64_t(0));
    x.ids.clear();
    nextCornerGen(); // the ids cached for palette records are of the last load
}

int fltMergeChain(OBJECT* head)
{
    FltReaderState& s = fltState;
    if (!head || head != s.mergeHead || s.pendingFaces == 0) {
        if (head && head == s.mergeHead)
            fltDropPending();
        return obMergeChainFaces(head);
    }
    // The head takes the pending join: its own vertices and triangles first, then those of the
    // joined faces, whose triangles name their vertices in order.
    const int merged = s.pendingFaces;
    const size_t vcount = fltScratch.ids.size() - s.pendingStart, icount = s.pendingIndexCount;
    const size_t headTris = s.headTriangles.size();
    auto* verts = new (std::nothrow) OB_VERTEX[vcount];
    auto* idx = new (std::nothrow) uint16_t[icount];
    if (!verts || !idx) {
        delete[] verts;
        delete[] idx;
        fltDropPending();
        return 0;
    }
    if (headTris)
        std::memcpy(idx, s.headTriangles.data(), headTris * sizeof(uint16_t));
    // The joined faces' triangles name their vertices in order, eight at a time.
    const size_t first = vcount - (icount - headTris);
    typedef uint16_t Lanes __attribute__((vector_size(16)));
    Lanes next = {0, 1, 2, 3, 4, 5, 6, 7};
    next += uint16_t(first);
    size_t i = headTris;
    for (; i + 8 <= icount; i += 8, next += 8)
        std::memcpy(idx + i, &next, sizeof next);
    for (; i < icount; ++i)
        idx[i] = uint16_t(first + (i - headTris));
    if (!obReplaceMeshArrays(head, verts, int(vcount), idx, int(icount / 3))) {
        delete[] verts;
        delete[] idx;
        fltDropPending();
        return 0;
    }
    // The head's vertices are written from the table when the passes at the end of the load
    // read them; the weld there finds equal vertices by their ids.
    // The box of the distinct vertices is the box of them all, in order, but where zeros of
    // both signs meet on an axis.
    ObBox box = s.pendingBox;
    if (s.pendingZeros & (s.pendingZeros >> 1) & 0x15u)
        box = boxInOrder(fltScratch.ids.data() + s.pendingStart, vcount);
    s.hints.push_back(FltReaderState::Hint{verts, int(vcount), s.pendingStart});
    s.pendingStart = fltScratch.ids.size(); // the ids stay with the hint
    fltDropPending();
    // The chain's box: the head's vertices, then its members'.
    const uint32_t mark = obNewWalkMark();
    head->walkMark_ = mark;
    for (OBJECT* m = head->chain; m && m->walkMark_ != mark; m = m->chain) {
        m->walkMark_ = mark;
        if (const OB_VERTEX* v = obGetVertexData(m))
            box.add(v, m->vertexCount);
    }
    if (box.any)
        for (int k = 0; k < 3; ++k) {
            head->boundsCentre[k] = 0.5f * (box.min[k] + box.max[k]);
            head->boxMin[k] = box.min[k];
            head->boxMax[k] = box.max[k];
        }
    return merged;
}

bool fltReadFace(const FltView& r)
{
    if (r.n < FLT_FACE_LEN)
        return false;
    FltReaderState& s = fltState;
    s.face = r;
    s.faceMarker = s.level;
    if (s.objectMarker < 0) {
        dbgPrintf("Error! Trying to add a face when no object has been defined!");
        return false;
    }
    if (s.templateDirty)
        fltClearTemplate();
    s.tmpl.materialIndex = -1;
    s.tmpl.textureIndex = -1;
    if (s.nextIsRoot) {
        // Faces before any node: an empty object becomes the root.
        s.templateDirty = true;
        OBJECT* o = entCreateFromTemplate(s.chainHead, &s.tmpl);
        if (!o)
            return false;
        s.made.push_back(o);
        o->flags2 = OBJECT2_POOL;
        obLinkObject(o);
        s.root = o;
        s.nextIsRoot = false;
    }
    const uint32_t c = fltFaceColor(s.revision >= 1510 ? int32_t(r.u32In(kFacePrimaryColor)) : int(r.u16In(kFaceColorName)));
    std::memcpy(s.faceColor, &c, 4);
    s.faceFourComponents = false;
    return true;
}

bool fltReadVertexList(const FltView& r)
{
    FltReaderState& s = fltState;
    FltScratch& x = fltScratch;
    fltInitRoadTextureSet();
    if (r.n <= 4 || !s.face.p)
        return false;
    s.vertexListMarker = s.level;
    const FltView& f = s.face;
    const int n = int((r.n - 4) / 4);
    const int t = f.u8In(kFaceDrawType);
    if (t != 2 && t != 3 && n < 3) {
        dbgPrintf("Degenerate face found in .flt! This face %s is not a polygon", f.text(4, 8).c_str());
        return false;
    }
    if (n < 2) {
        dbgPrintf("Points are not allowable object types!");
        return false;
    }

    // What the face's object would hold. The template itself is filled only when the face
    // becomes an object: most faces of a large model join the first face object instead.
    FaceFields ff;
    ff.flags = OBJECT_FACE_BIT4 | OBJECT_USEMATRIX;
    if (!(s.objectFlags & 0x80000000u))
        ff.flags |= OBJECT_VISIBLE;
    if (s.objectFlags & 0x10000000u)
        ff.flags |= OBJECT_FLT_FLAG;
    if (s.lodMarker >= 0)
        ff.flags |= OBJECT_IN_LOD;
    ff.flags |= t == 2 ? 0x4000046u : t == 3 ? 0x4000086u : 0x126u;
    if (s.mode & 2)
        ff.flags |= OBJECT_FACE_MODE2;

    static const char* const empty = strIntern("");
    const int materialIndex = f.s16In(kFaceMaterial);
    const FltMaterial* material = materialIndex >= 0 ? fltMaterialAt(materialIndex) : nullptr;
    ff.materialName = empty;
    if (material) {
        ff.materialName = strIntern(material->name);
        if (!material->name[0])
            dbgPrintf("Material has no name!");
    }
    ff.textureIndex = -1;
    ff.textureName = empty;
    ff.featureId = f.s16In(kFaceFeature);
    ff.surfaceCode = f.s16In(kFaceSurface);
    int priority = s.subface + s.objectPriority;

    // The name and the bounds are set on faces that become objects of their own (makeFaceObject).
    const char* levelName = s.levelNames[std::clamp(s.level, 0, FLT_MAX_LEVELS - 1)];
    s.faceName = levelName;
    if (levelName[0] == 'a' && std::strncmp(levelName, "airwarn", 7) == 0)
        ff.flags2 |= OBJECT2_ANIMATED;

    const bool triangles = t != 2 && t != 3;
    const int vertexCount = triangles ? 3 * (n - 2) : t == 2 ? n : n + 1;
    if (vertexCount > 0xFFFF)
        return false;
    ff.vertexCount = uint16_t(vertexCount);
    ff.triangleCount = uint16_t(triangles ? n - 2 : 0);
    const bool member = s.chainHead != nullptr;
    // A face that may join the pending join is taken as vertex ids and its vertices are made
    // only if it doesn't join; back faces keep the working vertices, so both-sided faces are
    // decoded.
    const bool byIds = member && s.mergeHead && triangles && t != 1;

    const int pattern = f.s16In(kFacePattern);
    const FltTexture* texture = textureOfPattern(pattern);
    uint32_t colour;
    std::memcpy(&colour, s.faceColor, 4);

    // Where each vertex's record is in the palette (kNoVertex: the loop ended before it, or its
    // record kind gives no vertex), and the face's texture from records with coordinates. A face
    // without a texture taken as ids needs nothing of the records before its parameters are
    // known: its offsets are read once, for their ids, below.
    const bool idsAtOnce = byIds && !texture;
    if (!idsAtOnce) {
        x.faceCorners.resize(size_t(n));
        const uint8_t* pal = s.palette;
        const size_t palSize = s.paletteSize;
        const uint8_t* list = r.p + 4; // n offsets lie within the record
        bool textured = false;
        int j = 0;
        for (; j < n; ++j) {
            const uint32_t offset = fltBE32(list + 4 * size_t(j));
            uint16_t op;
            const uint32_t corner = cornerOf(pal, palSize, offset, &op);
            if (corner == kEndOfList)
                break;
            x.faceCorners[size_t(j)] = corner;
            textured |= op == FLT_VERTEX_CNT || op == FLT_VERTEX_CT;
        }
        for (; j < n; ++j)
            x.faceCorners[size_t(j)] = kNoVertex;
        if (textured && texture) {
            ff.textureName = strIntern(texture->base.c_str());
            ff.textureIndex = int16_t(texture->textureIndex);
            s.faceFourComponents = texture->fourComponents;
        }
    }

    if (s.out.size() < size_t(vertexCount))
        s.out.resize(size_t(vertexCount));
    OB_VERTEX* verts = s.out.data();
    const bool keepWork = t == 1;
    if (!byIds) {
        // Each palette vertex is decoded once and stored where the face uses it: a fan's first
        // vertex starts every triangle, vertex j ends triangle j - 2 and is the middle of j - 1.
        if (keepWork)
            s.work.resize(size_t(n));
        for (int j = 0; j < n; ++j) {
            const OB_VERTEX w = cornerVertex(x.faceCorners[size_t(j)], colour);
            if (keepWork)
                s.work[size_t(j)] = w;
            if (!triangles) {
                verts[j] = w;
            } else if (j == 0) {
                for (int i = 0; i < n - 2; ++i)
                    verts[3 * i] = w;
            } else {
                if (j >= 2)
                    verts[3 * (j - 2) + 1] = w;
                if (j <= n - 2)
                    verts[3 * (j - 1) + 2] = w;
            }
        }
    }

    if (texture) {
        if (piIsTextureValid(texture->textureIndex, 0)) {
            piRefTexture(texture->textureIndex);
            const OglTexture* entry = oglGetTexture(texture->textureIndex);
            if (entry && fltIsRoadTexture(entry->name))
                ff.flags3 |= 0x40000;
        }
        if (texture->normalMap)
            ff.flags2 |= OBJECT2_NORMALMAP;
        if (texture->specularMap)
            ff.flags3 |= OBJECT3_SPECULARMAP;
        if (texture->water)
            ff.flags3 |= OBJECT3_WATER;
        if (texture->river)
            ff.flags3 |= OBJECT3_WATERTRACK;
    }

    const uint8_t billboard = f.u8In(kFaceTemplate);
    if ((s.faceFourComponents && (billboard == 1 || billboard == 2 || billboard == 4)) ||
        s.faceColor[3] != 255) {
        ff.flags2 |= OBJECT2_BLENDED;
        ++priority;
    }
    if (ff.surfaceCode != 0)
        ff.flags2 &= ~OBJECT2_BLENDED;
    ff.priority = int16_t(std::min(priority, kTranslucentPriorityCap));

    const bool dds = isDds(ff.textureIndex);
    if (!byIds) {
        if (dds)
            for (int i = 0; i < (t == 3 ? n : vertexCount); ++i)
                verts[i].uv[1] = 1.0f - verts[i].uv[1];
        if (t == 3) {
            // The loop closes on its first vertex (no normal).
            OB_VERTEX& last = verts[n];
            last.pos[0] = verts[0].pos[0], last.pos[1] = verts[0].pos[1], last.pos[2] = verts[0].pos[2];
            last.normal[0] = last.normal[1] = last.normal[2] = 0.0f;
            std::memcpy(last.colour, verts[0].colour, 4);
            last.uv[0] = verts[0].uv[0], last.uv[1] = verts[0].uv[1];
        }
    }
    const size_t indexCount = size_t(ff.triangleCount) * 3;
    if (s.outIndices.size() < indexCount) {
        const size_t from = s.outIndices.size();
        s.outIndices.resize(indexCount);
        for (size_t i = from; i < indexCount; ++i)
            s.outIndices[i] = uint16_t(i);
    }
    if (f.u32In(kFaceFlags) & kFaceHidden)
        ff.flags2 |= OBJECT2_HIDDEN;

    // Material and texture as an entity template resolves them (the vertices' texture
    // coordinates scaled for the texture), and the merge decided, on a stand-in holding only
    // what the preparation and the merge rules read.
    OBJECT& p = s.prepared;
    p.materialIndex = -1;
    p.materialName = ff.materialName;
    p.textureIndex = ff.textureIndex;
    p.textureName = ff.textureName;
    p.vertexCount = ff.vertexCount;
    p.baseVertices = verts;
    p.vertices = nullptr;
    p.flags = ff.flags;
    p.flags2 = ff.flags2;
    p.surfaceCode = ff.surfaceCode;
    FltReaderState::Resolved& known = s.resolved;
    if (known.valid && known.version == s.tablesVersion && known.materialName == p.materialName &&
        known.textureIn == p.textureIndex && known.textureNameIn == p.textureName &&
        known.vertexCount == p.vertexCount) {
        p.materialIndex = known.materialIndex;
        p.textureIndex = known.textureIndex;
        p.textureName = known.textureName;
    } else {
        const int16_t textureIn = p.textureIndex;
        const char* textureNameIn = p.textureName;
        if (!entResolveTemplate(&p)) {
            p.baseVertices = nullptr;
            return false;
        }
        known = {true, p.materialName, textureNameIn, textureIn, p.vertexCount, s.tablesVersion,
                 p.materialIndex, p.textureIndex, p.textureName};
    }
    if (!byIds) {
        entApplyTexCoordScale(&p);
    } else {
        // The face's vertices as ids: the palette vertex under this face's colour, coordinate
        // flip and the scale the texture-coordinate scaling would apply.
        FltScratch::CornerParams cp{colour, dds ? 1u : 0u, 0x3F800000u, 0x3F800000u};
        float us = 1.0f, vs = 1.0f;
        if (entIsTextureValid(p.textureIndex) && piGetTextureCoordScale(p.textureIndex, 0, &us, &vs)) {
            cp.flags |= 2;
            cp.us = std::bit_cast<uint32_t>(us);
            cp.vs = std::bit_cast<uint32_t>(vs);
        }
        if (!(cp == x.cornerParams)) {
            x.cornerParams = cp;
            nextCornerGen();
        }
        x.faceIds.resize(size_t(n));
        uint32_t* ids = x.faceIds.data();
        if (!idsAtOnce) {
            for (int j = 0; j < n; ++j)
                ids[j] = cornerId(x.faceCorners[size_t(j)]);
        } else {
            // The corner pass above and the ids in one: an offset whose id is cached under these
            // parameters was a vertex record of this palette when it was cached.
            const uint8_t* pal = s.palette;
            const size_t palSize = s.paletteSize;
            const uint8_t* list = r.p + 4;
            const FltScratch::Corner* slots = x.corners.data();
            const uint32_t mask = x.cornerMask, gen = x.cornerGen;
            int j = 0;
            for (; j < n; ++j) {
                const uint32_t offset = fltBE32(list + 4 * size_t(j));
                const size_t at = size_t(offset) - FLT_VERTEX_PALETTE_LEN;
                if (offset >= FLT_VERTEX_PALETTE_LEN) {
                    const FltScratch::Corner& c = slots[(at >> 5) & mask];
                    if (c.at == uint32_t(at) && c.gen == gen) {
                        ids[j] = c.id;
                        continue;
                    }
                }
                uint16_t op;
                const uint32_t corner = cornerOf(pal, palSize, offset, &op);
                if (corner == kEndOfList)
                    break;
                ids[j] = cornerId(corner);
            }
            for (; j < n; ++j)
                ids[j] = cornerId(kNoVertex);
        }
    }
    ff.materialIndex = p.materialIndex;
    ff.textureIndex = p.textureIndex;
    ff.textureName = p.textureName;

    // A face that the merge at the end of the object record would join to the first face
    // object joins it now, without an object of its own.
    const bool join = member && s.mergeHead && obIsTriangleMeshNode(&p) && obMergeKeysMatch(s.mergeHead, &p) &&
                      fitsPending(vertexCount, ff.triangleCount);
    p.baseVertices = nullptr;
    if (byIds && (!join || s.chainHead != &s.virtualHead)) {
        // Its vertices are needed: for an object of its own, or for the head's box.
        const uint32_t* ids = x.faceIds.data();
        const OB_VERTEX* table = x.vtable.data();
        for (int i = 0; i < n - 2; ++i) {
            verts[3 * i] = table[ids[0]];
            verts[3 * i + 1] = table[ids[i + 2]];
            verts[3 * i + 2] = table[ids[i + 1]];
        }
    }
    OBJECT* templ = nullptr; // the template, once filled
    auto fillTemplate = [&]() -> OBJECT& {
        if (!templ)
            templ = &ff.fill(verts, ff.triangleCount ? s.outIndices.data() : nullptr);
        return *templ;
    };
    OBJECT* made = nullptr;
    if (join) {
        if (s.chainHead != &s.virtualHead)
            boundsWithMember(s.chainHead, verts, vertexCount);
        if (byIds) {
            const uint32_t* ids = x.faceIds.data();
            uint32_t* to = fltScratch.ids.append(size_t(vertexCount));
            for (int i = 0; i < n - 2; ++i) {
                to[3 * i] = ids[0];
                to[3 * i + 1] = ids[i + 2];
                to[3 * i + 2] = ids[i + 1];
            }
            for (int j = 0; j < n; ++j)
                boxPending(ids[j]);
            commitPending(ff.triangleCount);
        } else {
            appendPending(verts, ff.triangleCount);
        }
        s.current = &s.virtualHead;
    } else {
        made = makeFaceObject(fillTemplate(), verts, s.outIndices.data());
        if (!made)
            return false;
        faceRunFlags(made);
        if (member) {
            obSetName(made, s.chainHead->name);
            s.chainHead = made;
            if (s.mergeHead)
                s.realTail = made;
        } else {
            if (!fltPushObject(made))
                return false;
            s.firstFace = made;
            s.chainHead = made;
            if (!s.comment.empty()) {
                const std::string text = s.comment;
                s.comment.clear();
                fltApplyTags(made, text, true);
                obSetComment(made, text.c_str());
            }
            s.mergeHead = nullptr;
            if (s.mergeWhileReading && s.mode == 1 && obIsMergeableMesh(made) &&
                !(made->flags2 & OBJECT2_SHAREDVERTS))
                startPending(made);
        }
        s.current = made;
    }

    if (t != 1)
        return true;
    // Solid with both sides visible: a back face behind it, wound the other way with negated
    // normals (the texture-coordinate scale of the front face is not applied to it).
    std::vector<OB_VERTEX>& back = s.work2;
    back.resize(size_t(vertexCount));
    for (int i = 0; i < n - 2; ++i) {
        const size_t from[3] = {0, size_t(i + 1), size_t(i + 2)};
        for (int k = 0; k < 3; ++k) {
            OB_VERTEX v = s.work[from[k]];
            for (float& c : v.normal)
                c = -c;
            if (dds)
                v.uv[1] = 1.0f - v.uv[1];
            back[size_t(3 * i + k)] = v;
        }
    }
    const bool joinBack = s.mergeHead && (made ? obIsMergeableMesh(made) && obSameMergeKey(s.mergeHead, made) : true) &&
                          fitsPending(vertexCount, ff.triangleCount);
    if (joinBack) {
        if (made)
            boundsWithMember(made, made->baseVertices, made->vertexCount);
        appendPending(back.data(), ff.triangleCount);
        return true;
    }
    OBJECT* front = made;
    if (!front) {
        // The front face was merged but its back face no longer fits: the back face is made from
        // the front face as it would have been.
        // (Its vertices are the ones just counted into the pending join, left as they are.)
        front = makeFaceObject(fillTemplate(), verts, s.outIndices.data());
        if (!front)
            return false;
        faceRunFlags(front);
        obSetName(front, s.virtualHead.name);
    }
    OBJECT* dup = obDuplicateObject(front);
    if (!dup)
        return false;
    s.made.push_back(dup);
    dup->flags &= ~OBJECT_ATTACHED;
    dup->chain = nullptr;
    if (made) {
        if (!obAttachChain(s.chainHead, dup))
            return false;
    } else {
        // front stood in for the merged face: it goes, and the back face takes its place.
        const bool linked = (front->flags & OBJECT_ATTACHED) != 0;
        if (linked) {
            for (OBJECT* m = s.realTail; m; m = m->chain)
                if (m->chain == front) {
                    m->chain = front->chain;
                    break;
                }
            front->chain = nullptr;
        }
        obDeleteObject(front);
        dup->flags |= OBJECT_ATTACHED;
        dup->chain = s.realTail->chain;
        s.realTail->chain = dup;
    }
    s.chainHead = dup;
    if (s.mergeHead)
        s.realTail = dup;
    std::memcpy(dup->baseVertices, back.data(), sizeof(OB_VERTEX) * size_t(vertexCount));
    obResetWritableVertices(dup);
    return true;
}
