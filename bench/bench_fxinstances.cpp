// Effect instances: 1,024 running instances of mixed kinds (points, grounded points, fixed
// markers, streak segments) updated and collected each frame, against a plain loop over 1,024
// records doing the same drag and integration. Both in one run; the goal is within 2x.
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "fx/fxinst.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void fill()
{
    fxInstanceInit();
    fxInstanceReleaseAll();
    const int kinds[4] = {FXI_POINT, FXI_GROUNDED_POINT, FXI_FIXED, FXI_STREAK};
    for (int i = 0; i < FX_INSTANCE_COUNT; ++i) {
        const int s = fxInstanceAlloc();
        fxInstanceSetKind(s, kinds[i % 4]);
        fxInstanceSetFlags(s, FXIF_DRAG | FXIF_FALL | FXIF_PERSIST);
        fxInstanceSetDrag(s, 0.5f);
        fxInstanceSetPosition(s, i, i * 0.5, 100);
        fxInstanceSetVelocity(s, 1, 2, 3);
        fxInstanceSetRadius(s, 1);
        fxInstanceSetTime0(s, 0);
        fxInstanceSetTime3(s, 0x7FFFFFFF);
        if (!fxInstanceStart(s))
            fxInstanceStop(s);
    }
}

void BM_InstanceTable(benchmark::State& state)
{
    gmlpFrameTime = 1000;
    fill();
    std::vector<FxSceneEntry> list(FX_COLLECT_MAX);
    for (auto _ : state) {
        gmlpFrameTime += 16;
        fxInstanceUpdate();
        int count = 0;
        fxInstanceCollect(list.data(), &count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["running"] = fxInstanceActiveCount();
    fxInstanceReleaseAll();
}
BENCHMARK(BM_InstanceTable);

struct Plain {
    float v[3];
    double p[3];
    int32_t last;
};

void BM_PlainLoop(benchmark::State& state)
{
    gmlpFrameTime = 1000;
    std::vector<Plain> records(FX_INSTANCE_COUNT);
    for (int i = 0; i < FX_INSTANCE_COUNT; ++i)
        records[size_t(i)] = Plain{{1, 2, 3}, {double(i), i * 0.5, 100}, 1000};
    std::vector<FxSceneEntry> list(FX_COLLECT_MAX);
    for (auto _ : state) {
        gmlpFrameTime += 16;
        int count = 0;
        for (Plain& r : records) {
            fxApplyDrag(r.v, 0.5f, r.last);
            fxIntegrate(r.v, r.p, r.last, FXIF_FALL);
            r.last = int32_t(gmlpFrameTime);
            list[size_t(count)] = FxSceneEntry{4, count, float(r.p[0])};
            ++count;
        }
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_PlainLoop);

// Allocate, start and stop: the table is fixed, only the queue cycles.
void BM_AllocStartStop(benchmark::State& state)
{
    gmlpFrameTime = 1000;
    fxInstanceInit();
    fxInstanceReleaseAll();
    for (auto _ : state) {
        const int s = fxInstanceAlloc();
        fxInstanceSetKind(s, FXI_POINT);
        fxInstanceStart(s);
        fxInstanceStop(s);
    }
}
BENCHMARK(BM_AllocStartStop)->Iterations(100000);

} // namespace

BENCHMARK_MAIN();
