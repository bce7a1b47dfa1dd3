/*
 * Steps the own vehicle's physics in fixed ticks, catching up with the game clock once a frame.
 * mlModelOwnVehicle works out how many ticks are due and runs runTick for each, then does the
 * checks that need doing once a frame. A tick saves the last state, refreshes mass and centre of
 * gravity, lets the components add to the record's force and moment in two passes, integrates
 * those sums and derives the world state. The state frame has x and z reversed against the world
 * frame, so many lines flip those two signs. Force and moment are sums cleared each tick, so
 * whatever adds to them has to run between the clearing and mlIntegrate.
 */
#include "ml/mlloop.h"
#include "ml/mlcarrier.h"
#include "fx/visdam.h"
#include "app/ddp.h"
#include "platform/plat_window.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "core/mat.h"
#include "hud/gauges.h"
#include "hud/perscrew.h"
#include "ml/ezmanager.h"
#include "ml/mlcontrols.h"
#include "ml/mldata.h"
#include "ml/mldeploy.h"
#include "ml/mlforces.h"
#include "veh/fmatmos.h"
#include "ml/mlmodel.h"
#include "ml/mlnear.h"
#include "ml/mlmount.h"
#include "ml/mlspawn.h"
#include "veh/fmengine.h"
#include "veh/fmmotion.h"
#include "veh/veh.h"
#include "veh/vehcarrier.h"
#include "veh/vehcmp.h"
#include "veh/vehend.h"
#include "veh/vehgear.h"
#include "veh/vehtype.h"
#include "veh/vehmodel.h"
#include "sound/sndslot.h"
#include "world/ob.h"
#include "core/world.h"
#include "veh/vehweapon.h"
#include "ui/chat.h"
#include "ui/chat_session.h"
#include "ui/uiloc.h"
#include "weap/weap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>

