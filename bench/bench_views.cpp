// View hit tests: ViewsAt over a tree of 1,000 views against a flat loop over the same
// rectangles, in one run. The goal is within 2x of the flat loop.
// bench-libs: trel_ui
#include "trel/view.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct Rect {
    float x, y, w, h;
};

// 10 columns of 10 panels of 9 buttons each, plus the root: 1,000 views.
struct Scene {
    std::unique_ptr<Trel::View> root;
    std::vector<Rect> rects; // in root coordinates, tree order
    Scene()
    {
        auto add = [this](Trel::View* parent, float x, float y, float w, float h, float ox, float oy) {
            auto* view = new Trel::View();
            view->MoveTo(x, y);
            view->ResizeTo(w, h);
            view->Show();
            if (parent)
                parent->AddChild(view);
            rects.push_back({ox + x, oy + y, w, h});
            return view;
        };
        root.reset(add(nullptr, 0, 0, 1000, 1000, 0, 0));
        for (int c = 0; c < 10; ++c) {
            Trel::View* column = add(root.get(), c * 100.0f, 0, 100, 1000, 0, 0);
            for (int p = 0; p < 10; ++p) {
                Trel::View* panel = add(column, 0, p * 100.0f, 100, 100, c * 100.0f, 0);
                for (int b = 0; b < 9; ++b)
                    add(panel, (b % 3) * 33.0f, (b / 3) * 33.0f, 30, 30, c * 100.0f, p * 100.0f);
            }
        }
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_ViewsAtTree(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<Trel::View*> hits;
    float x = 0;
    for (auto _ : state) {
        hits.clear();
        x = x > 990 ? 0 : x + 7.3f;
        s.root->ViewsAt(x, 1000 - x, hits, true);
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_ViewsAtTree);

void BM_ViewsAtFlatLoop(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<const Rect*> hits;
    float x = 0;
    for (auto _ : state) {
        hits.clear();
        x = x > 990 ? 0 : x + 7.3f;
        float y = 1000 - x;
        for (const Rect& r : s.rects)
            if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h)
                hits.push_back(&r);
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_ViewsAtFlatLoop);

} // namespace

BENCHMARK_MAIN();
