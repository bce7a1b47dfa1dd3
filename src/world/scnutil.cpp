/*
 * Small maths and text helpers that keep no state of their own and hand results back through
 * pointers. The int-returning ones give 0 on every path, so a caller learns the outcome from the
 * outputs, most of which may be null.
 */
#include "world/scnutil.h"

#include "core/euler.h"
#include "core/world.h"
#include "world/trncd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Compares rather than subtracts: a difference of 0.3 cast to int would be 0 and make distinct
// keys look equal.
int compareKeys(const void* a, const void* b)
{
    const float x = static_cast<const trncdHitRecord*>(a)->key;
    const float y = static_cast<const trncdHitRecord*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool separator(char c) { return c == '=' || c == ' '; }

} // namespace

int mathLerp(double* out, double a, double b, double t)
{
    // t is not clamped, so values outside 0 to 1 extrapolate: a 10, b 20, t 1.5 gives 25.
    if (out)
        *out = (b - a) * t + a;
    return 0;
}

int scnSortItems(trncdHitRecord* records, int count)
{
    if (records && count > 1)
        qsort(records, size_t(count), sizeof *records, compareKeys);
    return 0;
}

int parseKeyValue(char** key, char** value, char* text)
{
    if (key)
        *key = nullptr;
    if (value)
        *value = nullptr;
    if (!text)
        return 0;
    char* p = text;
    while (*p && separator(*p))
        ++p;
    if (!*p || *p == '\n')
        return 0;
    char* k = p;
    while (*p && !separator(*p) && *p != '\n')
        ++p;
    char* v = p;
    if (*p) {
        const bool newline = *p == '\n';
        *p = 0;
        // When a newline ended the key, the value stays on the zero just written and is empty;
        // stepping past it would return the next line's text. Exactly one separator is consumed,
        // so "name=Bob Smith" gives "Bob Smith" while "a = 5" gives "= 5".
        v = newline ? p : p + 1;
    }
    if (char* nl = strchr(v, '\n'))
        *nl = 0;
    if (key)
        *key = k;
    if (value)
        *value = v;
    return 0;
}

int segmentSphereIntersect(int* hit, const float centre[3], const float start[3], const float end[3], float radius)
{
    if (!hit)
        return 0;
    *hit = 0;
    float d[3], w[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = end[k] - start[k];
        w[k] = start[k] - centre[k];
    }
    // Coefficients of the quadratic in t for the points start + t d that lie at radius from the
    // centre.
    const float a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float b = 2.0f * (d[0] * w[0] + d[1] * w[1] + d[2] * w[2]);
    const float c = w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - radius * radius;
    // A point segment has no quadratic: it hits exactly when the point lies inside or on the sphere.
    if (a == 0.0f) {
        *hit = c <= 0.0f ? 1 : 0;
        return 0;
    }
    const float D = b * b - 4.0f * a * c;
    if (double(D) < 0.0)
        return 0;
    const double root = std::sqrt(double(D));
    const double t1 = (root - b) / (2.0 * a);
    const double t2 = (-b - root) / (2.0 * a);
    auto in = [](double t) { return t >= 0.0 && t <= 1.0; };
    // The paired tests catch a segment wholly inside, whose crossings both lie beyond its ends:
    // radius 5, from x -1 to 1 through the centre, gives t1 = 3 and t2 = -2.
    if (in(t1) || in(t2) || (t1 < 0.0 && t2 > 1.0) || (t2 < 0.0 && t1 > 1.0))
        *hit = 1;
    return 0;
}

void matFromWorldPose(float out[16], const double position[3], const double* angles)
{
    if (!out || !position)
        return;
    const Vec3f a = angles ? Vec3f{float(-angles[0]), float(-angles[1]), float(angles[2])} : Vec3f{0, 0, 0};
    eulerToMatrixSwappedF(out, EULER_XYZ_STATIC, a);
    Vec3f r;
    // The position stays in double until it is in the render frame, since large world coordinates
    // would lose precision as floats.
    worldToRender(&r, Vec3d{position[0], position[1], position[2]});
    out[12] = r.x;
    out[13] = r.y;
    out[14] = r.z;
}
