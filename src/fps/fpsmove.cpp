// The soldier's movement step, velocity, frame step and view.
#include "fps/fpsmove.h"
#include "fps/fpsride.h"
#include "fps/fpsfire.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "character/fpadjust.h"
#include "character/fpsdata.h"
#include "character/tslanim.h"
#include "character/fpweapon.h"
#include "core/dbg.h"
#include "fps/fps.h"
#include "fps/fpsanimkey.h"
#include "fps/fpsarms.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "hud/player.h"
#include "input/imapfn.h"
#include "ml/mlmodel.h"
#include "script/scenario.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Tuning angles are in degrees while headings are in radians; this factor converts.
constexpr double kDeg = kPi / 180;
constexpr int kRideTrembleMs = 100; // renewed every tick of the ride

// One jolt of the ride: it lasts from start for length, and next is when another is drawn, all on
// the gmlpFrameTime clock.
struct RideShake {
    double amplitude;
    int32_t start, next, length; // ms
};

// What the movement code carries from tick to tick besides FPSState. There is one instance, for
// the player's own soldier, and it starts zeroed.
struct MoveState {
    double pushForward, pushSideways;
    float targetForwardSpeed;
    float parachuteStagger[2];
    // In seconds of fall, as fallSeconds counts them, not in milliseconds like the times below.
    float parachuteStaggerNext;
    double launchVelocity[3];
    double lookYawOffset, lookPitchOffset;
    // Only kinds 0 and 2 are let through by the functions that read or change this.
    double look[2][3]; // [set][kind]
    RideShake rideShake;
    float blastShake;
    int32_t blastShakeStart, blastShakeDuration;
    bool previewArmed; // a placed charge was in hand last tick
} g_move{};

// Tuning values by role.
enum {
    T_LOOK_ANGLE = 23, T_LOOK_MIN_SPEED = 24, T_LOOK_GAIN = 25,
    T_STAND_DOWN = 26, T_STAND_UP = 27, T_SEAT_DOWN = 28, T_SEAT_UP = 29,
    T_SPEED0 = 30, T_TURN_RATE = 43, T_SEAT_EYE = 44,
    T_FREE_FALL = 103, T_PARA_RECOVERY = 104, T_SWIM_OFFSET = 105, T_LANDING_SPEED = 106, T_DESCENT = 111,
    T_FORWARD_ACCEL = 113, T_STRAFE_ACCEL = 114,
    T_MIN_SPRINT = 135, T_MIN_CROUCH = 137, T_MIN_PRONE = 138, T_MIN_SWIM = 139, T_MIN_BACKWARD = 140,
};

// Values that are not finite become 0, so one bad entry cannot spread through speeds and
// positions; several callers read 0 as "none".
double tuning(int n)
{
    const double v = fpTuning(n);
    return std::isfinite(v) ? v : 0;
}
// Speed classes are offsets into consecutive tuning values: class 2 reads value 32. They have to
// stay below 13, because value 43 is the turn rate.
double speedOf(int cls) { return tuning(T_SPEED0 + cls); }

double frand() { return double(std::rand()) / RAND_MAX; }

// Moves x toward t by at most rate * dt, never past it.
double approach(double x, double t, double rate, double dt)
{
    // With x 1, t 3 and rate 4, a dt of 0.25 gives 2, while a dt of 1 would give 5 and is cut to
    // 3. The product must not be negative.
    const double step = rate * dt;
    if (x < t)
        return std::min(t, x + step);
    return std::max(t, x - step);
}

// Both speeds are stored as plain classes; the sign of backward movement comes from the backward
// flag, which fpFPSStepMovement turns into a factor of -1.
struct Row {
    int forward; // speed class, negative for backward
    int strafe;
    int minimum; // tuning value of the minimum stamina, 0 none
    bool backward;
};

