// Tree growth: the branch generator, leaf placement and the branch levels of detail, on trees
// described in code and on the independent writer's models.
#include "tree_fixture.h"

#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_grow.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

namespace {

// value everywhere, with a variance.
void Flat(arbBezierSpline& curve, float value, float variance = 0.0f)
{
    const std::string text = "BezierSpline 0 " + std::to_string(value) + " " + std::to_string(variance) +
                             " { 2 0 1 1 0 0.25 1 1 1 0 0.25 }";
    curve.Parse(text.c_str());
}

// A tree described in code: an upright trunk and, per call of Level, one more branch level.
struct Grown {
    CIndexedGeometry geometry{0, nullptr};
    CTreeEngine engine{&geometry};

    Grown()
    {
        engine.m_fSize = 10.0f;
        engine.m_nSeed = 321;
        Flat(engine.m_pRootSupport->m_cCurves[4], 0.2f);
        Flat(engine.m_pRootSupport->m_cCurves[5], 0.01f);
        Flat(engine.m_pRootSupport->m_cCurves[6], 1.0f);
        engine.m_pRootSupport->m_fRootFrequency = 0.0f;
    }

    SArbBranchInfo& Level(float startAngle, float length, float radius, float frequency)
    {
        SArbBranchInfo* info = arbNewReusable<SArbBranchInfo>();
        engine.m_aBranchLevels.push_back(info);
        Flat(info->m_cCurves[2], 1.0f);
        Flat(info->m_cCurves[3], 0.5f);
        Flat(info->m_cCurves[4], length);
        Flat(info->m_cCurves[5], radius);
        Flat(info->m_cCurves[6], 1.0f);
        Flat(info->m_cCurves[7], startAngle);
        Flat(info->m_cGravityDirection, 0.5f);
        info->m_fChildFrequency = frequency;
        return *info;
    }

    // An upright trunk with children at frequency, a branch level and a leaf level; the trunk's
    // description to adjust.
    SArbBranchInfo& Three(float frequency)
    {
        SArbBranchInfo& trunk = Level(-90.0f, 1.0f, 0.05f, frequency);
        Level(40.0f, 0.4f, 0.01f, 0.0f);
        Level(0.0f, 0.1f, 0.01f, 0.0f);
        return trunk;
    }

    void Map(bool alternate = false)
    {
        SArbLeafMap map;
        map.m_bAlternate = alternate;
        map.m_afRelativeSize[0] = map.m_afRelativeSize[1] = 0.02f;
        engine.m_cLeafInfo.m_aMaps.push_back(map);
    }

    // The trunk, branches and one leaf level with one leaf map.
    void Broadleaf()
    {
        Level(-90.0f, 1.0f, 0.05f, 12.0f);
        SArbBranchInfo& branch = Level(50.0f, 0.4f, 0.01f, 25.0f);
        Flat(branch.m_cCurves[0], 1.0f, 5.0f);
        Flat(branch.m_cCurves[1], 0.5f);
        Flat(branch.m_cGravityDirection, 0.8f);
        Level(0.0f, 0.1f, 0.005f, 0.0f);
        Map();
    }

    void Compute()
    {
        engine.ApplyDefaultCurves();
        engine.Compute(0.5f);
    }

