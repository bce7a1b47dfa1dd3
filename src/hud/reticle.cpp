// Reticle images: loading the atlas and its rectangles, and drawing single icons in the world
// or on the screen.
#include "hud/reticle.h"

#include "app/pi.h"
#include "core/fs.h"
#include "render/ogl.h"
#include "render/ogl_load.h"
#include "trel/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns a picture and a text list of rectangles into an icon atlas and draws single icons from it
// as two textured triangles. The file loader and the in-memory reader pass their text line by line
// through one parser and stop at the first line without four numbers. Screen draws check the
// atlas, convert pixels to device coordinates, swap in identity matrices and then use the same
// four-corner draw as the world markers. That draw calls the hook, the one piece of state kept
// here, before it renders.
PersReticleDrawHook g_drawHook = nullptr;
constexpr int kReticleBlock = 64;

// One ".uv" line: four numbers, or the end of the list.
bool reticleLine(RETICLE* r, const char* line)
{
    float v[4];
    if (std::sscanf(line, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4)
        return false;
    // Size equals capacity on the empty start too (0 and 0), so the first rectangle reserves room
    // for 64 and a full block of 64 grows to at least 128.
    if (r->rectangles.size() == r->rectangles.capacity())
        r->rectangles.reserve(r->rectangles.size() + kReticleBlock);
    r->rectangles.push_back({v[0], v[1], v[2], v[3]});
    return true;
}

// Stricter than the four-corner draw, which checks the index but not the texture: a screen icon
// also needs a live texture slot.
bool reticleUsable(const RETICLE* r, int index)
{
    return r && index >= 0 && index < r->count() && r->texture >= 0 && piIsTextureValid(r->texture, 0);
}

// The icon on a screen rectangle, drawn with identity matrices in device coordinates.
void reticleScreenQuad(const RETICLE* r, int index, float left, float top, float right, float bottom, uint32_t colour)
{
    // A viewport of 0 or less counts as one pixel, which keeps the divisions below finite.
    const float w = float(piGetViewportWidth() > 0 ? piGetViewportWidth() : 1);
    const float h = float(piGetViewportHeight() > 0 ? piGetViewportHeight() : 1);
    // With w = 800, x = 0 gives -1, 400 gives 0 and 800 gives 1. The y version is flipped because
    // pixels count down from the top while device y grows upwards.
    auto nx = [w](float x) { return 2 * x / w - 1; };
    auto ny = [h](float y) { return 1 - 2 * y / h; };
    const float z = 2 * 0.001f - 1;
    const Vec3f corners[4] = {{nx(left), ny(bottom), z}, {nx(left), ny(top), z}, {nx(right), ny(top), z},
                              {nx(right), ny(bottom), z}};
    // The caller's three matrices are copied out before the identities go in and put back after
    // the draw; without that, later world drawing would lose its transforms.
    float saved[3][16];
    std::memcpy(saved[0], oglGetProjectionMatrix(), sizeof saved[0]);
    std::memcpy(saved[1], oglGetViewMatrix(), sizeof saved[1]);
    std::memcpy(saved[2], oglGetWorldMatrix(), sizeof saved[2]);
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetProjectionMatrix(id);
    oglSetViewMatrix(id);
    oglSetWorldMatrix(id);
    persReticleDraw(r, index, corners, colour);
    oglSetProjectionMatrix(saved[0]);
    oglSetViewMatrix(saved[1]);
    oglSetWorldMatrix(saved[2]);
}

} // namespace

void persReticleSetDrawHook(PersReticleDrawHook hook) { g_drawHook = hook; }

int persReticleReadRects(RETICLE* reticle, const char* text, int length)
{
    if (!reticle || !text || length <= 0)
        return reticle ? reticle->count() : 0;
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* e = nl ? nl : end;
        char line[256];
        // A line over 255 characters is cut to fit with its terminator. The rest of it is skipped,
        // because the next start comes from the newline found in the full text.
        const size_t n = std::min(size_t(e - p), sizeof line - 1);
        std::memcpy(line, p, n);
        line[n] = 0;
        if (!reticleLine(reticle, line))
            break;
        p = nl ? nl + 1 : end;
    }
    return reticle->count();
}

RETICLE* persReticleLoad(const char* name)
{
    auto* set = new RETICLE;
    if (!name)
        return set;
    const std::string base = name;
    // 1: the loader's colour key, which makes opaque magenta transparent.
    set->texture = oglLoadTexture((base + ".bmp").c_str(), 1, 0);
    const int64_t h = fsOpen((base + ".uv").c_str(), true);
    if (h < 0)
        return set;
    char line[256];
    while (fsReadLine(h, line, sizeof line - 1) > 0)
        if (!reticleLine(set, line))
            break;
    fsClose(h);
    return set;
}

void persReticleFree(RETICLE* set)
{
    if (!set)
        return;
    if (set->texture >= 0 && piIsTextureValid(set->texture, 0))
        piFreeTextureLevel(set->texture, 0);
    delete set;
}

void persReticleDraw(const RETICLE* set, int entry, const Vec3f corners[4], uint32_t colour)
{
    if (!set || entry < 0 || entry >= set->count())
        return;
    // Called after the index check but before the texture is bound, so a set whose texture is -1
    // is still reported.
    if (g_drawHook)
        g_drawHook(set, entry, corners, colour);
    const std::array<float, 4>& r = set->rectangles[size_t(entry)];
    // Corners run (0,0), (0,1), (1,1), (1,0) of the icon: bottom-left, top-left, top-right,
    // bottom-right; the texture's v grows downwards.
    const float uv[4][2] = {{r[0], r[3]}, {r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}};
    FontTextVertex q[6];
    // Two triangles, 0-1-2 and 0-2-3, share the diagonal from bottom-left to top-right. The same
    // index picks corner and texture coordinate, so both arrays must keep one order.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        const int c = order[i];
        q[i] = FontTextVertex{corners[c].x, corners[c].y, corners[c].z, 1.0f, colour, 0xFF000000u, uv[c][0], uv[c][1]};
    }
    if (set->texture >= 0)
        piSetTexture(set->texture, 0);
    piRenderScene(4, 1, q, 6);
}

void persReticleDraw(const RETICLE* reticle, int index, float x, float y)
{
    if (!reticleUsable(reticle, index))
        return;
    reticleScreenQuad(reticle, index, x, y, x + 16, y + 16, 0xffffffffu);
}

void persReticleDrawRect(const RETICLE* reticle, int index, const float rect[4], uint32_t colour)
{
    if (!rect || !reticleUsable(reticle, index))
        return;
    reticleScreenQuad(reticle, index, rect[0], rect[1], rect[2], rect[3], colour);
}

void persReticleGetRect(const RETICLE* reticle, int index, float* u0, float* v0, float* u1, float* v1)
{
    float r[4] = {0, 0, 0, 0};
    // When the check fails the zeros above are handed out. Any of the four output pointers may be
    // null and is then passed over.
    if (reticleUsable(reticle, index))
        std::memcpy(r, reticle->rectangles[size_t(index)].data(), sizeof r);
    float* out[4] = {u0, v0, u1, v1};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = r[i];
}

int persReticleGetTexture(const RETICLE* reticle) { return reticle ? reticle->texture : -1; }