// Turns the state flags into speed classes and a stamina minimum. Posture and move are compared
// with single flags, so a combination of two postures or two moves matches no case and gives
// standing still.
Row targetRow(uint32_t flags)
{
    const uint32_t m = flags & 0x21ff;
    const uint32_t strafe = m & (FPS_STATE_STRAFE_LEFT | FPS_STATE_STRAFE_RIGHT);
    const uint32_t posture = m & (FPS_STATE_STAND | FPS_STATE_CROUCH | FPS_STATE_PRONE);
    const uint32_t move = m & (FPS_STATE_STILL | FPS_STATE_FORWARD | FPS_STATE_FAST | FPS_STATE_BACKWARD);
    const bool aim = (m & FPS_STATE_AIM) != 0;
    const bool walking = (flags & FPS_STATE_WALKING) != 0;
    const Row still{FPS_SPEED_STILL, FPS_SPEED_STILL, 0, false};
    // Both strafe keys together cancel out, and forward movement stops with them.
    if (strafe == (FPS_STATE_STRAFE_LEFT | FPS_STATE_STRAFE_RIGHT))
        return still;
    const bool stand = posture == FPS_STATE_STAND, crouch = posture == FPS_STATE_CROUCH,
               prone = posture == FPS_STATE_PRONE;
    auto same = [](int cls, int minimum) { return Row{cls, cls, minimum, false}; };
    // Standing gives creep when aiming, walk with the walking flag, else trot, none with a stamina
    // minimum. Prone and aiming matches nothing and falls to still.
    if (move == FPS_STATE_FORWARD) {
        if (stand)
            return aim ? same(FPS_SPEED_CREEP, 0) : same(walking ? FPS_SPEED_WALK : FPS_SPEED_TROT, 0);
        if (crouch)
            return same(aim ? FPS_SPEED_CREEP : FPS_SPEED_WALK, T_MIN_CROUCH);
        if (prone && !aim)
            return same(FPS_SPEED_CRAWL, T_MIN_PRONE);
    } else if (move == FPS_STATE_FAST) {
        // Aiming while running is allowed straight ahead but not with a strafe. Running prone
        // matches no case below and gives still.
        if (aim && strafe)
            return still;
        if (stand)
            return same(FPS_SPEED_SPRINT, T_MIN_SPRINT);
        if (crouch)
            return same(FPS_SPEED_TROT, T_MIN_SPRINT);
    } else if (move == FPS_STATE_BACKWARD) {
        if (stand)
            return Row{FPS_SPEED_BACKWARDS, FPS_SPEED_BACKWARDS, T_MIN_BACKWARD, true};
        if (crouch)
            return Row{FPS_SPEED_WALK, FPS_SPEED_WALK, T_MIN_CROUCH, true};
        if (prone && !aim)
            return Row{FPS_SPEED_CRAWL, FPS_SPEED_CRAWL, T_MIN_PRONE, true};
    } else if (move == FPS_STATE_STILL && strafe) {
        // Strafing alone leaves the forward class still and needs no stamina; prone and aiming
        // again stays put.
        if (aim && (stand || crouch))
            return Row{FPS_SPEED_STILL, FPS_SPEED_CREEP, 0, false};
        if (!aim && stand)
            return Row{FPS_SPEED_STILL, FPS_SPEED_QUICK, 0, false};
        if (!aim && crouch)
            return Row{FPS_SPEED_STILL, FPS_SPEED_CREEP, 0, false};
        if (!aim && prone)
            return Row{FPS_SPEED_STILL, FPS_SPEED_CRAWL, 0, false};
    }
    return still;
}

// A weapon deployed in place (its record's static deploy) holds the soldier where he set it up.
bool forbidsMoveDeployed(const FPSState& s)
{
    const FPSWeaponData* w = fpWeaponData(s.weaponInHand);
    return w && (w->flags & FPS_WEAPONFLAG_STATIC_DEPLOY);
}

bool falling() { return (fpsUnitFlags() & FPS_UNIT_FALLING) != 0; }

// The pitch limits (degrees, lo below hi): seated, standing, or the weapon's deploy angles for
// the posture while its rifle-grenade cup is on. False when the weapon in hand has no deploy
// angles for the posture (the limits are then the seated or standing ones).
bool pitchLimits(const FPSState& s, double* lo, double* hi)
{
    const FPSWeaponData* w = fpWeaponData(s.weaponInHand);
    // Poses are 0 standing, 1 crouched, 2 prone; the clamp keeps other values on one of the three
    // angle pairs.
    const int p = std::clamp(s.poseTarget, 0, 2);
    const float up = !w ? 0 : p == 0 ? w->weapDeployUpAngleStand : p == 1 ? w->weapDeployUpAngleCrouch : w->weapDeployUpAngleProne;
    const float down = !w ? 0 : p == 0 ? w->weapDeployDownAngleStand : p == 1 ? w->weapDeployDownAngleCrouch : w->weapDeployDownAngleProne;
    // Both angles must be set; a 0 in either means the weapon has none for this posture. A missing
    // record gives 0 for both, so the tests below do not reach through a null w.
    const bool angles = up != 0 && down != 0;
    // The seat wins over everything, then the plain limits without a cup. The kneeling case shifts
    // by the firing angle: kneel angles of 60 up and 10 down with a firing angle of 45 give limits
    // of -15 and 35.
    if (s.stateFlags & FPS_STATE_SEATED) {
        *lo = -tuning(T_SEAT_DOWN), *hi = tuning(T_SEAT_UP);
    } else if (!angles || !w->rgCupAttached) {
        *lo = -tuning(T_STAND_DOWN), *hi = tuning(T_STAND_UP);
    } else if (w->rgFiringRules && p == 1) {
        *lo = -(w->weapDeployKneelDeployUpAngle - w->rgFiringAngle);
        *hi = -(w->weapDeployKneelDeployDownAngle - w->rgFiringAngle);
    } else {
        *lo = -up, *hi = down;
    }
    // Tells whether angles exist, not whether they were used: it can be true with the seated or
    // standing limits in place.
    return angles;
}

// Counts in ticks of 10 ms, so 250 ticks are 2.5 seconds. The subtraction is unsigned and so
// survives a wrap of the counter; a start time of 0 means no fall.
double fallSeconds()
{
    const FPSUnitState* u = fpFPSOwnUnit();
    if (!u || !u->fallStartTime)
        return 0;
    return double(int32_t(gmlpTick10ms - uint32_t(u->fallStartTime))) / 100;
}

} // namespace

// ---------------------------------------------------------------- own vehicle

VehicleModelData* fpFPSOwnModel()
{
    // Null unless the player controls a person, so no heading or position of a tank or gun is
    // taken for a soldier's.
    Vehicle* v = playerGetVehicle();
    if (!v || !v->type || v->type->Type != VEH_TYPE_PERSON)
        return nullptr;
    return v->modelData;
}

// The heading is stored with the opposite sign. Getter and setter both negate, so code that goes
// through them need not know.
double fpFPSOwnHeading(const VehicleModelData* d) { return d ? -d->state.angles[2] : 0; }
void fpFPSSetOwnHeading(VehicleModelData* d, double heading)
{
    if (d)
        d->state.angles[2] = -heading;
}

