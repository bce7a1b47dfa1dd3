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
        auto* second = new Widget();
        second->ref();
        second->AddRoot();
        second->number = 2;
        game->DefineProperty("w2", *second, 0);
        game->Evaluate("w.plain = 1; w2.plain = 2; var both = [w, w2];", "bench.js");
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

// The plain read above is loop-invariant, so the compiler hoists it and the loop performs one
// read. Alternating two objects of one shape makes every read happen on both sides.
void BM_TinyIdReadAlternating(benchmark::State& state)
{
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += both[i & 1].number; return s; })()");
}
BENCHMARK(BM_TinyIdReadAlternating)->Unit(benchmark::kMillisecond);

void BM_PlainDataReadAlternating(benchmark::State& state)
{
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += both[i & 1].plain; return s; })()");
}
BENCHMARK(BM_PlainDataReadAlternating)->Unit(benchmark::kMillisecond);

} // namespace
