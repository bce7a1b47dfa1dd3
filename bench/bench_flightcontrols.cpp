// Flight controls: 10,000 frames of mlUpdateFlightControls in each autopilot mode against 10,000
// stick-only frames of the same flight. Goal: at most 4 times the stick-only frames.
// bench-libs: vy7_client
#include "ml/mlcontrols.h"
#include "ml/mldata.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "veh/fmautopilot.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

struct Flight {
    VehicleType type{};
    Vehicle vehicle;
    VehicleModelData* d = new VehicleModelData{};
    Flight()
    {
        mlInitModelData(d);
        type.Type = VEH_TYPE_AIR;
        vehicle.type = &type;
        vehicle.modelData = d;
        d->vehicle = &vehicle;
        for (ControlChannel* c : {&d->elevator, &d->aileron, &d->rudder}) {
            c->maxSpeed = 120;
            c->compressSpeed = 0.8;
            c->responseTime = 0.3;
            c->tabRatio = 0.2;
        }
        d->throttle.responseTime = 1;
        fmAutopilotDefaults(&d->fm.autopilot);
    }
    ~Flight()
    {
        vehicle.modelData = nullptr;
        mlFreeModelData(d);
    }
    // A gently varying flight at frame i.
    void at(int i)
    {
        const double t = i * 0.016;
        d->state.velocity[1] = d->worldState.velocity[1] = 110 + 10 * std::sin(t);
        d->state.velocity[2] = d->worldState.velocity[2] = 2 * std::cos(t);
        d->state.angles[0] = 0.2 * std::sin(0.7 * t);
        d->state.angles[1] = 0.05 * std::cos(t);
        d->state.position[2] = d->worldState.position[2] = 1500 + 20 * std::sin(0.3 * t);
    }
};

void BM_FlightControls(benchmark::State& state)
{
    Flight f;
    const int mode = int(state.range(0));
    mlSetControlInputX(0.3);
    mlSetControlInputY(-0.2);
    mlSetThrottleInput(0.8);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            f.at(i);
            f.d->fm.autopilot.mode = mode;
            mlUpdateFlightControls(f.d, 0.016);
        }
        benchmark::DoNotOptimize(f.d->elevator.position);
    }
}
// 0: stick only; 1 angle, 2 level, 3 speed, 4 wingman (none: it falls back to level), 5 take-off.
BENCHMARK(BM_FlightControls)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace
