// Pixel writers of the bitmap loaders: palette expansion and rows into locked surfaces.
#include "render/ogl_load.h"

#include <bit>
#include <cstdlib>

namespace {

// An 8-bit channel placed into a mask of any width (an empty mask takes nothing).
uint32_t place(uint32_t channel, uint32_t mask)
{
    // An empty mask would give a shift by 32 below, which is undefined for a 32-bit value.
    if (!mask)
        return 0;
    // The mask's bits must be adjacent. For mask 0xF800, 5 bits wide, channel 200 becomes 200 >> 3
    // = 25, and 25 << 11 is 0xC800. A 10-bit mask takes 200 << 2 = 800.
    int bits = std::popcount(mask);
    uint32_t value = bits <= 8 ? channel >> (8 - bits) : channel << (bits - 8);
    return (value << std::countr_zero(mask)) & mask;
}

// Rounds up to whole bytes, so 15 bits take 2. Depths outside 8 to 32 give 0, which the callers
// refuse.
int surfaceBytes(const OglSurface& s) { return s.bitCount <= 32 && s.bitCount >= 8 ? int(s.bitCount + 7) / 8 : 0; }

// Lowest byte first whatever the host's byte order: 0x34, 0x12 reads as 0x1234.
uint32_t readPixel(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void writePixel(uint8_t* p, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

// Palette entries are 4 bytes, of which the first three are copied in their order. Indices are
// read without row padding. The result comes from malloc and is the caller's to free; refused
// input or failed allocation gives null.
uint8_t* oglExpandPalettedBMP(int width, int height, const uint8_t* palette, int paletteCount, const uint8_t* indices)
{
    if (width <= 0 || height <= 0 || !indices || paletteCount < 0 || (paletteCount > 0 && !palette))
        return nullptr;
    size_t count = size_t(width) * size_t(height);
    uint8_t* out = static_cast<uint8_t*>(malloc(count * 3));
    if (!out)
        return nullptr;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* o = out + i * 3;
        int index = indices[i];
        // Indices beyond the palette turn black, so a count of 0 works with a null palette.
        if (index >= paletteCount) {
            o[0] = o[1] = o[2] = 0;
            continue;
        }
        const uint8_t* e = palette + size_t(index) * 4;
        o[0] = e[0];
        o[1] = e[1];
        o[2] = e[2];
    }
    return out;
}

// Copies the part that fits both image and surface. Returns 0 if the input is refused, otherwise
// 1.
int oglBlitBGRToSurface(const uint8_t* bgr, int stride, int width, int height, OglSurface* surface, uint32_t colourKey)
{
    if (!bgr || !surface || !surface->pixels || width < 0 || height < 0)
        return 0;
    int bytes = surfaceBytes(*surface);
    if (!bytes)
        return 0;
    if (stride == 0)
        stride = width * 3;
    int w = width < int(surface->width) ? width : int(surface->width);
    int h = height < int(surface->height) ? height : int(surface->height);
    // Keys of 0x1000000 and above switch keying off. The key is reduced to the surface's own
    // precision: in 5-6-5, 0xFF00FF becomes 0xF81F, which a pixel with red 250 also matches.
    const bool keyed = colourKey < 0x1000000u;
    const uint32_t key = keyed ? place((colourKey >> 16) & 0xFF, surface->redMask) |
                                     place((colourKey >> 8) & 0xFF, surface->greenMask) |
                                     place(colourKey & 0xFF, surface->blueMask)
                               : 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = bgr + size_t(y) * size_t(stride);
        uint8_t* out = surface->pixels + size_t(y) * surface->pitch;
        for (int x = 0; x < w; ++x, in += 3, out += bytes) {
            uint32_t v = place(in[2], surface->redMask) | place(in[1], surface->greenMask) |
                         place(in[0], surface->blueMask);
            // A keyed pixel is written as 0, alpha included; others get full alpha.
            writePixel(out, bytes, keyed && v == key ? 0 : v | surface->alphaMask);
        }
    }
    return 1;
}

// Replaces only the alpha bits, so it must follow oglBlitBGRToSurface, which overwrites them. With
// mask 0xF000, pixel 0x0ABC and value 0x80 give 0x8ABC.
int oglBlitAlphaToSurface(const uint8_t* values, int stride, int width, int height, OglSurface* surface)
{
    if (!values || !surface || !surface->pixels || width < 0 || height < 0)
        return 0;
    int bytes = surfaceBytes(*surface);
    if (!bytes)
        return 0;
    if (stride == 0)
        stride = width;
    int w = width < int(surface->width) ? width : int(surface->width);
    int h = height < int(surface->height) ? height : int(surface->height);
    const uint32_t mask = surface->alphaMask;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = values + size_t(y) * size_t(stride);
        uint8_t* out = surface->pixels + size_t(y) * surface->pitch;
        for (int x = 0; x < w; ++x, out += bytes) {
            uint32_t v = readPixel(out, bytes);
            writePixel(out, bytes, (v & ~mask) | place(in[x], mask));
        }
    }
    return 1;
}
