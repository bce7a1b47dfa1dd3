#pragma once
// The script player: the one static record of the player's own state. Main thread only.
#include <cstdint>

struct Vehicle;

class Player {
public:
    // The player's country code as the game client holds it.
    // stand-in: the script player replaces this; the session and tests set the country.
    int GetCountry() const { return country; }
    Vehicle* GetVehicle() const;
    // The interface's game event 11 with the head-shake text, at most once in 1200 ms.
    void ShakeHead();
    float GetEnergy() const;
    float GetHealth() const;
    // 2 for country 4, else 1.
    int GetSide() const;
    int GetRangeSetting() const;
    int country = 0;

private:
    uint32_t lastShake_ = 0;
};

Player* playerGetPlayer();

// The states of the preference "app.hudvisible".
enum { HUD_CYCLE_OFF = 0, HUD_CYCLE_RESET = 1, HUD_CYCLE_ON = 2, HUD_CYCLE_INVALID = 3 };

// Key-map handlers of the HUD and its readout (value, function code, source): they act on a
// non-zero value, post the input event and store their state; 0.
unsigned persHUDToggleHUD(int value, unsigned code, unsigned source);
unsigned persHUDToggleReadout(int value, unsigned code, unsigned source);
// Resets for any value.
unsigned persHUDResetHUD(int value, unsigned code, unsigned source);
// The lock persHUDToggleHUD obeys.
void persHUDLock(bool locked);
void persHUDShowHUD();
void persHUDHideHUD(bool close);
// Damage to crew position 0 to 15 by location kind 0 to 3; anything else, or after the player
// bailed out, changes nothing. 0.
unsigned persApplyDamage(double amount, unsigned position, unsigned location, bool positionOnly);

// stand-in: the player view's HUD view, readout and crew wounds replace this record.
struct PlayerHudStandIn {
    int state = HUD_CYCLE_ON;
    bool locked = false;
    bool viewExists = false;
    bool shown = false;
    bool readoutShown = false;
    int damageCalls = 0;
    float lastDamage = 0;
    unsigned lastPosition = 0;
    bool lastPositionOnly = false;
    unsigned occupied = 0;
    float damage[16] = {};
    float fatigue[16] = {};
};
PlayerHudStandIn& playerHudStandIn();
