// The Lua host: paths, messages, the module game and the sandbox.
#include "../../../tests/fakes/player_vehicle.h"
#include "script_fixture.h"

#include "script/luapackages.h"

#include "../../../tests/fakes/comma_locale.h"

#include "core/dbg.h"
#include "fps/fps.h"
#include "hud/pers.h"
#include "ml/mlspawn.h"
#include "net/vy7client.h"
#include "veh/vehtype.h"

#include <tolua++.h>

#include <clocale>
#include <langinfo.h>
#include <cstring>

namespace {

using Lua = ScriptTest;

TEST_F(Lua, ScriptPathsResolveUnderTheLuaFolder)
{
    // Both leading folder names are compared with case. "scenarios/" and "lua/" pass through as
    // they stand, while "Lua/x.lua" counts as a plain relative path and becomes "lua/Lua/x.lua".
    const struct {
        const char* path;
        const char* opened;
    } rows[] = {
        {"scenarios/a.lua", "scenarios/a.lua"},
        {"tutorials/basic/one.lua", "lua/tutorials/basic/one.lua"},
        {"Lua/x.lua", "lua/Lua/x.lua"},
        {"lua/include/common.lua", "lua/include/common.lua"},
        {"Scenarios/b.lua", "lua/Scenarios/b.lua"},
    };
    for (const auto& row : rows) {
        char out[256];
        EXPECT_STREQ(luaResolvePath(row.path, out, sizeof out), row.opened) << row.path;
    }
}

TEST_F(Lua, StartRunsTheStartupScriptAndEmptyFilesFail)
{
    lua_State* L = machine();
    ASSERT_TRUE(L);
    EXPECT_EQ(global(L, "common"), "true");
    write("lua/x.lua", "");
    // Drains what was logged so far. lines() hands over the messages and forgets them, so each
    // comparison below sees just the run before it.
    lines();
    // A script file that exists but is empty fails with the same message as one that is missing.
    EXPECT_FALSE(luaRunScript("x.lua", L));
    EXPECT_EQ(lines(), (std::vector<std::string>{"LUA(?): Unable to run lua/x.lua\n"}));
    EXPECT_FALSE(luaRunScript("missing.lua", L));
    EXPECT_EQ(lines(), (std::vector<std::string>{"LUA(?): Unable to run lua/missing.lua\n"}));
    EXPECT_FALSE(luaRunScript("../outside.lua", L)) << "the file layer keeps scripts inside the data";
    EXPECT_FALSE(luaRunObject("chunk", "", L));
    EXPECT_FALSE(luaRunObject("chunk", nullptr, L));
}

TEST_F(Lua, AStartupScriptThatFailsLeavesAUsableMachine)
{
    // Must be written before machine() is called, because starting the machine is what runs this
    // script.
    write("lua/include/common.lua", "error('broken')\n");
    lua_State* L = machine();
    ASSERT_TRUE(L);
    // One failure is reported at three levels: the Lua error under its chunk's name, the file that
    // could not be run, then the start itself. The last two come after the chunk has ended, hence
    // the question mark.
    EXPECT_EQ(lines(), (std::vector<std::string>{"LUA(lua/include/common.lua): [string \"lua/include/common.lua\"]:1: broken\n",
                                                 "LUA(?): Unable to run lua/include/common.lua\n",
                                                 "LUA(?): startup script failed\n"}));
    EXPECT_EQ(run(L, "x = 1 + 1"), "");
}

TEST_F(Lua, ErrorsCarryTheirChunkAndAQuestionMarkAfterANestedRun)
{
    lua_State* L = machine();
    write("lua/inner.lua", "inner = 1\n");
    write("lua/outer.lua", "game.RunScript('inner.lua')\nerror('late')\n");
    write("lua/bad.lua", "x = = 1\n");
    lines();
    EXPECT_FALSE(luaRunScript("outer.lua", L));
    EXPECT_EQ(global(L, "inner"), "1");
    const auto out = lines();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "LUA(?): [string \"lua/outer.lua\"]:2: late\n");
    EXPECT_FALSE(luaRunScript("bad.lua", L));
    const auto bad = lines();
    ASSERT_EQ(bad.size(), 2u);
    // rfind with position 0 is a starts-with test. The rest of the line is the Lua parser's own
    // wording and is left open.
    EXPECT_EQ(bad[0].rfind("LUA(lua/bad.lua): [string \"lua/bad.lua\"]:1:", 0), 0u) << bad[0];
    EXPECT_STREQ(luaCurrentChunk(), "?");
    // Script and error texts are arguments, never formats.
    EXPECT_FALSE(luaRunObject("%s%n", "error('%s%n%d')", L));
    // luaRunObject logs the Lua error alone. The "Unable to run" line belongs to luaRunScript,
    // which is why the file runs above gave two lines.
    EXPECT_EQ(lines(), (std::vector<std::string>{"LUA(%s%n): [string \"%s%n\"]:1: %s%n%d\n"}));
}

