// Expected values: tests/peers/math_cases.py (standard-library Python), or by hand.
#include "core/mat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Elements run row by row, with the translation in elements 12 to 14. The upper 3x3 block has
// determinant 1*(0 - 24) - 2*(0 - 20) + 3*(0 - 5) = 1, which is why kAInv holds whole numbers.
const float kA[16] = {1, 2, 3, 0, 0, 1, 4, 0, 5, 6, 0, 0, 7, 8, 9, 1};
const float kB[16] = {2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, -1, 2, 5, 1};
// The rows of kA weight the rows of kB: row 0 is 1*(2,0,1) + 2*(1,3,0) + 3*(0,1,4) = (4,9,13).
const float kAB[16] = {4, 9, 13, 0, 1, 7, 16, 0, 16, 18, 5, 0, 21, 35, 48, 1};
const float kAInv[16] = {-24, 18, 5, 0, 20, -15, -4, 0, -5, 4, 1, 0, 53, -42, -12, 1};
const float kProj[16] = {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.002f, 1, 0, 0, -2.002f, 0};
// The lower-right block (1.002, 1; -2.002, 0) has determinant 2.002, so element 11 is -1/2.002 =
// -0.4995005 and element 15 is 1.002/2.002 = 0.5004995.
const double kProjInv[16] = {0.666666667, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, -0.4995005, 0, 0, 1, 0.5004995};
const double kG[16] = {2, 1, 0, 3, 1, 3, 2, 0, 0, 1, 4, 1, 5, 0, 1, 2};
const double kGInv[16] = {-0.125, 0.0735294118, -0.0955882353, 0.235294118,
                          0.125,  0.338235294,  -0.139705882,  -0.117647059,
                          -0.125, -0.0441176471, 0.257352941,  0.0588235294,
                          0.375,  -0.161764706, 0.110294118,   -0.117647059};

// Two type parameters let a float result be held against a double table and the reverse; both
// sides are widened to double first. A tolerance of 0 demands exact equality.
template <typename A, typename B> void expectMatNear(const A* got, const B* want, double tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(double(got[i]), double(want[i]), tol) << "element " << i;
}

// Gives a test a writable copy in either precision, so that in-place calls leave the shared
// constants alone.
template <typename T> void toT(T* out, const float* in)
{
    for (int i = 0; i < 16; ++i)
        out[i] = in[i];
}

void expectQuat(const Quatd& q, double x, double y, double z, double w, double tol = 1e-12)
{
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
    EXPECT_NEAR(q.w, w, tol);
}
} // namespace

TEST(Mat, ProductAppliesTheLeftFactorFirstAndAllowsAliasing)
{
    float r[16], a[16], b[16];
    // The products are small whole numbers that float holds exactly, so the tolerance can be 0.
    expectMatNear(matMultiply4x4f(r, kA, kB), kAB, 0);
    toT(a, kA);
    matMultiply4x4f(a, a, kB); // result is A
    expectMatNear(a, kAB, 0);
    toT(b, kB);
    matMultiply4x4f(b, kA, b); // result is B
    expectMatNear(b, kAB, 0);
    toT(b, kB);
    // PreMult puts its second argument on the left (b = kA * b) and PostMult puts it on the right
    // (a = a * kB), so both must end at kAB. The scratch matrix is refilled before each call
    // because the previous one overwrote it.
    matPreMult4x4f(b, kA);
    expectMatNear(b, kAB, 0);
    toT(a, kA);
    matPostMult4x4f(a, kB);
    expectMatNear(a, kAB, 0);

    double ad[16], bd[16], rd[16];
    toT(ad, kA);
    toT(bd, kB);
    expectMatNear(matMultiply4x4d(rd, ad, bd), kAB, 0);
    matPreMult4x4d(bd, ad);
    expectMatNear(bd, kAB, 0);

    // A point goes through A, then B.
    const float ab[16] = {4, 9, 13, 0, 1, 7, 16, 0, 16, 18, 5, 0, 21, 35, 48, 1};
    Vec3d p;
    matTransformPointd(&p, {1, 0, 0}, ab);
    EXPECT_EQ(p.x, 25.0); // row 0 plus the translation row
    EXPECT_EQ(p.z, 61.0);
    // The rotate form leaves out the translation row: x stays 4, where the point form gave 4 + 21
    // = 25.
    matRotatePointd(&p, {1, 0, 0}, ab);
    EXPECT_EQ(p.x, 4.0);
}

