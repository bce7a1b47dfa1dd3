// Script bridge: 10^6 reads of a table property through its tiny-id accessor and the native,
// against 10^6 reads of a plain data property that the script put on the same object, in one
// run. The goal is within 3x of the plain read. Rows: a row answered by GetProperty (a call
// into the native on every read), a slot row (the native stores its value in the script
// object), and the plain read; each on one object and on two alternating objects. Last, the
// same comparison on the product's own elements: a slot row and a computed row.
// bench-libs: trel_ui
#include "trel/dom.h"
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
        made->count = 1;
        game->DefineProperty("w", *made, 0);
        auto* second = new Widget();
        second->ref();
        second->AddRoot();
        second->number = 2;
        second->count = 2;
        game->DefineProperty("w2", *second, 0);
        game->Evaluate("w.plain = 1; w2.plain = 2; var both = [w, w2];", "bench.js");
        return made;
    }();
    return w;
}

// Every script sums what it read: w answers 1 and w2 answers 2 on both sides.
void run(benchmark::State& state, const char* script, int32_t expected)
{
    Widget* w = widget();
    JSContext* cx = tjs::Context();
    JS::RootedValue result(cx);
    for (auto _ : state) {
        if (!tjs::GetGlobalObject()->Evaluate(script, "bench.js", &result) || result != JS::Int32Value(expected))
            state.SkipWithError("script failed");
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
    (void)w;
}

void BM_TinyIdRead(benchmark::State& state)
{
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += w.number; return s; })()", 1000000);
}
BENCHMARK(BM_TinyIdRead)->Unit(benchmark::kMillisecond);

void BM_PlainDataRead(benchmark::State& state)
{
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += w.plain; return s; })()", 1000000);
}
BENCHMARK(BM_PlainDataRead)->Unit(benchmark::kMillisecond);

// A slot row: the widget stores the value in its script object and compiled code loads it
// inline; the comparison with the plain read is the same as above.
void BM_SlotRowRead(benchmark::State& state)
{
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += w.count; return s; })()", 1000000);
}
BENCHMARK(BM_SlotRowRead)->Unit(benchmark::kMillisecond);

// The plain read above is loop-invariant, so the compiler hoists it and the loop performs one
// read. Alternating two objects of one shape makes every read happen on both sides.
void BM_TinyIdReadAlternating(benchmark::State& state)
{
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += both[i & 1].number; return s; })()", 1500000);
}
BENCHMARK(BM_TinyIdReadAlternating)->Unit(benchmark::kMillisecond);

void BM_PlainDataReadAlternating(benchmark::State& state)
{
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += both[i & 1].plain; return s; })()", 1500000);
}
BENCHMARK(BM_PlainDataReadAlternating)->Unit(benchmark::kMillisecond);

void BM_SlotRowReadAlternating(benchmark::State& state)
{
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += both[i & 1].count; return s; })()", 1500000);
}
BENCHMARK(BM_SlotRowReadAlternating)->Unit(benchmark::kMillisecond);

// The product's own slot rows: the document of a view's element against a plain data property
// holding the same object, two alternating elements (each its own document, views of width 0).
void elements()
{
    static bool made = [] {
        widget();
        const char* names[] = {"e1", "e2"};
        for (const char* name : names) {
            auto* view = new Trel::View(); // kept for the process, with its element
            view->SetName(name);
            auto* element = new Trel::DOM::ElementDOM(view, nullptr);
            tjs::GetGlobalObject()->DefineProperty(name, *element, 0);
        }
        return tjs::GetGlobalObject()->Evaluate("e1.plain = e1; e2.plain = e2; var els = [e1, e2];", "bench.js");
    }();
    (void)made;
}

void BM_ElementDocumentReadAlternating(benchmark::State& state)
{
    elements();
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) { var e = els[i & 1]; if (e.document === e) s++; } return s; })()",
        1000000);
}
BENCHMARK(BM_ElementDocumentReadAlternating)->Unit(benchmark::kMillisecond);

void BM_ElementPlainReadAlternating(benchmark::State& state)
{
    elements();
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) { var e = els[i & 1]; if (e.plain === e) s++; } return s; })()",
        1000000);
}
BENCHMARK(BM_ElementPlainReadAlternating)->Unit(benchmark::kMillisecond);

// A row the element computes from its view on every read (GetProperty), for comparison.
void BM_ElementWidthReadAlternating(benchmark::State& state)
{
    elements();
    run(state, "(function () { var s = 0; for (var i = 0; i < 1000000; i++) { var e = els[i & 1]; if (e.width === 0) s++; } return s; })()",
        1000000);
}
BENCHMARK(BM_ElementWidthReadAlternating)->Unit(benchmark::kMillisecond);

} // namespace
