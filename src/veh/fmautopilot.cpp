/*
 * Steers an aircraft by turning a sampled motion state into pitch, roll and yaw trims.
 * fmAutopilotSample has to fill the state first, because the mode functions read motion from
 * AutopilotState alone. A mode function runs its outer law, which may set heldPitch or bank, then
 * the inner pitch, roll and yaw laws, and last limits, which turns the trims into the limited
 * outputs. Trims and integrals live in the state between steps, so a mode picks up where the
 * previous one left them. The take-off also raises request flags for the caller and compares
 * prevMode to notice a fresh entry.
 */
#include "veh/fmautopilot.h"

#include "core/euler.h"
#include "core/mat.h"
#include "ml/mlmodel.h"
#include "veh/fmatmos.h"
#include "veh/fmfile.h"
#include "veh/fmmotion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kKph = 0.277778;
constexpr double kPi = 3.14159265358979323846;
constexpr double kQuarterPi = 0.785385012626648;
constexpr double kTenDeg = 0.1745329350233078;
constexpr double kMaxBank = 1.0471975803375244;

// The limit must not be negative, since std::clamp needs its lower bound no greater than its upper
// one.
double clampAbs(double x, double limit) { return std::clamp(x, -limit, limit); }

double wrapPi(double a)
{
    a = std::fmod(a, 2 * kPi);
    if (a > kPi)
        a -= 2 * kPi;
    if (a < -kPi)
        a += 2 * kPi;
    return a;
}

// Full gains up to the best climb speed, falling with the square of the speed beyond.
double gain(const AutopilotState& s)
{
    const double vb = s.bestClimb;
    if (vb > s.airspeed || s.eas <= 0)
        return 1;
    // The test above compares the airspeed but the ratio uses eas, so vb / eas can still exceed 1
    // when eas is the smaller; the cap keeps the gain at 1. With a best climb of 67 and an eas of
    // 134 the gain is 0.25.
    const double r = std::min(1.0, vb / s.eas);
    return r * r;
}

double gainOverCosBeta(const AutopilotState& s)
{
    const double c = std::cos(s.beta);
    // Sideslip weakens the pitch response by its cosine, so the gain is raised to match: at 60
    // degrees it doubles. Near 90 degrees the plain gain avoids dividing by almost zero.
    return std::fabs(c) > 1e-6 ? gain(s) / c : gain(s);
}

// The first index picks the law: 0 for roll, yaw and level, 1 for pitch hold, 2 for speed hold.
// The second is the axis: roll, pitch, yaw. The result refers into s and is not a copy.
const double (&P(const AutopilotState& s, int set))[3] { return s.params.TrimP[set]; }
const double (&I(const AutopilotState& s, int set))[3] { return s.params.TrimI[set]; }
const double (&D(const AutopilotState& s, int set))[3] { return s.params.TrimD[set]; }

// TrimP scales the rate, error and trim terms alike here. With unit gains and no roll rate, a bank
// error of 0.1 rad commands 0.9.
void rollLaw(AutopilotState& s, double dt)
{
    // Too slow for the surfaces to act: command and trim keep their last values instead of being
    // cleared, and limits still works on them.
    if (s.eas < 5)
        return;
    const double G = gain(s), p = P(s, 0)[0];
    const double e = wrapPi(s.attitude[0] - s.bank);
    s.command[0] = 0.02 * G * p * s.rates[0] + 9.0 * G * p * e;
    s.trim[0] += 0.1 * G * p * clampAbs(e * dt, 0.0872664675116539) * dt;
}

// Aims at zero sideslip, not at a heading. A positive beta raises both the command and the trim,
// while the yaw rate damps the command only.
void yawLaw(AutopilotState& s, double dt)
{
    if (s.eas < 5)
        return;
    const double G = gain(s);
    s.command[2] = -(0.1 * G * D(s, 0)[2] * s.rates[2] + 20.0 * G * P(s, 0)[2] * -s.beta) * dt;
    s.trim[2] -= 0.2 * G * I(s, 0)[2] * clampAbs(-s.beta * dt, 0.1);
}

