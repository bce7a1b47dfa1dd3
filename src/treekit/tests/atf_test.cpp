// The ATF readers and writers against the independent writer's files and hand-framed streams.
#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arbora.h"

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// LoadTree reports this one text for every reader error. The precise message is lost on the way
// out, which is why ReaderMessage parses without LoadTree.
const char kUnknown[] = "CArboraRT::LoadTree(Memory block) - threw an unknown system exception";

using Bytes = AtfBytes;

// Runs Parse on a bare engine and returns the text of the error it throws, or an empty string when
// it accepts the bytes. Parse covers the main block only, so errors in the supplemental part need
// LoadTree.
std::string ReaderMessage(std::vector<unsigned char> bytes)
{
    CTreeFileAccess file(bytes.data(), static_cast<int32_t>(bytes.size()));
    CTreeEngine engine(nullptr);
    try {
        engine.Parse(file);
    } catch (const ArbFileError& error) {
        return error;
    }
    return "";
}

TEST(AtfReader, MessagesOfTheMainBlockAndItsSections)
{
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"bad_begin.atf", "missing begin_file token []"},
        {"format_13.atf", "not a valid Arbora ATF file []"},
        {"empty_main.atf", "malformed Arbora ATF file []"},
        {"general_empty.atf", "malformed general tree information []"},
        {"no_1016.atf", "malformed branch data []"},
        {"bad_branch_token.atf", "malformed general branch information []"},
        {"bad_leaf_token.atf", "malformed general leaf information []"},
        {"bad_map_token.atf", "malformed single leaf information []"},
        {"bad_wind_token.atf", "malformed general wind information []"},
        {"negative_levels.atf", "malformed Arbora ATF file []"},
        {"huge_levels.atf", "malformed Arbora ATF file []"},
        {"huge_maps.atf", "malformed Arbora ATF file []"},
        {"negative_string.atf", "malformed Arbora ATF file []"},
        {"long_string.atf", "malformed Arbora ATF file []"},
        {"leaf_lod.atf", "malformed Arbora ATF file []"},
    };
    // Each file is read twice: directly for the exact message, then through LoadTree, which must
    // refuse it with the general text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<unsigned char> bytes = atfFixture(c.file);
        // A fixture that could not be read would otherwise pass for a malformed one.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(ReaderMessage(bytes), c.message);
        CArboraRT tree;
        CArboraRT::ResetError();
        EXPECT_FALSE(atfLoad(tree, bytes));
        EXPECT_STREQ(CArboraRT::GetCurrentError(), kUnknown);
    }
}

// These files go only through LoadTree, as the supplemental part lies behind the point where Parse
// stops. Its errors end in the same general text.
TEST(AtfReader, SupplementalSectionErrorsFailTheLoad)
{
    for (const char* name : {"bad_root_token.atf", "bad_supplemental_token.atf"}) {
        SCOPED_TRACE(name);
        CArboraRT tree;
        EXPECT_FALSE(atfLoad(tree, atfFixture(name)));
        EXPECT_STREQ(CArboraRT::GetCurrentError(), kUnknown);
    }
}

TEST(AtfReader, FullFileSavesBackByteForByte)
{
    std::vector<unsigned char> bytes = atfFixture("full.atf");
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, bytes)) << CArboraRT::GetCurrentError();
    EXPECT_EQ(atfSave(tree), bytes);
    // The pointer is used again after the second load, so the test also relies on LoadTree
    // refilling the same engine rather than replacing it.
    const CTreeEngine* engine = tree.GetTreeEngine();
    EXPECT_EQ(engine->m_nSeed, 77);
    EXPECT_EQ(engine->m_aBranchLevels.size(), 3u);
    EXPECT_EQ(engine->m_nFlareSeed, 9001);

    // A second load replaces the levels and maps instead of adding to them.
    ASSERT_TRUE(atfLoad(tree, bytes));
    EXPECT_EQ(engine->m_aBranchLevels.size(), 3u);
    EXPECT_EQ(engine->m_cLeafInfo.m_aMaps.size(), 2u);
    EXPECT_EQ(atfSave(tree), bytes);
}

