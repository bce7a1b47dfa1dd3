/*
 * Converts between three angles and 4x4 rotation matrices, and rotates vectors by angles in
 * radians. An integer order code is unpacked by decode and steers both toMatrix and its inverse
 * fromMatrix, on which the public matrix functions are built. Functions that take or return a
 * whole vector of angles keep the first angle in y and the second in x, while eulerFromMatrix and
 * eulerAnglesFromMatrixd return them unswapped. Mixing the two forms exchanges two angles.
 */
#include "core/euler.h"

#include "core/mat.h"

#include <cmath>
#include <utility>

namespace {

struct Order {
    int frame, repetition, parity, i, j, k;
};

// Bit 0 is frame, bit 1 repetition, bit 2 parity and bits 3 and 4 the first axis. Code 0 gives the
// axes 0, 1, 2; code 4 sets parity and gives 0, 2, 1.
Order decode(int o)
{
    static const int axis[4] = {0, 1, 2, 0};
    // The fourth entry serves first axis 2, where d.i + 1 or d.i + parity reaches 3.
    static const int next[4] = {1, 2, 0, 1};
    Order d;
    d.frame = o & 1;
    d.repetition = (o >> 1) & 1;
    d.parity = (o >> 2) & 1;
    d.i = axis[(o >> 3) & 3];
    d.j = next[d.i + d.parity];
    d.k = next[d.i + 1 - d.parity];
    return d;
}

template <typename T> T cosT(T a) { return std::cos(a); }
template <typename T> T sinT(T a) { return std::sin(a); }

// Writes all 16 elements, with the last row and column from the identity. Order 0 with angles (90
// degrees, 0, 0) gives m[9] = 1 and m[6] = -1.
template <typename T> void toMatrix(T* m, int order, T a0, T a1, T a2)
{
    const Order d = decode(order);
    T ti = a0, tj = a1, th = a2;
    if (d.frame == 1)
        std::swap(ti, th);
    if (d.parity == 0) {
        ti = -ti;
        tj = -tj;
        th = -th;
    }
    const T ci = cosT(ti), cj = cosT(tj), ch = cosT(th);
    const T si = sinT(ti), sj = sinT(tj), sh = sinT(th);
    const T cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
    T s[3][3];
    const int i = d.i, j = d.j, k = d.k;
    if (d.repetition) {
        s[i][i] = cj;       s[i][j] = sj * si;       s[i][k] = sj * ci;
        s[j][i] = sj * sh;  s[j][j] = cc - cj * ss;  s[j][k] = -cj * cs - sc;
        s[k][i] = -sj * ch; s[k][j] = cj * sc + cs;  s[k][k] = cj * cc - ss;
    } else {
        s[i][i] = cj * ch;  s[i][j] = sj * sc - cs;  s[i][k] = sj * cc + ss;
        s[j][i] = cj * sh;  s[j][j] = sj * ss + cc;  s[j][k] = sj * cs - sc;
        s[k][i] = -sj;      s[k][j] = cj * si;       s[k][k] = cj * ci;
    }
    // s is stored transposed; the accessor S in fromMatrix swaps the indices back, so the two must
    // change together.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] = (r < 3 && c < 3) ? s[c][r] : (r == c ? T(1) : T(0));
}

template <typename T> void fromMatrix(T e[3], const T* m, int order)
{
    // 16 single-precision epsilons, in both precisions.
    const T limit = T(0.0000019073486328125);
    const Order d = decode(order);
    const int i = d.i, j = d.j, k = d.k;
    auto S = [m](int a, int b) { return m[4 * b + a]; };
    if (d.repetition) {
        const T sy = std::sqrt(S(i, j) * S(i, j) + S(i, k) * S(i, k));
        // Near zero the first and third turns share one axis and can't be told apart. The whole
        // turn then goes to e[0], and e[2] is set to 0.
        if (sy > limit) {
            e[0] = std::atan2(S(i, j), S(i, k));
            e[1] = std::atan2(sy, S(i, i));
            e[2] = std::atan2(S(j, i), -S(k, i));
        } else {
            e[0] = std::atan2(-S(j, k), S(j, j));
            e[1] = std::atan2(sy, S(i, i));
            e[2] = T(0);
        }
    } else {
        // This is the size of the middle angle's cosine, near zero at plus or minus 90 degrees.
        // Being a root it isn't negative, which keeps the middle angle within that range.
        const T cy = std::sqrt(S(i, i) * S(i, i) + S(j, i) * S(j, i));
        if (cy > limit) {
            e[0] = std::atan2(S(k, j), S(k, k));
            e[1] = std::atan2(-S(k, i), cy);
            e[2] = std::atan2(S(j, i), S(i, i));
        } else {
            e[0] = std::atan2(-S(j, k), S(j, j));
            e[1] = std::atan2(-S(k, i), cy);
            e[2] = T(0);
        }
    }
    // Undoes the sign change and the swap of toMatrix, so that the angles returned rebuild the
    // same matrix.
    if (d.parity == 0) {
        e[0] = -e[0];
        e[1] = -e[1];
        e[2] = -e[2];
    }
    if (d.frame == 1)
        std::swap(e[0], e[2]);
}

// The braced value is complete before p is assigned, so both new components use the old ones. A
// quarter turn takes (1, 0, 0) to (0, 1, 0).
void rotZ(Vec3d& p, double a)
{
    const double c = std::cos(a), s = std::sin(a);
    p = {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}
void rotY(Vec3d& p, double a)
{
    const double c = std::cos(a), s = std::sin(a);
    p = {p.x * c + p.z * s, p.y, p.z * c - p.x * s};
}
void rotX(Vec3d& p, double a)
{
    const double c = std::cos(a), s = std::sin(a);
    p = {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}

} // namespace

void eulerToMatrix(float* m, int order, float a0, float a1, float a2) { toMatrix(m, order, a0, a1, a2); }

void eulerToMatrixPtf(float* m, int order, float a0, float a1, float a2)
{
    toMatrix(m, order, a0, a1, a2);
}

void eulerAnglesToMatrixd(double* m, int order, double a0, double a1, double a2)
{
    toMatrix(m, order, a0, a1, a2);
}

void eulerFromMatrix(Vec3f* out, const float* m, int order)
{
    float e[3];
    fromMatrix(e, m, order);
    *out = {e[0], e[1], e[2]};
}

void eulerAnglesFromMatrixd(Vec3d* out, const double* m, int order)
{
    double e[3];
    fromMatrix(e, m, order);
    *out = {e[0], e[1], e[2]};
}

// Angles are narrowed to float before the sines and cosines are taken; eulerToMatrixd keeps double
// throughout.
void eulerToMatrixSwapped(float* m, int order, const Vec3d& o)
{
    toMatrix(m, order, float(o.y), float(o.x), float(o.z));
}

void eulerToMatrixSwappedf(float* m, int order, const Vec3f& o) { toMatrix(m, order, o.y, o.x, o.z); }

void orientationToMatrix(float* m, const Vec3d& o) { eulerToMatrixSwapped(m, EULER_XYZ_STATIC, o); }

void eulerToMatrixd(double* m, int order, const Vec3d& o) { toMatrix(m, order, o.y, o.x, o.z); }

// Inverse of eulerToMatrixd: the swap of x and y puts the angles back in the places it reads them
// from.
void eulerFromMatrixd(Vec3d* out, const double* m, int order)
{
    Vec3d e;
    eulerAnglesFromMatrixd(&e, m, order);
    *out = {e.y, e.x, e.z};
}

// The direction (0, 1, 0) is the zero position; (1, 0, 0) gives z = -90 degrees. The length of d
// doesn't matter.
void eulerFromDirection(Vec3d* out, const Vec3d& d)
{
    *out = {0.0, std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)), std::atan2(-d.x, d.y)};
}

