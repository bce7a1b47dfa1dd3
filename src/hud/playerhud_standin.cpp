// The HUD toggles scripts and key maps share, with their least behaviour until the HUD is built.
#include "hud/player.h"

#include "app/gmlp.h"
#include "core/pref.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/ui.h"

#include <algorithm>

namespace {
PlayerHudStandIn g_hud;

void postInput(unsigned code, int value)
{
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_INPUT, {uint32_t(code), int32_t(value)});
}
void storeHudState(int state)
{
    // The record and the preference are both set before the script runs, so a handler reading
    // either one finds the new state.
    g_hud.state = state;
    prefSetInt("app.hudvisible", state);
    uiRunScript("game.oncyclehud()");
}
} // namespace

// stand-in: the player view's HUD view and readout replace this record.
PlayerHudStandIn& playerHudStandIn() { return g_hud; }

unsigned persHUDToggleHUD(int value, unsigned code, unsigned)
{
    // The test stands before postInput, so a release or a locked HUD leaves no input event for the
    // tutorial.
    if (value == 0 || g_hud.locked)
        return 0;
    postInput(code, value);
    // Both flags must be set to count as on. After persHUDHideHUD(false) only viewExists is left,
    // so the next toggle shows the HUD instead of closing it.
    if (g_hud.viewExists && g_hud.shown) {
        g_hud.viewExists = g_hud.shown = false;
        g_hud.state = HUD_CYCLE_OFF;
    } else {
        g_hud.state = HUD_CYCLE_ON;
        g_hud.viewExists = g_hud.shown = true;
    }
    storeHudState(g_hud.state);
    return 0;
}

unsigned persHUDToggleReadout(int value, unsigned code, unsigned)
{
    if (value == 0)
        return 0;
    postInput(code, value);
    g_hud.readoutShown = !g_hud.readoutShown;
    prefSetInt("app.showreadout", g_hud.readoutShown ? 1 : 0);
    uiRunScript("game.oncyclereadout()");
    return 0;
}

void persHUDLock(bool locked) { g_hud.locked = locked; }

unsigned persHUDResetHUD(int value, unsigned code, unsigned)
{
    postInput(code, value);
    storeHudState(HUD_CYCLE_RESET);
    return 0;
}

// Showing and hiding from code changes the two flags alone: the cycle state, the preference and
// the script hook stay as they were, and the lock isn't consulted.
void persHUDShowHUD() { g_hud.viewExists = g_hud.shown = true; }

void persHUDHideHUD(bool close)
{
    g_hud.shown = false;
    if (close)
        g_hud.viewExists = false;
}

