// Look input and weapon details: the torso axes and vertical free look, the smoothed look values
// that move the view model, the rate-limited approach of view offsets, the pitch and deployed
// readouts, the deploy place test with its arc, the room to rise and the jump gate, the mortar
// sight angle and ammunition, and the staged reload's next stage.
#include "fps/fpsarms.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "character/fpadjust.h"
#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "fps/fps.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/persview.h"
#include "hud/gunsight.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/fmammo.h"
#include "veh/vehmount.h"
#include "weap/weap.h"
#include "world/trncd.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDeg = 57.29578;

int32_t now() { return int32_t(gmlpFrameTime); }
// A non-finite tuning value becomes 0, so code that divides by one tests for 0 first.
double tuning(int n)
{
    const double v = fpTuning(n);
    return std::isfinite(v) ? v : 0;
}
double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }
// Brings an angle into the range from -pi up to but not including pi. For 3pi/2 the shifted value
// 5pi/2 leaves pi/2, giving -pi/2. fmod keeps the sign of its input, hence the correction for
// negative remainders.
double wrapPi(double a)
{
    if (!std::isfinite(a))
        return 0;
    a = std::fmod(a + kPi, 2 * kPi);
    if (a < 0)
        a += 2 * kPi;
    return a - kPi;
}

FPSLookState g_look{};

bool defaultSegmentTest(const double start[3], const double end[3])
{
    const float a[3] = {float(start[0]), float(start[1]), float(start[2])};
    const float b[3] = {float(end[0]), float(end[1]), float(end[2])};
    trncdHitRecord hits[32];
    // The count goes in as the room in the array and is then passed on by address; the result
    // matters only as hit or no hit.
    int count = 32;
    return trncdObjectsOnSegment(a, b, hits, &count, 0xFFFFFFFFu) > 0;
}
bool defaultRayTest(const double start[3], const double direction[3], double length, uint32_t mask)
{
    // Without a physics world nothing can be hit, so the ray counts as clear. Only the start is
    // converted to local coordinates; the direction is passed as it is.
    if (!physIsCreated())
        return false;
    double local[3];
    physToLocalPosition(local, start);
    return !physRayCast(mask, length, local, direction, false).empty();
}
FPSSegmentTestFn g_segment = defaultSegmentTest;
FPSRayTestFn g_ray = defaultRayTest;

// Nothing is written after a shot until a state report has gone out (online, weapons other
// than sub-machine guns and machine guns).
bool shotFreeze()
{
    // A shotNetworkTick of 0 means no shot is waiting. Otherwise the freeze lasts while the
    // model's report count still equals the stored tick and lifts by itself when the count moves
    // on.
    if (!rnmainIsOnline() || !g_look.shotNetworkTick)
        return false;
    const int kind = fpFPSKindInHand();
    if (kind == FPS_WEAPONTYPE_SMG || kind == FPS_WEAPONTYPE_LMG)
        return false;
    const VehicleModelData* d = fpFPSOwnModel();
    return d && int32_t(d->reportCallCount) == g_look.shotNetworkTick;
}

// The slot leads to a weapon id, and the angle is stored by id, in degrees, as
// fpFPSUpdateMortarAngle leaves it. A slot or id out of range gives 0.
double sightAngle(int slot)
{
    const FPSState& s = fpFPSGetState();
    if (slot < 0 || slot >= FPS_NUM_SLOTS)
        return 0;
    const int id = s.slotWeapons[slot];
    return id >= 0 && id < NUM_WEAPONS ? s.mortarAngle[id] : 0;
}

// Aim pitch plus the upward part of the vertical free look, in degrees.
double raisedPitch() { return g_look.freeLookRaise + fpFPSGetState().aimPitch; }

float readouts[5]; // pitch, traverse, traverse clamped, elevation, down elevation