TEST_F(Lua, MessageLinesGoToTheScriptCategoryOfTheDebugLog)
{
    lua_State* L = machine();
    // The categories outlive this test, so they are kept here and put back below. dbgSetCategories
    // switches just the bits it is given, hence the clearing of DBG_ALL before the saved set is
    // turned on.
    const uint32_t saved = dbgGetCategories();
    dbgSetCategories(DBG_ALL, false);
    dbgSetCategories(DBG_UI, true);
    dbgSetCategories(DBG_CONSOLE, true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(L, "print('one', 2, true, nil)"), "");
    // With DBG_UI off and DBG_OLD on, "two" must stay out of the log, which shows that script
    // messages go by DBG_UI and not by DBG_OLD.
    dbgSetCategories(DBG_UI, false);
    dbgSetCategories(DBG_OLD, true);
    luaMessage("two");
    luaStop(L);
    // luaStop has ended the machine, so the fixture's pointer is cleared and can't be used for it
    // again.
    L_ = nullptr;
    const std::string err = ::testing::internal::GetCapturedStderr();
    dbgSetCategories(DBG_ALL, false);
    dbgSetCategories(saved, true);
    EXPECT_NE(err.find("LUA(?): one\t2\ttrue\tnil"), std::string::npos) << err;
    EXPECT_EQ(err.find("LUA(?): two"), std::string::npos) << err;
    EXPECT_NE(err.find("CONSOLE: Stopping Lua VM"), std::string::npos) << err;
    // The message hook behind lines() gets both texts, whichever categories are switched on.
    EXPECT_EQ(lines(), (std::vector<std::string>{"LUA(?): one\t2\ttrue\tnil\n", "LUA(?): two\n"}));
}

TEST_F(Lua, LoadLibOpensPackagesByNameIgnoringCase)
{
    lua_State* L = machine();
    // select('#', ...) counts the returned values. An opened package gives none and an unknown one
    // gives its name back; a plain assignment would show no value and nil alike as nil, as with d.
    EXPECT_EQ(run(L, "a = select('#', game.LoadLib('MAP')); b = game.LoadLib('nopkg'); c = game.LoadLib('')\n"
                     "d = game.LoadLib(); e = select('#', game.LoadLib('Fp'))"),
              "");
    EXPECT_EQ(global(L, "a"), "0");
    EXPECT_EQ(run(L, "assert(type(map) == 'table')"), "");
    EXPECT_EQ(global(L, "b"), "nopkg");
    EXPECT_EQ(global(L, "c"), "");
    EXPECT_EQ(global(L, "d"), "nil");
    EXPECT_EQ(global(L, "e"), "0");
    EXPECT_EQ(run(L, "assert(type(fp.fpFPSIsDead) == 'function')"), "");
    EXPECT_EQ(run(L, "game.LoadLib('fp'); assert(fp.NUM_WEAPONS == 65)"), "") << "opening twice keeps one set";
    const char* names[] = {"fp", "cfg", "ui", "tutorial", "input", "player", "vehicle",
                           "morv", "strat", "weapon", "terrain", "ob", "map", "scenario"};
    // Pins the order of the package list as well as its names; index 14, one past the end, gives
    // null and so ends a walk over the list.
    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ(luaPackageName(i), names[i]);
    EXPECT_EQ(luaPackageName(14), nullptr);
    // A function added to or taken from the table game must change this 13. Passing n as the
    // assert's message makes a miscount report the number found.
    EXPECT_EQ(run(L, "local n = 0 for k in pairs(game) do n = n + 1 end assert(n == 13, n)"), "");
}

