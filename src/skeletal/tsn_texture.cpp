// Textures: pixel conversion between layouts, S3TC decoding and the copy of one image level into
// the caller's pixel layout.
#include "skeletal/tsn_local.h"

// Converts one stored texture level into the pixel layout the caller asks for. The copy function
// validates the image, level and size, then branches on the encoding: raw pixels go straight to
// the general converter, block-compressed ones are first decoded into a temporary four-byte image,
// and wavelet data goes to its own decoder together with the caller's layout. The converter moves
// components by shifts and masks worked out once per call, so it suits layouts of up to 32 bits a
// pixel. No path resizes, so the requested size must equal that of the level.
#define TSN_MODULE "tessel_texture"

namespace {

// Bits [low, high) of a 32-bit word; empty or out-of-word ranges give 0.
uint32_t bitRange(int64_t low, int64_t high)
{
    low = low < 0 ? 0 : low > 32 ? 32 : low;
    high = high < 0 ? 0 : high > 32 ? 32 : high;
    if (high <= low)
        return 0;
    // The 64-bit arithmetic allows high to be 32, where a 32-bit shift would be undefined. Low 3
    // and high 8 give 0xF8.
    uint64_t mask = ((uint64_t(1) << high) - 1) & ~((uint64_t(1) << low) - 1);
    return uint32_t(mask);
}

// Positive shifts go left, negative ones right. Shifting a 32-bit value by 32 or more is undefined
// in C++, hence the early 0.
uint32_t shifted(uint32_t value, int64_t shift)
{
    if (shift >= 32 || shift <= -32)
        return 0;
    return shift >= 0 ? value << shift : value >> -shift;
}

bool layoutUsable(const pixel_layout* layout)
{
    return layout && layout->BytesPerPixel >= 0 && layout->BytesPerPixel <= 4;
}

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 255 and 0
// stays 0, where a plain shift would stop at 248.
uint8_t expand5(uint32_t x)
{
    return uint8_t((x << 3) | (x >> 2));
}
uint8_t expand6(uint32_t x)
{
    return uint8_t((x << 2) | (x >> 4));
}

// The member order is relied on by the brace initialisers in blockColours.
struct Colour {
    uint8_t B, G, R, A;
};

// Colours of one block; dxt1 picks the rounding on 5/6-bit channels and transparent black.
void blockColours(const uint8_t* block, bool dxt1, Colour* colours)
{
    const uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
    const uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    uint32_t r0 = c0 >> 11, g0 = (c0 >> 5) & 63, b0 = c0 & 31;
    uint32_t r1 = c1 >> 11, g1 = (c1 >> 5) & 63, b1 = c1 & 31;
    colours[0] = {expand5(b0), expand6(g0), expand5(r0), 255};
    colours[1] = {expand5(b1), expand6(g1), expand5(r1), 255};
    // This branch interpolates the 5/6-bit values and expands afterwards; the other one
    // interpolates bytes already expanded. For reds 31 and 0 the third colour is expand5(21) = 173
    // here, but 510 / 3 = 170 there.
    if (dxt1) {
        // The order of the two stored colours selects the mode: with the first one larger there
        // are two blends at thirds, otherwise one halfway blend and a fixed fourth entry.
        if (c0 > c1) {
            colours[2] = {expand5((2 * b0 + b1 + 1) / 3), expand6((2 * g0 + g1 + 1) / 3), expand5((2 * r0 + r1 + 1) / 3),
                          255};
            colours[3] = {expand5((b0 + 2 * b1 + 1) / 3), expand6((g0 + 2 * g1 + 1) / 3), expand5((r0 + 2 * r1 + 1) / 3),
                          255};
        } else {
            colours[2] = {expand5((b0 + b1) / 2), expand6((g0 + g1) / 2), expand5((r0 + r1) / 2), 255};
            colours[3] = {0, 0, 0, 0};
        }
        return;
    }
    const Colour& a = colours[0];
    const Colour& b = colours[1];
    if (c0 > c1) {
        colours[2] = {uint8_t((2 * a.B + b.B) / 3), uint8_t((2 * a.G + b.G) / 3), uint8_t((2 * a.R + b.R) / 3), 255};
        colours[3] = {uint8_t((a.B + 2 * b.B) / 3), uint8_t((a.G + 2 * b.G) / 3), uint8_t((a.R + 2 * b.R) / 3), 255};
    } else {
        colours[2] = {uint8_t((a.B + b.B) / 2), uint8_t((a.G + b.G) / 2), uint8_t((a.R + b.R) / 2), 255};
        colours[3] = {255, 255, 0, 255};  // the colour word 0xFFFF of this mode
    }
}

enum class Dxt { One, Three, Five };

// Writes B, G, R, A bytes with rows packed at width * 4. Only whole 4x4 blocks are decoded: a
// 10x10 image fills 8x8 pixels and leaves the rest of the destination as it was, so the caller
// must initialise it.
void decodeBlocks(Dxt kind, void* destination, const void* blocks, int32_t width, int32_t height)
{
    if (!destination || !blocks || width < 4 || height < 4)
        return;
    const int32_t across = width / 4, down = height / 4;
    const int32_t blockBytes = kind == Dxt::One ? 8 : 16;
    auto* out = static_cast<uint8_t*>(destination);
    auto* in = static_cast<const uint8_t*>(blocks);
    for (int32_t by = 0; by < down; ++by) {
        for (int32_t bx = 0; bx < across; ++bx) {
            const uint8_t* block = in + (int64_t(by) * across + bx) * blockBytes;
            // In the 16-byte kinds the first 8 bytes hold alpha and the colour block follows.
            const uint8_t* colourBlock = kind == Dxt::One ? block : block + 8;
            Colour colours[4];
            blockColours(colourBlock, kind == Dxt::One, colours);
            uint32_t indices = uint32_t(colourBlock[4]) | uint32_t(colourBlock[5]) << 8 |
                               uint32_t(colourBlock[6]) << 16 | uint32_t(colourBlock[7]) << 24;
            uint8_t alpha[16];
            // Each pixel has a 4-bit alpha, low nibble first; multiplying by 17 maps 15 to exactly
            // 255.
            if (kind == Dxt::Three) {
                for (int p = 0; p < 16; ++p)
                    alpha[p] = uint8_t(17 * ((block[p / 2] >> (4 * (p & 1))) & 15));
            } else if (kind == Dxt::Five) {
                uint32_t a0 = block[0], a1 = block[1];
                uint8_t table[8];
                table[0] = uint8_t(a0);
                table[1] = uint8_t(a1);
                // The order of the end values picks the table: six blends between them, or four
                // blends plus fixed 0 and 255. With 255 and 0, entry 2 is 6 * 255 / 7 = 218.
                if (a0 > a1) {
                    for (uint32_t k = 1; k <= 6; ++k)
                        table[k + 1] = uint8_t(((7 - k) * a0 + k * a1) / 7);
                } else {
                    for (uint32_t k = 1; k <= 4; ++k)
                        table[k + 1] = uint8_t(((5 - k) * a0 + k * a1) / 5);
                    table[6] = 0;
                    table[7] = 255;
                }
                uint64_t bits = 0;
                for (int k = 0; k < 6; ++k)
                    bits |= uint64_t(block[2 + k]) << (8 * k);
                for (int p = 0; p < 16; ++p)
                    alpha[p] = table[(bits >> (3 * p)) & 7];
            }
            for (int p = 0; p < 16; ++p) {
                Colour c = colours[(indices >> (2 * p)) & 3];
                // The eight-byte kind keeps the alpha of its colour entry, which is how
                // transparent black survives; its alpha array is never filled and must not be
                // read.
                if (kind != Dxt::One)
                    c.A = alpha[p];
                uint8_t* pixel = out + ((int64_t(by) * 4 + p / 4) * width + int64_t(bx) * 4 + p % 4) * 4;
                pixel[0] = c.B;
                pixel[1] = c.G;
                pixel[2] = c.R;
                pixel[3] = c.A;
            }
        }
    }
}

uint8_t clampByte(int32_t v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void warnRescaling()
{
    tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::NotImplemented, TSN_MODULE, __LINE__,
           "Automatic rescaling not supported");
}

} // namespace