// The value is kept in the array even without a vehicle. With one, readouts 0, 2 and 3 are also
// copied into its aim fields; 1 and 4 stay in the array.
void storeReadout(int which, double value)
{
    readouts[which] = float(finiteOr0(value));
    Vehicle* v = playerGetVehicle();
    if (!v)
        return;
    if (which == 0)
        v->aimValues[0] = readouts[0];
    else if (which == 2)
        v->mountedAim[1] = readouts[2];
    else if (which == 3)
        v->mountedAim[0] = readouts[3];
}

// The body's heading as the deploy tests measure it: atan2 of x over y of its forward axis.
double bodyHeadingOf(const VehicleModelData* d)
{
    float m[16];
    fpFPSOwnOrientation(fpFPSOwnHeading(d), m);
    // Forward (0, -1, 0) turned by the body rows.
    const double fx = -m[4], fy = -m[5];
    // Zero points along +y and positive headings turn toward +x, which matches the sine and cosine
    // used in fpFPSCanDeployHere and the angles from the arc sweep.
    return std::atan2(fx, fy);
}

} // namespace

FPSLookState& fpFPSLook() { return g_look; }
// This hook and the ray hook below hand out references, so the deploy and rise tests can be run
// against other collision checks by assigning to them.
FPSSegmentTestFn& fpFPSSegmentTestHook() { return g_segment; }
FPSRayTestFn& fpFPSRayTestHook() { return g_ray; }

// Gives the limits in degrees; either pointer may be null. A seat takes precedence over the
// weapon, and the weapon's own angles count only with a cup fitted, a pose from 0 to 2 and both
// angles nonzero. Otherwise the general tuning limits stand.
void fpFPSPitchLimits(double* lower, double* upper)
{
    const FPSState& s = fpFPSGetState();
    const FPSWeaponData* w = fpFPSWeaponInHand();
    double lo = -tuning(26), hi = tuning(27);
    if (s.stateFlags & FPS_STATE_SEATED) {
        lo = -tuning(28), hi = tuning(29);
    } else if (w && w->rgCupFitted) {
        const int p = s.poseTarget;
        const float up = p == 0 ? w->weapDeployUpAngleStand : p == 1 ? w->weapDeployUpAngleCrouch : w->weapDeployUpAngleProne;
        const float down =
            p == 0 ? w->weapDeployDownAngleStand : p == 1 ? w->weapDeployDownAngleCrouch : w->weapDeployDownAngleProne;
        if (up != 0 && down != 0 && p >= 0 && p <= 2) {
            // Kneeling under the grenade firing rules, the limits are measured from the firing
            // angle and negated. With a firing angle of 45, an up angle of 75 and a down angle of
            // 30 they become -30 and 15.
            if (p == 1 && w->rgFiringRules) {
                lo = -(w->weapDeployKneelDeployUpAngle - w->rgFiringAngle);
                hi = -(w->weapDeployKneelDeployDownAngle - w->rgFiringAngle);
            } else {
                lo = -up, hi = down;
            }
        }
    }
    if (lower)
        *lower = lo;
    if (upper)
        *upper = hi;
}

