// The grass bitmap walk over fuzzed surfaces: the first 24 bytes give the size, pitch, depth and
// channel masks, the rest are the pixels in an exact-size copy, so a read past them is caught.
// A surface the walk can't read is refused; any card it makes lies within the 16-bit limit.
// fuzz-libs: vy7_client
#include "render/ogl.h"
#include "vegetation/grass.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

uint32_t word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 24)
        return 0;
    OglSurface s{};
    s.width = word(data) & 0xFFF;
    s.height = word(data + 4) & 0xFFF;
    s.pitch = word(data + 8) & 0x3FFF;
    s.bitCount = data[12];
    s.redMask = word(data + 13);
    s.greenMask = word(data + 17);
    s.blueMask = uint32_t(data[21]) | uint32_t(data[22]) << 8 | uint32_t(data[23]) << 16;
    const size_t bytes = size - 24;
    auto pixels = std::make_unique<uint8_t[]>(bytes ? bytes : 1);
    if (bytes)
        std::memcpy(pixels.get(), data + 24, bytes);
    s.pixels = pixels.get();
    GrassType type;
    type.name = "fuzz";
    type.kind = GRASS_KIND_FIELD;
    float extent = 0;
    const bool ok = grassWalkBitmap(s, bytes, &type, -3, 64, 0, 0, {8, 9, 10, 11, 12, 4}, &extent);
    if (ok && (s.bitCount != 24 || type.vertexCount > GRASS_MAX_VERTICES))
        __builtin_trap();
    if (!ok && type.cardCount != 0)
        __builtin_trap();
    if (type.positions.size() != size_t(2 * type.cardCount) || std::isnan(extent))
        __builtin_trap();
    return 0;
}
