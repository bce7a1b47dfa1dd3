// A second of the host's state updates for 256 remote vehicles at 10 Hz, each round followed by
// the remote frame step of every vehicle, against putting the same records into a
// std::unordered_map, in one run (goal: at most 10x). Then the peak heap growth of 10,000
// vehicles made by full updates and removed by the host's notice.
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/pname.h"
#include "ml/vehupdate.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kRemotes = 256;
constexpr int kRounds = 10; // a second at 10 Hz
constexpr WEAPON_SPEC kKey{1, 2, 4, 4};

void setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    VehicleType t;
    t.Type = VEH_TYPE_GROUND;
    t.WeaponSpec = kKey;
    t.stateCount = 40;
    vehtypeSetTable({t});
    rnmainOnline = 1;
    gmlpFrameTime = 100000;
}

VehicleState record(uint32_t index, uint32_t stamp, bool full)
{
    VehicleState u;
    u.vehicleIndex = index;
    u.stamp = stamp;
    u.flags = VS_POSITION | VS_VALUE_B | VS_FIRE1 | VS_TURRETS | (full ? VS_IDENTITY : 0);
    std::memcpy(u.vehicleType, &kKey, 4);
    u.country = 4;
    u.playerName = pnameEncode("bench");
    u.position[0] = int32_t(index * 1000 + stamp);
    u.position[1] = int32_t(index * 500);
    u.position[2] = 210000;
    vehupdatePutI16(u.aux[1], int16_t(stamp % 300));
    u.valueB = uint16_t(stamp);
    u.turretMask = 0x3;
    return u;
}

std::vector<VehicleState> second(uint32_t firstStamp)
{
    std::vector<VehicleState> out;
    out.reserve(size_t(kRemotes) * kRounds);
    for (int r = 0; r < kRounds; ++r)
        for (int i = 0; i < kRemotes; ++i)
            out.push_back(record(uint32_t(i + 1), firstStamp + uint32_t(r), false));
    return out;
}

void releaseAll()
{
    while (Vehicle* v = vehGetFirstVehicle()) {
        if (v->stateFlags & VEH_STATE_IN_USE)
            vehReleaseVehicle(v);
        else
            vehUnlink(v);
    }
    vehPoolReset();
}

void BM_RemoteUpdates(benchmark::State& state)
{
    setup();
    for (int i = 0; i < kRemotes; ++i)
        vehupdateProcessStateUpdate(record(uint32_t(i + 1), 1, true));
    uint32_t stamp = 2;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<VehicleState> updates = second(stamp);
        stamp += kRounds;
        state.ResumeTiming();
        size_t at = 0;
        for (int r = 0; r < kRounds; ++r) {
            gmlpFrameTime += 100;
            for (int i = 0; i < kRemotes; ++i)
                vehupdateProcessStateUpdate(updates[at++]);
            for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
                vehupdateRemoteFrame(v);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRemotes * kRounds);
    releaseAll();
}
BENCHMARK(BM_RemoteUpdates)->Unit(benchmark::kMicrosecond);

void BM_UnorderedMapInsert(benchmark::State& state)
{
    std::unordered_map<uint32_t, VehicleState> map;
    uint32_t stamp = 2;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<VehicleState> updates = second(stamp);
        stamp += kRounds;
        state.ResumeTiming();
        for (const VehicleState& u : updates)
            map[u.vehicleIndex] = u;
        benchmark::DoNotOptimize(map.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRemotes * kRounds);
}
BENCHMARK(BM_UnorderedMapInsert)->Unit(benchmark::kMicrosecond);

// 10,000 vehicles each made by a full update and removed by the host's notice, one game
// millisecond apart, as the heap-backed online list keeps released records for 10 s.
void BM_CreateAndRemove(benchmark::State& state)
{
    setup();
    size_t peak = 0;
    for (auto _ : state) {
        const size_t base = mallinfo2().uordblks;
        for (uint32_t i = 0; i < 10000; ++i) {
            gmlpFrameTime += 1;
            vehupdateProcessStateUpdate(record(100000 + i, 1, true));
            vehupdateRemoveVehicle(100000 + i);
            if (i % 64 == 0)
                peak = std::max(peak, mallinfo2().uordblks - std::min(base, size_t(mallinfo2().uordblks)));
        }
        releaseAll();
    }
    state.counters["peak_heap_bytes"] = double(peak);
    state.counters["records_left"] = double(vehHeapRecordCount());
}
BENCHMARK(BM_CreateAndRemove)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
