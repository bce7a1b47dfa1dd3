// Frond and leaf geometry for the renderer: the frond engine's guides, LOD lists and strips, the
// leaf levels' cards, clusters and meshes, and the six writer models, whose streams must not
// change from run to run or build to build.
#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_frond.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_leaf_geometry.h"
#include "treekit/arb_lighting.h"
#include "treekit/arb_sections.h"
#include "treekit/arb_wind.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

// With no rotation at a guide point, the cross-sections stay in the y-z plane while the guide runs
// along x.
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A straight guide of points along x, spaced by step.
void StraightGuide(CFrondEngine& engine, int32_t points, float step = 1.0f, float radius = 1.0f)
{
    // BeginGuide takes the number of points that the loop then adds, and EndGuide closes the guide
    // with its radius. Both calls are needed around the points before the guide is read through
    // Guides() or built by Compute.
    engine.BeginGuide(points);
    for (int32_t j = 0; j < points; ++j) {
        const float p[3] = {static_cast<float>(j) * step, 0.0f, 0.0f};
        engine.AddGuidePoint(p, kIdentity, 1.0f, 1.0f, 0, 0);
    }
    engine.EndGuide(radius);
}

// A frond engine with the geometry and lighting that its Compute works on. A test sets the
// engine's fields, adds guides, calls Compute once and then reads the geometry.
struct Fronds {
    // Each Fronds object starts from this parsed profile instead of the engine's default one, and
    // its other settings keep their defaults unless a test changes them.
    Fronds() { engine.m_cProfile.Parse("BezierSpline 0.0 1.0 0.0 { 2 0 0 0 1 0.25 1 1 0 1 0.25 }"); }
    // The message raised, empty when none.
    std::string Compute()
    {
        try {
            engine.Compute(&geometry, &lighting);
        } catch (const std::string& error) {
            // Errors thrown as std::string become the result; an exception of another type passes
            // through and fails the test.
            return error;
        }
        return {};
    }
    // Collects the distinct vertices one level draws. Strips name a vertex more than once, so the
    // size of the set is the number of vertices in use, while the index list's size is the length
    // of the strips.
    std::set<int32_t> Indices(int32_t lod) const
    {
        int32_t count = 0;
        const CIndexedGeometry::SStrip* strips = geometry.GetStrips(lod, count);
        std::set<int32_t> out;
        // A strip is a start and a length within the level's single shared index list, so several
        // strips can follow one another there.
        for (int32_t s = 0; s < count; ++s)
            for (int32_t i = 0; i < strips[s].m_nLength; ++i)
                out.insert(geometry.m_aIndexLists[static_cast<size_t>(lod)][static_cast<size_t>(strips[s].m_nStart + i)]);
        return out;
    }
    int32_t StripCount(int32_t lod) const
    {
        int32_t count = 0;
        geometry.GetStrips(lod, count);
        return count;
    }
    CFrondEngine engine;
    CIndexedGeometry geometry{1, nullptr};
    CLightingEngine lighting;
};

TEST(FrondEngine, NoGuidesGiveEmptyLevelsAndAGuideWithoutMapsItsOwnWidth)
{
    Fronds f;
    EXPECT_EQ(f.Compute(), "");
    EXPECT_EQ(f.geometry.LevelCount(), 4);
    EXPECT_EQ(f.geometry.VertexCount(), 0);
    for (int32_t lod = 0; lod < 4; ++lod)
        EXPECT_EQ(f.StripCount(lod), 0);

    Fronds g;
    StraightGuide(g.engine, 5, 2.0f, 0.5f);
    const SFrondGuide& guide = *g.engine.Guides()[0];
    EXPECT_EQ(guide.m_nMap, 0);
    // Five points 2 apart span 4 * 2 = 8, and the 7 percent covers the engine's approximate square
    // root.
    EXPECT_NEAR(guide.m_fLength, 8.0f, 8.0f * 0.07f); // approximate roots
    // The half width is compared with the length the engine found, not with 8, so the error of the
    // root doesn't enter twice.
    EXPECT_FLOAT_EQ(guide.m_fHalfWidth, guide.m_fLength * 0.5f);
    EXPECT_EQ(guide.m_fAngle, 0.0f);
    EXPECT_FLOAT_EQ(guide.m_fLodSize, guide.m_fLength * 0.5f);
}

TEST(FrondEngine, VertexBudgetOf65535)
{
    Fronds extruded; // 3 cross-section points a row
    // Two profile segments give 3 columns, so 21845 points make 21845 * 3 = 65535 vertices,
    // exactly the largest number accepted.
    extruded.engine.m_nProfileSegments = 2;
    extruded.engine.m_nLodLevels = 1;
    StraightGuide(extruded.engine, 21845);
    EXPECT_EQ(extruded.Compute(), "");
    EXPECT_EQ(extruded.geometry.VertexCount(), 65535);

    Fronds blades; // 2 blades of 2 vertices a point
    blades.engine.m_nType = 0;
    blades.engine.m_nLodLevels = 1;
    // The default of 2 blades makes 16384 * 2 * 2 = 65536 vertices, one more than the limit.
    StraightGuide(blades.engine, 16384);
    EXPECT_NE(blades.Compute().find("frond vertices exceed 65535"), std::string::npos);
    // A refused build must not leave part of its vertices in the geometry.
    EXPECT_EQ(blades.geometry.VertexCount(), 0);

    // A file's level count can't multiply a full first level into gigabytes of strips.
    Fronds levels;
    levels.engine.m_nProfileSegments = 2;
    // The vertices still fit, since levels share them; it is the index lists, one for each of the
    // 65536 levels, that outgrow their own limit.
    levels.engine.m_nLodLevels = 1 << 16;
    StraightGuide(levels.engine, 21845);
    EXPECT_NE(levels.Compute().find("frond strips exceed"), std::string::npos);
    Fronds some; // ten full levels are a real tree's
    some.engine.m_nProfileSegments = 2;
    some.engine.m_nLodLevels = 10;
    StraightGuide(some.engine, 21845);
    EXPECT_EQ(some.Compute(), "");

    Fronds other;
    // Types 0 (blades) and 1 (extruded) are the ones built here. Another type raises the error
    // even though no guide was added.
    other.engine.m_nType = 7;
    EXPECT_NE(other.Compute().find("default reached in CFrondEngine::Compute()"), std::string::npos);
}