void pitchHold(AutopilotState& s, double dt)
{
    // This threshold is far below the 5 of the other laws, so early in the take-off roll the pitch
    // is already held while speedHold still returns at once.
    if (s.eas < 0.8940545373267769)
        return;
    const double G = gainOverCosBeta(s);
    const double e = (s.attitude[1] - s.heldPitch) * 10;
    s.pitchError = e / 10;
    s.command[1] = -(0.05 * G * D(s, 1)[1] * s.angularAcceleration[1] + e * 0.5 * G * P(s, 1)[1]);
    s.trim[1] -= e * 1.2 * G * I(s, 1)[1] * dt;
}

// The outer loop: being too fast raises heldPitch, being too slow lowers it. It moves no surface
// itself, so pitchHold has to run afterwards.
void speedHold(AutopilotState& s, double dt)
{
    if (s.eas < 5)
        return;
    const double G = gain(s);
    const double a = s.eas - s.heldSpeed;
    s.speedError = a;
    // Damped on the speed's rate of change along the nose: the speed itself there (about the
    // airspeed) would read as a lasting excess and pull the nose up into a stall.
    const double o = s.bodyAcceleration[1] * 0.05 * G * D(s, 2)[1];
    // The integral does most of the work. At 10 m/s too fast, unit gains and no acceleration, it
    // grows by 0.01 rad a second, while the direct term below adds just 0.001 rad. The clamp stops
    // it winding up when the speed can't be reached.
    s.speedIntegral = clampAbs((50 * o + a) * 0.001 * G * I(s, 2)[1] * dt + s.speedIntegral, kQuarterPi);
    s.heldPitch = clampAbs(s.speedIntegral + (a * 0.005 * G * P(s, 2)[1] + o) * 0.02, kQuarterPi);
}

// Holds a climb rate of zero, not an altitude, so height lost in a disturbance is not regained.
void levelLaw(AutopilotState& s, double dt, bool cosBeta = true)
{
    if (s.eas < 5)
        return;
    const double G = cosBeta ? gainOverCosBeta(s) : gain(s);
    const double climb = s.velocity[2];
    s.command[1] = -(0.025 * G * D(s, 0)[1] * s.acceleration[2] + 0.1 * G * P(s, 0)[1] * climb);
    // The climb rate counts for at most 0.2 m/s here, so with unit gains the trim moves by no more
    // than 0.15 a second even in a steep climb.
    s.trim[1] += clampAbs(-climb, 0.2) * 0.75 * G * I(s, 0)[1] * dt;
}

void limits(AutopilotState& s, double rollLimit, double pitchLimit, double yawLimit)
{
    // Pushes the elevator down while the load is at 1.75 or more and lets the push fade below
    // that. It works per call, not per second: a load of 3.75 adds -0.02, a load of 1 gives back
    // 0.0075, and the cap below ends the recovery at zero.
    if (s.gLoad >= 1.75 || s.gOffset < 0)
        s.gOffset -= (s.gLoad - 1.75) * 0.01;
    else
        s.gOffset = 0;
    s.gOffset = std::min(s.gOffset, 0.0);
    const double vb = s.bestClimb;
    // Allowed elevator trim shrinks with dynamic pressure. At twice the best climb speed and sigma
    // 1, f is 0.25; with MaxTrim 1 the limit becomes 0.25, then 0.0625 once multiplied by f again.
    const double f = s.eas != 0 && s.sigma != 0 ? vb * vb / (s.eas * s.eas * s.sigma) : 1;
    double pitchTrim = std::min(f, s.params.MaxTrim[1]);
    if (f < 1)
        pitchTrim *= f;
    // The stored trims are clamped themselves, not just the outputs, so they can't wind up past
    // the range and lag on the way back.
    s.trim[0] = clampAbs(s.trim[0], s.params.MaxTrim[0]);
    s.trim[1] = clampAbs(s.trim[1], pitchTrim);
    s.trim[2] = clampAbs(s.trim[2], s.params.MaxTrim[2]);
    const double limit[3] = {rollLimit, pitchLimit, yawLimit};
    for (int i = 0; i < 3; ++i)
        s.limited[i] = clampAbs(s.trim[i] + s.trimOffset[i] + (i == 1 ? s.gOffset : 0), limit[i]);
}

void limits(AutopilotState& s) { limits(s, s.params.MaxAuto[0], s.params.MaxAuto[1], s.params.MaxAuto[2]); }

double climbFeetPerMinute(const AutopilotState& s) { return s.velocity[2] * 3.28084 * 60; }

