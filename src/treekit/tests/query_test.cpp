// The geometry view of a computed tree, its bounds and frond map indexes, and the billboards
// chosen and faded by the camera.
#include "treekit/arb_engine.h"
#include "treekit/arb_sections.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Computed {
    explicit Computed(const char* name, const float* transform = nullptr)
    {
        ok = atfLoad(tree, atfFixture(name)) && tree.Compute(transform);
    }
    CArboraRT tree;
    bool ok = false;
};

// A frond block the query must leave alone, or overwrite entirely.
void Mark(SGeometry::SIndexed& block)
{
    static const float dummy[3] = {};
    block.m_nNumLods = 99;
    block.m_nExtra = 12345;
    block.m_pTangents = dummy;
    block.m_nNumVertices = 77;
}

TEST(GetGeometry, KindBitsFillOnlyTheirParts)
{
    Computed c("broadleaf.atf");
    ASSERT_TRUE(c.ok);
    {
        SGeometry g;
        Mark(g.m_sBranches);
        Mark(g.m_sFronds);
        c.tree.GetGeometry(g, 0);
        EXPECT_EQ(g.m_sBranches.m_nNumLods, 99u);
        EXPECT_EQ(g.m_sFronds.m_nExtra, 12345u);
        EXPECT_EQ(g.m_sBillboard.m_nNumImages, -1);
        EXPECT_EQ(g.m_sBillboard.m_fWidth, 0.0f);
    }
    {
        SGeometry g;
        Mark(g.m_sFronds);
        c.tree.GetGeometry(g, 1 | 4);
        EXPECT_EQ(g.m_sFronds.m_nNumLods, 99u);
        EXPECT_EQ(g.m_sFronds.m_nNumVertices, 77u);
        const SGeometry::SIndexed& b = g.m_sBranches;
        const CIndexedGeometry& branches = *c.tree.GetBranchGeometry();
        EXPECT_EQ(b.m_nNumVertices, static_cast<uint32_t>(branches.VertexCount()));
        EXPECT_EQ(b.m_pCoords, branches.m_aPositions.data());
        EXPECT_EQ(b.m_nNumLods, static_cast<uint32_t>(branches.LevelCount()));
        EXPECT_EQ(b.m_nExtra, c.tree.GetGeometryBranchValue());
        EXPECT_EQ(g.m_nNumLeafLods, c.tree.GetLeafGeometry()->LevelCount());
        // Every strip of every level names vertices that exist.
        ASSERT_GT(b.m_nNumLods, 1u);
        int32_t previous = -1;
        for (uint32_t level = 0; level < b.m_nNumLods; ++level) {
            int32_t triangles = 0;
            for (int32_t s = 0; s < b.m_pNumStrips[level]; ++s) {
                const int32_t length = b.m_pStripLengths[level][s];
                const int32_t* indices = b.m_pStrips[level][s];
                ASSERT_NE(indices, nullptr);
                for (int32_t i = 0; i < length; ++i) {
                    ASSERT_GE(indices[i], 0);
                    ASSERT_LT(static_cast<uint32_t>(indices[i]), b.m_nNumVertices);
                }
                triangles += length > 2 ? length - 2 : 0;
            }
            if (previous >= 0) {
                EXPECT_LE(triangles, previous) << level;
            }
            previous = triangles;
        }
    }
}

TEST(GetGeometry, DeletedBranchesEmptyArraysAndBillboardFacts)
{
    Computed c("broadleaf.atf");
    ASSERT_TRUE(c.ok);
    c.tree.DeleteBranchGeometry();
    SGeometry g;
    Mark(g.m_sBranches);
    Mark(g.m_sFronds);
    g.m_nNumLeafLods = -5;
    CArboraRT::ResetError();
    c.tree.GetGeometry(g, 1 | 2 | 4 | 8);
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "no branch geometry exists, possible prior call to DeleteBranchGeometry");
    EXPECT_EQ(g.m_sBranches.m_nNumLods, 99u);
    // The fronds are filled all the same: a tree without fronds has no arrays, not empty ones.
    EXPECT_EQ(g.m_sFronds.m_nNumVertices, 0u);
    EXPECT_EQ(g.m_sFronds.m_pTangents, nullptr);
    EXPECT_EQ(g.m_sFronds.m_pCoords, nullptr);
    EXPECT_EQ(g.m_sFronds.m_nExtra, c.tree.GetGeometryFrondValue());
    EXPECT_EQ(g.m_nNumLeafLods, c.tree.GetLeafGeometry()->LevelCount());
    // No embedded coordinates: images and table as they were, the rest set.
    EXPECT_EQ(g.m_sBillboard.m_nNumImages, -1);
    EXPECT_EQ(g.m_sBillboard.m_pTexCoordTable, nullptr);
    EXPECT_EQ(g.m_sBillboard.m_fWidth, c.tree.GetBounds()[6]);
    EXPECT_EQ(g.m_sBillboard.m_fHeight, c.tree.GetBounds()[5]);
    EXPECT_EQ(g.m_sBillboard.m_fAlpha1, 255.0f);
    EXPECT_EQ(g.m_sBillboard.m_fAlpha2, 255.0f);
    EXPECT_GT(g.m_sBillboard.m_fWidth, 0.0f);
}

