// Body turning: the difference between a soldier's heading and his aim is shared between the model
// heading, the spine and the head, each moved towards its target at a limited rate.
#include "character/tslanim.h"
#include "character/tslanim_local.h"

#include "core/mathutil.h"
#include "fps/fps.h"
#include "veh/veh.h"
#include "world/ob.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t now() { return int32_t(tslClockMs()); }

// The angle comes in by value, so callers can wrap an expression such as heading - refHeading in
// place.
double wrap(double a)
{
    mathWrapDegrees(&a);
    return a;
}

// A soldier still counts as firing after fireLoop has dropped to 0, for as long as readyUntil lies
// ahead of the clock. Several aim cases below then give the twist to the spine and leave the head
// straight.
bool firing(const tslAnimTrooper* t) { return t->fireLoop || now() < t->readyUntil; }

// FALL, SIT and the own soldier in the guarded first-person state or with own-control flag 0x20
// keep their targets.
bool targetsSkipped(const tslAnimTrooper* t)
{
    if (t->move == TPS_MOVETYPE_FALL || t->pose == TPS_POSETYPE_SIT)
        return true;
    return tslAnimIsOwn(t) && (fpFPSGetGuardedState() || fpFPSGetOwnControlFlag20());
}

void requestBackward(tslAnimTrooper* t)
{
    if (!(t->flags & TSLANIM_BACKWARDS))
        tslAnimSetModelState(t->object, t->pose, TPS_MOVETYPE_BACKWARD, t->point, t->row, t->flags);
}

// Runs as the last step of its callers, after the reload rule has set the head target to 0, so the
// offset of 35 degrees holds during a reload too.
void applyTorsoOffset(tslAnimTurnController* c, const tslAnimTrooper* t)
{
    if (t->torsoOffset == 1)
        c->headYawTarget += 35;
    else if (t->torsoOffset == 2)
        c->headYawTarget -= 35;
}

// Both bands are open: 90 gives 13 and -90 gives 12, while exactly 85 or 95 on either side gives
// 0.
int strafeOf(double r) { return r > 85 && r < 95 ? 13 : r > -95 && r < -85 ? 12 : 0; }

bool isLongGun(int type)
{
    return type == TPS_WEAPONTYPE_RIFLE || type == TPS_WEAPONTYPE_SMG || type == TPS_WEAPONTYPE_PISTOL ||
           type == TPS_WEAPONTYPE_LMG || type == TPS_WEAPONTYPE_ROCKET;
}

} // namespace

double tslAnimFinite(double v) { return std::isfinite(v) ? v : 0.0; }

// Moves an angle in degrees by at most rate * seconds and lands exactly on the target once the
// step covers the rest, which lets callers compare angles with ==. At rate 500 and 0.016 s the
// step is 8: from 170 towards -170 the angle goes to 178, then 186 wrapped to -174, then -170. A
// negative rate jumps the whole way whatever the time; a non-finite input counts as 0.
void tslAnimApproachAngle(double target, double* current, double rate, double seconds)
{
    if (!current)
        return;
    target = tslAnimFinite(target);
    *current = tslAnimFinite(*current);
    if (target == *current)
        return;
    target = wrap(target);
    // The short way round: 170 to -170 is 20 degrees, not 340.
    double diff = wrap(target - *current);
    double step = rate < 0 ? std::fabs(diff) : tslAnimFinite(rate * seconds);
    step = std::copysign(std::fabs(step), diff);
    if (step * step >= diff * diff)
        *current = target;
    else
        *current += step;
    mathWrapDegrees(current);
}

// The state remembers from which side the sideways band was entered. From 0 a right angle gives 1
// and a left one 3; coming from 5 (beyond 95 degrees) they give 2 and 4. So r = 0, 90, 100, 90, 80
// yields 0, 1, 5, 2, 0. tslAnimAimOther turns the body the opposite way for 2 and 4, which is why
// the angle alone is not enough.
int tslAnimStepTorsoState(tslAnimTrooper* t, double r)
{
    int s = t->torsoState;
    int next = 0;
    bool back = r > 95 || r < -95;
    switch (s) {
    case 1:
        next = back ? 5 : r > 85 ? 1 : r <= -85 ? 4 : 0;
        break;
    case 2:
        next = back ? 5 : r > 85 ? 2 : r <= -85 ? 3 : 0;
        break;
    case 3:
    case 4:
        next = back ? 5 : r < -85 ? s : r >= 85 ? (s == 3 ? 2 : 1) : 0;
        break;
    case 5:
        next = back ? 5 : r > 85 ? 2 : r < -85 ? 4 : 0;
        break;
    default:
        next = back ? 5 : r > 85 ? 1 : r < -85 ? 3 : 0;
        break;
    }
    t->torsoState = next;
    t->strafeSide = strafeOf(r);
    return next;
}

