// Drawing of single world-object nodes: per-object render states, the legacy material cache,
// core-path vertex attributes, immediate draws with texture passes, and distance-range
// visibility.
#include "render/scn_local.h"
#include "render/scn_entity.h"

#include "app/cam.h"
#include "app/pi.h"
#include "core/dbg.h"
#include "core/pref.h"
#include "render/frustum.h"
#include "render/ogl_local.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/oglobject.h"
#include "render/vbomesh.h"
#include "render/vertexbuffer.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trnwtr.h"

#include <cstring>

// Draws one object at a time by two routes. The cached route, scnRenderEntityLegacy, remembers in
// scnCache whose states are in force, undoes them when the next object arrives, and needs a call
// with null to end a run. The immediate route, scnRenderEntityImmediate, leaves the cache alone:
// it sets states, draws with any extra passes, and puts the states back before returning. Vertices
// come from a mesh record, else the model's pooled buffer, else the object's own arrays. The
// distance check at the end sets the skip flag that the tree walks obey.
ScnDrawCache scnCache;

namespace {

ScnDrawHook g_drawHook;

// An object with none of these bits has nothing to draw: scnRenderEntityImmediate returns 1 for it
// without touching a state.
constexpr uint32_t kPrimitiveBits = OBJECT_FACE_BIT6 | OBJECT_FACE_BIT7 | OBJECT_FACE_BIT8 | 0x200;
// Both bits must be set for a lit object; one alone counts as unlit.
constexpr uint32_t kLitBits = OBJECT_FACE_BIT1 | OBJECT_FACE_BIT2;
constexpr uint32_t kNoDepthWrites = OBJECT_MUZZLEFLASH | OBJECT_DYNASHADOW;
constexpr uint32_t kDepthAlways2 = 0x10;
constexpr uint32_t kOverlay2 = 0x40;
constexpr uint32_t kNoFog2 = 0x100;
constexpr uint32_t kDefaultMagFilter = GL_LINEAR;
constexpr uint32_t kDefaultMinFilter = GL_LINEAR_MIPMAP_LINEAR;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool lit(const OBJECT* o) { return (o->flags & kLitBits) == kLitBits; }

// Both texture stages change together, so a two-texture draw does not sample one stage filtered
// and the other not.
void setFilters(uint32_t min, uint32_t mag)
{
    for (int unit = 0; unit < 2; ++unit) {
        oglSetTextureStageState(unit, oglTEXSTAGE_MINFILTER, min);
        oglSetTextureStageState(unit, oglTEXSTAGE_MAGFILTER, mag);
    }
}

oglVertexBuffer* poolBuffer(const OBJECT* o)
{
    int part;
    return scnPoolBufferOf(o, &part);
}
// A mesh record outside the pool's buffers (a vertex-array mesh, or a record of its own such as
// the normal-map tangents): drawn from the object's vertices by the mesh draw.
bool fromArrayMesh(const OBJECT* o)
{
    return (o->flags2 & OBJECT2_MESHRECORD) && (o->arrayMesh || (o->mesh && !poolBuffer(o)));
}

// The mesh source of the draws: a ready vertex-array mesh is counted here as one triangle list
// of the object's counts; a mesh record of its own counts itself in the mesh draw.
void drawArrayMesh(OBJECT* o)
{
    scnStep("vboObjectDraw");
    if (vboMeshOf(o))
        oglCountPrimitives(GL_TRIANGLES, o->vertexCount, o->triangleCount * 3);
    vboObjectDraw(o);
}

// Describes the object's vertices as four strided streams and draws them straight from memory.
// False means that no vertex format could be had or that the render call returned 0; callers log
// it or pass it on.
bool legacyOwnArrays(uint32_t primitive, OBJECT* o)
{
    ObVertexFormat f;
    if (!obGetVertexFormat(o, &f))
        return false;
    OglStridedData d = {};
    d.position = {f.position.data, uint32_t(f.position.stride)};
    d.normal = {f.normal.data, uint32_t(f.normal.stride)};
    d.diffuse = {f.colour.data, uint32_t(f.colour.stride)};
    d.texCoords[0] = {f.texCoord.data, uint32_t(f.texCoord.stride)};
    // A fan (0x100 without 0x20) is drawn from the vertex list even when indices exist.
    if ((o->flags & OBJECT_INDEXED) && o->indices)
        return piRenderBufferIndexScene(primitive, OGL_NCVERTEX, &d, o->vertexCount, o->indices,
                                        o->triangleCount * 3) != 0;
    return piRenderBufferScene(primitive, OGL_NCVERTEX, &d, o->vertexCount) != 0;
}

// Attributes of the core path from the object's own vertices.
bool coreAttributes(const OBJECT* o, int texCoordSets)
{
    // The attributes share one interleaved array, so they differ only in start address and take
    // the same stride. Colour bytes are normalised: 255 reaches the program as 1.0.
    const OB_VERTEX* v = obGetVertexData(o);
    if (!v)
        return false;
    oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, OB_VERTEX_STRIDE, v->pos);
    oglSetVertexAttribPointer(1, 3, GL_FLOAT, 0, OB_VERTEX_STRIDE, v->normal);
    oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, OB_VERTEX_STRIDE, v->uv);
    oglSetVertexAttribPointer(8, 4, GL_UNSIGNED_BYTE, 1, OB_VERTEX_STRIDE, v->colour);
    // The extra sets repeat the object's single uv under other attribute numbers: 0 sets fills
    // attribute 2 only, 1 adds attribute 3, and 2 adds attribute 4 as well.
    if (texCoordSets > 0)
        oglSetVertexAttribPointer(3, 2, GL_FLOAT, 0, OB_VERTEX_STRIDE, v->uv);
    if (texCoordSets > 1)
        oglSetVertexAttribPointer(4, 2, GL_FLOAT, 0, OB_VERTEX_STRIDE, v->uv);
    return true;
}

