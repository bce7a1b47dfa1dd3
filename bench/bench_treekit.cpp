// Tree kit loading: LoadTree of a model with 64 branch levels and 256 leaf maps (from the test
// writer, tools/atf_writer.py) against decoding the same token stream with a plain loop (values
// read, curve numbers through strtof, no tables), in one run. Goal: within 5x. The kit's
// allocated bytes must be back at their start after each tree is destroyed.
// bench-libs: vy7_treekit
#include "treekit/arbora.h"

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

std::vector<unsigned char> BigModel()
{
    static std::vector<unsigned char> bytes;
    if (bytes.empty()) {
        const std::string path = "/tmp/bench_treekit_" + std::to_string(getpid()) + ".atf";
        const std::string command = std::string("python3 ") + VY7_SOURCE_DIR + "/tools/atf_writer.py --bench " + path;
        if (std::system(command.c_str()) != 0)
            std::abort();
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
    }
    return bytes;
}

// What follows each token of the main block.
enum Kind { None, Int, Float, Bool, String, Vector, Curve, Skip4, MapList };

Kind KindOf(int32_t token)
{
    if (token >= 6000 && token <= 6007)
        return Curve;
    switch (token) {
    case 1000: return String;
    case 2000: case 4003: return String;
    case 2001: case 2003: case 2006: case 2007: case 3000: case 3002: case 3004: case 3005: case 3007:
    case 3010: case 4002: case 4007: case 5005: case 6010: case 6011: case 6012: case 6013: case 6014:
        return Float;
    case 2002: case 3003: case 3006: case 3009: case 4000: case 5006: case 6015: case 6016: return Bool;
    case 2004: case 2005: case 3001: case 3008: case 1014: case 6008: case 6009: return Int;
    case 4001: case 4004: case 4005: case 4006: case 5000: case 5001: case 5002: case 5003: case 5004:
        return Vector;
    case 6017: return Curve;
    case 1009: return MapList;
    default: return None;
    }
}

struct PlainReader {
    const unsigned char* p;
    const unsigned char* end;
    int32_t Int()
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
};

// Decodes the main block with no validation beyond the end of the data; answers a checksum.
float PlainDecode(const std::vector<unsigned char>& bytes)
{
    PlainReader r{bytes.data(), bytes.data() + bytes.size()};
    float sum = 0.0f;
    std::string text;
    while (r.p + 4 <= r.end) {
        const int32_t token = r.Int();
        if (token == 1001)
            break;
        switch (KindOf(token)) {
        case Int: sum += static_cast<float>(r.Int()); break;
        case Float: {
            float f;
            std::memcpy(&f, r.p, 4);
            r.p += 4;
            sum += f;
            break;
        }
        case Bool: sum += *r.p++; break;
        case Vector: r.p += 12; break;
        case MapList: r.p += 4; sum += static_cast<float>(r.Int()); break;
        case String:
        case Curve: {
            const int32_t n = r.Int();
            text.assign(reinterpret_cast<const char*>(r.p), static_cast<size_t>(n));
            r.p += n;
            if (KindOf(token) == Curve) {
                // Every number of the curve text.
                const char* s = text.c_str();
                while (*s) {
                    char* next = nullptr;
                    const float v = std::strtof(s, &next);
                    if (next == s) {
                        ++s;
                        continue;
                    }
                    sum += v;
                    s = next;
                }
            }
            break;
        }
        default: break;
        }
    }
    return sum;
}

void LoadTree(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = BigModel();
    const int64_t before = CArboraRT::GetAllocatedBytes();
    for (auto _ : state) {
        CArboraRT tree;
        if (!tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())))
            state.SkipWithError(CArboraRT::GetCurrentError());
        benchmark::DoNotOptimize(&tree);
    }
    if (CArboraRT::GetAllocatedBytes() != before)
        state.SkipWithError("kit memory not back at its start after the trees were destroyed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void PlainLoop(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = BigModel();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainDecode(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

} // namespace

BENCHMARK(LoadTree);
BENCHMARK(PlainLoop);
