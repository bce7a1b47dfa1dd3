// Tree types: atfInitTreeTypes of the sample trees (tools/gen_trees.py: 21 entries over six
// models, through the file layer, computed, with textures, materials and the vertex buffer on
// the legacy path) against LoadTree and Compute of the same six models alone, in one run. Goal:
// within 1.5x. The bytes added to the shared vertex buffer must equal the sum of the layouts'
// sizes (vertices times stride for branches and fronds, four vertices a leaf).
// The forest: atfCullTrees over 100,000 trees in 25 slots against a loop classifying every tree
// with the same level-of-detail query, in one run. Goal: at least 5x faster. A static view (the
// change check alone) must allocate nothing.
// bench-libs: vy7_vegetation vy7_render vy7_app vy7_world platform
#include "app/cam.h"
#include "core/dbg.h"
#include "core/mtrand.h"
#include "core/world.h"
#include "render/frustum.h"
#include "render/scn.h"
#include "vegetation/atf.h"
#include "vegetation/atf_cull.h"
#include "vegetation/atf_forest.h"
#include "world/trnslot.h"
#include "count_alloc.h"
#include "core/fs.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/vertexbuffer.h"
#include "treekit/arbora.h"
#include "treekit/arbora_wind_model.h"
#include "vegetation/atf_trees.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kModels[] = {"trunk.atf", "broadleaf.atf", "fronds_extruded.atf", "fronds_blades.atf",
                               "mesh_leaves.atf", "billboards.atf"};

bool startDevice()
{
    static int state = 0;
    if (state == 0) {
        state = -1;
        PlatWindow* window = nullptr;
        if (platVideoInit())
            window = platWindowCreate("bench", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr);
        if (window && platGlCreateContext(window, PlatGlAttributes{}) && oglStartDevice() == 1)
            state = 1;
    }
    return state == 1;
}

const std::string& SampleFolder()
{
    static const std::string dir = [] {
        const std::string out = "/tmp/bench_vegetation_" + std::to_string(getpid());
        const std::string command = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/gen_trees.py " + out;
        if (std::system(command.c_str()) != 0)
            std::abort();
        return out;
    }();
    return dir;
}

void InitTreeTypes(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    oglSetLegacyProfile(true);
    fsSetMode(0);
    fsSetLooseDataDir(SampleFolder());
    dbgSetCategories(DBG_ALL, false);
    CArboraWind wind;
    int64_t uploaded = 0, layouts = 0;
    // The forest benchmarks before this one loaded the types: as a forest load does, free them
    // first, else the computed models are taken again and the new buffer gets none of their parts.
    atfFreeTreeTypes();
    for (auto _ : state) {
        atfInitTreeTypes("terrain/trees/", &wind);
        state.PauseTiming();
        uploaded = layouts = 0;
        const oglVertexBuffer* buffer = atfGetTreeVertexBuffer();
        for (int part = 0; part < buffer->partCount(); ++part)
            uploaded += static_cast<int64_t>(buffer->partBytes(part).size());
        std::set<CTree*> seen;
        for (int i = 0; i < atfGetTreeCount(); ++i) {
            CTree* tree = atfGetTree(i);
            if (!tree || !seen.insert(tree).second)
                continue;
            SGeometry g;
            tree->GetGeometry(g, 1 | 2 | 4);
            layouts += tree->m_hasBranches ? 68 * static_cast<int64_t>(g.m_sBranches.m_nNumVertices) : 0;
            layouts += tree->m_hasFronds ? 40 * static_cast<int64_t>(g.m_sFronds.m_nNumVertices) : 0;
            for (int level = 0; level < g.m_nNumLeafLods && level < CTree::kLeafParts; ++level)
                layouts += 4 * 88 * static_cast<int64_t>(g.m_pLeaves[level].m_nLeafCount);
        }
        atfFreeTreeTypes();
        state.ResumeTiming();
    }
    state.counters["bytes_uploaded"] = static_cast<double>(uploaded);
    state.counters["layout_bytes"] = static_cast<double>(layouts);
    if (uploaded != layouts)
        state.SkipWithError("bytes in the vertex buffer differ from the layouts' sizes");
    fsSetLooseDataDir("");
}

void LoadAndComputeAlone(benchmark::State& state)
{
    std::vector<std::vector<unsigned char>> files;
    for (const char* name : kModels) {
        std::ifstream in(SampleFolder() + "/terrain/trees/" + name, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (auto _ : state) {
        for (const std::vector<unsigned char>& bytes : files) {
            CArboraRT tree;
            if (!tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())) || !tree.Compute(nullptr, 1, true))
                state.SkipWithError(CArboraRT::GetCurrentError());
        }
    }
}