TEST(GetGeometry, BoundsAndFrondMapIndexes)
{
    Computed c("broadleaf.atf");
    ASSERT_TRUE(c.ok);
    float box[6] = {};
    c.tree.GetBoundingBox(box);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box[i], c.tree.GetBounds()[i]);
    CArboraRT::ResetError();
    c.tree.GetBoundingBox(nullptr);
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "GetBoundingBox() expects a non-NULL parameter");

    EXPECT_EQ(c.tree.GetFrondGeometryMapIndexes(-1), nullptr);
    const int32_t levels = static_cast<int32_t>(c.tree.GetFrondGeometry()->m_aStripCounts.size());
    CArboraRT::ResetError();
    EXPECT_EQ(c.tree.GetFrondGeometryMapIndexes(levels), nullptr);
    EXPECT_NE(std::string(CArboraRT::GetCurrentError()).find("GetFrondGeometryMapIndexes() level"), std::string::npos);
}

TEST(GetGeometry, FrondStripsOfNoLengthMapToZero)
{
    // Strips of one level, all empty, in the tree's own frond geometry.
    Computed c("broadleaf.atf");
    ASSERT_TRUE(c.ok);
    CIndexedGeometry& own = *const_cast<CIndexedGeometry*>(c.tree.GetFrondGeometry());
    own.SetNumLodLevels(1);
    own.AddStrip(0, nullptr, 0);
    own.AddStrip(0, nullptr, 0);
    own.Finalize();
    uint8_t* maps = c.tree.GetFrondGeometryMapIndexes(0);
    ASSERT_NE(maps, nullptr);
    const int32_t strips = own.m_aStripCounts[0];
    ASSERT_GE(strips, 1);
    for (int32_t k = 0; k < strips; ++k)
        EXPECT_EQ(maps[k], 0) << k;
    arbFree(maps);
}

TEST(TextureNames, SettersReplaceAndRefuse)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("broadleaf.atf")));
    const size_t leaves = tree.GetTreeEngine()->m_cLeafInfo.m_aMaps.size();
    ASSERT_GE(leaves, 1u);
    EXPECT_TRUE(tree.SetBranchTextureFilename("bark_new.dds"));
    EXPECT_EQ(tree.GetTreeEngine()->m_strBranchTexture, "bark_new.dds");
    EXPECT_TRUE(tree.SetLeafTextureFilename(static_cast<uint32_t>(leaves - 1), "leaf_new.dds"));
    EXPECT_EQ(tree.GetTreeEngine()->m_cLeafInfo.m_aMaps[leaves - 1].m_strTexture, "leaf_new.dds");

    const struct {
        uint32_t index;
        const char* name;
        const char* error;
    } refused[] = {
        {static_cast<uint32_t>(leaves), "x.dds", "SetLeafTextureFilename() index"},
        {0xFFFFFFFFu, "x.dds", "SetLeafTextureFilename() index"},
        {0, nullptr, "SetLeafTextureFilename() expects a non-NULL name"},
    };
    for (const auto& row : refused) {
        CArboraRT::ResetError();
        EXPECT_FALSE(tree.SetLeafTextureFilename(row.index, row.name));
        EXPECT_EQ(std::string(CArboraRT::GetCurrentError()).rfind(row.error, 0), 0u) << CArboraRT::GetCurrentError();
    }
    EXPECT_NE(tree.GetTreeEngine()->m_cLeafInfo.m_aMaps[0].m_strTexture, "x.dds");
    EXPECT_FALSE(tree.SetBranchTextureFilename(nullptr));

    tree.DeleteTransientData();
    EXPECT_FALSE(tree.SetBranchTextureFilename("late.dds"));
    EXPECT_STREQ(CArboraRT::GetCurrentError(),
                 "SetBranchTextureFilename() has no effect after DeleteTransientData() has been called");
    EXPECT_EQ(tree.GetTreeEngine()->m_strBranchTexture, "bark_new.dds");
    EXPECT_FALSE(tree.SetLeafTextureFilename(0, "late.dds"));
    EXPECT_STREQ(CArboraRT::GetCurrentError(),
                 "SetLeafTextureFilename() has no effect after DeleteTransientData() has been called");
}

