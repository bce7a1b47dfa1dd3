// Render-list loops of the world passes: material and state changes, alpha tests, particles
// interleaved with translucent objects, and instanced batches on the core path.
#include "render/scn_local.h"

#include "core/dbg.h"
#include "core/mat.h"
#include "fx/fxmgr.h"
#include "fx/particlemgr.h"
#include "render/ogl_local.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/rlist.h"
#include "render/shadow.h"
#include "render/uniform.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <vector>

namespace {

// Which geometry an object draws: objects of one batch must share it.
struct MeshKey {
    // Identity only: the pointers are compared, never read, and nothing here owns what they point
    // to. Depending on the branch of meshOf, this is an array mesh, a vertex buffer or the
    // object's vertex data.
    const void* a = nullptr;
    const void* b = nullptr;
    // A buffer's part id, or the vertex count when the object draws from its own arrays. The two
    // meanings can't be confused, because the pointer in a differs between the branches.
    int part = 0;
    bool operator==(const MeshKey&) const = default;
};

// The branches run from the most shared geometry to the least. Two objects get equal keys only
// when they take the same branch and find the same pointers there.
MeshKey meshOf(const OBJECT* o)
{
    if (o->arrayMesh && (o->flags2 & OBJECT2_MESHRECORD))
        return {o->arrayMesh, nullptr, 0};
    // Stays part of the key, so two parts of one vertex buffer end up in different batches even
    // though the buffer pointer is equal.
    int part = -1;
    if (const oglVertexBuffer* vb = scnPoolBufferOf(o, &part))
        return {vb, nullptr, part};
    // The index list and vertex count count too: objects that share vertices but index them
    // differently must not share a draw.
    return {obGetVertexData(o), o->indices, o->vertexCount};
}

struct Batch {
    std::vector<ScnInstanceRecord> records;
    std::vector<OBJECT*> objects; // beside the records, for draws one at a time
    MeshKey mesh;
    OBJECT* last = nullptr; // the object added last: its mesh is the batch's
} g_batch;

// Looked up per batch rather than held: the shaders' shutdown frees the buffer with the context.
oglTextureObject* batchBuffer() { return oglFindBlockBuffer("dynamicglobal"); }

// The unit the placement buffer is bound to for the instanced program. It is reached with raw GL
// calls, so the device layer's own unit selection has to be put back afterwards.
constexpr int kInstanceUnit = 5;

// Materials with the default program draw their batches with the program that places each
// instance from the buffer; a named program of a material reads the buffer itself.
void useInstancedProgram(const oglMaterial* material, const oglTextureObject* buffer)
{
    if (material->usesProgram() && material->programName() != "default")
        return;
    if (glslProgram* p = OpenGLShader::instance().findProgram("instanced")) {
        p->apply();
        p->applyUniforms();
    }
    glActiveTexture(GL_TEXTURE0 + kInstanceUnit);
    glBindTexture(GL_TEXTURE_BUFFER, buffer->glTexture());
    // The two raw calls moved GL's unit selector without telling the device layer. Going back to
    // the unit that layer reports keeps its next texture call on the unit it expects.
    glActiveTexture(GL_TEXTURE0 + GLenum(oglGetActiveTextureUnit()));
}

// One object of a batch on its own, at its own world matrix.
void drawSingle(OBJECT* mesh, OBJECT* placement)
{
    // The legacy path draws the placement object whole, with its own mesh. The core path takes
    // mesh and lighting from the first argument and only the world matrix from the second.
    if (oglIsLegacyProfile()) {
        scnRenderEntityLegacy(placement);
    } else {
        scnSetWorldMatrixOf(placement);
        const ScnCoreLighting lighting(mesh);
        scnDrawEntityCore(mesh, 0);
    }
    // Instanced draws get their placement from the records and need an identity world, which
    // scnRenderObjects sets just once at its start. A single draw must therefore not leave its
    // matrix behind.
    scnSetIdentityWorld();
}

// Draws the batch with the object's material and mesh. A batch whose bytes don't fit the buffer
// is drawn in parts that do; without a buffer every instance is drawn on its own, so no draw
// reads placements that weren't written.
void drawBatch(OBJECT* o)
{
    const int count = int(g_batch.records.size());
    // An empty batch is normal: addToBatch draws a batch as soon as it is full, and the caller's
    // later flush then finds nothing left.
    if (count == 0)
        return;
    scnApplyMaterial(o->material);
    oglTextureObject* buffer = batchBuffer();
    // Whole records only, as the division drops a partial one. It is 0 without a buffer, which
    // sends the batch to the one-at-a-time branch and keeps the loop below from stepping by 0.
    const int fit = buffer ? int(buffer->capacity() / sizeof(ScnInstanceRecord)) : 0;
    if (count == 1 || fit < 1 || oglIsLegacyProfile()) {
        for (int i = 0; i < count; ++i)
            drawSingle(o, g_batch.objects[size_t(i)]);
    } else {
        // With room for 100 records, a batch of 250 goes out as 100, 100 and 50, starting at
        // records 0, 100 and 200.
        for (int first = 0; first < count; first += fit) {
            const int n = std::min(fit, count - first);
            if (n == 1) {
                drawSingle(o, g_batch.objects[size_t(first)]);
                continue;
            }
            // Each part is written at offset 0 over the one before, so a part must be drawn before
            // the next is uploaded.
            buffer->subData(uint32_t(n * sizeof(ScnInstanceRecord)), &g_batch.records[size_t(first)], 0);
            useInstancedProgram(o->material, buffer);
            // Built after the program is chosen, because it sets the lighting of the current
            // program, and kept alive until the draw is done.
            const ScnCoreLighting lighting(o);
            scnDrawEntityInstanced(o, 0, n);
        }
        // The next material apply picks its own program again.
        scnEmptyDrawCache();
    }
    // Cleared only after the last part, and both vectors together, since they are indexed in step.
    // The mesh key may stay: addToBatch looks at it only while records are pending.
    g_batch.records.clear();
    g_batch.objects.clear();
    g_batch.last = nullptr;
}

// Draws the list in order and sets up material and entity states only where needed.
// scnCache.object is the object whose states are in force, and it is undone before the next set-up
// and once more after the loop.
void legacyOpaqueList(const std::vector<OBJECT*>& list)
{
    scnEmptyDrawCache();
    scnResetEntityStates();
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    // The alpha reference in force, as scnApplyAlphaRule tracks it. It starts at 0 on each call,
    // which matches the reset of ALPHAREF to 0 on the way out.
    int alpha = 0;
    for (OBJECT* o : list) {
        if (!o)
            continue;
        // Objects drawn by the list after one of the same material find the vertex colours the
        // last draw left on (a visible one applies its material again, which keeps its program);
        // anything else starts with them off.
        const bool plain = !o->drawHook && o->material && o->material == scnCache.material;
        if (!plain)
            scnHoldVertexColours(false);
        // A hook that returns true has drawn the object itself. Its material still counts as the
        // current one, so a following object with that material can skip the set-up. A hook that
        // returns false falls through to the normal draw.
        if (o->drawHook && o->drawHook(o)) {
            scnCache.material = o->material;
            continue;
        }
        if (!o->material)
            continue;
        scnAssignMaterialIndex(o);
        bool substituted = false;
        // An object without OBJECT_VISIBLE that repeats the material is drawn with the states of
        // the object set up before it. A visible one is set up again each time.
        if (o->material != scnCache.material || (o->flags & OBJECT_VISIBLE)) {
            scnApplyAlphaRule(o, &alpha);
            scnRestoreEntityStates(scnCache.object);
            scnApplyEntityStates(o);
            // Has to come before the material is applied, because it changes the index the
            // material is applied with.
            substituted = scnSubstituteInterior(o);
            scnApplyMaterial(o->material);
            scnCache.material = o->material;
            scnCache.object = o;
        }
        scnSetWorldMatrixOf(o);
        scnHoldVertexColours(true);
        scnDrawEntityGeometryLegacy(scnPrimitiveOf(o), o);
        // Puts the object's own index back and applies it at once. Otherwise a following object
        // that skips the set-up would be drawn with the interior index.
        if (substituted) {
            scnHoldVertexColours(false);
            scnAssignMaterialIndex(o);
            scnApplyMaterial(o->material);
        }
    }
    scnHoldVertexColours(false);
    scnRestoreEntityStates(scnCache.object);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHAREF, 0);
    scnSetIdentityWorld();
}

} // namespace

