// The drive train of ground vehicles: clutch, gearbox with its shift lever, and the transmission
// that splits the power between the two drive wheels.
#include "core/dbg.h"
#include "hud/gauges.h"
#include "veh/fmengine.h"
#include "veh/vehcmp.h"

#include <algorithm>
#include <cmath>

namespace {

// The propeller link doubles as the link to the next unit of the drive train: clutch to gearbox,
// gearbox to transmission. Null when it is empty or leads to something other than an engine
// component.
EngineData* nextOf(const EngineData* e)
{
    const VehicleComponent* c = e->propeller;
    return c && c->type == VEH_COMP_ENGINE ? static_cast<EngineData*>(c->detail) : nullptr;
}

VehicleGear* wheelOf(const VehicleComponent* c)
{
    return c && c->type == VEH_COMP_GEAR ? static_cast<VehicleGear*>(c->detail) : nullptr;
}

double wheelRpm(const VehicleGear* g) { return g->spin / 3.14159265358979323846 * 0.5 * 60; }

// The lever's place for a gear: x across the gate, y along it.
void leverTarget(const EngineData* G, float out[2])
{
    // With four forward gears and one reverse there are three columns: first is (0, 0), second (0,
    // 1), third (0.5, 0) and reverse, as slot 5, (1, 0). Neutral rests in the middle.
    const int g = G->engagedGear;
    if (g == 0) {
        out[0] = out[1] = 0.5f;
        return;
    }
    const int fwd = G->forwardGears, rev = G->reverseGears;
    const int columns = (fwd + rev + 1) / 2;
    const int slot = G->reverse ? g + fwd : g;
    out[0] = columns > 1 ? float((slot - 1) / 2) / float(columns - 1) : 0;
    const int row = G->reverse && fwd % 2 == 1 ? slot - 1 : slot;
    out[1] = row % 2 == 0 ? 1.0f : 0.0f;
}

void startShift(EngineData* G, uint32_t now)
{
    // Starts from where the lever is now, even in mid-move, so a second shift inside the 500 ms
    // does not make it jump.
    G->leverStart[0] = G->lever[0];
    G->leverStart[1] = G->lever[1];
    G->displayStart = G->display;
    G->shiftEnd = now + 500;
}

// Share of wheel 1 from the two lever values (1 free, 0 fully pulled); both pulled: even.
double leverSplit(double u, double v, bool bothPulled)
{
    if (bothPulled || (u <= 0 && v <= 0))
        return 0.5;
    // Pulling a lever takes power from its own wheel: 0.5 against 1 leaves wheel 1 a share of
    // 0.25, and 1 against 0.5 gives it 0.75. The larger value is the divisor, and the test above
    // has ruled out zero.
    return u < v ? u / v * 0.5 : 1 - v / u * 0.5;
}

// The automatic gearbox's wish, asked of it through the clutch: one gear up once the gearbox's
// shaft turns at the engine's military revolutions (the vehicle's speed then fits the next gear),
// one down once the gear below would turn it at no more than 0.8 of them; none while a change
// is under way or settling for a second after it.
int autoShiftRequest(EngineData* c, const EngineData* G, int stepMs)
{
    c->shiftSettleMs = std::max(0, c->shiftSettleMs - stepMs);
    const double top = c->type->milRpm > 0 ? c->type->milRpm : c->type->wepRpm;
    const int g = G->engagedGear;
    // Neutral or a change still under way restarts the one-second wait, so it is counted from the
    // moment the new gear takes hold.
    if (top <= 0 || g == 0 || G->effectiveGear != g) {
        c->shiftSettleMs = 1000;
        return 0;
    }
    if (c->shiftSettleMs > 0)
        return 0;
    const int count = G->reverse ? G->reverseGears : G->forwardGears;
    const double* ratio = G->reverse ? G->reverseRatio : G->gearRatio;
    if (g > count || ratio[g - 1] <= 0)
        return 0;
    const double o = std::fabs(G->rpm);
    if (g < count && o >= top)
        return 1;
    // With ratios 2.0 and 1.5 and a top of 2400, the gearbox shifts down at 1400 because the lower
    // gear would turn at 1867, under 1920. Just after shifting up at 2400 it turns at 1800; the
    // lower gear would mean 2400, so it does not hunt back.
    if (g > 1 && o * ratio[g - 2] / ratio[g - 1] <= 0.8 * top)
        return -1;
    return 0;
}

} // namespace

