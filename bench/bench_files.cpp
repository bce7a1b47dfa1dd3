// Reading every entry of an archive set of a few thousand entries through the file layer,
// against reading the same bytes as plain files (through the file layer in mode 0, and with
// stdio directly), in one run.
// bench-libs: vy7_core
#include "core/appdirs.h"
#include "core/arc.h"
#include "core/fs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr int kEntries = 3000;

// Holds the same bytes twice: as entries of three archives and as plain files under data. The
// benchmarks share its list of names, and its byte total is what a full pass must add up to.
struct SampleSet {
    fs::path root;
    std::vector<std::string> names;
    size_t bytes = 0;

    SampleSet()
    {
        root = fs::temp_directory_path() / ("bench_files_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data");
        // The fixed seed makes sizes and contents the same from run to run, so times can be
        // compared.
        std::mt19937 rng(7);
        ArchiveSet* set = arcNewSet();
        int places[3];
        for (int a = 0; a < 3; ++a)
            places[a] = arcOpenArchive(set, (root / ("set" + std::to_string(a) + ".vy7")).c_str(), "w+b");
        for (int i = 0; i < kEntries; ++i) {
            // The same remainder picks the archive below, so set0 takes the 1,000 binary entries
            // while set1 and set2 take 1,000 text entries each.
            bool text = i % 3 != 0; // two thirds text (enciphered), one third binary (plain)
            // Sizes run from 64 to 12,063 bytes, so the largest entry still fits the 16,384-byte
            // read buffers.
            size_t size = 64 + rng() % 12000;
            std::string data(size, 'x');
            for (char& c : data)
                c = text ? char('a' + rng() % 26) : char(rng());
            // For example, i = 41 gives dir1/file41.txt. The 40 folders get 75 files each.
            std::string name = "dir" + std::to_string(i % 40) + "/file" + std::to_string(i) + (text ? ".txt" : ".bin");
            names.push_back(name);
            bytes += size;
            arcAddEntry(arcGetArchive(set, places[i % 3]), name.c_str(), data.data(), uint32_t(size));
            fs::create_directories(root / "data" / ("dir" + std::to_string(i % 40)));
            std::ofstream(root / "data" / name, std::ios::binary).write(data.data(), std::streamsize(size));
        }
        // The writing set is closed before fsArchiveInit is given the same three paths.
        arcCloseSet(set);
        appDataDir = (root / "data").string();
        for (int a = 0; a < 3; ++a)
            fsArchiveInit((root / ("set" + std::to_string(a) + ".vy7")).c_str());
    }
    ~SampleSet()
    {
        fsArchiveShutdown();
        // Steps out to the temporary folder first, so the working directory can't lie inside the
        // tree that is about to be deleted.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(root);
    }
};

SampleSet& sample()
{
    // The set is built once, on the first call, and each benchmark calls this before its timed
    // loop, so the writing is not measured.
    static SampleSet s;
    return s;
}

// Mode 1 reads the names from the archives and mode 0 from the plain files; the loop is the same
// for both, so the times differ by the source alone.
void readAllThroughFileLayer(benchmark::State& state, int mode)
{
    SampleSet& s = sample();
    std::vector<char> buf(16384);
    fsSetMode(mode);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& name : s.names) {
            int64_t h = fsOpen(name.c_str());
            int64_t n;
            // The loop ends on zero or a negative result, so a failed read can't keep it spinning.
            while ((n = fsRead(h, buf.data(), buf.size())) > 0)
                total += size_t(n);
            fsClose(h);
        }
        // A pass whose byte count differs from what was written becomes an error, so missing data
        // can't pass for a fast time.
        if (total != s.bytes)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(total);
    }
    // The mode is global to the file layer, so it goes back to 0 for whichever benchmark runs
    // next.
    fsSetMode(0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}

void BM_ArchiveEntries(benchmark::State& state) { readAllThroughFileLayer(state, 1); }
void BM_PlainFilesFileLayer(benchmark::State& state) { readAllThroughFileLayer(state, 0); }

void BM_PlainFilesStdio(benchmark::State& state)
{
    SampleSet& s = sample();
    std::vector<char> buf(16384);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& name : s.names) {
            FILE* f = fopen((s.root / "data" / name).c_str(), "rb");
            size_t n;
            while ((n = fread(buf.data(), 1, buf.size(), f)) > 0)
                total += n;
            fclose(f);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}

// Asks for the size of each name and reads no contents, which sets the cost of finding an entry
// apart from that of reading it.
void BM_ArchiveLookupOnly(benchmark::State& state)
{
    SampleSet& s = sample();
    fsSetMode(1);
    for (auto _ : state)
        for (const std::string& name : s.names)
            benchmark::DoNotOptimize(fsFileSize(name.c_str()));
    fsSetMode(0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
} // namespace

BENCHMARK(BM_ArchiveEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFilesFileLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFilesStdio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveLookupOnly)->Unit(benchmark::kMicrosecond);
