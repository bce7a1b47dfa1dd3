// Ragdoll contact passes with one query per model against one per body (same contacts).
// Collision queries against a town of 2,000 shared-mesh houses on a ground tile: the query's
// bounding-box broad phase against the plain collision of the same own space (16 capsules), with
// equal contacts checked once; and the memory of 2,000 instances wrapping one node mesh against
// 2,000 private triangle meshes of the same house.
// bench-libs: vy7_client
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "phys/tslphysics.h"
#include "core/mat.h"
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
// ---------------------------------------------------------------- ragdoll contacts
// 26 lying ragdolls of 16 capsules each beside the houses: the contact pass of one world step
// with the model's one query serving all its bodies, against a query of its own for every body
// (the same capsules at the same places, so the same contacts; checked once).

constexpr int kRagdolls = 26;
constexpr int kRagdollBodies = 16;

struct Ragdolls {
    struct Plain : tslPhysicsModel {
        Plain() : tslPhysicsModel(-1) {}
    };
    std::vector<std::unique_ptr<Plain>> models;
    std::vector<std::unique_ptr<colliderQuery>> perBody;
    Ragdolls()
    {
        town();
        for (int r = 0; r < kRagdolls; r++) {
            auto m = std::make_unique<Plain>();
            double hx, hy;
            housePos(r * 70, &hx, &hy);
            for (int b = 0; b < kRagdollBodies; b++) {
                auto* bone = new tslPhysicsBone(m.get(), "none", 0, 100, 0.4, 0.08, 0, 0);
                m->registerBody(bone);
                // Lying along x on the ground, the capsules just touching it; the first few
                // against the house wall.
                const double p[3] = {hx - 6 + 0.3 * (b % 8), hy + 0.25 * (b / 8), 0.07};
                double turn[16];
                matRotateAngleAxis4x4d(turn, 1.5707963705062866, 0, 1, 0);
                bone->setRotationMatrix(turn);
                bone->setPosition(p, true);
                auto q = std::make_unique<colliderQuery>(nullptr, true);
                q->setMaxContacts(5);
                dReal radius, length;
                dGeomCapsuleGetParams(bone->geoms[0], &radius, &length);
                dGeomID own = dCreateCapsule(nullptr, radius, length);
                const dReal* pos = dGeomGetPosition(bone->geoms[0]);
                dGeomSetPosition(own, pos[0], pos[1], pos[2]);
                dGeomSetRotation(own, dGeomGetRotation(bone->geoms[0]));
                q->addGeom(own, PHYS_CAT_CORPSE, 0x28EFA);
                perBody.push_back(std::move(q));
            }
            models.push_back(std::move(m));
        }
    }
};

Ragdolls& ragdolls()
{
    static Ragdolls r;
    return r;
}

size_t perModelPass(Ragdolls& r)
{
    // As the model's pre-step does it: one run, one sort, each body takes its share in order.
    size_t n = 0;
    for (auto& m : r.models) {
        m->query->markDirty();
        m->query->run(false);
        m->query->sortContacts(false);
        for (tslPhysicsBone* b : m->bodies) {
            m->contacts.clear();
            for (dGeomID g : b->geoms)
                m->query->contactsOf(g, m->contacts, false);
            n += m->contacts.size();
        }
    }
    return n;
}

size_t perBodyPass(Ragdolls& r)
{
    size_t n = 0;
    for (auto& q : r.perBody) {
        q->run(true);
        n += q->contacts(true).size();
    }
    return n;
}

void BM_RagdollOneQueryPerModel(benchmark::State& state)
{
    Ragdolls& r = ragdolls();
    const size_t a = perModelPass(r), b = perBodyPass(r);
    if (a != b || a == 0)
        state.SkipWithError("the two sides found different contacts");
    for (auto _ : state)
        benchmark::DoNotOptimize(perModelPass(r));
    state.counters["contacts"] = double(a);
}

void BM_RagdollOneQueryPerBody(benchmark::State& state)
{
    Ragdolls& r = ragdolls();
    for (auto _ : state)
        benchmark::DoNotOptimize(perBodyPass(r));
    state.counters["contacts"] = double(perBodyPass(r));
}

BENCHMARK(BM_RagdollOneQueryPerModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RagdollOneQueryPerBody)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryBoundingBoxBroadPhase)->Arg(0)->Arg(1);
BENCHMARK(BM_QueryPlainSpaceCollide2)->Arg(0)->Arg(1);
BENCHMARK(BM_MemorySharedInstances)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPrivateTrimeshes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
