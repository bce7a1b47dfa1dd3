// The forest without a GL device: the instance registry, its geometric queries, filing into the
// slots' cells, owners and the scenario's trees. Types are bare (no model) unless a test loads one.
#include "core/world.h"
#include "vegetation/atf.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "world/ob.h"
#include "world/trnslot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The fixture lends the centre slot to the forest as supercell (2, -1), with its own cells in
// place of the slot's. The slot is global, so its former contents are saved and put back;
// otherwise it would point at cells_ after the fixture is destroyed.
class Forest : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldSetOrigin(Vec3d{0, 0, 0});
        slot_ = trnGetSlot(TRN_CENTER_SLOT);
        saved_ = *slot_;
        slot_->supercellX = 2;
        slot_->supercellY = -1;
        slot_->forest = &cells_;
    }
    void TearDown() override
    {
        // The order matters: the scenario's trees go first, while their cells and types still
        // exist, then whatever is left in the cells, and the types last. The final take clears the
        // re-cull flag, so the next test does not start with a pending change.
        atfPlaceScenarioTree(-1, nullptr, false, 1.0f);
        atfReleaseSlotTrees(&cells_);
        *slot_ = saved_;
        atfFreeTreeTypes();
        atfTakeInstancesChanged();
    }
    void Types(int n)
    {
        // The types are handed over and not deleted here; TearDown releases them through
        // atfFreeTreeTypes.
        for (int i = 0; i < n; ++i)
            atfAdoptTreeType(new CTree);
    }
    // Takes world coordinates, with the height fixed at 5. The default layer of 1 makes a
    // terrain-layer tree; tests of owned trees pass layer 0. The result is null when no type is
    // loaded.
    TreeInstance* Add(double x, double y, int type = 0, OBJECT* owner = nullptr, int layer = 1)
    {
        const double p[3] = {x, y, 5.0};
        return atfAddTreeInstance(owner, type, &cells_, p, layer);
    }

    AtfForestCells cells_;
    SupercellSlot* slot_ = nullptr;
    SupercellSlot saved_;
};

} // namespace

TEST_F(Forest, RegistryCountsEachInstanceOnceAndNeverTakesAReusedAddressForLive)
{
    const int32_t before = atfGetTreeInstanceCount();
    TreeInstance* a = atfNewTreeInstance();
    EXPECT_EQ(atfGetTreeInstanceCount(), before + 1);
    EXPECT_TRUE(atfIsTreeInstanceLive(a));
    EXPECT_GE(a->phase, 0.0f);
    EXPECT_LE(a->phase, 1000.0f);
    EXPECT_EQ(a->phase, std::floor(a->phase));
    // Taken while the instance is live, because the bare address cannot tell it from a later
    // instance in the same memory.
    const TreeRef old = atfTreeRef(a);
    atfDeleteTreeInstance(a);
    atfDeleteTreeInstance(a); // twice: counted once
    atfDeleteTreeInstance(nullptr);
    EXPECT_EQ(atfGetTreeInstanceCount(), before);
    EXPECT_FALSE(atfIsTreeInstanceLive(old));
    // However the allocator reuses addresses, an old reference is never the new instance.
    std::vector<TreeInstance*> fresh;
    // Sixty-four allocations make it likely, though not certain, that the freed address is handed
    // out again; the checks hold either way.
    for (int i = 0; i < 64; ++i)
        fresh.push_back(atfNewTreeInstance());
    EXPECT_FALSE(atfIsTreeInstanceLive(old));
    for (TreeInstance* t : fresh) {
        EXPECT_TRUE(atfIsTreeInstanceLive(atfTreeRef(t)));
        atfDeleteTreeInstance(t);
    }
    EXPECT_EQ(atfGetTreeInstanceCount(), before);
    // Phases are whole numbers 0 to 1000, all of them in reach.
    float lowest = 1e9f, highest = -1.0f;
    // If the draws are even over the 1001 values, one given value is missed in 20000 draws with a
    // chance of about e^-20, so both ends can be demanded exactly.
    for (int i = 0; i < 20000; ++i) {
        TreeInstance* t = atfNewTreeInstance();
        lowest = std::min(lowest, t->phase);
        highest = std::max(highest, t->phase);
        atfDeleteTreeInstance(t);
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 1000.0f);
}

