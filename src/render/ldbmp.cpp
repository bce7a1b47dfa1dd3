// BMP surface loading into raw texture entries.
#include "render/ldbmp.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "app/pi.h"
#include "render/image_format.h"
#include "render/loadtexture.h"
#include "render/ogl_load.h"

#include <cstdlib>
#include <cstring>
#include <string>

int ldbmpReadBMPFile(const char* name, uint8_t** block, uint32_t* size)
{
    if (!block || !size)
        return 0;
    *block = nullptr;
    *size = 0;
    uint8_t* file = nullptr;
    uint32_t fileSize = 0;
    if (!name || !fsLoadFile(name, &file, &fileSize))
        return 0;
    // The size test must come first, as imgLe16 reads the first two bytes of the file.
    if (fileSize < bmp::kFileHeaderSize || imgLe16(file) != bmp::kMagic) {
        free(file);
        return 0;
    }
    uint32_t n = fileSize - uint32_t(bmp::kFileHeaderSize);
    // A file that ends right after its header still gets a one-byte allocation, so a null pointer
    // here means only that memory ran out; *size is then 0.
    uint8_t* out = static_cast<uint8_t*>(calloc(n ? n : 1, 1));
    if (!out) {
        free(file);
        return 0;
    }
    memcpy(out, file + bmp::kFileHeaderSize, n);
    free(file);
    BmpInfo info;
    // A block that fails the check is still handed out with result 1, just without the patch; the
    // callers run bmpCheckBlock themselves and report the reason. The length test comes first
    // because the image size field lies inside the info header.
    if (n >= bmp::kInfoHeaderSize && imgLe32(out + bmp::kImageSize) == 0 && bmpCheckBlock(out, n, &info) == BMP_OK) {
        uint32_t computed = info.imageSize;
        // Written byte by byte in little-endian order, whatever the host: 0x00012C00 is stored as
        // 00 2C 01 00.
        for (int i = 0; i < 4; ++i)
            out[bmp::kImageSize + size_t(i)] = uint8_t(computed >> (8 * i));
    }
    *block = out;
    *size = n;
    return 1;
}

int ldbmpCheckBlock(const uint8_t* block, uint32_t size)
{
    BmpInfo info;
    return bmpCheckBlock(block, size, &info);
}

// Checks the block, widens 8-bit rows to BGR, creates the raw texture and blits into its locked
// surface. The block stays the caller's. The expanded rows and the new table entry belong to this
// function until it succeeds, so each later exit has to give back both.
int ldbmpCreateTextureFromBMP(const uint8_t* block, uint32_t size, uint32_t keyAndAlpha, uint32_t flags)
{
    BmpInfo in;
    int rc = bmpCheckBlock(block, size, &in);
    if (rc == BMP_ERR_FORMAT) {
        dbgMessage(DBG_OLD, 2, "Invalid BMP image format");
        return -1;
    }
    if (rc != BMP_OK) {
        dbgMessage(DBG_OLD, 2, "[ldbmpCreateTextureFromBMP] bad BMP block: %s", bmpErrorText(rc));
        return -1;
    }
    int stride = int(in.rowStride);
    uint8_t* expanded = nullptr;
    const uint8_t* rows = in.pixels;
    if (in.bitCount == 8) {
        // The row stride stands in for the width, so padding bytes are expanded too.
        expanded = oglExpandPalettedBMP(stride, in.height, in.palette, int(in.paletteCount), in.pixels);
        if (!expanded)
            return -1;
        rows = expanded;
        // Each index became three bytes. A row 5 pixels wide with a stride of 8 is now 24 bytes
        // long, and the blit, which is given the real width, uses the first 15.
        stride *= 3;
    }
    // The argument is split here and at the blit: 0xFF00FF00 gives alpha 255 and the colour key
    // 0x00FF00.
    int index = piCreateRawTexture(-1, 0, in.width, in.height, 0, keyAndAlpha >> 24, flags | CRT_FLAG_KEEPCOPY);
    if (index < 0 || !piIsTextureValid(index, 0)) {
        free(expanded);
        // A failed creation must not keep a table entry.
        if (index >= 0)
            piFreeMipTextures(index);
        return -1;
    }
    PiSurface surface;
    if (!piLockTextureMemorySurface(index, 0, &surface)) {
        dbgMessage(DBG_OLD, 2, "Could not get a lock on the text surface");
        free(expanded);
        piFreeMipTextures(index);
        return -1;
    }
    int ok = oglBlitBGRToSurface(rows, stride, in.width, in.height, &surface, keyAndAlpha & 0xFFFFFF);
    piMarkTextureUsed(index, 0);
    free(expanded);
    if (!ok) {
        piFreeMipTextures(index);
        return -1;
    }
    return index;
}

