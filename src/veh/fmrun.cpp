// The engine run: hits, damage friction, starting, supercharger and WEP, power, fuel, oil, heat,
// exhaust thrust, reaction torque, gauges, effects and the engine sounds.
#include "core/dbg.h"
#include "fx/visdam.h"
#include "hud/gauges.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "sound/sndslot.h"
#include "veh/fmatmos.h"
#include "veh/fmengine.h"
#include "veh/fmfile.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Runs one engine for one tick. fmRunEngine takes the revolutions from the propeller's record,
// turns new hits into fires and leaks, settles whether the engine runs, and sums combustion,
// pumping loss, supercharger drag, starter and friction into a net power that it leaves in the
// propeller's record. fmSuperchargerLimit gives the highest air density the manifold can reach and
// works from e->rpm, so that has to be stored first. fmEngineSounds comes near the end because it
// reads the same tick's rpm, running flag and manifold ratio. Temperature, oil level, idle
// throttle and WEP state carry over between ticks.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kW = FM_WATTS_PER_HP;

double density(double altitude)
{
    double d = 0;
    fmAirDensity(altitude, &d);
    return d;
}

// Tanks, radiators and propellers all keep their data as EngineData, so one helper serves them.
// The type is checked before the cast because detail points to other structures for other
// component types; null covers both a missing link and a wrong one.
EngineData* detailOf(VehicleComponent* c)
{
    return c && c->type == VEH_COMP_ENGINE ? static_cast<EngineData*>(c->detail) : nullptr;
}

bool isAir(const Vehicle* v) { return v && v->type && v->type->Type == VEH_TYPE_AIR; }

// Engine numbers count from 1, the per-engine arrays from 0. The clamp keeps an odd number inside
// them: 0 gives index 0 and 12 gives 7.
int engineIndex(const EngineData* e) { return std::clamp(e->engineNumber - 1, 0, FM_MAX_ENGINES - 1); }

void effect(Vehicle* v, const char* format, int n, bool on)
{
    if (!v || !visdamEffectsOn())
        return;
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    visdamSetPartStateByName(v, name, on);
}

// An attached looping or one-shot engine sound whose id lives in holder.
void startEngineSound(int32_t* holder, const char* name, int kind, VehicleComponent* k, OBJECT* model)
{
    FmSound s{name, 8, kind, 1, 1, k->position, model, SND_MODE_OBJECT, 10, 3218, fmSoundEnded, holder,
              SND_SLOT_SUPPRESS_AMBIENCE};
    *holder = fmStartSound(s);
}

void soundLevel(int32_t id, double volume, double pitch)
{
    if (id > 0) {
        sndSlotSetVolume(id, float(volume));
        sndSlotSetPitch(id, float(pitch));
    }
}

} // namespace

// The type decides which gears exist: 0 none, 1 and 3 one speed, 2 two speeds, 4 neutral and one
// speed, 5 neutral and two speeds. With type 5, neutralShiftAlt 1000 and shiftAlt 4000, altitude
// 500 gives stage 0, 2000 stage 1 and 5000 stage 2. On a null argument the limit stays as the
// caller set it.
void fmSuperchargerLimit(double* limit, double altitude, EngineData* e, const EngineType* T)
{
    if (!limit || !e || !T)
        return;
    const int type = T->superchargerType;
    int stage = 0;
    if (type != 0) {
        stage = 1;
        if ((type == 4 || type == 5) && altitude < T->neutralShiftAlt)
            stage = 0;
        if ((type == 2 || type == 5) && altitude > T->shiftAlt)
            stage = 2;
        if (type == 1 || type == 2)
            stage = std::max(stage, 1);
        if (type == 1 || type == 3 || type == 4)
            stage = std::min(stage, 1);
        if (type == 2 || type == 5)
            stage = std::min(stage, 2);
    }
    // Keeping the stage in the engine makes the message come once per gear change instead of every
    // tick. fmRunEngine uses the same field for the supercharger's drag.
    if (stage != e->stage) {
        e->stage = stage;
        fmEngineMessage(fmEngineText(27 + stage));
    }
    const double rho0 = density(0), rho = density(altitude);
    double B, C, mil, wep;
    if (stage == 0) {
        mil = T->neutralMilBoost;
        wep = T->neutralWepBoost;
        B = rho0 * mil;
        C = B * rho / rho0;
    } else {
        mil = stage == 1 ? T->speed1MilBoost : T->speed2MilBoost;
        wep = stage == 1 ? T->speed1WepBoost : T->speed2WepBoost;
        const double rc = density(stage == 1 ? T->speed1CritAlt : T->speed2CritAlt);
        B = rho0 * mil;
        // B is the cap and C what the rated boost gives at this altitude. The two are equal at the
        // critical altitude; where the density is half of that, C is half of B.
        C = rc > 0 ? B * rho / rc : B;
    }
    if (mil != 0) {
        if (e->powerMode == 1)
            B *= wep / mil;
        else if (e->powerMode == 5)
            B *= T->injWepBoost / mil;
        else if (e->powerMode == 3)
            B *= T->speed1ClimbBoost / mil;
    }
    // Boost above the outside density grows with the square of rpm: with rho 1.2 and C 1.8, half
    // of milRpm gives 1.2 + 0.25 * 0.6 = 1.35. The outer max keeps a low cap from pulling the
    // limit below the outside density.
    const double r = T->milRpm > 0 ? e->rpm / T->milRpm : 0;
    *limit = std::max(rho, std::min(B, rho + r * r * (C - rho)));
}

