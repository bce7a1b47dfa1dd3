#include "veh/vehgear.h"

#include "core/euler.h"
#include "core/mat.h"
#include "core/world.h"
#include "ml/mlloop.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/vehcmp.h"
#include "world/ob.h"
#include "world/trncd.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

constexpr double kPenaltyStiffness = 250000;
constexpr double kPenaltyDamping = 15000;

VehGroundProbeFn groundProbe = vehTerrainGroundProbe;

double cornerHeight(int x, int y, double range)
{
    std::mt19937 mt(vehBumpSeed(x, y));
    const double u = double(mt()) / 4294967296.0;
    return (u - 0.5) * range;
}

} // namespace

void vehSetGroundProbe(VehGroundProbeFn probe) { groundProbe = probe ? probe : vehTerrainGroundProbe; }

bool vehTerrainGroundProbe(const double start[3], const double end[3], double point[3], double normal[3])
{
    Vec3f a, b;
    worldToRender(&a, Vec3d{start[0], start[1], start[2]});
    worldToRender(&b, Vec3d{end[0], end[1], end[2]});
    const float s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
    float hit[3];
    OBJECT* node = nullptr;
    int triangle = -1;
    if (!trncdRayClosestHit(s, e, hit, &node, &triangle))
        return false;
    Vec3f r{hit[0], hit[1], hit[2]};
    if (node) {
        const float* m = node->matrix;
        r = Vec3f{hit[0] * m[0] + hit[1] * m[4] + hit[2] * m[8] + m[12], hit[0] * m[1] + hit[1] * m[5] + hit[2] * m[9] + m[13],
                  hit[0] * m[2] + hit[1] * m[6] + hit[2] * m[10] + m[14]};
    }
    Vec3d w;
    renderToWorld(&w, r);
    point[0] = w.x;
    point[1] = w.y;
    point[2] = w.z;
    // stand-in: the hit face's normal turned by the object's matrix; straight up until then
    normal[0] = normal[1] = 0;
    normal[2] = 1;
    return true;
}

unsigned vehBumpSeed(int cornerX, int cornerY)
{
    // Wrapping unsigned arithmetic: the sum and product of far corners overflow an int.
    return (unsigned(cornerX) + unsigned(cornerY)) * 256u;
}

int vehGroundBump(double* height, const double p[3], double cellSize, double range)
{
    *height = 0;
    if (cellSize < 0.0001 || range < 0.0001)
        return 0;
    Vec3f r;
    worldToRender(&r, Vec3d{p[0], p[1], p[2]});
    const double gx = r.x / cellSize, gy = r.y / cellSize;
    if (!std::isfinite(gx) || !std::isfinite(gy) || std::fabs(gx) > 2e9 || std::fabs(gy) > 2e9)
        return 0;
    const int x0 = int(std::floor(gx)), y0 = int(std::floor(gy));
    const double fx = gx - x0, fy = gy - y0;
    const double h00 = cornerHeight(x0, y0, range), h10 = cornerHeight(x0 + 1, y0, range);
    const double h01 = cornerHeight(x0, y0 + 1, range), h11 = cornerHeight(x0 + 1, y0 + 1, range);
    // The four edges, each interpolated along its length.
    const double south = h00 + (h10 - h00) * fx, north = h01 + (h11 - h01) * fx;
    const double west = h00 + (h01 - h00) * fy, east = h10 + (h11 - h10) * fy;
    const double ds = fy, dn = 1 - fy, dw = fx, de = 1 - fx;
    if (ds == 0)
        *height = south;
    else if (dn == 0)
        *height = north;
    else if (dw == 0)
        *height = west;
    else if (de == 0)
        *height = east;
    else {
        const double ws = 1 / ds, wn = 1 / dn, ww = 1 / dw, we = 1 / de;
        *height = (south * ws + north * wn + west * ww + east * we) / (ws + wn + ww + we);
    }
    return 0;
}

