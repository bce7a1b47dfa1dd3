// The core grass renderer: the batched draw of 100,000 cards in 2,000 patches against one
// instanced draw per patch, in one run, on the core GL path. Goal: at most 1/20 of the draw calls.
// Clutter round a standing vehicle: a steady-state CRadClutter::Update and clutterUpdate must
// allocate nothing.
// bench-libs: vy7_vegetation vy7_render vy7_app vy7_world platform
#include "count_alloc.h"

#include "app/cam.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/mtrand.h"
#include "core/world.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/vertexbuffer.h"
#include "ui/ui.h"
#include "vegetation/clutter.h"
#include "vegetation/grass.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// With 50 cards in each patch this gives the 100,000 cards. One draw per patch means 2,000 draws a
// frame, so the goal of a twentieth allows the batched way at most 100.
constexpr int kPatches = 2000;
constexpr int kCardsEach = 50;

// The core renderer with its per-patch draw for comparison, counting draw calls.
class CountingGrass : public ArboraGrass {
public:
    // Sends each patch's instance data as a draw of its own, through the same drawInstances
    // override, so these draws are counted in the same way as the batched ones.
    void drawEachPatch(const std::vector<GrassPatch*>& patches)
    {
        for (const GrassPatch* p : patches)
            drawInstances(reinterpret_cast<const uint8_t*>(p->instances.data()),
                          uint32_t(p->instances.size() * sizeof(float)));
    }
    long draws = 0;

protected:
    // Counts the call and passes it on unchanged. Despite its name, count receives a size in bytes
    // from drawEachPatch, not a number of cards.
    void drawInstances(const uint8_t* bytes, uint32_t count) override
    {
        ++draws;
        ArboraGrass::drawInstances(bytes, count);
    }
};

// Does not own the renderer: ownership passes to the grass system when it is installed, and this
// pointer stays for the benchmarks to call.
CountingGrass* g_grass = nullptr;
std::vector<GrassPatch*> g_patches;

// Runs its work once and remembers the result, so both draw benchmarks share one device, one
// renderer and the same patches.
bool setUp()
{
    static int state = 0;
    if (state != 0)
        return state == 1;
    state = -1;
    oglSetLegacyProfile(false);
    PlatWindow* window = nullptr;
    if (platVideoInit())
        window = platWindowCreate("bench", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr);
    if (!window || !platGlCreateContext(window, PlatGlAttributes{}) || oglStartDevice() != 1)
        return false;
    // The process id keeps runs going on at the same time from writing into each other's folder.
    const std::string dir = "/tmp/bench_grass_" + std::to_string(getpid());
    const std::string command = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/gen_trees.py " + dir;
    if (std::system(command.c_str()) != 0)
        return false;
    std::filesystem::create_directory_symlink(std::filesystem::path(VY7_SOURCE_DIR) / "data" / "sample" / "fx" / "fx",
                                              std::filesystem::path(dir) / "fx");
    // The data folder has to be in place before the shaders and the grass are loaded below.
    fsSetMode(0);
    fsSetLooseDataDir(dir);
    dbgSetCategories(DBG_ALL, false);
    if (!oglLoadShaders())
        return false;
    grassKill();
    auto r = std::make_unique<CountingGrass>();
    r->vertexBuffer = new oglVertexBuffer();
    // The raw pointer must be taken before the move, which leaves r empty.
    g_grass = r.get();
    grassInstallRenderer(std::move(r));
    g_grass->grassLoad();
    // Without room for instances there would be nothing worth timing, so set-up fails instead.
    if (g_grass->instanceCapacity() == 0)
        return false;
    // A fixed seed gives the same card positions in every run.
    mtSeed(7);
    for (int i = 0; i < kPatches; ++i) {
        bool created = false;
        GrassPatch* p = g_grass->findOrCreatePatch(uint32_t(i + 1), &created);
        p->active = true;
        p->kind = GRASS_KIND_CLUTTER;
        for (int c = 0; c < kCardsEach; ++c) {
            const double at[3] = {mtRandomFloat() * 200.0 - 100.0, mtRandomFloat() * 200.0, 0};
            g_grass->addCard(at, p, 1.0f, -1, 1.0f);
        }
        g_patches.push_back(p);
    }
    // Removes the link to the sample data but not the data behind it, as remove_all does not
    // follow symbolic links.
    std::filesystem::remove_all(dir);
    state = 1;
    return true;
}

