// Airfoil and engine-system updates of the own vehicle: airflow, forces and moments into the
// accumulators, overspeed damage of flaps, gear and canopies, and the wing-break check.
#include "ml/mlforces.h"

#include "core/euler.h"
#include "core/mat.h"
#include "fx/visdam.h"
#include "hud/pers.h"
#include "ml/mlinput.h"
#include "ml/mlloop.h"
#include "ml/mlmodel.h"
#include "sound/sndslot.h"
#include "veh/fmairfoil.h"
#include "veh/fmengine.h"
#include "veh/fmfile.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehgear.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

Vec3d v3(const double* p) { return Vec3d{p[0], p[1], p[2]}; }

Vec3d attitudeOf(const VehicleComponent* k) { return Vec3d{k->attitudeRoll, k->attitudePitch, k->attitudeYaw}; }

void offsetOf(double r[3], const VehicleComponent* k, const VehicleModelData* d)
{
    for (int i = 0; i < 3; ++i)
        r[i] = k->position[i] - d->centreOfGravity[i];
}

// F turned back through the component's attitude and the orientation: the loop's frame.
void toVehicleFrame(double out[3], const double F[3], const VehicleComponent* k, const VehicleModelData* d)
{
    // Takes the turns back in the reverse order of mlComponentAirflow: there the vehicle's angles
    // come first and the attitude second, so here the attitude is undone first.
    Vec3d a, b;
    vecRotateEulerInvd(&a, v3(F), attitudeOf(k));
    vecRotateEulerInvd(&b, a, v3(d->state.angles));
    out[0] = b.x;
    out[1] = b.y;
    out[2] = b.z;
}

OBJECT* modelOf(const VehicleModelData* d) { return d->vehicle ? d->vehicle->modelRoot : nullptr; }

// Probes the terrain up to 10000 m straight down from the component. 20000 stands for no ground
// near: either nothing was hit or ground effect is switched off.
double heightAboveGround(const VehicleComponent* k, const VehicleModelData* d)
{
    if (d->fm.groundEffectOff)
        return 20000;
    Vec3d w;
    matTransformPointd(&w, v3(k->position), &d->bodyToWorld[0][0]);
    const double* p = d->worldState.position;
    const double start[3] = {p[0] + w.x, p[1] + w.y, p[2] + w.z};
    const double end[3] = {start[0], start[1], start[2] - 10000};
    double hit[3], normal[3];
    if (!vehTerrainGroundProbe(start, end, hit, normal))
        return 20000;
    return start[2] - hit[2];
}

// Damage-group sums, as the ballast keeps them.
void damageGroup(const VehicleComponent* k, VehicleModelData* d)
{
    // Groups run from 1 to 8 and use slot g - 1; with another number the component adds to no
    // group.
    const int g = k->damageGroup;
    if (g < 1 || g > 8)
        return;
    // The component's capacity is the largest of its damage levels, or 0 when none is positive.
    float e = 0;
    for (double l : k->damageLevels)
        e = std::max(e, float(l));
    d->ballastGroupSum[g - 1] += d->ballastGroupSum[g - 1] > e ? e : float(k->damage);
    d->ballastGroupCapacity[g - 1] += e;
}

// Rises in a straight line from 0.25 undamaged to 1 at the fourth damage level: damage 50 of 100
// gives 0.625. A jam, a level of 0, or damage at or past the level gives full volume.
float windVolume(const VehicleComponent* k, bool jammed)
{
    const double l4 = k->damageLevels[3];
    if (jammed)
        return 1;
    return l4 > 0 && l4 > k->damage ? float(0.75 * k->damage / l4 + 0.25) : 1.0f;
}

