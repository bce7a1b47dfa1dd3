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

double mathWrapDegrees(double* angle)
{
    double a = *angle;
    if (!std::isfinite(a))
        a = 0;
    else if (a * a > 32400.0) {
        // Whole turns at once: the same result as stepping by 360, in bounded time.
        double r = std::fmod(a, 360.0);
        if (a < 0)
            a = r < -180.0 ? r + 360.0 : r;
        else
            a = r > 180.0 ? r - 360.0 : r;
    }
    *angle = a;
    return a;
}

void matRotationAxisDeg4x4f(int axis, double degrees, float* out)
{
    // Axes other than x, y and z leave the matrix as it was.
    if (axis < 0 || axis > 2)
        return;
    for (int i = 0; i < 16; ++i)
        out[i] = i % 5 == 0 ? 1.0f : 0.0f;
    float radians = float(degrees * 3.14159265358979323846 / 180.0);
    float c = std::cos(radians), s = std::sin(radians);
    // m[row][column] = out[4 * row + column]; the sine below the diagonal is +s for every axis:
    // x: (2,1), y: (2,0), z: (1,0).
    const int lo = axis == 0 ? 1 : 0; // the turned plane's rows
    const int hi = axis == 2 ? 1 : 2;
    out[4 * lo + lo] = c;
    out[4 * hi + hi] = c;
    out[4 * hi + lo] = s;
    out[4 * lo + hi] = -s;
}
