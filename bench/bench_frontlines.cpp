// The front-line territory redraw of 100 anchors into the 2048 x 2048 target on the graphics card,
// against a CPU nearest-anchor pass over the same pixels and anchors; the goal is within 2 times.
// bench-libs: vy7_client platform
#include "map/frontlines.h"

#include "core/fs.h"
#include "net/strat.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/shader_session.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kAnchors = 100;
// Used for the CPU picture and the pixel counts. It isn't passed to the layer, so it has to agree
// with the size of the layer's target.
constexpr int kSize = 2048;

bool startGl()
{
    // 0 means not tried, 1 ready and -1 failed; a failure is remembered and not tried again.
    static int state = 0;
    if (state == 0) {
        state = -1;
        // Chosen before the context is created, because a context's profile can't be changed
        // afterwards.
        oglSetLegacyProfile(true);
        PlatWindow* window = nullptr;
        if (platVideoInit())
            window = platWindowCreate("bench", 0, 0, 256, 256, PLAT_WINDOW_HIDDEN, nullptr);
        if (window && platGlCreateContext(window, PlatGlAttributes{}) && oglStartDevice() == 1) {
            fsSetMode(0);
            fsSetLooseDataDir(VY7_SOURCE_DIR "/data/sample/fx");
            if (oglLoadShaders())
                state = 1;
        }
    }
    return state == 1;
}

// 100 towns over 5 x 5 supercells on a jittered 10 x 10 grid, the west half one side.
std::vector<std::unique_ptr<StratDB::StratObject>> towns()
{
    std::vector<std::unique_ptr<StratDB::StratObject>> out;
    for (int i = 0; i < kAnchors; ++i) {
        auto o = std::make_unique<StratDB::StratObject>();
        o->StratClass = CLASS_CP;
        o->StratType = CP_MEDIUM;
        // The shift stays below 2,000, so a town keeps inside its 6,400-wide cell. For i = 13: x =
        // 3200 + 3 * 6400 + 947 = 23347, y = 3200 + 6400 + 1477 = 11077, side 1.
        o->PosX = 3200 + (i % 10) * 6400 + (i * 7919) % 2000;
        o->PosY = 3200 + (i / 10) * 6400 + (i * 104729) % 2000;
        o->OriginalSide = o->Side = (i % 10) < 5 ? 1 : 2;
        out.push_back(std::move(o));
    }
    return out;
}

void BM_FrontLinesRedrawOnTheCard(benchmark::State& state)
{
    if (!startGl()) {
        state.SkipWithError("no GL (run under xvfb-run)");
        return;
    }
    // Owns the towns; cps holds bare pointers into it, so it must live as long as the redraws do.
    const auto owned = towns();
    std::vector<StratDB::StratObject*> cps;
    for (const auto& o : owned)
        cps.push_back(o.get());
    Trel::ref_ptr<FrontLines> layer = new FrontLines;
    layer->SetRange(0, 0, 4, 4);
    for (auto _ : state) {
        if (!layer->Redraw(cps)) {
            state.SkipWithError("the territory was not drawn");
            break;
        }
        // Waits until the card has finished; without it the loop would time little more than
        // handing over the commands.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}
// Wall-clock time, since CPU time can leave out the wait for the card.
BENCHMARK(BM_FrontLinesRedrawOnTheCard)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NearestAnchorOnTheCpu(benchmark::State& state)
{
    const auto owned = towns();
    // The same anchors in target pixels and the same reach as the layer's.
    std::vector<float> ax, ay;
    std::vector<uint8_t> side;
    for (const auto& o : owned) {
        // 64,000 world units cover 2,048 pixels, so x = 23347 becomes 747.1 and is cut to 747.
        ax.push_back(std::trunc(float(o->PosX) / 64000.0f * kSize));
        ay.push_back(std::trunc(float(o->PosY) / 64000.0f * kSize));
        side.push_back(uint8_t(o->OriginalSide));
    }
    const float reach = 499;
    std::vector<uint8_t> picture(size_t(kSize) * kSize);
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Starts at the squared reach, so a pixel with no anchor within 499 pixels keeps
                // side 0. Comparing squares saves a root per anchor.
                float best = reach * reach;
                uint8_t s = 0;
                for (int a = 0; a < kAnchors; ++a) {
                    const float dx = float(x) + 0.5f - ax[size_t(a)], dy = float(y) + 0.5f - ay[size_t(a)];
                    const float d = dx * dx + dy * dy;
                    // With <=, an anchor at exactly the reach still counts, and of two equally
                    // near anchors the later one wins.
                    if (d <= best) {
                        best = d;
                        s = side[size_t(a)];
                    }
                }
                picture[size_t(y) * kSize + size_t(x)] = s;
            }
        benchmark::DoNotOptimize(picture.data());
        // Makes the compiler treat the picture as read, so the writes of a pass can't be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}
BENCHMARK(BM_NearestAnchorOnTheCpu)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
