#include "core/mat.h"

#include "core/mathutil.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

template <typename T> T* identity(T* m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? T(1) : T(0);
    return m;
}

template <typename T> T* translation(T* m, T tx, T ty, T tz)
{
    identity(m);
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
    return m;
}

template <typename T> void setRotationQuat(T* m, Quatd q)
{
    double s = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (s != 1.0 && s != 0.0) {
        double n = std::sqrt(s);
        q = {q.x / n, q.y / n, q.z / n, q.w / n};
    }
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = T(1 - 2 * (y * y + z * z));
    m[1] = T(2 * (x * y + w * z));
    m[2] = T(2 * (x * z - w * y));
    m[4] = T(2 * (x * y - w * z));
    m[5] = T(1 - 2 * (x * x + z * z));
    m[6] = T(2 * (y * z + w * x));
    m[8] = T(2 * (x * z + w * y));
    m[9] = T(2 * (y * z - w * x));
    m[10] = T(1 - 2 * (x * x + y * y));
}

template <typename T> T* rotationFromQuat(T* m, const Quatd& q)
{
    identity(m);
    setRotationQuat(m, q);
    return m;
}

template <typename T> Quatd toQuaternion(const T* m)
{
    const T m00 = m[0], m01 = m[1], m02 = m[2];
    const T m10 = m[4], m11 = m[5], m12 = m[6];
    const T m20 = m[8], m21 = m[9], m22 = m[10];
    const T d[4] = {T(1) + m00 + m11 + m22, T(1) + m00 - m11 - m22, T(1) - m00 + m11 - m22,
                    T(1) - m00 - m11 + m22};
    int j = 0;
    for (int i = 1; i < 4; ++i)
        if (d[i] > d[j])
            j = i;
    T q[4];
    switch (j) {
    case 0: q[0] = m12 - m21; q[1] = m20 - m02; q[2] = m01 - m10; q[3] = d[0]; break;
    case 1: q[0] = d[1]; q[1] = m01 + m10; q[2] = m20 + m02; q[3] = m12 - m21; break;
    case 2: q[0] = m01 + m10; q[1] = d[2]; q[2] = m12 + m21; q[3] = m20 - m02; break;
    default: q[0] = m20 + m02; q[1] = m21 + m12; q[2] = d[3]; q[3] = m01 - m10; break;
    }
    const T f = T(std::sqrt(0.25 / double(d[j])));
    return {double(q[0] * f), double(q[1] * f), double(q[2] * f), double(q[3] * f)};
}

template <typename T> T* multiply(T* r, const T* a, const T* b)
{
    T out[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] +
                             a[4 * i + 3] * b[12 + j];
    std::memcpy(r, out, sizeof out);
    return r;
}

template <typename T> bool invertAffine(T* r, const T* src)
{
    T s[16];
    std::memcpy(s, src, sizeof s);
    const T c00 = s[5] * s[10] - s[6] * s[9];
    const T c01 = s[2] * s[9] - s[1] * s[10];
    const T c02 = s[1] * s[6] - s[2] * s[5];
    const T det = s[0] * c00 + s[4] * c01 + s[8] * c02;
    // A singular 3 x 3 part has no inverse; dividing anyway would hand back infinities as success.
    if (det == T(0) || !std::isfinite(det))
        return false;
    const T inv = T(1) / det;
    T o[16];
    o[0] = c00 * inv;
    o[1] = c01 * inv;
    o[2] = c02 * inv;
    o[4] = (s[6] * s[8] - s[4] * s[10]) * inv;
    o[5] = (s[0] * s[10] - s[2] * s[8]) * inv;
    o[6] = (s[2] * s[4] - s[0] * s[6]) * inv;
    o[8] = (s[4] * s[9] - s[5] * s[8]) * inv;
    o[9] = (s[1] * s[8] - s[0] * s[9]) * inv;
    o[10] = (s[0] * s[5] - s[1] * s[4]) * inv;
    o[3] = o[7] = o[11] = T(0);
    o[15] = T(1);
    for (int c = 0; c < 3; ++c)
        o[12 + c] = -(s[12] * o[c] + s[13] * o[4 + c] + s[14] * o[8 + c]);
    std::memcpy(r, o, sizeof o);
    return true;
}

