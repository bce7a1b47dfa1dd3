// One frame of the crew conditions of 16 positions and the resupply status against a plain loop
// doing the same arithmetic on 16 records, in one run; both count the heap allocations made per
// frame (the goal is none).
// bench-libs: vy7_client
#include "../tests/fakes/player_vehicle.h"

#include "app/gmlp.h"
#include "hud/persresupply.h"
#include "hud/perscrew.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {
// Counts calls of the replaced global operator new. Each benchmark reads it before and after its
// loop and divides the difference by the iterations, so setup is left out and the result is
// allocations per frame. The replacements sit between two unnamed namespaces because they must be
// declared at global scope.
std::atomic<long> g_allocations{0};
}

void* operator new(size_t size)
{
    ++g_allocations;
    // A request for 0 bytes still has to yield a non-null pointer, which malloc(0) does not
    // promise, so it asks for 1.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

struct PlainRecord {
    float l, shock, fatigue, target, wound, g, bleeding, blood;
};

// The same steps on plain records: recovery, floor, fatigue, blood loss and G state.
float plainFrame(PlainRecord* r, float dt, float G)
{
    // Computed once, as dt is the same for all 16 records. With dt = 0.016 it is about 0.99963, so
    // blood closes roughly 0.037% of its gap to bleeding per frame.
    const float keep = std::exp(-0.023104906f * dt);
    float sum = 0;
    for (int i = 0; i < 16; ++i) {
        PlainRecord& k = r[i];
        const float h = k.l > 0.7f ? 2 * k.blood : G - k.g;
        // A positive rate lowers l and a negative one raises it. The rate peaks at 0.1 for h = 0,
        // is zero at h = 1 and h = -1, and turns negative beyond: h = 2.5 gives -0.15, h = -2
        // gives -0.3.
        float rate = h > 0 && h < 1 ? 0.1f * (1 - h) : h >= 1 ? -0.1f * (h - 1) : h > -1 ? 0.1f * (1 + h) : -0.3f * (-h - 1);
        // Only recovery is slowed: a target of 0.75 halves it. The target stays at or below 1, so
        // the factor cannot change the sign.
        if (rate > 0)
            rate *= (1.5f - k.target) / 1.5f;
        k.l = std::min(1.0f, std::max(0.0f, k.l - rate * dt));
        float l = std::min(1.0f, std::max(k.shock, k.l));
        // Above 0.8 the value feeds itself: l = 0.9 gains 0.0016 in a frame of 0.016.
        if (l > 0.8f)
            l = std::max(k.shock, std::min(1.0f, l + (l - 0.8f) * dt));
        k.l = l;
        const float q = (G / 3) * (G / 3);
        // At G = 2.5, q is about 0.694 and the target falls by about 0.0018 per unit of dt, down
        // to wound at the lowest.
        k.target = std::min(1.0f, std::max(k.wound, k.target - (0.003f - 0.00173f * q) * dt));
        k.fatigue = k.fatigue > k.target ? std::max(k.target, k.fatigue - 0.1f * dt)
                                         : std::min(k.target, k.fatigue + 0.1f * dt);
        if (k.bleeding > k.blood)
            k.blood = std::min(1.0f, k.blood + (1 - keep) * (k.bleeding - k.blood));
        const float b = 1 - k.blood;
        k.g = k.g > G ? std::max(G, k.g - 45 * b * dt) : std::min(G, k.g + 2.25f * b * dt);
        const float m = (2 * b - 1) * 4.5f;
        // Blood sets the ceiling m: 0 gives 4.5, 0.06 gives 3.96, and above 0.5 m is negative and
        // replaces g outright.
        k.g = m < 0 ? m : std::max(-0.5f, std::min(m, k.g));
        sum += k.l + k.fatigue + k.g;
    }
    return sum;
}

void BM_CrewConditionsAndResupply(benchmark::State& state)
{
    FakePlayerVehicle plane(VEH_TYPE_AIR);
    persResupplyInit();
    persResetCrewConditions();
    for (unsigned p = 0; p < 16; p += 3)
        persApplyDamage(5, p, p % 4);
    persSetGLoad(2.5f, &plane.vehicle);
    gmlpFrameTime = 1000;
    // One update runs before the counter is read, so what it allocates is not charged to the
    // frames.
    persUpdateCrewConditions();
    const long before = g_allocations.load();
    int code = 0;
    for (auto _ : state) {
        gmlpFrameTime += 16;
        persUpdateCrewConditions();
        code += persResupplyStatus();
        benchmark::DoNotOptimize(code);
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

void BM_PlainCrewLoop(benchmark::State& state)
{
    PlainRecord r[16] = {};
    // Marks positions 0, 3, 6, 9, 12 and 15, the same six that the crew benchmark damages.
    for (int p = 0; p < 16; p += 3)
        r[p].shock = r[p].l = 0.125f, r[p].bleeding = 0.06f, r[p].wound = 0.1f;
    const long before = g_allocations.load();
    float dt = 0.016f;
    for (auto _ : state) {
        // Makes the compiler treat dt as changed, so the exponential is not folded into a
        // constant.
        benchmark::DoNotOptimize(dt);
        benchmark::DoNotOptimize(plainFrame(r, dt, 2.5f));
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

} // namespace

BENCHMARK(BM_CrewConditionsAndResupply);
BENCHMARK(BM_PlainCrewLoop);
BENCHMARK_MAIN();