// Handles a soldier without an aim direction. The difference between heading and refHeading twists
// spine and head until it reaches turnLimit; then turning is set, the targets stay 0 on the
// following updates, and refHeading catches up once all three yaws are back at 0. The sign of
// turnUntil gives the direction and its magnitude the end time.
void tslAnimTurnInPlace(tslAnimTurnController* c, tslAnimTrooper* t, double heading)
{
    double d = wrap(heading - c->refHeading);
    t->torsoState = t->strafeSide = 0;
    c->headYawTarget = c->spineYawTarget = c->bodyYawTarget = 0;
    int32_t clock = now();
    if (c->turning) {
        // The exact comparison with 0 works because tslAnimApproachAngle assigns the target itself
        // on its last step.
        if (c->bodyYaw != 0 || c->headYaw != 0 || c->spineYaw != 0) {
            t->turnUntil = d < 0 ? -(clock + 200) : clock + 200;
            return;
        }
        // Square again: the new heading is the reference.
        c->refHeading = heading;
        c->turning = 0;
        d = 0;
    }
    // Prone and sitting soldiers get no twist: refHeading follows at once, so d is the turn since
    // the last update. The 250 ms turn mark needs at least half a degree, no fireLoop, and a
    // movementTime at least 100 ms away from the clock.
    if (t->pose == TPS_POSETYPE_PRONE || t->pose == TPS_POSETYPE_SIT) {
        uint32_t moved = t->vehicle ? t->vehicle->movementTime : 0;
        int64_t since = int64_t(clock) - int64_t(moved);
        if (std::fabs(d) >= 0.5 && t->fireLoop == 0 && (since >= 100 || since <= -100))
            t->turnUntil = d < 0 ? -(clock + 250) : clock + 250;
        c->refHeading = heading;
        return;
    }
    c->turnLimit = 90;
    c->headLimit = d >= 0 ? 25 : 50;
    if (t->point == TPS_POINTTYPE_AIM || t->weaponType == TPS_WEAPONTYPE_BINOCS) {
        c->headLimit = 0;
        c->turnLimit = 60;
    } else if ((t->point == TPS_POINTTYPE_READY || t->fireLoop) && fpTPSGetWeaponClass(t->weaponType) == 1) {
        c->headLimit = 0;
        c->turnLimit = 60;
    } else if (t->row > 0) {
        c->turnLimit = 90;
        c->headLimit = 50;
    }
    c->bodyYawTarget = d;
    double a = std::fabs(d), head, spine;
    // The head takes its share first and the spine the rest. With limits 25 and 90, d = 70 gives
    // head 25 and spine 45; d = 100 is cut to head 25 and spine 65 and starts the turn.
    if (a >= c->turnLimit) {
        c->turning = 1;
        head = c->headLimit;
        spine = c->turnLimit - c->headLimit;
    } else if (a <= c->headLimit) {
        head = a;
        spine = 0;
    } else {
        head = c->headLimit;
        spine = a - c->headLimit;
    }
    c->headYawTarget = d < 0 ? -head : head;
    c->spineYawTarget = d < 0 ? -spine : spine;
}

void tslAnimAimLongGun(tslAnimTurnController* c, tslAnimTrooper* t, double r)
{
    int state = r > 85 && r < 95 ? 6 : r > -95 && r < -85 ? 7 : std::fabs(r) > 95 ? 5 : 0;
    t->torsoState = state;
    t->strafeSide = strafeOf(r);
    if (t->move != TPS_MOVETYPE_FALL && t->pose != TPS_POSETYPE_SIT) {
        if (state == 0) {
            c->bodyYawTarget = r;
        } else if (state == 5) {
            // For r = 150 this is 330, which the approach step wraps to -30: the body faces nearly
            // the opposite way and the soldier moves backwards.
            c->bodyYawTarget = r + 180;
            requestBackward(t);
        }
    }
    // Head and spine follow the yaw the body has now, not its target, so the weapon stays on the
    // aim while the body is still turning. A body yaw of -45 without aiming or firing gives head
    // -30 and spine -15.
    double b = c->bodyYaw, a = std::fabs(b), head, spine;
    bool aiming = t->point == TPS_POINTTYPE_AIM;
    if (a >= 60) {
        head = aiming ? 0 : 30;
        spine = aiming ? 60 : 30;
    } else if (aiming || firing(t)) {
        head = 0;
        spine = a;
    } else if (a > 30) {
        head = 30;
        spine = a - 30;
    } else {
        head = a;
        spine = 0;
    }
    if (b < 0) {
        head = -head;
        spine = -spine;
    }
    if (t->point == TPS_POINTTYPE_RELOAD)
        head = 0;
    // Current value and target are set together, so the rate-limited step that follows in
    // tslAnimUpdateTurning leaves both as they are.
    c->headYawTarget = c->headYaw = head;
    c->spineYawTarget = c->spineYaw = spine;
}

