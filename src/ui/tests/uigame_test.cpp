// Game events reaching the interface script, the game's dialogs and the spawn cycle from the
// lobby page through the spawn screen into the world and back.
#include "ui/uigame.h"
#include "ui/uistratname.h"
#include "../../../tests/fakes/player_vehicle.h"
#include "../../../tests/fakes/tutorial_probe.h"

#include "ui/chat.h"
#include "ui/chat_session.h"
#include "ui/jsclient.h"
#include "ui/jsgame.h"
#include "ui/uidespawn.h"
#include "ui/ui_local.h"

#include "app/rnmain.h"
#include "core/fs.h"
#include "map/map.h"
#include "net/netjournal.h"
#include "net/spawn.h"
#include "nurl/nurl_callback.h"
#include "nurl/nurl_pack.h"
#include "script/scenario.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/message.h"
#include "trel/viewport.h"
#include "vegetation/clutter.h"
#include "world/ppo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The test's "game.js": every event's arguments, with their script types, one line each.
const char* kGameJs = R"(
var events = [];
function ongameevent() {
  var parts = [];
  for (var i = 0; i < arguments.length; i++)
    parts.push(typeof arguments[i] + ":" + arguments[i]);
  events.push(parts.join(","));
}
)";

std::string evalText(const char* script)
{
    Trel::js::Object* game = uiState().game;
    JS::RootedValue v(game->Context());
    if (!game->Evaluate(script, nullptr, &v))
        return "<error>";
    return Trel::ToUtf8(Trel::js::ToWideString(v));
}

std::string events() { return evalText("events.join(' | ')"); }

const char* page(const char* id, const char* colour)
{
    static std::string text;
    text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<view id=\"") + id +
           "\" x=\"0\" y=\"0\" width=\"1024\" height=\"768\" style=\"background-color: " + colour +
           "\">\n  <script>game.consoleprint('page " + id + "'); var msg = ''; "
           "function UpdateMessage(m) { msg = m; ongameevent(900, m); } "
           "function UpdateQueuePosition(a, b) { ongameevent(901, a, b); } "
           "function DisplayCaption(c) { ongameevent(902, c); return 1; } "
           "function onspawnfailed(k) { ongameevent(903, k); }</script>\n"
           "  <view id=\"body\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>\n</view>\n";
    return text.c_str();
}

int g_presents = 0;
void countPresent() { ++g_presents; }
bool g_restoreOk = true;
bool restore() { return g_restoreOk; }

class GameEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("uigame_" + std::to_string(::getpid()));
        fs::create_directories(dir / "ui/xml");
        for (const char* name : {"spawn", "offline", "mission", "zoduve", "messagebox", "spawnqueue", "sideinbalance"})
            std::ofstream(dir / "ui/xml" / (std::string(name) + ".uixml")) << page(name, "#203040");
        fsSetMode(0);
        fsSetLooseDataDir(dir.string());
        Trel::SetFileCallbacks(uiHostFiles());
        Trel::DOM::InstallViewScriptLoader();
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        ASSERT_TRUE(game->Evaluate(kGameJs, "ui/game.js"));
        vp = std::make_unique<Trel::Viewport>(nullptr, 0, 0, 1024, 768);
        uiSetViewportForTest(vp.get());
        uiSetSpawnPresentForTest(countPresent);
        uiSetRestoreChoicesForTest(restore);
        g_presents = 0;
        g_restoreOk = true;
        rnmainOnline = 0;
        uiSetDespawnInfo("offline", 0, 1);
        netJournalClear();
    }
    void TearDown() override
    {
        // Leave no spawn view behind for the next test.
        while (uiSpawnViewForTest())
            uiSpawnSwitch();
        uiSetInGameStandIn(false);
        uiSetViewportForTest(nullptr);
        vp.reset();
        uiSetSpawnPresentForTest(nullptr);
        uiSetRestoreChoicesForTest(nullptr);
        uiState().game = nullptr;
        rnmainOnline = 0;
        Trel::SetViewScriptLoader(nullptr); // later tests load their pages without it
        fsSetLooseDataDir("");
        fs::remove_all(dir);
    }
    std::string rootNames()
    {
        std::string names;
        for (int i = 0; i < vp->CountChildren(); ++i)
            names += std::string(names.empty() ? "" : " ") + vp->ChildAt(i)->Name();
        return names;
    }
    fs::path dir;
    Trel::js::Object* game = nullptr;
    std::unique_ptr<Trel::Viewport> vp;
};

