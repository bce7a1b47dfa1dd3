// The supplemental sections: each reader against hand-framed streams and the writer's files,
// the records they fill, the queries on them and the projected shadow.
#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_sections.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using Bytes = AtfBytes;
using Data = std::vector<unsigned char>;

// A main block with no branch levels and two leaf maps.
Data NoLevels()
{
    return atfFixture("main_only.atf");
}

// A main block with three branch levels, then some supplemental sections.
Data ThreeLevels()
{
    return atfFixture("root_support.atf");
}

// Takes head by value, so the left operand is copied and a block such as none can serve as the
// start of many streams. A chain like none + first + more appends from left to right.
Data operator+(Data head, const Bytes& tail)
{
    head.insert(head.end(), tail.d.begin(), tail.d.end());
    return head;
}

// What loading raises: the reader's message, a standard error's text, or "" when it loads.
std::string Raised(const Data& bytes, CArboraRT* into = nullptr)
{
    // With a tree passed in, a test can look at what the load left behind, or load several times
    // into one tree. Without one, a throwaway tree is used and just the text counts.
    CArboraRT local;
    CArboraRT& tree = into ? *into : local;
    try {
        // Loading goes around the boundary that atfLoad goes through, so the exceptions themselves
        // arrive here and their exact wording can be compared.
        arbLoadUnguarded(tree, bytes.data(), static_cast<int32_t>(bytes.size()));
    } catch (const ArbFileError& error) {
        return error;
    } catch (const std::exception& error) {
        // The prefix marks a standard exception, so a text from the standard library can't be
        // mistaken for one of the reader's own. MessagesOfMalformedSections relies on its length
        // of five characters when it strips it again.
        return std::string("std: ") + error.what();
    }
    return "";
}

bool Contains(const Data& bytes, const Bytes& pattern)
{
    // The match is on raw bytes at any offset and knows nothing of token boundaries. Callers
    // therefore search for several tokens or values in a row, which makes a chance hit unlikely.
    return std::search(bytes.begin(), bytes.end(), pattern.d.begin(), pattern.d.end()) != bytes.end();
}

CTreeEngine& Engine(CArboraRT& tree)
{
    // GetTreeEngine hands out a const engine. The cast lets FileValuesReachTheGrowth write
    // settings into a loaded tree directly, without going through a file.
    return const_cast<CTreeEngine&>(*tree.GetTreeEngine());
}

// Seven empty layers per group.
Bytes LayerGroups(int groups)
{
    // The reader wants one group per branch level and one more for the root support, so a tree
    // with three levels needs four groups and one without levels needs one. That is why
    // LayerGroups(3) is too short for ThreeLevels and LayerGroups(2) too long for NoLevels.
    Bytes s;
    s.i(50000);
    for (int g = 0; g < groups * 7; ++g)
        s.i(50002).i(50003);
    return s.i(50001);
}

// Three points of five numbers each stand in the braces, the count first. The count is what
// BranchLevelSectionsAndTheirFixUps finds in m_nNumPoints, and it tells this curve from the
// two-point constant that fills the curves a level doesn't name.
const char kTwistRamp[] = "BezierSpline 2 4 0.5 { 3 0 0 1 0 0.25 0.5 0.5 1 0 0.125 1 1 1 0 0.25 }";