TEST_F(Lua, GameFunctionsAnswerTheirPlainValues)
{
    lua_State* L = machine();
    // The soldier and the player's vehicle are shared state, so both are reset first. Without a
    // vehicle Dead() answers true and SuperFloat() false.
    fpsTrooperStandIn() = FpsTrooperStandIn{};
    persSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(run(L, "assert(game.OS() == 0) assert(game.Despawn() == false) assert(game.Dead() == true)\n"
                     "assert(game.Zireza() == false) assert(game.Ingame() == false) assert(game.SuperTroop() == false)\n"
                     "assert(type(game.Frametime()) == 'number')"),
              "");
    // Offline chat sends nothing and hands the text back.
    EXPECT_EQ(run(L, "r = game.SendChat('hello there')"), "");
    EXPECT_EQ(global(L, "r"), "hello there");
    EXPECT_EQ(run(L, "assert(game.SuperFloat() == false)"), "");
    {
        // The braces destroy the floater before the ground vehicle is made, so the two don't exist
        // at the same time.
        FakePlayerVehicle floater(VEH_TYPE_FLOATER);
        EXPECT_EQ(run(L, "assert(game.SuperFloat() == true)"), "") << "a floater's vehicle";
    }
    {
        // A live ground vehicle is not dead; an ended record or a recorded killer is.
        FakePlayerVehicle tank(VEH_TYPE_GROUND);
        EXPECT_EQ(run(L, "assert(game.Dead() == false)"), "");
        tank.vehicle.endedTime = 5;
        EXPECT_EQ(run(L, "assert(game.Dead() == true)"), "") << "ended";
        // Each cause of death is set back to zero before the next is tried, so that killerSent has
        // to give the true answer by itself.
        tank.vehicle.endedTime = 0;
        tank.own()->killerSent = 7;
        EXPECT_EQ(run(L, "assert(game.Dead() == true)"), "") << "killer recorded";
        tank.own()->killerSent = 0;
        EXPECT_EQ(run(L, "assert(game.Dead() == false)"), "");
    }
    // Online, a line that is no command is sent and handed back.
    rnmainOnline = 1;
    // The text is sent twice: the first call is just counted, and the second gives r its value.
    EXPECT_EQ(run(L, "n, r = select('#', game.SendChat('hello')), game.SendChat('hello')"), "");
    EXPECT_EQ(global(L, "n"), "1");
    EXPECT_EQ(global(L, "r"), "hello");
    rnmainOnline = 0;
    // A script that can't be run gives its name back, which lets the caller tell failure from the
    // empty result of success.
    EXPECT_EQ(run(L, "r = game.RunScript('none.lua')"), "");
    EXPECT_EQ(global(L, "r"), "none.lua");
    write("lua/ok.lua", "ok = true\n");
    EXPECT_EQ(run(L, "n = select('#', game.RunScript('ok.lua'))"), "");
    EXPECT_EQ(global(L, "n"), "0") << "a script that ran gives no value";
    EXPECT_EQ(run(L, "assert(math.floor(2.5) == 2 and table.concat({1, 2}) == '12' and string.len('ab') == 2)"), "");
}

TEST_F(Lua, SpawnsOfflineAndOnline)
{
    lua_State* L = machine();
    // Static because Lua is handed the bare address: the object has to outlive the machine that
    // refers to it.
    static VehicleType type{};
    type.VehicleTypeNum = 3;
    // The type name has to be known to tolua before an object is pushed under it, or the argument
    // check in Spawn and SpawnAt has nothing to match.
    tolua_usertype(L, "vehType");
    tolua_pushusertype(L, &type, "vehType");
    lua_setglobal(L, "vt");
    // Offline the place is queued level, as position key 0, and the chosen spawn place cleared.
    const double before[3] = {1, 2, 3};
    // Fills the place with other values first. Otherwise the zeros and -1 checked below could be
    // left from the start and prove nothing about SpawnAt.
    mlQueueSpawnPosition(4, before, before);
    mlSetSpawnStuff(5, 6, 7, 8);
    // Coordinates are converted leniently: the text '5' becomes 5.0, 'abc' becomes 0.0 without an
    // error, and 7.5 stays as it is.
    EXPECT_EQ(run(L, "a = game.SpawnAt(vt, '5', 'abc', 7.5)"), "");
    EXPECT_EQ(global(L, "a"), "true");
    // A reference to the live record, so the checks after the later calls read the new state
    // without fetching it again.
    const MlSpawnPlace& place = mlSpawnPlace();
    EXPECT_TRUE(place.spawnQueued);
    EXPECT_EQ(place.queuedKind, 0u);
    EXPECT_EQ(place.queuedPosition[0], 5.0);
    EXPECT_EQ(place.queuedPosition[1], 0.0);
    EXPECT_EQ(place.queuedPosition[2], 7.5);
    for (double angle : place.queuedAngles)
        EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(place.spawnId, -1);
    EXPECT_EQ(place.spawnCellX, 0);
    // Dirties the chosen place once more, this time for Spawn. The calls around it with a text or
    // a plain table are refused with false and raise no error.
    mlSetSpawnStuff(5, 6, 7, 8);
    EXPECT_EQ(run(L, "b = game.SpawnAt('not a type', 1, 2, 3); c = game.Spawn(vt); d = game.Spawn({})"), "");
    EXPECT_EQ(place.spawnCellX, 0) << "the chosen spawn place is cleared";
    EXPECT_EQ(place.spawnCellY, 0);
    EXPECT_EQ(place.spawnId, -1);
    // The cleared state is not all zeros: the number goes back to 1 and the id to -1.
    EXPECT_EQ(place.spawnNumber, 1);
    EXPECT_EQ(global(L, "b"), "false");
    EXPECT_EQ(global(L, "c"), "true");
    EXPECT_EQ(global(L, "d"), "false");

    rnmainOnline = 1;
    GameClient::instance()->spawnstate = 0;
    // Online the two calls differ: Spawn answers false, while SpawnAt passes the request to the
    // game client, whose spawnstate goes from 0 to 1.
    EXPECT_EQ(run(L, "e = game.Spawn(vt); f = game.SpawnAt(vt, 1, 2, 3)"), "");
    EXPECT_EQ(global(L, "e"), "false");
    EXPECT_EQ(global(L, "f"), "true");
    EXPECT_EQ(GameClient::instance()->spawnstate, 1) << "the game client took the spawn-at request";
    // Once the player counts as in the game, the same SpawnAt call that was accepted above is
    // refused.
    uiSetInGameStandIn(true);
    EXPECT_EQ(run(L, "g = game.SpawnAt(vt, 1, 2, 3)"), "");
    EXPECT_EQ(global(L, "g"), "false");
}

