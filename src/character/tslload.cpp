// Model layer records, pools, the file cache, mesh binding, texture making and model loading.
#include "app/gmlp.h"
#include "app/pi.h"
#include "character/tsl_local.h"
#include "core/str.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "ml/tslphysics.h"
#include "render/ldpix.h"
#include "render/loadtexture.h"
#include "render/oglmaterial.h"
#include "render/oglobject.h"
#include "skeletal/tsn.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace {

// Blocks handed to the runtime: the allocation's start sits in the 8 bytes before the result.
constexpr uint64_t kAllocatePad = 1032;

// Remembers that the allocator pair was handed over, which makes installAllocator cheap and
// harmless to repeat.
bool g_allocatorInstalled = false;

// tslInit, tslScratchBuffer and getFileInfo each call this, so whichever runs first sets the pair
// before the runtime allocates through them. Swapping allocators later would hand tslRuntimeFree
// blocks that lack the pointer it reads in front of them.
void installAllocator()
{
    if (g_allocatorInstalled)
        return;
    g_allocatorInstalled = true;
    tsnSetAllocator(tslRuntimeAllocate, tslRuntimeFree);
}

// One buffer serves every caller of tslScratchBuffer. It is built at first use, so it does not
// depend on the order in which globals are constructed.
std::vector<uint8_t>& scratch()
{
    static std::vector<uint8_t> buffer;
    return buffer;
}

// Clears a mesh record (private copies freed) without giving it back.
void clearMesh(tslMesh* mesh)
{
    mesh->shared = nullptr;
    mesh->visible = false;
    mesh->ownVertices = false;
    // Swapping with an empty temporary gives the storage back. A plain clear would keep the
    // capacity, and a pooled record would then hold it while it lies unused.
    std::vector<uint8_t>().swap(mesh->ownTangentBuffer);
    std::vector<uint8_t>().swap(mesh->ownVertexBuffer);
}

// Accepts only relative names: null, empty, rooted and colon-carrying paths are refused, and so is
// a climb to a parent folder. getFileInfo asks this before it builds a path under the data folder.
bool unsafePath(const char* path)
{
    if (!path || !*path || path[0] == '/' || path[0] == '\\' || strchr(path, ':'))
        return true;
    // A ".." component between separators of either kind.
    for (const char* p = path; (p = strstr(p, "..")); p += 2) {
        // The two dots count only as a whole component. In "a/../b" a separator stands on both
        // sides and the path is refused, while "a..b" has letters there and passes.
        bool start = p == path || p[-1] == '/' || p[-1] == '\\';
        bool end = p[2] == 0 || p[2] == '/' || p[2] == '\\';
        if (start && end)
            return true;
    }
    return false;
}

// Lower-cased characters of the source file name between its last backslash (or slash) and
// the suffix; false when either is missing or the name does not fit 64 bytes with the suffix.
bool textureBaseName(const char* fileName, const char* suffix, char* base, size_t capacity)
{
    if (!fileName)
        return false;
    // The later of the two separators wins, so a path that mixes them, such as
    // "art\skins/body.tga", still starts at "body".
    const char* slash = strrchr(fileName, '\\');
    if (const char* s = strrchr(fileName, '/'); s && (!slash || s > slash))
        slash = s;
    const char* start = slash ? slash + 1 : fileName;
    // Without a suffix the name ends at its first dot, so "body.v2.tga" gives "body". With the
    // suffix "_normal", "art\Body_normal.tga" also gives "body", which is how a map finds its base
    // texture.
    const char* cut = suffix ? strstr(start, suffix) : strchr(start, '.');
    if (!cut && !suffix)
        cut = start + strlen(start);
    // Only the suffixed form insists on a folder: "body_normal.tga" alone is refused, while a bare
    // "body.tga" asked for without a suffix yields "body".
    if (!cut || (suffix && !slash))
        return false;
    size_t n = size_t(cut - start);
    size_t extra = suffix ? strlen(suffix) : 0;
    // Room for the suffix is reserved because createMapTexture appends it to the finished path.
    // With 64 bytes and "_normal" the base may have at most 56 characters: 56 + 7 + 1 = 64. An
    // empty base is refused here too.
    if (n == 0 || n + extra + 1 > capacity) {
        tslLog("tslCreateTexture: texture name too long, skipped: %.*s", int(n > 200 ? 200 : n), start);
        return false;
    }
    // Only the ASCII letters A to Z are changed, so the result does not depend on the locale.
    for (size_t i = 0; i < n; ++i)
        base[i] = char(start[i] >= 'A' && start[i] <= 'Z' ? start[i] + 32 : start[i]);
    base[n] = 0;
    return true;
}

// A new raw texture of the runtime texture's image 0, level 0; its index or -1.
int makeTexture(const texture* t, const char* name)
{
    // Width x height x 3 in 64 bits: a size the device cannot take is skipped, not wrapped.
    const int limit = oglGetCaps().maxTextureSize > 0 ? oglGetCaps().maxTextureSize : 16384;
    // Both tests are needed. On a device that takes 65536 a side, 40000 x 40000 passes the side
    // limit but needs 4,800,000,000 bytes, which would wrap in the 32-bit byte count used below.
    if (t->Width <= 0 || t->Height <= 0 || t->Width > limit || t->Height > limit ||
        uint64_t(t->Width) * uint64_t(t->Height) * 3u > UINT32_MAX) {
        tslLog("createTexture: texture %s of %d x %d skipped (the device takes up to %d)", name, int(t->Width),
               int(t->Height), limit);
        return -1;
    }
    int index = piCreateRawTexture(-1, 0, t->Width, t->Height, 0, 0, CRT_FLAG_KEEPCOPY);
    if (index < 0)
        return -1;
    // The name is what piFindTextureUpper searches for, so a later model that uses the same file
    // finds this texture instead of making another.
    piSetTextureName(index, name);
    PiSurface surface{};
    if (piLockTextureMemorySurface(index, 0, &surface)) {
        // Rows are packed without padding: a 4 x 2 image has a pitch of 12 and takes 24 bytes. The
        // pixels lie in the shared scratch buffer and must be used up before anything else asks
        // for it.
        uint32_t bytes = uint32_t(t->Width) * uint32_t(t->Height) * 3u;
        uint8_t* pixels = static_cast<uint8_t*>(tslScratchBuffer(bytes));
        if (pixels && tsnCopyTextureImage(t, 0, 0, &tsnPixelBGR8, t->Width, t->Height, t->Width * 3, pixels))
            ldpixCopyBitsToSurface(pixels, t->Width * 3, t->Width, t->Height, &surface, 0xFF00FF);
    }
    // The upload comes after the copy into the memory surface, since it would otherwise send a
    // surface not yet filled.
    piMarkTextureUsed(index, 0);
    piUploadTexture(index, 0);
    return index;
}