namespace {

// The integrator's step in seconds. Components get the same tick as ML_TICK_MS, so the two have to
// change together or forces and motion would run at different rates.
constexpr double kDt = 0.02;
constexpr double kGravity = 9.8;
constexpr double kMaxAngularVelocity = 4.2;
// In m/s², a little over 10 g. It is compared with the length of the whole acceleration vector,
// whatever its direction.
constexpr double kCrashEjectAcceleration = 100;
constexpr double kJumpSpeed = 400;
constexpr int kStartBrakeTicks = 50;
constexpr uint32_t kSideIgnoreAfterSpawn = 120000;  // ms
constexpr uint32_t kSideIgnoreAfterCarrier = 15000; // ms
constexpr double kPropellerStrikeExtra = 1000;      // J past the fail level

uint32_t globalTickCount = 0;
int32_t modellingActive = 0;
// The crash-eject flag and when it was last raised (0 never).
int32_t crashEject = 0;
// 0 stands for never, which is why a clock reading of 0 is stored as 1.
uint32_t crashEjectTime = 0;

// VY7_VEHICLE_TRACE=1: one log line a tick with the world state; =N (above 1) also closes the
// client as the user would once the own vehicle's tick N is logged.
long traceSetting()
{
    // The environment is read once, on first use. The whole string has to be a positive number:
    // "500" gives 500, while "5x", "0", "-3" and an empty string all leave the trace off.
    static const long n = [] {
        const char* s = std::getenv("VY7_VEHICLE_TRACE");
        char* end = nullptr;
        const long v = s ? std::strtol(s, &end, 10) : 0;
        return s && *s && end && *end == 0 && v > 0 ? v : 0;
    }();
    return n;
}

bool traceTicks() { return traceSetting() > 0; }

void traceDone(uint32_t tick)
{
    // The close is asked for once. The flag is set before the window is looked up, so later ticks
    // don't try again even when there was no window.
    static bool closed = false;
    const long last = traceSetting();
    if (last > 1 && long(tick) >= last && !closed) {
        closed = true;
        if (PlatWindow* w = ddpGetWindow())
            platPostMessage(w, PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE, 0);
    }
}

// An aircraft's tick also logs what a landing is judged by: how many wheels are in the ground and
// the load they carry, and where the elevator, its trim, the throttle and the brakes stand.
void traceFlight(const VehicleModelData* d)
{
    // A wheel counts as in the ground when its gear is live and its last penetration is negative;
    // the negated comparison also drops a NaN. The load adds up the lengths of the penalty forces,
    // not their vector sum, so opposed side forces don't cancel.
    int wheels = 0;
    double load = 0;
    if (const VehicleComponentTable* t = d->components)
        for (int i = 0; i < t->count; ++i) {
            const VehicleComponent& k = t->components[i];
            const auto* g = static_cast<const VehicleGear*>(k.detail);
            if (k.type != VEH_COMP_GEAR || k.state != VEH_COMP_LIVE || !g || !(g->lastPenetration < 0))
                continue;
            ++wheels;
            load += std::sqrt(g->penaltyForce[0] * g->penaltyForce[0] + g->penaltyForce[1] * g->penaltyForce[1] +
                              g->penaltyForce[2] * g->penaltyForce[2]);
        }
    dbgMessage(DBG_VEHICLE, 1, "Vehicle tick %u wheels %d load %.0f elevator %.4f trim %.4f throttle %.3f brakes %.2f",
               d->tickCount, wheels, load, d->elevator.position, d->elevator.trim, d->throttle.position,
               std::max({d->brakeLeft, d->brakeRight, d->brakeBoth}));
}

void guardVector(double* v, const double* previous, int n)
{
    // Works element by element: one bad axis takes its previous value and the others keep their
    // new ones. The previous vector isn't checked, so it has to be finite itself for the repair to
    // work.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            v[i] = previous[i];
}

bool isType(const VehicleModelData* d, int type)
{
    // False without a vehicle or type, so a bare record is treated as neither soldier, aircraft
    // nor ground vehicle and still runs the component passes.
    return d->vehicle && d->vehicle->type && d->vehicle->type->Type == type;
}

void composeAngles(double angles[3], const double delta[3])
{
    // The increment is about the body's own axes: the orientation turns first, then the increment
    // (in the other order a pitch rate facing east would roll the vehicle, and facing south pitch it
    // the wrong way).
    Vec3d out;
    eulerCombine(&out, Vec3d{angles[0], angles[1], angles[2]}, Vec3d{delta[0], delta[1], delta[2]});
    angles[0] = out.x;
    angles[1] = out.y;
    angles[2] = out.z;
}

void runTick(VehicleModelData* d)
{
    ++globalTickCount;
    ++d->tickCount;
    if (EZManager* m = ezGetCurrentManager())
        m->tick(ML_TICK_MS / 1000.0);
    // mlUpdateBallast adds each member to these sums in the first pass; without the clearing they
    // would grow from tick to tick.
    std::memset(d->ballastGroupSum, 0, sizeof d->ballastGroupSum);
    std::memset(d->ballastGroupCapacity, 0, sizeof d->ballastGroupCapacity);
    mlUpdateDeployables(d, ML_TICK_MS);
    // The jump check, once a frame: a move faster than 400 m/s forces the near-object scan.
    bool jumped = false;
    const uint32_t now = gmlpFrameTime;
    // The frame time stays the same through a frame's ticks, so the first tick does the check and
    // the rest skip it.
    if (now != d->lastJumpCheckTime) {
        const double dx = d->state.position[0] - d->prevState.position[0],
                     dy = d->state.position[1] - d->prevState.position[1];
        // The signed difference turns negative if the clock steps back, and the test for positive
        // seconds then rules out a jump. A last check time of 0 does the same for the first check.
        const double seconds = int32_t(now - d->lastJumpCheckTime) / 1000.0;
        jumped = d->lastJumpCheckTime != 0 && seconds > 0 && std::sqrt(dx * dx + dy * dy) / seconds > kJumpSpeed;
        d->lastJumpCheckTime = now;
    }
    mlUpdateNearObjects(d, jumped ? 1 : 0);
    mlGatherCollisionCandidates(d);
    // Has to come before the copy into prevState. That copy is what later guards fall back on, so
    // a non-finite value stored there could no longer be repaired.
    mlGuardState(d);

    // Everything about to be recomputed is kept: the integrator averages old and new
    // accelerations, and the guard needs the last good force and moment.
    d->prevState = d->state;
    std::memcpy(d->prevInertia, d->inertia, sizeof d->inertia);
    std::memcpy(d->prevCentreOfGravity, d->centreOfGravity, sizeof d->centreOfGravity);
    std::memcpy(d->prevForce, d->force, sizeof d->force);
    std::memcpy(d->prevMoment, d->moment, sizeof d->moment);

    // Mass properties; the angular momentum is kept through a change of inertia.
    double L[3];
    // Taken with the old inertia, before the mass properties change. If an axis goes from 2000 to
    // 1000 while turning at 0.5, its momentum of 1000 makes the new rate 1.0.
    for (int i = 0; i < 3; ++i)
        L[i] = d->state.angularVelocity[i] * d->inertia[i];
    double mass, cog[3], inertia[3];
    // On failure (no components, no mass, a non-finite centre) the last mass, centre and inertia
    // stay in force.
    if (mlMassProperties(d, &mass, cog, inertia)) {
        d->totalMass = mass;
        std::memcpy(d->centreOfGravity, cog, sizeof cog);
        std::memcpy(d->inertia, inertia, sizeof inertia);
    }
    // The state's position is that of the centre of gravity, so when the centre moves within the
    // body the position moves by the same shift turned into the world; otherwise the whole body
    // would slip. On the first tick an all-zero previous centre means none was worked out yet, and
    // no shift is made.
    if (d->tickCount > 1 || d->prevCentreOfGravity[0] || d->prevCentreOfGravity[1] || d->prevCentreOfGravity[2]) {
        Vec3d shift{d->centreOfGravity[0] - d->prevCentreOfGravity[0], d->centreOfGravity[1] - d->prevCentreOfGravity[1],
                    d->centreOfGravity[2] - d->prevCentreOfGravity[2]},
            turned;
        matTransformPointd(&turned, shift, &d->bodyToWorld[0][0]);
        d->state.position[0] += turned.x;
        d->state.position[1] += turned.y;
        d->state.position[2] += turned.z;
    }
    // An axis with no inertia keeps its rate rather than dividing by zero.
    for (int i = 0; i < 3; ++i)
        if (d->inertia[i] != 0)
            d->state.angularVelocity[i] = L[i] / d->inertia[i];
    // Offsets are lever arms from the centre of gravity, so they follow the new centre. The gear,
    // tow and haul points use them for their moments later in the tick.
    if (VehicleComponentTable* t = d->components)
        for (int i = 0; i < t->count; ++i)
            for (int j = 0; j < 3; ++j)
                t->components[i].offset[j] = t->components[i].position[j] - d->centreOfGravity[j];
    for (int i = 0; i < 3; ++i) {
        d->force[i] = 0;
        d->moment[i] = 0;
    }
    d->selectionName[0] = 0;

    // Two passes, because friction depends on the load. The first gathers weights, lift, thrust
    // and ground contact from all the components; the second gives the gear those totals, which no
    // single component could know while the first pass was still running.
    if (!isType(d, VEH_TYPE_PERSON) && d->components) {
        double a[3] = {}, b[3] = {};
        VehicleComponentTable* t = d->components;
        fmBeginEngineMessages();
        mlBeginComponentTick(d);
        for (int i = 0; i < t->count; ++i)
            mlUpdateComponent(&t->components[i], d, ML_TICK_MS, 0, a, b);
        mlCheckLineColliders(d, a, b, 0);
        // A: the tick's forces so far in the world frame; B holds the gear's penalty forces.
        a[0] = -d->force[0];
        // Undoes the signs of the state frame. A weight of 9800 N is held as +9800 in force[2] and
        // becomes -9800 here, downward in the world.
        a[1] = d->force[1];
        a[2] = -d->force[2];
        for (int i = 0; i < t->count; ++i)
            mlUpdateComponent(&t->components[i], d, ML_TICK_MS, 1, a, b);
        mlCheckLineColliders(d, a, b, 1);
        fmEndEngineMessages();
    }
    if (isType(d, VEH_TYPE_PERSON))
        vehTrooperTick(d, ML_TICK_MS);

    // A soldier's body moves by his own unit step alone.
    if (d->controlMode < 2 && !isType(d, VEH_TYPE_PERSON)) {
        // A hooked vehicle gains no velocity from the forces. The position step below still runs,
        // with the velocities and accelerations it already has.
        if (!d->hooked) {
            // The guard runs again because the components have just added this tick's forces; a
            // non-finite sum falls back to the last tick's before it can reach the velocity.
            mlGuardState(d);
            mlIntegrate(d, d->totalMass, d->inertia, kDt, d->physicsVersion > 2);
        }
        const VehicleDynamicsState& p = d->prevState;
        double* x = d->state.position;
        double step[3], turn[3];
        for (int i = 0; i < 3; ++i) {
            // Half the averaged acceleration times the time squared, plus the velocity at the
            // start of the tick. Falling from rest with the acceleration going from 0 to 9.8, the
            // step is 4.9 * 0.5 * 0.0004 = 0.00098 m. The turn starts from the rate just
            // integrated instead.
            step[i] = (d->state.acceleration[i] + p.acceleration[i]) / 2 * 0.5 * kDt * kDt + p.velocity[i] * kDt;
            turn[i] = (d->state.angularAcceleration[i] + p.angularAcceleration[i]) / 2 * 0.5 * kDt * kDt +
                      d->state.angularVelocity[i] * kDt;
        }
        // x and z are subtracted because the state's velocity is reversed on those axes; a falling
        // vehicle has a positive z velocity here.
        x[0] -= step[0];
        x[1] += step[1];
        x[2] -= step[2];
        composeAngles(d->state.angles, turn);
        // Holds a freshly settling vehicle where the tick began, which also takes back the shift
        // of the centre of gravity. The velocities are left as integrated.
        if (d->settleTicks > 0) {
            std::memcpy(d->state.position, p.position, sizeof p.position);
            std::memcpy(d->state.angles, p.angles, sizeof p.angles);
            --d->settleTicks;
        }
        mlWingBreakCheck(d, kDt);
        const int type = d->vehicle && d->vehicle->type ? d->vehicle->type->Type : 0;
        if ((type == VEH_TYPE_GROUND || type == VEH_TYPE_SEA) && !d->towed)
            mlCollideHullSegments(d, kDt);
        // Weight is part of the force sum, so free fall reads 9.8 here, and a vehicle resting on
        // its wheels reads close to 0.
        const double* acc = d->state.acceleration;
        const double g = std::sqrt(acc[0] * acc[0] + acc[1] * acc[1] + acc[2] * acc[2]);
        if (g > kCrashEjectAcceleration) {
            crashEject = 1;
            // While the hard acceleration goes on, the time is renewed at most once a second. That
            // keeps the flag up through a long crash, and it drops a little over a second after
            // the last renewal.
            if (crashEjectTime == 0 || int32_t(gmlpFrameTime - crashEjectTime) > 1000)
                crashEjectTime = gmlpFrameTime ? gmlpFrameTime : 1;
        }
        if (crashEject && int32_t(gmlpFrameTime - crashEjectTime) > 1000)
            crashEject = 0;
        visdamSetPartStateByName(d->vehicle, "crashejectriders", crashEject);
        for (int i = 0; i < 3; ++i)
            d->accelerationSum[i] += acc[i];
        // Damps roll and pitch but not yaw. A factor of 0.9 a tick leaves about half a percent of
        // the rate after 50 ticks.
        if (d->sledgehammerStabilizer == 1) {
            d->state.angularVelocity[0] *= 0.9;
            d->state.angularVelocity[1] *= 0.9;
        }
    }
    // Cleared after both passes, since the first copies the hits to the components and the second
    // wipes those copies. When a frame runs several ticks, the first one takes the hits, so no hit
    // is counted twice.
    if (d->hitsPending) {
        std::memset(d->pendingHitEnergy, 0, sizeof d->pendingHitEnergy);
        std::memset(d->pendingHitCount, 0, sizeof d->pendingHitCount);
        d->hitsPending = 0;
    }
    // A crashed vehicle is put back where the tick began and loses its motion. This precedes
    // mlUpdateWorldState, so the world state is derived from the held position.
    if (d->crashed) {
        std::memcpy(d->state.position, d->prevState.position, sizeof d->state.position);
        std::memcpy(d->state.angles, d->prevState.angles, sizeof d->state.angles);
        for (int i = 0; i < 3; ++i)
            d->state.angularVelocity[i] = d->state.velocity[i] = d->worldState.velocity[i] = d->state.acceleration[i] = 0;
    }
    d->prevModelTime = d->modelTime;
    d->modelTime += ML_TICK_MS;
    // The motion average copies the world state, so it has to follow this call or it would average
    // the last tick's values.
    mlUpdateWorldState(d);
    mlAddMotionAverage(d);
    d->modelTimeCopy = d->modelTime;
    // An aircraft's stick, autopilot and surfaces step with the tick, from the state it ends in
    // (and the engines it counted running): laws tuned to 20 ms (the rudder command scales with
    // the step) and surfaces held for a long frame's many ticks would rock the wings on a loaded
    // machine.
    if (isType(d, VEH_TYPE_AIR)) {
        mlUpdateFlightControls(d, ML_TICK_MS / 1000.0);
        d->throttle.position = std::clamp(d->throttle.position, 0.0, 1.0);
    }
    if (traceTicks()) {
        const VehicleDynamicsState& w = d->worldState;
        dbgMessage(DBG_VEHICLE, 1, "Vehicle tick %u pos %.6f %.6f %.6f vel %.6f %.6f %.6f ang %.6f %.6f %.6f", d->tickCount,
                   w.position[0], w.position[1], w.position[2], w.velocity[0], w.velocity[1], w.velocity[2],
                   w.angles[0], w.angles[1], w.angles[2]);
        if (isType(d, VEH_TYPE_AIR))
            traceFlight(d);
        traceDone(d->tickCount);
    }
    // Keeps the flag for one more tick. If it goes up part-way through the component loop, the
    // crew already updated in this tick still see it in the next one through prevCrewKilled.
    d->prevCrewKilled = d->crewKilled;
    d->crewKilled = 0;
    mlEndComponentTick(d);
    modellingActive = 0;
}

} // namespace