int fmClutch(EngineData* c, VehicleComponent* k, double input, int stepMs, int automatic)
{
    (void)k;
    EngineData* G = c ? nextOf(c) : nullptr;
    if (!G || !c->type)
        return 1;
    // fmGearbox refuses to run without a type, and this is where it gets one, so the clutch has to
    // run before it.
    G->type = c->type;
    c->shiftRequest = automatic ? autoShiftRequest(c, G, stepMs) : 0;
    G->shiftRequest = c->shiftRequest;
    if (automatic) {
        const double i = c->type->idleRpm, e = c->rpm;
        // Works the pedal from the revolutions. At an idle of 600 the clutch is open below 660,
        // half in at 750 and closed above 840 in neutral or first; in higher gears the band is 360
        // to 480, so it stays closed longer.
        const double f = G->engagedGear < 2 ? 1.1 * i : 0.6 * i;
        const double d = G->engagedGear < 2 ? 1.4 * i : 0.8 * i;
        input = e < f ? 0 : e > d ? 1 : d != f ? 1 - (d - e) / (d - f) : 1;
    } else {
        G->clutchDisengaged = input < c->clutchDisengagedPoint;
    }
    gaugeSetClutch(input);
    double F;
    // An input of 1 is a closed clutch. The force grows evenly between the two points; when they
    // coincide it switches at once and nothing is divided by zero.
    if (input < c->clutchStart)
        F = 0;
    else if (input > c->clutchEnd || c->clutchEnd == c->clutchStart)
        F = c->clutchForce;
    else
        F = c->clutchForce * (input - c->clutchStart) / (c->clutchEnd - c->clutchStart);
    // In neutral the clutch carries only what the transmission uses for turning on the spot, which
    // is nothing unless its type allows that.
    if (G->neutral)
        F *= G->steeringFactor;
    double sum = 0;
    // Twenty small steps keep the stiff coupling stable. Within 100 rpm of slip the torque is
    // proportional, so 50 rpm gives half the force and the sign does not chatter around zero.
    for (int i = 0; i < 20; ++i) {
        const double m = c->rpm, o = G->rpm, P = c->power;
        const double s = std::fabs(m - o) < 100 ? F * (m - o) / 100 : std::copysign(F, m - o);
        // Torque is power over revolutions per second without 2 pi, matched by the power worked
        // out at the end. Below 50 rpm the divisor is held at 50 / 60 so a stalled shaft does not
        // blow it up.
        const double w = m > 50 ? P / (m / 60) - s : P / 0.8333333333333334 - s;
        // No flywheel: the revolutions stay.
        if (c->flywheelInertia > 0)
            c->rpm = std::max(0.0, ((c->clutchTorquePrev + w) * 0.5 / c->flywheelInertia * stepMs / 1000.0 / 20 * 60 +
                                    4 * m) / 4);
        c->clutchTorquePrev = w;
        sum += s;
    }
    G->power = c->rpm / 60 * (sum / 20);
    return 0;
}