// One body serves single and instanced draws, and an instance count of 1 takes the plain calls.
// The primitive is used only for the object's own arrays, since the pooled buffer's draw is not
// given one. The counters take totals: 100 triangles in 4 instances count as 1200 indices.
void coreDraw(OBJECT* o, int texCoordSets, int instances)
{
    const uint32_t primitive = scnPrimitiveOf(o);
    oglCountPrimitives(GL_TRIANGLES, o->vertexCount * instances, o->triangleCount * 3 * instances);
    int part = -1;
    if (oglVertexBuffer* vb = scnPoolBufferOf(o, &part)) {
        if (instances > 1)
            vb->drawInstanced(instances, 0, part);
        else
            vb->draw(0, part);
        return;
    }
    if (!coreAttributes(o, texCoordSets))
        return;
    if (o->indices) {
        // Three indices a triangle, each 16 bits wide, so an indexed object can address at most
        // 65536 vertices.
        const int count = o->triangleCount * 3;
        if (instances > 1)
            oglDrawElementsInstanced(primitive, count, GL_UNSIGNED_SHORT, o->indices, instances);
        else
            oglDrawElements(primitive, count, GL_UNSIGNED_SHORT, o->indices);
    } else if (instances > 1) {
        oglDrawArraysInstanced(primitive, 0, o->vertexCount, instances);
    } else {
        oglDrawArrays(primitive, 0, o->vertexCount);
    }
}

// Drawable as a member of a tree walk.
bool treeDrawable(const OBJECT* o)
{
    // Tests the object alone, not its parents. OBJECT_SKIPDRAWING is the flag that
    // scnUpdateLodVisibility switches by distance.
    return (o->flags & OBJECT_VISIBLE) && !(o->flags & OBJECT_SKIPDRAWING) && !(o->flags2 & OBJECT2_HIDDEN);
}

void renderSubtree(OBJECT* node, int depth)
{
    // Children depth first, siblings in order; a runaway depth ends the walk.
    for (OBJECT* n = node; n && depth < 256; n = n->sibling) {
        // Flags are compared as a number: a value of OBJECT_GROUPING or more marks a group, which
        // is not drawn itself but whose children are still walked. The chain holds further members
        // drawn with this node; only the node's own child list is followed, not theirs.
        if (n->flags < OBJECT_GROUPING)
            for (OBJECT* c = n; c; c = c->chain)
                if (treeDrawable(c))
                    scnRenderEntityLegacy(c);
        renderSubtree(n->child, depth + 1);
    }
}

} // namespace

// ---------------------------------------------------------------- shared helpers

oglVertexBuffer* scnPoolBufferOf(const OBJECT* o, int* part)
{
    *part = -1;
    // The part is set to -1 first, so it has a defined value on each null return. An object with a
    // vertex list of its own never uses the pooled buffer.
    if (!o || !o->model || o->vertices)
        return nullptr;
    // Instances share their model node's arrays; a copy with arrays of its own draws those.
    const OBJECT* node = o->modelNode ? o->modelNode : o;
    // The pooled buffer holds the model node's data, so it may stand in only while pointers and
    // counts all agree. A copy given a new index list, for example, differs in indices and falls
    // back to its own arrays.
    if (node->baseVertices != o->baseVertices || node->indices != o->indices || node->vertexCount != o->vertexCount ||
        node->triangleCount != o->triangleCount)
        return nullptr;
    oglVertexBuffer* vb = obpoolGetVertexBuffer(o->model);
    if (!vb)
        return nullptr;
    // Instances made before the buffer share the record their model node got with it; a record
    // with data of its own (tangents) is drawn by the mesh draw.
    const ObMeshRecord* mesh = o->mesh ? o->mesh : node->mesh;
    if (!mesh || mesh->data)
        return nullptr;
    *part = mesh->partId;
    return vb;
}

