/*
 * Builds a Lua state with a cut-down set of libraries, runs script text from the file layer in it
 * and turns failures into message lines. luaStart opens the standard libraries, then tolua++,
 * replaces some of their functions, adds the module game and last runs the common script. Runs go
 * through luaRunObject or luaCallGlobal, which set the chunk label, make a protected call, report
 * an error and restore the stack height. The label, the allocator pair and the list of open
 * machines are shared by these functions without locking, so they belong on one thread.
 */
#include "script/lua.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "ui/chat.h"
#include "ui/ui.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <tolua++.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <vector>

namespace {

std::string g_chunk = "?";
luaAllocFn g_alloc = nullptr;
void* g_allocUd = nullptr;
std::vector<lua_State*> g_machines; // open machines, for records freed by their owners

constexpr uint32_t kScriptLog = 64;

void* standardAlloc(void*, void* ptr, size_t, size_t nsize)
{
    if (nsize == 0) {
        free(ptr);
        return nullptr;
    }
    return realloc(ptr, nsize);
}

// Reached when an error is raised outside a protected call. Lua ends the process once this
// returns, so the log line is the last trace of the cause.
int panic(lua_State* L)
{
    dbgMessage(kScriptLog, 0, "LUA: unprotected error: %s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
    return 0;
}

// Lua chooses between its text parser and its bytecode loader by the first byte alone, so testing
// that byte is enough. The size test keeps an empty chunk from being read.
bool isBinaryChunk(const char* code, size_t size) { return size > 0 && code[0] == LUA_SIGNATURE[0]; }

// Loads a script file through the file layer as a chunk (pushed), or pushes nil and the
// reason and returns false. Binary chunks are refused.
bool loadScriptFile(lua_State* L, const char* path)
{
    char resolved[512];
    luaResolvePath(path, resolved, sizeof resolved);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!fsLoadFile(resolved, &data, &size) || !data) {
        free(data);
        lua_pushnil(L);
        lua_pushfstring(L, "cannot open %s", resolved);
        return false;
    }
    const char* code = reinterpret_cast<const char*>(data);
    const bool binary = isBinaryChunk(code, size);
    // A refused chunk does not reach luaL_loadbuffer, so no message is on the stack yet. The push
    // below supplies one, and both kinds of failure then leave exactly one message to put nil
    // under.
    const int status = binary ? LUA_ERRSYNTAX : luaL_loadbuffer(L, code, size, resolved);
    free(data);
    if (binary)
        lua_pushfstring(L, "%s: binary chunks are not run", resolved);
    if (status != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return false;
    }
    return true;
}

int baseLoadfile(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    return loadScriptFile(L, path) ? 1 : 2;
}

int baseDofile(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    // Dropping extra arguments leaves only the path, in slot 1, so after the call everything above
    // it is a result: two returned values give a top of 3 and a count of 2.
    lua_settop(L, 1);
    if (!loadScriptFile(L, path))
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// require through the file layer: "a.b" runs "a/b.lua" once; its result (true when none) is
// kept for later calls.
int baseRequire(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    // From here on slot 1 is the name and slot 2 will be the table of loaded modules; the absolute
    // indexes further down rely on it.
    lua_settop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "vy7_loaded");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, "vy7_loaded");
    }
    lua_getfield(L, 2, name);
    if (lua_toboolean(L, -1))
        return 1;
    lua_pop(L, 1);
    // No C++ object may be alive here: a Lua error jumps over destructors.
    char path[512];
    // Four bytes are held back for the suffix: at most 507 characters of the name are kept, and
    // 507 + 4 + the closing zero fill the 512 exactly. Longer names are cut.
    std::snprintf(path, sizeof path - 4, "%s", name);
    for (char* c = path; *c; ++c)
        if (*c == '.')
            *c = '/';
    std::strcat(path, ".lua");
    if (!loadScriptFile(L, path)) {
        lua_remove(L, -2);
        return lua_error(L);
    }
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, 2, name);
    return 1;
}

