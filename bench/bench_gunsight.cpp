// A 500-element gunsight (lines, thick lines, triangles and range marks) drawn through the
// drawing pass into a recording device, against the same vertices written straight into two
// buffers and flushed to the same recorder, in one run. Goal: within 2x.
// bench-libs: vy7_client
#include "core/appdirs.h"
#include "core/fs.h"
#include "hud/gunsight.h"
#include "weap/weapammo.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Both benchmarks send their vertices through record, which adds to this total, so the cost of
// receiving a flush is the same on either side. One side draws the loaded sight through the hook;
// the other replays vertices captured from a single untimed draw.
size_t g_recorded = 0;
// Namespace-scope storage because the capturing hook is a lambda without captures and cannot reach
// a benchmark's locals.
std::vector<FontTextVertex> s_lines, s_fills;
void record(int, const FontTextVertex* v, int n)
{
    // Needs n of at least 1, since the next line reads v[n - 1]; the direct side checks n before
    // its closing flushes.
    g_recorded += size_t(n);
    benchmark::DoNotOptimize(v[n - 1].x);
}

std::string sightText()
{
    std::string t = "ammotype benchshell 3000\npos 10\nrange 800\n";
    // Three header lines and 497 shapes make 500 lines. The kinds rotate with i % 4, giving 125
    // thin lines and 124 of each other kind; i = 1 writes "thickline -249 0 -239 20 1.5".
    for (int i = 0; i < 497; ++i) {
        char line[96];
        switch (i % 4) {
        case 0: std::snprintf(line, sizeof line, "thinline %d -5 %d 5\n", i - 250, i - 250); break;
        case 1: std::snprintf(line, sizeof line, "thickline %d 0 %d 20 1.5\n", i - 250, i - 240); break;
        case 2: std::snprintf(line, sizeof line, "triangle %d 0 %d 0 %d 10\n", i - 250, i - 245, i - 248); break;
        default: std::snprintf(line, sizeof line, "rangeline -5 %d 5 %d\n", 100 + i, 200 + i); break;
        }
        t += line;
    }
    return t;
}

struct Setup {
    Setup()
    {
        const std::string dir = "/tmp/bench_gunsight_" + std::to_string(getpid());
        std::filesystem::create_directories(dir + "/vehicles/ammo");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the chart is read below.
        std::ofstream(dir + "/vehicles/ammo.txt") << "benchshell\n";
        std::ofstream(dir + "/vehicles/ammo/benchshell") << "type=ballistic\nvelocity=800\nbc=2\n";
        std::ofstream(dir + "/vehicles/mcg1.txt") << "0 0.2\n1 0.4\n5 0.3\n";
        appDataDir = dir;
        fsSetMode(0);
        weapReadBallisticsChart();
        persGunsightSetDeviceDraw(false);
        persGunsightSetFlushHook(record);
        const std::string text = sightText();
        persGunsightLoadText(persGunsightRecord(0), "bench.gs", text.data(), int(text.size()));
        // Goes last, because the steps above may read from the directory; the timed draws then run
        // without it.
        std::filesystem::remove_all(dir);
    }
};

const Setup& setup()
{
    // Built on the first call and shared afterwards, so whichever benchmark runs first pays for
    // it, outside its timed loop.
    static Setup s;
    return s;
}

void BM_GunsightDraw(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        persGunsightBeginFrame();
        benchmark::DoNotOptimize(persGunsightDraw(0));
    }
    state.counters["elements"] = persGunsightRecord(0)->count;
}
BENCHMARK(BM_GunsightDraw);

// The vertices one pass makes, written straight into the buffers and flushed.
void BM_DirectBuffers(benchmark::State& state)
{
    setup();
    std::vector<FontTextVertex> lines, fills;
    persGunsightSetFlushHook([](int primitive, const FontTextVertex* v, int n) {
        auto* out = primitive == 0 ? &s_lines : &s_fills;
        out->insert(out->end(), v, v + n);
    });
    persGunsightDraw(0);
    // Swapping with empty locals also empties the statics, so when the library calls this function
    // again to settle the iteration count, the capture does not pile up on the previous one.
    lines.swap(s_lines);
    fills.swap(s_fills);
    persGunsightSetFlushHook(record);
    static FontTextVertex buffer[2][GUNSIGHT_MAX_VERTICES];
    for (auto _ : state) {
        int n = 0;
        for (const FontTextVertex& v : lines) {
            buffer[0][n++] = FontTextVertex{v.x, v.y, 1000, 1, 0xff000000u, 0xff000000u, 0, 0};
            // A full buffer is flushed at once and filling restarts at 0. If the line count is an
            // exact multiple of the capacity, n ends at 0 and the closing flush is skipped.
            if (n == GUNSIGHT_MAX_VERTICES) {
                record(0, buffer[0], n);
                n = 0;
            }
        }
        if (n)
            record(0, buffer[0], n);
        n = 0;
        for (const FontTextVertex& v : fills)
            buffer[1][n++] = FontTextVertex{v.x, v.y, 1000, 1, 0xff000000u, 0xff000000u, 0, 0};
        if (n)
            record(1, buffer[1], n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectBuffers);

} // namespace

BENCHMARK_MAIN();
