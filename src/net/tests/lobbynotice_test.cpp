// The lobby notices against the independent game host peer: each notice the peer builds from
// the byte layouts reaches the unit registry, the strategic database, the host status line or
// the client operation with what the peer put in it; the client's vote and tutorial status come
// out of the peer's decoder as the layouts say. Malformed payloads are refused without a read
// past them.
#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/hostinfo.h"
#include "core/pname.h"
#include "gamehost_fixture.h"
#include "net/chat.h"
#include "net/dispatch.h"
#include "net/lobbynotice.h"
#include "net/strat.h"
#include "script/tutorial.h"
#include "trel/message.h"
#include "trel/view.h"
#include "ui/hcunit.h"
#include "ui/jsgame.h"
#include "ui/ui.h"
#include "ui/ui_local.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using nettest::GameHost;
using nettest::pollUntil;

namespace {

constexpr uint32_t kLocal = 0x7F000001;

class NoticeClient : public vy7::Client {
public:
    std::vector<std::string> calls;
    void add(const char* f, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[512];
        va_list args;
        va_start(args, f);
        vsnprintf(text, sizeof text, f, args);
        va_end(args);
        calls.push_back(text);
    }
    void ProcessSwingMeter(const SwingMeter& r) override
    {
        // Recorded from what the client stored.
        vy7::Client::ProcessSwingMeter(r);
        add("SwingMeter %d %u %d", GetSideBalance(), GetSpawnDelay(), GetSideDelay());
    }
    void ProcessOpinionPoll(const OpinionPoll& r) override
    {
        vy7::Client::ProcessOpinionPoll(r);
        std::string answers;
        for (int i = 0; i < OpinionPoll::Answers; ++i)
            answers += std::string(i ? "|" : "") + r.answers[i];
        add("OpinionPoll %u %u %s %s", r.pollId, r.answerCount, r.question.c_str(), answers.c_str());
    }
    void ProcessHCUnitLocation(const HCUnitLocation& r) override
    {
        add("HCUnitLocation %u %#x %#x %u", r.unitId, r.location.cellX, r.location.cellY, r.location.id);
    }
    void ProcessUnitCountryChange(const HCUnitCountryChange& r) override
    {
        add("UnitCountryChange %u %u %u %u", r.unitId, r.country, r.replacement, r.kind);
    }
};

struct Push {
    int x, y, id, state;
    bool operator==(const Push&) const = default;
};
std::vector<Push> g_pushes;
void recordPush(int x, int y, int id, int, int state) { g_pushes.push_back({x, y, id, state}); }

class LobbyNotices : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("noticetest" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        appDataDir = root.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        setlocale(LC_COLLATE, "C");
        // Supercell (18, 52) with three buildings under one depot.
        std::ofstream(root / "world.json") << R"({"cells": [{"x": 18, "y": 52,
            "cps": [{"id": 1, "type": 2, "name": "Alpha"}],
            "facilities": [{"id": 2, "type": 4, "parent": [288, 832, 1, 1, 2], "name": "Depot"}],
            "buildings": [{"id": 5, "parent": [2, 2, 4]}, {"id": 6, "parent": [2, 2, 4]}, {"id": 7, "parent": [2, 2, 4]}]}],
            "town_alts": ["Alpha, 100"]})";
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                                (root / "world.json").string() + " " + root.string();
        ASSERT_EQ(system(cmd.c_str()), 0);
        stratInit(rnmainLoadStratTable);
        g_pushes.clear();
        stratSetTerrainSink(recordPush);

        ASSERT_TRUE(clientNetworkStart());
        ASSERT_NE(host.map, 0);
        t = vy7::Client::Login(kLocal, 4242, 31415926, 0x01260402, host.map);
        ASSERT_GE(t, 0);
        chatT = clientChatConnection(GameClient::instance());
        ASSERT_GE(chatT, 0);
        ASSERT_TRUE(host.waitFor("OPEN chat"));
        nurlSetEndpointOwner(t, &client);
        hcunitClear();
        hostInfoClear();
    }
    void TearDown() override
    {
        if (t >= 0)
            nurlSetEndpointOwner(t, GameClient::existing());
        stratKill();
        stratSetTerrainSink(nullptr);
        hcunitClear();
        hostInfoClear();
        rnmainOnline = 0;
        fs::remove_all(root);
    }
    // A notice, then a swing meter behind it on the same connection (kept in order) as the
    // mark that everything before it was received.
    void push(const std::string& command)
    {
        host.command(command);
        const std::string mark = "SwingMeter 63 " + std::to_string(++marks) + " 0";
        host.command("lswing map balance=63 sidedelay=0 spawndelay=" + std::to_string(marks));
        ASSERT_TRUE(pollUntil([&] {
            for (const std::string& c : client.calls)
                if (c == mark)
                    return true;
            return false;
        })) << command;
        std::erase(client.calls, mark);
    }
    StratDB::StratObject* building(int id)
    {
        return StratDB::LookupStratObject(FULL_OBJ_ID{0x120, 0x340, uint16_t(id), 0, 0});
    }

    fs::path root;
    GameHost host;
    NoticeClient client;
    int t = -1, chatT = -1;
    int marks = 0;
};

