// The game information and voice panels over a recording context, a test clock and a recording
// voice client.
#include "../../../tests/fakes/player_vehicle.h"

#include "hud/gameinfo.h"
#include "hud/hudvoice.h"
#include "hud/voicecomms.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "hud/persview.h"
#include "hud/reticle.h"
#include "hudpanel_fixture.h"
#include "net/vy7client.h"
#include "recording_voice.h"
#include "render/wm.h"
#include "sn/ivcSupport.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "world/tod.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

namespace {

using hud_test::PanelScreen;
using Lines = std::vector<std::string>;

// Notices the panels post, one string each, in the form "d/k/n [text] [text]". The post hook
// appends here and SetUp empties it.
std::vector<std::string> g_posted;
// What the clock hook returns. It moves only when a test moves it, and separately from
// gmlpFrameTime, which times the ping, talker and ban refreshes.
uint64_t g_clock = 100000;

// Turns anything outside ASCII into '#', so expected strings stay plain. Null gives an empty
// string.
std::string narrow(const char16_t* t)
{
    std::string s;
    for (; t && *t; ++t)
        s += *t < 128 ? char(*t) : '#';
    return s;
}

// Puts the panels' global state (hooks, voice state, ping source, rank icons, channel type) into a
// known condition before each test and takes it back afterwards. A new global that a panel reads
// must be reset here too, or tests start to depend on their order.
class Panels : public ::testing::Test {
protected:
    void SetUp() override
    {
        uiLocClearForTest();
        rnmainOnline = 0;
        gmlpFrameTime = 5000;
        g_clock = 100000;
        g_posted.clear();
        gameInfoResetPing();
        // The source reads the static ping, so a test only assigns ping and the next measurement
        // sees it.
        gameInfoSetPingSource([] { return ping; });
        persHUDResetUpdateIntervals();
        HudVoiceHooks& h = hudVoiceHooks();
        h.post = [](int d, int k, int n, const char16_t* const t[6]) {
            std::string line = std::to_string(d) + "/" + std::to_string(k) + "/" + std::to_string(n);
            // Stops at the first null text, so a notice without texts ends after its numbers, as
            // in "3/1/696".
            for (int i = 0; i < 6 && t && t[i]; ++i)
                line += " [" + narrow(t[i]) + "]";
            g_posted.push_back(line);
        };
        // Builds a recognisable text from the numbers and the first argument only: 3 and 699 with
        // "?loc.ui.801?" give "msg3.699(?loc.ui.801?)". The returned pointer is into a static
        // string and holds only until the next call.
        h.messageText = [](int d, int n, const char16_t* const t[6]) -> const char16_t* {
            static std::u16string text;
            const std::string s = "msg" + std::to_string(d) + "." + std::to_string(n) +
                                  (t && t[0] ? "(" + narrow(t[0]) + ")" : std::string());
            text.assign(s.begin(), s.end());
            return text.c_str();
        };
        // Only the squad icon exists, as texture 77 of 32 x 16, which is drawn as the mark
        // "image77". Other names fail and leave the outputs untouched.
        h.texture = [](const char* name, int* index, float* w, float* hgt) {
            if (std::string(name) != "ui/textures/hud/ct_squad")
                return false;
            *index = 77, *w = 32, *hgt = 16;
            return true;
        };
        h.clock = [] { return g_clock; };
        game = GameClient::instance();
        game->_classdata.voiceclient = voice;
        hudVoiceState() = HudVoiceState{};
        currentChannelType.clear();
        // Texture 5 is what the tests look for as "bind5" and "image5". Fifty rectangles cover the
        // icon indexes 44 and 45 that talkers get.
        icons.texture = 5;
        for (int i = 0; i < 50; ++i)
            icons.rectangles.push_back({0, 0, 1, 1});
        hudSetRankIconsForTest(&icons);
        uiSetInGameStandIn(false);
        ping = 0;
    }
    void TearDown() override
    {
        // The icon set is a member of this fixture, so the pointer has to be withdrawn before the
        // fixture is destroyed.
        hudSetRankIconsForTest(nullptr);
        hudVoiceHooks() = HudVoiceHooks{};
        hudVoiceState() = HudVoiceState{};
        gameInfoSetPingSource(nullptr);
        // The game client is a shared instance that outlives the test, so it must let go of this
        // test's voice client.
        game->_classdata.voiceclient.reset();
        currentChannelType.clear();
        rnmainOnline = 0;
        uiLocClearForTest();
    }
    template <class P>
    P* panel()
    {
        auto* p = new P;
        screen.root->AddChild(p);
        // The 200 x 100 size enters the expected position of the centred channel icon.
        p->SetFrameDirect(10, 10, 200, 100);
        p->Show();
        return p;
    }
    // Clears the recording first, so texts and marks hold this one draw only. The panel is drawn
    // directly and not through the root, so recorded positions are relative to the panel, without
    // its offset of 10.
    Lines draw(Trel::View* p)
    {
        screen.gc.clear();
        p->Draw();
        return screen.gc.lines();
    }
    // Colour of the first text that contains the part, or null when there is none. The pointer is
    // into the recorded texts, so it must not be used after the next draw.
    const float* colourOf(const char* part)
    {
        for (const auto& t : screen.gc.texts)
            if (narrow(t.text.c_str()).find(part) != std::string::npos)
                return t.colour;
        return nullptr;
    }
    int marks(const std::string& op)
    {
        int n = 0;
        for (const auto& m : screen.gc.marks)
            n += m.op == op;
        return n;
    }

