// Section codecs: MB/s of expanding types 1 to 4 against zlib inflate of the same content (goal:
// types 3 and 4 at least as fast, types 1 and 2 within 3x). Wavelet textures: a 1024 x 1024 image
// against plain DXT5 decoding of the same size (goal: within 25x). Streams come from the
// independent test encoders in tools/.
// bench-libs: vy7_skeletal PkgConfig::ZLIB
#include "skeletal/tsn.h"
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_local.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the three generators once per process and returns the directory holding their output; later
// calls reuse the same string. An empty result means that the directory could not be made or that
// a generator failed. load() prefixes each name with this result, so the first load triggers the
// work, ahead of the timed loops.
std::string fixtureDir()
{
    static std::string dir = [] {
        // The source tree: from this file's name when it is absolute, else from the program's place
        // (build/<preset>/bench/).
        std::string source = __FILE__;
        // The cut at at - 1 drops the slash as well: in "/src/kit/bench/bench_skeletal_codec.cpp"
        // the match is at 9 and the root becomes "/src/kit". A match at 0 means a relative name,
        // so the current directory is tried.
        size_t at = source.rfind("bench/bench_skeletal_codec.cpp");
        std::string root = at == std::string::npos || at == 0 ? "." : source.substr(0, at - 1);
        if (!std::ifstream(root + "/tools/tsl_codec.py").good()) {
            char exe[4096];
            // readlink writes no terminator, so one byte is kept back for the zero below; on
            // failure n is -1 and the root stays as it was.
            ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
            if (n > 0) {
                exe[n] = 0;
                std::string path = exe;
                // /r/build/p/bench/prog gives /r/build/p/bench/../../.., which is /r.
                root = path.substr(0, path.rfind('/')) + "/../../..";
            }
        }
        char made[] = "/tmp/bench_codec_XXXXXX";
        if (!mkdtemp(made))
            return std::string();
        // The exit handler's lambda can use a static without capturing it. The string is
        // constructed before the handler is registered, so it still exists when the handler runs.
        static std::string d;
        d = made;
        // The fixtures are remade every run; leave nothing behind.
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(d, ec); });
        std::string cmd = "python3 " + root + "/tools/tsl_codec.py fixtures " + d + " && python3 " + root +
                          "/tools/tsl_packed.py fixtures " + d + "/packed && python3 " + root +
                          "/tools/tsl_wavelet.py bench " + d + "/texture1024.wt";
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
    // The fourth column is read only to reach the next row.
    while (index >> name >> a >> b >> n)
        if (name == "prose") {
            c.First16 = a;
            c.First8 = b;
        }
    c.Raw = load(dir + "prose.raw");
    c.Stream = load(dir + "prose.t" + std::to_string(type));
    // Four zero bytes follow the encoded data, and BM_Section takes them off again to get the
    // stored size. A file that did not open still leaves a size of 4, so that subtraction cannot
    // wrap.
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
            // Zero means success here, while tsnDecompressSection's result is used as a plain true
            // or false.
            ok = tsnPackedSectionDecodeCounted(out.data(), uint32_t(c.Raw.size()), c.Stream.data(), stored, &used) == 0;
        } else {
            ok = tsnDecompressSection(type, false, stored, c.Stream.data(), c.First16, c.First8,
                                      uint32_t(c.Raw.size()), out.data());
        }
        if (!ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Expanded bytes are counted, not stored ones, so the rate compares directly with
    // BM_ZlibInflate.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.Raw.size()));
}
BENCHMARK(BM_Section)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

void BM_ZlibInflate(benchmark::State& state)
{
    Case c = loadCase(int(state.range(0)));
    // Goes into compress2 as the buffer's capacity and comes back as the packed length. Packing
    // happens before the loop, so its level 9 cost is not timed.
    uLongf packedSize = compressBound(c.Raw.size());
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, c.Raw.data(), c.Raw.size(), 9);
    std::vector<uint8_t> out(c.Raw.size());
    for (auto _ : state) {
        // uncompress overwrites size with the length it produced, so the capacity is set afresh on
        // each pass.
        uLongf size = out.size();
        if (uncompress(out.data(), &size, packed.data(), packedSize) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.Raw.size()));
}
BENCHMARK(BM_ZlibInflate)->Arg(2)->Arg(4);  // the content of types 1-2 and of types 3-4

// ---------------------------------------------------------------------------------------------
// Textures

