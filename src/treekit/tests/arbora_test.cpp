// The tree object: life cycle, refusals, instances, clones, the tree list and kit memory.
#include "treekit/arb_engine.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Seed 1 leaves the file's 77 in place, so a second Compute with seed 5 would show in m_nSeed if
// it were applied. After that the order matters: the first DeleteTransientData has data to drop,
// and each later call finds none.
TEST(CArboraRT, ComputeOnceAndTransientData)
{
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("full.atf")));
    ASSERT_TRUE(tree.Compute(nullptr, 1, true));
    EXPECT_TRUE(tree.IsComputed());
    EXPECT_EQ(tree.GetTreeEngine()->m_nSeed, 77);
    CArboraRT::ResetError();
    // The ignored call still returns true; only the error text tells it from a real one.
    // ResetError runs before it so that the text compared can only come from this call.
    EXPECT_TRUE(tree.Compute(nullptr, 5, true));
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "Compute() called more than once for single tree model (ignored)");
    EXPECT_EQ(tree.GetTreeEngine()->m_nSeed, 77);

    CArboraRT::ResetError();
    tree.DeleteTransientData();
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "");
    tree.DeleteTransientData();
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "DeleteTransientData() called with no intact transient data");
    int32_t length = 5;
    EXPECT_EQ(tree.SaveTree(length), nullptr);
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "cannot Save() after DeleteTransientData() is called");
    EXPECT_EQ(tree.Clone(), nullptr);
}

TEST(CArboraRT, SeedsOfCompute)
{
    // An expected value of 0 marks the drawn case. Seeds 77 and 4242 are taken as given, 1 keeps
    // the file's 77, and 0 draws a new seed.
    struct Case {
        uint32_t seed;
        int32_t expected; // 0: drawn in [2, 1000000)
    } cases[] = {{1, 77}, {0, 0}, {77, 77}, {4242, 4242}};
    // A tree computes only once, so each seed needs a freshly loaded tree.
    for (const Case& c : cases) {
        CArboraRT tree;
        ASSERT_TRUE(atfLoad(tree, atfFixture("full.atf")));
        ASSERT_TRUE(tree.Compute(nullptr, c.seed, false));
        const int32_t seed = tree.GetTreeEngine()->m_nSeed;
        if (c.expected) {
            EXPECT_EQ(seed, c.expected) << c.seed;
        } else {
            EXPECT_GE(seed, 2);
            EXPECT_LT(seed, 1000000);
        }
    }
}

TEST(CArboraRT, LoadFromFile)
{
    CArboraRT tree;
    CArboraRT::SetError("before");
    // The cast names the filename overload. A null path returns false and leaves the earlier error
    // text "before" as it was.
    EXPECT_FALSE(tree.LoadTree(static_cast<const char*>(nullptr)));
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "before");

    // The %s and %n in the path must come back verbatim in the message, which fails if the path is
    // ever used as a format string.
    const std::string missing = std::string(ATF_FIXTURE_DIR) + "/no such %s %n tree.atf";
    EXPECT_FALSE(tree.LoadTree(missing.c_str()));
    EXPECT_EQ(std::string(CArboraRT::GetCurrentError()),
              "CArboraRT::LoadTree(Filename) - failed [failed to load file '" + missing + "' [No such file or directory]]");

    const std::string empty = testing::TempDir() + "/empty.atf";
    // Opening for "wb" and closing at once leaves a file of 0 bytes, which exists but has no
    // content to load.
    std::fclose(std::fopen(empty.c_str(), "wb"));
    EXPECT_FALSE(tree.LoadTree(empty.c_str()));
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the message open.
    EXPECT_EQ(std::string(CArboraRT::GetCurrentError()).rfind("CArboraRT::LoadTree(Filename) - failed [file seek failed on '" + empty, 0), 0u);

    const std::string full = std::string(ATF_FIXTURE_DIR) + "/full.atf";
    // The same tree object loads a good file after three refused ones, so a failed load must not
    // leave it unusable.
    EXPECT_TRUE(tree.LoadTree(full.c_str())) << CArboraRT::GetCurrentError();
    EXPECT_EQ(tree.GetTreeEngine()->m_nSeed, 77);
    const std::string bad = std::string(ATF_FIXTURE_DIR) + "/bad_begin.atf";
    EXPECT_FALSE(tree.LoadTree(bad.c_str()));
    // The tree was loaded by filename, yet the text names the memory block form: content errors
    // are reported there, while the filename text is for files that cannot be read.
    EXPECT_STREQ(CArboraRT::GetCurrentError(), "CArboraRT::LoadTree(Memory block) - threw an unknown system exception");
}

