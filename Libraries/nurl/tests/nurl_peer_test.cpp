// The transport against tests/peers/nurl_peer.py on 127.0.0.1: handshakes, scrambled traffic,
// keep-alives, time-outs and every refusal path.
#include "nurl/nurl.h"
#include "nurl/nurl_local.h"
#include "nurl_test_util.h"
#include "platform/plat_socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using nurltest::LogWatch;
using nurltest::Peer;
using nurltest::pollUntil;

constexpr uint8_t kReportClass = 200;

struct Message {
    int t;
    uint8_t y;
    uint32_t value;
    std::vector<uint8_t> rest;
};
std::vector<Message> g_messages;

struct Outgoing {
    uint32_t index;
    uint8_t pattern[20];
};

NURL_CALLBACK* g_echo = nullptr;

int receiveEcho(ACTION_OBJECT* a)
{
    Message m{a->t, a->callback->y, 0, {}};
    int32_t o = nurlPackUInt32(0, a->buffer, a->bitOffset, &m.value, 32);
    if (o < 0)
        return o;
    m.rest.resize(size_t(a->size - 4));
    o = nurlPackBytes(0, a->buffer, o, m.rest.data(), int(m.rest.size()));
    g_messages.push_back(m);
    return o;
}

int receiveByte(ACTION_OBJECT* a)
{
    uint8_t v = 0;
    int32_t o = nurlPackUInt8(0, a->buffer, a->bitOffset, &v, 8);
    if (o >= 0)
        g_messages.push_back(Message{a->t, a->callback->y, v, {}});
    return o;
}

int receiveWord(ACTION_OBJECT* a)
{
    uint32_t v = 0;
    return nurlPackUInt32(0, a->buffer, a->bitOffset, &v, 32);
}

int packEcho(ACTION_OBJECT* a)
{
    auto* out = static_cast<Outgoing*>(a->userData);
    int32_t o = nurlPackUInt32(1, a->buffer, a->bitOffset, &out->index, 32);
    return nurlPackBytes(1, a->buffer, o, out->pattern, sizeof out->pattern);
}

void setUp()
{
    nurltest::startTransport();
    static bool registered = false;
    if (!registered) {
        registered = true;
        nurlSetCallbackClass(kReportClass, "report");
        g_echo = nurlMakeCallback(kReportClass, 1, "echo", packEcho, receiveEcho);
        nurlMakeCallback(kReportClass, 2, "word", nullptr, receiveWord);
        nurlMakeCallback(kReportClass, 3, "mark", nullptr, receiveByte);
        nurlMakeCallback(kReportClass, 9, "count", nullptr, receiveByte);
        nurlSetCallbackClass(Nurl::PrivilegedClass, "");
        // Any receiver does: the pair is refused to the peer before it is reached, and the
        // back-channel tests of this program may have registered theirs.
        if (!nurlFindCallback(Nurl::PrivilegedClass, 1))
            nurlMakeCallback(Nurl::PrivilegedClass, 1, "", nullptr, receiveByte);
    }
    nurlOrderlyShutdown(0);
    nurlReapDeadEndpoints();
    g_messages.clear();
}

// One connection to the peer with what its handlers heard.
struct Connection {
    Connection(uint16_t port, int timeoutMs = 30000, uint8_t protocol = PROTOCOL_TCP)
    {
        t = nurlConnect(
            0x7F000001, port, [this](ENDPOINT&) { ++connects; }, timeoutMs, protocol,
            [this](int, const uint8_t*, int, const NURL_CALLBACK*, int code) { codes.push_back(code); }, false);
    }
    ~Connection() { nurlCloseByIndex(t); }
    bool waitOpen() { return pollUntil([this] { return connects > 0 || !codes.empty(); }) && connects == 1; }
    bool waitCode(int code)
    {
        return pollUntil([&] {
            for (int c : codes)
                if (c == code)
                    return true;
            return false;
        });
    }
    ENDPOINT* endpoint() const { return nurlTableEntry(t); }
    int t = -1;
    int connects = 0;
    std::vector<int> codes;
};

size_t countMessages(uint8_t y)
{
    size_t n = 0;
    for (const Message& m : g_messages)
        n += m.y == y;
    return n;
}