TEST_F(LobbyNotices, UnitListOfTwentyReadsFourteen)
{
    push("lunits map new=1 complete=0 count=20 units=20 first=100 parent=100");
    EXPECT_EQ(hcunitCount(), 14);
    EXPECT_NE(HCUnit::Lookup(113), nullptr);
    EXPECT_EQ(HCUnit::Lookup(114), nullptr);
    EXPECT_EQ(hcunitListPacketCount(), 1);
    // What the peer put in the fifth unit.
    const HCUnit* u = HCUnit::Lookup(104);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->name, "unit104");
    EXPECT_STREQ(u->shortName, "n4");
    EXPECT_EQ(u->type, 2u);
    EXPECT_EQ(u->country, 5u);
    EXPECT_EQ(u->branch, 2u);
    EXPECT_EQ(u->unitClass, 4);
    EXPECT_EQ(u->ownerRank, 14);
    EXPECT_EQ(u->movementType, 4u);
    EXPECT_STREQ(u->callsign, "cs4");
    EXPECT_EQ(u->owner, pnameEncode("own"));
    EXPECT_EQ(u->rank, 0);
    EXPECT_EQ(u->homeCPID.id, 0);
    EXPECT_EQ(u->parent, HCUnit::Lookup(100));
    EXPECT_EQ(HCUnit::Lookup(pnameEncode("cs4")), u);

    // A further packet counts on; a new list starts the count again.
    push("lunits map new=0 complete=1 count=2 first=200");
    EXPECT_EQ(hcunitCount(), 16);
    EXPECT_EQ(hcunitListPacketCount(), 2);
    push("lunits map new=1 complete=1 count=1 first=100");
    EXPECT_EQ(hcunitListPacketCount(), 1);
    EXPECT_EQ(hcunitCount(), 16); // unit 100 replaced
    // The newer unit 100 holds its handle (unit 200 of the same callsign came later) and every
    // child points at it.
    EXPECT_EQ(HCUnit::Lookup(pnameEncode("cs0")), HCUnit::Lookup(100));
    EXPECT_EQ(HCUnit::Lookup(113)->parent, HCUnit::Lookup(100));
}

