// Texture surfaces: CPU access to a level's system memory, colour packing and texel reads.
#include "render/ogl_local.h"

#include <bit>
#include <cmath>

namespace {

int lowestBit(uint32_t mask) { return mask ? std::countr_zero(mask) : 32; }

// The 8-bit channel placed into a mask of any width; an empty mask takes nothing.
uint32_t placeChannel(uint32_t channel, uint32_t mask)
{
    // Also keeps the shift below legal, as lowestBit returns 32 for an empty mask.
    if (!mask)
        return 0;
    int bits = std::popcount(mask);
    // Narrow fields keep the channel's top bits, wide ones are filled with zeros below. For mask
    // 0xF800, which has 5 bits, 0x80 becomes 16 and lands as 0x8000.
    uint32_t value = bits <= 8 ? channel >> (8 - bits) : channel << (bits - 8);
    return (value << lowestBit(mask)) & mask;
}

uint32_t rgb565ToColour(uint16_t c)
{
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // The top bits are repeated in the freed low bits so that the range is filled: 31 becomes 255
    // and 16 becomes 132, where a plain shift would stop at 248.
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return r | (g << 8) | (b << 16);
}

// Weighted average of the three colour channels, rounded down: 255 and 0 with weights 2, 1 and
// divisor 3 give 170. The top byte comes out zero, so callers add alpha themselves.
uint32_t mix(uint32_t a, uint32_t b, int wa, int wb, int div)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * uint32_t(wa) + cb * uint32_t(wb)) / uint32_t(div)) << shift;
    }
    return out;
}

// The colour part of a DXT block (8 bytes); alpha 255 except DXT1's transparent code.
uint32_t decodeColourBlock(const uint8_t* block, int texel, bool dxt1)
{
    uint16_t c0 = uint16_t(block[0] | (block[1] << 8));
    uint16_t c1 = uint16_t(block[2] | (block[3] << 8));
    uint32_t bits = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) |
                    (uint32_t(block[7]) << 24);
    // Two bits per texel, starting with texel 0 in the lowest bits; texel 5 uses bits 10 and 11.
    int code = int((bits >> (2 * texel)) & 3);
    uint32_t a = rgb565ToColour(c0), b = rgb565ToColour(c1);
    const uint32_t opaque = 0xFF000000u;
    // The raw 16-bit words are compared, not the unpacked colours: in DXT1 their order selects
    // between two blended colours and one blend plus transparent black. Other formats use the
    // four-colour form whatever the order.
    if (!dxt1 || c0 > c1) {
        switch (code) {
        case 0: return a | opaque;
        case 1: return b | opaque;
        case 2: return mix(a, b, 2, 1, 3) | opaque;
        default: return mix(a, b, 1, 2, 3) | opaque;
        }
    }
    switch (code) {
    case 0: return a | opaque;
    case 1: return b | opaque;
    case 2: return mix(a, b, 1, 1, 2) | opaque;
    default: return 0;
    }
}

uint32_t dxt5Alpha(const uint8_t* block, int texel)
{
    uint32_t a0 = block[0], a1 = block[1];
    uint64_t bits = 0;
    // Bytes 2 to 7 form one 48-bit little-endian number with 3 bits per texel, so a code may
    // straddle two bytes.
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    uint32_t code = uint32_t((bits >> (3 * texel)) & 7);
    if (code == 0)
        return a0;
    if (code == 1)
        return a1;
    // With the first end value larger, codes 2 to 7 are six blends: 200 and 60 give (6 * 200 + 60)
    // / 7 = 180 for code 2.
    if (a0 > a1)
        return ((8 - code) * a0 + (code - 1) * a1) / 7;
    // In the other order codes 6 and 7 mean fully clear and fully opaque, leaving four blends in
    // fifths: 50 and 100 give 60 for code 2.
    if (code == 6)
        return 0;
    if (code == 7)
        return 255;
    return ((6 - code) * a0 + (code - 1) * a1) / 5;
}

