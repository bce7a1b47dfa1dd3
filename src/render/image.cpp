// Counted images: sizes of formats and levels, and flips that keep every mip level.
#include "render/image.h"

#include "render/image_format.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace {

// Shared by all images, so no two pixel blocks get the same number. It starts at 1 because an
// image that was never filled has serial 0.
uint64_t g_nextSerial = 1;

int blockBytes(uint32_t format)
{
    switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        return 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        return 16;
    default:
        return 0;
    }
}

// ---- S3TC block rewriting: a block's 16 texel codes are read out, moved and written back.

struct BlockCodes {
    uint8_t colour[16];
    uint8_t alpha[16]; // DXT3: 4-bit values; DXT5: 3-bit codes
};

// Texel i sits at row i / 4, column i % 4, with the lowest bits first. DXT3 and DXT5 put 8 alpha
// bytes before the colour half; DXT1 has the colour half alone.
void readCodes(const uint8_t* b, uint32_t format, BlockCodes& c)
{
    const uint8_t* colour = b;
    if (format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) {
        for (int i = 0; i < 16; ++i)
            c.alpha[i] = uint8_t((b[i / 2] >> (4 * (i & 1))) & 15);
        colour = b + 8;
    } else if (format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) {
        // The 16 three-bit codes fill the 48 bits after the two alpha endpoints. They cross byte
        // borders (texel 2 takes bits 6 to 8, from b[2] and b[3]), so all six bytes are joined
        // before any code is cut out.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= uint64_t(b[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i)
            c.alpha[i] = uint8_t((bits >> (3 * i)) & 7);
        colour = b + 8;
    }
    // The first four bytes of the colour half are its two endpoint colours; the codes follow, two
    // bits each. Texel 5 is at bits 10 and 11.
    uint32_t bits = imgLe32(colour + 4);
    for (int i = 0; i < 16; ++i)
        c.colour[i] = uint8_t((bits >> (2 * i)) & 3);
}

// Inverse of readCodes. The endpoints stay untouched: codes only select between them, so moving
// codes loses nothing, and in DXT1 and DXT5 the order of the endpoints also picks how the codes
// are decoded.
void writeCodes(uint8_t* b, uint32_t format, const BlockCodes& c)
{
    uint8_t* colour = b;
    if (format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) {
        for (int i = 0; i < 8; ++i)
            b[i] = uint8_t(c.alpha[2 * i] | (c.alpha[2 * i + 1] << 4));
        colour = b + 8;
    } else if (format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) {
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= uint64_t(c.alpha[i]) << (3 * i);
        for (int i = 0; i < 6; ++i)
            b[2 + i] = uint8_t(bits >> (8 * i));
        colour = b + 8;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint32_t(c.colour[i]) << (2 * i);
    for (int i = 0; i < 4; ++i)
        colour[4 + i] = uint8_t(bits >> (8 * i));
}

// Mirrors the first `used` rows (vertical) or columns (horizontal) inside one block.
void mirrorBlock(uint8_t* b, uint32_t format, int used, bool vertical)
{
    BlockCodes in, out;
    readCodes(b, format, in);
    out = in;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) {
            // With used = 2 and vertical, rows 0 and 1 trade places while rows 2 and 3, padding
            // outside the level, keep their codes. With used = 4, row 0 takes from row 3.
            int sr = r, sc = col;
            if (vertical && r < used)
                sr = used - 1 - r;
            if (!vertical && col < used)
                sc = used - 1 - col;
            out.colour[r * 4 + col] = in.colour[sr * 4 + sc];
            out.alpha[r * 4 + col] = in.alpha[sr * 4 + sc];
        }
    writeCodes(b, format, out);
}

