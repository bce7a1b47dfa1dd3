#include "ml/mlloop.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "core/mat.h"
#include "ml/mldata.h"
#include "ml/mlforces.h"
#include "ml/mlmodel.h"
#include "ml/mlspawn.h"
#include "veh/fmengine.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehgear.h"
#include "veh/vehtype.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kDt = 0.02;
constexpr double kGravity = 9.8;
constexpr double kMaxAngularVelocity = 4.2;
constexpr double kCrashEjectAcceleration = 100;

uint32_t globalTickCount = 0;
int32_t modellingActive = 0;
// The crash-eject flag and when it was last raised (0 never).
int32_t crashEject = 0;
uint32_t crashEjectTime = 0;

// VY7_VEHICLE_TRACE=1: one log line a tick with the world state.
bool traceTicks()
{
    static const bool on = [] {
        const char* s = std::getenv("VY7_VEHICLE_TRACE");
        return s && std::strcmp(s, "1") == 0;
    }();
    return on;
}

void guardVector(double* v, const double* previous, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            v[i] = previous[i];
}

bool isType(const VehicleModelData* d, int type)
{
    return d->vehicle && d->vehicle->type && d->vehicle->type->Type == type;
}

void composeAngles(double angles[3], const double delta[3])
{
    // The body-frame increment is turned first, then the orientation.
    Vec3d out;
    eulerCombine(&out, Vec3d{delta[0], delta[1], delta[2]}, Vec3d{angles[0], angles[1], angles[2]});
    angles[0] = out.x;
    angles[1] = out.y;
    angles[2] = out.z;
}

