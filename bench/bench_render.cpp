// Primitive-list drawing and redundant state changes through the device, against the same
// work sent straight to GL. Run under a display (xvfb-run -a).
// bench-libs: vy7_render vy7_app platform
#include "platform/plat_window.h"
#include "render/ogl.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Makes one attempt per process. The static is set to -1 before the steps run, so any step that
// fails leaves it failed and later callers skip at once; after a success they share the one
// context.
bool startDevice()
{
    static int state = 0; // 0 not tried, 1 up, -1 failed
    if (state == 0) {
        state = -1;
        PlatWindow* window = nullptr;
        if (platVideoInit())
            window = platWindowCreate("bench", 0, 0, 256, 256, PLAT_WINDOW_HIDDEN, nullptr);
        if (window && platGlCreateContext(window, PlatGlAttributes{}) && oglStartDevice() == 1) {
            // With all three matrices identity, positions reach the viewport untransformed, so
            // triangleList can write its corners directly in the -1 to 1 range.
            const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            oglSetWorldMatrix(identity);
            oglSetViewMatrix(identity);
            oglSetProjectionMatrix(identity);
            state = 1;
        }
    }
    return state == 1;
}

// Packs without padding: pos at 0, normal at 12, colour at 24, uv at 28, 36 bytes in all.
// oglDrawPrimitive is given an address and not this type, so reordering the fields would change
// what it reads; the direct path takes its offsets and stride from the struct.
struct Vertex3 {
    float pos[3], normal[3];
    uint8_t colour[4];
    float uv[2];
};

// A grid of small triangles over the viewport.
std::vector<Vertex3> triangleList(int triangles)
{
    std::vector<Vertex3> v(size_t(triangles) * 3);
    // Side of the smallest square grid that holds them all: 16 gives 4, 256 gives 16, 4096 gives
    // 64. A count of zero gives side 0, but then the loop that divides by it does not run.
    int side = int(std::ceil(std::sqrt(double(triangles))));
    for (int t = 0; t < triangles; ++t) {
        // Column is t % side, row is t / side. With 16 triangles, t = 5 lands in column 1, row 1:
        // x = y = -0.5 and d = 0.5, so the corners are (-0.5, -0.5), (0, -0.5) and (-0.5, 0), half
        // of the cell.
        float x = -1.0f + 2.0f * float(t % side) / float(side);
        float y = -1.0f + 2.0f * float(t / side) / float(side);
        float d = 2.0f / float(side);
        const float corners[3][2] = {{x, y}, {x + d, y}, {x, y + d}};
        for (int k = 0; k < 3; ++k) {
            Vertex3& out = v[size_t(t) * 3 + size_t(k)];
            out = Vertex3{};
            out.pos[0] = corners[k][0];
            out.pos[1] = corners[k][1];
            out.normal[2] = 1;
            // Wraps at 256, so triangle 300 gets red 44.
            out.colour[0] = uint8_t(t);
            out.colour[1] = 128;
            out.colour[3] = 255;
        }
    }
    return v;
}

void BM_DrawPrimitiveList(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    int triangles = int(state.range(0));
    std::vector<Vertex3> v = triangleList(triangles);
    for (auto _ : state) {
        // The last argument counts vertices, not triangles: Arg(16) passes 48.
        oglDrawPrimitive(GL_TRIANGLES, 3, v.data(), int(v.size()));
        // Waits inside the timed loop, so an iteration costs the finished drawing and not just the
        // queueing. The direct version waits at the same point.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_DrawPrimitiveList)->Arg(16)->Arg(256)->Arg(4096);

// The same list sent with plain client arrays, enabling and pointing every array each time.
void BM_DrawPrimitiveListDirectGl(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    int triangles = int(state.range(0));
    std::vector<Vertex3> v = triangleList(triangles);
    oglResetClientArrays();
    for (auto _ : state) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // Client addresses work only while no buffer is bound to GL_ARRAY_BUFFER; otherwise GL
        // takes them as offsets. They point into v, which must not be resized while they are in
        // use.
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex3), v.data()->pos);
        glNormalPointer(GL_FLOAT, sizeof(Vertex3), v.data()->normal);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex3), v.data()->colour);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_DrawPrimitiveListDirectGl)->Arg(16)->Arg(256)->Arg(4096);

// One object's worth of state: what per-object draws set again and again.
void setObjectStatesCached()
{
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_LEQUAL);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_SRC_ALPHA);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE_MINUS_SRC_ALPHA);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
}

void setObjectStatesDirect()
{
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    // Source and destination factor are two states in setObjectStatesCached but one call in GL;
    // the repeat keeps eight calls against eight.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
}

void BM_RedundantStatesCached(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    for (auto _ : state)
        setObjectStatesCached();
    // Outside the timed loop, so the figure is the cost of making the calls, without the wait for
    // GL to finish.
    glFinish();
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_RedundantStatesCached);

void BM_RedundantStatesUncached(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    for (auto _ : state)
        setObjectStatesDirect();
    glFinish();
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_RedundantStatesUncached);

// Alternating values: every call is a real change, so the cache only adds its compare.
void BM_ChangingStatesCached(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    uint32_t flip = 0;
    for (auto _ : state) {
        // Goes 1, 0, 1 and so on: blending on with GL_LESS, then off with GL_LEQUAL, so both
        // values differ from the previous iteration's.
        flip ^= 1;
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, flip);
        oglSetRenderState(oglRENDERSTATE_ZFUNC, flip ? GL_LESS : GL_LEQUAL);
    }
    glFinish();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ChangingStatesCached);

void BM_ChangingStatesUncached(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    uint32_t flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        if (flip)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glDepthFunc(flip ? GL_LESS : GL_LEQUAL);
    }
    glFinish();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ChangingStatesUncached);

// Same world matrix for every object against loading it each time.
void BM_SameWorldMatrixCached(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    // Column-major, so element 12 is an x translation of 0.5. From the second iteration on, the
    // same matrix is set again.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    for (auto _ : state)
        oglSetWorldMatrix(m);
    glFinish();
}
BENCHMARK(BM_SameWorldMatrixCached);

void BM_SameWorldMatrixUncached(benchmark::State& state)
{
    if (!startDevice()) {
        state.SkipWithError("no GL device");
        return;
    }
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    // Selected once before the loop, so only glLoadMatrixf is timed.
    glMatrixMode(GL_MODELVIEW);
    for (auto _ : state)
        glLoadMatrixf(m);
    glFinish();
}
BENCHMARK(BM_SameWorldMatrixUncached);

} // namespace
