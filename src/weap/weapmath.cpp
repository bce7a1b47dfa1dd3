// Small vector helpers of the weapons module (row vectors, translation in 12..14).
#include "weap/weapfx.h"
#include "weap/weapammo.h"

#include "core/rand.h"
#include "core/world.h"

#include <cmath>

namespace weapmath {

// Row vector times matrix. The input is copied first, so out and p may be the same array. The
// fourth column is not read, so there is no divide by w.
void xformPoint(float out[3], const float m[16], const float p[3])
{
    const float x = p[0], y = p[1], z = p[2];
    out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
    out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
    out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

// Skips 12..14, so moving the frame leaves a direction unchanged. Any scale in m stays in the
// result, which is not normalized again.
void xformDir(double out[3], const float m[16], const double d[3])
{
    const double x = d[0], y = d[1], z = d[2];
    out[0] = x * m[0] + y * m[4] + z * m[8];
    out[1] = x * m[1] + y * m[5] + z * m[9];
    out[2] = x * m[2] + y * m[6] + z * m[10];
}

// Cofactors over the determinant give the 3x3 part, and the translation is then carried back
// through it. The fourth column of m is taken as 0, 0, 0, 1 without a check. On false, out has not
// been written.
bool invertAffine(float out[16], const float m[16])
{
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    // Written as a negated comparison so that a NaN determinant fails as well as a tiny one.
    if (!(std::fabs(det) > 1e-30) || !std::isfinite(det))
        return false;
    const double r = 1.0 / det;
    double inv[9] = {A * r, -(b * i - c * h) * r, (b * f - c * e) * r,
                     B * r, (a * i - c * g) * r,  -(a * f - c * d) * r,
                     C * r, -(a * h - b * g) * r, (a * e - b * d) * r};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            out[row * 4 + col] = float(inv[row * 3 + col]);
    out[3] = out[7] = out[11] = 0;
    out[15] = 1;
    // Reads m[12..14] again after out has been partly filled, so out must not be the same array as
    // m.
    for (int col = 0; col < 3; ++col)
        out[12 + col] = float(-(m[12] * inv[col] + m[13] * inv[3 + col] + m[14] * inv[6 + col]));
    return true;
}

// Rodrigues' rotation, with the angle in radians. The axis k must have unit length, or the result
// is scaled. Turning (1,0,0) about (0,0,1) by pi/2 gives (0,1,0).
void rotateAbout(double out[3], const double v[3], const double k[3], double angle)
{
    const double c = std::cos(angle), s = std::sin(angle), kv = dot(k, v);
    const double x[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * c + x[i] * s + k[i] * kv * (1 - c);
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const double a[3]) { return std::sqrt(dot(a, a)); }

void renderOf(float out[3], const double world[3])
{
    Vec3f r;
    worldToRender(&r, Vec3d{world[0], world[1], world[2]});
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

void worldOf(double out[3], const float render[3])
{
    Vec3d w;
    renderToWorld(&w, Vec3f{render[0], render[1], render[2]});
    out[0] = w.x;
    out[1] = w.y;
    out[2] = w.z;
}

// The process generator: per thread, so the collision worker draws its own stream and the main
// thread's draws stay as they are.
double unit() { return double(randNext()) / 32767.0; }

} // namespace weapmath
