// The OpenFlight reader: record loop, node stack, palettes, comments and level pops. Face
// objects are in flt_face.cpp.
#include "world/flt_local.h"
#include "world/ob_post.h"

#include "app/pi.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/str.h"
#include "nurl/dms.h"
#include "platform/plat_time.h"
#include "render/ogl.h"
#include "render/ogl_load.h"
#include "render/oglmaterial.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>
#include <strings.h>

// State shared by the record handlers here and the face code. ldfltLoad resets it, the record loop
// fills it one handler at a time, and fltPopLevel retires parts of it as levels close. There is
// one instance, so a second load must not start while one is running.
FltReaderState fltState;

namespace {

// When set, it replaces the built-in file search and texture loading. It also decides who frees
// textures: dropTexturePalette asks for it at release time, so change it between loads and not
// while palette entries are held.
FltTextureLoader g_textureLoader = nullptr;
bool g_mergeWhileReading = true;
// Copied from the reader state at the end of a successful load; it stays 0 after a failed one.
int g_lastMerged = 0;
// DOF parameter blocks handed to DOF nodes: the nodes point at them for as long as the program
// runs (a rebuilt model keeps its tree), so the reader keeps them.
std::vector<std::unique_ptr<DOF_PARAMS>> g_dofParams;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::string lowerText(std::string s)
{
    // The cast matters: tolower on a negative char value, such as an accented letter where char is
    // signed, is undefined.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// With deeper set, the name also fills the levels below, so a level opened later starts with its
// ancestor's name until a record there sets its own. Without it, one level changes. The level is
// clamped, so the array index stays in range.
void setLevelNames(const std::string& name, bool deeper)
{
    const int from = std::clamp(fltState.level, 0, FLT_MAX_LEVELS - 1);
    const int to = deeper ? FLT_MAX_LEVELS - 1 : from;
    for (int l = from; l <= to; ++l) {
        std::strncpy(fltState.levelNames[l], name.c_str(), FLT_NAME_LEN - 1);
        // strncpy writes no terminator when the name fills the space it is given.
        fltState.levelNames[l][FLT_NAME_LEN - 1] = 0;
    }
}

// Texture file of a palette entry: the name as given, else with the extensions the loaders read.
int loadPaletteTexture(const std::string& path)
{
    // The custom loader gets the path without an extension and without a check that a file exists.
    // The built-in search tries the bare name first, then .dds, .tga and .bmp, and gives -1 when
    // none is found.
    if (g_textureLoader)
        return g_textureLoader(path.c_str());
    for (const char* ext : {"", ".dds", ".tga", ".bmp"}) {
        const std::string file = path + ext;
        if (fsExists(file.c_str()))
            return oglLoadTexture(file.c_str(), 0, 1);
    }
    return -1;
}

// Colour and alpha: the loaders record the component count for some files only, the level's
// pixel format for all.
bool hasFourComponents(int texture)
{
    constexpr int32_t kRGBA = 0x1908, kBGRA = 0x80E1;
    const OglTexture* t = oglGetTextureEntry(texture);
    return t && (t->components[0] == 4 || t->internalFormat[0] == kRGBA || t->internalFormat[0] == kBGRA);
}

bool fileExists(const std::string& path)
{
    const int64_t h = fsOpen(path.c_str(), true);
    if (h < 0)
        return false;
    fsClose(h);
    return true;
}

// Raises tablesVersion before emptying the list, so that a change of palette can be told by the
// number. Textures from a custom loader are forgotten here, not freed.
void dropTexturePalette()
{
    ++fltState.tablesVersion;
    for (FltTexture& t : fltState.textures)
        if (t.textureIndex >= 0 && !g_textureLoader)
            piFreeMipTextures(t.textureIndex);
    fltState.textures.clear();
}

// After this, s.data, the face view and the vertex palette no longer point at file bytes, which
// may have belonged to the open handle. Calling it twice does no harm, since the handle is -1
// after the first call.
void closeFile()
{
    FltReaderState& s = fltState;
    if (s.handle >= 0)
        fsClose(s.handle);
    s.handle = -1;
    s.data = nullptr;
    s.size = 0;
    s.buffer.clear();
    s.face = FltView{}; // it pointed into the file
    s.palette = nullptr;
    s.paletteSize = 0;
}

void resetState(float scale, int mode)
{
    FltReaderState& s = fltState;
    // The old state's textures, pending work, template and file handle are released first: once
    // the struct is rebuilt, their indices and handle are gone.
    dropTexturePalette();
    fltDropPending();
    fltClearTemplate();
    closeFile();
    // Destroying and rebuilding in place brings every member back to its default and frees the
    // vectors' storage, while the address of fltState stays the same. Values that differ from the
    // defaults are set below.
    s.~FltReaderState();
    new (&s) FltReaderState;
    s.scale = scale;
    s.mode = mode;
    fltStartScratch();
    for (FltSlot& slot : s.stack)
        slot = FltSlot{nullptr, -1};
    std::memset(s.levelNames, 0, sizeof s.levelNames);
    std::memset(s.materials, 0, sizeof s.materials);
    std::memcpy(s.instanceMatrix, kIdentity, sizeof kIdentity);
}

bool readHeader(const FltView& r)
{
    if (r.n < FLT_HEADER_LEN)
        return false;
    fltState.revision = r.s32(12);
    return true;
}

// An object record makes no node here. It stores the attributes, starts an empty face chain and
// marks its level; fltPopLevel finishes the object when the level drops back to that mark.
bool readObject(const FltView& r)
{
    if (r.n < FLT_OBJECT_LEN)
        return false;
    FltReaderState& s = fltState;
    setLevelNames(lowerText(r.text(4, 8)), true);
    s.objectFlags = r.u32(12);
    s.objectPriority = r.s16(16);
    s.objectTransparency = r.u16(18);
    s.chainHead = nullptr;
    s.firstFace = nullptr;
    s.current = nullptr;
    s.objectMarker = s.level;
    // The look-ahead starts just behind this record. Merging during the read is chosen per object,
    // and only in mode 1 with the global switch on.
    s.mergeWhileReading = g_mergeWhileReading && s.mode == 1 && fltCanMergeObject(s.pos + r.n);
    return true;
}

bool readLod(const FltView& r)
{
    if (r.n < FLT_LOD_LEN)
        return false;
    FltReaderState& s = fltState;
    s.lodMarker = s.level;
    const std::string id = r.text(4, 8);
    const double in = r.f64(16), out = r.f64(24);
    // Ranges are kept squared, so the scale is squared too: a range of 100 at scale 0.5 gives
    // 10000 * 0.25 = 2500, which is 50 squared.
    s.lodIn = float(in * in) * s.scale * s.scale;
    s.lodOut = float(out * out) * s.scale * s.scale;
    s.lodCentre[0] = s.scale * float(r.f64(40));
    s.lodCentre[1] = s.scale * float(r.f64(48));
    // The z coordinate changes sign along with the scaling, unlike x and y.
    s.lodCentre[2] = -s.scale * float(r.f64(56));
    s.lodFx = id.compare(0, 2, "fx") == 0;
    OBJECT* o = fltPushNode();
    if (!o)
        return false;
    o->flags = OBJECT_LOD;
    obSetName(o, id.c_str());
    if (s.lodFx)
        o->flags2 |= OBJECT2_ATTACHMENTS;
    o->lodOutSq = s.lodOut;
    o->lodInSq = s.lodIn;
    std::memcpy(o->lodCentre, s.lodCentre, sizeof s.lodCentre);
    // The LOD node becomes current and the old face chain is dropped, so that later faces do not
    // continue a chain from outside the LOD.
    s.chainHead = nullptr;
    s.current = o;
    return true;
}

// The matrix is only parked here. The next object to finish with an "instance " comment on its
// first face takes it in fltPopLevel, which then puts the identity back.
bool readMatrix(const FltView& r)
{
    if (r.n < FLT_MATRIX_LEN)
        return false;
    for (int i = 0; i < 16; ++i)
        fltState.instanceMatrix[i] = r.f32(4 + 4 * i);
    return true;
}

bool pushLevel()
{
    FltReaderState& s = fltState;
    // Levels run from 0 to FLT_MAX_LEVELS - 1, the range of levelNames. A deeper push fails the
    // load instead of being ignored, which would unbalance the later pops.
    if (s.level + 1 >= FLT_MAX_LEVELS) {
        dbgPrintf("Exceeded maximum number of supported levels: %d; max = %d", s.level + 1, FLT_MAX_LEVELS);
        return false;
    }
    ++s.level;
    return true;
}

// The record's own 16-bit length covers just its head. The 32-bit total goes back through *total
// so that the record loop steps over the vertices instead of reading them as records.
bool readVertexPalette(const FltView& r, size_t* total)
{
    if (r.n < FLT_VERTEX_PALETTE_LEN)
        return false;
    FltReaderState& s = fltState;
    // The palette's vertex records follow this record; its total length is kept inside the file.
    const size_t left = s.size - s.pos;
    // The lower bound cannot exceed the upper one: the length test above and the loop's check that
    // the record fits in the file ensure that left is at least FLT_VERTEX_PALETTE_LEN.
    size_t t = std::clamp<size_t>(r.u32(4), FLT_VERTEX_PALETTE_LEN, left);
    s.palette = s.data + s.pos + FLT_VERTEX_PALETTE_LEN;
    s.paletteSize = t - FLT_VERTEX_PALETTE_LEN;
    fltNewPalette(s.paletteSize);
    *total = t;
    return true;
}

bool readTexturePaletteOrFail(const FltView& r) { return fltReadTexturePalette(r); }

// Runs the handler of the record at fltState.pos; *next gets the record's size in the stream.
bool dispatch(uint16_t opcode, const FltView& r, size_t* size)
{
    FltReaderState& s = fltState;
    switch (opcode) {
    case HEADER_RECORD:
        return readHeader(r);
    case GROUP_RECORD:
        return ReadGroup(r);
    case OBJECT_RECORD:
        return readObject(r);
    case FACE_RECORD:
        return fltReadFace(r);
    case PUSH_LEVEL:
        return pushLevel();
    case POP_LEVEL:
        return fltPopLevel();
    case DOF_RECORD:
        return fltReadDof(r);
    case FLT_PUSH_SUBFACE:
        ++s.subface;
        return true;
    case FLT_POP_SUBFACE:
        --s.subface;
        return true;
    case FLT_PUSH_EXTENSION:
        ++s.extension;
        return true;
    case FLT_POP_EXTENSION:
        --s.extension;
        return true;
    case TEXT_COMMENT:
        return fltReadComment(r);
    case COLOR_PALETTE:
        return fltReadColorPalette(r);
    case LONG_ID:
        return ReadLongID(r);
    case MATRIX:
        return readMatrix(r);
    case TEXTURE_REFERENCE:
        return readTexturePaletteOrFail(r);
    case MATERIAL_TABLE:
        return fltReadMaterialTable(r);
    case VERTEX_PALETTE:
        return readVertexPalette(r, size);
    case VERTEX_LIST:
        return fltReadVertexList(r);
    case LOD:
        return readLod(r);
    case EXTENSION:
        return r.n >= FLT_EXTENSION_LEN;
    case MATERIAL_PALETTE:
        return ReadMaterialPalette(r);
    // Opcodes that are skipped on purpose. They give the same result as the default case but
    // without its log line.
    case 50: case 55: case 60: case 61: case 62: case 63: case 74: case 76: case 78: case 79: case 80:
    case 81: case 82: case 83: case 87: case 88: case 89: case 91: case 92: case 93: case 95: case 96:
    case 98: case 101: case 102: case 105: case 106: case 108: case 109: case 111: case 112: case 114:
    case 115: case 116: case 126:
        return true;
    default:
        dbgPrintf("UNKNOWN: %d", opcode);
        return true;
    }
}

bool addMaterial(const FltMaterial& m)
{
    OglLibraryMaterial d = {};
    d.name = m.name;
    for (int i = 0; i < 3; ++i) {
        d.diffuse[i] = m.diffuse[i];
        d.ambient[i] = m.ambient[i];
        d.specular[i] = m.specular[i];
        d.emissive[i] = m.emissive[i];
    }
    // The material has one alpha, copied into the fourth component of all four colours.
    d.diffuse[3] = d.ambient[3] = d.specular[3] = d.emissive[3] = m.alpha;
    d.power = m.shininess;
    int entry = -1;
    return obcAddMaterial(d, "UNKOWN", &entry);
}

// Releases what a failed load made: the objects are not part of any model.
void releaseMade()
{
    for (auto it = fltState.made.rbegin(); it != fltState.made.rend(); ++it)
        if (obIsRegistered(*it))
            obDeleteObject(*it);
    fltState.made.clear();
    fltState.root = nullptr;
}

// Common exit of a failed load. It returns nullptr so that callers can return its result directly,
// and it leaves fltState without made objects, textures or file data.
OBJECT* finishFailed()
{
    fltState.hints.clear();
    // No level is popped: nothing of a failed model is merged or kept.
    fltState.level = 0;
    fltDropPending();
    fltClearTemplate();
    releaseMade();
    dropTexturePalette();
    fltState.palette = nullptr;
    fltState.paletteSize = 0;
    closeFile();
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- byte order

uint16_t fltSwap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
uint32_t fltSwap32(uint32_t v) { return __builtin_bswap32(v); }
// The bits are moved with memcpy, as reading a float through an integer pointer would break the
// aliasing rules. The result may be any bit pattern, including a NaN.
float fltSwapFloat(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, 4);
    b = __builtin_bswap32(b);
    std::memcpy(&v, &b, 4);
    return v;
}
double fltSwapDouble(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, 8);
    b = __builtin_bswap64(b);
    std::memcpy(&v, &b, 8);
    return v;
}

// Reads a fixed-width field that may lack a terminator: the text ends at the first zero byte, at
// len, or at the end of the record, whichever comes first. An offset past the end gives an empty
// string.
std::string FltView::text(size_t o, size_t len) const
{
    if (o >= n)
        return {};
    len = std::min(len, n - o);
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(p + o, 0, len));
    return std::string(reinterpret_cast<const char*>(p + o), end ? size_t(end - (p + o)) : len);
}

