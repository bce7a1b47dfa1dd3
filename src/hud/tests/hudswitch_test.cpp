// The HUD switches and voice keys over the sample HUD pages, a test clock and a recording voice
// client.
#include "hud/hudswitch.h"
#include "hud/hudvoice.h"
#include "hud/voicecomms.h"

#include "../../../tests/fakes/tutorial_probe.h"
#include "core/fs.h"
#include "core/pref.h"
#include "hudpanel_fixture.h"
#include "net/chatrec.h"
#include "net/vy7client.h"
#include "recording_voice.h"
#include "script/tutevent.h"
#include "sn/ivcSupport.h"
#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/viewport.h"
#include "ui/jsgame.h"
#include "ui/ui.h"
#include "ui/ui_local.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The voice hooks set in SetUp are lambdas that capture nothing, so the notices and the clock they
// use live outside the fixture. SetUp resets both, because they outlast a single test.
std::vector<std::string> g_notices;
// Time stands still unless a test adds to it, which lets the waits between key presses be checked
// to the exact unit.
uint64_t g_now = 50000;

// Much of what the fixture touches is process-wide: the game client, the hooks, the voice state
// and the channel lists. SetUp puts it into a known state and TearDown undoes it, so a new global
// used here needs a line in both.
class Switches : public ::testing::Test {
protected:
    void SetUp() override
    {
        useSample();
        Trel::SetFileCallbacks(uiHostFiles());
        Trel::DOM::InstallViewScriptLoader();
        hudRegisterTextElements();
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        ASSERT_TRUE(game->Evaluate("var calls = [];"
                                   "function oncyclehud() { calls.push('hud'); }"
                                   "function oncyclereadout() { calls.push('readout'); }"
                                   "function oncyclegameinfo() { calls.push('gameinfo'); }"
                                   "function oncyclevoicecomms() { calls.push('voicecomms'); }"
                                   "function oncyclete() { calls.push('te'); }",
                                   "ui/game.js"));
        vp = std::make_unique<Trel::Viewport>(nullptr, 0, 0, 1024, 768);
        uiSetViewportForTest(vp.get());
        persHUDResetSwitchesForTest();
        hudVoiceState() = HudVoiceState{};
        g_notices.clear();
        g_now = 50000;
        HudVoiceHooks& h = hudVoiceHooks();
        // A notice is kept as its three numbers with slashes, followed directly by the first text
        // if there is one: "3/1/701" without a text, "3/1/700?loc.ui.801?" with one.
        h.post = [](int d, int k, int n, const char16_t* const t[6]) {
            std::string line = std::to_string(d) + "/" + std::to_string(k) + "/" + std::to_string(n);
            // A missing array or a missing first text makes the start pointer null, and the loop
            // then ends at once.
            for (const char16_t* c = t && t[0] ? t[0] : nullptr; c && *c; ++c)
                line += char(*c);
            g_notices.push_back(line);
        };
        h.clock = [] { return g_now; };
        gc = GameClient::instance();
        // The game client shares the fixture's recording client, so a test can set its channels
        // and answers and read its calls while the code under test uses it.
        gc->_classdata.voiceclient = voice;
        // "target" is a known channel type but is left out of the cycle list below, so the cycle
        // key has only the other three to choose from.
        gc->voicechanneltypes = {"target", "mission", "squad", "ch"};
        transmitCycleTypes = {"mission", "squad", "ch"};
        currentChannelType.clear();
        channelTypeChosen = false;
    }
    void TearDown() override
    {
        // The HUD is closed while its viewport still exists; the viewport is freed only further
        // down.
        if (Trel::View* hud = persHUDView())
            hud->Close();
        persHUDResetSwitchesForTest();
        hudVoiceHooks() = HudVoiceHooks{};
        hudVoiceState() = HudVoiceState{};
        gc->_classdata.voiceclient.reset();
        gc->voicechanneltypes.clear();
        transmitCycleTypes.clear();
        currentChannelType.clear();
        // The UI's pointer is taken back before the viewport is freed, so that it does not dangle
        // in between.
        uiSetViewportForTest(nullptr);
        vp.reset();
        uiState().game = nullptr;
        fsSetLooseDataDir("");
    }
    static void useSample()
    {
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/ui");
    }
    std::string calls()
    {
        // The rooted value keeps the script's string from being collected while it is converted.
        JS::RootedValue v(game->Context());
        // The script empties the list as it reads it, so a call returns only the events since the
        // previous call, and an empty string if there were none.
        if (!game->Evaluate("var c = calls.join(' | '); calls = []; c", nullptr, &v))
            return "<error>";
        return Trel::ToUtf8(Trel::js::ToWideString(v));
    }
    std::string log(const std::function<void()>& act)
    {
        ::testing::internal::CaptureStderr();
        act();
        return ::testing::internal::GetCapturedStderr();
    }

