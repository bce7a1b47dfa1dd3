// Wind: the wind engine and matrix table, a tree's wind settings, processor wind, and the wind
// model with its definition texts (made by tools/atf_writer.py).

#include "tree_fixture.h"

#include "core/rand.h"
#include "treekit/arb_engine.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_wind.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"
#include "treekit/arbora_wind_model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Degrees in a radian. The kit takes and gives angles in degrees, so the tests multiply by this
// whatever std::asin returns from a matrix element.
constexpr float kDeg = 57.29578f;

// Rebuilds the argument of the rocking sine from the kit's current time and the engine's frequency
// and phase. The strength tests compare it before and after a change: if it jumped, the leaves
// would jump too. The result depends on the time in force at the call, so both readings must be
// taken under the same KitTime.
float SineArgument(const CWindEngine& e)
{
    return arbKit().m_fTime * e.m_fRockFrequency + e.m_fPhase;
}

// Sets the kit's time for a scope. The time is shared by the whole process, so it has to be put
// back for later tests. The destructor sets 0 and not the earlier value, so after a nested KitTime
// ends the outer one's time no longer holds; the scopes here follow one another instead.
struct KitTime {
    explicit KitTime(float t) { CArboraRT::SetTime(t); }
    ~KitTime() { CArboraRT::SetTime(0.0f); }
};

} // namespace

TEST(CWindEngine, RockingParametersTiltAndStrengthChange)
{
    CWindEngine e;
    EXPECT_EQ(e.m_fStrength, 0.25f);
    EXPECT_TRUE(e.m_bLeafRocking);
    EXPECT_EQ(e.m_nNumMatrices, 4);
    // With both settings at 1, strength 0.25 gives a frequency of 8 x 0.25 = 2 and an amplitude of
    // 180 x 0.25 = 45 degrees. The strength change further down doubles both, to 4 and 90, which
    // shows that the two grow in proportion to the strength.
    e.SetRockParameters(1.0f, 1.0f, 0.25f);
    EXPECT_FLOAT_EQ(e.m_fRockFrequency, 2.0f);
    EXPECT_FLOAT_EQ(e.m_fRockAmplitude, 45.0f);

    // Rocking off: a fixed tilt within 0.15 degrees whatever the time.
    e.m_bLeafRocking = false;
    for (float angle : {0.0f, 1.0f, 2.5f, -4.0f}) {
        float tilts[2];
        for (int k = 0; k < 2; ++k) {
            // The time lasts for one pass of the loop, so each tilt is read under its own time.
            // The two tilts are then compared exactly: with rocking off, time must not enter the
            // sum at all.
            KitTime time(k == 0 ? 0.0f : 37.5f);
            tilts[k] = e.Tilt(angle);
        }
        EXPECT_LE(std::fabs(tilts[0]), 0.15f);
        EXPECT_EQ(tilts[0], tilts[1]);
        // A 3x3 matrix in row order, so element 5 is row 1, column 2, which holds the sine of a
        // turn about x. The arcsine gives the tilt back with its sign, as a tilt this small is far
        // inside the range of -90 to 90 degrees.
        float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        e.ComputeRockMatrix(angle, m);
        EXPECT_NEAR(std::asin(m[5]) * kDeg, tilts[0], 1e-4f);
    }
    // Rocking on: the tilt swings by the amplitude with time.
    e.m_bLeafRocking = true;
    {
        KitTime time(0.25f * 3.14159265f); // sin(2 t) = 1
        EXPECT_NEAR(e.Tilt(0.0f), 45.0f, 1e-3f);
    }

    // 0.25 to 0.5 at t = 10 keeps the sine's argument.
    KitTime time(10.0f);
    // At t = 10 and frequency 2 the argument is 20 from a phase of 0. Strength 0.5 makes the
    // frequency 4, so the phase has to become 20 - 40 = -20 for the argument to stay 20. The two
    // -1 arguments stand for the engine's present strength and phase.
    const float before = SineArgument(e);
    const float phase = e.ChangeStrength(0.5f, -1.0f, -1.0f);
    EXPECT_EQ(phase, e.m_fPhase);
    EXPECT_FLOAT_EQ(e.m_fRockFrequency, 4.0f);
    EXPECT_FLOAT_EQ(e.m_fRockAmplitude, 90.0f);
    EXPECT_NEAR(std::sin(SineArgument(e)), std::sin(before), 1e-5f);
    EXPECT_NEAR(SineArgument(e), before, 1e-4f);

    // The reset brings back the strength of 0.25 but leaves frequency and amplitude at 0, not at
    // the 2 and 45 that strength gave above. They don't follow from the strength until rock
    // parameters are applied again.
    e.ResetRocking();
    EXPECT_EQ(e.m_fPhase, 0.0f);
    EXPECT_EQ(e.m_fStrength, 0.25f);
    EXPECT_EQ(e.m_fRockFrequency, 0.0f);
    EXPECT_EQ(e.m_fRockAmplitude, 0.0f);
}