void runTick(VehicleModelData* d)
{
    ++globalTickCount;
    ++d->tickCount;
    std::memset(d->ballastGroupSum, 0, sizeof d->ballastGroupSum);
    std::memset(d->ballastGroupCapacity, 0, sizeof d->ballastGroupCapacity);
    mlGuardState(d);

    d->prevState = d->state;
    std::memcpy(d->prevInertia, d->inertia, sizeof d->inertia);
    std::memcpy(d->prevCentreOfGravity, d->centreOfGravity, sizeof d->centreOfGravity);
    std::memcpy(d->prevForce, d->force, sizeof d->force);
    std::memcpy(d->prevMoment, d->moment, sizeof d->moment);

    // Mass properties; the angular momentum is kept through a change of inertia.
    double L[3];
    for (int i = 0; i < 3; ++i)
        L[i] = d->state.angularVelocity[i] * d->inertia[i];
    double mass, cog[3], inertia[3];
    if (mlMassProperties(d, &mass, cog, inertia)) {
        d->totalMass = mass;
        std::memcpy(d->centreOfGravity, cog, sizeof cog);
        std::memcpy(d->inertia, inertia, sizeof inertia);
    }
    if (d->tickCount > 1 || d->prevCentreOfGravity[0] || d->prevCentreOfGravity[1] || d->prevCentreOfGravity[2]) {
        Vec3d shift{d->centreOfGravity[0] - d->prevCentreOfGravity[0], d->centreOfGravity[1] - d->prevCentreOfGravity[1],
                    d->centreOfGravity[2] - d->prevCentreOfGravity[2]},
            turned;
        matTransformPointd(&turned, shift, &d->bodyToWorld[0][0]);
        d->state.position[0] += turned.x;
        d->state.position[1] += turned.y;
        d->state.position[2] += turned.z;
    }
    for (int i = 0; i < 3; ++i)
        if (d->inertia[i] != 0)
            d->state.angularVelocity[i] = L[i] / d->inertia[i];
    for (int i = 0; i < 3; ++i) {
        d->force[i] = 0;
        d->moment[i] = 0;
    }
    d->selectionName[0] = 0;

    if (!isType(d, VEH_TYPE_PERSON) && d->components) {
        double a[3] = {}, b[3] = {};
        VehicleComponentTable* t = d->components;
        fmBeginEngineMessages();
        mlBeginComponentTick(d);
        for (int i = 0; i < t->count; ++i)
            mlUpdateComponent(&t->components[i], d, ML_TICK_MS, 0, a, b);
        a[0] = -d->force[0];
        a[1] = d->force[1];
        a[2] = -d->force[2];
        // B: the gear's penalty forces, world frame.
        for (int i = 0; i < t->count; ++i) {
            const VehicleComponent& k = t->components[i];
            if (k.type == VEH_COMP_GEAR && k.state == VEH_COMP_LIVE && k.detail) {
                const double* p = static_cast<const VehicleGear*>(k.detail)->penaltyForce;
                for (int j = 0; j < 3; ++j)
                    b[j] += p[j];
            }
        }
        for (int i = 0; i < t->count; ++i)
            mlUpdateComponent(&t->components[i], d, ML_TICK_MS, 1, a, b);
        fmEndEngineMessages();
    }
    // stand-in: the trooper step moves a person

    if (d->controlMode < 2) {
        if (!d->hooked) {
            mlGuardState(d);
            mlIntegrate(d, d->totalMass, d->inertia, kDt, d->physicsVersion > 2);
        }
        const VehicleDynamicsState& p = d->prevState;
        double* x = d->state.position;
        double step[3], turn[3];
        for (int i = 0; i < 3; ++i) {
            step[i] = (d->state.acceleration[i] + p.acceleration[i]) / 2 * 0.5 * kDt * kDt + p.velocity[i] * kDt;
            turn[i] = (d->state.angularAcceleration[i] + p.angularAcceleration[i]) / 2 * 0.5 * kDt * kDt +
                      d->state.angularVelocity[i] * kDt;
        }
        x[0] -= step[0];
        x[1] += step[1];
        x[2] -= step[2];
        composeAngles(d->state.angles, turn);
        if (d->settleTicks > 0) {
            std::memcpy(d->state.position, p.position, sizeof p.position);
            std::memcpy(d->state.angles, p.angles, sizeof p.angles);
            --d->settleTicks;
        }
        mlWingBreakCheck(d, kDt);
        // stand-in: the hull contact test joins here
        const double* acc = d->state.acceleration;
        const double g = std::sqrt(acc[0] * acc[0] + acc[1] * acc[1] + acc[2] * acc[2]);
        if (g > kCrashEjectAcceleration) {
            crashEject = 1;
            if (crashEjectTime == 0 || int32_t(gmlpFrameTime - crashEjectTime) > 1000)
                crashEjectTime = gmlpFrameTime ? gmlpFrameTime : 1;
        }
        if (crashEject && int32_t(gmlpFrameTime - crashEjectTime) > 1000)
            crashEject = 0;
        // stand-in: the damage part "crashejectriders" takes the flag
        for (int i = 0; i < 3; ++i)
            d->accelerationSum[i] += acc[i];
        if (d->sledgehammerStabilizer == 1) {
            d->state.angularVelocity[0] *= 0.9;
            d->state.angularVelocity[1] *= 0.9;
        }
    }
    if (d->hitsPending) {
        std::memset(d->pendingHitEnergy, 0, sizeof d->pendingHitEnergy);
        std::memset(d->pendingHitCount, 0, sizeof d->pendingHitCount);
        d->hitsPending = 0;
    }
    if (d->crashed) {
        std::memcpy(d->state.position, d->prevState.position, sizeof d->state.position);
        std::memcpy(d->state.angles, d->prevState.angles, sizeof d->state.angles);
        for (int i = 0; i < 3; ++i)
            d->state.angularVelocity[i] = d->state.velocity[i] = d->worldState.velocity[i] = d->state.acceleration[i] = 0;
    }
    d->prevModelTime = d->modelTime;
    d->modelTime += ML_TICK_MS;
    mlUpdateWorldState(d);
    d->modelTimeCopy = d->modelTime;
    if (traceTicks()) {
        const VehicleDynamicsState& w = d->worldState;
        dbgMessage(DBG_VEHICLE, 1, "Vehicle tick %u pos %.6f %.6f %.6f vel %.6f %.6f %.6f ang %.6f %.6f %.6f", d->tickCount,
                   w.position[0], w.position[1], w.position[2], w.velocity[0], w.velocity[1], w.velocity[2],
                   w.angles[0], w.angles[1], w.angles[2]);
    }
    d->prevCrewKilled = d->crewKilled;
    d->crewKilled = 0;
    mlEndComponentTick(d);
    modellingActive = 0;
}

} // namespace

uint32_t mlGlobalTickCount() { return globalTickCount; }
int mlCrashEjectRiders() { return crashEject; }

int mlTicksDue(int32_t d)
{
    if (d < 0)
        return 0;
    const int n = d / ML_TICK_MS;
    return n > ML_MAX_TICKS ? ML_MAX_TICKS : n;
}

void mlAddForceAtPoint(VehicleModelData* d, const double r[3], const double F[3])
{
    Vec3d f;
    vecRotateEulerd(&f, Vec3d{F[0], F[1], F[2]},
                    Vec3d{d->state.angles[0], d->state.angles[1], d->state.angles[2]});
    d->moment[0] += r[0] * f.z - r[2] * f.x;
    d->moment[1] += r[1] * f.z - r[2] * f.y;
    d->moment[2] += r[0] * f.y - r[1] * f.x;
    d->force[0] -= F[0];
    d->force[1] -= F[1];
    d->force[2] -= F[2];
}