    // Static so that the captureless ping source can read it. It therefore survives from test to
    // test, and SetUp zeroes it.
    static inline int32_t ping = 0;
    // Declared before the other members, so the temporary preference folder exists before they are
    // built and goes after them.
    hud_test::PrefSandbox prefs;
    PanelScreen screen;
    std::shared_ptr<hud_test::RecordingVoice> voice = std::make_shared<hud_test::RecordingVoice>();
    GameClient* game = nullptr;
    PersIconSet icons;
};

TEST_F(Panels, ThePingIsShownDoubledAndColouredByItsSize)
{
    // Both sides of each limit, in measured values: up to 75 green, 76 to 125 orange, 126 to 175
    // red. Zero and 176 upwards read N/A.
    struct Case {
        int32_t measured;
        const char* text;
        float r, g, b;
    } cases[] = {
        {0, "Ping: N/A", 0.85f, 0.77f, 0}, {176, "Ping: N/A", 0.85f, 0.77f, 0}, {175, "Ping: 350ms", 1, 0, 0},
        {75, "Ping: 150ms", 0, 1, 0},      {76, "Ping: 152ms", 1, 0.65f, 0},    {125, "Ping: 250ms", 1, 0.65f, 0},
        {126, "Ping: 252ms", 1, 0, 0},
    };
    GameInfoView* p = panel<GameInfoView>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        // Without the reset the second case would still show the first one's ping, as the frame
        // time stands still in this loop.
        gameInfoResetPing();
        ping = c.measured;
        const Lines lines = draw(p);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.text);
        const auto& last = screen.gc.texts.back();
        EXPECT_FLOAT_EQ(last.colour[0], c.r);
        EXPECT_FLOAT_EQ(last.colour[1], c.g);
        EXPECT_FLOAT_EQ(last.colour[2], c.b);
    }
    // The shown ping is taken again only after a second.
    gameInfoResetPing();
    ping = 50;
    draw(p);
    ping = 60;
    // Exactly 1000 later the old value stays (50 shown as 100). One more and the new one is taken
    // (60 shown as 120).
    gmlpFrameTime += 1000;
    EXPECT_EQ(draw(p).back(), "Ping: 100ms");
    gmlpFrameTime += 1;
    EXPECT_EQ(draw(p).back(), "Ping: 120ms");
}