void overspeed(VehicleComponent* k, AirfoilData* a, VehicleModelData* d, int tickMs)
{
    // Damage grows with time and not with the number of ticks: 4 per millisecond, so 200 in a 50
    // ms tick.
    const double dd = tickMs * 4.0;
    FmModelState& m = d->fm;
    // The jam is judged before this call adds its own damage, so passing the level shows at the
    // next call. Nothing here clears it again.
    if (k->damageLevels[2] > 0 && k->damageLevels[2] < k->damage)
        a->jammed = 1;
    switch (a->kind) {
    case AIRFOIL_FLAP:
        if (a->jammed)
            m.flapsJammed = 1;
        else if (d->flapPosition >= 0.5 && k->damage < 1e9)
            k->damage += dd;
        if (d->flapPosition >= 0.5) {
            persSetTimedValue(0.003f, 1000);
            m.flapWindOn = 1;
            m.flapWindVolume = windVolume(k, m.flapsJammed);
        }
        break;
    case AIRFOIL_GEAR:
        if (a->jammed) {
            m.gearJammed = 1;
        } else if (d->gearPosition > 0.1) {
            if (k->damage < 1e9)
                k->damage += dd;
            // The matching gear component is kept in gearLink once found. The loop runs to the
            // end, so the last live match wins; with no match, the next overspeed tick searches
            // again.
            if (!a->gearLink && d->components)
                for (int i = 0; i < d->components->count; ++i) {
                    VehicleComponent& c = d->components->components[i];
                    if (c.type == VEH_COMP_GEAR && c.state == VEH_COMP_LIVE && c.detail &&
                        static_cast<VehicleGear*>(c.detail)->gearNumber == a->positionIndex)
                        a->gearLink = &c;
                }
            if (VehicleComponent* g = a->gearLink) {
                // Damage added here can't bring the gear to its failure level. With a limit of
                // 1000 and dd of 200, it is added only below 600 and so stays below 800. A level
                // of 0 or less counts as 1e9.
                const double limit = g->damageLevelFail > 0 ? g->damageLevelFail : 1e9;
                if (g->damage < limit - 2 * dd)
                    g->damage += dd;
            }
        }
        m.rattleOn = 1;
        m.rattleVolume = windVolume(k, m.gearJammed);
        persSetTimedValue(0.003f, 1000);
        break;
    case AIRFOIL_CANOPY:
        if (a->jammed)
            m.canopyJammed[a->positionIndex] = 1;
        if (!k->failed) {
            if (k->damage < 1e9)
                k->damage += dd;
            persSetTimedValue(0.003f, 1000);
        }
        break;
    default: break;
    }
}

} // namespace

// The result is in the component's own axes: the share from the vehicle's rotation about its
// centre of gravity plus the vehicle's own velocity.
void mlComponentAirflow(double out[3], const VehicleComponent* k, const VehicleModelData* d)
{
    double r[3];
    offsetOf(r, k, d);
    const Vec3d p{-r[0], r[1], r[2]};
    const double* w = d->state.angularVelocity;
    Vec3d turned, spin, linear, body;
    // The rotational share is found as a difference: the offset is turned by a hundredth of the
    // angular velocity and its movement multiplied by 100, so a movement of 0.01 counts as 1. The
    // small angle keeps the movement close to a straight line, which a full turn would bend.
    vecRotateEulerInvd(&turned, p, Vec3d{w[0] / 100, w[1] / 100, w[2] / 100});
    const Vec3d rot{(turned.x - p.x) * 100, (turned.y - p.y) * 100, (turned.z - p.z) * 100};
    // The rotational share is already in vehicle axes and needs only the attitude; the velocity
    // below must go through the vehicle's angles first.
    vecRotateEulerd(&spin, rot, attitudeOf(k));
    vecRotateEulerd(&body, v3(d->state.velocity), v3(d->state.angles));
    vecRotateEulerd(&linear, body, attitudeOf(k));
    out[0] = spin.x + linear.x;
    out[1] = spin.y + linear.y;
    out[2] = spin.z + linear.z;
}

