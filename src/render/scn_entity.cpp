// Least forms of the scene-pass services used by the material draws.
#include "render/scn_entity.h"

#include "render/ogl_local.h"
#include "render/oglobject.h"
#include "render/texture.h"
#include "world/ob.h"

#include <cstring>

namespace {

std::vector<ScnEntityCall> g_calls;
uint32_t g_passMask;
Texture2D* g_reflection;
Texture2D* g_particle;

Texture2D* makeTarget(Texture2D*& slot, int size)
{
    if (!slot) {
        slot = new Texture2D;
        slot->ref();
        slot->setTextureSize(size, size);
        slot->setInternalFormat(GL_RGBA8);
        slot->setFilter(Texture::MIN_FILTER, GL_LINEAR);
        slot->setFilter(Texture::MAG_FILTER, GL_LINEAR);
        slot->setWrap(Texture::WRAP_S, GL_CLAMP_TO_EDGE);
        slot->setWrap(Texture::WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return slot;
}

void record(ScnEntityCall::Kind kind, OBJECT* o, int value)
{
    ScnEntityCall c{kind, o, value, {}, 0};
    memcpy(c.world, oglGetWorldMatrix(), sizeof c.world);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    c.program = uint32_t(program);
    g_calls.push_back(c);
}

} // namespace

std::vector<ScnEntityCall>& scnEntityCalls() { return g_calls; }
void scnRecordCall(int kind, int value) { record(ScnEntityCall::Kind(kind), nullptr, value); }

namespace {
void drawGeometry(OBJECT* o)
{
    if ((o->flags2 & OBJECT2_MESHRECORD) && o->mesh) {
        vboObjectDraw(o);
        return;
    }
    const OB_VERTEX* v = obGetVertexData(o);
    if (!v || !o->vertexCount)
        return;
    if (o->indices && o->indexCount > 0)
        oglDrawIndexedPrimitive(GL_TRIANGLES, OGL_NCVERTEX, v, o->vertexCount, o->indices, o->indexCount);
    else
        oglDrawPrimitive(GL_TRIANGLES, OGL_NCVERTEX, v, o->vertexCount);
}
} // namespace

void scnDrawEntityGeometry(OBJECT* o)
{
    if (!o)
        return;
    record(ScnEntityCall::GEOMETRY, o, 0);
    drawGeometry(o);
}

void scnRenderEntity(OBJECT* o, int)
{
    if (!o)
        return;
    record(ScnEntityCall::RENDER, o, 1);
    drawGeometry(o);
}

void scnRenderEntityInstanced(OBJECT* o, int, int instances)
{
    if (!o || oglIsLegacyProfile())
        return;
    record(ScnEntityCall::INSTANCED, o, instances);
    vboObjectDrawInstanced(o, instances);
}

bool scnIsRenderPass(uint32_t bit) { return (g_passMask & bit) != 0; }
void scnSetRenderPassMask(uint32_t mask) { g_passMask = mask; }

Texture2D* scnGetReflectionTexture() { return makeTarget(g_reflection, 256); }
Texture2D* scnGetParticleTexture() { return makeTarget(g_particle, 512); }
Texture2D* scnGetSceneCopyTexture() { return nullptr; }

void scnFillTextureLevel(int index, int level, uint32_t colour)
{
    OglSurface s;
    if (!oglLockTextureSurface(index, level, &s))
        return;
    uint32_t packed = oglPackSurfaceColor(s, ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16) |
                                                 (colour & 0xFF000000u));
    int bytes = int(s.bitCount / 8);
    for (uint32_t y = 0; y < s.height; ++y) {
        uint8_t* row = s.pixels + size_t(y) * s.pitch;
        for (uint32_t x = 0; x < s.width; ++x)
            memcpy(row + size_t(x) * bytes, &packed, size_t(bytes));
    }
    oglUploadTexture(index, level);
}

void scnFreeEntityTargets()
{
    refDrop(g_reflection);
    refDrop(g_particle);
    g_reflection = g_particle = nullptr;
    g_calls.clear();
    g_passMask = 0;
}
