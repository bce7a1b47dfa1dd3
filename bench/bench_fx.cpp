// Particles: 50,000 live particles through ParticleMgr::update, the render lists and the legacy
// off-screen pass's vertices (the rasterizer discarding, so the GL draw costs submission only),
// against a plain array of the same records with the same integration, a std::sort and the same
// vertices written into a reserved array. Both in one run; the goal is within 2x. The counter
// "allocs" is the heap allocations per frame once warm (goal 0). Run under a display
// (xvfb-run -a); llvmpipe is enough.
// bench-libs: vy7_client platform
#include "count_alloc.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/fs.h"
#include "core/mathutil.h"
#include "fx/datafx.h"
#include "fx/particlemgr.h"
#include "platform/plat_window.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/scn.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Both benchmarks use this count for their particles and their items processed, so their
// items-per-second figures compare directly.
constexpr int kParticles = 50000;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sets up the window, GL device and particle system once per process. The static state is 0 before
// the first try, -1 after a failure and 1 when ready. It goes to -1 before any work starts, so a
// failed set-up is remembered and later calls return false at once instead of trying again.
bool startLegacy()
{
    static int state = 0;
    if (state == 0) {
        state = -1;
        oglSetLegacyProfile(true);
        PlatWindow* window = nullptr;
        if (platVideoInit())
            window = platWindowCreate("bench", 0, 0, 256, 256, PLAT_WINDOW_HIDDEN, nullptr);
        if (window && platGlCreateContext(window, PlatGlAttributes{}) && oglStartDevice() == 1) {
            fsSetMode(0);
            fsSetLooseDataDir(VY7_SOURCE_DIR "/data/sample/fx");
            float end = 5000.0f;
            uint32_t bits;
            // The render state takes a 32-bit integer, so the float's bits are copied rather than
            // its value converted: 5000.0f goes in as 0x459C4000, not as the integer 5000.
            memcpy(&bits, &end, sizeof bits);
            oglSetRenderState(oglRENDERSTATE_FOGEND, bits);
            camUpdateShadowView(kIdentity);
            oglSetViewport(0, 0, 256, 256);
            oglSetViewMatrix(kIdentity);
            oglSetWorldMatrix(kIdentity);
            oglSetPerspective(90.0f, 1.0f, 1000.0f);
            frustumUpdate(1);
            scnSetRenderPass(SCN_PASS_NORMAL);
            fxInitDataFx();
            fxInitParticleMgr();
            // Vertices are still submitted and processed but no fragments are produced. Nothing in
            // this benchmark turns it off again, so it holds for each frame drawn after set-up.
            glEnable(GL_RASTERIZER_DISCARD);
            state = 1;
        }
    }
    return state == 1;
}

// Where particle i starts and how it moves: spread over the view, drifting.
void startOf(int i, double* pos, float* vel)
{
    // Lays the particles out on a grid 200 wide with a step of 0.1, with depth cycling through 37
    // values. Particle 12345 has column 145, row 61 and depth step 24, so it starts at (4.5, -3.9,
    // -44) with velocity (0.1, -0.2, 0.5).
    pos[0] = double((i % 200) - 100) * 0.1;
    pos[1] = double((i / 200 % 200) - 100) * 0.1;
    pos[2] = -(20.0 + double(i % 37));
    vel[0] = float(i % 7) * 0.1f - 0.3f;
    vel[1] = float(i % 5) * 0.1f - 0.2f;
    vel[2] = 0.5f;
}

