// The game-host session against the independent game host peer: login, hello, chat host
// record, refusals, reconnects, the cell transfer, the host assignment and the close notice.
// Each test runs in a process of its own (the login values and the transport are per process).
#include "app/rnmain.h"
#include "gamehost_fixture.h"
#include "net/dispatch.h"
#include "platform/plat_time.h"
#include "vegetation/atf.h"
#include "vegetation/atf_trees.h"

#include <gtest/gtest.h>

#include "../../../tests/fakes/held_port.h"

#include <cstdio>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

using nettest::GameHost;
using nettest::journalHas;
using nettest::pollUntil;

namespace {

constexpr uint32_t kLocal = 0x7F000001;
constexpr uint32_t kPlayer = 4242;
constexpr uint32_t kPassword = 31415926;
// The same value as decimal, 19268610, is what the hello lines of the peer show: 0x01000000 +
// 0x260000 + 0x0402 = 16777216 + 2490368 + 1026.
constexpr uint32_t kVersion = 0x01260402;

// A client that records its connection events.
struct RecordingClient : vy7::Client {
    // In the order reported, so back() is the latest. Kind 0 is the map host and 2 the cell host;
    // a flags value of 47 is 15 plus 0x20.
    std::vector<std::pair<int, uint32_t>> errors; // (host kind, flags)
    int reconnected = 0;
    int mapAssigned = 0, cellAssigned = 0;
    void OnConnectionError(vy7::HostState* hs, uint32_t flags) override { errors.push_back({hs->kind, flags}); }
    void OnReconnected() override { ++reconnected; }
    void ProcessMapAssigned(uint32_t, uint32_t, uint32_t) override { ++mapAssigned; }
    void ProcessCellAssigned(uint32_t, uint32_t, uint32_t) override { ++cellAssigned; }
};

// Holds what the tests share: a started network, an empty journal, and a way to turn a thrown
// login error into a key that can be compared.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The network must be up before a client connects. The journal is cleared after it, so
        // that the lines a test finds come from its own steps.
        ASSERT_TRUE(clientNetworkStart());
        netJournalClear();
    }
    // For tests that call Connect themselves, since Connect takes no login values. Login and
    // clientLogin are given the values and need no call to this.
    void login()
    {
        ASSERT_EQ(clientSetLoginValues(kPlayer, kPassword, kVersion), 0);
    }
    // Runs f and returns the key of the ClientNetError it throws, keeping its code in lastCode.
    // When nothing is thrown the text returned matches no real key, so the comparison fails with a
    // readable message, and lastCode keeps its old value. Other exception types pass through to
    // the test framework.
    std::string expectThrow(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const ClientNetError& e) {
            lastCode = e.code();
            return e.key();
        }
        return "nothing thrown";
    }
    int lastCode = 0;
};

TEST_F(Session, LoginSendsTheHellosAndConnectsChat)
{
    GameHost host;
    ASSERT_NE(host.map, 0);
    int t = vy7::Client::Login(kLocal, kPlayer, kPassword, kVersion, host.map);
    EXPECT_GE(t, 0);
    GameClient* client = GameClient::instance();
    // Login returns the index of the map connection, held by the process-wide client and not by a
    // client the test made.
    EXPECT_EQ(clientMapConnection(client), t);
    EXPECT_GE(clientChatConnection(client), 0);
    EXPECT_EQ(clientCellConnection(client), -1);
    EXPECT_EQ(clientCellFlags(), clientChatConnection(client));

    // Connections are numbered through the process: the chat connection is the one after the map's.
    std::string hello;
    ASSERT_TRUE(host.waitFor("HELLO map", &hello));
    unsigned serial = 0;
    // The scan stops at the first mismatch, so a wrong login, version or player text leaves serial
    // unread and gives 0, not 1. The number after "map" is skipped because it is not tested.
    ASSERT_EQ(sscanf(hello.c_str(), "HELLO map %*u login=31415926 version=19268610 text=4242 serial=%u bits=704", &serial), 1)
        << hello;
    ASSERT_TRUE(host.waitFor("HELLO chat", &hello));
    // The chat hello carries the chat host's login word, not the one-time password.
    EXPECT_NE(hello.find("login=50343 version=19268610 text=R4242 serial=" + std::to_string(serial + 1) + " bits=704"),
              std::string::npos)
        << hello;

    EXPECT_EQ(client->_statedata.chatserver.known, 1);
    EXPECT_EQ(client->_statedata.chatserver.port, host.chat);
    EXPECT_EQ(client->GetHostState(vy7::HOST_MAP)->state, 2);
    EXPECT_EQ(client->GetHostState(vy7::HOST_CHAT)->state, 2);
    EXPECT_TRUE(journalHas("srvInf"));
    const char* texts[] = {"loading.network.host", "loading.network.loggingin", "loading.network.chat",
                           "loading.network.complete"};
    // The position is kept from one text to the next, so the four texts must appear in this order,
    // with other lines allowed between them. A text that is missing runs the position to the end,
    // and the later ones then fail too.
    size_t at = 0;
    for (const char* text : texts) {
        bool seen = false;
        for (; at < netJournalLines().size() && !seen; ++at)
            seen = netJournalLines()[at] == std::string("ShowLoadingText ") + text;
        EXPECT_TRUE(seen) << text;
    }
    // The one-time password goes out in the map hello but must not appear in any journal line.
    for (const std::string& line : netJournalLines())
        EXPECT_EQ(line.find("31415926"), std::string::npos) << line;
}