// 25 slots round supercell (0, 0) holding 100,000 trees of the sample types, the eye 30 m up
// looking north-east with a 60-degree view; made once.
AtfForestCells* Forest()
{
    static AtfForestCells* cells = nullptr;
    if (cells)
        return cells;
    cells = new AtfForestCells[TRN_SLOT_COUNT];
    oglSetLegacyProfile(true);
    fsSetMode(0);
    fsSetLooseDataDir(SampleFolder());
    dbgSetCategories(DBG_ALL, false);
    worldSetOrigin(Vec3d{0, 0, 0});
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* s = trnGetSlot(i);
        s->supercellX = static_cast<int16_t>(i % 5 - 2);
        s->supercellY = static_cast<int16_t>(i / 5 - 2);
        s->flags = TRN_SLOT_FILE_READ;
        s->forest = &cells[i];
    }
    atfLoadForest();
    mtSeed(11);
    const uint32_t types = static_cast<uint32_t>(atfGetTreeCount());
    for (int i = 0; i < 100000; ++i) {
        const double p[3] = {-25600.0 + mtRandomFloat() * 63990.0, -25600.0 + mtRandomFloat() * 63990.0,
                             -mtRandomFloat() * 40.0};
        const int slot = (worldSupercellIndex(p[1]) + 2) * 5 + worldSupercellIndex(p[0]) + 2;
        atfAddTreeInstance(nullptr, static_cast<int>(mtRandom() % types), &cells[slot], p, 1);
    }
    float fogEnd = 6000.0f;
    uint32_t bits;
    std::memcpy(&bits, &fogEnd, sizeof bits);
    oglSetRenderState(oglRENDERSTATE_FOGEND, bits);
    scnSetRenderPass(SCN_PASS_NORMAL);
    const float heading = 0.8f;
    CamViewPoint v{};
    v.eyeOffset = Vec3f{-6400.0f, -6400.0f, 30.0f};
    v.zAxis = Vec3f{std::sin(heading), std::cos(heading), 0};
    v.xAxis = Vec3f{std::cos(heading), -std::sin(heading), 0};
    v.yAxis = Vec3f{0, 0, -1};
    auto dot = [](Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    v.viewTranslation = Vec3f{dot(v.eyeOffset, v.xAxis), dot(v.eyeOffset, v.yAxis), dot(v.eyeOffset, v.zAxis)};
    camSetViewPoint(v);
    oglSetPerspective(60.0f, 1.0f, 6000.0f);
    frustumUpdate(1);
    atfSetupTreeFrame();
    return cells;
}

void CullTrees(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    Forest();
    for (auto _ : state)
        atfCullTrees();
    state.counters["trees"] = atfGetCullCounters().trees;
    state.counters["billboards"] = atfGetCullCounters().billboards + atfGetCullCounters().horizontals;
    // A static view: the change check alone, with no allocation.
    while (atfCullingChanged())
        atfCullTrees();
    const long before = g_allocations.load();
    for (int i = 0; i < 1000; ++i)
        if (atfCullingChanged())
            atfCullTrees();
    const long made = g_allocations.load() - before;
    state.counters["static_view_allocations"] = static_cast<double>(made);
    if (made != 0)
        state.SkipWithError("a static view allocated");
}

void ClassifyEveryTree(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    AtfForestCells* cells = Forest();
    for (auto _ : state) {
        const float range = atfGetCullingRange();
        atfSetCullingRange(-1.0f);
        atfCullTrees(); // empties the lists
        atfSetCullingRange(range);
        const CamViewPoint& v = camGetViewPoint();
        for (int i = 0; i < TRN_SLOT_COUNT; ++i)
            for (AtfCellSet& c : cells[i].cells)
                for (TreeInstance* t : c.trees) {
                    const float p[3] = {float(t->position[0]), float(t->position[1]), float(t->position[2])};
                    t->viewDepth = p[0] * v.zAxis.x + p[1] * v.zAxis.y + p[2] * v.zAxis.z + v.viewTranslation.z;
                    if (frustumTestSphere(p, t->size))
                        atfClassifyTree(t, false, false);
                }
    }
    state.counters["trees"] = atfGetCullCounters().trees;
}

} // namespace

BENCHMARK(CullTrees)->Unit(benchmark::kMillisecond);
BENCHMARK(ClassifyEveryTree)->Unit(benchmark::kMillisecond);
BENCHMARK(InitTreeTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndComputeAlone)->Unit(benchmark::kMillisecond);
