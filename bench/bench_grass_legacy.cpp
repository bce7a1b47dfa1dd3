// The legacy grass renderer: drawPlain of 2,000 visible patches of three field types (one shared
// mesh per type, each patch adding its origin and height list) against drawing each patch's cards
// as a vertex array of its own, baked at its place, in one run on the legacy GL path. Goal:
// drawPlain in at most 1/3 of the time. The same pair runs again with the rasterizer off.
// bench-libs: vy7_vegetation vy7_render vy7_app vy7_world platform
#include "app/cam.h"
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/mtrand.h"
#include "core/world.h"
#include "platform/plat_window.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/shadow.h"
#include "render/vertexbuffer.h"
#include "vegetation/grass.h"
#include "vegetation/grass_local.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPatches = 2000;
const char* const kTypes[3] = {"grass1", "grass2", "grass3"};

// The legacy renderer with the per-patch-array draw beside its own.
class ArrayGrass : public ArboraGrassDeprecated {
public:
    // Each patch's mesh with its origin and heights added, made once.
    void bake()
    {
        baked.clear();
        for (const GrassPatch* p : grassVisible()) {
            const GrassType* t = p->type;
            std::vector<float> v = t->vertices;
            for (int i = 0; i < t->vertexCount; ++i) {
                v[size_t(5 * i)] += float(p->position[0]);
                v[size_t(5 * i + 1)] += float(p->position[1]);
                v[size_t(5 * i + 2)] += float(p->position[2]) + p->heights[size_t(i)];
            }
            baked.push_back(std::move(v));
            if (zeros.size() < size_t(t->vertexCount))
                zeros.assign(size_t(t->vertexCount), 0.0f);
        }
    }

    void drawEachArray()
    {
        if (!beginDraw(plainMaterial.get(), true))
            return;
        glslProgram* program = grassProgramOf(plainMaterial.get());
        grassSetUniform(program, "origin", [](Uniform* u) { u->setVec3(0.0f, 0.0f, 0.0f); });
        const std::vector<GrassPatch*>& visible = grassVisible();
        for (size_t k = 0; k < visible.size(); ++k) {
            const GrassPatch* p = visible[k];
            const GrassType* t = p->type;
            grassSetUniform(program, "rot", [&](Uniform* u) { u->setVec4(p->rotation); });
            grassSetUniform(program, "alphatest", [&](Uniform* u) { u->setFloat(p->alphaTest); });
            oglSetVertexPointer(4, GL_FLOAT, 20, baked[k].data());
            oglSetTexCoordPointer(GL_TEXTURE0, 1, GL_FLOAT, 20, baked[k].data() + 4);
            oglSetTexCoordPointer(GL_TEXTURE1, 1, GL_FLOAT, 0, zeros.data());
            oglDrawElements(GL_TRIANGLES, int(t->indices.size()), GL_UNSIGNED_SHORT, t->indices.data());
        }
        oglUseNoProgram();
        endDraw();
    }

    std::vector<std::vector<float>> baked;
    std::vector<float> zeros;
};

ArrayGrass* g_grass = nullptr;

