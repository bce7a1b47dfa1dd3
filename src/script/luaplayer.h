#pragma once
// Included by the player package's binding: the local player, the HUD toggles and crew damage.
#include "hud/pers.h"
#include "hud/player.h"
#include "veh/vehcomm.h"

// The vehicle record as scripts name it.
using vehVehicle = Vehicle;

// The game information and voice comms views act on a press.
inline unsigned luaToggleGameInfo(int value, unsigned code, unsigned)
{
    if (value != 0)
        persHUDToggleGameInfo(1, int(code), nullptr);
    return 0;
}
inline unsigned luaToggleVoiceComms(int value, unsigned code, unsigned)
{
    if (value != 0)
        persHUDToggleVoiceComms(1, int(code), nullptr);
    return 0;
}
inline vehVehicle* luaPlayerGetVehicle() { return playerGetVehicle(); }
inline unsigned luaApplyDamage(float amount, unsigned position, unsigned location, bool positionOnly)
{
    return persApplyDamage(amount, position, location, positionOnly);
}
