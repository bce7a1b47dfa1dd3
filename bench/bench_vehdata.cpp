// Vehicle definition loading: a generated 500-type catalogue with every per-vehicle file, loaded
// the client's way (weapon tables, catalogue, vehicle files, line files, component summaries),
// against reading the same files' lines through the file layer alone. Goal: at most 3 times the
// plain reading. The process's peak resident memory is reported as a counter.
// bench-libs: vy7_client
#include "core/appdirs.h"
#include "core/fs.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct DataSet {
    std::string folder;
    std::vector<std::string> files; // relative to the folder
    DataSet()
    {
        folder = (std::filesystem::temp_directory_path() / ("vy7_bench_vehdata_" + std::to_string(getpid()))).string();
        const std::string cmd = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/gen_vehdata.py " + folder +
                                " --types 500 > /dev/null";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files.push_back(std::filesystem::relative(e.path(), folder).string());
        appDataDir = folder;
        fsSetMode(0);
    }
    ~DataSet() { std::filesystem::remove_all(folder); }
};

DataSet& data()
{
    static DataSet d;
    return d;
}

double peakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_LoadDefinitions(benchmark::State& state)
{
    data();
    for (auto _ : state) {
        if (!weapReadWeaponTables("th_vuvor/weapon") || vehReadDefinitions() != 0)
            state.SkipWithError("load failed");
        vehReadComponentFiles();
        benchmark::DoNotOptimize(vehTypeCount());
    }
    state.counters["types"] = vehTypeCount();
    state.counters["peak_MiB"] = peakMiB();
}

void BM_ReadLinesOnly(benchmark::State& state)
{
    DataSet& d = data();
    char line[256];
    for (auto _ : state) {
        size_t lines = 0;
        for (const std::string& f : d.files) {
            int64_t h = fsOpen(f.c_str(), true);
            while (fsReadLine(h, line, 255) > 0)
                ++lines;
            fsClose(h);
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["files"] = double(d.files.size());
}

} // namespace

BENCHMARK(BM_ReadLinesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDefinitions)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