TEST(FrondEngine, LodListsTakeTheirShareOfTheGuides)
{
    // Sizes 3 (a large guide) and 1: LOD 0 with start 0.5 takes the large one alone.
    Fronds one;
    one.engine.m_nLodLevels = 1;
    // Half of two guides is one, so the list has room for a single guide.
    one.engine.m_fLodStart = 0.5f;
    StraightGuide(one.engine, 4, 1.0f, 1.0f);
    StraightGuide(one.engine, 4, 1.0f, 3.0f);
    EXPECT_EQ(one.Compute(), "");
    ASSERT_EQ(one.engine.LodLists().size(), 1u);
    ASSERT_EQ(one.engine.LodLists()[0].size(), 1u);
    // The guide added second is listed first, so lists are filled by size and not in the order of
    // adding.
    EXPECT_EQ(one.engine.LodLists()[0][0], one.engine.Guides()[1]);
    // f = 1 with one level: every row and column, strip of segs (2 cols + 1) - 1 indices.
    EXPECT_EQ(one.geometry.VertexCount(), 4 * 7);
    // With the default 4 profile segments a row has 7 columns, so 4 rows use 4 * 7 = 28 vertices.
    EXPECT_EQ(one.Indices(0).size(), 28u);
    // Four rows have 3 segments between them. Each takes 2 * 7 = 14 indices, and one extra index
    // joins it to the next, so the strip has 3 * 15 - 1 = 44.
    EXPECT_EQ(one.geometry.m_aIndexLists[0].size(), static_cast<size_t>(3 * (2 * 7 + 1) - 1));

    // End fraction 0: the last level is empty.
    Fronds two;
    // The share of guides falls from 1 at the first level to the default end fraction, 0, at the
    // last.
    two.engine.m_nLodLevels = 2;
    StraightGuide(two.engine, 4);
    EXPECT_EQ(two.Compute(), "");
    EXPECT_EQ(two.StripCount(0), 1);
    EXPECT_EQ(two.StripCount(1), 0);

    // A later level asking for more than the first built names only what it built.
    Fronds rising;
    rising.engine.m_nLodLevels = 2;
    // Of six equal guides the first level asks for a quarter and the second for all. Vertices
    // exist just for the guides the first level built, so the second has to stop at those;
    // otherwise its strips would name vertices that were never made.
    rising.engine.m_fLodStart = 0.25f;
    rising.engine.m_fLodEnd = 1.0f;
    for (int k = 0; k < 6; ++k)
        StraightGuide(rising.engine, 3);
    EXPECT_EQ(rising.Compute(), "");
    EXPECT_LE(rising.StripCount(1), rising.StripCount(0));
    for (int32_t index : rising.Indices(1))
        EXPECT_LT(index, rising.geometry.VertexCount());
}

TEST(FrondEngine, LastLevelKeepsTheMinimumRows)
{
    Fronds f;
    // The end fraction of 1 keeps the guide in the last level, which would be empty with the
    // default of 0.
    f.engine.m_fLodEnd = 1.0f;
    StraightGuide(f.engine, 10);
    EXPECT_EQ(f.Compute(), "");
    // 10 points, 7 columns; at the last of 4 levels: 3 rows (0, 5, 9) of 3 columns.
    std::set<int32_t> rows, columns;
    for (int32_t index : f.Indices(3)) {
        // Vertices are stored row by row, 7 to a row, so index 38 is row 5, column 3.
        rows.insert(index / 7);
        columns.insert(index % 7);
    }
    // The default minimum of 2 segments needs 3 rows. The first and last row always stay, and the
    // middle one, at 9 / 2 = 4.5, lands on row 5.
    EXPECT_EQ(rows, (std::set<int32_t>{0, 5, 9}));
    EXPECT_EQ(columns, (std::set<int32_t>{0, 3, 6}));
    // Two segments of 2 * 3 = 6 indices and one joining index between them make 13.
    EXPECT_EQ(f.geometry.m_aIndexLists[3].size(), static_cast<size_t>(2 * (2 * 3 + 1) - 1));
    // Fading off: every vertex a strip uses fades with -1; t runs along the column to 0.999.
    for (int32_t index : f.Indices(0))
        EXPECT_EQ(f.geometry.m_aLodFade[static_cast<size_t>(index)], -1.0f);
    // Texture coordinates are stored in pairs, so element 1 is the t of vertex 0, and 2 * 63 + 1
    // is the t of vertex 63, the first column of row 9.
    EXPECT_EQ(f.geometry.m_aTexCoords[0][1], 0.0f);
    EXPECT_NEAR(f.geometry.m_aTexCoords[0][2 * (9 * 7) + 1], 0.999f, 1e-6f);

    // Minimums past the guide's own rows and columns from a file: no level is finer than the
    // first (they made gigabytes of strip before).
    Fronds greedy;
    greedy.engine.m_fLodEnd = 1.0f;
    // Doubled or multiplied by the columns, numbers this large would also overflow 32 bits, so the
    // minimums have to be capped by the guide's own rows and columns before any strip length is
    // worked out.
    greedy.engine.m_nMinLodSegments = 1 << 30;
    greedy.engine.m_nMinLodProfileSegments = 1 << 29;
    StraightGuide(greedy.engine, 10);
    EXPECT_EQ(greedy.Compute(), "");
    // The minimums are capped at full resolution, so each of the four levels has a strip as long
    // as the first level's in the model above.
    for (int32_t lod = 0; lod < 4; ++lod)
        EXPECT_EQ(greedy.geometry.m_aIndexLists[lod].size(), f.geometry.m_aIndexLists[0].size()) << lod;

    Fronds fading;
    fading.engine.m_bFadeLodTransitions = true;
    fading.engine.m_fLodEnd = 1.0f;
    StraightGuide(fading.engine, 10);
    EXPECT_EQ(fading.Compute(), "");
    // 10 rows of 7 columns: the last level drops none of them, whereas without fading it kept 3
    // rows of 3.
    EXPECT_EQ(fading.Indices(3).size(), 70u); // full resolution at every level
    // Levels share their vertices, and each writes its fade value to those it uses. The value left
    // in a vertex is therefore that of the last level to use it.
    EXPECT_EQ(fading.geometry.m_aLodFade[0], -1.0f); // the last level uses it last
}

