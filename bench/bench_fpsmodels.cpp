// The first-person models: 10,000 ticks of fpFPSUpdateModels (the weapon state pass, the view
// model placement and the updates of skeleton, arms, weapon and clip) against the bare
// tslUpdateModel calls on the same four models, both in one run (goal: within 1.2x, counter
// "vs_bare"), with the sway values of a data file. Fixtures come from tools/tsl_fps.py.
// bench-libs: vy7_client platform
#include "app/gmlp.h"
#include "character/fpanimsets.h"
#include "character/fpvisloadout.h"
#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "character/tslmodel.h"
#include "core/fs.h"
#include "core/world.h"
#include "fps/fps.h"
#include "fps/fpsarms.h"
#include "fps/fpsunit.h"
#include "ml/mlmodel.h"
#include "phys/phys.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Both timed blocks of a pass run this many ticks, so their times can be divided directly.
constexpr int kTicks = 10000;

// The process id doesn't change during a run, so each call gives the same folder: for the script's
// output, for the file layer and for the removal at exit.
std::string fixtureDir()
{
    return (std::filesystem::temp_directory_path() / ("bench_fpsmodels_" + std::to_string(getpid()))).string();
}

// One-time setup shared by the benchmarks. The static is 0 before the first call, 1 after success
// and -1 after a failure, and later calls return the stored answer without repeating any step.
bool ready()
{
    static int state = 0;
    if (state != 0)
        return state == 1;
    // Marked as failed before the first step, so each early return below leaves -1 behind and the
    // next benchmark doesn't run the script again.
    state = -1;
    const std::string command = "python3 " + std::string(VY7_SOURCE_DIR) + "/tools/tsl_fps.py " + fixtureDir();
    if (std::system(command.c_str()) != 0)
        return false;
    // Registered once the script has succeeded. The lambda works the path out again, since atexit
    // takes a plain function pointer and nothing can be captured.
    std::atexit([] { std::filesystem::remove_all(fixtureDir()); });
    PlatWindow* window = nullptr;
    if (platVideoInit())
        window = platWindowCreate("bench", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr);
    // The tests run from left to right: without a window no context is created, and without a
    // context the device is not started.
    if (!window || !platGlCreateContext(window, PlatGlAttributes{}) || oglStartDevice() != 1)
        return false;
    scnSetRenderPass(1);
    fsSetMode(0);
    fsSetLooseDataDir(fixtureDir());
    gmlpFrameTime = 1000;
    tslInit();
    fpFillAnimationSets();
    state = 1;
    return true;
}

// The player's soldier with a rifle and clip. Build it after ready() has returned true, and check
// loaded before using the models.
struct Soldier {
    VehicleType type{};
    Vehicle soldier;
    std::unique_ptr<VehicleModelData> model = std::make_unique<VehicleModelData>();
    bool loaded = false;
    Soldier()
    {
        obmainInit();
        worldSetOrigin(Vec3d{0, 0, 0});
        physSetWorldOriginXY(0, 0);
        physCreateWorld();
        // This is the shared weapon table, filled in place before fpFPSCreate; the kit below names
        // the same weapon.
        FPSWeaponData* w = fpWeaponData(ENFIELD);
        w->weaponType = FPS_WEAPONTYPE_RIFLE;
        w->weaponModel = "FPS\\weapons\\rifle";
        w->weaponConnect = "gun-connect";
        w->weaponConnectTo = "rifle-control";
        w->clipModel = "FPS\\weapons\\rifleclip";
        w->clipConnect = "clip";
        w->clipConnectTo = "clip-connect";
        // The soldier's kit gives him the rifle.
        std::snprintf(type.Id, sizeof type.Id, "%s", "BenchKit");
        // The key is the same text as type.Id above, which ties the kit to this vehicle type.
        fpVisLoadouts()["BenchKit"] = fpVisLoadout{"BenchKit", -1, 0, 1.0f, {{ENFIELD, 0, 0, 0}}};
        // Sway values as a data file gives them, so that every sway term is worked out.
        const struct {
            int n;
            double v;
        } sway[] = {{46, 1},   {47, 1},   {48, 1},   {49, 1},   {50, 60},  {51, 180}, {52, 1},  {53, 2},
                    {54, 1},   {55, 3},   {56, 1},   {57, 4},   {58, 1},   {59, 0.8}, {60, 0.5}, {61, 0.5},
                    {62, 1.5}, {63, 3},   {64, 0.5}, {65, 200}, {66, 200}, {67, 5},   {135, 0.3}};
        // Each pair is an index and its value: {50, 60} sets values[50].number to 60. The tuning
        // table is shared and is not put back by the destructor.
        for (const auto& v : sway)
            fpGetTuning().values[v.n].number = v.v;
        type.Type = VEH_TYPE_PERSON;
        soldier.type = &type;
        model->vehicle = &soldier;
        soldier.modelData = model.get();
        vehSetPlayerVehicleStandIn(&soldier);
        // The && stops at a failed creation, so the state is looked at only after fpFPSCreate has
        // succeeded; loaded then also requires a weapon and a clip.
        loaded = fpFPSCreate(&soldier) && fpFPSGetState().weaponInUse && fpFPSGetState().clipInUse;
    }
    ~Soldier()
    {
        fpFPSDestroy(fpFPSRecordOf(&soldier));
        vehSetPlayerVehicleStandIn(nullptr);
        // The model belongs to the unique_ptr, which frees it before the vehicle is destroyed, so
        // the vehicle must not keep the pointer.
        soldier.modelData = nullptr;
        obmainKill();
        physDestroyWorld();
    }
};