int fmGearbox(EngineData* G, VehicleComponent* k, int gearStep, int reverseToggle, int automatic, uint32_t now)
{
    (void)k;
    EngineData* T = G ? nextOf(G) : nullptr;
    if (!T || !G->type)
        return 1;
    // The automatic request overrides the driver's step, but only in gear: leaving neutral is
    // still up to the driver.
    const int step = automatic && G->shiftRequest && G->engagedGear ? G->shiftRequest : gearStep;
    if (step != 0) {
        if (G->clutchDisengaged || G->preselector || automatic) {
            const int top = G->reverse ? G->reverseGears : G->forwardGears;
            G->selectedGear = std::clamp(G->selectedGear + step, 0, top);
        } else {
            fmEngineMessage(fmEngineText(19));
        }
    }
    if (reverseToggle) {
        // Changing direction always passes through neutral, so a forward gear never turns straight
        // into a reverse one.
        if (G->selectedGear != 0) {
            G->selectedGear = 0;
            startShift(G, now);
        }
        G->reverse = !G->reverse;
        fmEngineMessage(fmEngineText(G->reverse ? 24 : 23));
    }
    gaugeSetGear(G->reverse ? -G->selectedGear : G->selectedGear);
    const bool released = G->prevClutchDisengaged && !G->clutchDisengaged;
    // A preselector gearbox keeps the choice until the clutch pedal is let go, seen as disengaged
    // last time and not now. Others engage it at once.
    if ((!G->preselector || released || automatic) && G->selectedGear != G->engagedGear) {
        G->engagedGear = G->selectedGear;
        startShift(G, now);
        dbgMessage(DBG_VEHICLE, 1, "Gearbox gear %d engaged%s", G->reverse ? -G->engagedGear : G->engagedGear,
                   step != 0 && step == G->shiftRequest ? " by itself" : "");
    }
    G->prevClutchDisengaged = G->clutchDisengaged;
    // The signed difference stays right when the millisecond clock wraps. Until it runs out,
    // effectiveGear is the old gear, and that is the one the coupling uses.
    const int32_t left = int32_t(G->shiftEnd - now);
    if (left <= 0)
        G->effectiveGear = G->engagedGear;

    // Lever: to the middle of its row, across the gate, into the new gear (125, 250, 125 ms).
    float target[2];
    leverTarget(G, target);
    const int fwd = G->forwardGears, rev = G->reverseGears;
    // Position on a strip from the highest reverse gear over neutral to top gear. With four
    // forward and one reverse, reverse is 0, neutral 2/6, first 3/6 and fourth 1.
    const double shown = (G->engagedGear == 0 ? rev + 1 : G->reverse ? rev - G->engagedGear : rev + 1 + G->engagedGear) /
                         double(fwd + rev + 1);
    if (left > 0) {
        const double r = left / 500.0;
        const float* s = G->leverStart;
        if (r > 1) {
            G->lever[0] = s[0];
            G->lever[1] = s[1];
        } else if (r > 0.75) {
            G->lever[0] = s[0];
            G->lever[1] = float(s[1] + (0.5 - s[1]) * (1 - r) / 0.25);
        } else if (r > 0.25) {
            G->lever[1] = 0.5f;
            G->lever[0] = float(s[0] + (target[0] - s[0]) * (0.75 - r) / 0.5);
        } else {
            G->lever[0] = target[0];
            G->lever[1] = float(0.5 + (target[1] - 0.5) * (0.25 - r) / 0.25);
        }
        G->display = float(G->displayStart + (shown - G->displayStart) * std::clamp(1 - r, 0.0, 1.0));
    } else {
        G->lever[0] = target[0];
        G->lever[1] = target[1];
        G->display = float(shown);
    }
    gaugeSetGearLever(G->lever[0], G->lever[1], G->display);

    // Coupling; a gear beyond the ratios of its direction passes nothing.
    const int g = G->effectiveGear;
    if (g != 0) {
        const int count = G->reverse ? G->reverseGears : G->forwardGears;
        const double ratio = g <= count ? (G->reverse ? G->reverseRatio[g - 1] : G->gearRatio[g - 1]) : 0;
        const double sign = G->reverse ? -1 : 1;
        G->neutral = T->neutral = 0;
        // Revolutions travel back from the wheels and power forward to them. Each call takes a
        // quarter of the new value, which softens gear changes and depends on the call rate.
        G->rpm = (3 * G->rpm + sign * ratio * T->rpm) / 4;
        T->power = (3 * T->power + sign * G->power) / 4;
    } else {
        G->neutral = T->neutral = 1;
        // This type keeps receiving power in neutral so that it can turn the vehicle on the spot.
        if (T->transType == 3) {
            T->power = (3 * T->power + G->power) / 4;
            G->rpm = (3 * G->rpm + G->epicyclicRatio * T->rpm) / 4;
        } else {
            T->power = 0;
        }
    }
    // Passes the turning demand back to the clutch, which reads it the next time it runs.
    G->steeringFactor = T->steeringFactor;
    return 0;
}

