// The encrypted back channel between a server-role listener and a client-role connector on
// loopback, both inside this process.
#include "nurl/backchannel.h"
#include "nurl/dms.h"
#include "nurl/nurl_local.h"
#include "nurl_test_util.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <vector>

namespace {

using nurltest::LogWatch;
using nurltest::pollUntil;

constexpr int kTestClass = 201;

struct Delivery {
    int t;
    uint32_t value;
    uint8_t x;
};
std::vector<Delivery> g_delivered;

int packValue(ACTION_OBJECT* a)
{
    return a->bitOffset = nurlPackUInt32(1, a->buffer, a->bitOffset, static_cast<uint32_t*>(a->userData), 32);
}

int receiveValue(ACTION_OBJECT* a)
{
    uint32_t v = 0;
    int32_t o = nurlPackUInt32(0, a->buffer, a->bitOffset, &v, 32);
    if (o >= 0)
        g_delivered.push_back({a->t, v, a->callback->x});
    return o;
}

NURL_CALLBACK* testCallback(int x)
{
    // The peer tests of this program may have registered the privileged pair with theirs.
    nurltest::sharedCallback(kTestClass, 1, "", packValue, receiveValue);
    nurltest::sharedCallback(Nurl::PrivilegedClass, 1, "", packValue, receiveValue);
    return nurlFindCallback(uint8_t(x), 1);
}

uint64_t g_fakeNow = 0;
uint64_t fakeClock() { return g_fakeNow; }

class BackChannelTest : public testing::Test {
protected:
    void SetUp() override
    {
        nurltest::startTransport();
        dmsSetLevel(DMS_DEBUG);
        g_delivered.clear();
        listener = nurlOpenEndpoint(
            NURL_STATE_LISTENING, 30000, PROTOCOL_TCP, 0x7F000001, 0, [this](ENDPOINT& e) { accepted = e.index; },
            [this](int t, const uint8_t*, int, const NURL_CALLBACK*, int code) { serverErrors.push_back({t, code}); },
            true);
        ASSERT_GE(listener, 0);
        ENDPOINT* l = nurlEndpointByIndex(listener);
        ASSERT_TRUE(nurlRakIsStarted(static_cast<NurlBackChannel*>(l->backChannel)));
        client = nurlConnect(
            0x7F000001, l->localAddress.port, [this](ENDPOINT&) { clientOpen = true; }, 30000, PROTOCOL_TCP,
            [this](int t, const uint8_t*, int, const NURL_CALLBACK*, int code) { clientErrors.push_back({t, code}); },
            false);
        ASSERT_GE(client, 0);
        ASSERT_TRUE(pollUntil([this] { return accepted >= 0 && clientOpen; }));
    }
    void TearDown() override
    {
        nurlRakSetClock(nullptr);
        nurlOrderlyShutdown(0);
        nurlReapDeadEndpoints();
        nurlFreeDatagramPool();
    }

    ENDPOINT* clientEndpoint() { return nurlTableEntry(client); }
    ENDPOINT* acceptedEndpoint() { return nurlTableEntry(accepted); }

    // Makes the client's channel and starts connecting it with key.
    int connect(const NurlRakServerKey& key)
    {
        channel = nurlRakCreate(clientEndpoint(), false, 0, accepted);
        clientEndpoint()->backChannel = channel;
        EXPECT_TRUE(nurlRakBackchannelInit(channel));
        int rc = nurlRakConnect(channel, key, client);
        pollUntil([this] { return nurlRakIsConnected(channel) || !nurlRakIsStarted(channel); });
        return rc;
    }
    NurlRakServerKey issued()
    {
        NurlRakServerKey key;
        EXPECT_TRUE(nurlRakIssueKey(acceptedEndpoint(), &key));
        return key;
    }
    bool delivered(uint32_t value)
    {
        for (const Delivery& d : g_delivered)
            if (d.value == value)
                return true;
        return false;
    }
    const Delivery* waitFor(uint32_t value)
    {
        pollUntil([&] { return delivered(value); });
        for (const Delivery& d : g_delivered)
            if (d.value == value)
                return &d;
        return nullptr;
    }
    int send(int t, uint32_t value, uint8_t route, int x = kTestClass)
    {
        return nurlSend(t, testCallback(x), &value, route);
    }

