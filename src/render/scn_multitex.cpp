// Multi-texture records: registration, look-ups through the texture table's back link, and the
// detail, combine and bump set-ups of the legacy path.
#include "render/scn_multitex.h"
#include "render/scn_local.h"

#include "app/cam.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "render/ogl_load.h"
#include "render/ogl_local.h"
#include "world/light.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

// Owned here and null until scnMultiTextureInit. The first g_count records are sorted by base
// texture, and each base texture's entry holds its record's position plus one as a back link, so
// moving a record means rewriting that link.
MultiTextureInfo* g_table;
int g_count;
bool g_multiTexturing = true;
bool g_untextured = false;
// While set, it supplies every texture and keeps ownership: scnMultiTextureKill frees none of
// them, and an index of 0 or more counts as loaded.
ScnTextureLoader g_loader;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Upper limit for a texture chain, whatever the device offers. The clean-up loops that run from
// unit 6 to 0 rely on this number.
constexpr int kMaxUnits = 7;
constexpr uint32_t kDetailMinFilter = GL_LINEAR_MIPMAP_LINEAR;
constexpr uint32_t kDefaultMinFilter = GL_LINEAR_MIPMAP_LINEAR;

bool active() { return g_table && g_multiTexturing && !g_untextured; }

// Tries the name as given first, then with each extension. The first file that exists decides: if
// it fails to load, no other extension is tried. Returns -1 when there is none.
int loadByName(const std::string& name)
{
    if (g_loader)
        return g_loader(name.c_str());
    // Companion names come without an extension: the texture files carry one of the usual ones.
    for (const char* ext : {"", ".dds", ".tga", ".bmp"}) {
        const std::string file = name + ext;
        if (fsExists(file.c_str()))
            return oglLoadTexture(file.c_str(), 0xFF00FF, 1);
    }
    return -1;
}

bool loaded(int texture) { return g_loader ? texture >= 0 : oglIsTextureLevelValid(texture, 0); }

OglTexture* entryOf(int texture) { return texture >= 0 ? oglGetTextureEntry(texture) : nullptr; }

// The link is the record position plus one, so 0 means no record. Negative textures are ignored.
void setBackLink(int texture, int link)
{
    if (OglTexture* t = entryOf(texture))
        t->multiTexture = link;
}

// The record of a texture through its back link, null when none is valid.
MultiTextureInfo* recordOf(int texture, int* position = nullptr)
{
    const OglTexture* t = g_table ? entryOf(texture) : nullptr;
    if (!t)
        return nullptr;
    // A link of 0 gives -1 and is rejected here. With 3 records, link 3 gives position 2 and
    // passes, while link 4 gives 3 and fails.
    const int p = t->multiTexture - 1;
    if (p < 0 || p >= g_count)
        return nullptr;
    // Written only on success, so callers may read it only when a record came back.
    if (position)
        *position = p;
    return &g_table[p];
}

uint32_t combineMode(float parameter)
{
    // The fraction is cut off, so 2.9 still means GL_ADD. 1 and every value not listed give
    // GL_MODULATE. Detail records use the same parameter as a distance instead.
    switch (int(parameter)) {
    case 0:
        return GL_REPLACE;
    case 2:
        return GL_ADD;
    case 3:
        return GL_ADD_SIGNED;
    case 4:
        return GL_INTERPOLATE;
    case 5:
        return GL_SUBTRACT;
    default:
        return GL_MODULATE;
    }
}

