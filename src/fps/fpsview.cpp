// The view model in front of the eye with its sway, the firepoint, sight elevation and zoom, the
// grip hold, the interface's weapon values, the death view and the mouse turn of the body.
//
// Matrices here are in the soldier's own frame (x sideways, y forward, z up), rows of a
// row-vector matrix with the translation in elements 12 to 14.
#include "fps/fpsarms.h"

#include "app/gmlp.h"
#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "character/tslanim.h"
#include "character/tslmodel.h"
#include "core/rand.h"
#include "fps/fps.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/persview.h"
#include "hud/pers.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmount.h"
#include "weap/weap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDeg = 57.29578;

int32_t now() { return int32_t(gmlpFrameTime); }
int32_t since(int32_t t) { return int32_t(now() - t); }
// A setting that is not finite reads as 0, so a bad value switches its effect off instead of
// spreading through the sway state, which carries over from tick to tick.
double tuning(int n)
{
    const double v = fpTuning(n);
    return std::isfinite(v) ? v : 0;
}
double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }
// Brings an angle into the half-open turn from -pi to pi: 3 pi / 2 becomes 5 pi / 2, then pi / 2
// after fmod, then -pi / 2. fmod keeps the sign of its input, so a negative remainder needs one
// more turn added.
double wrapPi(double a)
{
    if (!std::isfinite(a))
        return 0;
    a += kPi;
    // Already in [0, 2 pi) (the usual case): fmod would give a back unchanged.
    if (!(a >= 0 && a < 2 * kPi)) {
        a = std::fmod(a, 2 * kPi);
        if (a < 0)
            a += 2 * kPi;
    }
    return a - kPi;
}

void identity(float m[16])
{
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = m[5] = m[10] = m[15] = 1;
}
// out = a * b (row vectors: a applies first).
void multiply(const float a[16], const float b[16], float out[16])
{
    // The product is built in a local array, so out may be the same matrix as a or b;
    // fpFPSRotateDeployedView depends on this.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float v = 0;
            for (int k = 0; k < 4; ++k)
                v += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = v;
        }
    std::memcpy(out, r, sizeof r);
}
// The sine and cosine matRotationAxisDeg4x4f takes for an angle in degrees.
void degreeSinCos(float degrees, float* s, float* c)
{
    const double a = double(degrees) * kPi / 180;
    *c = float(std::cos(a));
    *s = float(std::sin(a));
}

// Pitch about x then yaw about z (degrees), as one rotation: the product of the two axis
// rotations written out, each element the one term that is not a zero (0 + term, as the sum
// of the full product gives it, so a zero term stays +0).
void yawPitch(double yaw, double pitch, float out[16])
{
    float sp, cp, sy, cy;
    degreeSinCos(float(finiteOr0(pitch)), &sp, &cp);
    degreeSinCos(float(finiteOr0(yaw)), &sy, &cy);
    // The second row is where forward ends up: a positive yaw swings it toward +x and a positive
    // pitch points it down (90 degrees gives 0, 0, -1). Callers whose pitch is positive upward
    // therefore pass it negated.
    const float r[16] = {0.0f + cy,      0.0f + -sy,     0, 0,
                         0.0f + cp * sy, 0.0f + cp * cy, 0.0f + -sp, 0,
                         0.0f + sp * sy, 0.0f + sp * cy, 0.0f + cp,  0,
                         0,              0,              0,          1};
    std::memcpy(out, r, sizeof r);
}

bool scoped(const FPSWeaponData* w) { return w && w->sniperGunSight && *w->sniperGunSight; }
bool staticDeployed(const FPSState& s, const FPSWeaponData* w)
{
    return w && (w->flags & FPS_WEAPONFLAG_STATIC_DEPLOY) && (s.stateFlags & FPS_STATE_DEPLOYED);
}

// The sway's state.
struct Beat {
    double time; // seconds; 0 empty
    double amplitude, stamina;
    double sinAt, cosAt; // of time x the heart's phase rate, so a tick needs one sine for all beats
};
// A beat's sinc first crosses zero after 4 seconds; 2 seconds after the beat x is pi / 2 and the
// factor about 0.64.
constexpr double kHeartRate = 0.25 * 3.14159265358979323846; // radians per second of a beat's sinc
// One state serves all callers of fpFPSComputeSway. All zeros means a fresh start: no beats, empty
// reserve, first wander target due at once.
struct Sway {
    // A ring: beatAt is the slot to fill next, so a sixth beat overwrites the oldest.
    Beat beats[5];
    int beatAt;
    double lastBeat;
    double reserve;   // breath held (seconds)
    double phase;     // breath (radians)
    // Index 0 is sideways and 1 vertical. The wander runs in a straight line from previous to
    // next, at slope units per second.
    double wander[2], previous[2], next[2], slope[2];
    double nextTarget; // seconds; 0 before the first
    float x, z;
    int32_t tick;
    bool evaluated;
    // Set once the breath sound has played; it stays set until the aim is dropped, so the sound
    // plays at most once per aim.
    bool breathing;
};
Sway g_sway{};

} // namespace