// Keeps the results for the last two different angles, as one heading is asked for many times.
// Angles are compared bit by bit, so only an exact repeat counts. The cache is static and has no
// lock: call this from one thread.
void fpFPSSinCos(double angle, double* s, double* c)
{
    struct Entry {
        uint64_t bits;
        double s, c;
        bool set;
    };
    static Entry kept[2] = {};
    static int next = 0;
    uint64_t bits;
    std::memcpy(&bits, &angle, sizeof bits);
    for (const Entry& e : kept)
        if (e.set && e.bits == bits) {
            *s = e.s;
            *c = e.c;
            return;
        }
    Entry& e = kept[next];
    // Alternates between the two entries, so the older one is overwritten.
    next ^= 1;
    e = Entry{bits, std::sin(angle), std::cos(angle), true};
    *s = e.s;
    *c = e.c;
}

void fpFPSOwnOrientation(double h, float m[16])
{
    double sd, cd;
    fpFPSSinCos(h, &sd, &cd);
    const float c = float(cd), s = float(sd);
    // Heading 0 gives -1, -1, 1 on the diagonal, a half turn about the vertical, not the identity.
    const float rows[16] = {-c, -s, 0, 0, s, -c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, rows, sizeof rows);
}

float fpFPSStamina()
{
    const Player* p = playerGetPlayer();
    // Without a player the soldier counts as fully rested, so no stamina minimum slows him.
    return p ? std::clamp(p->GetEnergy(), 0.0f, 1.0f) : 1.0f;
}

// The push stays in force until it is set again or cleared here; fpFPSGetVelocity adds it on each
// call without fading it.
void fpFPSClearPush() { g_move.pushForward = g_move.pushSideways = 0; }
void fpFPSSetPush(double forward, double sideways)
{
    g_move.pushForward = forward;
    g_move.pushSideways = sideways;
}
void fpFPSSetLaunchVelocity(const double v[3])
{
    if (v)
        std::memcpy(g_move.launchVelocity, v, sizeof g_move.launchVelocity);
}
const double* fpFPSGetLaunchVelocity() { return g_move.launchVelocity; }
float fpFPSTargetForwardSpeed() { return g_move.targetForwardSpeed; }
// At 0 the first stagger is drawn as soon as the descent time is over.
void fpFPSResetParachuteStagger() { g_move.parachuteStaggerNext = 0; }

// Posture changes forced by water take the same way as control input, so they obey the same rules.
void fpFPSFeedPress(int code) { fpFPSControlInput(1, code, 0); }

// ---------------------------------------------------------------- movement

// The ghost of a placed charge follows the firepoint while it is in hand; it alone makes a
// placement valid. The first tick in hand only arms it, as the firepoint is not laid out yet.
static void updatePlacementPreview(const FPSState& s, VehicleModelData* d)
{
    VehicleWeaponSlot* g = s.weaponGroup;
    // Any weapon that is not placed removes the ghost and disarms, so the next charge starts again
    // with its arming tick.
    if (!g || !g->weapon || g->weapon->isPlaced != 1) {
        weapClearPlacementPreview();
        g_move.previewArmed = false;
        return;
    }
    // These two show no ghost, so the placement is declared valid without a preview.
    if (s.weaponInHand == AMMO || s.weaponInHand == BRIDGE_REPAIR) {
        weapClearPlacementPreview();
        weapSetPlacementValid(1);
        return;
    }
    if (!g_move.previewArmed) {
        g_move.previewArmed = true;
        return;
    }
    float matrix[16], local[3];
    double position[3];
    fpFPSGetFirePointWorld(matrix, position, local);
    weapPreviewPlacedCharge(g, d ? d->vehicle : nullptr, matrix, position, 0, FPS_FIRE_FLAGS);
}