TEST(CArboraRT, InstancesShareTheModel)
{
    const int64_t before = CArboraRT::GetAllocatedBytes();
    {
        // The base lives on the heap so that it can be deleted while its instance is still alive.
        CArboraRT* base = new CArboraRT;
        ASSERT_TRUE(atfLoad(*base, atfFixture("full.atf")));
        ASSERT_TRUE(base->Compute(nullptr, 1, true));
        CArboraRT* instance = base->MakeInstance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->InstanceOf(), base);
        EXPECT_EQ(base->InstanceOf(), nullptr);
        EXPECT_TRUE(instance->IsComputed());
        EXPECT_EQ(instance->GetTreeEngine(), base->GetTreeEngine());
        ASSERT_NE(arbKit().m_pTrees, nullptr);
        // The list holds base trees while the counter holds every tree: one base with one instance
        // gives a list of 1 and a count of 2.
        EXPECT_EQ(arbKit().m_pTrees->size(), 1u);
        EXPECT_EQ(arbKit().m_nTreeCount, 2);

        // Delete operations skip instances and shared models.
        instance->DeleteBranchGeometry();
        base->DeleteBranchGeometry();
        base->DeleteFrondGeometry();
        // Both trees are computed here, so it is the sharing alone that keeps the geometry.
        // Deleting it would take it away from the other tree as well.
        EXPECT_NE(base->GetTreeEngine()->m_pBranchGeometry, nullptr);

        // The instance outlives its base: InstanceOf turns null instead of dangling, and the
        // shared engine stays readable until the instance goes too.
        delete base;
        EXPECT_EQ(instance->InstanceOf(), nullptr);
        EXPECT_EQ(instance->GetTreeEngine()->m_nSeed, 77);
        EXPECT_EQ(arbKit().m_nTreeCount, 1);
        delete instance;
    }
    // The list itself is released with the last tree. A leftover list would also show in the byte
    // count below.
    EXPECT_EQ(arbKit().m_pTrees, nullptr);
    EXPECT_EQ(arbKit().m_nTreeCount, 0);
    EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);

    // A tree without instances shows the other side of the rule: the delete is ignored before
    // Compute and releases the geometry after it.
    CArboraRT alone;
    ASSERT_TRUE(atfLoad(alone, atfFixture("full.atf")));
    alone.DeleteBranchGeometry(); // not computed yet: nothing happens
    EXPECT_NE(alone.GetTreeEngine()->m_pBranchGeometry, nullptr);
    ASSERT_TRUE(alone.Compute());
    alone.DeleteBranchGeometry();
    EXPECT_EQ(alone.GetTreeEngine()->m_pBranchGeometry, nullptr);
}

// Unlike an instance, a clone gets an engine of its own and its own entry in the tree list, and it
// saves to the same bytes as the file the source was loaded from.
TEST(CArboraRT, CloneIsABaseOfItsOwn)
{
    CArboraRT tree;
    std::vector<unsigned char> full = atfFixture("full.atf");
    ASSERT_TRUE(atfLoad(tree, full));
    CArboraRT* clone = tree.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->InstanceOf(), nullptr);
    EXPECT_NE(clone->GetTreeEngine(), tree.GetTreeEngine());
    EXPECT_EQ(arbKit().m_pTrees->size(), 2u);
    EXPECT_EQ(atfSave(*clone), full);
    delete clone;
    EXPECT_EQ(arbKit().m_pTrees->size(), 1u);
}

