// The client object and host states without a peer: operation order, error actions, reply
// waits, voice channel lists, login values and the envelopes.
#include "net/client.h"
#include "net/envelope.h"
#include "net/hoststate.h"
#include "net/netjournal.h"
#include "platform/plat_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Itanium C++ ABI: a pointer to a virtual member holds 1 + the byte offset of its slot.
template <typename F>
long slotOf(F f)
{
    static_assert(sizeof f == 2 * sizeof(long));
    long words[2];
    std::memcpy(words, &f, sizeof words);
    return (words[0] - 1) / long(sizeof(void*));
}

TEST(Client, OperationsKeepTheirPlaces)
{
    // The destructor takes two slots (complete and deleting) after the seven voice callbacks.
    struct Row {
        const char* name;
        long slot;
        long expected;
    } rows[] = {
        {"OnChannelList", slotOf(&vy7::Client::OnChannelList), 0},
        {"GetListenerPosition", slotOf(&vy7::Client::GetListenerPosition), 6},
        {"DoVehicleJoin", slotOf(&vy7::Client::DoVehicleJoin), 8 + 1},
        {"Spare9", slotOf(&vy7::Client::Spare9), 9 + 1},
        {"RequestPlayerMetaData", slotOf(&vy7::Client::RequestPlayerMetaData), 22 + 1},
        {"SetHostAddress", slotOf(&vy7::Client::SetHostAddress), 52 + 1},
        {"ProcessChatServerInfo", slotOf(&vy7::Client::ProcessChatServerInfo), 63 + 1},
        {"Spare102", slotOf(&vy7::Client::Spare102), 102 + 1},
        {"Spare119", slotOf(&vy7::Client::Spare119), 119 + 1},
        {"OnConnectionError", slotOf(&vy7::Client::OnConnectionError), 127 + 1},
        {"IsVoiceBlocked", slotOf(&vy7::Client::IsVoiceBlocked), 136 + 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.slot, r.expected) << r.name;
}

struct Recording : vy7::Client {
    std::vector<uint32_t> flags;
    void OnConnectionError(vy7::HostState*, uint32_t f) override { flags.push_back(f); }
};

TEST(HostState, ErrorActionsRowByRow)
{
    struct Row {
        int kind;
        bool connection, connected, deletable;
        int counter;
        int code;
        uint32_t actions;
    } rows[] = {
        {0, false, false, false, 0, 126, 47},  // no connection
        {0, true, false, false, 0, 126, 47},   // not connected
        {0, true, true, false, 0, 40105, 47},  // the host's login failures never reconnect
        {0, true, true, false, 0, -40114, 47}, // magnitude
        {0, true, true, false, 0, 22, 0},
        {0, true, true, true, 0, 22, 24},
        {0, true, true, false, 0, 1, 0},
        {0, true, true, true, 0, 20000, 27},
        {0, true, true, false, 0, 20000, 3},
        {0, true, true, false, 0, 107, 47},
        {0, true, true, false, 0, 20036, 47},
        {0, true, true, false, -1, 126, 27},
        {0, true, true, false, -1, 20033, 27},
        {0, true, true, false, -1, 999, 47},
        {0, true, true, false, 0, 999, 27},
        {2, true, true, false, -1, 999, 15}, // the cell never reports at once
        {2, false, false, false, 0, 126, 15},
        {2, true, true, false, 0, 126, 27},
        {1, true, true, false, -1, 999, 47},
    };
    for (const Row& r : rows) {
        Recording client;
        vy7::HostState* hs = client.GetHostState(r.kind);
        ClientHostConnection c(r.kind, 0x7F000001, 1, 0, 0, 0);
        c.connected = r.connected;
        c.deletable = r.deletable;
        hs->connection = r.connection ? &c : nullptr;
        hs->reconnectCounter = r.counter;
        EXPECT_EQ(hs->ErrorActions(r.code), r.actions) << r.kind << " " << r.code << " " << r.counter;
        hs->connection = nullptr;
    }
}

TEST(HostState, ReportErrorDropsDefersAndReports)
{
    Recording client;
    vy7::HostState* map = client.GetHostState(vy7::HOST_MAP);
    vy7::HostState* chat = client.GetHostState(vy7::HOST_CHAT);
    chat->ReportError(22, 0); // nothing
    EXPECT_TRUE(client.flags.empty());

    chat->state = 2;
    chat->ReportError(126, 0x08 | 0x03);
    EXPECT_EQ(chat->state, -1);
    EXPECT_EQ(chat->error, 126);
    EXPECT_EQ(client.flags, std::vector<uint32_t>{0x0B});

    map->reconnectCounter = 2; // the map reconnecting: held back, repeated each frame
    chat->ReportError(5, 0x03);
    EXPECT_EQ(chat->deferredActions, 0x03u);
    client.DoVehicleJoin();
    EXPECT_EQ(client.flags.size(), 1u);
    map->reconnectCounter = 0;
    client.DoVehicleJoin();
    EXPECT_EQ(chat->deferredActions, 0u);
    EXPECT_EQ(client.flags.back(), 0x03u);

    // Reconnect refused (the chat host may not connect: its parent is down): -1, then 47.
    chat->ReportError(126, 27);
    EXPECT_EQ(chat->reconnectCounter, -1);
    EXPECT_EQ(client.flags.back(), 47u);

    chat->SetQuitting();
    size_t before = client.flags.size();
    chat->OnError(nullptr, 126);
    EXPECT_EQ(client.flags.size(), before);
    vy7::HostState* cell = client.GetCellHostState();
    cell->SetQuitting(); // the cell goes on
    EXPECT_EQ(cell->quitting, 0);
}

TEST(HostState, KeysAndTexts)
{
    Recording client;
    EXPECT_STREQ(client.GetHostState(0)->ConnectKey(), "connect.host.map");
    EXPECT_STREQ(client.GetHostState(1)->ConnectKey(), "connect.host.chat");
    EXPECT_STREQ(client.GetHostState(2)->ConnectKey(), "connect.host.cell");
    EXPECT_STREQ(client.GetHostState(0)->ExitAction(), "quit");
    EXPECT_STREQ(client.GetHostState(2)->ExitAction(), "despawn");
    EXPECT_EQ(client.GetHostState(2)->ErrorKey(126), "connect.error.enotconn");
    EXPECT_EQ(client.GetHostState(2)->ErrorKey(-20033), "connect.error.enurl_connection_stalled");
    EXPECT_EQ(client.GetHostState(2)->ErrorKey(5), "connect.error.internalerrror");
    const std::string largest = client.GetHostState(2)->ErrorKey(INT_MAX);
    EXPECT_EQ(client.GetHostState(2)->ErrorKey(INT_MIN), largest) << "the lowest code has no positive twin";
}

TEST(Client, HelloTexts)
{
    char text[76];
    clientHelloText(vy7::HOST_MAP, 4242, text);
    EXPECT_STREQ(text, "4242");
    clientHelloText(vy7::HOST_CHAT, 4242, text);
    EXPECT_STREQ(text, "R4242");
    clientHelloText(vy7::HOST_CELL, 4294967295u, text);
    EXPECT_STREQ(text, "R4294967295");
    clientHelloText(vy7::HOST_MAP, 0, text);
    EXPECT_EQ(std::strlen(text), 75u);
    EXPECT_EQ(text[75], 0);
}

TEST(Client, WaitForReplyChecksItsIndexAndTimesOut)
{
    Recording client;
    EXPECT_EQ(client.WaitForReply(-1, 1), -22);
    EXPECT_EQ(client.WaitForReply(21, 1), -22);
    for (int32_t word : client._statedata.replystatus)
        EXPECT_EQ(word, 0);
    EXPECT_EQ(client.WaitForReply(3, 0), -1);
    EXPECT_EQ(client._statedata.replystatus[3], 1);
    client.ClearReplyStatus(3);
    EXPECT_EQ(client._statedata.replystatus[3], 0);
}

// The wait lasts its seconds: the reply word is still unanswered after them.
TEST(Client, WaitForReplyWaitsItsSeconds)
{
    // A transport an earlier test left running would be polled by the wait.
    if (nurlIsInitialized())
        GTEST_SKIP() << "the transport is running";
    Recording client;
    nurlUpdateClock64();
    const uint64_t start = nurlClock64;
    EXPECT_EQ(client.WaitForReply(4, 1), -1);
    EXPECT_GE(nurlClock64 - start, 1000u);
}

// After a wait that ran out unanswered, the next waits for the same host connection go on at
// once, until the window ends, the host answers the word it left pending, or another connection
// takes the host's place. The chat host's words are its own.
TEST(Client, AnUnansweredWaitLetsTheNextOnesForItsConnectionGoOn)
{
    if (nurlIsInitialized())
        GTEST_SKIP() << "the transport is running";
    Recording client;
    ClientHostConnection first(vy7::HOST_MAP, 0x7F000001, 1, 0, 0, 0), second(vy7::HOST_MAP, 0x7F000001, 1, 0, 0, 0);
    vy7::HostState* map = client.GetHostState(vy7::HOST_MAP);
    map->connection = &first;
    // One second on the transport clock is 100 ms.
    platSetClockScale(10);
    auto waited = [&](int word, uint32_t seconds, int expected = -1) {
        nurlUpdateClock64();
        const uint64_t start = nurlClock64;
        EXPECT_EQ(client.WaitForReply(word, seconds), expected) << word;
        nurlUpdateClock64();
        return nurlClock64 - start;
    };
    EXPECT_LT(waited(3, 0), 1000u);
    EXPECT_GE(waited(3, 1), 1000u) << "a wait of no time leaves nothing behind";
    netJournalClear();
    EXPECT_LT(waited(2, 1), 1000u);
    EXPECT_LT(waited(16, 10), 1000u);
    EXPECT_EQ(client._statedata.replystatus[16], 1) << "still marked pending";
    EXPECT_EQ(netJournalCount("WaitForReply 16 not waited for"), 1);
    // The other hosts' words are their own: the chat host's message of the day, recruiters and
    // squad join, and the chat and cell connections' pending words.
    for (int word : {5, 13, 15, 19, 20}) {
        Recording other;
        other.GetHostState(vy7::HOST_MAP)->connection = &first;
        nurlUpdateClock64();
        EXPECT_EQ(other.WaitForReply(2, 1), -1);
        nurlUpdateClock64();
        const uint64_t start = nurlClock64;
        EXPECT_EQ(other.WaitForReply(word, 1), -1);
        nurlUpdateClock64();
        EXPECT_GE(nurlClock64 - start, 1000u) << word;
        other.GetHostState(vy7::HOST_MAP)->connection = nullptr;
    }
    // The map connection's pending word is the map host's own.
    EXPECT_LT(waited(18, 1), 1000u);
    // The host answers the first word late: it is alive, the next wait waits.
    client._statedata.replystatus[3] = 0;
    EXPECT_GE(waited(2, 1), 1000u);
    EXPECT_LT(waited(1, 1), 1000u);
    // A new connection of the host waits again.
    map->connection = &second;
    EXPECT_GE(waited(1, 1), 1000u);
    // It left that unanswered too: its waits go on at once until the window has passed.
    EXPECT_LT(waited(1, 1), 1000u);
    platSetClockScale(1000);
    nurlUpdateClock64();
    const uint64_t from = nurlClock64;
    while (nurlClock64 < from + vy7::Client::kNoBlockAfterUnansweredMs)
        nurlUpdateClock64();
    platSetClockScale(10);
    EXPECT_GE(waited(1, 1), 1000u);
    platSetClockScale(1);
    map->connection = nullptr;
}

// The shared head of every reconnect, reached as the host kinds reach it.
struct Reconnecting : vy7::MapHostState {
    using vy7::MapHostState::MapHostState;
    using vy7::HostState::BeginReconnect;
};

TEST(HostState, ReconnectGivesUpAfterThreeTries)
{
    Recording client;
    Reconnecting host(client, vy7::HOST_MAP, nullptr);
    Reconnecting* map = &host;
    ASSERT_TRUE(map->CanConnect());
    map->reconnectCounter = 0;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_TRUE(map->BeginReconnect()) << attempt;
        EXPECT_EQ(map->reconnectCounter, attempt);
    }
    EXPECT_FALSE(map->BeginReconnect());
    EXPECT_EQ(map->reconnectCounter, -1);
}

