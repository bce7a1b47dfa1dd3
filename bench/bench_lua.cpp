// Tutorial events. A KEY post to one handler against a bare lua_pcall of the same function with
// the same three numbers (goal: within 1.5 times); a post no handler waits for, with a tutorial
// running, against an empty function call (goal: within 2 times). Both sides run in one program.
// bench-libs: vy7_script
#include "script/lua.h"
#include "script/tutevent.h"
#include "script/tutorial.h"

#include "core/fs.h"

extern "C" {
#include <lua.h>
}

#include <benchmark/benchmark.h>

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

void KeyPostToOneHandler(benchmark::State& state)
{
    running();
    TutorialManager* tm = TutorialManager::GetInstance();
    uint32_t code = 60, pressed = 1;
    int32_t value = 1;
    for (auto _ : state)
        for (int i = 0; i < kPosts; ++i)
            tm->PostEvent(TUT_EVENT_KEY, {code, pressed, value});
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(KeyPostToOneHandler)->Unit(benchmark::kMillisecond)->Iterations(1);

void BarePcallOfTheSameFunction(benchmark::State& state)
{
    running();
    lua_State* L = TutorialManager::GetInstance()->machine();
    for (auto _ : state)
        for (int i = 0; i < kPosts; ++i) {
            lua_getglobal(L, "onKey");
            lua_pushnumber(L, 60);
            lua_pushnumber(L, 1);
            lua_pushnumber(L, 1);
            lua_pcall(L, 3, 1, 0);
            lua_pop(L, 1);
        }
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BarePcallOfTheSameFunction)->Unit(benchmark::kMillisecond)->Iterations(1);

void PostNoHandlerWaitsFor(benchmark::State& state)
{
    running();
    TutorialManager* tm = TutorialManager::GetInstance();
    uint32_t code = 60;
    int32_t value = 1;
    for (auto _ : state)
        for (int i = 0; i < kPosts; ++i) {
            tm->PostEvent(TUT_EVENT_INPUT, {code, value});
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(PostNoHandlerWaitsFor)->Unit(benchmark::kMillisecond)->Iterations(1);

__attribute__((noinline)) void emptyCall(uint32_t, uint32_t, int32_t) { asm volatile(""); }

void EmptyFunctionCall(benchmark::State& state)
{
    uint32_t code = 60;
    int32_t value = 1;
    for (auto _ : state)
        for (int i = 0; i < kPosts; ++i) {
            emptyCall(TUT_EVENT_INPUT, code, uint32_t(value));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(EmptyFunctionCall)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
