// The tree engine's levels of detail: the engine LOD block, the leaf LOD block from the writer's
// files, and leaf levels reduced one from another.
#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_random.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads a writer's lone engine LOD block into a fresh engine; the error text, or "".
std::string ReadEngineLod(const char* name, CTreeEngine& engine)
{
    const std::vector<unsigned char> bytes = atfFixture(name);
    CTreeFileAccess file(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (file.ReadInt() != 9005)
        return "no 9005";
    try {
        engine.ParseEngineLod(file);
    } catch (const ArbFileError& error) {
        return error;
    }
    return file.MoreData() ? "bytes left" : "";
}

TEST(CTreeEngine, EngineLodBlocks)
{
    {
        CTreeEngine engine(nullptr);
        ASSERT_EQ(ReadEngineLod("engine_lod.blk", engine), "");
        EXPECT_EQ(engine.m_nBranchLodLevels, 4);
        EXPECT_EQ(engine.m_fBranchLodLowest, 0.25f);
        EXPECT_EQ(engine.m_fLeafDropThreshold, 0.5f);
        EXPECT_EQ(engine.m_cLeafInfo.m_nLodLevels, 3);
        EXPECT_EQ(engine.m_fBranchLodHighest, 0.75f);
        EXPECT_EQ(engine.m_fBranchWeightJitter, 0.125f);
        EXPECT_EQ(engine.m_fBranchKeepTolerance, 0.0625f);
        // Saved, it is the writer's block again.
        CTreeFileAccess writer;
        engine.SaveEngineLod(writer);
        int32_t length = 0;
        unsigned char* out = writer.DetachBuffer(length);
        EXPECT_EQ(std::vector<unsigned char>(out, out + length), atfFixture("engine_lod.blk"));
        arbFreeArray(out);
    }
    {
        CTreeEngine engine(nullptr);
        ASSERT_EQ(ReadEngineLod("engine_lod_repeat.blk", engine), "");
        EXPECT_EQ(engine.m_nBranchLodLevels, 2);
        EXPECT_EQ(engine.m_fBranchKeepTolerance, 0.25f);
        EXPECT_EQ(engine.m_fBranchLodLowest, 0.5f); // default kept
    }
    for (const char* name : {"engine_lod_empty.blk", "engine_lod_negative.blk", "engine_lod_unknown.blk"}) {
        CTreeEngine engine(nullptr);
        EXPECT_EQ(ReadEngineLod(name, engine), "malformed engine lod data []") << name;
    }
}

TEST(CTreeEngine, LeafLodBlockFromTheWriter)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("leaf_lods.atf"))) << CArboraRT::GetCurrentError();
    const CTreeEngine& engine = *tree.GetTreeEngine();
    EXPECT_TRUE(engine.m_bLeafLodRead);
    EXPECT_EQ(engine.m_cLeafInfo.m_nLodLevels, 3);
    ASSERT_EQ(engine.m_aLeafLods.size(), 3u);
    // The record of slot 5 (no third map) is dropped; level 2 stays empty.
    ASSERT_EQ(engine.m_aLeafLods[0].size(), 2u);
    EXPECT_EQ(engine.m_aLeafLods[0][1].m_nTextureSlot, 3);
    EXPECT_EQ(engine.m_aLeafLods[1].size(), 1u);
    EXPECT_TRUE(engine.m_aLeafLods[2].empty());

    // Compute keeps the file's levels: no reduction runs over them.
    ASSERT_TRUE(tree.Compute());
    EXPECT_EQ(engine.m_aLeafLods[0].size(), 2u);
    EXPECT_EQ(engine.m_aLeafLods[1].size(), 1u);

    // A 9011 after the block leaves its level count.
    CTreeEngine& writable = const_cast<CTreeEngine&>(engine);
    AtfBytes lod;
    lod.i(9011).i(7).i(9006);
    CTreeFileAccess file(lod.d.data(), static_cast<int32_t>(lod.d.size()));
    writable.ParseEngineLod(file);
    EXPECT_EQ(engine.m_cLeafInfo.m_nLodLevels, 3);

    // Saving drops the block.
    EXPECT_EQ(atfSave(tree), atfSave(tree));
    CArboraRT again;
    ASSERT_TRUE(atfLoad(again, atfSave(tree)));
    EXPECT_FALSE(again.GetTreeEngine()->m_bLeafLodRead);
    tree.DeleteTransientData();
    EXPECT_TRUE(engine.m_aLeafLods.empty());
}

TEST(CTreeEngine, LeafLodBlockErrors)
{
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"too_many_leaf_lods.atf", "too many leaf lod levels []"},
        {"negative_leaf_lods.atf", "malformed leaf lod data []"},
        {"bad_leaf_lod_token.atf", "malformed leaf lod data []"},
        {"bad_billboard_leaf.atf", "malformed billboard leaf []"},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bytes = atfFixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        CTreeFileAccess file(bytes.data(), static_cast<int32_t>(bytes.size()));
        CTreeEngine engine(nullptr);
        try {
            engine.Parse(file);
            ADD_FAILURE() << c.file;
        } catch (const ArbFileError& error) {
            EXPECT_EQ(std::string(error), c.message) << c.file;
        }
        CArboraRT tree;
        EXPECT_FALSE(atfLoad(tree, bytes)) << c.file;
    }
}

