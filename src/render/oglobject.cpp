// Normal-map and specular-map queues, their instanced batches, and world-object mesh draws.
#include "render/oglobject.h"

#include "app/pi.h"
#include "core/mat.h"
#include "core/pref.h"
#include "render/glsl.h"
#include "render/ogl_local.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/scn_entity.h"
#include "render/shadow.h"
#include "render/uniform.h"
#include "render/vbomesh.h"
#include "script/scenario.h"
#include "world/ob.h"

namespace {

// World matrix for batched draws, whose records carry each object's own placement; a legacy queue
// draw also leaves it current at the end.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One queue kind: its objects, its shared shadow material and its core batch.
struct MapKind {
    const char* program;
    const char* shadowProgram;
    const char* preference;
    std::vector<OBJECT*> queue;
    // Null until initShadowMaterial makes it; while it is null drawList binds the plain program.
    RefPtr<oglMaterial> shadow;
    std::vector<float> records; // two four-float records an object
    // Objects held in records: records.size() is 8 * count between calls, so the two must be reset
    // together.
    int count = 0;
};

MapKind g_normal{"normalmap", "normalmapshadow", "app.normalmaps", {}, {}, {}, 0};
MapKind g_specular{"specularmap", "specularmapshadow", "app.bspecular", {}, {}, {}, 0};

bool programExists(const char* name) { return OpenGLShader::instance().findProgram(name) != nullptr; }

// A blended object (second word 0x200) must be drawn in scene order unless it opted out of it.
bool mayWait(const OBJECT* o) { return !(o->flags2 & OBJECT2_BLENDED) || (o->flags & OBJECT_NOFILTER); }

bool lateShadowPass() { return scnIsRenderPass(8); }

void lighting(bool on) { oglSetRenderState(oglRENDERSTATE_LIGHTING, on ? 1 : 0); }

// Once this holds, callers may read and change mesh->format, since both pointers have been tested.
bool hasMeshData(const OBJECT* o) { return (o->flags2 & OBJECT2_MESHRECORD) && o->mesh && o->mesh->data; }

// Lighting off, object's placement and material, geometry, no program, lighting on.
void drawAtOnce(OBJECT* o)
{
    lighting(false);
    oglSetWorldMatrix(o->matrix);
    // An object without a material is drawn with whatever program and textures are current.
    if (o->material)
        o->material->apply();
    scnDrawEntityGeometry(o);
    // The material may have left its program bound, which would otherwise carry over into the next
    // draw.
    oglUseNoProgram();
    lighting(true);
}

bool initShadowMaterial(MapKind& k)
{
    if (!oglIsLegacyProfile())
        return true;
    // k.shadow takes a reference of its own, so the material outlives this local pointer.
    RefPtr<oglMaterial> m(new oglMaterial);
    m->setProgramName(k.shadowProgram);
    k.shadow = m;
    // The program is found by name, so it has to be registered before this runs. The uniform gets
    // the width of one shadow-map texel: a map 2048 wide gives 1 / 2048, about 0.00049. If the
    // program or the uniform is missing, the material is kept all the same.
    if (glslProgram* p = m->getProgram())
        if (Uniform* scale = p->getUniform("scale", GL_FLOAT))
            scale->setFloat(1.0f / float(ShadowMap::instance()->mapWidth));
    return true;
}

// word points at the flag word that holds bit, because the two kinds keep their flags in different
// words. An object turned away by the first test keeps its hook and flag as they were; only a
// missing program clears the flag.
void setupObject(OBJECT* o, bool flagged, MapKind& k, ObDrawHook legacy, ObDrawHook core, uint32_t* word, uint32_t bit)
{
    if (!o || !flagged || !oglIsTextureLevelValid(o->textureIndex, 0) || piIsInteriorMaterial(o->materialIndex))
        return;
    if (programExists(k.program))
        o->drawHook = oglIsLegacyProfile() ? legacy : core;
    else
        *word &= ~bit;
}

// Draws a queue on the legacy path with one program bound throughout, while materials, textures
// and world matrices change between objects.
void drawList(MapKind& k)
{
    if (k.queue.empty())
        return;
    lighting(false);
    ShadowMap* shadowMap = ShadowMap::instance();
    // Receiving shadows takes an active scenario, an enabled map and the shared material; if one
    // is lacking, the plain program is used.
    bool shadow = ScenarioManager::GetInstance()->IsActive() && shadowMap->enabled && k.shadow;
    if (shadow) {
        shadowMap->applyMaterial(k.shadow.get(), kOglNormalShadowUnit);
        k.shadow->apply();
    } else if (glslProgram* p = OpenGLShader::instance().findProgram(k.program)) {
        p->apply();
        oglApplyPolyColor();
        p->applyUniforms();
    }
    // Pairs with the flush after the loop; the binds of the whole queue fall between the two.
    oglResetTextureBinds();
    const oglMaterial* previous = nullptr;
    bool first = true;
    for (OBJECT* o : k.queue) {
        // The queue is drawn in arrival order, not sorted, so materials A, A, B, A cost three
        // binds. An object with no material keeps the textures of the one before it.
        if (first || o->material != previous) {
            if (o->material) {
                // applyProgram() binds no program, so the queue's shared one stays current;
                // apply() would replace it with the material's own.
                o->material->applyProgram();
                o->material->bindTextures();
            }
            previous = o->material;
            first = false;
        }
        oglSetWorldMatrix(o->matrix);
        scnDrawEntityGeometry(o);
    }
    lighting(true);
    oglSetWorldMatrix(kIdentity);
    oglUseNoProgram();
    oglFlushTextureBinds();
    // Must name the same unit that applyMaterial was given above.
    if (shadow)
        shadowMap->endReceive(kOglNormalShadowUnit);
    // The pointers are good for one frame only, so none may stay behind after the draw.
    k.queue.clear();
}

void uploadAndApply(MapKind& k, OBJECT* o)
{
    oglTextureObject* buffer = oglFindBlockBuffer("dynamicglobal");
    // Eight floats make 32 bytes an object, so 3 objects send 96 bytes. The mask rounds down to
    // whole 16-byte records and cuts nothing while records are added in pairs.
    if (buffer)
        buffer->subData(uint32_t(k.records.size() * sizeof(float)) & ~15u, k.records.data(), 0);
    if (o->material)
        o->material->apply();
    // Bound after the material, because a material binds each slot to the unit of the same number
    // and one with six or more slots would take this unit over.
    if (buffer)
        oglBindTextureToUnit(kOglInstanceUnit, buffer->glTexture(), GL_TEXTURE_BUFFER);
}

// Without flush, o adds one record; with flush, o only lends its geometry and material to the
// records already held and adds none itself.
void batchObject(MapKind& k, OBJECT* o, bool flush)
{
    if (!o)
        return;
    if (!flush) {
        Quatd q = matToQuaternion(o->matrix);
        // First record: rotation as a quaternion. Second: position from the matrix's translation,
        // then opacity scaled from 0..255 to 0..1, so an alpha of 51 is stored as 0.2.
        const float r[8] = {float(q.x), float(q.y), float(q.z), float(q.w),
                            o->matrix[12], o->matrix[13], o->matrix[14], float(o->alpha) / 255.0f};
        k.records.insert(k.records.end(), r, r + 8);
        // A full batch is drawn at once with the object that filled it. A run of 2500 objects
        // gives two draws of 1000 here and one of 500 at the flush.
        if (++k.count == kOglInstanceBatch) {
            uploadAndApply(k, o);
            scnDrawEntityInstanced(o, 0, kOglInstanceBatch);
            k.count = 0;
            k.records.clear();
        }
        return;
    }
    // Reached when the run was an exact multiple of kOglInstanceBatch and the last object has
    // already emptied the batch.
    if (k.count == 0)
        return;
    uploadAndApply(k, o);
    if (k.count > 1)
        scnDrawEntityInstanced(o, 0, k.count);
    else
        scnRenderEntity(o, 0);
    k.count = 0;
    k.records.clear();
}

void drawListCore(MapKind& k)
{
    if (k.queue.empty())
        return;
    oglSetWorldMatrix(kIdentity);
    OBJECT* previous = nullptr;
    for (OBJECT* o : k.queue) {
        // The records held belong to the old material, so they are flushed with previous; o has
        // the new material and goes into the next batch.
        if (previous && o->material != previous->material)
            batchObject(k, previous, true);
        batchObject(k, o, false);
        previous = o;
    }
    // Draws the last run, which no later change of material would push out.
    batchObject(k, previous, true);
    k.queue.clear();
}

// Array set-up shared by the plain and instanced mesh draws; false without vertices.
bool setMeshArrays(const OBJECT* o)
{
    const OB_VERTEX* v = obGetVertexData(o);
    // The draws rely on this test: a zero vertexCount would make the last index of the range wrap
    // round.
    if (!v || !o->vertexCount || !o->indices || o->indexCount <= 0)
        return false;
    if (oglIsLegacyProfile()) {
        oglSetVertexPointer(3, GL_FLOAT, OB_VERTEX_STRIDE, v->pos);
        oglSetNormalPointer(GL_FLOAT, OB_VERTEX_STRIDE, v->normal);
        oglSetColorPointer(4, GL_UNSIGNED_BYTE, OB_VERTEX_STRIDE, v->colour);
        oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, OB_VERTEX_STRIDE, v->uv);
    } else {
        oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, OB_VERTEX_STRIDE, v->pos);
        oglSetVertexAttribPointer(1, 3, GL_FLOAT, 0, OB_VERTEX_STRIDE, v->normal);
        // Normalized, so colour bytes 0..255 reach the shader as 0..1.
        oglSetVertexAttribPointer(8, 4, GL_UNSIGNED_BYTE, 1, OB_VERTEX_STRIDE, v->colour);
        oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, OB_VERTEX_STRIDE, v->uv);
    }
    if (o->mesh && o->mesh->data) {
        const float* t = static_cast<const float*>(o->mesh->data);
        // Nine floats are 36 bytes; the three vectors start at bytes 0, 12 and 24 of each vertex.
        const int stride = 9 * sizeof(float);
        if (o->mesh->format & 0x40)
            oglSetVertexAttribPointer(6, 3, GL_FLOAT, 0, stride, t);
        if (o->mesh->format & 0x80)
            oglSetVertexAttribPointer(7, 3, GL_FLOAT, 0, stride, t + 3);
        if (o->mesh->format & 0x100)
            oglSetVertexAttribPointer(15, 3, GL_FLOAT, 0, stride, t + 6);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- shared materials

bool oglInitNormalMapMaterial() { return initShadowMaterial(g_normal); }
bool oglInitSpecularMapMaterial() { return initShadowMaterial(g_specular); }
oglMaterial* oglGetNormalMapShadowMaterial() { return g_normal.shadow.get(); }
oglMaterial* oglGetSpecularMapShadowMaterial() { return g_specular.shadow.get(); }

// Records and count are reset together, so a batch begun after the next shader load starts empty.
// Clearing the queues frees no object, as they hold plain pointers.
void oglKillNormalMapMaterials()
{
    g_normal.shadow = nullptr;
    g_specular.shadow = nullptr;
    g_normal.queue.clear();
    g_specular.queue.clear();
    g_normal.records = {};
    g_specular.records = {};
    g_normal.count = g_specular.count = 0;
}

// ---------------------------------------------------------------- set-up and hooks

void oglSetupNormalMapObject(OBJECT* o)
{
    // Tested here although setupObject tests again, because the arguments already read through o.
    if (o)
        setupObject(o, o->flags2 & OBJECT2_NORMALMAP, g_normal, oglNormalMapObjectHook, oglNormalMapObjectHookCore,
                    &o->flags2, OBJECT2_NORMALMAP);
}

void oglSetupSpecularMapObject(OBJECT* o)
{
    if (o)
        setupObject(o, o->flags3 & OBJECT3_SPECULARMAP, g_specular, oglSpecularMapObjectHook,
                    oglSpecularMapObjectHookCore, &o->flags3, OBJECT3_SPECULARMAP);
}

bool oglNormalMapObjectHook(OBJECT* o)
{
    if (!o)
        return true;
    bool late = lateShadowPass();
    // The preference and the pass are read on each call, so a change of either takes effect the
    // next time the object comes through.
    bool mapped = !(o->flags3 & OBJECT3_INTERIOR) && prefAppNormalmaps && oglIsTextureLevelValid(o->textureIndex, 0) &&
                  o->mesh && !late;
    if (mapped) {
        // The tangent marks follow the choice just made: set before a mapped draw, and cleared
        // further down before a plain one.
        if (hasMeshData(o) && !(o->mesh->format & OB_MESH_TANGENTS))
            o->mesh->format |= OB_MESH_TANGENTS;
        if (mayWait(o))
            g_normal.queue.push_back(o);
        else
            drawAtOnce(o);
        return true;
    }
    if (hasMeshData(o) && (o->mesh->format & OB_MESH_TANGENTS))
        o->mesh->format &= ~OB_MESH_TANGENTS;
    lighting(true);
    oglSetWorldMatrix(o->matrix);
    // The late pass keeps the material and texture that are already current.
    if (!late && o->material) {
        o->material->applyProgram();
        o->material->bindTexture(0, GL_TEXTURE_2D);
        oglUseNoProgram();
    }
    scnDrawEntityGeometry(o);
    return true;
}

bool oglSpecularMapObjectHook(OBJECT* o)
{
    if (!o)
        return true;
    bool late = lateShadowPass();
    // Unlike the normal-map hook this needs no mesh record and leaves the mesh format alone.
    bool plain = (o->flags3 & OBJECT3_INTERIOR) || !prefAppBspecular || !oglIsTextureLevelValid(o->textureIndex, 0) || late;
    if (!plain) {
        if (mayWait(o))
            g_specular.queue.push_back(o);
        else
            drawAtOnce(o);
        return true;
    }
    lighting(true);
    if (!late && o->material) {
        o->material->applyProgram();
        o->material->bindTexture(0, GL_TEXTURE_2D);
    }
    oglSetWorldMatrix(o->matrix);
    scnDrawEntityGeometry(o);
    return true;
}

bool oglNormalMapObjectHookCore(OBJECT* o)
{
    if (!o)
        return true;
    if (mayWait(o)) {
        g_normal.queue.push_back(o);
        return true;
    }
    oglSetWorldMatrix(kIdentity);
    // A batch of one: add, then flush. The batch must be empty on entry, or the records already in
    // it would be drawn with this object's geometry and material.
    batchObject(g_normal, o, false);
    batchObject(g_normal, o, true);
    return true;
}

bool oglSpecularMapObjectHookCore(OBJECT* o)
{
    if (!o)
        return true;
    if (mayWait(o)) {
        g_specular.queue.push_back(o);
        return true;
    }
    // Drawn directly with its own world matrix; the specular batch isn't touched.
    oglSetWorldMatrix(o->matrix);
    if (o->material)
        o->material->apply();
    scnDrawEntityGeometry(o);
    return true;
}

// ---------------------------------------------------------------- queues

void oglDrawNormalMapList() { drawList(g_normal); }
void oglDrawSpecularMapList() { drawList(g_specular); }
void oglDrawNormalMapListCore() { drawListCore(g_normal); }
void oglDrawSpecularMapListCore() { drawListCore(g_specular); }
// Works on the same batch as drawListCore, so records left unflushed here would join the next
// queue draw.
void oglBatchNormalMapObject(OBJECT* o, bool flush) { batchObject(g_normal, o, flush); }
void oglBatchSpecularMapObject(OBJECT* o, bool flush) { batchObject(g_specular, o, flush); }
void oglClearNormalMapList() { g_normal.queue.clear(); }
void oglClearSpecularMapList() { g_specular.queue.clear(); }
const std::vector<OBJECT*>& oglNormalMapQueue() { return g_normal.queue; }
const std::vector<OBJECT*>& oglSpecularMapQueue() { return g_specular.queue; }
const std::vector<float>& oglNormalMapBatchRecords() { return g_normal.records; }
int oglNormalMapBatchCount() { return g_normal.count; }

// Empties the specular-map queue as well as the normal-map one; batch records stay.
void oglClearNormalMapQueue()
{
    oglClearNormalMapList();
    oglClearSpecularMapList();
}

// ---------------------------------------------------------------- mesh draws

void vboObjectDraw(OBJECT* o)
{
    if (vboMeshDraw(vboMeshOf(o), 1))
        return;
    if (!o || !setMeshArrays(o))
        return;
    oglCountPrimitives(GL_TRIANGLES, o->vertexCount, o->indexCount);
    // The range end is inclusive: 24 vertices give 0 to 23.
    oglDrawRangeElements(GL_TRIANGLES, 0, uint32_t(o->vertexCount - 1), o->indexCount, GL_UNSIGNED_SHORT, o->indices);
}

void vboObjectDrawInstanced(OBJECT* o, int instances)
{
    if (vboMeshDraw(vboMeshOf(o), instances))
        return;
    if (!o || instances <= 0 || !setMeshArrays(o))
        return;
    oglDrawElementsInstanced(GL_TRIANGLES, o->indexCount, GL_UNSIGNED_SHORT, o->indices, instances);
}