// Every case is a loadable main block with one broken tail, so the failure must come from the
// tail. The wording is compared exactly: a foreign token and a stream that stops after a whole
// item give different texts in several sections, and some sections share a text, as 10000 and
// 20000 do for a foreign token.
TEST(SupplementalSections, MessagesOfMalformedSections)
{
    const Data none = NoLevels(), three = ThreeLevels();
    struct Case {
        const char* name;
        Data bytes;
        // Holds what Raised must return, prefix included. For mesh counts two outcomes are kept
        // apart: 2^30 vertices give the section's own malformed message, while -1 surfaces as a
        // standard exception that reads "vector too long".
        const char* message;
    } cases[] = {
        {"9000 foreign token", none + Bytes().i(9000).i(9099).i(9001), "malformed lod info []"},
        {"9000 ends after an item", none + Bytes().i(9000).i(9002).i(1), "premature end of file reached parsing new lod info []"},
        {"11000 foreign token", none + Bytes().i(11000).i(11003).i(11001), "malformed new wind info []"},
        {"11000 ends after an item", none + Bytes().i(11000).i(11002).i(4), "premature end of file reached parsing new wind info []"},
        {"10000 foreign token", none + Bytes().i(10000).i(10008).i(10001), "malformed texture coord info []"},
        {"10000 ends after an item", none + Bytes().i(10000).i(10006).b(1),
         "premature end of file reached parsing texture coordinate info []"},
        {"10002 more sets than bytes", none + Bytes().i(10000).i(10002).i(3).f(0).f(0).i(10001),
         "premature end of file reached parsing texture coordinate info []"},
        {"20000 foreign token", none + Bytes().i(10000).i(10001).i(20000).i(20006).i(20001),
         "malformed texture coord info []"},
        {"12000 foreign token", none + Bytes().i(12000).i(12005).i(12001), "malformed collision object info []"},
        {"12000 ends after an object", none + Bytes().i(12000).i(12002).f(0).f(0).f(0).f(1),
         "premature end of file reached parsing collision object info []"},
        {"empty 12000 then 73000", none + Bytes().i(12000).i(12001).i(73000).i(73001),
         "too many collision objects specified in supplemental info []"},
        {"73000 names one object more",
         none + Bytes().i(12000).i(12002).f(0).f(0).f(0).f(1).i(12001).i(73000).i(73002).i(73003).i(73002).i(73003).i(73001),
         "too many collision objects specified in supplemental info []"},
        {"73000 ends at once", none + Bytes().i(12000).i(12002).f(0).f(0).f(0).f(1).i(12001).i(73000).i(73001),
         "malformed supplemental collision object info []"},
        {"73000 cut short", none + Bytes().i(12000).i(12002).f(0).f(0).f(0).f(1).i(12001).i(73000).i(73002).i(73004),
         "malformed Arbora ATF file []"},
        {"19000 cut short", none + Bytes().i(19000).i(19002).i(40).s("short"), "malformed Arbora ATF file []"},
        {"75000 cut short", none + Bytes().i(75000).i(75002).i(1).i(75004), "malformed Arbora ATF file []"},
        {"30000 foreign token", none + Bytes().i(30000).i(30010).f(1).i(30001), "malformed standard shader support info []"},
        {"30000 ends after an item", none + Bytes().i(30000).i(30002).f(1),
         "premature end of file reached parsing standard shader support info []"},
        {"18000 ends at once", none + Bytes().i(18000).i(18001), "malformed projected shadow info []"},
        {"27000 foreign token", none + Bytes().i(27000).i(27007).i(27001), "malformed floor info []"},
        {"28000 foreign token", none + Bytes().i(28000).i(28005).i(28001), "malformed leaf normal smoothing info []"},
        {"29000 foreign token", none + Bytes().i(29000).i(29003).i(29001), "malformed cluster info []"},
        {"74000 foreign token", none + Bytes().i(74000).i(74003).i(74001), "malformed supplemental global info []"},
        {"24000, 24003", none + Bytes().i(24000).i(24003).i(1).i(24001), "malformed supplemental leaf placement info []"},
        {"24000 without its end", none + Bytes().i(24000).i(24002).f(1).i(24003).i(1).i(24002),
         "malformed supplemental leaf placement info []"},
        {"50000 for two levels of three", three + LayerGroups(3), "malformed tex coord controls []"},
        {"50000 foreign token in a layer", none + Bytes().i(50000).i(50002).i(50019).i(50003), "malformed tex coord controls []"},
        {"50000 without its end", none + LayerGroups(2), "malformed tex coord controls []"},
        {"15000 out of order", three + Bytes().i(15000).i(15003).f(0.5f).i(15002).b(1), "malformed texture controls []"},
        {"16003 before 16002", three + Bytes().i(16000).i(16003).i(2).i(16002).f(1), "malformed flare info []"},
        {"23000 out of order", three + Bytes().i(23000).i(23003).f(1).i(23002).f(1), "malformed light seam reduction info []"},
        {"26000, 26002 without levels", none + Bytes().i(26000).i(26002).i(26003).i(26001),
         "malformed supplemental branch info []"},
        {"26000 foreign token in a level", three + Bytes().i(26000).i(26002).i(16002).f(1).i(26003),
         "malformed supplemental branch info []"},
        {"26000 missing a level", three + Bytes().i(26000).i(26002).i(26003).i(26001), "malformed supplemental branch info []"},
        {"60003 then 60008", none + Bytes().i(60000).i(60003).i(60008).i(0).i(60001),
         "malformed map bank (expected num leaf maps) []"},
        {"60004 then 60007", none + Bytes().i(60000).i(60004).i(60007).i(0).i(60001),
         "malformed map bank (expected num frond maps) []"},
        {"60000 foreign token", none + Bytes().i(60000).i(60010).i(60001), "malformed map bank []"},
        {"60007 more sets than bytes", none + Bytes().i(60000).i(60003).i(60007).i(1 << 30).i(70000).i(70001),
         "malformed map bank []"},
        {"collection without 70000", none + Bytes().i(60000).i(60002).i(70002).s("a").i(70001).i(60001),
         "malformed map collection []"},
        {"collection foreign token", none + Bytes().i(60000).i(60002).i(70000).i(70009).s("a").i(70001).i(60001),
         "malformed map collection []"},
        {"71015 after 71000", none + Bytes().i(71000).i(71015), "malformed mesh info []"},
        {"71000 foreign token", none + Bytes().i(71000).i(71002).i(71016).i(71014).i(71015), "malformed mesh info []"},
        {"vertex foreign token", none + Bytes().i(71000).i(71002).i(71005).i(71012).i(0).i(71011).i(71014).i(71015),
         "malformed mesh info []"},
        {"index 7 of 3 vertices",
         none + Bytes().i(71000).i(71002).i(71005).i(71006).f(0).f(0).f(0).i(71011).i(71005).i(71006).f(1).f(0).f(0).i(71011)
                    .i(71005).i(71006).f(0).f(1).f(0).i(71011).i(71013).i(0).i(71013).i(1).i(71013).i(7).i(71014).i(71015),
         "malformed mesh info []"},
        {"index -1", none + Bytes().i(71000).i(71002).i(71005).i(71006).f(0).f(0).f(0).i(71011).i(71013).i(-1).i(71014).i(71015),
         "malformed mesh info []"},
        {"71004 with 2^30", none + Bytes().i(71000).i(71002).i(71004).i(1 << 30).i(71014).i(71015), "malformed mesh info []"},
        {"71004 with -1", none + Bytes().i(71000).i(71002).i(71004).i(-1).i(71014).i(71015), "std: vector too long"},
        {"71001 with -1", none + Bytes().i(71000).i(71001).i(-1).i(71015), "std: vector too long"},
        {"71012 with -1", none + Bytes().i(71000).i(71002).i(71012).i(-1).i(71014).i(71015), "std: vector too long"},
        {"72000 foreign token in an entry", none + Bytes().i(72000).i(7000).i(72004).i(7001).i(72004), "malformed leaf mesh info []"},
    };
    // Each stream is loaded twice, first unguarded for the message itself, then through atfLoad
    // for what a caller of the library gets to see.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Raised(c.bytes), c.message);
        // Through the error boundary: false, and the standard errors keep their text.
        CArboraRT tree;
        EXPECT_FALSE(atfLoad(tree, c.bytes));
        // The boundary treats the two kinds differently. "std: vector too long" must come out as
        // "failed [vector too long]", since c.message + 5 skips the prefix. The reader's own
        // messages don't get through at all: the caller finds one fixed sentence, whatever the
        // section was.
        if (std::strncmp(c.message, "std: ", 5) == 0)
            EXPECT_EQ(std::string(CArboraRT::GetCurrentError()),
                      std::string("CArboraRT::LoadTree(Memory block) - failed [") + (c.message + 5) + "]");
        else
            EXPECT_STREQ(CArboraRT::GetCurrentError(), "CArboraRT::LoadTree(Memory block) - threw an unknown system exception");
    }
}

// Loads a file with sections the writer doesn't produce, checks that their values arrived, then
// checks that a save leaves them out. The values asserted before the save matter: without them the
// sections could be ignored on reading and the rest would still pass.
TEST(SupplementalSections, KitchenSinkSavesInTheRegistersOrderAndDropsTheReadOnlySections)
{
    const Data sink = atfFixture("kitchen_sink.atf"), saved = atfFixture("full.atf");
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, sink)) << CArboraRT::GetCurrentError();
    const CTreeEngine& e = *tree.GetTreeEngine();
    EXPECT_EQ(e.m_aLeafLods.size(), 3u);
    EXPECT_EQ(e.m_aBranchLevels[0]->m_afLightSeamReduction[0], 0.5f);
    EXPECT_EQ(e.m_cLeafInfo.m_fSupplementalPlacement, 0.75f);
    // 15000 came before 50000, whose layer 0 wins.
    EXPECT_EQ(e.m_aBranchLevels[2]->m_aTexControls[0].m_fTwist, 12.5f);
    const Data out = atfSave(tree);
    // Compares the whole output, so the order of the sections, their framing and each value are
    // pinned at once. A deliberate change to the writer needs a new full.atf.
    EXPECT_EQ(out, saved);
    // Because out equals full.atf at this point, these two searches also hold for the fixture. If
    // full.atf were regenerated by a writer that had begun to emit 24000 or 23000, the comparison
    // above would pass and these would not.
    EXPECT_FALSE(Contains(out, Bytes().i(24000).i(24002)));
    EXPECT_FALSE(Contains(out, Bytes().i(23000).i(23002)));

    // A tree loaded from the saved bytes must show the defaults for what was dropped: no leaf
    // levels of detail, a seam reduction of 1 at both ends and a supplemental placement of 0,
    // where the first tree held 3 entries, 0.5 and 0.75.
    CArboraRT again;
    ASSERT_TRUE(atfLoad(again, out));
    const CTreeEngine& r = *again.GetTreeEngine();
    EXPECT_TRUE(r.m_aLeafLods.empty());
    EXPECT_FALSE(r.m_bLeafLodRead);
    for (const SArbBranchInfo* info : r.m_aBranchLevels) {
        EXPECT_EQ(info->m_afLightSeamReduction[0], 1.0f);
        EXPECT_EQ(info->m_afLightSeamReduction[1], 1.0f);
    }
    EXPECT_EQ(r.m_cLeafInfo.m_fSupplementalPlacement, 0.0f);
    EXPECT_EQ(r.m_cLeafInfo.m_nSupplementalPlacement, 0);
    // Saving is stable from here on: loading the writer's own output and saving it again gives the
    // same bytes.
    EXPECT_EQ(atfSave(again), saved);
}

