// First-person meshes with diffuse, normal and specular maps.
#include "render/oglobject.h"

#include "app/pi.h"
#include "character/tslmesh.h"
#include "core/pref.h"
#include "render/glsl.h"
#include "render/ogl_local.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"

namespace {

// Draws first-person mesh groups through one shared material, either plain with the diffuse
// texture or with the "fpsnormal" program and two more maps. oglSetupFpsNormalMesh installs the
// hook, which creates the material on its first draw and refills it for each group;
// oglKillFpsNormalMaterial drops it.
RefPtr<oglMaterial> g_fps;

int slotEntry(const std::vector<int>& list, int slot) { return slot >= 0 && size_t(slot) < list.size() ? list[size_t(slot)] : -1; }

int orDefault(int material) { return material >= 0 ? material : oglGetLibraryDefaultMaterial(); }

} // namespace

oglMaterial* oglGetFpsNormalMaterial() { return g_fps.get(); }

void oglSetupFpsNormalMesh(tslSharedMesh* mesh)
{
    if (!mesh)
        return;
    // Without the program an installed hook is removed; with it, but outside the legacy profile,
    // drawRoutine stays as it was.
    if (!OpenGLShader::instance().findProgram("fpsnormal"))
        mesh->drawRoutine = nullptr;
    else if (oglIsLegacyProfile())
        mesh->drawRoutine = oglFpsNormalMeshHook;
}

bool oglFpsNormalMeshHook(tslMesh* instance, const uint16_t* indices, int vertexCount, const tslMeshGroup* group)
{
    if (!instance || !instance->shared || !group)
        return true;
    if (!g_fps) {
        g_fps = RefPtr<oglMaterial>(new oglMaterial);
        g_fps->setProgramName("fpsnormal");
    }
    oglMaterial* m = g_fps.get();
    const tslSharedMesh* mesh = instance->shared;
    int current = oglGetCurrentMaterial();
    // An interior material overrides the mesh's own slot material and forces the plain path.
    bool interior = piIsInteriorMaterial(current);
    if (interior)
        m->legacyMaterial = orDefault(current);
    int diffuse = slotEntry(mesh->textures, group->materialSlot);
    if (!interior)
        m->legacyMaterial = orDefault(slotEntry(mesh->materials, group->materialSlot));
    // The normal and specular maps hang off the diffuse entry: without a valid one, draw plain.
    const OglTexture* entry = oglGetTexture(diffuse);
    bool plain = interior || !prefAppNormalmaps || !entry;
    m->setUseProgram(!plain);

    const uint8_t* vertices = tslMeshTangentBuffer(instance);
    int indexCount = group->triangleCount * 3;
    if (!vertices || !indices || indexCount <= 0)
        return true;
    if (plain) {
        // Cuts off the normal and specular slots that an earlier mapped draw left in the shared
        // material.
        m->setTextureCount(1);
        m->setTexture(0, diffuse);
        m->apply();
        oglDrawIndexedPrimitive(GL_TRIANGLES, OGL_NTVERTEX, vertices, vertexCount, indices, indexCount);
        return true;
    }
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    int normal = entry->normalMap, specular = entry->specularMap;
    m->setTexture(0, diffuse);
    m->setTexture(1, normal);
    // If the fallback name is not found either, the index is -1 and setTexture empties the slot.
    m->setTexture(2, oglIsTextureLevelValid(specular, 0) ? specular : oglFindTexture("default_spec"));
    // The program gets three floats from byte 24 of each vertex as texture coordinates of unit 1.
    oglSetTexCoordPointer(GL_TEXTURE1, 3, GL_FLOAT, kTslFpsVertexSize, vertices + 24);
    m->apply();
    oglDrawIndexedPrimitive(GL_TRIANGLES, OGL_NTVERTEX, vertices, vertexCount, indices, indexCount);
    oglUseNoProgram();
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    return true;
}

void oglKillFpsNormalMaterial() { g_fps = nullptr; }