    const CBranch& Trunk() const { return *engine.m_pTrunk; }
};

float Distance(const float* a, const float* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Every field a leaf carries.
bool SameLeaf(const CBillboardLeaf& a, const CBillboardLeaf& b)
{
    return a.m_nRockingGroup == b.m_nRockingGroup && a.m_nBrightness == b.m_nBrightness &&
           std::memcmp(a.m_anCornerColors, b.m_anCornerColors, sizeof a.m_anCornerColors) == 0 &&
           std::memcmp(a.m_afCornerNormals, b.m_afCornerNormals, sizeof a.m_afCornerNormals) == 0 &&
           std::memcmp(a.m_afCornerTangents, b.m_afCornerTangents, sizeof a.m_afCornerTangents) == 0 &&
           std::memcmp(a.m_afCornerBinormals, b.m_afCornerBinormals, sizeof a.m_afCornerBinormals) == 0 &&
           std::memcmp(a.m_afPosition, b.m_afPosition, sizeof a.m_afPosition) == 0 &&
           a.m_nTextureSlot == b.m_nTextureSlot && a.m_fWindWeight1 == b.m_fWindWeight1 &&
           a.m_fWindWeight2 == b.m_fWindWeight2 && a.m_nWindGroup1 == b.m_nWindGroup1 &&
           a.m_nWindGroup2 == b.m_nWindGroup2;
}

ArbVector<CBranch*> Branches(const Grown& tree)
{
    ArbVector<CBranch*> list;
    CollectBranches(tree.engine.m_pTrunk, list);
    return list;
}

} // namespace

TEST(BranchGenerator, SameSeedSameTreeAndTheFlareSeedMovesOnlyFlares)
{
    auto grow = [](Grown& tree, int32_t flareSeed) {
        tree.Broadleaf();
        tree.engine.m_aBranchLevels[0]->m_nFlareCount = 3;
        tree.engine.m_aBranchLevels[1]->m_nFlareCount = 2;
        tree.engine.m_nFlareSeed = flareSeed;
        tree.Compute();
    };
    Grown a, b, c;
    grow(a, 444);
    grow(b, 444);
    grow(c, 445);
    ASSERT_GT(a.geometry.VertexCount(), 300);
    ASSERT_GT(a.engine.m_aLeaves.size(), 50u);
    EXPECT_EQ(a.geometry.m_aPositions, b.geometry.m_aPositions);
    EXPECT_EQ(a.geometry.m_aNormals, b.geometry.m_aNormals);
    for (int layer = 0; layer < 7; ++layer)
        EXPECT_EQ(a.geometry.m_aTexCoords[layer], b.geometry.m_aTexCoords[layer]);
    ASSERT_EQ(a.engine.m_aLeaves.size(), b.engine.m_aLeaves.size());
    for (size_t i = 0; i < a.engine.m_aLeaves.size(); ++i)
        EXPECT_TRUE(SameLeaf(a.engine.m_aLeaves[i], b.engine.m_aLeaves[i])) << i;

    // Another flare seed: the same skeleton, leaves and texture coordinates; other flares, other
    // surface, and the leaves carry the trunk's other group 2.
    EXPECT_EQ(a.geometry.VertexCount(), c.geometry.VertexCount());
    EXPECT_NE(a.geometry.m_aPositions, c.geometry.m_aPositions);
    EXPECT_EQ(a.geometry.m_aTexCoords[0], c.geometry.m_aTexCoords[0]);
    const ArbVector<CBranch*> ba = Branches(a), bc = Branches(c);
    ASSERT_EQ(ba.size(), bc.size());
    for (size_t i = 0; i < ba.size(); ++i) {
        ASSERT_EQ(ba[i]->m_nCrossSections, bc[i]->m_nCrossSections);
        for (int32_t k = 0; k < ba[i]->m_nCrossSections; ++k)
            EXPECT_EQ(0, std::memcmp(&ba[i]->CrossSections()[k], &bc[i]->CrossSections()[k], sizeof(SCrossSection)));
        ASSERT_EQ(ba[i]->m_aFlares.size(), bc[i]->m_aFlares.size());
    }
    EXPECT_NE(ba[0]->m_aFlares[0].m_fCenter, bc[0]->m_aFlares[0].m_fCenter);
    ASSERT_EQ(a.engine.m_aLeaves.size(), c.engine.m_aLeaves.size());
    for (size_t i = 0; i < a.engine.m_aLeaves.size(); ++i) {
        CBillboardLeaf la = a.engine.m_aLeaves[i], lc = c.engine.m_aLeaves[i];
        EXPECT_EQ(la.m_nWindGroup2, 444);
        EXPECT_EQ(lc.m_nWindGroup2, 445);
        lc.m_nWindGroup2 = la.m_nWindGroup2;
        EXPECT_TRUE(SameLeaf(la, lc)) << i;
    }
}

TEST(BranchGenerator, RingsRadiiAndBending)
{
    Grown tree;
    SArbBranchInfo& trunk = tree.Level(-90.0f, 1.0f, 0.05f, 0.0f);
    trunk.m_nSides = 6;
    trunk.m_nSegments = 4;
    Flat(trunk.m_cCurves[1], 2.0f);            // gravity amount
    Flat(trunk.m_cGravityDirection, 1.0f);     // full pull
    Flat(trunk.m_cCurves[6], 1.0f);            // no taper
    tree.Compute();
    const CBranch& b = tree.Trunk();
    ASSERT_EQ(b.m_nCrossSections, 5);
    ASSERT_EQ(tree.geometry.VertexCount(), 5 * 7);
    const float rmax = 10.0f * 0.05f;
    for (int32_t i = 0; i < 5; ++i) {
        const SCrossSection& cs = b.CrossSections()[i];
        // Upright: no bend, every centre on the vertical through the start.
        EXPECT_NEAR(cs.m_afDirection[2], 1.0f, 1e-6f);
        EXPECT_NEAR(cs.m_afPosition[0], 0.0f, 1e-5f);
        EXPECT_NEAR(cs.m_afPosition[1], 0.0f, 1e-5f);
        EXPECT_EQ(cs.m_nRingVertices, 6);
        const float* ring = &tree.geometry.m_aPositions[3 * 7 * static_cast<size_t>(i)];
        for (int k = 0; k < 7; ++k)
            EXPECT_NEAR(Distance(ring + 3 * k, cs.m_afPosition), std::min(rmax, cs.m_fRadius), 1e-5f) << i << " " << k;
        // The closing vertex sits on the first, with its own coordinate a = 1.
        EXPECT_EQ(0, std::memcmp(ring, ring + 18, 3 * sizeof(float)));
        const float* uv = &tree.geometry.m_aTexCoords[0][2 * 7 * static_cast<size_t>(i)];
        EXPECT_EQ(uv[0], 0.0f);
        EXPECT_FLOAT_EQ(uv[12], 1.0f);
    }

    // The same trunk growing sideways bends down.
    Grown side;
    SArbBranchInfo& level = side.Level(0.0f, 1.0f, 0.05f, 0.0f);
    Flat(level.m_cCurves[1], 0.5f);
    Flat(level.m_cGravityDirection, 1.0f);
    side.Compute();
    const CBranch& s = side.Trunk();
    EXPECT_LT(s.CrossSections()[s.m_nCrossSections - 1].m_afDirection[2], -0.3f);
}

TEST(BranchGenerator, CountsChildrenAndRoots)
{
    // Fewer than 2 cross-sections: nothing at all.
    {
        Grown tree;
        tree.Three(10.0f).m_nSegments = 0;
        tree.Compute();
        EXPECT_EQ(tree.geometry.VertexCount(), 0);
        EXPECT_TRUE(tree.Trunk().m_aChildren.empty());
        EXPECT_EQ(tree.Trunk().m_nCrossSections, -1);
    }
    // Equal first and last child positions: every child there, with t' = 1.
    {
        Grown tree;
        SArbBranchInfo& trunk = tree.Three(6.0f);
        trunk.m_fFirstChildPosition = trunk.m_fLastChildPosition = 0.5f;
        tree.Compute();
        ASSERT_EQ(tree.Trunk().m_aChildren.size(), 6u);
        for (const CBranch::SChild& child : tree.Trunk().m_aChildren) {
            EXPECT_EQ(child.m_pBranch->m_fPositionOnParent, 1.0f);
            EXPECT_NEAR(child.m_pBranch->CrossSections()[0].m_afPosition[2], 5.0f, 1e-4f);
        }
    }
    // The first child above level G in the top 85-95 % of the range.
    for (int32_t seed : {7, 77, 777, 7777}) {
        Grown tree;
        tree.engine.m_nSeed = seed;
        tree.Three(5.0f);
        tree.Compute();
        ASSERT_FALSE(tree.Trunk().m_aChildren.empty());
        const float t = tree.Trunk().m_aChildren[0].m_pBranch->m_fPositionOnParent;
        EXPECT_GE(t, 0.85f) << seed;
        EXPECT_LE(t, 0.95f) << seed;
    }
    // No children but roots: the roots draw after one Seed(s); a root grows nothing more.
    {
        Grown tree;
        tree.Level(-90.0f, 1.0f, 0.05f, 0.0f);
        tree.Level(40.0f, 0.4f, 0.01f, 5.0f);
        tree.Level(0.0f, 0.1f, 0.01f, 0.0f);
        SRootSupportInfo& root = *tree.engine.m_pRootSupport;
        root.m_fRootFrequency = 2.0f;
        root.m_fRootPositionMin = 0.0f;
        root.m_fRootPositionMax = 0.2f;
        tree.Compute();
        ASSERT_EQ(tree.Trunk().m_aChildren.size(), 2u);
        arbRandom random;
        random.Seed(tree.engine.m_nSeed);
        const float m = random.GetUniform(0.0f, 0.2f);
        EXPECT_FLOAT_EQ(tree.Trunk().m_aChildren[0].m_pBranch->m_fPositionOnParent, m / 0.2f);
        for (const CBranch::SChild& child : tree.Trunk().m_aChildren)
            EXPECT_TRUE(child.m_pBranch->m_aChildren.empty());
    }
}

TEST(BranchGenerator, AttachPointsAtTheEndsOfTheArc)
{
    // Past the last arc length: the last segment at its end.
    {
        Grown tree;
        SArbBranchInfo& trunk = tree.Three(3.0f);
        trunk.m_fFirstChildPosition = trunk.m_fLastChildPosition = 1.0f;
        tree.Compute();
        const CBranch& b = tree.Trunk();
        ASSERT_FALSE(b.m_aChildren.empty());
        for (const CBranch::SChild& child : b.m_aChildren) {
            EXPECT_EQ(child.m_nCrossSection, b.m_nCrossSections - 2);
            EXPECT_EQ(child.m_fFraction, 1.0f);
            EXPECT_EQ(0, std::memcmp(child.m_pBranch->CrossSections()[0].m_afPosition,
                                     b.CrossSections()[b.m_nCrossSections - 1].m_afPosition, 3 * sizeof(float)));
        }
    }
    // A segment of no length: its start, not a division by zero.
    {
        Grown tree;
        SArbBranchInfo& trunk = tree.Three(3.0f);
        trunk.m_nSegments = 2;
        trunk.m_fSegmentExponent = 1000.0f; // the first segment ends where it starts
        trunk.m_fFirstChildPosition = trunk.m_fLastChildPosition = -0.25f;
        trunk.m_fPruneThreshold = -1.0f;
        tree.Compute();
        const CBranch& b = tree.Trunk();
        ASSERT_EQ(b.CrossSections()[1].m_fArcLength, 0.0f);
        ASSERT_FALSE(b.m_aChildren.empty());
        for (const CBranch::SChild& child : b.m_aChildren) {
            EXPECT_EQ(child.m_nCrossSection, 0);
            EXPECT_EQ(child.m_fFraction, 0.0f);
            EXPECT_TRUE(std::isfinite(child.m_pBranch->CrossSections()[0].m_afPosition[2]));
        }
    }
}

TEST(BranchGenerator, DataBeyondTheLimitsFailsCompute)
{
    struct Case {
        const char* name;
        void (*change)(Grown&);
    };
    const Case cases[] = {
        {"size 0", [](Grown& t) { t.engine.m_fSize = 0.0f; }},
        {"size not finite", [](Grown& t) { t.engine.m_fSize = std::nanf(""); }},
        {"drawn size 0", [](Grown& t) { t.engine.m_fSizeVariance = 0.0f, t.engine.m_fSize = -0.0f; }},
        {"children", [](Grown& t) { t.engine.m_aBranchLevels[0]->m_fChildFrequency = 1e30f; }},
        {"children not finite", [](Grown& t) { t.engine.m_aBranchLevels[0]->m_fChildFrequency = INFINITY; }},
        {"roots", [](Grown& t) { t.engine.m_pRootSupport->m_fRootFrequency = 1e12f; }},
        {"flares", [](Grown& t) { t.engine.m_aBranchLevels[0]->m_nFlareCount = SArbGrowth::kMaxFlares + 1; }},
        {"sides", [](Grown& t) { t.engine.m_aBranchLevels[0]->m_nSides = 70000; }},
        {"cross-sections", [](Grown& t) { t.engine.m_aBranchLevels[0]->m_nSegments = 0x7FFFFFFF; }},
        {"reduced cross-sections",
         [](Grown& t) {
             SArbBranchInfo& b = *t.engine.m_aBranchLevels[0];
             b.m_fSegmentReduction = std::nanf("");
             b.m_cCurves[4].m_fMin = -1.0f;
         }},
        {"reduced sides",
         [](Grown& t) {
             SArbBranchInfo& b = *t.engine.m_aBranchLevels[0];
             b.m_fSideReduction = std::nanf("");
             b.m_cCurves[5].m_fMin = -1.0f;
         }},
        {"levels",
         [](Grown& t) {
             for (int i = 0; i < SArbGrowth::kMaxBranchLevels; ++i)
                 t.Level(0.0f, 0.1f, 0.01f, 0.0f);
         }},
    };
    for (const Case& c : cases) {
        Grown tree;
        tree.Three(2.0f);
        c.change(tree);
        bool failed = false;
        try {
            tree.Compute();
        } catch (const ArbRuntimeError&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << c.name;
    }
    // Growth deeper than the level bound would have run out of stack; one level less grows.
    Grown deep;
    for (int i = 0; i < SArbGrowth::kMaxBranchLevels; ++i)
        deep.Level(i ? 40.0f : -90.0f, 0.5f, 0.01f, 2.5f).m_fFirstChildPosition = 0.9f;
    EXPECT_NO_THROW(deep.Compute());
}

TEST(LeafPlacement, TreeLeavesTakeTheirSlotsAndKeepTheirSpacing)
{
    Grown tree;
    tree.Broadleaf();
    tree.Compute();
    const ArbVector<CBillboardLeaf>& leaves = tree.engine.m_aLeaves;
    ASSERT_GT(leaves.size(), 50u);
    bool slot[2] = {false, false};
    for (const CBillboardLeaf& leaf : leaves) {
        ASSERT_LT(leaf.m_nTextureSlot, 2);
        slot[leaf.m_nTextureSlot] = true;
    }
    EXPECT_TRUE(slot[0] && slot[1]);
    // Mode 2: no two leaves of the tree within the spacing box.
    const SArbLeafMap& map = tree.engine.m_cLeafInfo.m_aMaps[0];
    const float d = std::max(map.m_afSize[0], map.m_afSize[1]) * tree.engine.m_cLeafInfo.m_fSpacingTolerance;
    EXPECT_EQ(map.m_afSize[0], 0.02f * 10.0f);
    for (size_t i = 0; i < leaves.size(); ++i)
        for (size_t j = i + 1; j < leaves.size(); ++j) {
            const float* p = leaves[i].m_afPosition;
            const float* q = leaves[j].m_afPosition;
            EXPECT_FALSE(std::fabs(p[0] - q[0]) < d && std::fabs(p[1] - q[1]) < d && std::fabs(p[2] - q[2]) < d)
                << i << " " << j;
        }
    // The leaf LOD levels come from the placed leaves.
    ASSERT_EQ(tree.engine.m_aLeafLods.size(), 4u);
    EXPECT_EQ(tree.engine.m_aLeafLods[0].size(), leaves.size());
}

namespace {

// Leaf placement driven directly: the kit's lists for the engine's maps, a branch at position 0.5
// whose parent sits at 0.5 too.
struct Placing {
    Grown tree;
    CBranch parent{nullptr, false};
    CBranch branch{&parent, false};
    CBranch other{&parent, false};

    Placing()
    {
        tree.Map();
        tree.engine.m_cLeafInfo.m_aMaps[0].m_afSize[0] = tree.engine.m_cLeafInfo.m_aMaps[0].m_afSize[1] = 1.0f;
        parent.m_fPositionOnParent = 0.5f;
        branch.m_fPositionOnParent = 0.5f;
        Start();
    }
    void Start()
    {
        SArbGrowth& g = arbGrowth();
        g.m_pEngine = &tree.engine;
        g.m_pLeafInfo = &tree.engine.m_cLeafInfo;
        g.m_nLeafLighting = 0;
        g.m_aPlacedLeaves.clear();
        BuildLeafMapLists();
    }
    const CBillboardLeaf* Add(const CBranch& on, const float p[3], float t, const float s[3], const float ref[3])
    {
        const size_t before = tree.engine.m_aLeaves.size();
        tree.engine.AddLeaf(on, p, t, s, ref, 1.0f, 1.0f, 3, 4, tree.engine.m_aLeaves);
        return tree.engine.m_aLeaves.size() > before ? &tree.engine.m_aLeaves.back() : nullptr;
    }
};

} // namespace

// The spacing test against the scan it stands for: a leaf is not free exactly when some earlier
// leaf lies within the box in all three axes, whatever the box's size, the list's growth, its
// emptying and refilling, and positions at no finite place or far out.
TEST(LeafPlacement, TheSpacingTestAnswersAsAScanOfEveryEarlierLeaf)
{
    Placing at;
    at.tree.Map();
    auto& maps = at.tree.engine.m_cLeafInfo.m_aMaps;
    maps[0].m_afSize[0] = maps[0].m_afSize[1] = 0.3f;
    maps[1].m_afSize[0] = 0.9f;
    maps[1].m_afSize[1] = 0.2f;
    at.tree.engine.m_cLeafInfo.m_fSpacingTolerance = 1.0f;
    at.Start();
    const auto scan = [&](const float p[3], int32_t slot, const ArbVector<CBillboardLeaf>& list) {
        const float d = std::max(maps[size_t(slot / 2)].m_afSize[0], maps[size_t(slot / 2)].m_afSize[1]);
        for (const CBillboardLeaf& q : list)
            if (std::fabs(p[0] - q.m_afPosition[0]) < d && std::fabs(p[1] - q.m_afPosition[1]) < d &&
                std::fabs(p[2] - q.m_afPosition[2]) < d)
                return false;
        return true;
    };
    arbRandom random;
    random.Seed(7);
    ArbVector<CBillboardLeaf> list;
    int blocked = 0, free = 0;
    for (int round = 0; round < 3; ++round) {
        list.clear();
        for (int i = 0; i < 600; ++i) {
            float p[3];
            for (float& c : p)
                c = random.GetUniform(-3.0f, 3.0f);
            if (i % 97 == 5)
                p[i % 3] = NAN;
            if (i % 89 == 7)
                p[1] = 1e30f;
            if (i % 83 == 3)
                p[2] = -INFINITY;
            // The first maps' box on the first rounds, the larger one later and in turn.
            const int32_t slot = round == 0 ? 0 : (i % 3 == 0 ? 2 : 0);
            const bool expected = scan(p, slot, list);
            ASSERT_EQ(LeafPositionFree(p, slot, list), expected) << round << " " << i;
            (expected ? free : blocked) += 1;
            if (expected || i % 4 == 0) {
                CBillboardLeaf leaf;
                std::copy(p, p + 3, leaf.m_afPosition);
                list.push_back(leaf);
            }
        }
    }
    // Both answers were asked for.
    EXPECT_GT(blocked, 100);
    EXPECT_GT(free, 100);
    // The box is open: a leaf exactly its half-width away along any axis leaves the place free.
    list.clear();
    CBillboardLeaf leaf;
    std::fill(leaf.m_afPosition, leaf.m_afPosition + 3, 0.0f);
    list.push_back(leaf);
    for (int axis = 0; axis < 3; ++axis) {
        float p[3] = {0.0f, 0.0f, 0.0f};
        p[axis] = 0.3f;
        EXPECT_TRUE(LeafPositionFree(p, 0, list)) << axis;
        p[axis] = 0.29f;
        EXPECT_FALSE(LeafPositionFree(p, 0, list)) << axis;
    }
}

TEST(LeafPlacement, SpacingModesDarkeningFacingAndColour)
{
    const float p[3] = {1.0f, 2.0f, 3.0f};
    const float s[3] = {1.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 0.0f, 1.0f};
    // Mode 1 tests the leaves of the current branch only; mode 2 every leaf of the tree.
    for (int mode : {1, 2}) {
        Placing at;
        at.tree.engine.m_cLeafInfo.m_nPlacementTest = mode;
        EXPECT_TRUE(at.Add(at.branch, p, 0.5f, s, up));
        EXPECT_FALSE(at.Add(at.branch, p, 0.5f, s, up)) << mode;
        arbGrowth().m_aPlacedLeaves.clear(); // the next branch
        EXPECT_EQ(at.Add(at.other, p, 0.5f, s, up) != nullptr, mode == 1);
    }
    // Darkening: p = t times the position values of darkening-depth branches up the chain.
    for (auto [depth, byte] : {std::pair{0, 127}, {1, 63}, {2, 31}}) {
        Placing at;
        at.tree.engine.m_cLeafInfo.m_nPlacementTest = 0;
        at.tree.engine.m_cLeafInfo.m_nDarkeningDepth = depth;
        at.tree.engine.m_cLeafInfo.m_fDarkeningStrength = 1.0f;
        const CBillboardLeaf* leaf = at.Add(at.branch, p, 0.5f, s, up);
        ASSERT_TRUE(leaf);
        EXPECT_EQ(leaf->m_nBrightness, byte) << depth;
        EXPECT_EQ(leaf->m_nWindGroup1, 3);
        EXPECT_EQ(leaf->m_nWindGroup2, 4);
    }
    // Colour variance 0: the map's colour as it is and the normal along the reference.
    {
        Placing at;
        SArbLeafMap& map = at.tree.engine.m_cLeafInfo.m_aMaps[0];
        map.m_fColorVariance = 0.0f;
        map.m_afColor[0] = 0.5f;
        map.m_afColor[1] = 0.25f;
        map.m_afColor[2] = 1.0f;
        at.tree.engine.m_cLeafInfo.m_bDarkening = false;
        const float ref[3] = {0.0f, 1.0f, 0.0f};
        const CBillboardLeaf* leaf = at.Add(at.branch, p, 0.5f, s, ref);
        ASSERT_TRUE(leaf);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(leaf->m_anCornerColors[k], 0xFFFF3F7Fu);
            EXPECT_FLOAT_EQ(leaf->m_afCornerNormals[k][1], 1.0f);
            // S across the normal in the horizontal plane, T = S x n.
            EXPECT_FLOAT_EQ(leaf->m_afCornerTangents[k][0], 1.0f);
            EXPECT_FLOAT_EQ(leaf->m_afCornerBinormals[k][2], 1.0f);
        }
    }
    // A vertical normal takes the fallback axes.
    {
        Placing at;
        float ref[3] = {0.001f, 0.0f, 1.0f};
        const float none[3] = {0.0f, 0.0f, 0.0f};
        const float len = std::sqrt(ref[0] * ref[0] + ref[2] * ref[2]);
        ref[0] /= len;
        ref[2] /= len;
        const CBillboardLeaf* leaf = at.Add(at.branch, p, 0.5f, none, ref);
        ASSERT_TRUE(leaf);
        EXPECT_NEAR(leaf->m_afCornerTangents[0][1], -1.0f, 1e-5f);
        EXPECT_NEAR(leaf->m_afCornerBinormals[0][0], -0.1f, 1e-5f);
        EXPECT_NEAR(leaf->m_afCornerNormals[0][0], ref[0], 1e-7f);
    }
    // Alternate maps: only past the threshold of the chosen position value, then by probability.
    {
        Placing at;
        at.tree.Map(true);
        at.tree.engine.m_cLeafInfo.m_aMaps[1].m_afSize[0] = 1.0f;
        at.Start();
        SArbLeafInfo& info = at.tree.engine.m_cLeafInfo;
        info.m_nPlacementTest = 0;
        info.m_nAncestorDepth = 0;
        info.m_fAlternateThreshold = 0.5f;
        info.m_fAlternateProbability = 1.0f;
        EXPECT_EQ(arbGrowth().m_aAlternateSlots, (ArbVector<int32_t>{2, 3}));
        EXPECT_LT(at.Add(at.branch, p, 0.4f, s, up)->m_nTextureSlot, 2);
        EXPECT_GE(at.Add(at.branch, p, 0.6f, s, up)->m_nTextureSlot, 2);
        info.m_fAlternateThreshold = -0.5f; // below 0.5 instead
        EXPECT_GE(at.Add(at.branch, p, 0.4f, s, up)->m_nTextureSlot, 2);
        info.m_nAncestorDepth = 1;           // the branch's own 0.5 is not below 0.5
        EXPECT_LT(at.Add(at.branch, p, 0.4f, s, up)->m_nTextureSlot, 2);
    }
}

TEST(BranchLods, StripsBySize)
{
    // Six levels with the default fractions: level k keeps the shortest prefix of the ordered
    // branches whose size measures reach (1 - 0.1 k) S; kept branches lead, smallest first.
    Grown tree;
    tree.Broadleaf();
    tree.Compute();
    ArbVector<CBranch*> branches = Branches(tree);
    ASSERT_GT(branches.size(), 10u);
    float largest = 0.0f, sum = 0.0f;
    for (const CBranch* b : branches) {
        largest = std::max(largest, b->m_fSizeMeasure);
        sum += b->m_fSizeMeasure;
    }
    ArbVector<CBranch*> order = branches;
    std::stable_sort(order.begin(), order.end(), [&](const CBranch* a, const CBranch* b) {
        const bool ka = a->m_fSizeMeasure > 0.95f * largest, kb = b->m_fSizeMeasure > 0.95f * largest;
        if (ka != kb)
            return ka;
        return ka ? a->m_fSizeMeasure < b->m_fSizeMeasure : a->m_fSizeMeasure > b->m_fSizeMeasure;
    });
    ASSERT_EQ(tree.geometry.m_nNumLods, 6);
    for (int32_t k = 0; k < 6; ++k) {
        const float f = 1.0f - 0.5f * static_cast<float>(k) / 5.0f;
        size_t want = 0;
        for (float taken = 0.0f; want < order.size() && f * sum > taken;)
            taken += order[want++]->m_fSizeMeasure;
        int32_t count = 0;
        const CIndexedGeometry::SStrip* strips = tree.geometry.GetStrips(k, count);
        ASSERT_EQ(static_cast<size_t>(count), want) << k;
        // Each strip's second index is its branch's first vertex.
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(tree.geometry.m_aIndexLists[static_cast<size_t>(k)][static_cast<size_t>(strips[i].m_nStart) + 1],
                      order[static_cast<size_t>(i)]->m_nFirstVertex);
    }
    // The last level's vertices carry -1, the others 1 - (k + 1) / 6 of the last level using them.
    EXPECT_EQ(tree.geometry.m_aLodFade[static_cast<size_t>(order[0]->m_nFirstVertex)], -1.0f);
}

TEST(BranchLods, OneLevelAndNoSize)
{
    Grown one;
    one.Broadleaf();
    one.engine.m_nBranchLodLevels = 1;
    one.Compute();
    int32_t count = 0;
    one.geometry.GetStrips(0, count);
    EXPECT_EQ(static_cast<size_t>(count), Branches(one).size());

    // No branch has any size: LOD 0 is one empty strip, the others nothing.
    Grown none;
    none.Broadleaf();
    Flat(none.engine.m_aBranchLevels[0]->m_cCurves[5], 0.0f);
    Flat(none.engine.m_aBranchLevels[1]->m_cCurves[5], 0.0f);
    none.Compute();
    ASSERT_GT(none.geometry.VertexCount(), 0);
    const CIndexedGeometry::SStrip* strips = none.geometry.GetStrips(0, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(strips[0].m_nLength, 0);
    EXPECT_EQ(none.geometry.CombinedStripLength(0), 0);
    none.geometry.GetStrips(1, count);
    EXPECT_EQ(count, 0);
}

TEST(BranchLods, BranchesBelowTheGeometryLevelAddNoStrip)
{
    // The trunk grows no rings: every level's strips are the branches' own, none for the trunk.
    Grown tree;
    tree.Broadleaf();
    tree.engine.m_nGeometryStartLevel = 1;
    tree.engine.m_nBranchLodLevels = 3;
    tree.Compute();
    ASSERT_LT(tree.Trunk().m_nFirstVertex, 0);
    ASSERT_GE(tree.Trunk().m_nCrossSections, 2);
    ASSERT_GT(tree.geometry.VertexCount(), 0);
    for (int32_t k = 0; k < 3; ++k) {
        int32_t count = 0;
        const CIndexedGeometry::SStrip* strips = tree.geometry.GetStrips(k, count);
        if (k == 0)
            ASSERT_GT(count, 0); // the lower levels may keep the trunk alone, which draws nothing
        int64_t total = 0;
        for (int32_t i = 0; i < count; ++i) {
            // One segment between two rings of at least one side each is 6 indices.
            EXPECT_GE(strips[i].m_nLength, 6) << k << " " << i;
            total += strips[i].m_nLength;
        }
        EXPECT_EQ(total, static_cast<int64_t>(tree.geometry.m_aIndexLists[static_cast<size_t>(k)].size())) << k;
        for (int32_t index : tree.geometry.m_aIndexLists[static_cast<size_t>(k)])
            ASSERT_TRUE(index >= 0 && index < tree.geometry.VertexCount()) << k;
    }
}

TEST(WriterModels, TrunkAndBroadleafCompute)
{
    const int64_t before = CArboraRT::GetAllocatedBytes();
    for (const char* name : {"trunk.atf", "broadleaf.atf"}) {
        CArboraRT tree;
        ASSERT_TRUE(atfLoad(tree, atfFixture(name))) << CArboraRT::GetCurrentError();
        ASSERT_TRUE(tree.Compute(nullptr, 1, false)) << CArboraRT::GetCurrentError();
        const CTreeEngine& e = *tree.GetTreeEngine();
        const CIndexedGeometry& g = *e.m_pBranchGeometry;
        if (std::string(name) == "trunk.atf") {
            EXPECT_EQ(g.VertexCount(), 7 * 9);
        }
        size_t previous = SIZE_MAX;
        for (int32_t lod = 0; lod < g.LevelCount(); ++lod) {
            for (int32_t index : g.m_aIndexLists[static_cast<size_t>(lod)]) {
                ASSERT_GE(index, 0);
                ASSERT_LT(index, g.VertexCount());
            }
            EXPECT_LE(g.m_aIndexLists[static_cast<size_t>(lod)].size(), previous) << name << " " << lod;
            previous = g.m_aIndexLists[static_cast<size_t>(lod)].size();
        }
        size_t leaves = SIZE_MAX;
        for (const ArbVector<CBillboardLeaf>& level : e.m_aLeafLods) {
            EXPECT_LE(level.size(), leaves) << name;
            leaves = level.size();
        }
        if (std::string(name) == "broadleaf.atf") {
            EXPECT_GT(e.m_aLeafLods[0].size(), 100u);
            EXPECT_LT(previous, g.m_aIndexLists[0].size());
        }
    }
    EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);

    // 255 rings of 257 vertices fill the 16-bit indices; one ring more fails.
    CArboraRT full, over;
    ASSERT_TRUE(atfLoad(full, atfFixture("trunk_65535.atf")));
    ASSERT_TRUE(full.Compute());
    EXPECT_EQ(full.GetTreeEngine()->m_pBranchGeometry->VertexCount(), 65535);
    ASSERT_TRUE(atfLoad(over, atfFixture("trunk_65792.atf")));
    EXPECT_FALSE(over.Compute());
    EXPECT_FALSE(over.IsComputed());
}

TEST(BranchGenerator, CopiesAndLargeSeeds)
{
    // A copy keeps every cross-section in its own store and leaves the children to the source.
    Grown tree;
    tree.Broadleaf();
    tree.engine.m_aBranchLevels[0]->m_nSegments = 12; // past the inline store
    tree.engine.m_nSeed = 0x7FFFFFFF; // wind groups and child seeds count on from here and wrap
    tree.engine.m_nWindLevel = 0;
    tree.Compute();
    const CBranch& trunk = tree.Trunk();
    ASSERT_FALSE(trunk.m_aChildren.empty());
    ASSERT_EQ(trunk.m_nCrossSections, 13);
    const int32_t live = CBranch::LiveCount();
    CBranch* copy = arbNew<CBranch>(trunk);
    EXPECT_EQ(CBranch::LiveCount(), live + 1);
    EXPECT_NE(copy->CrossSections(), trunk.CrossSections());
    EXPECT_EQ(0, std::memcmp(copy->CrossSections(), trunk.CrossSections(),
                             sizeof(SCrossSection) * static_cast<size_t>(trunk.m_nCrossSections)));
    EXPECT_EQ(copy->m_aChildren.size(), trunk.m_aChildren.size());
    arbDelete(copy);
    EXPECT_EQ(CBranch::LiveCount(), live);
    EXPECT_EQ(trunk.m_aChildren[0].m_pBranch->m_fPositionOnParent,
              trunk.m_aChildren[0].m_pBranch->m_fPositionOnParent); // still alive (ASan watches)
    EXPECT_EQ(tree.engine.m_aLeaves.front().m_nWindGroup1, 0x7FFFFFFF);
}

TEST(BranchGenerator, TextureWindowsNodesAndPruning)
{
    // Layer 1 spreads u over a window of the ring and holds v to its range; layer 2's window
    // would run past 360 degrees and is moved back to end there.
    {
        Grown tree;
        SArbBranchInfo& trunk = tree.Level(-90.0f, 1.0f, 0.05f, 0.0f);
        trunk.m_nSides = 4;
        trunk.m_nSegments = 2;
        SArbTexControls& one = trunk.m_aTexControls[1];
        one.m_bUWindow = true;
        one.m_fUOffset = 1.0f; // start at 90 degrees
        one.m_fUScale = 2.0f;  // 180 degrees wide
        one.m_afURange[0] = 0.25f;
        one.m_afURange[1] = 0.75f;
        one.m_bVWindow = true;
        one.m_bVAbsolute = true;
        one.m_fVScale = 4.0f;
        one.m_afVRange[0] = 0.5f;
        one.m_afVRange[1] = 1.5f;
        SArbTexControls& two = trunk.m_aTexControls[2];
        two.m_bUWindow = true;
        two.m_fUOffset = 3.0f; // 270 + 180 runs past 360: 180 .. 360
        two.m_fUScale = 2.0f;
        tree.Compute();
        const ArbVector<float>& uv1 = tree.geometry.m_aTexCoords[1];
        const ArbVector<float>& uv2 = tree.geometry.m_aTexCoords[2];
        ASSERT_EQ(uv1.size(), 2u * 15u);
        const float want1[5] = {0.25f, 0.25f, 0.5f, 0.75f, 0.75f};
        const float want2[5] = {0.0f, 0.0f, 0.0f, 0.5f, 1.0f};
        for (int k = 0; k < 5; ++k) {
            EXPECT_NEAR(uv1[2 * k], want1[k], 1e-5f) << k;
            EXPECT_NEAR(uv2[2 * k], want2[k], 1e-5f) << k;
        }
        // v = x * 4 held to [0, 1] in the range 0.5 .. 1.5: rings at x = 0, 0.5, 1.
        EXPECT_FLOAT_EQ(uv1[1], 0.5f);
        EXPECT_FLOAT_EQ(uv1[2 * 5 + 1], 1.5f);
        EXPECT_FLOAT_EQ(uv1[2 * 10 + 1], 1.5f);
    }
    // Attaching at nodes: a child nearest the last node has none and is dropped; near node 1 the
    // first child takes it and the node is then full.
    for (auto [first, last, kept] : {std::tuple{0.9f, 1.0f, 0u}, std::tuple{0.3f, 0.4f, 1u}}) {
        Grown tree;
        SArbBranchInfo& trunk = tree.Three(8.0f);
        trunk.m_fFirstChildPosition = first;
        trunk.m_fLastChildPosition = last;
        trunk.m_bAttachAtNodes = true;
        tree.Compute();
        ASSERT_EQ(tree.Trunk().m_aChildren.size(), kept) << first;
        if (kept) {
            const CBranch::SChild& child = tree.Trunk().m_aChildren[0];
            EXPECT_EQ(child.m_nCrossSection, 1);
            EXPECT_NEAR(child.m_fFraction, 0.0f, 1e-5f);
            EXPECT_NEAR(child.m_pBranch->m_fPositionOnParent, (1.0f / 3.0f - first) / (last - first), 1e-4f);
        }
    }
    // Ancestor pruning by the child's own position: only children at 0.5 or above, and the
    // loop goes on past a dropped one.
    {
        Grown tree;
        SArbBranchInfo& trunk = tree.Three(20.0f);
        trunk.m_fFirstChildPosition = 0.0f;
        trunk.m_fPruneThreshold = 0.5f;
        tree.Compute();
        EXPECT_GE(tree.Trunk().m_aChildren.size(), 5u);
        for (const CBranch::SChild& child : tree.Trunk().m_aChildren)
            EXPECT_GE(child.m_pBranch->m_fPositionOnParent, 0.5f);
    }
}

TEST(LeafPlacement, LeavesLeanSixtyDegreesOffTheirBranch)
{
    // Leaves straight on an upright trunk; with colour variance 1 the normal is the offset
    // direction, tilted 60 degrees from the trunk.
    Grown tree;
    tree.Level(-90.0f, 1.0f, 0.05f, 30.0f).m_fFirstChildPosition = 0.0f;
    tree.Level(0.0f, 0.2f, 0.01f, 0.0f);
    tree.Map();
    tree.engine.m_cLeafInfo.m_aMaps[0].m_fColorVariance = 1.0f;
    tree.engine.m_cLeafInfo.m_nPlacementTest = 0;
    tree.Compute();
    ASSERT_GT(tree.engine.m_aLeaves.size(), 10u);
    for (const CBillboardLeaf& leaf : tree.engine.m_aLeaves)
        EXPECT_NEAR(leaf.m_afCornerNormals[0][2], 0.5f, 1e-4f);

    // A horizontal normal keeps its own axes: S = (n.y, -n.x, 0), T = S x n.
    Placing at;
    const float p[3] = {0.0f, 0.0f, 0.0f};
    const float none[3] = {0.0f, 0.0f, 0.0f};
    const float x[3] = {1.0f, 0.0f, 0.0f};
    const CBillboardLeaf* leaf = at.Add(at.branch, p, 0.5f, none, x);
    ASSERT_TRUE(leaf);
    EXPECT_FLOAT_EQ(leaf->m_afCornerTangents[0][1], -1.0f);
    EXPECT_FLOAT_EQ(leaf->m_afCornerBinormals[0][2], 1.0f);
}
