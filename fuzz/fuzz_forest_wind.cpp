// "ArboraWind.ini" of the tree folder: any bytes as the file, read by the forest's wind load;
// the one wind model exists whether or not the file was taken, and a frame's update runs on it.
// fuzz-libs: vy7_vegetation
#include "fuzz_datafile.h"
#include "treekit/arbora_wind_model.h"
#include "vegetation/atf_forest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 21) || !fuzzWriteDataFile("fuzz_forest_wind", "terrain/trees/ArboraWind.ini", data, size))
        return 0;
    const bool loaded = atfLoadWind("terrain/trees/");
    // Past 1 MiB the file is refused before it is read.
    if (loaded && size > (1u << 20))
        __builtin_trap();
    CArboraWind* wind = atfGetWind();
    if (!wind)
        __builtin_trap();
    for (int i = 1; i <= 3; ++i)
        wind->Update(0.02f * static_cast<float>(i), true, false, 0.0f, 1.0f, 0.0f);
    return 0;
}