// A connection closed under its host state (an error marks it deletable) is deleted by the
// sweep; the host state then names no connection rather than the freed one.
TEST(HostState, SweptConnectionLeavesItsHostState)
{
    Recording client;
    vy7::HostState* map = client.GetHostState(vy7::HOST_MAP);
    ASSERT_NE(map, nullptr);
    auto* c = new ClientHostConnection(vy7::HOST_MAP, 0x7F000001, 1, 0, 0, 0);
    c->owner = &client;
    map->connection = c;
    map->state = 2;
    map->index = 7;
    c->Close();
    const size_t before = clientConnectionCount();
    clientSweepConnections();
    ASSERT_EQ(clientConnectionCount(), before - 1);
    EXPECT_EQ(map->connection, nullptr);
    EXPECT_EQ(map->index, -1);
    EXPECT_EQ(map->state, 0);
    EXPECT_EQ(map->ErrorActions(5), 47u);

    // One held while its client goes outlives it without pointing at it; one not held goes.
    auto* held = new ClientHostConnection(vy7::HOST_CHAT, 0x7F000001, 1, 0, 0, 0);
    const size_t withHeld = clientConnectionCount();
    {
        Recording gone;
        held->owner = &gone;
        held->held = 1;
        (new ClientHostConnection(vy7::HOST_CELL, 0x7F000001, 1, 0, 0, 0))->owner = &gone;
    }
    EXPECT_EQ(clientConnectionCount(), withHeld);
    EXPECT_EQ(held->owner, nullptr);
    delete held;
}

