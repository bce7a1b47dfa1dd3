// Motion integration, approach functions and running means.
#include "veh/fmmotion.h"

#include <gtest/gtest.h>

namespace {

// Checks three pieces of motion arithmetic: moving a value or angle toward a target, integrating a
// MotionState over a time step, and keeping running means. fmMotionInit clears the state and takes
// flags that say whether inputs are velocities; without those flags they are accelerations.
// fmMotionStep then advances the state, and a null input carries on with what was held before.
TEST(FmApproach, ValuesStopAtTheTarget)
{
    EXPECT_EQ(fmApproachValue(1.0, 1.25, 10.0, 0.1), 1.25) << "a step past the target lands on it";
    EXPECT_DOUBLE_EQ(fmApproachValue(1.0, 5.0, 2.0, 0.5), 2.0);
    EXPECT_DOUBLE_EQ(fmApproachValue(1.0, -5.0, 2.0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(fmApproachValue(1.0, -5.0, -2.0, 0.5), 0.0) << "a negative rate still moves toward";
}

TEST(FmApproach, AnglesGoTheShortWayThroughPi)
{
    double a = fmApproachAngle(3.0, -3.0, 1.0, 0.1);
    EXPECT_NEAR(a, 3.1, 1e-9);
    a = fmApproachAngle(a, -3.0, 1.0, 0.1);
    // From 3.1 a step of 0.1 gives 3.2, which is past pi, so a full turn is taken off and about
    // -3.083 remains. The constant is two pi in single precision, some 1.7e-7 above the double
    // value, and the 1e-9 tolerance tells the two apart.
    EXPECT_NEAR(a, 3.2 - 6.2831854820251465, 1e-9) << "wrapped through pi, not back across 0";
    // A step of 10 is far more than the 0.083 left, so the angle lands on the target.
    EXPECT_NEAR(fmApproachAngle(a, -3.0, 1.0, 10.0), -3.0, 1e-12);
    EXPECT_NEAR(fmApproachAngle(0.5, 0.2, 1.0, 0.1), 0.4, 1e-12);
}

TEST(FmMotion, LinearStepByAccelerationAndByVelocity)
{
    MotionState s;
    fmMotionInit(&s, FM_MOTION_SPEED);
    EXPECT_EQ(s.flags, FM_MOTION_SPEED | FM_MOTION_INIT);
    const double a[3] = {2, 0, -4};
    fmMotionStep(&s, a, nullptr, 0.5);
    EXPECT_DOUBLE_EQ(s.velocity[0], 1.0);
    EXPECT_DOUBLE_EQ(s.position[0], 0.25) << "a dt^2 / 2 from rest";
    EXPECT_DOUBLE_EQ(s.position[2], -0.5);
    // The velocity is (1, 0, -2), so the square is 1 + 4.
    EXPECT_DOUBLE_EQ(s.speedSquared, 5.0);
    EXPECT_DOUBLE_EQ(s.speed, std::sqrt(5.0));
    // Without an input the acceleration held goes on.
    fmMotionStep(&s, nullptr, nullptr, 0.5);
    EXPECT_DOUBLE_EQ(s.velocity[0], 2.0);
    // 0.25 from before, plus 1.0 * 0.5 for the speed already gained, plus 2 * 0.25 / 2 for the
    // acceleration.
    EXPECT_DOUBLE_EQ(s.position[0], 1.0);

    // Initialising again also puts the position back to zero, so 3 * 2.0 gives 6 and not 7.
    fmMotionInit(&s, FM_MOTION_LINEAR_VELOCITY | FM_MOTION_SPEED_SQUARED);
    const double v[3] = {3, 4, 0};
    fmMotionStep(&s, v, nullptr, 2.0);
    EXPECT_DOUBLE_EQ(s.position[0], 6.0);
    EXPECT_DOUBLE_EQ(s.position[1], 8.0);
    EXPECT_DOUBLE_EQ(s.speedSquared, 25.0);
    EXPECT_EQ(s.speed, 0.0) << "the square only";
}

TEST(FmMotion, AngularStepTurnsTheAttitude)
{
    MotionState s;
    fmMotionInit(&s, FM_MOTION_ANGULAR_VELOCITY);
    const double rate[3] = {0, 0, 1.0};
    fmMotionStep(&s, nullptr, rate, 0.25);
    // The null rate keeps 1 radian a second going, so two quarter-second steps reach 0.5.
    fmMotionStep(&s, nullptr, nullptr, 0.25);
    EXPECT_NEAR(s.angles[2], 0.5, 1e-9);
    EXPECT_NEAR(s.angles[0], 0.0, 1e-9);

    // From a pitched attitude, no rate keeps it.
    fmMotionInit(&s, 0);
    const double pitched[3] = {0.1, 0.3, -0.7};
    fmMotionSetAttitude(&s, pitched);
    fmMotionStep(&s, nullptr, nullptr, 1.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(s.angles[i], pitched[i], 1e-9) << i;
    // By acceleration: the rate grows, then turns.
    const double spin[3] = {0, 0, 2.0};
    fmMotionInit(&s, 0);
    fmMotionStep(&s, nullptr, spin, 0.5);
    EXPECT_DOUBLE_EQ(s.angularVelocity[2], 1.0);
    // The new rate of 1.0 acts over the whole half second, which gives 0.5. The linear step
    // differs: it would give 2 * 0.25 / 2 = 0.25 for the same numbers.
    EXPECT_NEAR(s.angles[2], 0.5, 1e-9);
}

TEST(FmMotion, MeansAfterResetAndAdds)
{
    MotionAverages avg;
    fmMotionAverageReset(&avg);
    MotionState s;
    fmMotionInit(&s, 0);
    s.velocity[1] = 4;
    s.angles[2] = 0.2;
    s.position[0] = 10;
    fmMotionAverageAdd(&avg, &s);
    // The first sample after a reset becomes the mean unchanged.
    EXPECT_EQ(avg.velocity.mean[1], 4);
    EXPECT_EQ(avg.attitude.mean[2], 0.2);
    EXPECT_EQ(avg.position.mean[0], 10);
    s.position[0] = 20;
    fmMotionAverageAdd(&avg, &s);
    EXPECT_EQ(avg.position.count, 2);
    EXPECT_EQ(avg.position.mean[0], 15);
    fmMotionAverageReset(&avg);
    EXPECT_EQ(avg.position.count, 0);
    EXPECT_EQ(avg.position.mean[0], 0);
}

} // namespace
