// The terrain raster header parser over arbitrary text in an exact-size buffer.
// fuzz-libs: vy7_client
#include "world/trnldr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto copy = std::make_unique<char[]>(size ? size : 1);
    if (size)
        memcpy(copy.get(), data, size);
    TrnRasterHeader h;
    if (trnldrParseRasterHeader(copy.get(), size, &h) != 1 || strlen(h.layout) > 7)
        __builtin_trap();
    return 0;
}