void fltSetTextureLoader(FltTextureLoader loader) { g_textureLoader = loader; }
// Read when an object record arrives, so a change affects objects that start afterwards.
void fltSetMergeWhileReading(bool on) { g_mergeWhileReading = on; }
int fltFacesMergedWhileReading() { return g_lastMerged; }

// ---------------------------------------------------------------- nodes

OBJECT* fltNewObject()
{
    OBJECT* o = obNewWorldObject();
    if (o)
        fltState.made.push_back(o);
    return o;
}

// Hangs a node under the one at the top of the stack and makes it the new top. A slot keeps its
// node after a pop, and that is how siblings are found. With A in slot 0 and B popped from slot 1,
// pushing C finds A as parent and B still in slot 1, so B's sibling becomes C.
static bool linkPushed(OBJECT* o)
{
    FltReaderState& s = fltState;
    if (s.top + 1 >= FLT_STACK_SLOTS)
        return false;
    if (s.top >= 0 && s.stack[s.top].node) {
        OBJECT* parent = s.stack[s.top].node;
        o->parent = parent;
        // The parent points at its first child only; later children are reached through the
        // sibling links.
        if (!parent->child)
            parent->child = o;
    }
    ++s.top;
    FltSlot& slot = s.stack[s.top];
    slot.level = s.level;
    if (slot.node)
        slot.node->sibling = o;
    slot.node = o;
    // Deeper slots still hold children of the previous sibling. Left in place, they would be
    // linked to children of the new node.
    for (int i = s.top + 1; i < FLT_STACK_SLOTS; ++i)
        s.stack[i] = FltSlot{nullptr, -1};
    return true;
}