void tslAnimRelaxLongGun(tslAnimTurnController* c, tslAnimTrooper* t, double r)
{
    int state = r > 85 && r < 95 ? 6 : r > -95 && r < -85 ? 7 : std::fabs(r) > 95 ? 5 : 0;
    t->torsoState = state;
    t->strafeSide = strafeOf(r);
    // When the targets are skipped they keep the 0 that tslAnimComputeTurnTargets has just
    // written, so the yaws run back to straight.
    if (!targetsSkipped(t)) {
        if (state == 0) {
            c->bodyYawTarget = r;
            if (r < 0) {
                c->headYawTarget = r;
                c->spineYawTarget = 0;
                if (firing(t)) {
                    c->headYawTarget = 0;
                    c->spineYawTarget = r;
                } else if (t->point == TPS_POINTTYPE_RELOAD) {
                    c->headYawTarget = 0;
                    c->spineYawTarget = r / 2;
                }
            } else {
                c->headYawTarget = c->spineYawTarget = r / 2;
            }
        } else if (state == 5) {
            c->bodyYawTarget = c->headYawTarget = r + 180;
            c->spineYawTarget = 0;
            requestBackward(t);
        } else if (state == 6 && firing(t) && t->pose == TPS_POSETYPE_STAND &&
                   (t->weaponType == TPS_WEAPONTYPE_RIFLE || t->weaponType == TPS_WEAPONTYPE_SMG)) {
            c->spineYawTarget = 10;
        }
        if (t->point == TPS_POINTTYPE_RELOAD)
            c->headYawTarget = 0;
    }
    applyTorsoOffset(c, t);
}

void tslAnimAimOther(tslAnimTurnController* c, tslAnimTrooper* t, double y)
{
    // Has to be read before tslAnimStepTorsoState overwrites it; case 5 below depends on it.
    int previous = t->torsoState;
    int state = tslAnimStepTorsoState(t, y);
    bool prone = t->pose == TPS_POSETYPE_PRONE;
    if (state == 2 || state == 4)
        requestBackward(t);
    if (!targetsSkipped(t) && !(prone && state >= 1 && state <= 4)) {
        double body = 0, spine = 0, head = 0;
        bool reload = t->point == TPS_POINTTYPE_RELOAD;
        switch (state) {
        case 0:
            body = y;
            spine = prone ? 0 : firing(t) ? y : reload ? y / 2 : 0;
            head = prone ? y : (firing(t) || reload) ? 0 : y > 0 ? y / 2 : y;
            break;
        case 1:
            body = 0.9 * y;
            spine = 0.55 * y;
            break;
        case 2:
            body = -0.9 * y;
            spine = head = -0.45 * y;
            break;
        case 3:
            body = head = 0.9 * y;
            break;
        case 4:
            body = -0.9 * y;
            spine = -0.55 * y;
            head = -0.3 * y;
            break;
        default:
            // The extra 20 degrees last for one update, because the state before the next one is
            // already 5. For y = 150 the body target is 350 (-10) on leaving state 2, then 330
            // (-30).
            body = previous == 2 || previous == 4 ? y + 200 : y + 180;
            spine = y < 0 && !prone ? body : 0;
            head = y >= 0 || prone ? body : 0;
            break;
        }
        c->bodyYawTarget = body;
        c->spineYawTarget = spine;
        c->headYawTarget = head;
    }
    // Overrides the rate that tslAnimComputeTurnTargets resets on each call, so a prone body turns
    // slowly without affecting other poses.
    if (prone)
        c->bodyYawRate = 100;
    if (t->point == TPS_POINTTYPE_RELOAD)
        c->headYawTarget = 0;
    applyTorsoOffset(c, t);
}

