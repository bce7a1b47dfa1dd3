// Expected values computed by hand.
#include "core/world.h"
#include "hud/pers.h"
#include "world/trn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {
class World : public ::testing::Test {
protected:
    void SetUp() override
    {
        trnApplyOriginShift(0); // apply anything pending, then clear the flag
        trnApplyOriginShift(0);
        worldSetOrigin({0, 0, 0});
        std::fill(std::begin(persGetPlayerState()->fixedPosition), std::end(persGetPlayerState()->fixedPosition), 0.0f);
    }
    void TearDown() override { worldSetOrigin({0, 0, 0}); }

    // What the frame does once the eye is known: view offset = origin - eye on x and y.
    static void followEye(const Vec3d& eye)
    {
        Vec3f r;
        worldToRender(&r, eye);
        trnSetOriginShift({-r.x, -r.y, 0.0f});
        trnApplyOriginShift(0);
    }
};
} // namespace

TEST_F(World, RenderFrameRoundTrip)
{
    worldSetOrigin({1000.5, -250.25, 0});
    Vec3f r;
    worldToRender(&r, {1234.5, -300.75, 5});
    EXPECT_EQ(r.x, 234.0f);
    EXPECT_EQ(r.y, -50.5f);
    EXPECT_EQ(r.z, -5.0f);
    Vec3d back;
    renderToWorld(&back, r);
    EXPECT_EQ(back.x, 1234.5);
    EXPECT_EQ(back.y, -300.75);
    EXPECT_EQ(back.z, 5.0);

    // The difference is taken in double precision before narrowing: far from the world's zero a
    // float position would have lost the centimetres.
    worldSetOrigin({4000000.0, 2000000.0, 0});
    worldToRender(&r, {4000000.123, 2000000.5, 0});
    EXPECT_FLOAT_EQ(r.x, 0.123f);
    EXPECT_EQ(r.y, 0.5f);

    Vec3d rd;
    worldToRenderD(&rd, {4000001.25, 1999999.0, -2.0});
    EXPECT_EQ(rd.x, 1.25);
    EXPECT_EQ(rd.y, -1.0);
    EXPECT_EQ(rd.z, 2.0);
    renderToWorldD(&back, rd);
    EXPECT_EQ(back.x, 4000001.25);
    EXPECT_EQ(back.z, -2.0);
}

TEST_F(World, OriginHelpersAndAxisFlips)
{
    worldSetOrigin({10, 20, 0});
    Vec3d o;
    EXPECT_EQ(worldGetOrigin(&o), 1);
    EXPECT_EQ(o.x, 10.0);
    Vec3d d = {1, 2, 3};
    worldAddOrigin(&d);
    EXPECT_EQ(d.x, 11.0);
    EXPECT_EQ(d.y, 22.0);
    EXPECT_EQ(d.z, 3.0);
    Vec3f f = {1, 2, 3};
    worldAddOriginf(&f);
    EXPECT_EQ(f.y, 22.0f);
    worldSubOriginf(&f);
    EXPECT_EQ(f.y, 2.0f);
    Vec3f mf;
    worldMinusOrigin(&mf, {15, 25, 4});
    EXPECT_EQ(mf.x, 5.0f);
    EXPECT_EQ(mf.z, 4.0f); // no axis flip
    worldPlusOriginf(&d, {1, 1, 1});
    EXPECT_EQ(d.x, 11.0);
    EXPECT_EQ(d.z, 1.0);

    Vec3f v = {1, 2, 3};
    vecFlipZf(&v, v);
    EXPECT_EQ(v.z, -3.0f);
    worldToRenderXYNeg(&v, {1, 2, 3});
    EXPECT_EQ(v.x, -1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.0f);
    vecSwapNegateXYf(&v, {1, 2, 3});
    EXPECT_EQ(v.x, -2.0f);
    EXPECT_EQ(v.y, -1.0f);
    vecNegateXYd(&d, {1, 2, 3});
    EXPECT_EQ(d.x, -1.0);
    EXPECT_EQ(d.z, 3.0);
}