void matRotationAxisDeg4x4f(int axis, float degrees, float m[16])
{
    // With an axis outside 0 to 2 the matrix is left untouched, not set to identity, so m must not
    // be read afterwards unless it was already filled.
    if (axis < 0 || axis > 2)
        return;
    identity(m);
    const double a = double(degrees) * kPi / 180;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    // m[row][column] = m[row * 4 + column]
    if (axis == 0) {
        m[5] = m[10] = c;
        m[9] = s;
        m[6] = -s;
    } else if (axis == 1) {
        m[0] = m[10] = c;
        m[8] = s;
        m[2] = -s;
    } else {
        m[0] = m[5] = c;
        m[4] = s;
        m[1] = -s;
    }
}

void fpFPSResetSway() { g_sway = Sway{}; }

// Gives sideways and vertical offsets plus yaw and pitch in degrees; null outputs are skipped, and
// the pitch is also the return value. The first call of a tick advances breath, heart and wander.
float fpFPSComputeSway(float* ox, float* oz, float* oyaw, float* opitch)
{
    FPSState& s = fpFPSGetState();
    const FPSWeaponData* w = fpFPSWeaponInHand();
    const uint32_t f = s.stateFlags;
    const bool aiming = f & FPS_STATE_AIM;
    float x = 0, z = 0, yaw = 0, pitch = 0;
    // std::clamp needs its low bound not above the high one, so the sign of the setting is
    // dropped.
    const double limit = std::fabs(tuning(67));
    auto clampLimit = [&](double v) { return float(std::clamp(finiteOr0(v), -limit, limit)); };
    auto out = [&] {
        if (ox)
            *ox = x;
        if (oz)
            *oz = z;
        if (oyaw)
            *oyaw = yaw;
        if (opitch)
            *opitch = pitch;
        return pitch;
    };
    // A weapon deployed on a fixed mount does not sway: the angles come from how far it has been
    // turned on the mount, and the offsets stay 0. This returns before the tick is recorded, so
    // the sway state stands still meanwhile.
    if (staticDeployed(s, w)) {
        yaw = float(finiteOr0(s.deployYaw * tuning(1) * tuning(3)));
        pitch = float(finiteOr0(s.deployPitch * tuning(1) * tuning(2) * tuning(3)));
        return out();
    }
    const int32_t tick = now();
    // The view model and the firepoint both ask within one tick. Later calls reuse the stored
    // offsets; another pass would draw fresh random numbers and could start another beat or wander
    // target.
    if (g_sway.evaluated && g_sway.tick == tick) {
        x = g_sway.x;
        z = g_sway.z;
        yaw = clampLimit(x * tuning(65));
        pitch = clampLimit(z * tuning(66));
        return out();
    }
    // The first evaluation has no earlier tick and uses 0. A clock that went back also gives 0,
    // and a long gap such as 3500 ms counts as 1 second, so the breath and wander cannot leap.
    const double dt = g_sway.evaluated ? std::clamp(double(int32_t(tick - g_sway.tick)) / 1000, 0.0, 1.0) : 0.0;
    const double t = double(tick) / 1000;
    g_sway.evaluated = true;
    g_sway.tick = tick;
    // The tick is already recorded here, so time spent steady is not made up later, and the zeroed
    // offsets hold for further calls in the same tick.
    if (f & FPS_STATE_STEADY) {
        g_sway.x = g_sway.z = 0;
        return out();
    }
    const double move = w ? w->weaponMoveMultiplier : 1, heartK = w ? w->weaponHeartMultiplier : 1,
                 breathK = w ? w->weaponBreathMultiplier : 1, poseK = w ? w->weaponPoseMultiplier : 1;

    // Breath: holding it steadies the wander and the heart until the reserve runs out.
    double fw = 1, fe = 1;
    // T is how long the breath can be held; S1 and S2 are the seconds over which heart and wander
    // then return to their ceilings H and W; B sets how long they stay at the ceiling before
    // calming.
    const double T = tuning(63), S1 = tuning(53), S2 = tuning(55), W = tuning(54), H = tuning(52), B = tuning(64);
    if (!aiming) {
        g_sway.breathing = false;
        g_sway.reserve = std::max(0.0, g_sway.reserve - dt * tuning(56));
    } else {
        const int kind = w ? w->weaponType : FPS_WEAPONTYPE_ITEM;
        // The reserve must have drained to exactly 0, so aiming again soon after lowering the
        // weapon is silent.
        if (g_sway.reserve == 0 && !g_sway.breathing &&
            (kind == FPS_WEAPONTYPE_AUTO_RIFLE || (kind == FPS_WEAPONTYPE_RIFLE && !(w && w->rgCupAttached)))) {
            g_sway.breathing = true;
            fpFPSPlaySound(fpTuningText(90));
        }
        // Past T plus the longer of S1 and S2 both factors have reached their ceilings, so
        // counting further would only lengthen the recovery after the aim is dropped.
        g_sway.reserve = std::min(g_sway.reserve + dt, T + std::max(S1, S2));
        const double r = g_sway.reserve;
        // With T 4, B 2 and S2 2 the wander factor is capped at W after 1 second (1.5 W before the
        // cap), 0.5 W after 3, 0 at 4, and back to 0.5 W at 5. The tests on T, S1 and S2 keep a
        // zero setting from being a divisor.
        if (r < T && T > 0) {
            fw = std::min(W * B * (T - r) / T, W);
            fe = std::min(H * B * (T - r) / T, H);
        } else if (r > T) {
            fw = S2 > 0 ? std::min(W * (r - T) / S2, W) : 0;
            fe = S1 > 0 ? std::min(H * (r - T) / S1, H) : 0;
        } else {
            fw = fe = 0;
        }
    }

    // Movement bob.
    double speed = 0;
    if (const VehicleModelData* d = fpFPSOwnModel())
        speed = std::hypot(d->state.velocity[0], d->state.velocity[1]);
    speed = finiteOr0(speed);
    const bool upright = f & (FPS_STATE_STAND | FPS_STATE_CROUCH);
    double g = 1;
    if (upright) {
        // Together with the factors in bobX and bobZ, an upright aiming soldier's bob scales with
        // 0.01 of the speed sideways and 0.03 vertically, against 0.05 for both from the hip. When
        // neither standing nor crouching the speed counts in full.
        speed *= aiming ? 0.1 : 0.05;
        g = aiming ? 1.2 : 0.55;
    }
    const double ms = double(tick), bob = speed * tuning(46) * move;
    const double bobX = bob != 0 ? std::sin(ms / (367 * g)) * 0.005 * bob * (aiming ? 0.1 : 1) : 0;
    const double bobZ = bob != 0 ? std::sin(ms / (127 * g)) * 0.0075 * bob * (aiming ? 0.3 : 1) : 0;

    // Heart: beats at the rate the stamina calls for, each fading as a sinc.
    const double rest = tuning(50), top = tuning(51), sprintContinue = tuning(135);
    const double stamina = std::clamp(double(fpFPSStamina()), 0.0, 1.0);
    // The rate, in beats per second, climbs from rest at full stamina to top at sprintContinue,
    // and the next line caps it there. With rest 60, top 180 and sprintContinue 0.2, a stamina of
    // 0.6 gives 120 a minute, or 2. A sprintContinue of 1 would divide by zero, hence the separate
    // case.
    double rate = sprintContinue >= 1 ? top / 60 : (rest + (top - rest) * (1 - stamina) / (1 - sprintContinue)) / 60;
    rate = std::min(finiteOr0(rate), top / 60);
    if (rate > 0 && (g_sway.lastBeat == 0 || t - g_sway.lastBeat >= 1 / rate)) {
        Beat& b = g_sway.beats[g_sway.beatAt];
        g_sway.beatAt = (g_sway.beatAt + 1) % 5;
        b.time = t;
        b.amplitude = double(persRandomShort() % 6) / 5;
        // The beat keeps the stamina it began with, so recovering does not weaken beats that are
        // still fading.
        b.stamina = stamina;
        b.sinAt = std::sin(t * kHeartRate);
        b.cosAt = std::cos(t * kHeartRate);
        g_sway.lastBeat = t;
    }
    double heartV = 0, heartH = 0;
    const double heartAmp = tuning(47) * heartK;
    if (heartAmp != 0) {
        // sin((t - ti) w) from the sines of t w and ti w.
        const double sinNow = std::sin(t * kHeartRate), cosNow = std::cos(t * kHeartRate);
        for (const Beat& b : g_sway.beats) {
            if (b.time == 0)
                continue;
            const double x = (t - b.time) * kHeartRate;
            const double sine = sinNow * b.cosAt - cosNow * b.sinAt;
            // At x = 0, as for a beat begun this tick, sine / x is undefined and its limit 1 is
            // used. The floor of 0.2 on stamina caps the boost for a tired soldier at five times.
            const double k = (std::fabs(x) < 1e-6 ? 1.0 : sine / x) / std::max(0.2, b.stamina);
            heartV += k * 5e-4;
            // The random amplitude varies the sideways part alone; the vertical kick is the same
            // for beats of equal stamina.
            heartH += k * 2.5e-4 * b.amplitude;
        }
    }
    heartV *= heartAmp;
    heartH *= heartAmp;

    // Breath.
    const double period = tuning(57);
    if (period > 0) {
        g_sway.phase += dt * 2 * kPi / period;
        if (g_sway.phase > 2 * kPi)
            g_sway.phase = std::fmod(g_sway.phase, 2 * kPi);
    }
    const double breath = period > 0 ? std::sin(g_sway.phase) * 0.001 * tuning(48) * breathK : 0;

    // Wander toward random targets.
    const double lo = tuning(61), hi = tuning(62);
    if (t >= g_sway.nextTarget) {
        const double interval = lo + (hi - lo) * persRandomUnit();
        for (int k = 0; k < 2; ++k) {
            // A new stretch starts at the old target, and wander is set to that point exactly,
            // which drops the error gathered by adding slope times dt each tick.
            g_sway.previous[k] = g_sway.next[k];
            // The mean of two draws less a half: 0.9 and 0.5 give 0.2.
            g_sway.next[k] = (persRandomUnit() + persRandomUnit() - 1) / 2;
            g_sway.slope[k] = interval > 0 ? (g_sway.next[k] - g_sway.previous[k]) / interval : 0;
            g_sway.wander[k] = interval > 0 ? g_sway.previous[k] : 0;
        }
        g_sway.nextTarget = t + std::max(0.0, interval);
        // Looking again after a second avoids drawing new random targets on each evaluation while
        // the interval is missing.
        if (!(interval > 0))
            g_sway.nextTarget = t + 1; // no interval in the data: no wander
    } else {
        for (int k = 0; k < 2; ++k)
            g_sway.wander[k] += g_sway.slope[k] * dt;
    }
    const double posture = (f & FPS_STATE_PRONE) ? tuning(60) : (f & FPS_STATE_CROUCH) ? tuning(59) : tuning(58);
    const double wanderAmp = tuning(49);
    // Breath holding damps the wander through fw and the heart and breath through fe. The bob
    // stands outside both, so holding the breath does not steady a walking soldier.
    double sx = g_sway.wander[0] * posture * 0.001 * wanderAmp * poseK * fw + (heartH * fe + bobX);
    double sz = g_sway.wander[1] * posture * 0.00225 * wanderAmp * poseK * fw + ((breath + heartV) * fe + bobZ);
    // A constant shift for these weapons, added after the damping; since the angles are derived
    // from x and z, it moves yaw and pitch as well.
    if (s.weaponInHand == MAS36 || s.weaponInHand == RG_VB) {
        sz -= 5e-4;
        sx -= 1e-4;
    }
    x = float(finiteOr0(sx));
    z = float(finiteOr0(sz));
    yaw = clampLimit(x * tuning(65) * (aiming ? 1 : 0.1));
    pitch = float(clampLimit(z * tuning(66)) * (aiming ? 1 : 0.3));
    g_sway.x = x;
    g_sway.z = z;
    return out();
}

