// The HUD toggles scripts and key maps share, the script player's own state and the crew
// damage entry point, with their least behaviour until the player view is built.
#include "hud/player.h"

#include "app/gmlp.h"
#include "core/pref.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/chat_session.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "veh/vehcomm.h"
#include "veh/veh.h"

#include <algorithm>

namespace {
PlayerHudStandIn g_hud;

void postInput(unsigned code, int value)
{
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_INPUT, {uint32_t(code), int32_t(value)});
}
void storeHudState(int state)
{
    g_hud.state = state;
    prefSetInt("app.hudvisible", state);
    uiRunScript("game.oncyclehud()");
}
} // namespace

// stand-in: the player view's HUD view, readout and crew wounds replace this record.
PlayerHudStandIn& playerHudStandIn() { return g_hud; }

unsigned persHUDToggleHUD(int value, unsigned code, unsigned)
{
    if (value == 0 || g_hud.locked)
        return 0;
    postInput(code, value);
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

void persHUDShowHUD() { g_hud.viewExists = g_hud.shown = true; }

void persHUDHideHUD(bool close)
{
    g_hud.shown = false;
    if (close)
        g_hud.viewExists = false;
}

unsigned persApplyDamage(double amount, unsigned position, unsigned location, bool positionOnly)
{
    if (position > 15 || vehHasBailedOut() || location > 3)
        return 0;
    ++g_hud.damageCalls;
    g_hud.lastDamage = float(amount);
    g_hud.lastPosition = position;
    g_hud.lastPositionOnly = positionOnly;
    // stand-in: the wound model spreads the amount; the position's damage takes it whole.
    float& damage = g_hud.damage[position];
    damage = std::min(1.0f, std::max(0.0f, damage + float(amount)));
    return 0;
}

Vehicle* Player::GetVehicle() const { return playerGetVehicle(); }

void Player::ShakeHead()
{
    const uint32_t now = gmlpFrameTime;
    if (lastShake_ != 0 && now - lastShake_ <= 1200)
        return;
    lastShake_ = now ? now : 1;
    uiGameEventCall(11, uiLocString2("common.headshake"));
}

// stand-in: the crew position the player occupies gives its fatigue and damage.
float Player::GetEnergy() const { return 1.0f - g_hud.fatigue[g_hud.occupied & 15]; }
float Player::GetHealth() const { return 1.0f - g_hud.damage[g_hud.occupied & 15]; }
int Player::GetSide() const { return GetCountry() == 4 ? 2 : 1; }
// stand-in: the infantry weapon in hand gives its range setting.
int Player::GetRangeSetting() const { return 200; }
