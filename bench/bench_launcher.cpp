// The launcher's numbered messages: a million lookups of message 25 with its two arguments,
// beside snprintf formatting the same English text with the same arguments. Goal: within 3x.
// bench-libs: launcher_lib
#include "launcher_msg.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const char kHost[] = "auth.quillon.example";

void BM_GetLocalizedMessage(benchmark::State& state)
{
    launcherSetLanguage(0);
    unsigned attempt = 0;
    for (auto _ : state) {
        std::u16string text = GetLocalizedMessage(25, {kHost, ++attempt});
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_GetLocalizedMessage)->Iterations(1000000);

void BM_Snprintf(benchmark::State& state)
{
    unsigned attempt = 0;
    char out[4097];
    for (auto _ : state) {
        snprintf(out, sizeof out, "Connecting to %s [attempt %u]", kHost, ++attempt);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Snprintf)->Iterations(1000000);

} // namespace
