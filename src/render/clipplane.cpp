/*
 * Carries culling planes through a matrix and keeps the enable masks in step with the result.
 * Added planes take part only after clipPlaneSetEnableAll; the set transform then rewrites each
 * enabled plane in place, so repeated calls accumulate.
 */
#include "render/clipplane.h"

#include <cmath>

bool clipPlaneTransform(double p[4], const float m[16], uint8_t* positiveCorner, uint8_t* negativeCorner)
{
    double q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3] * p[3];
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    // Written as a negation so that a NaN length is rejected too, before any output is written.
    if (!(len > 0.0))
        return false;
    // A normal of (2, -1, 0) gives 1 | 0 | 4 = 5, and its complement below is 2.
    const uint8_t code = uint8_t((q[0] >= 0 ? 1 : 0) | (q[1] >= 0 ? 2 : 0) | (q[2] >= 0 ? 4 : 0));
    if (positiveCorner)
        *positiveCorner = code;
    if (negativeCorner)
        *negativeCorner = uint8_t(~code & 7);
    for (int r = 0; r < 4; ++r)
        p[r] = q[r] / len;
    return true;
}

void clipPlaneSetEnableAll(ClipPlaneSet* set)
{
    const size_t n = set->planes.size();
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    const uint32_t mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
    set->enabled = set->working = mask;
}

uint32_t clipPlaneSetTransform(ClipPlaneSet* set, const float m[16])
{
    if (set->enabled == 0)
        return 0;
    const size_t n = set->planes.size() < 32 ? set->planes.size() : 32;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t bit = 1u << i;
        if (!(set->enabled & bit))
            continue;
        ClipPlane& c = set->planes[i];
        double p[4] = {c.a, c.b, c.c, c.d};
        if (!clipPlaneTransform(p, m, &c.positiveCorner, &c.negativeCorner)) {
            set->enabled &= ~bit;
            set->working &= ~bit;
            continue;
        }
        c.a = p[0], c.b = p[1], c.c = p[2], c.d = p[3];
    }
    return set->enabled;
}
