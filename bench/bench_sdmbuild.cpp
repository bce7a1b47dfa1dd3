// The offline supercell build: one supercell built from its nine generated tiles (read, centre
// processed, file written, freed), with the nine tiles' memory as a counter.
// bench-libs: vy7_client
#include "world/sdmbuild.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Tree {
    std::string folder;
    std::ostringstream log;
    Tree()
    {
        folder = (std::filesystem::temp_directory_path() / ("vy7_bench_sdm_" + std::to_string(getpid()))).string();
        const std::string cmd = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/gen_dtl.py tree " + folder;
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        std::filesystem::create_directories(folder + "/Data/Terrain");
        sdmBuildState().workingFolder = folder;
        sdmBuildState().log = &log;
    }
    ~Tree()
    {
        sdmBuildState().log = nullptr;
        std::filesystem::remove_all(folder);
    }
};

void BM_BuildSupercell(benchmark::State& state)
{
    static Tree tree;
    for (auto _ : state) {
        sdmBuildSupercell(-26, 210);
        tree.log.str("");
        sdmBuildState().missingModels.clear();
    }
    state.counters["nine_tiles_bytes"] = double(9 * sizeof(SdmTile));
}
BENCHMARK(BM_BuildSupercell)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