// Steers along the runway axis, aiming at a point behind the nearest one on it (further behind
// the faster the roll).
void runwaySteering(AutopilotState& s, double dt)
{
    if (s.airspeed < 0.2)
        return;
    const double* f = s.runwayForward;
    const double* side = s.runwaySide;
    const double rel[2] = {s.position[0] - s.startPosition[0], s.position[1] - s.startPosition[1]};
    const double ff = f[0] * f[0] + f[1] * f[1];
    // Distance along the axis from the start point, as runwayForward is a unit vector; the test
    // only covers a zero axis.
    const double t = ff > 0 ? (rel[0] * f[0] + rel[1] * f[1]) / ff : 0;
    // The aim point lies 5 * k metres back, from 5 m when slow to 100 m at most. At 22.35 m/s k is
    // 10 and the distance 50 m, so the same sideways error gives a gentler correction at speed.
    const double k = std::clamp(s.airspeed / 2.235136343316942, 1.0, 20.0);
    for (int i = 0; i < 2; ++i)
        s.aim[i] = s.startPosition[i] + (t - 5 * k) * f[i];
    s.aim[2] = s.position[2];
    double v[2] = {s.position[0] - s.aim[0], s.position[1] - s.aim[1]};
    const double len2 = v[0] * v[0] + v[1] * v[1];
    if (len2 > 0.5) {
        const double len = std::sqrt(len2);
        v[0] /= len;
        v[1] /= len;
    }
    // v points from the aim point to the aircraft, so its side share is the offset from the axis,
    // negated to steer back. 1 m off with the point 50 m behind gives about -0.02.
    const double sideways = -(v[0] * side[0] + v[1] * side[1]);
    const bool nose = s.params.IsNoseWheel != 0;
    // The way it rolls, too: the side component of the direction of its horizontal velocity, weighed
    // in as the rudder gains air up to the rotate speed. Without it a tail-wheel aircraft (its mains
    // ahead of the centre of gravity) slides off the axis with its nose held straight; with much
    // more weight it ground-loops.
    const double speed = std::hypot(s.velocity[0], s.velocity[1]);
    const double drift = speed > 0.2 ? -(s.velocity[0] * side[0] + s.velocity[1] * side[1]) / speed : 0;
    const double air = s.rotateSpeed > 0 ? std::min(1.0, s.airspeed / s.rotateSpeed) : 1.0;
    s.command[2] = std::clamp((nose ? 2 : 5) * sideways - 5 * s.rates[2] + (nose ? 2.5 : 40) * air * drift, -1.0, 1.0);
    s.trim[2] += clampAbs(sideways * dt, 0.1) * (nose ? 0.125 : 0.5);
}

// Rotates counter-clockwise for a positive heading: (0, 1) turned by pi/2 gives (-1, 0), and the
// negated heading undoes it. out and in must be different arrays, as in[0] is read after out[0] is
// written.
void turn(double out[2], const double in[2], double heading)
{
    const double c = std::cos(heading), s = std::sin(heading);
    out[0] = in[0] * c - in[1] * s;
    out[1] = in[0] * s + in[1] * c;
}

} // namespace

// Needs a valid pointer. It resets the parameters and the speeds derived from them, and leaves
// trims, integrals and flags alone.
void fmAutopilotDefaults(AutopilotState* s)
{
    AutopilotParams& p = s->params;
    const int32_t wep = p.UseWepAutoTakeoff; // not reset
    p = AutopilotParams{};
    p.UseWepAutoTakeoff = wep;
    p.BestClimbSpeedKPH = 241;
    p.RotateSpeedKPH = 180;
    p.ClimbSpeedIncKPH = 4;
    for (int i = 0; i < 3; ++i) {
        p.MaxTrim[i] = 1;
        p.MaxAuto[i] = 0.75;
        for (int j = 0; j < 3; ++j)
            p.TrimP[i][j] = p.TrimI[i][j] = p.TrimD[i][j] = 1;
    }
    s->bestClimb = s->bestClimb2 = s->heldSpeed = p.BestClimbSpeedKPH * kKph;
    s->rotateSpeed = p.RotateSpeedKPH * kKph;
}

int fmAutopilotReadParams(AutopilotState* s, const char* file, const char* folder)
{
    if (!s)
        return -1;
    fmAutopilotDefaults(s);
    int failed = -1;
    char path[256];
    // Without a usable name or path the result stays -1, the same as for a file that can't be
    // opened.
    if (file && *file && fmJoinPath(path, folder ? folder : "", file))
        failed = varReadFile(&s->params, &kAutopilotVarTable, path);
    // Worked out again because the file may have replaced the defaults: 241 km/h gives 66.9 m/s.
    s->bestClimb = s->bestClimb2 = s->heldSpeed = s->params.BestClimbSpeedKPH * kKph;
    s->rotateSpeed = s->params.RotateSpeedKPH * kKph;
    return failed;
}

