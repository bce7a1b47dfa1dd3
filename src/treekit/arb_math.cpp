/*
 * Builds and combines the kit's rotations, and does the arithmetic of its flares, short vectors,
 * boxes and 4x4 transforms. The 3x3 rotate functions each fill a matrix R and pass it to one
 * shared pre-multiply step. The 4x4 transform turns its rotations out of the same 3x3 code and
 * copies them into its upper left corner, so both sizes agree on sign and order. Nothing is kept
 * between calls: results depend on the arguments and the object alone.
 */
#include "treekit/arb_math.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegrees = 57.29578f;
constexpr float kPi = 3.14159265f;
constexpr float kLargest = 3.4028235e38f;

void Premultiply(float m[9], const float r[9])
{
    arbMatrix3Multiply(r, m, m);
}

// Laid out for row vectors: 90 degrees about z gives the rows (0, 1, 0), (-1, 0, 0), (0, 0, 1),
// which turn +x into +y. The axis must have unit length, or the result also scales and skews.
void AxisRotation(float r[9], float angle, float x, float y, float z)
{
    const float c = std::cos(angle / kDegrees), s = std::sin(angle / kDegrees), t = 1.0f - c;
    const float rows[9] = {x * x * t + c,     x * y * t + z * s, x * z * t - y * s,
                           x * y * t - z * s, y * y * t + c,     y * z * t + x * s,
                           x * z * t + y * s, y * z * t - x * s, z * z * t + c};
    std::copy(rows, rows + 9, r);
}

} // namespace

float arbNormalize(float v[3])
{
    const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Callers cannot count on unit length for tiny input: a vector of length 0.003 has a squared
    // length of 0.000009, below the bound, and comes out 0.3 long. A zero vector stays zero and
    // the answer is 100.
    const float factor = s > 0.000011920929f ? 1.0f / std::sqrt(s) : 100.0f;
    for (int i = 0; i < 3; ++i)
        v[i] *= factor;
    return factor;
}

void arbMatrix3Multiply(const float a[9], const float b[9], float out[9])
{
    // The product is gathered in a local array because out may be one of the inputs, as it is in
    // Premultiply.
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::copy(r, r + 9, out);
}