TEST(SupplementalSections, TextureCoordinatesAndTheirFlip)
{
    const Data none = NoLevels();
    // 20000 without 10000 ends the supplemental part: the flare seed after it is not read.
    {
        CArboraRT tree;
        // The load still succeeds, so 20000 on its own counts as an end, not as an error. The seed
        // 5 placed behind it would replace 444 if reading went on.
        EXPECT_EQ(Raised(none + Bytes().i(20000).i(20003).b(1).i(20001).i(16013).i(5), &tree), "");
        EXPECT_EQ(tree.GetEmbeddedTexCoords(), nullptr);
        EXPECT_FALSE(tree.HasHorizontalBillboard());
        EXPECT_EQ(tree.GetTreeEngine()->m_nFlareSeed, 444);
    }
    // Counts of 0 make no arrays; a second 10000 replaces the first; names keep their last part.
    {
        CArboraRT tree;
        // One leaf set takes eight floats. This first section fills the leaf array and the
        // composite name, so that the second has something to replace.
        const Bytes first = Bytes().i(10000).i(10002).i(1).f(1).f(2).f(3).f(4).f(5).f(6).f(7).f(8).i(10005).s("a/b\\c.dds").i(10001);
        // The count -2 is handled like 0: no array is made and no error raised. The second section
        // starts from nothing, so even the name "c.dds", which it doesn't mention, is gone
        // afterwards.
        EXPECT_EQ(Raised(none + first + Bytes().i(10000).i(10002).i(0).i(10003).i(-2).i(10004).i(0).i(10001), &tree), "");
        const SEmbeddedTexCoords* t = tree.GetEmbeddedTexCoords();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_pLeafTexCoords, nullptr);
        EXPECT_EQ(t->m_pBillboardTexCoords, nullptr);
        EXPECT_EQ(t->m_pFrondTexCoords, nullptr);
        EXPECT_EQ(t->m_strCompositeName, "");
        // Neither section carries shadow coordinates, so these are the values a new record starts
        // with: the corners (1,1), (0,1), (0,0), (1,0).
        const float shadow[8] = {1, 1, 0, 1, 0, 0, 1, 0};
        EXPECT_TRUE(std::equal(shadow, shadow + 8, t->m_afShadowTexCoords));

        // The cut is made after the last separator of either kind, whichever comes later in the
        // path. "maps\\trees/oak.dds" and "maps/trees\\oak.dds" both give "oak.dds", and a path
        // that ends in a separator leaves nothing.
        struct Name {
            const char* path;
            const char* kept;
        } names[] = {{"maps\\trees/oak.dds", "oak.dds"}, {"maps/trees\\oak.dds", "oak.dds"}, {"oak.dds", "oak.dds"},
                     {"maps/", ""}, {"", ""}};
        for (const Name& n : names) {
            EXPECT_EQ(Raised(none + Bytes().i(10000).i(10005).s(n.path).i(10001), &tree), "");
            EXPECT_EQ(tree.GetEmbeddedTexCoords()->m_strCompositeName, n.kept) << n.path;
            // The second spelling of the name comes from 20000, which is read only behind a 10000;
            // hence the empty 10000 frame in front. Both routes must cut the path the same way.
            EXPECT_EQ(Raised(none + Bytes().i(10000).i(10001).i(20000).i(20002).s(n.path).i(20001), &tree), "");
            EXPECT_EQ(tree.GetEmbeddedTexCoords()->m_strCompositeName, n.kept) << n.path;
        }
    }
    // Billboard v is negated in memory under the flip and again on saving.
    const Data full = atfFixture("full.atf");
    for (bool flip : {false, true}) {
        // The flip is a static setting, not part of a tree. It has to be set before the load, must
        // stay the same until the save has undone it, and goes back to false at the end of the
        // round for the tests that follow.
        CArboraRT::SetTextureFlip(flip);
        CArboraRT tree;
        ASSERT_TRUE(atfLoad(tree, full));
        const SEmbeddedTexCoords* t = tree.GetEmbeddedTexCoords();
        ASSERT_EQ(t->m_nNumBillboards, 3);
        // Index 1 is the v of the first pair. With the flip, 0.25 in the file becomes -0.25 in
        // memory and 0.25 again in the saved bytes, which is why the save equals full.atf in both
        // rounds. The leaf v below stays 1 either way.
        EXPECT_EQ(t->m_pBillboardTexCoords[1], flip ? -0.25f : 0.25f);
        EXPECT_EQ(t->m_pBillboardTexCoords[0], 0.0f);
        EXPECT_EQ(t->m_pLeafTexCoords[1], 1.0f);
        EXPECT_EQ(atfSave(tree), full);
        CArboraRT::SetTextureFlip(false);
    }
}

TEST(SupplementalSections, CollisionObjectsAndTheirQueries)
{
    const Data none = NoLevels();
    CArboraRT fresh;
    int32_t kind = -1;
    // The error text is shared by all trees and stays until it is replaced. Clearing it before
    // each query makes sure that the text compared comes from that query, above all for
    // ScaleCollisionObjects, which is checked by its text alone.
    CArboraRT::ResetError();
    EXPECT_EQ(fresh.GetCollisionObjectCount(), 0);
    EXPECT_FALSE(fresh.GetCollisionObject(0, kind));
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "no collision objects are stored with this tree");
    CArboraRT::ResetError();
    fresh.ScaleCollisionObjects(2.0f);
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "no collision objects are stored with this tree");

    // A second 12000 replaces the first; 73000 gives angles in any order and skips other tokens.
    const Bytes objects = Bytes()
                              .i(12000).i(12002).f(9).f(9).f(9).f(9).i(12001)
                              .i(12000).i(12003).f(1).f(2).f(3).f(0.5f).f(4).i(12004).f(-1).f(0).f(1).f(1).f(2).f(3).i(12001)
                              .i(73000).i(73002).i(73006).f(30).i(73099).i(73004).f(10).i(73003)
                              .i(73002).i(73005).f(45).i(73003).i(73001);
    // Entries of 73000 belong to the objects by position: the first gives 30 to the third angle
    // and 10 to the first, skipping 73099, and the second gives 45 to the middle angle of the next
    // object. An angle not named stays 0.
    CArboraRT tree;
    ASSERT_EQ(Raised(none + objects, &tree), "");
    EXPECT_EQ(tree.GetCollisionObjectCount(), 2);
    EXPECT_EQ(tree.GetCapsuleCount(), 1);
    float position[3], dimensions[3], angles[3];
    ASSERT_TRUE(tree.GetCollisionObject(0, kind, position, dimensions, angles));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{1, 2, 3}));
    // Kind 1 stores two sizes, here 0.5 and 4, and the query still fills all three slots, with 0
    // in the last. Callers can pass an array of three for either kind.
    EXPECT_EQ(std::vector<float>(dimensions, dimensions + 3), (std::vector<float>{0.5f, 4, 0}));
    EXPECT_EQ(std::vector<float>(angles, angles + 3), (std::vector<float>{10, 0, 30}));
    // A null position with the other arrays present: outputs can be left out one by one, not just
    // all together.
    ASSERT_TRUE(tree.GetCollisionObject(1, kind, nullptr, dimensions, angles));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(std::vector<float>(dimensions, dimensions + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(angles, angles + 3), (std::vector<float>{0, 45, 0}));
    EXPECT_FALSE(tree.GetCollisionObject(2, kind));
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "collision object index (2) exceeds maximum index (2)");
    // The index is unsigned. Taken as a signed number this one would be -1 and slip under a lone
    // test against the upper end.
    EXPECT_FALSE(tree.GetCollisionObject(0xFFFFFFFFu, kind));

    // The saved form holds the objects and their angles.
    CArboraRT again;
    // This copy is taken before the scaling below, so again keeps the original numbers. The
    // expectations after Compute are worked out from them, and moving the save past
    // ScaleCollisionObjects would double them.
    ASSERT_TRUE(atfLoad(again, atfSave(tree)));
    ASSERT_TRUE(again.GetCollisionObject(1, kind, position, dimensions, angles));
    EXPECT_EQ(angles[1], 45.0f);
    EXPECT_EQ(position[0], -1.0f);

    // Positions and sizes are doubled, so (1, 2, 3) becomes (2, 4, 6) and 0.5, 4 becomes 1, 8.
    // Angles are no lengths and stay as they were.
    tree.ScaleCollisionObjects(2.0f);
    ASSERT_TRUE(tree.GetCollisionObject(0, kind, position, dimensions, angles));
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{2, 4, 6}));
    EXPECT_EQ(std::vector<float>(dimensions, dimensions + 3), (std::vector<float>{1, 8, 0}));
    EXPECT_EQ(angles[2], 30.0f);

    // Compute moves them by its transform: a translation and a uniform scale of 3.
    const float transform[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1};
    // The translation stands in elements 12 to 14. Position (1, 2, 3) goes to 3 * (1, 2, 3) + (10,
    // 20, 30) = (13, 26, 39), while the sizes take the scale alone: 0.5 and 4 become 1.5 and 12.
    // The stored objects themselves change, as the queries show.
    ASSERT_TRUE(again.Compute(transform));
    ASSERT_TRUE(again.GetCollisionObject(0, kind, position, dimensions));
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{13, 26, 39}));
    EXPECT_EQ(std::vector<float>(dimensions, dimensions + 3), (std::vector<float>{1.5f, 12, 0}));
}