uint32_t scnDefaultDepthWrites() { return 1; }
// Read from the display settings at each call, so the reset and the restore go back to the same
// configured value rather than to a constant.
uint32_t scnDefaultDepthFunc() { return oglDisplaySettings.depthFunc; }
uint32_t scnDefaultDestBlend() { return oglDisplaySettings.dstBlend; }

int scnDefaultMaterialIndex()
{
    // A negative index means not found; material 0 then stands in, so callers get an index that is
    // never negative.
    const int index = oglFindMaterial("default");
    return index >= 0 ? index : 0;
}

void scnAssignMaterialIndex(OBJECT* object)
{
    // The index is written into the material object, not passed to apply, so this must run before
    // scnApplyMaterial. A negative materialIndex selects the default material.
    if (object && object->material)
        object->material->legacyMaterial = object->materialIndex >= 0 ? object->materialIndex : scnDefaultMaterialIndex();
}

// Swaps in the interior material for an interior object, unless its material is one of the listed
// slots. True tells the caller that the material now holds a foreign index, to be put back with
// scnAssignMaterialIndex after the draw.
bool scnSubstituteInterior(OBJECT* o)
{
    if (!o->material || !(o->flags3 & OBJECT3_INTERIOR) || (o->flags & OBJECT_DYNASHADOW))
        return false;
    for (ScnMaterialSlot s : {SCN_MAT_TRANSGLAS, SCN_MAT_PERSPEX, SCN_MAT_PROPCLEAR, SCN_MAT_PROPCLEAR_BLANK,
                              SCN_MAT_BLACKMATTE}) {
        const int index = scnGetMaterialIndex(s);
        // A slot with no material gives -1, and an object without a material index may hold a
        // negative value too. Without the first test, -1 would match -1 and such an object would
        // wrongly count as exempt.
        if (index != -1 && o->materialIndex == index)
            return false;
    }
    const int interior = scnGetMaterialIndex(SCN_MAT_INTERIOR);
    o->material->legacyMaterial = interior >= 0 ? interior : scnDefaultMaterialIndex();
    return true;
}

// Changes the alpha test only when the reference differs from the caller's running value, which
// must match the device at the start. From 0, objects with references 0, 128, 128, 0 give no
// change, test on at 128, no change, test off.
void scnApplyAlphaRule(const OBJECT* o, int* current)
{
    if (o->alphaRef == 0) {
        if (*current > 0) {
            oglSetRenderState(oglRENDERSTATE_ALPHAREF, 0);
            oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
        }
    } else if (o->alphaRef != *current) {
        oglSetRenderState(oglRENDERSTATE_ALPHAREF, uint32_t(o->alphaRef));
        oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
    }
    *current = o->alphaRef;
}

void scnSetWorldMatrixOf(const OBJECT* o) { oglSetWorldMatrix(o->matrix); }
void scnSetIdentityWorld() { oglSetWorldMatrix(kIdentity); }

void scnApplyMaterial(oglMaterial* material)
{
    if (!material)
        return;
    scnStep("oglMaterial::apply", material->legacyMaterial);
    material->apply();
}

// Only forgets what was drawn and leaves the device states as they are, which is why
// scnRenderEntityLegacy follows it with scnResetEntityStates.
void scnEmptyDrawCache() { scnCache = ScnDrawCache{}; }

void scnSetDrawHook(ScnDrawHook hook) { g_drawHook = hook; }
// The value depends on the kind: the instance count for an instanced draw, the result for a
// vertices draw, and a fixed 1 or 0 for the render and geometry kinds. The vertices kind is told
// after its draw, the others before.
void scnNotifyDraw(ScnDrawKind kind, OBJECT* object, int value)
{
    if (g_drawHook)
        g_drawHook(kind, object, value);
}

// ---------------------------------------------------------------- states

uint32_t scnPrimitiveOf(const OBJECT* o)
{
    // The order of tests decides when several bits are set: lines win over faces. OBJECT_FACE_BIT8
    // gives a triangle list with OBJECT_INDEXED, and without it a fan over the vertices in order.
    if (o->flags & (OBJECT_FACE_BIT6 | OBJECT_FACE_BIT7))
        return GL_LINE_STRIP;
    if (o->flags & OBJECT_FACE_BIT8)
        return (o->flags & OBJECT_INDEXED) ? GL_TRIANGLES : GL_TRIANGLE_FAN;
    if (o->flags & 0x200)
        return GL_TRIANGLES;
    return GL_POINTS;
}