TEST_F(Session, PortsZeroAnd27017BecomeTheDefault)
{
    login();
    for (uint16_t port : {uint16_t(0), uint16_t(27017)}) {
        // A new client for each port, so the address left by the first attempt cannot satisfy the
        // check of the second.
        RecordingClient client;
        try {
            client.Connect(kLocal, port, false);
        } catch (const ClientNetError&) {
            // Nothing listens there in tests; only the port it tried matters.
        }
        EXPECT_EQ(client._statedata.hostaddress.port, 27015) << port;
    }
}

TEST_F(Session, EveryLoginFailureThrowsItsKey)
{
    login();
    {
        // The peer answers the map hello with a negative result. The client stores it with the
        // sign dropped, 40105, and looks up the host's own error key by that number, while the
        // exception carries the more general login key.
        GameHost host({"--map-results", "-40105"});
        RecordingClient client;
        EXPECT_EQ(expectThrow([&] { client.Connect(kLocal, host.map, true); }), "connect.login.auth.failed");
        ASSERT_EQ(client.errors.size(), 1u);
        EXPECT_EQ(client.errors[0], std::make_pair(0, 47u));
        EXPECT_EQ(client.GetHostState(0)->state, -1);
        EXPECT_EQ(client.GetHostState(0)->error, 40105);
        EXPECT_EQ(client.GetHostState(0)->ErrorKey(40105), "connect.error.loginfail_activatenoplayerinfo");
    }
    {
        GameHost host({"--map-results", "-40105"});
        RecordingClient client;
        // A counter above zero means the map host is already reconnecting. The same refusal is
        // then thrown under the reconnect key.
        client.GetHostState(0)->reconnectCounter = 1;
        EXPECT_EQ(expectThrow([&] { client.Connect(kLocal, host.map, true); }), "connect.login.auth.reconnectfailed");
    }
    {
        HeldPort closed; // bound, never listening: refused
        RecordingClient client;
        EXPECT_EQ(expectThrow([&] { client.Connect(kLocal, closed.port, true); }), "connect.login.auth.timeout");
    }
    {
        // Here the map accepts and the chat host refuses. The key is the same as when no chat host
        // record arrives at all.
        GameHost host({"--chat-results", "-40110"});
        RecordingClient client;
        EXPECT_EQ(expectThrow([&] { client.Connect(kLocal, host.map, true); }), "connect.login.chat.timeout");
    }
}

TEST_F(Session, ChatHostRecordIsAwaitedForThirtySeconds)
{
    login();
    GameHost host({"--no-server-info"});
    RecordingClient client;
    // The clock runs 50 times as fast, so a wait of 30000 ms takes about 0.6 s of real time.
    platSetClockScale(50);
    // nurlClock64 holds the time of its last update, so it is refreshed before being read as the
    // start.
    nurlUpdateClock64();
    uint64_t start = nurlClock64;
    EXPECT_EQ(expectThrow([&] { client.Connect(kLocal, host.map, true); }), "connect.login.chat.timeout");
    platSetClockScale(1);
    EXPECT_GE(nurlClock64 - start, 30000u);
    // The upper bound shows that the wait was made once: a second round of 30000 ms would reach
    // 60000.
    EXPECT_LT(nurlClock64 - start, 60000u);
    EXPECT_EQ(client.GetHostState(0)->state, 2); // the map host stays connected
}

