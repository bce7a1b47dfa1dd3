#pragma once
// Byte layouts of the image files the readers take. All fields little-endian; read them with
// imgLe16 / imgLe32 at the offsets below after checking the length, never by casting.
#include <cstddef>
#include <cstdint>

inline uint16_t imgLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t imgLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// ---------------------------------------------------------------- DDS
//
//   0  "DDS "                      magic
//   4  header (124 bytes):
//        +0 size (124)  +4 flags  +8 height  +12 width  +16 pitch or linear size  +20 depth
//        +24 mip-map count  +28 reserved[11]
//        +72 pixel format (32 bytes): +0 size (32) +4 flags +8 four-cc +12 RGB bit count
//                                     +16 red mask +20 green mask +24 blue mask +28 alpha mask
//        +104 caps  +108 caps2  +112 caps3  +116 caps4  +120 reserved
// 128  level 0, level 1, ... tightly packed (S3TC: 4 x 4 blocks, 8 bytes DXT1, 16 DXT3/DXT5)
namespace dds {
constexpr uint32_t kMagic = 0x20534444; // "DDS "
constexpr size_t kHeaderOffset = 4;
constexpr uint32_t kHeaderSize = 124;
constexpr size_t kDataOffset = kHeaderOffset + kHeaderSize;
constexpr size_t kFlags = 4, kHeight = 8, kWidth = 12, kDepth = 20, kMipCount = 24;
constexpr size_t kPixelFormat = 72;
constexpr uint32_t kPixelFormatSize = 32;
constexpr size_t kPfSize = 0, kPfFlags = 4, kPfFourCC = 8, kPfBitCount = 12, kPfRed = 16, kPfGreen = 20,
                 kPfBlue = 24, kPfAlpha = 28;
constexpr size_t kCaps2 = 108;
static_assert(kPixelFormat + kPixelFormatSize + 20 == kHeaderSize);

constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfFourCCFlag = 0x4, kPfRgb = 0x40;
constexpr uint32_t kCaps2Cube = 0x200, kCaps2Volume = 0x200000;
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}
constexpr uint32_t kDXT1 = fourCC('D', 'X', 'T', '1');
constexpr uint32_t kDXT3 = fourCC('D', 'X', 'T', '3');
constexpr uint32_t kDXT5 = fourCC('D', 'X', 'T', '5');
} // namespace dds

// ---------------------------------------------------------------- TGA
//
//   0 id length  1 colour-map type  2 image type  3 map first (u16)  5 map length (u16)
//   7 map entry bits  8 x origin (u16)  10 y origin (u16)  12 width (u16)  14 height (u16)
//  16 pixel bits  17 descriptor (bits 0-3 alpha bits, 0x10 right to left, 0x20 top to bottom)
//  18 id, colour map, then the pixels (BGR or BGRA). Type 10 packs them in packets: a header
//     byte n, then with bit 7 one pixel repeated (n & 0x7F) + 1 times, else n + 1 raw pixels.
namespace tga {
constexpr size_t kHeaderSize = 18;
constexpr size_t kIdLength = 0, kMapType = 1, kImageType = 2, kMapLength = 5, kMapBits = 7, kWidth = 12,
                 kHeight = 14, kPixelBits = 16, kDescriptor = 17;
constexpr uint8_t kTypeTrueColour = 2, kTypeTrueColourRle = 10;
constexpr uint8_t kRightToLeft = 0x10, kTopToBottom = 0x20;
} // namespace tga

// ---------------------------------------------------------------- BMP
//
// File header (14 bytes): 0 "BM" (u16 0x4D42)  2 file size  6 reserved  10 pixel offset.
// Then the info block ("BMP block" below, offsets from its start):
//   0 header size (also where the palette or the pixels start)  4 width (i32)  8 height (i32)
//  12 planes (u16)  14 bit count (u16)  16 compression  20 image size  24/28 resolution
//  32 colours used  36 colours important
// 8-bit images: palette of (colours used, 0 = 256) 4-byte entries blue, green, red, reserved,
// then rows of indices; 24-bit images: rows of blue, green, red. Rows bottom first, each padded
// to 4 bytes.
namespace bmp {
constexpr uint16_t kMagic = 0x4D42;
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr size_t kHeaderSizeField = 0, kWidth = 4, kHeight = 8, kPlanes = 12, kBitCount = 14, kCompression = 16,
                 kImageSize = 20, kColoursUsed = 32;
static_assert(kColoursUsed + 8 == kInfoHeaderSize);
} // namespace bmp

// A checked BMP block. Everything a pixel loop needs is known to lie inside the block.
struct BmpInfo {
    uint32_t headerSize;
    int32_t width, height;
    uint16_t planes, bitCount;
    uint32_t imageSize;     // as stored, or computed from the rows when stored as 0
    uint32_t rowStride;     // image size / height
    uint32_t paletteCount;  // 8-bit: entries present (1 to 256); 0 for 24-bit
    const uint8_t* palette; // 4-byte entries, or null
    const uint8_t* pixels;
};

enum : int {
    BMP_OK = 0,
    BMP_ERR_SHORT = -1,    // block smaller than its header
    BMP_ERR_HEADER = -2,   // header size, width, height or planes out of range
    BMP_ERR_FORMAT = -3,   // bit count other than 8 and 24, or compressed rows
    BMP_ERR_PALETTE = -4,  // more than 256 colours, or a palette past the block
    BMP_ERR_PIXELS = -5,   // image size too small for the rows, or rows past the block
};

// Checks a BMP block (the file without its 14-byte header) of size bytes and fills info.
// BMP_ERR_FORMAT is reported only once the header itself is sound, so callers can tell an
// unsupported format from a damaged file.
int bmpCheckBlock(const uint8_t* block, size_t size, BmpInfo* info);
// Text for a bmpCheckBlock result.
const char* bmpErrorText(int code);