OBJECT* fltPushNode()
{
    FltReaderState& s = fltState;
    s.treeGroupOpen = false;
    // Tested before the object is created, so the same test in linkPushed cannot fail below and
    // leave an unlinked node.
    if (s.top + 1 >= FLT_STACK_SLOTS)
        return nullptr;
    OBJECT* o = fltNewObject();
    if (!o)
        return nullptr;
    // The tree flag passes from parent to child. It has to be read before linkPushed moves the top
    // to the new node.
    if (s.top >= 0 && s.stack[s.top].node && (s.stack[s.top].node->flags2 & OBJECT2_TREES)) {
        o->flags2 |= OBJECT2_TREES;
        s.treeGroupOpen = true;
    }
    linkPushed(o);
    if (s.nextIsRoot) {
        // This assignment wipes other flags2 bits, so callers add theirs after fltPushNode
        // returns. nextIsRoot is set again on each return to level 0, and a later node there then
        // replaces s.root.
        o->flags2 = OBJECT2_POOL | (o->flags2 & OBJECT2_TREES);
        obLinkObject(o);
        s.root = o;
        dbgPrintf("Topmost object was tagged");
        s.nextIsRoot = false;
    }
    return o;
}

bool fltPushObject(OBJECT* object) { return linkPushed(object); }