uint32_t mlGlobalTickCount() { return globalTickCount; }
int mlCrashEjectRiders() { return crashEject; }

void mlAddMotionAverage(VehicleModelData* d)
{
    if (!d)
        return;
    const VehicleDynamicsState& w = d->worldState;
    // Zeroed first, so any field not copied below has a fixed value.
    MotionState s{};
    std::memcpy(s.acceleration, w.acceleration, sizeof s.acceleration);
    std::memcpy(s.velocity, w.velocity, sizeof s.velocity);
    std::memcpy(s.position, w.position, sizeof s.position);
    std::memcpy(s.angularAcceleration, w.angularAcceleration, sizeof s.angularAcceleration);
    std::memcpy(s.angularVelocity, w.angularVelocity, sizeof s.angularVelocity);
    std::memcpy(s.angles, w.angles, sizeof s.angles);
    fmMotionAverageAdd(&d->motionAverages, &s);
}

int mlTicksDue(int32_t d)
{
    if (d < 0)
        return 0;
    // Whole ticks; the remainder isn't lost, because the model clock advances by the ticks run.
    // With a 20 ms tick, 50 ms gives 2 ticks and leaves 10 ms for the next frame, and 19 ms gives
    // none.
    const int n = d / ML_TICK_MS;
    return n > ML_MAX_TICKS ? ML_MAX_TICKS : n;
}

