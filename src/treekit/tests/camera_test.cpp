// The kit camera, LOD values and the discrete levels with their cross-fade alphas.
#include "treekit/arb_camera.h"
#include "treekit/arb_engine.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Comparisons such as v < 0 and v > 1 are both false for NaN, so a clamp written with them lets it
// through. The tests expect NaN to give the same answer as 0.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// One case: the inputs for ThreeLevels, the LOD value and the full answer. A level of -1 means
// that nothing of that kind is drawn.
struct LodRow {
    int mode;
    bool drop;
    float v;
    // Alphas run between 84 and 255. At 0.97 the value lies 0.03 into a fade 0.14 long, a share of
    // 0.214: 84 + 171 * 0.214^0.7 = 142.17 for one leaf level and 84 + 171 * 0.786^0.7 = 228.44
    // for the other.
    SDiscreteLod want;
};

// Expected values worked out from the fade curves by a separate script: three branch levels of
// four, two frond levels, three leaf levels, transition 0.07, exponent 0.7, no hold, alpha 84.
const LodRow kRows[] = {
{1, false, -1.0f, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{1, false, 0.0f, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{1, false, 0.03f, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, 255.0000f, 0.0000f}},
{1, false, 0.3f, {2, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, 255.0000f, 0.0000f}},
{1, false, 0.5f, {2, 84.0000f, 1, 84.0000f, 1, -1, 84.0000f, 255.0000f, 0.0000f}},
{1, false, 0.97f, {0, 84.0000f, 0, 84.0000f, 0, 1, 142.1690f, 228.4380f, 0.0000f}},
{1, false, 1.0f, {0, 84.0000f, 0, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{1, false, kNan, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{1, true, -1.0f, {-1, -1.0000f, -1, -1.0000f, -1, -1, 255.0000f, -1.0000f, 1.0000f}},
{1, true, 0.0f, {-1, -1.0000f, -1, -1.0000f, -1, -1, 255.0000f, -1.0000f, 1.0000f}},
{1, true, 0.03f, {3, 228.4380f, 1, 228.4380f, 2, -1, 228.4380f, 255.0000f, 1.0000f}},
{1, true, 0.3f, {2, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, 255.0000f, 0.0000f}},
{1, true, 0.5f, {2, 84.0000f, 1, 84.0000f, 1, 2, 189.2628f, 189.2628f, 0.0000f}},
{1, true, 0.97f, {0, 84.0000f, 0, 84.0000f, 0, 1, 142.1690f, 228.4380f, 0.0000f}},
{1, true, 1.0f, {0, 84.0000f, 0, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{1, true, kNan, {-1, -1.0000f, -1, -1.0000f, -1, -1, 255.0000f, -1.0000f, 1.0000f}},
{3, false, -1.0f, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, false, 0.0f, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, false, 0.03f, {3, 84.0000f, 1, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, false, 0.3f, {2, 84.0000f, 1, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, false, 0.5f, {2, 84.0000f, 1, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, false, 0.97f, {0, 84.0000f, 0, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, false, 1.0f, {0, 84.0000f, 0, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, false, kNan, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, true, -1.0f, {-1, -1.0000f, -1, -1.0000f, -1, -1, 255.0000f, -1.0000f, 1.0000f}},
{3, true, 0.0f, {-1, -1.0000f, -1, -1.0000f, -1, -1, 255.0000f, -1.0000f, 1.0000f}},
{3, true, 0.03f, {3, 228.4380f, 1, 228.4380f, 0, -1, 84.0000f, -1.0000f, 1.0000f}},
{3, true, 0.3f, {2, 84.0000f, 1, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, true, 0.5f, {2, 84.0000f, 1, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, true, 0.97f, {0, 84.0000f, 0, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, true, 1.0f, {0, 84.0000f, 0, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{3, true, kNan, {-1, -1.0000f, -1, -1.0000f, -1, -1, 255.0000f, -1.0000f, 1.0000f}},
{2, false, -1.0f, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, false, 0.0f, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, false, 0.03f, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, false, 0.3f, {2, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, false, 0.5f, {2, 84.0000f, 1, 84.0000f, 1, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, false, 0.97f, {0, 84.0000f, 0, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, false, 1.0f, {0, 84.0000f, 0, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, false, kNan, {3, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, true, -1.0f, {-1, -1.0000f, -1, -1.0000f, -1, -1, 255.0000f, -1.0000f, 1.0000f}},
{2, true, 0.0f, {-1, -1.0000f, -1, -1.0000f, -1, -1, 255.0000f, -1.0000f, 1.0000f}},
{2, true, 0.03f, {3, 228.4380f, 1, 228.4380f, 2, -1, 84.0000f, -1.0000f, 1.0000f}},
{2, true, 0.3f, {2, 84.0000f, 1, 84.0000f, 2, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, true, 0.5f, {2, 84.0000f, 1, 84.0000f, 1, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, true, 0.97f, {0, 84.0000f, 0, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, true, 1.0f, {0, 84.0000f, 0, 84.0000f, 0, -1, 84.0000f, -1.0000f, 0.0000f}},
{2, true, kNan, {-1, -1.0000f, -1, -1.0000f, -1, -1, 255.0000f, -1.0000f, 1.0000f}},
};

// Builds the inputs of a tree with four branch, two frond and three leaf levels. Transition,
// exponent, hold and alpha are not set here but stay at the defaults of SArbLodInputs, which the
// expected table relies on.
SArbLodInputs ThreeLevels(int mode, bool drop)
{
    SArbLodInputs in;
    in.m_anCounts[0] = 4;
    in.m_anCounts[1] = 2;
    in.m_anCounts[2] = 3;
    in.m_nLodMode = mode;
    in.m_bDropToBillboard = drop;
    // The length of one fade: 0.14 for the transition of 0.07.
    const float h = 2.0f * in.m_fTransition;
    in.m_afLeafFade[0] = h;
    // Solid length of a leaf level without billboards: three levels have two fades between them,
    // so 2 * 0.36 + 2 * 0.14 = 1.
    in.m_afLeafFade[1] = (1.0f - 2.0f * h) / 2.0f;
    // With billboards there is a third fade at the far end, which leaves less room: 2 * 0.29 + 3 *
    // 0.14 = 1.
    in.m_afLeafFade[2] = (1.0f - 3.0f * h) / 2.0f;
    // The last two entries are a solid length plus its fade, the distance from one level to the
    // next: 0.50 without billboards and 0.43 with them.
    in.m_afLeafFade[3] = in.m_afLeafFade[1] + h;
    in.m_afLeafFade[4] = in.m_afLeafFade[2] + h;
    return in;
}

// Levels must match exactly. Alphas get a tolerance of 0.01 because the table holds them rounded
// to four decimals, and the billboard fade, which runs only from 0 to 1, a tighter one.
void ExpectLod(const SDiscreteLod& got, const SDiscreteLod& want, const std::string& where)
{
    EXPECT_EQ(got.m_nBranchLevel, want.m_nBranchLevel) << where;
    EXPECT_NEAR(got.m_fBranchAlpha, want.m_fBranchAlpha, 0.01f) << where;
    EXPECT_EQ(got.m_nFrondLevel, want.m_nFrondLevel) << where;
    EXPECT_NEAR(got.m_fFrondAlpha, want.m_fFrondAlpha, 0.01f) << where;
    EXPECT_EQ(got.m_nLeafLevel1, want.m_nLeafLevel1) << where;
    EXPECT_EQ(got.m_nLeafLevel2, want.m_nLeafLevel2) << where;
    EXPECT_NEAR(got.m_fLeafAlpha1, want.m_fLeafAlpha1, 0.01f) << where;
    EXPECT_NEAR(got.m_fLeafAlpha2, want.m_fLeafAlpha2, 0.01f) << where;
    EXPECT_NEAR(got.m_fBillboardFade, want.m_fBillboardFade, 0.0001f) << where;
}

TEST(DiscreteLod, TableOverValuesModesAndDropToBillboard)
{
    // Without billboards, branch and frond levels follow (1 - v) * count cut to a whole number:
    // 0.3 gives 2.8, so branch level 2 of four, and 1.4, so frond level 1 of two.
    for (const LodRow& row : kRows) {
        SDiscreteLod got;
        // A fresh result for each row, so a field that arbDiscreteLod forgets to write cannot keep
        // the previous row's value.
        arbDiscreteLod(ThreeLevels(row.mode, row.drop), row.v, got);
        ExpectLod(got, row.want,
                  "mode " + std::to_string(row.mode) + (row.drop ? " drop" : "") + " v " + std::to_string(row.v));
    }
}

TEST(DiscreteLod, OneLeafLevelAndSpansThatLeaveNoRoom)
{
    {
        // One leaf level: solid length 1, so every value inside draws it fully.
        SArbLodInputs in = ThreeLevels(1, false);
        // ThreeLevels divided the range for three levels, so the spans are set again by hand along
        // with the count. The solid length becomes 1 and the step to a next level 1.14, beyond the
        // whole range.
        in.m_anCounts[2] = 1;
        in.m_afLeafFade[1] = in.m_afLeafFade[2] = 1.0f;
        in.m_afLeafFade[3] = in.m_afLeafFade[4] = 1.0f + in.m_afLeafFade[0];
        // The ends 0 and 1 are left out, since the table shows them answered apart from the fades.
        for (float v : {0.01f, 0.5f, 0.99f}) {
            SDiscreteLod got;
            arbDiscreteLod(in, v, got);
            EXPECT_EQ(got.m_nLeafLevel1, 0) << v;
            EXPECT_EQ(got.m_fLeafAlpha1, 84.0f) << v;
            EXPECT_EQ(got.m_nLeafLevel2, -1) << v;
        }
    }
    {
        // A transition of 0.6 held half way: the span with billboards is below 0.
        SArbLodInputs in = ThreeLevels(1, true);
        // ThreeLevels has already worked out the spans from the default transition, so the entries
        // for the new one are written by hand: 2 * 0.6 = 1.2, (1 - 3 * 1.2) / 2 = -1.3 and -1.3 +
        // 1.2 = -0.1.
        in.m_fTransition = 0.6f;
        in.m_fFadeHold = 0.5f;
        in.m_afLeafFade[0] = 1.2f;
        in.m_afLeafFade[2] = -1.3f;
        in.m_afLeafFade[4] = -0.1f;
        SDiscreteLod got;
        arbDiscreteLod(in, 0.8f, got);
        // With no room for the fades, the answer falls back to the finest level at plain alpha and
        // no second leaf level, instead of a level computed from a negative length.
        EXPECT_EQ(got.m_nLeafLevel1, 0);
        EXPECT_EQ(got.m_fLeafAlpha1, 84.0f);
        EXPECT_EQ(got.m_nLeafLevel2, -1);
        EXPECT_EQ(got.m_nBranchLevel, 0);
        EXPECT_EQ(got.m_fBranchAlpha, 84.0f);
    }
    {
        // Kinds without levels answer none, whatever the value.
        SArbLodInputs in = ThreeLevels(4, false);
        // All counts are 0, so an index held to count - 1 would be -1 only by luck at the ends;
        // the middle value 0.5 is tried too.
        in.m_anCounts[0] = in.m_anCounts[1] = in.m_anCounts[2] = 0;
        for (float v : {0.0f, 0.5f, 1.0f}) {
            SDiscreteLod got;
            arbDiscreteLod(in, v, got);
            EXPECT_EQ(got.m_nBranchLevel, -1) << v;
            EXPECT_EQ(got.m_nFrondLevel, -1) << v;
            EXPECT_EQ(got.m_nLeafLevel1, -1) << v;
        }
    }
}

// The level is (1 - v) * count cut to a whole number and held to the last level. With four levels
// 0.76 gives 0.96, so 0, and 0.74 gives 1.04, so 1; 0.0 gives 4, held to 3. No levels at all
// answer -1.
TEST(DiscreteLod, PlainLevelIndex)
{
    const struct {
        int32_t count;
        float v;
        int32_t want;
    } rows[] = {
        {4, 1.0f, 0}, {4, 0.76f, 0}, {4, 0.74f, 1}, {4, 0.5f, 2}, {4, 0.0f, 3}, {4, -3.0f, 3},
        {4, 7.0f, 0}, {4, kNan, 3}, {1, 0.2f, 0}, {0, 0.5f, -1}, {0, 1.0f, -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(arbPlainLodLevel(row.count, row.v), row.want) << row.count << " " << row.v;
}

// Keeps the kit camera and the drop switch as the other tests of this program found them.
class KitCamera : public ::testing::Test {
protected:
    // The assignment uses Saved's own operator, which takes the kit and copies only the members
    // listed there.
    void SetUp() override { saved = arbKit(); }
    // Writes the members straight back instead of calling SetCamera, which would normalise,
    // recompute and notify trees.
    void TearDown() override
    {
        SArbKit& kit = arbKit();
        std::copy(saved.m_afCameraPosition, saved.m_afCameraPosition + 3, kit.m_afCameraPosition);
        std::copy(saved.m_afCameraDirection, saved.m_afCameraDirection + 3, kit.m_afCameraDirection);
        kit.m_fCameraAzimuth = saved.m_fCameraAzimuth;
        kit.m_fCameraPitch = saved.m_fCameraPitch;
        kit.m_fHorizontalFade = saved.m_fHorizontalFade;
        kit.m_afHorizontalFadeAngles[0] = saved.m_afHorizontalFadeAngles[0];
        kit.m_afHorizontalFadeAngles[1] = saved.m_afHorizontalFadeAngles[1];
        kit.m_bDropToBillboard = saved.m_bDropToBillboard;
    }
    // Holds a part of the kit rather than a copy of all of it, so that restoring cannot bring back
    // old values of such things as the tree list. A member added here also belongs in the operator
    // and in TearDown.
    struct Saved {
        float m_afCameraPosition[3];
        float m_afCameraDirection[3];
        float m_fCameraAzimuth, m_fCameraPitch, m_fHorizontalFade;
        float m_afHorizontalFadeAngles[2];
        bool m_bDropToBillboard;
        Saved& operator=(const SArbKit& kit)
        {
            std::copy(kit.m_afCameraPosition, kit.m_afCameraPosition + 3, m_afCameraPosition);
            std::copy(kit.m_afCameraDirection, kit.m_afCameraDirection + 3, m_afCameraDirection);
            m_fCameraAzimuth = kit.m_fCameraAzimuth;
            m_fCameraPitch = kit.m_fCameraPitch;
            m_fHorizontalFade = kit.m_fHorizontalFade;
            m_afHorizontalFadeAngles[0] = kit.m_afHorizontalFadeAngles[0];
            m_afHorizontalFadeAngles[1] = kit.m_afHorizontalFadeAngles[1];
            m_bDropToBillboard = kit.m_bDropToBillboard;
            return *this;
        }
    } saved;
};

TEST_F(KitCamera, SetCameraStoresTellsTreesAndFades)
{
    CArboraRT tree;
    // A reference to the flag itself, so the test sees each change SetCamera makes and can clear
    // it by hand. The cast is needed because the tree hands out its leaf geometry as const.
    bool& stale = const_cast<CLeafGeometry*>(tree.GetLeafGeometry())->m_bStale;
    const float position[3] = {1.0f, 2.0f, 3.0f};
    // Length 2 on purpose: the direction read back must be normalised to 1.
    const float up[3] = {0.0f, 0.0f, 2.0f};
    CArboraRT::SetCamera(position, up);
    float p[3], d[3], azimuth, pitch;
    CArboraRT::GetCamera(p, d);
    CArboraRT::GetCameraAngles(azimuth, pitch);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[2], 3.0f);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[2], 1.0f);
    // Pitch has the opposite sign of the direction's z: looking straight up is -90, looking down
    // is positive.
    EXPECT_FLOAT_EQ(pitch, -90.0f);
    EXPECT_TRUE(stale);

    // The same camera again tells no tree.
    stale = false;
    // Only a changed camera marks leaf geometry stale, so that setting the same camera every frame
    // costs no rebuild.
    CArboraRT::SetCamera(position, up);
    EXPECT_FALSE(stale);

    // Dividing by 57.29578 turns degrees into radians. The fade depends on the size of the pitch,
    // not its sign: 10 degrees gives none, 45 half, and -70 the full value.
    const struct {
        float direction[3];
        float pitch, fade;
    } rows[] = {
        {{1.0f, 0.0f, -1.0f}, 45.0f, 0.5f},
        {{std::cos(70.0f / 57.29578f), 0.0f, std::sin(70.0f / 57.29578f)}, -70.0f, 1.0f},
        {{std::cos(10.0f / 57.29578f), 0.0f, -std::sin(10.0f / 57.29578f)}, 10.0f, 0.0f},
    };
    for (const auto& row : rows) {
        CArboraRT::SetCamera(position, row.direction);
        CArboraRT::GetCameraAngles(azimuth, pitch);
        EXPECT_NEAR(pitch, row.pitch, 0.01f);
        EXPECT_NEAR(CArboraRT::GetHorizontalBillboardFade(), row.fade, 0.001f) << row.pitch;
        EXPECT_TRUE(stale);
        // Cleared so that the next row has to set it again by itself.
        stale = false;
    }

    // Facing along y turns the tables a quarter: the quad's first corner (0, 0.5, 1) lies on -x.
    const float alongY[3] = {0.0f, 3.0f, 0.0f};
    CArboraRT::SetCamera(position, alongY);
    CArboraRT::GetCameraAngles(azimuth, pitch);
    EXPECT_FLOAT_EQ(azimuth, 90.0f);
    // The first index picks the table, in the order checked here: corners, normals, binormals,
    // tangents. The second is the vertex and the third the axis.
    const float(*facing)[4][3] = arbKit().m_afCameraFacing;
    // A quarter turn about z takes (x, y) to (-y, x), so the corner (0, 0.5, 1) becomes (-0.5, 0,
    // 1). The turn leaves z alone, which is why z is compared exactly and the other two with a
    // tolerance.
    EXPECT_NEAR(facing[0][0][0], -0.5f, 1e-6f);
    EXPECT_NEAR(facing[0][0][1], 0.0f, 1e-6f);
    EXPECT_EQ(facing[0][0][2], 1.0f);
    EXPECT_NEAR(facing[1][2][1], 1.0f, 1e-6f); // normal (1, 0, 0) turned to +y
    EXPECT_EQ(facing[2][3][2], 1.0f);          // binormal stays up
    EXPECT_NEAR(facing[3][1][0], -1.0f, 1e-6f); // tangent (0, 1, 0) turned to -x

    float low, high;
    CArboraRT::SetHorizontalBillboardFadeAngles(20.0f, 50.0f);
    CArboraRT::GetHorizontalBillboardFadeAngles(low, high);
    EXPECT_EQ(low, 20.0f);
    EXPECT_EQ(high, 50.0f);
    // A band of no width switches at its edge.
    CArboraRT::SetHorizontalBillboardFadeAngles(40.0f, 40.0f);
    const float down[3] = {1.0f, 0.0f, -1.0f};
    // The fade is read only after SetCamera, so that it reflects the angles set just before.
    CArboraRT::SetCamera(position, down);
    EXPECT_EQ(CArboraRT::GetHorizontalBillboardFade(), 1.0f);
}

TEST_F(KitCamera, NullCameraPointersAreRefused)
{
    const float position[3] = {5.0f, 6.0f, 7.0f};
    float p[3] = {}, d[3] = {};
    // Reads what the camera holds before the refused call, to compare with afterwards.
    CArboraRT::GetCamera(p, d);
    CArboraRT::ResetError();
    // One null pointer is enough to refuse the whole call: the valid position is not stored
    // either.
    CArboraRT::SetCamera(position, nullptr);
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "SetCamera() requires non-NULL position and direction values");
    float after[3];
    CArboraRT::GetCamera(after, d);
    EXPECT_EQ(after[0], p[0]);
    // No reset is needed in between, because this text names GetCamera and cannot be left over
    // from the call above.
    CArboraRT::GetCamera(nullptr, d);
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "GetCamera() requires non-NULL position and direction values");
}

TEST_F(KitCamera, LodValuesOfTreesAndInstances)
{
    CArboraRT base;
    ASSERT_TRUE(atfLoad(base, atfFixture("full.atf")));
    CArboraRT* instance = base.MakeInstance();
    ASSERT_NE(instance, nullptr);

    // Values are held to 0..1, and NaN becomes 0, the farthest level.
    const struct {
        float set, want;
    } clamps[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-2.0f, 0.0f}, {kNan, 0.0f}};
    for (const auto& row : clamps) {
        base.SetLodLevel(row.set);
        EXPECT_EQ(base.GetLodLevel(), row.want) << row.set;
    }
    // Each tree keeps its own value although the instance shares the base's model.
    base.SetLodLevel(0.75f);
    instance->SetLodLevel(0.25f);
    EXPECT_EQ(base.GetLodLevel(), 0.75f);
    EXPECT_EQ(instance->GetLodLevel(), 0.25f);

    // Limits are the model's; positions and computed values each tree's own.
    base.SetLodLimits(10.0f, 110.0f);
    float nearDistance, farDistance;
    // The limits were set on the base and are read through the instance, which shows that they
    // live in the shared model.
    instance->GetLodLimits(nearDistance, farDistance);
    EXPECT_EQ(nearDistance, 10.0f);
    EXPECT_EQ(farDistance, 110.0f);
    const float camera[3] = {0.0f, 0.0f, 0.0f};
    const float ahead[3] = {1.0f, 0.0f, 0.0f};
    CArboraRT::SetCamera(camera, ahead);
    base.SetTreePosition(0.0f, 5.0f, 0.0f);
    instance->SetTreePosition(60.0f, 0.0f, 0.0f);
    EXPECT_EQ(base.GetTreePosition()[1], 5.0f);
    EXPECT_EQ(instance->GetTreePosition()[0], 60.0f);
    // The instance is 60 from the camera, so (110 - 60) / (110 - 10) = 0.5.
    EXPECT_NEAR(instance->ComputeLodLevel(), 0.5f, 0.01f);
    // ComputeLodLevel also stores its result as the tree's current value, and only for the tree it
    // was called on: the base still reads 0.75 below.
    EXPECT_NEAR(instance->GetLodLevel(), 0.5f, 0.01f);
    EXPECT_EQ(base.GetLodLevel(), 0.75f);
    // The base is 5 away, nearer than the near limit of 10, so the value is held to 1.
    EXPECT_EQ(base.ComputeLodLevel(), 1.0f);
    EXPECT_NEAR(instance->GetLodLevel(), 0.5f, 0.01f);
    delete instance;
}

TEST_F(KitCamera, ComputedTreeLevelsAndTriangleCounts)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("broadleaf.atf")));
    ASSERT_TRUE(tree.Compute());
    const int32_t levels = tree.GetBranchGeometry()->LevelCount();
    // With a single level the loop below would run no round and check nothing.
    ASSERT_GT(levels, 1);
    EXPECT_EQ(tree.GetNumBranchLodLevels(), levels);

    // -1 takes the current value.
    CArboraRT::SetDropToBillboard(false);
    // The value is stored first, so the call without an argument, which falls back to it, must
    // agree with the one given 0.4 directly.
    tree.SetLodLevel(0.4f);
    SDiscreteLod current, given;
    tree.GetDiscreteLodLevels(current);
    tree.GetDiscreteLodLevels(given, 0.4f);
    EXPECT_EQ(current.m_nBranchLevel, given.m_nBranchLevel);
    EXPECT_EQ(current.m_fBranchAlpha, given.m_fBranchAlpha);
    EXPECT_EQ(tree.GetDiscreteBranchLodLevel(), tree.GetDiscreteBranchLodLevel(0.4f));

    // Fewer triangles the farther the tree, none once billboards take over.
    int32_t previous = tree.GetBranchTriangleCount(1.0f);
    EXPECT_GT(previous, 0);
    for (int32_t level = 1; level < levels; ++level) {
        // The middle of the level's band, half a level away from both edges so that rounding
        // cannot tip it over. With four levels, level 1 gives 1 - 1.5 / 4 = 0.625.
        const float v = 1.0f - (static_cast<float>(level) + 0.5f) / static_cast<float>(levels);
        // Checks the level before its count; with a wrong level the comparison of triangles would
        // mean nothing.
        ASSERT_EQ(tree.GetDiscreteBranchLodLevel(v), level);
        const int32_t count = tree.GetBranchTriangleCount(v);
        EXPECT_LE(count, previous) << level;
        previous = count;
    }
    // While billboards are off, the farthest value still draws the coarsest level, so the count is
    // above 0. With them on, the same value draws no geometry at all.
    EXPECT_GT(tree.GetBranchTriangleCount(0.0f), 0);
    CArboraRT::SetDropToBillboard(true);
    EXPECT_EQ(tree.GetBranchTriangleCount(0.0f), 0);
    EXPECT_EQ(tree.GetFrondTriangleCount(1.0f), 0);
    EXPECT_EQ(tree.GetLeafTriangleCount(0.0f), 0);
    SDiscreteLod gone;
    tree.GetDiscreteLodLevels(gone, 0.0f);
    EXPECT_EQ(gone.m_nBranchLevel, -1);
    EXPECT_EQ(gone.m_nLeafLevel1, -1);
    EXPECT_EQ(gone.m_fBillboardFade, 1.0f);
}

TEST(DiscreteLod, ATreeThatFailedToConstructAnswersNothing)
{
    CountingAllocator counting;
    // The first allocation already fails, so the tree has no engine and every query has to answer
    // without one.
    counting.failAt = 1;
    // Installed before the tree is declared, so the tree is also destroyed while this allocator is
    // still in place.
    ScopedAllocator scoped(&counting);
    CArboraRT tree;
    // Each kind of answer has its own value for nothing: -1 for a level, 0 for a count or a LOD
    // value, and null for the position, which callers therefore have to check.
    EXPECT_EQ(tree.GetDiscreteBranchLodLevel(1.0f), -1);
    EXPECT_EQ(tree.GetDiscreteFrondLodLevel(1.0f), -1);
    EXPECT_EQ(tree.GetDiscreteLeafLodLevel(1.0f), -1);
    EXPECT_EQ(tree.GetBranchTriangleCount(1.0f), 0);
    EXPECT_EQ(tree.GetFrondTriangleCount(1.0f), 0);
    EXPECT_EQ(tree.GetLeafTriangleCount(1.0f), 0);
    EXPECT_EQ(tree.GetNumBranchLodLevels(), 0);
    EXPECT_EQ(tree.GetNumFrondLodLevels(), 0);
    EXPECT_EQ(tree.GetNumLeafLodLevels(), 0);
    EXPECT_EQ(tree.GetTreePosition(), nullptr);
    EXPECT_EQ(tree.ComputeLodLevel(), 0.0f);
    SDiscreteLod lod;
    tree.GetDiscreteLodLevels(lod, 1.0f);
    EXPECT_EQ(lod.m_nBranchLevel, -1);
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "tree model was not constructed (out of memory)");
}

} // namespace