// Sets the baseline outright, whatever was drawn before. scnApplyEntityStates relies on it, since
// it writes only departures from these values. The alpha test and the matrices are not part of it.
void scnResetEntityStates()
{
    oglUseDefaultProgram();
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, scnDefaultDepthWrites());
    oglSetRenderState(oglRENDERSTATE_ZFUNC, scnDefaultDepthFunc());
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, scnDefaultDestBlend());
    oglSetRenderState(oglRENDERSTATE_FOGENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    setFilters(kDefaultMinFilter, kDefaultMagFilter);
}

// Sets only what differs from the baseline, so a lit object without special flags costs no state
// call. Each test here needs its twin in scnRestoreEntityStates, or the state leaks into the next
// object.
void scnApplyEntityStates(const OBJECT* o)
{
    if (!o)
        return;
    if (!lit(o))
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    if (o->flags & OBJECT_DEBRIS)
        oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
    if (o->flags2 & kDepthAlways2)
        oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_ALWAYS);
    if (o->flags & kNoDepthWrites)
        oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    if (o->flags & OBJECT_NOFILTER)
        setFilters(GL_NEAREST, GL_NEAREST);
    if (o->flags2 & OBJECT2_ADDITIVE)
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE);
    if (o->flags2 & kNoFog2)
        oglSetRenderState(oglRENDERSTATE_FOGENABLE, 0);
}

// Works from the flags as they are now, not from a saved copy, so they must not change between
// apply and restore. With null the earlier states are unknown and the full baseline is set.
void scnRestoreEntityStates(const OBJECT* o)
{
    if (!o) {
        scnResetEntityStates();
        return;
    }
    if (!lit(o))
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    if (o->flags & OBJECT_DEBRIS)
        oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    if (o->flags2 & kDepthAlways2)
        oglSetRenderState(oglRENDERSTATE_ZFUNC, scnDefaultDepthFunc());
    if (o->flags & kNoDepthWrites)
        oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, scnDefaultDepthWrites());
    if (o->flags & OBJECT_NOFILTER)
        setFilters(kDefaultMinFilter, kDefaultMagFilter);
    if (o->flags2 & OBJECT2_ADDITIVE)
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, scnDefaultDestBlend());
    if (o->flags2 & kNoFog2)
        oglSetRenderState(oglRENDERSTATE_FOGENABLE, 1);
}

// ---------------------------------------------------------------- geometry

namespace {

// The legacy programs take the vertex colours only while told so: outside an entity's own
// arrays the colour attribute is the current colour, which the programs already have.
void vertexColours(bool on)
{
    glslProgram* program = oglGetCurrentProgram();
    // A program without an active switch of this name is left alone.
    if (!program || !program->findActiveUniform("vertexcolours"))
        return;
    if (Uniform* u = program->getUniform("vertexcolours", GL_FLOAT)) {
        u->setFloat(on ? 1.0f : 0.0f);
        program->applyUniform(u);
    }
}

// While held, a draw leaves the vertex colours on in the program it drew with, and the next draw
// with that program finds them on: switching them off and on again around each of a list's
// draws made the driver take the program's constants anew twice a draw.
bool g_holdColours = false;
// The program whose switch is still on from the last held draw, or null when there is none.
glslProgram* g_coloursLeftOn = nullptr;

// Keeps vertex colours on for the length of one draw. Three held draws with one program write the
// switch once to 1.0 on the first, and scnHoldVertexColours(false) writes it once to 0.0: two
// writes instead of six.
struct VertexColours {
    glslProgram* program = oglGetCurrentProgram();
    VertexColours()
    {
        if (!g_coloursLeftOn || g_coloursLeftOn != program)
            vertexColours(true);
        g_coloursLeftOn = nullptr;
    }
    ~VertexColours()
    {
        // The switch may stay on only if the draw ended with the program it began with, because
        // the next draw recognises it by that pointer.
        if (g_holdColours && program && program == oglGetCurrentProgram()) {
            g_coloursLeftOn = program;
            return;
        }
        vertexColours(false);
    }
};

} // namespace

void scnHoldVertexColours(bool hold)
{
    g_holdColours = hold;
    if (hold)
        return;
    // Only the current program can be written to, so the hold must be released before another
    // program is selected.
    if (g_coloursLeftOn && g_coloursLeftOn == oglGetCurrentProgram())
        vertexColours(false);
    g_coloursLeftOn = nullptr;
}

// The primitive matters only for the last fallback, the object's own arrays. Returns 1 when drawn
// and 0 for null or a failed draw.
int scnDrawEntityGeometryLegacy(uint32_t primitive, OBJECT* o)
{
    if (!o)
        return 0;
    VertexColours colours;
    if (fromArrayMesh(o)) {
        drawArrayMesh(o);
        return 1;
    }
    int part = -1;
    if (oglVertexBuffer* vb = scnPoolBufferOf(o, &part)) {
        oglCountPrimitives(GL_TRIANGLES, o->vertexCount, o->triangleCount * 3);
        // The buffer exists but this object's record names no part of it, so there is nothing that
        // could be drawn from it.
        if (part == -1) {
            dbgPrintf("Invalid VBOID\n");
            return 0;
        }
        vb->draw(0, part);
        return 1;
    }
    return legacyOwnArrays(primitive, o) ? 1 : 0;
}