void fpFPSTorsoInput(float value, int code)
{
    FPSState& s = fpFPSGetState();
    const double v = finiteOr0(value);
    // Zero input stops here, so the code below can rely on a real direction in the sign of v.
    if (s.weaponState == DEPLOYING || v == 0)
        return;
    const FPSWeaponData* w = fpFPSWeaponInHand();
    const bool staticDeployed = w && (w->flags & FPS_WEAPONFLAG_STATIC_DEPLOY) && (s.stateFlags & FPS_STATE_DEPLOYED);
    // A scalar below 0.12 is replaced by 1.5 rather than making the aim almost immovable.
    const double sensitivity = imapAimScalar >= 0.12f ? imapAimScalar : 1.5;
    VehicleModelData* own = fpFPSOwnModel();
    if (code == IMAP_ASX_FP_TORSO_VERTICAL_AXIS) {
        const double d = tuning(1) * 0.5 * sensitivity * v;
        // A deployed static weapon is moved by its own position in raw input units, and the
        // soldier's pitch stays as it is. The horizontal axis does the same with the traverse.
        if (staticDeployed) {
            fpFPSDeployedElevate(g_look.elevationPosition - v);
            return;
        }
        s.aimPitch += d;
        // Fed before the clamp, so the view model still reacts to the movement when the pitch is
        // at its limit.
        fpFPSAddLook(0, -d, 0);
        double lo, hi;
        fpFPSPitchLimits(&lo, &hi);
        // std::clamp needs ordered bounds; the max keeps that true if the upper limit lies under
        // the lower one.
        s.aimPitch = std::clamp(s.aimPitch, lo, std::max(lo, hi));
        fpFPSPitchReadout(own, lo, hi);
    } else if (code == IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS) {
        if (staticDeployed) {
            fpFPSDeployedTraverse(v + g_look.traversePosition);
            return;
        }
        const double h = tuning(1) * 0.5 * sensitivity * v * kPi / 180;
        s.viewFlags |= h < 0 ? 0x20u : 0x40u;
        fpFPSAddLook(2, -h, 0);
        // With binoculars up, the previously held weapon decides whether the soldier is tied to a
        // pivot.
        int held = s.weaponInHand == BINOCS ? s.previousWeapon : s.weaponInHand;
        const FPSWeaponData* hw = fpWeaponData(held);
        const bool pivot = hw && hw->deployPivotBone && *hw->deployPivotBone;
        // An upright soldier deployed on a pivot may turn only inside the arc found by the deploy
        // test. When the turn is refused, the body goes back to the previous state's angles and
        // the view follows it.
        if ((s.stateFlags & FPS_STATE_DEPLOYED) && !(s.stateFlags & FPS_STATE_PRONE) && pivot &&
            !fpFPSCanDeployHere(v > 0 ? 1 : -1)) {
            if (own) {
                for (int k = 0; k < 3; ++k)
                    own->state.angles[k] = own->prevState.angles[k];
                fpFPSSetViewHeading(fpFPSOwnHeading(own));
            }
        } else if (h != 0 && own) {
            // During free look only the view turns, without the turn rate limit; otherwise the
            // body itself turns.
            if (fpFPSFreeLookActive()) {
                s.viewHeading -= h;
            } else {
                // The turn rate is in degrees per second, so 90 with a frame of 20 ms allows 1.8
                // degrees. The frame time is held between 0 and 1 second, which keeps a long stall
                // from allowing a huge turn.
                const double limit = fpFPSMaxTurnRate(own) * kPi / 180 *
                                     std::clamp(double(int32_t(gmlpFrameTime - gmlpPrevFrameTime)) / 1000, 0.0, 1.0);
                const double heading = fpFPSOwnHeading(own);
                fpFPSSetOwnHeading(own, wrapPi(heading + std::clamp(-h, -limit, limit)));
            }
        }
    }
}

void fpFPSFreeLookVertical(float value, const int* inputKind)
{
    FPSState& s = fpFPSGetState();
    double lo, hi;
    fpFPSPitchLimits(&lo, &hi);
    const double v = finiteOr0(value);
    if (inputKind && *inputKind == 3) {
        double g = v * tuning(1) * tuning(2);
        const bool seated = s.stateFlags & FPS_STATE_SEATED;
        double L = lo, U = hi;
        // In a seat the direction is reversed, so the limits are mirrored with it: -30 and 60
        // become -60 and 30.
        if (seated) {
            g = -g;
            L = -hi, U = -lo;
        }
        const double sum = s.freeLookPitch + g_look.freeLookRaise + s.aimPitch + g;
        // A step past the limit it heads for is dropped whole, not shortened. A step back is taken
        // even from beyond the other limit, so the view can't get stuck outside.
        if ((g < 0 && sum < L) || (g > 0 && sum > U))
            g = 0;
        if (g != 0) {
            s.freeLookPitch += g;
            g_look.freeLookRaise = std::max(0.0, s.freeLookPitch);
        }
        return;
    }
    // Here the value is a position in thousandths. With an upper limit of 60, -500 sets pitch and
    // raise to 30; 500 sets the pitch to half the lower limit and clears the raise. Zero centres
    // both, and a value between 0 and 1 changes nothing.
    if (v < 0) {
        s.freeLookPitch = g_look.freeLookRaise = v / 1000 * -hi;
    } else if (v == 0) {
        s.freeLookPitch = g_look.freeLookRaise = 0;
    } else if (v >= 1) {
        g_look.freeLookRaise = 0;
        s.freeLookPitch = v / 1000 * lo;
    }
}