TEST(SupplementalSections, TreeWideValuesAndTheirDefaults)
{
    const Data none = NoLevels();
    float values[8];
    CArboraRT fresh;
    fresh.GetLightingAttributes(values);
    EXPECT_EQ(std::vector<float>(values, values + 8), (std::vector<float>{1, 1, 1, 1, 0.5f, 1, 1, 0.5f}));
    EXPECT_EQ(fresh.GetUserData(), nullptr);
    // Names exist for 0 to 7. The numbers just outside at both ends must give a text too, not a
    // read beyond the table.
    EXPECT_STREQ(CArboraRT::MapTypeName(8), "Unknown");
    EXPECT_STREQ(CArboraRT::MapTypeName(-1), "Unknown");
    EXPECT_STREQ(CArboraRT::MapTypeName(0), "Diffuse");
    EXPECT_STREQ(CArboraRT::MapTypeName(5), "User 1");
    EXPECT_STREQ(CArboraRT::MapTypeName(7), "Shadow");

    // Empty keyed sections keep the defaults, and the next section is read after them.
    CArboraRT tree;
    ASSERT_EQ(Raised(none + Bytes().i(27000).i(27001).i(74000).i(74001).i(28000).i(28001).i(29000).i(29001).i(16013).i(7),
                     &tree),
              "");
    // The reference is taken once and read again after two more loads into the same tree. The test
    // thus depends on a load refilling the engine in place and not putting a new one in its stead.
    const CTreeEngine& e = *tree.GetTreeEngine();
    EXPECT_FALSE(e.m_bFloorEnabled);
    EXPECT_EQ(e.m_fFloorHeight, 0.0f);
    EXPECT_EQ(e.m_nFloorLevel, 1);
    EXPECT_EQ(e.m_fFloorExponent, 1.0f);
    EXPECT_EQ(e.m_fFloorResistance, 1.0f);
    EXPECT_EQ(e.m_fInitialRotation, 0.0f);
    EXPECT_EQ(e.m_cLeafInfo.m_fLeafNormalAngle, 30.0f);
    // The seed stands behind all four empty sections. Reading 7 here shows that each of them
    // consumed its own end token and nothing beyond it.
    EXPECT_EQ(e.m_nFlareSeed, 7);

    // Repeated fields: the last wins. 22000's byte: 0 off, any other on. Shader values by token.
    ASSERT_EQ(Raised(none + Bytes().i(27000).i(27003).f(1.5f).i(27003).f(2.5f).i(27001).i(22000).b(7).i(30000).i(30009).f(7)
                                .i(30008).f(8).i(30005).f(4).i(30001).i(19000).i(19003).i(19002).s("mine").i(19001),
                     &tree),
              "");
    EXPECT_EQ(e.m_fFloorHeight, 2.5f);
    EXPECT_TRUE(e.m_bSecondaryWeightDecay);
    tree.GetLightingAttributes(values);
    // The slots don't follow the token numbers: 30005 fills slot 0, 30009 slot 6 and 30008 slot 7.
    // The stream gives them out of order, so a reader that filled slots by arrival would fail. The
    // five other slots keep their defaults.
    EXPECT_EQ(std::vector<float>(values, values + 8), (std::vector<float>{4, 1, 1, 1, 0.5f, 1, 7, 8}));
    EXPECT_STREQ(tree.GetUserData(), "mine");
    // Loaded into the tree whose flag the previous load switched on, so a byte of 0 has to clear
    // it actively.
    ASSERT_EQ(Raised(none + Bytes().i(22000).b(0).i(19000).i(19002).s("").i(19001), &tree), "");
    EXPECT_FALSE(e.m_bSecondaryWeightDecay);
    EXPECT_EQ(tree.GetUserData(), nullptr);

    // The frond flag of 75000 switches the frond engine's option on; a clear flag leaves it.
    for (unsigned char flag : {0, 1}) {
        // Each flag gets a tree of its own. A clear flag leaves the option alone, so in a shared
        // tree a value from another round could show through.
        CArboraRT t;
        ASSERT_EQ(Raised(none + Bytes().i(75000).i(75009).i(75004).b(flag).i(75001), &t), "");
        EXPECT_EQ(t.GetFrondEngine()->m_bFadeLodTransitions, flag != 0);
    }
}