// A guard for the length of a draw: the destructor ends the per-draw setting. A null object counts
// as unlit, and on the legacy profile both ends do nothing.
ScnCoreLighting::ScnCoreLighting(const OBJECT* o) : core_(!oglIsLegacyProfile())
{
    // The core world pass holds the device's switch off (locked): the programs light per pixel,
    // told per draw whether this node is lit. The legacy draws switch the device state themselves.
    if (core_)
        oglApplyLightingEnabledAs(o && lit(o));
}

ScnCoreLighting::~ScnCoreLighting()
{
    if (core_)
        oglApplyLightingEnabled();
}

// Issues geometry only. The program, material, states and world matrix must already be set by the
// caller.
void scnDrawEntityCore(OBJECT* o, int texCoordSets)
{
    if (!o)
        return;
    scnStep("scnDrawEntityCore", 1);
    if (fromArrayMesh(o)) {
        drawArrayMesh(o);
        return;
    }
    coreDraw(o, texCoordSets, 1);
}

void scnDrawEntityInstanced(OBJECT* o, int texCoordSets, int instances)
{
    if (!o || instances <= 0 || oglIsLegacyProfile())
        return;
    scnStep("scnDrawEntityInstanced", instances);
    scnNotifyDraw(SCN_DRAW_INSTANCED, o, instances);
    if (fromArrayMesh(o)) {
        // The totals are counted here because this path does not pass through drawArrayMesh or
        // coreDraw, which count their own.
        oglCountPrimitives(GL_TRIANGLES, o->vertexCount * instances, o->triangleCount * 3 * instances);
        scnStep("vboObjectDrawInstanced", instances);
        vboObjectDrawInstanced(o, instances);
        return;
    }
    coreDraw(o, texCoordSets, instances);
}

void scnRenderEntity(OBJECT* o, int texCoordSets)
{
    if (o)
        scnNotifyDraw(SCN_DRAW_RENDER, o, 1);
    // Null has a meaning on the legacy profile, where it ends a cached run and resets the states;
    // on the core profile it does nothing. The legacy route takes no notice of texCoordSets.
    if (oglIsLegacyProfile())
        scnRenderEntityLegacy(o);
    else
        scnDrawEntityCore(o, texCoordSets);
}

int scnDrawEntityGeometry(OBJECT* o)
{
    if (o)
        scnNotifyDraw(SCN_DRAW_GEOMETRY, o, 0);
    // The core draw has no result to hand on, so the answer there is 1; only the legacy answer
    // tells whether something was drawn.
    if (!oglIsLegacyProfile()) {
        scnDrawEntityCore(o, 0);
        return 1;
    }
    return o ? scnDrawEntityGeometryLegacy(scnPrimitiveOf(o), o) : 0;
}

void scnRenderEntityLegacy(OBJECT* o)
{
    if (!o) {
        scnEmptyDrawCache();
        scnResetEntityStates();
        return;
    }
    // The object's own hook gets the first chance, between the two state callbacks. If it returns
    // true, the states it left are unknown and the full baseline is set. If it returns false, the
    // ordinary draw follows and the callbacks run again around that.
    if (o->drawHook) {
        scnCache.object = o;
        if (o->stateCallback)
            o->stateCallback(o, 0);
        const bool drawn = o->drawHook(o);
        if (o->stateCallback)
            o->stateCallback(o, 1);
        if (drawn) {
            scnCache.material = o->material;
            scnResetEntityStates();
            return;
        }
    }
    if (!o->material)
        return;
    scnAssignMaterialIndex(o);
    const bool substituted = scnSubstituteInterior(o);
    // The switch is skipped only for an object that shares the cached material and has neither
    // flag. Tree walks pass visible objects only, so there the switch is made each time.
    if (o->material != scnCache.material || (o->flags & (OBJECT_DYNASHADOW | OBJECT_VISIBLE))) {
        // The previous object must be undone before the new one is applied. With two fogless
        // objects in a row, the other order would turn fog off for the second and then straight
        // back on.
        scnRestoreEntityStates(scnCache.object);
        scnApplyEntityStates(o);
        scnApplyMaterial(o->material);
        scnCache.object = o;
    }
    // Under an identity world matrix the shadow's vertices are taken as world coordinates already,
    // so the object's matrix must not move them again.
    if ((o->flags & OBJECT_DYNASHADOW) && !(o->flags2 & OBJECT2_SHADOWCASTER))
        scnSetIdentityWorld();
    else
        scnSetWorldMatrixOf(o);
    if (o->stateCallback)
        o->stateCallback(o, 0);
    scnDrawEntityGeometryLegacy(scnPrimitiveOf(o), o);
    // Puts the object's own index back and applies it again. The cache compares material pointers
    // only, so a later object sharing this material could otherwise skip the apply and be drawn
    // with the interior material.
    if (substituted) {
        scnAssignMaterialIndex(o);
        scnApplyMaterial(o->material);
    }
    if (o->stateCallback)
        o->stateCallback(o, 1);
    // A shadow's states are undone at once rather than left for the next object.
    if (o->flags & OBJECT_DYNASHADOW)
        scnRestoreEntityStates(o);
    scnCache.material = o->material;
}