TEST(FrondEngine, BladesMakeOneStripEachAlongTheGuide)
{
    Fronds f;
    f.engine.m_nType = 0;
    f.engine.m_nBlades = 3;
    f.engine.m_nLodLevels = 2;
    // Level 1 must keep the guide too, or the fade value checked below would come from level 0.
    f.engine.m_fLodEnd = 1.0f;
    StraightGuide(f.engine, 4, 1.0f);
    EXPECT_EQ(f.Compute(), "");
    // 3 blades of 4 points with a left and a right vertex at each make 24 vertices, and the single
    // guide gives 3 strips.
    EXPECT_EQ(f.geometry.VertexCount(), 3 * 4 * 2);
    EXPECT_EQ(f.StripCount(0), 3);
    EXPECT_EQ(f.geometry.m_aLodFade[0], -1.0f); // level 1 is the last
    const float w = f.engine.Guides()[0]->m_fHalfWidth;
    // Positions take three floats a vertex, so p[1] is the y of vertex 0 and p[4] the y of vertex
    // 1.
    const float* p = f.geometry.m_aPositions.data();
    // Blade 0 lies along y: left (u 1) at +w, right (u 0) at -w; blade 1 turned by 60 degrees.
    EXPECT_NEAR(p[1], w, 1e-5f);
    EXPECT_NEAR(p[4], -w, 1e-5f);
    EXPECT_EQ(f.geometry.m_aTexCoords[0][0], 1.0f);
    EXPECT_EQ(f.geometry.m_aTexCoords[0][2], 0.0f);
    // Blade 0 uses 4 * 2 = 8 vertices, so blade 1 starts at vertex 8. Its y and z together still
    // have length w, as turning keeps the width.
    EXPECT_NEAR(std::hypot(p[3 * 8 + 1], p[3 * 8 + 2]), w, 1e-4f);
    // Three blades share 180 degrees, 60 apart, and cos 60 = 0.5 leaves half the width along y.
    EXPECT_NEAR(std::fabs(p[3 * 8 + 1]), w * 0.5f, 1e-4f);
    // Normals run along the guide.
    EXPECT_NEAR(f.geometry.m_aNormals[0], 1.0f, 1e-6f);
}

TEST(FrondEngine, DegenerateInputsBuildNothing)
{
    // Each case has one number too small to build from, with the others at workable values, so a
    // failure points to the check for that number.
    struct Case {
        const char* what;
        int32_t type, blades, segments, levels, points;
    } cases[] = {{"profile of one segment", 1, 2, 1, 4, 5},
                 {"guide of one point", 1, 2, 4, 4, 1},
                 {"no blades", 0, 0, 4, 4, 5},
                 {"negative blades", 0, -3, 4, 4, 5},
                 {"no levels", 1, 2, 4, 0, 5},
                 {"negative levels", 0, 2, 4, -2, 5}};
    for (const Case& c : cases) {
        Fronds f;
        f.engine.m_nType = c.type;
        f.engine.m_nBlades = c.blades;
        f.engine.m_nProfileSegments = c.segments;
        f.engine.m_nLodLevels = c.levels;
        StraightGuide(f.engine, c.points);
        // Having nothing to build is not an error: Compute returns normally and the geometry stays
        // empty.
        EXPECT_EQ(f.Compute(), "") << c.what;
        EXPECT_EQ(f.geometry.VertexCount(), 0) << c.what;
    }
    // A guide of no length: no division, coordinates left as made.
    Fronds still;
    // A step of 0 puts the three points in one place. Dividing the distance along the guide by its
    // length would give 0 / 0, a NaN, which the isfinite check would catch.
    StraightGuide(still.engine, 3, 0.0f);
    EXPECT_EQ(still.Compute(), "");
    for (float v : still.geometry.m_aTexCoords[0])
        EXPECT_TRUE(std::isfinite(v));
}

// BranchKind takes a branch's level and a value to compare with the threshold. It returns the kind
// for above or below, and falls back to 1 when the engine is off, the level is too low or the
// chosen kind is unknown.
TEST(FrondEngine, ConditionPicksTheKind)
{
    CFrondEngine e;
    e.m_bEnabled = true;
    e.m_nLevel = 1;
    e.m_nAboveCondition = 0;
    e.m_nBelowCondition = 2;
    e.m_fConditionThreshold = 0.5f;
    EXPECT_EQ(e.BranchKind(1, 0.7f), 0);
    // A value equal to the threshold counts as above.
    EXPECT_EQ(e.BranchKind(1, 0.5f), 0);
    EXPECT_EQ(e.BranchKind(1, 0.3f), 2);
    EXPECT_EQ(e.BranchKind(0, 0.7f), 1); // below the frond level
    // A negative threshold is compared by its size, with the two answers swapped: 0.7 is above 0.5
    // and now gets the "below" kind, 2.
    e.m_fConditionThreshold = -0.5f;      // reversed
    EXPECT_EQ(e.BranchKind(1, 0.7f), 2);
    EXPECT_EQ(e.BranchKind(1, 0.5f), 2);
    EXPECT_EQ(e.BranchKind(1, 0.3f), 0);
    e.m_nAboveCondition = 9; // not a kind
    // 0.3 is below 0.5, which under the reversed threshold picks the "above" kind. That is 9, so
    // the result falls back to 1.
    EXPECT_EQ(e.BranchKind(1, 0.3f), 1);
    e.m_bEnabled = false;
    EXPECT_EQ(e.BranchKind(1, 0.7f), 1);
}

