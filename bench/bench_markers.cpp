// The per-frame marker update of 2,000 vehicles against a plain loop that only computes their
// distances to the player, in one run. The goal is at most 10x the plain loop; the update's own
// time per frame is also its share of a 16.7 ms frame.
// bench-libs: vy7_client
#include "render/ogl.h"
#include "render/wm.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "hud/pers.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kVehicles = 2000;

struct Scene {
    VehicleType types[6];
    Vehicle player;
    std::vector<Vehicle> vehicles;
    Scene() : vehicles(kVehicles)
    {
        for (int c = 0; c <= 5; ++c)
            types[c].Type = c;
        std::snprintf(types[3].description, sizeof types[3].description, "Bf 109");
        player.type = &types[4];
        player.side = 1;
        for (int i = 0; i < kVehicles; ++i) {
            Vehicle& v = vehicles[size_t(i)];
            v.type = &types[2 + i % 4];
            v.side = 1 + i % 2;
            v.rank = int16_t(1 + i % 20);
            // A spiral out to 6 km around and below the eye.
            const double r = 6000.0 * i / kVehicles, a = i * 0.7;
            v.position[0] = r * std::cos(a);
            v.position[1] = r * std::sin(a);
            v.position[2] = -50.0 - i % 300;
        }
        persSetPlayerVehicleStandIn(&player);
        camUpdateView();
        oglSetPerspective(90.0f, 0.1f, 10000.0f);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_MarkerUpdate(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        gmlpFrameTime += 16;
        for (Vehicle& v : s.vehicles)
            wmUpdateVehicleMarker(&v);
        benchmark::DoNotOptimize(s.vehicles.data());
    }
    state.counters["frame_share_%"] = benchmark::Counter(
        double(state.iterations()) * 0.0167 / 100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MarkerUpdate);

void BM_DistancesOnly(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<float> d(kVehicles);
    for (auto _ : state) {
        for (size_t i = 0; i < s.vehicles.size(); ++i) {
            const Vehicle& v = s.vehicles[i];
            const double dx = v.position[0] - s.player.position[0];
            const double dy = v.position[1] - s.player.position[1];
            const double dz = v.position[2] - s.player.position[2];
            d[i] = float(std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DistancesOnly);

} // namespace

BENCHMARK_MAIN();
