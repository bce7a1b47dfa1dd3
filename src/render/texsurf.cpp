/*
 * Paints pixels straight into a texture level's memory and hands the result to GL. A caller locks
 * a surface, clears, fills or copies into it, then unlocks, which uploads the level; texsurfFill
 * runs that whole sequence for one colour. The painting functions share one pixel-size check and
 * clip before they touch memory, so sizes and rectangles may reach past the surface.
 */
#include "render/texsurf.h"

#include <algorithm>
#include <cstring>

namespace {

// A result of 0 marks a depth that cannot be painted; the callers test for it before dividing or
// writing.
int pixelBytes(const TextureSurface& s)
{
    switch (s.bitCount) {
    case 8:
    case 16:
    case 24:
    case 32:
        return int(s.bitCount / 8);
    default:
        return 0;
    }
}

template <typename T> void fillSpan(uint8_t* row, int count, uint32_t packed)
{
    const T value = T(packed);
    // A row start need not be a multiple of the pixel size, and a wider store through a misaligned
    // pointer is undefined, so such rows go through memcpy.
    if (reinterpret_cast<uintptr_t>(row) % alignof(T) == 0) {
        std::fill_n(reinterpret_cast<T*>(row), count, value);
        return;
    }
    for (int i = 0; i < count; ++i)
        std::memcpy(row + size_t(i) * sizeof(T), &value, sizeof(T));
}

uint32_t readPixel(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, size_t(bytes)); // little-endian: the low bytes
    return v;
}

} // namespace

bool texsurfLock(int texture, int level, TextureSurface* out)
{
    return out && oglLockTextureSurface(texture, level, out) == 1;
}

bool texsurfUnlockUpload(int texture, int level)
{
    if (oglInvalidateTextureLevel(texture, level) != 1)
        return false;
    return oglUploadTexture(texture, level) != -1;
}

bool texsurfFill(int texture, int level, uint32_t colour)
{
    TextureSurface s{};
    if (!texsurfLock(texture, level, &s))
        return false;
    texsurfClear(s, colour);
    return texsurfUnlockUpload(texture, level);
}

int texsurfRowPixels(const TextureSurface& s)
{
    const int bytes = pixelBytes(s);
    // The division rounds down: a pitch of 64 at 3 bytes per pixel gives 21 pixels and leaves one
    // byte over.
    return bytes ? int(s.pitch / uint32_t(bytes)) : 0;
}

void texsurfClear(TextureSurface& s, uint32_t colour)
{
    // The width comes from the pitch, so padding pixels at the row ends are cleared too.
    texsurfFillRect(s, colour, 0, 0, texsurfRowPixels(s), int(s.height));
}

void texsurfFillRect(TextureSurface& s, uint32_t colour, int x0, int y0, int x1, int y1)
{
    const int bytes = pixelBytes(s);
    if (!bytes || !s.pixels)
        return;
    // Sorting comes before clipping: x0 = 10 and x1 = -5 paint columns 0 to 9.
    const int left = std::max(std::min(x0, x1), 0), right = std::min(std::max(x0, x1), texsurfRowPixels(s));
    const int top = std::max(std::min(y0, y1), 0), bottom = std::min(std::max(y0, y1), int(s.height));
    if (left >= right || top >= bottom)
        return;
    const uint32_t packed = oglPackSurfaceColor(s, colour);
    const int count = right - left;
    for (int y = top; y < bottom; ++y) {
        uint8_t* row = s.pixels + size_t(y) * s.pitch + size_t(left) * size_t(bytes);
        switch (bytes) {
        case 1:
            std::memset(row, int(packed & 0xFF), size_t(count));
            break;
        case 2:
            fillSpan<uint16_t>(row, count, packed);
            break;
        case 4:
            fillSpan<uint32_t>(row, count, packed);
            break;
        default:
            for (int i = 0; i < count; ++i)
                std::memcpy(row + size_t(i) * 3, &packed, 3);
        }
    }
}

bool texsurfCopyKeyed(int width, int height, int srcX, int srcY, const TexsurfImage& src, int dstX, int dstY,
                      TextureSurface& s, uint32_t keyColour)
{
    const int bytes = pixelBytes(s);
    const int rowPixels = texsurfRowPixels(s);
    if (!bytes || !s.pixels || !src.pixels || srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0)
        return true;
    // Cut to the room right of and below the target pixel and to what the source holds.
    width = std::min({width, rowPixels - dstX, src.rowPixels - srcX});
    height = std::min({height, int(s.height) - dstY, src.rows - srcY});
    if (width <= 0 || height <= 0)
        return true;
    const bool useKey = keyColour != TEXSURF_NO_KEY;
    // Shifting a 32-bit value by 32 is undefined, so four bytes get their own mask; two bytes give
    // 0xFFFF.
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1u;
    const uint32_t key = oglPackSurfaceColor(s, keyColour) & mask;
    const uint32_t alpha = s.alphaMask & mask;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = src.pixels + (size_t(srcY + y) * size_t(src.rowPixels) + size_t(srcX)) * size_t(bytes);
        uint8_t* out = s.pixels + size_t(dstY + y) * s.pitch + size_t(dstX) * size_t(bytes);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = readPixel(in + size_t(x) * size_t(bytes), bytes);
            // The raw source pixel is compared, before the alpha bits are ORed in, so its own
            // alpha bits must match the packed key as well.
            if (useKey && p == key)
                continue;
            const uint32_t v = p | alpha;
            std::memcpy(out + size_t(x) * size_t(bytes), &v, size_t(bytes));
        }
    }
    return true;
}