TEST_F(Session, ALoginTheHostNeverRefusedGivesTheLoginsOwnReason)
{
    GameHost host({"--no-server-info"});
    platSetClockScale(50);
    EXPECT_LT(clientLogin(kLocal, kPlayer, kPassword, kVersion, host.map), 0);
    platSetClockScale(1);
    std::string key;
    // A start value that no success or refusal here gives, so the 0 found below must have been
    // written by the call.
    int code = -5;
    ASSERT_TRUE(clientLoginFailure(&key, &code));
    EXPECT_EQ(key, "connect.login.chat.timeout");
    EXPECT_EQ(code, 0);
}

TEST_F(Session, NoChatConnectionAfterTheSequenceIs410)
{
    GameHost host;
    // Login works on the process-wide client, so the idle connection has to be planted in that
    // one.
    GameClient* client = GameClient::instance();
    // A chat connection that never started: the sequence skips chat, and the index is -1.
    auto* idle = new ClientHostConnection(vy7::HOST_CHAT, kLocal, 1, 0, 0, 0);
    client->GetHostState(vy7::HOST_CHAT)->connection = idle;
    EXPECT_EQ(expectThrow([&] { vy7::Client::Login(kLocal, kPlayer, kPassword, kVersion, host.map); }),
              "connect.login.nochat");
    EXPECT_EQ(lastCode, 410);
    // The host state lets go of the connection before it is marked deletable, so no pointer is
    // left to an object that may be freed.
    client->GetHostState(vy7::HOST_CHAT)->connection = nullptr;
    idle->deletable = 1;
}

TEST_F(Session, FailedLoginOfTheShellGivesANegativeResultAndTheHostsReason)
{
    std::string key;
    int code = 0;
    GameHost host({"--map-results", "-40105"});
    EXPECT_LT(clientLogin(kLocal, kPlayer, kPassword, kVersion, host.map), 0);
    EXPECT_LT(clientCellFlags(), 0);
    // The page tells the host's refusal, not the login's own key.
    ASSERT_TRUE(clientLoginFailure(&key, &code));
    EXPECT_EQ(key, "connect.error.loginfail_activatenoplayerinfo");
    EXPECT_EQ(code, 40105);
    // The next login that succeeds leaves no reason behind.
    clientSetLoginHook([](uint32_t, uint32_t, uint32_t, uint32_t, uint16_t) { return 1; }, 3, 2);
    EXPECT_EQ(clientLogin(kLocal, kPlayer, kPassword, kVersion, host.map), 1);
    EXPECT_FALSE(clientLoginFailure(&key, &code));
    clientSetLoginHook(nullptr, -1, -1);
}

TEST_F(Session, DuplicateAndTruncatedHelloReplies)
{
    login();
    GameHost host({"--duplicate", "map", "--truncated", "map"});
    RecordingClient client;
    EXPECT_EQ(client.Connect(kLocal, host.map, false), 0);
    // The short reply is refused; each whole reply accepts (the second counts again).
    ASSERT_TRUE(pollUntil([&] { return client.GetHostState(0)->connectCount == 2; }));
    EXPECT_EQ(client.GetHostState(0)->state, 2);
    // The short reply is dropped without being reported as a connection error.
    EXPECT_TRUE(client.errors.empty());
}

TEST_F(Session, SilentHelloFailsAtSixtySeconds)
{
    login();
    GameHost host({"--silent", "map"});
    RecordingClient client;
    platSetClockScale(50);
    nurlUpdateClock64();
    uint64_t start = nurlClock64;
    std::string key = expectThrow([&] { client.Connect(kLocal, host.map, false); });
    // The scale goes back to 1 before any ASSERT can leave the test early.
    platSetClockScale(1);
    // The first silent hello fails at 60000 ms; its reconnects fail the same way, then 47.
    EXPECT_EQ(key, "connect.login.auth.failed");
    // The limits follow the number of hellos the peer saw, allowing up to 3000 ms extra for each.
    // With 4 hellos, for example, the time must be at least 240000 ms and below 252000 ms.
    const uint64_t hellos = uint64_t(host.count("HELLO map"));
    ASSERT_GE(hellos, 1u);
    EXPECT_GE(nurlClock64 - start, 60000u * hellos);
    EXPECT_LT(nurlClock64 - start, 60000u * hellos + 3000u * hellos) << hellos << " hellos";
    ASSERT_FALSE(client.errors.empty());
    EXPECT_EQ(client.errors.back(), std::make_pair(0, 47u));
    // -1 marks a host that has been given up, unlike 0, which means no reconnect is under way.
    EXPECT_EQ(client.GetHostState(0)->reconnectCounter, -1);
}

