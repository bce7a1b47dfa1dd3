/*
 * Shifts and mirrors positions between the world frame and a render frame measured from one shared
 * origin. The conversions read g_origin at the moment of the call, so a render position maps back
 * to its world position only while the origin it was made with is still set. The flip and negate
 * helpers ignore the origin. The grid functions work in sequence: a coordinate gives its
 * supercell, and the remainder within that supercell gives the cell.
 */
#include "core/world.h"

#include <cmath>
#include <limits>

namespace {
Vec3d g_origin = {0.0, 0.0, 0.0};
} // namespace

int worldGetOrigin(Vec3d* out)
{
    *out = g_origin;
    return 1;
}

void worldSetOrigin(const Vec3d& origin) { g_origin = origin; }

void worldAddOrigin(Vec3d* p)
{
    p->x += g_origin.x;
    p->y += g_origin.y;
    p->z += g_origin.z;
}

void worldAddOriginf(Vec3f* p)
{
    p->x += static_cast<float>(g_origin.x);
    p->y += static_cast<float>(g_origin.y);
    p->z += static_cast<float>(g_origin.z);
}

void worldSubOriginf(Vec3f* p)
{
    p->x -= static_cast<float>(g_origin.x);
    p->y -= static_cast<float>(g_origin.y);
    p->z -= static_cast<float>(g_origin.z);
}

// The subtraction runs in double and only the small difference is narrowed. Near 100000 a float
// steps by about 0.008, so narrowing p first would lose millimetres.
void worldMinusOrigin(Vec3f* out, const Vec3d& p)
{
    *out = {static_cast<float>(p.x - g_origin.x), static_cast<float>(p.y - g_origin.y),
            static_cast<float>(p.z - g_origin.z)};
}

void worldMinusOriginD(Vec3d* out, const Vec3d& p)
{
    *out = {p.x - g_origin.x, p.y - g_origin.y, p.z - g_origin.z};
}

void worldPlusOrigin(Vec3d* out, const Vec3d& p)
{
    *out = {p.x + g_origin.x, p.y + g_origin.y, p.z + g_origin.z};
}

void worldPlusOriginf(Vec3d* out, const Vec3f& p)
{
    *out = {double{p.x} + g_origin.x, double{p.y} + g_origin.y, double{p.z} + g_origin.z};
}

void worldToRender(Vec3f* out, const Vec3d& p)
{
    *out = {static_cast<float>(p.x - g_origin.x), static_cast<float>(p.y - g_origin.y),
            static_cast<float>(-(p.z - g_origin.z))};
}

void worldToRenderD(Vec3d* out, const Vec3d& p)
{
    *out = {p.x - g_origin.x, p.y - g_origin.y, -(p.z - g_origin.z)};
}

void renderToWorld(Vec3d* out, const Vec3f& r)
{
    *out = {double{r.x} + g_origin.x, double{r.y} + g_origin.y, g_origin.z - double{r.z}};
}

void renderToWorldD(Vec3d* out, const Vec3d& r)
{
    *out = {r.x + g_origin.x, r.y + g_origin.y, g_origin.z - r.z};
}

void matRenderToWorld(double* out, const float* m)
{
    for (int i = 0; i < 16; ++i)
        out[i] = m[i];
    // Elements 2, 6 and 10 are the z components of the three rotation rows. The translation's z in
    // element 14 is negated and moved by the origin in one step below.
    out[2] = -out[2];
    out[6] = -out[6];
    out[10] = -out[10];
    out[12] = out[12] + g_origin.x;
    out[13] = out[13] + g_origin.y;
    out[14] = g_origin.z - out[14];
}

void vecFlipZf(Vec3f* out, const Vec3f& v) { *out = {v.x, v.y, -v.z}; }
void vecFlipZd(Vec3d* out, const Vec3d& v) { *out = {v.x, v.y, -v.z}; }

void worldFlipZ(Vec3f* out, const Vec3d& v)
{
    *out = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(-v.z)};
}

void worldToRenderXYNeg(Vec3f* out, const Vec3d& v)
{
    *out = {static_cast<float>(-v.x), static_cast<float>(-v.y), static_cast<float>(v.z)};
}

void vecNegateXYd(Vec3d* out, const Vec3f& v) { *out = {-double{v.x}, -double{v.y}, double{v.z}}; }

void vecSwapNegateXYf(Vec3f* out, const Vec3d& v)
{
    Vec3d s = v;
    *out = {static_cast<float>(-s.y), static_cast<float>(-s.x), static_cast<float>(s.z)};
}

int32_t worldSupercellIndex(double coordinate)
{
    // Floor, not truncation: truncating then subtracting one for every negative coordinate put
    // -12800 in supercell -2 and its cell index at 16, outside the 16-cell table.
    double s = std::floor(coordinate / WORLD_SUPERCELL_SIZE);
    // The negated test also catches NaN, which would otherwise reach the integer cast, undefined
    // for NaN and out-of-range values.
    if (!(s >= std::numeric_limits<int32_t>::min() / 2.0))
        return std::numeric_limits<int32_t>::min() / 2;
    if (s > std::numeric_limits<int32_t>::max() / 2.0)
        return std::numeric_limits<int32_t>::max() / 2;
    return static_cast<int32_t>(s);
}

namespace {
// Takes the supercell already found for the same coordinate. For -1 that is -1, so base is -12800
// and 12799 / 800 = 15.99 gives cell 15. A NaN coordinate ends in cell 0.
int32_t cellIndex(double coordinate, int32_t supercell)
{
    float base = 12800.0f * static_cast<float>(supercell);
    float c = static_cast<float>(coordinate - base) / 800.0f;
    // A coordinate a hair below a supercell edge rounds to 16 in single precision.
    if (!(c >= 0.0f))
        return 0;
    if (c >= 15.0f)
        return 15;
    return static_cast<int32_t>(c);
}
} // namespace

void worldCellIndex(const Vec3d& p, int32_t* supercellX, int32_t* supercellY, int32_t* cellY,
                    int32_t* cellX)
{
    int32_t sx = worldSupercellIndex(p.x);
    int32_t sy = worldSupercellIndex(p.y);
    *supercellX = sx;
    *supercellY = sy;
    *cellY = cellIndex(p.y, sy);
    *cellX = cellIndex(p.x, sx);
}

int worldCellTriangle(float dx, float dy)
{
    // The signs pick a quadrant, then the larger offset picks its half: (-300, 100) has 100 < 300
    // and gives 1. Exact diagonals go to 2, 3, 6 or 7, and the centre itself gives 6.
    if (dx < 0.0f) {
        if (dy > 0.0f)
            return dy < -dx ? 1 : 2;
        return -dx > -dy ? 0 : 7;
    }
    if (dy > 0.0f)
        return dx > dy ? 4 : 3;
    return dx > -dy ? 5 : 6;
}