// Sets the inputs of a unit's combiner: its own texture first, then the second source. With 0 the
// second source is left alone, as the base unit has no earlier unit to read.
void unitSources(int unit, uint32_t second)
{
    oglSetTextureStageState(unit, oglTEXSTAGE_SOURCE0RGB, GL_TEXTURE);
    oglSetTextureStageState(unit, oglTEXSTAGE_OPERAND0RGB, GL_SRC_COLOR);
    oglSetTextureStageState(unit, oglTEXSTAGE_SOURCE0ALPHA, GL_TEXTURE);
    oglSetTextureStageState(unit, oglTEXSTAGE_OPERAND0ALPHA, GL_SRC_ALPHA);
    if (second) {
        oglSetTextureStageState(unit, oglTEXSTAGE_SOURCE1RGB, second);
        oglSetTextureStageState(unit, oglTEXSTAGE_OPERAND1RGB, GL_SRC_COLOR);
        oglSetTextureStageState(unit, oglTEXSTAGE_SOURCE1ALPHA, second);
        oglSetTextureStageState(unit, oglTEXSTAGE_OPERAND1ALPHA, GL_SRC_ALPHA);
    }
}

void baseUnit()
{
    // Selected first because the texture matrix goes to the selected unit. The caller finds unit 0
    // still selected.
    oglSelectTextureUnit(0);
    oglSetTextureStageState(0, oglTEXSTAGE_MINFILTER, kDetailMinFilter);
    oglSetTextureStageState(0, oglTEXSTAGE_ENVMODE, GL_COMBINE);
    unitSources(0, 0);
    oglSetTextureMatrix(kIdentity);
}

int unitCount() { return std::min(oglGetCaps().maxTextureUnits, kMaxUnits); }

// Texture coordinates of the object for a unit: the pre-lit data when it draws from there.
void pointTexCoords(OBJECT* o, int unit)
{
    // These objects draw from their mesh record, not from the vertex list, so no pointer into that
    // list is set.
    if ((o->flags2 & OBJECT2_MESHRECORD) && o->arrayMesh)
        return;
    const OB_VERTEX* v = (o->flags & OBJECT_TERRAIN) && o->ownVertices ? o->ownVertices : obGetVertexData(o);
    if (v)
        oglSetTexCoordPointer(GL_TEXTURE0 + uint32_t(unit), 2, GL_FLOAT, OB_VERTEX_STRIDE, v->uv);
}

// The kind-2 walk over the chain from unit 1; binds the second textures when asked. The first
// unit without a record.
int combineWalk(OBJECT* o, bool bind)
{
    const int units = unitCount();
    int texture = o->textureIndex;
    int i = 1;
    for (; i < units; ++i) {
        MultiTextureInfo* r = recordOf(texture);
        if (!r)
            break;
        const uint32_t mode = combineMode(r->parameter);
        // Each record sets its mode on its own unit and the one before, so later records win. With
        // modes M1 and M2, units 0 and 1 first get M1, then units 1 and 2 get M2, which leaves M1,
        // M2, M2.
        for (int u : {i - 1, i}) {
            oglSetTextureStageState(u, oglTEXSTAGE_COMBINERGB, mode);
            oglSetTextureStageState(u, oglTEXSTAGE_COMBINEALPHA, mode);
        }
        oglSelectTextureUnit(i);
        if (bind) {
            oglSelectTexture(i, r->secondTexture);
            pointTexCoords(o, i);
        }
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
        oglSetTextureMatrix(r->matrix);
        oglSetTextureStageState(i, oglTEXSTAGE_ENVMODE, GL_COMBINE);
        unitSources(i, GL_PREVIOUS);
        // The next link is the record whose base is this second texture. A chain that loops back
        // on itself still ends, because the unit count bounds the loop.
        texture = r->secondTexture;
    }
    // With 4 units and two records this is 3; a chain that fills all units gives the unit count,
    // and then there is no free unit to switch off.
    return i;
}

} // namespace

// ---------------------------------------------------------------- table

int scnMultiTextureInit()
{
    // A second call keeps the existing table and its records, but reports 0 like a failure.
    if (g_table) {
        dbgPrintf("MultiTextureInfo structure pointer has already been initialized");
        return 0;
    }
    g_table = new (std::nothrow) MultiTextureInfo[SCN_MAX_MULTITEXTURE]();
    if (!g_table)
        return 0;
    for (int i = 0; i < SCN_MAX_MULTITEXTURE; ++i) {
        // No texture is -1, not the 0 left by the allocation, because 0 is a valid texture index.
        g_table[i].secondTexture = g_table[i].spareTexture = -1;
        std::memcpy(g_table[i].matrix, kIdentity, sizeof kIdentity);
    }
    g_count = 0;
    return 1;
}

