// Simplified-control files: a generated control file (4 levels, 40 positions, 160 views with
// cameras, blocked inputs and reticles) read by the loader into a manager, against a bare walk of
// the same file by the typed XML loader that only counts its elements. Goal: at most 2 times the
// bare walk.
// bench-libs: vy7_client
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/xmlloader.h"
#include "ml/ez.h"
#include "ml/ezkinds.h"
#include "ml/ezmanager.h"
#include "veh/veh.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One relative name serves twice: joined to the folder when the file is written, and passed as it
// stands to both loaders once appDataDir points at that folder.
const char* kPath = "vehicles/bench/bench.ez";

// Writes the control file and points the file layer at it. Per view there are 6 elements, per
// position 1 + 4 * 6 = 25, per level 4 + 10 * 25 = 254, so with the root and its param the file
// holds 4 * 254 + 2 = 1,018 elements.
struct DataSet {
    std::string folder;
    DataSet()
    {
        folder = (std::filesystem::temp_directory_path() / ("vy7_bench_ez_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder + "/vehicles/bench");
        std::string text = "<vehicle manager=\"eztank\" reticle=\"ezreticle\">\n"
                           "  <param name=\"category\" value=\"tank\"/>\n";
        for (int level = 1; level <= 4; ++level) {
            text += "  <ez level=\"" + std::to_string(level) + "\">\n    <param name=\"higear\" value=\"2\"/>\n";
            text += "    <control position=\"0\" name=\"gas\"/><control position=\"1\" name=\"turretraverse\"/>\n";
            for (int p = 0; p < 10; ++p) {
                text += "    <position name=\"p" + std::to_string(p) + "\" reticle=\"ret\">\n";
                for (int v = 0; v < 4; ++v) {
                    // Views 1 and 3 carry the extra view attribute, views 0 and 2 go without it.
                    text += "      <view position=\"" + std::to_string(v) + "\"" + (v % 2 ? " view=\"2\"" : "") +
                            " hatch=\"onload\">\n"
                            "        <camera offset=\"0,-20,5\" focus=\"250\">"
                            "<traverse rate=\"2\" left=\"-90\" right=\"90\"/>"
                            "<elevation rate=\"1\" down=\"-10\" up=\"45\"/></camera>\n"
                            "        <blocks input=\"turretraverse\"/><turret position=\"" +
                            std::to_string(v) + "\"/>\n      </view>\n";
                }
                text += "    </position>\n";
            }
            text += "  </ez>\n";
        }
        text += "</vehicle>\n";
        // The stream is a temporary, so the text is flushed and the file closed at the end of this
        // statement, before a loader can open it.
        std::ofstream(folder + "/" + kPath) << text;
        appDataDir = folder;
        fsSetMode(0);
        ezModeLevel = 4;
    }
    ~DataSet() { std::filesystem::remove_all(folder); }
};

DataSet& data()
{
    // Built on the first call, ahead of the caller's timed loop, and removed at process exit, so
    // both benchmarks read the same file.
    static DataSet d;
    return d;
}

// Counts every element and walks on.
class CountingLoader : public XMLLoader2<CountingLoader> {
public:
    explicit CountingLoader(const char* path) : XMLLoader2<CountingLoader>(path)
    {
        setDefaultHandler(this, &CountingLoader::count);
    }
    int elements = 0;

private:
    bool count(XMLLoader2*, xmlNodePtr, bool entering, void*)
    {
        // A bool adds 1 on entering and 0 otherwise, which counts an element once even though the
        // handler can also be called with entering false.
        elements += entering;
        return true;
    }
};

void BM_EzLoaderIntoManager(benchmark::State& state)
{
    data();
    Vehicle vehicle;
    size_t positions = 0;
    for (auto _ : state) {
        // A new manager per pass keeps positions from piling up over the passes; its construction
        // and destruction are part of the measured time.
        EZTank manager(&vehicle);
        ezSetCurrentManager(&manager);
        manager.load(kPath);
        positions = manager.positions.size();
        // Cleared while the manager still exists, because it is destroyed at the end of this pass
        // and the global pointer would outlive it.
        ezSetCurrentManager(nullptr);
        benchmark::DoNotOptimize(positions);
    }
    state.counters["positions"] = double(positions);
}
BENCHMARK(BM_EzLoaderIntoManager)->Unit(benchmark::kMicrosecond);

void BM_BareXmlWalk(benchmark::State& state)
{
    data();
    int elements = 0;
    for (auto _ : state) {
        // The count starts at zero with each new loader, so the counter reports the elements of
        // one pass, not a sum.
        CountingLoader loader(kPath);
        loader.load(nullptr);
        elements = loader.elements;
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = elements;
}
BENCHMARK(BM_BareXmlWalk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
