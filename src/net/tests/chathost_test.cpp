// The chat host's traffic against the independent game host peer: what the client sends is
// decoded by the peer, what the peer builds from the layouts reaches the client operations,
// and their effects on the neighbours come out in the journal in order.
#include "app/rnmain.h"
#include "core/pname.h"
#include "core/pref.h"
#include "gamehost_fixture.h"
#include "net/chat.h"
#include "net/dispatch.h"
#include "script/scenario.h"
#include "trel/listview.h"
#include "ui/chat_local.h"
#include "ui/chat_session.h"
#include "ui/uiloc.h"
#include "ui/ui.h"
#include "app/gmlp.h"
#include "input/dimain.h"
#include "ui/hcunit.h"
#include "ui/rank.h"
#include "core/fs.h"

#include <filesystem>
#include <fstream>
#include "veh/vehspot.h"

#include <gtest/gtest.h>

using nettest::GameHost;
using nettest::pollUntil;

namespace {

constexpr uint32_t kLocal = 0x7F000001;

// Lines of the journal from `from` on that contain `text`.
bool journalHasFrom(size_t from, const std::string& text)
{
    const auto& lines = netJournalLines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return true;
    return false;
}

class ChatHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(clientNetworkStart());
        ASSERT_NE(host.map, 0);
        ASSERT_GE(vy7::Client::Login(kLocal, 4242, 31415926, 0x01260402, host.map), 0);
        client = GameClient::instance();
        t = clientChatConnection(client);
        ASSERT_GE(t, 0);
        ASSERT_TRUE(host.waitFor("OPEN chat"));
        netJournalClear();
        uiLocClearStandIns();
        rnmainOnline = 1;
    }
    void TearDown() override
    {
        rnmainOnline = 0;
        prefAppSquadinvites = 1;
        ScenarioManager::GetInstance()->SetActive(false);
        chatSetViewStandIn("hud", false);
        vehSpotClear();
        hcunitClear();
        rankClearForTest();
    }
    // Sends a chat builder command and waits until its last journal effect shows.
    void push(const std::string& command, const std::string& until)
    {
        const size_t from = netJournalLines().size();
        host.command(command);
        EXPECT_TRUE(pollUntil([&] { return journalHasFrom(from, until); }, 10000)) << command << " => " << until;
    }
    // Sends a command whose effect is state only, then a marker line behind it (one connection
    // keeps the order), and waits for the marker.
    void pushQuiet(const std::string& command)
    {
        host.command(command);
        const std::string marker = "sync" + std::to_string(++syncs);
        push("cline chat kind=2 text=" + marker, "chatFormatPrivate 2  " + marker);
    }
    // Checks that the expected lines appear in this order among the journal's lines.
    void expectInOrder(const std::vector<std::string>& expected)
    {
        const auto& lines = netJournalLines();
        size_t at = 0;
        for (const std::string& e : expected) {
            bool seen = false;
            for (; at < lines.size() && !seen; ++at)
                seen = lines[at] == e;
            EXPECT_TRUE(seen) << "missing in order: " << e;
        }
    }

    GameHost host;
    GameClient* client = nullptr;
    int t = -1;
    int syncs = 0;
};

