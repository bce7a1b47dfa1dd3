// Skinned drawing of the models in the scene's passes, and mesh and model visibility.
#include "app/pi.h"
#include "character/tsl_local.h"
#include "core/dbg.h"
#include "fps/fps.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "script/scenario.h"
#include "skeletal/tsn.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kTriangles = 0x0004;      // GL_TRIANGLES
constexpr uint32_t kFloat = 0x1406;          // GL_FLOAT
constexpr uint32_t kUnsignedShort = 0x1403;  // GL_UNSIGNED_SHORT
constexpr int kAlphaBlend = 27;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The world matrix the model is drawn in, while its rigid meshes are placed by a bone matrix over
// it. Rigid meshes in a row put it back only when something else is to be drawn in it: putting it
// back between them and placing the next mesh again changed the device's transform twice a mesh.
struct SavedWorld {
    float matrix[16];
    bool changed = false;
    // The world the next rigid mesh is placed over: the saved one once a mesh was placed (it would
    // have been put back after that mesh, whatever its drawing did), else the current one.
    const float* base()
    {
        if (!changed)
            memcpy(matrix, oglGetWorldMatrix(), sizeof matrix);
        return matrix;
    }
    void place(const float* world)
    {
        oglSetWorldMatrix(world);
        changed = true;
    }
    void restore()
    {
        if (changed)
            oglSetWorldMatrix(matrix);
        changed = false;
    }
    ~SavedWorld() { restore(); }
};

uint8_t* format5(tslMesh* mi) { return const_cast<uint8_t*>(tslGetMeshVertices(mi)); }
uint8_t* format0(tslMesh* mi) { return const_cast<uint8_t*>(tslGetMeshVertices32(mi)); }

// Skinning matrices for the mesh: the parent skeleton's into the scratch buffer (binding order,
// no table), else the model's composite matrices with the binding's bone table.
const float* boneMatrices(tslModel* model, tslSharedMesh* rec, const int32_t** table)
{
    *table = nullptr;
    if (model->hasSkeletonParent && model->skeletonParent) {
        tslState& s = tslGetState();
        int32_t count = tsnGetMeshBindingBoneCount(rec->binding);
        uint32_t bytes = uint32_t(tsnMatrixBufferSize(count > 0 ? count : 1));
        if (bytes > s.skinScratchBytes) {
            tslRuntimeFree(__FILE__, __LINE__, s.skinScratch);
            s.skinScratch = static_cast<float*>(tslRuntimeAllocate(__FILE__, __LINE__, 16, bytes));
            s.skinScratchBytes = s.skinScratch ? bytes : 0;
        }
        if (!s.skinScratch || !model->skeletonParent->worldPose)
            return nullptr;
        if (count > 0)
            tsnBuildMeshBindingMatrices(rec->binding, model->skeletonParent->worldPose, 0, count, s.skinScratch);
        return s.skinScratch;
    }
    if (!model->worldPose)
        return nullptr;
    *table = tsnGetMeshBindingToBoneIndices(rec->binding);
    return tsnGetWorldPoseCompositeMatrices(model->worldPose);
}

// Skins a deformable mesh or places a rigid one; false when the mesh is not to be drawn.
bool prepareMesh(tslModel* model, tslMesh* mi, bool deform, bool logZero, SavedWorld& saved, bool* skinned)
{
    tslSharedMesh* rec = mi->shared;
    if (rec->oversized)
        return false;
    // A deformable mesh is drawn in the model's world.
    if (!rec->rigid)
        saved.restore();
    const mesh* m = static_cast<const mesh*>(rec->runtime);
    int32_t v = tsnGetMeshVertexCount(m);
    *skinned = false;
    bool shared = !mi->ownVertices;
    // Shared buffers that hold another model's pose are skinned again whatever the clock says.
    bool skin = deform || (shared && rec->skinnedBy != model);
    if (!skin && !rec->rigid)
        return rec->deformer != nullptr;
    const int32_t* table = nullptr;
    const float* matrices = boneMatrices(model, rec, &table);
    if (v <= 0) {
        if (logZero)
            dbgPrintf("[tslRenderModel] *** VERTEX COUNT IS ZERO for %s ***", model->path ? model->path : "");
        return false;
    }
    if (rec->rigid) {
        const float* bone = kIdentity;
        int32_t bindingBones = tsnGetMeshBindingBoneCount(rec->binding);
        if (matrices && !model->attachedTo) {
            bone = matrices;
        } else if (matrices && bindingBones > 0) {
            int32_t index = table ? table[0] : 0;
            int32_t limit = table && model->worldPose ? model->worldPose->BoneCount : bindingBones;
            if (index >= 0 && index < limit)
                bone = matrices + 16 * size_t(index);
        }
        float world[16];
        tsnMultiplyMatrices(world, bone, saved.base());
        saved.place(world);
        return true;
    }
    if (!rec->deformer || !matrices)
        return false;
    uint8_t* dest = rec->tangentVertices.empty() ? format0(mi) : format5(mi);
    if (!dest)
        return false;
    tsnDeformVertices(rec->deformer, table, matrices, v, tsnGetMeshVertices(m), dest);
    if (shared)
        rec->skinnedBy = model;
    *skinned = true;
    return true;
}

