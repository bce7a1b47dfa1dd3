// Section codecs: MB/s of expanding types 1 to 4 against zlib inflate of the same content (goal:
// types 3 and 4 at least as fast, types 1 and 2 within 3x). Streams come from the independent test
// encoders in tools/.
// bench-libs: vy7_skeletal PkgConfig::ZLIB
#include "skeletal/tsn.h"
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_local.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string fixtureDir()
{
    static std::string dir = [] {
        std::string source = __FILE__;
        size_t at = source.rfind("bench/bench_skeletal_codec.cpp");
        std::string root = at == std::string::npos || at == 0 ? "." : source.substr(0, at - 1);
        std::string d = "/tmp/bench_codec_" + std::to_string(getpid());
        std::string cmd = "python3 " + root + "/tools/tsl_codec.py fixtures " + d + " && python3 " + root +
                          "/tools/tsl_packed.py fixtures " + d + "/packed";
        if (std::system(cmd.c_str()) != 0)
            return std::string();
        return d;
    }();
    return dir;
}

std::vector<uint8_t> load(const std::string& name)
{
    std::ifstream in(fixtureDir() + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// prose: the same kind of text in both fixture sets; splits from their index files.
struct Case {
    std::vector<uint8_t> Raw, Stream;
    uint32_t First16, First8;
};

Case loadCase(int type)
{
    Case c;
    std::string dir = type <= 2 ? "" : "packed/";
    std::ifstream index(fixtureDir() + "/" + dir + "index.txt");
    std::string name;
    uint32_t a, b, n;
    while (index >> name >> a >> b >> n)
        if (name == "prose") {
            c.First16 = a;
            c.First8 = b;
        }
    c.Raw = load(dir + "prose.raw");
    c.Stream = load(dir + "prose.t" + std::to_string(type));
    c.Stream.resize(c.Stream.size() + 4);
    return c;
}

void BM_Section(benchmark::State& state)
{
    int type = int(state.range(0));
    Case c = loadCase(type);
    std::vector<uint8_t> out(c.Raw.size() + 4);
    uint32_t stored = uint32_t(c.Stream.size() - 4);
    if (type == 4)
        c.First16 = c.First8 = 0;  // one stream: only the last part has bytes
    for (auto _ : state) {
        bool ok;
        if (type == 4) {
            uint32_t used;
            ok = tsnPackedSectionDecodeCounted(out.data(), uint32_t(c.Raw.size()), c.Stream.data(), stored, &used) == 0;
        } else {
            ok = tsnDecompressSection(type, false, stored, c.Stream.data(), c.First16, c.First8,
                                      uint32_t(c.Raw.size()), out.data());
        }
        if (!ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.Raw.size()));
}
BENCHMARK(BM_Section)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

void BM_ZlibInflate(benchmark::State& state)
{
    Case c = loadCase(int(state.range(0)));
    uLongf packedSize = compressBound(c.Raw.size());
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, c.Raw.data(), c.Raw.size(), 9);
    std::vector<uint8_t> out(c.Raw.size());
    for (auto _ : state) {
        uLongf size = out.size();
        if (uncompress(out.data(), &size, packed.data(), packedSize) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.Raw.size()));
}
BENCHMARK(BM_ZlibInflate)->Arg(2)->Arg(4);  // the content of types 1-2 and of types 3-4

} // namespace

BENCHMARK_MAIN();