int baseLoadstring(lua_State* L)
{
    size_t size = 0;
    const char* code = luaL_checklstring(L, 1, &size);
    const char* chunk = luaL_optstring(L, 2, code);
    int status = LUA_ERRSYNTAX;
    if (isBinaryChunk(code, size))
        lua_pushliteral(L, "binary chunks are not run");
    else
        status = luaL_loadbuffer(L, code, size, chunk);
    if (status == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// load(reader [, name]): the pieces are gathered first, so a binary chunk can be refused.
int baseLoad(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunk = luaL_optstring(L, 2, "=(load)");
    // Keeps the name in slot 2, so the pointer taken from it stays valid while the reader runs.
    lua_settop(L, 2);
    // The buffer keeps its pieces on the Lua stack, so each pass must leave the stack balanced
    // apart from the value luaL_addvalue takes. That is why both ways out of the loop pop the
    // reader's last result first.
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1))
            return luaL_error(L, "reader function must return a string");
        if (lua_objlen(L, -1) == 0) {
            lua_pop(L, 1);
            break;
        }
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    size_t size = 0;
    const char* code = lua_tolstring(L, -1, &size);
    int status = LUA_ERRSYNTAX;
    if (isBinaryChunk(code, size))
        lua_pushliteral(L, "binary chunks are not run");
    else
        status = luaL_loadbuffer(L, code, size, chunk);
    if (status == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// print writes one script message line (the chat window and the debug log).
int basePrint(lua_State* L)
{
    const int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1))
            return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1)
            luaL_addchar(&b, '\t');
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    luaMessage(lua_tostring(L, -1));
    return 0;
}

void openLibrary(lua_State* L, lua_CFunction open, const char* name)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

// base, table, string, math and of os only clock, date and time.
void openSandbox(lua_State* L)
{
    openLibrary(L, luaopen_base, "");
    openLibrary(L, luaopen_table, LUA_TABLIBNAME);
    openLibrary(L, luaopen_string, LUA_STRLIBNAME);
    openLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    openLibrary(L, luaopen_os, LUA_OSLIBNAME);
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_newtable(L);
    for (const char* name : {"clock", "date", "time"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, LUA_OSLIBNAME);
    lua_pop(L, 1);
    // These must be set after luaopen_base, which defines most of the same names and would
    // otherwise overwrite them.
    const luaL_Reg base[] = {{"dofile", baseDofile},         {"loadfile", baseLoadfile}, {"require", baseRequire},
                             {"loadstring", baseLoadstring}, {"load", baseLoad},         {"print", basePrint},
                             {nullptr, nullptr}};
    for (const luaL_Reg* r = base; r->name; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setglobal(L, r->name);
    }
    // The string library's bytecode dump has no use without a loader of binary chunks.
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);
}

// tolua.cast only along a registered base; anything else gives nil.
int toluaCast(lua_State* L)
{
    const char* type = luaL_checkstring(L, 2);
    tolua_Error err;
    // A light userdata is turned away because tolua_tousertype reads the object's address out of
    // the value's block, and a light one has no such block.
    if (!lua_isuserdata(L, 1) || lua_islightuserdata(L, 1) || !tolua_isusertype(L, 1, type, 0, &err)) {
        lua_pushnil(L);
        return 1;
    }
    tolua_pushusertype(L, tolua_tousertype(L, 1, nullptr), type);
    return 1;
}

// The game owns every object scripts see here: a script may never make Lua free one.
int toluaTakeOwnership(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

void guardTolua(lua_State* L)
{
    // Must run after tolua_open, which creates this table with its own versions of the two
    // functions.
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, toluaCast);
        lua_setfield(L, -2, "cast");
        lua_pushcfunction(L, toluaTakeOwnership);
        lua_setfield(L, -2, "takeownership");
    }
    lua_pop(L, 1);
}

locale_t cLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