int ldbmpLoadBMPFileToTexture(const char* name, uint32_t keyAndAlpha, uint32_t flags)
{
    if (!name)
        return -1;
    std::string file(name);
    size_t dot = file.rfind('.');
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? "." : file.substr(dot);
    // With the suffix "_xmas", "gfx/wall.bmp" becomes "gfx/wall_xmas.bmp" if that file exists. An
    // empty suffix rebuilds the same name.
    std::string suffix = getTextureThemeSuffix();
    if (fsExistsJoined(base.c_str(), suffix.c_str(), ext.c_str()))
        file = base + suffix + ext;
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (!ldbmpReadBMPFile(file.c_str(), &block, &size))
        return -1;
    int index = ldbmpCreateTextureFromBMP(block, size, keyAndAlpha, flags);
    // The index may be -1 here, so the record is tested before it is marked; the block is freed on
    // both outcomes.
    if (OglTexture* record = piGetTextureRecord(index))
        record->fileKind = OGL_FILE_BMP;
    free(block);
    return index;
}

// Only the alpha of an existing level is written, so the texture must have been created before;
// the values stay the caller's.
int ldbmpSetSurfaceAlpha(int texture, int level, const uint8_t* values, int width, int height, int stride)
{
    if (!values || !piIsTextureValid(texture, level))
        return 0;
    PiSurface surface;
    if (!piLockTextureMemorySurface(texture, level, &surface)) {
        dbgMessage(DBG_OLD, 2, "Could not get a lock on the text surface");
        return 0;
    }
    int ok = oglBlitAlphaToSurface(values, stride, width, height, &surface);
    piMarkTextureUsed(texture, level);
    return ok ? 1 : 0;
}

int ldbmpLoadBMPAlphaFileToSurface(const char* name, int texture, int level)
{
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (!ldbmpReadBMPFile(name, &block, &size))
        return 0;
    BmpInfo in;
    int rc = bmpCheckBlock(block, size, &in);
    // The bit count is looked at only after a successful check, since in is not relied on
    // otherwise.
    if (rc == BMP_ERR_FORMAT || (rc == BMP_OK && in.bitCount != 8)) {
        dbgMessage(DBG_OLD, 2, "[ldbmpLoadBMPAlphaFileToSurface] **ERROR** %s needs 8 bit count.", name);
        free(block);
        return 0;
    }
    if (rc != BMP_OK) {
        dbgMessage(DBG_OLD, 2, "[ldbmpLoadBMPAlphaFileToSurface] %s: %s", name, bmpErrorText(rc));
        free(block);
        return 0;
    }
    // Each index becomes the red of its palette colour (black past a short palette).
    uint8_t* pixels = block + (in.pixels - block);
    // The conversion overwrites the block in place, row padding included, which saves a second
    // buffer. Palette entries are four bytes in the order blue, green, red, reserved, so index 3
    // reads its red at byte 3 * 4 + 2 = 14.
    for (uint32_t i = 0; i < in.imageSize; ++i) {
        uint8_t index = pixels[i];
        pixels[i] = index < in.paletteCount ? in.palette[size_t(index) * 4 + 2] : 0;
    }
    // The rows still have their padding, so the stride of the bitmap is passed and not its width.
    int ok = ldbmpSetSurfaceAlpha(texture, level, pixels, in.width, in.height, int(in.rowStride));
    free(block);
    return ok;
}