namespace {
int scnDrawEntityVerticesOnce(uint32_t primitive, OBJECT* o)
{
    // A terrain node draws its own list with that list's own count, ahead of the mesh and buffer
    // choices and without the vertex colour switch.
    if (o->flags & OBJECT_TERRAIN) {
        const bool ok = o->ownVertices &&
                        ((o->flags & OBJECT_INDEXED) && o->indices
                             ? oglDrawIndexedPrimitive(primitive, OGL_NCVERTEX, o->ownVertices, o->ownVertexCount,
                                                       o->indices, o->triangleCount * 3)
                             : oglDrawPrimitive(primitive, OGL_NCVERTEX, o->ownVertices, o->ownVertexCount));
        if (!ok) {
            dbgPrintf((o->flags & OBJECT_INDEXED) ? "piRenderIndexScene failed at entity %s (no lite)"
                                                  : "piRenderScene failed at entity %s (no lite)",
                      o->name);
            return 0;
        }
        return 1;
    }
    // The entity's own vertex colours, as the list draws take them (a propeller disc drawn
    // through its callback shows its own colour, not white).
    VertexColours colours;
    // A ready vertex-array mesh is drawn whatever the second word says.
    if (vboMeshOf(o) || fromArrayMesh(o)) {
        scnStep("vboObjectDraw");
        vboObjectDraw(o);
        return 1;
    }
    // The model's own vertices come from its buffer rather than copied from memory each draw.
    int part = -1;
    if (oglVertexBuffer* vb = scnPoolBufferOf(o, &part); vb && part >= 0) {
        // Affects only the counters, not the draw. The core profile goes by the index pointer
        // alone, while the legacy one also wants the flag, as in legacyOwnArrays.
        const bool indexed = o->indices && (!oglIsLegacyProfile() || (o->flags & OBJECT_INDEXED));
        oglCountPrimitives(primitive, o->vertexCount, indexed ? o->triangleCount * 3 : 0);
        vb->draw(0, part);
        return 1;
    }
    if (!legacyOwnArrays(primitive, o)) {
        dbgPrintf((o->flags & OBJECT_INDEXED) ? "piRenderIndexScene failed at entity %s (no lite)"
                                              : "piRenderScene failed at entity %s (no lite)",
                  o->name);
        return 0;
    }
    return 1;
}
} // namespace

int scnDrawEntityVertices(uint32_t primitive, OBJECT* o)
{
    const int ok = scnDrawEntityVerticesOnce(primitive, o);
    // Wrapping the draw lets the hook hear of each one once, with its result, whichever return was
    // taken.
    scnNotifyDraw(SCN_DRAW_VERTICES, o, ok);
    return ok;
}

// Draws the base pass, then whichever further passes the texture kind, water and overlay ask for,
// over the same geometry. The result is ANDed together, so one failed pass makes it 0 while the
// later passes are still drawn.
int objDrawGeometry(OBJECT* o)
{
    const uint32_t primitive = scnPrimitiveOf(o);
    const int multiKind = scnGetMultiTextureKind(o->textureIndex, nullptr);
    int ok = scnDrawEntityVertices(primitive, o);
    // The combine setup is not made here: scnRenderEntityImmediate does it before calling, and
    // this ends it after the one draw that needs it.
    if (multiKind == SCN_MT_COMBINE) {
        scnEndMultiTexture(o);
    } else if (multiKind == SCN_MT_BUMP) {
        scnSetupBumpPass(o);
        ok &= scnDrawEntityVertices(primitive, o);
        if (scnIsMultiTexturing() && !scnIsUntexturedMode())
            scnEndBumpPass(o);
    } else if (multiKind == SCN_MT_DETAIL) {
        ok &= scnDrawDetailPasses(o);
    }
    if (trnwtrIsWaterTexture(o->textureIndex)) {
        trnwtrSetLayer(o);
        // The second pass lands on the first: a node drawn from its own list tests LEQUAL.
        const bool ownList = (o->flags & OBJECT_TERRAIN) != 0;
        if (ownList)
            oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_LEQUAL);
        ok &= scnDrawEntityVertices(primitive, o);
        if (ownList)
            oglSetRenderState(oglRENDERSTATE_ZFUNC, scnDefaultDepthFunc());
        trnwtrRestoreStates();
    }
    // The linked object lends only its texture; the geometry and states stay those of this object.
    if ((o->flags2 & kOverlay2) && o->linked && o->linked->textureIndex >= 0) {
        oglSelectTexture(0, o->linked->textureIndex);
        ok &= scnDrawEntityVertices(primitive, o);
    }
    return ok;
}

