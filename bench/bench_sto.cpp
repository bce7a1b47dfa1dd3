// 1000 server-tracked objects created from their records (stoCreate, registered and activated:
// each an ordnance record of a type shown by records, so each becomes a ghost projectile) and
// removed again (stoRemove), against std::map insert and erase of objects of the same size, in one
// run so the ratio holds on a noisy machine. Goal: within 3x. The ghosts end by their own flight in
// the game; here they are cleared between rounds outside the timing.
// bench-libs: vy7_net vy7_app
#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "net/sto.h"
#include "nurl/nurl.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kCount = 1000;
constexpr int kRecordBytes = 64;
static_assert(kCount <= uint32_t(WEAP_POOL_SIZE), "every object of a round holds a ghost projectile");

// One ammunition type, a shell shown to others by its records; its class id.
uint32_t shellClass()
{
    static const uint32_t id = [] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("bench_sto_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "vehicles" / "ammo");
        std::ofstream(dir / "vehicles" / "ammo.txt") << "shell\n";
        std::ofstream(dir / "vehicles" / "ammo" / "shell")
            << "type=ballistic\ndiameter=0.075\nweight=10\nvelocity=500\nbc=2\nlifetime=10\nghostroundsto=1\n";
        appDataDir = dir.string();
        fsSetMode(0);
        dbgSetCategories(DBG_ALL, false); // no line per ghost cleared between rounds
        weapReadBallisticsChart();
        std::filesystem::remove_all(dir);
        weapAmmoType* t = nullptr;
        fmFindAmmoType(&t, "shell");
        return t ? uint32_t(t->index) : 0xFFFFFFFFu;
    }();
    return id;
}

// The records of kCount ordnance objects, one buffer each.
const std::vector<std::vector<uint8_t>>& records()
{
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t i = 0; i < kCount; ++i) {
            OrdnanceSTO o;
            o.id = 1 + i;
            o.classId = shellClass();
            o.orientation[0] = 100;
            o.position[0] = i;
            o.vehicleId = i;
            std::vector<uint8_t> bytes(kRecordBytes, 0);
            ACTION_OBJECT a{};
            a.buffer = bytes.data();
            a.size = kRecordBytes;
            o.serialize(1, &a);
            out.push_back(std::move(bytes));
        }
        return out;
    }();
    return all;
}

void BM_Sto1000_CreateRemove(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> buffers = records();
    size_t made = 0;
    for (auto _ : state) {
        for (std::vector<uint8_t>& b : buffers) {
            ACTION_OBJECT a{};
            a.buffer = b.data();
            a.size = kRecordBytes;
            benchmark::DoNotOptimize(stoCreate(STO_ORDNANCE, &a));
        }
        made = stoCount();
        for (uint32_t id = 1; id <= kCount; ++id)
            stoRemove(id);
        state.PauseTiming();
        weapKillAllAmmo();
        state.ResumeTiming();
    }
    if (made != kCount)
        state.SkipWithError("the records did not all become objects");
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_Sto1000_CreateRemove);

struct SameSize {
    virtual ~SameSize() = default;
    uint8_t body[sizeof(OrdnanceSTO) - sizeof(void*)];
};

void BM_Map1000_InsertErase(benchmark::State& state)
{
    std::map<uint32_t, std::unique_ptr<SameSize>> map;
    for (auto _ : state) {
        for (uint32_t id = 1; id <= kCount; ++id)
            map.emplace(id, std::make_unique<SameSize>());
        for (uint32_t id = 1; id <= kCount; ++id)
            map.erase(id);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_Map1000_InsertErase);

} // namespace

BENCHMARK_MAIN();
