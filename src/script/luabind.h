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

#include <cfloat>
#include <cmath>
#include <cstdint>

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

// A Lua number as the wrappers convert it (they cast the read value to the declared type):
// integers are truncated toward zero and keep their low 32 bits, floats saturate to infinity,
// so no number a script passes is an out-of-range conversion.
struct LuaBindNumber {
    double value;
    int64_t whole() const
    {
        if (!(value == value))
            return 0;
        if (value >= 9.2e18)
            return INT64_MAX;
        if (value <= -9.2e18)
            return INT64_MIN;
        return int64_t(value);
    }
    operator double() const { return value; }
    operator float() const
    {
        return value > FLT_MAX ? HUGE_VALF : value < -FLT_MAX ? -HUGE_VALF : float(value);
    }
    operator int() const { return int(int32_t(uint32_t(uint64_t(whole())))); }
    operator unsigned int() const { return uint32_t(uint64_t(whole())); }
    // The low 16 bits of the 32-bit integer.
    operator unsigned short() const { return uint16_t(uint32_t(int(*this))); }
    operator bool() const { return int(*this) != 0; }
};
inline LuaBindNumber luaBindNumber(lua_State* L, int narg, double def)
{
    return {lua_gettop(L) < narg ? def : lua_tonumber(L, narg)};
}
#define tolua_tonumber luaBindNumber
