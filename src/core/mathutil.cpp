#include "core/mathutil.h"

#include <bit>
#include <cmath>

float mathFastInvSqrt(float x)
{
    float y = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1));
    return y * (1.5f - 0.5f * x * y * y);
}

float mathFastSqrt(float v)
{
    const int32_t one = std::bit_cast<int32_t>(1.0f);
    int32_t bits = ((std::bit_cast<int32_t>(v) - one) >> 1) + one;
    return std::bit_cast<float>(bits);
}

uint32_t mathNearestPow2(uint32_t a)
{
    if (a == 0)
        return 0;
    uint32_t b = std::bit_ceil(a);
    // 4a < 3b: a sits below three quarters of the way up from b/2 to b.
    return uint64_t{4} * a < uint64_t{3} * b ? b / 2 : b;
}

int mathRoundToInt(int* out, float x)
{
    *out = static_cast<int>(std::nearbyint(x));
    return *out;
}

double mathExp(double x) { return std::exp(x); }