// The kit camera and drop switch back as the other tests found them.
struct CameraScope {
    CameraScope() : drop(CArboraRT::GetDropToBillboard())
    {
        CArboraRT::GetCamera(position, direction);
    }
    ~CameraScope()
    {
        CArboraRT::SetCamera(position, direction);
        CArboraRT::SetDropToBillboard(drop);
    }
    float position[3], direction[3];
    bool drop;
};

TEST(GetBillboardGeometry, ImagesByAzimuthFadedByLod)
{
    CameraScope scope;
    // Stretched along x so that no two sides of the box are alike.
    const float stretch[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    Computed c("billboards.atf", stretch);
    ASSERT_TRUE(c.ok);
    ASSERT_NE(c.tree.GetBounds()[3], c.tree.GetBounds()[4]);
    const SEmbeddedTexCoords* t = c.tree.GetEmbeddedTexCoords();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->m_nNumBillboards, 3);
    ASSERT_TRUE(c.tree.HasHorizontalBillboard());
    const float* table = t->m_pBillboardTexCoords;

    // Without drop-to-billboard nothing is written.
    CArboraRT::SetDropToBillboard(false);
    SGeometry g;
    c.tree.GetBillboardGeometry(g);
    EXPECT_EQ(g.m_sBillboard.m_pCoords, nullptr);

    CArboraRT::SetDropToBillboard(true);
    const float origin[3] = {0, 0, 0};
    const float west[3] = {-1.0f, -0.0f, 0.0f}; // azimuth -180
    CArboraRT::SetCamera(origin, west);
    float azimuth, pitch;
    CArboraRT::GetCameraAngles(azimuth, pitch);
    ASSERT_EQ(azimuth, -180.0f);

    // At or above the band every billboard is hidden.
    c.tree.SetLodLevel(1.0f);
    c.tree.GetBillboardGeometry(g);
    EXPECT_EQ(g.m_sBillboard.m_fAlpha1, 255.0f);
    EXPECT_EQ(g.m_sBillboard.m_fAlpha2, 255.0f);
    EXPECT_EQ(g.m_sHorizontalBillboard.m_fAlpha, 255.0f);
    ASSERT_NE(g.m_sBillboard.m_pCoords, nullptr);
    EXPECT_EQ(g.m_sBillboard.m_pNormals, &arbKit().m_afCameraFacing[1][0][0]);

    // Fully faded in: two images, e = 0 lies on set 0, the next is set 1. With exponent 0.7, no
    // hold and alpha offset 0.125 the weights are 0.875 and 0 (held at 0).
    c.tree.SetLodLevel(0.0f);
    c.tree.GetBillboardGeometry(g);
    EXPECT_EQ(g.m_sBillboard.m_pTexCoords1, table + 8);
    EXPECT_EQ(g.m_sBillboard.m_pTexCoords2, table);
    EXPECT_NEAR(g.m_sBillboard.m_fAlpha1, 239.742f, 0.01f);
    EXPECT_FLOAT_EQ(g.m_sBillboard.m_fAlpha2, 84.0f);
    EXPECT_EQ(g.m_sBillboard.m_fAlphaOffset, 0.125f);
    // The quad faces the camera at the tree's width and height: its first corner (0, 0.5, 1)
    // turned half way round.
    const float width = c.tree.GetBounds()[6];
    EXPECT_NEAR(g.m_sBillboard.m_pCoords[1], -0.5f * width, 1e-4f * width + 1e-6f);
    EXPECT_EQ(g.m_sBillboard.m_pCoords[2], c.tree.GetBounds()[5]);

    // The horizontal image is the last set, at half height over the box.
    const SGeometry::SHorizontalBillboard& above = g.m_sHorizontalBillboard;
    ASSERT_NE(above.m_pCoords, nullptr);
    const float* b = c.tree.GetBounds();
    const float want[12] = {b[3], b[4], (b[2] + b[5]) / 2, b[0], b[4], (b[2] + b[5]) / 2,
                            b[0], b[1], (b[2] + b[5]) / 2, b[3], b[1], (b[2] + b[5]) / 2};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(above.m_pCoords[i], want[i]) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(above.m_afTexCoords[i], table[16 + i]) << i;
    // A level camera: horizontal fade 0, hidden.
    EXPECT_EQ(CArboraRT::GetHorizontalBillboardFade(), 0.0f);
    EXPECT_FLOAT_EQ(above.m_fAlpha, 255.0f);
    // Straight down: fade 1, shown fully.
    const float down[3] = {0.0f, 0.0f, -1.0f};
    CArboraRT::SetCamera(origin, down);
    c.tree.GetBillboardGeometry(g);
    EXPECT_FLOAT_EQ(g.m_sHorizontalBillboard.m_fAlpha, c.tree.GetAlphaTestValue());
}

