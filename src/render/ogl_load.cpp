// Device-level forms of texture loading and the white texture.
#include "render/ogl_load.h"

#include "render/loadtexture.h"
#include "render/ogl_local.h"

#include <cstring>

namespace {
// Cached index of the white texture; -1 until one is found or made.
int g_white = -1;
} // namespace

int oglLoadTexture(const char* name, int colourKey, int flags) { return loadTextureByCStr(name, colourKey, flags); }

int oglLoadTextureWithSampling(const std::string& name, uint32_t wrapS, uint32_t wrapT, uint32_t minFilter,
                               uint32_t magFilter, int flags)
{
    return loadTextureWithParams(name, wrapS, wrapT, minFilter, magFilter, flags);
}

int oglCreateTextureArray(const std::string& name, const std::vector<std::string>& files, uint32_t wrapS,
                          uint32_t wrapT, uint32_t minFilter, uint32_t magFilter)
{
    return loadTextureArray(name, files, wrapS, wrapT, minFilter, magFilter);
}

Texture2D* oglGetTexture2D(int index) { return loadTextureGet2D(index); }

int oglGetWhiteTexture()
{
    // The entry may have been freed (device restart): load again then.
    if (g_white >= 0) {
        const OglTexture* t = oglGetTexture(g_white);
        // A freed index may since have gone to another texture, so the name is checked as well as
        // the entry.
        if (t && strcmp(t->name, "white") == 0)
            return g_white;
        g_white = -1;
    }
    g_white = loadTexture("white.dds", 0, 0);
    // A file that fails to load leads to the in-memory fallback, but only a live texture table can
    // take the new entry.
    if (g_white >= 0 || !oglTextureTableExists())
        return g_white;
    int index = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    if (index < 0)
        return -1;
    OglSurface s;
    // Pitch times height covers row padding too; all bytes 0xFF means white with full alpha
    // whatever the bit layout.
    if (oglLockTextureSurface(index, 0, &s))
        memset(s.pixels, 0xFF, size_t(s.pitch) * s.height);
    // The strcmp above accepts the cached index on later calls only under this name.
    oglSetTextureName(index, "white");
    g_white = index;
    return g_white;
}
