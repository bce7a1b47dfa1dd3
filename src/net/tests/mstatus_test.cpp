// Mission status deltas and instance records against the independent writer's vectors
// (tests/peers/wire.py).
#include "net/mstatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A default Vec, with 0 bits and no bytes, doubles as the answer for a name the writer did not
// print, so a missing vector fails the comparisons instead of crashing a lookup.
struct Vec {
    int bits = 0;
    std::vector<uint8_t> bytes;
};

// Runs the Python writer and reads its output as triples of name, bit count and hex text. Reading
// stops at the first triple that does not parse, so a script that fails to start simply leaves the
// map empty.
std::map<std::string, Vec> load()
{
    std::map<std::string, Vec> out;
    FILE* pipe = popen((std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/wire.py").c_str(), "r");
    char name[64], hex[1024];
    int bits = 0;
    // The widths leave room for the terminating zero in each array: 63 characters in name[64] and
    // 1023 in hex[1024], which is at most 511 whole bytes per vector.
    while (pipe && fscanf(pipe, "%63s %d %1023s", name, &bits, hex) == 3) {
        Vec v{bits, {}};
        // Two hex digits make one byte, and testing both characters first keeps the scan from
        // stepping over the terminator.
        for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
            unsigned b = 0;
            sscanf(hex + i, "%2x", &b);
            v.bytes.push_back(uint8_t(b));
        }
        out[name] = v;
    }
    if (pipe)
        pclose(pipe);
    return out;
}

const Vec& vec(const char* name)
{
    // The static local makes the script run once per process, on the first lookup. The map is not
    // changed afterwards, so the returned references stay valid.
    static const std::map<std::string, Vec> all = load();
    static const Vec none;
    auto it = all.find(name);
    return it == all.end() ? none : it->second;
}

// A bounded reader or writer over its own buffer.
struct Stream {
    std::vector<uint8_t> bytes;
    ACTION_OBJECT a{};
    explicit Stream(std::vector<uint8_t> b, bool reading) : bytes(std::move(b))
    {
        // Shrinking has to come before data() is taken, because it may move the storage. Without
        // spare capacity, an access past the last byte also leaves the allocation, where a memory
        // checker can notice it.
        bytes.shrink_to_fit();
        a.buffer = bytes.data();
        // A writer gets the size -1, which states no length, so the tests pair each Stream with a
        // NurlBitRegion over the same bytes to bound it.
        a.size = reading ? int32_t(bytes.size()) : -1;
    }
    int64_t bits() const { return int64_t(bytes.size()) * 8; }
    // Rounds the bit offset up to whole bytes: 121 bits give (121 + 7) / 8 = 16 bytes, the last of
    // them holding a single bit.
    std::vector<uint8_t> written() const
    {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + (a.bitOffset + 7) / 8);
    }
};

constexpr uint64_t kNowMs = 10000000;

class MissionStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both clocks are globals shared by all tests in the program, so each test starts from the
        // same fixed values.
        nurlClock64 = kNowMs;
        nurlClockSeconds = 1000000;
    }
};

