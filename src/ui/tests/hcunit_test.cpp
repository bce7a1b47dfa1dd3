/*
 * Checks the registry of units, which finds them by id, by callsign handle, by parent and by home,
 * and then the constructors' limits and the bit-packed record. Units are described by a Spec,
 * built and registered through add, and then looked up or asked about their place in the
 * hierarchy. A unit is linked to its parent as it is registered, so parents have to come first,
 * and registering an id again replaces the earlier unit. The registry is shared by the whole
 * process, so it is emptied before and after the tests that use it.
 */
#include "ui/hcunit.h"

#include "core/pname.h"
#include "nurl/nurl.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Short form of the constructor's arguments. The members with defaults come last, so a row can
// stop after the callsign.
struct Spec {
    uint32_t id, type, parent;
    const char* callsign;
    uint32_t country = 1, branch = 1, movement = 0;
    // Zeroed, which means no home, since a home with id 0 doesn't count as one.
    FULL_OBJ_ID home{};
};

// Every unit built here gets the same name, short name and owner; the isOwner checks rely on that
// owner.
HCUnit* make(const Spec& s)
{
    return new HCUnit(s.id, s.type, s.parent, s.country, s.branch, s.movement, 0, pnameEncode(s.callsign), "name",
                      "short", 0, s.home, pnameEncode("owner"), 0);
}

// The pointer is for looking at only: no test deletes it, and once the same id is added again the
// unit has to be looked up anew.
HCUnit* add(const Spec& s)
{
    HCUnit* u = make(s);
    hcunitRegister(u);
    return u;
}

class HCUnitRegistry : public ::testing::Test {
protected:
    void SetUp() override { hcunitClear(); }
    void TearDown() override { hcunitClear(); }
};

TEST_F(HCUnitRegistry, HierarchyOfAChainOfThree)
{
    // 12 hangs below 11 and 11 below 10, so isBelow(10) on the lowest unit has to climb two steps.
    HCUnit* top = add({10, HCU_DIVISION, 0, "div"});
    HCUnit* mid = add({11, HCU_BRIGADE, 10, "brig"});
    HCUnit* low = add({12, HCU_GENERIC, 11, "coy"});
    EXPECT_TRUE(low->isBelow(11));
    EXPECT_TRUE(low->isBelow(10));
    EXPECT_FALSE(low->isBelow(12)) << "not below itself";
    // 0 is the parent id of a top unit, yet no unit counts as below it.
    EXPECT_FALSE(low->isBelow(0));
    EXPECT_FALSE(mid->isBelow(12));
    for (uint32_t id : {0u, 10u, 11u, 12u, 99u})
        EXPECT_FALSE(top->isBelow(id)) << id;
    EXPECT_TRUE(top->isAbove(low));
    EXPECT_FALSE(low->isAbove(top));
    EXPECT_FALSE(top->isAbove(nullptr));
    EXPECT_TRUE(low->isBelowOrEqual(12u));
    EXPECT_TRUE(low->isBelowOrEqual(10u));
    EXPECT_FALSE(top->isBelowOrEqual(12u));
    EXPECT_TRUE(low->isBelowOrEqual(low));
    EXPECT_TRUE(low->isBelowOrEqual(top));
    EXPECT_FALSE(top->isBelowOrEqual(low));
    EXPECT_FALSE(low->isBelowOrEqual(static_cast<const HCUnit*>(nullptr)));
    EXPECT_TRUE(mid->isBrigade());
    EXPECT_TRUE(top->isDivision());
    EXPECT_FALSE(low->isBrigade() || low->isDivision());
}

TEST_F(HCUnitRegistry, UnitBeforeItsParentHasNoParent)
{
    // The parent is looked for when the child is registered. Unit 20 comes one step too late and
    // doesn't adopt the child that was waiting for it.
    HCUnit* child = add({21, HCU_BRIGADE, 20, "early"});
    add({20, HCU_DIVISION, 0, "late"});
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_FALSE(child->isBelow(20));
    // A unit that names itself as parent gets none; otherwise a climb up the chain would never
    // end.
    HCUnit* self = add({22, HCU_BRIGADE, 22, "self"});
    EXPECT_EQ(self->parent, nullptr);
}

