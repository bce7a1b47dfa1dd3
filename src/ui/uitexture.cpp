// The parts of the interface that reach the texture loader (kept apart from the script
// engine's headers, whose RefPtr clashes with the core one).
#include "ui/ui_local.h"

#include "app/pi.h"
#include "core/cmd.h"
#include "core/fs.h"
#include "nurl/dms.h"
#include "render/loadtexture.h"
#include "render/ogl.h"
#include "trel/font.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int fontTexture(const char* name, uint32_t colorKey, uint32_t flags)
{
    return loadTextureByCStr(name, int(colorKey), int(flags));
}

// The loader's GL name wins and the entry's own name is the fallback. When both are zero, or the
// index has no entry, the answer is false and the outputs stay untouched.
bool fontTextureInfo(int index, uint32_t* glName, int* width, int* height)
{
    const OglTexture* t = oglGetTextureEntry(index);
    uint32_t name = loadTextureGetGLName(index);
    if (!t || !(name ? name : t->glName))
        return false;
    *glName = name ? name : t->glName;
    *width = t->width[0];
    *height = t->height[0];
    return true;
}

bool fontFile(const char* path, std::string* out)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!fsLoadFile(path, &data, &size))
        return false;
    // A null buffer gives an empty string, so an empty file still counts as loaded.
    out->assign(reinterpret_cast<const char*>(data), data ? size : 0);
    free(data);
    return true;
}

void fontFatal(const char* message) { dmsFatal("", 0, -1, "fonts", "%s", message); }

void installFontHost()
{
    fontSetHost(FontHost{fontTexture, fontTextureInfo, fontFile, fontFatal, cmdAltFont != 0});
}

} // namespace

void uiInstallFontHost() { installFontHost(); }

// The host goes in first because the toolkit's font start-up loads its files and textures through
// it.
bool fontInit()
{
    installFontHost();
    return Trel::fontInit() != 0;
}

void fontKill() { Trel::fontKill(); }

// Answers a texture index, or -1 for an empty name or when neither file loads.
int uiLoadBitmap(const char* name)
{
    std::string base = name ? name : "";
    const size_t dot = base.rfind('.');
    const size_t slash = base.find_last_of("/\\");
    // Only a dot after the last slash starts an extension: "UI/Icon.tga" becomes "ui/icon", while
    // "set.v2/icon" keeps its dot.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.resize(dot);
    for (char& c : base)
        c = char(tolower(static_cast<unsigned char>(c)));
    if (base.empty())
        return -1;
    int texture = piFindTextureUpper(base.c_str());
    if (texture >= 0) {
        // A texture found by name gains a reference, as it is shared with earlier callers.
        piRefTexture(texture);
        return texture;
    }
    for (const char* ext : {".dds", ".bmp"}) {
        if (!fsExists((base + ext).c_str()))
            continue;
        // Only a .bmp looks for an "_alpha.bmp" companion, whose presence changes the colour key
        // passed on.
        const bool alpha = strcmp(ext, ".bmp") == 0 && fsExists((base + "_alpha.bmp").c_str());
        texture = loadTextureByCStr((base + ext).c_str(), int(alpha ? 0x08FF00FF : 0xFFFF00FF), 4);
        if (texture >= 0) {
            // Registering the name without extension lets the next call find it above.
            piSetTextureName(texture, base.c_str());
            return texture;
        }
    }
    return -1;
}


// Takes the name as given, without the lower-casing, extension search or name lookup of
// uiLoadBitmap.
int uiLoadTextureFile(const char* name)
{
    const int texture = loadTextureByCStr(name, 0, 0);
    return texture >= 0 ? texture : -1;
}