void mlAddMomentAtPoint(VehicleModelData* d, const double r[3], const double T[3], const double angles[3], int direct)
{
    Vec3d t;
    // The first two parts are swapped: T[1] travels as x and T[0] as y, and they return to
    // moment[1] and moment[0] when added.
    vecRotateEulerInvd(&t, Vec3d{T[1], T[0], T[2]}, v3(angles));
    if (direct) {
        d->moment[1] += t.x;
        d->moment[0] += t.y;
        d->moment[2] += t.z;
        return;
    }
    // Without direct, each axis gets the share I / (distance * mass + I). With r = (0, 3, 4), mass
    // 2000 and I[1] = 6000, dy is 5 * 2000 + 6000 = 16000 and moment[1] gets 0.375 of t.x. At zero
    // offset the share is 1.
    const double M = d->totalMass;
    const double* I = d->inertia;
    const double dy = std::sqrt(r[1] * r[1] + r[2] * r[2]) * M + I[1];
    const double dx = std::sqrt(r[0] * r[0] + r[2] * r[2]) * M + I[0];
    const double dz = std::sqrt(r[0] * r[0] + r[1] * r[1]) * M + I[2];
    // The zero test covers a vehicle with neither mass nor inertia, where 0 / 0 would put a NaN
    // into the running sum.
    d->moment[1] += dy != 0 ? I[1] / dy * t.x : 0;
    d->moment[0] += dx != 0 ? I[0] / dx * t.y : 0;
    d->moment[2] += dz != 0 ? I[2] / dz * t.z : 0;
}

int mlUpdateAirfoil(VehicleComponent* k, VehicleModelData* d, int tickMs)
{
    auto* a = static_cast<AirfoilData*>(k->detail);
    if (!a)
        return 0;
    const double height = heightAboveGround(k, d);
    double v[3];
    mlComponentAirflow(v, k, d);
    const double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Canopy, gear and deploy airfoils act only while their part is at least a little open or
    // down; the other kinds act in every tick.
    bool acts = true;
    if (a->kind == AIRFOIL_CANOPY)
        acts = d->fm.canopyPosition[a->positionIndex] > 0;
    else if (a->kind == AIRFOIL_GEAR)
        acts = d->gearPosition != 0;
    else if (a->kind == AIRFOIL_DEPLOY)
        acts = d->bombBayOpen != 0;
    double r[3];
    offsetOf(r, k, d);
    if (acts) {
        double F[3] = {}, T[3] = {}, cp = 0, b = 0;
        fmAirfoilForces(F, T, &cp, k, v, d->worldState.position[2], height, d->flapPosition, tickMs,
                        d->elevator.position, d->rudder.position, d->aileron.position, &b, d->fm.trim,
                        d->sounds[ML_SOUND_LEFT_SLAT], d->sounds[ML_SOUND_RIGHT_SLAT], modelOf(d), d->fm.diveBrake);
        // With a nonzero physicsVersion the force acts a quarter chord along the component's y
        // axis, 0.5 for a chord of 2; version 0 uses the component's own position.
        const double quarter[3] = {0, d->physicsVersion != 0 ? a->chord / 4 : 0, 0};
        Vec3d q;
        vecRotateEulerInvd(&q, v3(quarter), attitudeOf(k));
        const double at[3] = {q.x + r[0], q.y + r[1], q.z + r[2]};
        double f[3];
        toVehicleFrame(f, F, k, d);
        mlAddForceAtPoint(d, at, f);
        const double att[3] = {k->attitudeRoll, k->attitudePitch, k->attitudeYaw};
        mlAddMomentAtPoint(d, r, T, att, d->physicsVersion > 1);
        // Buffet fades out in slow airflow: none below 25, all of it from 50, and between them the
        // square of the fraction, so 37.5 leaves a quarter.
        if (s < 50)
            b *= s < 25 ? 0 : ((s - 25) / 25) * ((s - 25) / 25);
        // Keeps the largest buffet of the airfoils updated so far; mlUpdateDamageSounds uses it
        // and sets it back to 0.
        if (a->stallSound && b > d->fm.buffet)
            d->fm.buffet = b;
        if (a->vortexSide && d->vehicle && visdamEffectsOn())
            visdamSetPartStateByName(d->vehicle, a->vortexSide == 1 ? "wingtipvortexleft" : "wingtipvortexright",
                                     k->activateIfFail ? 0 : a->vortexShown);
    }
    // Done for a stowed part too: it makes no force but still counts in its damage group and in
    // the failure check.
    damageGroup(k, d);
    mlCriticalFailureCheck(d, k, k->damage >= k->damageLevels[3]);
    // A maxDamageSpeed of 0 means that the airfoil has no speed limit.
    if (acts && a->maxDamageSpeed > 0 && s > a->maxDamageSpeed)
        overspeed(k, a, d, tickMs);
    if (d->fm.buffet > 0.001)
        persSetTimedValue(float(d->fm.buffet * 0.01), 1000);
    return 0;
}