template <typename T> bool invertGeneral(T* r, const T* src)
{
    if (r != src)
        std::memmove(r, src, 16 * sizeof(T));
    T(*a)[4] = reinterpret_cast<T(*)[4]>(r);
    int used[4] = {0, 0, 0, 0};
    int rowOf[4], colOf[4];
    for (int step = 0; step < 4; ++step) {
        T big = T(0);
        int prow = 0, pcol = 0;
        for (int j = 0; j < 4; ++j) {
            if (used[j] == 1)
                continue;
            for (int k = 0; k < 4; ++k) {
                if (used[k] == 0) {
                    if (std::fabs(a[j][k]) >= big) {
                        big = std::fabs(a[j][k]);
                        prow = j;
                        pcol = k;
                    }
                } else if (used[k] > 1) {
                    return false;
                }
            }
        }
        if (++used[pcol] > 1)
            return false;
        if (prow != pcol)
            for (int l = 0; l < 4; ++l)
                std::swap(a[prow][l], a[pcol][l]);
        rowOf[step] = prow;
        colOf[step] = pcol;
        if (a[pcol][pcol] == T(0))
            return false;
        const T pivinv = T(1.0 / double(a[pcol][pcol]));
        a[pcol][pcol] = T(1);
        for (int l = 0; l < 4; ++l)
            a[pcol][l] *= pivinv;
        for (int ll = 0; ll < 4; ++ll) {
            if (ll == pcol)
                continue;
            const T dum = a[ll][pcol];
            a[ll][pcol] = T(0);
            for (int l = 0; l < 4; ++l)
                a[ll][l] -= a[pcol][l] * dum;
        }
    }
    for (int l = 3; l >= 0; --l)
        if (rowOf[l] != colOf[l])
            for (int k = 0; k < 4; ++k)
                std::swap(a[k][rowOf[l]], a[k][colOf[l]]);
    return true;
}

template <typename T> bool invert(T* r, const T* s)
{
    if (s[3] == T(0) && s[7] == T(0) && s[11] == T(0) && s[15] == T(1))
        return invertAffine(r, s);
    return invertGeneral(r, s);
}

template <typename D, typename S> D* convert(D* r, const S* m)
{
    S tmp[16];
    std::memmove(tmp, m, sizeof tmp);
    D out[16];
    for (int i = 0; i < 16; ++i)
        out[i] = D(tmp[i]);
    std::memmove(r, out, sizeof out);
    return r;
}

Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3d cross(const Vec3d& a, const Vec3d& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3d widen(const Vec3f& v) { return {v.x, v.y, v.z}; }

} // namespace

float* matSet4x4f(float* m, float m00, float m01, float m02, float m03, float m10, float m11,
                  float m12, float m13, float m20, float m21, float m22, float m23, float m30,
                  float m31, float m32, float m33)
{
    const float v[16] = {m00, m01, m02, m03, m10, m11, m12, m13,
                         m20, m21, m22, m23, m30, m31, m32, m33};
    std::memcpy(m, v, sizeof v);
    return m;
}

float* matIdentity4x4f(float* m) { return identity(m); }
double* matIdentity4x4d(double* m) { return identity(m); }

float* matScale4x4f(float* m, float sx, float sy, float sz)
{
    identity(m);
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
    return m;
}

float* matTranslation4x4f(float* m, float tx, float ty, float tz) { return translation(m, tx, ty, tz); }
double* matTranslation4x4d(double* m, double tx, double ty, double tz)
{
    return translation(m, tx, ty, tz);
}