// Sends count echo messages and checks that each comes back intact and in order.
void exchange(int t, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        Outgoing out{i, {}};
        for (size_t k = 0; k < sizeof out.pattern; ++k)
            out.pattern[k] = uint8_t(i + k);
        ASSERT_EQ(nurlSend(t, g_echo, &out, 4), 32 + 160) << i;
        if (i % 16 == 15)
            nurlPoll(0);
    }
    ASSERT_TRUE(pollUntil([&] { return countMessages(1) >= count; }, 20000));
    std::vector<Message> echoes;
    for (const Message& m : g_messages)
        if (m.y == 1)
            echoes.push_back(m);
    ASSERT_EQ(echoes.size(), size_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(echoes[i].value, i);
        ASSERT_EQ(echoes[i].rest.size(), 20u);
        EXPECT_EQ(echoes[i].rest[19], uint8_t(i + 19));
    }
    g_messages.clear();
}

TEST(NurlPeer, ScrambledHandshakeAndThreeHundredPacketsEachWay)
{
    setUp();
    Peer peer("--version 0x0201 --timeout 9000");
    ASSERT_NE(peer.port(), 0);
    Connection c(peer.port());
    ASSERT_GE(c.t, 0);
    ASSERT_TRUE(c.waitOpen());
    EXPECT_EQ(nurlEndpointVersion(c.t), 0x0201);
    // The accepting end's time-out is adopted.
    EXPECT_EQ(c.endpoint()->timeoutMs, 9000);
    EXPECT_EQ(c.endpoint()->impl->keepAliveIntervalMs, 3000);
    exchange(c.t, 300);
    EXPECT_TRUE(c.codes.empty());
    EXPECT_GT(c.endpoint()->impl->txSequence, 0); // wrapped past 255 at least once
}

TEST(NurlPeer, PlainHandshakeOpensWithoutScrambling)
{
    setUp();
    Peer peer("--version 0x0200");
    Connection c(peer.port());
    ASSERT_TRUE(c.waitOpen());
    EXPECT_EQ(nurlEndpointVersion(c.t), 0x0200);
    exchange(c.t, 20);
}

TEST(NurlPeer, DatagramHandshakeNegotiatesNoScrambling)
{
    setUp();
    Peer peer("--udp --fault stray-udp");
    LogWatch log;
    Connection c(peer.port(), 30000, PROTOCOL_UDP);
    ASSERT_TRUE(c.waitOpen());
    EXPECT_EQ(nurlEndpointVersion(c.t), 0);
    ASSERT_TRUE(pollUntil([] { return countMessages(3) > 0; }));
    // Stray datagrams from another port neither closed nor took over the connection.
    EXPECT_TRUE(log.has("stray datagram from 127.0.0.1"));
    EXPECT_EQ(c.endpoint()->state, NURL_STATE_OPEN);
    EXPECT_EQ(c.endpoint()->destinationAddress.port, peer.port());
    exchange(c.t, 10);
}

TEST(NurlPeer, OversizedDatagramIsDroppedNotFatal)
{
    setUp();
    Peer peer("--udp --fault big-udp");
    LogWatch log;
    Connection c(peer.port(), 30000, PROTOCOL_UDP);
    ASSERT_TRUE(c.waitOpen());
    ASSERT_TRUE(pollUntil([] { return countMessages(3) > 0; }));
    EXPECT_TRUE(log.has("of 1500 bytes is larger than the receive buffer, dropped"));
    EXPECT_TRUE(c.codes.empty());
    EXPECT_EQ(c.endpoint()->state, NURL_STATE_OPEN);
}

TEST(NurlPeer, KeepAliveIsAnsweredExactlyOnce)
{
    setUp();
    Peer peer("--fault keepalive");
    Connection c(peer.port());
    ASSERT_TRUE(c.waitOpen());
    ASSERT_TRUE(pollUntil([] { return countMessages(9) > 0; }));
    for (const Message& m : g_messages) {
        if (m.y == 9) {
            EXPECT_EQ(m.value, 1u);
        }
    }
}

TEST(NurlPeer, SilentPeerTimesOutAtTheFloorNotItsAnnouncedTimeOut)
{
    setUp();
    Peer peer("--fault silent --timeout 5");
    LogWatch log;
    Connection c(peer.port());
    ASSERT_TRUE(c.waitOpen());
    EXPECT_EQ(c.endpoint()->timeoutMs, 3000);
    ASSERT_TRUE(c.waitCode(126));
    EXPECT_TRUE(log.has("endpoint timeout error, closed timeout:3000"));
    EXPECT_EQ(c.codes, std::vector<int>{126});
}

