/*
 * Turns the device's camera, projection, fog and viewport into two cull forms, then answers
 * visibility queries from them. frustumUpdate must run after the camera is placed, because the
 * sphere and object tests read the rows it copied and not the live camera. Those tests move a
 * centre into camera space and compare it with the side factors and the cull distance, while the
 * box test uses the planes alone. Both forms live in the shared g_state, which the queries only
 * read.
 */
#include "render/frustum.h"

#include "app/cam.h"
#include "app/pi.h"
#include "core/mat.h"
#include "render/ogl.h"
#include "world/ob.h"

#include <cmath>
#include <cstring>

namespace {

FrustumState g_state;

constexpr float kFarCullRadius = 1000.0f;

// The camera's right, up and forward rows with their translations, copied at every update (the
// camera set-ups all end in frustumUpdate), so the per-sphere tests read one local block.
float g_rows[3][4];

void copyViewRows()
{
    const CamViewPoint& v = camGetViewPoint();
    const Vec3f* axes[3] = {&v.xAxis, &v.yAxis, &v.zAxis};
    const float t[3] = {v.viewTranslation.x, v.viewTranslation.y, v.viewTranslation.z};
    for (int i = 0; i < 3; ++i) {
        g_rows[i][0] = axes[i]->x;
        g_rows[i][1] = axes[i]->y;
        g_rows[i][2] = axes[i]->z;
        g_rows[i][3] = t[i];
    }
}

// Camera coordinates of a render-frame point.
inline void toCamera(const float p[3], float out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = g_rows[i][0] * p[0] + g_rows[i][1] * p[1] + g_rows[i][2] * p[2] + g_rows[i][3];
}

// Strict single-precision comparisons: a NaN makes each false, so NaN spheres stay visible.
inline int sphereVisible(const float c[3], float r)
{
    const float x = c[0], y = c[1], z = c[2];
    // Culls only a sphere wholly behind the camera: z = -3 with r = 2 gives -1 and goes, z = -2
    // gives 0 and stays.
    if (z + r < 0.0f)
        return 0;
    if (r < kFarCullRadius && z - r > g_state.cullFar)
        return 0;
    const float c1 = g_state.vertical[0], c2 = g_state.vertical[1];
    // Each sum is the distance outside one side, as the factors form outward unit normals. With
    // factors (0.707, -0.707), a centre at y = 3, z = 1 lies 1.41 outside and is culled when r is
    // below that.
    if (c2 * z + c1 * y > r || c2 * z - c1 * y > r)
        return 0;
    const float h1 = g_state.horizontal[0], h2 = g_state.horizontal[1];
    if (h1 * x + h2 * z > r || h2 * z - h1 * x > r)
        return 0;
    return 1;
}

// Bit-pattern square root: exact for powers of four, up to about 6% over in between.
float fastSqrt(float sq)
{
    int32_t bits;
    memcpy(&bits, &sq, sizeof bits);
    // Halves the exponent about the bits of 1.0: 4.0 gives exactly 2.0, and 2.0 gives 1.5 instead
    // of 1.414. The error enlarges a radius, so it can't cull a sphere that the exact root would
    // keep.
    bits = ((bits - 0x3F800000) >> 1) + 0x3F800000;
    float r;
    memcpy(&r, &bits, sizeof r);
    return r;
}

// Normalises a two-component pair of a side normal; a zero length leaves it as it is.
void normalisePair(double a, double b, float out[2])
{
    const double len2 = a * a + b * b;
    if (len2 != 0.0) {
        const double inv = 1.0 / std::sqrt(len2);
        a *= inv;
        b *= inv;
    }
    out[0] = float(a);
    out[1] = float(b);
}

double cornerDistance(const FrustumPlane& p, uint32_t corner, const float box[6])
{
    const double x = (corner & 1) ? box[3] : box[0];
    const double y = (corner & 2) ? box[4] : box[1];
    const double z = (corner & 4) ? box[5] : box[2];
    return float(p.a * x + p.b * y + p.c * z + p.d);
}

} // namespace

void FrustumPlane::set(double na, double nb, double nc, double nd)
{
    a = na;
    b = nb;
    c = nc;
    d = nd;
    updateCorners();
}

void FrustumPlane::updateCorners()
{
    // A normal of (1, -1, 0) gives 1 + 0 + 4 = 5, and the lower corner is the complement, 2. A
    // zero component counts as positive; either choice gives the same distance.
    upperCorner = (a >= 0 ? 1u : 0u) + (b >= 0 ? 2u : 0u) + (c >= 0 ? 4u : 0u);
    lowerCorner = ~upperCorner & 7u;
}

const FrustumState& frustumGetState() { return g_state; }
int frustumUpdateCount() { return g_state.updates; }