// Model textures live in the texture table under this folder and their lower-cased base name.
constexpr char kTexturePrefix[] = "tslData/textures/";
// The sizeof counts the prefix's terminator, so this is 18 + 64 = 82 bytes. A base limited to 64
// bytes together with its suffix therefore fits, including the suffix that createMapTexture
// appends afterwards.
constexpr size_t kTexturePathSize = sizeof kTexturePrefix + 64;
constexpr uint32_t kTexture2D = 0x0DE1;  // GL_TEXTURE_2D, without the GL headers here

// The table name of a base name (lower-cased, as textureBaseName gives it).
void texturePath(const char* base, char* path) { snprintf(path, kTexturePathSize, "%s%s", kTexturePrefix, base); }

// The normal (spec false) or specular map of the base texture the name points at.
void createMapTexture(const texture* t, const char* suffix, bool spec)
{
    char base[64], path[kTexturePathSize];
    if (!t || t->Width <= 0 || t->Height <= 0 || !textureBaseName(t->FromFileName, suffix, base, sizeof base))
        return;
    texturePath(base, path);
    // A map is made only for a base texture already in the table. Without one the map is dropped
    // and no texture is created for it.
    int baseIndex = piFindTextureUpper(path);
    if (!piIsTextureValid(baseIndex, 0))
        return;
    OglTexture* record = piGetTextureRecord(baseIndex);
    if (!record)
        return;
    int32_t& slot = spec ? record->specularMap : record->normalMap;
    // The base already has this map, perhaps from another model that shares the texture, so the
    // map gains a reference and is not made twice.
    if (piIsTextureValid(slot, 0)) {
        piRefTexture(slot);
        return;
    }
    // The map is named after its base: "tslData/textures/body" becomes
    // "tslData/textures/body_normal". fillMapSlot builds its names in the same way.
    strcat(path, suffix);
    slot = makeTexture(t, path);
}

// A table texture of that name, else one loaded from name + ".dds" (or another extension) and
// given the name; -1 when neither exists.
int namedOrLoadedTexture(const char* name)
{
    // The table is asked before the disk, so a texture already there under this name is not loaded
    // again.
    int index = piFindTextureUpper(name);
    if (piIsTextureValid(index, 0))
        return index;
    index = loadTextureAnyExtension(std::string(name) + ".dds", kTexture2D, 0);
    if (index < 0)
        return -1;
    // The loaded texture is entered under the name without its extension, because that is the form
    // the lookup above searches for.
    piSetTextureName(index, name);
    return index;
}

// The game texture a material map's file name stands for; -1 when none can be had.
int resolveTextureFile(const char* fileName)
{
    // Folder and extension of the source file are dropped: "C:\art\Body.tga" is looked for as
    // "tslData/textures/body", wherever the artist kept it.
    char base[64], path[kTexturePathSize];
    if (!fileName || !textureBaseName(fileName, nullptr, base, sizeof base))
        return -1;
    texturePath(base, path);
    return namedOrLoadedTexture(path);
}

// The string value of a material's "File Name" extended member, or null.
const char* extendedFileName(const material* m)
{
    // The type is checked as well as the name, because only a string member holds a character
    // pointer at its address. Any other kind would have its raw bytes read as a pointer.
    tsnMemberLookup found{};
    if (!m->ExtendedDataType || !m->ExtendedData ||
        !tsnFindMemberByName(m->ExtendedDataType, m->ExtendedData, "File Name", &found) || !found.Member ||
        found.Member->Type != StringMember || !found.Address)
        return nullptr;
    const char* value = nullptr;
    // The member stores a pointer to the characters, not the characters themselves. Copying it out
    // makes no assumption about how the address is aligned.
    memcpy(&value, found.Address, sizeof value);
    return value && *value ? value : nullptr;
}

// The texture of one material map: its "File Name" first, then its own texture's file.
int mapTexture(const material* m)
{
    // A material without the extended member passes null here, which resolves to -1 and leads on
    // to the second attempt.
    int index = resolveTextureFile(extendedFileName(m));
    if (!piIsTextureValid(index, 0) && m->Texture)
        index = resolveTextureFile(m->Texture->FromFileName);
    return piIsTextureValid(index, 0) ? index : -1;
}

// A map slot (spec: the specular one) of the diffuse texture left empty: the map found, else
// the file of the diffuse texture's name with the suffix, else -1.
void fillMapSlot(int diffuse, bool spec, int found)
{
    // A slot that already holds a valid texture is left alone, so the first map given to a shared
    // diffuse texture stays.
    const OglTexture* record = piGetTextureRecord(diffuse);
    if (!record || piIsTextureValid(spec ? record->specularMap : record->normalMap, 0))
        return;
    int index = found;
    if (index < 0) {
        // The 8 extra bytes hold the longer suffix, "_normal" with 7 characters, and the
        // terminator.
        char name[OGL_TEXTURE_NAME_SIZE + 8];
        snprintf(name, sizeof name, "%s%s", record->name, spec ? "_spec" : "_normal");
        index = namedOrLoadedTexture(name);  // may grow the table: the record is looked up again
    }
    // When nothing was found, -1 is stored. The slot still counts as empty, and a later material
    // that uses this diffuse texture searches again.
    if (OglTexture* r = piGetTextureRecord(diffuse))
        (spec ? r->specularMap : r->normalMap) = index;
}

// The game texture of a plain model texture: found by its path, or made from its image.
int createTextureOf(const texture* t)
{
    char base[64], path[kTexturePathSize];
    if (!t || !textureBaseName(t->FromFileName, nullptr, base, sizeof base))
        return -1;
    // makeTexture copies only level 0, so the further levels stored in the file are not used; the
    // message records that.
    if (t->ImageCount > 0 && t->Images && t->Images[0].MIPLevelCount > 1)
        tslLog("createTexture: Multiple MIP levels detected for image %s", t->FromFileName);
    texturePath(base, path);
    int index = piFindTextureUpper(path);
    if (piIsTextureValid(index, 0)) {
        tslLog("createTexture: Using existing game texture %s", path);
        // Each model that uses the texture adds its own reference to the one already in the table.
        piRefTexture(index);
        return index;
    }
    // The image is examined only after the lookup failed, so a model texture without usable
    // dimensions can still stand for a game texture that exists.
    if (t->Width <= 0 || t->Height <= 0 || t->ImageCount != 1)
        return -1;
    tslLog("createTexture: Creating game texture %s", path);
    return makeTexture(t, path);
}

