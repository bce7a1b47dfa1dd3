// The waypoint layer's frame over 500 waypoints of the game client (each record copied into its
// map object, its icon and label drawn on a context that draws nothing), against a plain loop
// copying the same 500 records; the goal is within 2x.
// bench-libs: vy7_client
#include "map/mapplayers.h"

#include "core/pname.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "trel/messageloop.h"
#include "trel/tests/fake_gc.h"
#include "trel/viewport.h"
#include "ui/ui.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kWaypoints = 500;

// Takes every call and keeps nothing.
class SilentContext : public trel_test::FakeContext {
public:
    // Counting gives each call a visible effect while adding almost nothing to the measured frame.
    void DrawQuad(const Trel::Point*, const float (*)[2]) override { ++quads; }
    void DrawTextW(int, const char16_t*) override { ++texts; }
    long quads = 0, texts = 0;
};

// Lays the waypoints out 20 to a row, 12,800 units apart and 300 in from the corner: i = 21 lands
// at x = 13,100, y = 13,100. Both benchmarks use these same records.
std::vector<Waypoint> records()
{
    std::vector<Waypoint> out;
    for (int i = 0; i < kWaypoints; ++i) {
        Waypoint w;
        char handle[16];
        // Handles R1 to R500 give each waypoint its own id, while the owner is the same for the
        // whole set.
        std::snprintf(handle, sizeof handle, "R%d", i + 1);
        w.local = 1;
        w.id = pnameEncode(handle);
        w.owner = pnameEncode("pilot");
        w.type = i % 3 == 0 ? 4 : 2;
        w.x = 12800 * (i % 20) + 300;
        w.y = 12800 * (i / 20) + 300;
        w.created = uint32_t(nurlClockSeconds);
        std::snprintf(w.text, sizeof w.text, "waypoint %d", i);
        w.flag = 0;
        out.push_back(w);
    }
    return out;
}

void BM_WaypointLayerRender(benchmark::State& state)
{
    uiSetInGameStandIn(true);
    GameClient* client = GameClient::instance();
    // This replaces the list inside the shared client, which outlives the benchmark; it is cleared
    // at the end so that a later run starts without these records.
    client->GetWaypoints() = records();
    Trel::MessageLoop loop;
    auto* gc = new SilentContext;
    auto viewport = std::make_unique<Trel::Viewport>(gc, 0, 0, 1024, 768);
    loop.AddHandler(viewport.get());
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 1024, 768);
    viewport->AddChild(view);
    view->SetScale(32);
    view->SetPositionSuperCell(10, 12);
    Trel::ref_ptr<WaypointLayer> layer = new WaypointLayer;
    layer->waypointTexture = 1;
    // The first Render creates the 500 map objects, so the timed frames measure updating and
    // drawing existing ones. The size check stops the benchmark from reporting a time for fewer
    // waypoints.
    layer->Render(view, 0, 0, 0, 0);
    if (layer->index.size() != size_t(kWaypoints))
        state.SkipWithError("the waypoints did not all come");
    for (auto _ : state)
        layer->Render(view, 0, 0, 0, 0);
    benchmark::DoNotOptimize(gc->quads);
    state.SetItemsProcessed(state.iterations() * kWaypoints);
    layer.reset();
    client->GetWaypoints().clear();
    SuperCellMapView::Renderer::ShutdownLoader();
}
BENCHMARK(BM_WaypointLayerRender);

void BM_PlainCopyOfTheRecords(benchmark::State& state)
{
    const std::vector<Waypoint> from = records();
    // The target is sized once, before timing, so the loop measures record assignment without
    // growing the vector.
    std::vector<Waypoint> to(from.size());
    for (auto _ : state) {
        for (size_t i = 0; i < from.size(); ++i)
            to[i] = from[i];
        benchmark::DoNotOptimize(to.data());
        // Together with the escaped pointer this makes the compiler treat the copies as read, so
        // it can't drop the stores.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWaypoints);
}
BENCHMARK(BM_PlainCopyOfTheRecords);

} // namespace