TEST_F(Lua, TheSandboxHasNoFilesProcessesOrNativeLoaders)
{
    lua_State* L = machine();
    // The dump row takes a Lua function: dumping a C one fails even where the dump exists.
    const char* refused[] = {"io.open('x')", "os.execute('true')", "package.loadlib('libc.so.6', 'puts')",
                             "os.remove('x')", "os.rename('a', 'b')", "os.exit(1)", "os.getenv('HOME')",
                             "debug.getinfo(1)", "string.dump(function() end)"};
    // run() returns the error text, empty on success. Any error will do here, whether the function
    // refuses or does not exist.
    for (const char* code : refused)
        EXPECT_NE(run(L, code), "") << code;
    EXPECT_EQ(run(L, "assert(os.clock() >= 0) assert(type(os.date('%Y')) == 'string') assert(os.time() > 0)"), "");
    // Binary chunks are refused whichever way they come.
    EXPECT_EQ(run(L, "f, e = loadstring('\\27Lua\\81\\0'); assert(f == nil and e:find('binary'))"), "");
    // The reader gives the binary signature on its first call and nil on the second, which ends
    // the chunk. So the check has to cover pieces from a function too, not just whole strings.
    EXPECT_EQ(run(L, "local n = 0 f, e = load(function() n = n + 1 if n == 1 then return '\\27Lua' end end)\n"
                     "assert(f == nil and e:find('binary'))"),
              "");
    EXPECT_EQ(run(L, "assert(loadstring('return 1 + 1')() == 2)"), "");
    // As Lua's own load: an empty piece ends the chunk.
    EXPECT_EQ(run(L, "local parts = {'return 1', '', ' + 1'} local i = 0\n"
                     "local f = load(function() i = i + 1 return parts[i] end) assert(f() == 1)"),
              "");
    // dofile, loadfile and require read through the file layer.
    write("lua/lib/util.lua", "loaded = (loaded or 0) + 1\nreturn { twice = function(x) return 2 * x end }\n");
    // The dot in the module name becomes a folder, giving lua/lib/util.lua. The second require
    // takes the stored result, so the file's counter stays at 1.
    EXPECT_EQ(run(L, "local u = require('lib.util') assert(u.twice(4) == 8) require('lib.util') assert(loaded == 1)"), "");
    // dofile keeps no such store and runs the file again, raising the counter to 2; loadfile
    // compiles it without running it.
    EXPECT_EQ(run(L, "dofile('lib/util.lua') assert(loaded == 2) assert(loadfile('lib/util.lua'))"), "");
    // loadfile reports failure as nil plus a message with the resolved path, whereas require
    // raises an error.
    EXPECT_EQ(run(L, "f, e = loadfile('nothere.lua') assert(f == nil and e:find('lua/nothere.lua'))"), "");
    EXPECT_NE(run(L, "require('nothere')"), "");
    write("lua/bin.lua", std::string("\x1bLua\x51", 5));
    EXPECT_EQ(run(L, "f, e = loadfile('bin.lua') assert(f == nil and e:find('binary'))"), "");
    EXPECT_FALSE(luaRunScript("bin.lua", L));
}