TEST_F(ChatHost, JournalOfTheChatTraffic)
{
    std::string line;
    // The one-value requests carry their value at its width, as the host decodes them.
    ASSERT_GT(chatRequestMotd(t, 201), 0);
    ASSERT_TRUE(host.waitFor("MOTDREQ", &line));
    EXPECT_EQ(line, "MOTDREQ 201");
    ASSERT_GT(chatRequestRecruiters(t, 7), 0);
    ASSERT_TRUE(host.waitFor("RECRUITERREQ", &line));
    EXPECT_EQ(line, "RECRUITERREQ 7");
    ASSERT_GT(chatSendPlayerFlags(t, 0x80000005u), 0);
    ASSERT_TRUE(host.waitFor("FLAGS", &line));
    EXPECT_EQ(line, "FLAGS 2147483653");
    ASSERT_TRUE(chatSendJoin(pnameEncode("bob"), t));
    ASSERT_TRUE(host.waitFor("JOIN", &line));
    EXPECT_EQ(line, "JOIN bob");

    // A chat line with the map link, cut at 599.
    chatSetMapLink(uint64_t(0x0123) | uint64_t(0x0456) << 16 | uint64_t(77) << 32);
    ASSERT_GT(chatSendMessage(t, 3, std::string(700, 'x').c_str()), 0);
    ASSERT_TRUE(host.waitFor("CHATMSG", &line));
    EXPECT_NE(line.find("channel=3 length=599 link=77,291,1110 ping=0 text=" + std::string(599, 'x')),
              std::string::npos)
        << line;
    chatSetMapLink(0);
    // A character across the cut is left out whole.
    ASSERT_GT(chatSendMessage(t, 3, (std::string(598, 'x') + "\xC3\xA9yyy").c_str()), 0);
    ASSERT_TRUE(host.waitFor("CHATMSG", &line));
    EXPECT_NE(line.find("length=598 link=0,0,0 ping=0 text=" + std::string(598, 'x')), std::string::npos) << line;

    // Tunes to a named and a private channel, each after its tutorial event.
    ASSERT_GT(chatTuneChannel(t, 1, 2), 0);
    ASSERT_TRUE(host.waitFor("TUNE", &line));
    EXPECT_EQ(line, "TUNE slot=1 channel=2 name=0 rx=1 tx=1");
    ASSERT_GT(chatTunePrivate(t, 2, pnameEncode("bob")), 0);
    ASSERT_TRUE(host.waitFor("TUNE", &line));
    EXPECT_EQ(line, "TUNE slot=2 channel=7 name=bob rx=1 tx=1");

    // Slots tuned by the host, then 0 to 5 cleared and 6 ignored.
    for (int slot = 0; slot < 6; ++slot)
        push("ctune chat slot=" + std::to_string(slot) + " channel=" + std::to_string(slot + 1) + " rx=1 tx=1",
             "chatApplyChannelTune " + std::to_string(slot));
    for (int slot = 0; slot <= 6; ++slot)
        host.command("cclear chat slot=" + std::to_string(slot));
    push("cline chat kind=1 sender=@alice text=after%20clears", "chatFormatPrivate 1 alice after clears");
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(chatRadioSlots()[slot].channel, 0u) << slot;

    // Who lines: the rank line, only "chat.afk" for an away leader, flag A with level 0, and
    // empty lists of key 2 and 5.
    hcunitRegister(new HCUnit(9, 2, 0, 1, 1, 0, 0, 0, "1st Div", "", 0, {}, 0, 0));
    // The grade of level k2 (1) for the country (3) and branch (k1, 2) of the record.
    const std::string ranks = ::testing::TempDir() + "chathost_ranks_" + std::to_string(::getpid());
    std::filesystem::create_directories(ranks);
    std::ofstream(ranks + "/ranklist.xml")
        << "<ranklist><rank level=\"1\"><french><ground>Soldat</ground><air>Aviateur</air></french></rank></ranklist>";
    fsSetMode(0);
    fsSetLooseDataDir(ranks);
    ASSERT_EQ(rankLoadList("ranklist.xml"), 0);
    fsSetLooseDataDir("");
    std::filesystem::remove_all(ranks);
    push("cwho chat 5 name=@alice,A=1,away=1,ml=1,ingame=1,level=3,k1=2,k2=1,unit=9,v1=1,v2=1,tag=0",
         "uiChatPrintLine alice(chat.afk): Aviateur (loc.ui.537 loc.ui.545) 1st Div");
    push("cwho chat 5 name=@carl,A=1,level=0", "chatFormatMessage -1 loc.ui.534");
    push("cwho chat 2", "chatFormatMessage 169 loc.host.256");
    push("cwho chat 5", "chatFormatMessage -1 loc.host.45");

    // Ignores without and with a voice client.
    pushQuiet("cignores chat name=@zed,value=2 name=@amy,value=1");
    EXPECT_EQ(client->_statedata.ignores.entries.size(), 2u);
    EXPECT_EQ(client->_statedata.ignores.entries.begin()->second, "amy");
    client->CreateVoiceClient();
    push("cignores chat name=@zed,value=2", "setLocalMutedUsers 1");
    EXPECT_EQ(client->_statedata.ignores.entries.size(), 1u);

    // Squads of kind 3 and 4 with the presence merge, then kind 0.
    pushQuiet("csquad chat kind=3 squadid=11 callsign=@sq squadname=Wolves");
    ASSERT_EQ(client->_statedata.squad.SquadId(), 11u);
    pushQuiet("cwho chat 0 name=@dan,B=1,v=1,age=0");
    EXPECT_EQ(client->_statedata.squad.members.size(), 1u);
    pushQuiet("csquad chat kind=4 squadid=11 callsign=@sq squadname=Wolves2");
    EXPECT_EQ(client->_statedata.squad.squad.name, "Wolves2");
    EXPECT_EQ(client->_statedata.squad.members.size(), 1u) << "presence merged into the new squad";
    pushQuiet("csquad chat kind=0");
    EXPECT_EQ(client->_statedata.squad.SquadId(), 0u);

    // Squad replies; the localised texts are never printf formats.
    uiLocSetStandIn("squad.control.created", "Squad %s made at 100%d");
    uiLocSetStandIn("squad.control.newaccept", "%ls joined");
    push("creply chat result=1 type=1 name=@eve", "chatClearSquadThrottle");
    push("creply chat result=2 type=1 name=@eve", "chatClearSquadThrottle");
    push("creply chat result=36 type=1 name=@eve", "chatClearSquadThrottle");
    push("creply chat result=37 type=1 name=@eve", "chatClearSquadThrottle");
    client->_statedata.replystatus[15] = 1;
    push("creply chat result=37 type=13 name=@eve", "chatClearSquadThrottle");
    EXPECT_EQ(client->_statedata.replystatus[15], 0);
    push("creply chat result=200 type=2 name=@eve", "chatWPrintf squad.control.invalid");

    // An invitation declined at once while invitations are off.
    prefAppSquadinvites = 0;
    host.command("csquad chat kind=1 inviter=@fay rank=4");
    ASSERT_TRUE(host.waitFor("SQUADREQ", &line));
    EXPECT_EQ(line, "SQUADREQ type=5 bits=8");
    EXPECT_EQ(client->_statedata.squadinvite.inviter, 0u);

    // Chat events: code A 253 with B 20, 316, 602 and 622; 715; a kill line.
    chatSetViewStandIn("hud", true);
    ScenarioManager::GetInstance()->SetActive(true);
    uiLocSetStandIn("mission.orders.objectdestroyed", "%s destroyed %d");
    push("cevent chat a=253 b=20 t0=Take%20the%20bridge", "uiRunScript hud game.onorders()");
    push("cevent chat a=253 b=316 t0=gil", "uiRunScript hud game.onorders()");
    EXPECT_EQ(client->_classdata.selectedmission.summary.poster, pnameEncode("gil"));
    push("cevent chat a=253 b=602 t0=Depot", "uiRunScript hud game.onorders()");
    push("cevent chat a=253 b=622 t0=Base", "uiRunScript hud game.onorders()");
    push("cevent chat a=715 b=12", "uiShowMessageBox messagebox.msg.12");
    push("cevent chat a=2 b=20 t0=Kill%3A%20hal%20shot%20o'Br%22ien%5C.", "chatFormatMessage 2 loc.host.20");

    // Connection errors with each flag.
    vy7::HostState* chat = client->GetHostState(vy7::HOST_CHAT);
    chat->error = 10054;
    client->OnConnectionError(chat, 0x1);
    client->OnConnectionError(chat, 0x2);
    EXPECT_EQ(chat->quitting, 0);
    client->OnConnectionError(chat, 0x4);
    EXPECT_EQ(chat->quitting, 1);
    client->OnConnectionError(chat, 0x20); // quitting: nothing more
    vy7::HostState* cell = client->GetHostState(vy7::HOST_CELL);
    client->OnConnectionError(cell, 0x20);

    expectInOrder({
        "TutorialManager::PostEvent 0x800000 1 2",
        "TutorialManager::PostEvent 0x800000 2 7",
        "chatClearRadioSlot 0", "chatClearRadioSlot 1", "chatClearRadioSlot 2", "chatClearRadioSlot 3",
        "chatClearRadioSlot 4", "chatClearRadioSlot 5",
        "chatFormatPrivate 1 alice after clears",
        "uiChatPrintLine alice(chat.afk): Aviateur (loc.ui.537 loc.ui.545) 1st Div",
        "chatFormatMessage -1 loc.ui.534",
        "chatFormatMessage 169 loc.host.256",
        "chatFormatMessage -1 loc.host.45",
        "setLocalMutedUsers 1",
        "chatWPrintf squad.control.done",
        "chatClearSquadThrottle",
        "chatWPrintf Squad eve made at 100%d",
        "uiCallScriptFunction onsquadcreate(Squad %s made at 100%d)",
        "chatWPrintf eve joined",
        "uiCallScriptFunction onsquadaccept(eve, true)",
        "chatWPrintf squad.control.declined",
        "uiCallScriptFunction onsquadaccept(eve, false)",
        "chatWPrintf squad.control.declined",
        "chatClearSquadThrottle",
        "chatWPrintf squad.control.invalid",
        "SetCurrentOrders Take the bridge",
        "chatFormatMessage 253 loc.host.20",
        "uiRunScript hud game.onorders()",
        "ppoCancel 1",
        "jsClient UpdateMissionLeader gil",
        "SetCurrentOrders Depot destroyed %d",
        "SetCurrentOrders mission.orders.basecaptured",
        "jsClient onbasecaptured()",
        "uiShowMessageBox messagebox.msg.12",
        "uiRunScript hud OnKill(\"hal shot o\\'Br\\\"ien\\\\.\", 0)",
        "chatFormatMessage 2 loc.host.20",
        "clientPrintf connect.host.chat connection error (#" + std::to_string(chat->index) + "): 10054 - " +
            chat->ErrorKey(10054),
        "chatWPrintfColored 0xff00ffff connect.host.chat (10054): " + chat->ErrorKey(10054),
        "ivc shutdown",
        "uiRunScript game.neterror(\"connect.host.chat\", \"" + chat->ErrorKey(10054) + "\", 10054, \"\")",
        "uiRunScript game.neterror(\"connect.host.cell\", \"" + cell->ErrorKey(cell->error) + "\", " +
            std::to_string(cell->error) + ", \"despawn\")",
    });
    // No line for the quitting chat host's second error, none for slot 6, no squad decline text.
    EXPECT_EQ(netJournalCount("uiRunScript game.neterror(\"connect.host.chat\""), 1);
    EXPECT_EQ(netJournalCount("chatClearRadioSlot 6"), 0);
    EXPECT_EQ(netJournalCount("uiCallScriptFunction onsquadaccept"), 2);
}

