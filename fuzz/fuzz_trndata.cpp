// Terrain light and fog files: any bytes as both files load cleanly, rows are numbered in order,
// fog times stay within the day and every option's lists have one entry per line.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "world/trndata.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_trndata", "terrain/xml/light.xml", data, size) ||
        !fuzzWriteDataFile("fuzz_trndata", "terrain/xml/fog.xml", data, size))
        return 0;
    trndataLoad();
    for (int i = 0; i < trndataGetRowCount(); ++i)
        if (trndataGetSkyRow(i)->number != i + 1)
            __builtin_trap();
    for (int s = 0; s < trndataGetFogSetCount(); ++s)
        for (int o = 0;; ++o) {
            const TrnFogOption* option = trndataGetFogOption(s, o);
            if (!option || option->number != o + 1)
                break;
            if (option->times.size() != option->first.size() || option->times.size() != option->second.size())
                __builtin_trap();
            for (int32_t t : option->times)
                if (t < 0 || t > 86400)
                    __builtin_trap();
        }
    trndataKill();
    return 0;
}
