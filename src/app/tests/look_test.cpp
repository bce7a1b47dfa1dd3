// Expected values: tests/peers/math_cases.py (standard-library Python), or by hand.
#include "../../../tests/fakes/player_vehicle.h"
#include "app/gmlp.h"
#include "app/look.h"
#include "core/mat.h"
#include "hud/pers.h"
#include "input/imap.h"
#include "script/tutevent.h"
#include "../../../tests/fakes/tutorial_probe.h"
#include "veh/veh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr double kDeg = M_PI / 180.0;

class Look : public ::testing::Test {
protected:
    void SetUp() override
    {
        vehSetBailedOutStandIn(0);
        fake_ = std::make_unique<FakePlayerVehicle>(0);
        imapMouseScale = 1.5f;
        // Recentre from the mouse so no absolute axis keeps the angles.
        lookSetMouseLook(1);
        lookMouseAxis(0.0f, LOOK_CODE_MOUSE_Z, LOOK_INPUT_RELATIVE);
        lookResetAngles();
        lookSetMouseLook(0);
        for (int code = LOOK_CODE_FIRST; code <= LOOK_CODE_LAST; ++code)
            lookViewHandler(0.0f, code);
    }
    void TearDown() override { fake_.reset(); }
    void setCategory(int c) { fake_->type.Type = c; }
    OwnVehicleState& own() { return *fake_->own(); }

    std::unique_ptr<FakePlayerVehicle> fake_;
};

void expectAngles(const Vec3d& got, double pitch, double heading, double tol = 1e-12)
{
    EXPECT_EQ(got.x, 0.0);
    EXPECT_NEAR(got.y, pitch, tol);
    EXPECT_NEAR(got.z, heading, tol);
}
} // namespace

TEST_F(Look, KeyCombinationsPickTheirView)
{
    struct Row {
        std::vector<int> held;
        int view; // code of the chosen row
        double headPitch, headHeading, torsoPitch, torsoHeading; // degrees
    } rows[] = {
        {{}, 1792, 0, 0, 0, 0},
        {{1792}, 1792, 0, 0, 0, 0},
        {{1793}, 1793, 0, -90, 0, -45},
        {{1792, 1798}, 1796, 0, 45, 0, 0},          // front and left
        {{1793, 1795}, 1816, -22.5, -90, -22.5, -45}, // rear and down: no key of its own
        {{1793, 1794}, 1817, 45, -90, 0, -45},
        {{1792, 1795}, 1809, -22.5, 0, -22.5, 0},
        {{1799, 1794}, 1806, 45, -90, 0, 0},
        {{1792, 1793}, 1793, 0, -90, 0, -45},       // the later key in table order wins
        {{1796, 1795}, 1810, -22.5, 45, -22.5, 0},
        {{1801, 1794}, 1808, 45, -90, 0, -45},
        {{1811}, 1811, -22.5, -45, -22.5, 0},
    };
    for (const Row& r : rows) {
        SetUp();
        for (int code : r.held)
            EXPECT_EQ(lookViewHandler(1.0f, code), 1);
        EXPECT_EQ(lookGetView(lookGetCurrentView())->code, r.view) << r.view;
        Vec3d head, torso;
        lookGetViewAngles(&head, &torso);
        expectAngles(head, r.headPitch * kDeg, r.headHeading * kDeg);
        expectAngles(torso, r.torsoPitch * kDeg, r.torsoHeading * kDeg);
    }
}

TEST_F(Look, ReleasingEveryKeyReturnsToTheFront)
{
    persSetExternalViewStandIn(true);
    TutorialProbe probe({TUT_EVENT_INPUT});
    lookViewHandler(1.0f, 1793);
    lookViewHandler(1.0f, 1795);
    lookViewHandler(0.0f, 1795);
    EXPECT_EQ(lookGetView(lookGetCurrentView())->code, 1793);
    lookViewHandler(0.0f, 1793);
    EXPECT_EQ(lookGetCurrentView(), 0);
    EXPECT_FALSE(persIsExternalView()) << "a look key selects the internal view";
    EXPECT_EQ(probe.rows(), (std::vector<std::string>{"32:1793 1", "32:1795 1", "32:1795 0", "32:1793 0"}));

    // Ignored after a bail-out and outside the look codes.
    vehSetBailedOutStandIn(1);
    EXPECT_EQ(lookViewHandler(1.0f, 1793), 1);
    vehSetBailedOutStandIn(0);
    EXPECT_EQ(lookViewHandler(1.0f, 1818), 1);
    EXPECT_EQ(lookGetCurrentView(), 0);
    EXPECT_EQ(lookGetView(26), nullptr);
    EXPECT_EQ(lookGetView(-1), nullptr);
}