TEST(CArboraRT, TreeListAndMemoryReturn)
{
    // Declared outside the loop so that it outlives every scope that installs it and every block
    // it hands out.
    CountingAllocator counting;
    for (bool withAllocator : {false, true}) {
        ScopedAllocator scope(withAllocator ? &counting : nullptr);
        // Taken after the allocator is switched, so both rounds compare against a figure from
        // their own setup.
        const int64_t before = CArboraRT::GetAllocatedBytes();
        {
            CArboraRT a;
            ASSERT_TRUE(atfLoad(a, atfFixture("full.atf")));
            ASSERT_TRUE(a.Compute());
            // The saved bytes sit in a standard vector, outside kit memory, so the vector does not
            // affect the counts below.
            std::vector<unsigned char> saved = atfSave(a);
            EXPECT_FALSE(saved.empty());
        }
        EXPECT_EQ(arbKit().m_pTrees, nullptr);
        EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);
        if (withAllocator) {
            // Without at least one call, the live count of 0 below would hold even if the kit
            // never used the allocator.
            EXPECT_GT(counting.calls, 0);
            EXPECT_EQ(counting.live, 0);
        }
        // A new tree must build the list again after it was released. It is declared after the
        // scope object, so it is destroyed first, while its allocator is still installed.
        CArboraRT again;
        ASSERT_NE(arbKit().m_pTrees, nullptr);
        EXPECT_EQ(arbKit().m_pTrees->size(), 1u);
    }
}

TEST(CArboraRT, ReleasedBranchLevelsServeTheNextLoad)
{
    const std::vector<unsigned char> full = atfFixture("full.atf");
    const int64_t before = CArboraRT::GetAllocatedBytes();
    // Only addresses are kept, for comparison; they are not followed once the tree is gone. A set
    // also ignores the order in which the blocks are handed out again.
    std::set<const void*> first;
    {
        CArboraRT tree;
        ASSERT_TRUE(atfLoad(tree, full));
        for (const SArbBranchInfo* info : tree.GetTreeEngine()->m_aBranchLevels)
            first.insert(info);
    }
    ASSERT_EQ(first.size(), 3u);
    // Kept blocks are not allocated bytes.
    EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);
    // At least, not exactly: other blocks released with the tree may be kept as well.
    EXPECT_GE(arbKit().m_nSpareBytes, 3 * sizeof(SArbBranchInfo));
    {
        CArboraRT tree;
        ASSERT_TRUE(atfLoad(tree, full));
        std::set<const void*> second;
        for (const SArbBranchInfo* info : tree.GetTreeEngine()->m_aBranchLevels)
            second.insert(info);
        EXPECT_EQ(second, first);
    }
    EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);

    // The kit keeps at most 2 MiB; the rest goes back to the heap.
    std::vector<void*> blocks;
    // Three blocks of 1 MiB are held at the same time, so they are distinct and together exceed
    // the 2 MiB limit when released.
    for (int i = 0; i < 3; ++i)
        blocks.push_back(arbAllocReusable(1u << 20));
    for (void* block : blocks)
        arbFreeReusable(block);
    EXPECT_LE(arbKit().m_nSpareBytes, 2u << 20);
    // More than 1 MiB must stay, so reaching the limit turns away the excess and does not empty
    // the whole store.
    EXPECT_GT(arbKit().m_nSpareBytes, 1u << 20);
    EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);

    // An installed allocator never sees a heap block: the kept ones are released first.
    CountingAllocator counting;
    {
        ScopedAllocator scope(&counting);
        EXPECT_EQ(arbKit().m_nSpareBytes, 0u);
        EXPECT_EQ(arbKit().m_pSpareBlocks, nullptr);
        {
            CArboraRT tree;
            ASSERT_TRUE(atfLoad(tree, full));
        }
        EXPECT_EQ(counting.live, 0);
        // With an allocator installed nothing is kept back either: the released tree's blocks all
        // return to it, which the live count of 0 confirms.
        EXPECT_EQ(arbKit().m_nSpareBytes, 0u);
    }
    EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);
}