int mlUpdateEngine(VehicleComponent* k, VehicleModelData* d, int tickMs)
{
    auto* e = static_cast<EngineData*>(k->detail);
    if (!e)
        return 0;
    double v[3];
    mlComponentAirflow(v, k, d);
    // Engine numbers count from 1 and the ignition and starter slots from 0, so number 0 has no
    // slot and is kept out.
    if (e->kind == ENGINE_ENGINE && e->engineNumber >= 1 && e->engineNumber <= FM_MAX_ENGINES) {
        int crank = 0;
        mlEngineStartState(d, &crank, e->engineNumber);
        d->fm.ignition[e->engineNumber - 1] = crank;
        d->fm.starter[e->engineNumber - 1] = crank && d->fm.startLatch;
    }
    const FmModelState& m = d->fm;
    // gearStep and reverseToggle are cleared only in mlEndComponentTick, so each engine component
    // of the tick sees the same request.
    FmEngineInputs in{d->throttle.position, m.clutch, m.gearStep, m.reverseToggle, m.steerLeft, m.steerRight,
                      m.manualMode, m.pitchInput, m.wepKey};
    double F[3] = {}, T[3] = {};
    fmUpdateEngineSystems(F, T, k, v, d->worldState.position[2], tickMs, d->state.angularVelocity, in, modelOf(d),
                          d->components, d->vehicle, d->modelTime, d->gLoad);
    if (e->onFire && !d->killerSent)
        mlNoteKillingComponent(d, k);
    if (e->kind == ENGINE_ENGINE && e->type) {
        if (d->vehicle && visdamEffectsOn()) {
            char name[32];
            std::snprintf(name, sizeof name, "exhaustsmoke%u", unsigned(e->engineNumber));
            // Smoke shows while running from 80 percent of the safe speed: with maxSafeRpm 2500,
            // from 2000 up.
            visdamSetPartStateByName(d->vehicle, name, e->running && e->rpm >= 0.8 * e->type->maxSafeRpm);
        }
        // Engines are checked against the third damage level, airfoils against the fourth.
        mlCriticalFailureCheck(d, k, k->damage >= k->damageLevels[2]);
    }
    // Unlike ignition, the slot is the engine number itself, so 0 is allowed and the array needs
    // FM_MAX_ENGINES + 1 entries.
    if (e->kind == ENGINE_PROPELLER && e->type && e->engineNumber >= 0 && e->engineNumber <= FM_MAX_ENGINES)
        d->fm.propellerFailed[e->engineNumber] = k->failed;
    double r[3];
    offsetOf(r, k, d);
    // x is mirrored as in mlComponentAirflow. mlAddMomentAtPoint gets r unmirrored, but it only
    // squares the parts, so the sign makes no difference there.
    const double at[3] = {-r[0], r[1], r[2]};
    double f[3];
    toVehicleFrame(f, F, k, d);
    mlAddForceAtPoint(d, at, f);
    const double att[3] = {k->attitudeRoll, k->attitudePitch, k->attitudeYaw};
    mlAddMomentAtPoint(d, r, T, att, d->physicsVersion > 1);
    return 0;
}