TEST(FrondEngine, MapRectanglesRemapOnlyTheirMap)
{
    CIndexedGeometry g(1, nullptr);
    const float p[3] = {0, 0, 0};
    // Vertex k belongs to map k, so one remapping call can be seen to change one vertex and leave
    // the other alone.
    for (int k = 0; k < 2; ++k) {
        g.AddVertex(p);
        g.SetTexCoord(0, 0.25f, 0.5f, k);
        // The cursor is advanced by hand after both calls, so that the coordinates go to the
        // vertex just added.
        ++g.m_nVertexCursor;
    }
    // Four (s, t) corners that cover the right half of the texture: s from 0.5 to 1 and t over the
    // full height.
    const float rectangle[8] = {1.0f, 1.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f};
    ApplyFrondMapTexCoords(g, 1, rectangle, false);
    EXPECT_FLOAT_EQ(g.m_aTexCoords[0][0], 0.25f); // map 0 untouched
    // u = 0.25 lands a quarter of the way into the half from 0.5 to 1, at 0.625. v = 0.5 stays, as
    // the rectangle has full height.
    EXPECT_FLOAT_EQ(g.m_aTexCoords[0][2], 0.5f + 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(g.m_aTexCoords[0][3], 0.5f);
    // The last argument negates v after the remapping, so 0.5 becomes -0.5.
    ApplyFrondMapTexCoords(g, 1, rectangle, true);
    EXPECT_FLOAT_EQ(g.m_aTexCoords[0][3], -0.5f);
}

// A tree engine with leaf maps and one leaf level of given leaves, for the leaf geometry alone.
struct Leaves {
    // A map has two variants, plain and mirrored, each with one cluster per rocking group. The
    // number of clusters is therefore maps * 2 * groups, or 6 for one map and the default 3
    // groups.
    explicit Leaves(int32_t maps, int32_t groups = 3, int32_t levels = 1)
    {
        SArbLeafInfo& info = engine.m_cLeafInfo;
        info.m_aMaps.resize(static_cast<size_t>(maps));
        info.m_nRockingGroups = groups;
        info.m_nLodLevels = levels;
        info.BuildTables(maps);
        engine.m_aLeafLods.resize(static_cast<size_t>(levels));
        // With method 2 for leaves, UpdateLod computes the cluster corners that the tests read.
        // GpuWindNeverRecomputesCorners sets 0 instead, and there they stay zero.
        wind.m_anMethods[2] = 2;
    }
    // Slot 2 * m is map m's plain variant and 2 * m + 1 its mirror. Use the returned reference
    // before adding another leaf to the same level, since push_back can move the elements.
    CBillboardLeaf& Add(int32_t level, uint8_t slot, uint8_t group)
    {
        CBillboardLeaf leaf;
        leaf.m_nTextureSlot = slot;
        leaf.m_nRockingGroup = group;
        engine.m_aLeafLods[static_cast<size_t>(level)].push_back(leaf);
        return engine.m_aLeafLods[static_cast<size_t>(level)].back();
    }
    SGeometry::SLeaf Update(int32_t lod, float sizeIncrease = 0.5f)
    {
        SGeometry::SLeaf out;
        leaf.UpdateLod(out, lod, 0.0f, 0.0f, sizeIncrease);
        return out;
    }
    // Members are built in the order declared, so the branches exist before the engine gets their
    // address, and the wind before the leaf geometry does.
    CIndexedGeometry branches{0, nullptr};
    CTreeEngine engine{&branches};
    CWindEngine wind;
    CLeafGeometry leaf{&wind};
};

float Distance(const float* a, const float* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

float Length(const float* a)
{
    const float zero[3] = {0, 0, 0};
    return Distance(a, zero);
}

TEST(LeafGeometry, CardCornersFromOriginAndSize)
{
    Leaves l(1);
    l.Add(0, 0, 0);
    // Slot 1 is the mirror of map 0. Its cluster is slot * groups + group = 1 * 3 + 0 = 3, which
    // is why the loop looks at clusters 0 and 3.
    l.Add(0, 1, 0);
    l.leaf.Build(l.engine, 0.5f);
    const SGeometry::SLeaf block = l.Update(0);
    ASSERT_EQ(block.m_nLeafCount, 2);
    // Origin (0.5, 1), size 10: (0, 5, 0), (0, -5, 0), (0, -5, -10), (0, 5, -10), turned by the
    // cluster's rotation, which keeps every length. The mirror is the same card.
    for (int32_t c : {0, 3}) {
        // Corners are four floats apart but only the first three are the position, so k + 4, k + 8
        // and k + 12 begin the other corners.
        const float* k = block.m_pClusters[c].m_pCorners;
        EXPECT_NEAR(Length(k), 5.0f, 1e-4f);
        EXPECT_NEAR(Length(k + 4), 5.0f, 1e-4f);
        // This corner is 5 to the side and 10 down: 25 + 100 = 125 under the root.
        EXPECT_NEAR(Length(k + 8), std::sqrt(125.0f), 1e-4f);
        EXPECT_NEAR(Distance(k, k + 4), 10.0f, 1e-4f);
        EXPECT_NEAR(Distance(k + 4, k + 8), 10.0f, 1e-4f);
        EXPECT_NEAR(Distance(k + 8, k + 12), 10.0f, 1e-4f);
    }

    Leaves q(1);
    // Moving the origin off the centre makes the card and its mirror differ, which the centred
    // card above can't show.
    q.engine.m_cLeafInfo.m_aMaps[0].m_afOrigin[0] = 0.25f;
    q.Add(0, 0, 0);
    q.leaf.Build(q.engine, 0.5f);
    const SGeometry::SLeaf b = q.Update(0);
    // Even variant from -2.5 to 7.5, odd from -7.5 to 2.5: corner 0 lies 7.5 out, then 2.5.
    EXPECT_NEAR(Length(b.m_pClusters[0].m_pCorners), std::hypot(7.5f, 0.0f), 1e-4f);
    EXPECT_NEAR(Length(b.m_pClusters[0].m_pCorners + 4), 2.5f, 1e-4f);
    EXPECT_NEAR(Length(b.m_pClusters[3].m_pCorners), 2.5f, 1e-4f);
    EXPECT_NEAR(Length(b.m_pClusters[3].m_pCorners + 4), 7.5f, 1e-4f);
    // The plain variant stores 1 - 0.25 as its origin and the mirror stores 0.25, matching the
    // swapped corner distances.
    EXPECT_FLOAT_EQ(b.m_pClusters[0].m_fOriginX, 0.75f);
    EXPECT_FLOAT_EQ(b.m_pClusters[3].m_fOriginX, 0.25f);
}

TEST(LeafGeometry, LevelsGrowByTheSizeIncrease)
{
    Leaves l(1, 3, 3);
    // Each level holds its own leaves, so each needs one for its block to be filled.
    for (int32_t level = 0; level < 3; ++level)
        l.Add(level, 0, 0);
    l.leaf.Build(l.engine, 0.5f);
    const SGeometry::SLeaf b0 = l.Update(0), b2 = l.Update(2);
    // The increase is added once per level, not compounded: level 2 has 1 + 2 * 0.5 = 2 times the
    // size, where compounding would give 1.5 * 1.5 = 2.25.
    EXPECT_NEAR(Distance(b2.m_pClusters[0].m_pCorners, b2.m_pClusters[0].m_pCorners + 4),
                2.0f * Distance(b0.m_pClusters[0].m_pCorners, b0.m_pClusters[0].m_pCorners + 4), 1e-3f);
    EXPECT_FLOAT_EQ(b2.m_pClusters[0].m_fWidth, 20.0f);
    EXPECT_EQ(b2.m_nLevel, 2);
}

TEST(LeafGeometry, TransformMovesLeavesAndScalesCardsAndMapsOutsideAreIgnored)
{
    Leaves l(1);
    CBillboardLeaf& leaf = l.Add(0, 0, 0);
    leaf.m_afPosition[0] = 1.0f, leaf.m_afPosition[1] = 2.0f, leaf.m_afPosition[2] = 3.0f;
    l.leaf.m_bKeepWind = true;
    l.leaf.Build(l.engine, 0.5f);
    // Twice the size, y leaning into z, moved by (10, 20, 30); row vectors.
    const float m[16] = {2, 0, 0, 0, 0, 2, 1, 0, 0, 0, 2, 0, 10, 20, 30, 1};
    // Position (1, 2, 3) becomes x = 1 * 2 + 10 = 12, y = 2 * 2 + 20 = 24 and z = 2 * 1 + 3 * 2 +
    // 30 = 38. Reading the matrix by columns would put the lean into y instead.
    l.leaf.Transform(m);
    const SGeometry::SLeaf block = l.Update(0);
    EXPECT_FLOAT_EQ(block.m_pCoords[0], 12.0f);
    EXPECT_FLOAT_EQ(block.m_pCoords[1], 24.0f);
    EXPECT_FLOAT_EQ(block.m_pCoords[2], 38.0f);
    EXPECT_FLOAT_EQ(block.m_pClusters[0].m_fWidth, 20.0f); // sizes times m00
    const float* table = l.engine.m_cLeafInfo.m_pDefaultTexCoords;
    // The table is copied because the pointer keeps showing the live values. Sixteen floats are
    // four (s, t) corners for each of map 0's two variants.
    const std::vector<float> before(table, table + 16);
    const float coords[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // With a single map, 1 and -1 both lie outside, and writing for them would reach past the
    // map's own entries.
    l.leaf.SetTextureCoords(1, coords);
    l.leaf.SetTextureCoords(-1, coords);
    EXPECT_EQ(std::vector<float>(table, table + 16), before);
    l.leaf.SetTextureCoords(0, coords);
    EXPECT_EQ(table[0], 9.0f);
}

TEST(LeafGeometry, GpuWindNeverRecomputesCorners)
{
    Leaves l(1);
    l.Add(0, 0, 0);
    l.wind.m_anMethods[2] = 0;
    l.leaf.Build(l.engine, 0.5f);
    // Even an update that follows Invalidate leaves the sixteen corner floats at zero.
    l.leaf.Invalidate();
    const SGeometry::SLeaf block = l.Update(0);
    EXPECT_EQ(block.m_nLeafCount, 1);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(block.m_pClusters[0].m_pCorners[k], 0.0f);
}

TEST(LeafGeometry, ClustersAndWindStreams)
{
    Leaves l(1);
    // Slot 1 and group 2 lead to cluster 1 * 3 + 2 = 5, the last of the six.
    CBillboardLeaf& leaf = l.Add(0, 1, 2);
    leaf.m_fWindWeight1 = 0.3f;
    leaf.m_fWindWeight2 = 1.5f;
    leaf.m_nWindGroup1 = 5;
    l.wind.m_nFirstMatrix = 2;
    l.wind.m_nNumMatrices = 4;
    l.leaf.m_bKeepWind = true;
    l.leaf.Build(l.engine, 0.5f);
    EXPECT_EQ(l.leaf.ClusterCount(), 6);
    const SGeometry::SLeaf block = l.Update(0);
    EXPECT_EQ(block.m_pClusterIndices[0], 5);
    EXPECT_EQ(block.m_pMapVariants[0], 1);
    // The stream holds 1 minus the leaf's weight: 1 - 0.3 = 0.7, and 1 - 1.5 = -0.5 for the
    // second.
    EXPECT_FLOAT_EQ(block.m_pWindWeights1[0], 0.7f);
    EXPECT_FLOAT_EQ(block.m_pWindWeights2[0], -0.5f); // not clamped
    // Wind group 5 wraps into the 4 matrices and is then shifted to where they begin: 5 % 4 + 2 =
    // 3.
    EXPECT_EQ(block.m_pWindMatrixIndices1[0], 5 % 4 + 2);
    ASSERT_NE(block.m_pNormals, nullptr);

    Leaves lit(1);
    lit.Add(0, 0, 0);
    // Static lighting without kept wind needs neither normals nor weights, so those streams are
    // null and a reader has to check before using them.
    lit.leaf.m_bStaticLighting = true;
    lit.leaf.Build(lit.engine, 0.5f);
    const SGeometry::SLeaf statically = lit.Update(0);
    EXPECT_EQ(statically.m_pNormals, nullptr);
    EXPECT_EQ(statically.m_pBrightness, nullptr);
    EXPECT_EQ(statically.m_pWindWeights1, nullptr);
}

TEST(LeafGeometry, MoreClustersThanAByteFailCompute)
{
    // Two maps with two variants each give 4 clusters a group. 64 groups reach 256, whose last
    // index, 255, still fits a byte; 65 groups don't fit.
    for (uint32_t groups : {64u, 65u}) {
        CArboraRT tree;
        ASSERT_TRUE(atfLoad(tree, atfFixture("broadleaf.atf")));
        ASSERT_TRUE(tree.SetNumLeafRockingGroups(groups));
        const bool computed = tree.Compute();
        EXPECT_EQ(computed, groups == 64u) << groups; // 2 maps: 256 and 260 clusters
        if (!computed) {
            // Compute turns the exception into false and this general message. The exact text can
            // be seen only by calling Build directly, as done below.
            EXPECT_STREQ(CArboraRT::GetCurrentError(), "CArboraRT::Compute - threw an unknown system exception");
        }
    }
    // 43 maps * 2 variants * 3 groups = 258 clusters.
    Leaves l(43, 3); // 258
    try {
        l.leaf.Build(l.engine, 0.5f);
        // Reached only when Build returns without throwing.
        ADD_FAILURE() << "built 258 clusters";
    } catch (const std::string& error) {
        EXPECT_NE(error.find("leaf clusters exceed 256"), std::string::npos) << error;
    }
}

// A fixture loaded and computed, ready for reading. Check ok first: when loading fails, Compute is
// skipped and GetCurrentError tells why.
struct Model {
    explicit Model(const char* name)
    {
        ok = atfLoad(tree, atfFixture(name)) && tree.Compute();
    }
    CArboraRT tree;
    bool ok = false;
};

TEST(LeafGeometry, MeshLeavesAndTheirCoordinates)
{
    Model m("mesh_leaves.atf");
    ASSERT_TRUE(m.ok) << CArboraRT::GetCurrentError();
    SGeometry g;
    // The mask chooses what GetGeometry fills in: 4 for the leaves here, 2 for the fronds in the
    // frond model test.
    m.tree.GetGeometry(g, 4);
    ASSERT_GT(g.m_nNumLeafLods, 0);
    const SGeometry::SLeaf& level = g.m_pLeaves[0];
    int64_t triangles = 0;
    for (int32_t k = 0; k < level.m_nLeafCount; ++k) {
        const SGeometry::SLeafCluster& c = level.m_pClusters[level.m_pClusterIndices[k]];
        ASSERT_NE(c.m_pMesh, nullptr);
        // Halving the variant gives the map, since a map has two. Map 0's mesh has 4 vertices and
        // the other map's has 3.
        EXPECT_EQ(c.m_pMesh->m_nNumVertices, level.m_pMapVariants[k] / 2 == 0 ? 4 : 3);
        triangles += c.m_pMesh->m_nNumIndices / 3;
    }
    EXPECT_EQ(m.tree.GetLeafGeometry()->TriangleCount(0), triangles);
    // Map 0's rectangle, mirrored in the odd variant's table and mirrored back for its mesh (the
    // mesh itself is not mirrored); v runs from the bottom edge to the top.
    const float corners[8] = {1.0f, 1.0f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f, 0.5f};
    // The block fetched above isn't fetched again: its meshes point at shared coordinates, so the
    // change shows through them.
    ASSERT_TRUE(m.tree.SetLeafTextureCoords(0, corners));
    const int32_t groups = m.tree.GetTreeEngine()->m_cLeafInfo.m_nRockingGroups;
    const SGeometry::SLeafMesh& even = *level.m_pClusters[0].m_pMesh;
    // Clusters are grouped by variant, so the one at index groups is the first of map 0's mirrored
    // variant.
    const SGeometry::SLeafMesh& odd = *level.m_pClusters[groups].m_pMesh;
    // Mesh vertex k has (s, t) = (0.25 k, 1 - 0.25 k).
    EXPECT_FLOAT_EQ(even.m_pTexCoords[2], 0.5f + 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(odd.m_pTexCoords[2], 0.5f + 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(even.m_pTexCoords[3], 0.5f + 0.5f * 0.75f);
    EXPECT_FLOAT_EQ(odd.m_pTexCoords[3], 0.5f + 0.5f * 0.75f);
    // The file has 2 leaf maps, so index 2 is the first one past the end.
    EXPECT_FALSE(m.tree.SetLeafTextureCoords(2, corners));
    EXPECT_NE(std::string(CArboraRT::GetCurrentError()).find("past the 2 leaf maps"), std::string::npos);
    EXPECT_FALSE(m.tree.SetLeafTextureCoords(0, nullptr));
}

TEST(LeafGeometry, CameraFacingBillboardTableAndDeletion)
{
    Model m("broadleaf.atf");
    ASSERT_TRUE(m.ok);
    SGeometry plain, facing;
    m.tree.GetGeometry(plain, 4);
    // The corners are copied now because the camera-facing call may write into the same table, and
    // comparing pointers would then compare it with itself.
    std::vector<float> before(plain.m_pLeaves[0].m_pClusters[0].m_pCorners,
                              plain.m_pLeaves[0].m_pClusters[0].m_pCorners + 16);
    const float position[3] = {0, 0, 0}, direction[3] = {0.0f, 1.0f, 0.5f};
    // The camera is static and shared by all trees, so the test sets it back at its end.
    CArboraRT::SetCamera(position, direction);
    m.tree.GetCameraFacingLeafGeometry(facing);
    EXPECT_EQ(facing.m_nNumLeafLods, plain.m_nNumLeafLods);
    std::vector<float> after(facing.m_pLeaves[0].m_pClusters[0].m_pCorners,
                             facing.m_pLeaves[0].m_pClusters[0].m_pCorners + 16);
    EXPECT_NE(before, after);
    int32_t count = 0;
    const float* table = m.tree.GetLeafBillboardTable(count);
    ASSERT_NE(table, nullptr);
    // A cluster takes 4 corners of 4 floats.
    EXPECT_EQ(count, m.tree.GetLeafGeometry()->ClusterCount() * 16);
    EXPECT_EQ(std::vector<float>(table, table + 16), after);

    m.tree.DeleteLeafGeometry();
    SGeometry gone;
    // The error text is shared too. Clearing it first makes sure that the message read below comes
    // from this GetGeometry call.
    CArboraRT::ResetError();
    m.tree.GetGeometry(gone, 4);
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "no leaf geometry exists, possible prior call to DeleteLeafGeometry");
    EXPECT_EQ(gone.m_pLeaves, nullptr);
    const float reset[3] = {0.577f, 0.577f, 0.577f};
    // Without this, tests that run later would see the camera turned.
    CArboraRT::SetCamera(position, reset);
}

TEST(LeafGeometry, LightingAgainAfterComputeReachesTheLevels)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("broadleaf.atf")));
    ASSERT_TRUE(tree.SetLeafLightingMethod(1));
    ASSERT_TRUE(tree.SetStaticLightingStyle(1));
    ASSERT_TRUE(tree.Compute());
    SGeometry before;
    tree.GetGeometry(before, 4);
    // Taken by value, because relighting changes the colors.
    const uint32_t first = before.m_pLeaves[0].m_pColors[0];
    const float* saved = CArboraRT::GetLightAttributes(0);
    // A copy is needed: the light is replaced and then restored from these sixteen floats.
    std::vector<float> light(saved, saved + 16);
    std::vector<float> red(light);
    red[0] = 1.0f, red[1] = 0.0f, red[2] = 0.0f; // a red light from +x
    red[3] = 2.0f, red[4] = 0.0f, red[5] = 0.0f;
    ASSERT_TRUE(CArboraRT::SetLightAttributes(0, red.data()));
    tree.ComputeLeafStaticLighting();
    // The light is put back right after the lighting pass, before the color checks, so that a
    // failed check can't leave the red light on for other tests.
    ASSERT_TRUE(CArboraRT::SetLightAttributes(0, light.data()));
    SGeometry g;
    tree.GetGeometry(g, 4);
    const ArbVector<CBillboardLeaf>& leaves = tree.GetTreeEngine()->m_aLeafLods[0];
    EXPECT_NE(leaves[0].m_anCornerColors[0], first);
    ASSERT_EQ(static_cast<size_t>(g.m_pLeaves[0].m_nLeafCount), leaves.size());
    // Each leaf has four 32-bit corner colors, 16 bytes. Comparing them all shows that the stream
    // follows the leaves and is not left over from Compute.
    for (size_t k = 0; k < leaves.size(); ++k)
        ASSERT_EQ(std::memcmp(&g.m_pLeaves[0].m_pColors[4 * k], leaves[k].m_anCornerColors, 16), 0) << k;
}

TEST(FrondModels, FrondsFromTheFileWithTheirMapsAndSetters)
{
    Model extruded("fronds_extruded.atf");
    ASSERT_TRUE(extruded.ok) << CArboraRT::GetCurrentError();
    SGeometry g;
    extruded.tree.GetGeometry(g, 2);
    EXPECT_EQ(g.m_sFronds.m_nNumLods, 4u);
    EXPECT_GT(g.m_sFronds.m_nNumVertices, 0u);
    // Map rectangles embedded in the file: every coordinate lies in its map's rectangle.
    const CIndexedGeometry& fronds = *extruded.tree.GetFrondGeometry();
    // The vertex's own map decides which half of the texture its u must lie in: 0 to 0.5 for map
    // 0, 0.5 to 1 for map 1.
    for (int32_t v = 0; v < fronds.VertexCount(); ++v) {
        const float u = fronds.m_aTexCoords[0][2 * static_cast<size_t>(v)];
        if (fronds.m_aFrondMaps[static_cast<size_t>(v)] == 0)
            EXPECT_TRUE(u >= 0.0f && u <= 0.5f) << v;
        else
            EXPECT_TRUE(u >= 0.5f && u <= 1.0f) << v;
    }
    // A file without a map bank names its frond maps in the bank's frond sets.
    SMapBank bank;
    ASSERT_TRUE(extruded.tree.GetMapBank(bank));
    ASSERT_EQ(bank.m_nNumFrondMapSets, 2);
    EXPECT_STREQ(bank.m_pFrondMaps[0][0], "frond_a.dds");
    EXPECT_STREQ(bank.m_pFrondMaps[1][0], "frond_b.dds");
    const float whole[8] = {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    EXPECT_TRUE(extruded.tree.SetFrondTextureCoords(1, whole));
    EXPECT_FALSE(extruded.tree.SetFrondTextureCoords(2, whole));
    EXPECT_NE(std::string(CArboraRT::GetCurrentError()).find("past the 2 frond maps"), std::string::npos);
    EXPECT_FALSE(extruded.tree.SetFrondTextureCoords(0, nullptr));
    EXPECT_TRUE(extruded.tree.SetFrondTextureFilename(1, "palm.dds"));
    EXPECT_EQ(extruded.tree.GetFrondEngine()->m_aMaps[1].m_strName, "palm.dds");
    EXPECT_FALSE(extruded.tree.SetFrondTextureFilename(2, "palm.dds"));
    EXPECT_FALSE(extruded.tree.SetFrondTextureFilename(0, nullptr));

    // Branches of the frond level in the upper half became fronds and left no branch behind:
    // fewer branch vertices than the broadleaf, and frond-map indexes per strip.
    Model broadleaf("broadleaf.atf");
    ASSERT_TRUE(broadleaf.ok);
    EXPECT_LT(extruded.tree.GetBranchGeometry()->VertexCount(), broadleaf.tree.GetBranchGeometry()->VertexCount());
    // The array belongs to the caller, who releases it with arbFree.
    uint8_t* maps = extruded.tree.GetFrondGeometryMapIndexes(0);
    ASSERT_NE(maps, nullptr);
    arbFree(maps);

    Model blades("fronds_blades.atf");
    ASSERT_TRUE(blades.ok) << CArboraRT::GetCurrentError();
    // Every branch of the level is a frond of override 4 + 1 = 5 points: 3 blades of 10 vertices.
    const CIndexedGeometry& b = *blades.tree.GetFrondGeometry();
    EXPECT_GT(b.VertexCount(), 0);
    // 3 blades * 5 points * 2 vertices = 30 for each frond, so any other total means a guide with
    // a different number of points.
    EXPECT_EQ(b.VertexCount() % 30, 0);
    // The first level's list names every guide built, so its size times 30 is the whole vertex
    // count.
    EXPECT_EQ(blades.tree.GetFrondEngine()->LodLists()[0].size() * 30, static_cast<size_t>(b.VertexCount()));
}

// FNV-1a over the bytes of every stream a model hands the renderer.
struct Hash {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* data, size_t n)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        // The byte is mixed in before the multiplication; the other order would be a different FNV
        // variant with different hashes.
        for (size_t k = 0; k < n; ++k)
            h = (h ^ p[k]) * 1099511628211ull;
    }
    template <class T>
    void Array(const T* data, size_t n)
    {
        // The length goes in before the data, so moving an element from the end of one stream to
        // the start of the next changes the hash. A null stream still adds its length.
        Bytes(&n, sizeof n);
        if (data)
            Bytes(data, n * sizeof(T));
    }
    template <class V>
    void Vector(const V& v)
    {
        Array(v.data(), v.size());
    }
};

