#pragma once
// Included by every generated package binding, after tolua++.h: the project's binding
// conventions where tolua++'s own differ.
//
// A nil (or absent without default) text reaches the game as the empty text, never as null:
// the game functions behind the wrappers take texts as C strings.
extern "C" {
#include <lua.h>
}
#include <tolua++.h>

inline const char* luaBindText(lua_State* L, int narg, const char* def)
{
    if (lua_gettop(L) < narg)
        return def ? def : "";
    const char* text = lua_tostring(L, narg);
    return text ? text : "";
}
#undef tolua_tocppstring
#define tolua_tostring luaBindText
#define tolua_tocppstring luaBindText