float* matRotationBetween(float* m, const Vec3f& u, const Vec3f& v)
{
    return rotationFromQuat(m, quatBetweenVectorsf(u, v));
}
float* matRotationBetweend(float* m, const Vec3d& u, const Vec3d& v)
{
    return rotationFromQuat(m, quatBetweenVectorsd(u, v));
}
double* matRotateBetween4x4d(double* m, const Vec3d& u, const Vec3d& v)
{
    return rotationFromQuat(m, quatBetweenVectorsd(u, v));
}

float* matRotationFromAxis(float* m, float angle, float x, float y, float z)
{
    return rotationFromQuat(m, quatFromAngleAxisXYZd(angle, x, y, z));
}
float* matRotationFromAxisd(float* m, float angle, const Vec3d& axis)
{
    return rotationFromQuat(m, quatFromAxisAngled(angle, axis));
}
double* matRotateAngleAxis4x4d(double* m, double angle, double x, double y, double z)
{
    return rotationFromQuat(m, quatFromAngleAxisXYZd(angle, x, y, z));
}
double* matRotateAxis4x4d(double* m, double angle, const Vec3d& axis)
{
    return rotationFromQuat(m, quatFromAxisAngled(angle, axis));
}
double* matRotateAxisf4x4d(double* m, double angle, const Vec3f& axis)
{
    return rotationFromQuat(m, quatFromAxisAnglef(angle, axis));
}

float* matRotationFromQuat(float* m, const Quatd& q) { return rotationFromQuat(m, q); }
double* matRotationFromQuat4x4d(double* m, const Quatd& q) { return rotationFromQuat(m, q); }
void matSetRotationQuatf(float* m, const Quatd& q) { setRotationQuat(m, q); }
void matSetRotationQuatd(double* m, const Quatd& q) { setRotationQuat(m, q); }
Quatd matToQuaternion(const float* m) { return toQuaternion(m); }
Quatd matToQuaternionD(const double* m) { return toQuaternion(m); }

void matSetTranslationf(float* m, float x, float y, float z)
{
    m[12] = x;
    m[13] = y;
    m[14] = z;
}
void matSetTranslationPtf(float* m, const Vec3f& t) { matSetTranslationf(m, t.x, t.y, t.z); }
void matSetTranslationPtd(float* m, const Vec3d& t)
{
    matSetTranslationf(m, float(t.x), float(t.y), float(t.z));
}
void matSetTranslation4x4d(double* m, double x, double y, double z)
{
    m[12] = x;
    m[13] = y;
    m[14] = z;
}
void matSetTranslationPt4x4d(double* m, const Vec3d& t) { matSetTranslation4x4d(m, t.x, t.y, t.z); }

float* matMultiply4x4f(float* r, const float* a, const float* b) { return multiply(r, a, b); }
double* matMultiply4x4d(double* r, const double* a, const double* b) { return multiply(r, a, b); }
float* matPreMult4x4f(float* m, const float* a) { return multiply(m, a, m); }
double* matPreMult4x4d(double* m, const double* a) { return multiply(m, a, m); }
float* matPostMult4x4f(float* m, const float* b) { return multiply(m, m, b); }

bool matInvert4x4f(float* r, const float* s) { return invert(r, s); }
bool matInvert4x4d(double* r, const double* s) { return invert(r, s); }
bool matInvertAffine4x4f(float* r, const float* s) { return invertAffine(r, s); }
bool matInvertAffine4x4d(double* r, const double* s) { return invertAffine(r, s); }
bool matInvertGeneral4x4f(float* r, const float* s) { return invertGeneral(r, s); }
bool matInvertGeneral4x4d(double* r, const double* s) { return invertGeneral(r, s); }