TEST(SupplementalSections, BranchLevelSectionsAndTheirFixUps)
{
    const Data three = ThreeLevels(), none = NoLevels();
    // 15000 alone: layer 0's twist reaches every layer (their copy switches are set).
    const Bytes textures = Bytes().i(15000).i(15002).b(1).i(15003).f(0.5f).i(15002).b(0).i(15003).f(0.5f).i(15002).b(0)
                               .i(15003).f(0.5f).i(15001);
    {
        // Each level gives one 15002 and one 15003, in that order. Without a 50000 section these
        // old values describe layer 0, and the copy switches carry them to the other layers.
        CArboraRT tree;
        ASSERT_EQ(Raised(three + textures, &tree), "");
        for (const SArbBranchInfo* info : tree.GetTreeEngine()->m_aBranchLevels)
            for (const SArbTexControls& layer : info->m_aTexControls)
                EXPECT_EQ(layer.m_fTwist, 0.5f);
        // The offset flag travels with the twist: it was given once for level 0 and has to turn up
        // in the last layer as well.
        EXPECT_TRUE(tree.GetTreeEngine()->m_aBranchLevels[0]->m_aTexControls[6].m_bRandomOffset);
    }
    // With a 50000 after it, 50000 says what every layer holds.
    {
        Bytes layers;
        layers.i(50000);
        // Four groups of seven, 28 layers in all, cover the three levels and the root support.
        // Only the first layer of each group gets values, 0.25 and then 0.125, of which the later
        // one counts.
        for (int g = 0; g < 4 * 7; ++g) {
            layers.i(50002);
            if (g % 7 == 0)
                layers.i(50008).f(0.25f).i(50008).f(0.125f);
            layers.i(50003);
        }
        layers.i(50001);
        CArboraRT tree;
        ASSERT_EQ(Raised(three + textures + layers, &tree), "");
        for (const SArbBranchInfo* info : tree.GetTreeEngine()->m_aBranchLevels) {
            EXPECT_EQ(info->m_aTexControls[0].m_fTwist, 0.125f);
            // Layers left empty in 50000 hold 0, neither the 0.5 from 15000 nor a copy of layer
            // 0's 0.125. Running the copy step in spite of a 50000 section would show here.
            for (int k = 1; k < 7; ++k)
                EXPECT_EQ(info->m_aTexControls[k].m_fTwist, 0.0f) << k;
        }
    }
    // A level given only the twist curve: the five others become constant 1.
    {
        CArboraRT tree;
        ASSERT_EQ(Raised(three + Bytes().i(26000).i(26002).i(26022).s(kTwistRamp).i(26021).f(0.5f).i(26003).i(26002).i(26003)
                                     .i(26002).i(26003).i(26001),
                         &tree),
                  "");
        // Levels 1 and 2 appear in the stream as empty frames because 26000 needs one frame per
        // level; one frame too few is a malformed section. Level 0 is the one with content.
        const SArbBranchInfo& level = *tree.GetTreeEngine()->m_aBranchLevels[0];
        EXPECT_EQ(level.m_cTwist.m_nNumPoints, 3);
        EXPECT_EQ(level.m_fTwistScale, 0.5f);
        // The filled-in curves have two points, so a curve with three would mean that the twist
        // was copied into them. One sample between the ends is enough to tell a constant from a
        // ramp.
        for (const arbBezierSpline* c : {&level.m_cSideProfile, &level.m_cNormalSmoothing, &level.m_cRoughnessProfile,
                                         &level.m_cChildDensity, &level.m_cSmoothingStart}) {
            EXPECT_EQ(c->m_nNumPoints, 2);
            EXPECT_FLOAT_EQ(c->Evaluate(0.7f), 1.0f);
        }
    }
    // Sections for a tree without levels: their frame alone.
    EXPECT_EQ(Raised(none + Bytes().i(26000).i(26001).i(16000).i(16001).i(15000).i(15001).i(23000).i(23001)), "");
    // Flares, strictly in order, per level.
    {
        Bytes flares;
        flares.i(16000);
        for (int level = 0; level < 3; ++level) {
            flares.i(16002).f(1.5f).i(16003).i(level + 1);
            // Nine tokens get nine different values, 0.25 for 16004 up to 0.25 * 9 = 2.25 for
            // 16012. A pair of fields swapped in the reader would therefore show, at least at the
            // two ends that are checked below.
            for (int32_t token = 16004; token <= 16012; ++token)
                flares.i(token).f(0.25f * static_cast<float>(token - 16003));
        }
        flares.i(16001);
        CArboraRT tree;
        ASSERT_EQ(Raised(three + flares, &tree), "");
        const SArbBranchInfo& level = *tree.GetTreeEngine()->m_aBranchLevels[2];
        EXPECT_EQ(level.m_fSegmentExponent, 1.5f);
        EXPECT_EQ(level.m_nFlareCount, 3);
        EXPECT_EQ(level.m_fFlareBalance, 0.25f);
        EXPECT_EQ(level.m_fFlareLengthExponent, 2.25f);
        const Data saved = atfSave(tree);
        // The counts are level + 1, so a 3 next to 16003 can only be the last level. The pattern
        // shows that its values are written back and in the order the reader insists on.
        EXPECT_TRUE(Contains(saved, Bytes().i(16002).f(1.5f).i(16003).i(3).i(16004).f(0.25f)));
    }
}

TEST(SupplementalSections, MapBankSectionAndTheBankFromNames)
{
    const Data none = NoLevels();
    // One view serves all blocks, though each tree dies with its block. What the view points to
    // lives no longer than the tree, so every block fills it again before reading it.
    SMapBank view;
    // No 60000: the bank comes from the texture names.
    {
        CArboraRT tree;
        ASSERT_EQ(Raised(none + Bytes().i(10000).i(10005).s("dir/comp.dds").i(10001).i(18000).i(18005).s("s\\shade.tga").i(18001),
                         &tree),
                  "");
        ASSERT_TRUE(tree.GetMapBank(view));
        // The names come from three places: bark and leaf maps from the main block, the composite
        // from 10005 and the shadow map from 18005, the last two without their folders. Kinds with
        // no name still give a string that can be read.
        EXPECT_STREQ(view.m_pBranchMaps[0], "bark_oak.tga");
        EXPECT_STREQ(view.m_pBranchMaps[1], "");
        ASSERT_EQ(view.m_nNumLeafMapSets, 2);
        EXPECT_STREQ(view.m_pLeafMaps[0][0], "leaf_oak.tga");
        EXPECT_STREQ(view.m_pLeafMaps[1][0], "leaf_alt.tga");
        EXPECT_EQ(view.m_nNumFrondMapSets, 0);
        EXPECT_STREQ(view.m_pCompositeMaps[0], "comp.dds");
        EXPECT_STREQ(view.m_pBillboardMaps[0], "");
        EXPECT_STREQ(view.m_pSelfShadowMap, "shade.tga");
    }
    // 60000, 60001: an empty bank, and none made from names (nor kept from the last load).
    {
        CArboraRT tree;
        // This first load leaves a shadow map name and one leaf set in the bank, so the next one
        // has something to clear.
        ASSERT_EQ(Raised(none + Bytes().i(60000).i(60006).s("old.tga").i(60003).i(60007).i(1).i(70000).i(70001).i(60001), &tree), "");
        EXPECT_EQ(tree.GetMapBankRecord()->m_strSelfShadowMap, "old.tga");
        ASSERT_EQ(Raised(none + Bytes().i(60000).i(60001), &tree), "");
        EXPECT_EQ(tree.GetMapBankRecord()->m_strSelfShadowMap, "");
        ASSERT_TRUE(tree.GetMapBank(view));
        EXPECT_STREQ(view.m_pBranchMaps[0], "");
        // The main block names two leaf maps, which would give two sets if 60000 were absent. An
        // empty 60000 counts as present, so the count stays 0.
        EXPECT_EQ(view.m_nNumLeafMapSets, 0);
    }
    // 60003, 60007, 0 adds no set; a collection naming only 70004 sets the Normal layer; two
    // frond sets keep their order through a save.
    {
        CArboraRT tree;
        ASSERT_EQ(Raised(none + Bytes().i(60000).i(60003).i(60007).i(0).i(60002).i(70000).i(70004).s("n.dds").i(70001)
                                    .i(60004).i(60008).i(1).i(70000).i(70002).s("f1.dds").i(70001)
                                    .i(60004).i(60008).i(1).i(70000).i(70002).s("f2.dds").i(70001).i(60001),
                         &tree),
                  "");
        // A token's place in the collection is its distance from 70002: 70002 fills slot 0 and
        // 70004 slot 2. All seven slots are checked, so a name written twice or one place off is
        // caught.
        const CMapBank& bank = *tree.GetMapBankRecord();
        EXPECT_TRUE(bank.m_aLeafMaps.empty());
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(bank.m_cBranchMaps.m_astrMaps[k], k == 2 ? "n.dds" : "") << k;
        const Data saved = atfSave(tree);
        // The two frond sets arrived in two 60004 parts of one set each. They add up in the bank,
        // and the writer joins them under a single count of 2.
        EXPECT_TRUE(Contains(saved, Bytes().i(60004).i(60008).i(2).i(70000).i(70002).s("f1.dds")));
        CArboraRT again;
        ASSERT_TRUE(atfLoad(again, saved));
        const CMapBank& back = *again.GetMapBankRecord();
        ASSERT_EQ(back.m_aFrondMaps.size(), 2u);
        EXPECT_EQ(back.m_aFrondMaps[0].m_astrMaps[0], "f1.dds");
        EXPECT_EQ(back.m_aFrondMaps[1].m_astrMaps[0], "f2.dds");
        // The view points into the bank; asking again replaces the arrays.
        ASSERT_TRUE(again.GetMapBank(view));
        ASSERT_TRUE(again.GetMapBank(view));
        ASSERT_EQ(view.m_nNumFrondMapSets, 2);
        // Compares addresses, not text: the view's entry is the bank string's own buffer. A loaded
        // or changed bank can therefore leave an older view with stale pointers.
        EXPECT_EQ(view.m_pFrondMaps[1][0], back.m_aFrondMaps[1].m_astrMaps[0].c_str());
    }
}

