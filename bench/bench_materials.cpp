// 2,500 normal-mapped objects of one material on the core GL path: through the normal-map queue
// (instanced draws of 1,000 from one upload each) against one ordinary draw per object (world
// matrix, material, draw). Both in one run under a display (xvfb-run -a); the goal is at most
// 0.3x the ordinary draws' time. In a sanitizer build run it with
// ASAN_OPTIONS=quarantine_size_mb=0: the quarantine turns the driver's per-draw buffers into
// fresh pages and measures page faults instead.
// bench-libs: vy7_render vy7_app platform
#include "core/fs.h"
#include "platform/plat_window.h"
#include "render/loadtexture.h"
#include "render/ogl_load.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/oglobject.h"
#include "render/scn_entity.h"
#include "render/shader_session.h"
#include "world/ob.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kObjects = 2500;

struct Fixture {
    std::vector<OBJECT*> objects;
    std::vector<float> tangents;
    ObMeshRecord record{};
    oglMaterial* material = nullptr;
};

Fixture* fixture()
{
    static Fixture f;
    static int state = 0; // 0 not tried, 1 up, -1 failed
    if (state != 0)
        return state == 1 ? &f : nullptr;
    state = -1;
    oglSetLegacyProfile(false);
    PlatWindow* window = platVideoInit() ? platWindowCreate("bench", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr) : nullptr;
    if (!window || !platGlCreateContext(window, PlatGlAttributes{}) || oglStartDevice() != 1)
        return nullptr;
    fsSetMode(0);
    fsSetLooseDataDir(VY7_SOURCE_DIR "/data/sample/fx");
    if (!oglLoadShaders() || !obmainInit())
        return nullptr;
    f.material = new oglMaterial;
    f.material->ref();
    f.material->setProgramName("normalmap");
    f.material->setTexture(0, oglGetWhiteTexture());
    f.material->setTexture(1, oglGetWhiteTexture());
    for (int v = 0; v < 4; ++v) {
        const float t[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        f.tangents.insert(f.tangents.end(), t, t + 9);
    }
    f.record.format = OB_MESH_TANGENTS;
    f.record.data = f.tangents.data();
    for (int i = 0; i < kObjects; ++i) {
        OBJECT* o = obCreateMeshObject("box", 4, 2);
        if (!o)
            return nullptr;
        const float xy[4][2] = {{0, 0}, {0.01f, 0}, {0.01f, 0.01f}, {0, 0.01f}};
        for (int v = 0; v < 4; ++v) {
            o->baseVertices[v].pos[0] = xy[v][0];
            o->baseVertices[v].pos[1] = xy[v][1];
            o->baseVertices[v].normal[2] = 1;
        }
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        memcpy(o->indices, idx, sizeof idx);
        o->indexCount = 6;
        o->flags2 = OBJECT2_MESHRECORD;
        o->mesh = &f.record;
        o->alpha = 255;
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i % 50) / 25 - 1, float(i / 50) / 25 - 1, 0, 1};
        memcpy(o->matrix, m, sizeof m);
        o->material = f.material;
        f.material->ref();
        f.objects.push_back(o);
    }
    // Link the program and fill the caches once, outside the timed loops.
    for (OBJECT* o : f.objects)
        oglNormalMapObjectHookCore(o);
    oglDrawNormalMapListCore();
    f.material->apply();
    scnDrawEntityGeometry(f.objects[0]);
    glFinish();
    state = 1;
    return &f;
}

void BM_NormalMapQueueCore(benchmark::State& state)
{
    Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        for (OBJECT* o : f->objects)
            oglNormalMapObjectHookCore(o);
        oglDrawNormalMapListCore();
            glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_NormalMapQueueCore)->Unit(benchmark::kMillisecond);

void BM_OrdinaryDrawEach(benchmark::State& state)
{
    Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        for (OBJECT* o : f->objects) {
            oglSetWorldMatrix(o->matrix);
            o->material->apply();
            scnDrawEntityGeometry(o);
        }
            glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_OrdinaryDrawEach)->Unit(benchmark::kMillisecond);

} // namespace
