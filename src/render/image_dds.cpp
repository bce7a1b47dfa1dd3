// DDS reader: RGBA8, BGRA8, RGB8 (either channel order) and DXT1/3/5, with any mip chain.
#include "core/dbg.h"
#include "core/fs.h"
#include "render/image.h"
#include "render/image_format.h"

#include <GL/glew.h>

#include <cstdlib>
#include <vector>

namespace {

// Sides beyond this can't be GL sizes anywhere and would overflow the level arithmetic.
constexpr uint32_t kMaxSide = 65536;

Image* refuse(const char* name, const char* why)
{
    dbgPrintf("[ReadDDSFile] %s: %s", name ? name : "", why);
    return nullptr;
}

struct DdsFormat {
    int32_t internalFormat;
    uint32_t pixelFormat; // compressed format, or GL_RGBA / GL_BGRA / GL_RGB / GL_BGR
    int pixelBytes;       // 0 for compressed formats
};

// pf must have 32 readable bytes, which the caller's length check provides. out is written only
// when the result is true. A four-cc takes precedence over the masks, and an unknown one is
// refused without trying them.
bool pickFormat(const uint8_t* pf, DdsFormat* out)
{
    uint32_t flags = imgLe32(pf + dds::kPfFlags);
    if (flags & dds::kPfFourCCFlag) {
        uint32_t code = imgLe32(pf + dds::kPfFourCC);
        if (code == dds::kDXT1) {
            // Both kinds share the same 8-byte blocks; the alpha flag decides whether code 3 in a
            // three-colour block reads as transparent or opaque black.
            uint32_t f = (flags & dds::kPfAlphaPixels) ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                                       : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
            *out = {int32_t(f), f, 0};
            return true;
        }
        if (code == dds::kDXT3) {
            *out = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0};
            return true;
        }
        if (code == dds::kDXT5) {
            *out = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0};
            return true;
        }
        return false;
    }
    if (!(flags & dds::kPfRgb))
        return false;
    uint32_t bits = imgLe32(pf + dds::kPfBitCount);
    uint32_t r = imgLe32(pf + dds::kPfRed), g = imgLe32(pf + dds::kPfGreen), b = imgLe32(pf + dds::kPfBlue);
    uint32_t a = (flags & dds::kPfAlphaPixels) ? imgLe32(pf + dds::kPfAlpha) : 0;
    // Masks apply to a little-endian value, so red 0xFF is the first byte in the file (RGB order)
    // and red 0xFF0000 the third (BGR order). Green is the second byte in both and is checked
    // once.
    if (g != 0xFF00)
        return false;
    if (bits == 32) {
        // Without a full alpha mask the fourth byte is still in each pixel, so the pixel format
        // stays four bytes wide; the GL_RGB8 internal format makes GL drop it.
        bool alpha = a == 0xFF000000u;
        if (r == 0xFF && b == 0xFF0000) {
            *out = {alpha ? GL_RGBA8 : GL_RGB8, GL_RGBA, 4};
            return true;
        }
        if (r == 0xFF0000 && b == 0xFF) {
            *out = {alpha ? GL_RGBA8 : GL_RGB8, GL_BGRA, 4};
            return true;
        }
        return false;
    }
    if (bits == 24 && a == 0) {
        if (r == 0xFF && b == 0xFF0000) {
            *out = {GL_RGB8, GL_RGB, 3};
            return true;
        }
        if (r == 0xFF0000 && b == 0xFF) {
            *out = {GL_RGB8, GL_BGR, 3};
            return true;
        }
    }
    return false;
}

} // namespace

