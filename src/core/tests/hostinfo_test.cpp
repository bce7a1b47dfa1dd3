/*
 * Checks how host settings travel as bit-packed text pairs: an 8-bit count, then for each pair a
 * 5-bit key length, an 8-bit value length and the bytes of both. Bits builds payloads without
 * using the code under test, and message wraps them in the ACTION_OBJECT that the unpacker and
 * packer take. Some tests use process-wide tables, so they clear them with hostInfoClear before or
 * after use.
 */
#include "core/hostinfo.h"
#include "nurl/nurl.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Builds a payload bit by bit, most significant bit first, independently of the packers.
struct Bits {
    std::vector<uint8_t> bytes;
    size_t bit = 0;
    Bits& put(uint32_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i, ++bit) {
            // A byte is added when its first bit is written, so the payload is just long enough
            // for its bits. For example, put(5, 3) on an empty payload gives one byte, 0xA0.
            if (bit / 8 >= bytes.size())
                bytes.push_back(0);
            if (value >> i & 1)
                bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        }
        return *this;
    }
    Bits& text(const std::string& s)
    {
        for (unsigned char c : s)
            put(c, 8);
        return *this;
    }
    Bits& pair(const std::string& key, const std::string& value)
    {
        // The lengths are written unchecked. Five bits reach 31 and eight reach 255, so lengths
        // above the limits of 25 and 250 can still be expressed.
        return put(uint32_t(key.size()), 5).put(uint32_t(value.size()), 8).text(key).text(value);
    }
};

// The result points into the caller's vector, which must outlive it and not be resized meanwhile.
// The size is in bytes, the offset in bits.
ACTION_OBJECT message(std::vector<uint8_t>& bytes, int startBit = 0)
{
    ACTION_OBJECT a{};
    a.t = 0;
    a.buffer = bytes.data();
    a.size = int32_t(bytes.size());
    a.bitOffset = startBit;
    return a;
}

TEST(HostInfo, CountZeroConsumesEightBits)
{
    HostInfoMap map{{"host_rev", "7"}};
    Bits b;
    b.put(0, 8);
    auto a = message(b.bytes);
    EXPECT_EQ(hostInfoUnpack(map, &a), 8);
    EXPECT_EQ(a.bitOffset, 8);
    EXPECT_EQ(map.size(), 1u);
}

TEST(HostInfo, PairsAreStoredAndTheFirstValueOfAKeyStays)
{
    HostInfoMap map;
    Bits b;
    b.put(3, 8).pair("host_rev", "r1").pair("play_mode", "2").pair("host_rev", "r2");
    auto a = message(b.bytes);
    int end = hostInfoUnpack(map, &a);
    EXPECT_EQ(size_t(end), b.bit);
    EXPECT_EQ(map["host_rev"], "r1");
    EXPECT_EQ(map["play_mode"], "2");

    Bits second;
    second.put(1, 8).pair("host_rev", "r3");
    auto a2 = message(second.bytes);
    EXPECT_GT(hostInfoUnpack(map, &a2), 0);
    EXPECT_EQ(map["host_rev"], "r1");
}

TEST(HostInfo, MaximumLengthsWholeAndAtAnyOffset)
{
    const std::string key(HOSTINFO_MAX_KEY, 'k'), value(HOSTINFO_MAX_VALUE, 'v');
    HostInfoMap map;
    Bits b;
    b.put(0x5, 3).put(1, 8).pair(key, value); // starts mid-byte, after another field
    auto a = message(b.bytes, 3);
    // The end is counted from the start of the buffer, the three leading bits included: 3 + 8 + 5
    // + 8 + 200 + 2000 = 2224.
    EXPECT_EQ(size_t(hostInfoUnpack(map, &a)), b.bit);
    EXPECT_EQ(map[key], value);
}

TEST(HostInfo, ZeroByteEndsTheText)
{
    HostInfoMap map;
    Bits b;
    // The explicit length carries the zero and what follows into the payload; the stored text
    // stops before the zero.
    b.put(1, 8).pair(std::string("ab\0c", 4), std::string("x\0yz", 4));
    auto a = message(b.bytes);
    EXPECT_GT(hostInfoUnpack(map, &a), 0);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, "ab");
    EXPECT_EQ(map.begin()->second, "x");
}

TEST(HostInfo, BadPayloadsAreRefusedWholeAndChangeNothing)
{
    struct Row {
        const char* what;
        Bits payload;
        size_t cut; // bytes dropped from the end
    } rows[] = {
        {"key over 25", Bits().put(2, 8).pair("a", "1").put(26, 5).put(1, 8).text(std::string(26, 'k')).text("v"), 0},
        {"value over 250", Bits().put(1, 8).put(1, 5).put(251, 8).text("k").text(std::string(251, 'v')), 0},
        {"truncated value", Bits().put(2, 8).pair("a", "1").pair("host_rev", "12345"), 2},
        {"count past end", Bits().put(5, 8).pair("a", "1"), 0},
        {"truncated count", Bits().put(1, 4), 0},
    };
    for (Row& r : rows) {
        HostInfoMap map{{"old", "kept"}};
        std::vector<uint8_t> bytes = r.payload.bytes;
        bytes.resize(bytes.size() - r.cut);
        auto a = message(bytes);
        // Where a valid pair precedes the bad one, it must not be stored either, so the payload
        // has to be checked whole before the map changes.
        EXPECT_LT(hostInfoUnpack(map, &a), 0) << r.what;
        EXPECT_EQ(a.bitOffset, 0) << r.what;
        EXPECT_EQ(map.size(), 1u) << r.what;
    }
}

TEST(HostInfo, ClientMapIsClearedAndLookedUp)
{
    hostInfoMap["play_mode"] = "1";
    EXPECT_STREQ(hostInfoFind("play_mode"), "1");
    hostInfoClear();
    EXPECT_EQ(hostInfoFind("play_mode"), nullptr);
}

TEST(HostInfo, SettingsPackWritesTheTableInKeyOrderAndReadsItBack)
{
    hostInfoClear();
    hostSettings["play_mode"] = "2";
    hostSettings["host_rev"] = "r9";
    hostSettings[std::string(30, 'k')] = std::string(300, 'v'); // cut to 25 and 250 bytes
    std::vector<uint8_t> bytes(512, 0);
    auto a = message(bytes, 3);
    const int end = hostSettingsPack(1, &a);
    Bits want;
    // Keys go out in order: "host_rev", the run of "k", "play_mode". The first three bits belong
    // to the caller and stay zero.
    want.put(0, 3).put(3, 8).pair("host_rev", "r9").pair(std::string(25, 'k'), std::string(250, 'v')).pair("play_mode", "2");
    ASSERT_EQ(end, int(want.bit));
    EXPECT_EQ(a.bitOffset, end);
    for (size_t i = 0; i < want.bytes.size(); ++i)
        ASSERT_EQ(bytes[i], want.bytes[i]) << i;

    // Mode 0 reads into the same table.
    hostInfoClear();
    auto b = message(want.bytes, 3);
    EXPECT_EQ(hostSettingsPack(0, &b), end);
    EXPECT_STREQ(hostInfoFind("host_rev"), "r9");
    EXPECT_EQ(hostSettings.size(), 3u);
    hostInfoClear();
}

} // namespace