// Unlinks the base textures without freeing them and frees the second and spare ones, unless a
// loader supplied them. The links must go first, while the table can still tell which entries have
// one.
void scnMultiTextureKill()
{
    if (!g_table)
        return;
    for (int i = 0; i < g_count; ++i) {
        MultiTextureInfo& r = g_table[i];
        setBackLink(r.baseTexture, 0);
        if (!g_loader && r.secondTexture >= 0)
            oglFreeMipTextures(r.secondTexture);
        if (!g_loader && r.spareTexture >= 0)
            oglFreeMipTextures(r.spareTexture);
    }
    delete[] g_table;
    g_table = nullptr;
    g_count = 0;
}

int scnGetMultiTextureCount() { return g_count; }
const MultiTextureInfo* scnGetMultiTextureRecord(int position)
{
    return g_table && position >= 0 && position < g_count ? &g_table[position] : nullptr;
}

void scnSetMultiTextureLoader(ScnTextureLoader loader) { g_loader = loader; }
void scnSetMultiTexturing(bool on) { g_multiTexturing = on; }
bool scnIsMultiTexturing() { return g_multiTexturing; }
void scnSetUntexturedMode(bool on) { g_untextured = on; }
bool scnIsUntexturedMode() { return g_untextured; }

// Registers a pair and returns 1, also when the same pair is already there. Returns 0 without a
// table, when the table is full, for a null or too long name, or when either texture doesn't load.
int scnSetMultiTexture(const char* baseName, const char* secondName, int kind, float parameter, float scaleU,
                       float scaleV)
{
    if (!g_table) {
        dbgPrintf("MultiTextureInfo structure pointer has not been initialized");
        return 0;
    }
    if (g_count >= SCN_MAX_MULTITEXTURE) {
        dbgPrintf("Too many multitexture pairs have been specified");
        return 0;
    }
    if (!baseName || !secondName)
        return 0;
    // Names must fit with their terminator, so the copies into the record below are never cut
    // short.
    if (std::strlen(baseName) >= SCN_MT_NAME_LEN || std::strlen(secondName) >= SCN_MT_NAME_LEN) {
        dbgPrintf("Multitexture name too long (63 characters at most): %s / %s", baseName, secondName);
        return 0;
    }
    int base = -1, second = -1;
    if (g_multiTexturing) {
        base = loadByName(baseName);
        second = loadByName(secondName);
        if (!loaded(base) || !loaded(second))
            return 0;
        // Companions are looked up by the second name without its extension: wall.tga leads to
        // wall_normal, then wall_nrm, and to wall_spec. A missing companion is no failure.
        std::string cut = secondName;
        if (const size_t dot = cut.rfind('.'); dot != std::string::npos)
            cut.resize(dot);
        int normal = loadByName(cut + "_normal");
        if (!loaded(normal))
            normal = loadByName(cut + "_nrm");
        const int specular = loadByName(cut + "_spec");
        if (OglTexture* t = entryOf(second)) {
            if (loaded(normal))
                t->normalMap = normal;
            if (loaded(specular))
                t->specularMap = specular;
        }
    }
    // A repeated pair keeps the parameter, scales and kind of its first registration.
    for (int i = 0; i < g_count; ++i)
        if (g_table[i].baseTexture == base && g_table[i].secondTexture == second)
            return 1;
    // Finds the place that keeps the table sorted. With bases 3 and 9, a new base 5 goes to
    // position 1; 9 moves to position 2 with link 3, and 5 gets link 2.
    int at = g_count;
    while (at > 0 && g_table[at - 1].baseTexture > base)
        --at;
    // Runs from the end down so that no record is overwritten before it has been moved. The slot
    // that opens up still holds a copy of the moved record, hence the reset below.
    for (int i = g_count; i > at; --i) {
        g_table[i] = g_table[i - 1];
        setBackLink(g_table[i].baseTexture, i + 1);
    }
    MultiTextureInfo& r = g_table[at];
    r = MultiTextureInfo{};
    std::snprintf(r.baseName, sizeof r.baseName, "%s", baseName);
    std::snprintf(r.secondName, sizeof r.secondName, "%s", secondName);
    r.baseTexture = base;
    r.secondTexture = second;
    r.spareTexture = -1;
    std::memcpy(r.matrix, kIdentity, sizeof kIdentity);
    // The diagonal of the texture matrix scales U and V, so a scale of 4 repeats the second
    // texture four times across the base's coordinates.
    r.matrix[0] = scaleU;
    r.matrix[5] = scaleV;
    r.parameter = parameter;
    r.kind = kind;
    setBackLink(base, at + 1);
    ++g_count;
    return 1;
}