TEST(Client, LoginValuesNeedTheNetwork)
{
    // Before the network starts: other tests of the program start it, so a child process of its
    // own runs this.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EXPECT_EQ(clientSetLoginValues(1, 2, 3), -1);
            EXPECT_FALSE(clientIsLoggedIn());
            {
                Recording client;
                EXPECT_EQ(client.Connect(0x7F000001, 1, false), -22); // not logged in: nothing sent
                EXPECT_EQ(client._statedata.hostaddress.port, 0);
            }
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Client, ChannelListsNameTheChannel)
{
    Recording client;
    client.voicechannelname = "kept";
    auto list = [&](const char* name, const char* type) {
        std::vector<ivc::api::ChannelInfo> l{{1, "s", "f", name, type}};
        client.OnChannelList(l);
    };
    list("x-y-z", "side");
    EXPECT_EQ(client.voicechannelname, "kept");
    EXPECT_EQ(client.GetChannelListVersion(), 1u);
    list("a-b-c", "ch");
    EXPECT_EQ(client.voicechannelname, "b");
    list("abc", "ch");
    EXPECT_EQ(client.voicechannelname, "");
    list("a-b", "ch");
    EXPECT_EQ(client.voicechannelname, "b");
    EXPECT_EQ(client.GetChannelListVersion(), 4u);
}

