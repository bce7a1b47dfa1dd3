// Tutorial events. A KEY post to one handler against a bare lua_pcall of the same function with
// the same three numbers (goal: within 1.5 times); a post no handler waits for, with a tutorial
// running, against an empty function call (goal: within 2 times); a script's id:Key() on an
// object identifier and a script's v:GetPos(1) on a vehicle, each against a raw C function doing
// the same on a light userdata (goal: within 3 times each). Both sides run in one program.
// bench-libs: vy7_script
#include "script/lua.h"
#include "script/luamorv.h"
#include "script/tutevent.h"
#include "script/tutorial.h"

#include "core/fs.h"
#include "veh/veh.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kPosts = 1000000;

struct Running {
    Running()
    {
        dir = std::filesystem::temp_directory_path() / ("vy7_bench_lua_" + std::to_string(getpid()));
        write("lua/include/common.lua", "common = {}\n");
        write("lua/include/tutorial.lua", "game.LoadLib('tutorial') tm = tutorial.TutorialManager:GetInstance()\n");
        write("lua/tutorials/bench.lua", "keys = 0\n"
                                         "function onKey(self, code, pressed, value) keys = keys + 1 return 1 end\n"
                                         "tm:AddHandler(tutorial.TUT_EVENT_KEY, 'onKey', 'key')\n");
        fsSetMode(0);
        fsSetLooseDataDir(dir.string());
        TutorialManager::GetInstance()->Start("bench");
    }
    ~Running()
    {
        TutorialManager::GetInstance()->ResetForTest();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void write(const char* path, const char* text)
    {
        std::filesystem::create_directories((dir / path).parent_path());
        std::ofstream(dir / path) << text;
    }
    std::filesystem::path dir;
};

Running& running()
{
    static Running r;
    return r;
}

// Both sides in alternating slices of the same run, so a change of load hits both alike.
template <typename A, typename B>
void compare(benchmark::State& state, A ours, B theirs)
{
    constexpr int kSlices = 20;
    using Clock = std::chrono::steady_clock;
    double oursNs = 0, theirsNs = 0;
    for (auto _ : state) {
        for (int slice = 0; slice < kSlices; ++slice) {
            auto t0 = Clock::now();
            ours(kPosts / kSlices);
            auto t1 = Clock::now();
            theirs(kPosts / kSlices);
            auto t2 = Clock::now();
            oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
            theirsNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        }
    }
    const double n = double(state.iterations()) * kPosts;
    state.counters["ours_ns"] = oursNs / n;
    state.counters["theirs_ns"] = theirsNs / n;
    state.counters["ratio"] = oursNs / theirsNs;
}

// 10^6 KEY posts to one handler against a bare lua_pcall of the same function.
void KeyPostAgainstBarePcall(benchmark::State& state)
{
    running();
    TutorialManager* tm = TutorialManager::GetInstance();
    lua_State* L = tm->machine();
    uint32_t code = 60, pressed = 1;
    int32_t value = 1;
    compare(
        state,
        [&](int n) {
            for (int i = 0; i < n; ++i)
                tm->PostEvent(TUT_EVENT_KEY, {code, pressed, value});
        },
        [&](int n) {
            for (int i = 0; i < n; ++i) {
                lua_getglobal(L, "onKey");
                lua_pushnumber(L, code);
                lua_pushnumber(L, pressed);
                lua_pushnumber(L, value);
                lua_pcall(L, 3, 1, 0);
                lua_pop(L, 1);
            }
        });
}
BENCHMARK(KeyPostAgainstBarePcall)->Unit(benchmark::kMillisecond)->Iterations(1);

__attribute__((noinline)) void emptyCall(uint32_t, uint32_t, int32_t) { asm volatile(""); }

// 10^6 posts no handler waits for, a tutorial running, against an empty function call.
void UnwatchedPostAgainstEmptyCall(benchmark::State& state)
{
    running();
    TutorialManager* tm = TutorialManager::GetInstance();
    uint32_t code = 60;
    int32_t value = 1;
    compare(
        state,
        [&](int n) {
            for (int i = 0; i < n; ++i) {
                tm->PostEvent(TUT_EVENT_INPUT, {code, value});
                benchmark::ClobberMemory();
            }
        },
        [&](int n) {
            for (int i = 0; i < n; ++i) {
                emptyCall(TUT_EVENT_INPUT, code, uint32_t(value));
                benchmark::ClobberMemory();
            }
        });
}
BENCHMARK(UnwatchedPostAgainstEmptyCall)->Unit(benchmark::kMillisecond)->Iterations(1);

int rawKey(lua_State* L)
{
    const auto* id = static_cast<const FULL_OBJ_ID*>(lua_touserdata(L, 1));
    lua_pushnumber(L, id ? luaIdKey(id) : 0);
    return 1;
}

// 10^6 calls of id:Key() against a raw lua_CFunction on a light userdata, both from a Lua loop.
void IdentifierKeyAgainstRawFunction(benchmark::State& state)
{
    running();
    lua_State* L = TutorialManager::GetInstance()->machine();
    static FULL_OBJ_ID id{291, 1110, 7, 1, 0};
    lua_pushcfunction(L, rawKey);
    lua_setglobal(L, "rawKey");
    lua_pushlightuserdata(L, &id);
    lua_setglobal(L, "lud");
    luaL_dostring(L, "game.LoadLib('morv') id = morv.nullObjID\n"
                     "function ours(n) local id = id for i = 1, n do local k = id:Key() end end\n"
                     "function theirs(n) local lud, f = lud, rawKey for i = 1, n do local k = f(lud) end end\n");
    auto loop = [L](const char* name, int n) {
        lua_getglobal(L, name);
        lua_pushnumber(L, n);
        lua_pcall(L, 1, 0, 0);
    };
    compare(
        state, [&](int n) { loop("ours", n); }, [&](int n) { loop("theirs", n); });
}
BENCHMARK(IdentifierKeyAgainstRawFunction)->Unit(benchmark::kMillisecond)->Iterations(1);

int rawPos(lua_State* L)
{
    const auto* v = static_cast<const Vehicle*>(lua_touserdata(L, 1));
    lua_pushnumber(L, v ? vehVehicle::GetPos(v, int(lua_tonumber(L, 2))) : 0);
    return 1;
}

// 10^6 calls of v:GetPos(1) on a vehicle value against a raw lua_CFunction on a light userdata.
void VehiclePosAgainstRawFunction(benchmark::State& state)
{
    running();
    lua_State* L = TutorialManager::GetInstance()->machine();
    static Vehicle vehicle;
    vehicle.motion.received.position[0] = 1234.5;
    lua_pushcfunction(L, rawPos);
    lua_setglobal(L, "rawPos");
    lua_pushlightuserdata(L, &vehicle);
    lua_setglobal(L, "vlud");
    luaL_dostring(L, "game.LoadLib('vehicle')");
    tolua_pushusertype(L, &vehicle, "vehVehicle");
    lua_setglobal(L, "v");
    luaL_dostring(L, "function oursPos(n) local v = v for i = 1, n do local x = v:GetPos(1) end end\n"
                     "function theirsPos(n) local lud, f = vlud, rawPos for i = 1, n do local x = f(lud, 1) end end\n");
    auto loop = [L](const char* name, int n) {
        lua_getglobal(L, name);
        lua_pushnumber(L, n);
        lua_pcall(L, 1, 0, 0);
    };
    compare(
        state, [&](int n) { loop("oursPos", n); }, [&](int n) { loop("theirsPos", n); });
}
BENCHMARK(VehiclePosAgainstRawFunction)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
