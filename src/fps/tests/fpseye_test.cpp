// The eye's pitch as the view has it carries the view model and the shots: whatever the look,
// the recoil and the kicks, the arms and weapon stay before the eye and the rounds leave where
// it looks.
#include "fpsarms_fixture.h"
#include "fps/fpsmove.h"

#include <gtest/gtest.h>

#include <cmath>

using fpsarms::Arms;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

class Eye : public Arms {
protected:
    void SetUp() override
    {
        Arms::SetUp();
        fpFPSResetSway();
        setTuning(26, 80); // the view's limits: 80 degrees down and up
        setTuning(27, 80);
        rifle = hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
        st().stateFlags |= FPS_STATE_STEADY; // no sway
    }
    // The view's forward axis in the soldier's frame (x sideways, y forward, z up): the view
    // matrix's third row looks back.
    void viewForward(double out[3])
    {
        fpFPSUpdateView(nullptr);
        const float* v = st().viewMatrix;
        out[0] = -v[8], out[1] = -v[10], out[2] = -v[9];
    }
    FPSWeaponData* rifle = nullptr;
};

struct Row {
    const char* what;
    double aim, recoil, eye; // degrees, up positive
};
const Row kRows[] = {
    {"level", 0, 0, 0},
    {"10 down", -10, 0, -10},
    {"30 up", 30, 0, 30},
    {"at the lower limit with the recoil over it", -75, 12, -80},
    {"kicked far past the upper limit", 150, 0, 80},
    {"recoil on a level look", 0, 4, -4},
};

TEST_F(Eye, TheViewModelLooksWhereTheViewLooksAtEveryPitch)
{
    for (const Row& r : kRows) {
        st().aimPitch = r.aim;
        st().recoilPitch = st().recoilPending = float(r.recoil);
        rifle->muzzleClimbRate = rifle->muzzleReturn = 0; // the recoil holds
        double f[3];
        viewForward(f);
        EXPECT_NEAR(std::asin(f[2]) / kDeg, r.eye, 1e-3) << r.what << ": the view";
        fpFPSPlaceViewModel();
        ASSERT_TRUE(skeleton.finalTransform);
        // Its forward axis (row 1) is the view's.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(skeleton.finalTransform[4 + k], f[k], 1e-5) << r.what << " axis " << k;
        EXPECT_NEAR(skeleton.finalTransform[14], 1.7f, 1e-5) << r.what << ": at the eye";
    }
}

TEST_F(Eye, TheRoundsLeaveWhereTheEyeLooks)
{
    // The soldier faces north on level ground: the world's forward is y, up is z.
    for (const Row& r : kRows) {
        st().aimPitch = r.aim;
        st().recoilPitch = st().recoilPending = float(r.recoil);
        rifle->muzzleClimbRate = rifle->muzzleReturn = 0;
        double f[3];
        viewForward(f);
        float m[16], local[3];
        double at[3];
        fpFPSGetFirePointWorld(m, at, local);
        EXPECT_NEAR(std::asin(double(m[6])) / kDeg, r.eye, 1e-3) << r.what;
        EXPECT_NEAR(double(m[4]), 0, 1e-5) << r.what << ": straight ahead";
    }
    // The weapon's sight correction and its sight elevation turn the round off the eye's line
    // by their own angles only.
    st().aimPitch = -10;
    st().recoilPitch = st().recoilPending = 0;
    fpFPSUpdateView(nullptr);
    rifle->aimVerticalCorrection = 2;
    st().sightElevation[ENFIELD] = 0.5f;
    float m[16], local[3];
    double at[3];
    fpFPSGetFirePointWorld(m, at, local);
    EXPECT_NEAR(std::asin(double(m[6])) / kDeg, -10 + 2 - 0.5, 1e-3);
}

TEST_F(Eye, TheSwayTurnsTheArmsAndTheShotsAlike)
{
    // Sway values that move the aim (as the first-person data file has them numbered).
    const struct {
        int n;
        double v;
    } values[] = {{46, 1},   {47, 1},   {48, 1},   {49, 1}, {50, 60},  {51, 180}, {52, 1},   {53, 2},
                  {54, 1},   {55, 3},   {56, 1},   {57, 4}, {58, 1},   {59, 0.8}, {60, 0.5}, {61, 0.5},
                  {62, 1.5}, {63, 3},   {64, 0.5}, {65, 200}, {66, 200}, {67, 5}, {135, 0.3}};
    for (const auto& v : values)
        setTuning(v.n, v.v);
    rifle->weaponMoveMultiplier = rifle->weaponHeartMultiplier = rifle->weaponBreathMultiplier = 1;
    rifle->weaponPoseMultiplier = 1;
    st().stateFlags = (st().stateFlags & ~uint32_t(FPS_STATE_STEADY)) | FPS_STATE_AIM;
    vel()[0] = 2;
    st().aimPitch = -10;
    double worst = 0;
    for (int k = 0; k < 40; ++k) {
        gmlpFrameTime += 37;
        double f[3];
        viewForward(f);
        fpFPSPlaceViewModel();
        float m[16];
        ASSERT_TRUE(fpFPSGetFirePointMatrix(nullptr, m, false));
        // Both leave the eye's line by the same sway: the round goes where the rifle points.
        EXPECT_NEAR(skeleton.finalTransform[6], m[6], 1e-5) << k;
        worst = std::max(worst, std::fabs(std::asin(double(m[6])) / kDeg + 10));
    }
    EXPECT_GT(worst, 0.01) << "the sway moves them off the eye's line";
}

} // namespace
