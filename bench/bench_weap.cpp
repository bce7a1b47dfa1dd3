// Projectiles: weapUpdate for 1024 bullets in flight among 64 box vehicles and 4,096 terrain
// objects, against the same step with weapAF_NO_VEHICLES, weapAF_NO_TERRAIN_OBJECTS and
// weapAF_NO_GROUND (flight and pool only). Both in one run; the goal is within 10x. The counter
// "frame_share" is the full step's share of a 16.7 ms frame. Bullets that end are launched again
// outside the timing, so 1024 stay in flight.
//
// Explosions: a 150-fragment shell exploding among the vehicles, computed at once on the main
// thread, against the same explosion handed to the collision worker in frames of 10 ms of other
// main-thread work (spun outside the timing while the worker computes): the timing holds only
// the main thread's added cost, the hand-over and the drain of the queues. Goal: at most 1/20.
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/rand.h"
#include "core/world.h"
#include "net/netjournal.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "veh/vehweapon.h"
#include "weap/weapammo.h"
#include "weap/weapblast.h"
#include "weap/weapfx.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/trncd.h"

#include "../tests/fakes/weap_shapes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using weaprange::place;
OBJECT* box(const char* name, float h) { return weaprange::boxMesh(name, h, h, h); }

constexpr int kBullets = WEAP_POOL_SIZE;
constexpr int kVehicles = 64;
constexpr int kObjects = 4096;
constexpr double kField = 2000.0; // metres across

struct World {
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    std::vector<std::unique_ptr<VehicleObjectData>> models;
    VehicleType type{};
    weapAmmoType* bullet = nullptr;
    weapAmmoType* shell = nullptr;
    bool ready = false;
};

