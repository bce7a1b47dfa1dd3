// Script text as a chunk in a fresh tutorial machine that has game, cfg, fp, tutorial, scenario
// and strat open, handlers registered; then the events of a frame, an update and a stop. An
// instruction count hook ends endless loops and an allocator cap ends runaway memory.
// fuzz-libs: vy7_script
#include "script/lua.h"
#include "script/scenario.h"
#include "script/tutevent.h"
#include "script/tutorial.h"

#include "core/fs.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kMemoryCap = 64u << 20;
constexpr int kInstructionBudget = 2000000;

struct Budget {
    size_t bytes = 0;
};
Budget g_budget;
uint32_t g_now = 0;
int g_instructions = 0;

void* cappedAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* b = static_cast<Budget*>(ud);
    if (nsize == 0) {
        if (ptr)
            b->bytes -= osize;
        free(ptr);
        return nullptr;
    }
    const size_t old = ptr ? osize : 0;
    if (nsize > old && b->bytes + (nsize - old) > kMemoryCap)
        return nullptr;
    void* p = realloc(ptr, nsize);
    if (p)
        b->bytes = b->bytes - old + nsize;
    return p;
}

// Past the budget every instruction raises, so no protected loop outlives it.
void countHook(lua_State* L, lua_Debug*)
{
    if (++g_instructions * 1000 > kInstructionBudget) {
        lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
        luaL_error(L, "instruction budget spent");
    }
}

void write(const std::filesystem::path& path, const char* text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

bool setUp()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vy7_fuzz_lua_" + std::to_string(getpid()));
    write(dir / "lua/include/common.lua", "common = {}\n");
    write(dir / "lua/include/tutorial.lua", "game.LoadLib('tutorial') tm = tutorial.TutorialManager:GetInstance()\n");
    write(dir / "lua/tutorials/fuzz.lua",
          "game.LoadLib('fp') game.LoadLib('cfg') game.LoadLib('scenario') game.LoadLib('strat')\n"
          "function on(self, ...) seen = select('#', ...) return 1 end\n"
          "tm:AddHandler(tutorial.TUT_EVENT_KEY, 'on', 'key')\n"
          "tm:AddHandler(tutorial.TUT_EVENT_CHAT, 'on', 'chat')\n"
          "tm:AddHandler(tutorial.TUT_EVENT_UPDATE, 'on', 'update')\n"
          "tm:AddTimedHandler('on', 'timed', 0)\n"
          "tm:AddAreaHandler('on', 'area', 0, 0, 0, 10, 10, 10)\n");
    fsSetMode(0);
    fsSetLooseDataDir(dir.string());
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(fsGetLooseDataDir(), ec);
    });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = setUp();
    if (!ready || size > 65536)
        return 0;
    TutorialManager* tm = TutorialManager::GetInstance();
    tm->ResetForTest([] { return g_now; });
    luaSetAllocator(cappedAlloc, &g_budget);
    tm->Start("fuzz");
    lua_State* L = tm->machine();
    if (L) {
        g_instructions = 0;
        lua_sethook(L, countHook, LUA_MASKCOUNT, 1000);
        const std::string code(reinterpret_cast<const char*>(data), size);
        tm->RunCode(code.c_str());
        tm->PostEvent(TUT_EVENT_KEY, {uint32_t(60), uint32_t(1), int32_t(1)});
        tm->PostEvent(TUT_EVENT_CHAT, code.c_str());
        tm->PostScriptEvent(TUT_EVENT_HIT, true, 1);
        for (int i = 0; i < 3; ++i) {
            g_now += 50;
            tm->Update();
        }
        tm->Stop(false);
    }
    // What a script made of the scenario goes with it.
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    scenario->UnloadContent();
    scenario->players.clear();
    scenario->SetActive(false);
    scenario->flags = 0;
    scenario->round = scenario->stage = 0;
    tm->ResetForTest();
    luaSetAllocator(nullptr, nullptr);
    return 0;
}
