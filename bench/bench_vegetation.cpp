// Tree types: atfInitTreeTypes of the sample trees (tools/gen_trees.py: 21 entries over six
// models, through the file layer, computed, with textures, materials and the vertex buffer on
// the legacy path) against LoadTree and Compute of the same six models alone, in one run. Goal:
// within 1.5x. The bytes added to the shared vertex buffer must equal the sum of the layouts'
// sizes (vertices times stride for branches and fronds, four vertices a leaf).
// bench-libs: vy7_vegetation vy7_render vy7_app platform
#include "core/dbg.h"
#include "core/fs.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/vertexbuffer.h"
#include "treekit/arbora.h"
#include "treekit/arbora_wind_model.h"
#include "vegetation/atf_trees.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK(InitTreeTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndComputeAlone)->Unit(benchmark::kMillisecond);