    hud_test::PrefSandbox prefs;
    Trel::js::Object* game = nullptr;
    std::unique_ptr<Trel::Viewport> vp;
    std::shared_ptr<hud_test::RecordingVoice> voice = std::make_shared<hud_test::RecordingVoice>();
    GameClient* gc = nullptr;
};

TEST_F(Switches, TheHudKeyLoadsShowsAndClosesTheHud)
{
    // A row ends in the key and its state: "32:770 1" is key 770 pressed.
    TutorialProbe probe({TUT_EVENT_INPUT});
    useSample(); // the probe's scripts are loaded; the pages come from the sample
    // The release comes first, on a HUD that is not loaded. It leaves no row in the probe either:
    // the two rows expected further down belong to the two presses.
    persHUDToggleHUD(0, 770, 0);
    EXPECT_FALSE(persHUDIsLoaded()) << "a release does nothing";
    EXPECT_EQ(persHUDToggleHUD(1, 770, 0), 0u);
    ASSERT_TRUE(persHUDIsLoaded());
    EXPECT_TRUE(persHUDView()->IsVisible());
    EXPECT_NE(persHUDView()->FindView("hudreadout"), nullptr) << "the panels come with the page";
    // The fallback of -1 is none of the stored values, so a preference that was never written
    // cannot pass. The key stores 2 on showing and 0 on closing, and the reset below stores 1.
    EXPECT_EQ(prefGetInt("app.hudvisible", -1), 2);
    EXPECT_EQ(calls(), "hud");
    persHUDToggleHUD(1, 770, 0);
    EXPECT_FALSE(persHUDIsLoaded());
    EXPECT_EQ(prefGetInt("app.hudvisible", -1), 0);
    EXPECT_EQ(calls(), "hud");
    EXPECT_EQ(probe.rows(), (std::vector<std::string>{"32:770 1", "32:770 1"}));

    // The lock stays on to the end of the test, so the reset further down is also tried under it.
    persHUDLock(true);
    persHUDToggleHUD(1, 770, 0);
    EXPECT_FALSE(persHUDIsLoaded()) << "locked";
    EXPECT_EQ(probe.rows().size(), 2u) << "no tutorial event while locked";
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(persHUDResetHUD(0, 771, 0), 0u);
    EXPECT_EQ(prefGetInt("app.hudvisible", -1), 1) << "the reset acts on a release, also locked";
    EXPECT_EQ(calls(), "hud");
    EXPECT_EQ(probe.rows().back(), "32:771 0");
}

TEST_F(Switches, ShowAndHideFollowTheFileMode)
{
    persHUDShowHUD();
    ASSERT_TRUE(persHUDIsLoaded());
    Trel::View* first = persHUDView();
    fsSetMode(1);
    persHUDHideHUD(false);
    EXPECT_EQ(persHUDView(), first) << "archived files: hidden, kept";
    EXPECT_FALSE(first->IsVisible());
    persHUDShowHUD();
    EXPECT_TRUE(first->IsVisible());
    fsSetMode(0);
    // The view is closed here, so the pointer in first must not be used after this call.
    persHUDHideHUD(false);
    EXPECT_FALSE(persHUDIsLoaded()) << "plain files: closed, read again at the next show";
}

