// Model records from the model layer's pool against new and delete of the same class: 10^6 takes
// and releases (64 records held at a time, released in turn) timed against the same pattern of
// new and delete in one run (goal: the pool at least as fast, counter "vs_new" = pool time / new
// time at most 1); and the heap calls the pool makes in 10^5 steady cycles after its first chunk
// (goal: none, counter "allocations").
// bench-libs: vy7_client
#include "character/tsl_pool.h"
#include "character/tslmodel.h"

#include "count_alloc.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kHeld = 64;
constexpr int kCycles = 1000000 / kHeld;  // 10^6 takes and releases

template <typename Take, typename Release> double timed(Take take, Release release)
{
    tslModel* held[kHeld];
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < kCycles; ++c) {
        for (tslModel*& m : held) {
            m = take();
            benchmark::DoNotOptimize(m);
        }
        for (tslModel* m : held)
            release(m);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ModelRecordsPoolAgainstNew(benchmark::State& state)
{
    TSL_POOL<tslModel> pool(2000, 32, false);
    double poolSeconds = 0, newSeconds = 0;
    for (auto _ : state) {
        poolSeconds += timed([&] { return pool.take(); }, [&](tslModel* m) { pool.release(m); });
        newSeconds += timed([] { return new tslModel; }, [](tslModel* m) { delete m; });
    }
    state.counters["pool_ms"] = poolSeconds * 1000 / double(state.iterations());
    state.counters["new_ms"] = newSeconds * 1000 / double(state.iterations());
    state.counters["vs_new"] = newSeconds > 0 ? poolSeconds / newSeconds : 0;
}
BENCHMARK(BM_ModelRecordsPoolAgainstNew)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ModelRecordsSteadyCyclesAllocateNothing(benchmark::State& state)
{
    TSL_POOL<tslModel> pool(2000, 32, false);
    long allocations = 0;
    for (auto _ : state) {
        const long before = g_allocations.load();
        for (int i = 0; i < 100000; ++i) {
            tslModel* m = pool.take();
            benchmark::DoNotOptimize(m);
            pool.release(m);
        }
        allocations += g_allocations.load() - before;
    }
    state.counters["allocations"] = double(allocations);
}
BENCHMARK(BM_ModelRecordsSteadyCyclesAllocateNothing)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
