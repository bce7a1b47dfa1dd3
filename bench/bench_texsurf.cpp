// Texture painting: texsurfFillRect over a whole 512 x 512 32-bit surface against std::fill_n of
// the same pixels. Both in one run, so the ratio (goal: at most 1.5) holds on a noisy machine.
// bench-libs: vy7_render vy7_app platform
#include "render/texsurf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kSize = 512;

struct Surface {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kSize) * kSize);
    TextureSurface s{};
    Surface()
    {
        s.width = s.height = kSize;
        s.pitch = kSize * 4;
        s.bitCount = 32;
        s.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        s.redMask = 0xFF0000, s.greenMask = 0xFF00, s.blueMask = 0xFF, s.alphaMask = 0xFF000000u;
    }
};

double fillRectSeconds(Surface& surface, uint32_t colour)
{
    const auto t0 = std::chrono::steady_clock::now();
    texsurfFillRect(surface.s, colour, 0, 0, kSize, kSize);
    benchmark::DoNotOptimize(surface.pixels.data());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double fillNSeconds(Surface& surface, uint32_t colour)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::fill_n(surface.pixels.data(), surface.pixels.size(), colour);
    benchmark::DoNotOptimize(surface.pixels.data());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <double (*Fill)(Surface&, uint32_t)> void BM_Fill(benchmark::State& state)
{
    Surface surface;
    uint32_t colour = 0;
    for (auto _ : state)
        Fill(surface, ++colour);
}
BENCHMARK(BM_Fill<fillRectSeconds>)->Name("BM_FillRect")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill<fillNSeconds>)->Name("BM_FillN")->Unit(benchmark::kMicrosecond);

// Both sides alternated in one loop; the counter is painter time over fill_n time.
void BM_FillRectOverFillN(benchmark::State& state)
{
    Surface surface;
    double painter = 0, plain = 0;
    uint32_t colour = 0;
    for (auto _ : state) {
        painter += fillRectSeconds(surface, ++colour);
        plain += fillNSeconds(surface, ++colour);
    }
    state.counters["ratio"] = plain > 0 ? painter / plain : 0;
}
BENCHMARK(BM_FillRectOverFillN)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