void fpFPSSmoothLook(double dt)
{
    const FPSState& s = fpFPSGetState();
    // With the sights up all speeds, steps and limits below shrink to a tenth, so the view model
    // moves far less.
    const double k = (s.controlFlags & FPS_CONTROL_GUNSIGHT) ? 0.1 : 1.0;
    dt = finiteOr0(dt);
    for (int axis = 0; axis < 2; ++axis) {
        const int kind = axis == 0 ? 0 : 2;
        const double raw = fpFPSTakeLook(kind, 0);
        // The raw movement is averaged over the last three calls, which spreads a single jerk of
        // the mouse over several frames.
        g_look.rings[axis][g_look.ringAt[axis]] = raw;
        g_look.ringAt[axis] = (g_look.ringAt[axis] + 1) % 3;
        const double a = (g_look.rings[axis][0] + g_look.rings[axis][1] + g_look.rings[axis][2]) / 3;
        const double o = fpFPSGetLook(kind, 1);
        if (o == 0 && a == 0)
            continue;
        // The pull back to rest grows with the offset up to 40 per second at an offset of 5. With
        // no input, an offset of 2.5 gives 20 per second, so a step of 0.02 s brings it to 2.1.
        const double damping = std::min(1.0, std::fabs(o) / (5 * k)) * 40 * k;
        double rate;
        if (a != 0) {
            const double reach = std::min(1.0, std::fabs(a) / (7 * k)) * 40 * k;
            // The push is doubled once there is an offset, since the damping is taken from it:
            // input 7 at offset 5 gives 80 - 40, the same 40 per second as from rest.
            rate = o != 0 ? std::copysign(reach * 2, a) - std::copysign(damping, o) : std::copysign(reach, a);
        } else {
            rate = -std::copysign(damping, o);
        }
        const double step = std::clamp(rate * dt, -3 * k, 3 * k);
        double next = o + step;
        // An offset that would cross zero stops there for one call, so the return to rest doesn't
        // swing to the other side.
        if ((o > 0 && next < 0) || (o < 0 && next > 0))
            next = 0;
        next = std::clamp(next, -6 * k, 6 * k);
        fpFPSSetLook(kind, 1, next);
    }
}

// Moves the value toward the target at a speed proportional to the gap, limited to M either way;
// the minimum m applies when rising. An m of 0 or less jumps straight to the target. The step time
// is returned unchanged.
double fpFPSApproach(double dt, double m, double M, double* value, double target)
{
    if (!value)
        return dt;
    if (m <= 0) {
        *value = target;
        return dt;
    }
    const double r = (target - *value) * tuning(25);
    double speed = r > 0 ? std::max(m, std::min(M, r)) : std::max(-M, r);
    const double next = *value + finiteOr0(speed) * dt;
    // The product is zero or negative when the step reaches or passes the target, so the value
    // lands on it exactly. From 0 toward 1 with a next value of 1.2 it is 1 * -0.2, and 1 is
    // stored.
    if ((target - *value) * (target - next) <= 0)
        *value = target;
    else
        *value = next;
    return dt;
}

void fpFPSPitchReadout(VehicleModelData*, double lower, double upper)
{
    if (shotFreeze())
        return;
    const double sum = raisedPitch();
    // Measures how far the raised pitch lies from the current slot's sight angle as a share of the
    // limit on that side, with the sign reversed. A pitch of 15 with no sight angle and an upper
    // limit of 60 gives -0.25.
    const double e = std::fabs(sum - sightAngle(fpFPSGetState().currentSlot));
    double r;
    if (sum > 0)
        r = upper != 0 ? -e / std::fabs(upper) : 0;
    else
        r = lower != 0 ? e / std::fabs(lower) : 0;
    storeReadout(0, std::clamp(finiteOr0(r), -1.0, 1.0));
}