TEST_F(Look, MouseLookTurnsAndClamps)
{
    // Off: the axes change nothing.
    lookMouseAxis(100.0f, LOOK_CODE_MOUSE_X, LOOK_INPUT_RELATIVE);
    EXPECT_EQ(lookGetHeading(), 0.0);
    lookToggleMouseLook(1.0f, LOOK_CODE_TOGGLE);
    EXPECT_EQ(lookIsMouseLook(), 1);
    lookToggleMouseLook(0.0f, LOOK_CODE_TOGGLE); // the release does nothing
    EXPECT_EQ(lookIsMouseLook(), 1);

    // Scale 1.5: a relative move of v turns by 1.5 x 0.5 x v x 0.001 radians.
    lookMouseAxis(100.0f, LOOK_CODE_MOUSE_X, LOOK_INPUT_RELATIVE);
    EXPECT_NEAR(lookGetHeading(), 0.075, 1e-6);
    lookMouseAxis(100.0f, LOOK_CODE_MOUSE_Y, LOOK_INPUT_RELATIVE);
    EXPECT_NEAR(lookGetPitch(), -0.075, 1e-6); // moving the mouse forward looks down

    struct Row {
        int code;
        float value;
        double heading, pitch;
    } clamps[] = {
        {LOOK_CODE_MOUSE_X, 10000.0f, 2.35619455575943, -0.075},
        {LOOK_CODE_MOUSE_X, -20000.0f, -2.35619455575943, -0.075},
        {LOOK_CODE_MOUSE_Y, 10000.0f, -2.35619455575943, -0.7853981852531433},
        {LOOK_CODE_MOUSE_Y, -20000.0f, -2.35619455575943, 1.5707963705062866},
        {LOOK_CODE_MOUSE_Z, 500.0f, -2.35619455575943, 1.5707963705062866},
    };
    for (const Row& r : clamps) {
        lookMouseAxis(r.value, r.code, LOOK_INPUT_RELATIVE);
        EXPECT_EQ(lookGetHeading(), r.heading) << r.code << " " << r.value;
        EXPECT_NEAR(lookGetPitch(), r.pitch, 1e-7) << r.code << " " << r.value;
    }
}

TEST_F(Look, MouseLookSplitsBetweenHeadAndTorso)
{
    lookSetMouseLook(1);
    // Absolute axis (kind 1): 2.5 rad requested, clamped to 135 degrees.
    lookMouseAxis(2.5f / 3.1415927f * 1000.0f, LOOK_CODE_MOUSE_X, 1);
    EXPECT_EQ(lookGetHeading(), 2.35619455575943);
    lookMouseAxis(1000.0f, LOOK_CODE_MOUSE_Y, 1); // straight up: 90 degrees
    Vec3d head, torso;
    lookGetViewAngles(&head, &torso);
    const double halfPi = 1.5707963705062866, quarterPi = 0.78539818525314331;
    expectAngles(head, quarterPi, halfPi);
    // Torso turns the rest of the heading; its pitch is held to the limit, which is about 0.
    expectAngles(torso, quarterPi - (2.35619455575943 - halfPi), 2.35619455575943 - halfPi);
    EXPECT_NEAR(torso.y, 0.0, 1e-7);
    EXPECT_NEAR(torso.z, M_PI / 4, 1e-7);

    // Looking down beyond 22.5 degrees bends the torso.
    lookMouseAxis(-400.0f, LOOK_CODE_MOUSE_Y, 1);
    lookMouseAxis(0.0f, LOOK_CODE_MOUSE_X, 1);
    lookGetViewAngles(&head, &torso);
    const double pitch = lookGetPitch();
    EXPECT_NEAR(pitch, -0.4 * halfPi, 1e-6);
    expectAngles(head, -0.39269909262657166, 0.0);
    expectAngles(torso, pitch + 0.39269909262657166, 0.0);
}

TEST_F(Look, ToggleKeepsAbsoluteAnglesButRecentresTheMouse)
{
    lookToggleMouseLook(1.0f, LOOK_CODE_TOGGLE);
    lookMouseAxis(500.0f, LOOK_CODE_MOUSE_X, 2); // a joystick axis
    const double heading = lookGetHeading();
    EXPECT_NEAR(heading, 0.5 * 3.1415927, 1e-6);
    lookToggleMouseLook(1.0f, LOOK_CODE_TOGGLE);
    lookToggleMouseLook(1.0f, LOOK_CODE_TOGGLE);
    EXPECT_EQ(lookGetHeading(), heading);

    lookMouseAxis(100.0f, LOOK_CODE_MOUSE_X, LOOK_INPUT_RELATIVE);
    lookToggleMouseLook(1.0f, LOOK_CODE_TOGGLE);
    EXPECT_EQ(lookGetHeading(), 0.0);
    EXPECT_EQ(lookGetPitch(), 0.0);
}

