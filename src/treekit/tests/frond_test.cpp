// The frond sections: frond information with its maps and the supplemental frond values.
#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_frond.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads one section body (after its begin token) into the engine; the error text, or "".
template <void (CFrondEngine::*Parse)(CTreeFileAccess&)>
std::string Read(const AtfBytes& body, CFrondEngine& engine)
{
    // The file covers just this body, so a body meant to parse must carry its own end token, 13001
    // for frond info or 25001 for the supplemental section.
    CTreeFileAccess file(body.d.data(), static_cast<int32_t>(body.d.size()));
    try {
        (engine.*Parse)(file);
    } catch (const ArbFileError& error) {
        // ArbFileError converts to std::string, so the message itself becomes the result.
        return error;
    }
    // A parser that returns before using up the body would otherwise look like a success, so
    // leftover bytes give a text that no test accepts as "".
    return file.MoreData() ? "bytes left" : "";
}
constexpr auto ReadInfo = Read<&CFrondEngine::ParseFrondInfo>;
constexpr auto ReadSupplemental = Read<&CFrondEngine::ParseSupplementalFrondInfo>;

// One map block: 14000 opens it, 14002 carries the name, 14003 the size scale, and 14001 closes
// it. The builder is returned so that a caller can chain the section's end token.
AtfBytes& Map(AtfBytes& b, const std::string& name, float scale)
{
    return b.i(14000).i(14002).s(name).i(14003).f(scale).i(14001);
}

TEST(CFrondEngine, DefaultsAndAnEmptySection)
{
    CFrondEngine engine;
    // The end token alone sets no value, so the checks below see what the constructor left.
    EXPECT_EQ(ReadInfo(AtfBytes().i(13001), engine), "");
    EXPECT_EQ(ReadSupplemental(AtfBytes().i(25001), engine), "");
    EXPECT_EQ(engine.m_nLevel, 1);
    EXPECT_EQ(engine.m_nType, 1);
    EXPECT_EQ(engine.m_nBlades, 2);
    EXPECT_EQ(engine.m_nProfileSegments, 4);
    EXPECT_FALSE(engine.m_bEnabled);
    EXPECT_EQ(engine.m_nLodLevels, 4);
    EXPECT_EQ(engine.m_fLodStart, 1.0f);
    EXPECT_EQ(engine.m_fLodEnd, 0.0f);
    EXPECT_EQ(engine.m_fLargeGuideFraction, 0.05f);
    EXPECT_EQ(engine.m_nMinLodSegments, 2);
    EXPECT_EQ(engine.m_nMinLodProfileSegments, 1);
    EXPECT_EQ(engine.m_nOverrideSegments, 1);
    EXPECT_FALSE(engine.m_bUseOverrideSegments);
    EXPECT_TRUE(engine.m_aMaps.empty());
    // The default profile: three points, rising to 1 in the middle and back.
    EXPECT_EQ(engine.m_cProfile.m_nNumPoints, 3);
    EXPECT_NEAR(engine.m_cProfile.Evaluate(0.5f), 1.0f, 0.01f);
    EXPECT_NEAR(engine.m_cProfile.Evaluate(0.0f), 0.0f, 0.01f);
}

TEST(CFrondEngine, FrondMapLists)
{
    CFrondEngine engine;
    AtfBytes two;
    // Token 13008 carries the number of map blocks that follow it.
    two.i(13008).i(2);
    Map(two, "maps\\fronds/palm.dds", 0.75f);
    Map(two, "fern.dds", 0.25f);
    two.i(13001);
    ASSERT_EQ(ReadInfo(two, engine), "");
    ASSERT_EQ(engine.m_aMaps.size(), 2u);
    // The path is cut after its last separator, and both kinds count: "maps\fronds/palm.dds"
    // becomes "palm.dds".
    EXPECT_EQ(engine.m_aMaps[0].m_strName, "palm.dds");
    EXPECT_EQ(engine.m_aMaps[0].m_fSizeScale, 0.75f);
    EXPECT_EQ(engine.m_aMaps[0].m_fSizeFactor, 1.0f); // not in the block: its default
    EXPECT_EQ(engine.m_aMaps[1].m_strName, "fern.dds");

    // A second list replaces the first; a count of 0 empties it.
    AtfBytes again;
    again.i(13008).i(1);
    Map(again, "a\\b\\c.dds", 0.5f).i(13001);
    ASSERT_EQ(ReadInfo(again, engine), "");
    ASSERT_EQ(engine.m_aMaps.size(), 1u);
    EXPECT_EQ(engine.m_aMaps[0].m_strName, "c.dds");
    ASSERT_EQ(ReadInfo(AtfBytes().i(13008).i(0).i(13001), engine), "");
    EXPECT_TRUE(engine.m_aMaps.empty());
}