bool isS3tc(int format)
{
    return format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ||
           format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// Wraps a coordinate so that textures repeat, also below zero: -0.25 becomes 0.75.
float frac(float v) { return v - std::floor(v); }

// A located texel with its level's memory. The surface points into the texture entry's own
// storage, so a site must not outlive that memory.
struct TexelSite {
    OglTexture* entry;
    OglSurface surface;
    int level;
    int column, row;
};

// Finds the texel at (u, v) of a level whose memory exists; false when there is none.
bool locateTexel(int index, int level, float u, float v, TexelSite* site)
{
    if (!oglLockTextureSurface(index, level, &site->surface))
        return false;
    site->entry = oglGetTextureEntry(index);
    site->level = level;
    int w = site->entry->width[level], h = site->entry->height[level];
    int column = int(float(w) * frac(u)), row = int(float(h) * frac(v));
    // The clamp is needed although frac wraps: a tiny negative coordinate can round up to exactly
    // 1, which would give a column equal to the width.
    site->column = column < 0 ? 0 : column >= w ? w - 1 : column;
    site->row = row < 0 ? 0 : row >= h ? h - 1 : row;
    return true;
}

// The decoded S3TC texel, or false when the block lies outside the level's memory.
bool readS3tc(const TexelSite& s, int format, uint32_t* out)
{
    int blockBytes = format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16;
    size_t blocksPerRow = size_t((s.entry->width[s.level] + 3) / 4);
    // Blocks cover 4 x 4 texels and a partial block counts as whole. At width 10 there are 3 per
    // row, so column 9, row 5 lies in block 1 * 3 + 2 = 5.
    size_t block = size_t(s.row / 4) * blocksPerRow + size_t(s.column / 4);
    size_t memory = size_t(s.surface.pitch) * s.surface.height;
    if ((block + 1) * size_t(blockBytes) > memory)
        return false;
    *out = oglDecodeS3tcTexel(uint32_t(format), s.surface.pixels + block * size_t(blockBytes),
                              (s.column & 3) + 4 * (s.row & 3));
    return true;
}

uint32_t readPixel(const TexelSite& s)
{
    uint32_t bytes = s.surface.bitCount <= 8 ? 1 : s.surface.bitCount <= 16 ? 2 : s.surface.bitCount <= 24 ? 3
                     : s.surface.bitCount <= 32 ? 4 : 0;
    if (!bytes)
        return 0;
    const uint8_t* p = s.surface.pixels + size_t(s.row) * s.surface.pitch + size_t(s.column) * bytes;
    uint32_t pixel = 0;
    // Joins the bytes with the first one lowest, so BGRA memory reads as 0xAARRGGBB and fits the
    // masks set in oglLockTextureSurface.
    for (uint32_t i = 0; i < bytes; ++i)
        pixel |= uint32_t(p[i]) << (8 * i);
    return pixel;
}

} // namespace

// Describes a level's memory in place, without copying; writes through pixels change the texture
// entry's memory. Returns 1 on success and 0, with out untouched, for a null out, an invalid level
// or a level without memory.
int oglLockTextureSurface(int index, int level, OglSurface* out)
{
    if (!out || !oglIsTextureLevelValid(index, level))
        return 0;
    OglTexture* t = oglGetTextureEntry(index);
    if (!t->pixels[level])
        return 0;
    out->height = uint32_t(t->allocHeight[level]);
    out->width = uint32_t(t->allocWidth[level]);
    // Rows are tightly packed, based on the allocated width, which is kept apart from the width
    // used to locate texels.
    out->pitch = uint32_t(t->allocWidth[level] * t->components[level]);
    out->pixels = t->pixels[level];
    out->bitCount = uint32_t(t->components[level] * 8);
    out->redMask = 0xFF0000;
    out->greenMask = 0xFF00;
    out->blueMask = 0xFF;
    out->alphaMask = t->components[level] == 4 ? 0xFF000000u : 0;
    return 1;
}

uint32_t oglPackSurfaceColor(const OglSurface& surface, uint32_t colour)
{
    // The input has red in the low byte, so opaque red 0xFF0000FF becomes 0xFFFF0000 with the
    // masks of a four-component level.
    return placeChannel(colour & 0xFF, surface.redMask) | placeChannel((colour >> 8) & 0xFF, surface.greenMask) |
           placeChannel((colour >> 16) & 0xFF, surface.blueMask) | placeChannel(colour >> 24, surface.alphaMask);
}

uint32_t oglDecodeS3tcTexel(uint32_t format, const uint8_t* block, int texel)
{
    texel &= 15;
    if (format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT)
        return decodeColourBlock(block, texel, true);
    // The 16-byte formats hold alpha in the first 8 bytes and colour in the last 8. The alpha set
    // by the colour decoder is masked off and replaced.
    uint32_t colour = decodeColourBlock(block + 8, texel, false) & 0xFFFFFF;
    uint32_t alpha;
    if (format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) {
        uint32_t nibble = (block[texel / 2] >> (4 * (texel & 1))) & 0xF;
        // Multiplying by 17 stretches 4 bits over the full range: 15 becomes 255 and 8 becomes
        // 136.
        alpha = nibble * 17;
    } else {
        alpha = dxt5Alpha(block, texel);
    }
    return colour | (alpha << 24);
}