TEST_F(Forest, TypeIndexClampAndNoTypesPlaceNothing)
{
    // With no types there is no valid index, so even the clamp's result is -1, and Add then has to
    // refuse.
    int32_t i = 3;
    atfClampTreeTypeIndex(i);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(Add(100, 100, 3), nullptr);
    EXPECT_EQ(atfGetTreeInstanceCount(), 0);
    Types(5);
    const struct {
        int32_t in, out;
    } rows[] = {{7, 4}, {-2, 0}, {4, 4}, {0, 0}, {5, 4}};
    for (auto r : rows) {
        int32_t v = r.in;
        atfClampTreeTypeIndex(v);
        EXPECT_EQ(v, r.out) << r.in;
    }
    // Adding a tree clamps its type too: index 9 with five types loaded becomes 4 instead of
    // failing.
    TreeInstance* t = Add(33000, -10000, 9);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type(), 4);
    EXPECT_EQ(atfAddTreeInstance(nullptr, 0, nullptr, t->position, 1), nullptr); // no slot: none
}

TEST_F(Forest, BoundsAndSpheres)
{
    float box[6] = {0, 0, 0, 1, 1, 1};
    // The fourth number is the radius. A negative one leaves the box alone, and so must NaN, which
    // a plain "less than zero" test would let through.
    const float below[4] = {5, 5, 5, -1};
    atfGrowBoundsBySphere(box, below);
    const float nan[4] = {5, 5, 5, NAN};
    atfGrowBoundsBySphere(box, nan);
    EXPECT_EQ(box[3], 1.0f);
    const float point[4] = {3, -2, 0.5f, 0};
    atfGrowBoundsBySphere(box, point);
    // The zero radius still counts as a point: x grows to 3 and y down to -2, while z 0.5 already
    // lies within 0 to 1.
    const float want[6] = {0, -2, 0, 3, 1, 1};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(box[k], want[k]) << k;
    const float ball[4] = {0, 0, 0, 2};
    atfGrowBoundsBySphere(box, ball);
    EXPECT_EQ(box[0], -2.0f);
    EXPECT_EQ(box[5], 2.0f);
    float bare[6] = {9, 9, 9, 9, 9, 9};
    atfGetTreeBounds(nullptr, bare); // no model: a point box at the origin
    for (float v : bare)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(Forest, TrunkSegmentTest)
{
    const float a[3] = {-5, 0, 1}, b[3] = {5, 0, 1}, c[3] = {0, 0, 2};
    // Starting values that no hit produces, so the checks below see what the call wrote.
    float t = -9, p[3] = {};
    // In the plane the quadratic is 100t² - 100t + 24, with discriminant 400. The approximate root
    // 20.5 gives t = (100 - 20.5) / 200 = 0.3975 and x = -5 + 3.975 = -1.025; an exact root would
    // give 0.4 and -1.
    EXPECT_EQ(atfSegmentHitsTrunk(a, b, c, 1, 0, false, &t, p), 0);
    EXPECT_FLOAT_EQ(t, 0.3975f); // the root taken by halving the exponent: 20.5, not 20
    EXPECT_FLOAT_EQ(p[0], -1.025f);
    EXPECT_FLOAT_EQ(p[1], 0.0f);
    EXPECT_FLOAT_EQ(p[2], 1.0f);
    // With the flag set, the number before it limits the height. The hit lies 1 from c in z, so a
    // limit of 3 accepts it and 0.5 rejects it; with the flag clear, as above, a limit of 0 does
    // not matter.
    EXPECT_EQ(atfSegmentHitsTrunk(a, b, c, 1, 3, true, &t, p), 0);
    EXPECT_EQ(atfSegmentHitsTrunk(a, b, c, 1, 0.5f, true, &t, p), -1);
    // Starting inside the trunk is a miss: the entry point at x = -1 lies behind the start, at t =
    // -0.25.
    const float inside[3] = {0.2f, 0, 1};
    EXPECT_EQ(atfSegmentHitsTrunk(inside, b, c, 1, 0, false, &t, p), -1);
    // Passes 3 from the axis of a trunk of radius 1, so the discriminant is negative and there is
    // no root to take.
    const float far[3] = {-5, 3, 1}, farEnd[3] = {5, 3, 1};
    EXPECT_EQ(atfSegmentHitsTrunk(far, farEnd, c, 1, 0, false, &t, p), -1);
    const float shortEnd[3] = {-3, 0, 1}; // ends before the trunk
    EXPECT_EQ(atfSegmentHitsTrunk(a, shortEnd, c, 1, 0, false, &t, p), -1);
    // A vertical segment has no length in the plane, so the quadratic's leading coefficient is
    // zero and must not be divided by.
    const float up[3] = {-3, 0, 10}, down[3] = {-3, 0, -10}; // vertical, beside the trunk
    EXPECT_EQ(atfSegmentHitsTrunk(up, down, c, 1, 0, false, &t, p), -1);
}

TEST_F(Forest, YawHashAndCellFiling)
{
    // The x factor is 7159, and 7159 % 12 = 7, giving 7 steps of 30 degrees.
    EXPECT_EQ(atfTreeYaw(1, 0), 210);
    EXPECT_EQ(atfTreeYaw(1.9, 0.7), 210); // truncated toward zero
    EXPECT_EQ(atfTreeYaw(0, 0), 0);
    EXPECT_EQ(atfTreeYaw(0, 1), 30 * (15137 % 12));
    // Past 2^31 the sum wraps in 32 bits; beyond 64 bits the coordinate counts as 0.
    const uint32_t big = static_cast<uint32_t>(uint64_t(3000000000ull) * 7159u);
    EXPECT_EQ(atfTreeYaw(3e9, 0), 30 * (big % 12));
    EXPECT_EQ(atfTreeYaw(1e30, 1), atfTreeYaw(0, 1));
    EXPECT_EQ(atfTreeYaw(NAN, 1), atfTreeYaw(0, 1));
    // The remainder is taken unsigned: -7159 wraps to 4294960137, whose remainder by 12 is 9, so
    // the yaw is 270. A signed remainder would give -210.
    EXPECT_EQ(atfTreeYaw(-1, 0), 30 * (uint32_t(-7159) % 12));

    Types(2);
    // Both positions truncate to (33001, -10000), so the two trees must share one yaw.
    TreeInstance* t = Add(33001.4, -10000.2);
    TreeInstance* u = Add(33001.9, -10000.8);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(t->yaw, u->yaw);
    // The same rounded degree-to-radian factor as the expected rotation needs; the third element
    // is the negated sine.
    EXPECT_FLOAT_EQ(t->rotation[0], std::sin(t->yaw * 0.017453f));
    EXPECT_FLOAT_EQ(t->rotation[1], std::cos(t->yaw * 0.017453f));
    EXPECT_FLOAT_EQ(t->rotation[2], -t->rotation[0]);
    EXPECT_EQ(t->scale, 1.0f);
    EXPECT_TRUE(t->flags & TREE_TERRAIN_LAYER);
    EXPECT_TRUE(t->flags & TREE_NO_COLLISION);
    // Cell borders of supercell (2, -1): x from 25600, y from -12800.
    const struct {
        double x, y;
        int cell;
    } rows[] = {{25600, -12800, 0}, {26400, -12800, 1}, {26399.99, -12800, 0}, {25600, -12000, 16},
                {25600 + 15 * 800, -12800 + 15 * 800, 255}, {38399.9, -0.1, 255}};
    // Cells are 800 wide, 16 to a row, with x running fastest: index = row * 16 + column. One row
    // up in y is therefore 16, and the last corner is 15 * 16 + 15 = 255.
    for (auto r : rows) {
        TreeInstance* tree = Add(r.x, r.y);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->cell, &cells_.cells[r.cell]) << r.x << " " << r.y;
        EXPECT_EQ(cells_.cells[r.cell].trees.count(tree), 1u);
    }
}