TEST(CWindEngine, JitterAndTables)
{
    CWindEngine e;
    // Cluster 31 is cluster 1: azimuth jitter -10 (entry 1), pitch jitter -5 (entry 28); they
    // cancel an azimuth of 10 and a pitch of 5, and without tables nothing else turns.
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    e.ComputeLeafMatrixFromTable(10.0f, 5.0f, 31, m);
    // In a 3x3 matrix stored as nine floats, the indexes 0, 4 and 8 are the diagonal, which are
    // the multiples of 4.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
    // The expected jitter is written out again here, so a changed entry in the engine's table
    // fails the test instead of changing both sides at once.
    const float jitter[30] = {6,  -10, 16, -8, 2,  -18, -14, 0,   -4, 10,  -6, 8,   4,  -2, 14,
                              -12, 14, -16, 4, -18, 13, 9,   17, -9, 3,  -7, -15, 7, -5, 15};
    for (uint32_t i = 0; i < 30; ++i) {
        EXPECT_EQ(CWindEngine::kJitterTable[i], jitter[i]) << i;
        // Cluster i and i + 30 share their jitter.
        float a[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, b[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        // Azimuth jitter is read from the front of the table and pitch jitter from the back, so
        // cluster i uses entries i and 29 - i. Passing the negated entries must cancel both turns
        // and leave the identity held in b. Over the loop each entry is used once for azimuth and
        // once for pitch, and i + 30 tests the wrap.
        e.ComputeLeafMatrixFromTable(-jitter[i], -jitter[29 - i], i + 30, a);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(a[k], b[k], 1e-6f) << i;
    }

    // Sine method: the same jitter, then the tilt about x.
    e.m_bLeafRocking = false;
    float s[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Cluster 61 is again cluster 1 (61 mod 30), so 10 and 5 cancel its jitter of -10 and -5. What
    // is left is the tilt alone, which can be compared with a plain turn about x. Rocking is off,
    // so the tilt doesn't depend on the time.
    e.ComputeLeafMatrix(10.0f, 5.0f, 61, 0.0f, s);
    float tilt[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    arbRotateX(tilt, e.Tilt(0.0f));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(s[i], tilt[i], 1e-6f) << i;

    // Table method: entry index mod count, scaled by the table scales.
    const float rock[3] = {10.0f, 20.0f, 30.0f}, flutter[3] = {1.0f, 2.0f, 3.0f};
    e.m_bLeafRocking = true;
    e.SetLeafAngles(0.5f, rock, flutter, 3);
    e.m_fRockTableScale = 2.0f;
    e.m_fFlutterTableScale = 0.5f;
    float r, f;
    // Index 4 in a table of 3 is entry 1: rock 20 x 2 = 40 degrees and flutter 2 x 0.5 = 1.
    e.TableAngles(4, r, f);
    EXPECT_EQ(r, 40.0f);
    EXPECT_EQ(f, 1.0f);
    float x[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    e.ComputeRockMatrixFromTable(4, x);
    EXPECT_NEAR(std::asin(x[5]) * kDeg, 40.0f, 1e-3f);
    // Switching rocking off silences the table method as well: both angles become 0 although the
    // table is still set.
    e.m_bLeafRocking = false;
    e.TableAngles(4, r, f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(f, 0.0f);
    // A strength change returns the leaves to the sine method.
    e.ChangeStrength(0.3f, -1.0f, -1.0f);
    EXPECT_EQ(e.m_nNumLeafAngles, 0);
    EXPECT_EQ(e.m_pRockAngles, nullptr);
}

TEST(CWindMatrices, BlendAndTheTableFollowsTheEngines)
{
    // q = r + w1 (r M1 - r); out = q + w2 (q M2 - q).
    arbTransform up, scale;
    // Points are row vectors, so a translation sits in the fourth row: element [3][2] moves a
    // point along z. Both transforms start as identities and differ from them in one element each.
    up.m_afData[3][2] = 2.0f;
    scale.m_afData[0][0] = 3.0f;
    const float r[3] = {1.0f, 0.0f, 0.0f};
    float out[3];
    // The second matrix works on the result of the first, not on the rest position. Here r M1 =
    // (1, 0, 2), and half the way there is q = (1, 0, 1); q M2 = (3, 0, 1), and a quarter of the
    // way there is (1.5, 0, 1).
    arbWindBlend(r, &up, 0.5f, &scale, 0.25f, out);
    EXPECT_FLOAT_EQ(out[0], 1.5f); // q = (1, 0, 1): x 1 + 0.25 (3 - 1)
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    // A null matrix skips its step whatever its weight, so the point comes back unchanged even at
    // weight 1.
    arbWindBlend(r, nullptr, 1.0f, nullptr, 1.0f, out);
    EXPECT_EQ(out[0], 1.0f);

    // The matrix table lives as long as some tree does. An engine left over from elsewhere would
    // keep it alive and make the checks for an empty table fail for a reason outside this test, so
    // the test stops here in that case.
    ASSERT_EQ(CWindEngine::EngineCount(), 0) << "another engine is alive";
    {
        // The first tree creates the table with its default of 4. The table is then resized to 7
        // and its last matrix changed, so that anything surviving the end of this scope would show
        // in the checks that follow.
        CArboraRT tree;
        EXPECT_EQ(arbKit().m_cWindMatrices.m_nCount, 4);
        CArboraRT::SetNumWindMatrices(7);
        const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
        CArboraRT::SetWindMatrix(6, m);
        EXPECT_EQ(arbKit().m_cWindMatrices.m_pMatrices[6].m_afData[0][0], 2.0f);
    }
    // The last tree took the table with it; the next one makes 4 identities.
    EXPECT_EQ(arbKit().m_cWindMatrices.m_nCount, 0);
    EXPECT_EQ(arbKit().m_cWindMatrices.m_pMatrices, nullptr);
    CArboraRT tree;
    ASSERT_EQ(arbKit().m_cWindMatrices.m_nCount, 4);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(arbKit().m_cWindMatrices.m_pMatrices[k].m_afData[i][j], i == j ? 1.0f : 0.0f);
}

TEST(WindSettings, WindMatrixCountsAndLocalRanges)
{
    CArboraRT tree;
    // A request for 0 matrices is raised to 1, so both passes end with the same table of one.
    // Index 1 is then the first one beyond it.
    for (int32_t n : {0, 1}) {
        CArboraRT::SetNumWindMatrices(n);
        EXPECT_EQ(arbKit().m_cWindMatrices.m_nCount, 1) << n;
        EXPECT_EQ(arbKit().m_cWindMatrices.m_pMatrices[0].m_afData[2][2], 1.0f);
        const float m[16] = {};
        CArboraRT::ResetError();
        CArboraRT::SetWindMatrix(1, m);
        EXPECT_STREQ(CArboraRT::GetCurrentError(), "SetWindMatrix() - matrix index out of range");
        // The index is valid here, so the null pointer is what gets refused. Its message replaces
        // the one left by the call before; no reset is needed in between.
        CArboraRT::SetWindMatrix(0, nullptr);
        EXPECT_STREQ(CArboraRT::GetCurrentError(), "SetWindMatrix() requires a non-NULL matrix pointer");
    }
    CArboraRT::SetNumWindMatrices(4);
    struct Row {
        uint32_t first, count;
        bool accepted;
    };
    // Ranges checked against a table of 4. An empty range is refused wherever it starts, and so is
    // a start at 4, one past the last matrix. The last two rows overflow: 0xFFFFFFFF + 2 and 2 +
    // 0xFFFFFFFF both wrap to 1 in 32 bits, so a plain test of first + count <= 4 would let them
    // through.
    const Row rows[] = {{2, 3, false}, {1, 3, true}, {0, 4, true}, {3, 1, true}, {4, 1, false},
                        {1, 0, false}, {0, 0, false}, {0xFFFFFFFFu, 2, false}, {2, 0xFFFFFFFFu, false}};
    for (const Row& row : rows) {
        CArboraRT::ResetError();
        // Puts a known range in place first, so that a refused call can be seen to leave it as it
        // was. The 9s below serve the same end: they show whether the getter wrote its outputs.
        tree.SetLocalMatrices(0, 1);
        EXPECT_EQ(tree.SetLocalMatrices(row.first, row.count), row.accepted) << row.first << " " << row.count;
        uint32_t first = 9, count = 9;
        tree.GetLocalMatrices(first, count);
        if (row.accepted) {
            EXPECT_EQ(first, row.first);
            EXPECT_EQ(count, row.count);
        } else {
            EXPECT_EQ(first, 0u);
            EXPECT_EQ(count, 1u);
            EXPECT_STREQ(CArboraRT::GetCurrentError(), "SetLocalMatrices() parameters exceed available wind matrices");
        }
    }
    // Loading takes the whole table as the range.
    CArboraRT::SetNumWindMatrices(6);
    // The table is resized before the load because the range is taken from the table's size at
    // that moment.
    ASSERT_TRUE(atfLoad(tree, atfFixture("trunk.atf")));
    uint32_t first = 9, count = 9;
    tree.GetLocalMatrices(first, count);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 6u);
    CArboraRT::SetNumWindMatrices(4);
}

TEST(WindSettings, StrengthsMethodsAndRockingGroups)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("trunk.atf")));
    // The phase arithmetic further down depends on this time of 3. It stays in force to the end of
    // the test.
    KitTime time(3.0f);
    const float rock[2] = {1, 2}, flutter[2] = {3, 4};
    EXPECT_TRUE(tree.SetWindStrength(0.75f, rock, flutter, 2));
    EXPECT_EQ(tree.GetWindStrength(), 0.75f);
    // The engine keeps the caller's pointer and makes no copy, so the arrays have to live as long
    // as the tree uses them.
    EXPECT_EQ(tree.GetWindEngine()->m_pRockAngles, rock);
    EXPECT_EQ(tree.GetWindEngine()->m_nNumLeafAngles, 2);
    // No angles, or a negative count: the sine method.
    for (int32_t none : {0, -3}) {
        EXPECT_TRUE(tree.SetWindStrength(0.5f, nullptr, nullptr, none));
        EXPECT_EQ(tree.GetWindEngine()->m_nNumLeafAngles, 0) << none;
    }
    EXPECT_TRUE(tree.SetWindStrength(0.75f, rock, flutter, 2));
    // SetWindStrength() has two forms. This one takes angle tables and answers whether it was
    // accepted; the other takes the old strength and phase and returns the new phase. A negative
    // strength is refused by both, the second answering 0, and the strength of 0.75 stays.
    EXPECT_FALSE(tree.SetWindStrength(-0.5f, rock, flutter, 2));
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "SetWindStrength() expects new wind strength >= 0.0");
    EXPECT_EQ(tree.SetWindStrength(-0.5f, -1.0f, -1.0f), 0.0f);
    EXPECT_EQ(tree.GetWindStrength(), 0.75f);

    // -1 for both: the present strength and phase; rock frequency x time + phase holds.
    const CWindEngine& e = *tree.GetWindEngine();
    // The tree hands out its engine as const, so the cast is how the test gives it a known rocking
    // frequency. The reference stays valid throughout, and the checks below read the engine's
    // state through it after each call on the tree.
    const_cast<CWindEngine&>(e).SetRockParameters(1.0f, 1.0f, 0.25f);
    const float before = SineArgument(e);
    const float phase = tree.SetWindStrength(0.6f, -1.0f, -1.0f);
    EXPECT_EQ(phase, e.m_fPhase);
    EXPECT_NEAR(SineArgument(e), before, 1e-5f);
    EXPECT_EQ(e.m_nNumLeafAngles, 0);
    EXPECT_EQ(e.m_pRockAngles, nullptr);
    // Given old values are used as they are.
    tree.SetWindStrength(0.5f, 0.25f, 1.0f);
    // The phase is worked out from the old values passed in, at a frequency of 8 x strength and t
    // = 3: 0.25 x 8 x 3 + 1 = 7 is the old argument, the new frequency contributes 0.5 x 8 x 3 =
    // 12, so the phase is 7 - 12 = -5.
    EXPECT_NEAR(e.m_fPhase, 0.25f * 8 * 3 + 1.0f - 0.5f * 8 * 3, 1e-5f);
    tree.ResetWindState();
    EXPECT_EQ(e.m_fPhase, 0.0f);
    EXPECT_EQ(e.m_fStrength, 0.25f);
    EXPECT_EQ(e.m_fRockFrequency, 0.0f);
    EXPECT_EQ(e.m_fRockAmplitude, 0.0f);

    // Methods: the geometry keeps wind data unless the method is 2.
    EXPECT_EQ(tree.GetBranchWindMethod(), 2);
    // Method 1 is wind worked out on the processor, 0 leaves the wind data for the renderer, and 2
    // needs no wind data. Branches, fronds and leaves each hold a method of their own; the checks
    // below make sure that setting one doesn't change the others.
    EXPECT_TRUE(tree.SetBranchWindMethod(1));
    EXPECT_TRUE(tree.GetBranchGeometry()->m_bKeepWind);
    EXPECT_EQ(tree.GetBranchGeometry()->m_nWindMethod, 1);
    EXPECT_TRUE(tree.SetFrondWindMethod(0));
    EXPECT_TRUE(tree.GetFrondGeometry()->m_bKeepWind);
    EXPECT_TRUE(tree.SetLeafWindMethod(1));
    EXPECT_EQ(tree.GetLeafWindMethod(), 1);
    EXPECT_TRUE(tree.GetLeafGeometry()->m_bKeepWind);
    EXPECT_EQ(tree.GetBranchWindMethod(), 1);
    EXPECT_EQ(tree.GetFrondWindMethod(), 0);
    EXPECT_TRUE(tree.SetLeafWindMethod(2));
    EXPECT_FALSE(tree.GetLeafGeometry()->m_bKeepWind);
    EXPECT_EQ(tree.GetFrondWindMethod(), 0);
    EXPECT_EQ(tree.GetLeafWindMethod(), 2);
    EXPECT_TRUE(tree.SetBranchWindMethod(2));
    EXPECT_FALSE(tree.GetBranchGeometry()->m_bKeepWind);

    // A count of 0 groups is raised to 1.
    EXPECT_TRUE(tree.SetNumLeafRockingGroups(0));
    EXPECT_EQ(tree.GetTreeEngine()->m_cLeafInfo.m_nRockingGroups, 1);
    EXPECT_TRUE(tree.SetNumLeafRockingGroups(5));
    EXPECT_EQ(tree.GetTreeEngine()->m_cLeafInfo.m_nRockingGroups, 5);
    tree.SetLeafRockingState(false);
    EXPECT_FALSE(tree.GetLeafRockingState());
}

TEST(WindSettings, EverySetUpCallIsRefusedAfterCompute)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("trunk.atf")));
    // Set before Compute() to a value other than the 4 that is tried afterwards, so the last check
    // can tell a refused call from one that took effect.
    tree.SetNumLeafRockingGroups(6);
    ASSERT_TRUE(tree.Compute(nullptr, 1, false));
    const float material[13] = {};
    // Pairs each setter's name with a call to it, because the expected message is built from that
    // name. The calls are held as functions and run in the loop below, where the error can be
    // cleared before each.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"SetFrondWindMethod", [&] { return tree.SetFrondWindMethod(1); }},
        {"SetBranchWindMethod", [&] { return tree.SetBranchWindMethod(1); }},
        {"SetLeafWindMethod", [&] { return tree.SetLeafWindMethod(1); }},
        {"SetNumLeafRockingGroups", [&] { return tree.SetNumLeafRockingGroups(4); }},
        {"SetFrondMaterial", [&] { return tree.SetFrondMaterial(material); }},
        {"SetLeafMaterial", [&] { return tree.SetLeafMaterial(material); }},
        {"SetBranchMaterial", [&] { return tree.SetBranchMaterial(material); }},
        {"SetFrondLightingMethod", [&] { return tree.SetFrondLightingMethod(1); }},
        {"SetLeafLightingAdjustment", [&] { return tree.SetLeafLightingAdjustment(0.1f); }},
        {"SetStaticLightingStyle", [&] { return tree.SetStaticLightingStyle(3); }},
        {"SetLeafLightingMethod", [&] { return tree.SetLeafLightingMethod(1); }},
        {"SetBranchLightingMethod", [&] { return tree.SetBranchLightingMethod(1); }},
        {"SetLocalMatrices", [&] { return tree.SetLocalMatrices(0, 1); }},
    };
    for (const auto& [name, call] : calls) {
        // Without the reset, a message left by an earlier call could be taken for this one's.
        CArboraRT::ResetError();
        EXPECT_FALSE(call()) << name;
        EXPECT_EQ(std::string(CArboraRT::GetCurrentError()), std::string(name) + "() has no effect after Compute() has been called");
    }
    // The refused calls must also have changed nothing. The values they tried (method 1, lighting
    // 1, style 3, adjustment 0.1, a material of zeros, 4 groups) differ from those expected here,
    // so a call that failed but still wrote would be seen.
    EXPECT_EQ(tree.GetBranchWindMethod(), 2);
    EXPECT_EQ(tree.GetLeafLightingMethod(), 0);
    EXPECT_EQ(tree.GetStaticLightingStyle(), 0);
    EXPECT_EQ(tree.GetLeafLightingAdjustment(), 0.5f);
    EXPECT_EQ(tree.GetBranchMaterial()[0], 0.8f);
    EXPECT_EQ(tree.GetTreeEngine()->m_cLeafInfo.m_nRockingGroups, 6);
}