TEST_F(Switches, PanelTogglesStoreTheirPreferenceAndTellTheScripts)
{
    // The readout switch takes other parameter types than its neighbours, so a lambda without
    // captures adapts it to the common pointer type.
    const struct {
        void (*toggle)(int, int, const int*);
        const char* key;
        const char* call;
    } rows[] = {
        {persHUDToggleGameInfo, "app.bshowinfo", "gameinfo"},
        {persHUDToggleVoiceComms, "app.showvoicecomms", "voicecomms"},
        {[](int s, int v, const int*) { persHUDToggleReadout(s, unsigned(v), 0); }, "app.showreadout", "readout"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        r.toggle(0, 5, nullptr);
        EXPECT_EQ(calls(), "");
        r.toggle(1, 5, nullptr);
        // The fallback is the opposite of the expected value, here and after the second press, so
        // a missing preference fails the check.
        EXPECT_TRUE(prefGetBool(r.key, false));
        EXPECT_EQ(calls(), r.call);
        r.toggle(1, 5, nullptr);
        EXPECT_FALSE(prefGetBool(r.key, true));
        EXPECT_EQ(calls(), r.call);
    }
    // The loop has emptied the call list, so the single "te" expected after both presses means
    // that only one of them tells the scripts.
    persHUDToggleTeamInfo(1, 778, nullptr);
    EXPECT_TRUE(prefGetBool("app.teshowinfo", false));
    ASSERT_NE(uiFindView("tehud"), nullptr);
    persHUDToggleTeamInfo(1, 778, nullptr);
    EXPECT_FALSE(prefGetBool("app.teshowinfo", true));
    EXPECT_EQ(calls(), "te");

    prefSetBool("app.missionwaypoints", true);
    persHUDToggleWaypoints(1, 779, nullptr);
    EXPECT_FALSE(prefGetBool("app.missionwaypoints", true));
    EXPECT_FALSE(prefGetBool("app.missionwaypoints.others", true)) << "absent counts as shown";
}

TEST_F(Switches, CyclingChannels)
{
    // There is no "ch" channel here, so the cycle passes over that type and goes from squad back
    // to mission.
    voice->channels = {{"mission", 3}, {"squad", 4}};
    VoiceCommsView panel; // fills the channel table
    const std::string changed = log([] { persHUDCycleChannel(1, 783, nullptr); });
    EXPECT_NE(changed.find("pershud.cpp.channelChanged(): Cycled to channel type mission"), std::string::npos)
        << changed;
    EXPECT_EQ(currentChannelType, "mission") << "none chosen: the first candidate";
    EXPECT_FALSE(channelTypeChosen);
    EXPECT_EQ(voice->calls.back(), "setTransmitChannel mission 1");
    EXPECT_EQ(g_notices.back(), "3/1/700?loc.ui.801?");
    EXPECT_EQ(hudVoiceState().cycleTime, g_now);

    g_now += 999;
    persHUDCycleChannel(1, 783, nullptr);
    EXPECT_EQ(g_notices.back(), "3/1/701") << "too soon";
    EXPECT_EQ(currentChannelType, "mission");
    // Now 1000 have passed since the accepted press at 50000, and the next press counts. The
    // refused one at 50999 did not restart the wait, or this one would be refused too.
    g_now += 1;
    persHUDCycleChannel(0, 783, nullptr);
    EXPECT_EQ(currentChannelType, "mission") << "a release does nothing";
    persHUDCycleChannel(1, 783, nullptr);
    EXPECT_EQ(currentChannelType, "squad");
    EXPECT_TRUE(channelTypeChosen);
    g_now += 1000;
    persHUDCycleChannel(1, 783, nullptr);
    EXPECT_EQ(currentChannelType, "mission") << "after the last comes the first";

    voice->channels.clear();
    g_now += 1000;
    persHUDCycleChannel(1, 783, nullptr);
    EXPECT_EQ(currentChannelType, "");
    EXPECT_EQ(voice->calls.back(), "setTransmitChannel  1") << "the empty type is tuned";

    // The voice client now refuses to tune, and the refusal is expected in the error output.
    voice->transmitAnswer = hud_test::API_FAILED;
    voice->channels = {{"squad", 4}};
    g_now += 1000;
    const std::string out = log([] { persHUDCycleChannel(1, 783, nullptr); });
    EXPECT_NE(out.find("Could not tune to channel squad"), std::string::npos) << out;
}

TEST_F(Switches, TheVoiceSwitchAndPushToTalk)
{
    persHUDToggleVoice(1, 784, nullptr);
    EXPECT_FALSE(hudVoiceState().enabled);
    EXPECT_EQ(g_notices.back(), "3/1/703");
    EXPECT_EQ(voice->calls, (std::vector<std::string>{"setSelfMute 1", "setSelfDeaf 1"}));
    // This switch waits longer than the channel key: after the press at 50000, one at 51499 is
    // refused and one at 51500 is taken.
    g_now += 1499;
    persHUDToggleVoice(1, 784, nullptr);
    EXPECT_FALSE(hudVoiceState().enabled) << "too soon";
    EXPECT_EQ(g_notices.back(), "3/1/701");
    g_now += 1;
    persHUDToggleVoice(1, 784, nullptr);
    EXPECT_TRUE(hudVoiceState().enabled);
    EXPECT_EQ(g_notices.back(), "3/1/702");

    voice->calls.clear();
    persHUDTransmitProximity(1, 781, nullptr);
    persHUDTransmitProximity(0, 781, nullptr);
    EXPECT_EQ(voice->calls, (std::vector<std::string>{"enableTransmit 1 3dchan", "enableTransmit 0 3dchan"}));
    voice->calls.clear();
    // No channel type is set yet, so press and release both log the missing channel and send
    // nothing.
    for (int state : {1, 0}) {
        const std::string out = log([state] { persHUDTransmitChannel(state, 782, nullptr); });
        EXPECT_NE(out.find("No IVC channel available for xmit!"), std::string::npos) << state << out;
    }
    EXPECT_TRUE(voice->calls.empty());
    currentChannelType = "squad";
    persHUDTransmitChannel(1, 782, nullptr);
    EXPECT_EQ(voice->calls, (std::vector<std::string>{"enableTransmit 1 squad"}));
    // Under this flag even the release of the channel key is dropped. The chat host's bar, tested
    // further down, lets a release through.
    hudVoiceState().serverMuted = true;
    persHUDTransmitChannel(0, 782, nullptr);
    persHUDTransmitProximity(1, 781, nullptr);
    EXPECT_EQ(voice->calls.size(), 1u) << "muted by the server: nothing is sent";
}

} // namespace