void fpFPSDeployedTraverse(double x)
{
    FPSState& s = fpFPSGetState();
    if (fpFPSKindInHand() == FPS_WEAPONTYPE_LTMORTAR && (s.stateFlags & FPS_STATE_FIRING))
        return;
    x = finiteOr0(x);
    const double c = tuning(3), d = tuning(1), lo = tuning(72), hi = tuning(73);
    const double scale = d * c;
    // The position is kept in input units, clamped in scaled units and converted back, so the next
    // movement can simply be added to it. A zero scale has no way back and skips the clamp.
    if (scale != 0) {
        x = std::clamp(x * scale, -lo, std::max(-lo, hi)) / scale;
    }
    // Stored before the freeze test: after a shot the weapon still traverses and only the readouts
    // wait.
    g_look.traversePosition = x;
    s.deployYaw = float(x);
    if (shotFreeze())
        return;
    const double v = x * scale;
    double r = hi != 0 ? v / hi : 0;
    // The left side is measured against its own limit. With limits of 20 and 40, a value of -10
    // gives -0.25 and is turned into -0.5. The clamped readout below uses hi for both sides.
    if (r < 0)
        r = lo != 0 ? r * hi / lo : 0;
    storeReadout(1, r);
    storeReadout(2, std::clamp(hi != 0 ? v / hi : 0.0, -1.0, 1.0));
}

void fpFPSDeployedElevate(double x)
{
    FPSState& s = fpFPSGetState();
    // A mortar's position is held at 0; its elevation enters the readout through the sight angle.
    if (fpFPSKindInHand() == FPS_WEAPONTYPE_LTMORTAR)
        x = 0;
    x = finiteOr0(x);
    const double a = tuning(2) * tuning(1) * tuning(3), lo = tuning(70), hi = tuning(71);
    if (a != 0)
        x = std::clamp(x * a, -lo, std::max(-lo, hi)) / a;
    g_look.elevationPosition = x;
    s.deployPitch = float(x);
    if (shotFreeze())
        return;
    // The positive side is scaled by 80 and the negative by 70: a combined angle of -40 reads 0.5
    // and one of 35 reads -0.5.
    double t = std::clamp((raisedPitch() - x * a - sightAngle(s.currentSlot)) / -80, -1.0, 1.0);
    if (t < 0)
        t = t * 80 / 70;
    storeReadout(3, t);
    storeReadout(4, std::clamp(lo != 0 ? a * x / lo : 0.0, -1.0, 1.0));
}

// Starting from the heading of the segment, turns it outward in steps of 4 degrees on each side,
// up to 92. A clear sweep ends at the first hit, a supported sweep at the first miss. The heading
// is set before the test, so the result is that of the step that ended the sweep, or the last one.
void fpFPSSweepDeployArc(double* outMin, double* outMax, const double start[3], const double end[3], int mode)
{
    const double dx = end[0] - start[0], dy = end[1] - start[1];
    for (int side = -1; side <= 1; side += 2) {
        double heading = std::atan2(dx, dy);
        for (int step = 1; step <= 23; ++step) {
            const double a = side * step * 4 * kPi / 180;
            const double c = std::cos(a), s = std::sin(a);
            // Turned about the vertical through the start: positive angles turn toward +x.
            const double tx = dx * c + dy * s, ty = -dx * s + dy * c;
            const double e[3] = {start[0] + tx, start[1] + ty, end[2]};
            heading = std::atan2(tx, ty);
            const bool hit = g_segment(start, e);
            if ((mode == FPS_SWEEP_CLEAR && hit) || (mode == FPS_SWEEP_SUPPORTED && !hit))
                break;
        }
        (side < 0 ? *outMin : *outMax) = heading;
    }
}

