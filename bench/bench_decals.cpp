// Decals: laying one decal's four corners on a 2,000-triangle object (fxBltClip: the shot's frame,
// four segment tests, the first opaque hit of each), against four bare segment tests of the same
// corners. Both in one run; the goal is within 1.5x.
// bench-libs: vy7_client
#include "fx/fxmgr.h"
#include "weap/weapammo.h"
#include "world/ob.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// A flat 25 x 40 grid of quads (2,000 triangles) across x and y at render z = 10, facing -z.
OBJECT* grid()
{
    static OBJECT* o = nullptr;
    if (o)
        return o;
    constexpr int kX = 25, kY = 40;
    o = obCreateMeshObject("grid", (kX + 1) * (kY + 1), 2 * kX * kY);
    for (int y = 0; y <= kY; ++y)
        for (int x = 0; x <= kX; ++x) {
            OB_VERTEX& v = o->baseVertices[y * (kX + 1) + x];
            v.pos[0] = float(x) - kX / 2.0f;
            v.pos[1] = float(y) - kY / 2.0f;
            v.normal[2] = -1;
        }
    uint16_t* idx = o->indices;
    for (int y = 0; y < kY; ++y)
        for (int x = 0; x < kX; ++x) {
            const uint16_t a = uint16_t(y * (kX + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kX + 1),
                           d = uint16_t(c + 1);
            // Wound to face -z, toward the shooter.
            const uint16_t t[6] = {a, c, b, b, c, d};
            std::memcpy(idx, t, sizeof t);
            idx += 6;
        }
    o->indexCount = 12 * kX * kY;
    obComputeFaceNormals(o);
    o->flags = OBJECT_VISIBLE | OBJECT_INDEXED;
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0.25f, 10, 1};
    std::memcpy(o->matrix, m, sizeof m);
    return o;
}

constexpr float kShot[3] = {0, 0, 1};

void BM_BltClip(benchmark::State& state)
{
    OBJECT* o = grid();
    int laid = 0;
    for (auto _ : state) {
        DecalRecord r{};
        r.hitObject = o;
        r.object = o;
        r.size = 0.1f;
        r.renderPosition = {0, 0, 10};
        laid += fxBltClip(&r, kShot) ? 1 : 0;
        benchmark::DoNotOptimize(r.corners);
    }
    state.counters["laid"] = double(laid) / double(state.iterations());
}
BENCHMARK(BM_BltClip);

void BM_FourSegmentTests(benchmark::State& state)
{
    OBJECT* o = grid();
    // The corners fxBltClip tests for a square hit of half size 0.1 (laid at 0.2).
    const float c[4][2] = {{0.2f, 0.2f}, {0.2f, -0.2f}, {-0.2f, -0.2f}, {-0.2f, 0.2f}};
    int hits = 0;
    for (auto _ : state) {
        for (const auto& k : c) {
            const float s[3] = {k[0], k[1], 9}, e[3] = {k[0], k[1], 11};
            weapHitRecord records[32];
            weapHitRecord* cursor = records;
            int left = 32;
            weapTestSegmentAgainstTree(&cursor, &left, o, nullptr, s, e, 0, 1);
            hits += int(cursor - records);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_FourSegmentTests);

} // namespace

BENCHMARK_MAIN();
