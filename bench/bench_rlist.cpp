// The per-frame render lists: scnBuildRenderLists over 20,000 generated world objects against a
// plain walk that frustum-tests the same objects into one vector (goal: at most twice the walk),
// and the allocations of a steady frame counted by a replaced global allocator (goal: none).
// Run under a display (xvfb-run -a); llvmpipe is enough.
// bench-libs: vy7_client platform
#include "app/cam.h"
#include "core/pref.h"
#include "platform/plat_window.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/rlist.h"
#include "render/scn.h"
#include "world/ob.h"

#include "count_alloc.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>


namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int kObjects = 20000;

bool startDevice()
{
    static int state = 0;
    if (state == 0) {
        state = -1;
        oglSetLegacyProfile(false);
        PlatWindow* window = nullptr;
        if (platVideoInit())
            window = platWindowCreate("bench", 0, 0, 256, 256, PLAT_WINDOW_HIDDEN, nullptr);
        if (window && platGlCreateContext(window, PlatGlAttributes{}) && oglStartDevice() == 1)
            state = 1;
    }
    return state == 1;
}

// Objects scattered in and around a 70-degree view, of eight materials, a fifth blended, a
// tenth in the near pass; linked as one world list.
struct World {
    std::vector<std::unique_ptr<OBJECT>> objects;
    char materials[8] = {};

    World()
    {
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24);
        };
        for (int i = 0; i < kObjects; ++i) {
            auto o = std::make_unique<OBJECT>();
            std::memset(o.get(), 0, sizeof(OBJECT));
            std::memcpy(o->matrix, kIdentity, sizeof kIdentity);
            o->matrix[12] = next() * 4000.0f - 2000.0f;
            o->matrix[13] = next() * 4000.0f - 2000.0f;
            o->matrix[14] = next() * 3000.0f - 200.0f;
            o->radiusSq = 4.0f + next() * 100.0f;
            o->flags = OBJECT_VISIBLE;
            o->flags2 = (i % 5 == 0 ? OBJECT2_BLENDED : 0) | (i % 10 == 1 ? OBJECT2_NEAR : 0);
            o->materialIndex = -1;
            o->textureIndex = -1;
            o->material = reinterpret_cast<oglMaterial*>(&materials[i % 8]);
            if (!objects.empty())
                objects.back()->listNext = o.get();
            objects.push_back(std::move(o));
        }
    }
    OBJECT* first() { return objects.front().get(); }
};

World& world()
{
    static World w;
    return w;
}

void camera()
{
    float fogEnd = 3000.0f;
    uint32_t bits;
    std::memcpy(&bits, &fogEnd, sizeof bits);
    oglSetRenderState(oglRENDERSTATE_FOGEND, bits);
    camUpdateShadowView(kIdentity);
    oglSetViewMatrix(kIdentity);
    oglSetPerspective(70.0f, 1.0f, 3000.0f);
    frustumUpdate(1);
    prefAppWaterreflections = 0;
    prefAppShadowsizeselect = 6;
}

void BM_BuildRenderLists(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL display");
        return;
    }
    camera();
    OBJECT* first = world().first();
    scnBuildRenderLists(first); // the lists grow once
    long allocations = 0;
    int listed = 0;
    for (auto _ : state) {
        const long before = g_allocations.load(std::memory_order_relaxed);
        listed = scnBuildRenderLists(first);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed"] = listed;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(allocations) / double(state.iterations() ? state.iterations() : 1));
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BuildRenderLists)->Unit(benchmark::kMicrosecond);

// The reference: the same objects frustum-tested into one reused vector.
void BM_PlainFrustumWalk(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL display");
        return;
    }
    camera();
    std::vector<OBJECT*> visible;
    visible.reserve(kObjects);
    for (auto _ : state) {
        visible.clear();
        for (OBJECT* o = world().first(); o; o = o->listNext)
            if (frustumTestObject(o))
                visible.push_back(o);
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["listed"] = double(visible.size());
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainFrustumWalk)->Unit(benchmark::kMicrosecond);

} // namespace