// Turns the world matrix into what an instance carries: its rotation as a quaternion, its
// translation from elements 12 to 14, and the alpha reference scaled to 0..1, so 255 gives 1.0 and
// 51 gives 0.2.
void scnFillInstanceRecord(const OBJECT* o, ScnInstanceRecord* out)
{
    const Quatd q = matToQuaternion(o->matrix);
    out->rotation[0] = float(q.x);
    out->rotation[1] = float(q.y);
    out->rotation[2] = float(q.z);
    out->rotation[3] = float(q.w);
    out->translation[0] = o->matrix[12];
    out->translation[1] = o->matrix[13];
    out->translation[2] = o->matrix[14];
    out->alpha = float(o->alphaRef) / 255.0f;
}

// The pointer holds only until the batch is drawn. During a draw the records are still there, and
// they are the whole batch even when it goes out in parts. count may be null.
const ScnInstanceRecord* scnGetInstanceBatch(int* count)
{
    if (count)
        *count = int(g_batch.records.size());
    return g_batch.records.data();
}

namespace {

// Adds an object whose mesh key the caller already has.
void addToBatch(OBJECT* o, const MeshKey& mesh)
{
    // A batch never draws one object's placement with another object's mesh.
    if (!g_batch.records.empty() && !(mesh == g_batch.mesh) && g_batch.last && g_batch.last->material)
        drawBatch(g_batch.last);
    // Reserved once for a full batch. Since a batch is drawn on reaching that size, the vectors
    // don't grow past it and the records don't move while they are being collected.
    if (g_batch.records.capacity() < size_t(SCN_MAX_INSTANCES)) {
        g_batch.records.reserve(SCN_MAX_INSTANCES);
        g_batch.objects.reserve(SCN_MAX_INSTANCES);
    }
    // Set after the draw above, which resets last to null.
    g_batch.mesh = mesh;
    g_batch.last = o;
    g_batch.records.emplace_back();
    scnFillInstanceRecord(o, &g_batch.records.back());
    g_batch.objects.push_back(o);
    if (int(g_batch.records.size()) >= SCN_MAX_INSTANCES)
        drawBatch(o);
}

} // namespace