TEST_F(GameEvents, ArgumentsArriveAsValuesNeverAsScript)
{
    struct Case {
        int code;
        const char* format;
        const char* argument;
        const char* seen;
    } cases[] = {
        {27, "%d", nullptr, "number:27,number:15"},
        {10, nullptr, nullptr, "number:10"},
        {3, "%s", "'depot'", "number:3,string:depot"},
        {3, "%s", "\"it\\'s\"", "number:3,string:it's"},
        // A text that would close the call's quotes is one quoted literal: its inside arrives.
        {31, "%s", "'); injected = 1; ('", "number:31,string:); injected = 1; ("},
        {31, "%s", "x'); injected = 1; ('", "number:31,string:x'); injected = 1; ('"},
        {32, "%s", "1+1", "number:32,string:1+1"},
        {33, "%s", "2.5", "number:33,number:2.5"},
        {34, "%s", "'a' + 'b'", "number:34,string:'a' + 'b'"},
    };
    for (const Case& c : cases) {
        evalText("events = []");
        int got = 0;
        if (!c.format)
            got = uiGameEvent(c.code, nullptr);
        else if (c.argument)
            got = uiGameEvent(c.code, c.format, c.argument);
        else
            got = uiGameEvent(c.code, c.format, 15);
        EXPECT_EQ(got, c.code);
        EXPECT_EQ(events(), c.seen) << c.code;
    }
    EXPECT_EQ(evalText("typeof injected"), "undefined");
    // The argument is cut at 99 characters.
    evalText("events = []");
    uiGameEvent(11, "%s", std::string(150, 'a').c_str());
    EXPECT_EQ(events(), "number:11,string:" + std::string(99, 'a'));
}

TEST_F(GameEvents, TextsPassAtMostNineAndNullIsEmpty)
{
    const char16_t* t[12] = {u"a", u"b", nullptr, u"d", u"e", u"f", u"g", u"h", u"i", u"j", u"k", u"l"};
    EXPECT_EQ(uiGameEventCall(12, 12, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11]), 12);
    EXPECT_EQ(events(), "number:12,string:a,string:b,string:,string:d,string:e,string:f,string:g,string:h,string:i");
    evalText("events = []");
    JS::RootedValueArray<2> args(game->Context());
    args[0].setInt32(41);
    args[1].set(Trel::js::ToJSString(u"x"));
    EXPECT_EQ(uiGameEventArgs(args.begin(), 2), 41);
    EXPECT_EQ(uiGameEventArgs(nullptr, 2), 0);
    EXPECT_EQ(uiGameEventArgs(args.begin(), 0), 0);
    EXPECT_EQ(events(), "number:41,string:x");
}

TEST_F(GameEvents, TheRaisersOfTodayReachTheScript)
{
    uiGameEventCall(11, std::string("Enemy armour near the bridge"));  // game-server client alerts
    uiGameEventCall(25, std::string("spy"));                           // waypoint in range
    ppoNotify("Placement blocked");                                    // player-placed object
    uiGameEventValues(18, {u"captured", u"Antwerp"});                  // capture report
    EXPECT_EQ(events(), "number:11,string:Enemy armour near the bridge | number:25,string:spy | "
                        "number:29,string:Placement blocked | number:18,string:captured,string:Antwerp");
    EXPECT_EQ(netJournalCount("uiGameEventCall 25 spy"), 1);
}

TEST_F(GameEvents, BeforeTheGameObjectEventsAreDroppedAndTheCodeReturned)
{
    uiState().game = nullptr;
    EXPECT_EQ(uiGameEvent(27, "%d", 15), 27);
    EXPECT_EQ(uiGameEventCall(11, 1, u"x"), 11);
    JS::RootedValueArray<1> args(game->Context());
    args[0].setInt32(41);
    EXPECT_EQ(uiGameEventArgs(args.begin(), 1), 0);
    uiState().game = game;
    EXPECT_EQ(events(), "");
}

