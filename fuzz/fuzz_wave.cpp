// WAVE reader: any bytes open cleanly or fail, the format record is whole, and every byte the
// reader hands out lies inside the data chunk it found.
// fuzz-libs: vy7_client platform
#include "sound/wav.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    WaveFile w;
    wavInit(&w);
    if (wavReadImage(&w, data, uint32_t(size), WAVEFILE_READ) != S_OK) {
        if (w.image || w.format)
            __builtin_trap();
        return 0;
    }
    if (!w.format || wavGetSize(&w) > size || w.data.offset + w.data.size > size)
        __builtin_trap();
    // The extra bytes are readable.
    volatile uint8_t sink = 0;
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(w.format) + sizeof(WaveFormat);
    for (uint16_t i = 0; i < w.format->extraSize; ++i)
        sink = sink ^ extra[i];
    std::vector<uint8_t> buf(wavGetSize(&w) / 2 + 1);
    uint32_t total = 0, got = 0;
    do {
        if (wavRead(&w, buf.data(), uint32_t(buf.size()), &got) != S_OK)
            __builtin_trap();
        if (got && std::memcmp(buf.data(), data + w.data.offset + total, got) != 0)
            __builtin_trap();
        total += got;
    } while (got > 0);
    if (total != wavGetSize(&w))
        __builtin_trap();
    wavClose(&w);
    return 0;
}