void fmAutopilotSample(AutopilotState* s, const VehicleModelData* d)
{
    if (!s || !d)
        return;
    const VehicleDynamicsState& st = d->state;
    for (int i = 0; i < 3; ++i) {
        // Position is taken unsigned while the rates flip. The laws rely on the outcome:
        // velocity[2] is positive when position[2] grows, and runwaySteering combines position and
        // velocity in the same axes.
        const double sign = i == 1 ? 1 : -1;
        s->acceleration[i] = st.acceleration[i] * sign;
        s->velocity[i] = st.velocity[i] * sign;
        s->angularAcceleration[i] = st.angularAcceleration[i] * sign;
        s->rates[i] = st.angularVelocity[i] * sign;
        s->position[i] = st.position[i];
    }
    // The attitude from the world block: its pitch and heading negated give a nose-up pitch and a
    // heading that turns the runway axis the way the vehicle rolls.
    const double* angles = d->worldState.angles;
    s->attitude[0] = angles[0];
    s->attitude[1] = -angles[1];
    s->attitude[2] = -angles[2];
    const double* v = s->velocity;
    s->airspeedSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    s->airspeed = std::sqrt(s->airspeedSquared);
    // The matrix must follow the attitude and precede the loop, which projects the vectors on its
    // rows; the rows are four doubles apart.
    eulerToMatrixd(s->rotation, 0, Vec3d{s->attitude[0], s->attitude[1], s->attitude[2]});
    const double* a = s->acceleration;
    for (int i = 0; i < 3; ++i) {
        const double* row = s->rotation + i * 4;
        s->bodyVelocity[i] = v[0] * row[0] + v[1] * row[1] + v[2] * row[2];
        s->bodyAcceleration[i] = a[0] * row[0] + a[1] * row[1] + a[2] * row[2];
    }
    Vec3d body;
    const double* wv = d->worldState.velocity;
    matTransformPointd(&body, Vec3d{wv[0], wv[1], wv[2]}, &d->worldToBody[0][0]);
    s->beta = body.x != 0 || body.y != 0 ? std::atan2(body.x, body.y) : 0;
    // Both calls need the altitude, and the second the airspeed, so they come after those are set.
    s->sigma = fmDensityRatio(s->position[2]);
    s->eas = fmEquivalentAirspeed(s->position[2], s->airspeed);
    s->gLoad = d->gLoad;
}

// Returns the mode and does not store it; the caller has to. Exactly 0.25 of stick still keeps the
// mode.
int fmAutopilotStickCheck(int mode, AutopilotState* s, const double stick[3], double now)
{
    if (!s || !stick || mode == AUTOPILOT_OFF || now - s->engageTime < 2)
        return mode;
    const bool rollPitch = std::fabs(stick[0]) > 0.25 || std::fabs(stick[1]) > 0.25;
    const bool rudder = std::fabs(stick[2]) > 0.25;
    if (rollPitch || (rudder && mode == AUTOPILOT_TAKEOFF)) {
        if (mode == AUTOPILOT_TAKEOFF)
            fmAutopilotEndTakeoff(s);
        return AUTOPILOT_OFF;
    }
    return mode;
}

void fmAutopilotAngle(AutopilotState* s, double dt)
{
    // Written as a negation so that a NaN step is refused along with zero and negative ones.
    if (!s || !(dt > 0))
        return;
    pitchHold(*s, dt);
    rollLaw(*s, dt);
    yawLaw(*s, dt);
    limits(*s);
}

void fmAutopilotLevel(AutopilotState* s, double dt)
{
    if (!s || !(dt > 0))
        return;
    levelLaw(*s, dt);
    rollLaw(*s, dt);
    yawLaw(*s, dt);
    limits(*s);
}

void fmAutopilotSpeed(AutopilotState* s, double dt)
{
    if (!s || !(dt > 0))
        return;
    // speedHold comes first because pitchHold reads the heldPitch it writes; swapped, the pitch
    // would follow one step late.
    speedHold(*s, dt);
    pitchHold(*s, dt);
    rollLaw(*s, dt);
    yawLaw(*s, dt);
    limits(*s);
}