// ---------------------------------------------------------------- record handlers

bool ReadGroup(const FltView& r)
{
    if (r.n < FLT_GROUP_LEN)
        return false;
    FltReaderState& s = fltState;
    const std::string id = r.text(4, 8);
    if (s.nextIsRoot) {
        // The record's id field is 8 bytes, so a file name of up to 7 characters can be compared
        // at once. For a longer one the check waits for the long ID record, and the load fails if
        // none settles it.
        if (s.baseName.size() > 7) {
            s.rootCheckWaiting = true;
        } else {
            s.rootCheckWaiting = false;
            if (strcasecmp(id.c_str(), s.baseName.c_str()) != 0) {
                dbgPrintf("[ReadGroup] FAILURE: Topmost group.id = %s Filename = %s\n", id.c_str(), s.baseName.c_str());
                return false;
            }
        }
    }
    // A group with exactly this id ends the load as failed; no node has been pushed for it yet.
    if (id == "Default")
        return false;
    OBJECT* o = fltPushNode();
    if (!o)
        return false;
    o->flags = OBJECT_GROUP;
    obSetName(o, id.c_str());
    if (id.compare(0, 6, "arbora") == 0) {
        o->flags2 |= OBJECT2_TREES;
        s.treeGroupOpen = true;
        s.treeSeen = true;
    }
    // Grass settings come from comments and hold until the next group, so they are cleared here.
    s.grassMode = false;
    s.grassValue = 0;
    s.current = o;
    // Inside an open object record the group does not become current, so a comment that follows is
    // held in s.comment instead of being applied to the group. Just this level's name changes.
    if (s.objectMarker >= 0) {
        s.current = nullptr;
        s.chainHead = nullptr;
        setLevelNames(id, false);
    }
    return true;
}

bool ReadLongID(const FltView& r)
{
    FltReaderState& s = fltState;
    if (r.n <= 4) {
        dbgPrintf("[ReadLongID] FAILURE: bad read\n");
        return false;
    }
    std::string text = lowerText(r.text(4, std::min<size_t>(r.n - 4, FLT_NAME_LEN - 1)));
    if (text.compare(0, 6, "arbora") == 0) {
        if (s.current)
            s.current->flags2 |= OBJECT2_TREES;
        s.treeGroupOpen = true;
        s.treeSeen = true;
    }
    // While a face is open, the level names and the current node keep the names they have.
    if (s.faceMarker < 0) {
        setLevelNames(text, true);
        if (s.current)
            obSetName(s.current, text.c_str());
    }
    if (s.rootCheckWaiting) {
        s.rootCheckWaiting = false;
        // Done after the rename above, so the full name is compared. Only as many characters as
        // the node name has are compared, without regard to case: "village" passes for a file
        // named "village_north".
        if (s.current && s.top >= 0 && s.current == s.stack[0].node) {
            const size_t len = std::strlen(s.current->name);
            if (strncasecmp(s.current->name, s.baseName.c_str(), len) != 0)
                return false;
        }
    }
    return true;
}

const FltMaterial* fltMaterialAt(int index)
{
    FltReaderState& s = fltState;
    // Silent null: a negative index, or no material read yet. An index out of range or an empty
    // entry gives null as well, but is logged.
    if (index < 0 || !s.materialRead)
        return nullptr;
    if (index >= FLT_MAX_MATERIALS || !s.materials[index].present) {
        dbgPrintf("Face material index %d has no material; none used", index);
        return nullptr;
    }
    return &s.materials[index];
}

