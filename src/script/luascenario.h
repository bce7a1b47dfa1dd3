#pragma once
// Included by the scenario package's binding after luabind.h: the game's single scenario manager
// is never freed from a script, whether by delete or by a collector.
#include "script/scenario.h"

extern "C" {
#include <lauxlib.h>
}

template <typename T> void luaBindDelete(lua_State*, T* object) { delete object; }
inline void luaBindDelete(lua_State* L, ScenarioManager* manager)
{
    if (manager == ScenarioManager::GetInstance()) {
        luaL_error(L, "the game's scenario manager can't be deleted");
        return;
    }
    delete manager;
}
#undef Mtolua_delete
#define Mtolua_delete(exp) luaBindDelete(tolua_S, exp)