World& world()
{
    static World w;
    if (w.ready)
        return w;
    const auto dir = std::filesystem::temp_directory_path() / ("bench_weap_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "vehicles" / "ammo");
    std::ofstream(dir / "vehicles" / "ammo.txt") << "bullet\nshell\n";
    std::ofstream(dir / "vehicles" / "ammo" / "shell")
        << "type=ballistic\ndiameter=0.075\nweight=10\nvelocity=1\nbc=2\nlifetime=10\n"
           "penetrationconstant=2e-6\nexplosive=100000\nnumshrapnelpieces=150\ntotalshrapnelmass=1\n";
    std::ofstream(dir / "vehicles" / "ammo" / "bullet")
        << "type=ballistic\ndiameter=0.00792\nweight=0.0128\nvelocity=800\nbc=0.3\nlifetime=5\n"
           "penetrationconstant=2e-6\nricochetangle=70\n";
    std::ofstream(dir / "vehicles" / "mcg1.txt") << "0 0.2\n0.8 0.25\n1 0.4\n1.5 0.42\n3 0.3\n5.5 0.25\n";
    appDataDir = dir.string();
    fsSetMode(0);
    dbgSetCategories(DBG_ALL, false); // the step's log lines are off in play
    worldSetOrigin(Vec3d{0, 0, 0});
    obmainInit();
    trncdInit();
    weapInit();
    fmFindAmmoType(&w.bullet, "bullet");
    fmFindAmmoType(&w.shell, "shell");
    randSeed(7);
    for (int i = 0; i < kObjects; ++i) {
        OBJECT* o = box("house", 2.0f);
        o->categoryBits = 1u << 1;
        place(o, (i % 64 + 0.5) * kField / 64 - kField / 2, (i / 64 + 0.5) * kField / 64 - kField / 2, 2);
        trncdAddTerrainObject(o, 0, 0, i, 0);
    }
    for (int i = 0; i < kVehicles; ++i) {
        w.vehicles.push_back(std::make_unique<Vehicle>());
        Vehicle* v = w.vehicles.back().get();
        v->vehicleId = i + 1;
        const double x = (persRandomUnit() - 0.5) * kField, y = (persRandomUnit() - 0.5) * kField;
        v->motion.received.position[0] = x;
        v->motion.received.position[1] = y;
        v->motion.received.position[2] = 1.5;
        v->modelRadius = 4;
        // The hull's hit map: the armour outside, the engine inside, found by the model setup.
        OBJECT* hull = box("hull", 2);
        OBJECT* map = box("hitmap", 2);
        map->flags = OBJECT_GROUP;
        OBJECT* ext = box("outside", 2);
        ext->component = 1;
        OBJECT* in = box("inside", 1);
        in->component = 2;
        obtreeAppendChild(hull, map);
        obtreeAppendChild(map, ext);
        obtreeAppendChild(map, in);
        for (OBJECT* o : {hull, map, ext, in})
            place(o, x, y, 1.5);
        v->type = &w.type;
        w.models.push_back(std::make_unique<VehicleObjectData>());
        v->objectData = w.models.back().get();
        v->objectData->root = hull;
        vehSetupModel(v->objectData, v->type, 0);
        if (i)
            w.vehicles[size_t(i) - 1]->next = v;
    }
    w.type.Type = VEH_TYPE_GROUND;
    w.type.componentCount = 2;
    w.type.componentArmour[0] = 0.02f;
    vehSetVehicleListStandIn(w.vehicles.front().get());
    gmlpFrameTime = 100000;
    w.ready = true;
    return w;
}

void launchOne(World& w, uint32_t flags)
{
    const double a = persRandomUnit() * 6.283185307179586;
    const double from[3] = {(persRandomUnit() - 0.5) * kField, (persRandomUnit() - 0.5) * kField,
                            0.5 + persRandomUnit() * 4};
    float m[16] = {};
    m[0] = float(std::cos(a + 1.5707963267948966));
    m[1] = float(std::sin(a + 1.5707963267948966));
    m[4] = float(std::cos(a));
    m[5] = float(std::sin(a));
    m[6] = 0.01f;
    m[10] = 1;
    m[15] = 1;
    double recoil[3];
    weapLaunchAmmo(recoil, w.bullet, from, nullptr, m, weapNow(), flags, nullptr, nullptr, nullptr, nullptr);
}

void topUp(World& w, uint32_t flags)
{
    while (weapLiveCount() < kBullets)
        launchOne(w, flags);
    netJournalClear();
    weapQueueStandIn() = WeapQueueStandIn{};
}

void run(benchmark::State& state, uint32_t flags)
{
    World& w = world();
    weapKillAllAmmo();
    topUp(w, flags);
    gmlpFrameTime += 16;
    weapUpdate(); // the first step of every record
    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        topUp(w, flags);
        gmlpFrameTime += 16;
        state.ResumeTiming();
        weapUpdate();
        steps += kBullets;
    }
    state.counters["bullets"] = kBullets;
    state.counters["steps_per_s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}

void BM_WeapUpdateFull(benchmark::State& state)
{
    run(state, weapAF_APPLIES_DAMAGE);
    state.counters["frame_share"] = benchmark::Counter(0.0167, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

void BM_WeapUpdateFlightOnly(benchmark::State& state)
{
    run(state, weapAF_APPLIES_DAMAGE | weapAF_NO_VEHICLES | weapAF_NO_TERRAIN_OBJECTS | weapAF_NO_GROUND);
}

// A shell beside a vehicle, so fragments fly at a target.
weapAmmo* shellBeside(World& w)
{
    const Vehicle* v = w.vehicles[size_t(randNext()) % w.vehicles.size()].get();
    const double* p = v->motion.received.position;
    const double from[3] = {p[0] + 3, p[1], p[2]};
    float m[16] = {};
    m[0] = m[5] = m[10] = m[15] = 1;
    double recoil[3];
    weapLaunchAmmo(recoil, w.shell, from, nullptr, m, weapNow(), weapAF_APPLIES_DAMAGE, nullptr, nullptr, nullptr,
                   nullptr);
    return weapFirstLiveAmmo();
}

void BM_ExplosionAtOnce(benchmark::State& state)
{
    World& w = world();
    weapKillAllAmmo();
    const double v0[3] = {0, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        weapAmmo* a = shellBeside(w);
        weapAmmo copy = *a;
        state.ResumeTiming();
        weapExplode(&copy, copy.position, v0, weapNow(), 1, 0);
        state.PauseTiming();
        weapKillAllAmmo();
        weapQueueStandIn() = WeapQueueStandIn{};
        netJournalClear();
        state.ResumeTiming();
    }
}

void BM_ExplosionOnWorker(benchmark::State& state)
{
    World& w = world();
    weapKillAllAmmo();
    const double v0[3] = {0, 0, 0};
    weapAmmo* first = shellBeside(w); // starts the worker outside the timing
    weapQueueExplosion(first, first->position, v0, weapNow(), 1, 0);
    weapWaitForCollisionWorker();
    gmlpFrameTime += 16;
    weapUpdate();
    for (auto _ : state) {
        state.PauseTiming();
        weapAmmo* a = shellBeside(w);
        state.ResumeTiming();
        weapQueueExplosion(a, a->position, v0, weapNow(), 1, 0);
        state.PauseTiming();
        // 10 ms of other main-thread work while the worker computes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        while (std::chrono::steady_clock::now() < until) {
        }
        const bool done = weapCollisionWorkerStats().jobs == 0;
        if (!done)
            weapWaitForCollisionWorker(); // counted as missed frames below, not as the main thread's cost
        state.ResumeTiming();
        gmlpFrameTime += 16;
        weapUpdate(); // drains the queues and returns the shell
        state.PauseTiming();
        if (!done)
            state.counters["late_frames"] += 1;
        weapQueueStandIn() = WeapQueueStandIn{};
        netJournalClear();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ExplosionAtOnce)->Unit(benchmark::kMicrosecond);
// Each iteration spins 10 ms outside the timing: a fixed count keeps the run short.
BENCHMARK(BM_ExplosionOnWorker)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_WeapUpdateFlightOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeapUpdateFull)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
