// The build's ground query: sdmCastGroundRay through a build world's nested spaces (world, tile,
// cell, placement; nine terrain meshes, the centre's 256 conformed ground objects and the first
// pass's objects) against one ray, kept like the query's own, into a flat space holding only the
// nine terrain meshes (the same heights). Goal: the nested query within twice the flat one.
// bench-libs: vy7_client
#include "sdmtree.h"
#include "phys/physcollider.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/sdmbuild.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct World {
    std::string folder;
    std::ostringstream log;
    SdmTile* tiles[9] = {};
    dSpaceID flat = nullptr;
    std::vector<physicsCollider*> flatColliders;
    World()
    {
        folder = sdmBenchTree("vy7_bench_sdmray_");
        sdmBuildState().log = &log;
        sdmCreateBuildWorld();
        for (int i = 0; i < 9; ++i) {
            const int dx = i % 3 - 1, dy = i / 3 - 1;
            const float offset[3] = {float(dx) * SDM_SUPERCELL_SIZE, float(dy) * SDM_SUPERCELL_SIZE, 0.0f};
            tiles[i] = sdmReadDtlTile(-26 + dx, 210 + dy, offset);
        }
        sdmProcessTile(tiles[4]);
        flat = dHashSpaceCreate(nullptr);
        dSpaceSetCleanup(flat, 0);
        float identity[16];
        for (int i = 0; i < 16; ++i)
            identity[i] = i % 5 == 0 ? 1.0f : 0.0f;
        for (SdmTile* t : tiles) {
            auto* collider = new physicsObjectCollider(flat, SDM_CAT_TERRAIN, 0);
            collider->build(t->mesh, identity);
            flatColliders.push_back(collider);
        }
    }
    ~World()
    {
        for (physicsCollider* c : flatColliders)
            physColliderDestroy(c);
        dSpaceDestroy(flat);
        for (SdmTile* t : tiles)
            sdmFreeDtlTile(t);
        sdmDestroyBuildWorld();
        obpoolKill();
        sdmBuildState().log = nullptr;
        std::filesystem::remove_all(folder);
    }
};

World& world()
{
    static World w;
    return w;
}

void flatCallback(void* data, dGeomID a, dGeomID b)
{
    dContactGeom c;
    if (dCollide(a, b, 1, &c, sizeof c) > 0)
        *static_cast<double*>(data) = c.pos[2];
}

// Query points spread over the centre supercell.
double coordinate(int i, int salt)
{
    return double((uint32_t(i) * 2654435761u + uint32_t(salt) * 40503u) % 12800u) + 0.37;
}

void buildWorldRays(benchmark::State& state, uint32_t mask)
{
    world();
    int i = 0;
    for (auto _ : state) {
        const SdmGroundHit h = sdmCastGroundRay(coordinate(i, 1), coordinate(i, 2), mask);
        benchmark::DoNotOptimize(h.height);
        ++i;
    }
}

void BM_BuildWorldRay(benchmark::State& state) { buildWorldRays(state, SDM_MASK_ALL); }
BENCHMARK(BM_BuildWorldRay);

// The same nested spaces asked for the terrain meshes only: the walk without the second mesh hit.
void BM_BuildWorldRayTerrainOnly(benchmark::State& state) { buildWorldRays(state, SDM_CAT_TERRAIN); }
BENCHMARK(BM_BuildWorldRayTerrainOnly);

void BM_FlatSpaceRay(benchmark::State& state)
{
    World& w = world();
    int i = 0;
    dGeomID ray = dCreateRay(nullptr, 10000.0);
    dGeomSetCategoryBits(ray, 0);
    dGeomSetCollideBits(ray, SDM_MASK_ALL);
    for (auto _ : state) {
        dGeomRaySet(ray, coordinate(i, 1), coordinate(i, 2), 4000.0, 0.0, 0.0, -1.0);
        double height = 0.0;
        dSpaceCollide2(ray, reinterpret_cast<dGeomID>(w.flat), &height, flatCallback);
        benchmark::DoNotOptimize(height);
        ++i;
    }
    dGeomDestroy(ray);
}
BENCHMARK(BM_FlatSpaceRay);

} // namespace

BENCHMARK_MAIN();