void mlWingBreakCheck(VehicleModelData* d, double stepSeconds)
{
    // Cleared before the early return, so the stress of an earlier step can't keep the overstress
    // sound going.
    d->fm.stressLevel = 0;
    if (!d->components)
        return;
    for (int i = 0; i < d->components->count; ++i)
        fmWingBreak(&d->components->components[i], d->gLoad, stepSeconds, d);
}

void mlPlayObjectSound(OBJECT* object, const char* name)
{
    // Started without a holder, so the caller can't stop the sound or change its volume later.
    FmSound s{name, 6, SND_KIND_ONCE, 1, 1, nullptr, object, SND_MODE_FLAT, 0, 0, nullptr, nullptr, 0};
    fmStartSound(s);
}

void mlBeginEngineFrame(VehicleModelData* d)
{
    if (d && d->engines)
        d->engines->running = 0;
}

// Has to run before the component updates: overspeed only raises rattleOn and flapWindOn, so
// without this reset their sounds would go on after the vehicle has slowed down.
void mlBeginComponentTick(VehicleModelData* d)
{
    if (!d)
        return;
    d->fm.rattleOn = 0;
    d->fm.flapWindOn = 0;
    d->fm.runRequest = d->hooked ? 1 : 0;
}

void mlEndComponentTick(VehicleModelData* d)
{
    if (!d)
        return;
    d->fm.startKey = 0;
    // A shift or reverse key asks once: held over, every tick would step another gear.
    d->fm.gearStep = 0;
    d->fm.reverseToggle = 0;
}

namespace {

// A sound bound to the model object and following it (non-positional when flat), its slot held
// by holder: the end callback sets the holder to -1 when that slot ends.
int startHeld(VehicleModelData* d, int32_t* holder, const char* name, int priority, int kind, float volume,
              bool flat = false, int flags = 0)
{
    OBJECT* model = modelOf(d);
    const FmSound s{name, priority, kind, volume, 1, nullptr, model,
                    flat || !model ? SND_MODE_FLAT : SND_MODE_OBJECT, 0, 0, holder ? fmSoundEnded : nullptr,
                    holder, flags};
    const int id = fmStartSound(s);
    // A failed start is stored too; callers test for a slot above 0 and so can try again. The
    // holder must outlive the sound, because the end callback writes through it, so pass a field
    // of the model data and not a local.
    if (holder)
        *holder = id;
    return id;
}

void setVolume(int32_t slot, double volume)
{
    if (slot > 0)
        sndSlotSetVolume(slot, float(volume));
}

} // namespace