TEST_F(Lua, ToluaCastFollowsOnlyRegisteredBasesAndNeverTakesOwnership)
{
    lua_State* L = machine();
    static int object = 7;
    tolua_usertype(L, "Alpha");
    tolua_usertype(L, "Beta");
    tolua_pushusertype(L, &object, "Alpha");
    lua_setglobal(L, "a");
    // Alpha and Beta are both registered but not linked as base and derived, so the cast between
    // them gives nil. An unknown type name or a value that is no object gives nil as well, not an
    // error.
    EXPECT_EQ(run(L, "assert(tolua.cast(a, 'Beta') == nil) assert(tolua.cast(a, 'Alpha') == a)\n"
                     "assert(tolua.cast(a, 'Unknown') == nil) assert(tolua.cast(5, 'Alpha') == nil)\n"
                     "assert(tolua.takeownership(a) == false)"),
              "");
    // A full collection would run a destructor on the object if Lua had taken ownership, and this
    // one is a static int that must not be freed.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(object, 7);
}

TEST_F(Lua, NumbersReadAndPrintInTheCLocale)
{
    const char* comma = commaLocale();
    if (!comma)
        GTEST_SKIP() << "no comma locale";
    // Copied into a string because a later setlocale call may overwrite the buffer it returned.
    const std::string saved = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, comma);
    lua_State* L = machine();
    // Covers both directions: number literals and tonumber read a point, tostring and
    // string.format print one. The sum is 0.5 + 2.25 = 2.75.
    write("lua/numbers.lua", "s = tostring(1.5) .. ' ' .. string.format('%.2f', 0.25) .. ' ' .. (0.5 + tonumber('2.25'))\n");
    EXPECT_TRUE(luaRunScript("numbers.lua", L));
    EXPECT_STREQ(nl_langinfo(RADIXCHAR), ",") << "the program's locale is back after the run";
    // Put back before the last check so that the following tests don't run with a decimal comma.
    setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(global(L, "s"), "1.5 0.25 2.75");
}

// Counts the machine's memory: every start and stop gives back what it took.
struct Counter {
    long long bytes = 0;
    long long blocks = 0;
};
// Follows Lua's allocator contract: nsize 0 frees, a null ptr asks for a new block, and anything
// else resizes. osize is counted just when ptr is set, since without a block it is no size to
// subtract.
void* countingAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* c = static_cast<Counter*>(ud);
    if (nsize == 0) {
        // Freeing null is allowed and must not change the counts.
        if (ptr) {
            c->bytes -= osize;
            --c->blocks;
        }
        free(ptr);
        return nullptr;
    }
    void* p = realloc(ptr, nsize);
    // When realloc fails the old block is still there, so the counts stay as they were and null
    // tells Lua about the failure.
    if (p) {
        // The sizes are made signed before subtracting. Growing from 16 to 40 bytes adds 24, and
        // shrinking from 40 to 16 adds -24 instead of wrapping round; neither changes the block
        // count.
        c->bytes += (long long)nsize - (ptr ? (long long)osize : 0);
        if (!ptr)
            ++c->blocks;
    }
    return p;
}

TEST_F(Lua, AThousandStartsAndStopsWithHandlersLeaveNothingAllocated)
{
    write("lua/tutorials/cycle.lua",
          "function onKey(self, a, b, c) return 1 end\n"
          "h = tm:AddHandler(tutorial.TUT_EVENT_KEY, 'onKey', 'k')\n"
          "t = tm:AddTimedHandler('onKey', 't', 1)\n");
    Counter counter;
    // Has to come before the first Start, so that each machine takes its memory from the counter
    // from its first block on.
    luaSetAllocator(countingAlloc, &counter);
    for (int i = 0; i < 1000; ++i) {
        tm()->Start("cycle");
        ASSERT_TRUE(tm()->IsRunning());
        tm()->PostEvent(TUT_EVENT_KEY, {uint32_t(60), uint32_t(1), int32_t(1)});
        // A Stop that answers false gets a second try, and one of the two must answer true before
        // the next cycle starts.
        ASSERT_TRUE(tm()->Stop(false) || tm()->Stop(false));
    }
    // The counter is a local variable, so the allocator that points to it is taken out before the
    // test returns.
    luaSetAllocator(nullptr, nullptr);
    // The counts run on over all 1000 cycles, so even one small block lost per cycle would show up
    // here as 1000 blocks.
    EXPECT_EQ(counter.bytes, 0);
    EXPECT_EQ(counter.blocks, 0);
}

} // namespace