    int listener = -1;
    int client = -1;
    int accepted = -1;
    bool clientOpen = false;
    NurlBackChannel* channel = nullptr;
    std::vector<std::pair<int, int>> serverErrors;
    std::vector<std::pair<int, int>> clientErrors;
};

TEST_F(BackChannelTest, RouteZeroUsesTheChannelOnceConnectedAndLeavesTheSocketSequence)
{
    // Before any channel a route-0 packet takes the socket with the next sequence byte.
    uint8_t sequence = clientEndpoint()->impl->txSequence;
    ASSERT_GT(send(client, 1, 0), 0);
    const Delivery* d = waitFor(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->t, accepted);
    EXPECT_EQ(clientEndpoint()->impl->txSequence, uint8_t(sequence + 1));

    LogWatch log;
    EXPECT_EQ(connect(issued()), NURL_RAK_CONNECTING);
    ASSERT_TRUE(nurlRakIsConnected(channel));
    EXPECT_TRUE(acceptedEndpoint()->backChannelActive);
    EXPECT_TRUE(log.has("Raknet: Connecting to backchannel on nurlIndex: " + std::to_string(client)));
    EXPECT_TRUE(log.has("First packet from client received, enabling raknet"));

    sequence = clientEndpoint()->impl->txSequence;
    ASSERT_GT(send(client, 2, 0), 0);
    d = waitFor(2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->t, accepted);
    EXPECT_EQ(clientEndpoint()->impl->txSequence, sequence);
    EXPECT_TRUE(log.has("Raknet: Sent data via backchannel"));
    // The socket goes on with the next sequence byte: the server's order check stays quiet.
    ASSERT_GT(send(client, 3, NURL_ROUTE_SOCKET), 0);
    ASSERT_NE(waitFor(3), nullptr);
    EXPECT_EQ(clientEndpoint()->impl->txSequence, uint8_t(sequence + 1));
    // And back from the server to its client.
    uint8_t serverSequence = acceptedEndpoint()->impl->txSequence;
    ASSERT_GT(send(accepted, 4, 0), 0);
    d = waitFor(4);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->t, client);
    EXPECT_EQ(acceptedEndpoint()->impl->txSequence, serverSequence);
    // The privileged class is refused on this path too.
    ASSERT_GT(send(client, 5, 0, Nurl::PrivilegedClass), 0);
    ASSERT_TRUE(pollUntil([&] { return log.has("callback access denied"); }));
    EXPECT_FALSE(delivered(5));
    for (auto& e : serverErrors)
        EXPECT_NE(e.second, ENURL_OUT_OF_ORDER);
}

