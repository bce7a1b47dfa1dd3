#pragma once
// Kit maths. Angles are in degrees (divided by 57.29578); matrices are row-major and act on row
// vectors (p' = p M, a 4x4 transform's translation in its fourth row); a rotate function
// pre-multiplies (M becomes R M), so the rotation asked for last acts on a point first.

#include <cstdint>
#include <cstring>

// Approximate square root: halves the exponent through the bit pattern (error up to about
// 6 percent). Tree lengths, radii and LOD distances depend on its exact results.
inline float arbApproxSqrt(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = (bits >> 1) + 0x1FC00000;
    float root;
    std::memcpy(&root, &bits, sizeof root);
    return root;
}

// Scales v to unit length (exact root), or by 100 when its squared length is not above
// 25 * 2^-21; answers the factor used.
float arbNormalize(float v[3]);

// v M for a row vector v and a row-major 3x3 M; out is not v.
inline void arbRowTimes(const float v[3], const float m[9], float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = v[0] * m[c] + v[1] * m[3 + c] + v[2] * m[6 + c];
}

// out = a b (3x3); out may be a or b.
void arbMatrix3Multiply(const float a[9], const float b[9], float out[9]);
void arbRotateX(float m[9], float angle);
void arbRotateY(float m[9], float angle);
void arbRotateZ(float m[9], float angle);
// R = Ry(a) Rz(b) in one step.
void arbRotateYZ(float m[9], float a, float b);
// About a unit axis.
void arbRotateAxis(float m[9], float angle, const float axis[3]);
// m becomes the axis rotation itself; answers its last element.
float arbSetAxisRotation(float m[9], float angle, const float axis[3]);

// A bump on a branch's cross-sections (angles in radians, length as a fraction of the branch).
struct SFlare {
    float m_fCenter = 0.0f;
    float m_fWidth = 0.0f;
    float m_fRadialExponent = 1.0f;
    float m_fLength = 0.0f;
    float m_fLengthExponent = 1.0f;
    float m_fStrength = 0.0f;
};

// How much the flare lifts a point at angle (radians) around the branch and distance along it;
// 0 outside the flare, and for a flare whose width or length is not above 0.
float arbFlareInfluence(const SFlare& flare, float angle, float distance);

// A short vector of 1 to 5 components.
struct arbVec {
    float m_af[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_nDim = 3;

    arbVec() = default;
    arbVec(float x, float y, float z) : m_af{x, y, z, 0.0f, 0.0f} {}

    float& operator[](int i) { return m_af[i]; }
    float operator[](int i) const { return m_af[i]; }
    // Component-wise over the smaller dimension of the two.
    arbVec operator+(const arbVec& other) const;
    arbVec operator-(const arbVec& other) const;
    arbVec operator*(float f) const;
    // Exact unit length; a zero vector stays as it is.
    arbVec& Normalize();
};

// An axis-aligned box; a fresh one holds the extremes the first point replaces.
struct arbRegion {
    arbRegion();
    void Extend(const float point[3]);
    void Union(const arbRegion& other);
    bool IsSet() const;

    arbVec m_cMin;
    arbVec m_cMax;
};

struct arbTransform {
    float m_afData[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    // this b.
    arbTransform Multiply(const arbTransform& b) const;
    // 'X', 'Y' or 'Z' (either case) rotates, M = R M; any other letter leaves M as it is.
    void Rotate(float angle, char axis);
    // M becomes the rotation about the unit axis (x, y, 0).
    void SetRotationXY(float angle, float x, float y);
    // M = diag(f, f, f, 1) M.
    void Scale(float f);
    // p M for the point (x, y, z, 1); the fourth column is not applied.
    void TransformPoint(const float in[3], float out[3]) const;
    // p M for the direction (x, y, z, 0).
    void TransformVector(const float in[3], float out[3]) const;
};