// One step of dt seconds: turning, pitch, posture in water, sprint, then the speeds. It leaves its
// result in s.forwardSpeed and s.strafeSpeed, which fpFPSGetVelocity reads, and moves the body
// itself only by the swim offset. A null d is allowed; the heading is then 0 and is not kept.
bool fpFPSStepMovement(VehicleModelData* d, double dt)
{
    FPSState& s = fpFPSGetState();
    if (!s.weaponGroup && d && d->vehicle && s.currentSlot >= 0 && s.currentSlot < FPS_NUM_SLOTS) {
        dbgMessage(DBG_FPS, 2, "warning:  weapon identification hack in progress");
        // Each carried slot spans four entries of the vehicle's weapon slots, so slot 2 starts at
        // entry 8.
        s.weaponGroup = &d->vehicle->weaponSlots[s.currentSlot * 4];
    }
    // Turning.
    const double rate = tuning(T_TURN_RATE) * kDeg;
    // At 90 degrees a second a dt of 0.1 adds 0.157 radians. With both turn keys down, right wins.
    double heading = fpFPSOwnHeading(d);
    if (s.stateFlags & FPS_STATE_TURN_RIGHT)
        heading += rate * dt;
    else if (s.stateFlags & FPS_STATE_TURN_LEFT)
        heading -= rate * dt;
    // On a ride the look keys also turn the body, at three tenths of the turn rate.
    if (s.riding && !(s.stateFlags & FPS_STATE_DEAD)) {
        if (s.stateFlags & FPS_STATE_LOOK_LEFT)
            heading += 0.3 * rate * dt;
        if (s.stateFlags & FPS_STATE_LOOK_RIGHT)
            heading -= 0.3 * rate * dt;
    }
    // Stored before the view is followed, because fpFPSFollowViewHeading works on the model data
    // and not on this local.
    fpFPSSetOwnHeading(d, heading);
    // No turning key: the body follows the view heading (free look turns the head alone).
    if (!(s.stateFlags & (FPS_STATE_TURN_RIGHT | FPS_STATE_TURN_LEFT)) && !fpFPSFreeLookActive())
        fpFPSFollowViewHeading(d, dt);

    // Pitch limits of a weapon with deploy angles for the posture: one degree back a tick.
    double lo, hi;
    if (pitchLimits(s, &lo, &hi)) {
        // With an upper limit of 40 and a pitch of 42 the aim goes to 41, then 40, and stays. The
        // step is per call and does not depend on dt.
        const double sum = s.aimPitch + std::max(0.0, g_move.lookPitchOffset);
        if (sum > hi)
            s.aimPitch = sum - 1;
        else if (sum < lo)
            s.aimPitch = sum + 1;
    }

    // Runs after the limits, so a frozen aim ends at 0 whatever they did.
    if (s.viewFlags & FPS_VIEW_FREEZE_RECOIL) {
        s.aimPitch = 0;
        s.stateFlags &= ~uint32_t(FPS_STATE_LOOK_LEFT | FPS_STATE_LOOK_RIGHT);
    }

    // Water: a swimmer or prone soldier rises, a crouched one stands.
    const bool changing = s.poseTarget != s.poseNow;
    const bool seated = (s.stateFlags & FPS_STATE_SEATED) != 0;
    const bool swimming = (s.stateFlags & FPS_STATE_SWIMMING) != 0;
    // While a posture change is under way no press is fed; otherwise each tick in the water would
    // send another. Lying down ends at a depth of 0.1, crouching only at 0.9.
    if (s.wadingDepth > 0.1f && !changing && !seated && (swimming || (s.stateFlags & FPS_STATE_PRONE)))
        fpFPSFeedPress(IMAP_HOLD_FP_PRONE);
    else if (s.wadingDepth > 0.9f && !changing && !seated && !swimming && !(s.stateFlags & FPS_STATE_STAND) &&
             (s.stateFlags & FPS_STATE_CROUCH))
        fpFPSFeedPress(IMAP_HOLD_FP_CROUCH);

    // Sprint.
    if (s.wadingDepth > 0.3f) {
        // Fast and forward are exchanged, never both set here, since targetRow knows each move
        // only as a single flag.
        if (s.stateFlags & FPS_STATE_FAST)
            s.stateFlags = (s.stateFlags & ~uint32_t(FPS_STATE_FAST)) | FPS_STATE_FORWARD;
    } else if ((s.controlFlags & FPS_CONTROL_SPRINT) && (s.stateFlags & FPS_STATE_FORWARD) &&
               !(s.stateFlags & (FPS_STATE_FAST | FPS_STATE_DEAD | FPS_STATE_SWITCHING | FPS_STATE_EMOTE |
                                 FPS_STATE_DEPLOYING))) {
        s.stateFlags = (s.stateFlags & ~uint32_t(FPS_STATE_FORWARD)) | FPS_STATE_FAST;
    }

    const float stamina = fpFPSStamina();
    const Row row = targetRow(s.stateFlags);
    double f = speedOf(row.forward) * (row.backward ? -1 : 1);
    // Kept apart from its signed form because the limit on diagonal speed below needs the plain
    // value.
    const double sp = speedOf(row.strafe);
    double st = (s.stateFlags & FPS_STATE_STRAFE_LEFT) ? -sp : (s.stateFlags & FPS_STATE_STRAFE_RIGHT) ? sp : 0;
    // Taken before deployment and tiredness reduce the target, so fpFPSTargetForwardSpeed reports
    // what the posture and keys ask for.
    g_move.targetForwardSpeed = float(f);
    int minimum = row.minimum;
    if ((s.stateFlags & FPS_STATE_DEPLOYED) && forbidsMoveDeployed(s))
        f = st = 0;
    // Swimming replaces the minimum of whatever posture the row came from.
    if (swimming)
        minimum = T_MIN_SWIM;
    // With a minimum of 0.2 and stamina at 0.15, a target of 4 becomes 2. The minimum is an index
    // into the tuning values, and 0 means none.
    if (minimum && tuning(minimum) > stamina) {
        f /= 2;
        st /= 2;
    }

    // Acceleration toward the targets; a posture change halves speeding up only.
    double fwd = s.forwardSpeed;
    // Closer than 0.01 the speed snaps to its target, so a stopping soldier reaches exactly 0 and
    // counts as not moving in fpFPSGetFatigueRate.
    if ((fwd - f) * (fwd - f) < 0.0001) {
        fwd = f;
    } else {
        double accel = tuning(T_FORWARD_ACCEL);
        if (changing && std::fabs(f) > std::fabs(fwd))
            accel /= 2;
        fwd = approach(fwd, f, accel, dt);
    }
    double side = s.strafeSpeed;
    side = (side - st) * (side - st) < 0.0001 ? st : approach(side, st, tuning(T_STRAFE_ACCEL), dt);
    const double both = fwd * fwd + side * side;
    // Keeps a diagonal from being faster than the strafe class: 3 forward and 3 sideways with a
    // limit of 3 are both scaled by 0.707 to 2.12. The scaled values are stored, so the next tick
    // accelerates from them.
    if (fwd != 0 && side != 0 && sp != 0 && both > sp * sp) {
        const double k = sp / std::sqrt(both);
        fwd *= k;
        side *= k;
    }
    s.forwardSpeed = float(fwd);
    s.strafeSpeed = float(side);

    if (d && !scenarioTerrainActive && fpFPSIsSwimming())
        d->state.position[2] += tuning(T_SWIM_OFFSET);
    updatePlacementPreview(s, d);
    return true;
}