// Only the decimal mark changes how Lua writes and reads numbers; the switch is skipped when the
// thread's locale already has a point (events call into Lua on hot paths).
LuaCLocale::LuaCLocale() : saved_(nullptr)
{
    const char* mark = nl_langinfo(RADIXCHAR);
    if (mark && mark[0] == '.' && mark[1] == 0)
        return;
    // saved_ stays null when nothing was switched. Nested guards therefore cost only the check:
    // the inner one sees the point the outer one set, and its destructor restores nothing.
    if (cLocale())
        saved_ = uselocale(cLocale());
}

LuaCLocale::~LuaCLocale()
{
    if (saved_)
        uselocale(locale_t(saved_));
}

void luaSetAllocator(luaAllocFn alloc, void* ud)
{
    g_alloc = alloc;
    g_allocUd = ud;
}

const char* luaCurrentChunk() { return g_chunk.c_str(); }

const char* luaResolvePath(const char* path, char* out, size_t capacity)
{
    if (!path)
        path = "";
    // "include/common.lua" becomes "lua/include/common.lua", while "scenarios/a.lua" stays as it
    // is. A null path counts as empty and gives "lua/". A result that does not fit the capacity is
    // cut.
    const bool asIs = std::strncmp(path, "scenarios/", 10) == 0 || std::strncmp(path, "lua/", 4) == 0;
    std::snprintf(out, capacity, "%s%s", asIs ? "" : "lua/", path);
    return out;
}

lua_State* luaStart()
{
    LuaCLocale c;
    lua_State* L = lua_newstate(g_alloc ? g_alloc : standardAlloc, g_alloc ? g_allocUd : nullptr);
    if (!L) {
        uiConsoleprintf("Unable to start lua interpreter");
        return nullptr;
    }
    // Comes first because the setup below makes its Lua calls outside a protected call.
    lua_atpanic(L, panic);
    openSandbox(L);
    tolua_open(L);
    guardTolua(L);
    luaOpenGame(L);
    // Listed before the first script runs, so an object the game frees during that script is
    // forgotten in this machine too. A failed startup script is reported, but the machine is still
    // returned.
    g_machines.push_back(L);
    uiConsoleprintf("started Lua interpreter");
    if (!luaRunScript("include/common.lua", L))
        luaMessage("startup script failed");
    g_chunk = "?";
    return L;
}

bool luaStop(lua_State* L)
{
    g_chunk = "?";
    uiConsoleprintf("Stopping Lua VM");
    if (L) {
        // Taken off the list before it is closed, so luaForgetObjectEverywhere cannot visit a
        // closed state.
        g_machines.erase(std::remove(g_machines.begin(), g_machines.end(), L), g_machines.end());
        lua_close(L);
    }
    return true;
}

bool luaRunScript(const char* path, lua_State* L)
{
    char resolved[512];
    luaResolvePath(path, resolved, sizeof resolved);
    bool ran = false;
    if (L && path) {
        const int64_t file = fsOpen(resolved);
        if (file >= 0) {
            const int64_t size = fsFileSize(resolved);
            if (size > 0 && size < INT32_MAX) {
                // The string supplies the closing zero luaRunObject needs to measure the code. It
                // may stay alive across the run because luaRunObject uses a protected call, so a
                // script error does not jump over its destructor.
                std::string text(size_t(size), '\0');
                if (fsRead(file, text.data(), uint64_t(size)) == size)
                    ran = luaRunObject(resolved, text.c_str(), L);
            }
            fsClose(file);
        }
    }
    if (ran) {
        uiConsoleprintf("LUA RUN SCRIPT: %s", resolved);
        return true;
    }
    char message[sizeof "Unable to run " + 512];
    std::snprintf(message, sizeof message, "Unable to run %s", resolved);
    luaMessage(message);
    return false;
}

