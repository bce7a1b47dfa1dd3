/*
 * Shortens method lookup for a tolua++ class by putting fastIndex in front of the class's original
 * index event. luaInstallFastMethod builds the closures and hands them to fastIndex as upvalues.
 * At run time fastIndex tries the fast method's name, then the class table, then the original
 * event, so the cheapest test comes first.
 */
#include "script/luafast.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <initializer_list>

namespace {

// Upvalues: the class table, the constant type's metatable, tolua++'s index event, the fast
// method's name and the method.
int fastIndex(lua_State* L)
{
    if (lua_rawequal(L, 2, lua_upvalueindex(4))) {
        lua_pushvalue(L, lua_upvalueindex(5));
        return 1;
    }
    if (lua_type(L, 2) == LUA_TSTRING) {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(1));
        // Only C functions are answered here; a missing key or an entry of another kind goes on to
        // the original event.
        if (lua_iscfunction(L, -1))
            return 1;
        lua_pop(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(3));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

} // namespace

void luaInstallFastMethod(lua_State* L, const char* type, const char* method, lua_CFunction fast)
{
    const int top = lua_gettop(L);
    luaL_getmetatable(L, type);
    lua_pushfstring(L, "const %s", type);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const int cls = top + 1, constant = top + 2;
    if (lua_istable(L, cls) && lua_istable(L, constant)) {
        // One closure per metatable, its own metatable first: a value's self check then
        // matches on the first comparison.
        lua_pushvalue(L, cls);
        lua_pushvalue(L, constant);
        lua_pushcclosure(L, fast, 2);
        const int closure = lua_gettop(L);
        lua_pushvalue(L, constant);
        lua_pushvalue(L, cls);
        lua_pushcclosure(L, fast, 2);
        const int constClosure = lua_gettop(L);
        lua_pushstring(L, method);
        lua_pushvalue(L, closure);
        lua_rawset(L, cls);
        for (int mt : {cls, constant}) {
            lua_pushstring(L, "__index");
            lua_rawget(L, mt);
            const int original = lua_gettop(L);
            // Installing a second method on the type leaves the index event as it is, since
            // wrapping it again would only lengthen the chain. That method is then found through
            // the class table.
            if (lua_tocfunction(L, original) != fastIndex && lua_isfunction(L, original)) {
                lua_pushstring(L, "__index");
                lua_pushvalue(L, cls);
                lua_pushvalue(L, constant);
                lua_pushvalue(L, original);
                lua_pushstring(L, method);
                lua_pushvalue(L, mt == cls ? closure : constClosure);
                lua_pushcclosure(L, fastIndex, 5);
                lua_rawset(L, mt);
            }
            lua_settop(L, constClosure);
        }
    }
    lua_settop(L, top);
}
