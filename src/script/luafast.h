#pragma once
// Fast paths for methods scripts call in tight loops. tolua++ finds a method through its
// general index event (the value's peer table, then each metatable, then the variables) and
// checks self by the type's name in the registry; a class given a fast method finds its methods
// in the class table first, and the fast method checks self against the type's two metatables
// directly. Everything else keeps tolua++'s own paths and errors.
extern "C" {
#include <lua.h>
}

// Replaces the class's method with `fast` (a closure whose upvalues are the type's and the
// constant type's metatables) and the class's index event with one that looks methods up
// first and answers the method's name at once (on the constant type's metatable with a twin
// closure whose upvalues come the other way round). Nothing when the type is not registered.
void luaInstallFastMethod(lua_State* L, const char* type, const char* method, lua_CFunction fast);
// In a fast method: self (stack slot 1) when it is a live value of the closure's type with
// one argument per parameter (`arguments` values follow it and the stack holds no more), else
// null: the method then checks and raises as the generated binding does.
inline void* luaFastSelf(lua_State* L, int arguments)
{
    // Only a full userdata can carry a type's metatable (a light one has none in the sandbox).
    void* block = lua_touserdata(L, 1);
    if (!block || lua_gettop(L) != arguments + 1 || !lua_getmetatable(L, 1))
        return nullptr;
    const bool ours = lua_rawequal(L, -1, lua_upvalueindex(1)) || lua_rawequal(L, -1, lua_upvalueindex(2));
    lua_pop(L, 1);
    return ours ? *static_cast<void**>(block) : nullptr;
}