TEST(WindSettings, TreeSizeSeedAndAlphaTest)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("trunk.atf")));
    float size = 0, variance = 0;
    // NaN is in the list because it fails every ordered comparison: a check written as size <= 0
    // would accept it, while one that asks for size > 0 refuses it.
    for (float bad : {0.0f, -1.0f, NAN}) {
        EXPECT_FALSE(tree.SetTreeSize(bad, 1.0f));
        EXPECT_STREQ(CArboraRT::GetCurrentError(), "SetTreeSize() is only valid for size values greater than 0.0");
    }
    EXPECT_TRUE(tree.SetTreeSize(30.0f, 2.0f));
    tree.GetTreeSize(size, variance);
    EXPECT_EQ(size, 30.0f);
    EXPECT_EQ(variance, 2.0f);
    EXPECT_EQ(tree.GetSeed(), 5);
    tree.SetAlphaTestValue(200);
    EXPECT_EQ(tree.GetAlphaTestValue(), 200.0f);
    // Deleting the transient data closes the size and the seed in different ways: the size can't
    // be set but can still be read as 30, while the seed reads as 0 and leaves an error.
    tree.DeleteTransientData();
    EXPECT_FALSE(tree.SetTreeSize(10.0f, 0.0f));
    EXPECT_STREQ(CArboraRT::GetCurrentError(),
                 "SetTreeSize() has no effect after DeleteTransientData() has been called");
    CArboraRT::ResetError();
    EXPECT_EQ(tree.GetSeed(), 0);
    EXPECT_STREQ(CArboraRT::GetCurrentError(),
                 "SetTreeSize() has no effect after DeleteTransientData() has been called");
    tree.GetTreeSize(size, variance);
    EXPECT_EQ(size, 30.0f);
}

namespace {

// Every vertex's rest position and weights of a computed tree with processor branch wind.
struct CpuWindTree {
    // The order matters. Loading takes the local range from the table, so the table is sized
    // first; the wind methods are refused after Compute(), so they are set before it. The
    // positions are copied once computed, as the rest state to compare with. The checks are EXPECT
    // and not ASSERT because ASSERT returns from the function, which a constructor doesn't allow.
    explicit CpuWindTree(int32_t method)
    {
        CArboraRT::SetNumWindMatrices(4);
        EXPECT_TRUE(atfLoad(tree, atfFixture("broadleaf.atf")));
        tree.SetBranchWindMethod(method);
        tree.SetFrondWindMethod(method);
        tree.SetLeafWindMethod(method);
        EXPECT_TRUE(tree.Compute(nullptr, 1, false)) << CArboraRT::GetCurrentError();
        g = tree.GetBranchGeometry();
        positions.assign(g->m_aPositions.begin(), g->m_aPositions.end());
    }
    // The body runs before the tree member is destroyed, so the table still exists when its
    // default size is put back.
    ~CpuWindTree()
    {
        CArboraRT::SetNumWindMatrices(4);
    }

    CArboraRT tree;
    const CIndexedGeometry* g = nullptr;
    std::vector<float> positions;
};

// Fills the table of 4 with one matrix that only moves a point by z. With all of them alike, a
// vertex's lift depends on its weights and not on which matrices it names.
void LiftEveryMatrix(float z)
{
    for (uint32_t i = 0; i < 4; ++i) {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, z, 1};
        CArboraRT::SetWindMatrix(i, m);
    }
}

} // namespace

