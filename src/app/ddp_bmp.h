#pragma once
// Screenshot file: an uncompressed 24-bit BMP, rows bottom-up, each pixel blue, green, red,
// each row padded with zero bytes to a multiple of 4. All integers little-endian.
//
//   0  "BM"          2  file size       6  0 (two reserved words)   10 pixel offset (54)
//   14 header size (40)   18 width   22 height (positive: bottom-up)   26 planes (1)
//   28 bits (24)   30 compression (0)   34 image size   38..53 0 (resolutions, colours)
//   54 pixel rows
#include <cstddef>
#include <cstdint>

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
constexpr size_t kBmpPixelOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
static_assert(kBmpPixelOffset == 54);

// Bytes of one stored row of a 24-bit image.
constexpr size_t bmpStride(uint32_t width) { return (size_t(width) * 3 + 3) & ~size_t(3); }
static_assert(bmpStride(1) == 4 && bmpStride(4) == 12 && bmpStride(1023) == 3072);

// Writes the 54 header bytes for a width x height image into out.
inline void bmpWriteHeader(uint8_t* out, uint32_t width, uint32_t height)
{
    uint32_t image = uint32_t(bmpStride(width) * height);
    auto put16 = [out](size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = uint8_t(v >> (8 * i));
    };
    for (size_t i = 0; i < kBmpPixelOffset; ++i)
        out[i] = 0;
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(kBmpPixelOffset) + image);
    put32(10, uint32_t(kBmpPixelOffset));
    put32(14, uint32_t(kBmpInfoHeaderSize));
    put32(18, width);
    put32(22, height);
    put16(26, 1);
    put16(28, 24);
    put32(34, image);
}