TEST(CFrondEngine, MalformedSections)
{
    // A non-empty error is the start of the expected message; an empty one means that some error
    // must come, whatever its text.
    const struct {
        bool supplemental;
        AtfBytes body;
        const char* error;
    } rows[] = {
        {false, AtfBytes().i(13002).i(3).i(13099), "malformed frond info (token 13099)"},
        {false, AtfBytes().i(13008).i(1).i(14000).i(14009), "malformed frond texture information (token 14009)"},
        {true, AtfBytes().i(25003).i(1).i(25008), "malformed supplemental frond info (token 25008)"},
        // A count far past the bytes runs out of data, not memory.
        {false, AtfBytes().i(13008).i(0x7FFFFFFF).i(14000).i(14001), ""},
    };
    for (const auto& row : rows) {
        // Each row gets a new engine, because a failed read leaves its earlier values behind.
        CFrondEngine engine;
        const std::string error = row.supplemental ? ReadSupplemental(row.body, engine) : ReadInfo(row.body, engine);
        // rfind from position 0 returns 0 just when the message begins with the expected text, so
        // anything after that prefix is free to change.
        if (*row.error)
            EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
        else
            EXPECT_NE(error, "") << "read past the end";
    }
    // Values read before the fault stay.
    CFrondEngine engine;
    // The error text is dropped here: 13002 has already stored level 3 when 13099 stops the
    // parser.
    ReadInfo(AtfBytes().i(13002).i(3).i(13099), engine);
    EXPECT_EQ(engine.m_nLevel, 3);
}

TEST(CFrondEngine, KitchenSinkLoadsAndSavesThem)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("kitchen_sink.atf"))) << CArboraRT::GetCurrentError();
    const CFrondEngine& f = *tree.GetFrondEngine();
    // Apart from the profile's point count, the values here that the defaults test also checks
    // differ from those defaults, so a token the parser skipped would show.
    EXPECT_EQ(f.m_nLevel, 2);
    EXPECT_EQ(f.m_nType, 0);
    EXPECT_EQ(f.m_nBlades, 3);
    EXPECT_EQ(f.m_nProfileSegments, 5);
    EXPECT_TRUE(f.m_bEnabled);
    EXPECT_EQ(f.m_nLodLevels, 3);
    // These fractions are exact in binary, as 0.875 is 7/8, so they can be compared with == after
    // the round trip through the file.
    EXPECT_EQ(f.m_fLodStart, 0.875f);
    EXPECT_EQ(f.m_fLodEnd, 0.125f);
    EXPECT_EQ(f.m_fLodRandomBlend, 0.25f);
    EXPECT_EQ(f.m_fLargeGuideFraction, 0.0625f);
    EXPECT_EQ(f.m_nMinLodSegments, 3);
    EXPECT_EQ(f.m_nMinLodProfileSegments, 2);
    ASSERT_EQ(f.m_aMaps.size(), 2u);
    EXPECT_EQ(f.m_aMaps[0].m_strName, "palm_a.dds");
    EXPECT_EQ(f.m_aMaps[0].m_fSizeFactor, 1.25f);
    EXPECT_EQ(f.m_aMaps[0].m_fMinAngle, -10.0f);
    EXPECT_EQ(f.m_aMaps[0].m_fMaxAngle, 20.0f);
    EXPECT_EQ(f.m_nConditionLevel, 1);
    EXPECT_EQ(f.m_fConditionThreshold, -0.5f);
    EXPECT_EQ(f.m_nAboveCondition, 0);
    EXPECT_EQ(f.m_nBelowCondition, 2);
    EXPECT_EQ(f.m_nOverrideSegments, 4);
    EXPECT_TRUE(f.m_bUseOverrideSegments);
    EXPECT_EQ(f.m_cProfile.m_nNumPoints, 3);
    // The save is the writer's saved form, frond sections in their places.
    EXPECT_EQ(atfSave(tree), atfFixture("full.atf"));
}

} // namespace