TEST_F(Forest, OwnersBoundsAndRemoval)
{
    Types(1);
    OBJECT a{}, b{};
    // Not zero, so that the check below can tell an offset shifted by the centre of the tree's box
    // from one overwritten by it.
    a.centreOffset[0] = 4;
    a.flags2 = OBJECT2_TREES;
    TreeInstance* t = Add(33000, -10000, 0, &a, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(a.tree, t);
    float box[6];
    atfGetTreeBounds(atfGetTree(0), box);
    EXPECT_EQ(a.radius, t->size);
    // A tree's size is the longest side of its bounds, and the owner takes that as its radius.
    EXPECT_EQ(t->size, std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}));
    EXPECT_EQ(a.centreOffset[0], 4.0f - (box[0] + box[3]) * 0.5f);
    EXPECT_EQ(a.localMax[2], box[5]);
    EXPECT_FALSE(t->flags & TREE_TERRAIN_LAYER);
    b.flags3 = OBJECT3_BOUNDSFIXED;
    b.radius = 7;
    TreeInstance* fixed = Add(33010, -10000, 0, &b, 0);
    EXPECT_EQ(b.tree, nullptr); // fixed bounds: left alone
    EXPECT_EQ(b.radius, 7.0f);
    // The owner points at its newest tree, but the first one stays live and still belongs to it.
    TreeInstance* second = Add(33020, -10000, 0, &a, 0);
    EXPECT_EQ(a.tree, second);

    // A third object owning nothing: its flags are cleared, the forest re-culls.
    atfTakeInstancesChanged();
    OBJECT none{};
    // The extra bits 1 and 8 stand for unrelated flags, which the removal must keep.
    none.flags2 = OBJECT2_TREES | 1;
    none.flags3 = OBJECT3_BOUNDSFIXED | 8;
    atfRemoveObjectTrees(&none);
    EXPECT_EQ(none.flags2, 1u);
    EXPECT_EQ(none.flags3, 8u);
    EXPECT_TRUE(atfTakeInstancesChanged());
    EXPECT_TRUE(atfIsTreeInstanceLive(t));

    // Both of this owner's trees go, though a.tree named only the second, so the removal has to go
    // by each tree's owner.
    atfRemoveObjectTrees(&a);
    EXPECT_FALSE(atfIsTreeInstanceLive(t));
    EXPECT_FALSE(atfIsTreeInstanceLive(second));
    EXPECT_EQ(a.tree, nullptr);
    EXPECT_EQ(a.flags2, 0u);
    EXPECT_TRUE(atfIsTreeInstanceLive(fixed));
    EXPECT_EQ(cells_.treeCount(), 1);
    // b.tree was null throughout, yet its tree is found and removed.
    atfRemoveObjectTrees(&b);
    EXPECT_EQ(cells_.treeCount(), 0);
    // With no owned tree anywhere, removal changes nothing at all.
    atfTakeInstancesChanged();
    atfRemoveObjectTrees(&none);
    // Unlike the earlier call, made while other objects owned trees, this one leaves even the tree
    // flag set.
    none.flags2 = OBJECT2_TREES;
    atfRemoveObjectTrees(&none);
    EXPECT_EQ(none.flags2, uint32_t(OBJECT2_TREES));
    EXPECT_FALSE(atfTakeInstancesChanged());
}