// Blends the end words as whole integers, not channel by channel, so remainders run into lower
// fields: 0x7C00 and 0 give 0x52AB as the third entry, which has green and blue bits too. Results
// thus differ from decodeColourBlock.
void oglDxt1WordPalette(uint16_t c0, uint16_t c1, uint16_t out[4])
{
    const uint32_t a = c0, b = c1;
    out[0] = c0;
    out[1] = c1;
    if (a > b) {
        out[2] = uint16_t((2 * a + b + 1) / 3);
        out[3] = uint16_t((a + 2 * b + 1) / 3);
    } else {
        out[2] = uint16_t((a + b) / 2);
        out[3] = 0;
    }
}

uint32_t oglUnpackA1R5G5B5(uint16_t word)
{
    // Five bits are just multiplied by 8, so the brightest value is 248, not 255. The top bit
    // alone decides between alpha 255 and 0.
    const uint32_t r = ((word >> 10) & 31u) * 8, g = ((word >> 5) & 31u) * 8, b = (word & 31u) * 8;
    return r | g << 8 | b << 16 | ((word & 0x8000u) ? 0xFF000000u : 0u);
}

uint32_t oglDecodeDxt1WordTexel(const uint8_t* block, int texel)
{
    uint16_t palette[4];
    oglDxt1WordPalette(uint16_t(block[0] | block[1] << 8), uint16_t(block[2] | block[3] << 8), palette);
    const uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                          uint32_t(block[7]) << 24;
    return oglUnpackA1R5G5B5(palette[(bits >> (2 * (texel & 15))) & 3]);
}

// Returns 0 on success and -1 on failure. DXT1 levels are read through the word palette; other
// formats go to oglGetTexelColor, so the two functions can differ just for DXT1.
int oglSampleTexel(uint32_t* colour, int index, int level, float u, float v)
{
    if (!colour || !oglIsTextureLevelValid(index, level))
        return -1;
    TexelSite s;
    if (!locateTexel(index, level, u, v, &s))
        return -1;
    const int format = s.entry->internalFormat[level];
    if (format != GL_COMPRESSED_RGB_S3TC_DXT1_EXT && format != GL_COMPRESSED_RGBA_S3TC_DXT1_EXT)
        return oglGetTexelColor(colour, index, level, u, v);
    const size_t blocksPerRow = size_t((s.entry->width[level] + 3) / 4);
    const size_t block = size_t(s.row / 4) * blocksPerRow + size_t(s.column / 4);
    // Checks that the whole 8-byte block lies inside the level's memory before it is decoded.
    if ((block + 1) * 8 > size_t(s.surface.pitch) * s.surface.height)
        return -1;
    *colour = oglDecodeDxt1WordTexel(s.surface.pixels + block * 8, (s.column & 3) + 4 * (s.row & 3));
    return 0;
}

int oglGetTexelAlpha(uint8_t* alpha, int index, int level, float u, float v)
{
    if (!alpha || !oglIsTextureLevelValid(index, level))
        return 0;
    // Answered before any memory is looked at, so a texture without alpha succeeds even when the
    // level holds no pixels. Success is 1 here, unlike in the colour readers.
    if (oglGetTextureEntry(index)->alpha == 0) {
        *alpha = 255;
        return 1;
    }
    TexelSite s;
    if (!locateTexel(index, level, u, v, &s))
        return 0;
    int format = s.entry->internalFormat[level];
    if (isS3tc(format)) {
        uint32_t colour;
        if (!readS3tc(s, format, &colour))
            return 0;
        *alpha = uint8_t(colour >> 24);
        return 1;
    }
    uint32_t mask = s.surface.alphaMask;
    if (!mask) {
        *alpha = 255;
        return 1;
    }
    uint32_t value = (readPixel(s) & mask) >> lowestBit(mask);
    int bits = std::popcount(mask);
    *alpha = uint8_t(bits <= 8 ? value << (8 - bits) : value >> (bits - 8));
    return 1;
}

int oglGetTexelColor(uint32_t* colour, int index, int level, float u, float v)
{
    if (!colour || !oglIsTextureLevelValid(index, level))
        return -1;
    TexelSite s;
    if (!locateTexel(index, level, u, v, &s))
        return -1;
    int format = s.entry->internalFormat[level];
    if (isS3tc(format))
        return readS3tc(s, format, colour) ? 0 : -1;
    // Uncompressed memory holds BGR(A) bytes: turned into red-low order like the S3TC result.
    uint32_t pixel = readPixel(s);
    // Swaps red and blue and leaves green in place: 0x80102030 becomes 0x80302010. A level without
    // an alpha mask gets alpha 255 on the next line.
    uint32_t rgba = ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
    rgba |= s.surface.alphaMask ? pixel & 0xFF000000u : 0xFF000000u;
    *colour = rgba;
    return 0;
}
