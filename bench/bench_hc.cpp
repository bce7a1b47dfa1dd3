// The high-command unit registry with 10,000 units: lookups by id and by handle, and a second
// list of the same units registered over the first, against std::unordered_maps of the same keys
// built and searched in the same run; the goal is within 2 times.
// bench-libs: vy7_client platform
#include "core/pname.h"
#include "nurl/dms.h"
#include "ui/hcunit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kUnits = 10000;

struct Key {
    uint32_t id;
    uint64_t handle;
};

std::vector<Key> keys()
{
    std::vector<Key> out;
    char callsign[16];
    for (int i = 0; i < kUnits; ++i) {
        snprintf(callsign, sizeof callsign, "u%07d", i);
        out.push_back({uint32_t(1 + i * 3 % 32767), pnameEncode(callsign)});
    }
    return out;
}

// One list: every unit below one of the first hundred.
void registerList(const std::vector<Key>& k)
{
    for (size_t i = 0; i < k.size(); ++i)
        hcunitRegister(new HCUnit(k[i].id, 1, i >= 100 ? k[i % 100].id : 0, 1, 1, 0, 0, k[i].handle, "Unit", "U", 0,
                                  {}, 0, 0));
}

void BM_RegistryLookups(benchmark::State& state)
{
    const auto k = keys();
    hcunitClear();
    registerList(k);
    size_t found = 0;
    for (auto _ : state)
        for (const Key& key : k)
            found += (HCUnit::Lookup(key.id) != nullptr) + (HCUnit::Lookup(key.handle) != nullptr);
    benchmark::DoNotOptimize(found);
    hcunitClear();
}
BENCHMARK(BM_RegistryLookups)->Unit(benchmark::kMicrosecond);

void BM_MapLookups(benchmark::State& state)
{
    const auto k = keys();
    std::unordered_map<uint32_t, std::unique_ptr<HCUnit>> byId;
    std::unordered_map<uint64_t, HCUnit*> byHandle;
    for (const Key& key : k) {
        auto& slot = byId[key.id];
        slot = std::make_unique<HCUnit>(key.id, 1);
        byHandle.emplace(key.handle, slot.get());
    }
    size_t found = 0;
    for (auto _ : state)
        for (const Key& key : k)
            found += (byId.find(key.id) != byId.end()) + (byHandle.find(key.handle) != byHandle.end());
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_MapLookups)->Unit(benchmark::kMicrosecond);

void BM_RegistrySecondList(benchmark::State& state)
{
    const auto k = keys();
    hcunitClear();
    registerList(k);
    for (auto _ : state)
        registerList(k);
    hcunitClear();
}
BENCHMARK(BM_RegistrySecondList)->Unit(benchmark::kMillisecond);

// The same with the detail level of the log switched off: the registry's own share.
void BM_RegistrySecondListQuiet(benchmark::State& state)
{
    const uint32_t levels = g_dmsLoggedLevels.exchange(g_dmsLoggedLevels.load() & ~(1u << 5));
    const auto k = keys();
    hcunitClear();
    registerList(k);
    for (auto _ : state)
        registerList(k);
    hcunitClear();
    g_dmsLoggedLevels.store(levels);
}
BENCHMARK(BM_RegistrySecondListQuiet)->Unit(benchmark::kMillisecond);

void BM_MapSecondList(benchmark::State& state)
{
    const auto k = keys();
    std::unordered_map<uint32_t, std::unique_ptr<HCUnit>> byId;
    std::unordered_map<uint64_t, HCUnit*> byHandle;
    auto fill = [&] {
        for (size_t i = 0; i < k.size(); ++i) {
            auto unit = std::make_unique<HCUnit>(k[i].id, 1, i >= 100 ? k[i % 100].id : 0, 1, 1, 0, 0, k[i].handle,
                                                 "Unit", "U", 0, FULL_OBJ_ID{}, 0, 0);
            auto& slot = byId[k[i].id];
            if (slot)
                byHandle.erase(slot->handle);
            slot = std::move(unit);
            byHandle.emplace(k[i].handle, slot.get());
        }
    };
    fill();
    for (auto _ : state)
        fill();
}
BENCHMARK(BM_MapSecondList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
