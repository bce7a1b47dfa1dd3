// Reticle rectangle files and the aim stations' angle limits (their steering and tracking are
// tried with the simplified-control manager that drives them).
#include "hud/ezstation.h"
#include "hud/reticle.h"

#include "sight_fixture.h"

#include <cmath>
#include <string>

namespace {

// ---------------------------------------------------------------- reticle rectangles

class ReticleFile : public sightfix::SightData {};

TEST_F(ReticleFile, SeventyLinesAreKeptAndAShortLineEndsTheList)
{
    // Rectangle i is written as i, 0.25, i + 1, 0.5, so a value read back tells which line it came
    // from: the last must hold 69 and 70.
    std::string uv;
    for (int i = 0; i < 70; ++i)
        uv += std::to_string(i) + " 0.25 " + std::to_string(i + 1) + " 0.5\n";
    // The line of three numbers ends the list, so the well-formed line behind it is not read and
    // the count stays 70.
    write("icons/set.uv", uv + "1 2 3\n4 5 6 7\n");
    RETICLE* r = persReticleLoad("icons/set");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count(), 70);
    EXPECT_EQ(r->rectangles[69][0], 69);
    EXPECT_EQ(r->rectangles[69][2], 70);
    EXPECT_GE(r->rectangles.capacity(), 70u);
    EXPECT_EQ(r->rectangles.capacity() % 64, 0u) << "grown in blocks of 64";
    // Without a valid picture every rectangle reads as zeros, and so does the one at the count.
    float u0 = 9, v0 = 9, u1 = 9, v1 = 9;
    persReticleGetRect(r, 70, &u0, &v0, &u1, &v1);
    EXPECT_EQ(u0 + v0 + u1 + v1, 0);
    persReticleGetRect(r, 3, &u0, &v0, &u1, &v1);
    EXPECT_EQ(u0 + v0 + u1 + v1, 0) << "no texture";
    persReticleGetRect(nullptr, 0, &u0, nullptr, nullptr, &v1);
    EXPECT_EQ(persReticleGetTexture(nullptr), -1);
    persReticleDraw(r, 0, 10.0f, 10.0f); // ignored without a picture
    persReticleFree(r);
    persReticleFree(nullptr);

    RETICLE* none = persReticleLoad("icons/missing");
    EXPECT_EQ(none->count(), 0);
    persReticleFree(none);
}

TEST_F(ReticleFile, TheRectangleReaderStopsAtTheFirstBadLine)
{
    RETICLE r;
    // The second line ends in CR LF and still counts; the x stops the reader at the third, so the
    // good fourth line is not reached.
    const std::string text = "0 0 1 1\n0.5 0.5 1 1\r\nx 1 2 3\n0 0 1 1\n";
    EXPECT_EQ(persReticleReadRects(&r, text.data(), int(text.size())), 2);
    const std::string tail = "1 1 1";
    // The result is the record's total, not the number added by one call: the incomplete line
    // leaves it at 2, and the next call appends a third.
    EXPECT_EQ(persReticleReadRects(&r, tail.data(), int(tail.size())), 2);
    const std::string last = "9 8 7 6";
    EXPECT_EQ(persReticleReadRects(&r, last.data(), int(last.size())), 3) << "a last line without its end";
    EXPECT_EQ(persReticleReadRects(nullptr, last.data(), 7), 0);
}

// ---------------------------------------------------------------- angles

TEST(EzAngle, WrapsIntoAHalfTurnEachWayThenLimits)
{
    // Whole turns come off before the limits apply: 725 - 720 = 5 fits into -45..45, while 100 is
    // cut to 45. Both -180 and 180 stay as given. NaN gives 0, and infinity within 10..30 gives
    // 10.
    struct Row {
        double angle, minimum, maximum, out;
    } rows[] = {
        {370, -180, 180, 10},   {-370, -180, 180, -10},  {180, -180, 180, 180},      {-180, -180, 180, -180},
        {540, -180, 180, 180},  {725, -45, 45, 5},       {100, -45, 45, 45},         {-100, -45, 45, -45},
        {1e30, -180, 180, 0},   {std::nan(""), -30, 30, 0}, {INFINITY, 10, 30, 10}, {0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EZCameraAxis a;
        a.angle = r.angle, a.minimum = r.minimum, a.maximum = r.maximum;
        const double got = ezClampAngle(&a);
        // Neighbouring doubles near 1e30 lie far more than 360 apart, so that row tests little
        // beyond the limits.
        EXPECT_NEAR(got, r.out, r.angle == 1e30 ? 180.0 : 1e-6) << r.angle;
        EXPECT_EQ(a.angle, got);
        EXPECT_GE(got, r.minimum);
        EXPECT_LE(got, r.maximum);
    }
    EXPECT_EQ(ezClampAngle(nullptr), 0);
}

} // namespace