// The position is zero-based and may change with the next registration, since records shift to
// stay sorted. On failure *index is left untouched.
int scnGetMultiTextureIndex(int texture, int* index)
{
    int p;
    if (!recordOf(texture, &p))
        return 0;
    if (index)
        *index = p;
    return 1;
}

// 0 means the texture has no record.
int scnGetMultiTextureKind(int texture, int* index)
{
    int p;
    const MultiTextureInfo* r = recordOf(texture, &p);
    if (!r)
        return 0;
    if (index)
        *index = p;
    return r->kind;
}

// The position is not checked here. It has to be a current one from scnGetMultiTextureIndex or
// scnGetMultiTextureKind, with the table in place.
int scnGetMultiTextureSecond(int position) { return g_table[position].secondTexture; }

// Counts the records from the texture onwards, at most units of them, which also ends a circular
// chain. For A to B to C it gives 2 with 8 units and 1 with 1 unit. A count of 0 or less is
// returned as it came.
int texChainLengthUnits(int texture, int units)
{
    if (units <= 0)
        return units;
    int n = 0;
    for (const MultiTextureInfo* r = recordOf(texture); r && n < units; r = recordOf(r->secondTexture))
        ++n;
    return n;
}

int texChainLength(int texture) { return texChainLengthUnits(texture, oglGetCaps().maxTextureUnits); }

// ---------------------------------------------------------------- kind 2: combined environment

void scnSetupMultiTexture(OBJECT* o)
{
    if (!o || !active())
        return;
    baseUnit();
    if (unitCount() > 1)
        combineWalk(o, false);
}

void scnSetupMultiTextureUnits(OBJECT* o)
{
    if (!o || !active())
        return;
    oglSelectTexture(0, o->textureIndex);
    baseUnit();
    const int units = unitCount();
    if (units > 1) {
        const int stop = combineWalk(o, true);
        // Switches off the first unit after the chain, so a texture left there by an earlier draw
        // can't join the result.
        if (stop < units) {
            oglSelectTextureUnit(stop);
            oglDeselectTexture();
        }
    }
    oglSelectTextureUnit(0);
    oglSetTextureStageState(0, oglTEXSTAGE_ENABLE2D, 0);
    oglSetTextureMatrix(kIdentity);
}

void scnEndMultiTexture(OBJECT*)
{
    if (!active())
        return;
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    for (int unit = 6; unit >= 0; --unit) {
        oglSelectTextureUnit(unit);
        oglSetTextureMatrix(kIdentity);
        oglDeselectTexture();
    }
    oglSetTextureStageState(0, oglTEXSTAGE_ENVMODE, GL_MODULATE);
    oglSetTextureStageState(0, oglTEXSTAGE_MINFILTER, kDefaultMinFilter);
}

// ---------------------------------------------------------------- kind 1: detail passes

int scnDetailAlphaReference(float d, float f)
{
    if (d < 0)
        d = 0;
    if (f <= d)
        return -1;
    if (d < f - 255.0f)
        return 0;
    return int(std::min(255.0f, d - (f - 255.0f)));
}