void tslAnimComputeTurnTargets(tslAnimTurnController* c, tslAnimTrooper* t)
{
    c->headYawRate = c->spineYawRate = c->bodyYawRate = c->baseRate;
    Vehicle* v = t->vehicle;
    double x = 0, y = 0, z = 0, h = 0;
    if (v) {
        const double* dir = v->ownControl ? v->ownControl->aimDirection : v->aimDirection;
        x = tslAnimFinite(dir[0]);
        y = tslAnimFinite(dir[1]);
        z = tslAnimFinite(dir[2]);
        h = tslAnimFinite(v->ownControl ? v->ownControl->heading : v->heading);
    }
    double H = wrap(-h * 180.0 / kPi);
    if (x == 0 && y == 0 && z == 0) {
        if (c->snap)
            c->refHeading = H;
        tslAnimTurnInPlace(c, t, H);
    } else {
        double A = x == 0 ? (y >= 0 ? 90.0 : -90.0) : -std::atan2(y, x) * 180.0 / kPi - 90.0;
        c->refHeading = H;
        c->headYawTarget = c->spineYawTarget = c->bodyYawTarget = 0;
        double r = H + A;
        // Drops up to half a degree above a multiple of 90: 90.3 becomes 90 and -180.4 becomes
        // -180, while 89.8 stays.
        double a = std::fabs(r), lower = std::floor(a / 90.0) * 90.0;
        if (a - lower < 0.5)
            r = std::copysign(lower, r);
        r = wrap(r);
        if (isLongGun(t->weaponType) && t->pose != TPS_POSETYPE_PRONE) {
            if (t->point == TPS_POINTTYPE_READY || t->point == TPS_POINTTYPE_AIM)
                tslAnimAimLongGun(c, t, r);
            else
                tslAnimRelaxLongGun(c, t, r);
        } else {
            tslAnimAimOther(c, t, r);
        }
        c->turning = 0;
    }
    if (t->point != TPS_POINTTYPE_AIM) {
        // Elevation 0.5 is level, 1 gives -25 degrees and 0 gives +20. While aiming the pitch
        // target is left as it was.
        double e = tslAnimFinite(t->aimElev);
        c->headPitchTarget = e >= 0.5 ? -50 * (e - 0.5) : 40 * (0.5 - e);
    }
}

// Runs in a fixed order: targets from heading and aim, then the rate-limited approach, then the
// bones. elevOffset and elevOverride are cleared here and read by tslAnimUpdateTrooper, where 0
// means no correction.
void tslAnimUpdateTurning(tslAnimTurnController* c, tslAnimTrooper* t, int reset)
{
    if (!c || !t)
        return;
    int32_t clock = now();
    double dt = c->lastTick ? double(clock - c->lastTick) / 1000.0 : 0.0;
    if (dt < 0)
        dt = 0;
    float distance = t->object ? t->object->viewDistance : 0.0f;
    bool near = std::isfinite(distance) && distance <= 150.0f;
    if (!c->snap)
        c->snap = t->move == TPS_MOVETYPE_IDLE;
    t->elevOffset = t->elevOverride = 0;
    if (c->baseRate == 0)
        c->baseRate = 500;
    bool dead = t->flags & TSLANIM_DEAD;
    bool riding = t->vehicle && t->vehicle->carrierId != 0;
    bool approach = true;
    if (near && !c->snap && !reset && !dead && !riding) {
        tslAnimComputeTurnTargets(c, t);
    } else {
        // A far soldier freezes at his present yaws, as the approach is skipped. A dead one, or
        // one whose snap is set, eases back to 0. With reset or riding the targets are computed
        // after all, so the clearing matters for the pitch of an aiming soldier.
        c->headYawTarget = c->spineYawTarget = c->bodyYawTarget = c->headPitchTarget = 0;
        if (!near)
            approach = false;
        else if (!dead && !c->snap)
            tslAnimComputeTurnTargets(c, t);
    }
    if (approach) {
        tslAnimApproachAngle(c->bodyYawTarget, &c->bodyYaw, c->bodyYawRate, dt);
        tslAnimApproachAngle(c->spineYawTarget, &c->spineYaw, c->spineYawRate, dt);
        tslAnimApproachAngle(c->headYawTarget, &c->headYaw, c->headYawRate, dt);
        tslAnimApproachAngle(c->headPitchTarget, &c->headPitch, 300, dt);
    }
    if (t->pose == TPS_POSETYPE_CROUCH && t->move == TPS_MOVETYPE_FORWARD && t->torsoState == 0) {
        if (c->bodyYawTarget > 10)
            t->elevOverride = 0.25f;
        else if (c->bodyYawTarget < 10)
            t->elevOverride = 0.5f;
    }
    if (tslModel* m = t->skeletonModel) {
        tslSetModelHeading(m, c->bodyYaw);
        tslSetBoneRotation1(m, c->spineYaw);
        tslSetBoneRotation2(m, c->headYaw);
        tslSetBoneRotation3(m, c->headPitch);
    }
    c->lastTick = clock;
    c->snap = 0;
}
