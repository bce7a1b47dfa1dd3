// The scene frame on the core path: 2,500 objects of one material through the instanced opaque
// loop against the same objects drawn one by one; and the frustum's sphere test against a
// six-plane test of the same sphere. Run under a display (xvfb-run -a); llvmpipe is enough.
//
// On llvmpipe both draws share the cost of rasterizing the same 2,500 triangles on the CPU's
// threads, which bounds their ratio however cheap the submission gets; the "NoRaster" pair runs
// the same loops with the rasterizer discarding, so it measures what the batches save in
// submission (vertex work, draw calls, uniform writes) alone.
// bench-libs: vy7_client platform
#include "app/cam.h"
#include "core/fs.h"
#include "platform/plat_window.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/rlist.h"
#include "render/scn.h"
#include "render/shader_session.h"
#include "world/ob.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int kObjects = 2500;

bool startCore()
{
    static int state = 0;
    if (state == 0) {
        state = -1;
        oglSetLegacyProfile(false);
        PlatWindow* window = nullptr;
        if (platVideoInit())
            window = platWindowCreate("bench", 0, 0, 256, 256, PLAT_WINDOW_HIDDEN, nullptr);
        if (window && platGlCreateContext(window, PlatGlAttributes{}) && oglStartDevice() == 1) {
            fsSetMode(0);
            fsSetLooseDataDir(VY7_SOURCE_DIR "/data/sample/fx");
            if (oglLoadShaders() && scnInit()) {
                oglSetWorldMatrix(kIdentity);
                oglSetViewMatrix(kIdentity);
                oglSetProjectionMatrix(kIdentity);
                state = 1;
            }
        }
    }
    return state == 1;
}

// Small triangles scattered over the view, all sharing one mesh and one material.
struct Scene {
    OB_VERTEX vertices[3] = {};
    uint16_t indices[3] = {0, 1, 2};
    std::vector<std::unique_ptr<OBJECT>> objects;
    std::vector<OBJECT*> list;
    RefPtr<oglMaterial> material = new oglMaterial;

    Scene()
    {
        const float p[3][2] = {{0, 0}, {0.02f, 0}, {0, 0.02f}};
        for (int i = 0; i < 3; ++i) {
            vertices[i].pos[0] = p[i][0];
            vertices[i].pos[1] = p[i][1];
            vertices[i].normal[2] = -1;
        }
        for (int i = 0; i < kObjects; ++i) {
            auto o = std::make_unique<OBJECT>();
            memset(o.get(), 0, sizeof(OBJECT));
            o->flags = OBJECT_INDEXED | 0x200;
            o->baseVertices = vertices;
            o->indices = indices;
            o->vertexCount = 3;
            o->triangleCount = 1;
            o->materialIndex = -1;
            o->textureIndex = -1;
            memcpy(o->matrix, kIdentity, sizeof kIdentity);
            o->matrix[12] = -0.9f + 1.8f * float(i % 50) / 50.0f;
            o->matrix[13] = -0.9f + 1.8f * float(i / 50) / 50.0f;
            o->material = material.get();
            list.push_back(o.get());
            objects.push_back(std::move(o));
        }
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// Rasterizer discard for the lifetime of the object when asked.
struct Rasterizer {
    explicit Rasterizer(bool discard) : discard_(discard)
    {
        if (discard_)
            glEnable(GL_RASTERIZER_DISCARD);
    }
    ~Rasterizer()
    {
        if (discard_)
            glDisable(GL_RASTERIZER_DISCARD);
    }
    bool discard_;
};

void renderObjectsInstanced(benchmark::State& state, bool discard)
{
    if (!startCore()) {
        state.SkipWithError("no GL display");
        return;
    }
    rlistSet(RLIST_OPAQUE, scene().list);
    Rasterizer r(discard);
    for (auto _ : state) {
        scnRenderObjects();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void drawEntityCoreOneByOne(benchmark::State& state, bool discard)
{
    if (!startCore()) {
        state.SkipWithError("no GL display");
        return;
    }
    Rasterizer r(discard);
    for (auto _ : state) {
        scnApplyMaterial(scene().material.get());
        for (OBJECT* o : scene().list) {
            oglSetWorldMatrix(o->matrix);
            scnDrawEntityCore(o, 0);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_RenderObjectsInstanced(benchmark::State& state) { renderObjectsInstanced(state, false); }
void BM_DrawEntityCoreOneByOne(benchmark::State& state) { drawEntityCoreOneByOne(state, false); }
void BM_RenderObjectsInstancedNoRaster(benchmark::State& state) { renderObjectsInstanced(state, true); }
void BM_DrawEntityCoreOneByOneNoRaster(benchmark::State& state) { drawEntityCoreOneByOne(state, true); }
BENCHMARK(BM_RenderObjectsInstanced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawEntityCoreOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderObjectsInstancedNoRaster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawEntityCoreOneByOneNoRaster)->Unit(benchmark::kMillisecond);

// Spheres spread in and around the view.
std::vector<float> spheres()
{
    std::vector<float> s;
    for (int i = 0; i < 4096; ++i) {
        s.push_back(float((i * 37) % 2000) - 1000.0f);
        s.push_back(float((i * 53) % 2000) - 1000.0f);
        s.push_back(float((i * 71) % 8000) - 500.0f);
        s.push_back(float(i % 40) + 1.0f);
    }
    return s;
}

void frustumForCamera()
{
    camUpdateShadowView(kIdentity);
    oglSetViewMatrix(kIdentity);
    oglSetWorldMatrix(kIdentity);
    oglSetPerspective(70.0f, 1.0f, 10000.0f);
    frustumUpdate(1);
    frustumBuildPlanes();
}

void BM_FrustumTestSphere(benchmark::State& state)
{
    if (!startCore()) {
        state.SkipWithError("no GL display");
        return;
    }
    frustumForCamera();
    const std::vector<float> s = spheres();
    for (auto _ : state) {
        int visible = 0;
        for (size_t i = 0; i < s.size(); i += 4)
            visible += frustumTestSphere(&s[i], s[i + 3]);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.size() / 4));
}
BENCHMARK(BM_FrustumTestSphere);

// The textbook test: the signed distance to each of the six clip planes.
void BM_SixPlaneSphere(benchmark::State& state)
{
    if (!startCore()) {
        state.SkipWithError("no GL display");
        return;
    }
    frustumForCamera();
    const std::vector<FrustumPlane> planes = frustumGetState().planes;
    const std::vector<float> s = spheres();
    for (auto _ : state) {
        int visible = 0;
        for (size_t i = 0; i < s.size(); i += 4) {
            bool in = true;
            for (const FrustumPlane& p : planes)
                if (p.a * s[i] + p.b * s[i + 1] + p.c * s[i + 2] + p.d < -s[i + 3]) {
                    in = false;
                    break;
                }
            visible += in;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.size() / 4));
}
BENCHMARK(BM_SixPlaneSphere);

} // namespace
