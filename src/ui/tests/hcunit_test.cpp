#include "ui/hcunit.h"

#include <gtest/gtest.h>

namespace {

HCUnit* unit(uint32_t id, uint32_t parentId, const char* name)
{
    auto* u = new HCUnit;
    u->unitID = id;
    u->parentId = parentId;
    u->name = name;
    return u;
}

TEST(HCUnitRegistry, ParentsLinkInEitherOrderAndFollowAReplacement)
{
    hcunitClear();
    hcunitRegister(unit(11, 10, "child first"));
    EXPECT_EQ(HCUnit::Lookup(11)->parent, nullptr);
    hcunitRegister(unit(10, 0, "division"));
    EXPECT_EQ(HCUnit::Lookup(11)->parent, HCUnit::Lookup(10));
    hcunitRegister(unit(12, 10, "child after"));
    EXPECT_EQ(HCUnit::Lookup(12)->parent, HCUnit::Lookup(10));

    // A new record of the division replaces the old one; its children point at the new one.
    hcunitRegister(unit(10, 0, "division renamed"));
    EXPECT_EQ(hcunitCount(), 3);
    EXPECT_EQ(HCUnit::Lookup(11)->parent, HCUnit::Lookup(10));
    EXPECT_EQ(HCUnit::Lookup(12)->parent, HCUnit::Lookup(10));
    EXPECT_EQ(hcunitFindByName("division"), nullptr);
    EXPECT_EQ(hcunitFindByName("division renamed"), HCUnit::Lookup(10));

    // A unit naming itself as parent stays without one.
    hcunitRegister(unit(13, 13, "self"));
    EXPECT_EQ(HCUnit::Lookup(13)->parent, nullptr);
    hcunitClear();
    EXPECT_EQ(hcunitCount(), 0);
}

} // namespace
