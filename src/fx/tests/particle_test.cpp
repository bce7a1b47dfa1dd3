// One particle: keys over its life, motion, stretch rules, rotation, the fast roots' bits and
// every quad kind against a double-precision reference written here from the quad rules.
#include "app/cam.h"
#include "app/gmlp.h"
#include "core/mathutil.h"
#include "fx/particle.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

struct D3 {
    double x, y, z;
};
D3 d3(const Vec3f& v) { return {v.x, v.y, v.z}; }
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dotd(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 crossd(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 unit(D3 a) { return a * (1.0 / std::sqrt(dotd(a, a))); }

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = camGetViewPoint();
        // Eye at render (0, 0, -10) looking along +z, right +x, up +y.
        CamViewPoint v{};
        v.eyeOffset = {0, 0, 10};
        v.xAxis = {1, 0, 0};
        v.yAxis = {0, 1, 0};
        v.zAxis = {0, 0, 1};
        camSetViewPoint(v);
        gmlpFrameTime = 1000;
        p_.reset();
        p_.t0 = 1000;
        p_.t3 = 2000;
        p_.lifetime = 1000;
    }
    void TearDown() override { camSetViewPoint(saved_); }
    void at(uint32_t ms)
    {
        gmlpFrameTime = ms;
        p_.update({0, 0, 0});
        p_.lastUpdateTime = int32_t(ms);
    }
    // Corner i against a reference point, within the fast roots' error.
    void expectCorner(int i, D3 want, double tolerance = 0.01)
    {
        EXPECT_NEAR(p_.corners[i].x, want.x, tolerance) << "corner " << i;
        EXPECT_NEAR(p_.corners[i].y, want.y, tolerance) << "corner " << i;
        EXPECT_NEAR(p_.corners[i].z, want.z, tolerance) << "corner " << i;
    }
    CamViewPoint saved_{};
    Particle2 p_;
};

TEST_F(ParticleTest, ResetGivesEveryFieldItsStartValue)
{
    p_.flags = 0xFFFFF;
    p_.dead = p_.surfaceTest = p_.updated = 1;
    p_.visible = 0;
    p_.glow = p_.stopstretch = p_.material = 5;
    p_.velocity = {1, 2, 3};
    p_.colourKeys[3] = {0, 0, 0};
    p_.cornerOffsets[2] = {9, 9, 9};
    p_.name = "old";
    p_.position = {7, 8, 9};
    gmlpFrameTime = 4321;
    p_.reset();
    EXPECT_EQ(p_.flags, 0u);
    EXPECT_EQ(p_.dead + p_.surfaceTest + p_.updated, 0);
    EXPECT_EQ(p_.visible, 1);
    EXPECT_EQ(p_.glow + p_.stopstretch + p_.material + p_.lifetime + p_.t0 + p_.t3, 0);
    EXPECT_EQ(p_.lastUpdateTime, 4321);
    EXPECT_EQ(p_.lastDrawnTime, 4321);
    EXPECT_EQ(p_.velocity.z, 0.0f);
    EXPECT_EQ(p_.colourKeys[3].x, 1.0f);
    EXPECT_EQ(p_.cornerOffsets[2].x, -1.0f);
    EXPECT_EQ(p_.cornerOffsets[2].y, 1.0f);
    EXPECT_TRUE(p_.name.empty());
    EXPECT_EQ(p_.position.x, 7.0) << "positions stay for the filler";
}

