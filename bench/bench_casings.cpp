// A frame of 32 shell casings in flight (each case's flight step: spin, move, fall, set its node
// matrix) against a plain loop moving 32 points with the same three rotations (goal: within 2x),
// and a spawn, which allocates nothing.
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "core/dbg.h"
#include "fps/fpsfx.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Allocations counted while a spawn runs.
static std::atomic<long> g_allocations{0};
void* operator new(std::size_t n)
{
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Ring {
    std::vector<OBJECT*> cases;
    Ring()
    {
        // The casings' log lines would time the terminal, not the flight.
        dbgSetCategories(DBG_FPS, false);
        obmainInit();
        OBJECT* root = obCreateMeshObject("shell", 3, 1);
        root->flags = OBJECT_VISIBLE;
        obpoolRegisterModel("shell", root);
        fpFPSfxInit();
        const float along[3] = {0, 1, 0}, out[3] = {1, 0, 0};
        const double carrier[3] = {0, 0, 0}, at[3] = {0, 0, 1000};
        for (int i = 0; i < FPS_CASINGS; ++i)
            fpPlayShellCasing(along, out, carrier, at, 2.0f, true, 1.0f, at);
        for (OBJECT* o = obWorldList(); o; o = o->listNext)
            if (o->frameCallback == fpShellCasingUpdate) {
                o->groundHeight = -1e9f;
                cases.push_back(o);
            }
    }
    ~Ring()
    {
        fpFPSfxKill();
        obmainKill();
    }
};

void BM_CasingsFrame(benchmark::State& state)
{
    Ring ring;
    for (auto _ : state) {
        // Frames a millisecond apart, each case's clock put back so none lands.
        gmlpFrameTime += 1;
        for (OBJECT* o : ring.cases) {
            o->startTime = gmlpFrameTime;
            fpShellCasingUpdate(o);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * FPS_CASINGS);
}
BENCHMARK(BM_CasingsFrame);

void BM_PlainPointsFrame(benchmark::State& state)
{
    struct Point {
        float m[16];
        float v[3];
        float spin[3];
    };
    std::vector<Point> points(FPS_CASINGS);
    for (Point& p : points) {
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(p.m, id, sizeof id);
        p.v[0] = 2, p.v[1] = p.v[2] = 0;
        p.spin[0] = 0.1f, p.spin[1] = 0.2f, p.spin[2] = 0.3f;
    }
    for (auto _ : state) {
        for (Point& p : points) {
            const float dt = 0.001f;
            for (int axis = 0; axis < 3; ++axis) {
                const float c = std::cos(p.spin[axis]), s = std::sin(p.spin[axis]);
                const int a = (axis + 1) % 3, b = (axis + 2) % 3;
                for (int r = 0; r < 3; ++r) {
                    const float x = p.m[r * 4 + a], y = p.m[r * 4 + b];
                    p.m[r * 4 + a] = c * x - s * y;
                    p.m[r * 4 + b] = s * x + c * y;
                }
            }
            for (int i = 0; i < 3; ++i)
                p.m[12 + i] += dt * p.v[i];
            p.v[2] += dt * 9.8f;
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * FPS_CASINGS);
}
BENCHMARK(BM_PlainPointsFrame);

// One spawn and its landing: the ring's storage is fixed, so the pair allocates nothing.
void BM_SpawnAndLand(benchmark::State& state)
{
    Ring ring;
    for (OBJECT* o : ring.cases)
        o->startTime = 0; // all land at their next step
    for (OBJECT* o : ring.cases)
        fpShellCasingUpdate(o);
    const float along[3] = {0, 1, 0}, out[3] = {1, 0, 0};
    const double carrier[3] = {0, 0, 0}, at[3] = {0, 0, 1000};
    long allocations = 0;
    for (auto _ : state) {
        const long before = g_allocations.load();
        fpPlayShellCasing(along, out, carrier, at, 2.0f, true, 1.0f, at);
        allocations += g_allocations.load() - before;
        for (OBJECT* o = obWorldList(); o; o = o->listNext)
            if (o->frameCallback == fpShellCasingUpdate) {
                o->startTime = gmlpFrameTime - 4000;
                fpShellCasingUpdate(o);
                break;
            }
    }
    state.counters["allocations_per_spawn"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_SpawnAndLand);

} // namespace

BENCHMARK_MAIN();