void view()
{
    CamViewPoint v{};
    v.eyeOffset = Vec3f{0, 0, 2};
    v.xAxis = Vec3f{1, 0, 0};
    v.yAxis = Vec3f{0, 0, -1};
    v.zAxis = Vec3f{0, 1, 0};
    auto dot = [](Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    v.viewTranslation = Vec3f{dot(v.eyeOffset, v.xAxis), dot(v.eyeOffset, v.yAxis), dot(v.eyeOffset, v.zAxis)};
    camSetViewPoint(v);
    const float m[16] = {v.xAxis.x, v.yAxis.x, v.zAxis.x, 0, v.xAxis.y, v.yAxis.y, v.zAxis.y, 0,
                         v.xAxis.z, v.yAxis.z, v.zAxis.z, 0, v.viewTranslation.x, v.viewTranslation.y,
                         v.viewTranslation.z, 1};
    oglSetViewMatrix(m);
    oglSetPerspective(45.0f, 1.0f, 6000.0f);
    frustumUpdate(1);
    oglSetWorldMatrix(kGrassIdentity);
    frustumBuildPlanes();
}

bool setUp()
{
    static int state = 0;
    if (state != 0)
        return state == 1;
    state = -1;
    oglSetLegacyProfile(true);
    PlatWindow* window = nullptr;
    if (platVideoInit())
        window = platWindowCreate("bench", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr);
    if (!window || !platGlCreateContext(window, PlatGlAttributes{}) || oglStartDevice() != 1)
        return false;
    oglResizeClientArea(64, 64);
    const std::string dir = "/tmp/bench_grass_legacy_" + std::to_string(getpid());
    // The generated images are read at the load; the folder goes however the set-up ends.
    struct Remove {
        std::string dir;
        ~Remove() { std::filesystem::remove_all(dir); }
    } remove{dir};
    const std::string command = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/gen_trees.py " + dir;
    if (std::system(command.c_str()) != 0)
        return false;
    std::filesystem::create_directory_symlink(std::filesystem::path(VY7_SOURCE_DIR) / "data" / "sample" / "fx" / "fx",
                                              std::filesystem::path(dir) / "fx");
    fsSetMode(0);
    fsSetLooseDataDir(dir);
    dbgSetCategories(DBG_ALL, false);
    if (!oglLoadShaders())
        return false;
    worldSetOrigin(Vec3d{0, 0, 0});
    shadowReceivers = 0;
    grassSetEnabled(true);
    grassKill();
    auto r = std::make_unique<ArrayGrass>();
    // As grassCreate makes it: the buffer the types' meshes go into, the heights beside them.
    r->vertexBuffer = new oglVertexBuffer();
    r->vertexBuffer->setContextArrays(true);
    g_grass = r.get();
    grassInstallRenderer(std::move(r));
    g_grass->grassLoad();
    view();
    gmlpFrameTime = 50000;
    mtSeed(7);
    for (int i = 0; i < kPatches; ++i) {
        GrassType* t = grassFindType(kTypes[i % 3]);
        if (!t) {
            fprintf(stderr, "no grass type %s\n", kTypes[i % 3]);
            return false;
        }
        GrassPatch* p = g_grass->findOrCreatePatch(uint32_t(i + 1), nullptr);
        // Well inside the view: across a quarter of the distance either side.
        p->position[1] = 20.0 + mtRandomFloat() * 100.0;
        p->position[0] = (mtRandomFloat() * 2.0 - 1.0) * 0.25 * p->position[1];
        p->position[2] = 0;
        p->active = true;
        p->type = t;
        p->kind = t->kind;
        p->radius = t->radius;
        p->maxDistance = 1000;
        p->fadeRate = 1.0f;
        // Faded in long ago: both draws test against the resting threshold.
        p->firstDraw = 1;
        p->alphaTest = 84.0f / 255.0f;
        p->heights.assign(size_t(t->vertexCount), 0.0f);
    }
    grassCull();
    if (grassVisible().size() != size_t(kPatches)) {
        fprintf(stderr, "%zu of %d patches visible\n", grassVisible().size(), kPatches);
        return false;
    }
    // A type without its mesh is skipped by drawPlain, which would then time nothing.
    for (const GrassPatch* p : grassVisible())
        if (p->type->meshPart < 0) {
            fprintf(stderr, "grass type %s has no mesh in the renderer's buffer\n", p->type->name.c_str());
            return false;
        }
    g_grass->bake();
    state = 1;
    return true;
}

// discard: the rasterizer drops every primitive, so what is left is the submission and the
// vertex work, the part the two draws differ in (on llvmpipe the same cards' rasterizing and
// alpha-tested fragments, on the CPU, weigh the same on both sides).
template <class Draw>
void drawFrames(benchmark::State& state, Draw draw, bool discard = false)
{
    if (!setUp()) {
        state.SkipWithError("no GL device, grass programs or visible patches");
        return;
    }
    if (discard)
        glEnable(GL_RASTERIZER_DISCARD);
    for (auto _ : state) {
        draw();
        glFinish();
    }
    if (discard)
        glDisable(GL_RASTERIZER_DISCARD);
    state.counters["patches"] = double(grassVisible().size());
}

void DrawPlain(benchmark::State& state)
{
    drawFrames(state, [] { g_grass->drawPlain(); });
}

void OneArrayPerPatch(benchmark::State& state)
{
    drawFrames(state, [] { g_grass->drawEachArray(); });
}

void DrawPlainNoRaster(benchmark::State& state)
{
    drawFrames(state, [] { g_grass->drawPlain(); }, true);
}

void OneArrayPerPatchNoRaster(benchmark::State& state)
{
    drawFrames(state, [] { g_grass->drawEachArray(); }, true);
}

} // namespace

BENCHMARK(DrawPlain)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(OneArrayPerPatch)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(DrawPlainNoRaster)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(OneArrayPerPatchNoRaster)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK_MAIN();