// Frames of the grass drawn one way, with the draws each frame made.
template <class Draw>
void drawFrames(benchmark::State& state, Draw draw)
{
    if (!setUp()) {
        state.SkipWithError("no GL device or grass programs");
        return;
    }
    // The renderer is shared, so the count restarts here and covers this benchmark run only.
    g_grass->draws = 0;
    long frames = 0;
    for (auto _ : state) {
        draw();
        // Inside the timed loop on purpose: each frame's time includes GL finishing the draws, not
        // just their submission.
        glFinish();
        ++frames;
    }
    state.counters["draws_per_frame"] = double(g_grass->draws) / double(frames);
    state.counters["cards"] = double(kPatches * kCardsEach);
}

void Batched(benchmark::State& state)
{
    drawFrames(state, [] { g_grass->streamInstances(g_patches); });
}

void OneDrawPerPatch(benchmark::State& state)
{
    drawFrames(state, [] { g_grass->drawEachPatch(g_patches); });
}

// A standing vehicle with its rings and cells filled; the updates after that.
struct StandingVehicle {
    // Registers pointers to its own members with the game state, so the object must stay alive and
    // in place while clutter updates run. The position is set once and never moved.
    StandingVehicle()
    {
        type.Type = VEH_TYPE_GROUND;
        vehicle.type = &type;
        vehicle.modelData = &data;
        data.state.position[0] = 12800 * 2 + 400;
        data.state.position[1] = 12800 * 3 + 400;
        persSetPlayerVehicleStandIn(&vehicle);
        uiSetInGameStandIn(true);
        grassSetEnabled(true);
        CRadClutter::Init();
        CRadClutter::SetEnabled(true);
        // The first updates fill the rings and cells and may allocate, so they run here, before
        // the benchmark takes its count.
        for (int i = 0; i < 3; ++i) {
            CRadClutter::Update();
            clutterUpdate();
        }
    }
    // Clears the clutter first and then withdraws the vehicle. The members are destroyed only
    // after this body ends, so the registered pointer is gone before the vehicle is.
    ~StandingVehicle()
    {
        CRadClutter::Kill();
        clutterReset();
        grassClearRequests();
        persSetPlayerVehicleStandIn(nullptr);
        uiSetInGameStandIn(false);
    }
    VehicleType type;
    Vehicle vehicle;
    VehicleModelData data{};
};

// Does not call setUp, so it creates no window or GL context itself.
void ClutterSteadyState(benchmark::State& state)
{
    dbgSetCategories(DBG_ALL, false);
    StandingVehicle standing;
    const long before = g_allocations.load();
    long updates = 0;
    for (auto _ : state) {
        CRadClutter::Update();
        clutterUpdate();
        ++updates;
    }
    const long made = g_allocations.load() - before;
    state.counters["allocations_per_update"] = double(made) / double(updates);
    state.counters["radial_items"] = CRadClutter::ActiveCount();
    state.counters["cells"] = clutterCachedCellCount();
    // Tests the total, not the average: a single allocation over a million updates would show as
    // 0.000001 in the counter but still fails the run.
    if (made != 0)
        state.SkipWithError("the steady-state clutter updates allocate");
}

} // namespace

BENCHMARK(Batched)->Unit(benchmark::kMillisecond);
BENCHMARK(OneDrawPerPatch)->Unit(benchmark::kMillisecond);
BENCHMARK(ClutterSteadyState)->Unit(benchmark::kMicrosecond);