TEST_F(GameEvents, TheInteractionPromptRaisesEventTwo)
{
    EXPECT_FALSE(uiSetObjectInteraction(nullptr, true));
    EXPECT_TRUE(uiSetObjectInteraction(u"Depot 12", true));
    EXPECT_TRUE(uiSetObjectInteraction(u"Depot 12", true));  // still showing: no second event
    EXPECT_TRUE(uiSetObjectInteraction(nullptr, false));
    EXPECT_TRUE(uiSetObjectInteraction(nullptr, false));
    EXPECT_EQ(events(), "number:2,string:Depot 12 | number:2");
}

TEST_F(GameEvents, TheStrategicNameIsTheInteractionPrompt)
{
    uiShowStratName(u"Tunis", true);
    uiShowStratName(u"Tunis", true);
    uiShowStratName(u"Tunis", false);
    uiShowStratName(nullptr, true);
    EXPECT_EQ(events(), "number:2,string:Tunis | number:2");
}

TEST_F(GameEvents, DialogsRunTheirScriptsOrReportTheMissingView)
{
    EXPECT_TRUE(uiShowMessageBox(12));
    uiShowSpawnQueue(0, 0);   // nothing open: nothing happens
    uiShowSpawnQueue(3, 7);
    uiShowSpawnQueue(4, 7);   // the open queue view is used again
    EXPECT_EQ(uiShowSideBalance(9), 1);
    EXPECT_EQ(events(), "number:900,string:messagebox.msg.12 | number:901,number:3,number:7 | "
                        "number:901,number:4,number:7 | number:902,string:common.countries.un.side");
    EXPECT_EQ(rootNames(), "messagebox spawnqueue sideinbalance");
    uiShowSpawnQueue(0, 0);
    fs::remove(dir / "ui/xml/messagebox.uixml");
    fs::remove(dir / "ui/xml/sideinbalance.uixml");
    EXPECT_FALSE(uiShowMessageBox(3));
    EXPECT_EQ(uiShowSideBalance(4), 0);
}

TEST_F(GameEvents, TheHostsQueuePlaceReachesTheQueueView)
{
    // FE_SPAWN_QUEUED: position and total at full width, as the host sends them.
    struct Row {
        uint32_t position, total;
        const char* events;
        const char* views;
    } rows[] = {
        {3, 9, "number:901,number:3,number:9", "spawnqueue"},
        {1, 9, "number:901,number:3,number:9 | number:901,number:1,number:9", "spawnqueue"},
        {0, 0, "number:901,number:3,number:9 | number:901,number:1,number:9", nullptr}, // out: closed, no script
    };
    for (const Row& row : rows) {
        uint8_t bytes[8] = {};
        uint32_t values[2] = {row.position, row.total};
        int32_t at = nurlPackUInt32(1, bytes, 0, &values[0], 0);
        at = nurlPackUInt32(1, bytes, at, &values[1], 0);
        ACTION_OBJECT a{};
        a.t = -1;
        a.buffer = bytes;
        a.size = int32_t(sizeof bytes);
        EXPECT_EQ(spawnReceiveSpawnQueued(&a), 64) << row.position;
        EXPECT_EQ(events(), row.events) << row.position;
        if (row.views) {
            EXPECT_EQ(rootNames(), row.views) << row.position;
        }
    }
}

TEST_F(GameEvents, DespawnInfoKeepsNoNegativeValue)
{
    EXPECT_EQ(uiSetDespawnInfo("scenarios/scenario", -5, 0), 0);
    EXPECT_EQ(uiDespawnPage(), "scenarios/scenario");
    EXPECT_FALSE(uiDespawnFlag());
    EXPECT_EQ(uiSetDespawnInfo("mission", 7), 7);
    EXPECT_TRUE(uiDespawnFlag());
}

