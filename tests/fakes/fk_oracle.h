#pragma once
// Double-precision forward kinematics written from the meaning of a bone transform, not from the
// runtime: a point v maps to R(q)·S·v + p (S only when flag 4 is set), matrices act on row
// vectors (p' = p·M, translation in the fourth row), and a bone's world matrix is its local
// matrix times its parent's world matrix.
#include <array>
#include <cmath>
#include <vector>

namespace fk {

using Mat4 = std::array<double, 16>;

struct Transform {
    unsigned flags = 0;
    double p[3] = {0, 0, 0};
    double q[4] = {0, 0, 0, 1};  // x, y, z, w
    double s[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

inline Mat4 identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The image of the point v under the transform.
inline void apply(const Transform& t, const double* v, double* out)
{
    double sv[3];
    for (int i = 0; i < 3; ++i)
        sv[i] = (t.flags & 4) ? t.s[3 * i] * v[0] + t.s[3 * i + 1] * v[1] + t.s[3 * i + 2] * v[2] : v[i];
    // Rotation by the quaternion: v' = v + 2w(u×v) + 2u×(u×v).
    const double u[3] = {t.q[0], t.q[1], t.q[2]}, w = t.q[3];
    const double c1[3] = {u[1] * sv[2] - u[2] * sv[1], u[2] * sv[0] - u[0] * sv[2], u[0] * sv[1] - u[1] * sv[0]};
    const double c2[3] = {u[1] * c1[2] - u[2] * c1[1], u[2] * c1[0] - u[0] * c1[2], u[0] * c1[1] - u[1] * c1[0]};
    for (int i = 0; i < 3; ++i)
        out[i] = sv[i] + 2 * w * c1[i] + 2 * c2[i] + t.p[i];
}

// Row-vector matrix: row i is the image of basis vector i less the translation, row 3 the origin's image.
inline Mat4 matrix(const Transform& t)
{
    Mat4 m{};
    const double zero[3] = {0, 0, 0};
    double origin[3];
    apply(t, zero, origin);
    for (int i = 0; i < 3; ++i) {
        double e[3] = {0, 0, 0}, image[3];
        e[i] = 1;
        apply(t, e, image);
        for (int c = 0; c < 3; ++c)
            m[4 * i + c] = image[c] - origin[c];
        m[4 * i + 3] = 0;
    }
    for (int c = 0; c < 3; ++c)
        m[12 + c] = origin[c];
    m[15] = 1;
    return m;
}

inline Mat4 multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = sum;
        }
    return r;
}

// World matrices of bones given parents first (parent −1 for a root), each Local · ParentWorld,
// roots placed under `base`.
inline std::vector<Mat4> worlds(const std::vector<Transform>& locals, const std::vector<int>& parents,
                                const Mat4& base = identity())
{
    std::vector<Mat4> out;
    for (size_t i = 0; i < locals.size(); ++i)
        out.push_back(multiply(matrix(locals[i]), parents[i] < 0 ? base : out[size_t(parents[i])]));
    return out;
}

// General 4x4 inverse by Gauss-Jordan elimination with partial pivoting.
inline Mat4 inverse(const Mat4& m)
{
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            a[i][j] = j < 4 ? m[4 * i + j] : (j - 4 == i ? 1 : 0);
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        for (int j = 0; j < 8; ++j)
            std::swap(a[c][j], a[pivot][j]);
        const double d = a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                const double f = a[r][c];
                for (int j = 0; j < 8; ++j)
                    a[r][j] -= f * a[c][j];
            }
    }
    Mat4 out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = a[i][j + 4];
    return out;
}

// Weighted blend of transforms the way a renormalised weighted sum reads them: positions and
// scale-shear averaged by weight, orientations summed on the first one's hemisphere and normalised.
inline Transform blend(const std::vector<Transform>& ts, const std::vector<double>& weights)
{
    Transform out;
    double total = 0;
    for (double w : weights)
        total += w;
    out.flags = 0;
    double q[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
        out.p[i] = 0;
    for (int i = 0; i < 9; ++i)
        out.s[i] = 0;
    for (size_t k = 0; k < ts.size(); ++k) {
        const Transform& t = ts[k];
        out.flags |= t.flags;
        const double w = weights[k] / total;
        double dot = 0;
        for (int i = 0; i < 4; ++i)
            dot += t.q[i] * ts[0].q[i];
        for (int i = 0; i < 3; ++i)
            out.p[i] += w * t.p[i];
        for (int i = 0; i < 4; ++i)
            q[i] += (dot < 0 ? -w : w) * t.q[i];
        for (int i = 0; i < 9; ++i)
            out.s[i] += w * ((t.flags & 4) ? t.s[i] : (i % 4 == 0 ? 1 : 0));
    }
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i)
        out.q[i] = q[i] / n;
    return out;
}

} // namespace fk