TEST_F(ParticleTest, KeysFollowTheSegments)
{
    p_.alphaKeys[0] = 0;
    p_.alphaKeys[1] = 1;
    p_.sizeKeys[0] = 2;
    p_.sizeKeys[1] = 4;
    p_.colourKeys[0] = {1, 0, 0};
    p_.colourKeys[1] = {0, 0, 1};
    struct Row {
        uint32_t now;
        float alpha, size, red;
    } rows[] = {{1000, 0, 2, 1}, {1250, 0.25f, 2.5f, 0.75f}, {1500, 0.5f, 3, 0.5f}, {2000, 1, 4, 0}, {2600, 1, 4, 0}};
    for (const Row& r : rows) {
        at(r.now);
        EXPECT_FLOAT_EQ(p_.alpha, r.alpha) << r.now;
        EXPECT_FLOAT_EQ(p_.size, r.size) << r.now;
        EXPECT_FLOAT_EQ(p_.colour[0], r.red) << r.now;
        EXPECT_FLOAT_EQ(p_.colour[3], r.alpha) << r.now;
    }

    // Four key times: at t1 exactly the second segment starts, fraction 0.
    p_.reset();
    p_.flags = PDEF_TIMEKEYS | PDEF_SIZEKEYS | PDEF_ALPHAKEYS;
    p_.t0 = 1000;
    p_.t1 = 1100;
    p_.t2 = 1300;
    p_.t3 = 1700;
    const float sizes[4] = {1, 5, 9, 13};
    const float alphas[4] = {0, 1, 0.5f, 0};
    for (int i = 0; i < 4; ++i) {
        p_.sizeKeys[i] = sizes[i];
        p_.alphaKeys[i] = alphas[i];
    }
    struct Keyed {
        uint32_t now;
        float size, alpha;
    } keyed[] = {{1050, 3, 0.5f}, {1100, 5, 1}, {1200, 7, 0.75f}, {1300, 9, 0.5f}, {1500, 11, 0.25f}, {1800, 13, 0}};
    for (const Keyed& k : keyed) {
        at(k.now);
        EXPECT_FLOAT_EQ(p_.size, k.size) << k.now;
        EXPECT_FLOAT_EQ(p_.alpha, k.alpha) << k.now;
    }
}

TEST_F(ParticleTest, EdgeSegments)
{
    // All alpha keys 0: the alpha keeps its value.
    p_.alpha = 0.6f;
    at(1500);
    EXPECT_FLOAT_EQ(p_.alpha, 0.6f);

    // A zero-length segment is over (fraction 1); keyed lists without key times run key 0 to 1.
    p_.flags = PDEF_SIZEKEYS;
    p_.sizeKeys[0] = 1;
    p_.sizeKeys[1] = 3;
    p_.sizeKeys[2] = 100;
    p_.t3 = p_.t0;
    at(1000);
    EXPECT_FLOAT_EQ(p_.size, 3.0f);
    EXPECT_TRUE(std::isfinite(p_.size));

    // Sizes never go below 0.
    p_.sizeKeys[1] = -5;
    at(1000);
    EXPECT_FLOAT_EQ(p_.size, 0.0f);
}

TEST_F(ParticleTest, MotionGravityDragCameraAndSurface)
{
    p_.flags = PDEF_GRAVITY;
    p_.gravity = -10;
    p_.velocity = {1, 0, 0};
    p_.position = {0, 0, 100};
    p_.lastUpdateTime = 1000;
    at(1500);
    EXPECT_FLOAT_EQ(p_.velocity.z, -5.0f);
    EXPECT_DOUBLE_EQ(p_.position.x, 0.5);
    EXPECT_DOUBLE_EQ(p_.position.z, 100.0 - 2.5);
    EXPECT_DOUBLE_EQ(p_.previousPosition.x, 0.0);

    // Flag 0x8000 adds the camera's movement (render frame) to the particle's own.
    p_.flags = PDEF_CAMERA;
    p_.velocity = {0, 2, 0};
    const Vec3d before = p_.position;
    gmlpFrameTime = 2500;
    p_.update({1, 0, 0});
    EXPECT_DOUBLE_EQ(p_.position.x, before.x + 1.0);
    EXPECT_DOUBLE_EQ(p_.position.y, before.y + 2.0);

    // Drag: e^(-drag dt) of the speed.
    p_.flags = PDEF_DRAG;
    p_.drag = 1;
    p_.velocity = {4, 0, 0};
    p_.lastUpdateTime = 2500;
    gmlpFrameTime = 3500;
    p_.update({0, 0, 0});
    EXPECT_NEAR(p_.velocity.x, 4.0 * std::exp(-1.0), 1e-5);

    // The surface test: reaching the level (render z, world z negated) marks the particle dead.
    p_.flags = 0;
    p_.velocity = {0, 0, 0};
    p_.position = {0, 0, -5};
    p_.surfaceTest = 1;
    p_.surfaceLevel = 6;
    at(3600);
    EXPECT_EQ(p_.dead, 0);
    p_.surfaceLevel = 5;
    at(3700);
    EXPECT_EQ(p_.dead, 1);
}

