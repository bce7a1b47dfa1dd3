// The stream receive path against hand-written bytes: bursts, closes and nested polls from a
// receiver, and packets that arrive in pieces.
#include "nurl/nurl.h"
#include "nurl/nurl_local.h"
#include "nurl_test_util.h"
#include "platform/plat_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nurltest::LogWatch;
using nurltest::pollUntil;
using nurltest::RawPeer;

constexpr uint8_t kBurstClass = 210;

struct Delivery {
    uint32_t index;
    int32_t size;
    int depth; // 2 when a nested poll delivered it
};

struct Receiver {
    std::vector<Delivery> seen;
    int depth = 0;
    int64_t closeAt = -1; // the receiver of this index closes its endpoint
    int64_t pollAt = -1;  // the receiver of this index polls again
};
Receiver g_receiver;

int receiveIndexed(ACTION_OBJECT* a)
{
    uint32_t index = 0;
    int32_t o = nurlPackUInt32(0, a->buffer, a->bitOffset, &index, 32);
    if (o < 0)
        return o;
    ++g_receiver.depth;
    g_receiver.seen.push_back(Delivery{index, a->size, g_receiver.depth});
    if (int64_t(index) == g_receiver.closeAt)
        nurlCloseByIndex(a->t);
    if (int64_t(index) == g_receiver.pollAt)
        nurlPoll(0);
    --g_receiver.depth;
    return a->size * 8;
}

void setUp()
{
    nurltest::startTransport();
    static bool registered = false;
    if (!registered) {
        registered = true;
        nurlSetCallbackClass(kBurstClass, "burst");
        nurlMakeCallback(kBurstClass, 1, "indexed", nullptr, receiveIndexed);
    }
    nurlOrderlyShutdown(0);
    nurlReapDeadEndpoints();
    g_receiver = Receiver{};
}

std::vector<uint8_t> indexed(RawPeer& peer, uint32_t index, size_t extra = 0)
{
    std::vector<uint8_t> payload = {uint8_t(index >> 24), uint8_t(index >> 16), uint8_t(index >> 8), uint8_t(index)};
    for (size_t i = 0; i < extra; ++i)
        payload.push_back(uint8_t(i * 13 + index));
    return peer.packet(kBurstClass, 1, payload);
}

