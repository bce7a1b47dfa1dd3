// Strategic database: building 25 supercells of 4096 objects, and keyed lookups against a
// std::unordered_map of the same keys in one run (goal: lookups within 2x of the hash map).
// bench-libs: vy7_client
#include "app/sdm.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "net/strat.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <unordered_map>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 5;
// Must equal the sum of memoryLoader's counts (1024 + 1024 + 2048), as keys() asks for ids 1 to
// kPerCell in every supercell.
constexpr int kPerCell = 4096;
constexpr int kX0 = 10, kY0 = 200;

// 1024 bridge towns (no altitude lookup), 1024 facilities, 2048 buildings per supercell.
int memoryLoader(int x, int y, SdmStrat* t, int)
{
    const int counts[3] = {1024, 1024, 2048};
    // Runs on across the tables: towns get 1 to 1024, facilities 1025 to 2048, buildings 2049 to
    // 4096. The parent ids below rely on these ranges.
    uint32_t id = 1;
    for (int table = 0; table < 3; ++table) {
        t->counts[table] = uint16_t(counts[table]);
        for (int i = 0; i < counts[table]; ++i, ++id) {
            SdmStratRecord& r = t->records[table][i];
            memset(r.fields, 0, sizeof r.fields);
            r.fields[0] = id;
            r.fields[1] = uint32_t(table + 1);
            r.fields[2] = table == 0 ? 5 : 1;
            if (table == 1) // parent: a town of the same supercell
                r.fields[4] = uint32_t(x * 16), r.fields[5] = uint32_t(y * 16), r.fields[6] = 1 + i % 1024,
                r.fields[7] = 1, r.fields[8] = 5;
            // Two buildings share each facility: i = 0 and i = 1024 both give parent 1025.
            if (table == 2) // parent: a facility
                r.fields[4] = 1025 + i % 1024, r.fields[5] = 2, r.fields[6] = 1;
            snprintf(r.name, sizeof r.name, "object %d", int(id));
            strcpy(r.key, "model");
        }
    }
    t->counts[3] = t->counts[4] = 0;
    return 0;
}

void init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("benchstrat" + std::to_string(getpid()));
    fs::create_directories(root / "terrain");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // stratInit() runs.
    std::ofstream(root / "terrain" / "town_alts.txt") << "# none\n";
    appDataDir = root.string();
    fsSetLooseDataDir("");
    fsSetMode(0);
    stratInit(memoryLoader);
    // appDataDir still names the folder deleted here, so nothing later can be read through it.
    fs::remove_all(root);
}

void loadAll()
{
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            StratDB::PreloadSupercell(kX0 + x, kY0 + y, 0);
}

// Identities in a shuffled order, with octet bits set as the messages carry them.
std::vector<FULL_OBJ_ID> keys()
{
    std::vector<FULL_OBJ_ID> out;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int id = 1; id <= kPerCell; ++id)
                out.push_back({uint16_t((kX0 + x) * 16 + id % 16), uint16_t((kY0 + y) * 16 + 3), uint16_t(id), 1, 1});
    // The fixed seed gives both lookup benchmarks the same order of keys.
    std::shuffle(out.begin(), out.end(), std::mt19937(42));
    return out;
}

// Masks the low four bits of both cell numbers, so all ids of a supercell share one prefix: id 21
// in supercell 10 has cellX 165, masked to 160. Ids restart in each supercell, so the cell parts
// keep the keys distinct.
uint64_t hashKey(const FULL_OBJ_ID& k) { return (uint64_t(k.cellX & 0xFFF0) << 32) | (uint64_t(k.cellY & 0xFFF0) << 16) | k.id; }

void BM_LoadSupercells(benchmark::State& state)
{
    init();
    for (auto _ : state) {
        // Empties the database on the clock, so each round builds all 102,400 objects anew. The
        // loader given to stratInit() has to survive this, as init() does its work just once.
        stratKill();
        loadAll();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide * kPerCell);
    stratKill();
}
BENCHMARK(BM_LoadSupercells)->Unit(benchmark::kMillisecond);

void BM_LookupStratDB(benchmark::State& state)
{
    init();
    stratKill();
    loadAll();
    const auto ks = keys();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StratDB::LookupStratObject(ks[i]));
        if (++i == ks.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupStratDB);

void BM_LookupUnorderedMap(benchmark::State& state)
{
    init();
    stratKill();
    loadAll();
    const auto ks = keys();
    std::unordered_map<uint64_t, StratDB::StratObject*> map;
    // Filled off the clock from the database's own lookups, so both benchmarks search for the same
    // objects.
    for (const auto& k : ks)
        map[hashKey(k)] = StratDB::LookupStratObject(k);
    size_t i = 0;
    for (auto _ : state) {
        // The key is packed inside the timed loop, so the map's time includes hashKey().
        auto it = map.find(hashKey(ks[i]));
        benchmark::DoNotOptimize(it);
        if (++i == ks.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupUnorderedMap);

} // namespace

BENCHMARK_MAIN();