TEST_F(GameEvents, TheSpawnCycleGoesFromTheLobbyIntoTheWorldAndBack)
{
    ASSERT_NE(uiLoadView("offline", true, true), nullptr);
    Trel::View* lobby = vp->ChildAt(0);
    vp->ShowTooltip(lobby, 100, 100);  // a tooltip up at the switch
    uiSetCursor(1);
    uiShowSpawnScreen();
    EXPECT_EQ(uiGetCursor(), 0);  // the pointer goes with the lobby
    EXPECT_EQ(rootNames(), "spawn");
    EXPECT_EQ(g_presents, 1);
    Trel::View* spawn = static_cast<Trel::View*>(uiSpawnViewForTest());
    ASSERT_NE(spawn, nullptr);
    uiShowSpawnScreen();  // a second answer keeps the one spawn view
    EXPECT_EQ(uiSpawnViewForTest(), spawn);
    EXPECT_EQ(rootNames(), "spawn");

    uiSpawnSwitch();  // first frame: still the spawn screen
    EXPECT_FALSE(uiInGame());
    uiSpawnSwitch();  // second frame: in the world
    EXPECT_TRUE(uiInGame());
    EXPECT_EQ(uiSpawnViewForTest(), nullptr);
    EXPECT_EQ(rootNames().find("spawn"), std::string::npos);
    mapUpdateMinimap(77, 4, 0, 5000);  // an icon blinking for an event in the world
    ASSERT_EQ(mapBlinkUntil(77), 5000);

    uiLeaveWorld();
    EXPECT_FALSE(uiInGame());
    EXPECT_EQ(mapBlinkUntil(77), 0) << "the map's blinking icons end with the world";
    EXPECT_EQ(rootNames(), "offline");
    EXPECT_EQ(uiGetCursor(), 1);
    EXPECT_EQ(uiDespawnPage(), "offline");
}

// Without its view file the spawn screen still gives way to the world on its second frame (else
// the player would stand in a world never drawn), and a spawn given up at once still brings the
// page back.
TEST_F(GameEvents, AMissingSpawnScreenStillLeadsIntoTheWorld)
{
    fs::remove(dir / "ui/xml/spawn.uixml");
    ASSERT_NE(uiLoadView("offline", true, true), nullptr);
    uiShowSpawnScreen();
    EXPECT_EQ(uiSpawnViewForTest(), nullptr);
    EXPECT_EQ(rootNames(), "") << "the lobby went all the same";
    uiSpawnSwitch();
    EXPECT_FALSE(uiInGame());
    uiSpawnSwitch();
    EXPECT_TRUE(uiInGame());
    uiSpawnSwitch();
    EXPECT_TRUE(uiInGame());
    uiLeaveWorld();
    EXPECT_FALSE(uiInGame());
    EXPECT_EQ(rootNames(), "offline");
    for (int frame = 0; frame < 3; ++frame)
        uiSpawnSwitch();
    EXPECT_FALSE(uiInGame()) << "no switch once the world was left";

    uiShowSpawnScreen();
    uiSpawnFailed("offline.nospawnpoint", true);
    EXPECT_EQ(rootNames(), "offline");
    EXPECT_EQ(events(), "number:903,string:offline.nospawnpoint");
    for (int frame = 0; frame < 3; ++frame)
        uiSpawnSwitch();
    EXPECT_FALSE(uiInGame()) << "no switch after the refusal";
}

// A refused spawn ends the vehicle some seconds of game time later; a frame as long as that (the
// refused placement loads the terrain twice) brings the lobby back before the spawn screen has
// given way to the world.
TEST_F(GameEvents, AVehicleEndedBeforeTheSwitchLeavesTheLobbyUsable)
{
    ASSERT_NE(uiLoadView("offline", true, true), nullptr);
    uiShowSpawnScreen();
    uiSpawnSwitch();  // the frame of the refusal: still the spawn screen
    uiSpawnFailed("offline.nospawnpoint", false);
    EXPECT_EQ(rootNames(), "spawn") << "the vehicle's end brings the page back, not the refusal";
    uiLeaveWorld();
    EXPECT_EQ(rootNames(), "offline");
    EXPECT_EQ(uiSpawnViewForTest(), nullptr) << "the spawn screen went with the vehicle";
    EXPECT_EQ(events(), "number:903,string:offline.nospawnpoint") << "the page hears why";
    for (int frame = 0; frame < 3; ++frame)
        uiSpawnSwitch();
    EXPECT_FALSE(uiInGame()) << "no switch into the world after the lobby came back";
    EXPECT_EQ(rootNames(), "offline");
    EXPECT_EQ(uiGetCursor(), 1) << "the page keeps the pointer";

    // The next spawn goes through the spawn screen into the world as ever.
    uiShowSpawnScreen();
    EXPECT_EQ(rootNames(), "spawn");
    uiSpawnSwitch();
    EXPECT_FALSE(uiInGame());
    uiSpawnSwitch();
    EXPECT_TRUE(uiInGame());
}