TEST(Client, ListenerPositionNeedsCellAndVehicle)
{
    Recording client;
    double pos[3] = {9, 9, 9}, facing[3] = {9, 9, 9};
    EXPECT_FALSE(clientCellHostConnected());
    EXPECT_FALSE(client.GetListenerPosition(pos, facing)); // no frame stored a vehicle
    EXPECT_EQ(pos[0], 9);
}

// A client that keeps no server objects refuses each record, so the object reader stops at the
// first one instead of stepping through the count without reading.
TEST(Client, BaseClientRefusesServerObjects)
{
    vy7::Client client;
    uint8_t buffer[8] = {};
    ACTION_OBJECT a{};
    a.buffer = buffer;
    a.size = sizeof buffer;
    EXPECT_FALSE(client.ProcessStoUpdate(3, &a));
    EXPECT_EQ(a.bitOffset, 0);
}

TEST(Client, DestroyInstanceTwiceDeletesOnce)
{
    GameClient* a = GameClient::instance();
    EXPECT_EQ(GameClient::instance(), a);
    GameClient::destroyInstance();
    EXPECT_EQ(GameClient::existing(), nullptr);
    GameClient::destroyInstance();
    EXPECT_EQ(vy7::Client::FromNurlIndex(-1), nullptr);
}

// --- envelopes ---------------------------------------------------------------------------

struct Word16 {
    uint16_t v = 0;
    int32_t pack(int mode, ACTION_OBJECT* a) { return a->bitOffset = nurlPackUInt16(mode, a->buffer, a->bitOffset, &v, 16); }
};

ACTION_OBJECT actionOn(std::vector<uint8_t>& bytes)
{
    ACTION_OBJECT a{};
    a.buffer = bytes.data();
    a.size = int32_t(bytes.size());
    return a;
}