// Prepares each visible mesh in order and hands it to draw (mesh index, mesh, skinned in this
// drawing) with a rigid mesh's world matrix current; stops at the first draw that fails. The
// model's world is current again afterwards.
template <typename F> bool forEachDrawnMesh(tslModel* model, bool deform, bool logZero, F draw)
{
    SavedWorld saved;
    for (size_t index = 0; index < model->meshes.size(); ++index) {
        tslMesh* mi = model->meshes[index];
        if (!mi->visible || !mi->shared)
            continue;
        bool skinned = false;
        if (!prepareMesh(model, mi, deform, logZero, saved, &skinned))
            continue;
        if (!draw(int(index), mi, skinned))
            return false;
    }
    return true;
}

void notify(const tslDrawCall& call)
{
    if (tslDrawHook hook = tslGetState().drawHook)
        hook(call);
}

// The group's indices inside the index copy, or null for a group that does not fit it.
const uint16_t* groupIndices(const tslSharedMesh* rec, const tri_material_group& g)
{
    if (!rec->indices || g.TriFirst < 0 || g.TriCount <= 0)
        return nullptr;
    size_t end = (size_t(g.TriFirst) + size_t(g.TriCount)) * 3;
    if (end > rec->indexCopy.size() && !rec->indexCopy.empty())
        return nullptr;
    return rec->indices + size_t(g.TriFirst) * 3;
}

int defaultOr(int material) { return material >= 0 ? material : oglGetLibraryDefaultMaterial(); }

} // namespace

void tslSetDrawHook(tslDrawHook hook) { tslGetState().drawHook = hook; }

