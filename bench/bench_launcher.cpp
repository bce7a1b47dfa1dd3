// The launcher's numbered messages: a million lookups of message 25 with its two arguments,
// beside snprintf formatting the same English text with the same arguments. Goal: within 3x.
// The survey reply's packer at each of the eight bit offsets, beside nurlPackBytes of the same
// 500 bytes at the same offsets. Goal: within 1.5x.
// bench-libs: launcher_lib
#include "launcher_msg.h"
#include "survey.h"

#include "nurl/nurl_callback.h"
#include "nurl/nurl_pack.h"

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

void BM_PackSurveyRecord(benchmark::State& state)
{
    alignas(64) SurveyRecord record{};
    for (size_t i = 0; i < sizeof record; ++i)
        reinterpret_cast<uint8_t*>(&record)[i] = uint8_t(i * 13);
    alignas(64) uint8_t buffer[512] = {};
    ACTION_OBJECT a{};
    a.buffer = buffer;
    a.userData = &record;
    a.size = sizeof buffer;
    const int offset = int(state.range(0));
    for (auto _ : state) {
        a.bitOffset = offset;
        benchmark::DoNotOptimize(PackSurveyRecord(&a));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PackSurveyRecord)->DenseRange(0, 7);

void BM_NurlPackBytes(benchmark::State& state)
{
    alignas(64) uint8_t record[500];
    for (size_t i = 0; i < sizeof record; ++i)
        record[i] = uint8_t(i * 13);
    alignas(64) uint8_t buffer[512] = {};
    const int offset = int(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(nurlPackBytes(1, buffer, offset, record, int(sizeof record)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NurlPackBytes)->DenseRange(0, 7);

} // namespace