// With n of 0 this runs the full place test and stores the arcs. With n of 1 or -1 it only checks
// the current heading against the stored arc, so a full test must have succeeded first. Both fail
// without an own model.
bool fpFPSCanDeployHere(int n)
{
    const FPSState& s = fpFPSGetState();
    VehicleModelData* d = fpFPSOwnModel();
    if (!d)
        return false;
    const double pitch = raisedPitch();
    // Beyond 25 degrees of raised pitch, up or down, there is no deploying.
    if (pitch * pitch > 625)
        return false;
    double a = bodyHeadingOf(d);
    if (n != 0) {
        const double f = g_look.deployArcMin;
        double e = g_look.deployArcMax;
        // Headings wrap at pi, so a maximum below the minimum means the arc crosses that point. An
        // arc from 3.0 to -3.0 becomes 3.0 to 3.28, and a heading of -3.1 becomes 3.18, which lies
        // inside.
        if (e < f) {
            e += 2 * kPi;
            if (a < 0)
                a += 2 * kPi;
        } else if (f > 0 && e > 0 && a < 0) {
            a += 2 * kPi;
        }
        if (f < a && a < e)
            return true;
        // On or past an edge one turning direction is still accepted, so a soldier there isn't
        // held fast.
        if (n < 0 && a >= e)
            return true;
        if (n > 0 && a <= f)
            return true;
        return false;
    }
    float fire[16];
    fpFPSGetFirePointMatrix(nullptr, fire, false);
    const double* p = d->state.position;
    const double eye = fpLoadAdjustments(0, 6, 0);
    const double fx = std::sin(a), fy = std::cos(a);
    const double start[3] = {p[0], p[1], p[2] + eye - 0.01};
    double ahead[3] = {p[0] + fx, p[1] + fy, p[2] + fire[14] - 0.01};
    const double far[3] = {ahead[0] + fx, ahead[1] + fy, ahead[2]};
    // The line of fire must be clear from just under the eye to a point one unit ahead at
    // fire-point height, and for one more unit beyond it.
    if (g_segment(start, ahead) || g_segment(ahead, far))
        return false;
    fpFPSSweepDeployArc(&g_look.fireLineMin, &g_look.fireLineMax, start, far, FPS_SWEEP_CLEAR);
    double lowStart[3] = {start[0], start[1], start[2] - 0.4}, lowEnd[3] = {ahead[0], ahead[1], ahead[2] - 0.4};
    // Something must be hit 0.4 lower for the weapon to rest on. A standing soldier gets a second
    // try 0.3 further down, and success there sets the crouch bit, so this test can change the
    // posture.
    if (!g_segment(lowStart, lowEnd)) {
        if (!(s.stateFlags & FPS_STATE_STAND))
            return false;
        lowStart[2] -= 0.3;
        lowEnd[2] -= 0.3;
        if (!g_segment(lowStart, lowEnd))
            return false;
        fpFPSGetState().controlFlags |= FPS_CONTROL_CROUCH;
    }
    fpFPSSweepDeployArc(&g_look.deployArcMin, &g_look.deployArcMax, lowStart, lowEnd, FPS_SWEEP_SUPPORTED);
    // The usable arc is the overlap of clear fire and support. The earlier failures return before
    // the deploy arc is touched, leaving the one from the last success.
    g_look.deployArcMin = std::max(g_look.fireLineMin, g_look.deployArcMin);
    g_look.deployArcMax = std::min(g_look.fireLineMax, g_look.deployArcMax);
    return true;
}