// With flush set, the pending records are drawn with this object's material and mesh, and the
// object itself is not added. Without it, the object is only queued. An object without a material
// does neither and leaves the batch pending.
void scnRenderInstanceBatch(OBJECT* o, bool flush)
{
    if (!o || !o->material)
        return;
    if (flush)
        drawBatch(o);
    else
        addToBatch(o, meshOf(o));
}

// ---------------------------------------------------------------- legacy loops

void scnRenderOpaque()
{
    // The list outlives the call, so a draw hook must not start this pass again while the loop is
    // walking it.
    static std::vector<OBJECT*> list;
    scnGetOpaqueList(list);
    if (list.empty())
        return;
    legacyOpaqueList(list);
}

// Like the opaque loop, but with the combine states of the texture chain set up before each
// material. The object drawn last is kept in a local, and its states are restored before the next
// set-up and at the end.
void scnRenderMultiTextured()
{
    static std::vector<OBJECT*> list;
    scnGetVertexBufferList(list);
    if (list.empty())
        return;
    scnEmptyDrawCache();
    scnResetEntityStates();
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    const OBJECT* previous = nullptr;
    for (OBJECT* o : list) {
        if (!o)
            continue;
        if (o->drawHook && o->drawHook(o)) {
            scnCache.material = o->material;
            continue;
        }
        if (!o->material)
            continue;
        // Objects with vertices of their own are set up every time; the others only when the
        // material changes.
        if (o->material != scnCache.material || o->vertices) {
            scnSetupMultiTexture(o);
            scnRestoreEntityStates(previous);
            scnApplyEntityStates(o);
            scnAssignMaterialIndex(o);
            scnApplyMaterial(o->material);
            scnCache.material = o->material;
        }
        scnSetWorldMatrixOf(o);
        scnDrawEntityGeometryLegacy(scnPrimitiveOf(o), o);
        previous = o;
    }
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Clears all seven units a chain can use. Counting down leaves unit 0 selected, which the code
    // after the pass builds on.
    for (int unit = 6; unit >= 0; --unit) {
        oglSelectTextureUnit(unit);
        oglSetTextureMatrix(identity);
        oglDeselectTexture();
    }
    oglSetTextureStageState(0, oglTEXSTAGE_ENVMODE, GL_MODULATE);
    scnRestoreEntityStates(previous);
    scnSetIdentityWorld();
}