// Map up (no chat), then the cell host through the transport's indication.
struct CellSession : Session {
    // The order matters: the login values come before Connect, and the indication that names the
    // cell host travels over the map connection, so that must be up first. On return the cell is
    // connected and the peer has seen one cell hello.
    void bringUp(GameHost& host, RecordingClient& client)
    {
        login();
        ASSERT_EQ(client.Connect(kLocal, host.map, false), 0);
        host.command("indicate map");
        ASSERT_TRUE(pollUntil([&] { return client.GetCellHostState()->IsConnected(); }));
    }
};

TEST_F(CellSession, TransferMovesTheCellHost)
{
    GameHost host;
    RecordingClient client;
    bringUp(host, client);
    ASSERT_TRUE(host.waitFor("HELLO cell"));
    EXPECT_TRUE(journalHas("tciRx ro:3 ip:127.0.0.1:"));
    EXPECT_EQ(client._classdata.cellPort, host.cell);
    int first = clientCellConnection(&client);

    host.command("indicate map");
    // Both conditions are needed. The old cell connection may still count as connected just after
    // the command, so only the second hello shows that the transfer took place.
    ASSERT_TRUE(pollUntil([&] { return host.count("HELLO cell") == 2 && client.GetCellHostState()->IsConnected(); }));
    EXPECT_TRUE(journalHas("*tciClose*"));
    EXPECT_GE(clientCellConnection(&client), 0);
    // The old index must no longer lead to the connection in use.
    EXPECT_NE(clientFindConnection(first), client.GetCellHostState()->connection);
}

TEST_F(CellSession, TransferToASilentCellGivesUpAfterTimeOutPlusFive)
{
    GameHost host({"--silent", "cell"});
    RecordingClient client;
    login();
    ASSERT_EQ(client.Connect(kLocal, host.map, false), 0);
    nurlIndicationRecord ind;
    ind.route = 1;
    ind.address = kLocal;
    ind.port = host.cell;
    // The indication normally arrives on the map connection; call the handler as the transport does.
    platSetClockScale(50);
    nurlUpdateClock64();
    uint64_t start = nurlClock64;
    EXPECT_EQ(clientTransportIndication(ind, clientMapConnection(&client)), -22);
    platSetClockScale(1);
    // The time-out is 30000 ms and five more seconds are added, which gives 35000.
    EXPECT_GE(nurlClock64 - start, 35000u);
    EXPECT_TRUE(journalHas("Connection timed out!"));
    EXPECT_TRUE(journalHas("tci!Rdy"));
    EXPECT_EQ(client.GetCellHostState()->state, -1);
    EXPECT_EQ(client.GetCellHostState()->error, 1);
    // Index -1 belongs to no client. The result is again -22, so the journal line is what tells
    // this case from the time-out.
    EXPECT_EQ(clientTransportIndication(ind, -1), -22);
    EXPECT_TRUE(journalHas("tciNoClient"));
}

TEST_F(CellSession, ThreeReconnectsThenGiveUpWith47)
{
    // The results are used in turn: 0 accepts the first cell hello, which bringUp needs, and the
    // refusal then holds for the later ones.
    GameHost host({"--cell-results", "0,-40110"});
    RecordingClient client;
    bringUp(host, client);
    vy7::HostState* cell = client.GetCellHostState();
    // Each lost connection tries again; the cell host refuses every later hello.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        cell->ReportError(126, 27);
        EXPECT_EQ(cell->reconnectCounter, attempt) << attempt;
    }
    EXPECT_TRUE(host.waitFor("HELLO cell"));
    // One hello from bringUp and three from the reconnects. The count must stay at 4 after the
    // next error, which shows that no further attempt was made.
    EXPECT_EQ(host.count("HELLO cell"), 4);
    cell->ReportError(126, 27); // the fourth in a row is not tried
    EXPECT_EQ(cell->reconnectCounter, -1);
    EXPECT_EQ(host.count("HELLO cell"), 4);
    ASSERT_FALSE(client.errors.empty());
    EXPECT_EQ(client.errors.back(), std::make_pair(2, 47u));
}

