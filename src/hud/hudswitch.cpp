/*
 * Turns key presses and calls from other code into changes of the HUD views, the panel flags and
 * the voice client's transmit state. The view pointers, the switch flags and the HUD mode are
 * file-wide state. Panel and HUD keys change that state, write a preference and run a script
 * callback. The voice keys share the state from hudVoiceState() and the current channel type, and
 * they take the client from the existing game client, so without one they send nothing. Handlers
 * that flip something ignore the key's release, while the two transmit keys act on both press and
 * release.
 */
#include "hud/hudswitch.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "hud/hudvoice.h"
#include "hud/voicecomms.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "net/vy7client.h"
#include "script/scenario.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "sn/ivcSupport.h"
#include "trel/view.h"
#include "ui/ui.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

PersHUDSwitches g_switches;
// Null means not loaded; a loaded view may still be hidden, so visibility has to be asked of the
// view itself.
Trel::View* g_hudView = nullptr;
Trel::View* g_teamView = nullptr;
int g_hudMode = HUD_CYCLE_ON;

void switchInput(unsigned value, int state)
{
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_INPUT, {uint32_t(value), int32_t(state)});
}

// The variable and the preference are set before the script runs, so a callback that reads the
// mode gets the new one.
void storeHudMode(int mode)
{
    g_hudMode = mode;
    prefSetInt("app.hudvisible", mode);
    uiRunScript("game.oncyclehud()");
}

// Loads without showing; callers do that. The scenario or normal layout is picked only at load
// time, so a view already loaded keeps its layout until it is closed and loaded again.
bool loadHud()
{
    if (!g_hudView) {
        ScenarioManager* scenario = ScenarioManager::GetInstance();
        g_hudView = uiLoadView(scenario && scenario->IsActive() ? "scenarios/hud" : "hud", true, false);
    }
    return g_hudView != nullptr;
}

// Takes the pointer by reference to null the file-wide variable: a later load tests it, and a
// stale pointer would be used as a live view.
void closeView(Trel::View*& view)
{
    if (!view)
        return;
    view->Hide();
    view->Close();
    view = nullptr;
}

// The voice client while the game server lets the player speak.
// A player the chat host has barred from voice opens no microphone; letting the key go still
// closes one opened before the bar came, or it would stay open.
std::shared_ptr<ivc::api::Client> speakingVoice(int state)
{
    GameClient* game = GameClient::existing();
    std::shared_ptr<ivc::api::Client> voice = game ? game->GetData() : nullptr;
    if (state != 0 && game && game->IsVoiceBlocked())
        return nullptr;
    return voice && !hudVoiceState().serverMuted ? voice : nullptr;
}

// Acts on the press alone, otherwise the release would flip the flag straight back. The flag and
// the preference are both updated before the script runs.
void togglePanel(bool& flag, const char* key, const char* script, int state, int value)
{
    if (state == 0)
        return;
    switchInput(unsigned(value), state);
    flag = !flag;
    prefSetBool(key, flag);
    uiRunScript(script);
}

} // namespace

PersHUDSwitches& persHUDSwitches() { return g_switches; }
Trel::View* persHUDView() { return g_hudView; }
int persHUDMode() { return g_hudMode; }

void persHUDResetSwitchesForTest()
{
    g_switches = PersHUDSwitches{};
    g_hudView = g_teamView = nullptr;
    g_hudMode = HUD_CYCLE_ON;
}

unsigned persHUDToggleHUD(int state, unsigned value, unsigned)
{
    if (state == 0 || g_switches.locked)
        return 0;
    switchInput(value, state);
    // The choice follows what is on screen, not g_hudMode. After a reset has stored mode 1 with
    // the HUD showing, the next press closes it and stores 0.
    if (g_hudView && g_hudView->IsVisible()) {
        g_hudMode = HUD_CYCLE_OFF;
        closeView(g_hudView);
    } else {
        g_hudMode = HUD_CYCLE_ON;
        if (loadHud() && !g_hudView->IsVisible())
            g_hudView->Show();
    }
    uiGarbageCollect();
    storeHudMode(g_hudMode);
    return 0;
}

