// Face objects of the OpenFlight reader: the face record, its colour, and the vertex list that
// turns the face into a mesh object chained into the model tree.
#include "world/flt_local.h"

#include "app/pi.h"
#include "core/dbg.h"
#include "core/str.h"
#include "nurl/dms.h"
#include "render/ogl.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace {

std::unordered_set<std::string>* g_roads;

// Face record fields.
constexpr size_t kFaceDrawType = 18, kFaceColorName = 20, kFaceTemplate = 25, kFacePattern = 28,
                 kFaceMaterial = 30, kFaceSurface = 32, kFaceFeature = 34, kFaceTransparency = 40,
                 kFaceFlags = 44, kFacePrimaryColor = 68;
constexpr uint32_t kFaceHidden = 0x4000000;
constexpr int kTranslucentPriorityCap = 16;

const FltTexture* textureOfPattern(int pattern)
{
    for (const FltTexture& t : fltState.textures)
        if (t.pattern == pattern)
            return &t;
    return nullptr;
}

// Makes the filled object a face object: resolves its material and texture, checks the
// renderer's vertex limit, scales its texture coordinates and hangs it behind the chain head.
bool finishEntity(OBJECT* head, OBJECT* o)
{
    if (!piIsMaterialValid(o->materialIndex) && o->materialName && o->materialName[0]) {
        o->materialIndex = int16_t(piFindMaterial(o->materialName));
        if (!piIsMaterialValid(o->materialIndex)) {
            dbgPrintf("Material not found: %s\n", o->materialName);
            return false;
        }
    }
    if (!piIsTextureValid(o->textureIndex, 0) && o->materialIndex >= 0) {
        o->textureIndex = int16_t(piGetMaterialTexture(o->materialIndex));
        char name[260] = {};
        piGetMaterialTextureName(o->materialIndex, name, sizeof name);
        o->textureName = strIntern(name);
    }
    const int limit = piGetMaxIndexCount();
    if (limit <= 0 || limit < o->vertexCount) {
        dbgPrintf("Entity has too many vertices: %d, max: %d\n", o->vertexCount, limit);
        return false;
    }
    float su = 1, sv = 1;
    if (o->textureIndex >= 0 && piGetTextureCoordScale(o->textureIndex, 0, &su, &sv) && (su != 1 || sv != 1))
        for (int i = 0; i < o->vertexCount; ++i) {
            o->baseVertices[i].uv[0] *= su;
            o->baseVertices[i].uv[1] *= sv;
        }
    obResetWritableVertices(o);
    if (head && head->comment)
        obSetComment(o, head->comment);
    return !head || obAttachChain(head, o);
}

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
    const int material = s.face.s16(kFaceMaterial);
    const FltMaterial* m = material >= 0 ? fltMaterialAt(material) : nullptr;
    uint32_t alpha;
    if (!m)
        alpha = uint32_t(double(65535 - s.face.u16(kFaceTransparency)) / 65535.0 * 255.0);
    else
        alpha = uint32_t(int64_t(m->alpha * 255.0f)) & 0xFF;
    // Table entries hold the palette bytes alpha, blue, green, red from the low byte up.
    const uint32_t red = entry >> 24, green = (entry >> 16) & 0xFF, blue = (entry >> 8) & 0xFF;
    return red | (green << 8) | (blue << 16) | (alpha << 24);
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
    if (s.nextIsRoot) {
        OBJECT* o = fltNewObject();
        if (!o || !finishEntity(s.chainHead, o))
            return false;
        o->flags2 = OBJECT2_POOL;
        obLinkObject(o);
        s.root = o;
        s.nextIsRoot = false;
    }
    const uint32_t c = fltFaceColor(s.revision >= 1510 ? r.s32(kFacePrimaryColor) : int(r.u16(kFaceColorName)));
    std::memcpy(s.faceColor, &c, 4);
    s.faceFourComponents = false;
    return true;
}

