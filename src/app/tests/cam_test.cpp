// Expected values: tests/peers/math_cases.py (standard-library Python), or by hand.
#include "app/cam.h"
#include "app/pi.h"
#include "core/mat.h"
#include "hud/pers.h"
#include "render/frustum.h"
#include "weap/weap.h"

#include <gtest/gtest.h>

namespace {
// The rotation for the angles 0.3, 0.5 and 0.7 used below, row by row. For example, kR[6] is
// -sin(0.5) and kR[0] is cos(0.5) * cos(0.7).
const float kR[9] = {0.671212166f, -0.507081873f, 0.540686788f, 0.565354208f, 0.82195437f,
                     0.0690335681f, -0.479425539f, 0.25934338f, 0.838386644f};

// persFreeEye() hands out state that outlives a test, so the view effect, offset and angles are
// reset before and after each one.
class Cam : public ::testing::Test {
protected:
    void SetUp() override
    {
        PersFreeEye& s = persFreeEye();
        matIdentity4x4f(s.viewEffect);
        s.eyeOffset = {0, 0, 0};
        s.viewAngles = {0, 0, 0};
    }
    void TearDown() override { SetUp(); }
};

// Compares a 4x4 matrix stored as rows of four, with the rotation in the upper left 3x3 and the
// translation in elements 12 to 14. A tolerance of 0 asks for equality.
void expectRows(const float* m, const float* r3x3, const float row3[3], float tol)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m[4 * r + c], r3x3[3 * r + c], tol) << r << "," << c;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(m[12 + c], row3[c], tol) << "row 3, " << c;
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
}
} // namespace

TEST_F(Cam, ZeroAnglesGiveTheEyeTranslation)
{
    persFreeEye().eyeOffset = {3, -2, 5};
    camUpdateView();
    const CamViewPoint& v = camGetViewPoint();
    EXPECT_EQ(v.xAxis.x, 1.0f);
    EXPECT_EQ(v.yAxis.y, 1.0f);
    EXPECT_EQ(v.zAxis.z, 1.0f);
    EXPECT_EQ(v.eyeOffset.x, 3.0f);
    EXPECT_EQ(v.eyeOffset.z, 5.0f);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float p[3] = {3, -2, 5};
    expectRows(piGetViewMatrix(), identity, p, 0);
}

TEST_F(Cam, CameraForGivenEyeAndAngles)
{
    persFreeEye().eyeOffset = {3, -2, 5};
    persFreeEye().viewAngles = {0.3f, 0.5f, 0.7f};
    const int frustumBefore = frustumUpdateCount();
    camUpdateView();
    // The eye offset as a row vector times kR. For x: 3 * 0.6712 - 2 * 0.5654 + 5 * -0.4794 =
    // -1.5142.
    const float row3[3] = {-1.5141996f, -1.86843746f, 5.67592644f};
    expectRows(piGetCameraMatrix(), kR, row3, 2e-6f);
    expectRows(piGetViewMatrix(), kR, row3, 2e-6f); // no view effect: V = C
    expectRows(piGetCameraViewMatrix(), kR, row3, 2e-6f);
    EXPECT_EQ(frustumUpdateCount(), frustumBefore + 1);

    const CamViewPoint& v = camGetViewPoint();
    EXPECT_NEAR(v.xAxis.y, kR[3], 1e-6); // axes are the columns
    EXPECT_NEAR(v.zAxis.x, kR[2], 1e-6);
    EXPECT_NEAR(v.viewTranslation.z, 5.67592644f, 2e-6);
    EXPECT_NEAR(v.eyeOffset.x, 3.0f, 2e-6);
    EXPECT_NEAR(v.eyeOffset.y, -2.0f, 2e-6);
    EXPECT_EQ(v.viewAngles.y, 0.5f);
    EXPECT_NEAR(weapGetViewOffset().z, 5.0f, 2e-6);

    // In front exactly when (v + eye offset) . z axis > 0: the camera sits at -p.
    const Vec3f cam = {-3, 2, -5};
    // One unit from the camera along the z axis gives a product of +1, one unit the other way -1.
    EXPECT_TRUE(camIsInFront({cam.x + v.zAxis.x, cam.y + v.zAxis.y, cam.z + v.zAxis.z}));
    EXPECT_FALSE(camIsInFront({cam.x - v.zAxis.x, cam.y - v.zAxis.y, cam.z - v.zAxis.z}));
}

TEST_F(Cam, ViewEffectSitsBetweenTranslationAndRotation)
{
    persFreeEye().eyeOffset = {3, -2, 5};
    persFreeEye().viewAngles = {0.3f, 0.5f, 0.7f};
    // A z scale shows where the effect is applied. Between translation and rotation it doubles the
    // third row of kR and turns the offset's z from 5 into 10, so x of row 3 becomes 2.0136 -
    // 1.1307 - 4.7943 = -3.9113. After the rotation it would double the third column instead.
    matScale4x4f(persFreeEye().viewEffect, 1, 1, 2);
    camUpdateView();
    const float scaled[9] = {kR[0], kR[1], kR[2], kR[3], kR[4], kR[5],
                             2 * kR[6], 2 * kR[7], 2 * kR[8]};
    const float row3[3] = {-3.91132730f, -0.571720557f, 9.86785966f};
    expectRows(piGetViewMatrix(), scaled, row3, 4e-6f);
    expectRows(piGetCameraViewMatrix(), scaled, row3, 4e-6f);
    // The camera matrix has no effect in it.
    const float plain[3] = {-1.5141996f, -1.86843746f, 5.67592644f};
    expectRows(piGetCameraMatrix(), kR, plain, 2e-6f);
}

TEST_F(Cam, ShadowViewFromAMatrix)
{
    float m[16];
    matIdentity4x4f(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[4 * r + c] = kR[3 * r + c];
    matSetTranslationf(m, 10, -20, 30);
    EXPECT_EQ(camUpdateShadowView(m), 1);
    const CamViewPoint& v = camGetViewPoint();
    EXPECT_EQ(v.viewTranslation.y, -20.0f);
    EXPECT_EQ(v.yAxis.x, kR[1]);
    // With no view effect the view matrix rebuilt from the eye offset is M again.
    const float row3[3] = {10, -20, 30};
    // The way from row 3 to the eye offset and back rounds values of up to 30, hence the wider
    // tolerance. The camera matrix must equal the given one exactly.
    expectRows(piGetViewMatrix(), kR, row3, 1e-4f);
    expectRows(piGetCameraMatrix(), kR, row3, 0);
}

TEST_F(Cam, ResetPassViewFollowsThePlayerView)
{
    persFreeEye().eyeOffset = {0, 0, 0};
    camResetPassView();
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float zero[3] = {0, 0, 0};
    expectRows(piGetViewMatrix(), identity, zero, 0);
    EXPECT_EQ(camGetViewPoint().viewAngles.z, 0.0f);
}

TEST(CamRotation, PostMultipliesTheGivenMatrix)
{
    float m[16], q[16], want[16];
    // The translation makes the order visible: multiplying from the other side would leave row 3
    // at 1, 2, 3.
    matTranslation4x4f(m, 1, 2, 3);
    matIdentity4x4f(q);
    camRotationMatrix(q, 0.3f, 0.5f, 0.7f);
    matMultiply4x4f(want, m, q);
    camRotationMatrix(m, 0.3f, 0.5f, 0.7f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], want[i]);
}
