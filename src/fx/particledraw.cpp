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
#include <tuple>
#include <utility>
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

// The share of the rain image's width (from u1, 0 to 1) that holds its streak, read once from the
// atlas: the rest of a drop's card is clear, and on a software rasterizer the blended clear
// texels of the large cards near the eye cost most of a rainy frame. A texel of margin each side
// keeps the filtered edge; an image without clear columns keeps the whole card.
struct Crop {
    int texture = -2;
    int image = -2;
    float lo = 0, hi = 1;
};
Crop g_rainCrop;

const Crop& rainCrop(int texture, int image, const AtlasRect& r)
{
    Crop& c = g_rainCrop;
    if (c.texture == texture && c.image == image)
        return c;
    c = {texture, image, 0, 1};
    if (texture < 0 || oglSelectTexture(0, texture) == 0)
        return c;
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192)
        return c;
    std::vector<uint8_t> texels(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    if (glGetError() != GL_NO_ERROR)
        return c;
    const float ua = std::min(r.u1, r.u2), ub = std::max(r.u1, r.u2);
    const int x0 = std::clamp(int(ua * float(w)), 0, w - 1), x1 = std::clamp(int(ub * float(w) + 0.5f) - 1, x0, w - 1);
    const float va = std::min(r.v1, r.v2), vb = std::max(r.v1, r.v2);
    // The texture's rows run with v as the draw samples it.
    const int y0 = std::clamp(int(va * float(h)), 0, h - 1), y1 = std::clamp(int(vb * float(h) + 0.5f) - 1, y0, h - 1);
    int first = x1 + 1, last = x0 - 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (texels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    if (first > last)
        return c;
    const float span = float(x1 - x0 + 1);
    float lo = float(first - 1 - x0) / span, hi = float(last + 2 - x0) / span;
    lo = std::max(0.0f, lo);
    hi = std::min(1.0f, hi);
    // u1 is the right-hand side of the card when it is the larger.
    if (r.u1 > r.u2)
        std::tie(lo, hi) = std::pair(1 - hi, 1 - lo);
    c.lo = lo;
    c.hi = hi;
    return c;
}

bool glowing(const Particle2* p, int32_t now)
{
    return (p->flags & PDEF_GLOW) && (p->glow == -1 || fxMsSince(now, p->t0) < p->glow);
}

constexpr size_t kPrefetchAhead = 8;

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
        // The list is in distance order, so its particles lie all over the heap: ask for the lines
        // a later one reads while this one is drawn.
        if (i + kPrefetchAhead < m.mainList.size()) {
            const Particle2* later = m.mainList[i + kPrefetchAhead];
            __builtin_prefetch(later);
            __builtin_prefetch(&later->corners[0]);
            __builtin_prefetch(&later->colour[3]);
        }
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
        float uv[4][2] = {{r.u2, r.v2}, {r.u1, r.v2}, {r.u1, r.v1}, {r.u2, r.v1}};
        Vec3f at[4] = {p->corners[0], p->corners[1], p->corners[2], p->corners[3]};
        if (p->getAtlasIndex() == m.rainAtlasIndex && data) {
            // Corners 1 and 2 lie at u1, 0 and 3 at u2: the card narrows to the streak's columns.
            const Crop& k = rainCrop(data->atlasTexture, m.rainAtlasIndex, r);
            if (k.lo > 0 || k.hi < 1) {
                auto lerp = [](const Vec3f& a0, const Vec3f& a1, float t) {
                    return Vec3f{a0.x + (a1.x - a0.x) * t, a0.y + (a1.y - a0.y) * t, a0.z + (a1.z - a0.z) * t};
                };
                const float ulo = r.u1 + (r.u2 - r.u1) * k.lo, uhi = r.u1 + (r.u2 - r.u1) * k.hi;
                at[0] = lerp(p->corners[1], p->corners[0], k.hi);
                at[1] = lerp(p->corners[1], p->corners[0], k.lo);
                at[2] = lerp(p->corners[2], p->corners[3], k.lo);
                at[3] = lerp(p->corners[2], p->corners[3], k.hi);
                uv[0][0] = uv[3][0] = uhi;
                uv[1][0] = uv[2][0] = ulo;
            }
        }
        float* out = a.vertices.data() + size_t(a.vertexCount) * kFloatsPerVertex;
        for (int k = 0; k < 4; ++k, out += kFloatsPerVertex) {
            const Vec3f& pos = at[k];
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