TEST_F(BackChannelTest, NeverConnectsWithoutTheRightKeyOrSecret)
{
    LogWatch log;
    // No key at all.
    channel = nurlRakCreate(clientEndpoint(), false, 0, accepted);
    clientEndpoint()->backChannel = channel;
    ASSERT_TRUE(nurlRakBackchannelInit(channel));
    EXPECT_EQ(nurlRakConnect(channel, NurlRakServerKey{}, client), NURL_RAK_REFUSED);
    EXPECT_FALSE(nurlRakIsConnected(channel));
    EXPECT_FALSE(nurlRakIsConnecting(channel));
    EXPECT_TRUE(log.has("Connect() returned false - invalid public key most likely"));
    EXPECT_EQ(nurlRakConnect(channel, issued(), -1), NURL_RAK_REFUSED);
    EXPECT_TRUE(log.has("Raknet: Can't connect through invalid endpoint!"));
    clientEndpoint()->backChannel = nullptr;
    nurlRakDestroy(channel);

    // A wrong server key: the server can't open the hello.
    NurlRakServerKey key = issued();
    key.publicKey[0] ^= 1;
    EXPECT_EQ(connect(key), NURL_RAK_CONNECTING);
    EXPECT_FALSE(nurlRakIsConnected(channel));
    EXPECT_FALSE(nurlRakIsStarted(channel));
    EXPECT_TRUE(log.has("Public Key mismatch"));
    EXPECT_TRUE(log.has("connection attempt failed"));
    EXPECT_FALSE(acceptedEndpoint()->backChannelActive);
    clientEndpoint()->backChannel = nullptr;
    nurlRakDestroy(channel);

    // The right key with a secret the server never gave: no endpoint is bound, whatever index is claimed.
    key = issued();
    key.secret[0] ^= 1;
    EXPECT_EQ(connect(key), NURL_RAK_CONNECTING);
    EXPECT_FALSE(nurlRakIsConnected(channel));
    EXPECT_TRUE(log.has("Raknet: endpoint not found for NURL index " + std::to_string(accepted)));
    EXPECT_FALSE(acceptedEndpoint()->backChannelActive);
    // Route 0 then simply takes the socket.
    uint8_t sequence = clientEndpoint()->impl->txSequence;
    ASSERT_GT(send(client, 6, 0), 0);
    ASSERT_NE(waitFor(6), nullptr);
    EXPECT_EQ(clientEndpoint()->impl->txSequence, uint8_t(sequence + 1));
}

TEST_F(BackChannelTest, StatisticsAtMostOncePerFiveSeconds)
{
    g_fakeNow = 1000000;
    nurlRakSetClock(fakeClock);
    ASSERT_EQ(connect(issued()), NURL_RAK_CONNECTING);
    ASSERT_TRUE(nurlRakIsConnected(channel));
    const char* kBlock = "**  Netcode Stats Update  **";
    // Both sides took their start times on clocks of their own (the listener's before the fake
    // one was set): move well past both so each reports once and they share one start.
    {
        LogWatch settle;
        g_fakeNow += 10000;
        ASSERT_TRUE(pollUntil([&] { return settle.count(kBlock) >= 2; }));
    }
    LogWatch log;
    for (int i = 0; i < 5; ++i)
        nurlPoll(0);
    EXPECT_EQ(log.count(kBlock), 0);
    g_fakeNow += 5000;
    nurlPoll(0);
    EXPECT_EQ(log.count(kBlock), 0);
    g_fakeNow += 1;
    nurlPoll(0);
    // One block from each side's connection.
    EXPECT_EQ(log.count(kBlock), 2);
    EXPECT_TRUE(log.has("User Message Bytes Actual Bytes Received: "));
    g_fakeNow += 4000;
    nurlPoll(0);
    nurlPoll(0);
    EXPECT_EQ(log.count(kBlock), 2);
    g_fakeNow += 1001;
    nurlPoll(0);
    EXPECT_EQ(log.count(kBlock), 4);
}

TEST_F(BackChannelTest, StopReportsToTheEndpointAndCloseReleasesBothSides)
{
    ASSERT_EQ(connect(issued()), NURL_RAK_CONNECTING);
    ASSERT_TRUE(nurlRakIsConnected(channel));
    // Stopping a connected channel tells the endpoint; its sends fall back to the socket.
    nurlRakStop(channel);
    EXPECT_FALSE(nurlRakIsStarted(channel));
    ASSERT_EQ(clientErrors.size(), 1u);
    EXPECT_EQ(clientErrors[0], std::make_pair(client, NURL_RAK_REFUSED));
    ASSERT_TRUE(pollUntil([&] { return !acceptedEndpoint()->backChannelActive; }));
    uint8_t sequence = clientEndpoint()->impl->txSequence;
    ASSERT_GT(send(client, 7, 0), 0);
    ASSERT_NE(waitFor(7), nullptr);
    EXPECT_EQ(clientEndpoint()->impl->txSequence, uint8_t(sequence + 1));
    clientEndpoint()->backChannel = nullptr;
    nurlRakDestroy(channel);

    // Connected again, then the client's endpoint closes.
    ASSERT_EQ(connect(issued()), NURL_RAK_CONNECTING);
    ASSERT_TRUE(nurlRakIsConnected(channel));
    LogWatch log;
    clientErrors.clear();
    nurlCloseByIndex(client);
    EXPECT_EQ(clientEndpoint()->backChannel, nullptr);
    EXPECT_TRUE(log.has("Raknet: disconnectPeer: Releasing endpoint"));
    EXPECT_EQ(clientErrors, (std::vector<std::pair<int, int>>{{client, NURL_ENOTCONN}, {client, NURL_RAK_REFUSED}}));
    ASSERT_TRUE(pollUntil([&] { return !acceptedEndpoint()->inUse || !acceptedEndpoint()->backChannelActive; }));
    // The listener takes its channel with it.
    nurlCloseByIndex(listener);
    EXPECT_EQ(nurlTableEntry(listener)->backChannel, nullptr);
}