double vehGearProbe(VehicleComponent* k, VehicleModelData* d, double normal[3])
{
    auto* g = static_cast<VehicleGear*>(k->detail);
    double bump = 0;
    vehGroundBump(&bump, g->worldContact, g->bumpSize, g->bumpHeight);
    double up = g->collideLength > 0.01 ? g->collideLength : g->wheelRadius;
    const bool sea = d->vehicle && d->vehicle->type && d->vehicle->type->Type == VEH_TYPE_SEA;
    if (!sea && up < 1)
        up = 1;
    const double down = g->bumpHeight + 0.05;
    // The body's up axis in the world: the third row of the body-to-world rotation.
    const double axis[3] = {d->bodyToWorld[2][0], d->bodyToWorld[2][1], d->bodyToWorld[2][2]};
    double top[3], bottom[3], hit[3];
    for (int i = 0; i < 3; ++i) {
        top[i] = g->worldContact[i] + axis[i] * up;
        bottom[i] = g->worldContact[i] - axis[i] * down;
    }
    if (!groundProbe(top, bottom, hit, normal))
        return 1;
    if (sea && g->strutPosition > 0.9)
        return 1;
    const double dx = hit[0] - bottom[0], dy = hit[1] - bottom[1], dz = hit[2] - bottom[2];
    return -std::sqrt(dx * dx + dy * dy + dz * dz);
}

int vehGearContact(VehicleComponent* k, VehicleModelData* d, int)
{
    auto* g = k ? static_cast<VehicleGear*>(k->detail) : nullptr;
    if (!g || !d)
        return 0;
    // Contact point: the component's position in the model, placed in the world.
    Vec3d local{k->position[0], k->position[1], k->position[2]}, turned;
    matTransformPointd(&turned, local, &d->bodyToWorld[0][0]);
    g->worldContact[0] = d->modelPosition[0] + turned.x;
    g->worldContact[1] = d->modelPosition[1] + turned.y;
    g->worldContact[2] = d->modelPosition[2] + turned.z;
    // Its velocity: the body's, plus the point's turn over a thousandth of a second.
    const double* v = d->state.velocity;
    const double* a = d->state.angles;
    const double* w = d->state.angularVelocity;
    const double r[3] = {k->position[0] - d->centreOfGravity[0], k->position[1] - d->centreOfGravity[1],
                         k->position[2] - d->centreOfGravity[2]};
    float later[16];
    eulerToMatrixSwapped(later, 0, Vec3d{a[0] + w[0] * 0.001, -(a[1] + w[1] * 0.001), -(a[2] + w[2] * 0.001)});
    Vec3d now, then;
    matTransformPointd(&now, Vec3d{r[0], r[1], r[2]}, &d->bodyToWorld[0][0]);
    matTransformPointd(&then, Vec3d{r[0], r[1], r[2]}, later);
    g->contactVelocity[0] = -v[0] + (then.x - now.x) * 1000;
    g->contactVelocity[1] = v[1] + (then.y - now.y) * 1000;
    g->contactVelocity[2] = -v[2] + (then.z - now.z) * 1000;

    double normal[3] = {g->contactNormal[0], g->contactNormal[1], g->contactNormal[2]};
    double penetration = vehGearProbe(k, d, normal);
    double depth;
    if (penetration > 0) {
        // Out of the ground: counts as 0 and keeps the last normal.
        depth = (0 + g->lastPenetration) / 2;
        penetration = 0;
    } else {
        depth = (penetration + g->lastPenetration) / 2;
        for (int i = 0; i < 3; ++i)
            g->contactNormal[i] = normal[i];
    }
    g->lastPenetration = penetration;
    for (double& f : g->penaltyForce)
        f = 0;
    if (depth < 0) {
        const double* n = g->contactNormal;
        const double vn = g->contactVelocity[0] * n[0] + g->contactVelocity[1] * n[1] + g->contactVelocity[2] * n[2];
        const double size = kPenaltyStiffness * std::fabs(depth) - kPenaltyDamping * vn;
        for (int i = 0; i < 3; ++i)
            g->penaltyForce[i] = n[i] * size;
        // The record's sums take world forces with y mirrored, as the weights are given.
        const double F[3] = {g->penaltyForce[0], -g->penaltyForce[1], g->penaltyForce[2]};
        mlAddForceAtPoint(d, r, F);
    }
    return 0;
}