// Flips one compressed level in place; false when its blocks can't move whole.
bool flipCompressedLevel(uint8_t* p, int w, int h, uint32_t format, bool vertical)
{
    int side = vertical ? h : w;
    // Only the mirrored side counts. A height of 6 has two real rows in its second block, so a
    // flipped block would need texels from two blocks with different endpoints. Sides up to 4 lie
    // in one block and are mirrored within it.
    if (side > 4 && side % 4 != 0)
        return false;
    int bb = blockBytes(format);
    int bx = std::max(1, (w + 3) / 4), by = std::max(1, (h + 3) / 4);
    int used = std::min(side, 4);
    std::vector<uint8_t> tmp(static_cast<size_t>(bb));
    if (vertical) {
        size_t row = size_t(bx) * size_t(bb);
        std::vector<uint8_t> line(row);
        for (int y = 0; y < by / 2; ++y) {
            uint8_t* a = p + size_t(y) * row;
            uint8_t* b = p + size_t(by - 1 - y) * row;
            memcpy(line.data(), a, row);
            memcpy(a, b, row);
            memcpy(b, line.data(), row);
        }
    } else {
        for (int y = 0; y < by; ++y) {
            uint8_t* row = p + size_t(y) * size_t(bx) * size_t(bb);
            for (int x = 0; x < bx / 2; ++x) {
                uint8_t* a = row + size_t(x) * size_t(bb);
                uint8_t* b = row + size_t(bx - 1 - x) * size_t(bb);
                memcpy(tmp.data(), a, size_t(bb));
                memcpy(a, b, size_t(bb));
                memcpy(b, tmp.data(), size_t(bb));
            }
        }
    }
    // Moving blocks is half the flip; the texels inside each must turn too. At height 8, texel row
    // 0 goes to row 4 by the block swap and to row 7 by the mirroring.
    for (size_t i = 0; i < size_t(bx) * size_t(by); ++i)
        mirrorBlock(p + i * size_t(bb), format, used, vertical);
    return true;
}

// Slices keep their order; each is flipped on its own. rowBytes includes row padding, while
// pixelBytes matters only for the horizontal case.
void flipPlainLevel(uint8_t* p, int w, int h, int depth, size_t rowBytes, int pixelBytes, bool vertical)
{
    std::vector<uint8_t> line(rowBytes);
    for (int z = 0; z < depth; ++z) {
        uint8_t* slice = p + size_t(z) * rowBytes * size_t(h);
        if (vertical) {
            for (int y = 0; y < h / 2; ++y) {
                uint8_t* a = slice + size_t(y) * rowBytes;
                uint8_t* b = slice + size_t(h - 1 - y) * rowBytes;
                memcpy(line.data(), a, rowBytes);
                memcpy(a, b, rowBytes);
                memcpy(b, line.data(), rowBytes);
            }
        } else {
            for (int y = 0; y < h; ++y) {
                uint8_t* row = slice + size_t(y) * rowBytes;
                // Whole pixels are swapped, so the channel order holds and padding stays at the
                // row's end. At width 5, pixels 0 and 4 swap, then 1 and 3; pixel 2 stays.
                for (int x = 0; x < w / 2; ++x)
                    std::swap_ranges(row + size_t(x) * size_t(pixelBytes), row + size_t(x + 1) * size_t(pixelBytes),
                                     row + size_t(w - 1 - x) * size_t(pixelBytes));
            }
        }
    }
}

} // namespace

Image::Image() = default;
Image::~Image() = default;

void Image::setImage(int width, int height, int depth, int32_t internalFormat, uint32_t pixelFormat, uint32_t dataType,
                     std::vector<uint8_t> data, unsigned packing, std::vector<uint32_t> mipmapOffsets)
{
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_internalFormat = internalFormat;
    m_pixelFormat = pixelFormat;
    m_dataType = dataType;
    m_data = std::move(data);
    m_packing = packing ? packing : 1;
    m_mipmapOffsets = std::move(mipmapOffsets);
    dirty();
}

// Sizes and format stay, so byteSize still gives level 0's computed size afterwards; hasData or
// totalBytes shows the loss. Clearing the vector alone would keep its capacity, hence
// shrink_to_fit.
void Image::clear()
{
    m_data.clear();
    m_data.shrink_to_fit();
    m_mipmapOffsets.clear();
    dirty();
}

void Image::dirty() { m_serial = g_nextSerial++; }

int Image::levelCount() const
{
    int n = 1;
    for (uint32_t offset : m_mipmapOffsets) {
        // Ends at the first zero entry. A 256 x 256 image with three levels has eight entries, two
        // of them nonzero, giving 3. No offsets gives 1, even without pixels.
        if (!offset)
            break;
        ++n;
    }
    return n;
}

int Image::levelWidth(int level) const { return std::max(1, m_width >> level); }
int Image::levelHeight(int level) const { return std::max(1, m_height >> level); }

size_t Image::levelOffset(int level) const
{
    if (level <= 0)
        return 0;
    // Level k starts at entry k - 1. The zero entries past the last level would give 0 here, so
    // levelBytes checks the level against levelCount first.
    return size_t(level) <= m_mipmapOffsets.size() ? m_mipmapOffsets[size_t(level) - 1] : m_data.size();
}

size_t Image::levelBytes(int level) const
{
    int count = levelCount();
    if (level < 0 || level >= count)
        return 0;
    size_t start = levelOffset(level);
    // The last level runs to the end of the data. Offsets out of order give 0 bytes rather than a
    // wrapped size_t.
    size_t end = level + 1 < count ? levelOffset(level + 1) : m_data.size();
    return end > start ? end - start : 0;
}