int scnDrawDetailPasses(OBJECT* o)
{
    if (!o || !active())
        return 1;
    const CamViewPoint& view = camGetViewPoint();
    const float dx = view.eyeOffset.x + o->matrix[12], dy = view.eyeOffset.y + o->matrix[13],
                dz = view.eyeOffset.z + o->matrix[14];
    // The box's lower z is added to the centre distance, so a negative one brings the object
    // nearer. A distance of 50 with -60 would give -10 and is held at 0.
    const float d = std::max(0.0f, std::sqrt(dx * dx + dy * dy + dz * dz) + o->boxMin[2]);
    int ok = 1;
    int texture = o->textureIndex;
    // The guard ends a chain that loops back on itself; no real chain has more links than the
    // table has records.
    for (int guard = 0; guard < SCN_MAX_MULTITEXTURE; ++guard) {
        const MultiTextureInfo* r = recordOf(texture);
        if (!r)
            break;
        const int ref = scnDetailAlphaReference(d, r->parameter);
        // The first record out of range ends the whole chain, even if a later one reaches farther.
        if (ref < 0)
            break;
        oglSelectTextureUnit(0);
        oglSetTextureMatrix(r->matrix);
        oglSelectTexture(0, r->secondTexture);
        oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
        // The pass draws the same geometry again at equal depth, which a strict less-than test
        // would reject.
        oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_LEQUAL);
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
        oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_SRC_ALPHA);
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE_MINUS_SRC_ALPHA);
        oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
        oglSetRenderState(oglRENDERSTATE_ALPHAREF, uint32_t(ref));
        oglSetTextureStageState(0, oglTEXSTAGE_MINFILTER, kDetailMinFilter);
        scnStep("scnDrawDetailPasses", ref);
        // One failed pass makes the result 0 but doesn't stop the others.
        ok &= scnDrawEntityVertices(scnPrimitiveOf(o), o);
        // Restored inside the loop, so each way out of it leaves these states at their defaults.
        oglSetTextureMatrix(kIdentity);
        oglSetTextureStageState(0, oglTEXSTAGE_MINFILTER, kDefaultMinFilter);
        oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, scnDefaultDepthWrites());
        oglSetRenderState(oglRENDERSTATE_ZFUNC, scnDefaultDepthFunc());
        oglSetRenderState(oglRENDERSTATE_SRCBLEND, oglDisplaySettings.srcBlend);
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, scnDefaultDestBlend());
        oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_ALPHAREF, 0);
        texture = r->secondTexture;
    }
    return ok;
}

// ---------------------------------------------------------------- kind 3: bump pass

void scnEncodeSunVector(OBJECT* o)
{
    if (!o)
        return;
    // Used when there is no light named sun. Otherwise the light's direction is negated, so the
    // vector points towards the light.
    float sun[3] = {0, 0, -1};
    if (const LIGHT_SOURCE* l = lightFind("sun"))
        for (int i = 0; i < 3; ++i)
            sun[i] = -l->direction[i];
    // Into object space by the transpose of the model-view rotation.
    const float* m = oglGetModelViewMatrix();
    float v[3];
    // Each component is the dot product of one matrix column with the vector, which is the
    // transpose. That undoes a pure rotation; a scale in the matrix would stay in the result.
    for (int i = 0; i < 3; ++i)
        v[i] = m[i * 4 + 0] * sun[0] + m[i * 4 + 1] * sun[1] + m[i * 4 + 2] * sun[2];
    // Maps -1..1 to a byte: -1 gives 0, 0 gives 127 because the fraction is cut, and 1 gives 255.
    // Values outside that range don't fit the byte.
    auto enc = [](float c) { return uint8_t(int((c * 0.5f + 0.5f) * 255.0f)); };
    const uint8_t rgba[4] = {enc(v[0]), enc(-v[1]), enc(v[2]), 255};
    ObStrided colours;
    // This overwrites the object's vertex colours, all with the same value, so the vector is
    // constant across each triangle.
    const int n = obGetWritableColors(o, &colours);
    for (int i = 0; i < n; ++i)
        std::memcpy(colours.data + size_t(i) * size_t(colours.stride), rgba, 4);
    // A node drawn from its own list reads its colours there.
    if ((o->flags & OBJECT_TERRAIN) && o->ownVertices)
        for (int i = 0; i < o->ownVertexCount; ++i)
            std::memcpy(o->ownVertices[i].colour, rgba, 4);
}