TEST_F(Forest, ReleasesOfTheTerrainLayerAndOfTheSlot)
{
    Types(1);
    OBJECT owner{};
    TreeInstance* layer = Add(33000, -10000);
    TreeInstance* owned = Add(33000, -10000, 0, &owner, 0);
    atfTakeInstancesChanged();
    // Reading the flag also clears it, so a second take straight after the first returns false.
    EXPECT_FALSE(atfTakeInstancesChanged());
    Add(34000, -11000); // additions alone do not re-cull
    EXPECT_FALSE(atfTakeInstancesChanged());
    // Both trees stand at the same spot; the layer flag, not the place, decides which one goes.
    atfReleaseTerrainLayerTrees(&cells_);
    EXPECT_TRUE(atfTakeInstancesChanged());
    EXPECT_FALSE(atfIsTreeInstanceLive(layer));
    EXPECT_TRUE(atfIsTreeInstanceLive(owned));
    EXPECT_EQ(cells_.treeCount(), 1);
    atfReleaseSlotTrees(&cells_);
    EXPECT_FALSE(atfIsTreeInstanceLive(owned));
    // The release also clears the owner's pointer, which would otherwise dangle.
    EXPECT_EQ(owner.tree, nullptr);
    EXPECT_EQ(cells_.treeCount(), 0);
    EXPECT_EQ(atfGetTreeInstanceCount(), 0);
}