// Writes only force[1] and moment[0], so the other components are left to the caller. Without an
// engine, its type or a propeller it returns before changing anything.
void fmRunEngine(double force[3], double moment[3], EngineData* e, VehicleComponent* k, double altitude,
                 const double flow[3], int stepMs, double throttle, int manualMode, int gearStep, int wepKey,
                 OBJECT* model, Vehicle* v, double gLoad)
{
    (void)gearStep;
    if (!e || !k || !e->type)
        return;
    EngineData* p = detailOf(e->propeller);
    if (!p)
        return;
    const EngineType& T = *e->type;
    VehicleModelData* md = fmModelOf(v);
    const int idx = engineIndex(e);
    const double dt = stepMs / 1000.0;
    double R = p->rpm;
    const double* lv = k->damageLevels;

    // Hits may start a fire or hole the oil tank and radiators.
    int hits = 0;
    for (int i = 0; i < 4; ++i)
        hits += k->slotHits[i];
    if (hits > 0) {
        // The damage gained since the last tick is shared evenly over the hits. A single hit of
        // 50000 gives sqrt(50000) / 447, about 0.5, as its chance of an effect; at about 200000
        // the effect is certain. The max keeps the root valid if damage has gone down.
        const double a = std::sqrt(std::max(0.0, (k->damage - k->previousDamage) / hits)) / 447;
        k->previousDamage = k->damage;
        for (int i = 0; i < hits; ++i) {
            if (!(fmRandUnit() < a))
                continue;
            const double r = fmRandUnit();
            if (r < 0.1) {
                e->leaking = e->onFire = 1;
            } else if (r < 0.3) {
                if (EngineData* oil = detailOf(e->oilTank)) {
                    if (e->oilTank->damage <= e->oilTank->damageLevels[0])
                        e->oilTank->damage = e->oilTank->damageLevels[0] + 1;
                    oil->leaking = 1;
                }
            } else if (r < 0.6) {
                for (VehicleComponent* rc : e->radiator)
                    if (EngineData* rd = detailOf(rc)) {
                        if (rc->damage < rc->damageLevels[0])
                            rc->damage = rc->damageLevels[0] + 1;
                        rd->leaking = 1;
                    }
            }
        }
    } else {
        k->previousDamage = k->damage;
    }

    int s = 0;
    // Scanning from the top makes s the highest level passed, or 0 for none. Levels up to 0.001
    // count as unset. With levels 100, 200, 300 and 400, damage 250 gives s = 2.
    for (int i = 3; i >= 0; --i)
        if (lv[i] > 0.001 && lv[i] < k->damage) {
            s = i + 1;
            break;
        }
    if (s >= 1 && isAir(v) && e->running && e->lastRpm >= 0.1) {
        const double span = lv[3] - lv[0];
        persSetTimedValue(float(std::clamp(span != 0 ? (k->damage - lv[0]) * 0.01 / span : 0.01, 0.0, 0.01)), 1000);
    }

    // Damage friction, horsepower.
    const double b = T.baseHp;
    const double perBase = T.baseHpRpm > 0 ? R / T.baseHpRpm : 0;
    double friction = 0;
    if (s == 4) {
        friction = 10 * b * perBase;
        e->running = 0;
        // The flag lets the inertia be multiplied once; without it each further tick would
        // multiply it by ten again.
        if (!e->seized) {
            e->seized = 1;
            p->flywheelInertia *= 10;
        }
    } else if (s == 3) {
        friction = 1.5 * b * perBase;
    } else if (s == 2 && lv[2] != lv[1]) {
        friction = (1 - ((lv[2] - k->damage) - lv[1]) / (lv[2] - lv[1])) * 0.2 * b * perBase;
    } else if (s == 1 && lv[1] != lv[0]) {
        friction = (1 - ((lv[1] - k->damage) - lv[0]) / (lv[1] - lv[0])) * 0.05 * b * perBase;
    }
    p->type = e->type;

    // WEP key.
    if (wepKey && !e->prevWepKey) {
        // Only the press of the key counts, so holding it does not step on. Without injection
        // fluid a press switches between off and WEP; with fluid, four presses go through WEP,
        // injected WEP, WEP and off.
        const EngineData* wt = detailOf(e->wepTank);
        if (!wt || !(wt->contents > 0))
            e->wepCycle = e->wepCycle == 0 ? 1 : 0;
        else
            e->wepCycle = (e->wepCycle + 1) % 4;
        const int autopilot = md ? md->fm.autopilot.mode : 0;
        if (e->wepCycle == 0 || (!e->running && autopilot != 5)) {
            e->powerMode = 2;
            fmEngineMessageNumbered(fmEngineText(847), e->engineNumber);
        } else if (e->wepCycle == 1) {
            e->powerMode = 1;
            fmEngineMessageNumbered(fmEngineText(846), e->engineNumber);
        } else if (e->wepCycle == 2) {
            e->powerMode = 5;
            fmEngineMessage("Injected Wep On");
        } else {
            e->powerMode = 1;
            fmEngineMessage("Injected WEP Off, WEP On");
        }
    }
    e->prevWepKey = wepKey;

    double t = throttle;
    const double m = T.maxSafeRpm;
    // Fades the throttle out at high revolutions: with maxSafeRpm 3000 it is unreduced at 3015,
    // halved at 3157.5 and zero at 3300. The last test avoids a zero divisor, which maxSafeRpm 150
    // would give.
    if (R > T.wepRpm + 15 && manualMode && 1.1 * m - (m + 15) != 0)
        t = throttle * (1.1 * m - R) / (1.1 * m - (m + 15));

    // A ship whose engine stopped since the last tick leaves no wake. Taken here, the previous
    // state also sees the stops of the rest of the last tick (stalls, fuel, the ignition edge).
    if (v && v->type && v->type->Type == VEH_TYPE_SEA && e->prevRunning && !e->running)
        visdamStopShipEffects(v->visDamageId);
    e->prevRunning = e->running;

    // Starting.
    const int ignition = md ? md->fm.ignition[idx] : 0;
    double starterPower = 0;
    if (ignition && s < 4) {
        if (R < T.starterRpm) {
            starterPower = (T.starterRpm - R) / T.starterRpm * T.starterHp * kW;
        } else if (!e->running && R >= T.criticalRpm) {
            R *= 0.8;
        }
        if (!e->running && R < T.criticalRpm && T.criticalRpm > 0) {
            // Multiplying by dt keeps the chance per second independent of the tick length. At
            // half of criticalRpm a 20 ms tick gives 0.01, or 0.05 if the engine has run before.
            double chance = R / T.criticalRpm * dt;
            if (e->startedBefore)
                chance *= 5;
            if (fmRandUnit() < chance) {
                e->running = 1;
                e->startedBefore = 1;
            }
        }
    }
    if (e->running && R < T.criticalRpm && fmRandUnit() < (T.starterRpm > 0 ? R / T.starterRpm : 1) * dt)
        e->running = 0;
    if (e->running && md && md->engines)
        ++md->engines->running;
    // Only the change to ignition on acts here. It stops a running engine, while one already
    // turning at criticalRpm or more starts at once, without a random draw.
    if (ignition && !e->prevIgnition) {
        if (e->running)
            e->running = 0;
        else if (R >= T.criticalRpm)
            e->running = 1;
    }
    e->prevIgnition = ignition;

    const double rho = density(altitude), rho0 = density(0);
    if (R < 1e-11)
        R = 0;
    // Both records need the settled value now, since fmSuperchargerLimit below squares e->rpm over
    // milRpm.
    p->rpm = R;
    e->rpm = R;
    double L = rho;
    fmSuperchargerLimit(&L, altitude, e, &T);

    // No base pressure or rpm: no power (rather than an infinity).
    const double m0 = rho0 * T.baseHpPress;
    // Watts per unit of manifold density and per revolution a second, scaled so that M equal to m0
    // at baseHpRpm makes E below exactly baseHp.
    const double kk = m0 > 0 && T.baseHpRpm > 0 ? b * kW / m0 / T.baseHpRpm * 60 : 0;
    double i = T.idleThrottlePos;
    if (R < T.idleRpm) {
        // Below idleRpm the idle opening widens to help the engine keep turning: an
        // idleThrottlePos of 0.1 becomes (0.1 + 1) / 2 = 0.55 at criticalRpm.
        const double x = T.criticalRpm != T.idleRpm
                             ? std::sqrt(std::max(0.0, (R - T.idleRpm) / (T.criticalRpm - T.idleRpm)))
                             : 0;
        i = (i + x) / (x + 1);
    }
    e->idleThrottle = (5 * e->idleThrottle + i) / 6;
    const double S = e->idleThrottle;
    const double u = (1 - S) * t + S;
    // The throttle passes air for u * baseHpRpm revolutions. A slower engine fills up to the limit
    // L, a faster one spreads that air thinner: with baseHpRpm and wepRpm 2700 and u = 0.5, M is L
    // at 1000 rpm and half of L at 2700. The floor of 50 avoids dividing by zero at standstill,
    // where M is 0.
    const double M = L * std::min(u * T.baseHpRpm, std::min(R, T.wepRpm)) / std::max(R, 50.0);
    e->manifoldRatio = M / rho0;
    p->manifoldRatio = e->manifoldRatio;
    double loss = rho >= M ? (rho - M) * kk * R / 60 : 0;

    double drag = 0;
    if (e->stage != 0 && T.baseHpRpm > 0) {
        const bool first = e->stage == 1;
        const double top = first ? T.speed1EffTop : T.speed2EffTop;
        const double bottom = first ? T.speed1EffBottom : T.speed2EffBottom;
        const double lo = first ? T.superchargingAltFloor : T.shiftAlt;
        const double hi = first ? T.speed1CritAlt : T.speed2CritAlt;
        // Efficiency runs linearly from bottom at lo to top at hi: 0.6 and 0.8 over 0 to 4000 give
        // 0.65 at 1000, so the drag is 35 percent of base power at base rpm. Without a bottom
        // value, or with equal altitudes, top holds throughout.
        double eff = bottom <= 0 || hi == lo ? top : bottom + (top - bottom) * (altitude - lo) / (hi - lo);
        eff = std::clamp(eff, 0.0, 1.0);
        drag = (1 - eff) * b * kW * R / T.baseHpRpm;
    }
    // At -0.2 g or less a type with the cutout gets no fuel. The engine stays marked as running,
    // so its power returns with the load.
    const bool fuelFlows = T.negGFuelCutout == 0 || gLoad > -0.2;
    const double E = e->running && fuelFlows ? M * kk * R / 60 : 0;
    if (!ignition) {
        const double floor = 0.01 * b * kW;
        if (loss < floor && E < floor) {
            loss = floor * (T.criticalRpm > 0 ? std::min(1.0, R / T.criticalRpm) : 1);
            if (R < 0 && s < 3 && T.criticalRpm > 0)
                loss = 5 * b * kW * R / T.criticalRpm;
        }
    }
    double net = E - loss - drag + starterPower;
    if (R > 10)
        net -= friction * kW;
    p->power = net;
    p->overspeed = R > 1.2 * T.maxSafeRpm ? 1 : R < 0.5 * T.idleRpm ? -1 : 0;
    gaugeSetEngine(idx, R, e->manifoldRatio, ignition, e->temperature);

    // Injected WEP drains its tank.
    if (e->powerMode == 5 && e->running) {
        EngineData* wt = detailOf(e->wepTank);
        if (!wt) {
            e->powerMode = 1;
            e->wepCycle = 1;
        } else {
            wt->contents -= stepMs * T.wepConsumption / 1000 * perBase;
            // An empty tank falls back to plain WEP. With wepCycle at 1, the next press of the key
            // switches WEP off.
            if (wt->contents <= 0) {
                wt->contents = 0;
                e->powerMode = 1;
                e->wepCycle = 1;
            }
        }
    }
    EngineData* oil = detailOf(e->oilTank);
    if (oil && e->running) {
        // Wear from lack of oil: 2500 damage a second at level 0.15 and 5000 at 0. The level is
        // the one the previous tick left, as it is updated further down.
        if (e->oilLevel < 0.3)
            k->damage += 5000 * dt * (0.3 - e->oilLevel) / 0.3;
        gaugeSetOilLevel(idx, e->oilLevel);
    }

    // Fuel from the first tank that has any.
    if (e->running && fuelFlows) {
        EngineData* tank = nullptr;
        for (VehicleComponent* c : e->fuelTank)
            if (EngineData* f = detailOf(c); f && f->contents > 0) {
                tank = f;
                break;
            }
        if (!tank) {
            // E for this tick is already worked out, so the loss of power shows from the next tick
            // on.
            e->running = 0;
            e->powerMode = 0;
        } else if (e->leaking) {
            const double burn = E / kW * (T.fuelPerHpSec + 0.1) * dt;
            tank->contents -= 10 * burn;
            k->damage += 40000 * burn;
        } else {
            tank->contents -= E / kW * T.fuelPerHpSec * dt;
        }
        if (tank && tank->contents < 0)
            tank->contents = 0;
    }

    // Heat.
    double coolant = 0;
    int cooling = 0;
    for (VehicleComponent* c : e->radiator)
        if (EngineData* r = detailOf(c); r && r->fullContents > 0.01) {
            coolant += r->contents / r->fullContents;
            ++cooling;
        }
    // Mean fill of the radiators. An engine without any counts as fully cooled; half-full
    // radiators double the temperature at which heat in and out balance.
    coolant = cooling ? coolant / cooling : 1;
    if (b > 0) {
        const double heatIn = E + (e->leaking ? 1500000 : 0);
        // Temperature 1 is the balance at base power with full coolant at maxCoolSpeed. Standing
        // still halves the cooling, so the same power settles at 2. The divisor of 300 makes this
        // a slow drift over minutes.
        double heatOut = b * e->temperature * kW * coolant;
        const double speed = std::sqrt(flow[0] * flow[0] + flow[1] * flow[1] + flow[2] * flow[2]);
        if (T.maxCoolSpeed > 0.01)
            heatOut *= speed <= T.maxCoolSpeed ? speed * 0.5 / T.maxCoolSpeed + 0.5 : speed / T.maxCoolSpeed;
        e->temperature = std::max(0.0, e->temperature + (heatIn - heatOut) / (b * kW) * dt / 300);
    }
    if (e->temperature > 1) {
        k->damage += (e->temperature - 1) * 20000 * dt;
        if (e->leaking)
            k->damage += 5000 * dt;
    }
    if (oil) {
        oil->contents = std::max(0.0, oil->contents - stepMs * T.oilPerSec / 1000 * perBase);
        // One g fills the oil feed in 15 seconds. At -1 g a full one falls to 0.3, where wear
        // begins, in 10.5 seconds.
        e->oilLevel = std::clamp(e->oilLevel + dt / 15 * gLoad, 0.0, 1.0);
        if (oil->contents <= 0.01)
            e->oilLevel = 0;
    }

    if (b != 0)
        force[1] = std::cos(T.exhaustThrustAngle) * (-E / kW / b) * T.exhaustThrustForce;
    // Torque is power over angular speed, with rpm turned into radians a second. Near standstill
    // the quotient would grow without bound, so it is set to zero.
    double torque = std::fabs(R) > 0.0001 ? (net - starterPower) / (R * kTwoPi / 60) : 0;
    if (T.propSpinDirection < 0)
        torque = -torque;
    else if (T.propSpinDirection == 0)
        torque = 0;
    moment[0] = torque;

    const int starter = md ? md->fm.starter[idx] : 0;
    fmEngineSounds(k, e, v, model, gLoad, starter);

    const int n = e->engineNumber;
    effect(v, "enginefire%d", n, s > 2 || e->onFire);
    effect(v, "enginesound%d", n, e->running != 0);
    effect(v, "exhaust%d", n, starter && R < 0.9 * T.idleRpm);

    if (md) {
        float f = float(T.baseHpRpm > 0 ? std::clamp(R / T.baseHpRpm, 0.0, 1.0) : 0);
        float l = float(e->running && m0 > 0 ? std::clamp(L / m0 * u, 0.0, 1.0) : 0);
        md->fm.engineFraction = f < 1e-11f ? 0 : f;
        md->fm.engineLoad = l < 1e-11f ? 0 : l;
    }
    e->lastRpm = R;
    e->rpm = R;
}

