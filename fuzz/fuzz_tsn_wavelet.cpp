// Wavelet texture streams: any bytes decode to a failure or an image, and nothing is read or
// written outside. Layout: width - 1 (u8), height - 1 (u8), flag byte, then the stream.
// fuzz-libs: vy7_skeletal
#include "skeletal/tsn.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1u << 20))
        return 0;
    const int32_t width = int32_t(data[0]) + 1, height = int32_t(data[1]) + 1;
    const uint32_t flags = data[2];
    // Exact copies, so a read or write one byte outside is caught.
    std::unique_ptr<uint8_t[]> stream(new uint8_t[size - 3 ? size - 3 : 1]);
    std::copy(data + 3, data + size, stream.get());
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    tsnDecodeWaveletTexture(width, height, flags, int32_t(size - 3), stream.get(), &tsnPixelRGBA8, width * 4,
                            out.data());
    return 0;
}
