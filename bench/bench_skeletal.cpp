// The skeletal runtime: reading a 64 MB tsl file with a million pointer fix-ups against a memcpy
// of its bytes (goal: within 3x), the bytes held through the allocator callbacks at the peak of the
// read (goal: at most 1.1x the file), and the runtime formatter against snprintf (goal: 1.5x).
// The file comes from the independent test writer (tools/tsl_writer.py).
// bench-libs: vy7_skeletal
#include "platform/plat_memory.h"
#include "skeletal/tsn.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<uint8_t>& bigFile()
{
    static std::vector<uint8_t> bytes = [] {
        const std::string root = VY7_SOURCE_DIR;
        std::string path = "/tmp/bench_skeletal_" + std::to_string(getpid()) + ".tsl";
        std::string cmd = "python3 " + root + "/tools/tsl_writer.py --big " + path + " 64 1000000";
        std::vector<uint8_t> data;
        if (std::system(cmd.c_str()) == 0) {
            std::ifstream in(path, std::ios::binary);
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::remove(path.c_str());
        return data;
    }();
    return bytes;
}

// Counting callbacks: bytes held now and at the peak.
uint64_t gHeld = 0, gPeak = 0;
void* countingAllocate(const char*, int32_t, uint64_t alignment, uint64_t size, tsnAllocationIntent)
{
    auto* block = static_cast<uint8_t*>(std::malloc(size + alignment + 16));
    if (!block)
        return nullptr;
    uintptr_t result = (reinterpret_cast<uintptr_t>(block) + 16 + alignment - 1) / alignment * alignment;
    std::memcpy(reinterpret_cast<void*>(result - 16), &block, 8);
    std::memcpy(reinterpret_cast<void*>(result - 8), &size, 8);
    gHeld += size;
    gPeak = gHeld > gPeak ? gHeld : gPeak;
    return reinterpret_cast<void*>(result);
}
void countingFree(const char*, int32_t, void* address)
{
    if (!address)
        return;
    void* block;
    uint64_t size;
    std::memcpy(&block, static_cast<uint8_t*>(address) - 16, 8);
    std::memcpy(&size, static_cast<uint8_t*>(address) - 8, 8);
    gHeld -= size;
    std::free(block);
}

void BM_TslReadFromMemory(benchmark::State& state)
{
    const std::vector<uint8_t>& file = bigFile();
    if (file.empty()) {
        state.SkipWithError("the test writer did not run");
        return;
    }
    tsnSetAllocator(countingAllocate, countingFree);
    gPeak = gHeld;
    uint64_t base = gHeld;
    for (auto _ : state) {
        tsnFile* loaded = tsnReadFileFromMemory(int32_t(file.size()), file.data());
        benchmark::DoNotOptimize(loaded);
        if (!loaded) {
            state.SkipWithError("the file did not load");
            break;
        }
        tsnFreeFile(loaded);
    }
    state.counters["peak_over_file"] = double(gPeak - base) / double(file.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    tsnSetAllocator(tsnDefaultAllocate, tsnDefaultDeallocate);
}

void BM_TslMemcpyOfTheSameBytes(benchmark::State& state)
{
    const std::vector<uint8_t>& file = bigFile();
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// The read fills freshly allocated sections; the same copy into fresh memory shows what the
// first touch of new pages costs on this machine.
void BM_TslMemcpyIntoFreshMemory(benchmark::State& state)
{
    const std::vector<uint8_t>& file = bigFile();
    for (auto _ : state) {
        auto* copy = static_cast<uint8_t*>(std::malloc(file.size()));
        std::memcpy(copy, file.data(), file.size());
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// The same with the advice the read gives its large sections: the fair comparison where the
// system has large pages.
void BM_TslMemcpyIntoFreshLargePages(benchmark::State& state)
{
    const std::vector<uint8_t>& file = bigFile();
    for (auto _ : state) {
        auto* copy = static_cast<uint8_t*>(std::malloc(file.size()));
        platAdviseLargePages(copy, file.size());
        std::memcpy(copy, file.data(), file.size());
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void BM_TsnFormatLogLine(benchmark::State& state)
{
    char buffer[1024];
    for (auto _ : state) {
        uint32_t n = tsnFormatString(sizeof buffer, buffer, "%s(%d): ", "tessel_file", 1234);
        n += tsnFormatString(sizeof buffer - n, buffer + n, "Pointer fix-up %d of section %d points outside the file",
                             17, 3);
        benchmark::DoNotOptimize(n);
    }
}

void BM_SnprintfLogLine(benchmark::State& state)
{
    char buffer[1024];
    for (auto _ : state) {
        int n = std::snprintf(buffer, sizeof buffer, "%s(%d): ", "tessel_file", 1234);
        n += std::snprintf(buffer + n, sizeof buffer - size_t(n),
                           "Pointer fix-up %d of section %d points outside the file", 17, 3);
        benchmark::DoNotOptimize(n);
    }
}

} // namespace

BENCHMARK(BM_TslReadFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TslMemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TslMemcpyIntoFreshMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TslMemcpyIntoFreshLargePages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TsnFormatLogLine);
BENCHMARK(BM_SnprintfLogLine);