float vehApproxSqrt(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = (bits >> 1) + 0x1FC00000u;
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

namespace {

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(double out[3], const double a[3], const double b[3])
{
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}
bool normalise(double v[3], double least)
{
    const double n = std::sqrt(dot(v, v));
    if (n < least) {
        v[0] = v[1] = v[2] = 0;
        return false;
    }
    for (int i = 0; i < 3; ++i)
        v[i] /= n;
    return true;
}
double brakeInput(double b) { return b > 0.3 ? (b - 0.3) / 0.7 : 0.0; }

} // namespace

int vehGearFrictionForce(VehicleComponent* k, VehicleModelData* d, int tickMs, const double nonContact[3],
                         const double penaltySum[3])
{
    auto* g = k ? static_cast<VehicleGear*>(k->detail) : nullptr;
    if (!g || !d)
        return 0;
    for (double& f : g->frictionForce)
        f = 0;
    const double* P = g->penaltyForce;
    const double N = std::sqrt(dot(P, P));
    if (N <= 0 || d->hooked) {
        if (d->hooked)
            g->spin = 0;
        return 0;
    }
    // The share of the tick's other forces that falls on this contact, and its part along the ground.
    double share[3];
    for (int i = 0; i < 3; ++i)
        share[i] = penaltySum[i] != 0 ? nonContact[i] * (P[i] / penaltySum[i]) : 0.0;
    double along[3], sp[3];
    cross(sp, share, P);
    cross(along, sp, P);
    normalise(along, 0.00001);
    double staticSize = dot(share, along);
    const double limit = g->friction * N;
    staticSize = staticSize > limit ? limit : staticSize < -limit ? -limit : staticSize;
    const double staticForce[3] = {-along[0] * staticSize, -along[1] * staticSize, -along[2] * staticSize};

    // Rolling resistance and brakes.
    double roll = g->rollCoefficient != 0 ? g->rollCoefficient : 0.02;
    if (g->atSpeedSpeed > 0.001)
        roll += std::fabs(g->spin * g->wheelRadius) / g->atSpeedSpeed * (g->atSpeedRollCoefficient - roll);
    const double left = brakeInput(d->brakeLeft), right = brakeInput(d->brakeRight), both = brakeInput(d->brakeBoth);
    double fraction = 0;
    if (g->brakeType == 1)
        fraction = left > both ? left : both;
    else if (g->brakeType == 2)
        fraction = right > both ? right : both;
    else if (g->brakeType == 3)
        fraction = both;
    double brake = fraction * g->brakeStrength;
    if (g->rollingFactor > 0.0001)
        roll *= g->rollingFactor;
    const double inertia = g->wheelRotationalInertia != 0 ? g->wheelRotationalInertia : 1.0;
    const double resistance = roll * N + brake + inertia * 0.1;

    // The wheel's frame on the ground: normal, forward (the body's forward laid on the ground), side.
    double n[3] = {P[0] / N, P[1] / N, P[2] / N};
    const double bodyForward[3] = {d->bodyToWorld[1][0], d->bodyToWorld[1][1], d->bodyToWorld[1][2]};
    double side[3], forward[3];
    cross(side, bodyForward, n);
    normalise(side, 1e-9);
    cross(forward, n, side);
    const double vLong = dot(g->contactVelocity, forward), vLat = dot(g->contactVelocity, side);
    const double sLong = dot(staticForce, forward), sLat = dot(staticForce, side);

    const double step = tickMs * 0.001 / 15;
    double sumLong = 0, sumLat = 0, sumSpin = 0;
    for (int i = 0; i < 15; ++i) {
        const double rim = g->spin * g->wheelRadius;
        const float slip = vehApproxSqrt(float((vLong - rim) * (vLong - rim) + vLat * vLat));
        const double s = slip;
        const double q = s < 0.2 ? 5 * s : 1.0;
        const double dirLong = s > 0 ? (vLong - rim) / s : 0, dirLat = s > 0 ? vLat / s : 0;
        const double fLong = -g->slidingFriction * q * dirLong * N + (1 - q) * sLong;
        const double fLat = -g->slidingFriction * q * dirLat * N + (1 - q) * sLat;
        // stand-in: the engine's torque on the rim joins with the engine update
        const double rimForce = -fLong;
        double net;
        if (g->spin > 0) {
            net = rimForce - resistance;
            if (g->spin <= 1 && std::fabs(rimForce) <= resistance)
                net *= g->spin;
        } else {
            net = rimForce + resistance;
            if (g->spin >= -1 && std::fabs(rimForce) <= resistance)
                net *= -g->spin;
        }
        g->spin += net * g->wheelRadius / inertia * step;
        sumLong += fLong;
        sumLat += fLat;
        sumSpin += g->spin;
    }
    double fLong = sumLong / 15, fLat = sumLat / 15;
    g->spin = sumSpin / 15;
    if (g->castorRotationalInertia > 0.001 && !d->tailLock)
        fLat = 0;
    for (int i = 0; i < 3; ++i)
        g->frictionForce[i] = forward[i] * fLong + side[i] * fLat;
    const double r[3] = {k->position[0] - d->centreOfGravity[0], k->position[1] - d->centreOfGravity[1],
                         k->position[2] - d->centreOfGravity[2]};
    const double F[3] = {g->frictionForce[0], -g->frictionForce[1], g->frictionForce[2]};
    mlAddForceAtPoint(d, r, F);
    return 0;
}