// Gives sideways, forward and upward speed in the soldier's own axes; fpFPSRotateByHeading turns
// such a vector to the world's. The stored speeds are not changed.
void fpFPSGetVelocity(double out[3])
{
    FPSState& s = fpFPSGetState();
    out[0] = s.strafeSpeed + g_move.pushSideways;
    out[1] = s.forwardSpeed + g_move.pushForward;
    out[2] = 0;
    const double T = tuning(T_DESCENT);
    // A descent time of 0 or less is no parachute descent.
    if (falling() && s.parachuteKit && (s.riding || s.ridePending) && T > 0) {
        // The launch speed dies away evenly over T: with T 4 and one second fallen, k is 0.75, and
        // a horizontal launch of 3 and 4 (length 5) gives 3.75. All of it goes forward and none
        // sideways, and any push is dropped.
        const double t = fallSeconds();
        if (t < T) {
            const double k = 1 - t / T;
            out[0] = 0;
            out[1] = std::hypot(g_move.launchVelocity[0], g_move.launchVelocity[1]) * k;
            out[2] = g_move.launchVelocity[2] * k;
            g_move.parachuteStagger[0] = g_move.parachuteStagger[1] = 0;
        } else {
            out[0] = out[1] = out[2] = 0;
            // Once the descent time is over only the stagger moves him: up to 5 on each axis, held
            // until the next draw.
            if (t > g_move.parachuteStaggerNext) {
                g_move.parachuteStagger[0] = float(frand() * 5);
                g_move.parachuteStagger[1] = float(frand() * 5);
                // Counts on from the last due time, not from t, so after a late start successive
                // calls draw again until the due time has caught up.
                g_move.parachuteStaggerNext += float(10 + frand() * 3);
            }
        }
        dbgMessage(DBG_FPS, 1, "Fall time %f (%d - %d)  (%f, (%f, %f, %f)", t, int(gmlpTick10ms),
                   fpFPSOwnUnit() ? fpFPSOwnUnit()->fallStartTime : 0, T, out[0], out[1], out[2]);
        out[0] += g_move.parachuteStagger[0];
        out[1] += g_move.parachuteStagger[1];
    }
    // Offline on active terrain a speed factor of 1 leaves a fifth of the horizontal speed, 0.5
    // leaves 0.6 of it.
    if (scenarioTerrainActive && !rnmainIsOnline() && s.speedFactor != 0) {
        out[0] *= 1 - 0.8 * s.speedFactor;
        out[1] *= 1 - 0.8 * s.speedFactor;
    }
}

// Downward speed as a positive number: free fall up to F seconds, then an even change to the
// landing speed at T. With F 2, T 4 and a landing speed of 5 it is 19.6 at two seconds and 12.3 at
// three.
double fpFPSGetDescentSpeed()
{
    if (!falling())
        return 0;
    const double t = fallSeconds(), F = tuning(T_FREE_FALL), landingSpeed = tuning(T_LANDING_SPEED),
                 T = tuning(T_DESCENT);
    if (T <= 0)
        return 0;
    if (t >= T)
        return landingSpeed;
    // Past this line F is below t and t below T, so the division by T - F cannot meet a zero.
    if (t <= F)
        return 9.8 * t;
    return 9.8 * F + (landingSpeed - 9.8 * F) * (t - F) / (T - F);
}

void fpFPSUpdateSwimState(VehicleModelData* d, bool deep)
{
    FPSState& s = fpFPSGetState();
    const bool seated = (s.stateFlags & FPS_STATE_SEATED) != 0;
    // Deep water changes nothing for a seated or riding soldier: neither branch runs and the flag
    // stays as it was.
    if (deep && !seated && !s.riding) {
        s.stateFlags |= FPS_STATE_SWIMMING;
        // The same amount that fpFPSStepMovement adds to the height of a swimmer outside active
        // terrain.
        if (d)
            d->state.position[2] -= tuning(T_SWIM_OFFSET);
    } else if (!deep) {
        s.stateFlags &= ~uint32_t(FPS_STATE_SWIMMING);
    }
    if (s.deepWater && !(s.stateFlags & FPS_STATE_SWIMMING) && s.poseTarget == s.poseNow && !seated &&
        !(s.stateFlags & (FPS_STATE_STAND | FPS_STATE_CROUCH)) && (s.stateFlags & FPS_STATE_PRONE)) {
        // The posture controls are cleared along with the target, so that a held prone or crouch
        // does not ask for the old posture again.
        s.controlFlags &= ~uint32_t(FPS_CONTROL_PRONE | FPS_CONTROL_CROUCH);
        s.poseTarget = 0;
    }
}