TEST(SupplementalSections, MapBankViewUnderFailingAllocations)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("full.atf")));
    const int64_t before = CArboraRT::GetAllocatedBytes();
    CountingAllocator failing;
    // The failing allocator goes in after the tree is loaded and the balance noted, so the
    // failures strike GetMapBank and not the load.
    ScopedAllocator scope(&failing);
    bool filled = false;
    // Round k refuses the k-th allocation, so each point where building the view can fail is tried
    // in turn. The first k beyond the number of allocations needed lets the call succeed and ends
    // the loop. The limit of 400 only stops a call that never succeeds.
    for (int64_t k = 1; !filled && k < 400; ++k) {
        // Restarting the count makes failAt refer to allocations of this call. Without it, calls
        // from earlier rounds would have used up the number.
        failing.calls = 0;
        failing.failAt = k;
        SMapBank view;
        filled = tree.GetMapBank(view);
        if (!filled) {
            // A call that fails halfway must leave the caller's view empty and give back what it
            // had allocated: no pointers, a count of 0 and the same balance as before.
            EXPECT_EQ(view.m_pBranchMaps, nullptr) << k;
            EXPECT_EQ(view.m_pLeafMaps, nullptr) << k;
            EXPECT_EQ(view.m_nNumLeafMapSets, 0) << k;
            EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before) << k;
        } else {
            EXPECT_EQ(view.m_nNumFrondMapSets, 2);
            EXPECT_STREQ(view.m_pFrondMaps[1][6], "frond_b_u2.dds");
        }
    }
    EXPECT_TRUE(filled);
    EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);
}

TEST(SupplementalSections, LeafMeshes)
{
    const Data none = NoLevels();
    // Gives a position and nothing else. Each vertex still needs its own 71005 and 71011 around
    // it.
    auto vertex = [](Bytes& s, float x) { s.i(71005).i(71006).f(x).f(0).f(0).i(71011); };
    // 71001 with 5, then two meshes: a list of two. An empty mesh is kept; a vertex given only
    // 71006 keeps the rest at 0.
    Bytes meshes;
    // The 5 after 71001 is a hint, not a promise: the list ends up with the two meshes that really
    // follow.
    meshes.i(71000).i(71001).i(5).i(71002).i(71003).s("card").i(71004).i(3);
    for (float x : {1.0f, 2.0f, 3.0f})
        vertex(meshes, x);
    meshes.i(71012).i(3).i(71013).i(0).i(71013).i(2).i(71013).i(1).i(71014);
    meshes.i(71002).i(71004).i(0).i(71012).i(0).i(71014).i(71015);
    // Entries past the leaf maps are read and dropped; 72002's four bytes are skipped.
    meshes.i(72000).i(7000).i(72001).b(1).i(72002).i(-1).i(72003).i(1).i(72005).f(0.5f).i(7001).i(72099);
    meshes.i(7000).i(72006).f(2).i(7001).i(7000).i(72003).i(9).i(7001).i(72004).i(16013).i(12);
    CArboraRT tree;
    ASSERT_EQ(Raised(none + meshes, &tree), "");
    const CTreeEngine& e = *tree.GetTreeEngine();
    ASSERT_EQ(e.m_aMeshes.size(), 2u);
    const SArbMeshInfo* card = e.GetMesh(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->m_strName, "card");
    ASSERT_EQ(card->m_aVertices.size(), 3u);
    EXPECT_EQ(card->m_aVertices[1].m_afPosition[0], 2.0f);
    const SArbMeshVertex zero;
    // Compares everything behind the position in one go. This needs m_afPosition to be the first
    // member and m_afNormal to come straight after it; moving members of SArbMeshVertex calls for
    // a change here.
    EXPECT_EQ(std::memcmp(card->m_aVertices[1].m_afNormal, zero.m_afNormal, sizeof zero - sizeof zero.m_afPosition), 0);
    // The indices were given as 0, 2, 1 and must stay in that order, not sorted or renumbered.
    EXPECT_EQ(card->m_aIndices, (ArbVector<int32_t>{0, 2, 1}));
    EXPECT_TRUE(e.GetMesh(1)->m_aVertices.empty());
    EXPECT_TRUE(e.GetMesh(1)->m_aIndices.empty());
    // Maps refer to meshes by a number from the file, so GetMesh answers null on both sides of the
    // range instead of reading outside the list.
    EXPECT_EQ(e.GetMesh(-1), nullptr);
    EXPECT_EQ(e.GetMesh(2), nullptr);
    const SArbLeafMap& first = e.m_cLeafInfo.m_aMaps[0];
    EXPECT_TRUE(first.m_bUsesMesh);
    EXPECT_EQ(first.m_nMeshIndex, 1);
    EXPECT_EQ(first.m_afPlacement[0], 0.5f);
    // 72099 moved the entry on: the second 7000 is entry 2, past the two maps.
    EXPECT_EQ(e.m_cLeafInfo.m_aMaps[1].m_afPlacement[1], 0.0f);
    // The entry with mesh number 9 is dropped as well. Had it or the 72006 value 2 reached the
    // second map, this line or the one above would show it.
    EXPECT_EQ(e.m_cLeafInfo.m_aMaps[1].m_nMeshIndex, 0);
    EXPECT_EQ(e.m_nFlareSeed, 12);

    // A tree without leaf maps writes 72000, 72004.
    CArboraRT bare;
    ASSERT_TRUE(atfLoad(bare, atfFixture("reordered.atf")));
    // The search includes the 74000 that follows, so 72000 and 72004 are shown to stand next to
    // each other with no entry between them and with the next section right behind.
    EXPECT_TRUE(Contains(atfSave(bare), Bytes().i(72000).i(72004).i(74000)));

    // The transient release takes the meshes.
    tree.DeleteTransientData();
    EXPECT_TRUE(e.m_aMeshes.empty());
}

// Remembers the largest block asked for.
class LargestAllocator : public CountingAllocator {
public:
    void* Alloc(size_t size, size_t alignment) override
    {
        // The size is noted before the request is passed on, so a block that is asked for but
        // refused counts too.
        largest = std::max(largest, size);
        return CountingAllocator::Alloc(size, alignment);
    }
    size_t largest = 0;
};

