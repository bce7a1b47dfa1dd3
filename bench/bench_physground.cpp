// The ground under everything: one physics frame of 200 resting 1 m boxes on the ground of the
// loaded 5 x 5 window (25 collision terrains of 2048 triangles each, handed to the tile space the
// way the terrain does it), against the same boxes on one plane. The boxes are kept awake, so each
// step runs their contact queries against the ground. Both in one run; goal: at most 2x.
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "core/world.h"
#include "phys/phys.h"
#include "phys/physbody.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "world/ob.h"
#include "world/trnmesh.h"
#include "world/trnslot.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kBodies = 200;
constexpr int kSide = 5;           // supercells a side
constexpr double kSupercell = 12800;
constexpr int kGrid = 32;          // squares a side of one supercell's terrain
constexpr float kGroundZ = 100;    // world height of the flat ground

// One supercell's collision terrain: a grid of 33 x 33 posts, two triangles a square, at the
// ground height (render z down), its vertices relative to its position as the terrain keeps them.
OBJECT* terrainAt(int sx, int sy)
{
    const int posts = kGrid + 1;
    OBJECT* o = obCreateMeshObject("heightmap", posts * posts, 2 * kGrid * kGrid);
    if (!o)
        std::abort();
    o->position[0] = float(sx * kSupercell), o->position[1] = float(sy * kSupercell), o->position[2] = 0;
    const float step = float(kSupercell / kGrid);
    for (int j = 0; j < posts; ++j)
        for (int i = 0; i < posts; ++i) {
            OB_VERTEX& v = o->baseVertices[j * posts + i];
            v.pos[0] = i * step, v.pos[1] = j * step, v.pos[2] = -kGroundZ;
        }
    int k = 0;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const uint16_t a = uint16_t(j * posts + i), b = uint16_t(a + 1), c = uint16_t(a + posts), d = uint16_t(c + 1);
            for (uint16_t n : {a, b, d, a, d, c})
                o->indices[k++] = n;
        }
    o->triangleCount = 2 * kGrid * kGrid;
    o->indexCount = k;
    return o;
}

struct Ground {
    std::vector<std::unique_ptr<SupercellSlot>> slots;
    std::vector<physicsBody*> bodies;
    dGeomID plane = nullptr;
    int32_t now = 1000;

    explicit Ground(bool window)
    {
        obmainInit();
        worldSetOrigin(Vec3d{0, 0, 0});
        physSetWorldOriginXY(0, 0);
        physCreateWorld();
        gmlpFrameTime = uint32_t(now);
        physStepWorld(now);
        if (window) {
            for (int sy = 0; sy < kSide; ++sy)
                for (int sx = 0; sx < kSide; ++sx) {
                    auto s = std::make_unique<SupercellSlot>();
                    s->collision = terrainAt(sx, sy);
                    if (trnldrAttachGround(s.get()) != 1)
                        std::abort();
                    slots.push_back(std::move(s));
                }
        } else {
            plane = dCreatePlane(reinterpret_cast<dSpaceID>(physGetTileSpace()), 0, 0, 1, kGroundZ);
            physSetCollideBits(plane, PHYS_CAT_GROUND | PHYS_CAT_TILE, 0);
        }
        // 200 boxes on a 20 x 10 grid in the middle supercell, each resting on the ground.
        for (int i = 0; i < kBodies; ++i) {
            auto* b = new physicsBody(PHYS_CAT_DEBRIS, 0x98080FE);
            dGeomID box = dCreateBox(nullptr, 1, 1, 1);
            b->collider()->addGeom(box);
            b->query()->addGeom(box, PHYS_CAT_DEBRIS, 0x98080FE);
            dGeomSetBody(box, b->body());
            const double centre[3] = {0, 0, 0};
            b->setMass(100, centre, 0, 0, 0, 0, 0, 0, nullptr);
            const double p[3] = {2 * kSupercell + 6000 + (i % 20) * 5.0, 2 * kSupercell + 6000 + (i / 20) * 5.0,
                                 kGroundZ + 0.5};
            b->setPosition(p, true);
            physRegisterObject(b);
            bodies.push_back(b);
        }
        // Settled: every box has met the ground.
        for (int f = 0; f < 60; ++f)
            frame();
        double at[3];
        bodies[0]->getWorldPosition(at);
        if (std::abs(at[2] - (kGroundZ + 0.5)) > 0.1) {
            std::fprintf(stderr, "a box is not resting on the ground: %.3f\n", at[2]);
            std::abort();
        }
    }
    ~Ground()
    {
        physClearObjects();
        for (physicsBody* b : bodies)
            delete b;
        for (auto& s : slots)
            trnldrDetachGround(s.get());
        if (plane)
            dGeomDestroy(plane);
        physDestroyWorld();
        obmainKill();
    }
    // One frame of 16 ms, every box kept awake: a body asleep asks nothing of the ground.
    void frame()
    {
        for (physicsBody* b : bodies)
            dBodyEnable(b->body());
        now += 16;
        gmlpFrameTime = uint32_t(now);
        physStepWorld(now);
    }
};

void run(benchmark::State& state, bool window)
{
    Ground g(window);
    for (auto _ : state)
        g.frame();
    state.counters["bodies"] = kBodies;
}

void BM_StepOnTheLoadedWindow(benchmark::State& state) { run(state, true); }
void BM_StepOnOnePlane(benchmark::State& state) { run(state, false); }

} // namespace

BENCHMARK(BM_StepOnTheLoadedWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepOnOnePlane)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