int fmTransmission(EngineData* T, VehicleComponent* k, int stepMs, double a, double b)
{
    (void)k;
    (void)stepMs;
    if (!T)
        return 1;
    VehicleGear* w1 = wheelOf(T->driveWheel[0]);
    VehicleGear* w2 = wheelOf(T->driveWheel[1]);
    const double P = T->power;
    const double o1 = w1 ? std::fabs(w1->spin) : 0, o2 = w2 ? std::fabs(w2->spin) : 0;
    double t1 = 0, t2 = 0;
    int present = (w1 ? 1 : 0) + (w2 ? 1 : 0);
    double rpm = 0;
    T->steeringFactor = 0;
    switch (T->transType) {
    case 1: {
        const double l1 = w1 ? std::fabs(w1->load) : 0, l2 = w2 ? std::fabs(w2->load) : 0;
        const bool split = l1 != 0 || l2 != 0;
        const double f = split ? l1 / (l1 + l2) : 0;
        t1 = P / std::max(1.0, o1) * (split ? 1 - f : 1);
        // The wheel with less load gets more: loads of 3 and 1 make f 0.75, so wheel 1 receives a
        // quarter and wheel 2 three quarters.
        t2 = P / std::max(1.0, o2) * (split ? f : 1);
        rpm = present ? ((w1 ? wheelRpm(w1) : 0) + (w2 ? wheelRpm(w2) : 0)) / present : 0;
        break;
    }
    case 2: {
        // The first 30 percent of lever travel takes the value from 1 to 0; pulling further
        // changes nothing.
        const double u = std::max(0.0, 1 - a * 10 / 3), v = std::max(0.0, 1 - b * 10 / 3);
        const double f = leverSplit(u, v, u < 0.001 && v < 0.001);
        t1 = o1 > 1 ? f * P / o1 : f * P;
        t2 = o2 > 1 ? (1 - f) * P / o2 : (1 - f) * P;
        rpm = f * (w1 ? wheelRpm(w1) : 0) + (1 - f) * (w2 ? wheelRpm(w2) : 0);
        break;
    }
    case 3: {
        const double u = 1 - a, v = 1 - b;
        if (T->neutral) {
            double f = 0;
            if (u >= 0.001 || v >= 0.001)
                f = (u < v ? (u - v) / v : (u - v) / u) * 0.5;
            const double h = o1 + o2;
            t1 = h > 1 ? f * P / h : f * P;
            t2 = -t1;
            T->steeringFactor = 2 * std::fabs(f);
        } else {
            const double f = leverSplit(u, v, u < 0.001 && v < 0.001);
            t1 = o1 > 1 ? f * P / o1 : f * P;
            t2 = o2 > 1 ? (1 - f) * P / o2 : (1 - f) * P;
        }
        rpm = present ? ((w1 ? wheelRpm(w1) : 0) + (w2 ? wheelRpm(w2) : 0)) / present : 0;
        break;
    }
    default: break;
    }
    if (w1)
        w1->driveTorque = t1;
    if (w2)
        w2->driveTorque = t2;
    // The gearbox reads this on its next run, which closes the loop from wheels to engine.
    T->rpm = rpm;
    double speed = 0;
    if (w1)
        speed += w1->spin * w1->wheelRadius;
    if (w2)
        speed += w2->spin * w2->wheelRadius;
    if (present)
        gaugeSetSpeed(speed / present);
    return 0;
}
