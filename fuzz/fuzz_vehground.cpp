// The ground data: any bytes as the ground file parse cleanly, every row's texts terminated, the
// clutter density within 1 to 4 when set, and the lookups answer.
// fuzz-libs: vy7_client
#include "ml/mlground.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int n = mlParseGroundData(reinterpret_cast<const char*>(data), uint32_t(size));
    if (n < 0 || n > ML_GROUND_ROWS || n != mlGroundRowCount())
        __builtin_trap();
    int32_t kinds[5];
    float values[2];
    int32_t density;
    for (const char* name : {"default", "grass", "x\\y.z", ""}) {
        if (const GroundType* g = mlGroundTypeForSurface(name)) {
            if (!std::memchr(g->name, 0, sizeof g->name) || g->clutterDensity < 0 || g->clutterDensity > 4)
                __builtin_trap();
            for (const auto& s : g->hitSounds)
                if (!std::memchr(s, 0, sizeof s))
                    __builtin_trap();
        }
        mlGetClutterData(kinds, values, &density, name);
        mlGetRadialClutter(kinds, name);
    }
    mlClearGroundData();
    return 0;
}