void eulerFromFrame(Vec3d* out, const Vec3d& up, const Vec3d& forward)
{
    Vec3d u = up, f = forward;
    vecNormalizeInPlaced(&u);
    vecNormalizeInPlaced(&f);
    // The right vector is normalised too: when up is not perpendicular to forward it is
    // shorter than 1, and the pitch read from the unit forward against the shortened up would
    // come out wrong.
    Vec3d right = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    vecNormalizeInPlaced(&right);
    // up is rebuilt from right and forward, so the three rows are perpendicular even when the
    // given up leans. Forward keeps its direction. With up (0, 0, 1) and forward (0, 1, 0) the
    // rows form the identity and the angles are zero.
    const Vec3d top = {right.y * f.z - right.z * f.y, right.z * f.x - right.x * f.z,
                       right.x * f.y - right.y * f.x};
    double m[16];
    matIdentity4x4d(m);
    const Vec3d rows[3] = {right, f, top};
    for (int r = 0; r < 3; ++r) {
        m[4 * r] = rows[r].x;
        m[4 * r + 1] = rows[r].y;
        m[4 * r + 2] = rows[r].z;
    }
    Vec3d e;
    eulerAnglesFromMatrixd(&e, m, EULER_XYZ_STATIC);
    *out = {e.y, e.x, e.z};
}

void eulerCombine(Vec3d* out, const Vec3d& a, const Vec3d& b)
{
    float ma[16], mb[16], p[16];
    // The angles go in negated and with x and y swapped, and the result is turned back the same
    // way at the end. The product is computed in float, so the double result has single precision.
    eulerToMatrix(ma, EULER_ZYX_ROTATING, float(-a.y), float(-a.x), float(-a.z));
    eulerToMatrix(mb, EULER_ZYX_ROTATING, float(-b.y), float(-b.x), float(-b.z));
    matMultiply4x4f(p, ma, mb);
    Vec3f e;
    eulerFromMatrix(&e, p, EULER_ZYX_ROTATING);
    *out = {-double(e.y), -double(e.x), -double(e.z)};
}

// Turns about z, then y, then x, by a.z, a.x and a.y. out is written last, so it may be the same
// object as p or a.
void vecRotateEulerd(Vec3d* out, const Vec3d& p, const Vec3d& a)
{
    Vec3d v = p;
    rotZ(v, a.z);
    rotY(v, a.x);
    rotX(v, a.y);
    *out = v;
}

// Undoes vecRotateEulerd by the opposite turns in reverse order; rotations don't commute, so a
// change of order there must be mirrored here.
void vecRotateEulerInvd(Vec3d* out, const Vec3d& p, const Vec3d& a)
{
    Vec3d v = p;
    rotX(v, -a.y);
    rotY(v, -a.x);
    rotZ(v, -a.z);
    *out = v;
}

// Measured from the z axis: (0, 0, 1) gives zeros, (0, 1, 0) gives y = 90 degrees.
void vecAimAngles(Vec3d* out, const Vec3d& v)
{
    *out = {0.0, std::atan2(v.y, v.z), std::atan2(v.x, std::sqrt(v.y * v.y + v.z * v.z))};
}

// Turns the opposite way to rotZ: 90 degrees takes (1, 0) to (0, -1). The z of v is dropped.
void vecRotate2d(Vec3d* out, const Vec3d& v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    *out = {v.x * c + v.y * s, v.y * c - v.x * s, 0.0};
}