// Runs on an empty list too, because the effects and the remaining particles are drawn from here.
void scnRenderTranslucent()
{
    static std::vector<OBJECT*> list;
    scnGetBlendedList(list);
    scnEmptyDrawCache();
    scnResetEntityStates();
    scnStep("fxDrawEffectHooks");
    if (scnIsRenderPass(SCN_PASS_NORMAL))
        fxMgrDraw();
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    oglResetTextureBinds();
    const OBJECT* last = nullptr;
    for (OBJECT* o : list) {
        if (!o)
            continue;
        if (o->viewDistance > 0.0f && !(o->flags & OBJECT_DYNASHADOW)) {
            // Called into a local first, so the particles are drawn whatever the step hook
            // answers.
            const bool particles = fxDrawParticlesInterleavedLegacy(o->viewDistance);
            if (scnStep("fxDrawParticlesUpTo") || particles) {
                // Particles change material and states behind the cache, so the next object has to
                // set up everything again.
                scnEmptyDrawCache();
                scnResetEntityStates();
            }
        }
        scnRenderEntityLegacy(o);
        last = o;
    }
    scnStep("fxDrawParticlesUpTo:all");
    fxDrawParticlesInterleavedLegacy(-1.0f);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, scnDefaultDepthWrites());
    scnRestoreEntityStates(last);
    scnSetIdentityWorld();
    oglFlushTextureBinds();
}

void scnRenderNearOpaque()
{
    static std::vector<OBJECT*> list;
    scnGetNearOpaqueList(list);
    scnStep("scnRenderNearOpaque", int(list.size()));
    scnEmptyDrawCache();
    scnResetEntityStates();
    // Drawn with the projection in force: the near pass's own near plane and depth range (the
    // camera matrix is the eye's placement, no projection).
    float view[16], projection[16];
    // Copied by value, so that whatever the draws do to the matrices, the next pass gets back
    // those in force here.
    oglCopyMatrix(view, oglGetViewMatrix());
    oglCopyMatrix(projection, oglGetProjectionMatrix());
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    int alpha = 0;
    const OBJECT* last = nullptr;
    for (OBJECT* o : list) {
        if (!o)
            continue;
        scnApplyAlphaRule(o, &alpha);
        scnRenderEntityLegacy(o);
        last = o;
    }
    scnRestoreEntityStates(last);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHAREF, 0);
    oglSetProjectionMatrix(projection);
    oglSetViewMatrix(view);
}

void scnRenderNearTranslucent()
{
    static std::vector<OBJECT*> list;
    scnGetNearBlendedList(list);
    scnStep("scnRenderNearTranslucent", int(list.size()));
    scnEmptyDrawCache();
    scnResetEntityStates();
    float projection[16];
    oglCopyMatrix(projection, oglGetProjectionMatrix());
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    const OBJECT* last = nullptr;
    for (OBJECT* o : list) {
        if (!o)
            continue;
        scnRenderEntityLegacy(o);
        last = o;
    }
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, scnDefaultDepthWrites());
    scnRestoreEntityStates(last);
    oglSetProjectionMatrix(projection);
    scnSetIdentityWorld();
}

// Runs the normal opaque loop with texture binds and material locked. The units are cleared before
// the lock goes on, and both locks must come off again or the later passes would run with them.
void scnRenderShadowCasters()
{
    ShadowMap* map = ShadowMap::instance();
    // With a step hook set (tests of the passes) its answer stands for the map's.
    const int answer = scnStep("ShadowMap::isActive");
    if (!map->enabled || !(scnHasStepHook() ? answer != 0 : map->isActive()))
        return;
    oglClearTextureUnits(0);
    oglLockTextureBinds(1);
    oglLockMaterial(1);
    scnRenderOpaque();
    oglLockTextureBinds(0);
    oglLockMaterial(0);
}