// A spawn given up before its vehicle was made: the spawn screen goes at once, the page the
// player left comes back with the chat, and the page hears why; a reason that is not a plain
// key is told as the general one.
TEST_F(GameEvents, ASpawnGivenUpAtOnceBringsThePageBackWithItsReason)
{
    const std::string longest(63, 'k'), tooLong(64, 'k');
    const struct {
        const char* key;
        std::string told;
    } cases[] = {
        {"offline.noweaponfile", "offline.noweaponfile"},
        {longest.c_str(), longest},
        {tooLong.c_str(), "offline.spawnfailed"},
        {"offline.x'); game.quit('", "offline.spawnfailed"},
        {"", "offline.spawnfailed"},
        {nullptr, "offline.spawnfailed"},
    };
    std::ofstream(dir / "ui/xml/chat.uixml") << page("chat", "#000000");
    chatShow();  // the lobby's chat
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        evalText("events = []");
        uiSetDespawnInfo("spawnqueue", 3, 0);  // the page the player left, not the default
        uiShowSpawnScreen();
        ASSERT_NE(chatGetView(), nullptr);
        EXPECT_FALSE(chatGetView()->IsVisible()) << "the spawn screen hides the chat";
        uiSpawnFailed(c.key, true);
        EXPECT_EQ(uiSpawnViewForTest(), nullptr);
        EXPECT_EQ((" " + rootNames() + " ").find(" spawn "), std::string::npos) << rootNames();
        EXPECT_NE((" " + rootNames() + " ").find(" spawnqueue "), std::string::npos) << rootNames();
        EXPECT_TRUE(chatGetView()->IsVisible());
        EXPECT_EQ(uiGetCursor(), 1);
        EXPECT_EQ(events(), "number:903,string:" + c.told);
    }
    // Without a page to come back to, the default one comes.
    uiSetDespawnInfo("", 0, 0);
    uiShowSpawnScreen();
    uiSpawnFailed("offline.noweaponfile", true);
    EXPECT_NE((" " + rootNames() + " ").find(" offline "), std::string::npos) << rootNames();
    // In the world the vehicle's end brings the page back, not the refusal.
    uiShowSpawnScreen();
    uiSpawnSwitch();
    uiSpawnSwitch();
    ASSERT_TRUE(uiInGame());
    const std::string before = rootNames();
    uiSpawnFailed("offline.noweaponfile", true);
    EXPECT_TRUE(uiInGame());
    EXPECT_EQ(rootNames(), before);
    uiShowSpawnScreen();  // an answer that comes in the world, its screen up
    uiSpawnFailed("offline.noweaponfile", true);
    EXPECT_TRUE(uiInGame());
    EXPECT_NE(uiSpawnViewForTest(), nullptr) << "the screen stays for the vehicle's end";
    EXPECT_EQ((" " + rootNames() + " ").find(" spawnqueue "), std::string::npos) << rootNames();
    // The later tests' pages come without a chat: the screen goes first, whose switch shows it.
    while (uiSpawnViewForTest())
        uiSpawnSwitch();
    chatHide(true);
}

TEST_F(GameEvents, LeavingTheWorldLetsTheClutterRoundThePlayerGo)
{
    auto player = std::make_unique<FakePlayerVehicle>(VEH_TYPE_GROUND);
    player->own()->state.position[0] = 12800 * 2 + 400;
    player->own()->state.position[1] = 12800 * 3 + 400;
    CRadClutter::Init();
    CRadClutter::SetEnabled(true);
    uiShowSpawnScreen();
    uiSpawnSwitch();
    uiSpawnSwitch();
    ASSERT_TRUE(uiInGame());
    CRadClutter::Update();
    ASSERT_GT(CRadClutter::ActiveCount(), 0);
    uiLeaveWorld();
    player.reset(); // the despawn takes the vehicle
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), 0);
    EXPECT_EQ(CRadClutter::FreeCount(), RADCLUTTER_POOL);
    EXPECT_EQ(clutterCachedCellCount(), 0);
    CRadClutter::Kill();
}

