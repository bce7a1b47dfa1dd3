// Terrain draw lists over a 5 x 5 window of slot meshes (256 fans of 9 vertices and 8 triangles
// each, on a gentle slope): trnBuildDrawList with its group, back-face and triangle tests against
// a plain copy of every triangle's three vertices without culling, in one run. Goal: within
// 1.5 x of the copy.
// bench-libs: vy7_client
#include "ui/uiprefs.h"
#include "world/ob.h"
#include "world/trndraw.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float kSquare = 400.0f;
const int kFanX[9] = {1, 0, 0, 0, 1, 2, 2, 2, 1};
const int kFanY[9] = {1, 0, 1, 2, 2, 2, 1, 0, 0};
const int kTri[8][3] = {{1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {4, 5, 0}, {5, 6, 0}, {6, 7, 0}, {7, 8, 0}, {8, 1, 0}};

// Camera over the centre slot, looking along +x with a 90-degree view: four side planes and a
// far distance, as the frustum's sphere test does them.
const float kCam[3] = {2.5f * 12800.0f, 2.5f * 12800.0f, -300.0f};
int sphereVisible(const float c[3], float r)
{
    const float dx = c[0] - kCam[0], dy = c[1] - kCam[1], dz = c[2] - kCam[2];
    const float k = 0.70710678f;
    if ((dx - dy) * k < -r || (dx + dy) * k < -r || (dx - dz) * k < -r || (dx + dz) * k < -r)
        return 0;
    return dx * dx + dy * dy + dz * dz < (20000.0f + r) * (20000.0f + r) ? 1 : 0;
}
void camera(float p[3]) { memcpy(p, kCam, sizeof kCam); }

struct Window {
    std::vector<OBJECT*> meshes;
    Window()
    {
        obmainInit();
        for (int s = 0; s < 25; ++s) {
            OBJECT* m = obCreateMeshObject("slot", 9 * 256, 8 * 256);
            const float baseX = float(s % 5) * 12800.0f, baseY = float(s / 5) * 12800.0f;
            for (int n = 0; n < 256; ++n) {
                for (int k = 0; k < 9; ++k) {
                    OB_VERTEX& v = m->baseVertices[n * 9 + k];
                    v.pos[0] = baseX + float(2 * (n % 16) + kFanX[k]) * kSquare;
                    v.pos[1] = baseY + float(2 * (n / 16) + kFanY[k]) * kSquare;
                    v.pos[2] = -40.0f * std::sin(v.pos[0] * 0.0003f) - 30.0f * std::cos(v.pos[1] * 0.0002f);
                    v.normal[2] = -1;
                    memset(v.colour, 255, 4);
                }
                for (int t = 0; t < 8; ++t)
                    for (int c = 0; c < 3; ++c)
                        m->indices[(n * 8 + t) * 3 + c] = uint16_t(n * 9 + kTri[t][c]);
            }
            for (int i = 0; i < 16; ++i)
                m->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
            m->flags = 0x801022F;
            meshes.push_back(m);
        }
        trnDrawSetHooks({sphereVisible, camera});
    }
};

Window& window()
{
    static Window w;
    return w;
}

void BM_BuildDrawLists(benchmark::State& state)
{
    Window& w = window();
    uiSceneFeatureMask = 0x25;
    int64_t vertices = 0;
    for (auto _ : state) {
        trnResetDrawMaps(); // once a frame, as trnRender does
        for (OBJECT* m : w.meshes)
            vertices += trnBuildDrawList(m);
        benchmark::ClobberMemory();
    }
    state.counters["kept_per_pass"] = benchmark::Counter(double(vertices) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * 25 * 2048);
}
BENCHMARK(BM_BuildDrawLists)->Unit(benchmark::kMicrosecond);

void BM_PlainCopyOfEveryTriangle(benchmark::State& state)
{
    Window& w = window();
    std::vector<OB_VERTEX> out(2048 * 3);
    for (auto _ : state) {
        for (OBJECT* m : w.meshes) {
            int n = 0;
            for (int t = 0; t < m->triangleCount; ++t)
                for (int c = 0; c < 3; ++c)
                    out[size_t(n++)] = m->baseVertices[m->indices[t * 3 + c]];
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 25 * 2048);
}
BENCHMARK(BM_PlainCopyOfEveryTriangle)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