// The order of the streams is part of the result. Adding, dropping or swapping one changes the
// hash of a model with this geometry, and the values in SixModels must then be replaced.
void HashIndexed(Hash& h, const CIndexedGeometry* g)
{
    if (!g)
        return;
    h.Vector(g->m_aPositions);
    h.Vector(g->m_aNormals);
    h.Vector(g->m_aBinormals);
    h.Vector(g->m_aTangents);
    h.Vector(g->m_aColors);
    h.Vector(g->m_aWindWeights1);
    h.Vector(g->m_aWindWeights2);
    h.Vector(g->m_aWindMatrices1);
    h.Vector(g->m_aWindMatrices2);
    h.Vector(g->m_aLodFade);
    for (const auto& layer : g->m_aTexCoords)
        h.Vector(layer);
    for (const auto& list : g->m_aIndexLists)
        h.Vector(list);
}

// Hashes branches and fronds first, then the leaf levels from the finest on, and the bounds last.
uint64_t ModelHash(CArboraRT& tree)
{
    Hash h;
    HashIndexed(h, tree.GetBranchGeometry());
    HashIndexed(h, tree.GetFrondGeometry());
    SGeometry g;
    tree.GetGeometry(g, 4 | 8);
    for (int32_t level = 0; level < g.m_nNumLeafLods; ++level) {
        const SGeometry::SLeaf& l = g.m_pLeaves[level];
        const size_t n = static_cast<size_t>(l.m_nLeafCount);
        // The factors are elements per leaf: 3 coordinates, 4 corner colors, one cluster index, 4
        // corner normals of 3 floats and one brightness. A wrong factor would read past the stream
        // or miss its end.
        h.Array(l.m_pCoords, 3 * n);
        h.Array(l.m_pColors, 4 * n);
        h.Array(l.m_pClusterIndices, n);
        h.Array(l.m_pNormals, 12 * n);
        h.Array(l.m_pBrightness, n);
        const int32_t clusters = tree.GetLeafGeometry()->ClusterCount();
        for (int32_t c = 0; c < clusters; ++c) {
            h.Array(l.m_pClusters[c].m_pCorners, 16);
            // Clusters drawn as cards have no mesh and add only their corners.
            if (const SGeometry::SLeafMesh* mesh = l.m_pClusters[c].m_pMesh)
                h.Array(mesh->m_pCoords, 3 * static_cast<size_t>(mesh->m_nNumVertices));
        }
    }
    h.Array(tree.GetBounds(), 7);
    return h.h;
}