namespace {

// The chat host bars and frees the player's voice with chat events 23 and 29.
void chatVoiceEvent(GameClient* gc, int8_t kind)
{
    // The event goes through the client's own handler, so the bar is set and lifted the way chat
    // events do it.
    ChatEvent e;
    e.kind = kind;
    gc->ProcessChatEvent(e);
}

TEST_F(Switches, PushToTalkOpensNoMicrophoneWhileTheChatHostBarsVoice)
{
    // With a channel type set, an empty call list can only come from the bar and not from a
    // missing channel.
    currentChannelType = "squad";
    chatVoiceEvent(gc, 23);
    persHUDTransmitProximity(1, 781, nullptr);
    persHUDTransmitChannel(1, 782, nullptr);
    EXPECT_TRUE(voice->calls.empty()) << "barred: a press sends nothing";
    chatVoiceEvent(gc, 29);
    persHUDTransmitChannel(1, 782, nullptr);
    EXPECT_EQ(voice->calls, (std::vector<std::string>{"enableTransmit 1 squad"}));
    chatVoiceEvent(gc, 23);
    persHUDTransmitChannel(0, 782, nullptr);
    EXPECT_EQ(voice->calls.back(), "enableTransmit 0 squad") << "the bar coming mid-talk still lets the key close";
    // The client is a shared instance and TearDown does not lift the bar, so the test lifts it
    // itself.
    chatVoiceEvent(gc, 29);
}

} // namespace