TEST(AtfReader, ValueEncodings)
{
    // A string of length 0 moves 4 bytes; a bool byte 2 is true; a wide int's last four bytes
    // are never read.
    std::vector<unsigned char> bytes = Bytes().i(0).b(2).i(7).i(-1).i(1234).d;
    // The stream has 17 bytes: 4 for the empty string's length, 1 for the bool, 8 for the wide int
    // and 4 for the last int. The positions below follow from that: 4, then 13 after the wide int.
    CTreeFileAccess file(bytes.data(), static_cast<int32_t>(bytes.size()));
    ArbString text("old");
    file.ReadString(text);
    // The old text must be replaced, not kept, when the stored length is 0.
    EXPECT_EQ(text, "");
    EXPECT_EQ(file.Position(), 4);
    EXPECT_TRUE(file.ReadBool());
    // The upper half holds -1, so a real 64-bit read would not give 7.
    EXPECT_EQ(file.ReadWideInt(), 7);
    // Peeking leaves the position at 13, so the ReadInt that follows returns the same 1234.
    EXPECT_EQ(file.PeekInt(), 1234);
    EXPECT_EQ(file.Position(), 13);
    EXPECT_EQ(file.ReadInt(), 1234);
    EXPECT_FALSE(file.MoreData());
    EXPECT_THROW(file.ReadInt(), ArbFileError);

    CTreeFileAccess out;
    out.WriteBool(true);
    // Only the low four bytes carry the value: -2 becomes FE FF FF FF followed by four zero bytes,
    // with no sign extension into the upper half.
    out.WriteWideInt(-2);
    out.WriteString("ab", 2);
    int32_t length = 0;
    // The buffer passes to the caller, who releases it with arbFreeArray. It has 1 + 8 + 4 + 2 =
    // 15 bytes.
    unsigned char* written = out.DetachBuffer(length);
    EXPECT_EQ(std::vector<unsigned char>(written, written + length),
              (std::vector<unsigned char>{1, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}));
    EXPECT_EQ(arbCountOf(written), length);
    arbFreeArray(written);
}

TEST(AtfReader, MainBlockEdges)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool loads;
    };
    // The smallest stream here that loads: the head, one section opened by 1002 and closed by 1003
    // with a single value in it, and the end token 1001.
    const std::vector<unsigned char> minimal = Bytes().head().i(1002).i(2006).f(20.0f).i(1003).i(1001).d;
    Case cases[] = {
        {"ends after 1001", minimal, true},
        {"99000 ends the supplemental part",
         Bytes().head().i(1002).i(2006).f(20.0f).i(1003).i(1001).i(99000).i(16013).i(5).d, true},
        {"1002 then 1003", Bytes().head().i(1002).i(1003).i(1001).d, false},
        {"1014 with -3", Bytes().head().i(1002).i(1014).i(-3).i(1015).i(1003).i(1001).d, false},
        {"2002 and 2004 with any bytes",
         Bytes().head().i(1002).i(2002).b(0xEE).i(2004).i(-559038737).i(1003).i(1001).d, true},
        {"1009 with 0 maps",
         Bytes().head().i(1004).i(1009).i(1006).i(0).i(1010).i(1005).i(1001).d, true},
        {"truncated after a token", Bytes().head().i(1002).i(2006).d, false},
        {"supplemental token cut short", Bytes().head().i(1002).i(2006).f(2.0f).i(1003).i(1001).i(16013).b(1).d, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArboraRT tree;
        EXPECT_EQ(atfLoad(tree, c.bytes), c.loads) << CArboraRT::GetCurrentError();
    }

    CArboraRT tree;
    // Cases are picked by position from here on, so a row inserted above has to move the indices 1
    // and 5 as well.
    ASSERT_TRUE(atfLoad(tree, cases[1].bytes));
    // The 16013 with value 5 stands behind 99000 and must not be read, so the seed keeps 444.
    EXPECT_EQ(tree.GetTreeEngine()->m_nFlareSeed, 444);
    EXPECT_EQ(tree.GetTreeEngine()->m_fSize, 20.0f);
    // Loaded into the same tree on purpose: a map count of 0 is valid and gives an empty list.
    ASSERT_TRUE(atfLoad(tree, cases[5].bytes));
    EXPECT_TRUE(tree.GetTreeEngine()->m_cLeafInfo.m_aMaps.empty());
}

// A stored seed of 0 asks for a drawn one in 2..999999, while a stored 1 is not taken literally
// and leaves m_nSeed at 1200.
TEST(AtfReader, SeedRuleOfToken2005)
{
    // The value is drawn, so several rounds check the range rather than one lucky number.
    for (int round = 0; round < 3; ++round) {
        CArboraRT tree;
        ASSERT_TRUE(atfLoad(tree, Bytes().head().i(1002).i(2005).i(0).i(1003).i(1001).d));
        const int32_t seed = tree.GetTreeEngine()->m_nSeed;
        EXPECT_GE(seed, 2);
        EXPECT_LE(seed, 999999);
    }
    CArboraRT kept;
    ASSERT_TRUE(atfLoad(kept, Bytes().head().i(1002).i(2005).i(1).i(1003).i(1001).d));
    EXPECT_EQ(kept.GetTreeEngine()->m_nSeed, 1200);
}