TEST(Mat, InversesOnBothPaths)
{
    float r[16];
    ASSERT_TRUE(matInvert4x4f(r, kA)); // column 3 is (0, 0, 0, 1): affine path
    // Elements reach 53 in size, so float rounding needs a wider tolerance here than in the double
    // run below.
    expectMatNear(r, kAInv, 2e-5);
    ASSERT_TRUE(matInvert4x4f(r, kProj)); // a projection: general path
    expectMatNear(r, kProjInv, 1e-6);
    float g[16];
    for (int i = 0; i < 16; ++i)
        g[i] = float(kG[i]);
    ASSERT_TRUE(matInvertGeneral4x4f(g, g)); // in place
    expectMatNear(g, kGInv, 1e-6);

    double d[16], rd[16];
    toT(d, kA);
    ASSERT_TRUE(matInvert4x4d(d, d));
    expectMatNear(d, kAInv, 1e-12);
    ASSERT_TRUE(matInvert4x4d(rd, kG));
    // The table is written to nine significant digits, which limits how tight this tolerance can
    // be.
    expectMatNear(rd, kGInv, 1e-9);
    toT(d, kProj);
    ASSERT_TRUE(matInvertGeneral4x4d(rd, d));
    // The input was widened from float constants such as 1.002f, so even the double inverse
    // carries float-sized error.
    expectMatNear(rd, kProjInv, 1e-6);
    // Both paths agree on an affine matrix.
    toT(d, kA);
    ASSERT_TRUE(matInvertGeneral4x4d(rd, d));
    expectMatNear(rd, kAInv, 1e-12);
}

TEST(Mat, SingularMatricesAreRefused)
{
    // A zero row (general path), dependent rows (general path), a flattening scale (affine).
    const float zeroRow[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3};
    // Row 1 is twice row 0.
    const float dependent[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 2, 1, 1, 1, 1};
    const float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1};
    float r[16];
    EXPECT_FALSE(matInvert4x4f(r, zeroRow));
    EXPECT_FALSE(matInvert4x4f(r, dependent));
    const float keep[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // The 9s are a marker: an element written before the refusal would show up in the comparison
    // below.
    toT(r, keep);
    EXPECT_FALSE(matInvert4x4f(r, flat));
    expectMatNear(r, keep, 0); // untouched, no infinities
    double d[16], rd[16];
    toT(d, zeroRow);
    EXPECT_FALSE(matInvert4x4d(rd, d));
    toT(d, flat);
    EXPECT_FALSE(matInvertAffine4x4d(rd, d));
}

TEST(Mat, LookAt)
{
    // Forward is (3,4,0)/5 = (0.6,0.8,0) and side is forward x up = (0.8,-0.6,0). Side, up and
    // negated forward fill columns 0 to 2. The last row is the eye's negated dot product with each
    // column: x is -(0.8 - 1.2) = 0.4.
    const float expected[16] = {0.8f, 0, -0.6f, 0, -0.6f, 0, -0.8f, 0, 0, 1, 0, 0, 0.4f, -3, 2.2f, 1};
    float m[16];
    matLookAt(m, {1, 2, 3}, {4, 6, 3}, {0, 0, 1});
    expectMatNear(m, expected, 1e-6);
    // The centre lands straight ahead on -z at its distance.
    Vec3d p;
    matTransformPointd(&p, {4, 6, 3}, m);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    EXPECT_NEAR(p.z, -5, 1e-6);
}

