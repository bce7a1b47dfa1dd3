// Loading the 25 slots of the window over the generated sample world: the blocking sequenced
// load (trnldrLoadAllNow) against 25 one-call loads (trnldrModifySupercell) of the same files,
// in one run; and the longest per-frame slice of a streamed reload against its 20 ms budget.
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "world/ob.h"
#include "world/trn.h"
#include "world/obpool.h"
#include "world/trnldr.h"
#include "world/trnmesh.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

float g_camX = 3 * 12800.0f + 6400.0f, g_camY = 3 * 12800.0f + 6400.0f;
void camera(float* x, float* y)
{
    *x = g_camX;
    *y = g_camY;
}
int noTexture(const char*, int, int) { return 1; }
int offline() { return 0; }

// The sample world written once by the generator into a temporary folder.
struct World {
    std::string folder;
    World()
    {
        folder = (std::filesystem::temp_directory_path() / ("vy7_bench_terrain_" + std::to_string(getpid()))).string();
        // The terrain and the sun and moon models the sky starts with.
        const std::string py = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/";
        const std::string world = py + "gen_supercells.py world " + folder, sky = py + "gen_sky.py fixtures " + folder;
        if (std::system(world.c_str()) != 0 || std::system(sky.c_str()) != 0)
            std::abort();
        fsSetMode(0);
        fsSetLooseDataDir(folder);
        obmainInit();
        trnldrSetHooks({nullptr, nullptr, offline, noTexture});
        trnSetCameraHook(camera);
        g_camX = g_camY = 100.0f;
        if (!trnmainInit("sample", 0.0f, 0.0f))
            std::abort();
        g_camX = g_camY = 3 * 12800.0f + 6400.0f;
    }
    ~World()
    {
        trnmainKill();
        obmainKill();
        std::filesystem::remove_all(folder);
    }
};

World& world()
{
    static World w;
    return w;
}

// CPU time of this thread: the slice's own work, without the time other programs took.
double threadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

int16_t supercellX(int slot) { return int16_t(3 + slot % 5 - 2); }
int16_t supercellY(int slot) { return int16_t(3 + 2 - slot / 5); }

// Every slot emptied and given its supercell of the window around (3, 3).
void emptyWindow()
{
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        trnldrReleaseSupercell(i);
        SupercellSlot* s = trnGetSlot(i);
        s->supercellX = supercellX(i);
        s->supercellY = supercellY(i);
    }
    obpoolRunReleases();
}

// Argument 1: the terrain's log lines on (as in the client), 0: off, to show what they cost.
void setLog(const benchmark::State& state) { dbgSetCategories(DBG_OLD, state.range(0) != 0); }

void BM_LoadAllNow(benchmark::State& state)
{
    world();
    setLog(state);
    for (auto _ : state) {
        state.PauseTiming();
        emptyWindow();
        for (int i = 0; i < TRN_SLOT_COUNT; ++i)
            trnldrStartLoadingFirstHalf(i, supercellX(i), supercellY(i));
        state.ResumeTiming();
        trnldrLoadAllNow();
    }
    state.SetItemsProcessed(state.iterations() * TRN_SLOT_COUNT);
}
BENCHMARK(BM_LoadAllNow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ModifySupercell25(benchmark::State& state)
{
    world();
    setLog(state);
    for (auto _ : state) {
        state.PauseTiming();
        emptyWindow();
        state.ResumeTiming();
        for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
            trnldrPrepareSlot(i);
            trnldrModifySupercell(i);
        }
    }
    state.SetItemsProcessed(state.iterations() * TRN_SLOT_COUNT);
}
BENCHMARK(BM_ModifySupercell25)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One supercell of 256 edits over three tiles: step by step through the state machine against
// the one-call load, in one run. The steps run as the loader's frame runs them, inside one run of
// gathered fan moves closed at its end (trnldrUpdate); the one-call load gathers its moves too.
void BM_SupercellSequenced(benchmark::State& state)
{
    world();
    dbgSetCategories(DBG_OLD, state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        trnldrReleaseSupercell(TRN_CENTER_SLOT);
        obpoolRunReleases(); // the objects removed, as the next frame would
        trnldrStartLoadingFirstHalf(TRN_CENTER_SLOT, 3, 3);
        state.ResumeTiming();
        trnBeginFanMoves();
        while (UpdateSupercellState(TRN_CENTER_SLOT) == 0) {
        }
        trnEndFanMoves();
    }
    dbgSetCategories(DBG_OLD, true);
}
BENCHMARK(BM_SupercellSequenced)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SupercellOneCall(benchmark::State& state)
{
    world();
    dbgSetCategories(DBG_OLD, state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        trnldrReleaseSupercell(TRN_CENTER_SLOT);
        obpoolRunReleases();
        SupercellSlot* s = trnGetSlot(TRN_CENTER_SLOT);
        s->supercellX = s->supercellY = 3;
        state.ResumeTiming();
        trnldrPrepareSlot(TRN_CENTER_SLOT);
        trnldrModifySupercell(TRN_CENTER_SLOT);
    }
    dbgSetCategories(DBG_OLD, true);
}
BENCHMARK(BM_SupercellOneCall)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Supercell (3, 3) read and given its mesh and collision copy, ready for its tile textures.
SupercellSlot* readyForTextures()
{
    trnldrReleaseSupercell(TRN_CENTER_SLOT);
    obpoolRunReleases();
    SupercellSlot* s = trnGetSlot(TRN_CENTER_SLOT);
    s->supercellX = s->supercellY = 3;
    trnldrPrepareSlot(TRN_CENTER_SLOT);
    if (!trnldrLoadSupercellFile(s) || !trnldrApplyNormals(s) || !trnldrApplyHeights(s) ||
        !trnldrComputeMeshFaces(s) || !trnldrCopyCollisionTerrain(s) || s->editCount != 256)
        std::abort();
    return s;
}

