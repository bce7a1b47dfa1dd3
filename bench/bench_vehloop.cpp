// A 200-tick frame of the own vehicle's modelling loop (a 40-component truck standing on a slab
// just after its placement, so the near-object scan runs each second of it), with 4096 terrain
// objects in range against the same frame with the slab alone, in one run.
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "core/world.h"
#include "ml/mldata.h"
#include "ml/mlloop.h"
#include "ml/mlmodel.h"
#include "ml/mlnear.h"
#include "veh/vehcmp.h"
#include "world/ob.h"
#include "world/obwld.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Four gears of mass 100 and 36 other parts that share 2000 equally, 2400 together.
constexpr int kComponents = 40;
// The slab takes index 0 and the buildings 1 to 4095, which fills a 64 by 64 grid.
constexpr int kObjects = 4096;

// Makes a box centred on its own origin from half extents. Bits 0, 1 and 2 of a vertex number
// choose the positive side in x, y and z: vertex 5 is (+x, -y, +z).
OBJECT* boxMesh(const float half[3])
{
    OBJECT* o = obCreateMeshObject("body", 8, 12);
    o->flags = OBJECT_VISIBLE;
    for (int i = 0; i < 8; ++i) {
        o->baseVertices[i].pos[0] = (i & 1) ? half[0] : -half[0];
        o->baseVertices[i].pos[1] = (i & 2) ? half[1] : -half[1];
        o->baseVertices[i].pos[2] = (i & 4) ? half[2] : -half[2];
    }
    // Two triangles a face, all wound the same way: clockwise seen from outside in right-handed
    // axes. The vertex numbers rely on the bit order above.
    const uint16_t f[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                            2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    std::memcpy(o->indices, f, sizeof f);
    // The bounds come from the vertices, so they are computed once these are filled in.
    obComputeBounds(o);
    return o;
}

// Adds a box with its centre at (x, y, z) in world coordinates. The conversion to render
// coordinates depends on the world origin, so the origin is set first.
void addObject(double x, double y, double z, float hx, float hy, float hz)
{
    OBJECT* root = obNewWorldObject();
    obSetName(root, "house");
    root->flags = OBJECT_GROUP;
    const float h[3] = {hx, hy, hz};
    OBJECT* body = boxMesh(h);
    body->parent = root;
    root->child = body;
    Vec3f r;
    worldToRender(&r, Vec3d{x, y, z});
    // Root and body get the same matrix, the identity with the translation in elements 12 to 14.
    for (OBJECT* n : {root, body}) {
        std::memset(n->matrix, 0, sizeof n->matrix);
        n->matrix[0] = n->matrix[5] = n->matrix[10] = n->matrix[15] = 1.0f;
        n->matrix[12] = r.x;
        n->matrix[13] = r.y;
        n->matrix[14] = r.z;
    }
    trncdUpdateBounds(trncdAddTerrainObject(root, 0, 0, 0, 0));
}

// The members point into each other: d to table, table to parts, and the first four parts to
// gears. The vectors must therefore keep their storage, and a Scene must not be copied.
struct Scene {
    std::vector<VehicleComponent> parts = std::vector<VehicleComponent>(kComponents);
    std::vector<VehicleGear> gears = std::vector<VehicleGear>(4);
    VehicleComponentTable table{};
    VehicleModelData* d = new VehicleModelData{};
    std::unique_ptr<VehicleModelData> start = std::make_unique<VehicleModelData>();
    std::vector<VehicleGear> startGears;

    explicit Scene(int objects)
    {
        obmainInit();
        trncdInit();
        worldSetOrigin(Vec3d{0, 0, 0});
        // The slab the truck stands on (its top at 0), then buildings on a 40 m grid around it.
        addObject(0, 0, -1, 50, 50, 1);
        // With objects = 1 the loop adds nothing and the slab stands alone. The offset of 20 keeps
        // the origin clear: the nearest centres are at 20 m in x and y, and with half extents of 4
        // their walls start at 16 m. A centre at 3 with half height 3 puts each base at 0, level
        // with the slab's top.
        for (int i = 1; i < objects; ++i) {
            const int gx = i % 64 - 32, gy = i / 64 - 32;
            addObject(gx * 40.0 + 20, gy * 40.0 + 20, 3, 4, 4, 3);
        }
        mlInitModelData(d);
        const double corners[4][2] = {{-1, -1.5}, {1, -1.5}, {-1, 1.5}, {1, 1.5}};
        for (int i = 0; i < kComponents; ++i) {
            VehicleComponent& k = parts[i];
            if (i < 4) {
                k.type = VEH_COMP_GEAR;
                k.mass = 100;
                k.position[0] = corners[i][0];
                k.position[1] = corners[i][1];
                gears[i].subtype = 1;
                gears[i].wheelRadius = 0.4;
                gears[i].wheelRotationalInertia = 20;
                gears[i].friction = 0.8f;
                gears[i].slidingFriction = 0.6f;
                gears[i].rollingFactor = 1;
                k.detail = &gears[i];
            } else {
                // Indices 4 to 39 alternate between crew (even) and ballast (odd), 18 of each,
                // spread over a small grid so the mass is not all at one point.
                k.type = i % 2 ? VEH_COMP_BALLAST : VEH_COMP_CREW;
                k.mass = 2000.0 / (kComponents - 4);
                k.position[0] = (i % 3 - 1) * 0.5;
                k.position[1] = (i % 5 - 2) * 0.6;
                k.position[2] = 0.5 + (i % 4) * 0.1;
                k.inertiaRoll = k.inertiaPitch = k.inertiaYaw = 20;
            }
        }
        // The table has to be attached before mlMassProperties, which works from the components of
        // d.
        table.count = kComponents;
        table.components = parts.data();
        d->components = &table;
        double mass, cog[3], inertia[3];
        mlMassProperties(d, &mass, cog, inertia);
        std::memcpy(d->centreOfGravity, cog, sizeof cog);
        std::memcpy(d->inertia, inertia, sizeof inertia);
        d->totalMass = mass;
        // For a mass of 2400 the last term is 2400 * 9.8 / 4 / 250000 = 0.0235, so the truck
        // starts about 0.0265 above cog[2].
        d->state.position[2] = cog[2] + 0.05 - mass * 9.8 / 4 / 250000;
        // Equal states mean the start holds no movement from one to the other.
        d->prevState = d->state;
        mlUpdateWorldState(d);
        *start = *d;
        startGears = gears;
    }
    ~Scene()
    {
        // The table is a member of the Scene and not a heap block of d, so it is detached before d
        // is freed.
        d->components = nullptr;
        mlFreeModelData(d);
        mlForgetNearColliders();
        trncdKill();
        obmainKill();
    }
    // One frame of 200 ticks from the placement.
    void frame()
    {
        *d = *start;
        // Copying the model data restores only the pointer to the table, not the gears behind it,
        // so these are put back separately. Both vectors hold four elements, so the copy reuses
        // the storage and the detail pointers stay valid.
        gears = startGears;
        gmlpFrameTime = 100000;
        d->modelTime = gmlpFrameTime;
        d->placedTime = gmlpFrameTime;
        mlUpdateNearObjects(d, 1);
        // modelTime still holds the old time, so exactly 200 ticks are due when the loop runs.
        gmlpFrameTime += 200 * ML_TICK_MS;
        mlModelOwnVehicle(d);
    }
};

void BM_FrameWith4096Objects(benchmark::State& state)
{
    Scene scene(kObjects);
    for (auto _ : state) {
        scene.frame();
        benchmark::DoNotOptimize(scene.d->state.position[2]);
    }
    // The counters show the state after the last frame; as each frame restarts from the same
    // placement, they do not depend on the number of iterations.
    state.counters["near"] = scene.d->nearCount;
    state.counters["candidates"] = scene.d->candidateCount;
    state.counters["height"] = scene.d->state.position[2];
}

void BM_FrameWithTheSlabAlone(benchmark::State& state)
{
    // The same truck, start and ticks as above, so the difference in time comes from the terrain
    // objects.
    Scene scene(1);
    for (auto _ : state) {
        scene.frame();
        benchmark::DoNotOptimize(scene.d->state.position[2]);
    }
    state.counters["near"] = scene.d->nearCount;
    state.counters["candidates"] = scene.d->candidateCount;
    state.counters["height"] = scene.d->state.position[2];
}

} // namespace

BENCHMARK(BM_FrameWith4096Objects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithTheSlabAlone)->Unit(benchmark::kMillisecond);