// Gives the change of fatigue per second: positive tires, negative recovers. It uses up the
// one-off extras, so call it once per tick; a second call would miss them.
bool fpFPSGetFatigueRate(double dt, double* rate)
{
    // Written as a negated comparison so that a dt that is not a number is refused too; dt is
    // divided by below.
    if (!rate || !(dt > 0))
        return false;
    const FPSState& s = fpFPSGetState();
    const double speed2 = double(s.forwardSpeed) * s.forwardSpeed + double(s.strafeSpeed) * s.strafeSpeed;
    const bool moving = speed2 > 0;
    const bool relaxed = (s.stateFlags & FPS_STATE_RELAXED) != 0;
    const float stamina = fpFPSStamina();
    // (speed / reference)^2 x rate; a reference speed of 0 (no speed table) gives 0.
    auto scaled = [&](double reference, int rateValue) {
        // The square means that half the reference speed costs a quarter of the rate.
        return reference > 0 ? speed2 / (reference * reference) * tuning(rateValue) : 0.0;
    };
    // Standing about recovers twelve times faster, except while the heart still pounds.
    const double stillFactor = persIsHeartbeatPlaying() ? 1 : 12;
    double r = 0;
    if (s.stateFlags & FPS_STATE_SEATED) {
        r = tuning(134);
    } else if (fpFPSIsSwimming()) {
        // Below the minimum at which fpFPSStepMovement halves the speed, moving costs nothing
        // more. The prone, crouched and backward cases do the same with their own minimums.
        r = moving ? (stamina < tuning(T_MIN_SWIM) ? 0 : scaled(speedOf(FPS_SPEED_SWIM), 133)) : tuning(132);
    } else if (s.stateFlags & FPS_STATE_PRONE) {
        r = moving ? (stamina < tuning(T_MIN_PRONE) ? 0 : scaled(speedOf(FPS_SPEED_CRAWL), 131)) : tuning(130) * stillFactor;
    } else if (s.stateFlags & FPS_STATE_CROUCH) {
        r = moving ? (stamina < tuning(T_MIN_CROUCH) ? 0 : scaled(speedOf(FPS_SPEED_QUICK), relaxed ? 129 : 127))
                   : tuning(relaxed ? 128 : 126) * stillFactor;
    } else if (!moving) {
        r = tuning(relaxed ? 120 : 115) * stillFactor;
    } else if (s.forwardSpeed < 0) {
        const double reference = speedOf((s.stateFlags & FPS_STATE_WALKING) ? FPS_SPEED_WALK : FPS_SPEED_TROT);
        r = stamina < tuning(T_MIN_BACKWARD) ? 0 : scaled(reference, relaxed ? 123 : 118);
    } else {
        // Forward movement takes fixed rates by speed band rather than the square. The small
        // margin keeps a speed that equals walk or trot, apart from rounding, in its own band.
        const double walk = speedOf(FPS_SPEED_WALK), trot = speedOf(FPS_SPEED_TROT);
        if (speed2 - 0.00001 <= walk * walk)
            r = tuning(relaxed ? 122 : 117);
        else if (speed2 - 0.00001 <= trot * trot)
            r = tuning(relaxed ? 121 : 116);
        else
            r = tuning(125);
    }
    // No vehicle definition carries a recovery factor of its own: a soldier recovers at the plain
    // rate unless his parachute is ready.
    if (r < 0 && s.parachuteReady)
        r *= tuning(T_PARA_RECOVERY);
    // The one-off extras: the shots' fatigue spread over this tick, and the rapid jumps'.
    FPSFireState& fire = fpFPSFire();
    FPSLookState& look = fpFPSLook();
    // Shot fatigue is an amount, so it is divided by dt: 0.02 over a tick of 0.05 s gives 0.4 a
    // second, which times dt is 0.02 again. The jump fatigue is added as a rate already.
    r += fire.extraFatigue / dt + look.jumpFatigue;
    fire.extraFatigue = 0;
    look.jumpFatigue = 0;
    *rate = std::isfinite(r) ? r : 0;
    return true;
}

// Draws a jolt at random intervals and passes it to the view; the launch velocity gives the speed
// that scales it.
void fpFPSUpdateRideShake()
{
    const uint32_t now = gmlpFrameTime;
    const double speed = std::sqrt(g_move.launchVelocity[0] * g_move.launchVelocity[0] + g_move.launchVelocity[1] * g_move.launchVelocity[1] +
                                   g_move.launchVelocity[2] * g_move.launchVelocity[2]);
    // The signed difference keeps the comparison right when the millisecond clock wraps.
    if (int32_t(now - uint32_t(g_move.rideShake.next)) >= 0) {
        g_move.rideShake.start = int32_t(now);
        // At most 0.01, reached at a speed of 100; faster rides shake no harder.
        g_move.rideShake.amplitude = frand() * 0.01 * (std::min(100.0, speed) / 100);
        // Five to ten seconds to the next jolt. A speed of 100 takes off 9000 ms and leaves at
        // most one second; a result below 0 becomes 0, so the next call draws again.
        double next = 10000 - frand() * 5000;
        if (speed > 30)
            next -= 9000 / (speed / 100);
        g_move.rideShake.next = int32_t(now + uint32_t(std::max(0.0, next)));
        g_move.rideShake.length = int32_t(250 + frand() * 500);
    }
    // Inside the window the view shakes for what is left of it; at speed a faint tremble outside.
    const int32_t left = int32_t(uint32_t(g_move.rideShake.start) + uint32_t(g_move.rideShake.length) - now);
    // The strength is constant within the window; only the time left shrinks.
    if (left > 0)
        persSetTimedValue(float(g_move.rideShake.amplitude), left);
    else if (speed * speed > 100)
        persSetTimedValue(0.00075f, kRideTrembleMs);
}

// Adds look input to a running sum until fpFPSTakeLook collects it. Seated, held by a deployed
// weapon or under the parachute, the input is dropped and not saved for later.
void fpFPSAddLook(int kind, double amount, int set)
{
    const FPSState& s = fpFPSGetState();
    if ((kind != 0 && kind != 2) || set < 0 || set > 1)
        return;
    if ((s.stateFlags & FPS_STATE_SEATED) || ((s.stateFlags & FPS_STATE_DEPLOYED) && forbidsMoveDeployed(s)) ||
        (falling() && s.parachuteKit && (s.riding || s.ridePending)))
        return;
    // Through the gunsight the same input turns a tenth as far: 6 becomes 0.6.
    if (s.controlFlags & FPS_CONTROL_GUNSIGHT)
        amount *= 0.1;
    // One value that is not finite would spoil the sum for all later input, so it is left out.
    if (std::isfinite(amount))
        g_move.look[set][kind] += amount;
}