void mlIntegrate(VehicleModelData* d, double M, const double I[3], double dt, int gyroscopic)
{
    VehicleDynamicsState& s = d->state;
    double a0[3], e0[3];
    std::memcpy(a0, s.acceleration, sizeof a0);
    std::memcpy(e0, s.angularAcceleration, sizeof e0);
    const double* T = d->moment;
    const double* w = s.angularVelocity;
    // A zero (or non-finite) divisor gives that axis no acceleration rather than an infinity.
    auto over = [](double n, double m) { return m != 0 && std::isfinite(m) ? n / m : 0.0; };
    for (int i = 0; i < 3; ++i)
        s.acceleration[i] = over(d->force[i], M);
    double e[3];
    if (gyroscopic) {
        e[1] = over(T[1] + (I[0] - I[2]) * w[0] * w[2], I[1]);
        e[0] = over(T[0] + (I[2] - I[1]) * w[1] * w[2], I[0]);
        e[2] = over(T[2] + (I[1] - I[0]) * w[0] * w[1], I[2]);
    } else {
        for (int i = 0; i < 3; ++i)
            e[i] = over(T[i], I[i]);
    }
    std::memcpy(s.angularAcceleration, e, sizeof e);
    for (int i = 0; i < 3; ++i) {
        s.velocity[i] += (a0[i] + s.acceleration[i]) / 2 * dt;
        s.angularVelocity[i] += (e0[i] + e[i]) / 2 * dt;
        if (s.angularVelocity[i] > kMaxAngularVelocity)
            s.angularVelocity[i] = kMaxAngularVelocity;
        if (s.angularVelocity[i] < -kMaxAngularVelocity)
            s.angularVelocity[i] = -kMaxAngularVelocity;
    }
}

void mlGuardState(VehicleModelData* d)
{
    VehicleDynamicsState& s = d->state;
    const VehicleDynamicsState& p = d->prevState;
    guardVector(s.velocity, p.velocity, 3);
    guardVector(s.acceleration, p.acceleration, 3);
    guardVector(s.angularVelocity, p.angularVelocity, 3);
    guardVector(s.angularAcceleration, p.angularAcceleration, 3);
    guardVector(d->force, d->prevForce, 3);
    guardVector(d->moment, d->prevMoment, 3);
    // The position and angles too: a non-finite step would otherwise stay for good.
    guardVector(s.position, p.position, 3);
    guardVector(s.angles, p.angles, 3);
    double* wv = d->worldState.velocity;
    const double fallback[3] = {-s.velocity[0], s.velocity[1], -s.velocity[2]};
    guardVector(wv, fallback, 3);
}

bool mlMassProperties(VehicleModelData* d, double* mass, double cog[3], double inertia[3])
{
    VehicleComponentTable* t = d->components;
    if (!t || t->count <= 0)
        return false;
    double m = 0, c[3] = {};
    for (int i = 0; i < t->count; ++i) {
        const VehicleComponent& k = t->components[i];
        m += k.mass;
        for (int j = 0; j < 3; ++j)
            c[j] += k.mass * k.position[j];
    }
    if (m == 0 || !std::isfinite(m))
        return false;
    for (int j = 0; j < 3; ++j) {
        c[j] /= m;
        if (!std::isfinite(c[j]))
            return false; // the old centre is kept
    }
    double I[3] = {};
    for (int i = 0; i < t->count; ++i) {
        const VehicleComponent& k = t->components[i];
        const double r[3] = {k.position[0] - c[0], k.position[1] - c[1], k.position[2] - c[2]};
        I[0] += k.mass * (r[0] * r[0] + r[2] * r[2]) + k.inertiaRoll;
        I[1] += k.mass * (r[1] * r[1] + r[2] * r[2]) + k.inertiaPitch;
        I[2] += k.mass * (r[0] * r[0] + r[1] * r[1]) + k.inertiaYaw;
    }
    *mass = m;
    std::memcpy(cog, c, sizeof c);
    std::memcpy(inertia, I, sizeof I);
    return true;
}

void mlNoteKillingComponent(VehicleModelData* d, const VehicleComponent* k)
{
    if (!d || !k || d->killRecorded)
        return;
    d->killRecorded = 1;
    std::memcpy(d->killingComponent, k->name, sizeof d->killingComponent);
    d->killingComponent[sizeof d->killingComponent - 1] = 0;
    dbgMessage(DBG_VEHICLE, 2, "Vehicle killed by component %s", d->killingComponent);
    // stand-in: the killed-by report is sent to the host
}

