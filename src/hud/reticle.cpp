#include "hud/reticle.h"

#include "app/pi.h"
#include "core/fs.h"
#include "render/ogl_load.h"
#include "trel/font.h"

#include <cstdio>
#include <string>

namespace {
PersReticleDrawHook g_drawHook = nullptr;
}

void persReticleSetDrawHook(PersReticleDrawHook hook) { g_drawHook = hook; }

PersIconSet* persReticleLoad(const char* name)
{
    auto* set = new PersIconSet;
    if (!name)
        return set;
    const std::string base = name;
    set->texture = oglLoadTexture((base + ".bmp").c_str(), 1, 0);
    const int64_t h = fsOpen((base + ".uv").c_str(), true);
    if (h < 0)
        return set;
    char line[256];
    while (fsReadLine(h, line, sizeof line - 1) > 0) {
        float r[4];
        if (std::sscanf(line, "%f %f %f %f", &r[0], &r[1], &r[2], &r[3]) != 4)
            break;
        set->rects.insert(set->rects.end(), r, r + 4);
    }
    fsClose(h);
    return set;
}

void persReticleFree(PersIconSet* set)
{
    if (!set)
        return;
    if (set->texture >= 0)
        piFreeTextureLevel(set->texture, 0);
    delete set;
}

void persReticleDraw(const PersIconSet* set, int entry, const Vec3f corners[4], uint32_t colour)
{
    if (!set || entry < 0 || entry >= set->count())
        return;
    if (g_drawHook)
        g_drawHook(set, entry, corners, colour);
    const float* r = &set->rects[size_t(entry) * 4];
    // Corners run (0,0), (0,1), (1,1), (1,0) of the icon: bottom-left, top-left, top-right,
    // bottom-right; the texture's v grows downwards.
    const float uv[4][2] = {{r[0], r[3]}, {r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}};
    FontTextVertex q[6];
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        const int c = order[i];
        q[i] = FontTextVertex{corners[c].x, corners[c].y, corners[c].z, 1.0f, colour, 0xFF000000u, uv[c][0], uv[c][1]};
    }
    if (set->texture >= 0)
        piSetTexture(set->texture, 0);
    piRenderScene(4, 1, q, 6);
}