// Reads and clears, so each amount is applied once; fpFPSGetLook looks without taking.
double fpFPSTakeLook(int kind, int set)
{
    if ((kind != 0 && kind != 2) || set < 0 || set > 1)
        return 0;
    const double v = g_move.look[set][kind];
    g_move.look[set][kind] = 0;
    return v;
}

double fpFPSGetLook(int kind, int set)
{
    return (kind == 0 || kind == 2) && (set == 0 || set == 1) ? g_move.look[set][kind] : 0;
}

void fpFPSSetLook(int kind, int set, double value)
{
    if ((kind == 0 || kind == 2) && (set == 0 || set == 1) && std::isfinite(value))
        g_move.look[set][kind] = value;
}

void fpFPSRotateByHeading(double v[3])
{
    const double h = fpFPSOwnHeading(fpFPSOwnModel());
    double s, c;
    fpFPSSinCos(h, &s, &c);
    // Heading 0 leaves the vector as it is, and a quarter turn takes (1, 0) to (0, 1). The third
    // component is not touched.
    const double x = v[0] * c - v[1] * s, y = v[0] * s + v[1] * c;
    v[0] = x;
    v[1] = y;
}

// Finds the height for a pose and move; a negative argument means the current one, from the
// trooper's animation if there is one. The cases below overwrite each other, so a later one wins.
float fpFPSGetPoseAdjustment(int pose, int move, bool offsetFromBase)
{
    const FPSState& s = fpFPSGetState();
    const Vehicle* own = playerGetVehicle();
    const tslAnimTrooper* trooper = own && own->trooperObject ? tslAnimGetTrooper(own->trooperObject) : nullptr;
    if (pose < 0)
        pose = trooper ? trooper->pose : s.poseNow;
    if (move < 0)
        move = trooper ? trooper->move : 0;
    const uint32_t f = s.stateFlags;
    const bool standing = (f & FPS_STATE_STAND) || !(f & (FPS_STATE_CROUCH | FPS_STATE_PRONE));
    // A settled stander is reduced to pose 0, move 0, whatever was passed in.
    if (s.poseTarget == s.poseNow && !(f & FPS_STATE_SEATED) && !(f & FPS_STATE_SWIMMING) && standing)
        pose = move = 0;
    // The negative numbers here and for the emote are lookup keys, set after the "current one"
    // tests above, so they are not replaced.
    if (f & FPS_STATE_DEAD) {
        pose = s.riding ? 0 : -2;
        move = s.riding ? 1 : -1;
    }
    if (s.emoteKind == 2)
        pose = -3, move = -1;
    if (s.poseTarget == 2)
        move = fpFPSGetDeployMode() == 0 ? 1 : 6;
    if (move == 10)
        move = 1;
    float extra = 0;
    if (trooper && trooper->row == 13) {
        pose = 0, move = 2;
        extra = 0.15f;
    }
    const float h = fpLoadAdjustments(pose, move, 0) + extra;
    // The same 1.7 that fpFPSUpdateView adds to the eye offset: a height of 1.1 becomes -0.6.
    return offsetFromBase ? h - 1.7f : h;
}

// ---------------------------------------------------------------- frame and view

void fpFPSStartBlastShake(float amplitude, int durationMs)
{
    // A new blast replaces the one still fading; their strengths are not added.
    g_move.blastShake = amplitude;
    g_move.blastShakeStart = int32_t(gmlpFrameTime);
    g_move.blastShakeDuration = durationMs;
}

float fpFPSBlastShake() { return g_move.blastShake; }

// The soldier's frame in fixed order: state, firing, then eye and view, so the view shows what
// this tick's shot and posture did.
int fpFPSFrame()
{
    FPSState& s = fpFPSGetState();
    // The blast shake fades over its duration.
    if (g_move.blastShake != 0) {
        persSetTimedValue(g_move.blastShake, g_move.blastShakeDuration);
        // A duration below 1 shakes for this one call; the branch also keeps it out of the
        // division below.
        if (g_move.blastShakeDuration < 1) {
            g_move.blastShake = 0;
            g_move.blastShakeStart = g_move.blastShakeDuration = 0;
        } else {
            const double elapsed = double(int32_t(gmlpFrameTime - uint32_t(g_move.blastShakeStart)));
            const double part = std::min(1.0, std::max(0.0, elapsed / g_move.blastShakeDuration));
            // Each call scales what the last one left, so the fade is quicker than a straight
            // line: strength 1 over 100 ms is 0.5 at 50 ms and 0.125 at 75 ms if those are the
            // calls.
            g_move.blastShake = float(std::max(0.0, g_move.blastShake * (1 - part)));
            if (part >= 1)
                g_move.blastShake = 0;
        }
    }
    // Tested after the shake, which therefore fades even when no soldier is ready.
    if (!s.ready)
        return 1;
    const int32_t now = int32_t(gmlpFrameTime);
    // Taken before the tick is stored below. The first frame gets 0, and a long pause counts as
    // one second at most.
    const double dt = s.lastSetStateTick ? std::clamp(double(int32_t(now - s.lastSetStateTick)) / 1000, 0.0, 1.0) : 0;
    fpFPSSetState();
    // The simplified reticle's spread follows this tick's look input (6: the look scale).
    const FPSFireWorld& w = fpFPSFireWorld();
    if (w.simplified && w.simplified(nullptr) && w.simplifiedSpreadTarget)
        w.simplifiedSpreadTarget(float(std::max(std::fabs(g_move.look[1][0]), std::fabs(g_move.look[1][2])) / 6));
    fpFPSFireWeapon(nullptr);
    fpFPSUpdateShownStrategicObject();
    // Tells fpFPSUpdateModels that the state has been run for this tick, so it does not run it a
    // second time.
    s.lastSetStateTick = now;
    // Must precede the view, which reads the eye offset.
    fpFPSUpdateEyeHeight(dt);
    fpFPSUpdateView(nullptr);
    return 1;
}

