#pragma once
// Included by the input package's binding: the codes of the input layer and its key-map texts.
#include "input/iac.h"
#include "input/imapfn.h"
#include "input/imapname.h"
#include "input/keymapedit.h"

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include <cstdint>

// The key-map categories.
enum {
    VY7_FUNC_CATEGORY_GENERAL = 0,
    VY7_FUNC_CATEGORY_VIEW = 1,
    VY7_FUNC_CATEGORY_AIR = 2,
    VY7_FUNC_CATEGORY_TANK = 3,
    VY7_FUNC_CATEGORY_TRUCK = 4,
    VY7_FUNC_CATEGORY_ATGUN = 5,
    VY7_FUNC_CATEGORY_PERSON = 6,
    VY7_FUNC_CATEGORY_SEA = 7,
    VY7_FUNC_CATEGORY_EZ = 8,
    VY7_FUNC_NUM_CATEGORIES = 9,
};

// Every code is the signed reading of its 32 bits: the mouse axes are negative numbers.
#define tolua_constant(L, name, value) tolua_constant(L, name, lua_Number(int32_t(uint32_t(value))))

inline const char* luaText(const char* text) { return text ? text : ""; }
inline const char* luaGetFuncName(unsigned code) { return luaText(vy7GetFuncName(int32_t(code))); }
inline const char* luaFuncHeader(unsigned code) { return luaText(vy7funcHeader(int32_t(code))); }
inline const char* luaFunctionControlName(unsigned code) { return luaText(vy7FunctionControlName(int32_t(code))); }
inline const char* luaGetFuncKeyname(int category, int vehicleType, unsigned code, int value, int kind)
{
    return luaText(vy7imapGetFuncKeyname(category, vehicleType, int32_t(code), value, kind));
}