TEST_F(CellSession, CellErrorsWaitWhileTheMapReconnects)
{
    GameHost host;
    RecordingClient client;
    bringUp(host, client);
    vy7::HostState* map = client.GetHostState(vy7::HOST_MAP);
    vy7::HostState* cell = client.GetCellHostState();
    // Setting the counter by hand puts the map host in its reconnecting state without dropping a
    // connection.
    map->reconnectCounter = 1;
    cell->error = 126;
    cell->ReportError(126, 27);
    // The flags passed to ReportError are parked instead of acted on, and DoVehicleJoin takes them
    // up once the map counter is back at 0.
    EXPECT_EQ(cell->deferredActions, 27u);
    client.DoVehicleJoin(); // repeated every frame while the map reconnects
    EXPECT_EQ(cell->deferredActions, 27u);
    EXPECT_EQ(host.count("HELLO cell"), 1);
    map->reconnectCounter = 0;
    client.DoVehicleJoin();
    EXPECT_EQ(cell->deferredActions, 0u);
    EXPECT_TRUE(cell->IsConnected()); // reconnected
    // Each wait takes one hello: the first is from bringUp, the second from the deferred
    // reconnect.
    EXPECT_TRUE(host.waitFor("HELLO cell"));
    EXPECT_TRUE(host.waitFor("HELLO cell"));
}

TEST_F(CellSession, HostAssignmentsThemesAndTheCloseNotice)
{
    GameHost host;
    // The theme and close-notice calls below take no client, so this test needs the process-wide
    // one and repeats the steps of bringUp on it.
    GameClient* client = GameClient::instance();
    login();
    ASSERT_EQ(client->Connect(kLocal, host.map, false), 0);
    host.command("indicate map");
    ASSERT_TRUE(pollUntil([&] { return client->GetCellHostState()->IsConnected(); }));

    host.command("assign map 5 3 0 0");
    ASSERT_TRUE(pollUntil([&] { return journalHas("aMap"); }));
    EXPECT_EQ(clientTextureTheme(), 3u);
    EXPECT_TRUE(journalHas("setTextureThemeSuffix \"_spooky\""));
    EXPECT_TRUE(journalHas("trnForceReload 1"));

    // Without this the "aMap" line of the first assignment would end the next poll at once, before
    // the second one had arrived.
    netJournalClear();
    host.command("assign map 5 3 0 0"); // the same theme again: nothing
    ASSERT_TRUE(pollUntil([&] { return journalHas("aMap"); }));
    EXPECT_FALSE(journalHas("reloadThemedTextures"));

    netJournalClear();
    clientSetTextureTheme(25); // no such theme: kept, but everything reloads
    EXPECT_EQ(clientTextureTheme(), 3u);
    EXPECT_FALSE(journalHas("setTextureThemeSuffix"));
    EXPECT_TRUE(journalHas("reloadThemedTextures"));
    EXPECT_EQ(atfGetTreeFolder(), "terrain/trees/"); // the forest was loaded again

    // The last theme of the table is a theme like the others.
    netJournalClear();
    clientSetTextureTheme(24);
    EXPECT_EQ(clientTextureTheme(), 24u);
    EXPECT_TRUE(journalHas("setTextureThemeSuffix \"_peace\""));
    EXPECT_STREQ(clientThemeSuffix(24), "_peace");
    EXPECT_EQ(clientThemeSuffix(25), nullptr);

    netJournalClear();
    host.command("assign cell 6 0 5 0");
    ASSERT_TRUE(pollUntil([&] { return journalHas("aCell"); }));
    EXPECT_FALSE(clientBackchannelActive());

    rnmainOnline = 1;
    clientNotifyMapHostClose();
    // Called twice on purpose: the peer must receive a single notice, so the second wait below has
    // to run out, with a short limit of 300.
    clientNotifyMapHostClose();
    std::string notice;
    EXPECT_TRUE(host.waitFor("MSG cell", &notice));
    EXPECT_NE(notice.find(" 128 2 "), std::string::npos) << notice;
    EXPECT_FALSE(host.waitFor("MSG cell", nullptr, 300));
    rnmainOnline = 0;
    // The theme reloads above loaded a forest, which is released before the test ends.
    atfKillForest();
}

TEST_F(CellSession, TransportErrorsReachTheirHostState)
{
    GameHost host;
    RecordingClient client;
    bringUp(host, client);
    // The index is saved while the connection lives. After the drop it belongs to no client, and
    // the late error reported on it below must only be journalled.
    int t = clientCellConnection(&client);
    host.command("notice cell 20036");
    ASSERT_TRUE(pollUntil([&] { return !client.errors.empty(); }));
    // 20036 ends the connection: drop and report (47 without the cell's 0x20: 15).
    EXPECT_EQ(client.errors.back(), std::make_pair(2, 15u));
    EXPECT_TRUE(journalHas("got ENURL_CB_REQ_DATA:20036"));
    EXPECT_EQ(clientCellConnection(&client), -1);
    clientTransportError(t, nullptr, 0, nullptr, 126);
    EXPECT_TRUE(journalHas("transport error/no client"));
}

} // namespace