bool tsnPixelLayoutHasAlpha(const pixel_layout* layout)
{
    return layout && layout->BitsForComponent[3] != 0;
}

// Strides are in bytes and separate from the pixel size, so rows may carry padding. Components are
// aligned at their top bits without scaling or bit replication.
void tsnConvertPixels(int32_t width, int32_t height, const pixel_layout* sourceLayout, int32_t sourceStride,
                      const void* source, const pixel_layout* destinationLayout, int32_t destinationStride,
                      void* destination)
{
    if (!layoutUsable(sourceLayout) || !layoutUsable(destinationLayout) || !source || !destination) {
        TSN_PARAMETER_FAILED(Texture);
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    int64_t shift[4];
    uint32_t mask[4];
    for (int k = 0; k < 4; ++k) {
        int64_t destinationTop = int64_t(destinationLayout->ShiftForComponent[k]) + destinationLayout->BitsForComponent[k];
        int64_t sourceTop = int64_t(sourceLayout->ShiftForComponent[k]) + sourceLayout->BitsForComponent[k];
        shift[k] = destinationTop - sourceTop;
        mask[k] = 0;
        if (destinationLayout->BitsForComponent[k] > 0) {
            // Keeps just the destination bits that the source can supply. Five source bits at
            // shift 11 going to eight at shift 16 move left by 8 under a mask of bits 19 to 23, so
            // 31 becomes 248. A component missing from the source gets an empty mask and is
            // written as 0, alpha included.
            int64_t low = destinationTop - sourceLayout->BitsForComponent[k];
            if (low < destinationLayout->ShiftForComponent[k])
                low = destinationLayout->ShiftForComponent[k];
            mask[k] = bitRange(low, destinationTop);
        }
    }
    const int32_t sourceBytes = sourceLayout->BytesPerPixel, destinationBytes = destinationLayout->BytesPerPixel;
    auto* sourceRow = static_cast<const uint8_t*>(source);
    auto* destinationRow = static_cast<uint8_t*>(destination);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = sourceRow;
        uint8_t* to = destinationRow;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t value = 0;
            // Assembling the value byte by byte, lowest first, makes the result independent of the
            // host's byte order and alignment.
            for (int32_t b = 0; b < sourceBytes; ++b)
                value |= uint32_t(from[b]) << (8 * b);
            from += sourceBytes;
            uint32_t out = 0;
            for (int k = 0; k < 4; ++k)
                out += shifted(value, shift[k]) & mask[k];
            for (int32_t b = 0; b < destinationBytes; ++b)
                to[b] = uint8_t(out >> (8 * b));
            to += destinationBytes;
        }
        sourceRow += sourceStride;
        destinationRow += destinationStride;
    }
}