void mlAddForceAtPoint(VehicleModelData* d, const double r[3], const double F[3])
{
    // F is along the world's axes while r is a lever arm in the body, so the moment needs F turned
    // into the body first. The force sum takes F unturned.
    Vec3d f;
    vecRotateEulerd(&f, Vec3d{F[0], F[1], F[2]},
                    Vec3d{d->state.angles[0], d->state.angles[1], d->state.angles[2]});
    // The moments are in the order roll, pitch, yaw, matching the inertia from mlMassProperties.
    // In a level vehicle a 100 kg part 2 m out along x weighs 980 N and adds 2 * -980 = -1960 to
    // the roll moment.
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
    // The accelerations of the last tick are saved before being overwritten; the velocities below
    // use the mean of old and new, which smooths a force that starts or stops suddenly.
    std::memcpy(a0, s.acceleration, sizeof a0);
    std::memcpy(e0, s.angularAcceleration, sizeof e0);
    const double* T = d->moment;
    const double* w = s.angularVelocity;
    // A zero (or non-finite) divisor gives that axis no acceleration rather than an infinity.
    auto over = [](double n, double m) { return m != 0 && std::isfinite(m) ? n / m : 0.0; };
    for (int i = 0; i < 3; ++i)
        s.acceleration[i] = over(d->force[i], M);
    // Collected apart from the state, since the coupling terms of all three axes need the same
    // rates, and w points straight into the state.
    double e[3];
    if (gyroscopic) {
        // A body turning about two axes at once is also driven about the third, by the difference
        // of their inertias. With equal inertias the terms vanish and the result is that of the
        // simple branch.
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
        // The limit holds for each axis on its own, so the total rate can be higher when several
        // axes turn at once. 4.2 radians a second is about 240 degrees a second.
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
    // The state is repaired from prevState, so the call is of use once prevState holds good
    // values; runTick refreshes it straight after a guard.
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
    // The world velocity falls back on the state's velocity with x and z reversed. That velocity
    // was repaired above, so the order matters.
    const double fallback[3] = {-s.velocity[0], s.velocity[1], -s.velocity[2]};
    guardVector(wv, fallback, 3);
}

bool mlMassProperties(VehicleModelData* d, double* mass, double cog[3], double inertia[3])
{
    VehicleComponentTable* t = d->components;
    // The outputs are left untouched on every false return; the caller then keeps its old values.
    if (!t || t->count <= 0)
        return false;
    // The centre is the average of the component positions weighted by mass. All components count,
    // whatever their state.
    double m = 0, c[3] = {};
    for (int i = 0; i < t->count; ++i) {
        const VehicleComponent& k = t->components[i];
        m += k.mass;
        for (int j = 0; j < 3; ++j)
            c[j] += k.mass * k.position[j];
    }
    // A total of zero would make the centre a division by zero, and a non-finite one would spoil
    // every later position.
    if (m == 0 || !std::isfinite(m))
        return false;
    for (int j = 0; j < 3; ++j) {
        c[j] /= m;
        if (!std::isfinite(c[j]))
            return false; // the old centre is kept
    }
    // Needs the finished centre, hence a second loop. Each component adds its mass times its
    // squared distance from the axis, plus its own inertia. Two 100 kg parts at x = 0 and x = 4
    // have their centre at 2 and add 2 * 100 * 4 = 800 to roll and to yaw, and nothing to pitch.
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
    // The first killer reported stands; later failures don't replace it.
    if (!d || !k || d->killerSent)
        return;
    const uint32_t killer = vehSendKilledBy(k);
    // Without an own vehicle (tests' bare records) the record still counts as reported.
    d->killerSent = killer ? int32_t(killer) : 1;
    // Copies as many bytes as the destination holds, so the component's name field must be at
    // least that large. The last byte is then forced to zero, as a full-length name would have no
    // terminator.
    std::memcpy(d->killerComponent, k->name, sizeof d->killerComponent);
    d->killerComponent[sizeof d->killerComponent - 1] = 0;
    dbgMessage(DBG_VEHICLE, 2, "Vehicle killed by component %s", d->killerComponent);
}

void mlCriticalFailureCheck(VehicleModelData* d, VehicleComponent* k, bool failed)
{
    if (!d || !k)
        return;
    // Classes run from 1 to 6 and are stored at index 0 to 5. Any other value means the component
    // belongs to no class.
    const int cls = k->criticalSecondary;
    const bool inClass = cls >= 1 && cls <= 6;
    if (!k->criticalPrimary && !inClass)
        return;
    if (failed) {
        // One primary component is enough to destroy the vehicle at once, whereas a class destroys
        // it when enough members have failed.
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
    // With a limit of 2, the first failure brings the count to 1 and reports nothing; the second
    // reaches 2 and its component is named as the killer. A limit of 0 switches the class off. The
    // destroyed flag for classes is set by mlModelOwnVehicle after the frame's ticks.
    if (inClass && !d->killerSent && d->criticalLimit[cls - 1] > 0 &&
        d->criticalCount[cls - 1] >= d->criticalLimit[cls - 1])
        mlNoteKillingComponent(d, k);
}

void mlUpdateComponent(VehicleComponent* k, VehicleModelData* d, int tickMs, int pass, double contactA[3],
                       double contactB[3])
{
    // Worked out from the current centre, the lever arm for the component's weight.
    const double r[3] = {k->position[0] - d->centreOfGravity[0], k->position[1] - d->centreOfGravity[1],
                         k->position[2] - d->centreOfGravity[2]};
    const int slots = k->extendedHitMap ? 10 : 4;
    if (pass == 0) {
        // The tick's hits on the component's hit-map slots; the hit message keeps component n at index n.
        if (d->hitsPending)
            for (int s = 0; s < slots; ++s) {
                // The hit map holds component numbers counted from 1. A slot with 0 or a number
                // past the pending arrays gets no damage and no hits, which also overwrites
                // anything older.
                const int n = k->hitMap[s];
                k->slotDamage[s] = n >= 1 && n < 128 ? d->pendingHitEnergy[n] : 0.0;
                k->slotHits[s] = n >= 1 && n < 128 ? d->pendingHitCount[n] : 0;
            }
        if (k->type == VEH_COMP_BALLAST)
            mlUpdateBallast(k, d);
        if (k->type == VEH_COMP_PITOT)
            mlUpdatePitot(k, d);
        if (k->type == VEH_COMP_CREW)
            _UpdateCrew(k, d);
        if (k->type == VEH_COMP_GEAR && k->state == VEH_COMP_LIVE)
            mlUpdateGear(k, d, tickMs, 0, contactA, contactB);
        // Lift and thrust need a live component and a control mode below 2, the same condition
        // under which runTick integrates the forces.
        if (d->controlMode < 2 && k->state == VEH_COMP_LIVE) {
            if (k->type == VEH_COMP_AIRFOIL)
                mlUpdateAirfoil(k, d, tickMs);
            else if (k->type == VEH_COMP_ENGINE)
                mlUpdateEngine(k, d, tickMs);
        }
        if (k->type == VEH_COMP_TOWPOINT && d->controlMode < 2)
            mlUpdateTowPoint(k, d, tickMs);
        if (k->type == VEH_COMP_HAULPOINT && d->controlMode < 2)
            mlUpdateHaulPoint(k, d);
        // Added whatever the component's state, since mlMassProperties counts its mass too. It
        // belongs to the first pass so that the load handed to the gear's friction includes the
        // whole weight.
        const double weight[3] = {0, 0, -kGravity * k->mass};
        mlAddForceAtPoint(d, r, weight);
    }
    if (pass == 1 && k->type == VEH_COMP_GEAR && k->state == VEH_COMP_LIVE)
        mlUpdateGear(k, d, tickMs, 1, contactA, contactB);
    // The copies are wiped here, before the weapon mount's second update, so a mount meets this
    // tick's hits in its first pass and not again.
    if (pass == 1 && d->hitsPending)
        for (int s = 0; s < slots; ++s) {
            k->slotDamage[s] = 0;
            k->slotHits[s] = 0;
        }
    if (k->type == VEH_COMP_WEAPONMOUNT)
        mlUpdateWeaponMount(k, d, tickMs, pass);
    // Damage past the fail level shows the component's damaged parts. Applying them fails a live
    // component; the flag is set here too so that one the wreck already failed isn't shown again.
    if (pass == 1 && !k->failed && k->damageLevelFail > 0 && k->damage > k->damageLevelFail && d->vehicle) {
        // The names fill the list from the front, and the first empty one ends it.
        for (int i = 0; i < 4 && k->visDamage[i][0]; ++i) {
            // A name may use its whole field without a terminator, so it is copied into a zeroed
            // buffer one byte longer.
            char name[sizeof k->visDamage[i] + 1] = {};
            std::memcpy(name, k->visDamage[i], sizeof k->visDamage[i]);
            visdamApplyDamagedModel(d->vehicle, name, 1, 1);
        }
        k->failed = 1;
    }
}

void mlPropellerStrike(VehicleModelData* d)
{
    Vehicle* v = d ? d->vehicle : nullptr;
    const VehicleObjectData* o = v ? v->objectData : nullptr;
    if (!isType(d, VEH_TYPE_AIR) || !o || !o->root || !o->lineColliderPoints || !d->components)
        return;
    // The record has room for ML_LINE_COLLIDERS contact forces, while the model may list more
    // colliders.
    const int colliders = std::min(int(o->lineColliderCount), ML_LINE_COLLIDERS);
    VehicleComponentTable* t = d->components;
    for (int i = 0; i < colliders; ++i) {
        const OBJECT* node = o->lineColliderPoints[i].node;
        const float* f = d->fm.mount.colliders[i].contactForce;
        // Compares the squared force with 1, so a contact of up to 1 N counts as no touch.
        if (!node || !node->name[0] || double(f[0]) * f[0] + double(f[1]) * f[1] + double(f[2]) * f[2] <= 1.0)
            continue;
        for (int c = 0; c < t->count; ++c) {
            VehicleComponent& k = t->components[c];
            // The detail pointer is read as an engine's only after the type has been checked. A
            // collider belongs to the propeller engine whose first damaged-part name equals the
            // collider's node name; several engines sharing that name would all be struck.
            const auto* e = static_cast<const EngineData*>(k.detail);
            if (k.state != VEH_COMP_LIVE || k.type != VEH_COMP_ENGINE || !e || e->kind != ENGINE_PROPELLER ||
                std::strncmp(k.visDamage[0], node->name, sizeof k.visDamage[0]) != 0)
                continue;
            // A blade that touches something is lost with it.
            vehApplyDamageToVehicleComponent(v, k.hitMap[0], k.damageLevelFail + kPropellerStrikeExtra, 0, nullptr);
        }
    }
}

void mlUpdateCollisionSide(VehicleModelData* d, uint32_t now)
{
    if (!d)
        return;
    const Vehicle* v = d->vehicle;
    const int32_t carrier = v ? v->carrierId : 0;
    // Notes the moment a carrier is left, from some carrier to none. A time of 0 means never, so a
    // clock reading of 0 is stored as 1.
    if (d->lastCarrierId != 0 && carrier == 0)
        d->carrierLeftTime = now ? now : 1;
    d->lastCarrierId = carrier;
    // Friends around a spawn point, or just set down by a carrier, don't block the newcomer.
    const bool spawning = d->spawnTime == 0 || uint32_t(now - d->spawnTime) <= kSideIgnoreAfterSpawn;
    const bool leaving = d->spawnTime != 0 && d->carrierLeftTime != 0 &&
                         uint32_t(now - d->carrierLeftTime) < kSideIgnoreAfterCarrier;
    // Set to the vehicle's own side during either period and 0 otherwise. Long after spawning, a
    // vehicle set down at 200000 ms keeps its side here up to 214999 ms.
    d->collisionSide = v && (spawning || leaving) ? v->side : 0;
}

int mlModelOwnVehicle(VehicleModelData* d)
{
    if (!d)
        return 0;
    const uint32_t now = gmlpFrameTime;
    mlGuardState(d);
    mlUpdateDamageSounds(d);
    Vehicle* v = d->vehicle;
    // spawnAlertShown remembers which alert went out last, so the two calls alternate and each is
    // made once per change of the protection instead of every frame.
    if (v && !v->spawnProtected && v->spawnAlertShown) {
        uiGameEventCall(33, uiLocString2("hud.alerts.spawnprotected"));
        v->spawnAlertShown = 0;
    }
    if (v && v->spawnProtected && v->objectData && !v->spawnAlertShown) {
        uiGameEventCall(32, uiLocString2("hud.alerts.spawnprotected"));
        v->spawnAlertShown = 1;
    }
    if (v && v->spawnProtected) {
        const double* p = d->worldState.position;
        const double dx = p[0] - d->spawnPosition[0], dy = p[1] - d->spawnPosition[1], dz = p[2] - d->spawnPosition[2];
        // Protection ends with its time or its distance, whichever comes first. Both sides of the
        // distance test are squared, which saves the root: a radius of 50 is compared as 2500.
        if (int32_t(now - d->spawnTime) > v->protectSeconds * 1000 ||
            dx * dx + dy * dy + dz * dz > v->protectRadius * v->protectRadius)
            mlSetSpawnProtection(v, 0);
    }
    // A model clock of 0 hasn't started yet; starting it at now means no ticks are due in this
    // frame instead of all those since the clock began.
    if (d->modelTime == 0)
        d->modelTime = now;
    // The model clock restarts along with the spawn time, so the time spent waiting for the
    // respawn isn't simulated.
    if (d->respawnFlag == 1) {
        d->respawnFlag = 0;
        d->spawnTime = d->modelTime = now;
        if (v)
            mlSetSpawnProtection(v, 1);
    }
    // A placed time of 0 asks for a placement, which is done once before the first ticks.
    if (d->placedTime == 0) {
        if (v)
            mlResetVehiclePos(v);
        d->placedTime = now;
    }
    // A model whose line-collider group changed (parts shown or hidden) gets its points again.
    if (v && v->objectData && v->objectData->lineColliderState != 0)
        vehRebuildLineCollider(v->objectData);
    // Follows the respawn handling, because it judges the spawn period by the spawn time set
    // there.
    mlUpdateCollisionSide(d, now);
    const int32_t due = int32_t(now - d->modelTime);
    int n = mlTicksDue(due);
    // The clock went back. No ticks run, and the model clock joins the new time, or the vehicle
    // would stand still until the game clock caught up.
    if (due < 0) {
        d->modelTime = now;
        dbgMessage(DBG_VEHICLE, 1, "Deltatime in modelling loop was negative!!!");
    } else if (due / ML_TICK_MS > ML_MAX_TICKS) {
        // After a long stall the backlog is cut: the model clock jumps forward and the capped
        // number of ticks runs from there. The skipped time is never simulated.
        d->modelTime = now - 4000;
        dbgMessage(DBG_VEHICLE, 1, "Number of modelling loop tics exceeded %d for one frame", ML_MAX_TICKS);
    }
    // A soldier runs ticks even without components, since vehTrooperTick moves him.
    if ((d->components && d->components->count > 0) || isType(d, VEH_TYPE_PERSON)) {
        modellingActive = 1;
        mlBeginEngineFrame(d);
        for (int i = 0; i < n; ++i)
            runTick(d);
    }
    // A rider stays on its carrier; a carrier it can't be placed on sets it down.
    if (Vehicle* rider = d->vehicle; rider && rider->carrierId != 0 && rider->carrierPosition != 254 &&
                                     vehPlaceOnCarrier(rider) != VEH_PLACE_OK) {
        rider->carrierId = 0;
        rider->carrierPosition = 0;
        d->hooked = 0;
        d->hadCarrier = 0;
    }
    // Tested after the ticks, so a class that reaches its limit in any of them destroys the
    // vehicle in this same frame. A limit of 0 is no limit.
    for (int i = 0; i < 6; ++i)
        if (d->criticalLimit[i] > 0 && d->criticalCount[i] >= d->criticalLimit[i])
            d->destroyed = 1;
    mlTerrainCheck(d);
    // runTick holds a crashed vehicle in place. Clearing the flag after the terrain check lets a
    // ground vehicle move again in the next frame.
    if (isType(d, VEH_TYPE_GROUND))
        d->crashed = 0;
    // g-load: ground vehicles report 1.
    if (d->vehicle && d->vehicle->objectData && d->vehicle->objectData->fireDirectorFlag)
        mlUpdateRangeLinks(d);
    mlUpdateDust(d);
    if (isType(d, VEH_TYPE_GROUND)) {
        d->gLoad = 1.0f;
    } else {
        const double* a = d->state.acceleration;
        Vec3d out;
        // The load felt is the acceleration less gravity, turned into the body. At rest and level
        // this gives 9.8 / 9.8 = 1. In free fall the state's z acceleration is +9.8, the
        // difference is 0 and so is the load.
        matTransformPointd(&out, Vec3d{-a[0], a[1], kGravity - a[2]}, &d->worldToBody[0][0]);
        d->gLoad = float(out.z / kGravity);
    }
    // The crew feel it (black-out, fatigue); only the player's vehicle is taken.
    persSetGLoad(d->gLoad, d->vehicle);
    mlPropellerStrike(d);
    return 0;
}

int mlUpdateGear(VehicleComponent* k, VehicleModelData* d, int tickMs, int pass, double contactA[3], double contactB[3])
{
    if (!k || !d || !k->detail)
        return 0;
    // The start brakes hold a freshly placed vehicle for its first ticks.
    const double held[3] = {1.0, 1.0, 1.0};
    const double own[3] = {d->brakeLeft, d->brakeRight, d->brakeBoth};
    // The tick count is raised at the start of runTick, so ticks 1 to 49 are held, just under a
    // second.
    const double* brakes = d->tickCount < uint32_t(kStartBrakeTicks) ? held : own;
    auto* g = static_cast<VehicleGear*>(k->detail);
    // The contact pass adds its penalty force to contactB; the friction pass then reads the
    // finished sums, so it can't run first.
    if (pass == 0)
        vehGearContact(k, d, tickMs, contactB);
    else
        vehGearFrictionForce(k, d, tickMs, contactA, contactB, brakes);
    // In the other control modes the forces aren't integrated here, so the contact is worked out
    // but its force is dropped.
    if (d->controlMode >= 2) {
        contactB[0] = contactB[1] = contactB[2] = 0;
        return 0;
    }
    if (pass == 1) {
        mlAddWorldForceAtPoint(d, k->offset, g->frictionForce);
        // Turns the spin from radians into whole turns with the sign reversed: a spin of 12.566
        // gives -2 turns a second.
        g->rotationRate = g->spin / -6.283185307179586;
        if (g->trackNumber)
            g->trackSpeed = g->spin * g->wheelRadius;
        vehGearStrut(g, k->mass, g->frictionForce, tickMs, d, k);
        vehGearResetVisuals(g);
    }
    // A member of a critical class is checked in both passes (each failed member counts once).
    if (pass == 1 || k->criticalSecondary)
        mlCriticalFailureCheck(d, k, k->damage >= k->damageLevels[3]);
    return 0;
}

int mlAddWorldForceAtPoint(VehicleModelData* d, const double r[3], const double F[3])
{
    Vec3d f;
    // Rotation alone, without the matrix's translation, because a force has a direction but no
    // place. r is already in the body frame.
    matRotatePointd(&f, Vec3d{F[0], F[1], F[2]}, &d->worldToBody[0][0]);
    d->moment[0] += r[0] * f.z - r[2] * f.x;
    d->moment[1] += r[1] * f.z - r[2] * f.y;
    d->moment[2] += r[0] * f.y - r[1] * f.x;
    // The force sum is in the state frame, so x and z change sign and y doesn't; runTick reverses
    // exactly this when it fills the gear's totals.
    d->force[0] -= F[0];
    d->force[1] += F[1];
    d->force[2] -= F[2];
    return 0;
}

int mlUpdateDust(VehicleModelData* d)
{
    Vehicle* v = d ? d->vehicle : nullptr;
    if (!v || !v->type || (v->type->Type != VEH_TYPE_GROUND && v->type->Type != VEH_TYPE_SEA))
        return 0;
    // Guns on their carriages raise none.
    static WEAPON_SPEC gun{};
    // Parsed on the first call and kept. Should it yield no class it is tried again, and until
    // then no ground vehicle is left out as a gun.
    if (!gun.wClass)
        weapParseIdentString(&gun, "GV_gun.1");
    const double* w = d->worldState.velocity;
    // The speed is compared squared, so dust starts at about 1.4 m/s. A vehicle on a carrier
    // raises none, however fast the carrier goes.
    const bool on = (v->type->Type == VEH_TYPE_SEA || !gun.wClass || v->identity.wClass != gun.wClass) &&
                    v->carrierId == 0 && w[0] * w[0] + w[1] * w[1] + w[2] * w[2] > 2;
    for (int i = 0; i < VEH_MAX_STATES; ++i)
        if (v->type->states[i].StateType == 2 && v->type->states[i].StateSubType == 20)
            v->stateValue[i] = on ? 1 : 0;
    return on ? 1 : 0;
}

int mlUpdateBallast(VehicleComponent* k, VehicleModelData* d)
{
    // Damage adds up over the ticks. The slots were filled by mlUpdateComponent just before, in
    // the same pass.
    if (k->slotHits[0] + k->slotHits[1] + k->slotHits[2] + k->slotHits[3] > 0)
        k->damage += k->slotDamage[0] + k->slotDamage[1] + k->slotDamage[2] + k->slotDamage[3];
    const int g = k->damageGroup;
    if (g < 1 || g > 8)
        return 0;
    // The member's capacity is its largest damage level. For two members with a level of 100 and
    // damage of 150 and 20, the first adds 150; the sum is then past 100, so the second adds its
    // full 100. The group ends at 250 against a capacity of 200.
    double e = 0;
    for (double level : k->damageLevels)
        e = level > e ? level : e;
    // A group's sum takes each member's damage until it has passed a member's largest level.
    d->ballastGroupSum[g - 1] += d->ballastGroupSum[g - 1] > e ? e : k->damage;
    d->ballastGroupCapacity[g - 1] += e;
    return 0;
}

double mlUpdatePitot(VehicleComponent* k, VehicleModelData* d)
{
    const double h = d->worldState.position[2];
    double speed;
    // In the simulated modes the pitot reads the forward part of the airflow at its own position,
    // so it falls with sideslip and can go negative. The other modes use the total speed.
    if (d->controlMode < 2) {
        double flow[3];
        mlComponentAirflow(flow, k, d);
        speed = flow[1];
    } else {
        const double* w = d->worldState.velocity;
        speed = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    }
    // Thin air pushes less on the pitot, so the reading falls with the root of the density ratio:
    // at a ratio of 0.25 a true speed of 200 shows as 100. The absolute value keeps the root from
    // giving a NaN.
    d->indicatedSpeed = std::sqrt(std::fabs(fmDensityRatio(h))) * speed;
    gaugeSetSpeed(d->indicatedSpeed);
    return d->indicatedSpeed;
}

int _UpdateCrew(VehicleComponent* k, VehicleModelData* d)
{
    // Positions count from 0 here and from 1 in messages and part names.
    const int p = k->crewPosition;
    if (p < 0 || p >= 16) {
        dbgMessage(DBG_WEAP, 1, "_UpdateCrew: Invalid Crew Position! %d", p + 1);
        return 0;
    }
    const bool bailed = vehHasBailedOut() != 0;
    const int slots = k->extendedHitMap ? 10 : 4;
    int hits = 0;
    for (int s = 0; s < slots; ++s)
        hits += k->slotHits[s];
    if (hits > 0 && !bailed) {
        // Damage is sorted into head, torso, arms and legs, the order that the message keys and
        // persApplyDamage share.
        double parts[4] = {};
        if (k->extendedHitMap) {
            const VehicleType* t = d->vehicle ? d->vehicle->type : nullptr;
            static const char* const names[4] = {"head", "torso", "arm", "leg"};
            for (int s = 0; s < 10; ++s) {
                const int n = k->hitMap[s];
                if (!(k->slotDamage[s] > 0.0001) || n < 1 || n > 128 || !t)
                    continue;
                // The component's name decides the body part, and the first match in list order
                // wins: a name containing both "head" and "arm" counts as head. Names with none of
                // the four words add no damage.
                for (int b = 0; b < 4; ++b)
                    if (std::strstr(t->componentNames[n - 1], names[b])) {
                        parts[b] += k->slotDamage[s];
                        break;
                    }
            }
        } else {
            // A short hit map has one slot for each body part, already in the right order.
            for (int b = 0; b < 4; ++b)
                parts[b] = k->slotDamage[b];
        }
        static const char* const keys[4] = {"combat.crew.head", "combat.crew.torso", "combat.crew.arms",
                                            "combat.crew.legs"};
        for (int b = 0; b < 4; ++b) {
            if (!(parts[b] > 0.0001))
                continue;
            // Read before the damage is applied, so the hit that puts a crew member out still
            // prints its message, and later ones go to the branch for those already out.
            const bool was = persIsPositionIncapacitated(p);
            persApplyDamage(parts[b], unsigned(p), unsigned(b));
            if (was) {
                // A crew member already out stops firing.
                mlSetTrigger(d, 1028, 0);
                mlSetTrigger(d, 1029, 0);
                continue;
            }
            char number[16];
            std::snprintf(number, sizeof number, "%d", p + 1);
            std::u16string text(number, number + std::strlen(number));
            const char16_t* texts[1] = {text.c_str()};
            chatPrintLocArgs(nullptr, 0, keys[b], 1, texts);
        }
    }
    auto* word = static_cast<int32_t*>(k->detail);
    // The detail word records that the figure's damaged model has been applied, so it happens
    // once. Position 0 uses the part "crew1".
    if (word && *word == 0 && persIsPositionIncapacitated(p)) {
        char part[16];
        std::snprintf(part, sizeof part, "crew%d", p + 1);
        if (Vehicle* v = d->vehicle)
            visdamApplyDamagedModel(v, part, 0, (v->vis.status & VISDAM_UPDATED) != 0);
        *word = 1;
    }
    // When the crew is flagged as killed, each crew component takes damage far beyond a normal
    // hit. prevCrewKilled catches those updated before the flag went up.
    if ((d->crewKilled == 1 || d->prevCrewKilled == 1) && k->hitMap[0] >= 1 && k->hitMap[0] <= 128 && d->vehicle)
        vehApplyDamageToVehicleComponent(d->vehicle, k->hitMap[0], 10000, 0, nullptr);
    persMarkPositionOccupied(p);
    // After a bail-out an absent crew no longer counts as a critical failure.
    if (!bailed)
        mlCriticalFailureCheck(d, k, persIsPositionOut(p) != 0);
    return 0;
}

int mlUpdateTowPoint(VehicleComponent* k, VehicleModelData* d, int tickMs)
{
    if (!d->towed) {
        // Cleared while not towed, so a later tow doesn't take its damping rate from an offset
        // left over from the last one.
        k->towOffset[0] = k->towOffset[1] = k->towOffset[2] = 0;
        return 0;
    }
    Vec3d turned;
    // The point's world position is its lever arm turned into the world plus the position of the
    // centre of gravity.
    matRotatePointd(&turned, Vec3d{k->offset[0], k->offset[1], k->offset[2]}, &d->bodyToWorld[0][0]);
    const double tow[3] = {turned.x + d->state.position[0], turned.y + d->state.position[1],
                           turned.z + d->state.position[2]};
    Vehicle* v = d->vehicle;
    Vehicle* tower = v ? vehFindById(v->carrierId) : nullptr;
    // The towing vehicle is found through carrierId. One that can't be found, or is the vehicle
    // itself, can't pull.
    if (!tower || tower == v) {
        // The towing vehicle went: the tow ends where the vehicle stands.
        chatPrintLocKey(0, 532);
        // All three states are stopped. Clearing the current one alone would leave the previous
        // velocity, which the position step starts from, to carry the vehicle on.
        for (VehicleDynamicsState* s : {&d->state, &d->prevState, &d->worldState})
            s->velocity[0] = s->velocity[1] = s->velocity[2] = 0;
        d->towed = 0;
        if (v) {
            v->carrierId = 0;
            v->carrierPosition = 0;
        }
        k->towOffset[0] = k->towOffset[1] = k->towOffset[2] = 0;
        return 0;
    }
    const OBJECT* hook = tower->objectData ? tower->objectData->viewDof : nullptr;
    // The hook's node may have gone from the registry, so the pointer is checked before its matrix
    // is read. No force is applied then, but the offset to the vehicle's position is kept for the
    // next rate.
    if (!hook || !obIsRegistered(hook)) {
        k->towOffset[0] = tower->position[0] - tow[0];
        k->towOffset[1] = tower->position[1] - tow[1];
        k->towOffset[2] = tower->position[2] - tow[2];
        return 0;
    }
    Vec3d point;
    renderToWorld(&point, Vec3f{hook->matrix[12], hook->matrix[13], hook->matrix[14]});
    const double hookAt[3] = {point.x, point.y, point.z};
    const double dt = tickMs / 1000.0;
    double force[3];
    for (int i = 0; i < 3; ++i) {
        const double offset = hookAt[i] - tow[i];
        const float rate = float((offset - k->towOffset[i]) / dt);
        // A stiff spring toward the hook with a damper on the offset's rate.
        force[i] = d->totalMass * 4 * offset / 3 + 10000 * double(rate);
        k->towOffset[i] = offset;
    }
    mlAddWorldForceAtPoint(d, k->offset, force);
    return 0;
}

namespace {
// The slot layer's end callback carries the holder word as its user data.
void soundEnded(int id, void* user) { mlSoundSlotEnded(id, static_cast<int32_t*>(user)); }
} // namespace

int mlStartVehicleSound(const char* name, int priority, int kind, float volume, float pitch, OBJECT* object,
                        const double offset[3], int32_t* holder)
{
    // Returns the slot number when the sound started and 0 otherwise. Storing that number is left
    // to the caller; holder is just handed to the end callback.
    if (!name || !name[0])
        return 0;
    const int id = sndSlotAlloc();
    if (id < 0)
        return 0;
    sndSlotSetName(id, name);
    sndSlotSetKind(id, kind);
    sndSlotSetMode(id, object ? SND_MODE_OBJECT : SND_MODE_FLAT);
    sndSlotSetPriority(id, priority);
    sndSlotInitVolume(id, volume);
    sndSlotInitPitch(id, pitch);
    if (offset)
        sndSlotSetOffset(id, offset[0], offset[1], offset[2]);
    if (object)
        sndSlotAttachObject(id, object);
    // The slot keeps this pointer until the sound ends, so the word has to live that long. It is
    // registered before the start so that an early end is reported too.
    if (holder) {
        sndSlotSetCallbackData(id, holder);
        sndSlotSetEndCallback(id, soundEnded);
    }
    if (sndSlotStart(id))
        return id;
    // Refused (sound off): the slot goes back rather than waiting unused.
    sndSlotFree(id);
    return 0;
}

int mlUpdateHaulPoint(VehicleComponent* k, VehicleModelData* d)
{
    Vehicle* v = d->vehicle;
    // Ends the hauling: no force is added, and a ground vehicle's loop sound stops with it.
    if (d->bombBayOpen == 1) {
        if (v && v->type && v->type->Type == VEH_TYPE_GROUND && k->haulSoundSlot > 0) {
            sndSlotStop(k->haulSoundSlot);
            k->haulSoundSlot = 0;
        }
        return 0;
    }
    if (d->towed == 1 || !v || !v->objectData)
        return 0;
    // The point's velocity in the model frame: the body's turn over a thousandth of a second at
    // the point, into the world, plus the world velocity, and back.
    Vec3d moved, spin, world, local;
    // Turning the offset by a thousandth of the angular velocity and multiplying the small move by
    // 1000 gives the velocity the rotation causes at this point, in the same axes as the rotation
    // helper.
    const double* w = d->state.angularVelocity;
    vecRotateEulerd(&moved, Vec3d{k->offset[0], k->offset[1], k->offset[2]}, Vec3d{w[0] * 0.001, w[1] * 0.001, w[2] * 0.001});
    matRotatePointd(&spin, Vec3d{(moved.x - k->offset[0]) * 1000, (moved.y - k->offset[1]) * 1000, (moved.z - k->offset[2]) * 1000},
                    &d->bodyToWorld[0][0]);
    const double* wv = d->worldState.velocity;
    world = Vec3d{spin.x + wv[0], spin.y + wv[1], spin.z + wv[2]};
    matRotatePointd(&local, world, &d->worldToBody[0][0]);
    const double F = k->force, S = k->speed;
    const double cx = d->haulInput[0], cy = d->haulInput[1];
    // The crew's push, less a drag that reaches the push at the haul speed (none without one).
    const double drag = S != 0 ? F / S : 0.0;
    const double force[3] = {-drag * local.x - cx * F, -drag * local.y + cy * F, 0};
    // The dead band decides about the sound; the force above uses the raw input, however small.
    const bool input = std::fabs(cx) > 0.1 || std::fabs(cy) > 0.1;
    if (!input) {
        if (k->haulActive && k->haulSoundSlot > 0) {
            sndSlotStop(k->haulSoundSlot);
            k->haulSoundSlot = 0;
        }
        k->haulActive = 0;
    } else if (!k->haulActive) {
        // A slot of -1 means no sound, because there is no name or the start was refused. It isn't
        // retried while the input is held, since haulActive is set; the next push tries again.
        if (!k->haulSound[0]) {
            k->haulSoundSlot = -1;
        } else if (k->haulSoundSlot <= 0) {
            const int id = mlStartVehicleSound(k->haulSound, 5, SND_KIND_LOOP, 1, 1, v->objectData->root, k->position,
                                               &k->haulSoundSlot);
            k->haulSoundSlot = id > 0 ? id : -1;
        }
        k->haulActive = 1;
    }
    Vec3d turned;
    matRotatePointd(&turned, Vec3d{force[0], force[1], force[2]}, &d->bodyToWorld[0][0]);
    const double F3[3] = {turned.x, turned.y, turned.z};
    mlAddWorldForceAtPoint(d, k->offset, F3);
    return 0;
}
