// bench-libs: vy7_app
// One empty frame: the frame loop's fixed order over the subsystems' per-frame steps, and the
// same frame through the frame pump of a real window (swap and message drain included). As
// subsystems fill their steps in, these numbers show what each adds.
#include "app/app.h"
#include "core/dbg.h"
#include "app/ddp.h"
#include "app/gmlp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

static void BM_GmlpMainEmptyFrame(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gmlpMain());
}
BENCHMARK(BM_GmlpMainEmptyFrame);

static void BM_FramePumpEmptyFrame(benchmark::State& state)
{
    if (!getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (run under xvfb-run)");
        return;
    }
    dbgSetCategories(DBG_ALL, false); // the window's trace lines would swamp the numbers
    ddpWindowed = true;
    ddpWidth = int(state.range(0));
    ddpHeight = int(state.range(0)) * 3 / 4;
    ddpInit();
    ddpSetFrameCallback(gmlpMain);
    if (!ddpCreateWindow()) {
        state.SkipWithError("no window");
        return;
    }
    appRunning = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(ddpRunFrame());
    ddpKill();
}
// One window per process: the display layer's shutdown runs once.
BENCHMARK(BM_FramePumpEmptyFrame)->Arg(640)->Iterations(2000);
