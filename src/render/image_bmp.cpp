// BMP block checks and the BMP image reader (8-bit paletted and 24-bit, colour key, alpha
// companion).
#include "core/dbg.h"
#include "core/fs.h"
#include "render/image.h"
#include "render/image_format.h"

#include <GL/glew.h>

#include <cstdlib>
#include <string>
#include <vector>

// Builds the result in a local and copies it to info twice: once the header is sound, and again at
// the end. After BMP_ERR_FORMAT, BMP_ERR_PALETTE or BMP_ERR_PIXELS the caller thus has the sizes
// and bit count, but null palette and pixels.
int bmpCheckBlock(const uint8_t* block, size_t size, BmpInfo* info)
{
    if (!block || !info || size < bmp::kInfoHeaderSize)
        return BMP_ERR_SHORT;
    BmpInfo in{};
    in.headerSize = imgLe32(block + bmp::kHeaderSizeField);
    in.width = int32_t(imgLe32(block + bmp::kWidth));
    in.height = int32_t(imgLe32(block + bmp::kHeight));
    in.planes = imgLe16(block + bmp::kPlanes);
    in.bitCount = imgLe16(block + bmp::kBitCount);
    // Signed sizes let a negative height, which marks rows stored top first, be refused here.
    // Keeping headerSize within size also stops the subtractions below from wrapping. Larger
    // headers pass; their extra fields are skipped.
    if (in.headerSize < bmp::kInfoHeaderSize || in.headerSize > size || in.width <= 0 || in.height <= 0 ||
        in.planes != 1)
        return BMP_ERR_HEADER;
    *info = in;
    if ((in.bitCount != 8 && in.bitCount != 24) || imgLe32(block + bmp::kCompression) != 0)
        return BMP_ERR_FORMAT;

    size_t paletteBytes = 0;
    if (in.bitCount == 8) {
        uint32_t used = imgLe32(block + bmp::kColoursUsed);
        if (used > 256)
            return BMP_ERR_PALETTE;
        in.paletteCount = used ? used : 256;
        paletteBytes = size_t(in.paletteCount) * 4;
        if (paletteBytes > size - in.headerSize)
            return BMP_ERR_PALETTE;
        in.palette = block + in.headerSize;
    }

    uint64_t minRow = uint64_t(in.width) * (in.bitCount / 8);
    uint64_t imageSize = imgLe32(block + bmp::kImageSize);
    if (imageSize == 0) {
        imageSize = (minRow + 3) / 4 * 4 * uint64_t(in.height);
        if (imageSize > UINT32_MAX)
            return BMP_ERR_PIXELS;
    }
    // The stride comes from the image size, so a few extra bytes at the end are tolerated: 50
    // bytes over 3 rows give 16, and 2 are left over. Stride times height never exceeds imageSize,
    // which keeps the last row inside the block.
    uint64_t stride = imageSize / uint64_t(in.height);
    size_t pixelOffset = in.headerSize + paletteBytes;
    if (stride < minRow || imageSize > size - pixelOffset)
        return BMP_ERR_PIXELS;
    in.imageSize = uint32_t(imageSize);
    in.rowStride = uint32_t(stride);
    in.pixels = block + pixelOffset;
    *info = in;
    return BMP_OK;
}

const char* bmpErrorText(int code)
{
    switch (code) {
    case BMP_OK:
        return "no error";
    case BMP_ERR_SHORT:
        return "file shorter than its header";
    case BMP_ERR_HEADER:
        return "bad header size, width, height or planes";
    case BMP_ERR_FORMAT:
        return "Invalid BMP image format";
    case BMP_ERR_PALETTE:
        return "bad palette";
    case BMP_ERR_PIXELS:
        return "image size doesn't fit the rows or the file";
    default:
        return "unknown error";
    }
}

namespace {

Image* refuse(const char* name, const char* why)
{
    dbgPrintf("[ReadBMPFile] %s: %s", name ? name : "", why);
    return nullptr;
}

// Blue, green, red of pixel (x, y); an index past a short palette reads black.
void pixelAt(const BmpInfo& in, int x, int y, uint8_t bgr[3])
{
    // y follows the stored order, so row 0 is the bottom row, as Image wants it. The caller keeps
    // x and y inside the sizes.
    const uint8_t* row = in.pixels + size_t(y) * in.rowStride;
    if (in.bitCount == 24) {
        const uint8_t* p = row + size_t(x) * 3;
        bgr[0] = p[0];
        bgr[1] = p[1];
        bgr[2] = p[2];
        return;
    }
    uint8_t index = row[x];
    if (index >= in.paletteCount) {
        bgr[0] = bgr[1] = bgr[2] = 0;
        return;
    }
    const uint8_t* e = in.palette + size_t(index) * 4;
    bgr[0] = e[0];
    bgr[1] = e[1];
    bgr[2] = e[2];
}

// Checks a whole file (with its 14-byte header).
int checkFile(const uint8_t* data, size_t size, BmpInfo* info)
{
    if (!data || size < bmp::kFileHeaderSize || imgLe16(data) != bmp::kMagic)
        return BMP_ERR_SHORT;
    return bmpCheckBlock(data + bmp::kFileHeaderSize, size - bmp::kFileHeaderSize, info);
}

} // namespace