TEST(AtfWriter, DerivedAndDroppedValues)
{
    // 4005 with x = 0 saves 4007 = 1.0; the 5002 vector comes back as read even where it
    // disagrees with 5004; 23002 is read and not written again.
    std::vector<unsigned char> full = atfFixture("full.atf");
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, full));
    std::vector<unsigned char> saved = atfSave(tree);
    // Saved files are checked by searching for byte runs. The 1008 after the value ties the match
    // to the place where 4007 is the last entry before that token.
    const std::vector<unsigned char> ratio = Bytes().i(4007).f(1.0f).i(1008).d;
    const std::vector<unsigned char> ratioHalf = Bytes().i(4007).f(2.0f).i(1008).d;
    EXPECT_NE(std::search(saved.begin(), saved.end(), ratio.begin(), ratio.end()), saved.end());
    EXPECT_NE(std::search(saved.begin(), saved.end(), ratioHalf.begin(), ratioHalf.end()), saved.end());
    // These three floats are the vector exactly as stored in the fixture; a writer that rebuilt it
    // from the 5002 section's other values would not produce this run.
    const std::vector<unsigned char> range = Bytes().i(5002).f(-10.0f).f(30.0f).f(3.0f).d;
    EXPECT_NE(std::search(saved.begin(), saved.end(), range.begin(), range.end()), saved.end());

    // Framed by hand with 23002 and 23003 side by side, since only the first of the two is dropped
    // on saving.
    std::vector<unsigned char> seam =
        Bytes().head().i(1002).i(2006).f(20.0f).i(1003).i(1001).i(40000).i(40007).i(23002).f(0.5f).i(23003).f(0.25f).i(40008).i(40001).d;
    CArboraRT withSeam;
    ASSERT_TRUE(atfLoad(withSeam, seam)) << CArboraRT::GetCurrentError();
    EXPECT_EQ(withSeam.GetTreeEngine()->m_pRootSupport->m_afLightSeamReduction[0], 0.5f);
    saved = atfSave(withSeam);
    const std::vector<unsigned char> token = Bytes().i(23002).d;
    // Here reaching the end is the success: the token's four bytes occur nowhere in the saved
    // file.
    EXPECT_EQ(std::search(saved.begin(), saved.end(), token.begin(), token.end()), saved.end());
    CArboraRT again;
    ASSERT_TRUE(atfLoad(again, saved));
    // With the token gone, the second load has nothing to set and the value is 1.0 again: the 0.5
    // does not survive a save and load.
    EXPECT_EQ(again.GetTreeEngine()->m_pRootSupport->m_afLightSeamReduction[0], 1.0f);
}

// Cuts the file at every length. Only a cut that falls on the boundary of a complete supplemental
// entry may load; every other one must fail with the general text.
TEST(AtfReader, EveryTruncationLoadsWhatIsWholeOrFails)
{
    std::vector<unsigned char> full = atfFixture("root_support.atf");
    // The supplemental part starts right after the main block's end token.
    CTreeFileAccess probe(full.data(), static_cast<int32_t>(full.size()));
    CTreeEngine engine(nullptr);
    engine.Parse(probe);
    // Parse stops behind the main block's end token, so the position is where the supplemental
    // part begins.
    const size_t mainEnd = static_cast<size_t>(probe.Position());
    // The offsets describe the layout of this one fixture: boundaries 8 bytes apart up to 32, then
    // one at 37. A change to root_support.atf has to be matched here.
    const std::vector<size_t> sectionEnds = {mainEnd, mainEnd + 8, mainEnd + 16, mainEnd + 24, mainEnd + 32,
                                             mainEnd + 37, full.size()};
    for (size_t n = 0; n <= full.size(); ++n) {
        // A copy of exactly n bytes, so a read past them is caught.
        std::vector<unsigned char> cut(full.begin(), full.begin() + static_cast<long>(n));
        CArboraRT tree;
        CArboraRT::ResetError();
        // An empty vector's data() may or may not be null, so length 0 passes null explicitly.
        // That cut must fail as well.
        const bool loaded = tree.LoadTree(cut.empty() ? nullptr : cut.data(), static_cast<int32_t>(n));
        const bool whole = std::find(sectionEnds.begin(), sectionEnds.end(), n) != sectionEnds.end();
        ASSERT_EQ(loaded, whole) << n;
        if (!loaded) {
            ASSERT_STREQ(CArboraRT::GetCurrentError(), kUnknown) << n;
        }
    }
}

} // namespace