TEST_F(LobbyNotices, BuildingVisLevels)
{
    // Nibbles 0x8 and 0xF are the states -8 and -1, stored as bytes.
    push("lvis map rec=18,52,8F3 end=1 raw=0700120034001111");
    EXPECT_EQ(building(5)->VisLevel, 248);
    EXPECT_EQ(building(6)->VisLevel, 255);
    EXPECT_EQ(building(7)->VisLevel, 3);
    EXPECT_EQ(g_pushes, (std::vector<Push>{{18, 52, 5, 248}, {18, 52, 6, 255}, {18, 52, 7, 3}}));

    // A first length of 0, a record under its 6-byte head and one past the payload change nothing.
    for (const char* run : {"lvis map end=1 rec=18,52,111", "lvis map raw=0500120034001111 rec=18,52,111",
                            "lvis map raw=0900120034002222"}) {
        g_pushes.clear();
        push(run);
        EXPECT_TRUE(g_pushes.empty()) << run;
        EXPECT_EQ(building(5)->VisLevel, 248) << run;
    }
    // Two records in one run.
    push("lvis map rec=18,52,1 rec=18,52,24");
    EXPECT_EQ(building(5)->VisLevel, 2);
    EXPECT_EQ(building(6)->VisLevel, 4);
}

TEST_F(LobbyNotices, HostStatusLine)
{
    Trel::View* view = uiFindView("buildinfo");
    // Offline the line says so, whatever the host sent.
    rnmainOnline = 0;
    push("lhost map host_rev=r42 play_mode=1");
    EXPECT_STREQ(hostInfoFind("play_mode"), "1");
    EXPECT_EQ(lobbyHostStatusText(), "Host offline");
    if (view) {
        EXPECT_STREQ(view->GetValue().ToString(), "Host offline");
    }
    rnmainOnline = 1;
    EXPECT_EQ(lobbyHostStatusText(), "Host: r42");
    hostInfoClear();
    push("lhost map chat_rate_samples=5");
    EXPECT_EQ(lobbyHostStatusText(), "Host unknown");
    push("lhost map host_rev=x");
    EXPECT_EQ(lobbyHostStatusText(), "Host: x");
    if (view) {
        EXPECT_STREQ(view->GetValue().ToString(), "Host: x");
    }
}

TEST_F(LobbyNotices, OpinionPolls)
{
    const std::string answer120(120, 'a');
    push("lpoll map id=5 question=Which%3F answers=one");               // one answer: dropped
    push("lpoll map id=5 question= answers=one,two");                   // no question: dropped
    push("lpoll map id=0 question=Which%3F answers=one,two");           // no id: dropped
    EXPECT_TRUE(client.calls.empty());
    push("lpoll map id=7 question=Which%20side%3F answers=Allies,Axis");
    push("lpoll map id=8 question=Q count=12 answers=a,b,c,d,e,f,g,h");  // 12 said, 8 carried
    push("lpoll map id=9 question=Q answers=" + answer120 + ",b");
    ASSERT_EQ(client.calls.size(), 3u);
    EXPECT_EQ(client.calls[0], "OpinionPoll 7 2 Which side? Allies|Axis||||||");
    EXPECT_EQ(client.calls[1], "OpinionPoll 8 12 Q a|b|c|d|e|f|g|h");
    EXPECT_EQ(client.calls[2], "OpinionPoll 9 2 Q " + std::string(119, 'a') + "|b||||||");
    // The client keeps the last poll offered.
    EXPECT_EQ(client.GetPoll().pollId, 9u);
    EXPECT_EQ(client.GetPoll().answerCount, 2u);
    EXPECT_STREQ(client.GetPoll().answers[1], "b");

    // The vote goes out as the layout says.
    std::string line;
    ASSERT_GT(lobbySendPollVote(t, 7, 2), 0);
    ASSERT_TRUE(host.waitFor("POLLVOTE", &line));
    EXPECT_EQ(line, "POLLVOTE kind=1 poll=7 answer=2 bytes=6");
}

TEST_F(LobbyNotices, SwingMeterAndUnitArrays)
{
    push("lswing map balance=-5 sidedelay=1 spawndelay=200");
    push("llocs map loc=12,3,0x120,0x340 loc=13,0");
    push("lcountry map chg=12,4,0,2");
    EXPECT_EQ(client.calls, (std::vector<std::string>{"SwingMeter -5 200 1", "HCUnitLocation 12 0x120 0x340 3",
                                                      "HCUnitLocation 13 0 0 0", "UnitCountryChange 12 4 0 2"}));
}