TEST(Envelope, ArrayCountWordAndSplit)
{
    // type 1, key 0x0102030405060708, value 9, count 0x8003, elements 0xAAAA 0xBBBB 0xCCCC.
    std::vector<uint8_t> bytes = {0x01, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 9, 0x80, 0x03, 0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC};
    {
        NurlBitRegion bound(bytes.data(), int64_t(bytes.size()) * 8);
        ACTION_OBJECT a = actionOn(bytes);
        nurl_network_array<Word16> array;
        ASSERT_EQ(array.pack(0, &a), 168);
        ASSERT_EQ(array.elements.size(), 3u);
        EXPECT_EQ(array.elements[2].v, 0xCCCC);
        EXPECT_EQ(array.key, 0x0102030405060708u);
        EXPECT_EQ(array.value, 9u);
        EXPECT_EQ(array.next, 3u); // the last packet
    }
    {
        // type 4: no count, no elements.
        std::vector<uint8_t> four = {0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        NurlBitRegion bound(four.data(), int64_t(four.size()) * 8);
        ACTION_OBJECT a = actionOn(four);
        nurl_network_array<Word16> array;
        EXPECT_EQ(array.pack(0, &a), 104);
        EXPECT_TRUE(array.elements.empty());
    }
    {
        // A count past the payload is refused before anything is read.
        std::vector<uint8_t> lie = bytes;
        lie[13] = 0x7F;
        lie[14] = 0xFF;
        NurlBitRegion bound(lie.data(), int64_t(lie.size()) * 8);
        ACTION_OBJECT a = actionOn(lie);
        nurl_network_array<Word16> array;
        EXPECT_EQ(array.pack(0, &a), -22);
        std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
        NurlBitRegion bound2(cut.data(), int64_t(cut.size()) * 8);
        ACTION_OBJECT b = actionOn(cut);
        EXPECT_EQ(array.pack(0, &b), -22);
    }
    {
        // Empty array of type 1: count 0x8000.
        std::vector<uint8_t> out(64, 0);
        NurlBitRegion bound(out.data(), int64_t(out.size()) * 8);
        ACTION_OBJECT a = actionOn(out);
        nurl_network_array<Word16> array;
        array.type = 1;
        EXPECT_EQ(array.pack(1, &a), 120);
        EXPECT_EQ(out[13], 0x80);
        EXPECT_EQ(out[14], 0x00);
    }
    {
        // 300 elements of 16 bits: the head takes 120 bits, whole elements fit below bit 4176.
        std::vector<uint8_t> out(1024, 0);
        NurlBitRegion bound(out.data(), int64_t(out.size()) * 8);
        nurl_network_array<Word16> array;
        array.type = 1;
        array.elements.resize(300);
        ACTION_OBJECT a = actionOn(out);
        int32_t end = array.pack(1, &a);
        // (4176 - 120) / 16 = 253.5: 253 elements end at bit 4168, the 254th would reach 4184.
        EXPECT_EQ(end, 120 + 253 * 16);
        EXPECT_EQ(out[13], 0x00);
        EXPECT_EQ(out[14], 253);
        EXPECT_EQ(array.next, 253u);
        std::fill(out.begin(), out.end(), 0);
        ACTION_OBJECT b = actionOn(out);
        EXPECT_EQ(array.pack(1, &b), 120 + 47 * 16);
        EXPECT_EQ(out[13], 0x80);
        EXPECT_EQ(out[14], 47);
    }
}

TEST(Envelope, ObjectsAndMessagesCarryBodiesOnlyWhenSaySo)
{
    struct Row {
        std::vector<uint8_t> bytes;
        bool message;
        int32_t end;
        uint32_t kind; // type or action after reading
        uint16_t body;
    } rows[] = {
        {{0x01, 0x12, 0x34}, false, 24, 1, 0x1234},
        {{0x02, 0x12, 0x34}, false, 8, 2, 0},
        {{0x01, 0x12}, false, -22, 1, 0},
        {{0x01, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 5, 0xAB, 0xCD}, true, 120, 1, 0xABCD},
        {{0x00, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 5}, true, 104, 0, 0},
        {{0x03, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 5}, true, 104, 3, 0},
        {{0x01, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 5, 0xAB}, true, -22, 1, 0},
    };
    for (Row& r : rows) {
        NurlBitRegion bound(r.bytes.data(), int64_t(r.bytes.size()) * 8);
        ACTION_OBJECT a = actionOn(r.bytes);
        if (r.message) {
            nurl_network_msg<Word16> m;
            EXPECT_EQ(m.pack(0, &a), r.end);
            EXPECT_EQ(m.action, r.kind);
            EXPECT_EQ(m.body.v, r.body);
            if (r.end > 0) {
                EXPECT_EQ(m.key, 7u);
                EXPECT_EQ(m.value, 5u);
            }
        } else {
            nurl_network_object<Word16> o;
            EXPECT_EQ(o.pack(0, &a), r.end);
            EXPECT_EQ(o.type, r.kind);
            EXPECT_EQ(o.body.v, r.body);
        }
    }
}

} // namespace
