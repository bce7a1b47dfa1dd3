// The send queue under a full socket, read back byte by byte by a hand-written peer.
#include "nurl/nurl.h"
#include "nurl/nurl_local.h"
#include "nurl_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using nurltest::pollUntil;
using nurltest::RawPeer;

constexpr uint8_t kBulkClass = 211;
constexpr uint32_t kBulkBytes = 997; // odd, so packets and socket writes seldom line up

struct Bulk {
    uint32_t index;
};

uint8_t patternByte(uint32_t index, uint32_t i) { return uint8_t(index * 7 + i * 31); }

int packBulk(ACTION_OBJECT* a)
{
    auto* bulk = static_cast<Bulk*>(a->userData);
    uint8_t body[kBulkBytes];
    for (uint32_t i = 0; i < kBulkBytes; ++i)
        body[i] = patternByte(bulk->index, i);
    int32_t o = nurlPackUInt32(1, a->buffer, a->bitOffset, &bulk->index, 32);
    return nurlPackBytes(1, a->buffer, o, body, int(kBulkBytes));
}

NURL_CALLBACK* bulkCallback()
{
    nurltest::startTransport();
    static NURL_CALLBACK* cb = [] {
        nurlSetCallbackClass(kBulkClass, "bulk");
        return nurlMakeCallback(kBulkClass, 1, "block", packBulk, nullptr);
    }();
    return cb;
}

TEST(NurlSend, AFullSocketQueuesAndLosesOrRepeatsNothing)
{
    NURL_CALLBACK* cb = bulkCallback();
    nurlOrderlyShutdown(0);
    nurlReapDeadEndpoints();
    RawPeer peer;
    int t = peer.open();
    ASSERT_GE(t, 0);
    ENDPOINT* e = nurlTableEntry(t);
    // Far more than the socket buffers hold while the peer reads nothing.
    const uint32_t count = 600;
    size_t mostQueued = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Bulk bulk{i};
        ASSERT_EQ(nurlSend(t, cb, &bulk, 4), int(8 * (4 + kBulkBytes))) << i;
        mostQueued = std::max(mostQueued, e->impl->sendQueue.size());
        if (i % 50 == 0)
            nurlPoll(0); // a writable event now and then must not write anything twice
    }
    EXPECT_GT(mostQueued, 100u);
    const size_t packetBytes = 8 + 4 + kBulkBytes;
    ASSERT_TRUE(pollUntil([&] {
        peer.drain();
        return peer.received().size() >= count * packetBytes;
    }, 30000));
    EXPECT_TRUE(e->impl->sendQueue.empty());
    const std::vector<uint8_t>& got = peer.received();
    ASSERT_EQ(got.size(), count * packetBytes);
    uint8_t tag = peer.rxTag();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = got.data() + i * packetBytes;
        ASSERT_EQ(p[0], 0x90) << i;
        ASSERT_EQ(size_t(p[1]) << 8 | p[2], packetBytes - 3) << i;
        ASSERT_EQ(p[3], ++tag) << i;
        ASSERT_EQ(p[6], kBulkClass);
        ASSERT_EQ(p[7], 1);
        ASSERT_EQ(uint32_t(p[8]) << 24 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 8 | p[11], i);
        for (uint32_t k = 0; k < kBulkBytes; ++k)
            ASSERT_EQ(p[12 + k], patternByte(i, k)) << i << ":" << k;
    }
    EXPECT_EQ(e->state, NURL_STATE_OPEN);
}

} // namespace
