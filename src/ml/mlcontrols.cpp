/*
 * Turns the pilot's or autopilot's commands into surface and throttle positions once per frame.
 * Air density, speed and Mach number are worked out first. The autopilot branch then fills three
 * commands from its mode function, while the manual branch takes them from the stick. Both
 * branches end in the same deflection function, which applies tab, force limit, lag and
 * compressibility. The channel records keep position and trim between frames, so each frame starts
 * from the last one's result.
 */
#include "ml/mlcontrols.h"

#include "app/gmlp.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "ml/mlmount.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "veh/fmatmos.h"
#include "veh/fmautopilot.h"
#include "veh/fmmotion.h"
#include "veh/veh.h"
#include "veh/vehautopilot.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <cmath>

namespace {

double squaredKeepingSign(double u) { return u * std::fabs(u); }

bool atBombsight(const VehicleModelData* d)
{
    const VehicleType* t = d->vehicle ? d->vehicle->type : nullptr;
    return t && t->bombSight && persGetCrewPosition() == t->bombSightPosition;
}

// The trim axes of the input layer take the autopilot's trims (aileron, elevator, rudder), so
// the player's own trim input goes on from where the autopilot left it.
void setInputTrims(const double* trim)
{
    imapSetFunctionValue(IMAP_ASX_AILERON_TRIM, float(trim[0]));
    imapSetFunctionValue(IMAP_ASX_ELEV_TRIM, float(trim[1]));
    imapSetFunctionValue(IMAP_ASX_RUDDER_TRIM, float(trim[2]));
}

} // namespace

double mlControlDeflection(ControlChannel* c, double v, double mach, double k, double u, double dt, int lag)
{
    if (!c)
        return 0;
    const double t = (c->tabStatic + c->trim) * c->tabRatio;
    c->tabDeflection = t;
    // The speed from which the pilot can't reach full throw. Beyond it the reachable part L falls
    // with the square of speed: with maxSpeed 100, k 1 and v 200, L is 0.25.
    const double limitSpeed = c->maxSpeed * k;
    const double L = v > limitSpeed && v > 0 ? c->maxSpeed * c->maxSpeed * k / (v * v) : 1;
    // Centred input rests on the tab deflection t, and each side is scaled separately so that full
    // input reaches L or -L. With t 0.1 and L 0.25, u 1 gives 0.25 and u -1 gives 0.1 - 0.35 =
    // -0.25.
    double target = u > 0 ? t + (L - t) * u : t - (-L - t) * u;
    target += u * c->springTabRatio;
    double p = target;
    if (lag && c->responseTime > 0)
        p = fmApproachValue(c->position, target, L / c->responseTime, dt);
    if (mach > c->compressSpeed)
        p *= 0.1;
    // Values of a broken vehicle file (not numbers) leave the surface centred.
    return std::isnan(p) ? 0 : std::clamp(p, -1.0, 1.0);
}

void mlUpdateFlightControls(VehicleModelData* d, double dt)
{
    if (!d || !(dt > 0))
        return;
    const double z = d->worldState.position[2];
    double rho0 = 0, rho = 0, sound = 0;
    fmAirDensity(0, &rho0);
    fmAirDensity(z, &rho);
    fmSpeedOfSound(z, &sound);
    const double k = rho > 0 ? rho0 / rho : 1;
    const double* vel = d->state.velocity;
    // The floor of 40 also keeps the divisor in the deflection's force limit well away from zero.
    const double v = std::max(40.0, std::sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]));
    const double mach = sound > 0 ? v / sound : 0;
    AutopilotState& ap = d->fm.autopilot;
    const double now = gmlpFrameTime / 1000.0;

    // The stick is compared before it is released below, and just from crew position 0, so
    // gunners' inputs don't drop the autopilot. The mode is read again afterwards because this
    // step may change it.
    if (ap.mode != AUTOPILOT_OFF && persGetCrewPosition() == 0) {
        const double stick[3] = {mlControlInput(0), mlControlInput(1), mlControlInput(2)};
        const int keep = fmAutopilotStickCheck(ap.mode, &ap, stick, now);
        if (keep != ap.mode)
            vehSetAutopilotMode(keep);
    }
    // A player who can't act lets go of the stick and the triggers.
    if (persGetStateCode() != 0) {
        mlSetControlInputX(0);
        mlSetControlInputY(0);
        mlSetControlInputZ(0);
        mlSetTrigger(d, 1028, 0);
        mlSetTrigger(d, 1029, 0);
    }

    double command[3];
    int lag = 1;
    if (ap.mode != AUTOPILOT_OFF) {
        // The rudder input sets the bank the autopilot should hold: up to 60 degrees, or 20 at the
        // bombsight. An input of 0.5 asks for -30 or -10 degrees.
        ap.bank = -mlControlInput(2) * (atBombsight(d) ? 0.3490658601125081 : 1.0471975803375244);
        fmAutopilotSample(&ap, d);
        ap.wep = mlFirstEngineWepActive(d);
        // The mode functions start from the trims in force and may change them in place; the
        // result goes back to the channels below.
        ap.trim[0] = d->aileron.trim;
        ap.trim[1] = d->elevator.trim;
        ap.trim[2] = d->rudder.trim;
        switch (ap.mode) {
        case AUTOPILOT_ANGLE: fmAutopilotAngle(&ap, dt); break;
        case AUTOPILOT_LEVEL: fmAutopilotLevel(&ap, dt); break;
        case AUTOPILOT_SPEED: fmAutopilotSpeed(&ap, dt); break;
        case AUTOPILOT_WINGMAN: {
            AutopilotWingman w{};
            if (vehWingmanMotion(&w))
                fmAutopilotWingman(&ap, &w, dt);
            else
                vehSetAutopilotMode(AUTOPILOT_LEVEL);
            break;
        }
        case AUTOPILOT_TAKEOFF: fmAutopilotTakeoff(&ap, mlAllEnginesRunning(d), dt); break;
        default: break;
        }
        vehAutopilotActions(d);
        for (int i = 0; i < 3; ++i)
            command[i] = ap.command[i];
        ControlChannel* channels[3] = {&d->aileron, &d->elevator, &d->rudder};
        // The target is set along with the trim, so manual flight doesn't slew back to an older
        // target once the autopilot is off.
        for (int i = 0; i < 3; ++i)
            channels[i]->trim = channels[i]->trimTarget = ap.trim[i];
        setInputTrims(ap.trim);
        lag = 0;
    } else {
        for (int i = 0; i < 3; ++i)
            command[i] = squaredKeepingSign(mlControlInput(i));
        for (ControlChannel* c : {&d->aileron, &d->elevator, &d->rudder})
            c->trim = fmApproachValue(c->trim, c->trimTarget, 0.4, dt);
    }
    d->elevator.position = mlControlDeflection(&d->elevator, v, mach, k, command[1], dt, lag);
    d->rudder.position = mlControlDeflection(&d->rudder, v, mach, k, command[2], dt, lag);
    d->aileron.position = mlControlDeflection(&d->aileron, v, mach, k, command[0], dt, lag);

    ThrottleChannel& t = d->throttle;
    // Just the wingman mode works the throttle itself; in the other modes it still follows the
    // player's lever.
    if (ap.mode == AUTOPILOT_WINGMAN)
        t.position = ap.throttle;
    else
        t.position = t.responseTime > 0 ? fmApproachValue(t.position, mlThrottleInput(), 1 / t.responseTime, dt)
                                        : mlThrottleInput();
    // Stored last, so that during a frame the mode functions can still see the mode of the frame
    // before.
    ap.prevMode = ap.mode;
}