int objDraw(OBJECT* o) { return scnRenderEntityImmediate(o); }

int scnRenderEntityImmediate(OBJECT* o)
{
    // Nothing to draw is not a failure, so the answer is 1.
    if (!o || !(o->flags & kPrimitiveBits))
        return 1;
    int ok = 1;
    // The legacy pass holds lighting on and switches it off for an unlit node; the core world
    // pass holds it off and tells the node's program instead.
    const bool legacy = oglIsLegacyProfile();
    const ScnCoreLighting lighting(o);
    if (legacy && !lit(o))
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, (o->flags & OBJECT_DEBRIS) ? 0 : 1);
    if (o->flags2 & kDepthAlways2)
        oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_ALWAYS);
    if (o->flags & OBJECT_MUZZLEFLASH)
        oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);

    scnAssignMaterialIndex(o);
    scnApplyMaterial(o->material);
    float projection[16], view[16];
    // Kept as a copy and written back at the end, so whatever the passes do to the projection does
    // not outlast this object.
    oglCopyMatrix(projection, oglGetProjectionMatrix());
    const bool ownMatrix = (o->flags & OBJECT_USEMATRIX) != 0;
    // With the view set to identity, the object's matrix alone places it relative to the eye. The
    // view is put back afterwards but the world matrix is not, so the next draw must set its own.
    // Without the flag, the world matrix in force on entry is used.
    if (ownMatrix) {
        oglCopyMatrix(view, oglGetViewMatrix());
        oglSetViewMatrix(kIdentity);
        oglSetWorldMatrix(o->matrix);
    }
    // Blending goes off while the test is on, so a pixel is either written whole or dropped.
    if (o->alphaRef) {
        oglSetRenderState(oglRENDERSTATE_ALPHAREF, uint32_t(o->alphaRef));
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
    }
    if (o->flags & OBJECT_NOFILTER)
        setFilters(GL_NEAREST, GL_NEAREST);
    if (o->flags2 & OBJECT2_ADDITIVE)
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE);
    if (o->flags2 & kNoFog2)
        oglSetRenderState(oglRENDERSTATE_FOGENABLE, 0);

    const int multiKind = scnGetMultiTextureKind(o->textureIndex, nullptr);
    if (multiKind == SCN_MT_COMBINE)
        scnSetupMultiTexture(o);

    if (o->flags & OBJECT_DYNASHADOW) {
        // A shadow with no vertices or with the skip flag is passed over and still counts as a
        // success.
        if (o->vertexCount && !(o->flags & OBJECT_SKIPDRAWING)) {
            if (o->textureIndex >= 0)
                oglSelectTexture(0, o->textureIndex);
            // The bias is raised by 12 and held at 16: 0 gives 12, 4 gives 16, and 5 or more stays
            // at 16.
            oglSetRenderState(47, uint32_t(o->depthBias < 5 ? o->depthBias + 12 : 16));
            if (!legacyOwnArrays(GL_TRIANGLES, o)) {
                dbgPrintf((o->flags & OBJECT_INDEXED) ? "piRenderIndexScene failed at entity %s (shadow)"
                                                      : "piRenderScene failed at entity %s (shadow)",
                          o->name);
                ok = 0;
            }
        }
    } else {
        ok &= objDrawGeometry(o);
    }

    // From here each state set above goes back to its default under the same flag test, so a new
    // state needs a line in both halves.
    if (legacy && !lit(o))
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    if (o->flags2 & kDepthAlways2)
        oglSetRenderState(oglRENDERSTATE_ZFUNC, scnDefaultDepthFunc());
    if (o->flags & OBJECT_MUZZLEFLASH)
        oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, scnDefaultDepthWrites());
    if (o->alphaRef) {
        // The reference value stays as it was; it has no effect while the test is off.
        oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    }
    if (o->flags & OBJECT_NOFILTER)
        setFilters(kDefaultMinFilter, kDefaultMagFilter);
    if (o->flags2 & OBJECT2_ADDITIVE)
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, scnDefaultDestBlend());
    if (o->flags2 & kNoFog2)
        oglSetRenderState(oglRENDERSTATE_FOGENABLE, 1);
    oglSetProjectionMatrix(projection);
    if (ownMatrix)
        oglSetViewMatrix(view);
    return ok;
}

// ---------------------------------------------------------------- trees and distance ranges