void BM_ParticleFrame(benchmark::State& state)
{
    if (!startLegacy()) {
        state.SkipWithError("no GL display");
        return;
    }
    // Google Benchmark runs this function more than once: each run starts from an empty manager.
    fxInitParticleMgr();
    // Taken after the manager is initialised again, so the reference is to the one that call
    // leaves in place.
    ParticleMgr& m = *fxGetParticleMgr();
    const int16_t white = int16_t(fxGetDataFx()->findAtlasIndex("white"));
    gmlpFrameTime = 1000;
    for (int i = 0; i < kParticles; ++i) {
        Particle2* p = m.newParticle();
        double pos[3];
        float vel[3];
        startOf(i, pos, vel);
        p->position = p->previousPosition = p->spawnPosition = {pos[0], pos[1], pos[2]};
        p->velocity = {vel[0], vel[1], vel[2]};
        p->atlasIndex = white;
        p->lifetime = -1;
        // The start time equals the frame time set above, and the end lies 999,000 ms later. The
        // plain array uses the same pair, so both sides interpolate their size and alpha keys over
        // the same span.
        p->t0 = 1000;
        p->t3 = 1000000;
        p->alphaKeys[0] = 1;
        p->alphaKeys[1] = 0.5f;
        p->sizeKeys[0] = 0.05f;
        p->sizeKeys[1] = 0.1f;
        p->flags = PDEF_GRAVITY | PDEF_DRAG;
        p->gravity = -0.1f;
        p->drag = 0.01f;
    }
    uint32_t now = 1000;
    // One frame is 16 ms. The clock moves first because the update works from gmlpFrameTime, then
    // the lists are built from the updated particles, and the draw comes last.
    auto frame = [&] {
        now += 16;
        gmlpFrameTime = now;
        m.update();
        fxBuildParticleLists();
        m.drawOffscreenLegacy();
    };
    // Untimed frames let the manager's buffers grow to their working size, so the allocation count
    // taken next covers only the steady state.
    for (int i = 0; i < 3; ++i)
        frame();
    const long before = g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    // Waits for GL work still queued. It sits after the timed loop, so the wait is not part of the
    // frame time.
    glFinish();
    state.counters["allocs"] = benchmark::Counter(double(g_allocations.load() - before) / double(frames ? frames : 1));
    // The list size after the last frame shows how many particles were really drawn; a fall here
    // would make the timing look better than it is.
    state.counters["drawn"] = double(m.mainList.size());
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMillisecond);

// The same work on a plain array: the records the manager keeps, the same integration and quad,
// a std::sort by distance and the same vertices into a reserved array.
struct Plain {
    double pos[3];
    float vel[3];
    float alphaKeys[2], sizeKeys[2];
    float size, alpha, gravity, drag, distance;
    float colour[4];
    float corners[4][3];
    int32_t t0, t3, last;
};