TEST_F(HCUnitRegistry, TrainingUnits)
{
    // A unit trains when it is a brigade, its callsign starts with "trng" and it has no ordinary
    // parent. Row one names parent 30, which isn't registered, and so trains; row two differs by
    // having that parent and doesn't. The division and "tring" fail on type and callsign.
    struct Row {
        Spec spec;
        bool registerParentFirst;
        bool training;
    } rows[] = {
        {{31, HCU_BRIGADE, 30, "trngA", 2, 1}, false, true},
        {{32, HCU_BRIGADE, 30, "trngB", 2, 2}, true, false},
        {{33, HCU_DIVISION, 0, "trngC", 2, 1}, false, false},
        {{34, HCU_BRIGADE, 0, "tring", 2, 1}, false, false},
        {{35, HCU_BRIGADE, 0, "trng", 2, 3}, false, true},
    };
    for (const Row& r : rows) {
        // Emptied for each row, so that the parent added for one row can't be found by another.
        hcunitClear();
        if (r.registerParentFirst)
            add({30, HCU_DIVISION, 0, "parent"});
        EXPECT_EQ(add(r.spec)->training, r.training) << r.spec.callsign;
    }
    hcunitClear();
    add({40, HCU_DIVISION, 0, "div"});
    // 41 sits below an ordinary division and is passed over. 43 is added before 42, so the result
    // shows that the id decides and not the order of arrival.
    add({41, HCU_BRIGADE, 40, "trngX", 2, 1});
    add({43, HCU_BRIGADE, 0, "trngZ", 2, 1});
    add({42, HCU_BRIGADE, 0, "trngY", 2, 1});
    ASSERT_NE(hcunitFindTrainingUnit(2, 1), nullptr);
    EXPECT_EQ(hcunitFindTrainingUnit(2, 1)->unitID, 42u) << "first in id order";
    EXPECT_EQ(hcunitFindTrainingUnit(2, 2), nullptr);
    EXPECT_EQ(hcunitFindTrainingUnit(3, 1), nullptr);
}

TEST_F(HCUnitRegistry, HandleLookups)
{
    HCUnit* first = add({50, HCU_BRIGADE, 0, "same"});
    add({51, HCU_BRIGADE, 0, "same"});
    EXPECT_EQ(HCUnit::Lookup(pnameEncode("same")), first) << "the first registered keeps the handle";
    // The lower-case retry finds a lower-case handle from any case, not a mixed-case one.
    HCUnit* lower = add({52, HCU_BRIGADE, 0, "lowcase"});
    HCUnit* mixed = add({53, HCU_BRIGADE, 0, "MixCase"});
    EXPECT_EQ(HCUnit::Lookup(pnameEncode("LowCase")), lower);
    EXPECT_EQ(HCUnit::Lookup(pnameEncode("MixCase")), mixed);
    EXPECT_EQ(HCUnit::Lookup(pnameEncode("mixcase")), nullptr);
    EXPECT_EQ(HCUnit::Lookup(pnameEncode("nobody")), nullptr);
    EXPECT_EQ(HCUnit::Lookup(54u), nullptr);
    EXPECT_STREQ(mixed->callsign, "MixCase");
    // The owner was packed as "owner", so this comparison ignores case.
    EXPECT_TRUE(mixed->isOwner(pnameEncode("OWNER")));
    EXPECT_FALSE(mixed->isOwner(pnameEncode("other")));
}

TEST_F(HCUnitRegistry, ListReceivedTwicePointsEverywhereAtTheNewerUnits)
{
    // Parents stand before their children, as linking needs. The second pass replaces each unit,
    // so the count stays 4 and doesn't grow to 8.
    const std::vector<Spec> list = {{60, HCU_DIVISION, 0, "div"}, {61, HCU_BRIGADE, 60, "brigA"},
                                    {62, HCU_BRIGADE, 60, "brigB"}, {63, HCU_GENERIC, 61, "coy"}};
    for (const Spec& s : list)
        add(s);
    for (const Spec& s : list)
        add(s);
    EXPECT_EQ(hcunitCount(), 4);
    for (const Spec& s : list) {
        HCUnit* u = HCUnit::Lookup(s.id);
        ASSERT_NE(u, nullptr);
        // The first unit registered keeps a shared handle, but a replaced unit must give its
        // handle up to its successor.
        EXPECT_EQ(HCUnit::Lookup(pnameEncode(s.callsign)), u) << s.callsign;
        if (s.parent) {
            EXPECT_EQ(u->parent, HCUnit::Lookup(s.parent)) << s.callsign;
        }
    }
    // A parent replaced alone: its children follow it and stay trained or not by the new parent.
    HCUnit* div = add({60, HCU_DIVISION, 0, "div2"});
    EXPECT_EQ(HCUnit::Lookup(61u)->parent, div);
    EXPECT_EQ(HCUnit::Lookup(62u)->parent, div);
    EXPECT_TRUE(HCUnit::Lookup(63u)->isBelow(60));
    // The old callsign goes with the replaced unit, so its handle finds nothing.
    EXPECT_EQ(HCUnit::Lookup(pnameEncode("div")), nullptr);
    EXPECT_EQ(HCUnit::Lookup(pnameEncode("div2")), div);
}