int tslRenderModel(tslModel* model, int forceDeform)
{
    if (!model || !model->visible || scnIsRenderPass(2))
        return 1;
    if (scnIsRenderPass(8 | 4)) {
        if (fpFPSIsSwimming())
            return 1;
        if (model->lastUpdateTime != 0)
            tslRenderModelDepth(model, 0);
        return 1;
    }
    tslState& s = tslGetState();
    if (!s.material)
        s.material = RefPtr<oglMaterial>(new oglMaterial);
    oglMaterial* material = s.material.get();
    oglPushRenderState(kAlphaBlend);
    oglSetRenderState(kAlphaBlend, 1);
    const int32_t clock = int32_t(tslClockMs());
    bool deform = forceDeform || model->lastDeformClock != clock;
    bool drawn = forEachDrawnMesh(model, deform, true, [&](int index, tslMesh* mi, bool skinned) {
        tslSharedMesh* rec = mi->shared;
        const mesh* m = static_cast<const mesh*>(rec->runtime);
        int32_t v = tsnGetMeshVertexCount(m);
        const uint8_t* v5 = rec->tangentVertices.empty() ? nullptr : tslGetMeshVertices(mi);
        const uint8_t* v0 = tslGetMeshVertices32(mi);
        const tri_material_group* groups = tsnGetMeshTriangleGroups(m);
        int32_t groupCount = tsnGetMeshTriangleGroupCount(m);
        const int format = v5 ? OGL_NTVERTEX : OGL_VERTEX;
        // The deformed vertices go to the device once; each group draws its triangles from there.
        // A rigid mesh's never change: they stay on the device from its first drawing.
        const uint8_t* vertices = v5 ? v5 : v0;
        const bool streamed = !rec->drawRoutine && groupCount > 0 &&
                              (rec->rigid ? oglUseStaticVertices(&rec->deviceVertices, format, vertices, v)
                                          : oglStreamVertices(format, vertices, v));
        for (int32_t gi = 0; gi < groupCount; ++gi) {
            const tri_material_group& g = groups[gi];
            int current = oglGetCurrentMaterial();
            material->legacyMaterial = defaultOr(current);
            if (g.MaterialIndex >= 0 && size_t(g.MaterialIndex) < rec->textures.size()) {
                material->setTexture(0, rec->textures[size_t(g.MaterialIndex)]);
                if (!piIsInteriorMaterial(current) && size_t(g.MaterialIndex) < rec->materials.size())
                    material->legacyMaterial = defaultOr(rec->materials[size_t(g.MaterialIndex)]);
            }
            const uint16_t* indices = groupIndices(rec, g);
            if (!indices)
                continue;
            tslMeshGroup group{g.MaterialIndex, g.TriFirst, g.TriCount};
            notify({model, index, &group, v5 ? v5 : v0, format, v5 ? kTslFpsVertexSize : kTslVertexSize, v, indices,
                    g.TriCount * 3, skinned});
            if (rec->drawRoutine) {
                rec->drawRoutine(mi, indices, v, &group);
                continue;
            }
            material->apply();
            const int ok = streamed ? oglDrawStreamedIndexed(kTriangles, indices, g.TriCount * 3)
                                    : oglDrawIndexedPrimitive(kTriangles, format, v5 ? v5 : v0, v, indices, g.TriCount * 3);
            if (!ok && !v5) {
                tslLog("tslRenderModel: piRenderIndexScene failed on mesh %d!", index);
                return false;
            }
        }
        return true;
    });
    if (!drawn) {
        oglPopRenderState(kAlphaBlend);
        return 0;
    }
    oglPopRenderState(kAlphaBlend);
    if (deform)
        model->lastDeformClock = clock;
    return 1;
}

void tslRenderModelDepth(tslModel* model, int forceDeform)
{
    if (!model || !model->visible)
        return;
    const int32_t clock = int32_t(tslClockMs());
    bool deform = forceDeform || model->lastDeformClock != clock;
    if (scenarioTerrainActive) {
        oglClearTextureUnits(0);
        oglUseNoProgram();
    }
    forEachDrawnMesh(model, deform, false, [&](int index, tslMesh* mi, bool skinned) {
        tslSharedMesh* rec = mi->shared;
        const mesh* m = static_cast<const mesh*>(rec->runtime);
        const uint8_t* positions = rec->tangentVertices.empty() ? nullptr : tslGetMeshVertices(mi);
        int stride = kTslFpsVertexSize;
        if (!positions) {
            positions = tslGetMeshVertices32(mi);
            stride = kTslVertexSize;
        }
        if (!positions)
            return true;
        const tri_material_group* groups = tsnGetMeshTriangleGroups(m);
        int32_t groupCount = tsnGetMeshTriangleGroupCount(m);
        for (int32_t gi = 0; gi < groupCount; ++gi) {
            const uint16_t* indices = groupIndices(rec, groups[gi]);
            if (!indices)
                continue;
            notify({model, index, nullptr, positions, -1, stride, tsnGetMeshVertexCount(m), indices,
                    groups[gi].TriCount * 3, skinned});
            oglSetVertexPointer(3, kFloat, stride, positions);
            oglDrawElements(kTriangles, groups[gi].TriCount * 3, kUnsignedShort, indices);
        }
        return true;
    });
    if (deform)
        model->lastDeformClock = clock;
}

void tslSetMeshVisible(tslModel* model, const char* meshName, int visible)
{
    if (!model || !meshName)
        return;
    for (tslMesh* mi : model->meshes) {
        if (!mi->shared)
            continue;
        const mesh* m = static_cast<const mesh*>(mi->shared->runtime);
        if (m && m->Name && strcasecmp(m->Name, meshName) == 0) {
            mi->visible = visible != 0;
            return;
        }
    }
}

void tslSetModelVisible(tslModel* model, int visible)
{
    if (model)
        model->visible = visible;
}

int tslIsModelVisible(tslModel* model) { return model ? model->visible : 0; }
