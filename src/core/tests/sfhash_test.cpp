// The name hash against an independent Python twin (tests/peers/superfasthash.py), whose output
// is src/core/tests/data/superfasthash.txt: every tail length, bytes with the top bit set.
#include "core/sfhash.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

TEST(SfHashTest, MatchesTheIndependentTwin)
{
    std::ifstream in(std::string(VY7_SOURCE_DIR) + "/src/core/tests/data/superfasthash.txt");
    ASSERT_TRUE(in.good());
    std::string hex;
    unsigned long expected = 0;
    int lines = 0;
    while (in >> hex >> expected) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        EXPECT_EQ(sfHash(bytes.data(), bytes.size()), uint32_t(expected)) << hex;
        ++lines;
    }
    EXPECT_EQ(lines, 79);
}

TEST(SfHashTest, NamesHashWithoutTheirTerminatorAndNothingIsZero)
{
    EXPECT_EQ(sfHashName("grass1"), sfHash("grass1", 6));
    EXPECT_EQ(sfHashName(nullptr), 0u);
    EXPECT_EQ(sfHashName(""), 0u);
    EXPECT_EQ(sfHash(nullptr, 4), 0u);
}
