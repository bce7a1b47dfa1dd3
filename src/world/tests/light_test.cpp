// Light table: slots, directions, callbacks.
#include "world/light.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// The light table is global state shared across tests, so it is cleared before a test, to free
// every slot, and after it, so nothing leaks into the next one.
class Lights : public ::testing::Test {
protected:
    void SetUp() override { lightClearTable(); }
    void TearDown() override { lightClearTable(); }

    // Fields not set here stay zero. A name too long for its buffer is cut by snprintf and still
    // terminated.
    static LIGHT_SOURCE light(const char* name, int kind, float x, float y, float z)
    {
        LIGHT_SOURCE l{};
        std::snprintf(l.name, sizeof l.name, "%s", name);
        l.kind = kind;
        l.position[0] = x;
        l.position[1] = y;
        l.position[2] = z;
        l.flags = LIGHT_ON;
        return l;
    }
};

TEST_F(Lights, TableStartsZeroed)
{
    LIGHT_SOURCE* table = nullptr;
    EXPECT_EQ(lightGetTable(&table), 0);
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < LIGHT_MAX; ++i) {
        EXPECT_EQ(table[i].flags, 0u);
        EXPECT_EQ(table[i].diffuse[0], 0.0f);
    }
    EXPECT_EQ(lightFind("sun"), nullptr);
}

struct DirectionRow {
    int kind;
    float position[3];
    float direction[3];
};

class Directions : public Lights, public ::testing::WithParamInterface<DirectionRow> {};

// The length of (3, 0, 4) is 5, which gives (0.6, 0, 0.8). A zero position has no length to divide
// by and must give a zero direction, not NaN. The point light keeps the 7 set below.
TEST_P(Directions, DirectionalLightsNormaliseTheirPosition)
{
    const DirectionRow& r = GetParam();
    LIGHT_SOURCE l = light("l", r.kind, r.position[0], r.position[1], r.position[2]);
    l.direction[0] = 7; // replaced for directional lights only
    LIGHT_SOURCE* e = lightAdd(&l, nullptr);
    ASSERT_NE(e, nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(std::isnan(e->direction[k]));
        EXPECT_NEAR(e->direction[k], r.direction[k], 1e-6);
        EXPECT_EQ(e->position[k], r.position[k]);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Directions,
                         ::testing::Values(DirectionRow{LIGHT_DIRECTIONAL, {3, 0, 4}, {0.6f, 0, 0.8f}},
                                           DirectionRow{LIGHT_DIRECTIONAL, {0, -5, 0}, {0, -1, 0}},
                                           DirectionRow{LIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 0}},
                                           DirectionRow{LIGHT_POINT, {3, 0, 4}, {7, 0, 0}}));

TEST_F(Lights, FirstFreeSlotAndFullTableRefused)
{
    LIGHT_SOURCE l = light("sun", LIGHT_DIRECTIONAL, 0, 0, 1);
    LIGHT_SOURCE* first = lightAdd(&l, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index, 0);
    // The sun holds slot 0, so the loop starts at 1 and the name l3 lands in slot 3.
    for (int i = 1; i < LIGHT_MAX; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "l%d", i);
        LIGHT_SOURCE more = light(name, LIGHT_POINT, 0, 0, 0);
        LIGHT_SOURCE* e = lightAdd(&more, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->index, i);
    }
    // The same light was accepted above, so null here comes from the full table.
    EXPECT_EQ(lightAdd(&l, nullptr), nullptr);
    EXPECT_EQ(lightAdd(nullptr, nullptr), nullptr);
    LIGHT_SOURCE* table = nullptr;
    EXPECT_EQ(lightGetTable(&table), LIGHT_MAX);
    EXPECT_EQ(lightFind("sun"), &table[0]);
    EXPECT_EQ(lightFind("l3"), &table[3]);
    EXPECT_EQ(lightFind("SUN"), nullptr);
    EXPECT_EQ(lightFind(nullptr), nullptr);
}

TEST_F(Lights, EnableAndCallbacks)
{
    // Static because lambdas without captures cannot reach an ordinary local. It is reset by hand
    // since it keeps its value when the test is repeated in one process.
    static int calls;
    calls = 0;
    LIGHT_SOURCE moon = light("moon", LIGHT_DIRECTIONAL, 1, 0, 0);
    LIGHT_SOURCE sun = light("sun", LIGHT_DIRECTIONAL, 0, 0, 1);
    EXPECT_EQ(lightRunCallbacks(), 0);
    LIGHT_SOURCE* m = lightAdd(&moon, [](LIGHT_SOURCE*) { ++calls; return 0; });
    EXPECT_EQ(lightRunCallbacks(), 0);
    EXPECT_EQ(calls, 1);
    lightAdd(&sun, [](LIGHT_SOURCE* l) { ++calls; return int(l->flags & LIGHT_ON); });
    // Both callbacks run, taking calls from 1 to 3; moon returns 0 and sun its LIGHT_ON bit.
    EXPECT_EQ(lightRunCallbacks(), 1);
    EXPECT_EQ(calls, 3);
    lightEnable(lightFind("sun"), false);
    EXPECT_EQ(lightFind("sun")->flags & LIGHT_ON, 0u);
    EXPECT_EQ(lightRunCallbacks(), 0);
    lightEnable(m, true);
    EXPECT_EQ(m->flags & LIGHT_ON, LIGHT_ON);
    // Null must be tolerated by both calls; getting past them without a crash is the check.
    lightEnable(nullptr, true);
    lightUpdate(nullptr);
}

TEST_F(Lights, ObjectManagerStartAndStopEmptyTheTable)
{
    // Added before the start, so the count of 0 below shows that obmainInit itself empties the
    // table.
    LIGHT_SOURCE l = light("sun", LIGHT_DIRECTIONAL, 0, 0, 1);
    lightAdd(&l, nullptr);
    ASSERT_TRUE(obmainInit());
    EXPECT_EQ(lightGetTable(nullptr), 0);
    lightAdd(&l, nullptr);
    obmainKill();
    EXPECT_EQ(lightGetTable(nullptr), 0);
}

} // namespace