// Turns both the orientation and the position about the mount's pivot, so the weapon swings around
// its support and not around the eye. The new turn applies after whatever m already holds.
void fpFPSRotateDeployedView(float m[16], float position[3])
{
    FPSState& s = fpFPSGetState();
    const float pivot[3] = {s.deployPivot[0], s.deployPivot[1], 1.7f + s.eyeOffset + 0.85f};
    float r[16];
    float yaw, pitch;
    fpFPSComputeSway(nullptr, nullptr, &yaw, &pitch);
    yawPitch(yaw, -pitch, r);
    // The offset is copied before the loop because position is overwritten one coordinate at a
    // time while all three old values are still needed.
    const float d[3] = {position[0] - pivot[0], position[1] - pivot[1], position[2] - pivot[2]};
    for (int k = 0; k < 3; ++k)
        position[k] = pivot[k] + d[0] * r[k] + d[1] * r[4 + k] + d[2] * r[8 + k];
    multiply(m, r, m);
}

void fpFPSPlaceViewModel()
{
    FPSState& s = fpFPSGetState();
    const FPSWeaponData* w = fpFPSWeaponInHand();
    const bool seated = s.stateFlags & FPS_STATE_SEATED;
    float x = 0, z = 0, yaw = 0, pitch = 0;
    // The static mount gets its angles later, inside fpFPSRotateDeployedView, and a seated soldier
    // keeps an unrotated view, so neither asks for the sway here.
    if (!staticDeployed(s, w) && !seated)
        fpFPSComputeSway(&x, &z, &yaw, &pitch);
    float m[16];
    identity(m);
    float position[3] = {x, seated ? float(tuning(44)) : 0.0f, 1.7f + s.eyeOffset + z};
    if (staticDeployed(s, w)) {
        fpFPSRotateDeployedView(m, position);
    } else if (!seated) {
        // lookYaw and the sway are in degrees but headingOffset is in radians. The offset is the
        // angle by which the body lags the view, as left by fpFPSFollowViewHeading.
        const double y = yaw + s.lookYaw + s.headingOffset * kRadToDeg;
        const double p = -(fpFPSEyePitch() - pitch);
        yawPitch(y, p, m);
    }
    // Without a skeleton the matrix and position are still stored below.
    if (s.skeleton) {
        tslSetModelRotation(s.skeleton, m);
        tslSetModelPosition(s.skeleton, position[0], position[1], position[2]);
    }
    // Attachment 0 (the cup) rides with the view model when it is not on the weapon.
    std::memcpy(s.attachMatrix, m, sizeof s.attachMatrix);
    std::memcpy(s.attachPosition, position, sizeof s.attachPosition);
}