TEST(CArboraRT, ReleasedGeometryArraysServeTheNextCompute)
{
    const std::vector<unsigned char> broadleaf = atfFixture("broadleaf.atf");
    // Blocks are kept only while the kit uses the heap, so the test first makes sure that no
    // allocator is installed.
    CArboraRT::SetAllocator(nullptr);
    const int64_t before = CArboraRT::GetAllocatedBytes();
    const void* positions = nullptr;
    size_t capacity = 0;
    {
        CArboraRT tree;
        ASSERT_TRUE(atfLoad(tree, broadleaf));
        ASSERT_TRUE(tree.Compute(nullptr, 1, true));
        const ArbVector<float>& p = tree.GetTreeEngine()->m_pBranchGeometry->m_aPositions;
        positions = p.data();
        capacity = p.capacity();
    }
    // A precondition of the test: an array below this size is not kept, and the checks that follow
    // would then say nothing. Capacity counts, not size, since it decides the length of the block.
    ASSERT_GE(capacity * sizeof(float), kArbReusableArray);
    EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);
    std::set<const void*> spare;
    // The kept blocks form a linked list that lives in the blocks themselves: the first bytes of
    // each hold the address of the next, and null ends it.
    for (void* block = arbKit().m_pSpareBlocks; block; block = *static_cast<void**>(block))
        spare.insert(block);
    EXPECT_EQ(spare.count(positions), 1u);
    {
        // The same tree again grows its streams through the same sizes and takes the kept blocks.
        CArboraRT tree;
        ASSERT_TRUE(atfLoad(tree, broadleaf));
        ASSERT_TRUE(tree.Compute(nullptr, 1, true));
        const ArbVector<float>& p = tree.GetTreeEngine()->m_pBranchGeometry->m_aPositions;
        // Membership is enough, since growing through several sizes may end in a different kept
        // block than the first time.
        EXPECT_EQ(spare.count(p.data()), 1u);
        // Small arrays stay with the heap.
        ArbVector<float> small(16);
        EXPECT_EQ(spare.count(small.data()), 0u);
    }
    EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);
    EXPECT_LE(arbKit().m_nSpareBytes, 2u << 20);
}