TEST_F(Panels, GameInformationLinesAndTheFieldOfViewOnlyForTheFreeCamera)
{
    todSetTime(13 * 3600 + 7 * 60 + 30);
    // The frame rate is rounded, 59.6 to 60, while the field of view below is cut, 47.9 to 47.
    gmlpFrameRate = 59.6f;
    GameInfoView* p = panel<GameInfoView>();
    Lines lines = draw(p);
    ASSERT_EQ(lines.size(), 3u);
    // Keys without a loaded text appear as "?key?", so the expected lines show which keys the
    // panel asks for.
    EXPECT_EQ(lines[0], "?hud.gameinfo.fps?: 60 ?hud.gameinfo.time?: 13:07");
    EXPECT_EQ(lines[1], "?hud.gameinfo.icon?: ?hud.gameinfo.icon.0?");
    // 17999 seconds is 04:59:59; seconds are dropped, not rounded up to 05:00.
    todSetTime(5 * 3600 - 1);
    EXPECT_EQ(draw(p)[0], "?hud.gameinfo.fps?: 60 ?hud.gameinfo.time?: 04:59") << "an hour's last second";
    {
        // The inner scope ends the floater before the tank is made.
        FakePlayerVehicle camera(VEH_TYPE_FLOATER);
        persSetFieldOfView(47.9f);
        lines = draw(p);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1], "?hud.gameinfo.fov?: 47");
    }
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    EXPECT_EQ(draw(p).size(), 3u);
}

// Each icon mode names its own label.
TEST_F(Panels, TheIconLineNamesTheMapIconMode)
{
    GameInfoView* p = panel<GameInfoView>();
    // Ending on 0 matters: SetUp does not reset the mode, and the game information test expects
    // icon.0.
    for (int mode : {1, 2, 0}) {
        wmSetIconMode(mode);
        const Lines lines = draw(p);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], "?hud.gameinfo.icon?: ?hud.gameinfo.icon." + std::to_string(mode) + "?");
    }
}

TEST_F(Panels, TheUpdateStripDrawsTheHistoryOnline)
{
    gmlpFrameTime = 1000;
    persHUDPushUpdateInterval(); // the first update only starts the clock
    // The 5000 gap is dropped but still moves the starting point: the next interval is 50, not
    // 5050.
    for (uint32_t step : {100u, 150u, 5000u, 50u}) {
        gmlpFrameTime += step;
        persHUDPushUpdateInterval();
    }
    persHUDPushUpdateInterval(); // the clock did not move
    int count = 0;
    const int32_t* h = persHUDUpdateIntervals(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(h[0], 50) << "newest first; the 5 s gap is left out";
    EXPECT_EQ(h[1], 150);
    EXPECT_EQ(h[2], 100);
    GameInfoView* p = panel<GameInfoView>();
    draw(p);
    EXPECT_EQ(marks("quad"), 0) << "offline: no strip";
    rnmainOnline = 1;
    draw(p);
    EXPECT_EQ(marks("quad"), 3);
    // More pushes than the history holds: it stops at 75 entries, by then all 199, which sum to
    // 14925.
    for (int i = 0; i < 80; ++i) {
        gmlpFrameTime += 199;
        persHUDPushUpdateInterval();
    }
    persHUDPushUpdateInterval();
    persHUDUpdateIntervals(&count);
    EXPECT_EQ(count, 75);
    draw(p);
    EXPECT_EQ(marks("quad"), 75) << "199 x 75 stays below 15001";
}

TEST_F(Panels, VoiceNotReadyOrSwitchedOff)
{
    rnmainOnline = 1;
    VoiceCommsView* p = panel<VoiceCommsView>();
    voice->ready = false;
    Lines lines = draw(p);
    EXPECT_EQ(lines.back(), "msg3.697");
    EXPECT_EQ(screen.gc.marks[0].op, "bind5");
    EXPECT_EQ(marks("image5"), 1);
    const float* c = colourOf("msg3.697");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 0);
    voice->ready = true;
    hudVoiceState().enabled = false;
    lines = draw(p);
    EXPECT_EQ(lines.back(), "msg3.698");
    EXPECT_EQ(lines[0], "msg3.699(?loc.ui.805?)") << "off: the channel shown is none (index 5)";
}

