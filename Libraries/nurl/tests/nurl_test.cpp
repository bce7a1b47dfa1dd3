// Start-up, clocks, addresses, names, the scrambler and the endpoint table (no peer needed).
#include "nurl/nurl.h"
#include "nurl/nurl_local.h"
#include "nurl_test_util.h"
#include "platform/plat_socket.h"
#include "platform/plat_time.h"

#include <gtest/gtest.h>

#include "../../../tests/fakes/held_port.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using nurltest::LogWatch;

// Closes everything the previous test left open and recycles it.
void resetTable()
{
    nurltest::startTransport();
    // Closing leaves an entry in use until it is reaped, so the reap has to follow the shutdown
    // for the table to be empty.
    nurlOrderlyShutdown(0);
    nurlReapDeadEndpoints();
}

// A plain listening socket that never accepts: connects to it complete in the kernel.
struct RawListener {
    RawListener()
    {
        socket = platSocketOpen(true);
        // Port 0 lets the system pick a free one, which is read back below for the tests to
        // connect to.
        platSocketBind(socket, 0x7F000001, 0);
        // Nothing is ever accepted, so the backlog has to hold each connection a test makes;
        // filling the table and reusing three entries takes 31.
        platSocketListen(socket, 64);
        uint32_t address = 0;
        platSocketLocalAddress(socket, &address, &port);
    }
    ~RawListener() { platSocketClose(socket); }
    PlatSocket socket;
    uint16_t port = 0;
};

TEST(Nurl, ErrorNamesByMagnitude)
{
    // The sign is ignored, and 0 or an unknown code gets the fallback name. INT_MIN is the awkward
    // row, because its magnitude does not fit an int.
    struct Row {
        int code;
        const char* name;
    } rows[] = {
        {-20034, "ENURL_CB_CONN_DEAD"}, {20034, "ENURL_CB_CONN_DEAD"}, {54321, "pkcb"},
        {61234, "txf"},                 {70000, "pshp"},               {20032, "INTERNALERRROR"},
        {0, "INTERNALERRROR"},          {-126, "ENOTCONN"},            {138, "ETIMEDOUT"},
        {10035, "PLAT_EWOULDBLOCK"},    {40114, "LoginFail_Collision"}, {INT_MIN, "INTERNALERRROR"},
        {INT_MAX, "INTERNALERRROR"},    {-INT_MAX, "INTERNALERRROR"},
    };
    for (const Row& r : rows)
        EXPECT_STREQ(nurlErrorName(r.code), r.name) << r.code;
}

TEST(Nurl, AddressesParseAndFormat)
{
    uint32_t a = 0;
    EXPECT_TRUE(nurlParseAddress("localhost", &a));
    EXPECT_EQ(a, 0x7F000001u);
    EXPECT_TRUE(nurlParseAddress("10.1.2.3", &a));
    EXPECT_EQ(a, 0x0A010203u);
    EXPECT_FALSE(nurlParseAddress("10.0.0.300", &a));
    EXPECT_FALSE(nurlParseAddress("example", &a));
    EXPECT_FALSE(nurlParseAddress(nullptr, &a));

    // Results live in a ring of 16 buffers. The first call and the 15 below use them all, so the
    // seventeenth writes over the first. A caller must not keep a pointer across 16 further calls.
    const char* first = nurlFormatAddress(0x0A000001);
    std::vector<const char*> rest;
    for (int i = 0; i < 15; ++i)
        rest.push_back(nurlFormatAddress(0x0A000002 + uint32_t(i)));
    EXPECT_STREQ(first, "10.0.0.1");
    const char* seventeenth = nurlFormatAddress(0xFFFFFFFF);
    EXPECT_EQ(seventeenth, first);
    EXPECT_STREQ(first, "255.255.255.255");
    // Room for five characters and the terminator, so the address is cut short but still ends
    // properly.
    char small[6];
    nurlFormatAddressTo(0x7F000001, small, sizeof small);
    EXPECT_STREQ(small, "127.0");
    EXPECT_EQ(nurlResolveHost("localhost"), 0x7F000001u);
}