unsigned persHUDResetHUD(int state, unsigned value, unsigned)
{
    // Unlike the HUD key this does not look at the lock, and it leaves the view alone: only the
    // stored mode changes and the callback runs.
    switchInput(value, state);
    storeHudMode(HUD_CYCLE_RESET);
    return 0;
}

unsigned persHUDToggleReadout(int state, unsigned value, unsigned)
{
    togglePanel(g_switches.readout, "app.showreadout", "game.oncyclereadout()", state, int(value));
    return 0;
}

void persHUDLock(bool locked) { g_switches.locked = locked; }

// Showing or hiding through these two calls leaves g_hudMode and its preference as they were, so
// the player's own choice is not overwritten.
void persHUDShowHUD()
{
    if (loadHud() && !g_hudView->IsVisible())
        g_hudView->Show();
    uiGarbageCollect();
}

void persHUDHideHUD(bool close)
{
    if (g_hudView) {
        g_hudView->Hide();
        if (close || fsGetMode() == 0) {
            g_hudView->Close();
            g_hudView = nullptr;
        }
    }
    uiGarbageCollect();
}

bool persHUDIsLoaded() { return g_hudView != nullptr; }

void persHUDToggleGameInfo(int state, int value, const int*)
{
    togglePanel(g_switches.gameInfo, "app.bshowinfo", "game.oncyclegameinfo()", state, value);
}

void persHUDToggleVoiceComms(int state, int value, const int*)
{
    togglePanel(g_switches.voiceComms, "app.showvoicecomms", "game.oncyclevoicecomms()", state, value);
}

void persHUDToggleTeamInfo(int state, int, const int*)
{
    if (state == 0)
        return;
    // The new flag is derived from the view, not from the old flag, so it stays right if the view
    // was hidden by other means.
    const bool shown = g_teamView && g_teamView->IsVisible();
    g_switches.teamInfo = !shown;
    if (shown) {
        uiRunScript("game.oncyclete()");
        closeView(g_teamView);
    } else {
        if (!g_teamView)
            g_teamView = uiLoadView("tehud", true, false);
        if (g_teamView)
            g_teamView->Show();
    }
    uiGarbageCollect();
    prefSetBool("app.teshowinfo", g_switches.teamInfo);
}

void persHUDToggleWaypoints(int state, int, const int*)
{
    if (state == 0)
        return;
    // The first two switches are only read back from their preferences; the two mission switches
    // are inverted and stored. With both mission preferences true, one press stores false for both
    // and the next stores true.
    g_switches.waypoints = prefGetBool("app.hudwpvisible", true);
    g_switches.otherWaypoints = prefGetBool("app.hudwpothervisible", true);
    g_switches.missionWaypoints = !prefGetBool("app.missionwaypoints", true);
    g_switches.otherMissionWaypoints = !prefGetBool("app.missionwaypoints.others", true);
    prefSetBool("app.missionwaypoints", g_switches.missionWaypoints);
    prefSetBool("app.missionwaypoints.others", g_switches.otherMissionWaypoints);
}

void persHUDTransmitProximity(int state, int, const int*)
{
    // The key state is recorded before the voice client is looked up, so the switch follows the
    // key even when nothing can be transmitted.
    g_switches.proximityKey = state;
    if (std::shared_ptr<ivc::api::Client> voice = speakingVoice(state))
        voice->enableTransmit(state != 0, "3dchan");
}

void persHUDTransmitChannel(int state, int, const int*)
{
    g_switches.channelKey = state;
    std::shared_ptr<ivc::api::Client> voice = speakingVoice(state);
    if (!voice)
        return;
    if (!currentChannelType.empty()) {
        voice->enableTransmit(state != 0, currentChannelType);
        dbgPrintf("Primary Transit key pressed!");
    } else {
        dbgPrintf("No IVC channel available for xmit!");
    }
}