void arbRotateX(float m[9], float angle)
{
    const float c = std::cos(angle / kDegrees), s = std::sin(angle / kDegrees);
    const float r[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    Premultiply(m, r);
}

void arbRotateY(float m[9], float angle)
{
    const float c = std::cos(angle / kDegrees), s = std::sin(angle / kDegrees);
    const float r[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    Premultiply(m, r);
}

void arbRotateZ(float m[9], float angle)
{
    const float c = std::cos(angle / kDegrees), s = std::sin(angle / kDegrees);
    const float r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    Premultiply(m, r);
}

void arbRotateYZ(float m[9], float a, float b)
{
    const float ca = std::cos(a / kDegrees), sa = std::sin(a / kDegrees);
    const float cb = std::cos(b / kDegrees), sb = std::sin(b / kDegrees);
    // The same as arbRotateZ by b followed by arbRotateY by a: a point meets the y rotation first,
    // then z, then the old matrix.
    const float r[9] = {ca * cb, ca * sb, -sa, -sb, cb, 0, sa * cb, sa * sb, ca};
    Premultiply(m, r);
}

void arbRotateAxis(float m[9], float angle, const float axis[3])
{
    float r[9];
    AxisRotation(r, angle, axis[0], axis[1], axis[2]);
    Premultiply(m, r);
}

float arbSetAxisRotation(float m[9], float angle, const float axis[3])
{
    AxisRotation(m, angle, axis[0], axis[1], axis[2]);
    // This element is z * z * (1 - cos) + cos, so for an axis lying in the xy plane it is the
    // cosine of the angle.
    return m[8];
}

float arbFlareInfluence(const SFlare& flare, float angle, float distance)
{
    // Written as negated tests so that NaN is refused too; past this point both divisors are above
    // 0.
    if (!(flare.m_fWidth > 0.0f) || !(flare.m_fLength > 0.0f))
        return 0.0f;
    float delta = std::fabs(angle - flare.m_fCenter);
    // Takes the short way round the branch: angle 0.1 and centre 6.2 differ by 6.1, but 0.1 + 2 pi
    // - 6.2 is about 0.18. Just one turn is added, so both angles should lie within the same turn.
    if (delta > kPi) {
        const float low = std::min(angle, flare.m_fCenter) + 2.0f * kPi;
        delta = std::fabs(low - std::max(angle, flare.m_fCenter));
    }
    // Leaving here also keeps both bases below above 0, where pow with a fractional exponent is
    // defined. Half the width away, radial exponent 2, strength 4 and distance 0 give 0.25 * 4 =
    // 1.
    if (delta >= flare.m_fWidth || distance >= flare.m_fLength)
        return 0.0f;
    return std::pow(1.0f - delta / flare.m_fWidth, flare.m_fRadialExponent) * flare.m_fStrength *
           std::pow((flare.m_fLength - distance) / flare.m_fLength, flare.m_fLengthExponent);
}

arbVec arbVec::operator+(const arbVec& other) const
{
    arbVec out;
    // The cap at 5 keeps the loop inside the array; subtraction goes through here and follows the
    // same rule.
    out.m_nDim = std::min(std::min(m_nDim, other.m_nDim), 5);
    for (int i = 0; i < out.m_nDim; ++i)
        out.m_af[i] = m_af[i] + other.m_af[i];
    return out;
}

arbVec arbVec::operator-(const arbVec& other) const
{
    return *this + other * -1.0f;
}

arbVec arbVec::operator*(float f) const
{
    arbVec out = *this;
    for (int i = 0; i < m_nDim; ++i)
        out.m_af[i] *= f;
    return out;
}

arbVec& arbVec::Normalize()
{
    float sum = 0.0f;
    for (int i = 0; i < m_nDim; ++i)
        sum += m_af[i] * m_af[i];
    const float length = std::sqrt(sum);
    if (length != 0.0f)
        for (int i = 0; i < m_nDim; ++i)
            m_af[i] /= length;
    return *this;
}

// The bounds start inverted, so the first point sets both ends, and a Union with a fresh box
// changes nothing.
arbRegion::arbRegion()
    : m_cMin(kLargest, kLargest, kLargest), m_cMax(-kLargest, -kLargest, -kLargest)
{
}

void arbRegion::Extend(const float point[3])
{
    for (int i = 0; i < 3; ++i) {
        m_cMin[i] = std::min(m_cMin[i], point[i]);
        m_cMax[i] = std::max(m_cMax[i], point[i]);
    }
}

void arbRegion::Union(const arbRegion& other)
{
    for (int i = 0; i < 3; ++i) {
        m_cMin[i] = std::min(m_cMin[i], other.m_cMin[i]);
        m_cMax[i] = std::max(m_cMax[i], other.m_cMax[i]);
    }
}

bool arbRegion::IsSet() const
{
    for (int i = 0; i < 3; ++i)
        if (m_cMin[i] != kLargest || m_cMax[i] != -kLargest)
            return true;
    return false;
}

// With row vectors a point meets this transform first and b second.
arbTransform arbTransform::Multiply(const arbTransform& b) const
{
    arbTransform out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m_afData[i][k] * b.m_afData[k][j];
            out.m_afData[i][j] = sum;
        }
    return out;
}

// The rotation has no translation of its own and goes on the left, so the fourth row of M is kept:
// points turn about the origin before they are moved.
void arbTransform::Rotate(float angle, char axis)
{
    float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    switch (axis) {
    case 'X': case 'x': arbRotateX(r, angle); break;
    case 'Y': case 'y': arbRotateY(r, angle); break;
    case 'Z': case 'z': arbRotateZ(r, angle); break;
    default: return;
    }
    arbTransform rotation;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rotation.m_afData[i][j] = r[3 * i + j];
    *this = rotation.Multiply(*this);
}

// Replaces the whole transform, so any earlier translation is lost.
void arbTransform::SetRotationXY(float angle, float x, float y)
{
    float r[9];
    AxisRotation(r, angle, x, y, 0.0f);
    *this = arbTransform();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_afData[i][j] = r[3 * i + j];
}

void arbTransform::Scale(float f)
{
    // The translation row is left out, so points are scaled before they are moved: with f 2 and
    // translation (5, 0, 0), the point (1, 0, 0) goes to x = 7, not 12.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m_afData[i][j] *= f;
}

void arbTransform::TransformPoint(const float in[3], float out[3]) const
{
    // Collected locally so that in and out may be the same array.
    float r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = in[0] * m_afData[0][j] + in[1] * m_afData[1][j] + in[2] * m_afData[2][j] + m_afData[3][j];
    std::copy(r, r + 3, out);
}

void arbTransform::TransformVector(const float in[3], float out[3]) const
{
    float r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = in[0] * m_afData[0][j] + in[1] * m_afData[1][j] + in[2] * m_afData[2][j];
    std::copy(r, r + 3, out);
}