namespace {

bool firePoint(OBJECT* object, float out[16], bool allowThirdPerson, bool withSway)
{
    FPSState& s = fpFPSGetState();
    const FPSWeaponData* w = fpFPSWeaponInHand();
    // When the soldier is seen from outside, the shot leaves the trooper's own weapon. If the
    // trooper gives no matrix, the first-person computation below takes over.
    if (allowThirdPerson && object) {
        const FPSUnitState* u = fpFPSRecordOf(playerGetVehicle());
        if (u && (u->unitFlags & FPS_UNIT_OUTSIDE_VIEW) && tslAnimGetFirePointMatrix(object, out, 0))
            return true;
    }
    float yaw = 0, pitch = 0;
    if (withSway)
        fpFPSComputeSway(nullptr, nullptr, &yaw, &pitch);
    const bool cup = w && w->rgCupAttached;
    if (w && w->rgFiringRules && cup && s.weaponState == DEPLOYED_FIRE)
        pitch += w->rgFiringAngle;
    const int id = s.weaponInHand;
    const double correction = w ? w->aimHorizontalCorrection : 0;
    const double y = yaw + correction + s.lookYaw;
    // A fitted cup makes the sight setting irrelevant, and the range test guards the array when
    // the hand holds no valid weapon.
    const double elevation = cup || id < 0 || id >= NUM_WEAPONS ? 0 : s.sightElevation[id];
    const double p = fpFPSEyePitch() - pitch + (w ? w->aimVerticalCorrection : 0) - elevation;
    yawPitch(y, -p, out);
    const float eye = 1.7f + s.eyeOffset;
    float bone[16];
    tslModel* gun = id > 0 && id < NUM_WEAPONS ? s.weapons[id].weapon : nullptr;
    // The position comes from the first source that applies: a fixed point just below the eye for
    // knives, the model's firepoint bone, the offsets in the weapon data, and last the eye itself.
    if (id == KNIFE_AXIS || id == KNIFE_ALLIED) {
        out[12] = 0, out[13] = 0, out[14] = eye - 0.1f;
    } else if (gun && fpFPSAnimLayer().bonePosition(gun, "firepoint", bone)) {
        out[12] = bone[12], out[13] = bone[13], out[14] = bone[14];
    } else if (w && w->firepointZDistance > 0) {
        out[12] = w->firepointHorizOffset;
        out[13] = w->firepointZDistance;
        out[14] = eye + w->firepointVertOffset;
    } else {
        out[12] = 0, out[13] = 0, out[14] = eye;
    }
    // Bone positions and data offsets may not be finite; each bad element becomes 0 before a
    // caller uses the matrix.
    for (int k = 0; k < 16; ++k)
        out[k] = float(finiteOr0(out[k]));
    if (object)
        tslAnimSetBoneQueryTime(object, now());
    return true;
}

} // namespace