int fmAutopilotWingmanOffset(AutopilotState* s, const AutopilotWingman* w)
{
    if (!s || !w)
        return -1;
    const double rel[2] = {s->position[0] - w->position[0], s->position[1] - w->position[1]};
    const double dz = s->position[2] - w->position[2];
    double local[2];
    // Stores the offset in the leader's heading frame, so it turns with the leader: [0] is
    // sideways and [1] ahead. The height difference stays as it is.
    turn(local, rel, -w->attitude[2]);
    s->formation[0] = local[0];
    s->formation[1] = local[1];
    s->formation[2] = dz;
    std::memcpy(s->wingmanAttitude, w->attitude, sizeof s->wingmanAttitude);
    // The aircraft stands exactly on its formation point now, so the first step must take its rate
    // of change from zero.
    std::memset(s->wingmanOffset, 0, sizeof s->wingmanOffset);
    return rel[0] * rel[0] + rel[1] * rel[1] + dz * dz > 300.0 * 300.0 ? -2 : 0;
}

void fmAutopilotWingman(AutopilotState* s, const AutopilotWingman* w, double dt)
{
    // The lead point divides by the frame time: a frame of no time runs no law.
    if (!s || !(dt > 0))
        return;
    if (!w) {
        s->bank = 0;
        s->throttle = 1;
        levelLaw(*s, dt, false);
        rollLaw(*s, dt);
        yawLaw(*s, dt);
        limits(*s);
        return;
    }
    // Seeds the integral with the current pitch on entry, so that behind a level leader heldPitch
    // starts near the present attitude without a jump.
    if (s->prevMode != AUTOPILOT_WINGMAN) {
        s->altitudeIntegral = s->attitude[1];
        s->heldPitch = 0;
    }
    for (int i = 0; i < 3; ++i)
        s->wingmanAttitude[i] = fmApproachAngle(s->wingmanAttitude[i], w->attitude[i], kTenDeg, dt);
    const double heading = s->wingmanAttitude[2];
    double formation[2];
    turn(formation, s->formation, heading);
    const double target[3] = {w->position[0] + formation[0], w->position[1] + formation[1],
                              w->position[2] + s->formation[2]};
    const double world[2] = {target[0] - s->position[0], target[1] - s->position[1]};
    double offset[2];
    turn(offset, world, -heading);
    double lead[2];
    for (int i = 0; i < 2; ++i) {
        // Looks 4.5 s ahead: 10 m off and closing at 2 m/s gives 1 m, so the bank comes off before
        // the slot is reached.
        lead[i] = offset[i] + (offset[i] - s->wingmanOffset[i]) / dt * 4.5;
        s->wingmanOffset[i] = offset[i];
    }
    const double h = std::atan2(lead[0], 304.8);
    const double dx = w->position[0] - s->position[0], dy = w->position[1] - s->position[1],
                 dz = w->position[2] - s->position[2];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The correction is in full within 60.96 m of the leader and halves at twice that distance.
    double bank = h * (d != 0 ? std::min(1.0, 60.96 / d) : 1);
    // A leader's bank above about 2 degrees is added so that both turn together; smaller rocking
    // is ignored.
    if (std::fabs(s->wingmanAttitude[0]) > 0.03490658476948738)
        bank += s->wingmanAttitude[0];
    s->bank = clampAbs(bank, kMaxBank);
    const double altitudeError = target[2] - s->position[2];
    const double speedShare = s->airspeed != 0 ? std::min(1.0, 60.96 / s->airspeed) : 1;
    s->altitudeIntegral +=
        ((w->climbRate - s->velocity[2]) * 0.0462 + altitudeError * 0.005) * speedShare * dt * kTenDeg;
    s->heldPitch = clampAbs(s->altitudeIntegral + s->wingmanAttitude[1], 0.610854983329773);
    // Integrates the throttle. Own acceleration is subtracted as damping, and a slot 100 m ahead
    // adds 0.06 a second. The floor of 0.25 keeps it off idle.
    s->throttle = std::clamp(((w->airspeed - s->airspeed - s->bodyAcceleration[1]) * 0.02 + offset[1] * 0.0006 +
                              altitudeError * 0.001) * dt + s->throttle,
                             0.25, 1.0);
    pitchHold(*s, dt);
    rollLaw(*s, dt);
    yawLaw(*s, dt);
    limits(*s);
}