size_t Image::byteSize() const
{
    if (isCompressed())
        return levelSize(m_width, m_height, m_pixelFormat, m_dataType, m_packing) * size_t(std::max(m_depth, 1));
    return rowBytes(m_width, m_pixelFormat, m_dataType, m_packing) * size_t(m_height) * size_t(std::max(m_depth, 1));
}

bool Image::flipVertical()
{
    if (m_data.empty())
        return false;
    // A later level can fail after earlier ones have been turned: a 24 x 24 DXT1 chain flips at 24
    // and 12 but stops at 6. Clearing keeps a half-flipped chain from being used.
    for (int level = 0; level < levelCount(); ++level) {
        int w = levelWidth(level), h = levelHeight(level);
        uint8_t* p = m_data.data() + levelOffset(level);
        if (isCompressed()) {
            if (levelBytes(level) < levelSize(w, h, m_pixelFormat, m_dataType, m_packing) ||
                !flipCompressedLevel(p, w, h, m_pixelFormat, true)) {
                clear();
                return false;
            }
        } else {
            size_t row = rowBytes(w, m_pixelFormat, m_dataType, m_packing);
            int depth = std::max(m_depth, 1);
            if (levelBytes(level) < row * size_t(h) * size_t(depth)) {
                clear();
                return false;
            }
            flipPlainLevel(p, w, h, depth, row, pixelBytes(m_pixelFormat, m_dataType), true);
        }
    }
    dirty();
    return true;
}

bool Image::flipHorizontal()
{
    if (m_data.empty())
        return false;
    for (int level = 0; level < levelCount(); ++level) {
        int w = levelWidth(level), h = levelHeight(level);
        uint8_t* p = m_data.data() + levelOffset(level);
        if (isCompressed()) {
            if (levelBytes(level) < levelSize(w, h, m_pixelFormat, m_dataType, m_packing) ||
                !flipCompressedLevel(p, w, h, m_pixelFormat, false)) {
                clear();
                return false;
            }
        } else {
            size_t row = rowBytes(w, m_pixelFormat, m_dataType, m_packing);
            int depth = std::max(m_depth, 1);
            int px = pixelBytes(m_pixelFormat, m_dataType);
            if (px == 0 || levelBytes(level) < row * size_t(h) * size_t(depth)) {
                clear();
                return false;
            }
            flipPlainLevel(p, w, h, depth, row, px, false);
        }
    }
    dirty();
    return true;
}

bool Image::isCompressedFormat(uint32_t pixelFormat) { return blockBytes(pixelFormat) != 0; }

int Image::components(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case GL_RGBA:
    case GL_BGRA:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        return 4;
    case GL_RGB:
    case GL_BGR:
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        return 3;
    case GL_LUMINANCE_ALPHA:
    case GL_RG:
        return 2;
    case GL_LUMINANCE:
    case GL_ALPHA:
    case GL_RED:
    case GL_INTENSITY:
    case GL_DEPTH_COMPONENT:
        return 1;
    default:
        return 0;
    }
}

// The size is per component, so types that pack a whole pixel in one value, such as
// GL_UNSIGNED_SHORT_5_6_5, fall to the default and give 0.
int Image::pixelBytes(uint32_t pixelFormat, uint32_t dataType)
{
    int size;
    switch (dataType) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        size = 1;
        break;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
        size = 2;
        break;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
        size = 4;
        break;
    default:
        return 0;
    }
    return components(pixelFormat) * size;
}

size_t Image::rowBytes(int width, uint32_t pixelFormat, uint32_t dataType, unsigned packing)
{
    if (width <= 0)
        return 0;
    if (int bb = blockBytes(pixelFormat))
        return size_t((width + 3) / 4) * size_t(bb);
    size_t bytes = size_t(width) * size_t(pixelBytes(pixelFormat, dataType));
    if (packing < 1)
        packing = 1;
    // Five RGB byte pixels are 15 bytes; with packing 4 that is (15 + 3) / 4 * 4 = 16.
    return (bytes + packing - 1) / packing * packing;
}

// Partial blocks count whole: 6 x 6 in DXT5 is 2 x 2 blocks, 64 bytes. Plain levels include the
// last row's padding.
size_t Image::levelSize(int width, int height, uint32_t pixelFormat, uint32_t dataType, unsigned packing)
{
    if (width <= 0 || height <= 0)
        return 0;
    if (isCompressedFormat(pixelFormat))
        return rowBytes(width, pixelFormat, dataType, packing) * size_t((height + 3) / 4);
    return rowBytes(width, pixelFormat, dataType, packing) * size_t(height);
}