float* matLookAt(float* m, const Vec3d& eye, const Vec3d& centre, const Vec3d& up)
{
    Vec3d f = sub(centre, eye);
    vecNormalizeInPlaced(&f);
    Vec3d s = cross(f, up);
    vecNormalizeInPlaced(&s);
    Vec3d u = cross(s, f);
    vecNormalizeInPlaced(&u);
    matSet4x4f(m, float(s.x), float(u.x), float(-f.x), 0.0f, //
               float(s.y), float(u.y), float(-f.y), 0.0f,    //
               float(s.z), float(u.z), float(-f.z), 0.0f,    //
               0.0f, 0.0f, 0.0f, 1.0f);
    float t[16];
    translation(t, float(-eye.x), float(-eye.y), float(-eye.z));
    return matPreMult4x4f(m, t);
}

float* matTranspose4x4f(float* m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(m[4 * i + j], m[4 * j + i]);
    return m;
}

float* matRotationY4x4f(float* m, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return matSet4x4f(m, c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}

float* matRotationZ4x4f(float* m, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return matSet4x4f(m, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

void persAlignToDirection(const Vec3f* direction, float* result)
{
    if (!direction || !result)
        return;
    // The direction and the matrix stay in locals (the effects align every streak segment they
    // make); the sums are the same, in the same order.
    float d0 = direction->x, d1 = direction->y, d2 = direction->z;
    const float len = std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
    if (len != 0.0f) {
        d0 /= len;
        d1 /= len;
        d2 /= len;
    }
    float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // r = r.x and d = d.x for a 3 x 3 step x.
    const auto apply = [&](const float (&x)[9]) {
        float o[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                o[3 * i + j] = r[3 * i] * x[j] + r[3 * i + 1] * x[3 + j] + r[3 * i + 2] * x[6 + j];
        for (int k = 0; k < 9; ++k)
            r[k] = o[k];
        const float n0 = d0 * x[0] + d1 * x[3] + d2 * x[6];
        const float n1 = d0 * x[1] + d1 * x[4] + d2 * x[7];
        const float n2 = d0 * x[2] + d1 * x[5] + d2 * x[8];
        d0 = n0, d1 = n1, d2 = n2;
    };
    float h = mathFastSqrt(d0 * d0 + d1 * d1);
    if (h > 0.0001f) {
        const float c = d0 / h, s = d1 / h;
        apply({c, -s, 0, s, c, 0, 0, 0, 1});
    }
    h = mathFastSqrt(d2 * d2 + d0 * d0);
    if (h > 0.0001f) {
        const float c = d0 / h, s = d2 / h;
        apply({s, 0, c, 0, 1, 0, -c, 0, s});
    }
    h = mathFastSqrt(d2 * d2);
    if (h > 0.0001f) {
        const float c = d1 / h, s = d2 / h;
        apply({1, 0, 0, 0, c, -s, 0, s, c});
    }
    matSet4x4f(result, r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, 0, 0, 0, 1);
}

double* matFromFloat4x4d(double* r, const float* m) { return convert(r, m); }
float* matDoubleToFloat4x4(float* r, const double* m) { return convert(r, m); }
double* matCopy4x4d(double* r, const double* s) { return convert(r, s); }

Vec3d* matTransformPointd(Vec3d* r, const Vec3d& p, const float* m)
{
    const Vec3d in = p;
    r->x = in.x * m[0] + in.y * m[4] + in.z * m[8] + m[12];
    r->y = in.x * m[1] + in.y * m[5] + in.z * m[9] + m[13];
    r->z = in.x * m[2] + in.y * m[6] + in.z * m[10] + m[14];
    return r;
}

Vec3d* matRotatePointd(Vec3d* r, const Vec3d& p, const float* m)
{
    const Vec3d in = p;
    r->x = in.x * m[0] + in.y * m[4] + in.z * m[8];
    r->y = in.x * m[1] + in.y * m[5] + in.z * m[9];
    r->z = in.x * m[2] + in.y * m[6] + in.z * m[10];
    return r;
}

double vecNormalizeLengthd(Vec3d* v)
{
    const double len = std::sqrt(dot(*v, *v));
    if (len > 0.0)
        *v = {v->x / len, v->y / len, v->z / len};
    return len;
}

Vec3d* vecNormalizeInPlaced(Vec3d* v)
{
    vecNormalizeLengthd(v);
    return v;
}

float vecNormalizeFast(Vec3f* v)
{
    const float k = mathFastInvSqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    v->x *= k;
    v->y *= k;
    v->z *= k;
    return v->x;
}

Vec3d* vecClosestPointOnSegment(Vec3d* r, const Vec3d& a, const Vec3d& b, const Vec3d& p)
{
    const Vec3d ab = sub(b, a);
    const double len2 = dot(ab, ab);
    double t = 0.0;
    // A zero-length segment is the point a.
    if (len2 > 0.0) {
        t = dot(sub(p, a), ab) / len2;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    }
    *r = {a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z};
    return r;
}

double vecDistanceSquaredd(const Vec3d& a, const Vec3d& b)
{
    const Vec3d d = sub(a, b);
    return dot(d, d);
}

Quatd quatFromAngleAxisXYZd(double angle, double x, double y, double z)
{
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len < 0.0000001)
        return {0.0, 0.0, 0.0, 1.0};
    const double s = std::sin(angle / 2);
    return {s * x / len, s * y / len, s * z / len, std::cos(angle / 2)};
}

Quatd quatFromAxisAngled(double angle, const Vec3d& axis)
{
    return quatFromAngleAxisXYZd(angle, axis.x, axis.y, axis.z);
}

Quatd quatFromAxisAnglef(double angle, const Vec3f& axis)
{
    return quatFromAxisAngled(angle, widen(axis));
}

Quatd quatBetweenVectorsd(const Vec3d& from, const Vec3d& to)
{
    Vec3d f = from, t = to;
    auto scale = [](Vec3d& v, double n) {
        if (n != 0.0) // a zero vector stays zero rather than turning into NaNs
            v = {v.x / n, v.y / n, v.z / n};
    };
    const double q2f = dot(f, f);
    double n = 1.0;
    if (q2f < 0.9999999 || q2f > 1.0000001) {
        n = std::sqrt(q2f);
        scale(f, n);
    }
    const double q2t = dot(t, t);
    if (q2t < 0.9999999 || q2t > 1.0000001) {
        if (!(std::fabs(q2t - q2f) < 0.0000001))
            n = std::sqrt(q2t);
        scale(t, n);
    }
    const double k = dot(f, t) + 1.0;
    if (k >= 0.0000001) {
        const double w = std::sqrt(k / 2);
        const Vec3d c = cross(f, t);
        return {c.x / (2 * w), c.y / (2 * w), c.z / (2 * w), w};
    }
    if (std::fabs(f.x) < 0.6) {
        const double m = std::sqrt(1 - f.x * f.x);
        return {0.0, f.z / m, -f.y / m, 0.0};
    }
    if (std::fabs(f.y) < 0.6) {
        const double m = std::sqrt(1 - f.y * f.y);
        return {-f.z / m, 0.0, f.x / m, 0.0};
    }
    const double m = std::sqrt(1 - f.z * f.z);
    return {f.y / m, -f.x / m, 0.0, 0.0};
}

Quatd quatBetweenVectorsf(const Vec3f& from, const Vec3f& to)
{
    return quatBetweenVectorsd(widen(from), widen(to));
}

void matTransformPointProjective(float out[3], const float p[3], const float* m)
{
    const float x = p[0], y = p[1], z = p[2];
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    const float s = w != 0.0f ? 1.0f / w : 1.0f;
    out[0] = (x * m[0] + y * m[4] + z * m[8] + m[12]) * s;
    out[1] = (x * m[1] + y * m[5] + z * m[9] + m[13]) * s;
    out[2] = (x * m[2] + y * m[6] + z * m[10] + m[14]) * s;
}