void scnRenderObjectTree(OBJECT* root)
{
    // Walks the root and what lies below it, but not the root's siblings. The last object's states
    // stay in force afterwards, until the next object is drawn or scnRenderEntityLegacy is called
    // with null.
    if (!root || root->flags >= OBJECT_GROUPING) {
        if (root)
            renderSubtree(root->child, 0);
        return;
    }
    for (OBJECT* c = root; c; c = c->chain)
        if (treeDrawable(c))
            scnRenderEntityLegacy(c);
    renderSubtree(root->child, 0);
}

int scnRelinkTree(OBJECT* node, int withSiblings)
{
    int guard = 0;
    // The guard ends a sibling list that loops back on itself. With withSiblings at 0 the loop
    // runs once, for this node and its children.
    for (OBJECT* n = node; n && guard < 65536; n = withSiblings ? n->sibling : nullptr, ++guard) {
        // A node in no list has nothing to relink. The only node of a list has no neighbours
        // either, so the list heads must be checked too.
        if (!n->listPrev && !n->listNext && obWorldList() != n && obPoolList() != n)
            return 1;
        for (OBJECT* c = n; c; c = c->chain) {
            if (c->flags >= OBJECT_GROUPING || !treeDrawable(c))
                obRelinkObject(c);
            else
                obListInsertAfter(nullptr, c);
        }
        scnRelinkTree(n->child, 1);
    }
    return 1;
}

int scnUpdateLodVisibility(OBJECT* node, const float* centre, float radius, int* changed)
{
    OBJECT* m = node;
    // Goes down through groups by first child to the first node with geometry. Its distance range
    // and flags then decide for the whole of node.
    while (m && m->flags >= OBJECT_GROUPING)
        m = m->child;
    if (!m)
        return 0;
    float p[3];
    if (centre) {
        memcpy(p, centre, sizeof p);
    } else {
        const float* w = m->matrix;
        const float* s = m->sphereCentre;
        // Takes the sphere centre into world space, with the translation in elements 12 to 14. A
        // matrix without rotation at (10, 0, 0) and a centre of (0, 2, 0) give (10, 2, 0).
        p[0] = w[0] * s[0] + w[4] * s[1] + w[8] * s[2] + w[12];
        p[1] = w[1] * s[0] + w[5] * s[1] + w[9] * s[2] + w[13];
        p[2] = w[2] * s[0] + w[6] * s[1] + w[10] * s[2] + w[14];
    }
    // Copied before the eye offset is added, because the frustum test takes the world position.
    const float world[3] = {p[0], p[1], p[2]};
    const Vec3f& eye = camGetViewPoint().eyeOffset;
    p[0] += eye.x;
    p[1] += eye.y;
    p[2] += eye.z;
    bool scale = true;
    // With the preference at 1, only spheres that pass the frustum test have their distance
    // scaled; with another value each one does.
    if (prefAppLodfieldofview == 1)
        scale = frustumTestSphere(world, radius) != 0;
    if (scale) {
        // A narrower view shortens the distance: at 45 degrees k is 0.5, so an object 200 away is
        // judged as 100 away and keeps its nearer detail when zoomed in. At 90 degrees nothing
        // changes.
        const float k = oglGetFieldOfView() / 90.0f;
        p[0] *= k;
        p[1] *= k;
        p[2] *= k;
    }
    // Branch nodes (trees) switch by ground distance alone: a tall tree seen from below keeps its detail.
    const OBJECT* poolNode = m->modelNode ? m->modelNode : m;
    if (poolNode->poolNodeFlags & POOL_NODE_BRANCH)
        p[2] = 0.0f;
    float d2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    // The camera is left out of it: the object is shown exactly when 1.0 falls within its squared
    // range.
    if (m->flags2 & OBJECT2_LODWALK)
        d2 = 1.0f;
    // Squared values are compared, which saves the root. The lower limit is inside and the upper
    // is not, so of two ranges meeting at 10000, a squared distance of exactly 10000 picks only
    // the farther one.
    const bool inside = d2 >= m->distMinSq && d2 < m->distMaxSq;
    const bool hidden = (node->flags & OBJECT_SKIPDRAWING) != 0;
    if (inside && hidden) {
        if (!obClearFlagsTree(node, OBJECT_SKIPDRAWING))
            return 0;
    } else if (!inside && !hidden) {
        obSetFlagsTree(node, OBJECT_SKIPDRAWING);
    } else {
        return 1;
    }
    // Written only on a change and never cleared, so the caller must set it to 0 beforehand. It
    // can then gather changes over several nodes.
    if (changed)
        *changed = 1;
    if (!node->listPrev && !node->listNext && obWorldList() != node)
        return 1;
    // The skip flag decides how scnRelinkTree links a node, so this must follow the flag change.
    scnRelinkTree(node, 0);
    return 1;
}