void BM_PlainArrayFrame(benchmark::State& state)
{
    std::vector<Plain> ps(kParticles);
    for (int i = 0; i < kParticles; ++i) {
        Plain& p = ps[size_t(i)];
        startOf(i, p.pos, p.vel);
        p.alphaKeys[0] = 1;
        p.alphaKeys[1] = 0.5f;
        p.sizeKeys[0] = 0.05f;
        p.sizeKeys[1] = 0.1f;
        p.gravity = -0.1f;
        p.drag = 0.01f;
        // With the last update at 1000 and the first frame at 1016, the first time step is 0.016
        // s, not the whole clock value.
        p.t0 = p.last = 1000;
        p.t3 = 1000000;
    }
    // Sized for all particles, but only the first n entries are valid in a frame, where n is the
    // number that passed the frustum test.
    std::vector<Plain*> order(kParticles);
    // Each quad takes 4 corners of 9 floats (colour 4, texture 2, position 3), hence 36, and two
    // triangles of 3 indices, hence 6.
    std::vector<float> vertices(size_t(kParticles) * 36);
    std::vector<uint16_t> indices(size_t(kParticles) * 6);
    const float drift[3] = {-0.1f, -0.1f, 0.02f};
    int32_t now = 1000;
    // No warm-up is needed here: the arrays got their full size above, before the count is read.
    const long before = g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        now += 16;
        const CamViewPoint& cam = camGetViewPoint();
        const Vec3f E = {-cam.eyeOffset.x, -cam.eyeOffset.y, -cam.eyeOffset.z};
        size_t n = 0;
        for (Plain& p : ps) {
            // The fraction of the life gone by, held to 0..1 so the keys are never extrapolated.
            // At 1016 it is 16 / 999000, about 0.000016, and the size has barely left 0.05.
            const float f = std::clamp(float(now - p.t0) / float(p.t3 - p.t0), 0.0f, 1.0f);
            p.size = std::max(0.0f, p.sizeKeys[0] + (p.sizeKeys[1] - p.sizeKeys[0]) * f);
            p.alpha = std::clamp(p.alphaKeys[0] + (p.alphaKeys[1] - p.alphaKeys[0]) * f, 0.0f, 1.0f);
            p.colour[0] = p.colour[1] = p.colour[2] = 1;
            p.colour[3] = p.alpha;
            const float dt = float(now - p.last) * 0.001f;
            p.vel[2] += p.gravity * dt;
            const float s = mathFastSqrt(p.vel[0] * p.vel[0] + p.vel[1] * p.vel[1] + p.vel[2] * p.vel[2]);
            const float e = std::exp(-p.drag * dt);
            for (int k = 0; k < 3; ++k) {
                // Splits the velocity into direction and speed, scales the speed by the drag
                // factor, then adds drift as an acceleration. For a 0.016 s step the factor is
                // exp(-0.00016), about 0.99984, and the x drift adds -0.0016.
                p.vel[k] = p.vel[k] / s * (e * s) + drift[k] * dt;
                p.pos[k] += double(p.vel[k] * dt);
            }
            p.last = now;
            // The position is narrowed to float and its z is negated, so a particle stored at z
            // -44 is tested and drawn at 44.
            const float P[3] = {float(p.pos[0]), float(p.pos[1]), -float(p.pos[2])};
            const float off[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
            for (int c = 0; c < 4; ++c) {
                p.corners[c][0] = P[0] + p.size * (off[c][0] * cam.xAxis.x + off[c][1] * cam.yAxis.x);
                p.corners[c][1] = P[1] + p.size * (off[c][0] * cam.xAxis.y + off[c][1] * cam.yAxis.y);
                p.corners[c][2] = P[2] + p.size * (off[c][0] * cam.xAxis.z + off[c][1] * cam.yAxis.z);
            }
            const float d[3] = {P[0] - E.x, P[1] - E.y, P[2] - E.z};
            p.distance = mathFastSqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // A corner lies at most about 1.41 sizes from the centre when the camera axes are
            // perpendicular unit vectors, so a radius of two sizes covers the whole quad.
            if (frustumTestSphere(P, 2.0f * p.size))
                order[n++] = &p;
        }
        // Farthest first, the order blending needs. Only pointers move, not the records, and the
        // range stops at n because later entries are left over from earlier frames or null.
        std::sort(order.begin(), order.begin() + long(n), [](const Plain* a, const Plain* b) { return a->distance > b->distance; });
        float* v = vertices.data();
        uint16_t* idx = indices.data();
        for (size_t i = 0; i < n; ++i) {
            const Plain& p = *order[i];
            // Listed in the same corner order as the offsets used to build the corners; changing
            // one table without the other would turn or mirror the texture.
            const float uv[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
            for (int c = 0; c < 4; ++c) {
                const float vtx[9] = {p.colour[0], p.colour[1], p.colour[2], p.colour[3], uv[c][0], uv[c][1],
                                      p.corners[c][0], p.corners[c][1], p.corners[c][2]};
                std::copy(vtx, vtx + 9, v);
                v += 9;
            }
            const uint16_t b = uint16_t(i * 4);
            const uint16_t six[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
            std::copy(six, six + 6, idx);
            idx += 6;
        }
        // Handing the pointers to the benchmark library keeps the compiler from dropping the
        // vertex and index writes as unused.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        ++frames;
    }
    state.counters["allocs"] = benchmark::Counter(double(g_allocations.load() - before) / double(frames ? frames : 1));
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainArrayFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