TEST(WindSettings, ComputeWindEffectsWithEveryMethodZeroChangesNothing)
{
    // With method 0 the moving is left to the renderer. ComputeWindEffects() must not touch the
    // positions, and no second copy of them as rest positions is made.
    CpuWindTree w(0);
    LiftEveryMatrix(5.0f);
    w.tree.ComputeWindEffects(true, true, true);
    EXPECT_EQ(std::vector<float>(w.g->m_aPositions.begin(), w.g->m_aPositions.end()), w.positions);
    EXPECT_TRUE(w.g->m_aRestPositions.empty());
    EXPECT_FALSE(w.g->m_aWindWeights1.empty()); // the renderer's wind data is kept
}

TEST(WindSettings, CpuBranchWindMovesOnlyTheChosenLevelsVerticesOnce)
{
    CpuWindTree w(1);
    ASSERT_GT(w.g->LevelCount(), 1);
    // The last level (LOD value 0) uses fewer vertices than the first.
    const_cast<CTreeEngine*>(w.tree.GetTreeEngine())->m_fLodValue = 0.0f;
    const int32_t level = w.g->LevelCount() - 1;
    // Marks the vertices that the level's index list names. A vertex shared by several triangles
    // stands in that list more than once, yet it must be lifted once only.
    std::vector<char> used(static_cast<size_t>(w.g->VertexCount()), 0);
    for (int32_t v : w.g->m_aIndexLists[static_cast<size_t>(level)])
        used[static_cast<size_t>(v)] = 1;
    LiftEveryMatrix(2.0f);
    w.tree.ComputeWindEffects(true, false, false);
    int moved = 0, kept = 0;
    for (size_t v = 0; v < used.size(); ++v) {
        const float* p = &w.g->m_aPositions[3 * v];
        const float* r = &w.g->m_aRestPositions[3 * v];
        EXPECT_EQ(p[0], r[0]);
        if (used[v]) {
            // Lifted by w1 2, then by w2 2: once each.
            const float lift = 2.0f * (w.g->m_aWindWeights1[v] + w.g->m_aWindWeights2[v]);
            EXPECT_NEAR(p[2] - r[2], lift, 1e-4f) << v;
            ++moved;
        } else {
            EXPECT_EQ(p[2], r[2]) << v;
            ++kept;
        }
    }
    // Both kinds of vertex must occur, or one half of the loop above would have proved nothing.
    EXPECT_GT(moved, 0);
    EXPECT_GT(kept, 0);
    // Current until the wind changes again.
    const std::vector<float> once(w.g->m_aPositions.begin(), w.g->m_aPositions.end());
    // A second call under the same wind must give the same positions to the bit. If the lift were
    // added to the moved positions instead of the rest ones, it would double here.
    w.tree.ComputeWindEffects(true, false, false);
    EXPECT_EQ(std::vector<float>(w.g->m_aPositions.begin(), w.g->m_aPositions.end()), once);
    // Leaving processor wind is refused after Compute; the positions stay.
    EXPECT_FALSE(w.tree.SetBranchWindMethod(2));
}