void makeFileTexturesOf(const tsnFileRoot* root)
{
    // Maps are set aside during the first pass because the file may list "body_normal" before
    // "body", and createMapTexture drops a map whose base is not in the table yet.
    std::vector<const texture*> normals, specs;
    for (int32_t i = 0; i < root->TextureCount; ++i) {
        const texture* t = root->Textures[i];
        if (!t)
            continue;
        if (t->TextureType != 0) {
            tslLog("What kind of texture is this? It's index %d and looks like %d", int(i), int(t->TextureType));
            continue;
        }
        if (t->ImageCount != 1 || !t->FromFileName)
            continue;
        // "_normal" is tested first, so a name that contains both markers is treated as a normal
        // map.
        if (strstr(t->FromFileName, "_normal"))
            normals.push_back(t);
        else if (strstr(t->FromFileName, "_spec"))
            specs.push_back(t);
        else
            createTextureOf(t);
    }
    // The maps go to their base textures, which are all made by now.
    for (const texture* t : normals)
        tslCreateNormalTexture(t);
    for (const texture* t : specs)
        tslCreateSpecTexture(t);
}

// The game texture of that name, or the model texture of it ("tslData/textures/" + the name
// lower-cased); -1 when neither exists.
int namedTexture(const char* name)
{
    // An empty name comes from a material whose name starts with "*" or that has no name. It ends
    // here and never reaches the table lookup.
    if (!*name)
        return -1;
    int index = piFindTextureUpper(name);
    if (piIsTextureValid(index, 0))
        return index;
    // The caller cuts names to 63 characters, so the longest path takes 17 + 63 + 1 = 81 of the 82
    // bytes.
    char path[kTexturePathSize];
    texturePath(name, path);  // the lookup ignores case
    index = piFindTextureUpper(path);
    return piIsTextureValid(index, 0) ? index : -1;
}

// True when one of the textures found has a normal map.
bool loadMaterialTexturesOf(tslSharedMesh* record, const mesh* m)
{
    // Becomes true once one binding's diffuse texture has a normal map and stays so. The answer is
    // for the whole mesh, not for each material.
    bool normalMap = false;
    for (int32_t i = 0; i < m->MaterialBindingCount; ++i) {
        const material* mat = m->MaterialBindings ? m->MaterialBindings[i].Material : nullptr;
        int tex = -1, legacy = -1, named = -1;
        if (mat) {
            bool hasNormal = false;
            tex = tslFindMaterialTexture(mat, &hasNormal);
            if (mat->Name)
                legacy = piFindMaterial(mat->Name);
            // The game texture named as the material up to its first "*" ("body*decal": "body").
            char cut[64];
            const char* star = mat->Name ? strchr(mat->Name, '*') : nullptr;
            // For "body*decal" the star lies at offset 4, so n is 4 and cut becomes "body".
            // Without a star the whole name is used, shortened to 63 characters if need be.
            const size_t n = mat->Name ? (star ? size_t(star - mat->Name) : strlen(mat->Name)) : 0;
            snprintf(cut, sizeof cut, "%.*s", int(n < sizeof cut ? n : sizeof cut - 1), mat->Name ? mat->Name : "");
            if (tex >= 0) {
                named = namedTexture(cut);
                tslLog("Material (%d) >%s< loading texture >%s<", int(i), mat->Name ? mat->Name : "", cut);
                normalMap |= hasNormal;
            } else {
                tslLog("Material (%d) >%s< has no texture!", int(i), mat->Name ? mat->Name : "");
            }
        }
        // Each binding adds one entry to all three lists, even without a material or texture.
        // Position i thus means binding i in each list, and skipping an entry would shift the
        // textures of the bindings behind it.
        record->textures.push_back(tex);
        record->nameTextures.push_back(named);
        record->materials.push_back(legacy);
    }
    return normalMap;
}

// Offset, kind and width of the vertex member "BoneIndices"; false when the layout has none.
bool boneIndexMember(const tsnMemberDefinition* layout, int32_t* offset, int32_t* kind, int32_t* width)
{
    // The offset is the sum of the sizes of the members in front: after a 12-byte position and a
    // 12-byte normal it is 24. The list has no count and ends at the member of type EndMember.
    int32_t at = 0;
    for (const tsnMemberDefinition* m = layout; m && m->Type != EndMember; ++m) {
        if (m->Name && strcmp(m->Name, "BoneIndices") == 0) {
            *offset = at;
            *kind = m->Type;
            *width = tsnGetMemberArrayCount(m);
            return true;
        }
        at += tsnGetMemberSize(m);
    }
    return false;
}

// True when every bone index of every vertex names one of the binding's bones.
bool boneIndicesFit(const mesh* m, int32_t boneCount)
{
    const tsnMemberDefinition* layout = tsnGetMeshVertexType(m);
    int32_t offset = 0, kind = 0, width = 0;
    // A layout without bone indices has nothing that could point past the bones, so it counts as
    // fitting. The same holds below for a mesh without vertex data.
    if (!layout || !boneIndexMember(layout, &offset, &kind, &width))
        return true;
    int32_t stride = tsnGetTypeSize(layout);
    const uint8_t* v = static_cast<const uint8_t*>(tsnGetMeshVertices(m));
    int32_t count = tsnGetMeshVertexCount(m);
    if (!v || stride <= 0)
        return true;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < width; ++k) {
            const uint8_t* p = v + size_t(i) * size_t(stride) + offset;
            // Zeroed before each read because the two-byte copy fills only half of it. On a
            // little-endian machine the upper half then stays zero and the value is right.
            uint32_t index = 0;
            if (kind == UInt8Member || kind == Int8Member)
                index = p[k];
            else if (kind == UInt16Member || kind == Int16Member)
                memcpy(&index, p + 2 * k, 2);
            else
                memcpy(&index, p + 4 * k, 4);
            // The comparison is unsigned, so a 32-bit -1 reads as 4294967295 and fails instead of
            // slipping through as a small number. With 60 bones, index 59 passes and 60 fails.
            if (index >= uint32_t(boneCount))
                return false;
        }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pools and shared state

// The eight pools are made at program start in this order, each with its first request, and
// destroyed at exit in reverse order; the layer's shutdown drains them before that.
namespace {
TSL_POOL<tslAnimation> g_animationPool(2500, 32, true);
TSL_POOL<tslControlBlend> g_controlBlendPool(300, 32, true);
TSL_POOL<tslAnimationBlend> g_animationBlendPool(1500, 32, true);
TSL_POOL<tslControl> g_controlPool(32, 32, true);
TSL_POOL<tslEvent> g_eventPool(32, 32, true);
TSL_POOL<tslMesh> g_meshPool(2500, 32, false);
TSL_POOL<tslModel> g_modelPool(2000, 32, false);
TSL_POOL<tslQueuedEvent> g_queuedEventPool(32, 32, true);
} // namespace

