// Effect groups: 1,000 groups of four trail emitters, each moved one spacing per frame and
// stepped through TransformEffect::update (four releases a group), against the same releases
// made by direct ParticleMgr::emit calls at the same positions. Both in one run; the goal is
// within 1.5x. The frame's particles are retired after each frame on both sides alike.
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "core/fs.h"
#include "fx/datafx.h"
#include "fx/fxeffect.h"
#include "fx/particlemgr.h"
#include "render/ogl_local.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 1000;

// Definitions of the bench's own: one trail particle, an effect of four trail emitters.
bool start()
{
    static int state = 0;
    if (state)
        return state == 1;
    state = -1;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vy7_bench_fxgroups";
    std::filesystem::create_directories(dir / "fx" / "xml");
    std::filesystem::copy_file(VY7_SOURCE_DIR "/data/sample/fx/fx/xml/fx_uv2.xml", dir / "fx" / "xml" / "fx_uv2.xml",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(dir / "fx" / "xml" / "effects2.xml")
        << "<FXEFFECTS><particleeffect name=\"dot\"><texture>white</texture><number>1</number>"
           "<alphastart>1</alphastart><alphaend>0</alphaend><sizestart>1</sizestart><sizeend>1</sizeend>"
           "<lifetime>1000</lifetime><speed>0</speed><separation>1</separation></particleeffect>"
           "<transformeffect name=\"four\"><emitter><particleeffect>dot</particleeffect>"
           "<particleeffect>dot</particleeffect><particleeffect>dot</particleeffect>"
           "<particleeffect>dot</particleeffect></emitter></transformeffect></FXEFFECTS>";
    if (!oglMaterialTableCreate())
        return false;
    fsSetMode(0);
    fsSetLooseDataDir(dir.string());
    gmlpFrameTime = 1000;
    fxInitParticles();
    state = fxGetDataFx() && fxGetDataFx()->findEffect("four") ? 1 : -1;
    return state == 1;
}

// Retires every particle of the frame (both sides pay the same).
void retire(ParticleMgr& m)
{
    for (Particle2* p : m.live)
        p->dead = 1;
    m.update();
}

void BM_GroupsOfFourTrails(benchmark::State& state)
{
    if (!start()) {
        state.SkipWithError("no definitions");
        return;
    }
    ParticleMgr& m = *fxGetParticleMgr();
    std::vector<TransformEffect*> groups;
    for (int i = 0; i < kGroups; ++i) {
        TransformEffect* g = fxSpawnEffect("four", Vec3f{0, 0, 1}, 0, nullptr);
        fxSetEffectState(g, 1);
        groups.push_back(g);
    }
    uint32_t now = 2000;
    double x = 0;
    auto frame = [&] {
        now += 16;
        x += 1.0;
        gmlpFrameTime = now;
        for (int i = 0; i < kGroups; ++i) {
            TransformEffect* g = groups[size_t(i)];
            g->matrix[12] = x;
            g->matrix[13] = double(i);
            g->update();
        }
    };
    frame();
    frame();
    retire(m);
    size_t released = 0;
    for (auto _ : state) {
        frame();
        released = m.live.size();
        retire(m);
    }
    for (TransformEffect* g : groups)
        fxFreeEffect(g);
    state.counters["releases"] = double(released);
    state.SetItemsProcessed(state.iterations() * kGroups * 4);
}
BENCHMARK(BM_GroupsOfFourTrails)->Unit(benchmark::kMillisecond);

void BM_DirectEmits(benchmark::State& state)
{
    if (!start()) {
        state.SkipWithError("no definitions");
        return;
    }
    ParticleMgr& m = *fxGetParticleMgr();
    const ParticleDef* dot = fxGetDataFx()->findParticleDef("dot");
    uint32_t now = 2000;
    double x = 0;
    size_t released = 0;
    for (auto _ : state) {
        now += 16;
        x += 1.0;
        gmlpFrameTime = now;
        for (int i = 0; i < kGroups; ++i)
            for (int k = 0; k < 4; ++k)
                m.emit(dot, Vec3f{1, 0, 0}, Vec3d{x, double(i), 0}, int32_t(now), 1.0f);
        released = m.live.size();
        retire(m);
    }
    state.counters["releases"] = double(released);
    state.SetItemsProcessed(state.iterations() * kGroups * 4);
}
BENCHMARK(BM_DirectEmits)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