TEST(WindSettings, LightIndexesAreBelowEight)
{
    float record[16];
    for (int i = 0; i < 16; ++i)
        record[i] = static_cast<float>(i);
    EXPECT_TRUE(CArboraRT::SetLightAttributes(7, record));
    EXPECT_EQ(CArboraRT::GetLightAttributes(7)[15], 15.0f);
    const std::vector<float> before(CArboraRT::GetLightAttributes(7), CArboraRT::GetLightAttributes(7) + 16);
    for (uint32_t bad : {8u, 9u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(CArboraRT::SetLightAttributes(bad, record));
        EXPECT_STREQ(CArboraRT::GetCurrentError(), "SetLightAttributes() - light index out of range");
        EXPECT_EQ(CArboraRT::GetLightAttributes(bad), nullptr);
        EXPECT_FALSE(CArboraRT::SetLightState(bad, 1));
        EXPECT_EQ(CArboraRT::GetLightState(bad), 0);
    }
    EXPECT_FALSE(CArboraRT::SetLightAttributes(0, nullptr));
    EXPECT_TRUE(CArboraRT::SetLightState(7, 1));
    EXPECT_EQ(CArboraRT::GetLightState(7), 1);
    // Back to the kit's defaults.
    arbLights() = SArbLights();
    EXPECT_EQ(CArboraRT::GetLightState(7), 0);
    EXPECT_EQ(CArboraRT::GetLightState(0), 1);
}

// ---- the wind model

namespace {

// The manifest's entry for wind files: under each file name, whether the text should load and the
// values the model should then hold.
nlohmann::json WindManifest()
{
    std::ifstream in(std::string(ATF_FIXTURE_DIR) + "/manifest.json");
    return nlohmann::json::parse(in)["winds"];
}

bool LoadText(CArboraWind& wind, const std::string& text)
{
    return wind.Load(text.data(), static_cast<uint32_t>(text.size()));
}

// Save() hands over a block that the caller has to release with arbFree(). The string is built
// from the returned length, so it doesn't rely on a terminator.
std::string SaveText(const CArboraWind& wind)
{
    uint32_t length = 0;
    char* text = wind.Save(length);
    std::string out(text, length);
    arbFree(text);
    return out;
}

// The values treedump-style: what the writer's manifest names.
nlohmann::json Values(const CArboraWind& w)
{
    nlohmann::json v;
    int32_t m, a;
    w.GetNumWindMatricesAndLeafAngles(m, a);
    v["counts"] = {m, a};
    float x[5];
    w.GetWindResponseAndLimit(x[0], x[1]);
    v["response"] = {x[0], x[1]};
    w.GetMaxBendAngle(x[0]);
    v["bend"] = x[0];
    w.GetExponents(x[0], x[1]);
    v["exponents"] = {x[0], x[1]};
    w.GetGusting(x[0], x[1], x[2], x[3], x[4]);
    v["gust"] = {x[0], x[1], x[2], x[3], x[4]};
    nlohmann::json oscillators = nlohmann::json::array();
    // The order is fixed because the manifest's lists are compared by position: branch x, branch
    // y, leaf rocking, leaf rustling. Each holds the low amplitude, high amplitude, low speed and
    // high speed. That is the getters' order; the saved text puts the low speed second.
    for (int k = 0; k < 4; ++k) {
        float o[4];
        if (k == 0)
            w.GetBranchOscillationX(o[0], o[1], o[2], o[3]);
        else if (k == 1)
            w.GetBranchOscillationY(o[0], o[1], o[2], o[3]);
        else if (k == 2)
            w.GetLeafRocking(o[0], o[1], o[2], o[3]);
        else
            w.GetLeafRustling(o[0], o[1], o[2], o[3]);
        oscillators.push_back({o[0], o[1], o[2], o[3]});
    }
    v["oscillators"] = oscillators;
    return v;
}

// Numbers to a relative 1e-6, or to six significant digits (a saved text) with digits6.
void ExpectValues(const nlohmann::json& want, const nlohmann::json& got, const std::string& where,
                  bool digits6 = false)
{
    if (want.is_number()) {
        // Normally the tolerance is absolute for numbers below 1 and relative above. With digits6
        // it is relative throughout, so that 2e-7 is really compared and 0 must match exactly. For
        // 123456789, saved as 1.23457e+08, the error of 211 is within the allowed 617.
        const double scale = std::max(digits6 ? 0.0 : 1.0, std::fabs(want.get<double>()));
        EXPECT_NEAR(got.get<double>(), want.get<double>(), (digits6 ? 5e-6 : 1e-6) * scale) << where;
    } else if (want.is_array()) {
        // A length mismatch ends this level of the walk, because the loop below would otherwise
        // index beyond the shorter list.
        ASSERT_EQ(got.size(), want.size()) << where;
        for (size_t i = 0; i < want.size(); ++i)
            ExpectValues(want[i], got[i], where + "[" + std::to_string(i) + "]", digits6);
    } else {
        for (const auto& [key, value] : want.items())
            ExpectValues(value, got[key], where + "." + key, digits6);
    }
}

// Returns the largest distance of any element from the identity matrix: 0 means an exact identity,
// not false. In a 4x4 matrix stored as 16 floats the diagonal is at the multiples of 5.
float Identity(const float* m)
{
    float off = 0.0f;
    for (int i = 0; i < 16; ++i)
        off = std::max(off, std::fabs(m[i] - (i % 5 == 0 ? 1.0f : 0.0f)));
    return off;
}

} // namespace

TEST(CArboraWind, TheWritersDefinitionTexts)
{
    const nlohmann::json winds = WindManifest();
    ASSERT_GE(winds.size(), 15u);
    for (const auto& [name, entry] : winds.items()) {
        CArboraWind wind;
        const std::vector<unsigned char> bytes = atfFixture(name);
        const bool loaded = wind.Load(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(loaded, entry["loads"].get<bool>()) << name;
        // The values are compared for texts that fail to load too, so the manifest also fixes what
        // a failed load leaves in the model.
        ExpectValues(entry["values"], Values(wind), name);
        // The file reader gives the same answer.
        CArboraWind fromFile;
        EXPECT_EQ(fromFile.LoadFile((std::string(ATF_FIXTURE_DIR) + "/" + name).c_str()), loaded) << name;
    }
    CArboraWind none;
    EXPECT_FALSE(none.LoadFile("/nonexistent/ArboraWind.ini"));
    EXPECT_FALSE(none.Load(nullptr, 4));
}

TEST(CArboraWind, DefaultsSaveAndLoad)
{
    CArboraWind wind;
    EXPECT_EQ(wind.GetNumWindMatrices(), 6);
    EXPECT_EQ(wind.GetNumLeafAngles(), 8);
    // There are 6 matrices and 8 leaf angles, so the indexes 6 and 8 are the first ones beyond. An
    // index out of range answers null.
    EXPECT_EQ(wind.GetWindMatrix(6), nullptr);
    EXPECT_EQ(wind.GetLeafAngleMatrix(8), nullptr);
    EXPECT_EQ(Identity(wind.GetWindMatrix(5)), 0.0f);
    float la, ha, ls, hs;
    wind.GetLeafRustling(la, ha, ls, hs);
    EXPECT_EQ(la, 10.0f);
    EXPECT_EQ(ha, 4.0f);
    EXPECT_EQ(ls, 0.01f);
    EXPECT_EQ(hs, 0.3f);

    wind.SetBranchOscillationX(1, 2, 3, 4);
    // Values that strain a text of six significant digits: an endless fraction, a very small
    // number, a very large one and a negative one.
    wind.SetBranchOscillationY(1.0f / 3.0f, 2e-7f, 123456789.0f, -5.5f);
    wind.SetGusting(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    wind.SetExponents(2.0f, 0.5f);
    wind.SetMaxBendAngle(17.25f);
    wind.SetWindResponseAndLimit(3.0f, 0.75f);
    wind.SetNumWindMatricesAndLeafAngles(3, 11);
    const std::string text = SaveText(wind);
    EXPECT_NE(text.find("NumWindMatricesAndLeafAngles 3 11\n"), std::string::npos) << text;
    // The setter takes low amplitude, high amplitude, low speed, high speed, but the text writes
    // the low pair before the high pair. So 1, 2, 3, 4 is saved as 1 3 2 4.
    EXPECT_NE(text.find("BranchOscillationX_LaLsHaHs 1 3 2 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BranchOscillationY_LaLsHaHs 0.333333 1.23457e+08 2e-07 -5.5\n"), std::string::npos) << text;
    // This key must not be written. The gust settings still have to survive, as the round trip
    // below compares them with the rest.
    EXPECT_EQ(text.find("GustStrengthFreqDuration"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');

    CArboraWind again;
    ASSERT_TRUE(LoadText(again, text));
    EXPECT_EQ(again.GetNumWindMatrices(), 3);
    EXPECT_EQ(again.GetNumLeafAngles(), 11);
    ExpectValues(Values(wind), Values(again), "round trip", true);
    // Saving the reloaded model must repeat the text exactly: the first save rounds to six digits,
    // and a second one must not lose any more.
    EXPECT_EQ(SaveText(again), text);

    const std::string path = testing::TempDir() + "/wind_def.ini";
    ASSERT_TRUE(wind.SaveFile(path.c_str()));
    CArboraWind fromFile;
    ASSERT_TRUE(fromFile.LoadFile(path.c_str()));
    EXPECT_EQ(SaveText(fromFile), text);
    EXPECT_FALSE(wind.SaveFile("/nonexistent/dir/wind.ini"));

    // Copies hold their own tables.
    CArboraWind copy(wind);
    // Resizing the copy must leave the original's tables at 3 and 11. Assigning afterwards has to
    // replace tables of another size.
    copy.SetNumWindMatricesAndLeafAngles(1, 1);
    EXPECT_EQ(wind.GetNumWindMatrices(), 3);
    copy = wind;
    EXPECT_EQ(copy.GetNumLeafAngles(), 11);
    EXPECT_EQ(SaveText(copy), text);
}

TEST(CArboraWind, StrengthDirectionAndGusts)
{
    CArboraWind wind;
    struct Row {
        float strength, x, y, z;
        float want[4];
    };
    // The strength is held between 0 and 1, so 1.5 becomes 1 and -1 becomes 0. The direction is
    // scaled to length 1: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero direction stays
    // zero instead of being divided by its length.
    const Row rows[] = {{1.5f, 3, 0, 4, {1, 0.6f, 0, 0.8f}}, {-1, 0, 0, 0, {0, 0, 0, 0}}, {0.25f, 0, -2, 0, {0.25f, 0, -1, 0}}};
    for (const Row& r : rows) {
        wind.SetStrengthAndDirection(r.strength, r.x, r.y, r.z);
        float got[4];
        wind.GetStrengthAndDirection(got[0], got[1], got[2], got[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(got[i], r.want[i]) << r.strength << " " << i;
    }

    // Gust frequency 0: never a gust.
    wind.SetGusting(0.5f, 0.5f, 0.0f, 1.0f, 1.0f);
    for (int i = 1; i <= 50; ++i) {
        wind.Update(static_cast<float>(i), true, false, 0, 0, 0);
        EXPECT_EQ(wind.Definition().m_fGust, 0.0f);
    }
    // dt x frequency above 1: a gust whenever the last one has ended.
    wind.Reset();
    // The times advance by 1, so dt x frequency is 2 and a gust is certain at each update. Both
    // durations are 0.5, so a gust has ended before the next update and a new one starts, ending
    // 0.5 after the present time. The strength is drawn between 0.25 and 0.75.
    wind.SetGusting(0.25f, 0.75f, 2.0f, 0.5f, 0.5f);
    randSeed(11);
    for (int i = 1; i <= 20; ++i) {
        wind.Update(static_cast<float>(i), false, false, 0, 0, 0);
        EXPECT_GE(wind.Definition().m_fGust, 0.25f);
        EXPECT_LE(wind.Definition().m_fGust, 0.75f);
        EXPECT_FLOAT_EQ(wind.Definition().m_fGustEnd, static_cast<float>(i) + 0.5f);
    }
}

TEST(CArboraWind, FollowersMoveByTheResponse)
{
    CArboraWind wind;
    // The response is the share of the remaining distance covered per second, and a limit of 0
    // means no limit. The first update closes 2 x 0.03 = 0.06 of the way from 0 to 1, the next one
    // 2 x 0.01 = 0.02 of the remaining 0.94.
    wind.SetWindResponseAndLimit(2.0f, 0.0f);
    wind.SetStrengthAndDirection(1.0f, 1, 0, 0);
    // Frame times above 0.03 s count as 0.03 s.
    wind.Update(0.5f, false, false, 0, 0, 0);
    EXPECT_FLOAT_EQ(wind.GetCurrentStrength(), 0.06f);
    EXPECT_FLOAT_EQ(wind.Definition().m_aDirection[0].m_fCurrent, 0.06f);
    wind.Update(0.51f, false, false, 0, 0, 0);
    EXPECT_NEAR(wind.GetCurrentStrength(), 0.06f + 0.94f * 0.02f, 1e-6f);
    EXPECT_EQ(wind.Definition().m_cStrength.m_fLastStep, 0.0f); // untouched without a limit
    EXPECT_EQ(wind.GetTime(), 0.51f);

    // A limit bounds how fast the change may grow.
    SWindFollower f;
    f.m_fTarget = 10.0f;
    f.Step(0.01f, 1.0f, 0.5f); // first step: nothing to compare with
    EXPECT_FLOAT_EQ(f.m_fCurrent, 0.1f);
    EXPECT_FLOAT_EQ(f.m_fLastChange, 0.1f);
    f.m_fTarget = 1000.0f;
    f.Step(0.01f, 1.0f, 0.5f); // would be 9.999; change/step may grow by at most 0.5
    // The last change was 0.1, and it may grow by 0.5 x 0.01 = 0.005 in this step. The new change
    // is therefore 0.105, and the value goes from 0.1 to 0.205 instead of by the 9.999 that the
    // response alone would give.
    EXPECT_FLOAT_EQ(f.m_fCurrent, 0.1f + 0.1f + 0.5f * 0.01f);
}

TEST(CArboraWind, WindMatricesBendWithTheDirection)
{
    CArboraWind wind;
    wind.SetNumWindMatricesAndLeafAngles(2, 2);
    // The frame time is capped at 0.03 s, so a response of 1 / 0.03 makes the product 1 and the
    // followers reach their targets in a single update. Later tests use the same setting to get
    // settled values at once.
    wind.SetWindResponseAndLimit(1.0f / 0.03f, 0.0f);
    // With both sways at 0 the bend angle alone shapes the matrices. At strength 1 it is the full
    // 30 degrees whatever the exponent, so an upright point goes to (sin 30, 0, cos 30) = (0.5, 0,
    // 0.866).
    wind.SetBranchOscillationX(0, 0, 0, 0);
    wind.SetBranchOscillationY(0, 0, 0, 0);
    wind.SetMaxBendAngle(30.0f);
    wind.SetStrengthAndDirection(1.0f, 1, 0, 0);
    wind.Update(1.0f, true, false, 0, 0, 0);
    ASSERT_NEAR(wind.GetCurrentStrength(), 1.0f, 1e-5f);
    // Wind along +x bends an upright point toward +x by the bend angle.
    arbTransform m;
    std::memcpy(m.m_afData, wind.GetWindMatrix(1), sizeof m.m_afData);
    const float up[3] = {0, 0, 1};
    float bent[3];
    m.TransformPoint(up, bent);
    EXPECT_NEAR(bent[0], 0.5f, 1e-4f);
    EXPECT_NEAR(bent[1], 0.0f, 1e-5f);
    EXPECT_NEAR(bent[2], std::sqrt(3.0f) / 2, 1e-4f);

    // Straight up or down: nothing bends, whatever the oscillators do.
    for (float z : {1.0f, -1.0f}) {
        CArboraWind upright;
        upright.SetWindResponseAndLimit(1.0f / 0.03f, 0.0f);
        upright.SetMaxBendAngle(30.0f);
        upright.SetStrengthAndDirection(1.0f, 0, 0, z);
        upright.Update(1.0f, true, false, 0, 0, 0);
        upright.Update(2.0f, true, false, 0, 0, 0);
        for (int i = 0; i < upright.GetNumWindMatrices(); ++i)
            EXPECT_LT(Identity(upright.GetWindMatrix(static_cast<uint32_t>(i))), 1e-6f) << z << " " << i;
        // Shows that the oscillators did have an angle, so the identities above come from the
        // upright direction and not from oscillators at rest.
        EXPECT_NE(upright.Definition().m_aOscillators[0].m_aAngles[1], 0.0f);
    }
}

// Each wind matrix is the bend rotation times the sway rotation, to the bit, whatever the
// direction (an upright one included) or the angles' signs; a NaN angle spoils the whole
// matrix but its last row.
TEST(CArboraWind, WindMatricesAreTheTwoAxisRotationsProduct)
{
    struct Case {
        float x, y, z, bend;
    };
    for (const Case& c : {Case{1, 0, 0, 15}, Case{0.3f, -0.7f, 0.2f, 40}, Case{0, -1, 0, -25},
                          Case{-0.5f, -0.5f, 0.7f, 5}, Case{0, 0, 1, 30}, Case{0.6f, 0.8f, 0, 0}}) {
        CArboraWind wind;
        wind.SetNumWindMatricesAndLeafAngles(4, 2);
        wind.SetWindResponseAndLimit(1.0f / 0.03f, 0.0f);
        wind.SetBranchOscillationX(-20, 35, 2, 7);
        wind.SetBranchOscillationY(10, -30, 1, 5);
        wind.SetMaxBendAngle(c.bend);
        wind.SetStrengthAndDirection(0.7f, c.x, c.y, c.z);
        for (float t : {0.4f, 1.3f, 2.9f}) {
            wind.Update(t, true, false, 0, 0, 0);
            const CArboraWindDef& d = wind.Definition();
            // The expected matrices are built from the followers' current direction, which the
            // update has just written, and not from the direction that was set.
            float v[3] = {d.m_aDirection[0].m_fCurrent, d.m_aDirection[1].m_fCurrent, d.m_aDirection[2].m_fCurrent};
            const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            // The threshold applies to the squared length. Below it the length counts as 0.01, so
            // a direction close to zero isn't divided by something near zero.
            const float length = s > 1.1920929e-05f ? std::sqrt(s) : 0.01f;
            for (float& e : v)
                e /= length;
            // The angle is measured from +y toward +x, and k falls from 1 for a level wind to 0
            // for an upright one, which takes all rotation away. For wind along +x, theta is 90
            // degrees: the first axis (-ca, sa) is (0, 1) and the second (-sa, -ca) is (-1, 0), so
            // the bend turns about y and the sway about x.
            const float theta = std::atan2(v[0], v[1]), k = 1.0f - std::fabs(v[2]);
            const float ca = std::cos(theta), sa = std::sin(theta);
            for (uint32_t i = 0; i < 4; ++i) {
                arbTransform a, b;
                a.SetRotationXY((d.m_aOscillators[1].m_aAngles[i] + d.m_fBendAngle) * k, -ca, sa);
                b.SetRotationXY(d.m_aOscillators[0].m_aAngles[i] * k, -sa, -ca);
                const arbTransform want = a.Multiply(b);
                const float* got = wind.GetWindMatrix(i);
                for (int e = 0; e < 16; ++e) {
                    const float w = (&want.m_afData[0][0])[e];
                    // The sign is checked separately because 0 and -0 compare equal, so EXPECT_EQ
                    // alone would miss a difference between them.
                    EXPECT_EQ(std::signbit(got[e]), std::signbit(w)) << c.x << " " << t << " " << i << " " << e;
                    EXPECT_EQ(got[e], w) << c.x << " " << t << " " << i << " " << e;
                }
            }
        }
    }
    // A NaN bend spoils the first rotation: its rows and the fourth column. A NaN sway spoils
    // the second: its columns and the fourth row.
    for (bool bend : {true, false}) {
        CArboraWind wind;
        wind.SetNumWindMatricesAndLeafAngles(1, 1);
        if (bend)
            wind.SetMaxBendAngle(std::nanf(""));
        else
            wind.SetBranchOscillationX(std::nanf(""), std::nanf(""), 1, 1);
        wind.SetStrengthAndDirection(1.0f, 1, 0, 0);
        wind.Update(1.0f, true, false, 0, 0, 0);
        const float* m = wind.GetWindMatrix(0);
        for (int e = 0; e < 15; ++e) {
            // e / 4 is the row and e % 4 the column. Element 14, for example, is row 3, column 2:
            // it stays 0 when the bend is NaN but is NaN when the sway is. Element 15 is 1 in both
            // cases and is checked after the loop.
            const bool spoilt = bend ? e / 4 < 3 : e % 4 < 3;
            if (spoilt)
                EXPECT_TRUE(std::isnan(m[e])) << bend << " " << e;
            else
                EXPECT_EQ(m[e], 0.0f) << bend << " " << e;
        }
        EXPECT_EQ(m[15], 1.0f) << bend;
    }
}

TEST(CArboraWind, OscillatorsAndLeafMatrices)
{
    SWindOscillator o;
    // The caller sizes the angle list, and Step() fills as many as it finds. Neighbouring angles
    // are one radian apart in the sine, so the entries don't move together.
    o.m_aAngles.assign(3, 0.0f);
    // A factor of 0.5 lies halfway between the low and high settings: amplitudes 10 and 4 give 7,
    // speeds 0.01 and 0.3 give 0.155. Over a step of 2 the phase advances by 0.31.
    o.Step(2.0f, 0.5f); // amplitude 7, speed 0.155
    EXPECT_FLOAT_EQ(o.m_fPhase, 0.31f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(o.m_aAngles[static_cast<size_t>(i)], std::sin(static_cast<float>(i) + 0.31f) * 7.0f, 1e-5f);

    CArboraWind wind;
    wind.Update(1.0f, false, true, 1.0f, 0.0f, 0.0f);
    // Camera along +x, no pitch: the matrix is the rustle about z, then the rock about x.
    float rock[8], rustle[8];
    ASSERT_TRUE(wind.GetLeafRockingAngles(rock));
    ASSERT_TRUE(wind.GetLeafRustlingAngles(rustle));
    arbTransform want;
    want.Rotate(rustle[3], 'Z');
    want.Rotate(rock[3], 'X');
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(wind.GetLeafAngleMatrix(3)[i], (&want.m_afData[0][0])[i], 1e-6f) << i;
    // Nothing allocated and the branch matrices untouched when only leaves are asked for.
    EXPECT_EQ(Identity(wind.GetWindMatrix(0)), 0.0f);
}

TEST(CArboraWind, TheRandomTableRepeats)
{
    // Runs one model for 40 updates and returns each state of a wind matrix. Only the seed of the
    // process generator differs between runs, so equal results show that the gusts come from the
    // model's own table, which both runs fill from seed 7.
    auto run = [](uint32_t disturb) {
        CArboraWind wind;
        wind.SetGusting(0.0f, 1.0f, 3.0f, 0.1f, 0.4f);
        wind.SetStrengthAndDirection(0.3f, 1, 1, 0);
        wind.SetRandomTable(true, 7);
        randSeed(disturb); // the process generator is not used while the table is
        std::vector<float> out;
        for (int i = 1; i <= 40; ++i) {
            wind.Update(0.25f * static_cast<float>(i), true, false, 0, 0, 0);
            out.insert(out.end(), wind.GetWindMatrix(2), wind.GetWindMatrix(2) + 16);
        }
        return out;
    };
    EXPECT_EQ(run(1), run(99));
    CArboraWind wind;
    wind.SetRandomTable(true, 7);
    ASSERT_EQ(wind.Definition().m_aRandomTable.size(), 1024u);
    // The table holds what the process generator yields for the same seed, so its first entry is
    // the first number drawn after seeding with 7.
    randSeed(7);
    EXPECT_EQ(wind.Definition().m_aRandomTable[0], randNext());
    wind.SetRandomTable(false, 0);
    EXPECT_FALSE(wind.Definition().m_bUseTable);
}

TEST(CArboraWind, BlendInterpolateAndTheirOutputs)
{
    CArboraWind a, b, out;
    a.SetStrengthAndDirection(0.2f, 1, 0, 0);
    b.SetStrengthAndDirection(0.6f, 0, 1, 0);
    a.SetMaxBendAngle(10.0f);
    b.SetMaxBendAngle(30.0f);
    a.SetBranchOscillationX(1, 2, 3, 4);
    b.SetBranchOscillationX(5, 6, 7, 8);
    const CArboraWind* models[2] = {&a, &b};
    const float weights[2] = {0.5f, 1.0f};
    // A weighted sum with weights adding up to 1.5. The bend is 0.5 x 10 + 30 = 35 and the low
    // amplitude 0.5 x 1 + 5 = 5.5. The response is 1.5 because both models still have the default
    // of 1. The direction is the exception: (0.5, 1, 0) is brought back to length 1.
    out.Blend(models, weights, 2);
    float s, x, y, z, bend;
    out.GetStrengthAndDirection(s, x, y, z);
    EXPECT_FLOAT_EQ(s, 0.1f + 0.6f); // weights are not normalised
    EXPECT_FLOAT_EQ(x, 0.5f / std::sqrt(1.25f));
    EXPECT_FLOAT_EQ(y, 1.0f / std::sqrt(1.25f));
    out.GetMaxBendAngle(bend);
    EXPECT_FLOAT_EQ(bend, 35.0f);
    float la, ha, ls, hs;
    out.GetBranchOscillationX(la, ha, ls, hs);
    EXPECT_FLOAT_EQ(la, 5.5f);
    EXPECT_FLOAT_EQ(hs, 10.0f);
    float response, limit;
    out.GetWindResponseAndLimit(response, limit);
    EXPECT_FLOAT_EQ(response, 1.5f);

    // A quarter of the way from a to b: strength 0.2 + 0.25 x 0.4 = 0.3, bend 10 + 0.25 x 20 = 15
    // and low speed 3 + 0.25 x 4 = 4. The direction (0.75, 0.25, 0) is again scaled to length 1.
    out.Interpolate(&a, &b, 0.25f);
    out.GetStrengthAndDirection(s, x, y, z);
    EXPECT_FLOAT_EQ(s, 0.3f);
    EXPECT_FLOAT_EQ(x, 0.75f / std::sqrt(0.625f));
    out.GetMaxBendAngle(bend);
    EXPECT_FLOAT_EQ(bend, 15.0f);
    out.GetBranchOscillationX(la, ha, ls, hs);
    EXPECT_FLOAT_EQ(ls, 4.0f);
    const float before = bend;
    // With one model missing the call does nothing, and the values from the call before stay.
    out.Interpolate(&a, nullptr, 0.5f);
    out.GetMaxBendAngle(bend);
    EXPECT_EQ(bend, before);

    // Outputs: angles and matrices between the two models' outputs, tables the shorter length.
    a.SetNumWindMatricesAndLeafAngles(3, 4);
    b.SetNumWindMatricesAndLeafAngles(5, 2);
    a.SetWindResponseAndLimit(1.0f / 0.03f, 0.0f);
    b.SetWindResponseAndLimit(1.0f / 0.03f, 0.0f);
    a.Update(1.0f, true, true, 0, 1, 0);
    b.Update(1.0f, true, true, 0, 1, 0);
    out.InterpolateOutputs(&a, &b, 0.5f, true, true, 0, 1, 0);
    EXPECT_EQ(out.GetNumWindMatrices(), 3);
    EXPECT_EQ(out.GetNumLeafAngles(), 2);
    float ra[4], rb[2], ro[2];
    a.GetLeafRockingAngles(ra);
    b.GetLeafRockingAngles(rb);
    out.GetLeafRockingAngles(ro);
    EXPECT_FLOAT_EQ(ro[1], 0.5f * (ra[1] + rb[1]));
    const CArboraWindDef& da = a.Definition();
    const CArboraWindDef& db = b.Definition();
    const CArboraWindDef& d = out.Definition();
    EXPECT_FLOAT_EQ(d.m_fBendAngle, 0.5f * (da.m_fBendAngle + db.m_fBendAngle));
    EXPECT_FLOAT_EQ(d.m_aOscillators[1].m_aAngles[2],
                    0.5f * (da.m_aOscillators[1].m_aAngles[2] + db.m_aOscillators[1].m_aAngles[2]));
    // The interpolated direction is stored as the plain midpoint, not scaled to length 1; the
    // matrices below are built from the unit direction.
    EXPECT_FLOAT_EQ(d.m_aDirection[0].m_fCurrent, 0.5f);
    EXPECT_FLOAT_EQ(d.m_aDirection[1].m_fCurrent, 0.5f);
    // Interpolated direction (0.5, 0.5, 0): theta 45 degrees, k 1; A = (-c, s, 0), B = (-s, -c, 0).
    const float c = std::sqrt(0.5f);
    arbTransform mA, mB;
    mA.SetRotationXY(d.m_aOscillators[1].m_aAngles[0] + d.m_fBendAngle, -c, c);
    mB.SetRotationXY(d.m_aOscillators[0].m_aAngles[0], -c, -c);
    const arbTransform want = mA.Multiply(mB);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(out.GetWindMatrix(0)[i], (&want.m_afData[0][0])[i], 1e-5f) << i;
    EXPECT_EQ(out.GetLeafAngleMatrix(2), nullptr);
    ASSERT_NE(out.GetLeafAngleMatrix(1), nullptr);
    // As with Interpolate(), a missing model leaves the outputs as they were, here still 3
    // matrices.
    out.InterpolateOutputs(nullptr, &b, 0.5f, true, true, 0, 1, 0);
    EXPECT_EQ(out.GetNumWindMatrices(), 3);
    // Into one of its own inputs: the same outputs.
    a.InterpolateOutputs(&a, &b, 0.5f, true, true, 0, 1, 0);
    for (uint32_t i = 0; i < 3; ++i)
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(a.GetWindMatrix(i)[k], out.GetWindMatrix(i)[k]) << i;
    EXPECT_EQ(a.GetNumLeafAngles(), 2);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(a.GetLeafAngleMatrix(1)[k], out.GetLeafAngleMatrix(1)[k]);
}

TEST(CArboraWind, FeedsTheKitsTableAndATree)
{
    CArboraRT tree;
    // The tree comes first because the table exists only while a tree does.
    CArboraRT::SetNumWindMatrices(6);
    CArboraWind wind;
    wind.SetWindResponseAndLimit(1.0f / 0.03f, 0.0f);
    wind.SetMaxBendAngle(20.0f);
    wind.SetStrengthAndDirection(0.5f, 0, 1, 0);
    wind.Update(1.0f, true, false, 0, 0, 0);
    wind.SetTreeWindMatrices();
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::memcmp(arbKit().m_cWindMatrices.m_pMatrices[i].m_afData, wind.GetWindMatrix(i), 64), 0) << i;
    wind.ApplyToTree(tree);
    EXPECT_EQ(tree.GetWindStrength(), wind.GetCurrentStrength());
    EXPECT_EQ(tree.GetWindEngine()->m_nNumLeafAngles, 8);
    // The engine points into the wind model's own angle list, so the model has to stay alive for
    // as long as the tree uses the angles.
    EXPECT_EQ(tree.GetWindEngine()->m_pRockAngles, wind.Definition().m_aOscillators[2].m_aAngles.data());
    CArboraRT::SetNumWindMatrices(4);
}

// The kit's table takes the matrices it has room for, a processor-wind tree goes stale, and
// the matrices beyond the table (one or more) leave the table's error.
TEST(CArboraWind, TreeWindMatricesFillTheTableAndMarkTheTrees)
{
    // The model has 6 matrices: the table takes all of them, then one too few, then two too few.
    for (int32_t room : {6, 5, 4}) {
        CArboraRT tree;
        ASSERT_TRUE(tree.SetBranchWindMethod(1));
        CArboraRT::SetNumWindMatrices(room);
        CArboraWind wind;
        wind.SetWindResponseAndLimit(1.0f / 0.03f, 0.0f);
        wind.SetMaxBendAngle(20.0f);
        wind.SetStrengthAndDirection(0.5f, 0.3f, 1, 0);
        wind.Update(1.0f, true, false, 0, 0, 0);
        ASSERT_EQ(wind.GetNumWindMatrices(), 6);
        // The geometry must still be current after the resize and the model's own update, so that
        // the change seen below is the work of SetTreeWindMatrices().
        ASSERT_TRUE(tree.GetBranchGeometry()->m_bWindCurrent) << room;
        CArboraRT::ResetError();
        wind.SetTreeWindMatrices();
        EXPECT_FALSE(tree.GetBranchGeometry()->m_bWindCurrent) << room;
        for (uint32_t i = 0; i < uint32_t(room); ++i)
            EXPECT_EQ(std::memcmp(arbKit().m_cWindMatrices.m_pMatrices[i].m_afData, wind.GetWindMatrix(i), 64), 0)
                << room << " " << i;
        EXPECT_STREQ(CArboraRT::GetCurrentError(), room < 6 ? "SetWindMatrix() - matrix index out of range" : "")
            << room;
        CArboraRT::ResetError();
        // The default size back while a tree holds the table, which goes with the last tree.
        CArboraRT::SetNumWindMatrices(4);
    }
}

TEST(CArboraWind, ResetKeepsSettingsAndClearsState)
{
    CArboraWind wind;
    wind.SetStrengthAndDirection(0.5f, 1, 0, 0);
    wind.SetMaxBendAngle(10.0f);
    // The table is switched on so that the draws are counted, and a gust frequency of 100 makes a
    // gust certain. Without them the zeros expected after the reset could have been there all
    // along.
    wind.SetRandomTable(true, 3);
    wind.SetGusting(0.1f, 0.2f, 100.0f, 1.0f, 2.0f);
    wind.Update(1.0f, true, true, 1, 0, 0);
    wind.Update(2.0f, true, true, 1, 0, 0);
    const float bend = wind.Definition().m_fBendAngle;
    wind.Reset();
    const CArboraWindDef& d = wind.Definition();
    EXPECT_EQ(d.m_nDraws, 0u);
    EXPECT_EQ(d.m_fGust, 0.0f);
    EXPECT_EQ(d.m_fGustEnd, 0.0f);
    EXPECT_EQ(wind.GetTime(), 0.0f);
    // The direction's target is cleared although the strength setting is kept, so a direction has
    // to be given again before the wind bends anything.
    EXPECT_EQ(d.m_aDirection[0].m_fTarget, 0.0f);
    EXPECT_EQ(d.m_cStrength.m_fCurrent, 0.0f);
    for (const SWindOscillator& o : d.m_aOscillators)
        EXPECT_EQ(o.m_fPhase, 0.0f);
    EXPECT_EQ(Identity(wind.GetWindMatrix(0)), 0.0f);
    EXPECT_EQ(Identity(wind.GetLeafAngleMatrix(0)), 0.0f);
    // The last bend angle survives the reset even though the matrices are identities again, so the
    // two don't agree until the next update.
    EXPECT_EQ(d.m_fBendAngle, bend);
    EXPECT_EQ(d.m_fStrength, 0.5f);
    float b;
    wind.GetMaxBendAngle(b);
    EXPECT_EQ(b, 10.0f);
}

TEST(CArboraWind, StrengthZeroUnderANegativeExponentIsNoFactor)
{
    CArboraWind wind;
    // No strength has been set, and 0 raised to a negative power is infinite. The factor must
    // count as 0, or infinities and NaNs would spread from the angles into the matrices.
    wind.SetExponents(-1.0f, -2.0f);
    wind.SetMaxBendAngle(10.0f);
    wind.Update(1.0f, true, true, 1, 0, 0);
    EXPECT_EQ(wind.Definition().m_fBendAngle, 0.0f);
    for (int i = 0; i < wind.GetNumWindMatrices(); ++i)
        for (int k = 0; k < 16; ++k)
            EXPECT_TRUE(std::isfinite(wind.GetWindMatrix(static_cast<uint32_t>(i))[k]));
    float rock[8];
    wind.GetLeafRockingAngles(rock);
    // Factor 0: the low amplitude of 10.
    EXPECT_NEAR(std::fabs(rock[1]), std::fabs(std::sin(1.0f + 0.01f) * 10.0f), 1e-4f);
}

TEST(WindSettings, WindEventsMarkOnlyTheProcessorMethodsGeometry)
{
    struct Row {
        int32_t branch, frond;
    };
    for (const Row row : {Row{1, 0}, Row{0, 1}, Row{2, 1}, Row{1, 2}}) {
        CArboraRT tree;
        ASSERT_TRUE(tree.SetBranchWindMethod(row.branch));
        ASSERT_TRUE(tree.SetFrondWindMethod(row.frond));
        // A change of time is a wind event: it marks the geometry as out of date where the method
        // is 1, and leaves methods 0 and 2 alone. Branches and fronds are given different methods
        // so that one can't be marked through the other.
        CArboraRT::SetTime(2.0f);
        EXPECT_EQ(tree.GetBranchGeometry()->m_bWindCurrent, row.branch != 1) << row.branch << row.frond;
        EXPECT_EQ(tree.GetFrondGeometry()->m_bWindCurrent, row.frond != 1) << row.branch << row.frond;
        CArboraRT::SetTime(0.0f);
    }
}

TEST(WindSettings, ATreeThatFailedToConstructRefusesEverything)
{
    CountingAllocator counting;
    // Refuses the first allocation, which the tree's construction needs, and lets later ones
    // through.
    counting.failAt = 1;
    // Declared after the allocator and before the tree, because destruction runs in reverse: the
    // tree goes while the allocator is still installed, and the allocator is taken out before it
    // is destroyed.
    ScopedAllocator scope(&counting);
    CArboraRT tree;
    ASSERT_EQ(tree.GetTreeEngine(), nullptr);
    const float material[13] = {};
    EXPECT_FALSE(tree.SetLocalMatrices(0, 1));
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "tree model was not constructed (out of memory)");
    EXPECT_FALSE(tree.SetBranchWindMethod(1));
    EXPECT_FALSE(tree.SetBranchMaterial(material));
    EXPECT_FALSE(tree.SetLeafLightingMethod(1));
    EXPECT_FALSE(tree.SetTreeSize(1.0f, 0.0f));
    EXPECT_FALSE(tree.SetWindStrength(0.5f, nullptr, nullptr, 0));
    EXPECT_EQ(tree.SetWindStrength(0.5f, -1.0f, -1.0f), 0.0f);
    for (int32_t value : {tree.GetBranchWindMethod(), tree.GetFrondWindMethod(), tree.GetLeafWindMethod(),
                          tree.GetBranchLightingMethod(), tree.GetLeafLightingMethod(), tree.GetFrondLightingMethod(),
                          tree.GetStaticLightingStyle(), tree.GetSeed()})
        EXPECT_EQ(value, 0);
    EXPECT_EQ(tree.GetBranchMaterial(), nullptr);
    EXPECT_EQ(tree.GetLeafMaterial(), nullptr);
    EXPECT_EQ(tree.GetFrondMaterial(), nullptr);
    EXPECT_EQ(tree.GetWindStrength(), 0.0f);
    EXPECT_EQ(tree.GetLeafLightingAdjustment(), 0.0f);
    EXPECT_FALSE(tree.GetLeafRockingState());
    // Starting at 7 shows that the getter writes both outputs even for a tree without an engine.
    uint32_t first = 7, count = 7;
    tree.GetLocalMatrices(first, count);
    EXPECT_EQ(first + count, 0u);
    // These calls return nothing to check; they have to come back without touching the engine that
    // isn't there.
    tree.ComputeWindEffects(true, true, true);
    tree.ComputeLeafStaticLighting();
    tree.ResetWindState();
    // The tree is still in scope here, so the failed construction itself must have given back
    // whatever it had allocated.
    EXPECT_EQ(counting.live, 0);
}
