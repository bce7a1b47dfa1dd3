// Tree drawing: 5,000 visible trees of four sample types drawn by atfDrawTreesCore (instance
// batches) against atfDrawTrees (one draw a tree and kind) over the same culled lists, in one run
// (the device is started again for each path). Goal: the core path makes at most 1/20 of the
// geometry draw calls and takes at most 1/3 of the time. Each iteration ends with glFinish, so the
// GL's own work counts.
// bench-libs: vy7_vegetation vy7_render vy7_app vy7_world platform
#include "app/cam.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/mtrand.h"
#include "core/world.h"
#include "platform/plat_window.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "render/shader_session.h"
#include "vegetation/atf.h"
#include "vegetation/atf_cull.h"
#include "vegetation/atf_draw.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "world/trnslot.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kTrees = 5000;

const std::string& Folder()
{
    static const std::string dir = [] {
        const std::string out = "/tmp/bench_tree_drawing_" + std::to_string(getpid());
        const std::string command = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/gen_trees.py " + out;
        if (std::system(command.c_str()) != 0)
            std::abort();
        // Four types, all drawn as models at the distances used here.
        std::ofstream(out + "/terrain/trees/trees.xml")
            << "<trees>\n"
               "<tree name=\"trunk.atf\"><near>5000</near><far>5500</far></tree>\n"
               "<tree name=\"broadleaf.atf\"><near>5000</near><far>5500</far></tree>\n"
               "<tree name=\"fronds_extruded.atf\"><near>5000</near><far>5500</far></tree>\n"
               "<tree name=\"mesh_leaves.atf\"><near>5000</near><far>5500</far></tree>\n"
               "</trees>\n";
        std::filesystem::create_directory_symlink(std::filesystem::path(VY7_SOURCE_DIR) / "data/sample/fx/fx",
                                                  out + "/fx");
        return out;
    }();
    return dir;
}

AtfForestCells g_cells[TRN_SLOT_COUNT];
PlatWindow* g_window = nullptr;
int g_path = -1; // 1 legacy, 0 core

void Stop()
{
    atfKillForest();
    oglKillShaders();
    if (oglIsDeviceUp())
        oglKill();
    if (g_window) {
        platGlDeleteContext(g_window);
        platWindowDestroy(g_window);
        g_window = nullptr;
    }
    g_path = -1;
}

// The device of the path with the forest culled once: 5,000 trees ahead of the eye.
bool Start(bool legacy)
{
    if (g_path == (legacy ? 1 : 0))
        return true;
    Stop();
    oglSetLegacyProfile(legacy);
    if (!platVideoInit())
        return false;
    g_window = platWindowCreate("bench trees", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr);
    if (!g_window || !platGlCreateContext(g_window, PlatGlAttributes{}) || oglStartDevice() != 1)
        return false;
    oglResizeClientArea(64, 64);
    fsSetMode(0);
    fsSetLooseDataDir(Folder());
    dbgSetCategories(DBG_ALL, false);
    if (!oglLoadShaders())
        return false;
    worldSetOrigin(Vec3d{0, 0, 0});
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* s = trnGetSlot(i);
        s->supercellX = static_cast<int16_t>(i % 5 - 2);
        s->supercellY = static_cast<int16_t>(i / 5 - 2);
        s->flags = TRN_SLOT_FILE_READ;
        s->forest = &g_cells[i];
    }
    atfLoadForest();
    mtSeed(5);
    for (int i = 0; i < kTrees; ++i) {
        const float distance = 200.0f + mtRandomFloat() * 2000.0f, angle = (mtRandomFloat() - 0.5f) * 0.5f;
        const double p[3] = {distance * std::sin(angle), distance * std::cos(angle), 0.0};
        atfAddTreeInstance(nullptr, i % 4, trnGetSlot(TRN_CENTER_SLOT)->forest, p, 1);
    }
    CamViewPoint v{};
    v.eyeOffset = Vec3f{0, 0, 10};
    v.xAxis = Vec3f{1, 0, 0};
    v.yAxis = Vec3f{0, 0, -1};
    v.zAxis = Vec3f{0, 1, 0};
    v.viewTranslation = Vec3f{0, 10, 0};
    camSetViewPoint(v);
    const float m[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 10, 0, 1};
    oglSetViewMatrix(m);
    oglSetPerspective(60.0f, 1.0f, 6000.0f);
    frustumUpdate(1);
    scnSetRenderPass(SCN_PASS_NORMAL);
    atfInitShaders();
    while (atfCullingChanged())
        ;
    atfCullTrees();
    g_path = legacy ? 1 : 0;
    return true;
}

void Draw(benchmark::State& state, bool legacy)
{
    if (!Start(legacy)) {
        state.SkipWithError("no GL device");
        return;
    }
    uint64_t calls = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const uint64_t before = atfTreeDrawCalls();
        if (legacy)
            atfDrawTrees();
        else
            atfDrawTreesCore();
        glFinish();
        calls += atfTreeDrawCalls() - before;
        ++frames;
    }
    state.counters["visible_trees"] = atfGetCullCounters().trees;
    state.counters["draw_calls_per_frame"] = frames ? static_cast<double>(calls) / static_cast<double>(frames) : 0.0;
}

void DrawTreesCore(benchmark::State& state) { Draw(state, false); }
void DrawTreesLegacy(benchmark::State& state) { Draw(state, true); }

} // namespace

BENCHMARK(DrawTreesCore)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawTreesLegacy)->Unit(benchmark::kMillisecond);