bool luaRunObject(const char* chunk, const char* code, lua_State* L)
{
    if (!code || !*code || !L) {
        uiConsoleprintf("%s called with null object", "luaRunObject");
        return false;
    }
    LuaCLocale c;
    g_chunk = chunk ? chunk : "?";
    const size_t size = std::strlen(code);
    // Remembered so that the error message can be dropped at the end: a run started from inside
    // another script must not disturb that script's stack.
    const int top = lua_gettop(L);
    int status = LUA_ERRSYNTAX;
    if (isBinaryChunk(code, size))
        lua_pushstring(L, "binary chunks are not run");
    else
        status = luaL_loadbuffer(L, code, size, g_chunk.c_str());
    if (status == 0)
        status = lua_pcall(L, 0, 0, 0);
    // The report comes before g_chunk is reset, or the line would carry "?" instead of the chunk's
    // name.
    if (status != 0) {
        const char* text = lua_tostring(L, -1);
        luaMessage(text ? text : "(error object is not a string)");
    }
    lua_settop(L, top);
    g_chunk = "?";
    return status == 0;
}

bool luaCallGlobal(const char* chunk, const char* function, const char* const* texts, int count, lua_State* L)
{
    if (!function || !L)
        return false;
    LuaCLocale c;
    g_chunk = chunk ? chunk : "?";
    const int top = lua_gettop(L);
    // "table.fn" names a function of a global table.
    const char* dot = std::strchr(function, '.');
    // "tut.onStep" looks up onStep in the global table tut. Only the first dot splits, so "a.b.c"
    // asks table a for the key "b.c". When the first part is not a table, nil is pushed so that
    // the function test below fails and reports it.
    if (dot) {
        lua_pushlstring(L, function, size_t(dot - function));
        lua_gettable(L, LUA_GLOBALSINDEX);
        if (lua_istable(L, -1))
            lua_getfield(L, -1, dot + 1);
        else
            lua_pushnil(L);
    } else {
        lua_getglobal(L, function);
    }
    int status = LUA_ERRRUN;
    if (!lua_isfunction(L, -1)) {
        lua_pushfstring(L, "%s is not a function", function);
    } else {
        for (int i = 0; i < count; ++i)
            lua_pushstring(L, texts[i] ? texts[i] : "");
        status = lua_pcall(L, count, 0, 0);
    }
    if (status != 0) {
        const char* text = lua_tostring(L, -1);
        luaMessage(text ? text : "(error object is not a string)");
    }
    lua_settop(L, top);
    g_chunk = "?";
    return status == 0;
}

void luaMessage(const char* text)
{
    if (!text)
        return;
    uiChatPrintLine("LUA(%s): %s\n", g_chunk.c_str(), text);
    dbgMessage(kScriptLog, 0, "LUA(%s): %s\n", g_chunk.c_str(), text);
}

void luaForgetObjectEverywhere(const void* object, const char* usertype)
{
    for (lua_State* L : g_machines)
        luaForgetObject(L, object, usertype);
}

void luaForgetObject(lua_State* L, const void* object, const char* usertype)
{
    if (!L || !object || !usertype)
        return;
    const int top = lua_gettop(L);
    luaL_getmetatable(L, usertype);
    if (lua_istable(L, -1)) {
        // tolua++ keeps the values it made in a weak table keyed by the object's address: the
        // class's own for classes with bases, else the registry's.
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushstring(L, "tolua_ubox");
            lua_rawget(L, LUA_REGISTRYINDEX);
        }
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, const_cast<void*>(object));
            lua_rawget(L, -2);
            if (lua_type(L, -1) == LUA_TUSERDATA) {
                // The block holds the object's address. Script variables that refer to this value
                // share the block, so clearing it empties the value for them all. The comparison
                // leaves a block that points elsewhere untouched.
                void** held = static_cast<void**>(lua_touserdata(L, -1));
                if (held && *held == object)
                    *held = nullptr;
            }
            lua_pop(L, 1);
            lua_pushlightuserdata(L, const_cast<void*>(object));
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
    }
    lua_settop(L, top);
}