TEST(GetBillboardGeometry, FileFadeValuesWeighTheImages)
{
    CameraScope scope;
    // The file's fade hold 0.25, exponent 0.375 and alpha offset 0.125: weights 0.875 and 0.125
    // over 0.75, the first image past the alpha that hides it.
    Computed c("full.atf");
    ASSERT_TRUE(c.ok);
    CArboraRT::SetDropToBillboard(true);
    const float origin[3] = {0, 0, 0};
    const float west[3] = {-1.0f, -0.0f, 0.0f};
    CArboraRT::SetCamera(origin, west);
    c.tree.SetLodLevel(0.0f);
    SGeometry g;
    c.tree.GetBillboardGeometry(g);
    EXPECT_NEAR(g.m_sBillboard.m_fAlpha1, 265.176f, 0.01f);
    EXPECT_NEAR(g.m_sBillboard.m_fAlpha2, 171.335f, 0.01f);
}

TEST(GetBillboardGeometry, TooFewSetsShowNothingAndReadNothing)
{
    CameraScope scope;
    Computed c("full.atf");
    ASSERT_TRUE(c.ok);
    SEmbeddedTexCoords& t = *const_cast<SEmbeddedTexCoords*>(c.tree.GetEmbeddedTexCoords());
    CArboraRT::SetDropToBillboard(true);
    c.tree.SetLodLevel(0.0f);
    const float* table = t.m_pBillboardTexCoords;

    // One set and the horizontal billboard: that set is the horizontal one, no 360-degree image.
    t.m_nNumBillboards = 1;
    SGeometry g;
    c.tree.GetBillboardGeometry(g);
    EXPECT_EQ(g.m_sBillboard.m_pTexCoords1, nullptr);
    EXPECT_EQ(g.m_sBillboard.m_pTexCoords2, nullptr);
    EXPECT_EQ(g.m_sBillboard.m_fAlpha1, 255.0f);
    EXPECT_EQ(g.m_sBillboard.m_fAlpha2, 255.0f);
    EXPECT_EQ(g.m_sHorizontalBillboard.m_afTexCoords[0], table[0]);

    // No set at all: the horizontal billboard is hidden and reads nothing.
    t.m_nNumBillboards = 0;
    SGeometry none;
    c.tree.GetBillboardGeometry(none);
    EXPECT_EQ(none.m_sHorizontalBillboard.m_fAlpha, 255.0f);
    EXPECT_EQ(none.m_sHorizontalBillboard.m_pCoords, nullptr);
    EXPECT_EQ(none.m_sBillboard.m_pTexCoords1, nullptr);

    // Two sets: one image drawn at (255 - A) c + A.
    t.m_nNumBillboards = 2;
    c.tree.SetLodLevel(0.09375f); // half the band 2 x 0.125 x (1 - 0.25)
    SGeometry one;
    c.tree.GetBillboardGeometry(one);
    EXPECT_EQ(one.m_sBillboard.m_pTexCoords1, table);
    EXPECT_EQ(one.m_sBillboard.m_pTexCoords2, nullptr);
    const float a = c.tree.GetAlphaTestValue();
    EXPECT_NEAR(one.m_sBillboard.m_fAlpha1, (255.0f - a) * 0.5f + a, 0.01f);
    t.m_nNumBillboards = 3;
}

} // namespace