TEST_F(Forest, ScenarioTreesAndTheirRelease)
{
    Types(2);
    worldSetOrigin(Vec3d{30000, -6000, 0});
    const float at[3] = {1000, -2000, 12};
    atfTakeInstancesChanged();
    atfPlaceScenarioTree(0, at, true, 0.5f);
    EXPECT_TRUE(atfTakeInstancesChanged());
    ASSERT_EQ(atfGetScenarioTrees().size(), 1u);
    TreeInstance* t = atfGetScenarioTrees()[0].instance;
    // Scenario positions are relative to the world origin: 30000 + 1000 and -6000 - 2000.
    EXPECT_EQ(t->position[0], 31000.0);
    EXPECT_EQ(t->position[1], -8000.0);
    EXPECT_EQ(t->position[2], 12.0);
    EXPECT_EQ(t->scale, 0.5f); // its type has no collision objects
    EXPECT_EQ(t->owner, nullptr);
    EXPECT_EQ(t->cell, atfCellFor(&cells_, t->position));
    const float outside[3] = {-90000, 0, 0};
    atfPlaceScenarioTree(1, outside, true, 1.0f); // in no slot
    // Here a type index out of range is refused, not clamped to the last type as
    // atfAddTreeInstance does.
    atfPlaceScenarioTree(2, at, true, 1.0f);      // no such type
    EXPECT_EQ(atfGetScenarioTrees().size(), 1u);

    // The scenario's tree goes; a terrain tree that took its address stays.
    TreeInstance* terrain = Add(33000, -10000);
    const TreeRef kept = atfGetScenarioTrees()[0];
    // Unlinked while its cell pointer can still be read, so the cell is not left holding a deleted
    // tree.
    atfUnlinkTreeInstance(t);
    atfDeleteTreeInstance(t);
    TreeInstance* reuse = nullptr;
    std::vector<TreeInstance*> extra;
    // Stops as soon as the old address comes back. If it does not within 32 tries, the test still
    // checks that the reset spares the terrain trees.
    for (int i = 0; i < 32 && !reuse; ++i) {
        TreeInstance* n = Add(33100 + i, -10000);
        if (n == kept.instance)
            reuse = n;
        extra.push_back(n);
    }
    atfPlaceScenarioTree(-1, nullptr, false, 1.0f);
    EXPECT_TRUE(atfGetScenarioTrees().empty());
    EXPECT_TRUE(atfIsTreeInstanceLive(terrain));
    for (TreeInstance* n : extra)
        EXPECT_TRUE(atfIsTreeInstanceLive(n)); // whichever took the old address
    EXPECT_EQ(cells_.treeCount(), 1 + int(extra.size()));
}

