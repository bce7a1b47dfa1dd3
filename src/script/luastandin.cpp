// Packages whose bindings come later: each opens an empty global table of its name.
#include "script/luapackages.h"

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

namespace {
int emptyPackage(lua_State* L, const char* name)
{
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, name, 0);
    tolua_endmodule(L);
    return 1;
}
} // namespace

// stand-in: the ui, input, player, vehicle, morv, weapon, terrain, ob and map bindings replace
// these.
int luaOpenUiStandIn(lua_State* L) { return emptyPackage(L, "ui"); }
int luaOpenInputStandIn(lua_State* L) { return emptyPackage(L, "input"); }
int luaOpenPlayerStandIn(lua_State* L) { return emptyPackage(L, "player"); }
int luaOpenVehicleStandIn(lua_State* L) { return emptyPackage(L, "vehicle"); }
int luaOpenMorvStandIn(lua_State* L) { return emptyPackage(L, "morv"); }
int luaOpenWeaponStandIn(lua_State* L) { return emptyPackage(L, "weapon"); }
int luaOpenTerrainStandIn(lua_State* L) { return emptyPackage(L, "terrain"); }
int luaOpenObStandIn(lua_State* L) { return emptyPackage(L, "ob"); }
int luaOpenMapStandIn(lua_State* L) { return emptyPackage(L, "map"); }