bool fpFPSGetFirePointMatrix(OBJECT* object, float out[16], bool allowThirdPerson)
{
    return out && firePoint(object, out, allowThirdPerson, true);
}

// The aim without sway: with no object and withSway false, the call neither takes the outside
// view's matrix nor advances the sway.
bool fpFPSComputeWeaponMatrices(float out[16]) { return out && firePoint(nullptr, out, false, false); }

// ---------------------------------------------------------------- sights

void fpFPSInitSight(int weapon)
{
    FPSState& s = fpFPSGetState();
    const FPSWeaponData* w = fpWeaponData(weapon);
    if (!w || weapon <= 0)
        return;
    // Cleared before the distance test, so a weapon without a convergence distance ends with a
    // level sight and not an older setting.
    s.sightElevation[weapon] = 0;
    s.rangeIndex[weapon] = 0;
    if (!(w->convergenceDistance > 0))
        return;
    s.sightElevation[weapon] =
        float(finiteOr0(fpFPSMortarSightAngle(fpFPSSlotOfWeapon(weapon), 0, w->convergenceDistance) * kRadToDeg));
    // Finds the range step equal to the default distance: start 100, step 50 and distance 200 give
    // index 2. With no exact match the index stays 0 while the elevation remains that of the
    // default distance.
    for (int j = 0; j < w->numConvDists; ++j)
        if (double(w->startConvDists) + double(j) * w->incConvDists == double(w->convergenceDistance)) {
            s.rangeIndex[weapon] = j;
            break;
        }
}