// A slot loaded anew (its trees released) stands the scenario's direct trees of its supercell
// again, where they were; one placed where no slot was loaded stands once its supercell is; a
// scenario reset forgets them all.
TEST_F(Forest, ScenarioTreesStandAgainInASlotLoadedAnew)
{
    Types(2);
    worldSetOrigin(Vec3d{30000, -6000, 0});
    const float at[3] = {1000, -2000, 12}, outside[3] = {-90000, 0, 3};
    atfPlaceScenarioTree(0, at, true, 0.5f);
    atfPlaceScenarioTree(1, outside, true, 1.0f); // supercell (-5, -1), not loaded
    ASSERT_EQ(atfGetScenarioTrees().size(), 1u);
    // A null slot must be accepted and do nothing.
    atfRestoreScenarioTrees(nullptr);
    atfReleaseSlotTrees(&cells_);
    EXPECT_EQ(cells_.treeCount(), 0);
    atfTakeInstancesChanged();
    atfRestoreScenarioTrees(slot_);
    EXPECT_TRUE(atfTakeInstancesChanged());
    ASSERT_EQ(atfGetScenarioTrees().size(), 1u) << "the released one's reference is gone";
    TreeInstance* t = atfGetScenarioTrees()[0].instance;
    ASSERT_TRUE(atfIsTreeInstanceLive(atfGetScenarioTrees()[0]));
    EXPECT_EQ(t->position[0], 31000.0);
    EXPECT_EQ(t->position[1], -8000.0);
    EXPECT_EQ(t->position[2], 12.0);
    EXPECT_EQ(t->scale, 0.5f);
    EXPECT_EQ(t->type(), 0);
    EXPECT_EQ(cells_.treeCount(), 1);

    // The slot now holds the other supercell: the tree left out there stands, the first does not.
    atfReleaseSlotTrees(&cells_);
    // Only x changes: the outside tree's world y of -6000 also lies in supercell row -1.
    slot_->supercellX = -5;
    atfRestoreScenarioTrees(slot_);
    ASSERT_EQ(cells_.treeCount(), 1);
    t = atfGetScenarioTrees().back().instance;
    EXPECT_EQ(t->position[0], -60000.0);
    EXPECT_EQ(t->position[1], -6000.0);
    EXPECT_EQ(t->type(), 1);

    atfPlaceScenarioTree(-1, nullptr, false, 1.0f);
    EXPECT_EQ(cells_.treeCount(), 0);
    // Back to the first tree's supercell, where a placement remembered past the reset would stand
    // again.
    slot_->supercellX = 2;
    atfRestoreScenarioTrees(slot_);
    EXPECT_EQ(cells_.treeCount(), 0) << "a reset scenario's trees stay gone";
    EXPECT_TRUE(atfGetScenarioTrees().empty());
}

TEST_F(Forest, ScenarioResetDeletesItsLiveTrees)
{
    Types(1);
    const float at[3] = {33000, -10000, 3};
    atfPlaceScenarioTree(0, at, true, 1.0f);
    // The same type at the same place twice makes two trees; duplicates are not merged.
    atfPlaceScenarioTree(0, at, true, 1.0f);
    // A copy, because the reset empties the list while the old references are still to be checked.
    std::vector<TreeRef> refs = atfGetScenarioTrees();
    ASSERT_EQ(refs.size(), 2u);
    atfPlaceScenarioTree(-1, nullptr, false, 1.0f);
    EXPECT_TRUE(atfGetScenarioTrees().empty());
    for (const TreeRef& r : refs)
        EXPECT_FALSE(atfIsTreeInstanceLive(r));
    EXPECT_EQ(cells_.treeCount(), 0);
}