// With a scenario, its rules hear the local player spawn on the switch into the world and leave
// when the page comes back.
TEST_F(GameEvents, TheScenarioHearsThePlayerSpawnAndLeave)
{
    TutorialProbe probe({});
    // The probe's folder serves the pages while it runs.
    const fs::path pages = fs::temp_directory_path() / ("vy7_probe_" + std::to_string(::getpid())) / "ui/xml";
    fs::create_directories(pages);
    for (const char* name : {"spawn", "offline"})
        std::ofstream(pages / (std::string(name) + ".uixml")) << page(name, "#203040");
    TutorialManager::GetInstance()->RunCode(
        "scenario = {SetPlayerState = function(k, v) probe[#probe + 1] = k .. '=' .. v end}");
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    scenario->SetActive(true);
    scenario->players[scenario->LocalPlayerId()].id = scenario->LocalPlayerId();
    uiShowSpawnScreen();
    uiSpawnSwitch();
    uiSpawnSwitch();
    ASSERT_TRUE(uiInGame());
    uiLeaveWorld();
    EXPECT_FALSE(uiInGame());
    EXPECT_EQ(rootNames(), "offline");
    EXPECT_EQ(probe.rows(), (std::vector<std::string>{"spawned=true", "spawned=false"}));
    scenario->players.clear();
    scenario->SetActive(false);
}

// A scenario player who died asking to come back at once is spawned again in the vehicle he
// had when the despawn ends; without the ask he stays on the page.
TEST_F(GameEvents, AScenarioPlayerWhoAskedToComeBackIsSpawnedAgainWhenTheDespawnEnds)
{
    VehicleType tank{};
    std::snprintf(tank.Id, sizeof tank.Id, "%s", "Tank");
    tank.WeaponSpec = weapSpecFromValue(0x04050607u);
    tank.Type = 4;
    vehtypeSetTable({tank});
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    scenario->SetActive(true);
    scenario->complete = false; // a scenario under way
    scenario->SetSpawnVehicle(0x04050607u);
    const auto intoTheWorld = [] {
        uiShowSpawnScreen();
        uiSpawnSwitch();
        uiSpawnSwitch();
        ASSERT_TRUE(uiInGame());
    };
    intoTheWorld();
    ASSERT_FALSE(scenario->HasFlag(ScenarioManager::RESPAWN_ME)) << "every spawn clears the ask";
    scenario->SetFlag(ScenarioManager::RESPAWN_ME, true);
    uiLeaveWorld();
    EXPECT_FALSE(uiInGame());
    EXPECT_EQ(netJournalCount("vehcommSendVehicleRequest"), 1) << "asked again for the same vehicle";

    intoTheWorld();
    uiLeaveWorld();
    EXPECT_EQ(netJournalCount("vehcommSendVehicleRequest"), 1) << "no ask, no new request";

    intoTheWorld();
    scenario->SetScenarioComplete();
    scenario->SetFlag(ScenarioManager::RESPAWN_ME, true);
    uiLeaveWorld();
    EXPECT_EQ(netJournalCount("vehcommSendVehicleRequest"), 1) << "a finished scenario sends no one back";

    scenario->SetFlag(ScenarioManager::RESPAWN_ME, false);
    scenario->SetSpawnVehicle(0);
    scenario->SetActive(false);
    vehtypeSetTable({});
}

TEST_F(GameEvents, OnlineTheRightPageComesBack)
{
    rnmainOnline = 1;
    for (bool restored : {true, false}) {
        g_restoreOk = restored;
        uiSetDespawnInfo("mission", 4, 1);
        uiShowSpawnScreen();
        uiSpawnSwitch();
        uiSpawnSwitch();
        ASSERT_TRUE(uiInGame());
        GameClient::instance()->spawnstate = 3;
        uiLeaveWorld();
        EXPECT_EQ(GameClient::instance()->spawnstate, 0) << "the game client was told";
        EXPECT_EQ(rootNames(), restored ? "mission" : "zoduve");
        EXPECT_EQ(uiDespawnPage(), "mission");  // the pending page gave way to the default
        EXPECT_EQ(uiDespawnDelay(), 0) << "and its value with it";
    }
    // A page that is not pending stays for the next time.
    uiSetDespawnInfo("spawnqueue", 3, 0);
    uiShowSpawnScreen();
    uiSpawnSwitch();
    uiSpawnSwitch();
    uiLeaveWorld();
    EXPECT_EQ(rootNames(), "spawnqueue");
    EXPECT_EQ(uiDespawnPage(), "spawnqueue");
    Trel::View* body = vp->FindView("body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetValue().AsLong(), 3);  // the page's body gets the page value
}

} // namespace
