// The send queue under a full socket, read back byte by byte by a hand-written peer.
#include "nurl/nurl.h"
#include "nurl/nurl_local.h"
#include "nurl/nurl_packet.h"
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

// Neighbouring bytes differ by 31 and neighbouring packets by 7, modulo 256, so a shifted or
// exchanged piece shows up. Index 1, byte 2 gives 7 + 62 = 69. The pattern repeats after 256
// packets, which is why the bulk packets also carry their index.
uint8_t patternByte(uint32_t index, uint32_t i) { return uint8_t(index * 7 + i * 31); }

// Runs for each nurlSend of this callback, with the caller's Bulk as userData. It returns the bit
// offset after the last byte written.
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
    // The transport has to be up before the class and pair are registered. The static below
    // registers them once, however many tests or repetitions ask.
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
        // The result counts payload bits without the 8-byte header: 8 * 1001 = 8008, the same
        // whether the packet was written at once or queued.
        ASSERT_EQ(nurlSend(t, cb, &bulk, 4), int(8 * (4 + kBulkBytes))) << i;
        mostQueued = std::max(mostQueued, e->impl->sendQueue.size());
        if (i % 50 == 0)
            nurlPoll(0); // a writable event now and then must not write anything twice
    }
    EXPECT_GT(mostQueued, 100u);
    const size_t packetBytes = 8 + 4 + kBulkBytes;
    // Draining makes room in the socket and the polls between the checks refill it from the queue,
    // so both have to alternate until everything is through.
    ASSERT_TRUE(pollUntil([&] {
        peer.drain();
        return peer.received().size() >= count * packetBytes;
    }, 30000));
    EXPECT_TRUE(e->impl->sendQueue.empty());
    const std::vector<uint8_t>& got = peer.received();
    ASSERT_EQ(got.size(), count * packetBytes);
    // Tags go on from the last handshake packet. The counter is 8 bits wide and wraps, which 600
    // packets make it do at least twice.
    uint8_t tag = peer.rxTag();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = got.data() + i * packetBytes;
        ASSERT_EQ(p[0], 0x90) << i;
        // The length leaves out the first three bytes: 1009 - 3 = 1006, sent as 0x03 0xEE.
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

// Packets smaller and larger than one of the queue's blocks, queued side by side while the peer
// reads nothing: each arrives whole and in order, however the blocks and the writes fall.
TEST(NurlSend, MixedSizesAroundTheQueueBlockArriveWholeAndInOrder)
{
    // Called for its set-up alone; the packets below are built without a callback, under type 2 of
    // the same class.
    bulkCallback();
    nurlOrderlyShutdown(0);
    nurlReapDeadEndpoints();
    RawPeer peer;
    int t = peer.open();
    ASSERT_GE(t, 0);
    ENDPOINT* e = nurlTableEntry(t);
    const uint32_t block = NurlSendQueue::BlockBytes;
    // With the 8-byte header, block - 8 fills a block exactly and block overruns it by 8. 2 *
    // block + 3 needs more than two blocks, and 0 is a bare header.
    const std::vector<uint32_t> sizes = {block + 5000, 64, 1, block - 8, 3000, 2 * block + 3, 0, 997, block, 64, 64};
    std::vector<uint32_t> sent;
    size_t mostQueued = 0;
    for (uint32_t round = 0; round < 6; ++round) {
        for (uint32_t size : sizes) {
            const uint32_t index = uint32_t(sent.size());
            std::vector<uint8_t> body(size);
            for (uint32_t i = 0; i < size; ++i)
                body[i] = patternByte(index, i);
            // The class sits in the low byte and the type in the high one: 211 | 2 << 8 = 0x02D3.
            Nurl::Packet packet(uint16_t(kBulkClass | 2 << 8));
            nurlPacketAppend(&packet, body.data(), size);
            // This result is in bytes and includes the header, unlike the bit count from nurlSend.
            ASSERT_EQ(nurlPacketSend(&packet, t, NURL_ROUTE_SOCKET), int(8 + size)) << index;
            sent.push_back(size);
            mostQueued = std::max(mostQueued, e->impl->sendQueue.size());
        }
        nurlPoll(0); // writes some of the queue: the next packets join its tail
    }
    EXPECT_GT(mostQueued, sizes.size());
    size_t total = 0;
    for (uint32_t size : sent)
        total += 8 + size;
    ASSERT_TRUE(pollUntil([&] {
        peer.drain();
        return peer.received().size() >= total;
    }, 30000));
    EXPECT_TRUE(e->impl->sendQueue.empty());
    const std::vector<uint8_t>& got = peer.received();
    ASSERT_EQ(got.size(), total);
    uint8_t tag = peer.rxTag();
    size_t at = 0;
    for (uint32_t index = 0; index < sent.size(); ++index) {
        const uint8_t* p = got.data() + at;
        const uint32_t size = sent[index];
        // The size has 20 bits, its top four sharing a byte with the 0x90 marker. A body of 997
        // gives 1002, so 0x90 0x03 0xEA.
        ASSERT_EQ(p[0], 0x90 | ((size + 5) >> 16)) << index;
        ASSERT_EQ(uint32_t(p[1]) << 8 | p[2], (size + 5) & 0xFFFF) << index;
        ASSERT_EQ(p[3], ++tag) << index;
        ASSERT_EQ(p[6], kBulkClass) << index;
        ASSERT_EQ(p[7], 2) << index;
        for (uint32_t k = 0; k < size; ++k)
            ASSERT_EQ(p[8 + k], patternByte(index, k)) << index << ":" << k;
        at += 8 + size;
    }
    EXPECT_EQ(e->state, NURL_STATE_OPEN);
}

} // namespace
