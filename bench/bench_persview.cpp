// One frame of the player's internal camera: head motion, the eye and angles, and the view matrix
// of a vehicle with its head nodes, against the same spring steps and matrix products written
// plainly in one function (goal: within 2x).
// bench-libs: vy7_client
#include "../tests/fakes/player_vehicle.h"

#include "app/gmlp.h"
#include "core/euler.h"
#include "core/mat.h"
#include "hud/pers.h"
#include "hud/persview.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

struct Scene {
    FakeCrewModel model{1};
    FakePlayerVehicle tank{VEH_TYPE_GROUND};
    Scene()
    {
        tank.vehicle.modelRoot = model.root;
        persSetPlayerVehicle(&tank.vehicle, 0);
        matIdentity4x4f(&tank.own()->bodyToWorld[0][0]);
        tank.own()->worldState.acceleration[0] = 3;
        tank.own()->worldState.acceleration[2] = -2;
        for (OBJECT* n : persGetPlayerState()->headNodes)
            eulerToMatrix(n->matrix, EULER_XYZ_STATIC, 0.1f, 0.2f, 0.3f);
    }
    ~Scene() { persClearPlayerVehicle(&tank.vehicle); }
};

void BM_InternalCameraFrame(benchmark::State& state)
{
    Scene scene;
    float eye[3], angles[3], view[16];
    for (auto _ : state) {
        gmlpFrameTime += 16;
        persUpdateHeadMotion();
        persUpdateCamera(eye, angles);
        persGetViewMatrix(view);
        benchmark::DoNotOptimize(eye);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_InternalCameraFrame);

// The same products inline: the head's spring in 1 ms steps over the 16 ms frame, three local
// rotations, the eye's angles from its matrix and the squeeze along the felt acceleration.
void BM_PlainProducts(benchmark::State& state)
{
    Scene scene;
    OBJECT* const* nodes = persGetPlayerState()->headNodes;
    float eye[3], angles[3], view[16];
    double look[3] = {0.01, 0.02, 0.03};
    double springP[3] = {}, springV[3] = {};
    const double force[3] = {-3, 0, 11.8}, stiffness[3] = {245, 245, 2450}, damping[3] = {20, 20, 20};
    for (auto _ : state) {
        for (int step = 0; step < 16; ++step)
            for (int i = 0; i < 3; ++i) {
                const double dt = 0.001, v = springV[i];
                const double v2 = v + force[i] * dt - stiffness[i] * springP[i] * dt - damping[i] * v * dt;
                springP[i] += (v + v2) / 2 * dt + force[i] * dt * dt / 2;
                springV[i] = v2;
            }
        benchmark::DoNotOptimize(springP);
        float a[16], b[16], c[16];
        eulerToMatrix(a, EULER_XYZ_STATIC, -0.01f, 0.02f, 0.03f);
        eulerToMatrix(b, EULER_XYZ_STATIC, float(-look[1]), float(-look[0]), float(-look[2]));
        matMultiply4x4f(c, b, a);
        eulerToMatrix(nodes[0]->dof->explicitLocal, EULER_XYZ_STATIC, 0, 0, 0);
        std::copy(c, c + 16, nodes[1]->dof->explicitLocal);
        eulerToMatrix(nodes[2]->dof->explicitLocal, EULER_XYZ_STATIC, -0.02f, -0.01f, -0.03f);
        const float* m = nodes[2]->matrix;
        eye[0] = -m[12], eye[1] = -m[13], eye[2] = -m[14];
        Vec3f e;
        eulerFromMatrix(&e, m, EULER_XYZ_STATIC);
        angles[0] = -e.x, angles[1] = -e.y, angles[2] = e.z - 1.5707964f;
        const double v[3] = {-3, 0, -2 - 9.8};
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const double s = 0.995 + 0.002 * len / 9.8;
        matIdentity4x4f(view);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                view[4 * i + j] = float((i == j) + (s - 1) * v[i] * v[j] / (len * len));
        look[0] += 1e-9;
        benchmark::DoNotOptimize(eye);
        benchmark::DoNotOptimize(angles);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_PlainProducts);

} // namespace

BENCHMARK_MAIN();
