// Kit maths: rotations in degrees acting on row vectors, normalising, flares, boxes, transforms.
#include "treekit/arb_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void RowTimes(const float p[3], const float m[9], float out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j];
}

TEST(ArbMath, NormalizeExactOrByHundred)
{
    struct Case {
        float in[3], out[3], factor;
    } cases[] = {
        {{0, 0, 0.001f}, {0, 0, 0.1f}, 100.0f},
        {{3, 0, 4}, {0.6f, 0, 0.8f}, 0.2f},
        {{0, 0, 0}, {0, 0, 0}, 100.0f},
        // Just above the threshold the exact root is used.
        {{0.0035f, 0, 0}, {1, 0, 0}, 1.0f / 0.0035f},
    };
    for (const Case& c : cases) {
        float v[3] = {c.in[0], c.in[1], c.in[2]};
        EXPECT_FLOAT_EQ(arbNormalize(v), c.factor);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(v[i], c.out[i]) << i;
    }
}

TEST(ArbMath, RotationsActOnRowVectors)
{
    const float eps = 1e-6f;
    struct Case {
        void (*rotate)(float*, float);
        float in[3], out[3];
    } cases[] = {
        {arbRotateZ, {1, 0, 0}, {0, 1, 0}},
        {arbRotateX, {0, 1, 0}, {0, 0, 1}},
        {arbRotateY, {0, 0, 1}, {1, 0, 0}},
        {arbRotateY, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        c.rotate(m, 90.0f);
        float p[3];
        RowTimes(c.in, m, p);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], c.out[i], eps) << i;
    }

    // The rotation asked for last acts on the point first: after Z then X, y goes to z (X first)
    // rather than to -x (Z first).
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    arbRotateZ(m, 90.0f);
    arbRotateX(m, 90.0f);
    const float y[3] = {0, 1, 0};
    float p[3];
    RowTimes(y, m, p);
    EXPECT_NEAR(p[0], 0.0f, eps);
    EXPECT_NEAR(p[1], 0.0f, eps);
    EXPECT_NEAR(p[2], 1.0f, eps);

    // Ryz(a, b) is Ry(a) Rz(b); the axis rotation about z is Rz; SetAxisRotation replaces.
    float yz[9] = {0, 1, 0, 1, 0, 0, 0, 0, 2}, steps[9] = {0, 1, 0, 1, 0, 0, 0, 0, 2};
    arbRotateYZ(yz, 30.0f, 50.0f);
    arbRotateZ(steps, 50.0f);
    arbRotateY(steps, 30.0f);
    float about[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2}, z[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    const float axisZ[3] = {0, 0, 1};
    arbRotateAxis(about, 40.0f, axisZ);
    arbRotateZ(z, 40.0f);
    float set[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    const float axisX[3] = {1, 0, 0};
    const float last = arbSetAxisRotation(set, 90.0f, axisX);
    float rx[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    arbRotateX(rx, 90.0f);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(yz[i], steps[i], eps) << i;
        EXPECT_NEAR(about[i], z[i], eps) << i;
        EXPECT_NEAR(set[i], rx[i], eps) << i;
    }
    EXPECT_EQ(last, set[8]);

    // A general axis: the axis itself stays put, a perpendicular vector turns by the angle.
    const float axis[3] = {0.6f, 0.8f, 0.0f};
    float r[9];
    arbSetAxisRotation(r, 90.0f, axis);
    RowTimes(axis, r, p);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], axis[i], eps);
    const float across[3] = {0.8f, -0.6f, 0.0f};
    RowTimes(across, r, p);
    EXPECT_NEAR(p[0] * across[0] + p[1] * across[1] + p[2] * across[2], 0.0f, eps);
    EXPECT_NEAR(std::fabs(p[2]), 1.0f, eps);
}

TEST(ArbMath, FlareInfluence)
{
    const float rad = 3.14159265f / 180.0f;
    SFlare flare;
    flare.m_fCenter = 350 * rad;
    flare.m_fWidth = 20 * rad;
    flare.m_fRadialExponent = 1.0f;
    flare.m_fLength = 0.5f;
    flare.m_fLengthExponent = 2.0f;
    flare.m_fStrength = 0.8f;
    struct Case {
        float angle, distance, expected;
    } cases[] = {
        {5 * rad, 0.0f, 0.25f * 0.8f},            // 15 degrees across the full turn
        {350 * rad, 0.25f, 0.8f * 0.25f},         // on the centre, half way: ((0.5-0.25)/0.5)^2
        {330 * rad, 0.0f, 0.0f},                  // at the width
        {15 * rad, 0.0f, 0.0f},                   // 25 degrees across the turn
        {350 * rad, 0.5f, 0.0f},                  // at the length
    };
    for (const Case& c : cases)
        EXPECT_NEAR(arbFlareInfluence(flare, c.angle, c.distance), c.expected, 1e-5f) << c.angle;

    // Width or length not above 0 (or NaN): no influence and no division by zero.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SFlare narrow = flare, shortFlare = flare;
        narrow.m_fWidth = bad;
        shortFlare.m_fLength = bad;
        EXPECT_EQ(arbFlareInfluence(narrow, 350 * rad, 0.0f), 0.0f);
        EXPECT_EQ(arbFlareInfluence(shortFlare, 350 * rad, -1.0f), 0.0f);
    }
}