// The error and lost-connection lines name the host by its localised text; the script still
// gets the key.
TEST_F(ChatHost, ConnectionLinesNameTheHostInThePlayersLanguage)
{
    uiLocSetStandIn("connect.host.chat", "Chat service");
    vy7::HostState* chat = client->GetHostState(vy7::HOST_CHAT);
    chat->error = 10054;
    EXPECT_EQ(chat->ConnectText(), "Chat service");
    netJournalClear();
    client->OnConnectionError(chat, 0x1 | 0x2);
    client->ReportConnectionLost(chat, false);
    expectInOrder({
        "clientPrintf Chat service connection error (#" + std::to_string(chat->index) + "): 10054 - " +
            chat->ErrorKey(10054),
        "chatWPrintfColored 0xff00ffff Chat service (10054): " + chat->ErrorKey(10054),
        "clientPrintf Chat service connection lost (#" + std::to_string(chat->index) + "): 10054 - " +
            chat->ErrorKey(10054),
        "chatWPrintfColored 0xff00ffff Chat service (10054): " + chat->ErrorKey(10054),
        "uiRunScript game.neterror(\"connect.host.chat\", \"" + chat->ErrorKey(10054) + "\", 10054, \"\")",
    });
}

// The chat's own lines: a typed line goes out on the transmitting slots with the say flag, a
// problem report with its tag, and the host's player line and capture notice become rows.
TEST_F(ChatHost, ChatLinesBothWays)
{
    Trel::ListView list;
    list.SetFrameDirect(0, 0, 400, 300);
    chatSetHistoryView(&list);
    uiLocSetForTest("loc.ui.129", u"{1} taken");
    std::string line;
    pushQuiet("ctune chat slot=0 channel=2 rx=1 tx=1");
    pushQuiet("ctune chat slot=2 channel=3 rx=1 tx=1");
    pushQuiet("ctune chat slot=1 channel=1 rx=1 tx=0");
    EXPECT_EQ(chatChannelMask(), 0x05u);
    client->SetChatFlagMode(true);
    chatSendLine(u"hello there");
    ASSERT_TRUE(host.waitFor("CHATMSG", &line));
    EXPECT_NE(line.find("channel=69 length=11 link=0,0,0 ping=0 text=hello%20there"), std::string::npos) << line;

    const uint16_t builds[4] = {1, 2, 3, 4};
    chatSetBuildNumbers(builds);
    chatRegisterCommands();
    chatSendLine(u"/bug sinks");
    ASSERT_TRUE(host.waitFor("CHATMSG", &line));
    EXPECT_NE(line.find("text=%01AzAwMDEwMDAyMDAwMzAwMDQBJgQC%01.bug%20sinks"), std::string::npos) << line;
    client->SetChatFlagMode(false);

    push("cline chat kind=2 r0=0 r1=3 r2=5 sender=@alice text=hi%25n", "chatFormatPrivate 2 alice hi%n");
    ASSERT_FALSE(chatHistory().empty());
    EXPECT_EQ(chatNarrow(chatHistory().back().text), "alice: hi%n");
    EXPECT_EQ(chatHistory().back().icons.icon[0], 2);
    EXPECT_EQ(chatHistory().back().icons.icon[1], 4);
    EXPECT_EQ(chatHistory().back().icons.icon[2], 1);
    push("cgci chat type=5 ox=16 oy=32 oid=9 place=Antwerp", "chatFormatCapture 5 0");
    EXPECT_EQ(chatNarrow(chatHistory().back().text), "Antwerp taken");
    EXPECT_EQ(list.CountRows(), int(chatHistory().size()));

    chatSetHistoryView(nullptr);
    chatResetChannelsForTest();
    chatResetCommandsForTest();
    uiLocClearForTest();
}

} // namespace