TEST(Mat, QuaternionBetweenVectors)
{
    // Sine and cosine of 45 degrees: a quaternion stores the half angle, so a quarter turn has
    // this in both w and its axis component.
    const double h = std::sqrt(0.5);
    struct Row {
        Vec3d from, to;
        Quatd q;
    } rows[] = {
        {{1, 0, 0}, {-1, 0, 0}, {-0.0, 0, 1, 0}}, // opposite: half turn about z
        {{0, 1, 0}, {0, -1, 0}, {0, 0, -1, 0}},   // opposite: |x| < 0.6 branch
        {{0, 0, 1}, {0, 0, -1}, {0, 1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, h, h}},     // quarter turn about z
        {{2, 0, 0}, {0, 0, 3}, {0, -h, 0, h}},    // lengths do not matter
        {{1, 2, 3}, {1, 2, 3}, {0, 0, 0, 1}},
    };
    // Components are compared directly, so the sign is pinned too: -q would fail although it is
    // the same rotation.
    for (const Row& r : rows)
        expectQuat(quatBetweenVectorsd(r.from, r.to), r.q.x, r.q.y, r.q.z, r.q.w);
    // The opposite-vector result really is a half turn taking from onto to.
    float m[16];
    matRotationBetween(m, {0.6f, 0.8f, 0}, {-0.6f, -0.8f, 0});
    Vec3d p;
    matRotatePointd(&p, {0.6, 0.8, 0}, m);
    EXPECT_NEAR(p.x, -0.6, 1e-6);
    EXPECT_NEAR(p.y, -0.8, 1e-6);
    // Zero vectors give a defined rotation, not NaNs.
    const Quatd z = quatBetweenVectorsd({0, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(std::isfinite(z.x) && std::isfinite(z.w));
}

TEST(Mat, QuaternionsAndRotationMatrices)
{
    // A zero axis gives the identity whatever the angle; in the next call an axis of length 2 is
    // normalised first.
    expectQuat(quatFromAngleAxisXYZd(1.3, 0, 0, 0), 0, 0, 0, 1);
    expectQuat(quatFromAngleAxisXYZd(M_PI / 2, 0, 0, 2), 0, 0, std::sqrt(0.5), std::sqrt(0.5));
    float m[16];
    expectQuat(matToQuaternion(matIdentity4x4f(m)), 0, 0, 0, 1, 0);

    // A quarter turn about z turns +x into +y (row vectors).
    matRotationFromAxis(m, float(M_PI / 2), 0, 0, 1);
    Vec3d p;
    matRotatePointd(&p, {1, 0, 0}, m);
    EXPECT_NEAR(p.x, 0, 1e-7);
    EXPECT_NEAR(p.y, 1, 1e-7);

    // Matrix -> quaternion -> matrix across every branch of the largest-diagonal choice.
    const Quatd qs[] = {{0.1, 0.2, 0.3, 0.927361849549570},
                        {0.9, 0.1, 0.3, 0.3},
                        {0.1, -0.9, 0.3, 0.3},
                        {0.2, 0.3, -0.9, 0.2}};
    for (const Quatd& q : qs) {
        double md[16], back[16];
        matRotationFromQuat4x4d(md, q);
        Quatd r = matToQuaternionD(md);
        matRotationFromQuat4x4d(back, r);
        // Compares matrices rather than quaternions, because q and -q give the same matrix and the
        // conversion may return either.
        expectMatNear(back, md, 1e-12);
        float mf[16];
        matRotationFromQuat(mf, q);
        r = matToQuaternion(mf);
        matRotationFromQuat4x4d(back, r);
        expectMatNear(back, md, 2e-6);
    }
}

TEST(Mat, VectorHelpers)
{
    Vec3d z = {0, 0, 0};
    // A zero vector reports length 0 and stays zero instead of being divided by its length.
    EXPECT_EQ(vecNormalizeLengthd(&z), 0.0);
    EXPECT_EQ(vecNormalizeInPlaced(&z)->x, 0.0);
    Vec3d v = {3, 0, 4};
    EXPECT_EQ(vecNormalizeLengthd(&v), 5.0);
    EXPECT_DOUBLE_EQ(v.z, 0.8);
    Vec3f f = {0, 3, 4};
    vecNormalizeFast(&f);
    // The fast form is approximate, hence a tolerance far above float rounding; the exact value is
    // 3/5.
    EXPECT_NEAR(f.y, 0.6f, 0.002f);
    EXPECT_EQ(vecDistanceSquaredd({1, 2, 3}, {4, 6, 3}), 25.0);

    // The projection of p gives the fraction along a to b: (4,5,0) gives 40/100, so x = 4, while
    // -0.3 and 1.2 clamp to 0 and 1.
    struct Row {
        Vec3d a, b, p, want;
    } rows[] = {
        {{0, 0, 0}, {10, 0, 0}, {4, 5, 0}, {4, 0, 0}},
        {{0, 0, 0}, {10, 0, 0}, {-3, 1, 0}, {0, 0, 0}},   // clamped to the start
        {{0, 0, 0}, {10, 0, 0}, {12, 1, 0}, {10, 0, 0}},  // clamped to the end
        {{2, 2, 2}, {2, 2, 2}, {5, 5, 5}, {2, 2, 2}},     // zero length: the start point
    };
    for (const Row& r : rows) {
        Vec3d out;
        vecClosestPointOnSegment(&out, r.a, r.b, r.p);
        EXPECT_EQ(out.x, r.want.x);
        EXPECT_EQ(out.y, r.want.y);
        EXPECT_EQ(out.z, r.want.z);
    }
}

TEST(Mat, ConversionsOverlapAndSimpleBuilders)
{
    // Widening in place over the same storage.
    alignas(double) unsigned char block[16 * sizeof(double)];
    float* f = reinterpret_cast<float*>(block);
    for (int i = 0; i < 16; ++i)
        f[i] = float(i) + 0.5f;
    double* d = reinterpret_cast<double*>(block);
    // Source and destination share their first bytes. Writing d[0] covers f[0] and f[1], so a
    // plain front-to-back loop would destroy f[1] before reading it.
    matFromFloat4x4d(d, f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(d[i], i + 0.5);
    // Narrowing has the opposite hazard: f[15] lies inside d[7], so writing from the back would
    // destroy doubles not yet read.
    matDoubleToFloat4x4(f, d);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f[i], float(i) + 0.5f);

    float m[16];
    matTranslation4x4f(m, 1, 2, 3);
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[14], 3.0f);
    // Each element holds its own index, so after the transpose element 1 must hold 4 and element 4
    // must hold 1.
    matSet4x4f(m, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    matTranspose4x4f(m);
    EXPECT_EQ(m[1], 4.0f);
    EXPECT_EQ(m[4], 1.0f);
    EXPECT_EQ(m[15], 15.0f);
    matRotationZ4x4f(m, float(M_PI / 2));
    // With row vectors this sends +x to -y, the opposite sense to matRotationFromAxis about z at
    // the same angle.
    EXPECT_NEAR(m[1], -1.0f, 1e-7);
    matRotationY4x4f(m, float(M_PI / 2));
    EXPECT_NEAR(m[2], 1.0f, 1e-7);
    EXPECT_NEAR(m[8], -1.0f, 1e-7);
}

TEST(Mat, AlignToDirection)
{
    // Column 1 of the expected 3x3 block is the unit direction, so the matrix turns the direction
    // onto +y: for (0,0,5) row 2 is (0,1,0).
    struct Row {
        Vec3f dir;
        float want[9];
    } rows[] = {
        {{1, 0, 0}, {0, 1, 0, 0, 0, -1, -1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {{0, 0, 5}, {1, 0, 0, 0, 0, -1, 0, 1, 0}}, // normalised first
    };
    for (const Row& r : rows) {
        float m[16];
        persAlignToDirection(&r.dir, m);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m[4 * i + j], r.want[3 * i + j], 1e-6) << i << "," << j;
        EXPECT_EQ(m[15], 1.0f);
        EXPECT_EQ(m[12], 0.0f);
    }
    persAlignToDirection(nullptr, nullptr); // no effect
}

// Off every axis all three turns apply, each to the matrix and to the direction; the approximate
// square roots leave the rows a little off unit length, and those are the values the effects get.
TEST(Mat, AlignToADirectionOffTheAxes)
{
    struct Row {
        Vec3f dir;
        float want[9];
    } rows[] = {
        {{0.3f, -0.5f, 0.8f},
         {0.412141889f, 0.296406806f, -0.846101701f, -0.686903059f, -0.494011343f, -0.507661104f, -0.58386755f,
          0.811827302f, 0.0f}},
        {{-2.0f, 1.0f, -0.25f},
         {0.0993807763f, -0.88887161f, 0.447204977f, -0.0496903881f, 0.444435805f, 0.894409955f, -0.993807793f,
          -0.111113228f, 0.0f}},
        {{0.01f, -0.02f, -0.31f},
         {-0.441696465f, 0.0315472148f, -0.885643244f, 0.88339293f, -0.0630944297f, -0.442821622f, -0.0712413639f,
          -0.997459114f, 0.0f}},
        {{0.0f, 3.0f, 0.0f}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
    };
    for (const Row& r : rows) {
        float m[16];
        for (float& v : m)
            v = 7; // every element written
        persAlignToDirection(&r.dir, m);
        for (int i = 0; i < 3; ++i) {
            // EXPECT_FLOAT_EQ allows four units in the last place, so replacing the approximate
            // roots with exact ones would fail: for the first direction element 1 is 0.2964, not
            // 0.3/0.98995 = 0.3030.
            for (int j = 0; j < 3; ++j)
                EXPECT_FLOAT_EQ(m[4 * i + j], r.want[3 * i + j]) << r.dir.x << "," << r.dir.y << " at " << i << "," << j;
            EXPECT_EQ(m[4 * i + 3], 0.0f);
            EXPECT_EQ(m[12 + i], 0.0f);
        }
        EXPECT_EQ(m[15], 1.0f);
    }
}