// Runs in stages: wait for the engines, roll along the axis, lift off, then climb while heldSpeed
// is raised to the best climb speed. takeoffStarted and airborne latch the stages, and a change of
// mode resets them.
void fmAutopilotTakeoff(AutopilotState* s, int allEnginesRunning, double dt)
{
    if (!s || !(dt > 0))
        return;
    if (s->prevMode != AUTOPILOT_TAKEOFF) {
        s->takeoffStarted = 0;
        s->airborne = 0;
    }
    if (!s->takeoffStarted) {
        // Repeated on each call while the engines are still starting, so the axis comes from the
        // place and heading at the actual start.
        std::memcpy(s->startPosition, s->position, sizeof s->startPosition);
        s->heldSpeed = s->rotateSpeed;
        s->trim[0] = s->trim[1] = s->trim[2] = 0;
        const double heading = s->attitude[2];
        const double ahead[2] = {0, 1}, across[2] = {1, 0};
        turn(s->runwayForward, ahead, heading);
        turn(s->runwaySide, across, heading);
        s->runwayForward[2] = s->runwaySide[2] = 0;
        s->throttle = 0;
        if (!allEnginesRunning)
            return;
        s->throttle = 1;
        if (s->params.UseWepAutoTakeoff && !s->wep)
            s->pressWep = 1;
        s->takeoffStarted = 1;
    }
    if (s->airspeed < 0.1)
        return;
    // airborne stays set, so a brief sink after lift-off does not bring runway steering back.
    if (s->airborne) {
        yawLaw(*s, dt);
    } else if (s->airspeed < s->rotateSpeed || climbFeetPerMinute(*s) < 50) {
        runwaySteering(*s, dt);
        s->heldPitch = std::min(s->heldPitch, kTenDeg);
        if (s->airspeed > s->rotateSpeed)
            s->trim[1] = 0;
    } else {
        s->airborne = 1;
        s->raiseGear = 1;
        yawLaw(*s, dt);
    }
    speedHold(*s, dt);
    const double h = s->position[2] - s->startPosition[2];
    // Caps the climb attitude after speedHold has written it: 0.332 rad up to 15.24 m, falling
    // evenly to 0.122 rad at 91.44 m.
    if (s->heldPitch > 0)
        s->heldPitch = std::min(s->heldPitch, 0.33160698413848877 -
                                                  std::clamp((h - 15.239999771118164) / 76.20000457763672, 0.0, 1.0) *
                                                      0.20943598449230194);
    if (s->airspeed > s->rotateSpeed) {
        // Lifts the nose once past the rotate speed: at least ten degrees up to 5 m, half that at
        // 27.5 m and nothing from 50 m.
        s->heldPitch = std::max(s->heldPitch, std::clamp((h - 50) / -45, 0.0, 1.0) * kTenDeg);
        // Keeps the integral on the pitch really flown, so speedHold does not start the next step
        // from a value the limits rejected.
        s->speedIntegral = s->heldPitch;
    }
    if (s->heldPitch < 0)
        s->heldPitch = 0;
    pitchHold(*s, dt);
    rollLaw(*s, dt);
    limits(*s, 1, s->params.MaxAuto[1], 1);
    // The target speed advances only while the aircraft is at most 4.47 m/s behind it. The default
    // step of 4 km/h a second takes it from 50 to 66.9 m/s in about 15 s.
    if (s->airborne && s->heldSpeed < s->eas + 4.470272686633884) {
        if (s->heldSpeed < s->eas)
            s->heldSpeed = s->eas;
        if (h > 152.40000915527344)
            s->retractFlaps = 1;
        if (climbFeetPerMinute(*s) > 3)
            s->heldSpeed = std::min(s->bestClimb, s->heldSpeed + s->params.ClimbSpeedIncKPH * kKph * dt);
        if (s->heldSpeed >= s->bestClimb) {
            // Hands the present pitch to the speed mode's integral so that the change of mode
            // causes no jump.
            s->speedIntegral = s->heldPitch;
            s->enterSpeedMode = 1;
            if (s->wep)
                s->pressWep = 1;
        }
    }
}

void fmAutopilotEndTakeoff(AutopilotState* s)
{
    // Without this a take-off broken off early would leave the low rotate speed as the held speed.
    if (s)
        s->heldSpeed = s->bestClimb;
}