bool fpFPSJumpGate()
{
    if (persIsVehicleCategory(1))
        return false;
    const int32_t t = now();
    // The first call sets both times to now, so the gap is 0 and it counts as the first jump.
    if (!g_look.jumpSeen) {
        g_look.jumpSeen = true;
        g_look.lastJump = g_look.nextDecay = t;
    }
    const int32_t since = int32_t(t - g_look.lastJump);
    // Calls at most 1000 ms apart add up, and the fifth in a row is refused. A refused call renews
    // the time too, so only a pause brings the count down.
    if (since <= 1000) {
        g_look.jumpCount = std::min(5, g_look.jumpCount + 1);
        if (g_look.jumpCount >= 2) {
            float awake = 1, energy = 1, gState = 0, blood = 1;
            persGetPositionCondition(&awake, &energy, &gState, &blood);
            // Two jumps 20 ms apart give 2/5 * -10 * 0.02 = -0.08. It is kept if energy plus this
            // value stays at 0.6 or more, and otherwise stored as 0.
            const double x = (g_look.jumpCount / 5.0) * -10 * (since / 1000.0);
            g_look.jumpFatigue = x + energy < 0.6 ? 0.0 : x;
        }
    } else if (int32_t(t - g_look.nextDecay) >= 0) {
        // One jump is forgotten for each full second of the pause: after 3500 ms a count of 5
        // falls to 2.
        g_look.jumpCount = std::max(0, g_look.jumpCount - since / 1000);
        g_look.nextDecay = t + 1000;
    }
    g_look.lastJump = t;
    return g_look.jumpCount < 5;
}

bool fpFPSRoomToRise()
{
    const FPSState& s = fpFPSGetState();
    const int pose = fpFPSGetPlayerPose();
    // Deep water is answered before the jump gate, so calls made there aren't counted.
    if (s.deepWater)
        return pose == POSE_PRONE;
    if (!fpFPSJumpGate() || !playerGetVehicle())
        return false;
    const VehicleModelData* d = fpFPSOwnModel();
    if (!d)
        return false;
    const double* v = d->state.velocity;
    const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double* p = d->state.position;
    // An upright soldier at a speed up to 4 has room without a ray. Faster, a ray of length 2
    // follows the movement from half a unit behind the body and so reaches 1.5 ahead.
    if (!(s.stateFlags & FPS_STATE_PRONE)) {
        if (speed <= 4)
            return true;
        const double dir[3] = {v[0] / speed, v[1] / speed, v[2] / speed};
        const double start[3] = {p[0] - dir[0] * 0.5, p[1] - dir[1] * 0.5, p[2] + 0.5};
        return !g_ray(start, dir, 2, 0x80EA);
    }
    double dir[3] = {0, 0, 1};
    const double h = std::hypot(v[0], v[1]);
    // A moving prone soldier rises forward, so the ray leans 75 degrees above the horizontal in
    // the direction of travel; at rest it goes straight up. The test of h avoids dividing by zero
    // in a purely vertical movement.
    if (speed >= 0.1 && h > 0) {
        const double c = std::cos(1.3089969), sn = std::sin(1.3089969);
        dir[0] = v[0] / h * c;
        dir[1] = v[1] / h * c;
        dir[2] = sn;
    }
    const double start[3] = {p[0], p[1], p[2] + 0.15};
    return !g_ray(start, dir, 2, 0x8EEA);
}

void fpFPSUpdateMortarAngle(int slot)
{
    FPSState& s = fpFPSGetState();
    // A negative slot stands for the current one.
    if (slot < 0)
        slot = s.currentSlot;
    if (slot < 0 || slot >= FPS_NUM_SLOTS)
        return;
    const int id = s.slotWeapons[slot];
    const FPSWeaponData* w = fpWeaponData(id);
    if (!w)
        return;
    // Cleared first, so a weapon without range steps, or a call without an own vehicle, ends with
    // 0 instead of an old angle.
    s.mortarAngle[id] = 0;
    if (w->numConvDists == 0 || !persGetOwnVehicle())
        return;
    // The range setting counts steps from the first distance: a start of 100, an increment of 50
    // and an index of 3 give 250.
    const double range = double(w->startConvDists) + double(w->incConvDists) * s.rangeIndex[id];
    VehicleWeaponSlot* g = fpFPSRowGroup(slot);
    const int ammo = w->rgCupFitted ? 0 : (g && g->currentBelt < 4 ? g->currentBelt : 0);
    s.mortarAngle[id] = float(finiteOr0(fpFPSMortarSightAngle(slot, ammo, float(range)) * kRadToDeg));
}