// Children replaced first, last and in between of their parent's list, and one moved to
// another parent: each parent lists its children once, and a replaced parent reaches every
// child it has now.
TEST_F(HCUnitRegistry, ChildrenListsFollowReplacements)
{
    add({60, HCU_DIVISION, 0, "div"});
    add({70, HCU_DIVISION, 0, "other"});
    for (uint32_t id = 61; id <= 65; ++id)
        add({id, HCU_BRIGADE, 60, "brig"});
    using Ids = std::vector<uint32_t>;
    const uint32_t order[] = {65, 61, 63}; // newest first in the list, oldest last, one between
    for (uint32_t id : order)
        add({id, HCU_BRIGADE, 60, "again"});
    EXPECT_EQ(hcunitChildrenOf(60), (Ids{61, 62, 63, 64, 65}));
    // Same id, other parent: 62 has to leave the list of 60 as well as enter that of 70.
    add({62, HCU_BRIGADE, 70, "moved"});
    EXPECT_EQ(hcunitChildrenOf(60), (Ids{61, 63, 64, 65}));
    EXPECT_EQ(hcunitChildrenOf(70), (Ids{62}));
    HCUnit* div = add({60, HCU_DIVISION, 0, "div2"});
    for (uint32_t id : {61u, 63u, 64u, 65u})
        EXPECT_EQ(HCUnit::Lookup(id)->parent, div) << id;
    EXPECT_EQ(HCUnit::Lookup(62u)->parent, HCUnit::Lookup(70u));
    HCUnit* other = add({70, HCU_DIVISION, 0, "other2"});
    EXPECT_EQ(HCUnit::Lookup(62u)->parent, other);
    for (uint32_t id = 61; id <= 65; ++id)
        add({id, HCU_BRIGADE, 0, "top"});
    EXPECT_TRUE(hcunitChildrenOf(60).empty());
    EXPECT_TRUE(hcunitChildrenOf(70).empty());
    // The divisions 60 and 70 and the five brigades 61 to 65, all without a parent now.
    EXPECT_EQ(hcunitChildrenOf(0).size(), 7u);
}

TEST_F(HCUnitRegistry, GarrisonUnits)
{
    // Homes are compared by cell without the low four bits: 0x120 and 0x12F both give 0x12, and
    // 0x340 and 0x34A both give 0x34. 0x130 gives 0x13 and is another place.
    const FULL_OBJ_ID town{0x120, 0x340, 7, 1, 0};
    const FULL_OBJ_ID sameCell{0x12F, 0x34A, 7, 1, 0};
    add({70, HCU_GARRISON, 0, "para", 1, 1, 2, town});
    add({71, HCU_GARRISON, 0, "air", 1, 2, 0, town});
    EXPECT_EQ(hcunitFindGarrisonUnit(town), 0u) << "only paratroop and air garrisons";
    add({73, HCU_BRIGADE, 0, "brig", 1, 1, 0, town});
    EXPECT_EQ(hcunitFindGarrisonUnit(town), 0u);
    // Movement 3 is a marine unit and counts as a garrison, but 74 is the one found although 75
    // was added before it.
    add({75, HCU_GARRISON, 0, "inf2", 1, 1, 3, town});
    add({74, HCU_GARRISON, 0, "inf1", 1, 1, 0, town});
    EXPECT_EQ(hcunitFindGarrisonUnit(sameCell), 74u);
    EXPECT_EQ(hcunitFindGarrisonUnit(FULL_OBJ_ID{0x130, 0x340, 7, 1, 0}), 0u);
    // A home of id 1 is a home too; id 0 none.
    const FULL_OBJ_ID first{0x200, 0x200, 1, 1, 0};
    EXPECT_EQ(add({76, HCU_GARRISON, 0, "one", 1, 1, 0, first})->homeCPID.id, 1);
    EXPECT_EQ(hcunitFindGarrisonUnit(first), 76u);
    // With id 0 the whole home is dropped, so the cell reads 0 and not the 0x200 passed in.
    EXPECT_EQ(add({77, HCU_GARRISON, 0, "none", 1, 1, 0, FULL_OBJ_ID{0x200, 0x200, 0, 1, 0}})->homeCPID.cellX, 0);
    EXPECT_TRUE(HCUnit::Lookup(70u)->isParatroopUnit());
    EXPECT_TRUE(HCUnit::Lookup(75u)->isMarineUnit());
    EXPECT_FALSE(HCUnit::Lookup(74u)->isMarineUnit() || HCUnit::Lookup(74u)->isParatroopUnit());
}