TEST(NurlPeer, PacketFedOneByteAtATimeArrivesWhole)
{
    setUp();
    Peer peer("--fault bytewise");
    LogWatch log;
    Connection c(peer.port());
    ASSERT_TRUE(c.waitOpen());
    // Whether a read lands inside the prefix depends on scheduling; the split itself is
    // checked byte-exactly in nurl_poll_test.
    exchange(c.t, 3);
}

struct Refusal {
    const char* fault;
    const char* line;     // the log line that names the refusal
    int code;             // the error the handler gets first (0: none)
    bool staysOpen;
};

class NurlRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(NurlRefusal, IsLoggedAndHandled)
{
    const Refusal& r = GetParam();
    setUp();
    Peer peer(std::string("--fault ") + r.fault);
    LogWatch log;
    Connection c(peer.port());
    ASSERT_GE(c.t, 0);
    int indications = 0;
    nurlIndicationRecord indication;
    nurlSetIndicationHandler([&](const nurlIndicationRecord& record, int) {
        indication = record;
        ++indications;
        return 0;
    });
    if (r.staysOpen) {
        ASSERT_TRUE(c.waitOpen()) << r.fault;
        ASSERT_TRUE(pollUntil([&] { return log.has(r.line) || indications > 0; })) << r.fault;
        // A round trip after the refusal shows the connection still works.
        exchange(c.t, 2);
        EXPECT_EQ(c.endpoint()->state, NURL_STATE_OPEN) << r.fault;
    } else {
        ASSERT_TRUE(c.waitCode(126)) << r.fault;
        EXPECT_EQ(c.codes.back(), 126) << r.fault;
        if (r.code) {
            EXPECT_EQ(c.codes.front(), r.code) << r.fault;
        }
        EXPECT_EQ(c.endpoint()->state, NURL_STATE_CLOSED);
    }
    if (r.code && r.staysOpen) {
        EXPECT_EQ(c.codes.front(), r.code) << r.fault;
    }
    if (std::string(r.fault) == "indication") {
        EXPECT_EQ(indications, 1);
        EXPECT_EQ(indication.route, 255u);
        EXPECT_EQ(indication.address, 0x0A000001u);
        EXPECT_EQ(indication.port, 4242);
        EXPECT_EQ(indication.token, 0x1234u);
    } else {
        EXPECT_TRUE(log.has(r.line)) << r.fault << "\n" << log.text();
    }
    nurlSetIndicationHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NurlRefusal,
    ::testing::Values(Refusal{"bad-token", "garbage packet prefix 5", 22, false},
                      Refusal{"size0", "invalid packet size: 0", 22, false},
                      Refusal{"size-short", "invalid packet size: 4", 22, false},
                      Refusal{"wrong-tag", "out of order packet rx:", 20032, false},
                      Refusal{"dup-sak", "duplicate SYN_ACK received, dropping connection", 0, false},
                      Refusal{"stray-saa", "SYN_ACK_ACK refused: not a connection accepted by a listener", 0, true},
                      Refusal{"truncated-sak", "callback x:0() y:6() err:22 size:5", 0, true},
                      Refusal{"truncated-app", "callback x:200(report) y:2(word) err:22 size:1", 0, true},
                      Refusal{"error-notice", "taking error 20033", 20033, true},
                      Refusal{"privileged", "cb:166,1 callback access denied", 0, true},
                      Refusal{"unknown-callback", "cb:201,77 callback does not exist", 0, true},
                      Refusal{"indication", "", 0, true}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
        std::string name = info.param.fault;
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

// Two ends of this transport: both offer 0x0201 and scramble what follows the handshake.
TEST(NurlLoopback, TwoTcpEndsNegotiateScrambling)
{
    setUp();
    int accepted = -1;
    int listener = nurlListenOn(0x7F000001, 0, [&](ENDPOINT& e) { accepted = e.index; }, 30000, PROTOCOL_TCP, nullptr);
    ASSERT_GE(listener, 0);
    Connection c(nurlTableEntry(listener)->localAddress.port);
    ASSERT_TRUE(c.waitOpen());
    ASSERT_TRUE(pollUntil([&] { return accepted >= 0; }));
    EXPECT_EQ(nurlEndpointVersion(c.t), 0x0201);
    EXPECT_EQ(nurlEndpointVersion(accepted), 0x0201);
    EXPECT_EQ(nurlTableEntry(accepted)->parent, nurlTableEntry(listener));
    Outgoing out{77, {}};
    for (int i = 0; i < 260; ++i)
        ASSERT_GE(nurlSend(c.t, g_echo, &out, 4), 0);
    ASSERT_TRUE(pollUntil([] { return countMessages(1) >= 260; }));
    EXPECT_EQ(g_messages.back().t, accepted);
    EXPECT_EQ(g_messages.back().value, 77u);
    // A second SYN on the open connection closes it.
    ENDPOINT* e = nurlTableEntry(accepted);
    LogWatch log;
    EXPECT_GE(nurlSend(c.t, nurlControlCallback(Nurl::Control::Syn), nullptr, 4), 0);
    ASSERT_TRUE(pollUntil([&] { return e->state == NURL_STATE_CLOSED; }));
    EXPECT_TRUE(log.has("duplicate SYN received, dropping connection"));
}

// Handshake messages that reach a datagram listener are refused, not followed.
TEST(NurlLoopback, HandshakeOnADatagramListenerIsRefused)
{
    setUp();
    int listener = nurlListenOn(0x7F000001, 0, nullptr, 30000, PROTOCOL_UDP, nullptr);
    ASSERT_GE(listener, 0);
    uint16_t port = nurlTableEntry(listener)->localAddress.port;
    PlatSocket s = platSocketOpen(false);
    // version 0x0201, time-out 3000, random, key: 17 bytes after the header.
    for (uint8_t y : {uint8_t(5), uint8_t(6), uint8_t(7)}) {
        const uint8_t packet[25] = {0x90, 0x00, 0x16, 1, 0, 0, 0, y, 0x02, 0x01, 0x00, 0x0B, 0xB8,
                                    1,    2,    3,    4, 8, 7, 6, 5, 4,    3,    2,    1};
        platSocketSendTo(s, packet, sizeof packet, 0x7F000001, port);
    }
    LogWatch log;
    ASSERT_TRUE(pollUntil([&] { return log.count("refused: not a") >= 3; }));
    EXPECT_TRUE(log.has("SYN refused: not a connection accepted by a listener"));
    EXPECT_TRUE(log.has("SYN_ACK refused: not a connecting endpoint"));
    EXPECT_TRUE(log.has("SYN_ACK_ACK refused: not a connection accepted by a listener"));
    EXPECT_EQ(nurlTableEntry(listener)->state, NURL_STATE_LISTENING);
    platSocketClose(s);
}

TEST(NurlLoopback, OverflowingPackerSendsNothing)
{
    setUp();
    int accepted = -1;
    int listener = nurlListenOn(0x7F000001, 0, [&](ENDPOINT& e) { accepted = e.index; }, 30000, PROTOCOL_TCP, nullptr);
    Connection c(nurlTableEntry(listener)->localAddress.port);
    ASSERT_TRUE(c.waitOpen());
    nurlSetCallbackClass(kReportClass, "report");
    static NURL_CALLBACK* big = nurlMakeCallback(kReportClass, 40, "big", [](ACTION_OBJECT* a) {
        static uint8_t block[1500] = {};
        return nurlPackBytes(1, a->buffer, a->bitOffset, block, sizeof block);
    }, nullptr);
    static NURL_CALLBACK* fits = nurlMakeCallback(kReportClass, 41, "fits", [](ACTION_OBJECT* a) {
        static uint8_t block[1499] = {};
        uint8_t seven = 0x7F;
        int32_t o = nurlPackBytes(1, a->buffer, a->bitOffset, block, sizeof block);
        return nurlPackUInt8(1, a->buffer, o, &seven, 7);
    }, nullptr);
    uint8_t before = c.endpoint()->impl->txSequence;
    LogWatch log;
    EXPECT_EQ(nurlSend(c.t, big, nullptr, 4), -22);
    EXPECT_EQ(c.endpoint()->impl->txSequence, before);
    EXPECT_TRUE(log.has("pack failed:-22"));
    EXPECT_EQ(nurlSend(c.t, fits, nullptr, 4), 11999);
    EXPECT_EQ(c.endpoint()->state, NURL_STATE_OPEN);
}

} // namespace