TEST_F(Panels, TalkersAreListedOnceUnderTheirFirstChannelAndRefreshedOncePerSecond)
{
    rnmainOnline = 1;
    // The lowest byte is red: 0x0000FF is checked below as red for the mission, 0x00FF00 as green
    // for the leader and 0xFF0000 as blue for friendlies.
    prefSetInt("app.missioncolor", 0x0000FF);
    prefSetInt("app.missionleadercolor", 0x00FF00);
    prefSetInt("app.friendlycolor", 0xFF0000);
    currentChannelType = "mission";
    game->GetCurrentMission().summary.poster = pnameEncode("Boss");
    // The empty key holds those heard nearby. Able is in both lists and must appear only under the
    // mission, where names come out sorted although Boss is given first.
    voice->talkers["mission"] = {{1, "Boss"}, {2, "Able"}};
    voice->talkers[""] = {{2, "Able"}, {3, "Baker"}};
    VoiceCommsView* p = panel<VoiceCommsView>();
    Lines lines = draw(p);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "msg3.699(?loc.ui.801?)");
    EXPECT_EQ(lines[1], "Able");
    EXPECT_EQ(lines[2], "Boss");
    EXPECT_EQ(lines[3], "Baker") << "heard nearby, listed under 3dchan after the mission";
    // A reference to the live table, so the checks at the end of the test see what later draws put
    // there.
    const auto& t = hudVoiceState().talkers;
    EXPECT_EQ(t.at("mission").at("Able").icon, 44);
    EXPECT_EQ(t.at("3dchan").at("Baker").icon, 45);
    EXPECT_EQ(t.at("3dchan").count("Able"), 0u);
    const float* boss = colourOf("Boss");
    const float* able = colourOf("Able");
    ASSERT_TRUE(boss && able);
    EXPECT_EQ(boss[1], 1) << "the leader's colour";
    EXPECT_EQ(able[0], 1) << "the mission colour";
    EXPECT_EQ(colourOf("Baker")[2], 1) << "friendly";

    // Counting the client's queries shows that the panel did not ask at all, which an unchanged
    // list alone would not prove.
    const int queries = voice->talkerQueries;
    voice->talkers[""] = {{4, "Charlie"}};
    gmlpFrameTime += 1000;
    EXPECT_EQ(draw(p).size(), 4u);
    EXPECT_EQ(voice->talkerQueries, queries) << "not before a second has passed";
    gmlpFrameTime += 1;
    EXPECT_EQ(draw(p).back(), "Charlie");

    // Squad talkers heard nearby too stay under "squad".
    currentChannelType = "squad";
    // Charlie is still in the nearby list from above, so he is now in both.
    voice->talkers["squad"] = {{4, "Charlie"}};
    gmlpFrameTime += 1001;
    draw(p);
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(t.count("squad"), 1u);
}