TEST(CTreeEngine, LeafLodLevelCountBound)
{
    // Up to 1024 announced levels are taken (fewer may follow); beyond that the count is not a
    // real file's.
    for (int32_t n : {0, 1024, 1025, -1}) {
        AtfBytes block;
        block.i(n).i(7002).i(7003).i(7001);
        CTreeFileAccess file(block.d.data(), static_cast<int32_t>(block.d.size()));
        CTreeEngine engine(nullptr);
        std::string message;
        try {
            engine.ParseLeafLodData(file);
        } catch (const ArbFileError& error) {
            message = error;
        }
        if (n == 1024) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(engine.m_aLeafLods.size(), 1024u);
        } else {
            EXPECT_EQ(message, n == 0 ? "too many leaf lod levels []" : "malformed leaf lod data []") << n;
        }
    }
}

TEST(CTreeEngine, LeafLevelsReducedOneFromAnother)
{
    CTreeEngine engine(nullptr);
    engine.m_cLeafInfo.m_fSpacingTolerance = 0.5f;
    engine.m_cLeafInfo.m_aMaps.resize(1);
    engine.m_cLeafInfo.m_aMaps[0].m_afSize[0] = 2.0f;
    engine.m_cLeafInfo.m_aMaps[0].m_afSize[1] = 1.0f;
    engine.m_cLeafInfo.m_nLodLevels = 3;
    engine.m_fLeafDropThreshold = 0.0f;
    // Max distance 10 x 0.5 x 2 = 10: the pairs (0, 1) and (2, 3) merge, then the two merged.
    const float at[4][3] = {{0, 0, 0}, {1, 0, 0}, {90, 0, 0}, {91, 0, 0}};
    for (const float* p : at)
        engine.m_aLeaves.emplace_back(p, 255, 0, 0.0f, 0.0f, 0, 0);
    engine.AllocateLeafLods();
    Random::SetInteger(11);
    engine.ComputeLeafLods(0.5f);
    ASSERT_EQ(engine.m_aLeafLods.size(), 3u);
    EXPECT_EQ(engine.m_aLeafLods[0].size(), 4u);
    ASSERT_EQ(engine.m_aLeafLods[1].size(), 2u);
    EXPECT_EQ(engine.m_aLeafLods[1][0].m_afPosition[0], 0.5f);
    // Level 2 is reduced from level 1 (90 apart: too far), not from level 0.
    EXPECT_TRUE(engine.m_aLeafLods[2].empty());

    // No leaf map: m = 10, distance 100. A partner still starts its own search, so level 1 holds
    // (0, 1), (1, 2) and (2, 3) merged; level 2 pairs those three again.
    engine.m_cLeafInfo.m_aMaps.clear();
    engine.ComputeLeafLods(0.5f);
    ASSERT_EQ(engine.m_aLeafLods[1].size(), 3u);
    ASSERT_EQ(engine.m_aLeafLods[2].size(), 2u);
    EXPECT_EQ(engine.m_aLeafLods[2][0].m_afPosition[0], (0.5f + 45.5f) * 0.5f);
    EXPECT_EQ(engine.m_aLeafLods[2][1].m_afPosition[0], (45.5f + 90.5f) * 0.5f);
}

} // namespace

namespace {

TEST(CTreeEngine, MissingSupplementalCurvesBecomeConstantOne)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("root_support.atf")));
    const CTreeEngine& engine = *tree.GetTreeEngine();
    auto curves = [](const SArbBranchInfo& info) {
        return std::vector<const arbBezierSpline*>{&info.m_cSideProfile,  &info.m_cNormalSmoothing,
                                                   &info.m_cRoughnessProfile, &info.m_cChildDensity,
                                                   &info.m_cSmoothingStart, &info.m_cTwist};
    };
    // The branch levels carry no supplemental curves: all six are constant 1.
    ASSERT_EQ(engine.m_aBranchLevels.size(), 3u);
    for (const SArbBranchInfo* info : engine.m_aBranchLevels)
        for (const arbBezierSpline* c : curves(*info)) {
            EXPECT_EQ(c->m_nNumPoints, 2);
            EXPECT_FLOAT_EQ(c->Evaluate(0.3f), 1.0f);
        }
    // The root support's curves came with the file and stay: 26013 is the writer's three-point ramp.
    EXPECT_EQ(engine.m_pRootSupport->m_cSideProfile.m_nNumPoints, 3);
    EXPECT_EQ(engine.m_pRootSupport->m_cSideProfile.m_fMin, 2.0f);
    // The general curves are not touched (6017 of a level past the first is empty in the file).
    EXPECT_EQ(engine.m_aBranchLevels[1]->m_cGravityDirection.m_nNumPoints, 0);

    // A load that fails gives no defaults.
    CArboraRT failed;
    EXPECT_FALSE(atfLoad(failed, atfFixture("bad_supplemental_token.atf")));
    EXPECT_EQ(failed.GetTreeEngine()->m_pRootSupport->m_cTwist.m_nNumPoints, 0);
}

} // namespace