TEST_F(ParticleTest, StretchStoppedByDragIsLostForGood)
{
    p_.flags = PDEF_STRETCH | PDEF_DRAG;
    p_.stretchLength = 5;
    p_.size = 1;
    p_.sizeKeys[0] = p_.sizeKeys[1] = 1;
    p_.position = {0, 0, -20};
    p_.velocity = {0, 0, 0};
    at(1100);
    EXPECT_EQ(p_.flags & (PDEF_STRETCH | PDEF_FIXSTRETCH), 0u);
    // Moving again, it is still drawn as a camera-facing square.
    p_.flags &= ~PDEF_DRAG;
    p_.velocity = {30, 0, 0};
    at(1200);
    ASSERT_TRUE(p_.buildQuad());
    EXPECT_EQ(p_.flags & PDEF_STRETCH, 0u);
    const float width = p_.corners[0].x - p_.corners[1].x;
    EXPECT_FLOAT_EQ(width, 2.0f);
}

TEST_F(ParticleTest, StopStretchEndsTheStretchAfterItsTime)
{
    p_.flags = PDEF_STRETCH;
    p_.stretchLength = 2;
    p_.stopstretch = 500;
    p_.velocity = {1, 0, 0};
    at(1500);
    EXPECT_NE(p_.flags & PDEF_STRETCH, 0u) << "500 ms after t0 is not more than 500";
    at(1501);
    EXPECT_EQ(p_.flags & PDEF_STRETCH, 0u);
}

TEST_F(ParticleTest, RotationTurnsTheCornerOffsets)
{
    p_.rotationRate = 90;
    p_.lastUpdateTime = 1000;
    at(2000);
    const double a = double(90.0f * 0.017453f);
    // (1, -1) turned: (x cos a + y sin a, y cos a - x sin a).
    EXPECT_NEAR(p_.cornerOffsets[0].x, std::cos(a) - std::sin(a), 1e-5);
    EXPECT_NEAR(p_.cornerOffsets[0].y, -std::cos(a) - std::sin(a), 1e-5);
    EXPECT_NEAR(p_.cornerOffsets[0].x, -1.0, 1e-4);
    EXPECT_NEAR(p_.cornerOffsets[3].x, 1.0, 1e-4);
    EXPECT_NEAR(p_.cornerOffsets[3].y, -1.0, 1e-4);

    // A stretch does not turn; a stretch length of exactly 1 is no stretch, so it turns.
    for (const float length : {2.0f, 1.0f}) {
        p_.reset();
        p_.t0 = 1000;
        p_.t3 = 2000;
        p_.flags = PDEF_STRETCH;
        p_.stretchLength = length;
        p_.rotationRate = 90;
        p_.lastUpdateTime = 1000;
        at(2000);
        EXPECT_NEAR(p_.cornerOffsets[0].x, length > 1 ? 1.0 : -1.0, 1e-4) << "stretch length " << length;
    }
}

TEST(FastRootsTest, BitForBit)
{
    // Values from the bit recipes worked by hand: halving the exponent for the square root,
    // 0x5F3759DF and one Newton step for the inverse.
    struct Row {
        float x;
        uint32_t sqrtBits, invBits;
    } rows[] = {
        {1.0f, 0x3F800000u, 0x3F7F910Fu},
        {4.0f, 0x40000000u, 0x3EFF910Fu},
        {2.0f, 0x3FC00000u, 0x3F34F95Eu},
        {100.0f, 0x41240000u, 0x3DCC7B79u},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(std::bit_cast<uint32_t>(mathFastSqrt(r.x)), r.sqrtBits) << r.x;
        EXPECT_EQ(std::bit_cast<uint32_t>(fastInvSqrt(r.x)), r.invBits) << r.x;
    }
}

