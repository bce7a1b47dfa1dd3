// Scenario scattering's ground drop: 50,000 positions dropped onto a tile of 32 x 32 squares in
// batches of 1024 reused rays (trnDropPositions) against one ray query made per position, same
// tile, same hits (checked once); and, for scale, one ray re-aimed per position.
// bench-libs: vy7_client
#include "core/world.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trnscenario.h"

#include "../tests/fakes/phys_meshes.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kPositions = 50000;
constexpr int kGrid = 32;

struct World {
    TrnPositions positions;
    World()
    {
        obmainInit();
        physCreateWorld();
        worldSetOrigin(Vec3d{0, 0, 0});
        // A rolling tile of kGrid x kGrid squares over 800 x 800 units.
        OBJECT* ground = obCreateMeshObject("benchtile", (kGrid + 1) * (kGrid + 1), kGrid * kGrid * 2);
        ground->flags = OBJECT_VISIBLE | OBJECT_INDEXED;
        for (int j = 0; j <= kGrid; ++j)
            for (int i = 0; i <= kGrid; ++i) {
                OB_VERTEX& v = ground->baseVertices[j * (kGrid + 1) + i];
                v.pos[0] = -400.0f + 800.0f * float(i) / kGrid;
                v.pos[1] = -400.0f + 800.0f * float(j) / kGrid;
                v.pos[2] = -float(3.0 * std::sin(i * 0.7) * std::cos(j * 0.5));
            }
        int k = 0;
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const uint16_t a = uint16_t(j * (kGrid + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + kGrid + 1),
                               d = uint16_t(c + 1);
                for (uint16_t x : {a, b, d, a, d, c})
                    ground->indices[k++] = x;
            }
        physfakes::matIdentityInto(ground->matrix);
        physAttachTreeColliders(ground, physGetTileSpace(), PHYS_CAT_TILE, 0, false, false, false, nullptr);
        srand(7);
        for (int n = 0; n < kPositions; ++n)
            positions.push_back({float(rand() % 79000) / 100.0f - 395.0f, float(rand() % 79000) / 100.0f - 395.0f});
        TerrainScenario::instance()->topHeight = 20.0f;
    }
};

World& world()
{
    static World w;
    return w;
}

// One query of one ray per position, as a placement without the batch would cast: a query made,
// run and dropped for each position.
std::vector<colliderContact> dropOneQueryEach(const TrnPositions& positions)
{
    std::vector<colliderContact> hits;
    for (const auto& p : positions) {
        colliderQuery q(nullptr, false);
        q.setMaxContacts(1);
        dGeomID ray = dCreateRay(nullptr, 10000.0);
        q.addGeom(ray, 0, PHYS_CAT_TILE);
        q.addTestGeom(reinterpret_cast<dxGeom*>(physGetTileSpace()));
        dGeomRaySet(ray, p[0], p[1], 30.0, 0, 0, -1);
        if (q.run(true))
            hits.push_back(q.contacts(true).front());
    }
    return hits;
}

// One ray re-aimed and run for each position (the reuse without the batch).
std::vector<colliderContact> dropOneByOne(const TrnPositions& positions)
{
    std::vector<colliderContact> hits;
    colliderQuery q(nullptr, false);
    q.setMaxContacts(1);
    dGeomID ray = dCreateRay(nullptr, 10000.0);
    q.addGeom(ray, 0, PHYS_CAT_TILE);
    q.addTestGeom(reinterpret_cast<dxGeom*>(physGetTileSpace()));
    for (const auto& p : positions) {
        dGeomRaySet(ray, p[0], p[1], 30.0, 0, 0, -1);
        q.markDirty();
        if (q.run(true))
            hits.push_back(q.contacts(true).front());
    }
    return hits;
}

void BM_DropBatched(benchmark::State& state)
{
    World& w = world();
    size_t n = 0;
    for (auto _ : state) {
        std::vector<colliderContact> hits = trnDropPositions(w.positions);
        n = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(n);
}

void BM_DropOneQueryPerPosition(benchmark::State& state)
{
    World& w = world();
    static bool checked = false;
    if (!checked) {
        // The batches take their contacts by depth, then ray: compare as sets of points.
        auto a = trnDropPositions(w.positions), b = dropOneQueryEach(w.positions);
        auto byPlace = [](const colliderContact& p, const colliderContact& q) {
            return p.position[0] != q.position[0] ? p.position[0] < q.position[0] : p.position[1] < q.position[1];
        };
        std::sort(a.begin(), a.end(), byPlace);
        std::sort(b.begin(), b.end(), byPlace);
        bool same = a.size() == b.size();
        for (size_t i = 0; same && i < a.size(); ++i)
            same = std::fabs(a[i].position[2] - b[i].position[2]) < 1e-6;
        if (!same) {
            std::fprintf(stderr, "hits differ: %zu against %zu\n", a.size(), b.size());
            std::abort();
        }
        checked = true;
    }
    size_t n = 0;
    for (auto _ : state) {
        std::vector<colliderContact> hits = dropOneQueryEach(w.positions);
        n = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(n);
}

void BM_DropOneReusedRay(benchmark::State& state)
{
    World& w = world();
    size_t n = 0;
    for (auto _ : state) {
        std::vector<colliderContact> hits = dropOneByOne(w.positions);
        n = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(n);
}

} // namespace

BENCHMARK(BM_DropBatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropOneQueryPerPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropOneReusedRay)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