Image* ReadBMPMemory(const uint8_t* data, size_t size, uint32_t colourKey, const uint8_t* alpha, size_t alphaSize,
                     const char* name)
{
    // checkFile tests this too but returns BMP_ERR_SHORT for it, which would log a different
    // reason.
    if (!data || size < bmp::kFileHeaderSize || imgLe16(data) != bmp::kMagic)
        return refuse(name, "not a BMP file");
    BmpInfo in;
    int rc = checkFile(data, size, &in);
    if (rc != BMP_OK)
        return refuse(name, bmpErrorText(rc));

    BmpInfo mask{};
    bool haveMask = false;
    // A bad companion costs only the alpha: it is logged and the image loads without it. The sizes
    // must match because both bitmaps are read at the same x and y; bit depths may differ.
    if (alpha) {
        rc = checkFile(alpha, alphaSize, &mask);
        if (rc != BMP_OK)
            dbgPrintf("[ReadBMPFile] %s: alpha bitmap ignored: %s", name ? name : "", bmpErrorText(rc));
        else if (mask.width != in.width || mask.height != in.height)
            dbgPrintf("[ReadBMPFile] %s: alpha bitmap ignored: its size differs", name ? name : "");
        else
            haveMask = true;
    }

    const bool keyed = colourKey != 0xFFFFFFFFu;
    const bool hasAlpha = haveMask || (keyed && (colourKey >> 24) != 0);
    // The key is compared with alpha in its top byte. Key 0xFFFF00FF gives the image alpha, and a
    // pixel of blue 255, green 0, red 255 builds the same value. Key 0x00FF00FF matches that pixel
    // when there is no companion, and it turns plain black.
    const uint32_t keyAlpha = hasAlpha ? 0xFF000000u : 0;
    const size_t px = hasAlpha ? 4 : 3;
    // The vector starts zeroed, and a keyed pixel relies on that since the loop skips it without
    // writing. out advances in the loop header, so the skip keeps the position.
    std::vector<uint8_t> pixels(size_t(in.width) * size_t(in.height) * px);
    uint8_t* out = pixels.data();
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x, out += px) {
            uint8_t c[3];
            pixelAt(in, x, y, c);
            uint32_t value = keyAlpha | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
            if (keyed && value == colourKey)
                continue; // all zero: transparent black
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            if (hasAlpha) {
                uint8_t a = 255;
                if (haveMask) {
                    uint8_t m[3];
                    pixelAt(mask, x, y, m);
                    // Alpha is the companion's red value, taken after the palette lookup for an
                    // 8-bit one.
                    a = m[2];
                }
                out[3] = a;
            }
        }

    Image* image = new Image;
    image->setImage(in.width, in.height, 1, hasAlpha ? GL_RGBA8 : GL_RGB8, hasAlpha ? GL_BGRA : GL_BGR,
                    GL_UNSIGNED_BYTE, std::move(pixels), 1);
    return image;
}

Image* ReadBMPFile(const char* fileName, uint32_t colourKey)
{
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    if (!fileName || !fsLoadFile(fileName, &buf, &size)) {
        dbgPrintf("[ReadBMPFile] cannot open %s", fileName ? fileName : "");
        return nullptr;
    }
    // "<base>_alpha.bmp" beside the file carries its alpha.
    std::string alphaName(fileName);
    // "hero.bmp" looks for "hero_alpha.bmp". A missing companion is no error and isn't logged.
    size_t dot = alphaName.rfind('.');
    alphaName = (dot == std::string::npos ? alphaName : alphaName.substr(0, dot)) + "_alpha.bmp";
    uint8_t* alpha = nullptr;
    uint32_t alphaSize = 0;
    if (fsExists(alphaName.c_str()) && !fsLoadFile(alphaName.c_str(), &alpha, &alphaSize))
        alpha = nullptr;
    Image* image = ReadBMPMemory(buf, size, colourKey, alpha, alphaSize, fileName);
    // The image holds its own copy of the pixels, so both buffers can go whether or not reading
    // worked; free accepts the null left when there was no companion.
    free(buf);
    free(alpha);
    if (image)
        image->setFileName(fileName);
    return image;
}
