// Collision queries against a town of 2,000 shared-mesh houses on a ground tile: the query's
// bounding-box broad phase against the plain collision of the same own space (16 capsules), with
// equal contacts checked once; and the memory of 2,000 instances wrapping one node mesh against
// 2,000 private triangle meshes of the same house.
// bench-libs: vy7_client
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "core/world.h"
#include "world/ob.h"
#include "world/obpool.h"

#include "../tests/fakes/phys_meshes.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void); // the sanitizer's own allocator
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kHouses = 2000;

void housePos(int i, double* x, double* y)
{
    *x = (i % 45) * 30.0 - 600;
    *y = (i / 45) * 30.0 - 600;
}

struct Town {
    POOL_OBJECT* model = nullptr;
    std::vector<OBJECT*> houses;
    Town()
    {
        obmainInit();
        worldSetOrigin(Vec3d{0, 0, 0});
        physCreateWorld();
        model = physfakes::makeHouseModel("house");
        for (int i = 0; i < kHouses; i++) {
            double x, y;
            housePos(i, &x, &y);
            float m[16];
            physfakes::placeAt(m, x, y, 0);
            OBJECT* o = obpoolCreateInstanceAt(model, m);
            houses.push_back(o);
            physAttachTreeColliders(o, physGetCellSpace(x, y), PHYS_CAT_GROUND, 0, false, true, false, nullptr);
        }
        OBJECT* tile = physfakes::makeTile("tile", 2000);
        physAttachTreeColliders(tile, physGetTileSpace(), PHYS_CAT_GROUND | PHYS_CAT_TILE, 0, false, true, false, nullptr);
    }
    ~Town()
    {
        obmainKill();
        physDestroyWorld();
    }
};

Town& town()
{
    static Town t;
    return t;
}

// 16 capsules: against the wall of house 500 and on the ground beside it (touching), or in the
// air above the street next to it (the common case of a flying body: nothing to find).
std::unique_ptr<colliderQuery> makeQuery(bool boxMode, bool touching = true)
{
    auto q = std::make_unique<colliderQuery>(nullptr, true);
    q->setBoundingBoxMode(boxMode);
    double x, y;
    housePos(500, &x, &y);
    for (int i = 0; i < 16; i++) {
        dGeomID c = dCreateCapsule(nullptr, 0.3, 1.0);
        if (touching)
            dGeomSetPosition(c, x + 4.5 + (i % 4) * 0.4, y - 3 + (i / 4) * 1.5, 0.6);
        else
            dGeomSetPosition(c, x + 12 + (i % 4) * 0.4, y - 3 + (i / 4) * 1.5, 3);
        q->addGeom(c, PHYS_CAT_DEBRIS, 0x98080FE);
    }
    return q;
}

void checkEqual()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto a = makeQuery(true), b = makeQuery(false);
    a->run(true);
    b->run(true);
    auto& ca = a->contacts(true);
    auto& cb = b->contacts(true);
    bool same = ca.size() == cb.size() && !ca.empty();
    for (size_t i = 0; same && i < ca.size(); i++)
        same = std::fabs(ca[i].depth - cb[i].depth) < 1e-9 && ca[i].geom2 == cb[i].geom2;
    if (!same) {
        std::fprintf(stderr, "broad phase and plain collision disagree: %zu vs %zu contacts\n", ca.size(), cb.size());
        std::abort();
    }
}

void runQuery(benchmark::State& state, bool boxMode)
{
    town();
    checkEqual();
    auto q = makeQuery(boxMode, state.range(0) == 0);
    size_t contacts = 0;
    for (auto _ : state) {
        q->run(true);
        contacts = q->contacts(false).size();
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = (double)contacts;
}

void BM_QueryBoundingBoxBroadPhase(benchmark::State& state) { runQuery(state, true); }
void BM_QueryPlainSpaceCollide2(benchmark::State& state) { runQuery(state, false); }

size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Memory of the 2,000 instance colliders (geom transforms around the node mesh).
void BM_MemorySharedInstances(benchmark::State& state)
{
    town();
    for (auto _ : state) {
        const size_t before = heapInUse();
        std::vector<std::unique_ptr<physicsTransformCollider>> cs;
        for (OBJECT* h : town().houses) {
            auto c = std::make_unique<physicsTransformCollider>(physGetObjectSpace(), PHYS_CAT_BUILDING, 0);
            c->build(h->child, h->child->matrix);
            cs.push_back(std::move(c));
        }
        state.counters["bytes_per_instance"] = (double)(heapInUse() - before) / kHouses;
    }
}

// The same houses each with a private copy of the triangles.
void BM_MemoryPrivateTrimeshes(benchmark::State& state)
{
    town();
    for (auto _ : state) {
        const size_t before = heapInUse();
        std::vector<std::unique_ptr<physicsObjectCollider>> cs;
        for (OBJECT* h : town().houses) {
            auto c = std::make_unique<physicsObjectCollider>(physGetObjectSpace(), PHYS_CAT_BUILDING, 0);
            c->build(h->child, h->child->matrix);
            cs.push_back(std::move(c));
        }
        state.counters["bytes_per_instance"] = (double)(heapInUse() - before) / kHouses;
    }
}

} // namespace

// Argument 0: touching the house and the ground; 1: in the air.
BENCHMARK(BM_QueryBoundingBoxBroadPhase)->Arg(0)->Arg(1);
BENCHMARK(BM_QueryPlainSpaceCollide2)->Arg(0)->Arg(1);
BENCHMARK(BM_MemorySharedInstances)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPrivateTrimeshes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