bool ReadMaterialPalette(const FltView& r)
{
    if (r.n < FLT_MATPAL_LEN)
        return false;
    FltReaderState& s = fltState;
    // Raised even when the record is then rejected, so anything derived from the old tables counts
    // as stale.
    ++s.tablesVersion;
    const int32_t index = r.s32(4);
    if (index < 0 || index >= FLT_MAX_MATERIALS) {
        dbgMessage(DBG_OLD, 1, "[ReadMaterialPalette] material index is %d. It should be 0<=x<=63.", index);
        return false;
    }
    FltMaterial& m = s.materials[index];
    // A repeated index replaces the earlier entry completely.
    m = FltMaterial{};
    std::string name = r.text(8, 12);
    // The name ends before the first '*', so "steel*2" becomes "steel". Without one, find gives
    // npos and the whole name stays.
    name = name.substr(0, name.find('*'));
    std::snprintf(m.name, sizeof m.name, "%s", name.c_str());
    m.flags = r.u32(20);
    for (int i = 0; i < 3; ++i) {
        m.ambient[i] = r.f32(24 + 4 * i);
        m.diffuse[i] = r.f32(36 + 4 * i);
        m.specular[i] = r.f32(48 + 4 * i);
        m.emissive[i] = r.f32(60 + 4 * i);
    }
    m.shininess = r.f32(72);
    m.alpha = r.f32(76);
    m.present = true;
    s.materialRead = true;
    s.materialMarker = s.level;
    // Unnamed entries stay usable by index but are not added to the material library. Named ones
    // are counted per record, so a repeated index counts again.
    if (m.name[0]) {
        if (!addMaterial(m))
            return false;
        if (++s.materialCount > FLT_MAX_MATERIALS) {
            dbgPrintf("Too many materials!");
            return false;
        }
    }
    return true;
}

// Replaces the whole table, unlike ReadMaterialPalette, which sets one entry. An entry holds 14
// floats, the flags at byte 56, then the name. The record loop guarantees at least 4 bytes, so the
// subtraction below cannot wrap.
bool fltReadMaterialTable(const FltView& r)
{
    FltReaderState& s = fltState;
    ++s.tablesVersion;
    const size_t body = r.n - 4;
    const size_t count = body / FLT_MATERIAL_SIZE;
    if (count > size_t(FLT_MAX_MATERIALS)) {
        dbgPrintf("fltLoad failed at %s:%u", "", 0u);
        return false;
    }
    if (body % FLT_MATERIAL_SIZE) {
        dbgPrintf("Bad materials data");
        return false;
    }
    s.materialCount = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 4 + i * FLT_MATERIAL_SIZE;
        FltMaterial& m = s.materials[i];
        m = FltMaterial{};
        float f[14];
        for (int k = 0; k < 14; ++k)
            f[k] = r.f32(at + 4 * size_t(k));
        for (int k = 0; k < 3; ++k) {
            m.ambient[k] = f[k];
            m.diffuse[k] = f[3 + k];
            m.specular[k] = f[6 + k];
            m.emissive[k] = f[9 + k];
        }
        m.shininess = f[12];
        m.alpha = f[13];
        m.flags = r.u32(at + 56);
        std::snprintf(m.name, sizeof m.name, "%s",
                      r.text(at + FLT_MATERIAL_NAME_AT, FLT_MATERIAL_SIZE - FLT_MATERIAL_NAME_AT).c_str());
        m.present = true;
        dbgPrintf("Material %u loaded: %s", unsigned(i), m.name);
        if (m.name[0] && !addMaterial(m))
            return false;
        s.materialCount = int(i) + 1;
    }
    // Entries left from a longer earlier table must not be found by fltMaterialAt.
    for (size_t i = count; i < size_t(FLT_MAX_MATERIALS); ++i)
        s.materials[i].present = false;
    s.materialRead = true;
    s.materialMarker = s.level;
    return true;
}

bool fltReadDof(const FltView& r)
{
    if (r.n < FLT_DOF_LEN)
        return false;
    FltReaderState& s = fltState;
    auto params = std::make_unique<DOF_PARAMS>();
    // The block is filled as one run of 45 floats from origin on: 9 for the three points, then 3
    // groups of 12. Changing the order or type of the DOF_PARAMS members breaks this.
    float* out = &params->origin[0];
    // Origin, x-axis point, xy-plane point: x y z each.
    for (int i = 0; i < 9; ++i)
        out[i] = float(r.f64(16 + 8 * size_t(i)));
    // The record keeps z, y, x (then pitch, roll, yaw; then z, y, x scale) groups of
    // minimum, maximum, current, increment; the block keeps x y z for each of the four.
    static const size_t kTrans[3] = {152, 120, 88}, kRot[3] = {184, 216, 248}, kScale[3] = {344, 312, 280};
    // Example: group 1, quantity 2, axis 0 reads the current pitch at 184 + 16 = 200 and stores it
    // in out[9 + 12 + 6 + 0] = out[27].
    const size_t* groups[3] = {kTrans, kRot, kScale};
    for (int g = 0; g < 3; ++g)
        for (int q = 0; q < 4; ++q)
            for (int a = 0; a < 3; ++a)
                out[9 + g * 12 + q * 3 + a] = float(r.f64(groups[g][a] + 8 * size_t(q)));
    OBJECT* o = fltPushNode();
    if (!o)
        return false;
    o->dof = new (std::nothrow) DOF_NODE{};
    // The node is already linked at this point; the failed load releases it through made.
    if (!o->dof)
        return false;
    o->flags = OBJECT_DOF;
    obSetName(o, r.text(4, 8).c_str());
    o->dof->params = params.get();
    // The vector may grow and move its unique_ptrs, but the blocks themselves stay where they are,
    // so the pointer given to the node holds.
    g_dofParams.push_back(std::move(params));
    s.current = o;
    return true;
}