// ---------------------------------------------------------------- core loops

void scnRenderObjects()
{
    static std::vector<OBJECT*> list;
    scnGetOpaqueList(list);
    if (list.empty())
        return;
    scnSetIdentityWorld();
    scnEmptyDrawCache();
    OBJECT* previous = nullptr;
    MeshKey previousMesh;
    for (OBJECT* o : list) {
        // A hooked object is drawn right here and doesn't end the pending batch, so objects queued
        // before it may be drawn after it.
        if (!o || (o->drawHook && o->drawHook(o)) || !o->material)
            continue;
        const MeshKey mesh = meshOf(o);
        // For objects A, A, B with different materials, the two As are queued, B makes them go out
        // as one draw of 2, and the flush after the loop draws B alone. An object with its own
        // vertices always ends its batch.
        if (previous && (o->material != scnCache.material || previous->vertices || !(mesh == previousMesh)))
            scnRenderInstanceBatch(previous, true);
        addToBatch(o, mesh);
        previous = o;
        previousMesh = mesh;
        // Set after the add, since drawing a batch can empty the cache. The comparison for the
        // next object needs this material in it.
        scnCache.material = o->material;
    }
    if (previous)
        scnRenderInstanceBatch(previous, true);
}

void scnRenderMultiTexturedCore()
{
    oglMaterial* last = nullptr;
    static std::vector<OBJECT*> list;
    scnGetVertexBufferList(list);
    for (OBJECT* o : list) {
        if (!o)
            continue;
        if (o->drawHook && o->drawHook(o)) {
            last = o->material;
            continue;
        }
        if (o->material != last) {
            static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            oglSelectTextureUnit(0);
            oglSetTextureMatrix(identity);
            scnApplyMaterial(o->material);
            last = o->material;
        }
        scnSetWorldMatrixOf(o);
        const ScnCoreLighting lighting(o);
        scnDrawEntityCore(o, 3);
    }
}

// Depth writes are off for the whole pass and return to the device default at the end. Unlike in
// the legacy loop, the effects manager comes last, after all particles.
void scnRenderTranslucentCore()
{
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    oglMaterial* last = nullptr;
    static std::vector<OBJECT*> list;
    scnGetBlendedList(list);
    for (OBJECT* o : list) {
        if (!o)
            continue;
        const bool particles = fxDrawParticlesInterleavedCore(o->viewDistance);
        // Particles may have replaced the program and material, so forgetting the last one forces
        // a new apply.
        if (scnStep("fxDrawParticlesUpToCore") || particles)
            last = nullptr;
        if (o->drawHook && o->drawHook(o))
            continue;
        if (o->material != last) {
            scnApplyMaterial(o->material);
            last = o->material;
        }
        scnSetWorldMatrixOf(o);
        const ScnCoreLighting lighting(o);
        scnDrawEntityCore(o, 0);
    }
    scnStep("fxDrawParticlesUpToCore:all");
    fxDrawParticlesInterleavedCore(-1.0f);
    scnStep("fxMgrDraw");
    if (scnIsRenderPass(SCN_PASS_NORMAL))
        fxMgrDraw();
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, scnDefaultDepthWrites());
}

void scnRenderNearObjects()
{
    oglMaterial* last = nullptr;
    static std::vector<OBJECT*> list;
    scnGetNearBlendedList(list);
    for (OBJECT* o : list) {
        if (!o)
            continue;
        // The two calls, 0 before and 1 after, bracket the draw even when the hook does it, so a
        // state set in the first can be undone in the second.
        if (o->stateCallback)
            o->stateCallback(o, 0);
        if (!(o->drawHook && o->drawHook(o))) {
            if (o->material != last) {
                scnApplyMaterial(o->material);
                last = o->material;
            }
            scnSetWorldMatrixOf(o);
            const ScnCoreLighting lighting(o);
            scnDrawEntityCore(o, 0);
        }
        if (o->stateCallback)
            o->stateCallback(o, 1);
    }
}
