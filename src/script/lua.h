#pragma once
// The Lua host: makes and closes the Lua machine of tutorial and scenario scripts, runs script
// files and code in it, turns script errors into "LUA(chunk): ..." lines, and registers the
// module `game`. Main thread only; the host keeps no machine between calls.
//
// The machine is a sandbox: base (with dofile, loadfile and require through the file layer and
// no binary chunks), table, string, math and of os only clock, date and time. Lua reads and
// prints numbers in the C locale whatever the program's locale.
#include <cstddef>
#include <cstdint>

struct lua_State;
using luaAllocFn = void* (*)(void* ud, void* ptr, size_t osize, size_t nsize);

// A ready machine with "include/common.lua" run, or null when no Lua state can be made.
lua_State* luaStart();
// Closes the machine; true.
bool luaStop(lua_State* L);
// Runs the file ("scenarios/..." and "lua/..." as they are, anything else under "lua/"); true
// when it ran to its end.
bool luaRunScript(const char* path, lua_State* L);
// Compiles the code under the chunk name and runs it; true without a Lua error.
bool luaRunObject(const char* chunk, const char* code, lua_State* L);
// Calls the global function with the texts as its arguments (data stays data: nothing is formatted
// into code). False when it is missing or fails; failures are reported like a chunk's.
bool luaCallGlobal(const char* chunk, const char* function, const char* const* texts, int count, lua_State* L);
// One "LUA(<chunk>): <text>" line in the chat window and the debug log; null writes nothing.
void luaMessage(const char* text);
// The chunk of the run in progress, "?" outside runs.
const char* luaCurrentChunk();
// The path luaRunScript opens for a script path.
const char* luaResolvePath(const char* path, char* out, size_t capacity);

// Makes every script value of the object as that usertype refer to nothing (its use then
// raises the nil-self error) and forgets it, so a new object at the same address gets a new
// value. For records the game frees while a script may still hold them.
void luaForgetObject(lua_State* L, const void* object, const char* usertype);
// The same in every machine luaStart made and luaStop has not closed (records whose owner does
// not know which machines hold them: views, vehicles).
void luaForgetObjectEverywhere(const void* object, const char* usertype);

// Tests and the fuzz target: the allocator of the next machines (null: the standard one).
void luaSetAllocator(luaAllocFn alloc, void* ud);

// Sets the C locale on this thread for the lifetime of the guard (Lua formats and reads
// numbers with the C library's locale-dependent calls).
class LuaCLocale {
public:
    LuaCLocale();
    ~LuaCLocale();
    LuaCLocale(const LuaCLocale&) = delete;
    LuaCLocale& operator=(const LuaCLocale&) = delete;

private:
    void* saved_;
};

// The module `game` and the package table of game.LoadLib (luagame.cpp).
void luaOpenGame(lua_State* L);
// Opens the package by name, ignoring case: false when no package has that name.
bool luaOpenPackage(lua_State* L, const char* name);
