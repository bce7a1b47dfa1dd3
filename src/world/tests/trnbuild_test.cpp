// The offline build's run-length decoder, shared with the supercell loader's readers.
#include "world/trnbuild.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> words(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    // Each value becomes 16 bits, low byte first. -5 turns into FB FF, and 65535 and -1 give the
    // same two bytes.
    for (int v : values) {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t((v >> 8) & 0xFF));
    }
    return out;
}

TEST(TrnRleExpand, PairsCapacityAndHalfPairs)
{
    struct Row {
        std::vector<uint8_t> coded;
        int wordCount;
        int capacity;
        // The length the pairs ask for, not the number of values written. A result above the
        // capacity is how the caller learns that the output was cut.
        long total;
        std::vector<int16_t> values;
    };
    const Row rows[] = {
        {words({3, 100, 2, -5}), 4, 8, 5, {100, 100, 100, -5, -5}},
        {words({0, 7, 1, 9}), 4, 8, 1, {9}},                           // a zero count writes nothing
        {words({3, 100, 2}), 3, 8, 3, {100, 100, 100}},                 // the half pair is left
        {words({1000, 1, 100, 2}), 4, 1089, 1100, {}},                  // over the capacity: the total tells
        {words({65535, -1}), 2, 4, 65535, {-1, -1, -1, -1}},            // counts are unsigned
        {{}, 0, 8, 0, {}},
    };
    for (const Row& r : rows) {
        // One extra element behind the capacity holds a marker that must survive.
        std::vector<int16_t> out(size_t(r.capacity) + 1, 0x7777);
        EXPECT_EQ(trnRleExpand(r.coded.data(), r.wordCount, out.data(), r.capacity), r.total);
        for (size_t i = 0; i < r.values.size(); ++i)
            EXPECT_EQ(out[i], r.values[i]) << i;
        EXPECT_EQ(out[size_t(r.capacity)], 0x7777) << "nothing past the capacity";
    }
    // The first pair fills 0 to 999 with 1 and the second has room for 89 of its 100 values, 1000
    // to 1088. Element 1089 lies past the capacity and keeps its 0.
    std::vector<int16_t> big(1090, 0);
    const std::vector<uint8_t> over = words({1000, 1, 100, 2});
    EXPECT_EQ(trnRleExpand(over.data(), 4, big.data(), 1089), 1100);
    EXPECT_EQ(big[999], 1);
    EXPECT_EQ(big[1000], 2);
    EXPECT_EQ(big[1088], 2);
    EXPECT_EQ(big[1089], 0);
}

} // namespace
