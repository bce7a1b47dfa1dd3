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

// stand-in: the map binding replaces this.
int luaOpenMapStandIn(lua_State* L) { return emptyPackage(L, "map"); }