void BM_WaveletTexture1024(benchmark::State& state)
{
    std::vector<uint8_t> stream = load("texture1024.wt");
    std::vector<uint8_t> out(size_t(1024) * 1024 * 4);
    for (auto _ : state) {
        if (!tsnDecodeWaveletTexture(1024, 1024, 4, int32_t(stream.size()), stream.data(), &tsnPixelRGBA8, 1024 * 4,
                                     out.data()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 1024);
}
BENCHMARK(BM_WaveletTexture1024)->Unit(benchmark::kMillisecond);

// The reference: a plain DXT5 block decoder into RGBA8, nothing shared with the kit's own.
void decodeDxt5(const uint8_t* blocks, int width, int height, uint8_t* out)
{
    for (int by = 0; by < height / 4; ++by) {
        for (int bx = 0; bx < width / 4; ++bx, blocks += 16) {
            uint8_t alpha[8] = {blocks[0], blocks[1]};
            // The order of the endpoints selects the mode. When the first is larger, six values
            // are interpolated: 210 and 70 give 190 for entry 2 and 90 for entry 7.
            if (alpha[0] > alpha[1]) {
                for (int i = 1; i < 7; ++i)
                    alpha[i + 1] = uint8_t(((7 - i) * alpha[0] + i * alpha[1]) / 7);
            } else {
                // Equal endpoints land here too. Only four values are interpolated (50 and 100
                // give 60, 70, 80, 90), and the last two entries are fixed at 0 and 255.
                for (int i = 1; i < 5; ++i)
                    alpha[i + 1] = uint8_t(((5 - i) * alpha[0] + i * alpha[1]) / 5);
                alpha[6] = 0;
                alpha[7] = 255;
            }
            // Six little-endian bytes hold sixteen 3-bit indices, so a 64-bit value is needed to
            // shift them as one.
            uint64_t alphaBits = 0;
            for (int i = 0; i < 6; ++i)
                alphaBits |= uint64_t(blocks[2 + i]) << (8 * i);
            uint32_t c0 = blocks[8] | blocks[9] << 8, c1 = blocks[10] | blocks[11] << 8;
            uint8_t colours[4][3];
            for (int k = 0; k < 2; ++k) {
                uint32_t c = k ? c1 : c0;
                // Scales 5, 6 and 5 bits to the full byte range: 31 becomes 255 and 16 becomes
                // 131.
                colours[k][0] = uint8_t(((c >> 11) & 31) * 255 / 31);
                colours[k][1] = uint8_t(((c >> 5) & 63) * 255 / 63);
                colours[k][2] = uint8_t((c & 31) * 255 / 31);
            }
            for (int j = 0; j < 3; ++j) {
                // DXT5 colour has four entries whatever the order of c0 and c1, unlike DXT1, so
                // they are not compared. Endpoints 255 and 0 give 170 and 85.
                colours[2][j] = uint8_t((2 * colours[0][j] + colours[1][j]) / 3);
                colours[3][j] = uint8_t((colours[0][j] + 2 * colours[1][j]) / 3);
            }
            // The top byte is widened first, because a value of 128 or more shifted by 24 would
            // reach the sign bit of an int.
            uint32_t indices = blocks[12] | blocks[13] << 8 | blocks[14] << 16 | uint32_t(blocks[15]) << 24;
            for (int p = 0; p < 16; ++p) {
                // With width 1024, by 1, bx 2 and p 6 the pixel is row 5, column 10: (5 * 1024 +
                // 10) * 4 = byte 20520.
                uint8_t* px = out + ((size_t(by) * 4 + p / 4) * width + size_t(bx) * 4 + p % 4) * 4;
                const uint8_t* c = colours[(indices >> (2 * p)) & 3];
                px[0] = c[0];
                px[1] = c[1];
                px[2] = c[2];
                px[3] = alpha[(alphaBits >> (3 * p)) & 7];
            }
        }
    }
}

void BM_Dxt5Reference1024(benchmark::State& state)
{
    std::vector<uint8_t> blocks(size_t(256) * 256 * 16);
    // The fixed seed gives the same blocks on every run. Any 16 bytes form a valid DXT5 block, so
    // generated noise will do as input.
    uint32_t x = 12345;
    for (auto& b : blocks) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    std::vector<uint8_t> out(size_t(1024) * 1024 * 4);
    for (auto _ : state) {
        decodeDxt5(blocks.data(), 1024, 1024, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 1024);
}
BENCHMARK(BM_Dxt5Reference1024)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