// Tags are found as substrings, with case mattering, and one comment may carry several. Flags are
// only added, never cleared. The spawn tag is ignored when the node is a face object.
void fltApplyTags(OBJECT* node, const std::string& text, bool faceObject)
{
    FltReaderState& s = fltState;
    const bool has[] = {text.find("flag") != std::string::npos, text.find("popup=") != std::string::npos,
                        text.find("grass") != std::string::npos, text.find("spawnobject") != std::string::npos,
                        text.find("capture") != std::string::npos, text.find("nofire") != std::string::npos};
    if (has[1])
        node->flags3 |= OBJECT3_POPUP;
    if (has[0])
        node->flags2 |= OBJECT2_CLOTH;
    if (has[2]) {
        node->flags2 |= OBJECT2_FLAGGED;
        // "grass=12" sets the value to 12. With no '=' in the text, the node gets the value last
        // set in this group, or 0.
        const size_t eq = text.find('=');
        if (eq != std::string::npos)
            s.grassValue = int16_t(std::atoi(text.c_str() + eq + 1));
        node->priority = s.grassValue;
        s.grassMode = true;
    }
    if (has[3] && !faceObject)
        node->flags3 |= OBJECT3_SPAWN;
    if (has[4])
        node->flags3 |= OBJECT3_CAPTURE;
    if (has[5])
        node->flags3 |= OBJECT3_NOFIRE;
}

bool fltReadComment(const FltView& r)
{
    FltReaderState& s = fltState;
    if (r.n <= 4)
        return false;
    s.commentMarker = s.level;
    // A comment on the level of the open face is accepted but not used.
    if (s.faceMarker >= 0 && s.faceMarker == s.level)
        return true;
    if (!s.comment.empty()) {
        dbgPrintf("Old text comment was unused");
        s.comment.clear();
    }
    std::string text = r.text(4, r.n - 4);
    // Cuts line ends and other control characters from the end. The cast keeps bytes from 0x80 up
    // from looking negative and being cut as well.
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x20)
        text.pop_back();
    if (text.empty())
        return true;
    // With a current node the comment takes effect at once. Otherwise it waits in s.comment until
    // it is used, replaced by a newer one, or dropped by fltPopLevel.
    if (s.current) {
        fltApplyTags(s.current, text, false);
        obSetComment(s.current, text.c_str());
    } else {
        s.comment = text;
    }
    return true;
}

bool fltReadColorPalette(const FltView& r)
{
    FltReaderState& s = fltState;
    s.colors.clear();
    s.colorMarker = s.level;
    // A palette too short for its first entry gives no colours.
    if (r.n < FLT_COLOR_PALETTE_FIRST)
        return true;
    const size_t count = (r.n - FLT_COLOR_PALETTE_FIRST) / 4;
    s.colors.resize(count * 128);
    for (size_t c = 0; c < count; ++c) {
        const size_t at = FLT_COLOR_PALETTE_FIRST + 4 * c;
        const uint8_t a = r.u8(at), b = r.u8(at + 1), g = r.u8(at + 2), red = r.u8(at + 3);
        // Each palette entry becomes 128 intensity steps, stored at c * 128 + i. A red of 200 at
        // step 64 gives 200 * 64 / 127 = 100; step 127 gives the full colour. Alpha is the same in
        // all steps and sits in the low byte, red in the high one.
        for (uint32_t i = 0; i < 128; ++i)
            s.colors[c * 128 + i] = uint32_t(a) | ((b * i / 127) << 8) | ((g * i / 127) << 16) | ((red * i / 127) << 24);
    }
    return true;
}

