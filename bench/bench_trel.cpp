// Script bridge: 10^6 reads of a table property through its tiny-id accessor and the native,
// against 10^6 reads of a plain data property that the script put on the same object, in one
// run. The goal is within 3x of the plain read.
// bench-libs: trel_ui
#include "trel/tests/js_test_natives.h"

#include <benchmark/benchmark.h>

using namespace trel_test;

namespace {

Widget* widget()
{
    static Widget* w = [] {
        Game* game = StartBridge();
        auto* made = new Widget();
        made->ref();
        made->AddRoot();
        made->number = 1;
        game->DefineProperty("w", *made, 0);
        game->Evaluate("w.plain = 1;", "bench.js");
        return made;
    }();
    return w;
}

void run(benchmark::State& state, const char* script)
{
    Widget* w = widget();
    JSContext* cx = tjs::Context();
    JS::RootedValue result(cx);
    for (auto _ : state) {
        if (!tjs::GetGlobalObject()->Evaluate(script, "bench.js", &result))
            state.SkipWithError("script failed");
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
    (void)w;
}

void BM_TinyIdRead(benchmark::State& state)
{
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += w.number; return s; })()");
}
BENCHMARK(BM_TinyIdRead)->Unit(benchmark::kMillisecond);

void BM_PlainDataRead(benchmark::State& state)
{
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += w.plain; return s; })()");
}
BENCHMARK(BM_PlainDataRead)->Unit(benchmark::kMillisecond);

} // namespace