// The pools are private to this translation unit. These functions return references, so a take in
// one place and a release in another act on the same pool.
TSL_POOL<tslModel>& tslModelPool() { return g_modelPool; }
TSL_POOL<tslMesh>& tslMeshPool() { return g_meshPool; }
TSL_POOL<tslAnimation>& tslAnimationPool() { return g_animationPool; }
TSL_POOL<tslAnimationBlend>& tslAnimationBlendPool() { return g_animationBlendPool; }
TSL_POOL<tslControlBlend>& tslControlBlendPool() { return g_controlBlendPool; }
TSL_POOL<tslControl>& tslControlPool() { return g_controlPool; }
TSL_POOL<tslQueuedEvent>& tslQueuedEventPool() { return g_queuedEventPool; }
TSL_POOL<tslEvent>& tslEventPool() { return g_eventPool; }

// Holds what the layer shares: cached files, mesh bindings, animation events, skinning scratch,
// the local pose and the material. It is built at the first call, so code that runs during program
// start may use it.
tslState& tslGetState()
{
    static tslState state;
    return state;
}

tslPoolCounts tslGetPoolCounts()
{
    // The values are matched to the fields of tslPoolCounts by position alone, so a change of
    // order there must be repeated here.
    return {int(tslModelPool().inUse()),         int(tslMeshPool().inUse()),
            int(tslAnimationPool().inUse()),     int(tslAnimationBlendPool().inUse()),
            int(tslControlBlendPool().inUse()),  int(tslControlPool().inUse()),
            int(tslQueuedEventPool().inUse()),   int(tslEventPool().inUse())};
}

void tslLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    dbgMessageV(DBG_FPS, 2, format, args);
    va_end(args);
}

uint32_t tslClockMs() { return gmlpFrameTime; }

// ---------------------------------------------------------------------------------------------
// Runtime callbacks

void tslLogCallback(int32_t type, int32_t origin, const char* sourceFile, int32_t sourceLine, const char* message,
                    void*)
{
    tslLog("TESSEL: %d, %d, %s line %d: \"%s\"", type, origin, sourceFile ? sourceFile : "", sourceLine,
           sourceLine == 0 || !message ? "" : message);
}

// Gives zeroed memory at any alignment. It allocates more than asked, moves up to an aligned
// address and keeps the pointer from calloc just below it, where tslRuntimeFree finds it. Zero
// sizes, extreme requests and a full heap give null.
void* tslRuntimeAllocate(const char*, int32_t, uint64_t alignment, uint64_t size, tsnAllocationIntent)
{
    if (size == 0)
        return nullptr;
    if (alignment == 0)
        alignment = 1;
    // These bounds keep size + alignment + kAllocatePad from wrapping: at most 2^63 + 2^62 + 1032,
    // which is below 2^64. A wrapped sum would allocate far too little.
    if (size > UINT64_MAX / 2 || alignment > UINT64_MAX / 4)
        return nullptr;
    uint8_t* start = static_cast<uint8_t*>(calloc(1, size + alignment + kAllocatePad));
    if (!start)
        return nullptr;
    // The 8 bytes are added before rounding up, so the slot never lies below the allocation's
    // start. With start 4096 and alignment 16, 4104 rounds up to 4112 and the slot is at 4104.
    // Rounding by division also works for alignments that are not powers of two.
    uintptr_t at = reinterpret_cast<uintptr_t>(start) + 8;
    at = (at + alignment - 1) / alignment * alignment;
    // An odd alignment leaves the slot unaligned for a pointer: copied, never stored through.
    memcpy(reinterpret_cast<void*>(at - 8), &start, sizeof start);
    return reinterpret_cast<void*>(at);
}

// Takes only blocks from tslRuntimeAllocate. For any other pointer the 8 bytes in front are not an
// allocation start, and free would be called on whatever they contain.
void tslRuntimeFree(const char*, int32_t, void* block)
{
    if (!block)
        return;
    void* start;
    memcpy(&start, static_cast<uint8_t*>(block) - 8, sizeof start);
    free(start);
}

// The buffer grows and never shrinks, and growing may move it. A pointer from an earlier call is
// therefore valid only until someone asks for more, and its contents are shared with all other
// users.
void* tslScratchBuffer(uint32_t bytes)
{
    installAllocator();
    std::vector<uint8_t>& buffer = scratch();
    // Sizes are rounded up to whole kilobytes, so 3000 becomes 3072 and small increases need no
    // new allocation. The sum is done in size_t because bytes near the 32-bit limit would wrap.
    if (buffer.size() < bytes)
        buffer.resize((size_t(bytes) + 1023) / 1024 * 1024);
    return buffer.empty() ? nullptr : buffer.data();
}

uint32_t tslScratchBufferSize() { return uint32_t(scratch().size()); }

// ---------------------------------------------------------------------------------------------
// Start and stop

void tslInit()
{
    installAllocator();
    LogCallback callback{tslLogCallback, nullptr};
    tsnSetLogCallback(&callback);
    tslState& s = tslGetState();
    // Freed first so that a second tslInit without a tslKill between them does not leak the block.
    if (s.skinScratch)
        tslRuntimeFree(__FILE__, __LINE__, s.skinScratch);
    s.skinScratch = nullptr;
    s.skinScratchBytes = 0;
    // Made for kTslMaxBones, the most bones tslLoadModel accepts, so one pose can serve every
    // model. A repeated start keeps the existing one.
    if (!s.localPose)
        s.localPose = tsnNewLocalPose(kTslMaxBones);
    s.material = RefPtr<oglMaterial>(new oglMaterial);
}

void tslKill()
{
    tslState& s = tslGetState();
    // Each list was allocated on its own while its events belong to the pool, so the events go
    // back first and the list is deleted after them.
    for (auto& [anim, list] : s.events) {
        for (tslEvent* e : *list)
            tslEventPool().release(e);
        delete list;
    }
    s.events.clear();
    // Only the name lookup is emptied. The files themselves stay in memory, and a later load of
    // the same name reads the file again.
    s.files.clear();
    // tslFreeSharedMesh empties a record without deleting it, hence the separate delete. Mesh
    // records still in use point at these until the drains below, so nothing may be drawn in
    // between.
    for (auto& [key, record] : s.bindings) {
        tslFreeSharedMesh(record);
        delete record;
    }
    s.bindings.clear();
    if (s.skinScratch)
        tslRuntimeFree(__FILE__, __LINE__, s.skinScratch);
    s.skinScratch = nullptr;
    s.skinScratchBytes = 0;
    tsnFreeLocalPose(s.localPose);
    s.localPose = nullptr;
    tslPhysicsKillAll();
    // Records still held lose what they hold before their blocks go.
    tslModelPool().drain();
    // The mesh pool follows the model pool because releasing a model hands its meshes back to this
    // one.
    tslMeshPool().drain();
    tslAnimationBlendPool().drain();
    tslControlBlendPool().drain();
    tslAnimationPool().drain();
    tslControlPool().drain();
    tslQueuedEventPool().drain();
    tslEventPool().drain();
}

