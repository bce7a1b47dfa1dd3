// Uncompressed DDS files to texture-table entries.
#include "render/loadtexture.h"
#include "render/ogl.h"

#include "core/dbg.h"
#include "core/fs.h"

#include <cstdlib>
#include <cstring>

namespace {

// "DDS " then the 124-byte header: height at 12, width at 16, pixel format at 76 (size,
// flags, fourCC, bit count, red, green, blue, alpha masks), all little-endian 32-bit.
constexpr uint32_t kHeaderSize = 4 + 124;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

int loadDds(const char* name, const uint8_t* data, uint32_t size)
{
    if (size < kHeaderSize || memcmp(data, "DDS ", 4) != 0 || le32(data + 4) != 124) {
        dbgPrintf("%s: not a DDS file", name);
        return -1;
    }
    uint32_t height = le32(data + 12), width = le32(data + 16);
    const uint8_t* pf = data + 4 + 72;
    uint32_t pfFlags = le32(pf + 4), bits = le32(pf + 12);
    bool bgr = le32(pf + 16) == 0x00FF0000 && le32(pf + 20) == 0x0000FF00 && le32(pf + 24) == 0x000000FF;
    bool alpha = (pfFlags & DDPF_ALPHAPIXELS) && le32(pf + 28) == 0xFF000000;
    if ((pfFlags & DDPF_FOURCC) || !(pfFlags & DDPF_RGB) || !bgr || (bits != 24 && bits != 32) ||
        (bits == 32) != alpha || width == 0 || height == 0 || width > 8192 || height > 8192) {
        dbgPrintf("%s: only uncompressed 24- and 32-bit DDS files are read", name);
        return -1;
    }
    uint32_t components = bits / 8;
    uint64_t need = uint64_t(width) * height * components;
    if (size - kHeaderSize < need) {
        dbgPrintf("%s: DDS file is cut short", name);
        return -1;
    }
    int index = oglCreateTexture(-1, 0, int(width), int(height), int(bits), alpha ? 2 : 0, CRT_FLAG_KEEPCOPY);
    if (index == 0) {
        // Callers read 0 as failure: keep entry 0 as an unnamed blank and take the next one.
        index = oglCreateTexture(-1, 0, int(width), int(height), int(bits), alpha ? 2 : 0, CRT_FLAG_KEEPCOPY);
    }
    OglTexture* t = index > 0 ? oglGetTextureEntry(index) : nullptr;
    if (!t || !t->pixels[0] || t->components[0] != int32_t(components))
        return -1;
    // Rows stay in file order (top row first), so v = 0 is the image's top.
    const uint8_t* src = data + kHeaderSize;
    size_t rowBytes = size_t(width) * components, stride = size_t(t->allocWidth[0]) * components;
    for (uint32_t y = 0; y < height; ++y)
        memcpy(t->pixels[0] + y * stride, src + y * rowBytes, rowBytes);
    oglSetTextureName(index, name);
    if (oglUploadTexture(index, 0) < 0) {
        oglFreeMipTextures(index);
        return -1;
    }
    return index;
}

} // namespace

int loadTextureByCStr(const char* name, uint32_t, uint32_t)
{
    if (!name || !*name)
        return -1;
    int found = oglFindTexture(name);
    if (found > 0 && oglIsTextureLevelValid(found, 0)) {
        oglAddTextureRef(found);
        return found;
    }
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!fsLoadFile(name, &data, &size) || !data)
        return -1;
    int index = loadDds(name, data, size);
    free(data);
    return index;
}