// count packets 0, 1, ... in one write.
std::vector<uint8_t> burst(RawPeer& peer, uint32_t count)
{
    std::vector<uint8_t> all;
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> p = indexed(peer, i);
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

void expectInOrder(size_t count)
{
    ASSERT_EQ(g_receiver.seen.size(), count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(g_receiver.seen[i].index, uint32_t(i)) << i;
}

TEST(NurlPoll, OnePassDeliversABurstInOrderUpToTheBound)
{
    setUp();
    RawPeer peer;
    int t = peer.open();
    ASSERT_GE(t, 0);
    const uint32_t count = uint32_t(NurlStreamPacketsPerPass) + 72;
    ASSERT_TRUE(peer.writeAll(burst(peer, count)));
    platSleepMs(50); // loopback hands the bytes over before the pass looks
    nurlPoll(0);
    expectInOrder(size_t(NurlStreamPacketsPerPass));
    // The rest was read already: the next pass delivers it without a readable event.
    nurlPoll(0);
    expectInOrder(count);
    EXPECT_EQ(nurlTableEntry(t)->state, NURL_STATE_OPEN);
    nurlPoll(0);
    EXPECT_EQ(g_receiver.seen.size(), size_t(count));
}

TEST(NurlPoll, AReceiverThatClosesStopsTheRestOfTheBurst)
{
    setUp();
    RawPeer peer;
    std::vector<int> codes;
    int t = peer.open([&](int, const uint8_t*, int, const NURL_CALLBACK*, int code) { codes.push_back(code); });
    ASSERT_GE(t, 0);
    g_receiver.closeAt = 5;
    ASSERT_TRUE(peer.writeAll(burst(peer, 20)));
    ASSERT_TRUE(pollUntil([] { return !g_receiver.seen.empty(); }));
    for (int i = 0; i < 5; ++i)
        nurlPoll(5);
    expectInOrder(6);
    EXPECT_EQ(nurlTableEntry(t)->state, NURL_STATE_CLOSED);
    EXPECT_EQ(codes, std::vector<int>{126});
}

TEST(NurlPoll, ANestedPollFromAReceiverGoesOnInOrder)
{
    setUp();
    RawPeer peer;
    int t = peer.open();
    ASSERT_GE(t, 0);
    g_receiver.pollAt = 3;
    ASSERT_TRUE(peer.writeAll(burst(peer, 20)));
    ASSERT_TRUE(pollUntil([] { return g_receiver.seen.size() >= 20; }));
    nurlPoll(5);
    expectInOrder(20);
    // The nested pass took the packets after the fourth while its receiver was still running.
    EXPECT_EQ(g_receiver.seen[4].depth, 2);
    EXPECT_EQ(nurlTableEntry(t)->state, NURL_STATE_OPEN);
}

TEST(NurlPoll, PacketsSplitOverReadableEventsArriveWhole)
{
    setUp();
    RawPeer peer;
    int t = peer.open();
    ASSERT_GE(t, 0);
    LogWatch log;
    // A small packet cut inside its prefix, then inside its body.
    std::vector<uint8_t> small = indexed(peer, 0, 28);
    for (auto [from, to] : {std::pair<size_t, size_t>{0, 2}, {2, 11}}) {
        ASSERT_TRUE(peer.writeAll(std::vector<uint8_t>(small.begin() + std::ptrdiff_t(from), small.begin() + std::ptrdiff_t(to))));
        platSleepMs(20);
        nurlPoll(0);
        nurlPoll(0);
        EXPECT_TRUE(g_receiver.seen.empty());
    }
    EXPECT_EQ(log.count("underrun reading packet prefix"), 1);
    // Its rest arrives together with one packet larger than the stream buffer and one more.
    std::vector<uint8_t> rest(small.begin() + 11, small.end());
    std::vector<uint8_t> large = indexed(peer, 1, NurlStreamBuffer::Capacity * 3);
    std::vector<uint8_t> last = indexed(peer, 2, 3);
    rest.insert(rest.end(), large.begin(), large.end());
    rest.insert(rest.end(), last.begin(), last.end());
    ASSERT_TRUE(peer.writeAll(rest));
    ASSERT_TRUE(pollUntil([] { return g_receiver.seen.size() >= 3; }));
    expectInOrder(3);
    EXPECT_EQ(g_receiver.seen[0].size, 32);
    EXPECT_EQ(g_receiver.seen[1].size, int32_t(4 + NurlStreamBuffer::Capacity * 3));
    EXPECT_EQ(g_receiver.seen[2].size, 7);
    EXPECT_EQ(nurlTableEntry(t)->state, NURL_STATE_OPEN);
}

TEST(NurlPoll, AGarbagePrefixAfterGoodPacketsClosesOnlyAfterThem)
{
    setUp();
    RawPeer peer;
    std::vector<int> codes;
    int t = peer.open([&](int, const uint8_t*, int, const NURL_CALLBACK*, int code) { codes.push_back(code); });
    ASSERT_GE(t, 0);
    LogWatch log;
    std::vector<uint8_t> bytes = burst(peer, 3);
    for (uint8_t b : std::initializer_list<uint8_t>{0x50, 0x00, 0x05, 0x04, 0, 0, kBurstClass, 1})
        bytes.push_back(b);
    ASSERT_TRUE(peer.writeAll(bytes));
    ASSERT_TRUE(pollUntil([&] { return !codes.empty() && codes.back() == 126; }));
    expectInOrder(3);
    EXPECT_TRUE(log.has("garbage packet prefix 5"));
    EXPECT_EQ(codes.front(), 22);
}

// No bytes from outside may end the process: a handshake message that reaches a stream listener
// is dropped with a log line and the listener goes on listening.
int g_privilegedHeard = 0;
int receivePrivileged(ACTION_OBJECT* a)
{
    ++g_privilegedHeard;
    return a->size * 8;
}

// The privileged class reaches the control and broadcast endpoints only.
TEST(NurlPoll, OnlyControlAndBroadcastEndpointsHearThePrivilegedClass)
{
    setUp();
    static const bool made = [] {
        nurlSetCallbackClass(Nurl::PrivilegedClass, "");
        nurlMakeCallback(Nurl::PrivilegedClass, 7, "", nullptr, receivePrivileged);
        return true;
    }();
    (void)made;
    for (uint8_t protocol : {PROTOCOL_UDP, PROTOCOL_UDB, PROTOCOL_CTRL}) {
        ENDPOINT* e = nurlAllocEndpoint(NURL_STATE_OPEN, 30000, protocol);
        ASSERT_NE(e, nullptr);
        uint8_t packet[12] = {0x60, 0, 9, 1, 0, 0, Nurl::PrivilegedClass, 7, 1, 2, 3, 4};
        DATA_GRAM d{};
        d.contents = packet;
        d.length = d.capacity = sizeof packet;
        g_privilegedHeard = 0;
        LogWatch log;
        nurlReceive(e, &d);
        const bool privileged = protocol != PROTOCOL_UDP;
        EXPECT_EQ(g_privilegedHeard, privileged ? 1 : 0) << int(protocol);
        EXPECT_EQ(log.has("callback access denied"), !privileged) << int(protocol);
        nurlCloseEndpoint(e);
    }
}

TEST(NurlPoll, HandshakeMessagesOnAStreamListenerAreDropped)
{
    setUp();
    for (uint8_t protocol : {PROTOCOL_TCP, PROTOCOL_CTRL}) {
        ENDPOINT* e = nurlAllocEndpoint(NURL_STATE_LISTENING, 30000, protocol);
        ASSERT_NE(e, nullptr);
        for (uint8_t y : {Nurl::Control::Syn, Nurl::Control::Sak, Nurl::Control::Saa}) {
            uint8_t payload[32] = {};
            LogWatch log;
            EXPECT_EQ(nurlRunCallback(e, nurlFindCallback(Nurl::Module::CallbackX, y), payload, sizeof payload),
                      -NURL_EINVAL)
                << int(protocol) << " " << int(y);
            EXPECT_TRUE(log.has("received on a listener, dropped")) << int(protocol) << " " << int(y);
            EXPECT_EQ(e->state, NURL_STATE_LISTENING);
            EXPECT_TRUE(e->inUse);
        }
        nurlCloseEndpoint(e);
    }
}

} // namespace