bool fltReadTexturePalette(const FltView& r)
{
    if (r.n < FLT_TEXTURE_LEN)
        return false;
    FltReaderState& s = fltState;
    ++s.tablesVersion;
    if (int(s.textures.size()) >= FLT_MAX_TEXTURES) {
        dbgPrintf("Too many textures in the texture palette (more than %d)", FLT_MAX_TEXTURES);
        return false;
    }
    std::string file = r.text(4, 200);
    // Folders stored in the record are dropped, as is the extension: "art\stone.rgb" becomes
    // "stone", looked for in the model's own folder.
    size_t cut = file.rfind('\\');
    if (cut == std::string::npos)
        cut = file.rfind('/');
    std::string base = cut == std::string::npos ? file : file.substr(cut + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.resize(dot);
    FltTexture t{};
    t.pattern = r.s32(204);
    t.base = base;
    t.path = s.folder + base;
    t.textureIndex = loadPaletteTexture(t.path);
    // A texture that cannot be loaded fails the whole model. The validity test applies to the
    // built-in path; a custom loader reports failure with a negative index.
    if (!g_textureLoader && !piIsTextureValid(t.textureIndex, 0))
        return false;
    if (g_textureLoader && t.textureIndex < 0)
        return false;
    t.fourComponents = hasFourComponents(t.textureIndex);
    t.normalMap = fileExists(t.path + "_normal.dds");
    t.specularMap = fileExists(t.path + "_spec.dds");
    t.water = t.path.find("water") != std::string::npos;
    t.river = t.path.find("river") != std::string::npos;
    s.textures.push_back(std::move(t));
    s.textureMarker = s.level;
    return true;
}

// Closes one level. The markers follow two rules. Vertex list, LOD and face marks end when the
// level they name is left, so they are compared with L. Palettes, comments and objects end when
// the level drops back to the one they were read at, so they are compared with L - 1. For a mark
// of 2, the first kind ends on the pop from 2 to 1, the second on the pop from 3 to 2.
bool fltPopLevel()
{
    FltReaderState& s = fltState;
    const int L = s.level;
    // A surplus pop at level 0 is ignored.
    if (L <= 0)
        return true;
    if (s.vertexListMarker == L)
        s.vertexListMarker = -1;
    if (s.lodMarker == L)
        s.lodMarker = -1;
    if (s.faceMarker == L) {
        s.faceMarker = -1;
        s.face = FltView{};
    }
    s.level = L - 1;
    if (s.level == 0)
        s.nextIsRoot = true;
    // Levels can be opened by records that push no node, so a pop may leave the stack alone. With
    // a group at level 1 and an object at level 2, the pop from 3 to 2 keeps the group on top, as
    // 1 < 2; the pop from 2 to 1 takes it off.
    if (s.top >= 0 && s.stack[s.top].level >= L - 1) {
        for (int i = s.top + 1; i < FLT_STACK_SLOTS; ++i)
            s.stack[i] = FltSlot{nullptr, -1};
        // The slot keeps its node, since linkPushed needs it as the previous sibling.
        --s.top;
    }
    if (s.materialMarker == L - 1) {
        s.materialCount = 0;
        s.materialRead = false;
        for (FltMaterial& m : s.materials)
            m.present = false;
        s.materialMarker = -1;
    }
    if (s.textureMarker == L - 1) {
        dropTexturePalette();
        s.textureMarker = -1;
    }
    if (s.commentMarker == L - 1) {
        s.comment.clear();
        s.commentMarker = -1;
    }
    if (s.colorMarker == L - 1) {
        s.colors.clear();
        s.colorMarker = -1;
    }
    if (s.objectMarker == L - 1) {
        s.objectMarker = -1;
        if (OBJECT* head = s.firstFace) {
            obCopyCentreToChain(head);
            // In mode 1 the chain is merged when its object ends. The head is used again below, so
            // fltMergeChain has to leave it alive. The centre is copied along the chain first,
            // while the separate faces are still there.
            if (s.mode == 1) {
                fltMergeChain(head);
                s.current = nullptr;
            }
            if (head->comment && std::strstr(head->comment, "instance ")) {
                std::memcpy(head->matrix, s.instanceMatrix, sizeof head->matrix);
                // Back to the identity, so that the next instance object does not inherit this
                // matrix.
                std::memcpy(s.instanceMatrix, kIdentity, sizeof kIdentity);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- loading

bool fltCanMergeObject(size_t from)
{
    FltReaderState& s = fltState;
    // The record walk of the load over headers only, with its levels and next-node-is-root
    // flag, from the object record to where it ends.
    const uint8_t* b = s.data;
    const size_t bytes = s.size;
    int level = s.level, facesInObject = 0;
    const int object = s.level;
    bool nextIsRoot = s.nextIsRoot;
    size_t pos = from; // at most bytes: every step stays within the file
    while (bytes - pos >= 4) {
        const uint32_t header = fltBE32(b + pos);
        const uint32_t opcode = header >> 16;
        const size_t length = header & 0xFFFF;
        if (length < 4 || length > bytes - pos)
            return true; // the load throws
        size_t size = length;
        // The records of a face come first: its face, push, vertex list and pop.
        if (opcode == FACE_RECORD) {
            if (nextIsRoot && facesInObject > 0)
                return false;
            nextIsRoot = false;
            ++facesInObject;
            // The usual face: a push, one vertex list and the pop back, taken in one step.
            const size_t list = pos + length + 4;
            // The 12 bytes are the push, the smallest vertex list and the pop, 4 each. Both fixed
            // records are compared as a whole header, opcode and length together.
            if (bytes - (pos + length) >= 12 && fltBE32(b + pos + length) == (uint32_t(PUSH_LEVEL) << 16 | 4)) {
                const uint32_t h = fltBE32(b + list);
                const size_t listLength = h & 0xFFFF;
                const size_t pop = list + listLength;
                if (h >> 16 == VERTEX_LIST && listLength >= 4 && listLength <= bytes - list &&
                    bytes - pop >= 4 && fltBE32(b + pop) == (uint32_t(POP_LEVEL) << 16 | 4)) {
                    if (level + 1 >= FLT_MAX_LEVELS)
                        return true; // the push fails the load
                    // Same effect as taking the push and the pop one by one: the level ends where
                    // it began, and a return to level 0 makes the next node a root. Any change to
                    // the general branches below has to be made here too.
                    if (level == 0)
                        nextIsRoot = true;
                    if (object == level)
                        return true; // the pop ends the object record
                    pos = pop + 4;
                    continue;
                }
            }
        } else if (opcode == PUSH_LEVEL) {
            if (++level >= FLT_MAX_LEVELS)
                return true; // the load fails
        } else if (opcode == POP_LEVEL) {
            if (level > 0) {
                --level;
                if (level == 0)
                    nextIsRoot = true;
                if (object == level)
                    return true; // the object record ends here
            }
        } else if (opcode != VERTEX_LIST) {
            const bool inObject = facesInObject > 0;
            switch (opcode) {
            case OBJECT_RECORD:
                return !inObject; // without faces it just gives way to the next
            case GROUP_RECORD:
            case LOD:
            case DOF_RECORD:
                if (inObject)
                    return false;
                nextIsRoot = false;
                break;
            case TEXT_COMMENT:
            case LONG_ID:
                if (inObject)
                    return false;
                break;
            case VERTEX_PALETTE:
                if (length >= FLT_VERTEX_PALETTE_LEN) {
                    // Must match the clamp in readVertexPalette, or this walk and the real one
                    // would go on from different positions.
                    size = std::clamp<size_t>(fltBE32(b + pos + 4), FLT_VERTEX_PALETTE_LEN, bytes - pos);
                }
                break;
            default:
                break;
            }
        }
        pos += size;
    }
    // The end of the load pops to level 0; an object record still open there keeps its chain.
    return facesInObject == 0;
}

// Returns the root of the finished tree, or nullptr when the file cannot be opened or a handler
// rejects a record. A record with a bad length throws FLTLoadFailure after the clean-up, so
// callers have to handle both.
OBJECT* ldfltLoad(const char* path, float scale, int mode)
{
    const uint32_t start = platTimeMs();
    g_lastMerged = 0;
    // Comes before the path test, so even a call with a null path discards what the previous load
    // left.
    resetState(scale, mode);
    FltReaderState& s = fltState;
    if (!path)
        return nullptr;
    std::string opened = path;
    int64_t h = fsOpen(opened.c_str(), true);
    if (h < 0) {
        opened = std::string("Terrain\\") + path;
        h = fsOpen(opened.c_str(), true);
        if (h < 0)
            return nullptr;
    }
    // The file layer holds the whole file once it is open: read it there, without a copy.
    const int64_t size = fsFileSize(opened.c_str());
    const uint8_t* view = nullptr;
    const int64_t shown = fsPeek(h, &view);
    s.handle = h;
    // A view of the full size is used directly, and the handle then stays open until closeFile
    // because the view belongs to it. Otherwise the bytes are copied to s.buffer and the handle is
    // closed at once.
    if (size > 0 && shown == size) {
        s.data = view;
        s.size = size_t(size);
    } else {
        if (size > 0) {
            s.buffer.resize(size_t(size));
            const int64_t got = fsRead(h, s.buffer.data(), uint64_t(size));
            // A short read shrinks the buffer to what arrived, so s.size never covers bytes that
            // were not read. An empty result fails later, for want of a root.
            s.buffer.resize(got > 0 ? size_t(got) : 0);
        }
        fsClose(h);
        s.handle = -1;
        s.data = s.buffer.data();
        s.size = s.buffer.size();
    }

    // Data paths come with either separator: both end the folder.
    const size_t slash = opened.find_last_of("\\/");
    // The folder comes from the path that was really opened, including "Terrain\" if that was
    // needed, as textures are looked for there. For "maps/town.flt" the folder is "maps/" and the
    // base name "town".
    s.folder = slash == std::string::npos ? std::string() : opened.substr(0, slash + 1);
    std::string base = path;
    if (const size_t bs = base.find_last_of("\\/"); bs != std::string::npos)
        base.erase(0, bs + 1);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos)
        base.resize(dot);
    s.baseName = base;

    s.mergeWhileReading = false;
    try {
        const uint8_t* data = s.data;
        const size_t bytes = s.size;
        size_t pos = 0;
        // pos stays at or below bytes, so the unsigned difference cannot wrap. Up to 3 stray bytes
        // at the end are ignored. The header is big-endian with the opcode in the upper half:
        // 0x000A0004 is opcode 10 with length 4.
        while (bytes - pos >= 4) {
            const uint8_t* p = data + pos;
            const uint32_t header = fltBE32(p);
            const uint16_t opcode = uint16_t(header >> 16);
            const uint16_t length = uint16_t(header);
            // A length under 4 would not cover the header itself, and 0 would keep the loop in
            // place for good.
            if (length < 4 || length > bytes - pos)
                throw FLTLoadFailure{"Bad chunk in flt file", length == 0 ? "read" : "length"};
            s.pos = pos; // the handlers read it
            FltView r{p, length};
            size_t size = length;
            if (!dispatch(opcode, r, &size))
                return finishFailed();
            pos += size;
        }
    } catch (const FLTLoadFailure&) {
        // Clean up first, then pass the failure on to the caller.
        finishFailed();
        throw;
    }

    closeFile();
    // Levels left open at the end are closed just as pop records would do it, so open objects
    // still get their merge and palettes are released.
    while (s.level > 0)
        fltPopLevel();
    fltDropPending();
    fltClearTemplate();
    s.palette = nullptr;
    s.paletteSize = 0;
    // Fails when no node became a root, or when a long file name was never checked against a long
    // ID.
    if (s.rootCheckWaiting || !s.root)
        return finishFailed();

    OBJECT* root = s.root;
    OBJECT* first = s.stack[0].node ? s.stack[0].node : root;
    std::vector<ObWeldHint> hints;
    hints.reserve(s.hints.size());
    // Hints hold offsets into fltScratch.ids. They become pointers only now, when reading can no
    // longer grow the array and move it.
    for (const FltReaderState::Hint& h : s.hints)
        hints.push_back(ObWeldHint{h.vertices, h.count, fltScratch.ids.data() + h.first});
    obMergeAndWeldHinted(root, fltScratch.vtable.data(), fltScratch.vtable.size(), hints.data(), hints.size());
    s.hints.clear();
    if (s.treeSeen)
        obWrapArboraGroups(first);
    // Bounds come after welding and wrapping, so they describe the final tree.
    obComputeTreeBounds(root);
    obApplyTreeTags(first);
    s.treeGroupOpen = s.treeSeen = false;
    // The tree now belongs to the caller. With the list emptied, a later failure cannot release
    // its objects.
    s.made.clear();
    s.root = nullptr;
    g_lastMerged = s.mergedWhileReading;
    dbgPrintf("Finished ldfltLoad in %d ms", int(platTimeMs() - start));
    return root;
}
