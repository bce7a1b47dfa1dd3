// Level-of-detail error scale: a screen tolerance turned into an allowed error per unit of distance.
#include "skeletal/tsn_local.h"

#include <cmath>

float tsnHalfAngleTangentScale(float a, int32_t n, float angle, float c)
{
    // Single precision and this order of operations, so callers comparing against stored
    // thresholds see the same float every time.
    const float half = angle * 0.5f;
    const float tangent = std::sin(half) / std::cos(half);
    return tangent * (a * c) * (2.0f / float(n));
}
