// A map layer's Render at scale 64 over 64 x 48 visible supercells of empty tiles, against the
// same number of lookups in a plain std::map keyed the same way; the goal is within 1.5 times.
// bench-libs: vy7_client
#include "map/mapview.h"

#include <benchmark/benchmark.h>

#include <map>
#include <utility>

namespace {

constexpr int kColumns = 64, kRows = 48;

struct Empty : SuperCellMapView::Renderer {
    SuperCell* CreateSuperCell(int32_t, int32_t) override { return nullptr; }
};

void BM_RenderEmptyTiles(benchmark::State& state)
{
    Trel::ref_ptr<Empty> layer = new Empty;
    layer->Render(nullptr, 0, 0, kColumns - 1, kRows - 1); // every key made once
    for (auto _ : state)
        layer->Render(nullptr, 0, 0, kColumns - 1, kRows - 1);
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
    SuperCellMapView::Renderer::ShutdownLoader();
}
BENCHMARK(BM_RenderEmptyTiles);

void BM_PlainMapLookups(benchmark::State& state)
{
    std::map<std::pair<int32_t, int32_t>, Trel::ref_ptr<SuperCellMapView::Renderer::SuperCell>> tiles;
    for (int32_t y = 0; y < kRows; ++y)
        for (int32_t x = 0; x < kColumns; ++x)
            tiles.emplace(std::make_pair(x, y), nullptr);
    for (auto _ : state) {
        int found = 0;
        for (int32_t y = 0; y < kRows; ++y)
            for (int32_t x = 0; x < kColumns; ++x) {
                auto it = tiles.find({x, y});
                found += it != tiles.end() && !it->second;
            }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_PlainMapLookups);

} // namespace