double fpFPSEyePitch()
{
    const FPSState& s = fpFPSGetState();
    double lo, hi;
    // The result is ignored because the limits are filled in either way.
    pitchLimits(s, &lo, &hi);
    if (lo >= hi)
        lo = -89, hi = 89; // no limits in the data: the eye stays short of the vertical
    return std::clamp(s.aimPitch + s.aimPitchB + s.aimPitchC - s.recoilPitch, lo, hi);
}

// Builds the eye matrix in s.viewMatrix from recoil, look offsets, posture and pitch, and copies
// it to out when a caller wants it. The matrix is relative to the body, so the heading is not in
// it.
void fpFPSUpdateView(float* out)
{
    FPSState& s = fpFPSGetState();
    const uint32_t now = gmlpFrameTime;
    double dt = s.lastViewUpdate ? double(int32_t(now - uint32_t(s.lastViewUpdate))) / 1000 : 0;
    // After a first call, a pause of more than a second or a clock that ran back, no time passes;
    // the look offsets then jump to their targets.
    if (!(dt > 0) || dt > 1)
        dt = 0;
    if (s.stateFlags & FPS_STATE_DEAD) {
        // The camera reads viewMatrix whether or not a caller passed its own matrix.
        fpFPSDeathView(dt, out ? out : s.viewMatrix);
        if (out)
            std::memcpy(s.viewMatrix, out, sizeof s.viewMatrix);
        s.lastViewUpdate = int(now);
        return;
    }
    const bool seated = (s.stateFlags & FPS_STATE_SEATED) != 0;

    // Recoil.
    const FPSWeaponData* w = fpWeaponData(s.weaponInHand);
    if (s.recoilPending > 0 && w) {
        // The view climbs until it meets the pending recoil, then sinks with it. Pending 2, climb
        // 20, return 4 and a dt of 0.05 give pitches of 1, 1.8 and 1.6 on successive calls.
        s.recoilPitch = std::min(s.recoilPending, float(s.recoilPitch + w->muzzleClimbRate * dt));
        s.recoilPending = float(s.recoilPending - w->muzzleReturn * dt);
    } else {
        // When the recoil is used up, or there is no weapon record, both values go to 0 together.
        s.recoilPitch = s.recoilPending = 0;
    }

    // Look offsets follow their targets.
    const double angle = tuning(T_LOOK_ANGLE), gain = tuning(T_LOOK_GAIN), minSpeed = tuning(T_LOOK_MIN_SPEED);
    // Both look keys held cancel to 0.
    double yawTarget = 0;
    if (s.stateFlags & FPS_STATE_LOOK_LEFT)
        yawTarget -= angle;
    if (s.stateFlags & FPS_STATE_LOOK_RIGHT)
        yawTarget += angle;
    auto follow = [&](double x, double t) {
        if (dt <= 0)
            return t;
        fpFPSApproach(dt, minSpeed, gain * angle, &x, t);
        return x;
    };
    g_move.lookYawOffset = follow(g_move.lookYawOffset, yawTarget);
    g_move.lookPitchOffset = follow(g_move.lookPitchOffset, 0);
    // The view model turns with the eye.
    s.lookYaw = g_move.lookYawOffset;
    // Set before fpFPSEyePitch is called below, since that adds it to the aim.
    s.aimPitchB = g_move.lookPitchOffset;
    fpFPSSmoothLook(dt);

    // Eye: 1.7 m plus the posture's offset above the base, turned by yaw and pitch.
    double eyeUp = 1.7 + s.eyeOffset, eyeBack = 0;
    // On a ride the eye sits 0.16 further back and 0.19 higher.
    if (s.riding)
        eyeBack += 0.16, eyeUp += 0.19;
    if (seated)
        eyeBack += tuning(T_SEAT_EYE);
    double pitch = fpFPSEyePitch();
    if (seated)
        pitch = -pitch;
    // With no look offset the half turn makes the forward row (0, 0, -1) at level pitch, so the
    // view looks along negative z; eyeBack enters the matrix negated to match.
    const double yaw = (g_move.lookYawOffset + 180) * kDeg, p = pitch * kDeg;
    const float cy = float(std::cos(yaw)), sy = float(std::sin(yaw)), cp = float(std::cos(p)), sp = float(std::sin(p));
    // Rows: sideways, up, forward (view axes), then the eye position in body axes.
    const float m[16] = {cy, 0, -sy, 0, sy * sp, cp, cy * sp, 0, sy * cp, -sp, cy * cp, 0,
                         0, float(eyeUp), float(-eyeBack), 1};
    std::memcpy(s.viewMatrix, m, sizeof m);
    if (out)
        std::memcpy(out, s.viewMatrix, sizeof s.viewMatrix);
    s.lastViewUpdate = int(now);
}