TEST_F(MissionStatusTest, DeltasPackToTheWritersBits)
{
    struct Row {
        const char* name;
        void (*change)(Chat::MissionStatus&);
    } rows[] = {
        {"mstatus_lead",
         [](Chat::MissionStatus& m) {
             m.lead.vars[0].u = 0x0102030405060708;
             m.lead.vars[1].u = 0x0A0B;
             m.lead.touch(0);
             m.lead.touch(1);
         }},
        {"mstatus_time_short",
         [](Chat::MissionStatus& m) {
             m.header.vars[3].u = kNowMs + 1000;
             m.header.touch(3);
         }},
        {"mstatus_time_long",
         [](Chat::MissionStatus& m) {
             m.header.vars[3].u = kNowMs + 100000000;
             m.header.touch(3);
         }},
        {"mstatus_origin",
         [](Chat::MissionStatus& m) {
             m.origin.vars[0].loc[0] = 0x1234;
             m.origin.vars[0].loc[1] = 0x0567;
             m.origin.vars[0].loc[2] = 0x42;
             m.origin.touch(0);
         }},
        {"mstatus_two",
         [](Chat::MissionStatus& m) {
             m.lead.vars[0].u = 7;
             m.lead.touch(0);
             m.fru.vars[0].i = -3;
             m.fru.vars[1].u = 1;
             m.fru.touch(0);
             m.fru.touch(1);
         }},
    };
    for (const Row& r : rows) {
        // The object is built at 9999900 and changed at 10000000. The changes must count as new
        // when write is asked for everything since 10000000, so the starting time itself is
        // included.
        nurlClock64 = kNowMs - 100; // everything made before the change
        Chat::MissionStatus m;
        nurlClock64 = kNowMs;
        r.change(m);
        // The buffer starts as zeros because whole bytes are compared below, including the unused
        // bits after the last value.
        Stream out(std::vector<uint8_t>(64, 0), false);
        NurlBitRegion bound(out.bytes.data(), out.bits());
        EXPECT_TRUE(m.write(&out.a, kNowMs)) << r.name;
        EXPECT_EQ(out.a.bitOffset, vec(r.name).bits) << r.name;
        EXPECT_EQ(out.written(), vec(r.name).bytes) << r.name;
    }
    // The clock still reads kNowMs from the last pass of the loop, so asking from one millisecond
    // later finds nothing to send and write returns false.
    Chat::MissionStatus unchanged;
    Stream out(std::vector<uint8_t>(8, 0), false);
    NurlBitRegion bound(out.bytes.data(), out.bits());
    EXPECT_FALSE(unchanged.write(&out.a, kNowMs + 1));
    EXPECT_EQ(out.a.bitOffset, 8); // the placeholder stays
}

TEST_F(MissionStatusTest, ReadingChangesOnlyWhatWasSent)
{
    Chat::MissionStatus m;
    // These two values are in no part of the delta read next, so they show whether reading
    // disturbs its neighbours.
    m.header.vars[0].u = 77;
    m.lead.vars[1].u = 99;
    {
        Stream in(vec("mstatus_two").bytes, true);
        NurlBitRegion bound(in.bytes.data(), in.bits());
        EXPECT_TRUE(m.read(&in.a));
        // The vector fills 16 bytes, but the reader must stop after bit 121 and not at the end of
        // the last byte.
        EXPECT_EQ(in.a.bitOffset, 121);
    }
    EXPECT_EQ(m.lead.vars[0].u, 7u);
    EXPECT_EQ(m.lead.vars[1].u, 99u); // not in this delta
    EXPECT_EQ(m.header.vars[0].u, 77u);
    EXPECT_EQ(m.fru.vars[0].i, -3);
    EXPECT_EQ(m.fru.vars[1].u, 1u);

    struct Row {
        const char* name;
        uint64_t time;
    } times[] = {{"mstatus_time_short", kNowMs + 1000}, {"mstatus_time_long", kNowMs + 100000000}};
    // The same object takes both deltas in turn. The expected values are absolute times, 10001000
    // and then 110000000, not the distances from the clock.
    for (const Row& r : times) {
        Stream in(vec(r.name).bytes, true);
        NurlBitRegion bound(in.bytes.data(), in.bits());
        EXPECT_TRUE(m.read(&in.a)) << r.name;
        EXPECT_EQ(m.header.vars[3].u, r.time) << r.name;
    }
    {
        Stream in(vec("mstatus_origin").bytes, true);
        NurlBitRegion bound(in.bytes.data(), in.bits());
        EXPECT_TRUE(m.read(&in.a));
        // The writer put in 0x1234 and 0x0567, so clearing the low four bits leaves 0x1230 and
        // 0x0560. The third value keeps its low digit, 0x42.
        EXPECT_EQ(m.origin.vars[0].loc[0], 0x1230); // 4 low bits do not travel
        EXPECT_EQ(m.origin.vars[0].loc[1], 0x0560);
        EXPECT_EQ(m.origin.vars[0].loc[2], 0x42);
    }
    {
        // Empty delta, and a delta cut inside its values.
        Stream empty(std::vector<uint8_t>{0}, true);
        NurlBitRegion bound(empty.bytes.data(), empty.bits());
        EXPECT_FALSE(m.read(&empty.a));
        std::vector<uint8_t> cut = vec("mstatus_lead").bytes;
        cut.resize(cut.size() - 3);
        Stream in(cut, true);
        NurlBitRegion bound2(in.bytes.data(), in.bits());
        EXPECT_FALSE(m.read(&in.a));
        // The full vector carries 0x0A0B (2571) for this variable, so finding the 99 set at the
        // top shows that the failed read left it alone.
        EXPECT_EQ(m.lead.vars[1].u, 99u); // the value cut short is not applied
    }
}