void persHUDCycleChannel(int state, int, const int*)
{
    if (state == 0)
        return;
    HudVoiceState& v = hudVoiceState();
    const uint64_t now = hudVoiceClock();
    // Zero means no change yet. With a change at 5000, a press at 5999 is refused with message 701
    // and one at 6000 goes through. channelChanged() sets the time, so each call to it restarts
    // the wait.
    if (v.changeTime != 0 && now - v.changeTime < 1000) {
        hudVoicePost(3, 1, 701);
        return;
    }
    GameClient* game = GameClient::existing();
    std::shared_ptr<ivc::api::Client> voice = game ? game->GetData() : nullptr;
    if (!voice)
        return;
    const std::vector<std::string> candidates = ivcAvailableChannelTypes();
    const auto at = std::find(candidates.begin(), candidates.end(), currentChannelType);
    if (at != candidates.end()) {
        // Steps to the next type and wraps at the end: from the last of three it returns to the
        // first, and a lone type follows itself.
        currentChannelType = std::next(at) != candidates.end() ? *std::next(at) : candidates.front();
        channelTypeChosen = true;
    } else {
        // The current type is no longer on offer, so the first one is taken as a fallback and not
        // marked as chosen; with no candidates the type becomes empty.
        channelTypeChosen = false;
        currentChannelType = candidates.empty() ? std::string() : candidates.front();
    }
    v.manualSelection = channelTypeChosen;
    // A failed tune returns before channelChanged(), so it starts no new wait and the player can
    // press again at once.
    if (voice->setTransmitChannel(currentChannelType, true) != ivc::api::API_OK) {
        dbgPrintf("Could not tune to channel %s", currentChannelType.c_str());
        return;
    }
    channelChanged();
    v.cycleTime = hudVoiceClock();
}

void persHUDToggleVoice(int state, int, const int*)
{
    if (state == 0)
        return;
    HudVoiceState& v = hudVoiceState();
    const uint64_t now = hudVoiceClock();
    if (v.toggleTime != 0 && now - v.toggleTime < 1500) {
        hudVoicePost(3, 1, 701);
        return;
    }
    v.enabled = !v.enabled;
    dbgPrintf("Enabled VC = %d", int(v.enabled));
    GameClient* game = GameClient::existing();
    // The flag flips and the message is posted even without a client; with one, muting and
    // deafening change together, so voice is off in both directions.
    if (std::shared_ptr<ivc::api::Client> voice = game ? game->GetData() : nullptr) {
        voice->setSelfMute(!v.enabled);
        voice->setSelfDeaf(!v.enabled);
    }
    hudVoicePost(3, 1, v.enabled ? 702 : 703);
    v.toggleTime = now;
}

void channelChanged()
{
    HudVoiceState& v = hudVoiceState();
    v.changeTime = hudVoiceClock();
    dbgPrintf("pershud.cpp.channelChanged(): Cycled to channel type %s", currentChannelType.c_str());
    // The change time is already set here, so a type without an index still starts the wait but
    // posts no message.
    if (v.channelIndex.find(currentChannelType) == v.channelIndex.end())
        return;
    const std::u16string name = hudVoiceChannelName(currentChannelType);
    hudVoicePost(3, 1, 700, name.c_str());
}

void persHUDInstallHandlers()
{
    imapSetPermanentFunctionHandler(IMAP_SHOW_INFO, persHUDToggleGameInfo);
    imapSetPermanentFunctionHandler(IMAP_SHOW_TE_INFO, persHUDToggleTeamInfo);
    imapSetPermanentFunctionHandler(IMAP_SHOW_VOICE_COMMS, persHUDToggleVoiceComms);
    imapSetPermanentFunctionHandler(IMAP_IVC_TRANSMIT_CHAT, persHUDTransmitProximity);
    imapSetPermanentFunctionHandler(IMAP_IVC_TRANSMIT_RADIO, persHUDTransmitChannel);
    imapSetPermanentFunctionHandler(IMAP_IVC_TRANSMIT_CYCLE, persHUDCycleChannel);
    imapSetPermanentFunctionHandler(IMAP_IVC_TOGGLE_ACTIVE, persHUDToggleVoice);
}
