// One tick of the own soldier (fpFPSVehicleUpdate: movement, collision pass, ground step) against
// a bare run of the standing posture query in the same world, a floor and a wall beside him
// (goal: within 1.5x).
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "character/fpsdata.h"
#include "core/world.h"
#include "fps/fps.h"
#include "fps/fpscollide.h"
#include "fps/fpsunit.h"
#include "ml/mlmodel.h"
#include "phys/phys.h"
#include "phys/phys_local.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A small physics world with one soldier in it. The type, vehicle and model are members here and
// point at one another, so a Scene must stay where it was built.
struct Scene {
    VehicleType type{};
    Vehicle soldier;
    std::unique_ptr<VehicleModelData> model = std::make_unique<VehicleModelData>();
    dGeomID floor = nullptr, wall = nullptr;
    Scene()
    {
        obmainInit();
        worldSetOrigin(Vec3d{0, 0, 0});
        physSetWorldOriginXY(0, 0);
        physCreateWorld();
        floor = dCreateBox(physGetStaticSpace(), 100, 100, 1);
        // The box is 1 thick and centred at -0.5, which puts its top face at z = 0.
        dGeomSetPosition(floor, 0, 0, -0.5);
        physSetCollideBits(floor, PHYS_CAT_GROUND, 0);
        wall = dCreateBox(physGetStaticSpace(), 1, 10, 3);
        // The wall spans x 2.5 to 3.5, y 0 to 10 and z 0 to 3, so its near face is 1.5 from the
        // soldier at (5, 5).
        dGeomSetPosition(wall, 3, 5, 1.5);
        physSetCollideBits(wall, PHYS_CAT_BUILDING, 0);
        type.Type = VEH_TYPE_PERSON;
        soldier.type = &type;
        model->vehicle = &soldier;
        model->placedTime = 1;
        model->state.position[0] = model->state.position[1] = 5;
        soldier.modelData = model.get();
        vehSetPlayerVehicleStandIn(&soldier);
        fpFPSCreate(&soldier);
        uiSetInGameStandIn(true);
        fpFPSRegisterColliders();
    }
    ~Scene()
    {
        fpFPSDestroy(fpFPSRecordOf(&soldier));
        vehSetPlayerVehicleStandIn(nullptr);
        // The unique_ptr owns the model and frees it before the vehicle member is destroyed, so
        // the vehicle must let go of the pointer here.
        soldier.modelData = nullptr;
        dGeomDestroy(floor);
        dGeomDestroy(wall);
        obmainKill();
        physDestroyWorld();
    }
};

void BM_SoldierTick(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        // Puts him back at the start each tick; otherwise any movement would add up and later
        // ticks would measure another spot.
        scene.model->state.position[0] = scene.model->state.position[1] = 5;
        benchmark::DoNotOptimize(fpFPSVehicleUpdate(scene.model.get(), 0.02));
    }
}
BENCHMARK(BM_SoldierTick);

void BM_StandingQueryRun(benchmark::State& state)
{
    Scene scene;
    FPSCollider* stand = fpFPSPostureCollider(0);
    float m[16];
    fpFPSOwnOrientation(0, m);
    // The same x and y as the soldier's start, so the query meets the same floor and wall as the
    // tick does.
    const double at[3] = {5, 5, 0};
    for (auto _ : state) {
        stand->place(at, m);
        benchmark::DoNotOptimize(stand->run(true));
    }
}
BENCHMARK(BM_StandingQueryRun);

} // namespace

BENCHMARK_MAIN();
