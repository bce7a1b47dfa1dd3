// The particle passes: the main render list as textured quads, batched by glow and material,
// off screen at once or interleaved with the translucent objects by camera distance.
#include "fx/fx_local.h"
#include "fx/particlemgr.h"
#include "fx/fxinst.h"
#include "fx/fxmgr.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/scn.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

namespace {

enum PassKind { OFFSCREEN_CORE, OFFSCREEN_LEGACY, INTERLEAVED_LEGACY, INTERLEAVED_CORE, PASS_KINDS };

constexpr int kFloatsPerVertex = 9;
constexpr int kStride = kFloatsPerVertex * 4;
constexpr size_t kFloatStep = 1024;
constexpr size_t kIndexStep = 2048;
// 16-bit indices reach this many vertices in one batch.
constexpr int kBatchVertices = 65536;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One pass's arrays, kept for the run: grown in steps, never shrunk, so a warm frame allocates
// nothing.
struct PassArrays {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    int vertexCount = 0;
    int indexCount = 0;

    void reserveFor(int moreVertices)
    {
        const size_t floats = size_t(vertexCount + moreVertices) * kFloatsPerVertex;
        if (floats > vertices.size())
            vertices.resize((floats + kFloatStep - 1) / kFloatStep * kFloatStep);
        const size_t idx = size_t(indexCount) + size_t(moreVertices) / 4 * 6;
        if (idx > indices.size())
            indices.resize((idx + kIndexStep - 1) / kIndexStep * kIndexStep);
    }
};
PassArrays g_arrays[PASS_KINDS];

bool corePath(PassKind kind) { return kind == OFFSCREEN_CORE || kind == INTERLEAVED_CORE; }

void restoreBlend()
{
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, oglDisplaySettings.srcBlend);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, oglDisplaySettings.dstBlend);
}

void setAdditive()
{
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_SRC_ALPHA);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE);
}

// Draws the open batch, then puts the device's blend factors back.
void flush(PassKind kind, PassArrays& a)
{
    if (a.indexCount > 0) {
        oglBindArrayBuffer(0);
        oglBindElementBuffer(0);
        const float* v = a.vertices.data();
        if (kind == INTERLEAVED_CORE) {
            oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, kStride, v);
            oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, kStride, v + 3);
            oglSetVertexAttribPointer(8, 4, GL_FLOAT, 0, kStride, v + 5);
        } else if (kind == OFFSCREEN_CORE) {
            // A GLSL 1.40 program reads no fixed-function arrays: the client layout goes to the
            // program's position, texture-coordinate and colour attributes.
            oglSetVertexAttribPointer(8, 4, GL_FLOAT, 0, kStride, v);
            oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, kStride, v + 4);
            oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, kStride, v + 6);
        } else {
            oglSetColorPointer(4, GL_FLOAT, kStride, v);
            oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, kStride, v + 4);
            oglSetVertexPointer(3, GL_FLOAT, kStride, v + 6);
        }
        oglDrawElements(GL_TRIANGLES, a.indexCount, GL_UNSIGNED_SHORT, a.indices.data());
    }
    a.vertexCount = 0;
    a.indexCount = 0;
    restoreBlend();
}

void startStates(PassKind kind)
{
    if (kind != INTERLEAVED_CORE)
        oglUseNoProgram();
    if (kind == INTERLEAVED_LEGACY)
        oglSetRenderState(oglRENDERSTATE_FOGENABLE, 0);
    oglSetWorldMatrix(kIdentity);
    if (kind == OFFSCREEN_CORE || kind == OFFSCREEN_LEGACY)
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    if (kind != INTERLEAVED_CORE)
        oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
}

void firstStates(PassKind kind, ParticleMgr& m)
{
    if (corePath(kind)) {
        if (m.particleMaterial)
            m.particleMaterial->apply();
        return;
    }
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    const DataFx* data = fxGetDataFx();
    oglSelectTexture(0, data ? data->atlasTexture : -1);
    if (m.particleProgram) {
        m.particleProgram->apply();
        m.particleProgram->applyUniforms();
    }
}

void endStates(PassKind kind, ParticleMgr& m)
{
    if (kind == INTERLEAVED_CORE)
        return;
    if (m.particleProgram)
        oglUseNoProgram();
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    if (kind != INTERLEAVED_LEGACY)
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    if (kind == INTERLEAVED_LEGACY)
        oglSetRenderState(oglRENDERSTATE_FOGENABLE, 1);
}

void applyMaterial(PassKind kind, ParticleMgr& m, int material)
{
    if (corePath(kind)) {
        if (m.particleMaterial) {
            m.particleMaterial->legacyMaterial = material >= 0 ? material : oglDefaultMaterialIndex();
            m.particleMaterial->applyProgram();
        }
    } else {
        oglSetMaterial(material);
    }
}

bool glowing(const Particle2* p, int32_t now)
{
    return (p->flags & PDEF_GLOW) && (p->glow == -1 || fxMsSince(now, p->t0) < p->glow);
}

