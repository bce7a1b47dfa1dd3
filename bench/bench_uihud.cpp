// 500 icon views of an icon set drawn through the interface's graphics context against 500
// textured rectangles drawn through the same context, in one run. Run under a display
// (xvfb-run -a); the goal is within 1.5 x of the rectangles.
// bench-libs: vy7_client vy7_render platform
#include "hud/reticle.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "trel/builder.h"
#include "trel/viewport.h"
#include "ui/uihud.h"
#include "ui/ui_local.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <vector>

namespace {

constexpr int kViews = 500;

struct Fixture {
    std::unique_ptr<Trel::Viewport> viewport;
    Trel::GraphicsContext* gc = nullptr; // the viewport's
    PersIconSet set;
    PersIconSet* slot = &set;
};

Fixture* fixture()
{
    static Fixture f;
    static int state = 0; // 0 not tried, 1 up, -1 failed
    if (state != 0)
        return state == 1 ? &f : nullptr;
    state = -1;
    // The software driver takes and hands back large blocks every frame. Left to itself the C
    // library moves its thresholds for them as it goes, so whichever side ran first paid for
    // page faults the other did not (each side alone: the same time). Fixed thresholds measure
    // both sides in the same state.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    PlatWindow* window = platVideoInit() ? platWindowCreate("bench", 0, 0, 256, 256, PLAT_WINDOW_HIDDEN, nullptr) : nullptr;
    if (!window || !platGlCreateContext(window, PlatGlAttributes{}) || oglStartDevice() != 1)
        return nullptr;
    oglResizeClientArea(256, 256);
    f.gc = uiMakeGraphicsContext();
    f.viewport = std::make_unique<Trel::Viewport>(f.gc, 0, 0, 256, 256);
    // A 4 x 4 atlas of sixteen icons over a blank texture of the device.
    uiInstallTextureHooks();
    f.set.texture = Trel::CreateTexture(64, 64, 24).texture;
    if (f.set.texture < 0)
        return nullptr;
    for (int i = 0; i < 16; ++i) {
        const float u = float(i % 4) / 4, v = float(i / 4) / 4;
        f.set.rectangles.push_back({u, v, u + 0.25f, v + 0.25f});
    }
    for (int i = 0; i < kViews; ++i) {
        auto* icon = new DrawIconView(&f.slot, i % 16);
        icon->SetFrameDirect(float(i % 25) * 10, float(i / 25) * 12, 10, 10);
        f.viewport->AddChild(icon);
        icon->Show();
    }
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 256, 0, 256, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    state = 1;
    return &f;
}

void BM_DrawIconViews(benchmark::State& state)
{
    Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("no display");
        return;
    }
    const std::vector<Trel::View*>& icons = *f->viewport->Children();
    for (auto _ : state) {
        for (Trel::View* icon : icons) {
            f->gc->PushMatrix();
            f->gc->Translate(icon->X(), icon->Y());
            icon->Draw();
            f->gc->PopMatrix();
        }
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kViews);
}
BENCHMARK(BM_DrawIconViews)->Unit(benchmark::kMicrosecond);

// The same rectangles and texture coordinates, drawn straight through the context.
void BM_TexturedRectangles(benchmark::State& state)
{
    Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kViews; ++i) {
            const float* r = f->set.rectangles[size_t(i % 16)].data();
            const float x = float(i % 25) * 10, y = float(i / 25) * 12;
            f->gc->PushMatrix();
            f->gc->Translate(x, y);
            f->gc->SetColor(1, 1, 1, 1);
            f->gc->EnableTexturing();
            f->gc->BindTexture(f->set.texture);
            const Trel::Point quad[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
            const float uv[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
            f->gc->DrawQuad(quad, uv);
            f->gc->SetColor(1, 1, 1, 1);
            f->gc->PopMatrix();
        }
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kViews);
}
BENCHMARK(BM_TexturedRectangles)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
