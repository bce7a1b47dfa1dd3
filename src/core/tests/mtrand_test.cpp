// The shared Mersenne Twister against draws made by an independent Python generator
// (tools/mt19937.py) from the same description: seed 1259, 1300 draws across two twists.
#include "core/mtrand.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>

TEST(MtRandTest, MatchesTheIndependentGenerator)
{
    std::ifstream in(std::string(VY7_SOURCE_DIR) + "/src/core/tests/data/mt19937_1259.txt");
    ASSERT_TRUE(in.good());
    mtSeed(1259);
    std::string kind, value;
    int lines = 0;
    while (in >> kind >> value) {
        if (kind == "u") {
            ASSERT_EQ(mtRandom(), uint32_t(std::stoul(value))) << "draw " << lines;
        } else {
            ASSERT_EQ(std::bit_cast<uint32_t>(mtRandomFloat()), uint32_t(std::stoul(value, nullptr, 16))) << "draw " << lines;
        }
        ++lines;
    }
    EXPECT_EQ(lines, 1300);
}

TEST(MtRandTest, EvenSeedsShareTheirOddNeighbour)
{
    // The lowest bit is forced on: 1258 and 1259 give the same stream; seeding again restarts.
    mtSeed(1258);
    EXPECT_EQ(mtRandom(), 3650964702u);
    const uint32_t second = mtRandom();
    mtSeed(1259);
    EXPECT_EQ(mtRandom(), 3650964702u);
    EXPECT_EQ(mtRandom(), second);
    mtSeed(2);
    EXPECT_NE(mtRandom(), 3650964702u);
}
