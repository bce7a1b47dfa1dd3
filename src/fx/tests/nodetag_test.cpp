// The model-node tag table: names by id although the records stand in another order, the
// valued and flagged tags, and names cut to their slots.
#include "fx/nodetag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Checks the tag table by id and by record position, which are separate numberings joined by
// nodeTagRecordOf. Each test calls nodeTagBuildIndex first, so either can run alone. An id out of
// range gives an empty name, a null value or record -1, and a name that is not found gives id -1.
TEST(NodeTags, NamesByIdWhateverTheRecordOrder)
{
    ASSERT_EQ(nodeTagBuildIndex(), 0);
    const struct {
        int id;
        const char* name;
    } rows[] = {{0, "none"}, {1, "gearhandle"}, {49, "canopy"}, {54, "bombbaydoor"}, {125, "wrotate"},
                {133, "firepoint"}, {148, "ttraverseconverge1_"}, {163, "ttraverseconverge16_"},
                {164, "televateconverge1_"}, {179, "televateconverge16_"}, {180, "hoist"}, {181, "vehseat"}};
    for (const auto& r : rows) {
        EXPECT_STREQ(nodeTagName(r.id), r.name) << r.id;
        EXPECT_EQ(nodeTagFind(r.name), r.id) << r.name;
        EXPECT_EQ(nodeTagRecords()[nodeTagRecordOf(r.id)].id, r.id);
    }
    // If canopy stood at position 49, a lookup that took the id for the position could pass
    // unnoticed on this row.
    EXPECT_NE(nodeTagRecordOf(49), 49) << "canopy's record stands elsewhere";
    EXPECT_STREQ(nodeTagName(-1), "");
    // 182 is one past vehseat, the highest id in the rows.
    EXPECT_STREQ(nodeTagName(182), "");
    EXPECT_EQ(nodeTagFind(""), -1);
    EXPECT_EQ(nodeTagFind("nosuchtag"), -1);
}

TEST(NodeTags, EveryIdOnceWith38UnvaluedAnd52FirstFlags)
{
    nodeTagBuildIndex();
    std::set<int> ids;
    int unvalued = 0, first = 0;
    for (int r = 0; r < NODE_TAG_COUNT; ++r) {
        const NodeTagRecord& t = nodeTagRecords()[r];
        ids.insert(t.id);
        unvalued += t.value == nullptr;
        first += t.flag1;
        // Strictly less, since the slot also holds the terminating zero.
        EXPECT_LT(std::strlen(t.name), size_t(NODE_TAG_NAME_LEN)) << t.name;
    }
    // With this many distinct ids, lowest 0 and highest NODE_TAG_COUNT - 1, there is no room for a
    // gap or a duplicate.
    EXPECT_EQ(ids.size(), size_t(NODE_TAG_COUNT));
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), NODE_TAG_COUNT - 1);
    EXPECT_EQ(unvalued, 38);
    EXPECT_EQ(first, 52); // 20 instruments and wheels, 32 converge tags
    EXPECT_EQ(nodeTagValue(54), nullptr) << "bombbaydoor drives nothing";
    EXPECT_EQ(nodeTagValue(-1), nullptr);
    EXPECT_EQ(nodeTagValue(NODE_TAG_COUNT), nullptr);
    EXPECT_EQ(nodeTagRecordOf(NODE_TAG_COUNT), -1);
    ASSERT_NE(nodeTagValue(8), nullptr) << "throttle";
    EXPECT_NE(nodeTagValue(8), nodeTagValue(9));
    EXPECT_EQ(nodeTagRecords()[nodeTagRecordOf(55)].flag1, 1) << "ttraverse";
    EXPECT_EQ(nodeTagRecords()[nodeTagRecordOf(56)].flag1, 0) << "televate";
}

} // namespace