TEST(SupplementalSections, HugeCountsFailBeforeAnythingIsReserved)
{
    const Data none = NoLevels();
    // Each count promises far more than the few bytes behind it. For 10002, 2^28 sets of eight
    // floats are 2^33 bytes, a product that wraps to 0 in 32 bits, so the comparison with the
    // bytes left has to be made without such a wrap.
    const Bytes cases[] = {
        Bytes().i(71000).i(71001).i(1 << 30).i(71015),
        Bytes().i(71000).i(71002).i(71004).i(1 << 30).i(71014).i(71015),
        Bytes().i(71000).i(71002).i(71012).i(0x7FFFFFFF).i(71014).i(71015),
        Bytes().i(10000).i(10002).i(1 << 28).i(10001),
        Bytes().i(60000).i(60004).i(60008).i(0x7FFFFFFF).i(60001),
    };
    LargestAllocator counting;
    ScopedAllocator scope(&counting);
    for (const Bytes& c : cases) {
        counting.largest = 0;
        CArboraRT tree;
        EXPECT_FALSE(atfLoad(tree, none + c));
        // Loading the main block needs memory too, so the limit is 64 KB for a single block and
        // not zero. A reserve made from any of these counts would be far above it.
        EXPECT_LT(counting.largest, size_t(1) << 16);
    }
}

TEST(ProjectedShadow, SectionAndNames)
{
    struct Name {
        const char* path;
        const char* kept;
    } names[] = {{"a/b\\shade.tga", "shade.tga"}, {"a\\b/shade.tga", "shade.tga"}, {"shade.tga", "shade.tga"}, {"a/b/", ""}};
    for (const Name& n : names) {
        // The stream begins behind the 18000 token, because Parse expects its caller to have read
        // that one. It ends with 18001, which Parse reads itself.
        const Data bytes = Bytes().i(18004).f(1).f(2).f(3).i(18005).s(n.path).i(18001).d;
        CTreeFileAccess file(bytes.data(), static_cast<int32_t>(bytes.size()));
        CProjectedShadow shadow;
        shadow.Parse(file);
        EXPECT_EQ(shadow.m_strTexture, n.kept);
        // 18004 fills the third axis, as 18002 and 18003 fill the first and second in the test of
        // Compute below.
        EXPECT_EQ(shadow.m_afAxes[2][1], 2.0f);
        // Parse has to stop right behind 18001. Bytes left over would make the loader start the
        // next section in the wrong place.
        EXPECT_FALSE(file.MoreData());
    }
}

float Bits(uint32_t bits)
{
    float f;
    // memcpy turns the bits into a float without breaking the aliasing rules, as a pointer cast
    // would. The pattern 0x1FC00000 used below is 1.5 * 2^-64, so small that it works as zero but
    // doesn't compare equal to it.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(ProjectedShadow, CoordinatesAcrossTheSphere)
{
    CIndexedGeometry geometry(0, nullptr);
    for (float x : {10.0f, -10.0f, 0.0f, 25.0f, -25.0f}) {
        const float p[3] = {x, 3.0f, -2.0f};
        geometry.AddVertex(p);
    }
    CProjectedShadow shadow;
    shadow.m_afAxes[0][0] = 1.0f;
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    // With centre 0, radius 10 and the axis along x, s is the distance from x = -10 divided by the
    // diameter of 20. For x = 10 that is the approximate root of 20 * 20, 20.5, over 20 = 1.025.
    // The y and z of the vertices play no part.
    shadow.ComputeTexCoords(geometry, centre, 10.0f, nullptr);
    // Slot 7 holds the shadow pairs, s and then t for each vertex, so five vertices make ten
    // floats.
    const ArbVector<float>& st = geometry.m_aTexCoords[7];
    ASSERT_EQ(st.size(), 10u);
    EXPECT_EQ(st[0], 1.025f);                  // the bit-shift root of 400 is 20.5
    EXPECT_EQ(st[2], Bits(0x1FC00000) / 20.0f); // the bit-shift root of 0
    EXPECT_EQ(st[4], arbApproxSqrt(100.0f) / 20.0f);
    EXPECT_EQ(st[6], arbApproxSqrt(35.0f * 35.0f) / 20.0f);
    EXPECT_EQ(st[8], arbApproxSqrt(15.0f * 15.0f) / 20.0f); // behind the start, still positive
    // A zero second axis: both ends equal, t is the root of 0 for every vertex.
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(st[2 * v + 1], Bits(0x1FC00000) / 20.0f) << v;

    // Corner coordinates map s = 0 to q2 and 1 to q0, t = 0 to q5 and 1 to q1.
    CIndexedGeometry two(0, nullptr);
    const float at0[3] = {-10.0f, 0.0f, -10.0f}, at1[3] = {10.0f, 0.0f, 10.0f};
    two.AddVertex(at0);
    two.AddVertex(at1);
    shadow.m_afAxes[1][2] = 1.0f;
    // Traced for s: q0 is 0.5 and q2 is 0.25, so s = 0 gives 0.25 and s = 1.025 gives 0.25 + 0.25
    // * 1.025 = 0.50625. The result isn't clamped to the corner value. For t, q1 and q5 hold the
    // same two numbers.
    const float corners[8] = {0.5f, 0.5f, 0.25f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f};
    shadow.ComputeTexCoords(two, centre, 10.0f, corners);
    const ArbVector<float>& q = two.m_aTexCoords[7];
    ASSERT_EQ(q.size(), 4u);
    // A tolerance is needed here because the root of 0 isn't exactly 0. The two values after these
    // are compared exactly, since the same arithmetic is written out on the right.
    EXPECT_NEAR(q[0], 0.25f, 1e-6f);
    EXPECT_NEAR(q[1], 0.25f, 1e-6f);
    EXPECT_EQ(q[2], 0.25f + 0.25f * 1.025f);
    EXPECT_EQ(q[3], 0.25f + 0.25f * 1.025f);

    // A sphere of radius 0 gives 0, not NaN.
    CIndexedGeometry flat(0, nullptr);
    flat.AddVertex(centre);
    shadow.ComputeTexCoords(flat, centre, 0.0f, nullptr);
    EXPECT_EQ(flat.m_aTexCoords[7], (ArbVector<float>{0.0f, 0.0f}));

    float out[3];
    const float a[3] = {1, 1, 1}, p[3] = {5, 6, 7};
    // Equal ends give no direction to project on, so the answer is the point itself instead of a
    // division by zero.
    ClosestPointZoDuve(a, a, p, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1, 1, 1}));
    const float b[3] = {1, 1, 3};
    // The segment's ends only define a line. The nearest point, z = 7, lies beyond b at z = 3 and
    // is not pulled back to it. ComputeTexCoords shows the same for x = 25, outside the sphere.
    ClosestPointZoDuve(a, b, p, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1, 1, 7}));
    // Ends that differ in x only.
    const float c[3] = {1, 2, 3}, d[3] = {2, 2, 3};
    ClosestPointZoDuve(c, d, p, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{5, 2, 3}));
}