// The interface's input step keeps the away bit: five idle minutes set it, the next key clears
// it, and the host hears each change once.
TEST_F(ChatHost, TheAwayBitFollowsThePlayersInput)
{
    const uint32_t clock = gmlpFrameTime;
    chatClearPlayerFlags(0x1);
    WindowKeyEvent key{};
    key.iac = 0x41;
    key.down = 1;
    gmlpFrameTime = 1000;
    uiProcessInput(nullptr, 0, &key, 1);
    struct Step {
        uint32_t at;
        bool input;
        uint32_t flags;
    };
    const Step steps[] = {
        {1000 + 299999, false, 0}, {1000 + 300000, false, 1}, {1000 + 400000, false, 1},
        {1000 + 400001, true, 0},  {1000 + 400002, false, 0},
    };
    for (const Step& s : steps) {
        gmlpFrameTime = s.at;
        uiProcessInput(nullptr, 0, s.input ? &key : nullptr, s.input ? 1 : 0);
        EXPECT_EQ(chatGetPlayerFlags() & 0x1, s.flags) << s.at;
    }
    std::string line;
    ASSERT_TRUE(host.waitFor("FLAGS", &line));
    EXPECT_EQ(line, "FLAGS 1");
    ASSERT_TRUE(host.waitFor("FLAGS", &line));
    EXPECT_EQ(line, "FLAGS 0") << "one message a change";
    gmlpFrameTime = clock;
}