void fpFPSStepSightRange(int direction)
{
    FPSState& s = fpFPSGetState();
    const int id = s.weaponInHand;
    const FPSWeaponData* w = fpFPSWeaponInHand();
    if (!w || id <= 0 || w->numConvDists <= 0 || direction == 0)
        return;
    // A zero time means the sight has not been adjusted yet, which is why a clock reading of 0 is
    // stored as 1 below. The time is shared by all weapons.
    if (s.lastSightAdjust && since(s.lastSightAdjust) < double(w->sightAdjustTime) * 1000)
        return;
    int& index = s.rangeIndex[id];
    index += direction > 0 ? 1 : -1;
    // The ranges wrap both ways: with three of them, up from 2 goes to 0 and down from 0 goes to
    // 2.
    if (index >= w->numConvDists)
        index = 0;
    if (index < 0)
        index = w->numConvDists - 1;
    s.lastSightAdjust = now() ? now() : 1;
    fpFPSPlaySound(w->sightAdjustSound);
    const float range = float(double(w->startConvDists) + double(index) * w->incConvDists);
    s.sightElevation[id] = float(finiteOr0(fpFPSMortarSightAngle(fpFPSSlotOfWeapon(id), 0, range) * kRadToDeg));
    fpFPSUpdateMortarAngle(-1);
}

float fpFPSGetViewZoom()
{
    const FPSState& s = fpFPSGetState();
    return s.zoom > 0 ? s.zoom : float(tuning(142));
}

void fpFPSSightZoomStep()
{
    FPSState& s = fpFPSGetState();
    if (fpFPSShowsThirdPersonBody())
        return;
    const FPSWeaponData* w = fpFPSWeaponInHand();
    const uint32_t f = s.stateFlags;
    const float base = float(tuning(142));
    const int id = s.weaponInHand;
    if (id == BINOCS || (scoped(w) && s.weaponState == AIM)) {
        // Standing still with no switch under way leaves the current zoom alone; anything else
        // falls through and loses it.
        if ((f & FPS_STATE_STILL) && !(f & FPS_STATE_SWITCHING))
            return;
        // Losing the zoom jolts the pitch and the heading at random by up to 3 each way. The zoom
        // then equals base, so the jolt comes once per loss and not on each step.
        if (s.zoom != base) {
            s.aimPitch += persRandomRange(-3, 3);
            if (VehicleModelData* d = fpFPSOwnModel())
                fpFPSSetOwnHeading(d, fpFPSOwnHeading(d) + persRandomRange(-3, 3) * kPi / 180);
            persSetFieldOfView(base);
        }
        s.zoom = base;
        return;
    }
    if (!(f & FPS_STATE_AIM)) {
        s.zoom = base;
        return;
    }
    bool zooms = true;
    // Weapons that rest on a pivot, apart from the two named, zoom only while deployed and while
    // none of the listed movements or handling actions is going on.
    if (w && w->deployPivotBone && *w->deployPivotBone && id != BAR && id != FG42G)
        zooms = (f & FPS_STATE_DEPLOYED) &&
                !(f & (FPS_STATE_FAST | FPS_STATE_LOOK_LEFT | FPS_STATE_LOOK_RIGHT | FPS_STATE_RECYCLE |
                       FPS_STATE_RELOADING | FPS_STATE_DEPLOYING));
    if (!zooms || s.weaponState == RECYCLE || !w || !(w->aimFOV > 0))
        s.zoom = base;
    else
        s.zoom = w->aimFOV;
}

