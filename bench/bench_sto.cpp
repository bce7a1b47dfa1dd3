// 1000 server-tracked objects created from their records (stoCreate, registered and activated)
// and removed again (stoRemove), against std::map insert and erase of objects of the same size,
// in one run so the ratio holds on a noisy machine. Goal: within 3x.
// bench-libs: vy7_net vy7_app
#include "net/sto.h"
#include "nurl/nurl.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCount = 1000;
constexpr int kRecordBytes = 64;

// The records of kCount ordnance objects, one buffer each.
const std::vector<std::vector<uint8_t>>& records()
{
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t i = 0; i < kCount; ++i) {
            OrdnanceSTO o;
            o.id = 1 + i;
            o.classId = 0x04030201;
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
    for (auto _ : state) {
        for (std::vector<uint8_t>& b : buffers) {
            ACTION_OBJECT a{};
            a.buffer = b.data();
            a.size = kRecordBytes;
            benchmark::DoNotOptimize(stoCreate(STO_ORDNANCE, &a));
        }
        for (uint32_t id = 1; id <= kCount; ++id)
            stoRemove(id);
    }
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