TEST_F(World, RenderMatrixToWorld)
{
    worldSetOrigin({100, 200, 0});
    const float m[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    double w[16];
    matRenderToWorld(w, m);
    const double expected[16] = {1, 2, -3, 0, 4, 5, -6, 0, 7, 8, -9, 0, 110, 211, -12, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(w[i], expected[i]) << i;
}

TEST_F(World, OriginFollowsTheEyeBeyondTheLimit)
{
    struct Row {
        Vec3d eye;
        bool shifts;
        double originX, originY; // after the frame
    } rows[] = {
        {{2000.0, 0.0, 10.0}, false, 0.0, 0.0},          // exactly at the limit: stays
        {{-2000.0, 1999.9, 10.0}, false, 0.0, 0.0},
        {{2000.001, 500.0, 0.0}, true, 2000.0009765625, 0.0}, // x only; the float offset moves it
        {{-2500.0, 2600.0, 0.0}, true, -2500.0, 2600.0},  // both axes
        {{100.0, -2000.5, 0.0}, true, 0.0, -2000.5},      // y only
    };
    for (const Row& r : rows) {
        worldSetOrigin({0, 0, 0});
        followEye(r.eye);
        Vec3d o;
        worldGetOrigin(&o);
        EXPECT_EQ(trnIsShiftActive(), r.shifts ? 1 : 0) << r.eye.x;
        EXPECT_EQ(o.x, r.originX) << r.eye.x;
        EXPECT_EQ(o.y, r.originY) << r.eye.y;
        EXPECT_EQ(o.z, 0.0);
    }
}

TEST_F(World, ShiftMovesRenderPositionsByTheShiftOnly)
{
    const Vec3d fixed = {2100.0, 50.0, 3.0};
    Vec3f before, after;
    worldToRender(&before, fixed);
    followEye({2000.001, 0.0, 0.0});
    worldToRender(&after, fixed);
    EXPECT_EQ(before.x - after.x, 2000.0009765625f);
    EXPECT_EQ(before.y, after.y);
    EXPECT_EQ(before.z, after.z);
    EXPECT_EQ(fixed.x, 2100.0); // world positions never change
    // The player view's fixed camera is held in the camera frame (x negated), so it moves the other way.
    EXPECT_EQ(persGetPlayerState()->fixedPosition[0], 2000.0009765625f);

    // The next frame with the eye near the new origin clears the flag.
    followEye({2001.0, 0.0, 0.0});
    EXPECT_EQ(trnIsShiftActive(), 0);
    // Forcing with nothing pending only raises the flag.
    trnApplyOriginShift(1);
    EXPECT_EQ(trnIsShiftActive(), 1);
    Vec3d o;
    worldGetOrigin(&o);
    EXPECT_EQ(o.x, 2000.0009765625);
}

TEST_F(World, CellIndexesStayInTheirTables)
{
    struct Row {
        double x, y;
        int sx, sy, cy, cx;
    } rows[] = {
        {0.0, 0.0, 0, 0, 0, 0},
        {-0.5, 0.5, -1, 0, 0, 15},
        {-12800.0, 12800.0, -1, 1, 0, 0},   // an exact negative edge starts its supercell
        {-12800.1, 12799.9, -2, 0, 15, 15},
        {-0.0001, 799.999, -1, 0, 0, 15},   // rounds to the edge in single precision
        {-25600.0, -1.0, -2, -1, 15, 0},
        {1200.0, -1200.0, 0, -1, 14, 1},
        {12800.0 * 300 + 805, -12800.0 * 300 - 805, 300, -301, 14, 1},
    };
    for (const Row& r : rows) {
        int32_t sx = 99, sy = 99, cy = 99, cx = 99;
        worldCellIndex({r.x, r.y, 0.0}, &sx, &sy, &cy, &cx);
        EXPECT_EQ(sx, r.sx) << r.x;
        EXPECT_EQ(sy, r.sy) << r.y;
        EXPECT_EQ(cy, r.cy) << r.y;
        EXPECT_EQ(cx, r.cx) << r.x;
    }
}

TEST_F(World, GroundTriangleOfAnOffset)
{
    struct Row {
        float dx, dy;
        int triangle;
    } rows[] = {
        {0.0f, 0.0f, 6},     // the centre: dx counts as non-negative, dy as non-positive
        {-3.0f, 1.0f, 1},  {-1.0f, 3.0f, 2}, {-3.0f, -1.0f, 0}, {-1.0f, -3.0f, 7},
        {3.0f, 1.0f, 4},   {1.0f, 3.0f, 3},  {3.0f, -1.0f, 5},  {1.0f, -3.0f, 6},
        {-2.0f, 2.0f, 2},  {2.0f, 2.0f, 3},  {2.0f, -2.0f, 6},  {-2.0f, -2.0f, 7},
    };
    for (const Row& r : rows)
        EXPECT_EQ(worldCellTriangle(r.dx, r.dy), r.triangle) << r.dx << ", " << r.dy;
}
