#pragma once
// Texture loading: image files (".dds", ".tga", ".bmp", chosen by the case-sensitive extension
// text in the name) into texture-table entries whose GL texture belongs to a counted Texture
// object. Loads are cached by base name (the name without its last extension) through the
// table's name look-up: a second load of the same base adds a reference to the entry.
//
// A global theme suffix ("_xmas" and the like, empty by default) makes loads prefer the file
// base + suffix + extension when it exists; reloadThemedTextures swaps every loaded texture for
// its variant in place, keeping its index. Results are texture-table indices, -1 on failure.
// Main thread only, GL context current.
#include "render/ogl.h"
#include "render/texture.h"

#include <string>
#include <vector>

enum : int {
    LOADTEX_FLIP_VERTICAL = 0x10,
    LOADTEX_FLIP_HORIZONTAL = 0x20,
    LOADTEX_KEEP_COPY = 0x40, // level-0 pixels kept in the entry (pixel-copy flag)
    LOADTEX_CLAMP = 0x100,
    LOADTEX_CLAMP_TO_EDGE = 0x200,
    LOADTEX_CLAMP_TO_BORDER = 0x400,
};

// param is the BMP reader's colour key; DDS and TGA ignore it.
int loadTexture(const std::string& name, int flags, int param);
int loadTextureByName(const std::string& name, int flags, int param);
// Note the order: parameter before flags.
int loadTextureByCStr(const char* name, int param, int flags);
// The theme variant of name when that file exists (the entry is then named by the themed
// base), else name.
int loadTextureThemed(const std::string& name, int flags);
// A Texture2D with these GL modes, cached by base name, no theme. Flags 0x10, 0x20, 0x40 apply.
int loadTextureWithParams(const std::string& name, uint32_t wrapS, uint32_t wrapT, uint32_t minFilter,
                          uint32_t magFilter, int flags);
int loadTextureRectangle(const std::string& name, uint32_t wrapS, uint32_t wrapT, uint32_t minFilter,
                         uint32_t magFilter, int flags);
// A new entry (no cache) whose layer i is files[i]. Layers must agree in size and format.
int loadTextureArray(const std::string& entryName, const std::vector<std::string>& files, uint32_t wrapS,
                     uint32_t wrapT, uint32_t minFilter, uint32_t magFilter);
// Six faces; note the filter order.
int loadTextureCube(const std::string& entryName, const std::vector<std::string>& files, uint32_t wrapS,
                    uint32_t wrapT, uint32_t magFilter, uint32_t minFilter);
// Loads name, or when that file is missing the same base with another of the extensions.
int loadTextureAnyExtension(const std::string& name, uint32_t target, int flags);

// Index when reloaded with the current suffix's variant, 0 when there was nothing to reload, -1
// on failure (the entry and its GL texture then stay as they were).
int loadTextureReload(int index, OglTexture* entry);
void setTextureThemeSuffix(std::string suffix);
std::string getTextureThemeSuffix();
void reloadThemedTextures();

// The image of a file as loadTexture reads it (flips applied); null on failure. No holder yet.
Image* loadTextureReadImage(const std::string& file, int flags, int param);

// The table's hand-back of an owned entry (see ogl_local.h) and the same by index.
void loadTextureReleaseIndex(int index);

// Mapped texture objects; null when the index is not mapped or of another class.
Texture2D* loadTextureGet2D(int index);
TextureRectangle* loadTextureGetRectangle(int index);
Texture2DArray* loadTextureGetArray(int index);
TextureCubeMap* loadTextureGetCube(int index);
// GL name of the mapped texture object, 0 when not mapped.
uint32_t loadTextureGetGLName(int index);
// Number of mapped texture objects.
int loadTextureMappedCount();
