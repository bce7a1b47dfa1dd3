// The image readers (DDS, TGA, BMP with an alpha companion) and the BMP block checks over
// arbitrary bytes. Inputs sit in exact-size buffers so any read past them is caught; what a
// reader accepts must hold together (levels inside the data) and survive both flips, and a
// block the checks pass is walked the way the surface loaders walk it.
// fuzz-libs: vy7_render
#include "core/dbg.h"
#include "render/image.h"
#include "render/image_format.h"
#include "render/ldbmp.h"
#include "render/ogl_load.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void exercise(Image* raw)
{
    RefPtr<Image> img(raw);
    if (!img)
        return;
    fuzzCheck(img->hasData() && img->width() > 0 && img->height() > 0);
    int levels = img->levelCount();
    fuzzCheck(levels == 1 || img->mipmapOffsets().size() + 1 >= size_t(levels));
    for (int k = 0; k < levels; ++k) {
        size_t need = Image::levelSize(img->levelWidth(k), img->levelHeight(k), img->pixelFormat(), img->dataType(),
                                       img->packing());
        fuzzCheck(img->levelOffset(k) + img->levelBytes(k) <= img->totalBytes());
        fuzzCheck(img->levelBytes(k) >= need);
    }
    img->flipVertical();
    img->flipHorizontal();
}

void walkBlock(const uint8_t* block, size_t size)
{
    BmpInfo in;
    int rc = bmpCheckBlock(block, size, &in);
    fuzzCheck(rc == ldbmpCheckBlock(block, uint32_t(size)) || size > UINT32_MAX);
    if (rc != BMP_OK)
        return;
    fuzzCheck(in.pixels >= block && in.pixels + in.imageSize <= block + size);
    fuzzCheck(uint64_t(in.rowStride) * uint64_t(in.height) <= in.imageSize);
    // Keep the surface small: only a corner of a large image is written.
    int w = in.width < 64 ? in.width : 64, h = in.height < 64 ? in.height : 64;
    std::vector<uint8_t> memory(size_t(w) * size_t(h) * 4);
    OglSurface s{uint32_t(h), uint32_t(w), uint32_t(w) * 4, memory.data(), 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    if (in.bitCount == 8) {
        uint8_t* bgr = oglExpandPalettedBMP(int(in.rowStride), in.height, in.palette, int(in.paletteCount), in.pixels);
        if (bgr) {
            oglBlitBGRToSurface(bgr, int(in.rowStride) * 3, in.width, in.height, &s, 0xFF00FF);
            free(bgr);
        }
        oglBlitAlphaToSurface(in.pixels, int(in.rowStride), in.width, in.height, &s);
    } else {
        oglBlitBGRToSurface(in.pixels, int(in.rowStride), in.width, in.height, &s, 0xFF00FF);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (dbgSetCategories(0xFFFFFFFFu, false), true);
    (void)quiet;
    std::vector<uint8_t> copy(data, data + size);
    const uint8_t* p = copy.empty() ? nullptr : copy.data();
    exercise(ReadDDSMemory(p, size, "fuzz.dds"));
    exercise(ReadTGAMemory(p, size, "fuzz.tga"));
    uint32_t key = size ? 0xFF000000u * (p[size - 1] & 1) + 0xFF00FF : 0xFFFFFFFFu;
    exercise(ReadBMPMemory(p, size, key, p, size, "fuzz.bmp"));
    if (size >= bmp::kFileHeaderSize) {
        std::vector<uint8_t> block(copy.begin() + long(bmp::kFileHeaderSize), copy.end());
        walkBlock(block.empty() ? nullptr : block.data(), block.size());
    }
    walkBlock(p, size);
    return 0;
}