TEST_F(LobbyNotices, TutorialStatusPairs)
{
    TutorialManager* tm = TutorialManager::GetInstance();
    // 16 bytes: one pair; 32 bytes: two; a partial pair after a whole one is left unread.
    push("ltut map pair=basic:0x3");
    EXPECT_EQ(tm->CompleteMask("basic"), 0x3u);
    push("ltut map pair=flight:0xF000000000000001 pair=tank:0x10");
    EXPECT_EQ(tm->CompleteMask("flight"), 0xF000000000000001u);
    EXPECT_EQ(tm->CompleteMask("tank"), 0x10u);
    push("ltut map pair=naval:0x7 extra=9");
    EXPECT_EQ(tm->CompleteMask("naval"), 0x7u);

    std::string line;
    TutorialStatus pair;
    pair.name = pnameEncode("basic");
    pair.mask = 0x8000000000000005ull;
    ASSERT_GT(lobbySendTutorialStatus(pair, chatT), 0);
    ASSERT_TRUE(host.waitFor("TUTSTATUS", &line));
    EXPECT_EQ(line, "TUTSTATUS name=basic mask=0x8000000000000005 bytes=16");
}

int g_graduations = 0;
void countGraduation(JSContext*, unsigned, JS::Value*) { ++g_graduations; }

TEST_F(LobbyNotices, ACompletionChangeIsSentOnceToTheGameHost)
{
    // The interface script hears of each change through its "game.ongraduated()".
    Trel::js::Object* game = jsGameCreate();
    ASSERT_NE(game, nullptr);
    uiState().game = game;
    uiSetPendingCallback(countGraduation);
    uiRunScript("game.ongraduated = function() { game.uicallback(); };");
    g_graduations = 0;

    TutorialManager* tm = TutorialManager::GetInstance();
    tm->ResetForTest();
    tm->SetComplete("basic", 3, true);
    tm->SetComplete("basic", 3, true);
    EXPECT_EQ(g_graduations, 1) << "the repeated lesson changed nothing";
    tm->SetComplete("basic", 4, true);
    EXPECT_EQ(g_graduations, 2);
    std::string line;
    ASSERT_TRUE(host.waitFor("TUTSTATUS", &line));
    EXPECT_EQ(line, "TUTSTATUS name=basic mask=0x8 bytes=16");
    ASSERT_TRUE(host.waitFor("TUTSTATUS", &line));
    EXPECT_EQ(line, "TUTSTATUS name=basic mask=0x18 bytes=16") << "the repeated lesson sent nothing";
    // The first fighter lesson counts as done for everyone: asking marks it, once.
    EXPECT_TRUE(tm->IsComplete("fighter", 1));
    EXPECT_TRUE(tm->IsComplete("fighter", 1));
    tm->SetComplete("armor", 0, true);
    ASSERT_TRUE(host.waitFor("TUTSTATUS", &line));
    EXPECT_EQ(line, "TUTSTATUS name=fighter mask=0x2 bytes=16");
    ASSERT_TRUE(host.waitFor("TUTSTATUS", &line));
    EXPECT_EQ(line, "TUTSTATUS name=armor mask=0x1 bytes=16");
    EXPECT_EQ(g_graduations, 4);
    tm->ResetForTest();
    uiSetPendingCallback(nullptr);
    uiState().game = nullptr;
}

TEST(LobbyNoticePayloads, ClassRegistersTheNoticeHalves)
{
    ASSERT_TRUE(clientNetworkStart());
    struct Method {
        int y;
        bool send, receive;
    } methods[] = {{0, false, true},  {9, false, true},  {14, false, true}, {18, false, true}, {19, false, true},
                   {15, false, true}, {16, true, false}, {17, true, true},  {7, false, true}};
    for (const Method& m : methods) {
        NURL_CALLBACK* cb = nurlFindCallback(208, uint8_t(m.y));
        ASSERT_NE(cb, nullptr) << m.y;
        EXPECT_EQ(bool(cb->sendPacker), m.send) << m.y;
        EXPECT_EQ(bool(cb->receiver), m.receive) << m.y;
    }
}