// Frames as the client channel opens them, sealed here from the layout: boxes open only in
// nonce order and under the session key, and only opened data messages reach a receiver.
TEST(BackChannelFrames, OnlyBoxesInOrderUnderTheKeyAreDelivered)
{
    nurltest::startTransport();
    g_delivered.clear();
    testCallback(kTestClass);
    ENDPOINT* e = nurlAllocEndpoint(NURL_STATE_OPEN, 30000, PROTOCOL_TCP);
    ASSERT_NE(e, nullptr);
    NurlBackChannel* c = nurlRakCreate(e, false, 0, 1);
    uint8_t key[NURL_RAK_KEY_BYTES];
    for (int i = 0; i < NURL_RAK_KEY_BYTES; ++i)
        key[i] = uint8_t(i * 7 + 1);
    nurlRakKeyForTest(c, key);
    auto sealed = [&](uint32_t value, uint64_t n, const uint8_t* k) {
        // [134][peer index BE][header: token/size, tag, clock, class, method][value BE]
        const uint8_t plain[] = {134, 0, 0, 0, 1, 0x60, 0, 9, 0, 0, 0, uint8_t(kTestClass), 1,
                                 uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
        std::vector<uint8_t> frame(1 + crypto_secretbox_MACBYTES + sizeof plain);
        frame[0] = 2;
        uint8_t nonce[crypto_secretbox_NONCEBYTES] = {};
        for (int i = 0; i < 8; ++i)
            nonce[i] = uint8_t(n >> (8 * i));
        crypto_secretbox_easy(frame.data() + 1, plain, sizeof plain, nonce, k);
        return frame;
    };
    uint8_t other[NURL_RAK_KEY_BYTES] = {};
    std::vector<uint8_t> first = sealed(11, 0, key);
    nurlRakReceiveForTest(c, first.data(), first.size());
    nurlRakReceiveForTest(c, first.data(), first.size()); // replayed: its nonce is spent
    std::vector<uint8_t> skipped = sealed(12, 2, key);
    nurlRakReceiveForTest(c, skipped.data(), skipped.size());
    std::vector<uint8_t> foreign = sealed(13, 1, other);
    nurlRakReceiveForTest(c, foreign.data(), foreign.size());
    std::vector<uint8_t> flipped = sealed(14, 1, key);
    flipped[flipped.size() - 1] ^= 1;
    nurlRakReceiveForTest(c, flipped.data(), flipped.size());
    std::vector<uint8_t> second = sealed(15, 1, key);
    nurlRakReceiveForTest(c, second.data(), second.size());
    ASSERT_EQ(g_delivered.size(), 2u);
    EXPECT_EQ(g_delivered[0].value, 11u);
    EXPECT_EQ(g_delivered[0].t, e->index);
    EXPECT_EQ(g_delivered[1].value, 15u);
    nurlRakDestroy(c);
    nurlCloseEndpoint(e);
    nurlReapDeadEndpoints();
}

} // namespace