void mlCriticalFailureCheck(VehicleModelData* d, VehicleComponent* k, bool failed)
{
    if (!d || !k)
        return;
    const int cls = k->criticalSecondary;
    const bool inClass = cls >= 1 && cls <= 6;
    if (!k->criticalPrimary && !inClass)
        return;
    if (failed) {
        if (k->criticalPrimary) {
            d->destroyed = 1;
            mlNoteKillingComponent(d, k);
        }
        // Each failed member counts once, however often it is updated: a class of n needs n.
        if (inClass && !k->criticalCounted) {
            k->criticalCounted = 1;
            ++d->criticalCount[cls - 1];
        }
    }
    if (inClass && !d->killRecorded && d->criticalLimit[cls - 1] > 0 &&
        d->criticalCount[cls - 1] >= d->criticalLimit[cls - 1])
        mlNoteKillingComponent(d, k);
}

void mlUpdateComponent(VehicleComponent* k, VehicleModelData* d, int tickMs, int pass, double contactA[3],
                       double contactB[3])
{
    const double r[3] = {k->position[0] - d->centreOfGravity[0], k->position[1] - d->centreOfGravity[1],
                         k->position[2] - d->centreOfGravity[2]};
    if (pass == 0) {
        if (k->type == VEH_COMP_GEAR && k->state == VEH_COMP_LIVE)
            vehGearContact(k, d, tickMs);
        if (d->controlMode < 2 && k->state == VEH_COMP_LIVE) {
            if (k->type == VEH_COMP_AIRFOIL)
                mlUpdateAirfoil(k, d, tickMs);
            else if (k->type == VEH_COMP_ENGINE)
                mlUpdateEngine(k, d, tickMs);
        }
        // stand-in: the tow and haul updates add their forces here
        const double weight[3] = {0, 0, -kGravity * k->mass};
        mlAddForceAtPoint(d, r, weight);
    }
    if (pass == 1 && k->type == VEH_COMP_GEAR) {
        if (k->state == VEH_COMP_LIVE) {
            const double other[3] = {contactA[0] - contactB[0], contactA[1] - contactB[1], contactA[2] - contactB[2]};
            vehGearFrictionForce(k, d, tickMs, other, contactB);
        }
        mlCriticalFailureCheck(d, k, k->damage >= k->damageLevels[3]);
    }
    // stand-in: the crew and mount updates run their critical-failure checks
}

int mlModelOwnVehicle(VehicleModelData* d)
{
    if (!d)
        return 0;
    const uint32_t now = gmlpFrameTime;
    mlGuardState(d);
    mlUpdateDamageSounds(d);
    Vehicle* v = d->vehicle;
    if (v && v->spawnProtected) {
        const double* p = d->worldState.position;
        const double dx = p[0] - d->spawnPosition[0], dy = p[1] - d->spawnPosition[1], dz = p[2] - d->spawnPosition[2];
        if (int32_t(now - d->spawnTime) > v->protectSeconds * 1000 ||
            dx * dx + dy * dy + dz * dz > v->protectRadius * v->protectRadius)
            mlSetSpawnProtection(v, 0);
    }
    if (d->modelTime == 0)
        d->modelTime = now;
    if (d->respawnFlag == 1) {
        d->respawnFlag = 0;
        d->spawnTime = d->modelTime = now;
        if (v)
            mlSetSpawnProtection(v, 1);
    }
    if (d->placedTime == 0) {
        if (v)
            mlResetVehiclePos(v);
        d->placedTime = now;
    }
    const int32_t due = int32_t(now - d->modelTime);
    int n = mlTicksDue(due);
    if (due < 0) {
        d->modelTime = now;
        dbgMessage(DBG_VEHICLE, 1, "Deltatime in modelling loop was negative!!!");
    } else if (due / ML_TICK_MS > ML_MAX_TICKS) {
        d->modelTime = now - 4000;
        dbgMessage(DBG_VEHICLE, 1, "Number of modelling loop tics exceeded %d for one frame", ML_MAX_TICKS);
    }
    if ((d->components && d->components->count > 0) || isType(d, VEH_TYPE_PERSON)) {
        modellingActive = 1;
        mlBeginEngineFrame(d);
        for (int i = 0; i < n; ++i)
            runTick(d);
    }
    for (int i = 0; i < 6; ++i)
        if (d->criticalLimit[i] > 0 && d->criticalCount[i] >= d->criticalLimit[i])
            d->destroyed = 1;
    if (isType(d, VEH_TYPE_GROUND))
        d->crashed = 0;
    // g-load: ground vehicles report 1.
    if (isType(d, VEH_TYPE_GROUND)) {
        d->gLoad = 1.0f;
    } else {
        const double* a = d->state.acceleration;
        Vec3d out;
        matTransformPointd(&out, Vec3d{-a[0], a[1], kGravity - a[2]}, &d->worldToBody[0][0]);
        d->gLoad = float(out.z / kGravity);
    }
    return 0;
}