TEST(InstanceRecords, KeysRepliesAndListings)
{
    {
        Instance::Key key{55, 66, 1, 9}; // category 1: only the category travels
        Stream out(std::vector<uint8_t>(16, 0), false);
        NurlBitRegion bound(out.bytes.data(), out.bits());
        // The argument 1 writes and 0 reads. The result is the bit offset reached, here 12, so the
        // key takes up two bytes with four bits unused.
        EXPECT_EQ(key.serialize(1, &out.a), 12);
        EXPECT_EQ(out.written(), vec("key_category1").bytes);
        Stream in(vec("key_category1").bytes, true);
        NurlBitRegion bound2(in.bytes.data(), in.bits());
        // Filled with fives so that the read has to replace the old contents to match
        // keyCategory1, even for the parts that do not travel.
        Instance::Key back{5, 5, 5, 5};
        EXPECT_EQ(back.serialize(0, &in.a), 12);
        EXPECT_EQ(back, Instance::keyCategory1);
    }
    {
        Instance::KeyedReply reply;
        reply.result = 1;
        reply.key = Instance::Key{0xAABBCCDD, 0x1122, 5, 7};
        Stream out(std::vector<uint8_t>(32, 0), false);
        NurlBitRegion bound(out.bytes.data(), out.bits());
        EXPECT_EQ(reply.serialize(1, &out.a), vec("keyed_reply").bits);
        EXPECT_EQ(out.written(), vec("keyed_reply").bytes);
        Stream in(vec("keyed_reply").bytes, true);
        NurlBitRegion bound2(in.bytes.data(), in.bits());
        // This constructor reads the record straight from the action, the counterpart of serialize
        // with 0.
        Instance::KeyedReply back(&in.a);
        EXPECT_EQ(back.key, reply.key);
        EXPECT_EQ(back.result, 1u);
    }
    {
        Instance::Listing listing;
        // Three leftover statuses, which reading an empty listing must remove and not merely leave
        // uncounted.
        listing.statuses.resize(3);
        Stream in(vec("listing_empty").bytes, true);
        NurlBitRegion bound(in.bytes.data(), in.bits());
        EXPECT_EQ(listing.serializeBody(0, &in.a), 80);
        EXPECT_TRUE(listing.statuses.empty());
        EXPECT_EQ(listing.requestID, 0x01020304u);
        EXPECT_EQ(listing.status, 0u);
    }
    {
        // A round trip of two statuses; then a count past the payload is refused.
        nurlClockSeconds = 1000000;
        Instance::Listing listing;
        listing.status = 1;
        listing.requestID = 9;
        listing.statuses.resize(2);
        listing.statuses[1].key = Instance::Key{3, 4, 6, 2};
        listing.statuses[1].value = 0xBEEF;
        listing.statuses[1].values12[3] = 0xABC;
        Stream out(std::vector<uint8_t>(128, 0), false);
        NurlBitRegion bound(out.bytes.data(), out.bits());
        int32_t end = listing.serializeBody(1, &out.a);
        // A negative result means failure. The test stops here then, because the steps below read
        // back what was written.
        ASSERT_GT(end, 0);
        Instance::Listing back;
        Stream in(out.written(), true);
        NurlBitRegion bound2(in.bytes.data(), in.bits());
        // The reader must end on the very bit where the writer stopped, which catches a field that
        // the two directions treat differently.
        EXPECT_EQ(back.serializeBody(0, &in.a), end);
        ASSERT_EQ(back.statuses.size(), 2u);
        EXPECT_EQ(back.statuses[1].key, listing.statuses[1].key);
        EXPECT_EQ(back.statuses[1].value, 0xBEEF);
        EXPECT_EQ(back.statuses[1].values12[3], 0xABC);
        // This status was left at its defaults, and its time equals the clock set at the top of
        // the block.
        EXPECT_EQ(back.statuses[0].firstTime, 1000000u);

        std::vector<uint8_t> lie = out.written();
        lie[10] = 0xFF; // the count's high bits: 1020 and more elements in a few bytes
        Stream in2(lie, true);
        NurlBitRegion bound3(in2.bytes.data(), in2.bits());
        EXPECT_LT(back.serializeBody(0, &in2.a), 0);
    }
}

} // namespace