// Round k makes the k-th allocation fail, and k grows until construction, load, Compute and save
// all succeed. Whatever step is hit, the tree must report an error and give back every byte.
TEST(CArboraRT, AllocationFailureAtEveryStep)
{
    const std::vector<unsigned char> full = atfFixture("full.atf");
    CountingAllocator counting;
    ScopedAllocator scope(&counting);
    const int64_t before = CArboraRT::GetAllocatedBytes();
    // constructed stays true once any tree was built, while loaded reflects the latest round only.
    bool constructed = false, loaded = false;
    for (int64_t k = 1; !(constructed && loaded); ++k) {
        // The call count starts again each round, so failAt counts from this round's first
        // allocation.
        counting.calls = 0;
        counting.failAt = k;
        bool ok = false;
        {
            CArboraRT tree;
            if (!tree.GetTreeEngine()) {
                // A tree whose construction failed holds nothing and refuses everything.
                EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before) << k;
                EXPECT_FALSE(atfLoad(tree, full));
                EXPECT_STREQ(CArboraRT::GetCurrentError(), "tree model was not constructed (out of memory)");
                EXPECT_FALSE(tree.Compute());
                EXPECT_EQ(tree.MakeInstance(), nullptr);
                EXPECT_EQ(tree.Clone(), nullptr);
                // These two have no result to check; on a tree without an engine they must simply
                // return.
                tree.DeleteTransientData();
                tree.DeleteBranchGeometry();
            }
            // The chain stops at its first failing step, so the error text checked below belongs
            // to that step.
            ok = atfLoad(tree, full) && tree.Compute() && !atfSave(tree).empty();
            if (!ok) {
                EXPECT_STRNE(CArboraRT::GetCurrentError(), "");
            }
            constructed = constructed || tree.GetTreeEngine();
            loaded = ok;
            // MakeInstance may fail here and return null, which delete accepts.
            CArboraRT* instance = tree.MakeInstance();
            delete instance;
        }
        // Checked after the tree's scope has closed, so anything still live is a leak of the
        // failing path. ASSERT ends the test at the first bad k.
        ASSERT_EQ(counting.live, 0) << k;
        ASSERT_EQ(CArboraRT::GetAllocatedBytes(), before) << k;
        ASSERT_EQ(arbKit().m_pTrees, nullptr) << k;
        // Ends the loop should a round never succeed.
        ASSERT_LT(k, 100000);
    }
}

TEST(CArboraRT, EventsAndSwitches)
{
    CArboraRT::NotifyAllTreesOfEvent(1); // no tree: nothing to do
    CArboraRT tree;
    CArboraRT::NotifyAllTreesOfEvent(0);
    CArboraRT::NotifyAllTreesOfEvent(1);
    // The switch is shared by all trees, so it is set before the load and Compute that read it and
    // put back at the end for the tests that follow.
    CArboraRT::SetTextureFlip(true);
    EXPECT_TRUE(CArboraRT::GetTextureFlip());
    CArboraRT::SetPreallocation(1);
    EXPECT_EQ(CArboraRT::GetPreallocation(), 1);
    EXPECT_NE(std::string(CArboraRT::Version()).find("4.2"), std::string::npos);
    CArboraRT::SetError("x");
    EXPECT_STREQ(CArboraRT::ResetError(), "");

    // With the flip the default texture coordinates turn negative.
    ASSERT_TRUE(atfLoad(tree, atfFixture("root_support.atf")));
    ASSERT_TRUE(tree.Compute());
    const SArbLeafInfo& leaf = tree.GetTreeEngine()->m_cLeafInfo;
    ASSERT_EQ(arbCountOf(leaf.m_pDefaultTexCoords), 32);
    // Four corner pairs. The 32 values repeat these eight numbers four times, hence the index i %
    // 8.
    const float flipped[8] = {0.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(leaf.m_pDefaultTexCoords[i], flipped[i % 8]) << i;
    EXPECT_EQ(arbCountOf(leaf.m_pRockingValues), 3);
    EXPECT_EQ(arbCountOf(leaf.m_ppCards), 4);
    EXPECT_EQ(arbCountOf(leaf.m_ppCards[0]), 2 * 3 * 32);
    CArboraRT::SetTextureFlip(false);
}

TEST(CTreeEngine, PositionAssignCopiesThreeValues)
{
    CTreeEngine a(nullptr), b(nullptr);
    b.m_afPosition[0] = 1.0f;
    b.m_afPosition[1] = 2.0f;
    b.m_afPosition[2] = 3.0f;
    b.m_fLodValue = 0.25f;
    // Called through the base type, Assign copies only the position part. The LOD value of a stays
    // at its initial 1.0 and does not become the 0.25 of b.
    CArbPosition& base = a;
    base.Assign(b);
    EXPECT_EQ(a.m_afPosition[0], 1.0f);
    EXPECT_EQ(a.m_afPosition[1], 2.0f);
    EXPECT_EQ(a.m_afPosition[2], 3.0f);
    EXPECT_EQ(a.m_fLodValue, 1.0f);
}

} // namespace