TEST_F(Look, VehicleCategoriesAndAbsentVehicle)
{
    lookSetMouseLook(1);
    // Category 1: the own vehicle's view angles turn as well, wrapped into -pi..pi.
    setCategory(1);
    own().state.angles[0] = 0.0;
    own().state.angles[1] = 1.5;
    own().state.angles[2] = -3.1;
    lookMouseAxis(100.0f, LOOK_CODE_MOUSE_X, LOOK_INPUT_RELATIVE);
    const double d = double(100.0f * 0.025f / 3.1415927f);
    EXPECT_NEAR(own().state.angles[2], -3.1 - d + 2 * double(3.1415927f), 1e-6);
    lookMouseAxis(-100.0f, LOOK_CODE_MOUSE_Y, LOOK_INPUT_RELATIVE);
    EXPECT_NEAR(own().state.angles[1], 1.5707963705062866, 1e-9); // 1.5 + d clamped at pi/2

    // Infantry: the first-person system takes the input.
    setCategory(2);
    const double before = lookGetHeading();
    EXPECT_EQ(lookMouseAxis(100.0f, LOOK_CODE_MOUSE_X, LOOK_INPUT_RELATIVE), 1);
    EXPECT_EQ(lookGetHeading(), before);

    fake_.reset();
    EXPECT_EQ(lookMouseAxis(100.0f, LOOK_CODE_MOUSE_X, LOOK_INPUT_RELATIVE), 0);
    EXPECT_EQ(lookGetHeading(), before);

    lookSetAimSharesMouseLook(1);
    EXPECT_EQ(lookGetAimSharesMouseLook(), 1);
    lookInstallHandlers();
}

namespace {
class HeadMotion : public ::testing::Test {
protected:
    void SetUp() override
    {
        headMotionReset();
        persFreeEye().headMotionFactor = 1.0f;
        src = {};
        matIdentity4x4f(src.body);
        matIdentity4x4f(src.body2);
        matIdentity4x4f(eye);
        gmlpFrameTime = 20000; // more than 10 s after the simulated time: restarts the clock
        update();
    }
    void update(const Vec3d& r = {0.0, 1.0, 0.5}) { headMotionUpdate(&o, &a, &src, r, eye); }

    HeadMotionSource src;
    float eye[16];
    Vec3d o, a;
};
} // namespace

TEST_F(HeadMotion, SpringFollowsTheFeltAcceleration)
{
    // The restart took no step: the head sits at rest.
    EXPECT_EQ(o.x, 0.0);
    EXPECT_NEAR(o.z, 0.05 * std::sqrt(0.08), 1e-15);

    // Accelerating along +x (two samples averaging 3), gravity on z; 16 ms later the truncated
    // step count is 15 (20.016 - 20.0 is a hair under 0.016 in doubles).
    src.accelSum[0] = 6.0;
    src.accelSamples = 2;
    gmlpFrameTime = 20016;
    update();
    EXPECT_EQ(src.accelSamples, 0);
    EXPECT_EQ(src.accelSum[0], 0.0);
    EXPECT_NEAR(o.x, 0.000329970058778, 1e-12);
    EXPECT_NEAR(a.x, 0.00215964896777, 1e-11);
    EXPECT_NEAR(o.z, 0.00694076004097, 1e-11);
    EXPECT_EQ(a.z, 0.0);

    // A gap of 15 s takes no step and gives the previous state back.
    const Vec3d before = o;
    gmlpFrameTime = 35016;
    update();
    EXPECT_EQ(o.x, before.x);
    EXPECT_EQ(o.z, before.z);

    // Absent record: nothing happens.
    Vec3d untouched = {7, 7, 7};
    EXPECT_EQ(headMotionUpdate(&untouched, &untouched, nullptr, {0, 1, 0}, eye), 0);
    EXPECT_EQ(untouched.x, 7.0);
}

TEST_F(HeadMotion, OffsetsStayClamped)
{
    src.accel[0] = -500.0;
    src.accel[1] = 500.0;
    for (uint32_t t = 20100; t <= 21000; t += 100) {
        gmlpFrameTime = t;
        update();
        EXPECT_LE(std::fabs(o.x), 0.04);
        EXPECT_LE(std::fabs(o.y), 0.04);
        EXPECT_LE(std::fabs(o.z), 0.05);
    }
    EXPECT_EQ(o.x, -0.04);
    EXPECT_EQ(o.y, 0.04);
    EXPECT_NEAR(a.x, -0.26179938577115536, 1e-15); // full deflection: 15 degrees
}

TEST_F(HeadMotion, EyeAtTheCentreOfGravityIsDefined)
{
    src.angularVelocity = {1.0, 2.0, 3.0};
    src.angularAcceleration = {4.0, 5.0, 6.0};
    gmlpFrameTime = 20050;
    update({0.0, 0.0, 0.0});
    EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z));
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y));
    // No lever arm, so the turning adds nothing: the same as a still vehicle.
    const Vec3d spun = o;
    SetUp();
    gmlpFrameTime = 20050;
    update({0.0, 0.0, 0.0});
    EXPECT_EQ(o.x, spun.x);
    EXPECT_EQ(o.z, spun.z);
}