// Unit 0 takes the dot product of the second texture and the sun vector stored in the vertex
// colours, and unit 1 multiplies the object's own texture by it. Without a record nothing changes.
void scnSetupBumpPass(OBJECT* o)
{
    if (!o || !active())
        return;
    const MultiTextureInfo* r = recordOf(o->textureIndex);
    if (!r)
        return;
    const float ambient[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    scnEncodeSunVector(o);

    oglSelectTextureUnit(0);
    oglSelectTexture(0, r->secondTexture);
    oglSetTextureMatrix(r->matrix);
    oglSetTextureStageState(0, oglTEXSTAGE_MINFILTER, kDetailMinFilter);
    oglSetTextureStageState(0, oglTEXSTAGE_ENVMODE, GL_COMBINE);
    oglSetTextureStageState(0, oglTEXSTAGE_COMBINERGB, GL_DOT3_RGB);
    oglSetTextureStageState(0, oglTEXSTAGE_SOURCE0RGB, GL_TEXTURE);
    oglSetTextureStageState(0, oglTEXSTAGE_OPERAND0RGB, GL_SRC_COLOR);
    oglSetTextureStageState(0, oglTEXSTAGE_SOURCE1RGB, GL_PRIMARY_COLOR);
    oglSetTextureStageState(0, oglTEXSTAGE_OPERAND1RGB, GL_SRC_COLOR);
    pointTexCoords(o, 1);

    const int units = unitCount();
    // With a single unit only the dot product is set up, and the object's own texture is not
    // bound.
    if (units < 2)
        return;
    oglSelectTextureUnit(1);
    oglSelectTexture(1, o->textureIndex);
    oglSetTextureMatrix(kIdentity);
    oglSetTextureStageState(1, oglTEXSTAGE_ENVMODE, GL_COMBINE);
    oglSetTextureStageState(1, oglTEXSTAGE_COMBINERGB, GL_MODULATE);
    oglSetTextureStageState(1, oglTEXSTAGE_COMBINEALPHA, GL_MODULATE);
    unitSources(1, GL_PREVIOUS);
    int texture = o->textureIndex;
    int unit = 2;
    for (; unit < units; ++unit) {
        const MultiTextureInfo* next = recordOf(texture);
        if (!next)
            break;
        oglSelectTextureUnit(unit);
        oglSelectTexture(unit, next->secondTexture);
        oglSetTextureMatrix(next->matrix);
        oglSetTextureStageState(unit, oglTEXSTAGE_ENVMODE, GL_COMBINE);
        oglSetTextureStageState(unit, oglTEXSTAGE_COMBINERGB, GL_MODULATE);
        oglSetTextureStageState(unit, oglTEXSTAGE_COMBINEALPHA, GL_MODULATE);
        unitSources(unit, GL_PREVIOUS);
        pointTexCoords(o, unit);
        texture = next->secondTexture;
    }
    if (unit < units) {
        oglSelectTextureUnit(unit);
        oglDeselectTexture();
    }
    oglSelectTextureUnit(0);
}

// Returns 0 and changes nothing when the object has no record, the same test that makes
// scnSetupBumpPass leave early. Otherwise it restores units 1 and 0, ending with unit 0 selected.
int scnEndBumpPass(OBJECT* o)
{
    if (!o || !recordOf(o->textureIndex))
        return 0;
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetTextureStageState(0, oglTEXSTAGE_ENVMODE, GL_MODULATE);
    for (int unit = 1; unit >= 0; --unit) {
        oglSelectTextureUnit(unit);
        oglDeselectTexture();
        oglSetTextureMatrix(kIdentity);
    }
    return 1;
}