void BM_FirstPersonModelsAgainstBareUpdates(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("no display or fixtures");
        return;
    }
    Soldier s;
    if (!s.loaded) {
        state.SkipWithError("the first-person models did not load");
        return;
    }
    FPSState& st = fpFPSGetState();
    // Taken once, before the loop, so the bare block updates the models that were in use at that
    // moment.
    tslModel* models[4] = {st.skeleton, st.armsInUse, st.weaponInUse, st.clipInUse};
    using clock = std::chrono::steady_clock;
    double ours = 0, bare = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        for (int i = 0; i < kTicks; ++i) {
            // The game clock moves on by 10 before each tick, here and in the bare block, so
            // neither side is measured on a clock that stands still.
            gmlpFrameTime += 10;
            benchmark::DoNotOptimize(fpFPSUpdateModels(nullptr, 0));
        }
        auto t1 = clock::now();
        for (int i = 0; i < kTicks; ++i) {
            gmlpFrameTime += 10;
            for (tslModel* m : models)
                tslUpdateModel(m, 1, 1);
        }
        auto t2 = clock::now();
        // Sums over the passes; divided by the iterations below, it gives the mean time of 10,000
        // ticks. A first_person_us of 20,000 would mean 2 microseconds a tick.
        ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
        bare += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    state.counters["first_person_us"] = ours / double(state.iterations());
    state.counters["bare_us"] = bare / double(state.iterations());
    // A ratio of the two sums: 1.2 means the full update took 20 percent longer than the bare
    // calls. A bare time of zero gives 0 instead of a division by zero.
    state.counters["vs_bare"] = bare > 0 ? ours / bare : 0;
}
// The time the library prints covers both blocks together, so the comparison has to be read from
// the counters.
BENCHMARK(BM_FirstPersonModelsAgainstBareUpdates)->Unit(benchmark::kMillisecond)->Iterations(5);

// The two steps the model update adds, on their own: the weapon state pass and the view model's
// placement with its sway.
void BM_StatePassAndPlacement(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("no display or fixtures");
        return;
    }
    Soldier s;
    if (!s.loaded) {
        state.SkipWithError("the first-person models did not load");
        return;
    }
    using clock = std::chrono::steady_clock;
    double pass = 0, place = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        for (int i = 0; i < kTicks; ++i) {
            gmlpFrameTime += 10;
            benchmark::DoNotOptimize(fpFPSSetState());
        }
        auto t1 = clock::now();
        // Placement runs after the 10,000 state passes of the same iteration, so it works on the
        // state they left, and its time holds no state pass of its own.
        for (int i = 0; i < kTicks; ++i) {
            gmlpFrameTime += 10;
            fpFPSPlaceViewModel();
        }
        auto t2 = clock::now();
        pass += std::chrono::duration<double, std::micro>(t1 - t0).count();
        place += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    state.counters["state_pass_us"] = pass / double(state.iterations());
    state.counters["placement_us"] = place / double(state.iterations());
}
BENCHMARK(BM_StatePassAndPlacement)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