// The passes' shared walk; the number of particles drawn.
int drawPass(ParticleMgr& m, PassKind kind, float x)
{
    if (m.mainList.empty())
        return 0;
    const DataFx* data = fxGetDataFx();
    const int32_t now = fxNow();
    const bool interleaved = kind == INTERLEAVED_LEGACY || kind == INTERLEAVED_CORE;
    const bool lights = !m.particleProgram && kind != INTERLEAVED_CORE;
    PassArrays& a = g_arrays[kind];
    a.vertexCount = a.indexCount = 0;

    startStates(kind);
    size_t i = interleaved ? m.resumeIndex : 0;
    bool first = true, open = false, batchGlow = false;
    int batchMaterial = 0, drawn = 0;
    for (; i < m.mainList.size(); ++i) {
        Particle2* p = m.mainList[i];
        if (interleaved && p->cameraDistance < x)
            break;
        AtlasRect r;
        // An image index the atlas can't hold (an animation's frame range) draws nothing.
        if (!data || !data->getAtlasRect(p->getAtlasIndex(), &r))
            continue;
        const bool glow = glowing(p, now);
        if (first) {
            firstStates(kind, m);
            first = false;
        }
        if (open && (glow != batchGlow || p->material != batchMaterial)) {
            flush(kind, a);
            open = false;
        }
        if (open && a.vertexCount + 4 > kBatchVertices) {
            // The batch goes on with its states: only the arrays start again.
            flush(kind, a);
            if (batchGlow)
                setAdditive();
        }
        if (!open) {
            batchGlow = glow;
            batchMaterial = p->material;
            applyMaterial(kind, m, batchMaterial);
            if (glow)
                setAdditive();
            open = true;
        }
        // Lit into a copy: a particle drawn by two lit passes in a frame is darkened once.
        float c[4] = {p->colour[0], p->colour[1], p->colour[2], p->colour[3]};
        if (lights && !glow && !(kind == INTERLEAVED_LEGACY && p->getAtlasIndex() == m.rainAtlasIndex))
            for (int k = 0; k < 3; ++k)
                c[k] *= m.lightColour[k];
        a.reserveFor(4);
        const float uv[4][2] = {{r.u2, r.v2}, {r.u1, r.v2}, {r.u1, r.v1}, {r.u2, r.v1}};
        float* out = a.vertices.data() + size_t(a.vertexCount) * kFloatsPerVertex;
        for (int k = 0; k < 4; ++k, out += kFloatsPerVertex) {
            const Vec3f& pos = p->corners[k];
            if (kind == INTERLEAVED_CORE) {
                const float vtx[9] = {pos.x, pos.y, pos.z, uv[k][0], uv[k][1], c[0], c[1], c[2], c[3]};
                std::copy(vtx, vtx + 9, out);
            } else {
                const float vtx[9] = {c[0], c[1], c[2], c[3], uv[k][0], uv[k][1], pos.x, pos.y, pos.z};
                std::copy(vtx, vtx + 9, out);
            }
        }
        const uint16_t n = uint16_t(a.vertexCount);
        const uint16_t idx[6] = {n, uint16_t(n + 1), uint16_t(n + 2), n, uint16_t(n + 2), uint16_t(n + 3)};
        std::copy(idx, idx + 6, a.indices.data() + a.indexCount);
        a.vertexCount += 4;
        a.indexCount += 6;
        p->lastDrawnTime = now;
        ++drawn;
    }
    if (interleaved)
        m.resumeIndex = uint32_t(i);
    flush(kind, a);
    endStates(kind, m);
    return drawn;
}

bool normalPass() { return scnIsRenderPass(SCN_PASS_NORMAL); }

} // namespace

void ParticleMgr::drawOffscreenCore() { drawPass(*this, OFFSCREEN_CORE, -1.0f); }
void ParticleMgr::drawOffscreenLegacy() { drawPass(*this, OFFSCREEN_LEGACY, -1.0f); }
bool ParticleMgr::drawInterleavedLegacy(float x) { return drawPass(*this, INTERLEAVED_LEGACY, x) > 0; }
bool ParticleMgr::drawInterleavedCore(float x) { return drawPass(*this, INTERLEAVED_CORE, x) > 0; }

// Both off-screen forms draw in the normal pass, the only pass the scene calls them in.
void fxDrawParticlesCore()
{
    if (ParticleMgr* m = fxGetParticleMgr(); m && normalPass())
        m->drawOffscreenCore();
}

void fxDrawParticlesLegacy()
{
    if (ParticleMgr* m = fxGetParticleMgr(); m && normalPass())
        m->drawOffscreenLegacy();
}

// The last call of a frame (x below 0) also draws the effect instances.
bool fxDrawParticlesInterleavedLegacy(float x)
{
    ParticleMgr* m = fxGetParticleMgr();
    if (!normalPass())
        return false;
    bool drew = false;
    if (m) {
        m->drawInterleavedLegacy(x);
        drew = !m->mainList.empty();
    }
    if (x < 0 && !fxMgrStarted()) // the manager draws them in its own list
        fxDrawInstances();
    return drew;
}

bool fxDrawParticlesInterleavedCore(float x)
{
    ParticleMgr* m = fxGetParticleMgr();
    if (!normalPass())
        return false;
    const bool drew = m && m->drawInterleavedCore(x);
    if (x < 0 && !fxMgrStarted()) // the manager draws them in its own list
        fxDrawInstances();
    return drew;
}
