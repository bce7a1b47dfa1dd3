/*
 * Answers questions about the local player by reading other modules' state at the moment of the
 * call; the one value kept between calls is the time of the last head shake. The two vehicle class
 * tests parse a fixed identifier on first use, keep its class byte, and compare it with the given
 * vehicle and then with the player's own.
 */
#include "hud/player.h"

#include "app/gmlp.h"
#include "fps/fpscrew.h"
#include "hud/pers.h"
#include "net/vy7client.h"
#include "ui/chat_session.h"
#include "ui/uiloc.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <mutex>

Player* playerGetPlayer()
{
    static Player player;
    return &player;
}

int Player::GetCountry() const
{
    const GameClient* c = GameClient::existing();
    return c ? int(c->_classdata.persona.country) : 0;
}

Vehicle* Player::GetVehicle() const { return playerGetVehicle(); }

void Player::ShakeHead()
{
    const uint32_t now = gmlpFrameTime;
    // Unsigned subtraction keeps the gap right when the counter wraps. After a shake at 5000, a
    // call at 6200 is still dropped and one at 6201 passes. Zero means no shake yet, which is why
    // time 0 is stored as 1.
    if (lastShake_ != 0 && now - lastShake_ <= 1200)
        return;
    lastShake_ = now ? now : 1;
    uiGameEventCall(11, uiLocString2("common.headshake"));
}

float Player::GetEnergy() const
{
    float energy = 1;
    persGetPositionCondition(nullptr, &energy, nullptr, nullptr);
    return energy;
}

float Player::GetHealth() const
{
    float blood = 1;
    persGetPositionCondition(nullptr, nullptr, nullptr, &blood);
    return blood;
}

int Player::GetSide() const { return GetCountry() == 4 ? 2 : 1; }

int Player::GetRangeSetting() const
{
    if (!persIsVehicleCategory(VEH_TYPE_PERSON))
        return 200;
    // Starting at -1 makes a value left unwritten fall to 200; a reading of 150.7 is cut to 150.
    float range = -1;
    fpFPSGetWeaponValue(7, &range);
    return range > 0 ? int(range) : 200;
}

namespace {
// The class byte of an identifier, parsed once.
uint8_t classByteOf(std::once_flag& once, uint8_t& value, const char* ident)
{
    std::call_once(once, [&] {
        WEAPON_SPEC spec{};
        weapParseIdentString(&spec, ident);
        value = spec.wClass;
    });
    return value;
}

bool hasClass(const Vehicle* vehicle, uint8_t classByte)
{
    if (classByte == 0) // an identifier that didn't parse names no class
        return false;
    if (vehicle && vehicle->type && vehicle->type->WeaponSpec.wClass == classByte)
        return true;
    const Vehicle* player = persGetPlayerVehicle();
    return player && player->type && player->type->WeaponSpec.wClass == classByte;
}
} // namespace

bool persIsSeaVessel(const Vehicle* vehicle)
{
    static std::once_flag once;
    static uint8_t value;
    return hasClass(vehicle, classByteOf(once, value, "SV_sea.1"));
}

bool persIsBomber(const Vehicle* vehicle)
{
    static std::once_flag once;
    static uint8_t value;
    return hasClass(vehicle, classByteOf(once, value, "AC_bomber.1"));
}