TEST(ProjectedShadow, ComputeGivesEveryBranchVertexItsShadowPair)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("broadleaf.atf") + Bytes().i(18000).i(18002).f(1).f(0).f(0).i(18003).f(0).f(0).f(1)
                                                                     .i(18005).s("shade.tga").i(18001)));
    ASSERT_TRUE(tree.Compute(nullptr, 1, true));
    const CIndexedGeometry& g = *tree.GetBranchGeometry();
    // Guards the loop below, which would pass without checking anything if the tree had grown no
    // vertices.
    ASSERT_GT(g.VertexCount(), 1000);
    const ArbVector<float>& st = g.m_aTexCoords[7];
    ASSERT_EQ(st.size(), 2u * static_cast<size_t>(g.VertexCount()));
    // Every vertex lies inside the bounding sphere: s and t within [0, 1] give or take the root's error.
    for (float value : st) {
        EXPECT_GE(value, 0.0f);
        // The approximate root is at its worst about 6 percent too large: for 2 it gives 1.5 where
        // 1.4142 is right. A vertex at the far side of the sphere can therefore reach about 1.061,
        // and 1.07 leaves a little room.
        EXPECT_LE(value, 1.07f);
    }
    EXPECT_TRUE(tree.GetFrondGeometry()->m_aTexCoords[7].empty()); // no fronds yet
    // Without a shadow section nothing is projected.
    CArboraRT plain;
    ASSERT_TRUE(atfLoad(plain, atfFixture("broadleaf.atf")));
    ASSERT_TRUE(plain.Compute(nullptr, 1, true));
    EXPECT_TRUE(plain.GetBranchGeometry()->m_aTexCoords[7].empty());
}

// Values read from the sections grow the same tree as the same values set in code.
TEST(SupplementalSections, FileValuesReachTheGrowth)
{
    // Three trees from one main design: settings from a file, the same settings assigned in code,
    // and none of them. The first two must agree and the third must differ.
    CArboraRT fromFile, inCode, plain;
    ASSERT_TRUE(atfLoad(fromFile, atfFixture("broadleaf_sections.atf"))) << CArboraRT::GetCurrentError();
    ASSERT_TRUE(atfLoad(inCode, atfFixture("broadleaf.atf")));
    ASSERT_TRUE(atfLoad(plain, atfFixture("broadleaf.atf")));
    const CTreeEngine& f = *fromFile.GetTreeEngine();
    CTreeEngine& c = Engine(inCode);
    ASSERT_EQ(f.m_aBranchLevels.size(), 3u);
    // Checks that the fixture really sets something. If the sections had not been read, the copies
    // below would carry defaults and the two trees would agree for the wrong reason.
    ASSERT_EQ(f.m_aBranchLevels[0]->m_nFlareCount, 4);
    ASSERT_TRUE(f.m_aBranchLevels[0]->m_aTexControls[1].m_bUWindow);
    for (size_t k = 0; k < 3; ++k) {
        const SArbBranchInfo& from = *f.m_aBranchLevels[k];
        // Each setting from the sections that the fixture uses and growth depends on has to be
        // copied here. A new one that is added to the fixture but not to this list makes the
        // positions or coordinates at the end differ.
        SArbBranchInfo& to = *c.m_aBranchLevels[k];
        std::copy(from.m_aTexControls, from.m_aTexControls + 7, to.m_aTexControls);
        to.m_fSegmentExponent = from.m_fSegmentExponent;
        to.m_nFlareCount = from.m_nFlareCount;
        to.m_fFlareBalance = from.m_fFlareBalance;
        to.m_fFlareWidth = from.m_fFlareWidth;
        to.m_fFlareWidthVariance = from.m_fFlareWidthVariance;
        to.m_fFlareRadialExponent = from.m_fFlareRadialExponent;
        to.m_fFlareStrength = from.m_fFlareStrength;
        to.m_fFlareStrengthVariance = from.m_fFlareStrengthVariance;
        to.m_fFlareLength = from.m_fFlareLength;
        to.m_fFlareLengthVariance = from.m_fFlareLengthVariance;
        to.m_fFlareLengthExponent = from.m_fFlareLengthExponent;
        to.m_fRoughness = from.m_fRoughness;
        to.m_fRoughnessWave = from.m_fRoughnessWave;
        to.m_fRoughnessFrequency = from.m_fRoughnessFrequency;
        to.m_fRandomRoughness = from.m_fRandomRoughness;
        to.m_nPruneDepth = from.m_nPruneDepth;
        to.m_fNodeProbability = from.m_fNodeProbability;
        to.m_fNodeMinAngle = from.m_fNodeMinAngle;
        to.m_bNoAlternatingTwist = from.m_bNoAlternatingTwist;
    }
    // The root support has seven layers of its own, the extra group in 50000, and they aren't
    // reached by the loop over the levels.
    std::copy(f.m_pRootSupport->m_aTexControls, f.m_pRootSupport->m_aTexControls + 7, c.m_pRootSupport->m_aTexControls);
    c.m_bFloorEnabled = f.m_bFloorEnabled;
    c.m_fFloorHeight = f.m_fFloorHeight;
    c.m_nFloorLevel = f.m_nFloorLevel;
    c.m_fFloorExponent = f.m_fFloorExponent;
    c.m_fFloorResistance = f.m_fFloorResistance;
    c.m_fInitialRotation = f.m_fInitialRotation;
    for (CArboraRT* tree : {&fromFile, &inCode, &plain})
        ASSERT_TRUE(tree->Compute(nullptr, 1, false)) << CArboraRT::GetCurrentError();
    const CIndexedGeometry &a = *fromFile.GetBranchGeometry(), &b = *inCode.GetBranchGeometry(), &p = *plain.GetBranchGeometry();
    // Exact equality is right here: both trees run the same arithmetic on the same numbers with
    // the same arguments to Compute.
    EXPECT_EQ(a.m_aPositions, b.m_aPositions);
    for (int layer = 0; layer < 7; ++layer)
        EXPECT_EQ(a.m_aTexCoords[layer], b.m_aTexCoords[layer]) << layer;
    // The counterpart to the comparisons above. If growth ignored the settings, all three trees
    // would be alike and those would pass as well.
    EXPECT_NE(a.m_aPositions, p.m_aPositions);
    EXPECT_NE(a.m_aTexCoords[1], p.m_aTexCoords[1]);
}

TEST(SupplementalSections, EveryCutOfTheKitchenSinkStaysInItsBytes)
{
    const Data sink = atfFixture("kitchen_sink.atf");
    CTreeFileAccess probe(sink.data(), static_cast<int32_t>(sink.size()));
    CTreeEngine engine(nullptr);
    // Parsing the main block alone leaves the probe at the first supplemental byte. Cuts start
    // there, so n runs from a file without any section to one that lacks its last byte.
    engine.Parse(probe);
    int loaded = 0;
    for (size_t n = static_cast<size_t>(probe.Position()); n < sink.size(); ++n) {
        // Copies exactly n bytes instead of passing a shorter length over the whole file. A read
        // past the cut then leaves the block, where a memory checker can notice it, and doesn't
        // land on the bytes of the full file.
        Data cut(sink.begin(), sink.begin() + static_cast<long>(n));
        CArboraRT tree;
        if (atfLoad(tree, cut)) {
            ++loaded;
            CArboraRT again;
            // A cut may load or fail, either is fine. One that loads has to give a tree that can
            // be saved and read back, so a section that was only half taken in must not spoil the
            // writer's output.
            ASSERT_TRUE(atfLoad(again, atfSave(tree))) << n;
        }
    }
    // Cuts at the ends of sections load; most others fail.
    EXPECT_GT(loaded, 20);
    // The upper limit catches a reader that has become too lenient and accepts sections broken off
    // in the middle; the lower one catches a reader that refuses cuts between sections. Adding
    // sections to the fixture can move the count.
    EXPECT_LT(loaded, 400);
}

} // namespace
