// The module `game` every machine has from its start, and the package table of game.LoadLib.
#include "script/lua.h"
#include "script/luapackages.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "fps/fps.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "ml/mlspawn.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "ui/uispawn.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <strings.h>

namespace {

// "Returns its last argument": one value, the last argument as given (nil without any).
int lastArgument(lua_State* L)
{
    if (lua_gettop(L) == 0)
        lua_pushnil(L);
    else
        lua_pushvalue(L, lua_gettop(L));
    return 1;
}

// A value of the usertype (or of its plain form), else null: nothing else counts.
const void* objectArgument(lua_State* L, int index, const char* type)
{
    tolua_Error err;
    if (lua_type(L, index) != LUA_TUSERDATA || !tolua_isusertype(L, index, type, 0, &err))
        return nullptr;
    // Reads the address out of the value, so one that luaForgetObject has emptied gives null here
    // as well.
    return tolua_tousertype(L, index, nullptr);
}

const VehicleType* vehicleTypeArgument(lua_State* L, int index)
{
    return static_cast<const VehicleType*>(objectArgument(L, index, "const vehType"));
}

// Numeric strings count too, as lua_isnumber accepts them; a missing or unsuitable argument
// becomes 0.
double numberArgument(lua_State* L, int index) { return lua_isnumber(L, index) ? lua_tonumber(L, index) : 0.0; }

void clearSpawnPlace() { mlSetSpawnStuff(0, 0, -1, 1); }

int gameLoadLib(lua_State* L)
{
    // Success returns no value and failure returns the last argument: LoadLib("ui") gives nil in
    // an assignment, while an unknown LoadLib("nosuch") gives "nosuch" back. An empty or non-text
    // name fails too.
    const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    if (!name || !*name || !luaOpenPackage(L, name))
        return lastArgument(L);
    return 0;
}

int gameRunScript(lua_State* L)
{
    // The file runs in the calling script's own machine. luaRunScript protects the run, so an
    // error in the file is reported and the caller carries on, with its last argument as the
    // result.
    const char* path = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    if (!path || !luaRunScript(path, L))
        return lastArgument(L);
    return 0;
}

int gameSendChat(lua_State* L)
{
    if (!rnmainIsOnline())
        return lastArgument(L);
    const char* text = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    if (!text || !*text)
        return lastArgument(L);
    // A command that gives 0 or less ends here with no value and nothing is sent; one that gives
    // more than 0 goes on to be sent as chat.
    if (chatIsCommandText(text) && chatRunCommandText(text) <= 0)
        return 0;
    GameClient::instance()->SendChat(int(chatChannelMask() & 0x3F), text);
    return lastArgument(L);
}

int gameSpawn(lua_State* L)
{
    bool sent = false;
    // Works only offline and outside the game; otherwise, or when the first argument is no vehicle
    // type, the script gets false.
    if (!uiInGame() && !rnmainIsOnline()) {
        const VehicleType* type = vehicleTypeArgument(L, 1);
        const auto* object = static_cast<const StratDB::StratObject*>(objectArgument(L, 2, "const StratDB::StratObject"));
        if (type) {
            clearSpawnPlace();
            // The place is optional: without a StratObject, or when uiFindSpawnPoint finds none
            // for this type, the request goes out after the clearing call alone.
            if (object)
                if (const StratDB::StratObject* spawn = uiFindSpawnPoint(object, type))
                    mlSetSpawnStuff(spawn->SupercellX, spawn->SupercellY, int(spawn->Id), 1);
            vehcommSendVehicleRequest(type->VehicleTypeNum, nullptr, 0);
            sent = true;
        }
    }
    lua_pushboolean(L, sent);
    return 1;
}

int gameSpawnAt(lua_State* L)
{
    bool sent = false;
    const VehicleType* type = vehicleTypeArgument(L, 1);
    if (!uiInGame() && type) {
        const double position[3] = {numberArgument(L, 2), numberArgument(L, 3), numberArgument(L, 4)};
        // Online, the position goes out through the game client in one call. Offline, it is queued
        // with a zero orientation before the vehicle request is made.
        if (rnmainIsOnline()) {
            GameClient::instance()->SpawnAt(vehtypeSpec(*type), position);
        } else {
            const double orientation[3] = {0, 0, 0};
            clearSpawnPlace();
            mlQueueSpawnPosition(0, position, orientation);
            vehcommSendVehicleRequest(type->VehicleTypeNum, nullptr, 0);
        }
        sent = true;
    }
    lua_pushboolean(L, sent);
    return 1;
}

int gameDespawn(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int gameFrametime(lua_State* L)
{
    lua_pushnumber(L, lua_Number(gmlpFrameTime));
    return 1;
}

int gameZireza(lua_State* L)
{
    lua_pushboolean(L, rnmainIsOnline() != 0);
    return 1;
}

int gameIngame(lua_State* L)
{
    lua_pushboolean(L, uiInGame());
    return 1;
}

// No setting or command of the game turns the super-float and super-trooper switches on.
int gameSuperFloat(lua_State* L)
{
    lua_pushboolean(L, persIsVehicleCategory(1));
    return 1;
}

int gameSuperTroop(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int gameOS(lua_State* L)
{
    lua_pushnumber(L, 0);
    return 1;
}

int gameDead(lua_State* L)
{
    const Vehicle* vehicle = persGetPlayerVehicle();
    // Starts as true, so having no vehicle counts as dead. For category 2 the first-person state
    // decides, otherwise the model flag. A null modelData is allowed and counts as no killer
    // noted.
    bool dead = true;
    // An ended record or one with a killer noted is dead before the model or soldier says so.
    if (vehicle && vehicle->endedTime == 0 && !(vehicle->modelData && vehicle->modelData->killerSent != 0))
        dead = persIsVehicleCategory(2) ? fpFPSIsDead() : vehCheckModelFlag(vehicle);
    lua_pushboolean(L, dead);
    return 1;
}

const luaL_Reg kGame[] = {
    {"LoadLib", gameLoadLib},       {"RunScript", gameRunScript},   {"SendChat", gameSendChat},
    {"Spawn", gameSpawn},           {"SpawnAt", gameSpawnAt},       {"Despawn", gameDespawn},
    {"Frametime", gameFrametime},   {"Zireza", gameZireza},         {"Ingame", gameIngame},
    {"SuperFloat", gameSuperFloat}, {"SuperTroop", gameSuperTroop}, {"OS", gameOS},
    {"Dead", gameDead},
};

struct Package {
    const char* name;
    int (*open)(lua_State*);
};
// The order matters to luaPackageName, which takes a position in this table: 0 is "fp" and 13 is
// "scenario".
const Package kPackages[] = {
    {"fp", tolua_fp_open},         {"cfg", tolua_cfg_open},         {"ui", luaOpenUi},
    {"tutorial", tolua_tutorial_open}, {"input", tolua_input_open}, {"player", tolua_player_open},
    {"vehicle", luaOpenVehicle}, {"morv", luaOpenMorv}, {"strat", tolua_strat_open},
    {"weapon", tolua_weapon_open}, {"terrain", tolua_terrain_open}, {"ob", tolua_ob_open},
    {"map", tolua_map_open},     {"scenario", tolua_scenario_open},
};

} // namespace

void luaOpenGame(lua_State* L)
{
    tolua_module(L, nullptr, 0);
    // tolua_beginmodule leaves the table being filled on the stack for the calls that follow and
    // tolua_endmodule takes it off, so the pairs must nest: the global table outside, game inside.
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "game", 0);
    tolua_beginmodule(L, "game");
    for (const luaL_Reg& r : kGame)
        tolua_function(L, r.name, r.func);
    tolua_endmodule(L);
    tolua_endmodule(L);
}

bool luaOpenPackage(lua_State* L, const char* name)
{
    for (const Package& p : kPackages)
        if (strcasecmp(name, p.name) == 0) {
            const int top = lua_gettop(L);
            p.open(L);
            // Drops whatever the opener left on the stack, so the caller finds the height it had
            // before.
            lua_settop(L, top);
            return true;
        }
    return false;
}

const char* luaPackageName(int position)
{
    // A negative position or one past the end gives null, so a caller can count up from 0 until
    // null.
    return position >= 0 && position < int(sizeof kPackages / sizeof kPackages[0]) ? kPackages[position].name : nullptr;
}