bool fltReadVertexList(const FltView& r)
{
    FltReaderState& s = fltState;
    fltInitRoadTextureSet();
    if (r.n <= 4 || !s.face.p)
        return false;
    s.vertexListMarker = s.level;
    const FltView& f = s.face;
    const int n = int((r.n - 4) / 4);
    const int t = f.u8(kFaceDrawType);
    const std::string faceId = f.text(4, 8);
    if (t != 2 && t != 3 && n < 3) {
        dbgPrintf("Degenerate face found in .flt! This face %s is not a polygon", faceId.c_str());
        return false;
    }
    if (n < 2) {
        dbgPrintf("Points are not allowable object types!");
        return false;
    }

    OBJECT* o = fltNewObject();
    if (!o)
        return false;
    uint32_t flags = OBJECT_FACE_BIT4 | OBJECT_USEMATRIX;
    if (!(s.objectFlags & 0x80000000u))
        flags |= OBJECT_VISIBLE;
    if (s.objectFlags & 0x10000000u)
        flags |= OBJECT_FLT_FLAG;
    if (s.lodMarker >= 0) {
        flags |= OBJECT_IN_LOD;
        o->lodOutSq = s.lodOut;
        o->lodInSq = s.lodIn;
        std::memcpy(o->lodCentre, s.lodCentre, sizeof s.lodCentre);
    }
    flags |= t == 2 ? 0x4000046u : t == 3 ? 0x4000086u : 0x126u;
    if (s.mode & 2)
        flags |= OBJECT_FACE_MODE2;
    o->flags = flags;

    const int materialIndex = f.s16(kFaceMaterial);
    const FltMaterial* material = materialIndex >= 0 ? fltMaterialAt(materialIndex) : nullptr;
    o->materialName = strIntern("");
    if (material) {
        o->materialName = strIntern(material->name);
        if (!material->name[0])
            dbgPrintf("Material has no name!");
    }
    o->materialIndex = -1;
    o->textureIndex = -1;
    o->textureName = strIntern("");
    o->featureId = f.s16(kFaceFeature);
    o->surfaceCode = f.s16(kFaceSurface);
    int priority = s.subface + s.objectPriority;

    const char* levelName = s.levelNames[std::clamp(s.level, 0, FLT_MAX_LEVELS - 1)];
    obSetName(o, levelName);
    if (std::strncmp(levelName, "airwarn", 7) == 0)
        o->flags2 |= OBJECT2_ANIMATED;

    const bool triangles = t != 2 && t != 3;
    const int vertexCount = triangles ? 3 * (n - 2) : t == 2 ? n : n + 1;
    o->vertexCount = uint16_t(vertexCount);
    o->triangleCount = uint16_t(triangles ? n - 2 : 0);
    if (!obAllocBaseVertices(o) || (o->triangleCount && !obAllocIndices(o)))
        return false;
    std::vector<OB_VERTEX> work(size_t(std::max(n, vertexCount)), OB_VERTEX{});

    const int pattern = f.s16(kFacePattern);
    const FltTexture* texture = textureOfPattern(pattern);
    uint8_t colour[4];
    std::memcpy(colour, s.faceColor, 4);
    const std::vector<uint8_t>& pal = s.vertexPalette;
    for (int i = 0; i < n; ++i) {
        const uint32_t offset = r.u32(4 + 4 * size_t(i));
        // Offsets count from the palette record's start; its 8-byte header isn't in the copy.
        if (offset < FLT_VERTEX_PALETTE_LEN)
            break;
        const size_t at = offset - FLT_VERTEX_PALETTE_LEN;
        if (at >= pal.size() || pal.size() - at < 4)
            break;
        const FltView v{pal.data() + at, pal.size() - at};
        const uint16_t op = v.u16(0);
        const size_t need = fltVertexRecordSize(op);
        if (need == 0) {
            continue;
        }
        if (!v.has(0, need))
            break;
        OB_VERTEX& w = work[size_t(i)];
        w.pos[0] = s.scale * float(v.f64(8));
        w.pos[1] = s.scale * float(v.f64(16));
        w.pos[2] = -s.scale * float(v.f64(24));
        if (op == FLT_VERTEX_CN || op == FLT_VERTEX_CNT) {
            w.normal[0] = v.f32(32);
            w.normal[1] = v.f32(36);
            w.normal[2] = -v.f32(40);
        }
        if (op == FLT_VERTEX_CNT || op == FLT_VERTEX_CT) {
            const size_t uv = op == FLT_VERTEX_CNT ? 44 : 32;
            w.uv[0] = v.f32(uv);
            w.uv[1] = v.f32(uv + 4);
            if (texture) {
                o->textureName = strIntern(texture->base.c_str());
                o->textureIndex = int16_t(texture->textureIndex);
                s.faceFourComponents = texture->fourComponents;
            }
        }
        std::memcpy(w.colour, colour, 4);
    }

    if (texture) {
        if (piIsTextureValid(texture->textureIndex, 0)) {
            piRefTexture(texture->textureIndex);
            const OglTexture* entry = oglGetTexture(texture->textureIndex);
            if (entry && fltIsRoadTexture(entry->name))
                o->flags3 |= 0x40000;
        }
        if (texture->normalMap)
            o->flags2 |= OBJECT2_NORMALMAP;
        if (texture->specularMap)
            o->flags3 |= OBJECT3_SPECULARMAP;
        if (texture->water)
            o->flags3 |= OBJECT3_WATER;
        if (texture->river)
            o->flags3 |= OBJECT3_WATERTRACK;
    }

    const uint8_t billboard = f.u8(kFaceTemplate);
    if ((s.faceFourComponents && (billboard == 1 || billboard == 2 || billboard == 4)) || colour[3] != 255) {
        o->flags2 |= OBJECT2_BLENDED;
        ++priority;
    }
    if (o->surfaceCode != 0)
        o->flags2 &= ~OBJECT2_BLENDED;
    o->priority = int16_t(std::min(priority, kTranslucentPriorityCap));

    OB_VERTEX* out = o->baseVertices;
    if (triangles) {
        for (int i = 0; i < n - 2; ++i) {
            out[3 * i] = work[0];
            out[3 * i + 1] = work[size_t(i + 2)];
            out[3 * i + 2] = work[size_t(i + 1)];
        }
    } else {
        for (int i = 0; i < n; ++i)
            out[i] = work[size_t(i)];
    }
    const bool dds = isDds(o->textureIndex);
    if (dds)
        for (int i = 0; i < vertexCount; ++i)
            out[i].uv[1] = 1.0f - out[i].uv[1];
    if (t == 3) {
        OB_VERTEX& last = out[n];
        std::memcpy(last.pos, out[0].pos, sizeof last.pos);
        std::memcpy(last.colour, out[0].colour, 4);
        std::memcpy(last.uv, out[0].uv, sizeof last.uv);
    }
    for (int i = 0; i < 3 * o->triangleCount; ++i)
        o->indices[i] = uint16_t(i);
    if (f.u32(kFaceFlags) & kFaceHidden)
        o->flags2 |= OBJECT2_HIDDEN;

    obComputeBounds(o);
    if (!finishEntity(s.chainHead, o))
        return false;
    if (s.treeGroupOpen)
        o->flags2 |= OBJECT2_TREES;
    if (s.grassMode) {
        o->flags2 |= OBJECT2_FLAGGED;
        o->priority = s.grassValue;
    }

    if (s.chainHead) {
        obSetName(o, s.chainHead->name);
        s.chainHead = o;
    } else {
        if (!fltPushObject(o))
            return false;
        s.firstFace = o;
        s.chainHead = o;
        if (!s.comment.empty()) {
            const std::string text = s.comment;
            s.comment.clear();
            fltApplyTags(o, text, true);
            obSetComment(o, text.c_str());
        }
    }
    s.current = o;

    if (t == 1) {
        OBJECT* back = obDuplicateObject(o);
        if (!back)
            return false;
        fltState.made.push_back(back);
        back->flags &= ~OBJECT_ATTACHED;
        back->chain = nullptr;
        if (!obAttachChain(s.chainHead, back))
            return false;
        s.chainHead = back;
        for (int i = 0; i < n - 2; ++i) {
            const size_t from[3] = {0, size_t(i + 1), size_t(i + 2)};
            for (int k = 0; k < 3; ++k) {
                OB_VERTEX v = work[from[k]];
                for (float& c : v.normal)
                    c = -c;
                if (dds)
                    v.uv[1] = 1.0f - v.uv[1];
                back->baseVertices[3 * i + k] = v;
            }
        }
        obResetWritableVertices(back);
    }
    return true;
}
