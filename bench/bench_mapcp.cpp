// A 'CPup' naming 1,000 control points through the control-point layer's handler (the indexed
// fields, the index lookups and each object's Update), against 1,000 lookups of the same keys in
// a plain std::map holding copies of the same records, each copied out; the goal is within 3x.
// bench-libs: vy7_client
#include "app/sdm.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "map/mapcp.h"
#include "net/strat.h"
#include "trel/message.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

// Four cells of 250 towns give the 1,000 control points. The cells sit at x 1 to 4 on row y = 1,
// and the loader refuses other coordinates.
constexpr int kCells = 4, kPerCell = 250;

std::vector<uint8_t> g_block;
size_t g_at = 0;

// Appends the low bytes of v, lowest first, whatever the host's byte order: put(b, 0x1234, 2) adds
// 0x34, then 0x12.
void put(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// kPerCell towns of alternating owners, little-endian records of 116 bytes.
void makeBlock()
{
    auto& b = g_block;
    // The count and seven zero words make a 16-byte header, so the block comes to 16 + 250 x 116 =
    // 29,016 bytes.
    put(b, kPerCell, 2);
    for (int i = 0; i < 7; ++i)
        put(b, 0, 2);
    for (uint32_t id = 1; id <= kPerCell; ++id) {
        put(b, id, 2), put(b, 1, 1), put(b, 2, 1), put(b, 0, 4);
        put(b, 100 * id, 4), put(b, 50 * id, 4);
        const uint32_t country = id % 2 ? 1 : 4;
        // The side is derived from the country through the program's own table, so the two fields
        // agree in each record.
        put(b, 0, 1), put(b, uint32_t(stratCountrySide(int(country))), 1), put(b, country, 1), put(b, 0, 1);
        std::vector<uint8_t> name(96, 0);
        // snprintf may fill just the first 64 of the 96 bytes; the last 32 stay zero and complete
        // the 116-byte record.
        snprintf(reinterpret_cast<char*>(name.data()), 64, "Town %u", id);
        b.insert(b.end(), name.begin(), name.end());
    }
}

// Stands in for a file read over g_block. A request past the end returns what is left, then 0, and
// a negative count reads nothing.
int readMem(int, void* dest, int count)
{
    const size_t n = std::min(size_t(count < 0 ? 0 : count), g_block.size() - g_at);
    if (n)
        memcpy(dest, g_block.data() + g_at, n);
    g_at += n;
    return int(n);
}

int loader(int x, int y, SdmStrat* table, int)
{
    if (x < 1 || x > kCells || y != 1)
        return -1;
    // Rewinding lets each cell read the same block from its start, so towns of different cells
    // share ids and differ by cell.
    g_at = 0;
    return sdmReadStrat(0, readMem, nullptr, table);
}

// Both benchmarks call this, and the work is done once per process. The block and the data folder
// must be ready before stratInit, and the folder goes after it returns.
void startDatabase()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vy7benchcp" + std::to_string(getpid()));
    fs::create_directories(root / "terrain");
    std::ofstream(root / "terrain" / "town_alts.txt") << "Town 1,10\n";
    appDataDir = root.string();
    fsSetLooseDataDir("");
    fsSetMode(0);
    makeBlock();
    stratInit(loader);
    fs::remove_all(root);
}

Trel::Message updateMessage()
{
    Trel::Message m(0x43507570);
    for (int x = 1; x <= kCells; ++x)
        for (int id = 1; id <= kPerCell; ++id) {
            // The repeated names build three parallel arrays: entry n of id, sx and sy together
            // names one town. Entry 250, counted from 0, is id 1 in cell (2, 1).
            m.addLong("id", id);
            m.addLong("sx", x);
            m.addLong("sy", 1);
        }
    return m;
}

void BM_LayerUpdateMessage(benchmark::State& state)
{
    startDatabase();
    Trel::ref_ptr<CPRenderer> layer = new CPRenderer;
    // The update handler looks towns up in the layer's index, so this first Render has to fill it
    // before any message is sent.
    layer->Render(nullptr, 1, 1, kCells, 1);
    if (layer->IndexSize() != size_t(kCells * kPerCell))
        state.SkipWithError("the towns did not load");
    Trel::Message m = updateMessage();
    for (auto _ : state)
        layer->MessageReceived(&m, nullptr);
    state.SetItemsProcessed(state.iterations() * kCells * kPerCell);
    layer.reset();
    SuperCellMapView::Renderer::ShutdownLoader();
}
BENCHMARK(BM_LayerUpdateMessage);

void BM_PlainMapLookupsAndCopies(benchmark::State& state)
{
    startDatabase();
    std::map<CPKey, StratDB::StratObject> records;
    for (int x = 1; x <= kCells; ++x)
        for (int id = 1; id <= kPerCell; ++id)
            if (StratDB::StratObject* o = StratDB::LookupStratObjectAt(x, 1, uint32_t(id)))
                records.emplace(CPKey::Of(*o), *o);
    // The keys are kept apart from the map so that the timed loop does a real find for each one
    // instead of walking the nodes.
    std::vector<CPKey> keys;
    for (const auto& [k, o] : records)
        keys.push_back(k);
    StratDB::StratObject out;
    for (auto _ : state) {
        for (const CPKey& k : keys) {
            auto it = records.find(k);
            if (it != records.end())
                out = it->second;
        }
        benchmark::DoNotOptimize(out.Id);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_PlainMapLookupsAndCopies);

} // namespace