void fmEngineSounds(VehicleComponent* k, EngineData* e, Vehicle* v, OBJECT* model, double gLoad, int starterHeld)
{
    if (!k || !e || !e->type)
        return;
    const EngineType& T = *e->type;
    const double R = e->rpm;
    const double* lv = k->damageLevels;
    const double pitch = std::clamp(T.milRpm > 0 ? R / T.milRpm : 0.05, 0.05, 2.0);
    static const char* const damageNames[4] = {"sounds\\enginedamage1.wav", "sounds\\enginedamage2.wav",
                                               "sounds\\enginedamage3.wav", "sounds\\enginedamage4.wav"};
    if (isAir(v) && e->running) {
        // Each loop starts once. The flags are not cleared here, so a loop stopped by the final
        // sound below does not come back.
        for (int i = 0; i < 3; ++i)
            if (!e->damageSoundStarted[i] && k->damage > lv[i]) {
                e->damageSoundStarted[i] = 1;
                startEngineSound(&e->damageSoundSlot[i], damageNames[i], SND_KIND_LOOP, k, model);
            }
        if (!e->damageSoundStarted[3] && R < 0.1 && k->damage > lv[2]) {
            e->damageSoundStarted[3] = 1;
            startEngineSound(&e->damageSoundSlot[3], damageNames[3], SND_KIND_ONCE, k, model);
            for (int i = 0; i < 3; ++i)
                fmStopSound(&e->damageSoundSlot[i]);
        }
    }
    if (model) {
        // A slot at zero or below holds no sound, so a loop that has not begun is started on the
        // first tick that has a model.
        if (e->engineSoundSlot <= 0 && e->engineSound[0])
            startEngineSound(&e->engineSoundSlot, e->engineSound, SND_KIND_LOOP, k, model);
        if (e->idleSoundSlot <= 0 && e->idleSound[0])
            startEngineSound(&e->idleSoundSlot, e->idleSound, SND_KIND_LOOP, k, model);
    }
    if (starterHeld && !e->prevRunning && e->starterSoundSlot <= 0 && e->starterSound[0] && model)
        startEngineSound(&e->starterSoundSlot, e->starterSound, SND_KIND_LOOP, k, model);
    if (!starterHeld || R > T.criticalRpm)
        fmStopSound(&e->starterSoundSlot);

    double engineVolume = e->running && T.baseHpPress != 0 ? std::min(1.0, e->manifoldRatio / T.baseHpPress) : 0;
    if (T.negGFuelCutout != 0 && gLoad <= -0.2)
        engineVolume = 0;
    soundLevel(e->engineSoundSlot, engineVolume, pitch);
    soundLevel(e->idleSoundSlot, T.starterRpm > 0 ? std::min(1.0, R / T.starterRpm) : 0, pitch);
    soundLevel(e->starterSoundSlot, 1, pitch);
    for (int i = 0; i < 3; ++i) {
        const double span = lv[3] - lv[i];
        // Loudness rises from the loop's own level to the fourth: with levels 100 and 400, damage
        // 250 gives 0.5.
        const double vol = e->running && R >= 0.1 && span != 0 ? std::clamp((k->damage - lv[i]) / span, 0.0, 1.0) : 0;
        soundLevel(e->damageSoundSlot[i], vol, pitch);
    }
}