TEST_F(Panels, TalkersAreDrawnInTheOrderOfTheirChannelTypes)
{
    rnmainOnline = 1;
    currentChannelType = "squad";
    VoiceCommsView* p = panel<VoiceCommsView>();
    // This draw uses up the refresh that is due. The frame time then stands still, so the next
    // draw does not overwrite the table filled below.
    draw(p);
    // Within the second the table stays as the test sets it: every type, in the table's own
    // (alphabetical) order, and one outside the drawing order.
    const char* const order[] = {"target", "mission", "crew", "tvk", "gm", "hc", "ch", "squad", "3dchan", "side",
                                 "lobby", ""};
    auto& table = hudVoiceState().talkers;
    table.clear();
    for (const char* type : order)
        table[type]["T" + std::string(type)] = HudVoiceTalker{0xFFFFFF, 44};
    table["other"]["Tother"] = HudVoiceTalker{0xFFFFFF, 44};
    const Lines lines = draw(p);
    // One line per ordered type plus the channel line on top, 13 in all. The talker under "other"
    // is not drawn.
    ASSERT_EQ(lines.size(), std::size(order) + 1);
    for (size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(lines[i + 1], "T" + std::string(order[i]));
}

TEST_F(Panels, TheChannelIconShowsForASecondAfterACycle)
{
    currentChannelType = "squad";
    VoiceCommsView* p = panel<VoiceCommsView>();
    hudVoiceState().cycleTime = g_clock;
    draw(p);
    ASSERT_EQ(marks("image77"), 1);
    const auto& m = screen.gc.marks[0];
    // Centred in the panel: x is 84 and y is 42.
    EXPECT_EQ(m.x1, (200 - 32) / 2.0f);
    EXPECT_EQ(m.y1, (100 - 16) / 2.0f);
    // Still shown at 999 after the cycle, gone at exactly 1000.
    g_clock += 999;
    draw(p);
    EXPECT_EQ(marks("image77"), 1);
    g_clock += 1;
    draw(p);
    EXPECT_EQ(marks("image77"), 0);
}

TEST_F(Panels, BanNoticesCarryTheCutReasonAndTheLocalEndTime)
{
    // The notice gives the end in local time, so the zone is fixed to make the expected text the
    // same on every machine. tzset makes the C library take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    rnmainOnline = 1;
    VoiceCommsView* p = panel<VoiceCommsView>();
    voice->ban.banned = 1;
    voice->ban.reason = std::string(200, 'r');
    // Seconds since 1970 times ten million, that is, units of 100 ns. This value is 2023-11-14
    // 22:13:20 UTC.
    voice->ban.banUntil = int64_t(1700000000) * 10000000;
    game->_classdata.voicerefresh = 1;
    draw(p);
    ASSERT_EQ(g_posted.size(), 1u);
    // Of the 200 characters of the reason 149 remain.
    EXPECT_EQ(g_posted[0], "3/3/695 [" + std::string(149, 'r') + "] [2023-11-14 22:13:20]");
    EXPECT_TRUE(hudVoiceState().talkers.empty()) << "banned: no talkers";
    game->_classdata.voicerefresh = 1;
    gmlpFrameTime += 1001;
    draw(p);
    EXPECT_EQ(g_posted.size(), 1u) << "the same ban again says nothing";
    // A default status means no ban; the change from banned to not banned posts its own notice,
    // without texts.
    voice->ban = ivc::api::BanStatus{};
    game->_classdata.voicerefresh = 1;
    gmlpFrameTime += 1001;
    draw(p);
    ASSERT_EQ(g_posted.size(), 2u);
    EXPECT_EQ(g_posted[1], "3/1/696");
    unsetenv("TZ");
    tzset();
}

TEST_F(Panels, TheCustomChannelNumberIsBounded)
{
    const struct {
        const char* name;
        // Leading blanks are skipped and reading stops after the digits, so " 7 alpha" gives 7. No
        // digits or a negative number give 0, and too large a number gives the upper bound 999999.
        int number;
    } cases[] = {{"42", 42}, {" 7 alpha", 7}, {"", 0}, {"abc", 0}, {"-5", 0}, {"99999999999999999999", 999999}};
    for (const auto& c : cases)
        EXPECT_EQ(hudVoiceCustomChannelNumber(c.name), c.number) << c.name;
    game->voicechannelname = "12";
    EXPECT_EQ(hudVoiceChannelName("ch"), u"12");
}

TEST_F(Panels, TheFrameUpdateTakesUpANewChannelList)
{
    voice->channels = {{"mission", 3}};
    game->voicechanneltypes = {"mission"};
    transmitCycleTypes = {"mission"};
    {
        // The version is raised under the lock, which is released before hudVoiceUpdate runs. The
        // raised version is what tells the update that the list is new.
        std::lock_guard<std::mutex> hold(game->voicelock);
        ++game->channellistversion;
    }
    hudVoiceUpdate();
    EXPECT_EQ(currentChannelType, "mission");
    // TearDown does not touch these two lists, so the test empties them itself.
    game->voicechanneltypes.clear();
    transmitCycleTypes.clear();
}

} // namespace