// ---------------------------------------------------------------------------------------------
// Files

tsnFileRoot* getFileInfo(const char* name, int useCache, tsnFile** file, int quiet)
{
    installAllocator();
    // tslLoadFile calls back with useCache 0 on a miss, so the two functions do not call each
    // other endlessly.
    if (useCache)
        return tslLoadFile(name, file);
    if (unsafePath(name)) {
        if (!quiet)
            tslLog("getFileInfo: refused path %s", name ? name : "(null)");
        return nullptr;
    }
    // At most 254 characters: a longer join is refused, never cut into another file's name.
    char path[255];
    // The folder and extension take 12 characters, which leaves 242 for the name. snprintf returns
    // the length it wanted to write, so a result of 255 or more means the path was cut.
    const int joined = snprintf(path, sizeof path, "tslData\\%s.tsl", name);
    if (joined < 0 || joined >= int(sizeof path)) {
        tslLog("getFileInfo:  Path too long for %.40s...", name);
        return nullptr;
    }
    int64_t size = fsFileSize(path);
    if (size < 0) {
        if (!quiet)
            tslLog("getFileInfo:  Failed to size file %s (probably file not found)!", path);
        return nullptr;
    }
    int64_t handle = fsOpen(path, quiet != 0);
    if (handle < 0) {
        if (!quiet)
            tslLog("getFileInfo:  Failed to open %s!", path);
        return nullptr;
    }
    // The runtime's reader takes a 32-bit size, so a larger file is refused before its size is
    // narrowed. The handle is already open and has to be closed on this way out.
    if (size > INT32_MAX) {
        tslLog("getFileInfo:  Failed to allocate read buffer for %s", path);
        fsClose(handle);
        return nullptr;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    // An empty file is not read at all. It passes the size comparison with 0 == 0 and is then
    // refused below because no root comes of it.
    int64_t got = size > 0 ? fsRead(handle, data.data(), uint64_t(size)) : 0;
    fsClose(handle);
    if (got != size) {
        tslLog("getFileInfo:  Bytes read != bytes in file (%d != %d) in file %s", int(got), int(size), path);
        return nullptr;
    }
    tsnFile* loaded = size > 0 ? tsnReadFileFromMemory(int32_t(size), data.data()) : nullptr;
    tsnFileRoot* root = loaded ? tsnGetFileRoot(loaded) : nullptr;
    if (!root) {
        tslLog("getFileInfo:  Failed to get model data out of %s!", path);
        tsnFreeFile(loaded);
        return nullptr;
    }
    // Textures are made as soon as the file is read, because tslLoadModel gives back sections of
    // the file after binding its meshes.
    tslCreateFileTextures(root, name);
    // A file stays loaded for the program's life: models, animations and bindings point into it.
    static auto* loadedFiles = new std::vector<tsnFile*>;
    // The list is allocated once and never deleted, so no destructor at exit can take files away
    // from code that still points into them.
    loadedFiles->push_back(loaded);
    if (file)
        *file = loaded;
    return root;
}

tsnFileRoot* tslLoadFile(const char* path, tsnFile** file)
{
    std::map<std::string, tsnFileRoot*>& files = tslGetState().files;
    std::string key = path ? path : "";
    auto it = files.find(key);
    // A hit leaves *file as it was. tslLoadModel starts with null there and so can tell a cached
    // file from one it has just read.
    if (it != files.end())
        return it->second;
    tsnFileRoot* root = getFileInfo(path, 0, file, 0);
    // A failure is stored as well: a missing file is tried and logged once, then answered with
    // null until tslKill clears the map. The key is the exact text, so another spelling of the
    // same path is a separate entry.
    files.emplace(key, root);
    return root;
}

// ---------------------------------------------------------------------------------------------
// Textures

void tslCreateFileTextures(const tsnFileRoot* root, const char*)
{
    if (root && root->TextureCount > 0)
        makeFileTexturesOf(root);
}

bool tslLoadMaterialTextures(tslSharedMesh* record, bool tangentSpace)
{
    if (!record || !record->runtime)
        return false;
    const mesh* m = static_cast<const mesh*>(record->runtime);
    // The texture lists are filled before the flag is looked at, because ordinary drawing needs
    // them too.
    const bool normalMap = loadMaterialTexturesOf(record, m);
    if (!tangentSpace || !normalMap)
        return normalMap;
    // Normal mapping draws from the tangent layout. A rigid mesh gets a static copy of its
    // vertices in it; a mesh skinned in the plain layout would draw that copy in its rest pose
    // (and be deformed into a buffer of the other layout), so it keeps the ordinary path.
    if (record->tangentVertices.empty() && !record->rigid) {
        tslLog("Material textures: mesh \"%s\" is skinned without tangents; it is drawn without its normal map",
               m->Name ? m->Name : "");
        return false;
    }
    if (record->tangentVertices.empty() && record->vertexCount > 0 && tsnGetMeshVertexType(m)) {
        record->tangentVertices.assign(size_t(record->vertexCount) * kTslFpsVertexSize, 0);
        tsnCopyMeshVertices(m, tsnLayoutPosNormTanUV, record->tangentVertices.data());
        // vertices points into the vector's storage, so tangentVertices must not be resized while
        // the record is in use.
        record->vertices = record->tangentVertices.data();
    }
    oglSetupFpsNormalMesh(record);
    // The mesh counts as normal mapped only if the setup gave it a draw routine. That is why this
    // result can be false although a normal map was found.
    return record->drawRoutine != nullptr;
}

int tslFindMaterialTexture(const material* m, bool* normalFound)
{
    if (normalFound)
        *normalFound = false;
    if (!m)
        return -1;
    int diffuse = -1, normal = -1, spec = -1;
    // Sorts by the name of the game texture found, not by the order or usage of the material's
    // maps. The maps "body_spec", "body" and "body_normal" thus reach the right slots in any
    // order.
    auto place = [&](int index) {
        if (index < 0)
            return;
        const OglTexture* r = piGetTextureRecord(index);
        const char* name = r ? r->name : "";
        // A name whose map slot is taken falls through to the next slot.
        if (strstr(name, "_spec") && spec < 0)
            spec = index;
        else if (strstr(name, "_normal") && normal < 0)
            normal = index;
        else if (diffuse < 0)
            diffuse = index;
    };
    for (int32_t i = 0; m->Maps && i < m->MapCount; ++i)
        if (const material* map = m->Maps[i].Map)
            place(mapTexture(map));
    // A material without maps carries its texture itself.
    if (m->MapCount <= 0 || !m->Maps)
        place(mapTexture(m));
    // Normal and specular maps hang on the diffuse texture's record, so without a diffuse texture
    // there is nowhere to keep them and they are ignored.
    if (diffuse < 0)
        return -1;
    fillMapSlot(diffuse, true, spec);
    fillMapSlot(diffuse, false, normal);
    // Looked up only now because fillMapSlot can load textures and so move the table's records. It
    // also tells whether a normal map was found, loaded by name or there from before.
    const OglTexture* record = piGetTextureRecord(diffuse);
    if (normalFound && record && piIsTextureValid(record->normalMap, 0))
        *normalFound = true;
    return diffuse;
}

// Frees what the record holds but not the record, which its owner deletes. The raw pointers are
// cleared as well, since they point into the vectors emptied here.
void tslFreeSharedMesh(tslSharedMesh* record)
{
    if (!record)
        return;
    tsnFreeMeshBinding(record->binding);
    tsnFreeMeshDeformer(record->deformer);
    record->binding = nullptr;
    record->deformer = nullptr;
    record->textures.clear();
    record->nameTextures.clear();
    record->materials.clear();
    record->indexCopy.clear();
    record->source32.clear();
    record->tangentVertices.clear();
    record->indices = nullptr;
    record->vertices = nullptr;
    oglFreeStaticVertices(&record->deviceVertices);
}

void tslCreateNormalTexture(const texture* t) { createMapTexture(t, "_normal", false); }

void tslCreateSpecTexture(const texture* t) { createMapTexture(t, "_spec", true); }

// ---------------------------------------------------------------------------------------------
// Mesh bindings

tslSharedMesh* tslFindMeshBinding(const mesh* m, const skeleton* s)
{
    // The key is the pair because a binding ties a mesh to the bones of one skeleton. The same
    // mesh driven by two skeletons has two records.
    std::map<std::pair<const mesh*, const skeleton*>, tslSharedMesh*>& bindings = tslGetState().bindings;
    auto it = bindings.find({m, s});
    return it == bindings.end() ? nullptr : it->second;
}

// Builds the shared drawing record for a mesh under the skeleton that drives it; a second call for
// the same pair does nothing. The own skeleton is the one the mesh was modelled on, and driving
// may be a parent's.
void tslBindMeshDeformer(const mesh* m, const skeleton* own, const skeleton* driving, int textureFlag)
{
    if (!m || tslFindMeshBinding(m, driving))
        return;
    tslSharedMesh* record = new tslSharedMesh;
    record->runtime = m;
    record->binding = tsnNewMeshBinding(m, own, driving);
    record->rigid = tsnMeshIsRigid(m);
    int32_t v = tsnGetMeshVertexCount(m);
    record->vertexCount = v;
    const char* meshName = m->Name ? m->Name : "";
    if (v > kTslMaxMeshVertices) {
        // Its 16-bit indices would wrap onto the first vertices: the mesh is kept out of drawing.
        tslLog("tslBindMeshDeformer: mesh \"%s\" has %d vertices, more than %d; it won't be drawn", meshName, v,
               kTslMaxMeshVertices);
        // The record is stored all the same. Lookups find it, tslLoadModel hides the mesh, and the
        // next load does not go through the same refusal again.
        record->oversized = true;
        tslGetState().bindings[{m, driving}] = record;
        return;
    }
    int32_t indexCount = tsnGetMeshIndexCount(m);
    if (indexCount > 0) {
        // Indices are copied as 2 bytes each, whatever width the file uses. This is the reason for
        // the vertex limit checked above.
        record->indexCopy.resize(size_t(indexCount));
        tsnCopyMeshIndices(m, 2, record->indexCopy.data());
        record->indices = record->indexCopy.data();
    }
    const tsnMemberDefinition* layout = tsnGetMeshVertexType(m);
    if (v > 0 && layout) {
        record->source32.resize(size_t(v) * kTslVertexSize);
        tsnCopyMeshVertices(m, tsnLayoutPosNormUV, record->source32.data());
    }
    // A rigid mesh moves as a whole and needs no deformer. For the others a bone index past the
    // binding's bones would make the skinning read beyond its matrices, so such a mesh goes
    // without one.
    if (!record->rigid && layout && v > 0) {
        if (!boneIndicesFit(m, tsnGetMeshBindingBoneCount(record->binding))) {
            tslLog("tslBindMeshDeformer: mesh \"%s\" has bone indices past its %d bones; it won't be skinned",
                   meshName, tsnGetMeshBindingBoneCount(record->binding));
        } else {
            // The tangent layout is tried first and the plain one only if no such deformer exists.
            // Filled tangentVertices are the mark by which tslLoadMaterialTextures recognises a
            // mesh skinned with tangents.
            record->deformer = tsnNewMeshDeformer(layout, tsnLayoutPosNormTanUV, TSN_DEFORM_POSITION_NORMAL_TANGENT,
                                                  TSN_TAIL_EXACT);
            if (record->deformer) {
                record->tangentVertices.resize(size_t(v) * kTslFpsVertexSize);
                tsnCopyMeshVertices(m, tsnLayoutPosNormTanUV, record->tangentVertices.data());
                record->vertices = record->tangentVertices.data();
            } else {
                record->deformer =
                    tsnNewMeshDeformer(layout, tsnLayoutPosNormUV, TSN_DEFORM_POSITION_NORMAL, TSN_TAIL_EXACT);
            }
            if (!record->deformer)
                tslLog("Tessel didn't find a matching deformer for the vertex format used by mesh \"%s\".  This mesh "
                       "won't be rendered properly.",
                       meshName);
        }
    }
    // Has to follow the choice of deformer, because it decides about normal mapping from the rigid
    // flag and from whether tangentVertices was filled.
    tslLoadMaterialTextures(record, textureFlag != 0);
    tslGetState().bindings[{m, driving}] = record;
}

// ---------------------------------------------------------------------------------------------
// Models

int tslSplitModelPath(const char* path, char* out, int index)
{
    // The caller must provide 256 bytes. A longer path is cut to 255 characters.
    snprintf(out, 256, "%s", path ? path : "");
    char* at = strchr(out, '@');
    if (!at)
        return index;
    *at = 0;
    // An explicit index wins over the one in the path, but the "@" part is removed either way.
    // "props/crate@2" gives "props/crate" and 2 for index -1, and 0 for index 0.
    if (index >= 0)
        return index;
    const char* p = at + 1;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    long long n = 0;
    // Digits are taken in only while n has at most 8 of them, so the largest result is 999,999,999
    // and fits an int. Further digits are skipped, and an "@" without digits gives 0.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (n < 100000000)
            n = n * 10 + (*p - '0');
    return int(negative ? -n : n);
}

namespace {
// Counts loads whose file gave no root, including repeated requests answered by a remembered
// failure. A file without models or a wrong index is logged but not counted.
int g_failedModels = 0;
} // namespace

int tslFailedModelLoads() { return g_failedModels; }

// Reads or finds the file, binds its meshes if this call did the reading, then builds an instance
// in a pooled record. With instantiate 0 it stops before that and returns null, which serves to
// load ahead, so null alone does not mean failure.
tslModel* tslLoadModel(const char* path, tslModel* parent, uint32_t* boneCount, int instantiate, int index,
                       int textureFlag)
{
    // Shared by all calls, so the function cannot run on two threads at once. The text is needed
    // only until tslLoadFile returns.
    static char work[256];
    index = tslSplitModelPath(path, work, index);
    tsnFile* file = nullptr;
    tsnFileRoot* root = tslLoadFile(work, &file);
    // A damaged or missing model file is the data's fault: logged, and the caller goes on without it.
    if (!root) {
        tslLog("tslLoadModel: failed to load model %s", path ? path : "");
        ++g_failedModels;
        return nullptr;
    }
    if (root->ModelCount <= 0) {
        tslLog("tslLoadModel: Model file %s doesn't contain any models .. it has %d", path, root->ModelCount);
        return nullptr;
    }
    if (index < 0)
        index = 0;
    if (index >= root->ModelCount) {
        tslLog("tslLoadModel: Model file %s doesn't contain a model at index %d .. it has %d models", path, index,
               root->ModelCount);
        return nullptr;
    }
    const model* source = root->Models[index];
    if (!source)
        return nullptr;
    // Written before the instantiate check, so a call that only loads ahead still learns the bone
    // count.
    if (boneCount)
        *boneCount = source->Skeleton ? uint32_t(source->Skeleton->BoneCount) : 0;
    // Set only when this call read the file. All models in it are bound now, not just the chosen
    // one, because a later call finds the file cached and skips this block.
    if (file) {
        for (int32_t i = 0; i < root->ModelCount; ++i) {
            const model* mdl = root->Models[i];
            if (!mdl)
                continue;
            // Under a parent the meshes follow the parent's skeleton, so that one goes into the
            // binding's key. The lookup further down must use the same skeleton to find the
            // record.
            const skeleton* target = parent ? parent->skeleton : mdl->Skeleton;
            for (int32_t k = 0; k < mdl->MeshBindingCount; ++k)
                tslBindMeshDeformer(mdl->MeshBindings[k].Mesh, mdl->Skeleton, target, textureFlag);
        }
        if (root->TextureCount > 0)
            tsnFreeFileSection(file, 5);
        tsnFreeFileSection(file, 6);
    }
    if (!instantiate)
        return nullptr;
    tslModel* model = tslModelPool().take();
    if (!model) {
        tslLog("tslLoadModel: Failed to allocate memory for model %s", path);
        piAbort("tslLoadModel", 0, "tslLoadModel: Failed to allocate memory for model");
    }
    // Brings the record to its empty state before any field is set, while its lists keep their
    // storage.
    tslModelRelease(model);
    model->path = strIntern(path ? path : "");
    model->source = source;
    int32_t bones = source->Skeleton ? source->Skeleton->BoneCount : 0;
    // tslInit makes the shared local pose for kTslMaxBones bones, so a larger skeleton would not
    // fit in it and the program stops.
    if (bones > kTslMaxBones) {
        tslLog("tslLoadModel: Bone count too high (%d > %d) for %s", bones, kTslMaxBones, path);
        piAbort("tslLoadModel", 0, "tslLoadModel: Bonecount too high");
    }
    model->instance = tsnInstantiateModel(source);
    model->worldPose = tsnNewWorldPose(bones);
    model->skeleton = model->instance ? tsnGetInstanceSkeleton(model->instance) : nullptr;
    model->boneCount = model->skeleton ? uint32_t(model->skeleton->BoneCount) : 0;
    model->visible = 1;
    tslLog("Tessel:  Instance for %s is %p", path, static_cast<void*>(model->instance));
    const skeleton* lookup = model->skeleton;
    if (parent) {
        model->hasSkeletonParent = 1;
        model->skeletonParent = parent;
        lookup = parent->skeleton;
    }
    for (int32_t k = 0; k < source->MeshBindingCount; ++k) {
        tslMesh* mesh = tslMeshPool().take();
        // If the mesh pool has nothing to give, that mesh is left out and the rest of the model
        // still loads.
        if (!mesh)
            continue;
        clearMesh(mesh);
        model->meshes.push_back(mesh);
        const struct mesh* m = source->MeshBindings[k].Mesh;
        mesh->shared = tslFindMeshBinding(m, lookup);
        // A file read before without this parent: bind the pair now rather than leave the mesh unseen.
        if (!mesh->shared && m && lookup) {
            tslBindMeshDeformer(m, source->Skeleton, lookup, textureFlag);
            mesh->shared = tslFindMeshBinding(m, lookup);
        }
        // A mesh shows only if it has a shared record that may be drawn. The oversized ones have a
        // record without vertices or indices.
        mesh->visible = mesh->shared && !mesh->shared->oversized ? 1 : 0;
    }
    model->attachedTo = nullptr;
    model->attachBone = model->attachTargetBone = 0;
    return model;
}

void tslReleaseModel(tslModel* model)
{
    // A record released twice stays with its present user.
    if (!model || !tslModelPool().release(model))
        return;
    // The pool already counts the record as free while this empties it. Nothing called from here
    // may take a model from the pool, or it could receive the record that is about to be wiped.
    tslModelRelease(model);
}

void tslReleaseMesh(tslMesh* mesh)
{
    if (!mesh || !tslMeshPool().release(mesh))
        return;
    clearMesh(mesh);
}

// Gives back everything a model holds and leaves an empty record, but does not return the record
// to its pool. It also runs on a record that holds nothing, as in tslLoadModel.
void tslModelRelease(tslModel* model)
{
    if (!model)
        return;
    tsnFreeModelInstance(model->instance);
    tsnFreeWorldPose(model->worldPose);
    // Freed with the C library, so whoever sets finalTransform must allocate it with malloc or
    // calloc and not with the runtime's allocator.
    free(model->finalTransform);
    for (tslMesh* mesh : model->meshes)
        tslReleaseMesh(mesh);
    // A released child leaves its parent's list, so the parent never releases it twice.
    if (tslModel* parent = model->attachedTo) {
        std::vector<tslModel*>& list = parent->attachments;
        list.erase(std::remove(list.begin(), list.end(), model), list.end());
    }
    if (model->runningBlends) {
        // The controls of a blend are freed while its record still exists, because
        // tslFreeBlendControls needs both.
        for (auto& [blend, record] : *model->runningBlends) {
            tslFreeBlendControls(blend, record);
            tslReleaseControlBlend(record);
        }
        delete model->runningBlends;
    }
    tslEmptyQueuedEvents(model);
    // Models riding on this one are released with it. A child that should live on must be detached
    // beforehand.
    tslReleaseAttachedModels(model);
    // The lists are moved out before the whole record is overwritten and moved back empty.
    // Otherwise the assignment would drop their storage and each reuse would allocate it again.
    std::vector<tslModel*> attached = std::move(model->attachments);
    std::vector<tslMesh*> meshes = std::move(model->meshes);
    std::vector<tslBoneRotation> rotations = std::move(model->boneRotations);
    std::vector<tslQueuedEvent*> queued = std::move(model->queuedEvents);
    *model = tslModel{};
    // Keep the lists' storage for the record's next use.
    attached.clear();
    meshes.clear();
    rotations.clear();
    queued.clear();
    model->attachments = std::move(attached);
    model->meshes = std::move(meshes);
    model->boneRotations = std::move(rotations);
    model->queuedEvents = std::move(queued);
}

void tslReleaseAttachedModels(tslModel* model)
{
    if (!model)
        return;
    std::vector<tslModel*> attached;
    // The list is taken out first because each released child erases itself from its parent's
    // attachments. Walking that same list would go on with invalid iterators.
    attached.swap(model->attachments);
    for (tslModel* child : attached)
        tslReleaseModel(child);
}

namespace {
// True when candidate is model or one of the models model rides on.
bool isSelfOrAncestor(const tslModel* candidate, const tslModel* model)
{
    // If A carries B and B carries C, the walk from C passes B and reaches A, so A may not be
    // attached to C. The depth limit ends the walk even if the chain should ever close on itself.
    for (int depth = 0; model && depth < 1000; ++depth, model = model->attachedTo)
        if (model == candidate)
            return true;
    return false;
}
} // namespace

void tslReattachModels(tslModel* oldParent, tslModel* newParent)
{
    // Moving a list onto itself would empty it and lose its models.
    if (!oldParent || !newParent || oldParent == newParent)
        return;
    std::vector<tslModel*> moving;
    moving.swap(oldParent->attachments);
    for (tslModel* child : moving) {
        if (isSelfOrAncestor(child, newParent)) {
            tslLog("tslReattachModels: %s cannot ride on itself", child->path ? child->path : "(model)");
            // A refused child goes back to its old parent, still attached there, so it stays in a
            // list that updates and releases it.
            oldParent->attachments.push_back(child);
            continue;
        }
        // Both bones are read before the detach, which may reset them, so that the child sits on
        // the same bone numbers of the new parent.
        const int32_t own = child->attachBone, target = child->attachTargetBone;
        tslDetachModel(child);
        tslAttachModelByIndex(child, own, newParent, target);
        child->attachDirty = 1;
        // Attaching by index does not enter the child in the parent's list, as tslAttachModelChild
        // shows with its own step for that. Without this line the new parent would neither update
        // nor release it.
        newParent->attachments.push_back(child);
    }
}

void tslDetachAttachedModels(tslModel* model)
{
    if (!model)
        return;
    std::vector<tslModel*> attached;
    attached.swap(model->attachments);
    for (tslModel* child : attached) {
        tslDetachModel(child);
        // Children marked to go with their carrier are returned to the pool here, although only a
        // detach was asked for. The others stay alive for whoever holds them.
        if (child->releasedWithCarrier)
            tslReleaseModel(child);
    }
}

int tslRenderModelWithParent(tslModel* model, int force, int withAttachments)
{
    if (!tslRenderModel(model, force))
        return 0;
    // A model that borrows a parent's skeleton draws the parent's attachments in place of its own.
    // Nothing is attached-drawn if the model itself was not drawn.
    if (withAttachments && model)
        tslRenderAttachedModels(model->hasSkeletonParent && model->skeletonParent ? model->skeletonParent : model, force);
    return 1;
}

void tslRenderAttachedModels(tslModel* model, int force)
{
    if (!model)
        return;
    // Passing 0 stops after one level: attachments of attachments are not drawn on this path.
    // tslModelRender goes to any depth.
    for (tslModel* child : model->attachments)
        tslRenderModelWithParent(child, force, 0);
}

void tslModel::reset() { tslModelRelease(this); }

// The carrier is updated before its children, which sit on its bones. Children are updated without
// force and without firing events, whatever was asked for the carrier.
void tslModel::update(bool force, bool fireEvents)
{
    tslUpdateModel(this, force ? 1 : 0, fireEvents ? 1 : 0);
    for (tslModel* child : attachments)
        child->update(false, false);
}

// Unlike the member function, this passes force down to every level and lets all models fire
// events. The last parameter is not read.
void tslModelUpdate(tslModel* model, int force, int)
{
    if (!model)
        return;
    tslUpdateModel(model, force, 1);
    for (tslModel* child : model->attachments)
        tslModelUpdate(child, force, 0);
}

void tslModelRender(tslModel* model, int force)
{
    if (!model)
        return;
    // The result is not looked at, so children are drawn even when the carrier was not.
    tslRenderModel(model, force);
    for (tslModel* child : model->attachments)
        tslModelRender(child, force);
}

int tslAttachModelToBone(tslModel* model, tslModel* target, const char* targetBone, const char* ownBone)
{
    if (!model || !target)
        return 0;
    // A ring of attachments would make the recursive update and render functions run without end,
    // so it is refused before anything is changed.
    if (isSelfOrAncestor(model, target)) {
        tslLog("tslAttachModelToBone: a model cannot ride on itself");
        return 0;
    }
    if (!tslAttachModel(model, ownBone, target, targetBone))
        return 0;
    // Entered in the list only after the attach succeeded, so a failed attach leaves no child that
    // would be updated and released with the target.
    target->attachments.push_back(model);
    return 1;
}

// Attaches by bone number. With record 0 the child is not put in the parent's list: it is then not
// updated, drawn or released through the parent, and the caller must see to that.
int tslAttachModelChild(tslModel* parent, tslModel* child, int childBone, int parentBone, int record)
{
    if (!child)
        return 0;
    if (isSelfOrAncestor(child, parent)) {
        tslLog("tslAttachModelChild: a model cannot ride on itself");
        return 0;
    }
    if (!tslAttachModelByIndex(child, childBone, parent, parentBone))
        return 0;
    if (record && parent)
        parent->attachments.push_back(child);
    child->attachDirty = 1;
    return 1;
}

// Rotations pile up: two calls for the same bone leave two entries, in the order of the calls.
// Releasing the model empties the list.
void tslAddBoneRotation(tslModel* model, int bone, int axis, double angle)
{
    if (model)
        model->boneRotations.push_back({bone, axis, angle});
}

// Only sets the flag and allocates nothing here. Rigid meshes are left sharing, since their
// vertices are not deformed, while a mesh without a shared record is treated like a skinned one.
void tslUseOwnMeshBuffers(tslModel* model)
{
    if (!model)
        return;
    for (tslMesh* mesh : model->meshes)
        if (!mesh->shared || !mesh->shared->rigid)
            mesh->ownVertices = true;
}
