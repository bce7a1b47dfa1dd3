// 256 vehicles of a 500-node model made (record, model instance, found parts) and released,
// against 256 instances of the same model by the object pool alone, in one run.
// bench-libs: vy7_client
#include "app/rnmain.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// The total counts the nodes of one model: the root, ten groups and the hulk make 12, which leaves
// 488 meshes, 61 under each of the eight levels.
constexpr int kNodes = 500;
constexpr int kVehicles = 256;

// A root, "lod1" to "lod8" and "visdamage" with "lodhulk", the rest meshes spread over the levels.
struct Model {
    Model()
    {
        obmainInit();
        OBJECT* root = obNewWorldObject();
        root->flags = OBJECT_GROUP;
        OBJECT* groups[10];
        // link points at the field that takes the next group: the root's child first, then the
        // sibling of the group just made, so the groups keep the order of g.
        OBJECT** link = &root->child;
        int made = 1;
        for (int g = 0; g < 10; ++g) {
            char name[16];
            std::snprintf(name, sizeof name, g < 8 ? "lod%d" : "visdamage", g + 1);
            groups[g] = obCreateMeshObject(name, 0, 0);
            groups[g]->flags = OBJECT_GROUP;
            groups[g]->parent = root;
            *link = groups[g];
            link = &groups[g]->sibling;
            ++made;
        }
        OBJECT* hulk = obCreateMeshObject("lodhulk", 24, 12);
        hulk->parent = groups[8];
        groups[8]->child = hulk;
        ++made;
        // The tail of each level's mesh chain, so a mesh is appended without walking its siblings;
        // null means the level has no mesh yet.
        OBJECT* last[10] = {};
        for (int i = 0; made < kNodes; ++i, ++made) {
            const int g = i % 8;
            OBJECT* m = obCreateMeshObject("mesh", 24, 12);
            m->flags = OBJECT_VISIBLE;
            m->parent = groups[g];
            if (last[g])
                last[g]->sibling = m;
            else
                groups[g]->child = m;
            last[g] = m;
        }
        // The type's shape below repeats this name, and the pool benchmark asks for the same one,
        // so both work on one model.
        obpoolRegisterModel("bench/vehicle", root);
        VehicleType t;
        t.Type = VEH_TYPE_GROUND;
        std::snprintf(t.Id, sizeof t.Id, "Bench");
        std::snprintf(t.shape, sizeof t.shape, "bench/vehicle");
        vehtypeSetTable({t});
        rnmainOnline = 0;
        vehPoolReset();
    }
    // Both benchmarks build their own Model, so the type table is emptied and the object system
    // shut down before the next one starts.
    ~Model()
    {
        vehtypeSetTable({});
        obmainKill();
    }
};

void BM_VehiclesMadeAndReleased(benchmark::State& state)
{
    // Built ahead of the loop, so making and registering the model is not timed.
    Model model;
    std::vector<Vehicle*> made(kVehicles);
    for (auto _ : state) {
        for (int i = 0; i < kVehicles; ++i) {
            vehCreateNewVehicle(&made[i], i + 1, 0, 0, 0);
            vehloadCreateVehicleInstance(made[i], 0);
        }
        for (Vehicle* v : made)
            vehReleaseVehicle(v);
        // The queued releases run inside the timing, and equally often in both benchmarks, so each
        // figure holds the full cost of giving the instances back.
        obpoolRunReleases();
        obpoolRunReleases();
        benchmark::DoNotOptimize(made.data());
    }
    state.SetItemsProcessed(state.iterations() * kVehicles);
}

void BM_PoolInstancesAlone(benchmark::State& state)
{
    Model model;
    std::vector<OBJECT*> made(kVehicles);
    for (auto _ : state) {
        for (OBJECT*& o : made)
            o = obpoolGetInstance("bench/vehicle");
        for (OBJECT* o : made)
            obpoolQueueRelease(o);
        obpoolRunReleases();
        obpoolRunReleases();
        benchmark::DoNotOptimize(made.data());
    }
    // Counted per instance, 256 to an iteration, to compare directly with the rate per vehicle.
    state.SetItemsProcessed(state.iterations() * kVehicles);
}

} // namespace

BENCHMARK(BM_VehiclesMadeAndReleased)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolInstancesAlone)->Unit(benchmark::kMillisecond);