// Direct deliveries of hand-made payloads: every cut of a notice is refused or read short,
// never past its end, and the record reaches no one half-read.
TEST(LobbyNoticePayloads, TruncationsAreRefused)
{
    ASSERT_TRUE(clientNetworkStart());
    const int t = nurlListenOn(kLocal, 0, nullptr, 30000, PROTOCOL_TCP, nullptr);
    ASSERT_GE(t, 0);
    NoticeClient client;
    nurlSetEndpointOwner(t, &client);
    struct Row {
        int y;
        std::vector<uint8_t> bytes;
        const char* call;
    } rows[] = {
        {18, {0x01, 0xf7, 0x1e}, "SwingMeter -5 30 1"},
        {15, {0x01, 0x00, 0x00, 0x00, 0x05, 0x02, 0x01, 'Q', 0x01, 'a', 0x01, 'b'}, "OpinionPoll 5 2 Q a|b||||||"},
        {14, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00, 0x0c, 0x00, 0x00}, "HCUnitLocation 12 0 0 0"},
    };
    for (const Row& r : rows) {
        NURL_CALLBACK* cb = nurlFindCallback(208, uint8_t(r.y));
        ASSERT_TRUE(cb && cb->receiver);
        client.calls.clear();
        std::vector<uint8_t> whole = r.bytes;
        EXPECT_GT(nurlRunCallback(nurlEndpointByIndex(t), cb, whole.data(), int32_t(whole.size())), 0) << r.y;
        EXPECT_EQ(client.calls, std::vector<std::string>{r.call}) << r.y;
        for (size_t n = 1; n < r.bytes.size(); ++n) {
            client.calls.clear();
            std::vector<uint8_t> cut(r.bytes.begin(), r.bytes.begin() + long(n));
            cut.shrink_to_fit();
            EXPECT_LT(nurlRunCallback(nurlEndpointByIndex(t), cb, cut.data(), int32_t(n)), 0) << r.y << " cut " << n;
            EXPECT_TRUE(client.calls.empty()) << r.y << " cut " << n;
        }
    }
    // Without a client the element and object notices are read and dropped.
    nurlSetEndpointOwner(t, nullptr);
    for (const Row& r : rows) {
        client.calls.clear();
        std::vector<uint8_t> whole = r.bytes;
        EXPECT_EQ(nurlRunCallback(nurlEndpointByIndex(t), nurlFindCallback(208, uint8_t(r.y)), whole.data(),
                                  int32_t(whole.size())),
                  r.y == 15 ? 96 : r.y == 18 ? 24 : 152)
            << r.y;
        EXPECT_TRUE(client.calls.empty()) << r.y;
    }
    // A unit list cut inside its first unit registers nothing.
    hcunitClear();
    std::vector<uint8_t> list = {0xc1, 0x00, 0x64, 0x00};
    EXPECT_LT(nurlRunCallback(nurlEndpointByIndex(t), nurlFindCallback(208, 0), list.data(), int32_t(list.size())), 0);
    EXPECT_EQ(hcunitCount(), 0);
    // A host table whose value runs past the payload leaves the table as it was.
    hostInfoClear();
    std::vector<uint8_t> table = {0x01, 0x40, 0x1b, 0x43}; // one pair whose 8-byte key runs past the end
    EXPECT_LT(nurlRunCallback(nurlEndpointByIndex(t), nurlFindCallback(208, 9), table.data(), int32_t(table.size())), 0);
    EXPECT_TRUE(hostSettings.empty());
    nurlSetEndpointOwner(t, nullptr);
    nurlCloseByIndex(t);
}

} // namespace