// Belongs after the component updates and mlWingBreakCheck, whose flags, volumes, buffet and
// stress level it turns into sound.
int mlUpdateDamageSounds(VehicleModelData* d)
{
    if (!d)
        return 0;
    FmModelState& m = d->fm;
    const bool bailed = vehHasBailedOut() != 0;
    const double* wv = d->worldState.velocity;
    const double speed2 = wv[0] * wv[0] + wv[1] * wv[1] + wv[2] * wv[2];
    const double speed = std::sqrt(speed2);

    // Wind: asked for again whenever its slot has ended.
    if (d->windSound <= 0)
        d->windSoundStarted = 0;
    // The flag is set even when the start fails or there is no name. windSound is then not above
    // 0, so the next call clears the flag and tries again.
    if (!d->windSoundStarted) {
        d->windSound = -1;
        d->windSoundStarted = 1;
        if (d->sounds[ML_SOUND_WIND][0])
            startHeld(d, &d->windSound, d->sounds[ML_SOUND_WIND], 2, SND_KIND_LOOP_SECONDARY, 0);
    }
    if (d->windSound > 0) {
        // Silent up to 25 and full from 50: a speed of 40 gives 0.6. The pitch below reaches 1 at
        // 125; its jump between 1 and 0.5 at 25 falls where the volume is 0.
        const double volume = speed <= 25 || bailed ? 0 : speed < 50 ? (speed - 25) / 25 : 1;
        setVolume(d->windSound, volume);
        sndSlotSetPitch(d->windSound, float(speed > 25 ? (speed - 25) / 200 + 0.5 : 1));
    }

    // Stall: louder with the frame's largest buffet.
    if (d->stallSound <= 0)
        d->stallSoundStarted = 0;
    if (!d->stallSoundStarted && modelOf(d) && d->sounds[ML_SOUND_STALL][0]) {
        // The loop starts silent and keeps running; from then on buffet only moves its volume.
        if (startHeld(d, &d->stallSound, d->sounds[ML_SOUND_STALL], 8, SND_KIND_LOOP, 0) > 0)
            d->stallSoundStarted = 1;
        else
            d->stallSound = -1;
    }
    setVolume(d->stallSound, bailed ? 0 : std::min(m.buffet, 1.0));
    // Reset only after use, so that the next tick gathers its maximum from zero.
    m.buffet = 0;

    if (!bailed) {
        // The first call has no earlier targets to compare with, so soundsPrimed holds the motor
        // sounds back. The target is compared and not the position, so the sound starts with the
        // command.
        if (m.soundsPrimed && d->gearTarget != m.lastGearTarget && d->sounds[ML_SOUND_GEAR][0]) {
            // The old motor sound is stopped first, so a quick change of target doesn't leave two
            // playing.
            fmStopSound(&m.gearMotorSound);
            startHeld(d, &m.gearMotorSound, d->sounds[ML_SOUND_GEAR], 6, SND_KIND_ONCE, 1);
        }
        if (m.soundsPrimed && d->flapTarget != m.lastFlapTarget && d->sounds[ML_SOUND_FLAPS][0]) {
            fmStopSound(&m.flapMotorSound);
            startHeld(d, &m.flapMotorSound, d->sounds[ML_SOUND_FLAPS], 6, SND_KIND_ONCE, 1);
        }
        if (m.rattleOn) {
            if (d->rattleSound <= 0)
                startHeld(d, &d->rattleSound, "sounds\\rattle.wav", 6, SND_KIND_LOOP, m.rattleVolume);
        } else {
            fmStopSound(&d->rattleSound);
        }
        if (m.flapWindOn && d->flapWindSound <= 0)
            startHeld(d, &d->flapWindSound, "sounds\\flapwind.wav", 6, SND_KIND_LOOP, m.flapWindVolume);
    } else {
        fmStopSound(&d->rattleSound);
    }

    if (m.stressLevel > 0) {
        if (d->overstressSound <= 0)
            startHeld(d, &d->overstressSound, "sounds/maxgoverstress.wav", 8, SND_KIND_LOOP, 0.01f, true, 18);
        // Follows the stress from 0.75 upward: level 0.4 gives 0.85. The 0.01 at the start is
        // replaced here in the same call.
        setVolume(d->overstressSound, m.stressLevel * 0.25 + 0.75);
    } else {
        fmStopSound(&d->overstressSound);
    }
    if (bailed || !m.flapWindOn)
        fmStopSound(&d->flapWindSound);

    if (bailed) {
        m.rattleVolume = 0;
        m.flapWindVolume = 0;
    } else if (m.gearJammed && !m.gearJammedBefore) {
        startHeld(d, nullptr, "sounds\\geardmg.wav", 8, SND_KIND_ONCE, 1, true);
    }
    // Set in every call, so loops already playing follow the growing damage.
    setVolume(d->rattleSound, m.rattleVolume);
    setVolume(d->flapWindSound, m.flapWindVolume);

    if (d->vehicle && d->vehicle->type && d->vehicle->type->Type == VEH_TYPE_GROUND) {
        visdamSetMovingSounds(d->vehicle, speed2 > 1);
        visdamSetBrakingSounds(d->vehicle, speed2 > 1 && d->brakeBoth > 0.5);
    }

    // Stored after the comparisons above; any earlier and no change of target or new jam would be
    // noticed.
    m.lastGearTarget = d->gearTarget;
    m.lastFlapTarget = d->flapTarget;
    m.gearJammedBefore = m.gearJammed;
    m.soundsPrimed = 1;
    return 0;
}