void tsnDecodeDXT1(void* destination, const void* blocks, int32_t width, int32_t height)
{
    decodeBlocks(Dxt::One, destination, blocks, width, height);
}

void tsnDecodeDXT3(void* destination, const void* blocks, int32_t width, int32_t height)
{
    decodeBlocks(Dxt::Three, destination, blocks, width, height);
}

void tsnDecodeDXT5(void* destination, const void* blocks, int32_t width, int32_t height)
{
    decodeBlocks(Dxt::Five, destination, blocks, width, height);
}

bool tsnCopyTextureImage(const texture* t, int32_t image, int32_t level, const pixel_layout* layout, int32_t width,
                         int32_t height, int32_t stride, void* destination)
{
    if (!t || !layout || !destination || image < 0 || image >= t->ImageCount || !t->Images) {
        TSN_PARAMETER_FAILED(Texture);
        return false;
    }
    const texture_image& img = t->Images[image];
    if (level < 0 || level >= img.MIPLevelCount || !img.MIPLevels) {
        TSN_PARAMETER_FAILED(Texture);
        return false;
    }
    if (layout->BytesPerPixel < 1 || layout->BytesPerPixel > 4) {
        TSN_PARAMETER_FAILED(Texture);  // the pixel conversion handles up to 4 bytes a pixel
        return false;
    }
    const texture_mip_level& mip = img.MIPLevels[level];
    // Each level halves the size, down to a minimum of 1. The cap at 31 keeps the shift defined
    // for larger level numbers.
    const int32_t shiftBy = level > 31 ? 31 : level;
    const int64_t w = (t->Width >> shiftBy) > 1 ? (t->Width >> shiftBy) : 1;
    const int64_t h = (t->Height >> shiftBy) > 1 ? (t->Height >> shiftBy) : 1;
    // A level without pixel data counts as zero bytes, so the size checks below see nothing
    // stored.
    const int64_t stored = mip.PixelBytes ? mip.PixelByteCount : 0;
    const bool sizeMatches = w == width && h == height;
    switch (t->Encoding) {
    case tsnTextureRaw: {
        if (!sizeMatches) {
            warnRescaling();
            return false;
        }
        const int64_t bpp = t->Layout.BytesPerPixel;
        // The last row needs just its pixels, not a full stride: 4 rows of 10 four-byte pixels at
        // stride 64 need 3 * 64 + 40 = 232 bytes.
        if (bpp < 0 || bpp > 4 || mip.Stride < 0 || (h - 1) * mip.Stride + w * bpp > stored) {
            tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Texture, TSN_MODULE, __LINE__,
                   "Texture level of %dx%d does not fit its %d stored bytes", int32_t(w), int32_t(h), int32_t(stored));
            return false;
        }
        tsnConvertPixels(int32_t(w), int32_t(h), &t->Layout, mip.Stride, mip.PixelBytes, layout, stride, destination);
        return true;
    }
    case tsnTextureS3TC:
    case tsnTextureLumaChroma: {
        // Formats 0 and 1 share the eight-byte decoder. Luma-chroma data is always read as format
        // 3, because its brightness travels in the separately coded alpha.
        int32_t format = t->Encoding == tsnTextureLumaChroma ? 3 : t->SubFormat;
        if (format < 0 || format > 3) {
            tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Texture, TSN_MODULE, __LINE__,
                   "Unrecognized S3 texture format (%d)", t->SubFormat);
            return false;
        }
        if (!sizeMatches) {
            warnRescaling();
            return false;
        }
        const int64_t blockBytes = format <= 1 ? 8 : 16;
        if ((w / 4) * (h / 4) * blockBytes > stored) {
            tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Texture, TSN_MODULE, __LINE__,
                   "Texture level of %dx%d does not fit its %d stored bytes", int32_t(w), int32_t(h), int32_t(stored));
            return false;
        }
        auto* scratch = static_cast<uint8_t*>(TSN_ALLOCATE(4, uint64_t(w * h * 4), TesselAllocationTemporary));
        if (!scratch)
            return false;
        // Pixels outside whole blocks stay 0.
        std::memset(scratch, 0, size_t(w * h * 4));
        if (format <= 1)
            tsnDecodeDXT1(scratch, mip.PixelBytes, int32_t(w), int32_t(h));
        else if (format == 2)
            tsnDecodeDXT3(scratch, mip.PixelBytes, int32_t(w), int32_t(h));
        else
            tsnDecodeDXT5(scratch, mip.PixelBytes, int32_t(w), int32_t(h));
        const pixel_layout* scratchLayout = &tsnPixelBGRA8;
        if (t->Encoding == tsnTextureLumaChroma) {
            for (int64_t i = 0; i < w * h; ++i) {
                uint8_t* p = scratch + 4 * i;
                // All three inputs are read before p is overwritten. Brightness 100 with p[1] =
                // 127 and p[2] = 147 gives 120, 100, 80, stored red first, which is why the
                // scratch layout changes afterwards.
                int32_t y = p[3], cg = int32_t(p[1]) - 127, co = int32_t(p[2]) - 127;
                p[0] = clampByte(y + co - cg);
                p[1] = clampByte(y + cg);
                p[2] = clampByte(y - co - cg);
                p[3] = 255;
            }
            scratchLayout = &tsnPixelRGBA8;
        }
        tsnConvertPixels(int32_t(w), int32_t(h), scratchLayout, int32_t(4 * w), scratch, layout, stride, destination);
        TSN_DEALLOCATE(scratch);
        return true;
    }
    case tsnTextureWavelet: {
        if (!sizeMatches) {
            warnRescaling();
            return false;
        }
        // Bit 0 tells the decoder that the stored layout has alpha; the other bits come from
        // SubFormat.
        uint32_t flags = uint32_t(t->SubFormat) | (tsnPixelLayoutHasAlpha(&t->Layout) ? 1u : 0u);
        return tsnDecodeWaveletTexture(int32_t(w), int32_t(h), flags, int32_t(stored), mip.PixelBytes, layout, stride,
                                       destination);
    }
    default:
        return false;
    }
}
