// The propeller: governed or manual pitch, a blade-element model at four blade positions, wash
// and swirl for the airfoils behind it, the gyroscopic moment of the disc and the shaft's
// revolutions.
#include "hud/gauges.h"
#include "sound/sndslot.h"
#include "veh/fmairfoil.h"
#include "veh/fmatmos.h"
#include "veh/fmengine.h"
#include "veh/fmfile.h"
#include "veh/vehcmp.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDegToRad = 0.01745329238474369;
constexpr double kPi = 3.14159265358979323846;

void propSoundEnded(int id, void* user)
{
    auto* p = static_cast<EngineData*>(user);
    // The slot is compared so that the end of an earlier sound doesn't clear the state of a newer
    // one.
    if (p && p->propSoundSlot == id) {
        p->propSoundSlot = -1;
        p->propSoundPlaying = 0;
    }
}
} // namespace

// Returns 1 with force and moment zeroed when there is nothing to compute. Target revolutions,
// blade angle, induced speed and rpm carry over in the engine data, so each call advances the
// propeller by stepMs.
int fmPropeller(double force[3], double moment[3], EngineData* p, VehicleComponent* k, double altitude,
                const double flow[3], int stepMs, const double w[3], int pitchInput, int manualMode, OBJECT* model)
{
    for (int i = 0; i < 3; ++i)
        force[i] = moment[i] = 0;
    if (!p || !k || !p->type || p->area == 0)
        return 1;
    const EngineType& T = *p->type;
    const double* lv = k->damageLevels;
    double a = p->area;
    // Losses multiply: damage past levels 0 and 2 leaves 0.8 x 0.5 = 0.4 of the area. Past level 3
    // a tiny area remains instead of zero, because the area is a divisor below.
    if (lv[0] > 0.001 && k->damage > lv[0])
        a *= 0.8;
    if (lv[2] > 0.001 && k->damage > lv[2])
        a *= 0.5;
    if (lv[3] > 0.001 && k->damage > lv[3])
        a = 0.0001;
    const double powerEff = p->propPowerEfficiency < 0.001 ? 1 : p->propPowerEfficiency;
    const double idm = p->propInducedDragMult < 0.001 ? 1 : p->propInducedDragMult;
    const double s = stepMs / 1000.0;
    const double R = p->rpm;

    // Target revolutions.
    if (p->governed && !manualMode) {
        if (p->targetRpm < 10)
            p->targetRpm = T.climbRpm;
        // Held input moves the target by 500 a second, so a 20 ms step changes it by 10.
        p->targetRpm += (pitchInput > 0 ? 500 : pitchInput < 0 ? -500 : 0) * s;
    } else if (manualMode) {
        if (p->targetRpm == 0)
            p->targetRpm = T.milRpm;
        if (p->targetRpm < T.econRpm)
            p->targetRpm = T.econRpm;
        // Comparing with the previous input makes one press move one setting. With econ 2000,
        // climb 2400 and mil 2700, a target of 2700 drops to 2400 and, on the next press, to 2000.
        if (pitchInput < 0 && p->prevPitchInput >= 0) {
            const bool toEcon = p->targetRpm <= T.climbRpm;
            p->targetRpm = toEcon ? T.econRpm : T.climbRpm;
            fmEngineMessageNumbered(fmEngineText(toEcon ? 18 : 17), p->engineNumber);
        } else if (pitchInput == 1 && p->prevPitchInput <= 0) {
            const bool toMil = p->targetRpm >= T.climbRpm;
            p->targetRpm = toMil ? T.milRpm : T.climbRpm;
            fmEngineMessageNumbered(fmEngineText(toMil ? 16 : 17), p->engineNumber);
        }
    }
    p->prevPitchInput = pitchInput;
    // The idle limit is applied last and wins if the two limits conflict.
    p->targetRpm = std::max(std::min(p->targetRpm, T.milRpm), T.idleRpm);

    const double o = p->diameter * p->diameter * 0.25 / a;
    if (o == 0)
        return 1;

    // Blade angle.
    const double step = p->response * s;
    double c = 0;
    if (!p->governed && !manualMode) {
        c = pitchInput < 0 ? -step : pitchInput >= 1 ? step : 0;
    } else {
        const double kk = !p->governed && manualMode ? 0.5 : 1;
        // Too few revolutions flatten the blade to lighten its load, too many coarsen it. The band
        // of 5 either side keeps the angle from hunting.
        c = R < p->targetRpm - 5 ? -step * kk : R > p->targetRpm + 5 ? step * kk : 0;
    }
    // Past this damage level the blade runs to its minimum angle, whatever the governor or the
    // pilot asks.
    if (lv[1] > 0.001 && k->damage > lv[1])
        c = -step;
    p->prevBladeAngle = p->bladeAngle;
    p->bladeAngle = std::max(std::min(p->bladeAngle + c, p->maxAngle), p->minAngle);

    // Blade elements.
    const double n = R * T.propGearRatio;
    const double r = p->diameter * 0.7937 * 0.5;
    const double B = 2 * kPi * r * n / 60;
    // The induced speed is the one left by the previous call, which closes the loop between thrust
    // and inflow without iterating.
    const double y = flow[1] + p->inducedSpeed;
    const double A = p->clDragMult > 0.001 ? p->clDragMult : 1;
    double rho = 0;
    fmAirDensity(altitude, &rho);
    const double d = T.propSpinDirection < 0 ? -1 : T.propSpinDirection > 0 ? 1 : 0;
    // Flow across the disc speeds up the blade on one side and slows the opposite one. The thrust
    // differences within each pair become the moments below.
    const double x[4] = {B + d * flow[0], B - d * flow[0], B - d * flow[2], B + d * flow[2]};
    const double theta = p->bladeAngle * kDegToRad;
    double thrustK[4], torqueK[4], phi[4], cl[4];
    for (int i = 0; i < 4; ++i) {
        phi[i] = std::atan2(y, x[i]);
        const double q = rho * 0.5 * (x[i] * x[i] + y * y);
        double CL = 0, CD = 0;
        if (p->propAirfoil)
            fmPolarLookup(&CL, &CD, nullptr, -(phi[i] - theta), p->propAirfoil);
        cl[i] = CL;
        const double L = CL * q * a;
        const double D = (A * CL) * (A * CL) * p->efficiency / o * q * a * idm + CD * q * a;
        // Each position stands for a quarter of the blade area, hence the 0.25.
        thrustK[i] = (std::cos(phi[i]) * L - std::sin(phi[i]) * D) * 0.25;
        torqueK[i] = (std::sin(phi[i]) * L + std::cos(phi[i]) * D) * 0.25;
    }
    p->flowAngle = phi[0];
    p->flowAngleDeg = phi[0] / kDegToRad;
    const double thrust = thrustK[0] + thrustK[1] + thrustK[2] + thrustK[3];
    p->absorbedTorque = (torqueK[0] + torqueK[1] + torqueK[2] + torqueK[3]) * r;
    moment[1] = (thrustK[0] - thrustK[1]) * r;
    moment[2] = (thrustK[2] - thrustK[3]) * r;
    gaugeSetPropeller(std::clamp(p->engineNumber - 1, 0, 7), p->bladeAngle, p->targetRpm, n, pitchInput);

    // Wash and swirl from the fourth blade; a disc that does not spin makes none.
    const double V = std::sqrt(x[3] * x[3] + y * y);
    const double wash = cl[3] * V / kPi / o;
    const double Vp = V >= wash && d != 0 ? V - std::sqrt(V * V - wash * wash) : 0;
    double axial = std::cos(theta) * wash + std::sin(theta) * Vp;
    // 1.2599 is the reciprocal of 0.7937, so this divides by the same radius r used above and
    // gives a turning rate.
    double swirl = (std::sin(theta) * wash + std::cos(theta) * Vp) * 1.2599 / (p->diameter * 0.5);
    if (p->blastMult > 0.01) {
        axial *= p->blastMult;
        swirl *= p->blastMult;
    }
    if (d > 0)
        swirl = -swirl;
    if (axial < 0)
        axial = swirl = 0;
    const double y0 = flow[1];
    // Momentum balance over the disc gives the speed far behind it; with zero thrust and forward
    // flow, ve equals y0 and nothing is added.
    const double e = (thrust / (p->diameter * p->diameter * 0.25 * kPi) + rho * 0.5 * y0 * y0) / (rho * 0.5);
    const double ve = e >= 0 ? std::sqrt(e) : -std::sqrt(-e);
    if (std::isfinite(ve)) {
        if (axial > 0.01 && ve - y0 > 0) {
            axial = ve - y0;
            swirl = std::fabs(phi[3]) < 1.5 ? std::sin(phi[3]) * (ve - y0) : ve;
            if (d > 0)
                swirl = -swirl;
        }
        // Half the speed gain is averaged with the old value to damp the feedback: a gain of 10
        // starting from 0 gives 2.5, then 3.75, approaching 5.
        p->inducedSpeed = ((ve - y0) * 0.5 + p->inducedSpeed) * 0.5;
    }
    if (d == 0)
        axial = swirl = 0;
    p->washAxial = axial;
    p->washSwirl = swirl;

    // Gyroscopic moment of the disc.
    double I = p->flywheelInertia;
    // Without a given inertia, the mass counts as a uniform disc, m x D x D / 8.
    if (I <= 0.0001)
        I = p->diameter * p->diameter * k->mass * 0.125;
    if (d != 0) {
        // Turning about one cross axis produces a moment about the other, added to the blade
        // moments already there.
        const double h = n / 60 * I;
        moment[1] += -d * h * w[2];
        moment[2] += d * h * w[1];
    }

    // Revolutions: no gear ratio or no inertia keeps them.
    const double g = T.propGearRatio;
    if (g != 0 && I > 0) {
        const double P = p->power;
        // Below 50 revolutions the power figure is used as torque directly, which avoids dividing
        // by nearly zero.
        const double engineTorque = std::fabs(R) < 50 ? P : P / (R / 60) / (2 * kPi);
        const double next = R + (powerEff * engineTorque / g - p->absorbedTorque) * g / I * s;
        if (std::isfinite(next))
            p->rpm = std::max(0.0, next);
    }
    force[1] = -thrust;

    // Sound.
    if (!p->propSoundPlaying && p->engineSound[0] && model) {
        // The engine data goes along as the callback's user pointer, so it has to outlive the
        // sound. A start that yields no slot is tried again on the next call.
        FmSound snd{p->engineSound, 8, SND_KIND_LOOP, 1, 1, k->position, model, SND_MODE_OBJECT, 10, 3218,
                    propSoundEnded, p, SND_SLOT_SUPPRESS_AMBIENCE};
        p->propSoundSlot = fmStartSound(snd);
        p->propSoundPlaying = p->propSoundSlot > 0;
    }
    if (p->propSoundSlot > 0) {
        // Volume is full once the wash reaches 7.5; 3.75 gives half.
        sndSlotSetVolume(p->propSoundSlot, float(p->rpm < 0.001 ? 0 : std::min(1.0, std::fabs(wash) / 7.5)));
        sndSlotSetPitch(p->propSoundSlot, float(std::clamp(T.milRpm > 0 ? p->rpm / T.milRpm : 0.05, 0.05, 2.0)));
    }
    return 0;
}