TEST(Nurl, ClocksRunFromTheCalendar)
{
    nurltest::startTransport();
    uint64_t before = nurlClock64;
    nurlUpdateClock64();
    EXPECT_GE(nurlClock64, before);
    // The wall clock counts units of 100 ns, so ten million make a second. The tolerance of 2
    // covers a second that turns between the two readings.
    int64_t wall = platWallClock100ns() / 10000000;
    EXPECT_LE(std::llabs(wall - nurlClockSeconds), 2);
}

TEST(Nurl, SecondInitIsRefused)
{
    nurltest::startTransport();
    // Made after the start, so the log text it sees holds just what the refused call writes.
    LogWatch log;
    EXPECT_EQ(nurlInit(1, "ignored", nullptr, nullptr), -22);
    EXPECT_TRUE(log.has("can't initialize nurl transport twice, must close first"));
}

TEST(NurlDeathTest, CloseIsFinal)
{
    nurltest::startTransport();
    // The statement runs in a child process, because a closed transport cannot be started again
    // and the other tests still need theirs. Exit code 7 stands for all three checks holding, and
    // differs from both 1 and a plain 0.
    EXPECT_EXIT(
        {
            nurlClose();
            nurlPoll(0);
            int again = nurlInit(1, "ignored", nullptr, nullptr);
            int open = nurlConnect(0x7F000001, 9, nullptr, 0, PROTOCOL_TCP, nullptr, false);
            exit(again == -22 && open == -36 && nurlIsClosing() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(Nurl, DumpShowsAHeadAndTailButNoCredentials)
{
    nurltest::startTransport();
    LogWatch log;
    std::vector<uint8_t> packet(600);
    for (size_t i = 0; i < packet.size(); ++i)
        packet[i] = uint8_t(i);
    // Byte 6 is the class; 205 appears as CD in the dump, where the counting pattern would have
    // had 06.
    packet[6] = 205;
    nurlDumpPacket(nullptr, 1, packet.data(), packet.size());
    std::string text = log.text();
    EXPECT_NE(text.find("Receiving MSG (600 bytes)"), std::string::npos);
    EXPECT_NE(text.find("13 14 ")  , std::string::npos);
    // The tail is the last eight bytes, 592 to 599. Their low bytes run from 0x50 to 0x57.
    EXPECT_NE(text.find(" ... 50 51 52 53 54 55 56 57"), std::string::npos);
    EXPECT_NE(text.find("-->00 01 02 03 04 05 CD "), std::string::npos);
    log.mark();
    for (uint8_t secretClass : {uint8_t(250), uint8_t(199), uint8_t(128)}) {
        // A well-formed packet of 13 bytes: the length field holds 10, since it leaves out the
        // first three.
        std::vector<uint8_t> login = {0x90, 0x00, 0x0A, 1, 0, 0, secretClass, 221, 's', 'e', 'c', 'r', 'e'};
        nurlDumpPacket(nullptr, 0, login.data(), login.size());
    }
    EXPECT_EQ(log.count("not dumped"), 3);
    // These are the hex codes of "sec", the start of the payload.
    EXPECT_FALSE(log.has("73 65 63"));
}

TEST(NurlScramble, BothEndsStayInStep)
{
    // Each end keeps its own state and moves it on with every run, so the two must match after
    // each length, or all later data would come out wrong.
    uint64_t sender = 0x0123456789ABCDEFULL;
    uint64_t receiver = sender;
    for (uint32_t n : {5u, 8u, 13u, 1500u, 1u, 7u, 0u, 4u}) {
        std::vector<uint8_t> plain(n);
        for (uint32_t i = 0; i < n; ++i)
            plain[i] = uint8_t(i * 7 + n);
        std::vector<uint8_t> wire = plain;
        nurlScramble(&sender, wire.data(), n);
        // A very short run may come out unchanged by chance, and an empty one must, so a
        // difference is asked for from 4 bytes up.
        if (n >= 4) {
            EXPECT_NE(wire, plain) << n;
        }
        nurlDescramble(&receiver, wire.data(), n);
        EXPECT_EQ(wire, plain) << n;
        EXPECT_EQ(sender, receiver) << n;
    }
}

TEST(NurlScramble, ShortRunsAreOnlyATail)
{
    uint64_t state = 0xA5;
    // Zero input lets the key byte show through as it is.
    uint8_t bytes[7] = {0, 0, 0, 0, 0, 0, 0};
    nurlScramble(&state, bytes, 7);
    EXPECT_EQ(bytes[0], 0xA5); // the first byte meets the unmixed low byte
}

TEST(NurlEndpoint, TimeOutsAndKeepAlives)
{
    resetTable();
    RawListener peer;
    struct Row {
        // Values from 1 to 2999 and negative ones are raised to 3000, while 0 turns the time-out
        // and keep-alives off. The interval in these rows is a third of the stored time-out, at
        // most 10000: 9000 gives 3000, but 60000 gives 10000 and not 20000.
        int timeout;
        int stored;
        bool keepAlive;
        int64_t interval;
    } rows[] = {{1, 3000, true, 1000}, {60000, 60000, true, 10000}, {0, 0, false, 10000},
                {-5, 3000, true, 1000}, {9000, 9000, true, 3000}};
    for (const Row& r : rows) {
        int t = nurlConnect(0x7F000001, peer.port, nullptr, r.timeout, PROTOCOL_TCP, nullptr, false);
        ASSERT_GE(t, 0);
        ENDPOINT* e = nurlEndpointByIndex(t);
        EXPECT_EQ(e->timeoutMs, r.stored) << r.timeout;
        EXPECT_EQ(e->keepAlive, r.keepAlive) << r.timeout;
        EXPECT_EQ(e->impl->keepAliveIntervalMs, r.interval) << r.timeout;
        nurlCloseByIndex(t);
    }
    int listener = nurlListenOn(0x7F000001, 0, nullptr, 30000, PROTOCOL_TCP, nullptr);
    ASSERT_GE(listener, 0);
    // A listener sends no keep-alives, even though it was given a time-out.
    EXPECT_FALSE(nurlEndpointByIndex(listener)->keepAlive);
    // A peer may not announce a time-out below the floor either.
    ENDPOINT* e = nurlEndpointByIndex(nurlConnect(0x7F000001, peer.port, nullptr, 30000, PROTOCOL_TCP, nullptr, false));
    // The result is the keep-alive interval, not the time-out: 5 is raised to 3000, and a third of
    // that is 1000.
    EXPECT_EQ(nurlSetTimeout(e, 5), 1000);
    EXPECT_EQ(e->timeoutMs, 3000);
    resetTable();
}

TEST(NurlEndpoint, BroadcastEndpointsOpenAtOnceOnTheSubnet)
{
    resetTable();
    int connected = -1;
    // The handler runs before nurlConnect returns, when t is not yet set, so it takes the index
    // from the endpoint. No poll is needed before the checks below.
    int t = nurlConnect(0x7F000001, 0, [&](ENDPOINT& e) { connected = e.index; }, 30000, PROTOCOL_UDB, nullptr, false);
    ASSERT_GE(t, 0);
    ENDPOINT* e = nurlEndpointByIndex(t);
    EXPECT_EQ(connected, t);
    EXPECT_EQ(e->state, NURL_STATE_OPEN);
    EXPECT_EQ(e->destinationAddress.address, 0x7F0000FFu);
    EXPECT_FALSE(e->keepAlive);
    EXPECT_FALSE(e->privileged);
    resetTable();
}

TEST(NurlEndpoint, TheTableHoldsTwentyEightAndReusesFirstInFirstOut)
{
    resetTable();
    RawListener peer;
    std::vector<int> opened;
    for (int i = 0; i < Nurl::MaxConnections; ++i) {
        int t = nurlConnect(0x7F000001, peer.port, nullptr, 0, PROTOCOL_TCP, nullptr, false);
        ASSERT_GE(t, 0);
        opened.push_back(t);
    }
    LogWatch log;
    EXPECT_EQ(nurlConnect(0x7F000001, peer.port, nullptr, 0, PROTOCOL_TCP, nullptr, false), -24);
    EXPECT_TRUE(log.has("no free endpoints available"));
    EXPECT_FALSE(nurlHasFreeEndpoint());
    // Closed out of numerical order, so the connects below show that entries return in the order
    // they were closed, not by lowest index. No reap is called in between, so nurlConnect has to
    // manage with closed entries itself.
    for (int t : {opened[5], opened[2], opened[9]})
        nurlCloseByIndex(t);
    EXPECT_EQ(nurlConnect(0x7F000001, peer.port, nullptr, 0, PROTOCOL_TCP, nullptr, false), opened[5]);
    EXPECT_EQ(nurlConnect(0x7F000001, peer.port, nullptr, 0, PROTOCOL_TCP, nullptr, false), opened[2]);
    EXPECT_EQ(nurlConnect(0x7F000001, peer.port, nullptr, 0, PROTOCOL_TCP, nullptr, false), opened[9]);
    resetTable();
}

TEST(NurlEndpoint, StatusAndLookupOfEveryKindOfIndex)
{
    resetTable();
    RawListener peer;
    int code = 0;
    uint64_t since = 0;
    // An index below zero is an invalid argument, -22, while one past the last entry, 27, is -2
    // for not found.
    EXPECT_FALSE(nurlEndpointStatus(-1, &code, &since));
    EXPECT_EQ(code, -22);
    EXPECT_FALSE(nurlEndpointStatus(28, &code, &since));
    EXPECT_EQ(code, -2);
    int t = nurlConnect(0x7F000001, peer.port, nullptr, 0, PROTOCOL_TCP, nullptr, false);
    ASSERT_GE(t, 0);
    EXPECT_FALSE(nurlEndpointStatus(t, &code, &since));
    // No poll has run since the connect, so the endpoint is still on its way to open and counts as
    // not connected.
    EXPECT_EQ(code, -126);
    int owner = 0;
    nurlSetEndpointOwner(t, &owner);
    EXPECT_EQ(nurlGetEndpointOwner(t), &owner);
    nurlCloseByIndex(t);
    EXPECT_FALSE(nurlEndpointStatus(t, &code, &since));
    // Closed but not yet reaped has a code of its own; the entry can still be looked up until the
    // reap below.
    EXPECT_EQ(code, -106);
    nurlReapDeadEndpoints();
    LogWatch log;
    EXPECT_EQ(nurlEndpointByIndex(t), nullptr);
    EXPECT_TRUE(log.has("t:" + std::to_string(t) + " endpoint not in use"));
    EXPECT_EQ(nurlGetEndpointOwner(t), nullptr);
    EXPECT_EQ(nurlSend(-1, nurlControlCallback(10), nullptr, 4), -22);
}

TEST(NurlEndpoint, AHandlerThatClosesOnEveryErrorHearsTheCloseOnce)
{
    resetTable();
    RawListener peer;
    std::vector<int> codes;
    int t = -1;
    t = nurlConnect(
        0x7F000001, peer.port, nullptr, 0, PROTOCOL_TCP,
        [&](int index, const uint8_t*, int, const NURL_CALLBACK*, int code) {
            // Noted before the close, so a handler called again from inside its own close would
            // leave a second entry.
            codes.push_back(code);
            nurlCloseByIndex(index);
        },
        false);
    ASSERT_GE(t, 0);
    // With the close inside the handler this makes three closes of one endpoint, yet 126 must be
    // reported once.
    nurlCloseByIndex(t);
    nurlCloseByIndex(t);
    EXPECT_EQ(codes, std::vector<int>{126});
    EXPECT_EQ(nurlEndpointByIndex(t)->state, NURL_STATE_CLOSED);
    nurlReapDeadEndpoints();
    // The raw table entry is read here because nurlEndpointByIndex gives null for one that is not
    // in use.
    EXPECT_FALSE(nurlTableEntry(t)->inUse);
}

TEST(NurlEndpoint, ARefusedConnectIsAnErrorNotAConnection)
{
    resetTable();
    // Keeping the port bound stops another program from taking it and listening there during the
    // test.
    HeldPort closed; // bound, never listening: refused
    const uint16_t closedPort = closed.port;
    std::vector<int> codes;
    bool connected = false;
    int t = nurlConnect(
        0x7F000001, closedPort, [&](ENDPOINT&) { connected = true; }, 0, PROTOCOL_TCP,
        [&](int, const uint8_t*, int, const NURL_CALLBACK*, int code) { codes.push_back(code); }, false);
    // A refusal on the local machine may come during the connect call or in a later poll, and both
    // ways are accepted. At once, the caller gets -22 and the handler still hears 107 first.
    if (t < 0) { // refused at once by the kernel
        EXPECT_EQ(t, -22);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes[0], 107);
        return;
    }
    // Waits for the closing 126 and not just the first error, so the whole sequence is in before
    // its order is checked.
    ASSERT_TRUE(nurltest::pollUntil([&] { return !codes.empty() && codes.back() == 126; }));
    EXPECT_FALSE(connected);
    EXPECT_EQ(codes.front(), 107); // ECONNREFUSED, then the close
}

} // namespace

// The module sets up its poll set before it builds the endpoint table.
TEST(NurlModule, StartSetsUpThePollSetBeforeTheEndpointTable)
{
    // The start-up lines are written once per process, so this test has to be the one that starts
    // the transport.
    if (nurlIsInitialized())
        GTEST_SKIP() << "needs a process whose transport hasn't started";
    nurltest::startTransport();
    std::string log = nurltest::LogWatch::all();
    // The last occurrence counts, so text left by an earlier run in the same log file would not
    // mislead the comparison.
    size_t poll = log.rfind("FD_SETSIZE = ");
    size_t table = log.rfind("Nurl::MaxConnections ");
    ASSERT_NE(poll, std::string::npos) << log;
    ASSERT_NE(table, std::string::npos) << log;
    EXPECT_LT(poll, table);
}

// Receive records: the packet plus its 32-byte head, rounded by 256 while the packet is at
// most 4096 bytes, by 4096 above; only records below 4096 bytes go back to a pool.
TEST(NurlDatagram, RecordSizesFollowThePacketLength)
{
    const struct {
        // The capacity includes the head: 225 + 32 = 257 rounds to 512. At 4065 the sum is 4097,
        // but the packet is still within 4096, so steps of 256 give 4352. At 4097 the step becomes
        // 4096 and 4129 rounds to 8192.
        uint32_t length, capacity;
    } rows[] = {{0, 256}, {224, 256}, {225, 512}, {4064, 4096}, {4065, 4352}, {4096, 4352}, {4097, 8192}, {8160, 8192}};
    for (const auto& r : rows) {
        DATA_GRAM* d = nurlAllocDatagram(r.length);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->capacity, r.capacity) << r.length;
        EXPECT_EQ(d->length, r.length);
        EXPECT_EQ(d->contents, reinterpret_cast<uint8_t*>(d) + 32);
        nurlFreeDatagram(d);
    }
    // A freed small record is the next one of its class.
    DATA_GRAM* a = nurlAllocDatagram(100);
    nurlFreeDatagram(a);
    // 100 + 32 and 200 + 32 both round to 256, so the two requests share a class and the record
    // just freed comes back.
    DATA_GRAM* b = nurlAllocDatagram(200);
    EXPECT_EQ(a, b);
    nurlFreeDatagram(b);
}
