// Reading a 50,000-face OpenFlight model with ldfltLoad (faces built, chained, merged, welded)
// against reading its bytes through the file layer alone, in one run (goal: within 20 x).
// The process's peak resident memory after the loads is reported as a counter.
// bench-libs: vy7_client
#include "world/ldflt.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "core/fs.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFaces = 50000;
constexpr int kFacesPerObject = 1000;
// 101 vertices a side make 100 x 100 = 10,000 squares, so the 50,000 faces cover the grid five
// times.
constexpr int kSide = 101; // vertex grid of the palette

// Big-endian record writer, from the record layouts.
struct Writer {
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    // The comma operator fixes the order, high byte first: 0x1234 is written as 12 34. The wider
    // writers build on this.
    void u16(uint16_t v) { u8(uint8_t(v >> 8)), u8(uint8_t(v)); }
    void u32(uint32_t v) { u16(uint16_t(v >> 16)), u16(uint16_t(v)); }
    void f32(float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        u32(b);
    }
    void f64(double d)
    {
        uint64_t b;
        std::memcpy(&b, &d, 8);
        u32(uint32_t(b >> 32)), u32(uint32_t(b));
    }
    // Writes exactly n bytes: short text is padded with zeros, longer text is cut without a
    // terminator.
    void text(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            u8(i < std::strlen(s) ? uint8_t(s[i]) : 0);
    }
    void zeros(size_t n) { out.insert(out.end(), n, 0); }
    // Writes the opcode and a zero length, and returns the record's start. Pass that to end() once
    // the body is written, since only then is the length known.
    size_t begin(uint16_t opcode)
    {
        const size_t at = out.size();
        u16(opcode);
        u16(0);
        return at;
    }
    void end(size_t at)
    {
        // The length counts the four header bytes, so an empty record has length 4. It has 16
        // bits, which limits records made this way to 65535 bytes.
        const size_t len = out.size() - at;
        out[at + 2] = uint8_t(len >> 8);
        out[at + 3] = uint8_t(len);
    }
    void simple(uint16_t opcode) { end(begin(opcode)); }
};

std::vector<uint8_t> bigModel()
{
    Writer w;
    size_t r = w.begin(1); // header: revision at 12
    w.text("db", 8);
    w.u32(1570);
    // The padding here is written as target offset minus current offset: 4 header + 8 text + 4
    // revision = 16, filled up to 324.
    w.zeros(324 - 16);
    w.end(r);
    r = w.begin(32); // colour palette
    w.zeros(128);
    for (int c = 0; c < 4; ++c)
        w.u32(0xFFC0C0C0u);
    w.end(r);
    // Vertex palette: a grid of vertices with normal and texture coordinates (64 bytes each).
    const uint32_t total = 8 + uint32_t(kSide * kSide) * 64;
    // The palette is 8 + 10201 * 64 = 652,872 bytes, too many for a 16-bit length. Its header
    // record therefore says 8, and the total follows in 32 bits.
    w.u16(67), w.u16(8), w.u32(total);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Each vertex must come to 64 bytes, as offset() below assumes: 8 + 24 for the
            // position + 12 for the normal + 8 for the texture + 12 of zeros.
            w.u16(70), w.u16(64), w.u16(0), w.u16(0);
            w.f64(x), w.f64(y), w.f64((x * y) % 5);
            w.f32(0), w.f32(0), w.f32(1);
            w.f32(float(x) / kSide), w.f32(float(y) / kSide);
            w.u32(0), w.u32(0), w.u32(0);
        }
    // Counted from the start of the palette record, past its 8-byte header: (1, 0) is at 72 and
    // (0, 1) at 8 + 101 * 64 = 6472.
    auto offset = [](int x, int y) { return uint32_t(8 + (y * kSide + x) * 64); };
    // Opcode 10 opens a level and 11 closes it. Each one written here needs its partner, or the
    // nesting of group, objects and faces breaks.
    w.simple(10);
    r = w.begin(2);
    w.text("big", 8);
    w.zeros(44 - 12);
    w.end(r);
    w.simple(10);
    int face = 0;
    for (int o = 0; o < kFaces / kFacesPerObject; ++o) {
        r = w.begin(4);
        w.text("part", 8);
        w.zeros(28 - 12);
        w.end(r);
        w.simple(10);
        for (int f = 0; f < kFacesPerObject; ++f, ++face) {
            r = w.begin(5);
            w.text("f", 8);
            w.zeros(18 - 12);
            w.u8(0);             // draw type 18
            w.zeros(28 - 19);
            w.u16(0xFFFF);       // texture pattern 28: none
            w.u16(0xFFFF);       // material 30: none
            w.zeros(68 - 32);
            w.u32(127);          // colour index 68
            w.zeros(80 - 72);
            w.end(r);
            w.simple(10);
            // Walks the squares row by row: face 12345 gets x = 45, y = 23, and face 10000 is back
            // at (0, 0).
            const int x = face % (kSide - 1), y = (face / (kSide - 1)) % (kSide - 1);
            r = w.begin(72);
            // The corners go round the square, so the outline doesn't cross itself.
            w.u32(offset(x, y)), w.u32(offset(x + 1, y)), w.u32(offset(x + 1, y + 1)), w.u32(offset(x, y + 1));
            w.end(r);
            w.simple(11);
        }
        w.simple(11);
    }
    w.simple(11);
    w.simple(11);
    return w.out;
}

struct Fixture {
    std::string dir;
    size_t bytes = 0;
    Fixture()
    {
        obmainInit();
        // The process id keeps runs at the same time out of each other's directory, which the
        // destructor deletes.
        dir = std::filesystem::temp_directory_path().string() + "/bench_ldflt_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        const std::vector<uint8_t> model = bigModel();
        bytes = model.size();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before anything loads it.
        std::ofstream(dir + "/big.flt", std::ios::binary).write(reinterpret_cast<const char*>(model.data()),
                                                                  std::streamsize(model.size()));
        fsSetMode(0);
        fsSetLooseDataDir(dir);
    }
    ~Fixture()
    {
        // With an error code, remove_all reports a failed removal instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

double peakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in KiB. It is a high-water mark for the whole process and never falls,
    // so a later benchmark's figure includes the peaks of earlier ones.
    return double(u.ru_maxrss) / 1024.0;
}

void BM_FsReadBytes(benchmark::State& state)
{
    // Called before the loop so that building and writing the model isn't timed.
    fixture();
    for (auto _ : state) {
        uint8_t* buf = nullptr;
        uint32_t size = 0;
        fsLoadFile("big.flt", &buf, &size);
        benchmark::DoNotOptimize(buf);
        std::free(buf);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().bytes));
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_FsReadBytes)->Unit(benchmark::kMillisecond);

void BM_LdfltLoad(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        OBJECT* root = ldfltLoad("big.flt", 1.0f, 1);
        if (!root) {
            state.SkipWithError("load failed");
            break;
        }
        // Tearing down the tree is kept off the clock, but done each pass so that loaded models
        // don't accumulate and inflate the peak.
        state.PauseTiming();
        obDeleteTree(root);
        obpoolRunReleases();
        obpoolRunReleases();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().bytes));
    state.counters["faces"] = kFaces;
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_LdfltLoad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