TEST(HCUnit, ConstructorsAndSides)
{
    // A null name is refused with an exception, so no unit without a name comes into being.
    EXPECT_THROW(HCUnit(1, 1, 0, 1, 1, 0, 0, 0, nullptr, "", 0, {}, 0, 0), std::runtime_error);
    const HCUnit slot;
    EXPECT_STREQ(slot.name, "U");
    EXPECT_STREQ(slot.shortName, "U");
    EXPECT_STREQ(slot.callsign, "U");
    const HCUnit base(9, 2);
    EXPECT_EQ(base.unitID, 9u);
    EXPECT_EQ(base.type, 2u);
    EXPECT_STREQ(base.name, "U");
    // Longer texts are cut, not refused: 80 characters to 60 for the name and 40 to 25 for the
    // short name.
    const std::string longName(80, 'n'), longShort(40, 's');
    const HCUnit cut(1, 1, 0, 1, 1, 0, 0, 0, longName.c_str(), longShort.c_str(), 0, {}, 0, 0);
    EXPECT_EQ(std::string(cut.name), longName.substr(0, 60));
    EXPECT_EQ(std::string(cut.shortName), longShort.substr(0, 25));
    // Indexed by country: 0 has no side, 1 to 3 are allied, 4 and 5 axis, 6 to 8 neutral.
    const int sides[] = {MORV_NO_SIDE, ALLIED, ALLIED, ALLIED, AXIS, AXIS, NEUTRAL, NEUTRAL, NEUTRAL};
    for (uint32_t c = 0; c < 9; ++c)
        EXPECT_EQ(HCUnit(1, 1, 0, c, 1, 0, 0, 0, "n", "", 0, {}, 0, 0).side(), sides[c]) << c;
}

TEST(HCUnit, PackRoundTripAndParentResolution)
{
    // This test doesn't use the fixture and so empties the registry itself. Unit 5 must be
    // registered before the record is read, or its parent couldn't be resolved.
    hcunitClear();
    hcunitRegister(new HCUnit(5, HCU_DIVISION, 0, 4, 1, 0, 0, pnameEncode("top"), "Top", "", 0, {}, 0, 0));
    HCUnit out(77, HCU_BRIGADE, 5, 4, 2, 3, 17, pnameEncode("Kbr4"), "4th Brigade", "4 Bde", 0, {}, pnameEncode("boss"),
               12);
    uint8_t buffer[256] = {};
    ACTION_OBJECT a{};
    a.buffer = buffer;
    // Packing starts at this bit, so it goes back to 0 before each write or read of the buffer.
    a.bitOffset = 0;
    // A first argument of 1 writes and 0 reads; both return the bit position after the record,
    // here 184 + 96 + 48 = 328.
    const int32_t end = out.pack(1, &a);
    ASSERT_GT(end, 0);
    // 16+16+2+4+2+64+3+5+8+64 bits, then two texts with their 8-bit lengths.
    EXPECT_EQ(end, 184 + 8 + 11 * 8 + 8 + 5 * 8);
    HCUnit in;
    a.bitOffset = 0;
    EXPECT_EQ(in.pack(0, &a), end);
    EXPECT_EQ(in.unitID, 77u);
    EXPECT_EQ(in.parentID, 5u);
    EXPECT_EQ(in.country, 4u);
    EXPECT_EQ(in.branch, 2u);
    EXPECT_EQ(in.movementType, 3u);
    EXPECT_EQ(in.unitClass, 17);
    EXPECT_EQ(in.ownerRank, 12);
    EXPECT_STREQ(in.callsign, "Kbr4");
    EXPECT_STREQ(in.name, "4th Brigade");
    EXPECT_STREQ(in.shortName, "4 Bde");
    EXPECT_EQ(in.parent, HCUnit::Lookup(5u));
    // A record with parent 0 keeps what it held.
    HCUnit top(5, HCU_DIVISION, 0, 4, 1, 0, 0, 0, "x", "", 0, {}, 0, 0);
    a.bitOffset = 0;
    top.pack(1, &a);
    HCUnit keep;
    // Set to values that the record doesn't hold, so a read that touched either would show.
    keep.parent = &out;
    keep.training = true;
    a.bitOffset = 0;
    keep.pack(0, &a);
    EXPECT_EQ(keep.parent, &out);
    EXPECT_TRUE(keep.training);
    uint32_t id = 0xFFFF;
    // Started at bit 3 and ended at 19, so an id takes 16 bits and needn't begin on a byte.
    EXPECT_EQ(hcunitPackID(1, buffer, 3, &id), 19);
    hcunitClear();
}

} // namespace