void frustumUpdate(int force)
{
    ++g_state.updates;
    copyViewRows();
    g_state.cullFar = piFloatFromBits(oglGetRenderState(oglRENDERSTATE_FOGEND)) * 1.05f;

    const float fov = oglGetHorizontalFieldOfView();
    int x = 0, y = 0, w = 0, h = 0;
    float dn, df;
    oglGetViewport(&x, &y, &w, &h, &dn, &df);
    // The view matrix isn't compared, though the planes depend on it: with the same field of view
    // and viewport, a moved camera gets new planes only through force or a direct
    // frustumBuildPlanes call.
    if (!force && fov == g_state.lastFov && w == g_state.lastWidth && h == g_state.lastHeight)
        return;
    g_state.lastFov = fov;
    g_state.lastWidth = w;
    g_state.lastHeight = h;
    ++g_state.fullUpdates;

    const double t = std::tan(double(fov * 0.5f));
    // Scales the half-width tangent by the aspect: 90 degrees at 1600 x 800 gives t = 1 and v =
    // 0.5, so vertical becomes (0.894, -0.447). A zero width would divide by zero.
    const double v = w != 0 ? t * double(float(h)) / double(float(w)) : 0.0;
    normalisePair(-1.0, -t, g_state.horizontal);
    normalisePair(1.0, -v, g_state.vertical);
    frustumBuildPlanes();
}

void frustumBuildPlanes()
{
    static const double kClip[6][4] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                                       {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    g_state.planes.clear();
    for (const auto& p : kClip) {
        FrustumPlane plane;
        plane.set(p[0], p[1], p[2], p[3]);
        g_state.planes.push_back(plane);
    }
    g_state.clipMask = (1u << g_state.planes.size()) - 1u;

    // The camera's planes, in the frame the boxes are given in: a world matrix some draw left
    // current is no part of them.
    float m[16];
    matMultiply4x4f(m, oglGetViewMatrix(), oglGetProjectionMatrix());
    for (size_t i = 0; i < g_state.planes.size(); ++i) {
        if (!(g_state.clipMask & (1u << i)))
            continue;
        FrustumPlane& p = g_state.planes[i];
        double n[4];
        // Dotting the matrix rows with a clip-space plane carries it back to the render frame
        // without an inverse. The results go to n first because every row still needs the old
        // plane.
        for (int r = 0; r < 4; ++r)
            n[r] = m[r * 4 + 0] * p.a + m[r * 4 + 1] * p.b + m[r * 4 + 2] * p.c + m[r * 4 + 3] * p.d;
        p.set(n[0], n[1], n[2], n[3]);
        const double len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        if (len > 0.0)
            p.set(p.a / len, p.b / len, p.c / len, p.d / len);
    }
}

int frustumTestSphere(const float centre[3], float radius)
{
    float c[3];
    toCamera(centre, c);
    return sphereVisible(c, radius);
}

int frustumTestObject(OBJECT* object)
{
    if (!object)
        return 0;
    const float* m = object->matrix;
    const float* s = object->sphereCentre;
    const float world[3] = {m[0] * s[0] + m[4] * s[1] + m[8] * s[2] + m[12],
                            m[1] * s[0] + m[5] * s[1] + m[9] * s[2] + m[13],
                            m[2] * s[0] + m[6] * s[1] + m[10] * s[2] + m[14]};
    float c[3];
    toCamera(world, c);
    if (!sphereVisible(c, fastSqrt(object->radiusSq)))
        return 0;
    // Written only for a visible object; a culled one keeps its earlier depth.
    object->viewDepth = c[2];
    return 1;
}

void frustumSetSideFactors(float h0, float h1, float v0, float v1)
{
    // The factors are used as given, without normalising. The saved field of view and viewport
    // stay untouched, so an unforced update with the same view keeps these values.
    g_state.horizontal[0] = h0;
    g_state.horizontal[1] = h1;
    g_state.vertical[0] = v0;
    g_state.vertical[1] = v1;
}

int frustumCullBox(uint32_t* mask, const float box[6])
{
    if (!mask || *mask == 0)
        return 0;
    uint32_t result = *mask;
    for (size_t i = 0; i < g_state.planes.size() && i < 32; ++i) {
        if (!(result & (1u << i)))
            continue;
        const FrustumPlane& p = g_state.planes[i];
        // Even the least inside corner is inside, so the whole box is and this plane's bit is
        // dropped. A caller can pass the reduced mask on to boxes contained in this one.
        if (cornerDistance(p, p.lowerCorner, box) > 0.0) {
            result &= ~(1u << i);
        } else if (cornerDistance(p, p.upperCorner, box) < 0.0) {
            *mask = result;
            // The mask returned here lacks only the planes cleared before this one; later planes
            // weren't tested.
            return 1;
        }
    }
    *mask = result;
    return 0;
}