TEST_F(ParticleTest, CameraFacingAndFlatQuads)
{
    p_.position = {2, 3, -20}; // render (2, 3, 20)
    p_.size = 0.5f;
    ASSERT_TRUE(p_.buildQuad());
    const D3 P{2, 3, 20};
    const D3 R{1, 0, 0}, U{0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        const D3 o = d3(p_.cornerOffsets[i]);
        expectCorner(i, P + (R * o.x + U * o.y) * 0.5, 1e-5);
    }
    EXPECT_NEAR(p_.cameraDistance, std::sqrt(4.0 + 9.0 + 900.0), 0.06 * 30.2);

    p_.flags = PDEF_FLAT;
    p_.cornerOffsets[0] = {1, 0, 1};
    ASSERT_TRUE(p_.buildQuad());
    expectCorner(0, P + D3{1, 0, 1} * 0.5, 1e-5);
}

TEST_F(ParticleTest, StretchedQuads)
{
    const D3 E{0, 0, -10};
    p_.position = {0, 0, -20};
    p_.size = 0.5f;
    p_.velocity = {10, 0, 5}; // render (10, 0, -5)
    const D3 P{0, 0, 20}, v{10, 0, -5};

    // Fixed length: S along the velocity, stretch length x size long.
    p_.flags = PDEF_FIXSTRETCH;
    p_.stretchLength = 4;
    ASSERT_TRUE(p_.buildQuad());
    {
        const D3 S = unit(v) * (4 * 0.5);
        const D3 W = unit(crossd(S, E - P)) * 0.5;
        const D3 T = S + unit(S) * 0.5;
        expectCorner(0, P - T - W);
        expectCorner(1, P - T + W);
        expectCorner(2, P + T + W);
        expectCorner(3, P + T - W);
    }
    // With noflip a rising S is turned down.
    p_.velocity = {10, 0, -5}; // render (10, 0, 5)
    p_.flags = PDEF_FIXSTRETCH | PDEF_NOFLIP;
    ASSERT_TRUE(p_.buildQuad());
    {
        const D3 S = unit(D3{10, 0, 5}) * 2.0;
        const D3 Sf{S.x, S.y, -S.z};
        const D3 W = unit(crossd(Sf, E - P)) * 0.5;
        const D3 T = Sf + unit(Sf) * 0.5;
        expectCorner(0, P - T - W);
        expectCorner(2, P + T + W);
    }
    // Length from the speed: S = velocity x stretch length, the quad trails behind P.
    p_.velocity = {10, 0, 5};
    p_.flags = PDEF_STRETCH | PDEF_NOFLIP;
    p_.stretchLength = 2;
    ASSERT_TRUE(p_.buildQuad());
    {
        const D3 S = v * 2.0;
        const D3 S2{S.x, S.y, -S.z}; // a falling S is turned up
        const D3 W = unit(crossd(S2, E - P)) * 0.5;
        const D3 N = unit(S2) * 0.5;
        const D3 head = P + (S2 - S);
        expectCorner(0, head - N + W);
        expectCorner(1, head - N - W);
        expectCorner(2, P - S2 - N - W);
        expectCorner(3, P - S2 - N + W);
    }
}