// ---------------------------------------------------------------- grip and interface values

void fpFPSSetFireTimes(int32_t press, int32_t release)
{
    FPSState& s = fpFPSGetState();
    s.firePressTime = press;
    s.fireReleaseTime = release;
}

float fpFPSGetGripFactor()
{
    FPSState& s = fpFPSGetState();
    // A release time of 0 means the key is still down. The first call then stamps the release, so
    // asking ends the hold and later calls return the same strength until new times are set.
    if (s.fireReleaseTime == 0)
        s.fireReleaseTime = now() ? now() : 1;
    const double held = double(int32_t(s.fireReleaseTime - s.firePressTime));
    // Full strength takes 2 seconds: 1000 ms gives 0.625, and a tap or a negative hold gives 0.25.
    return float(std::clamp(0.25 + 0.75 * held / 2000, 0.25, 1.0));
}

// Returns 0 when there is no weapon group or vehicle, or the kind is unknown. A return of 1 can
// still carry -1 in out, meaning that the value does not apply, as for binoculars.
int fpFPSGetWeaponValue(int kind, float* out)
{
    FPSState& s = fpFPSGetState();
    float dummy;
    if (!out)
        out = &dummy;
    *out = -1;
    if (!s.weaponGroup || !persGetOwnVehicle())
        return 0;
    const int row = s.selectedSlot;
    const int id = row >= 0 && row < FPS_NUM_SLOTS ? s.slotWeapons[row] : NO_WEAPON;
    const VehicleWeaponSlot* g = fpFPSRowGroup(row);
    if (id == BINOCS || !g)
        return 1;
    const FPSWeaponData* w = fpWeaponData(id);
    // A fitted cup reads belt 0 whatever is selected, and a belt number of 4 or more also falls
    // back to 0.
    const int sel = w && w->rgCupAttached ? 0 : (g->currentBelt < 4 ? g->currentBelt : 0);
    const int rounds = w ? w->roundsInWeapon : 0;
    const int c = g->rounds[sel];
    const int k = g->weapon ? g->weapon->clipSize : 0;
    switch (kind) {
    case 0:
        *out = float(rounds);
        return 1;
    case 1:
        // Counts clips besides the one in the weapon, rounding a part-filled one up: 35 rounds
        // with 7 loaded and clips of 10 give (35 - 7 + 9) / 10 = 3. When spares are counted
        // separately, whole clips in c are given instead.
        if (k == 0 || c < 0)
            *out = -1;
        else if (k == 1)
            *out = float(c);
        else
            *out = float(g->spareCount != 0 ? c / k : (c - rounds + k - 1) / k);
        return 1;
    case 2:
        *out = float(k);
        return 1;
    case 3: {
        // Clips of 1 or 0 give the plain count, which also avoids dividing by zero. Otherwise 37
        // spares with 7 loaded and clips of 10 give 40 / 10 = 4.
        const int e = g->spareCount;
        *out = float(e != 0 && k > 1 ? (e - rounds + k) / k : e);
        return 1;
    }
    case 4:
        *out = w && w->rgCupFitted ? float(g->rounds[1]) : -1;
        return 1;
    case 5:
        *out = w && w->rgCupAttached ? float(w->rgGrenadeLoaded ? 1 : 0) : 0;
        return 1;
    case 6:
        *out = g->weapon ? float(g->weapon->clipType) : -1;
        return 1;
    case 7:
        if (w && w->numConvDists >= 1)
            *out = float(double(w->startConvDists) + double(s.rangeIndex[id]) * w->incConvDists);
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- death view and turning

void fpFPSDeathView(double dt, float out[16])
{
    FPSState& s = fpFPSGetState();
    // Start values and random offsets are chosen once per death, so the view drifts smoothly from
    // one fixed spot until the flag is cleared.
    if (!s.deathViewStarted) {
        s.deathViewStarted = true;
        bool flat = false;
        if (Vehicle* v = playerGetVehicle())
            if (const tslAnimTrooper* t = v->trooperObject ? tslAnimGetTrooper(v->trooperObject) : nullptr)
                flat = (t->flags & 0x2000) != 0;
        s.deathA = s.deathB = 0;
        s.deathTargetA = 0;
        s.deathTargetB = flat ? 45.0f : 16.0f;
        // A fixed lateral range: half a metre each way.
        s.deathOffset[0] = persRandomRange(-1, 1) * 0.5f;
        s.deathOffset[1] = persRandomRange(-1, 1) * 0.5f;
    }
    const double rate = tuning(25);
    if (!std::isfinite(dt) || dt < 0)
        dt = 0;
    // The angle closes in at a speed proportional to the gap, at most 60 degrees a second: a gap
    // of 16 at rate 2 moves 3.2 in 0.1 s, a gap of 45 is capped and moves 6. Landing on or passing
    // the target snaps to it, so a long tick cannot overshoot.
    auto move = [&](float& cur, float target) {
        const double speed = std::clamp((double(target) - cur) * rate, -60.0, 60.0);
        const double nextValue = cur + speed * dt;
        if ((target - cur) * (target - nextValue) <= 0)
            cur = target;
        else
            cur = float(nextValue);
    };
    move(s.deathA, s.deathTargetA);
    move(s.deathB, s.deathTargetB);
    fpFPSPlaceViewModel();
    if (!out)
        return;
    float a[16], b[16];
    matRotationAxisDeg4x4f(2, s.deathA + 180.0f, a);
    matRotationAxisDeg4x4f(0, s.deathB, b);
    // The half turn about z applies first and the tilt about x second. The translation is written
    // afterwards because multiply fills all sixteen elements.
    multiply(a, b, out);
    out[12] = s.deathOffset[0];
    out[13] = s.deathOffset[1];
    out[14] = s.eyeOffset + 1.7f;
}

namespace {
bool superModes() { return persIsVehicleCategory(1); }
}

// Degrees per second. From a forward speed of 4 the rate shrinks by up to 35 percent, reached at
// 6: at speed 5 a base of 200 gives 200 x 0.825 = 165.
double fpFPSMaxTurnRate(VehicleModelData*)
{
    const FPSState& s = fpFPSGetState();
    double rate = 360;
    if (!superModes() && s.forwardSpeed >= 4) {
        const double turning = (s.stateFlags & (FPS_STATE_TURN_LEFT | FPS_STATE_TURN_RIGHT)) ? tuning(42) : 0;
        rate = (tuning(41) - turning) * (1 - 0.35 * std::min(std::max((s.forwardSpeed - 4.0) / 2, 0.0), 1.0));
    }
    if (s.stateFlags & FPS_STATE_PRONE)
        rate *= 0.75;
    return finiteOr0(rate);
}

// Reconciles the view heading with the body once per tick. followState is 0 before any view
// heading exists, 1 just after fpFPSSetViewHeading, when the given heading is taken as it is, and
// 2 once a tick has been followed.
void fpFPSFollowViewHeading(VehicleModelData* own, double dt)
{
    FPSState& s = fpFPSGetState();
    if (!own)
        return;
    double body = fpFPSOwnHeading(own);
    // The mouse, the keys, the recoil and a carrier turn the body itself: the view heading turns
    // with it, or the follow below would turn him back (free look alone holds the view apart).
    // Given no view heading, he looks where he faces.
    if (s.followState == 0)
        s.viewHeading = body;
    else if (s.followState == 2 && !fpFPSFreeLookActive())
        s.viewHeading = wrapPi(s.viewHeading + wrapPi(body - s.followedHeading));
    s.followState = 2;
    if (s.riding) {
        s.viewHeading = s.followedHeading = body;
        s.headingOffset = 0;
        return;
    }
    // A running soldier's body turns toward the view at a limited rate and the rest stays in
    // headingOffset: 165 degrees a second over 0.02 s allows 3.3 degrees. At lower speeds the body
    // takes the view heading at once.
    if (!superModes() && s.forwardSpeed >= 4) {
        const double limit = fpFPSMaxTurnRate(own) * finiteOr0(dt) * kPi / 180;
        const double diff = wrapPi(s.viewHeading - body);
        body += std::clamp(diff, -limit, limit);
        s.headingOffset = wrapPi(body - s.viewHeading);
    } else {
        body = s.viewHeading;
        s.headingOffset = 0;
    }
    // The heading written to the body is also remembered, so the next tick can tell turns made by
    // others from this one; if the two differed, the gap would be added to the view each tick.
    s.followedHeading = wrapPi(body);
    fpFPSSetOwnHeading(own, s.followedHeading);
}

bool fpFPSFreeLookActive()
{
    const FPSState& s = fpFPSGetState();
    // Free look lasts past the key release, until the look yaw has returned to exactly 0.
    return s.freeLookYaw != 0 || (s.controlFlags & (FPS_CONTROL_LOOK_LEFT | FPS_CONTROL_LOOK_RIGHT));
}

void fpFPSSetViewHeading(double radians)
{
    FPSState& s = fpFPSGetState();
    s.viewHeading = finiteOr0(radians);
    s.followState = 1;
}
float fpFPSGetBodyHeight() { return fpFPSGetState().eyeOffset; }
