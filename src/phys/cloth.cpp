/*
 * Draws registered objects as waving cloth by feeding two anchor points, an axis and a running
 * angle to a shader program. Registration creates a zeroed record per object and installs a draw
 * hook for the legacy or core GL path; the first draw that reaches the anchor lookup fills the
 * record from the tagged nodes. Each later draw advances the angle from the game clock and sets
 * the uniforms before the geometry is drawn. When anchors or material are missing, the hooks
 * return false and leave the object to normal drawing.
 */
#include "phys/cloth.h"

#include "app/gmlp.h"
#include "app/pi.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/oglobject.h"
#include "render/scn.h"
#include "world/dof.h"
#include "world/ob.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

// Keyed by object address, so an entry must go before its object does; the release callback sees
// to that. Map nodes do not move, so a record pointer survives other objects being registered or
// removed.
std::map<const OBJECT*, ClothAnchors> g_cloth;
int g_clothMaterial = -1;

// The cached "cloth" material index, looked up while it is not valid; "default" stands in for
// a table without "cloth".
int clothMaterialIndex(bool* lookedUp)
{
    *lookedUp = false;
    // A failed search leaves the cache at -1, so the next call searches again; the "default" index
    // is returned but never cached.
    if (g_clothMaterial < 0) {
        g_clothMaterial = oglFindMaterial("cloth");
        *lookedUp = true;
    }
    return g_clothMaterial >= 0 ? g_clothMaterial : oglFindMaterial("default");
}

void setVec3(glslProgram* program, const char* name, const float v[3])
{
    if (!program)
        return;
    if (Uniform* u = program->getUniform(name, GL_FLOAT_VEC3))
        u->setVec3(v[0], v[1], v[2]);
}

void setAnchorUniforms(OBJECT* object, glslProgram* program, ClothAnchors* a)
{
    setVec3(program, "pos1", a->pos1);
    setVec3(program, "pos2", a->pos2);
    setVec3(program, "right", a->right);
    clothAdvanceWave(object, program, a);
}

} // namespace

void clothRegisterObject(OBJECT* object)
{
    if (!object)
        return;
    // Registering again clears the read mark too, so the next draw looks for the anchors afresh.
    g_cloth[object] = ClothAnchors{};
    if (oglIsLegacyProfile()) {
        object->drawHook = clothDrawLegacy;
    } else {
        bool lookedUp;
        object->materialIndex = int16_t(clothMaterialIndex(&lookedUp));
        object->drawHook = clothDraw;
    }
    object->releaseCallback = clothUnregisterObject;
}

bool clothUnregisterObject(OBJECT* object)
{
    g_cloth.erase(object);
    return true;
}

bool clothIsRegistered(const OBJECT* object) { return g_cloth.count(object) != 0; }

ClothAnchors* clothAnchorsOf(const OBJECT* object)
{
    auto it = g_cloth.find(object);
    return it == g_cloth.end() ? nullptr : &it->second;
}

void clothReadAnchors(OBJECT* object, ClothAnchors* a)
{
    if (!object || !a)
        return;
    // Set before anything can fail, so a model without both tags is searched once and not on every
    // draw.
    a->read = true;
    if (object->flags2 & OBJECT2_BUFFERARRAYS)
        dofApplyAll(object, nullptr, 0, 0);
    OBJECT* first = obFindTaggedNode(nullptr, object, "origin1");
    OBJECT* second = obFindTaggedNode(nullptr, object, "origin2");
    // Without a DOF record a tagged node has no frame to anchor to.
    if (!first || !second || !first->dof || !second->dof)
        return;
    const float* m1 = first->dof->fromLocal;
    const float* m2 = second->dof->fromLocal;
    // In these matrices the y axis starts at element 4, the z axis at 8 and the origin at 12.
    std::memcpy(a->pos1, m1 + 12, sizeof a->pos1);
    std::memcpy(a->axis1, m1 + 4, sizeof a->axis1);
    std::memcpy(a->right, m1 + 8, sizeof a->right);
    std::memcpy(a->pos2, m2 + 12, sizeof a->pos2);
    a->waveTime = 0;
    a->waveAngle = 0;
    a->valid = true;
}