int fpFPSSelectMortarAmmo(int slot, VehicleWeaponSlot* group)
{
    const FPSState& s = fpFPSGetState();
    if (!group)
        return 0;
    const int inUse = group->currentBelt < 4 ? group->currentBelt : 0;
    const FPSWeaponData* w = slot >= 0 && slot < FPS_NUM_SLOTS ? fpWeaponData(s.slotWeapons[slot]) : nullptr;
    // Other weapons, and a mortar whose belt still has rounds, keep the belt in use. An empty
    // mortar belt is replaced by the lowest one with rounds, which is also written to the group;
    // if there is none, the index stays.
    if (!w || w->weaponType != FPS_WEAPONTYPE_LTMORTAR || group->rounds[inUse] > 0)
        return inUse;
    for (int k = 0; k < 4; ++k)
        if (group->rounds[k] > 0) {
            group->currentBelt = uint16_t(k);
            return k;
        }
    return inUse;
}

// Steps a staged reload from RELOAD through RELOAD2, once per round, to RELOAD3. NUM_WEAP_STATES
// means it is over or there is no weapon. Other states, and a stage whose arms animation is still
// running, are returned unchanged.
int fpFPSNextReloadStage()
{
    FPSState& s = fpFPSGetState();
    const int cur = s.weaponState;
    if (cur != RELOAD && cur != RELOAD2 && cur != RELOAD3)
        return cur;
    tslControl* c = s.controls[FPS_CONTROL_ARMS];
    if (c && !fpFPSAnimLayer().complete(c))
        return cur;
    FPSWeaponData* w = fpFPSWeaponInHand();
    VehicleWeaponSlot* g = fpFPSRowGroup(s.currentSlot);
    if (!w)
        return NUM_WEAP_STATES;
    const int n = g ? g->rounds[g->currentBelt < 4 ? g->currentBelt : 0] : 0;
    const int capacity = g && g->weapon && g->weapon->clipSize > 0 ? g->weapon->clipSize : w->clipBullets;
    // The weapon can't take more than the belt holds: with 3 rounds left, a capacity of 5 and 1
    // loaded, RELOAD2 runs twice before RELOAD3.
    const int limit = std::min(n, capacity);
    if (cur == RELOAD)
        return w->roundsInWeapon < limit ? RELOAD2 : RELOAD3;
    if (cur == RELOAD2) {
        // A count of -1 isn't counted up round by round; the weapon is filled to capacity in one
        // stage.
        if (n == -1) {
            w->roundsInWeapon = capacity;
            return RELOAD3;
        }
        if (++w->roundsInWeapon < limit) {
            // The next stage equals the current one, so the returned value alone shows no change;
            // the state is entered again here for the next round.
            fpFPSChangeState(s.weaponInHand, RELOAD2, -1, -1);
            return RELOAD2;
        }
        return RELOAD3;
    }
    if (s.currentSlot >= 0 && s.currentSlot < FPS_NUM_SLOTS)
        s.reloadStart[s.currentSlot] = 0;
    s.stateFlags &= ~FPS_STATE_RELOADING;
    return NUM_WEAP_STATES;
}

// The angle is in radians, and fpFPSUpdateMortarAngle converts it. A bad slot, an empty belt entry
// or a failed calculation gives 0.
float fpFPSMortarSightAngle(int slot, int ammoSlot, float range)
{
    const VehicleWeaponSlot* g = slot >= 0 && slot < FPS_NUM_SLOTS ? fpFPSRowGroup(slot) : nullptr;
    const weapAmmoType* a = g && ammoSlot >= 0 && ammoSlot < 4 ? g->belts[ammoSlot][0] : nullptr;
    float angle = 0;
    return a && persGunsightCalcMortarSightAngle(&angle, a->name, range) ? angle : 0.0f;
}

// The lowest matching slot wins; -1 means the weapon isn't carried in any slot.
int fpFPSSlotOfWeapon(int weapon)
{
    const FPSState& s = fpFPSGetState();
    for (int i = 0; i < FPS_NUM_SLOTS; ++i)
        if (s.slotWeapons[i] == weapon)
            return i;
    return -1;
}