// The tile textures and the 256 edits of one supercell: one texture and one edit per call, as
// the loader's time slices run them, against the one-call forms, in one run.
void BM_TexturesEditsSequenced(benchmark::State& state)
{
    world();
    dbgSetCategories(DBG_OLD, state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        SupercellSlot* s = readyForTextures();
        state.ResumeTiming();
        s->step = s->textureCount;
        s->step2 = s->step3 = 0;
        while (LoadTexturesSequenced(s) == 0) {
        }
        s->step = 0;
        trnldrSetLoading(1);
        while (!trnldrApplyNextEdit(s)) {
        }
        trnldrSetLoading(0);
    }
    if (trnGetSlot(TRN_CENTER_SLOT)->mesh->triangleCount != 0)
        state.SkipWithError("fans left in the mesh");
    dbgSetCategories(DBG_OLD, true);
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_TexturesEditsSequenced)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_TexturesEditsOneCall(benchmark::State& state)
{
    world();
    dbgSetCategories(DBG_OLD, state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        SupercellSlot* s = readyForTextures();
        state.ResumeTiming();
        loadTextures(s);
        trnldrSetLoading(1);
        trnldrApplyEditList(s);
        trnldrSetLoading(0);
    }
    if (trnGetSlot(TRN_CENTER_SLOT)->mesh->triangleCount != 0)
        state.SkipWithError("fans left in the mesh");
    dbgSetCategories(DBG_OLD, true);
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_TexturesEditsOneCall)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A streamed reload of the outer ring and objects, one slice a frame; reports the longest slice.
void BM_LongestSlice(benchmark::State& state)
{
    world();
    dbgSetCategories(DBG_OLD, true);
    double longest = 0, longestCpu = 0;
    long slices = 0;
    for (auto _ : state) {
        emptyWindow();
        for (int i = 0; i < TRN_SLOT_COUNT; ++i)
            trnldrStartLoadingFirstHalf(i, supercellX(i), supercellY(i));
        trnLoaderIdle = 0;
        while (!trnLoaderIdle) {
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = threadCpuMs();
            trnldrUpdate();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            longest = std::max(longest, ms);
            longestCpu = std::max(longestCpu, threadCpuMs() - c0);
            ++slices;
        }
    }
    state.counters["longest_slice_ms"] = longest;
    state.counters["longest_slice_cpu_ms"] = longestCpu;
    state.counters["budget_ms"] = 20.0 * trnldrBudgetFactor;
    state.counters["slices_per_reload"] = double(slices) / double(state.iterations());
}
BENCHMARK(BM_LongestSlice)->Unit(benchmark::kMillisecond)->Iterations(5);

// The longest single step of a reload of the window, and the state it was in.
void BM_LongestStep(benchmark::State& state)
{
    world();
    double longest = 0;
    int longestState = 0;
    for (auto _ : state) {
        emptyWindow();
        for (int i = 0; i < TRN_SLOT_COUNT; ++i)
            trnldrStartLoadingFirstHalf(i, supercellX(i), supercellY(i));
        for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
            for (;;) {
                const int before = trnGetSlot(i)->state;
                const double c0 = threadCpuMs();
                const int r = UpdateSupercellState(i);
                const double ms = threadCpuMs() - c0;
                if (ms > longest)
                    longest = ms, longestState = before;
                if (r == 1)
                    break;
            }
        }
    }
    state.counters["longest_step_cpu_ms"] = longest;
    state.counters["in_state"] = longestState;
}
BENCHMARK(BM_LongestStep)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