void clothAdvanceWave(OBJECT*, glslProgram* program, ClothAnchors* a)
{
    if (!a)
        return;
    const int32_t now = int32_t(gmlpFrameTime);
    // At 8 degrees per second, an angle of 350 after 2000 ms becomes 366 and wraps to 6. fmod
    // keeps the sign of its input, so a clock that ran backwards can give a negative angle, which
    // the next line lifts into range.
    const float angle = std::fmod(CLOTH_WAVE_RATE * float(now - a->waveTime) * 0.001f + a->waveAngle, 360.0f);
    a->waveAngle = angle < 0.0f ? angle + 360.0f : angle;
    const float sum = a->axis1[0] + a->axis1[1] + a->axis1[2];
    if (program)
        if (Uniform* u = program->getUniform("currentAngle", GL_FLOAT))
            u->setFloat(a->waveAngle * sum > 0.0f ? -a->waveAngle : a->waveAngle);
    a->waveTime = now;
}

bool clothDrawLegacy(OBJECT* object)
{
    if (!object)
        return false;
    if (scnIsRenderPass(SCN_PASS_RECEIVE))
        return true; // not drawn in the late shadow pass
    bool lookedUp;
    const int index = clothMaterialIndex(&lookedUp);
    if (lookedUp)
        object->materialIndex = int16_t(index);
    oglMaterial* material = object->material;
    ClothAnchors* a = clothAnchorsOf(object);
    if (!a) {
        // The material may still have its program switched on from an earlier draw, and normal
        // drawing follows the false result.
        if (material)
            material->setUseProgram(false);
        return false;
    }
    if (!a->read)
        clothReadAnchors(object, a);
    if (!a->valid || !material) {
        if (material)
            material->setUseProgram(false);
        return false;
    }
    material->setUseProgram(true);
    setAnchorUniforms(object, material->getProgram(), a);
    // Every early return lies above this push, so it is always matched by the pop below.
    oglPushRenderState(oglRENDERSTATE_LIGHTING);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    material->apply();
    oglSetWorldMatrix(object->matrix);
    // With a mesh record but no mesh, nothing is drawn and the result is still true, so normal
    // drawing does not step in.
    if (object->flags2 & OBJECT2_MESHRECORD) {
        if (object->mesh)
            vboObjectDraw(object);
    } else if (const OB_VERTEX* v = object->vertices ? object->vertices : object->baseVertices) {
        piDrawArrays(GL_TRIANGLES, v->pos, v->normal, v->uv, nullptr, object->indices, int(sizeof(OB_VERTEX)),
                     object->vertexCount, object->triangleCount * 3);
    }
    oglUseNoProgram();
    oglPopRenderState(oglRENDERSTATE_LIGHTING);
    return true;
}

bool clothDraw(OBJECT* object)
{
    if (!object)
        return false;
    oglMaterial* material = object->material;
    ClothAnchors* a = clothAnchorsOf(object);
    if (a && !a->read)
        clothReadAnchors(object, a);
    if (!a || !a->valid || !material) {
        // Puts the plain program back before normal drawing takes over; comparing names first
        // avoids setting the same program on every draw.
        if (material && material->programName() != "drawtexture")
            material->setProgramName("drawtexture");
        return false;
    }
    if (material->programName() != "flagprogram")
        material->setProgramName("flagprogram");
    glslProgram* program = material->getProgram();
    // If neither lookup yields a program, the uniforms are skipped but the wave still advances.
    if (!program)
        program = OpenGLShader::instance().findProgram("flagprogram");
    setAnchorUniforms(object, program, a);
    oglSetWorldMatrix(object->matrix);
    material->apply();
    scnRenderEntity(object, 0);
    return true;
}

bool clothInitShaders() { return true; }

// Any negative value makes the next clothMaterialIndex call search the table again.
void clothResetMaterialCache() { g_clothMaterial = -1; }