TEST(SixModels, StreamsMatchTheirHashesAndHoldTogether)
{
    struct Golden {
        const char* name;
        uint64_t hash;
    } models[] = {{"trunk.atf", 0x661ba0db236fd0abull},
                  {"broadleaf.atf", 0x8ae9098c8df7420bull},
                  {"fronds_extruded.atf", 0x02f552f14aa6392full},
                  {"fronds_blades.atf", 0x4de97cb0c337c75dull},
                  {"mesh_leaves.atf", 0x4f6fb28a2d06227aull},
                  {"billboards.atf", 0xa0e0eefc1b133412ull}};
    for (const Golden& model : models) {
        Model m(model.name);
        ASSERT_TRUE(m.ok) << model.name << ": " << CArboraRT::GetCurrentError();
        // The second ModelHash runs only on failure, when the streamed message is built, and
        // prints the new value in the form used in the table above.
        EXPECT_EQ(ModelHash(m.tree), model.hash) << model.name << std::hex << " hashes 0x" << ModelHash(m.tree);
        for (const CIndexedGeometry* geometry : {m.tree.GetBranchGeometry(), m.tree.GetFrondGeometry()}) {
            // These checks don't depend on the stored hashes, so they still protect the streams
            // when the hashes are replaced after an intended change.
            for (const auto& list : geometry->m_aIndexLists)
                for (int32_t index : list)
                    ASSERT_TRUE(index >= 0 && index < geometry->VertexCount()) << model.name;
            // A coarser level may equal the one before it but never have more triangles.
            for (size_t lod = 1; lod < geometry->m_aTriangleCounts.size(); ++lod)
                EXPECT_LE(geometry->m_aTriangleCounts[lod], geometry->m_aTriangleCounts[lod - 1]) << model.name;
        }
        SGeometry g;
        m.tree.GetGeometry(g, 4);
        for (int32_t level = 1; level < g.m_nNumLeafLods; ++level) {
            EXPECT_LE(g.m_pLeaves[level].m_nLeafCount, g.m_pLeaves[level - 1].m_nLeafCount) << model.name;
            EXPECT_LE(m.tree.GetLeafGeometry()->TriangleCount(level), m.tree.GetLeafGeometry()->TriangleCount(level - 1))
                << model.name;
        }
        // Every leaf with its card lies inside the bounds.
        float box[6];
        m.tree.GetBoundingBox(box);
        // Models without leaves have no level 0 to read. For the others each leaf's position is
        // compared, not its card's corners; the box holds the three minimums first, then the three
        // maximums.
        if (g.m_nNumLeafLods > 0)
            for (int32_t k = 0; k < g.m_pLeaves[0].m_nLeafCount; ++k)
                for (int c = 0; c < 3; ++c) {
                    EXPECT_GE(g.m_pLeaves[0].m_pCoords[3 * k + c], box[c]);
                    EXPECT_LE(g.m_pLeaves[0].m_pCoords[3 * k + c], box[3 + c]);
                }
    }
}

} // namespace
