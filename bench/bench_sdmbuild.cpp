// The offline supercell build: one supercell built from its nine generated tiles (read, centre
// processed, file written, freed; the tree's models placed and checked), with the nine tiles'
// memory as a counter.
// bench-libs: vy7_client
#include "sdmtree.h"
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
        folder = sdmBenchTree("vy7_bench_sdm_");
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