TEST_F(ParticleTest, BeamAndLegacyStretchQuads)
{
    const D3 E{0, 0, -10};
    p_.flags = PDEF_BEAM;
    p_.size = 0.25f;
    p_.spawnPosition = {-3, 0, -15}; // render (-3, 0, 15)
    p_.position = {4, 1, -25};       // render (4, 1, 25)
    ASSERT_TRUE(p_.buildQuad());
    {
        const D3 B{-3, 0, 15}, P{4, 1, 25};
        const D3 X = crossd(E - B, B - P);
        const D3 W = X * (0.25 / std::sqrt(dotd(X, X)));
        const double tol = 0.25 * 0.07; // the fast square root's error on the width
        expectCorner(0, P + W, tol);
        expectCorner(1, P - W, tol);
        expectCorner(2, B - W, tol);
        expectCorner(3, B + W, tol);
    }

    // Legacy stretch: the square is stretched about P along the velocity's screen direction.
    p_.reset();
    p_.flags = PDEF_LEGACYSTRETCH;
    p_.size = 0.5f;
    p_.stretchLength = 0.1f;
    p_.position = {0, 0, -20};
    p_.velocity = {30, 0, 0};
    ASSERT_TRUE(p_.buildQuad());
    {
        const D3 P{0, 0, 20};
        const double t = 30 * 0.1 / 0.5; // |w| in the screen plane: 6
        const D3 d{1, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const D3 o = d3(p_.cornerOffsets[i]);
            const D3 c = P + D3{o.x, o.y, 0} * 0.5;
            expectCorner(i, c + d * ((t - 1) * dotd(c - P, d)), 1e-4);
        }
    }
    // Behind the eye plane at one end: rejected.
    p_.position = {0, 0, 5}; // render z -5, 5 in front of the eye; the tail reaches 15 behind it
    p_.velocity = {60, 0, 200}; // wide enough on screen to pass the stretch test
    EXPECT_FALSE(p_.buildQuad());
    // Too small to stretch: rejected whatever flag 0x800 says.
    p_.flags = PDEF_LEGACYSTRETCH | PDEF_STRETCHALWAYS;
    p_.position = {0, 0, -20};
    p_.velocity = {30, 0, 0};
    p_.size = 0.00005f;
    EXPECT_FALSE(p_.buildQuad());
}

TEST_F(ParticleTest, StretchTooShortOnScreenIsDroppedForGood)
{
    p_.flags = PDEF_FIXSTRETCH;
    p_.stretchLength = 4;
    p_.size = 0.5f;
    p_.position = {0, 0, -20};
    p_.velocity = {0, 0, -1}; // along the view axis: head and tail overlap on screen
    ASSERT_TRUE(p_.buildQuad());
    EXPECT_EQ(p_.flags & PDEF_FIXSTRETCH, 0u);
    p_.velocity = {10, 0, 0};
    ASSERT_TRUE(p_.buildQuad());
    EXPECT_EQ(p_.flags & PDEF_FIXSTRETCH, 0u) << "not regained";
    // With flag 0x800 the test passes at once.
    p_.flags = PDEF_FIXSTRETCH | PDEF_STRETCHALWAYS;
    p_.velocity = {0, 0, -1};
    ASSERT_TRUE(p_.buildQuad());
    EXPECT_NE(p_.flags & PDEF_FIXSTRETCH, 0u);

    // Velocity across the view axis: the head is taken along the velocity. Off to the right and
    // moving outward the head closes up on screen and the stretch is dropped; off to the left
    // and moving inward it opens up and stays. Either way round would decide both the same.
    for (const double x : {60.0, -60.0}) {
        p_.reset();
        p_.flags = PDEF_STRETCH;
        p_.stretchLength = 2;
        p_.size = 0.5f;
        p_.position = {x, 0, -20};   // render (x, 0, 20), 30 in front of the eye
        p_.velocity = {0.5625f, 0, 0}; // head 2.25 away: 0.0146 rad outward, 0.0155 inward
        ASSERT_TRUE(p_.buildQuad());
        EXPECT_EQ((p_.flags & PDEF_STRETCH) != 0, x < 0) << "x " << x;
    }
}

TEST(ParticleRefTest, HoldsOnlyWhileTheSerialMatches)
{
    Particle2 p;
    p.serial = 7;
    ParticleRef r(&p);
    EXPECT_EQ(r.get(), &p);
    p.serial = 8; // taken again by someone else
    EXPECT_EQ(r.get(), nullptr);
    EXPECT_EQ(ParticleRef().get(), nullptr);
}

} // namespace
