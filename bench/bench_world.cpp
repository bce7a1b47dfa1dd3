// Instancing a 200-node pool model 1,000 times and releasing the instances, against copying the
// same node records into a std::vector per instance, in one run.
// bench-libs: vy7_client
#include "world/ob.h"
#include "world/obpool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// Builds one model of linked object records, then times two ways of making 1,000 of it: pool
// instances placed and released, and plain record copies. Each benchmark constructs its own Model
// before the timed loop, so building and registering are not measured. Model's constructor starts
// the object system and its destructor shuts it down, so its pool and node pointers are for use
// within that scope.
constexpr int kNodes = 200;
constexpr int kInstances = 1000;

// A root with 10 groups of 19 meshes (24 vertices, 12 triangles each); every fifth mesh has a
// chain member. 200 records in all.
struct Model {
    POOL_OBJECT* pool = nullptr;
    std::vector<const OBJECT*> nodes;

    Model()
    {
        obmainInit();
        OBJECT* root = obNewWorldObject();
        root->flags = OBJECT_GROUP;
        nodes.push_back(root);
        // Points at the link to fill next: first the root's child, then the last group's sibling,
        // so the first group needs no special case.
        OBJECT** group = &root->child;
        int made = 1;
        // The kNodes cap ends the build, not the group count. A full group adds 24 records
        // (itself, 19 meshes, 4 members), so made is 193 after eight groups, and the ninth stops
        // at 200 with five meshes and one member.
        for (int g = 0; g < 10 && made < kNodes; ++g) {
            OBJECT* grp = obNewWorldObject();
            grp->flags = OBJECT_GROUP;
            grp->parent = root;
            *group = grp;
            group = &grp->sibling;
            nodes.push_back(grp);
            ++made;
            OBJECT** link = &grp->child;
            for (int i = 0; i < 19 && made < kNodes; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "mesh%d_%d", g, i);
                OBJECT* m = obCreateMeshObject(name, 24, 12);
                m->flags = OBJECT_VISIBLE;
                m->parent = grp;
                *link = m;
                link = &m->sibling;
                nodes.push_back(m);
                ++made;
                if (i % 5 == 0 && made < kNodes) {
                    OBJECT* member = obCreateMeshObject("member", 24, 12);
                    obAttachChain(m, member);
                    nodes.push_back(member);
                    ++made;
                }
            }
        }
        pool = obpoolRegisterModel("bench/model", root);
    }
    ~Model() { obmainKill(); }
};

void BM_PoolInstances(benchmark::State& state)
{
    Model model;
    std::vector<OBJECT*> instances(kInstances);
    const float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    for (auto _ : state) {
        for (OBJECT*& o : instances)
            o = obpoolCreateInstanceAt(model.pool, place);
        for (OBJECT* o : instances)
            obpoolQueueRelease(o);
        obpoolRunReleases();
        obpoolRunReleases();
        benchmark::DoNotOptimize(instances.data());
    }
    state.counters["nodes"] = double(model.nodes.size());
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void BM_VectorCopies(benchmark::State& state)
{
    Model model;
    std::vector<std::vector<OBJECT>> copies(kInstances);
    for (auto _ : state) {
        for (auto& v : copies) {
            v.reserve(model.nodes.size());
            for (const OBJECT* n : model.nodes)
                v.push_back(*n);
        }
        benchmark::DoNotOptimize(copies.data());
        // Swapping with an empty vector gives the storage back; clear() would keep it, and later
        // iterations would copy without allocating.
        for (auto& v : copies)
            std::vector<OBJECT>().swap(v);
    }
    state.counters["nodes"] = double(model.nodes.size());
    state.SetItemsProcessed(state.iterations() * kInstances);
}

} // namespace

BENCHMARK(BM_PoolInstances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorCopies)->Unit(benchmark::kMillisecond);
