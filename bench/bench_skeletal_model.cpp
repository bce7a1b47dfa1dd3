// Skeletal model data: a million vertices copied into the game's layout by identical layouts (goal:
// within 1.2x of memcpy), by a run plan (goal: within 4x) and member by member (reported), each
// against memcpy of the same bytes in one run; a 4-byte-pointer file read against its 8-byte twin
// (goal: within 10x). Files come from the independent test writer (tools/tsl_writer.py).
// bench-libs: vy7_skeletal
#include "skeletal/tsn.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kVertices = 1000000;

tsnMemberDefinition m(int32_t kind, const char* name, int32_t width)
{
    return tsnMemberDefinition{kind, name, nullptr, width, {0, 0, 0}, 0};
}
// Closes both member lists below.
const tsnMemberDefinition kEnd{EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};

// Same members as the game's layout in another order: the run plan.
const tsnMemberDefinition kReordered[] = {m(Real32Member, "Normal", 3), m(Real32Member, "TextureCoordinates0", 2),
                                          m(Real32Member, "Position", 3), kEnd};
// Half positions: member by member.
const tsnMemberDefinition kHalves[] = {m(Real16Member, "Position", 3), m(Real16Member, "Pad", 1),
                                       m(Real32Member, "Normal", 3), m(Real32Member, "TextureCoordinates0", 2), kEnd};

// Times the layout copy and a memcpy over the same buffers within each iteration and reports their
// ratio as vs_memcpy. The time the library itself prints covers both copies, so the counter is the
// figure to compare with the goals.
void copyBench(benchmark::State& state, const tsnMemberDefinition* source)
{
    // kReordered takes (3 + 2 + 3) * 4 = 32 bytes per vertex; kHalves takes 6 + 2 + 12 + 8 = 28.
    const int32_t sourceStride = tsnGetTypeSize(source);
    // Filling both buffers here writes to their memory before any timing starts. The repeated byte
    // reads as an ordinary finite number both as a half and as a float.
    std::vector<uint8_t> from(size_t(kVertices) * sourceStride, 0x3C);
    // 32 bytes are the target's eight floats: position, normal and one texture coordinate pair.
    std::vector<uint8_t> to(size_t(kVertices) * 32);
    double layoutSeconds = 0, memcpySeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        tsnCopyVerticesToLayout(kVertices, source, from.data(), tsnLayoutPosNormUV, to.data());
        auto t1 = std::chrono::steady_clock::now();
        // The half-position source is smaller than the target, 28,000,000 bytes against
        // 32,000,000, so without the minimum this would read past its end.
        std::memcpy(to.data(), from.data(), std::min(from.size(), to.size()));
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(to.data());
        layoutSeconds += std::chrono::duration<double>(t1 - t0).count();
        memcpySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // Totals are divided, not per-iteration ratios: 0.30 s of layout copying over 0.10 s of memcpy
    // gives 3.
    state.counters["vs_memcpy"] = memcpySeconds > 0 ? layoutSeconds / memcpySeconds : 0;
}

void BM_VerticesIdentical(benchmark::State& state)
{
    // Source and target are the same definition, which makes this the identical-layout case.
    copyBench(state, tsnLayoutPosNormUV);
}
void BM_VerticesRunPlan(benchmark::State& state)
{
    copyBench(state, kReordered);
}
void BM_VerticesMemberByMember(benchmark::State& state)
{
    copyBench(state, kHalves);
}
BENCHMARK(BM_VerticesIdentical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerticesRunPlan)->Unit(benchmark::kMillisecond);
// The count is fixed at three instead of being chosen by the library, so the ratio rests on three
// passes.
BENCHMARK(BM_VerticesMemberByMember)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs the writer on the first call only, into a directory named after the process id so that
// parallel runs stay apart. If the writer fails, the directory name is empty; a file that cannot
// be opened comes back as an empty vector.
std::vector<uint8_t> writerFile(const std::string& name)
{
    static std::string dir = [] {
        const std::string root = VY7_SOURCE_DIR;
        std::string out = "/tmp/bench_skeletal_model_" + std::to_string(getpid());
        std::string cmd = "python3 " + root + "/tools/tsl_writer.py " + out + " >/dev/null";
        return std::system(cmd.c_str()) == 0 ? out : std::string();
    }();
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void silent(int32_t, int32_t, const char*, int32_t, const char*, void*) {}

void BM_ReadPointerSize32Against64(benchmark::State& state)
{
    // This object lives on the stack while the library is given its address, so the callback is
    // reset before the function returns.
    LogCallback quiet{silent, nullptr};
    tsnSetLogCallback(&quiet);
    // Both files are loaded up front, so the loop measures parsing from memory and no disk access.
    std::vector<uint8_t> narrow = writerFile("ptr32.tsl"), wide = writerFile("model.tsl");
    double narrowSeconds = 0, wideSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        tsnFile* a = tsnReadFileFromMemory(int32_t(narrow.size()), narrow.data());
        benchmark::DoNotOptimize(tsnGetFileRoot(a));
        auto t1 = std::chrono::steady_clock::now();
        tsnFile* b = tsnReadFileFromMemory(int32_t(wide.size()), wide.data());
        benchmark::DoNotOptimize(tsnGetFileRoot(b));
        auto t2 = std::chrono::steady_clock::now();
        // Freeing comes after t2 and so stays out of the ratio, though it still counts in the time
        // the library prints.
        tsnFreeFile(a);
        tsnFreeFile(b);
        narrowSeconds += std::chrono::duration<double>(t1 - t0).count();
        wideSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // Above 1 means that the 4-byte-pointer file was slower: 40 microseconds against 10 gives 4,
    // within the goal of 10.
    state.counters["vs_64bit"] = wideSeconds > 0 ? narrowSeconds / wideSeconds : 0;
    tsnSetLogCallback(nullptr);
}
BENCHMARK(BM_ReadPointerSize32Against64)->Unit(benchmark::kMicrosecond);

} // namespace