Image* ReadDDSMemory(const uint8_t* data, size_t size, const char* name)
{
    // This covers the magic and the whole header, 128 bytes, so the field reads below need no
    // checks of their own, and size - kDataOffset can't wrap.
    if (!data || size < dds::kDataOffset)
        return refuse(name, "file shorter than its header");
    if (imgLe32(data) != dds::kMagic)
        return refuse(name, "not a DDS file");
    const uint8_t* h = data + dds::kHeaderOffset;
    if (imgLe32(h) != dds::kHeaderSize || imgLe32(h + dds::kPixelFormat + dds::kPfSize) != dds::kPixelFormatSize)
        return refuse(name, "bad header size");
    uint32_t width = imgLe32(h + dds::kWidth), height = imgLe32(h + dds::kHeight);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return refuse(name, "bad image size");
    if (imgLe32(h + dds::kCaps2) & (dds::kCaps2Cube | dds::kCaps2Volume))
        return refuse(name, "cube and volume files are not supported");
    DdsFormat format;
    if (!pickFormat(h + dds::kPixelFormat, &format))
        return refuse(name, "unsupported pixel format");

    // Levels in a full chain: floor(log2(larger side)) + 1.
    uint32_t larger = width > height ? width : height;
    // For 256 the shift first gives 0 at 9, which counts the levels 256 down to 1.
    uint32_t fullChain = 1;
    while ((larger >> fullChain) != 0)
        ++fullChain;
    uint32_t levels = 1;
    // Without the flag the count is ignored; a stated 0 or 1 means level 0 alone. The limit keeps
    // offsets at 17 entries at most, for a side of 65536.
    if (imgLe32(h + dds::kFlags) & dds::kFlagMipCount) {
        uint32_t stated = imgLe32(h + dds::kMipCount);
        if (stated > fullChain)
            return refuse(name, "more mip levels than the image has sizes");
        if (stated > 1)
            levels = stated;
    }

    // Every level's bytes must be in the file before anything is copied.
    std::vector<size_t> offsets(levels);
    size_t total = 0;
    // An 8 x 8 DXT1 chain of four levels takes 32, 8, 8 and 8 bytes, as small levels still fill a
    // whole block: offsets 0, 32, 40, 48 and total 56.
    for (uint32_t k = 0; k < levels; ++k) {
        uint32_t w = width >> k ? width >> k : 1, hh = height >> k ? height >> k : 1;
        size_t bytes = format.pixelBytes
                           ? size_t(w) * size_t(hh) * size_t(format.pixelBytes)
                           : Image::levelSize(int(w), int(hh), format.pixelFormat, GL_UNSIGNED_BYTE, 1);
        offsets[k] = total;
        total += bytes;
        if (total > size - dds::kDataOffset)
            return refuse(name, k == 0 ? "file too short for its image" : "file too short for its mip levels");
    }

    // Copies just the levels; bytes after them are left out, so levelBytes of the last level is
    // exact.
    std::vector<uint8_t> pixels(data + dds::kDataOffset, data + dds::kDataOffset + total);
    std::vector<uint32_t> mipmapOffsets;
    if (levels > 1) {
        // Level 0 needs no entry, so level k goes to k - 1. The zeros left over are what
        // levelCount stops at when the file has fewer levels than a full chain.
        mipmapOffsets.assign(fullChain - 1, 0);
        for (uint32_t k = 1; k < levels; ++k)
            mipmapOffsets[k - 1] = uint32_t(offsets[k]);
    }
    Image* image = new Image;
    image->setImage(int(width), int(height), 1, format.internalFormat, format.pixelFormat, GL_UNSIGNED_BYTE,
                    std::move(pixels), 1, std::move(mipmapOffsets));
    image->setSourcePixelFormat(format.pixelFormat);
    return image;
}

Image* ReadDDSFile(const char* fileName)
{
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    if (!fileName || !fsLoadFile(fileName, &buf, &size)) {
        dbgPrintf("[ReadDDSFile] cannot open %s", fileName ? fileName : "");
        return nullptr;
    }
    Image* image = ReadDDSMemory(buf, size, fileName);
    // The pixels were copied, so the file buffer goes on success and failure alike.
    free(buf);
    if (image)
        image->setFileName(fileName);
    return image;
}
