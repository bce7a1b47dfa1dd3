// The placement text of a gun building's mount point: any text gives limits within range.
// fuzz-libs: vy7_client
#include "ml/autoguns.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    float limit = -1, top = -1, bottom = -1;
    trnReadAutoGunLimits(text.c_str(), &limit, &top, &bottom);
    const float pi = 3.14159275f;
    if (!(limit >= 0 && limit <= pi) || !(top >= -pi / 2 && top <= pi / 2) || !(bottom >= -pi / 2 && bottom <= top))
        __builtin_trap();
    return 0;
}
