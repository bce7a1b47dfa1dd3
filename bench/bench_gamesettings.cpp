// Script reads of a preference: 100,000 reads of game.settings.fontsize from script against
// 100,000 reads of a plain script object's property, in the same run. Goal: within 5x.
// bench-libs: vy7_client platform
#include "core/appdirs.h"
#include "core/pref.h"
#include "trel/js.h"
#include "ui/jsgame.h"
#include "ui/uiprefs.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

Trel::js::Object* game()
{
    static Trel::js::Object* g = [] {
        // A store of defaults in a folder of its own: nothing of the user's is read or written.
        const std::string dir = (std::filesystem::temp_directory_path() / ("bench_settings_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        appUserDir = dir;
        prefSetInterfaceHooks(uiSetDefaultSettings, uiApplyPrefChange);
        prefLoad();
        Trel::js::Object* o = jsGameCreate();
        o->Evaluate("var plain = { fontsize: 12 };"
                    "function readSettings() { var s = 0; for (var i = 0; i < 100000; i++) s += game.settings.fontsize; return s; }"
                    "function readPlain() { var s = 0; for (var i = 0; i < 100000; i++) s += plain.fontsize; return s; }",
                    nullptr);
        return o;
    }();
    return g;
}

void run(benchmark::State& state, const char* call)
{
    Trel::js::Object* g = game();
    JS::RootedValue result(g->Context());
    for (auto _ : state) {
        g->Evaluate(call, nullptr, &result);
        benchmark::DoNotOptimize(result.get().asRawBits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}

void BM_SettingsFontsizeReads(benchmark::State& state) { run(state, "readSettings()"); }
BENCHMARK(BM_SettingsFontsizeReads);

// The baseline: the same loop over a plain object's data property.
void BM_PlainPropertyReads(benchmark::State& state) { run(state, "readPlain()"); }
BENCHMARK(BM_PlainPropertyReads);

} // namespace