TEST(ArbMath, VectorsAndRegions)
{
    arbVec a(1, 2, 3), b(4, 6, 8);
    b.m_nDim = 2;
    const arbVec sum = a + b, difference = b - a, scaled = a * 2.0f;
    EXPECT_EQ(sum.m_nDim, 2);
    EXPECT_EQ(sum[0], 5.0f);
    EXPECT_EQ(sum[1], 8.0f);
    EXPECT_EQ(sum[2], 0.0f);
    EXPECT_EQ(difference[0], 3.0f);
    EXPECT_EQ(difference[1], 4.0f);
    EXPECT_EQ(scaled.m_nDim, 3);
    EXPECT_EQ(scaled[2], 6.0f);
    // Only the components of the dimension scale.
    EXPECT_EQ((b * 2.0f)[2], 8.0f);
    EXPECT_EQ((b * 2.0f)[1], 12.0f);
    arbVec n = arbVec(3, 0, 4);
    n.Normalize();
    EXPECT_FLOAT_EQ(n[0], 0.6f);
    EXPECT_FLOAT_EQ(n[2], 0.8f);
    arbVec zero;
    zero.Normalize();
    EXPECT_EQ(zero[0], 0.0f);

    arbRegion box;
    EXPECT_FALSE(box.IsSet());
    const float p[3] = {1, -2, 3};
    box.Extend(p);
    EXPECT_TRUE(box.IsSet());
    EXPECT_EQ(box.m_cMin[1], -2.0f);
    EXPECT_EQ(box.m_cMax[1], -2.0f);
    arbRegion other;
    const float q[3] = {-5, 0, 9};
    other.Extend(q);
    box.Union(other);
    EXPECT_EQ(box.m_cMin[0], -5.0f);
    EXPECT_EQ(box.m_cMax[0], 1.0f);
    EXPECT_EQ(box.m_cMin[2], 3.0f);
    EXPECT_EQ(box.m_cMax[2], 9.0f);
    arbRegion empty;
    box.Union(empty);
    EXPECT_EQ(box.m_cMax[2], 9.0f);
}

TEST(ArbMath, Transforms)
{
    const float eps = 1e-6f;
    arbTransform t;
    t.m_afData[3][0] = 10.0f; // translation
    t.Rotate(90.0f, 'z');
    const float x[3] = {1, 0, 0};
    float p[3];
    t.TransformPoint(x, p);
    EXPECT_NEAR(p[0], 10.0f, eps);
    EXPECT_NEAR(p[1], 1.0f, eps);
    t.TransformVector(x, p);
    EXPECT_NEAR(p[0], 0.0f, eps);
    EXPECT_NEAR(p[1], 1.0f, eps);
    // Rotation premultiplies: the translation row stays.
    EXPECT_EQ(t.m_afData[3][0], 10.0f);

    arbTransform same = t;
    same.Rotate(45.0f, 'q');
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(same.m_afData[i][j], t.m_afData[i][j]);
    arbTransform upper, lower;
    upper.Rotate(30.0f, 'X');
    lower.Rotate(30.0f, 'x');
    EXPECT_EQ(upper.m_afData[1][2], lower.m_afData[1][2]);
    EXPECT_NEAR(upper.m_afData[1][2], 0.5f, eps);

    arbTransform scaled;
    scaled.m_afData[3][2] = 7.0f;
    scaled.Scale(3.0f);
    const float one[3] = {1, 1, 1};
    scaled.TransformPoint(one, p);
    EXPECT_EQ(p[0], 3.0f);
    EXPECT_EQ(p[2], 10.0f);

    // Multiply: a scale then a translation, as row vectors.
    arbTransform s, tr;
    s.Scale(2.0f);
    tr.m_afData[3][1] = 5.0f;
    tr.TransformPoint(one, p);
    s.Multiply(tr).TransformPoint(one, p);
    EXPECT_EQ(p[0], 2.0f);
    EXPECT_EQ(p[1], 7.0f);
    tr.Multiply(s).TransformPoint(one, p);
    EXPECT_EQ(p[1], 12.0f);

    arbTransform xy;
    xy.m_afData[3][0] = 9.0f;
    xy.SetRotationXY(90.0f, 1.0f, 0.0f);
    EXPECT_EQ(xy.m_afData[3][0], 0.0f);
    EXPECT_EQ(xy.m_afData[3][3], 1.0f);
    const float y[3] = {0, 1, 0};
    xy.TransformPoint(y, p);
    EXPECT_NEAR(p[2], 1.0f, eps);
}

} // namespace
