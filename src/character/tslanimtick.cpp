// The per-tick animation update of one soldier: playback speed, aim weights, re-weighting of the
// state blend, the weapon-hidden rules and movement sounds, once per game-clock value.
#include "character/tslanim.h"
#include "character/tslanim_local.h"

#include "veh/veh.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>

namespace {

// The speed at which the state blend plays at 1; 0: the blend keeps speed 1.
float referenceSpeed(const tslAnimTrooper* t)
{
    const bool aiming = t->point == TPS_POINTTYPE_AIM;
    const bool strafe = t->move == TPS_MOVETYPE_STRAFE_LEFT || t->move == TPS_MOVETYPE_STRAFE_RIGHT;
    switch (t->pose) {
    case TPS_POSETYPE_STAND:
        switch (t->move) {
        case TPS_MOVETYPE_WALK: return 1.1f;
        case TPS_MOVETYPE_FORWARD: return 3.6f;
        case TPS_MOVETYPE_SPRINT: return 6.92f;
        case TPS_MOVETYPE_BACKWARD: return 1.4f;
        default: return strafe ? (aiming ? 0.75f : 2.4f) : 0.0f;
        }
    case TPS_POSETYPE_CROUCH:
        switch (t->move) {
        case TPS_MOVETYPE_FORWARD: {
            const int w = t->weaponType;
            const bool heavy = w == TPS_WEAPONTYPE_LMG || w == TPS_WEAPONTYPE_ATR || w == TPS_WEAPONTYPE_LTMORTAR;
            return heavy ? 1.635f : 1.38975f;
        }
        case TPS_MOVETYPE_SPRINT: return 3.46f;
        case TPS_MOVETYPE_BACKWARD: return 1.07f;
        default: return strafe ? (aiming ? 0.7f : 0.9f) : 0.0f;
        }
    case TPS_POSETYPE_PRONE:
        return t->move == TPS_MOVETYPE_FORWARD || t->move == TPS_MOVETYPE_BACKWARD ? 0.55f : 0.0f;
    default:
        return 0.0f;
    }
}

// A weight moved towards its target by at most step, kept in 0..1.
float approachWeight(float value, float target, float step)
{
    if (!std::isfinite(value))
        value = 0;
    value += std::clamp(target - value, -step, step);
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

int tslAnimUpdateTrooper(OBJECT* object, int own)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    Vehicle* v = t ? t->vehicle : nullptr;
    if (!t || !t->active || !v || !(v->displayFlags & 1))
        return 0;
    const int32_t clock = int32_t(tslClockMs());
    if (t->lastTick == clock)
        return 1;
    const float d = own ? 0.0f : object->viewDistance;
    if (!v->name[0])
        v->name[0] = ' ';
    const float seconds = std::max(0.0f, float(clock - t->lastTick) / 1000.0f);
    t->lastTick = clock;
    if (own || clock >= t->lodCheckTime)
        tslAnimUpdateLOD(t, d);
    if (t->flags & TSLANIM_DEAD) {
        tslAnimStopSounds(&t->soundState);
        return 1;
    }

    t->speed = 1.0f;
    if (d <= 200.0f) {
        const float reference = referenceSpeed(t);
        double actual = v->speedValue;
        if (v->ownControl) {
            const double* u = v->ownControl->velocity;
            actual = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        }
        actual = tslAnimFinite(actual);
        if (reference > 0 && actual > 0)
            t->speed = float(actual / reference);
    }
    if (t->pose == TPS_POSETYPE_PRONE)
        t->speed = std::min(t->speed, 1.4f);
    const bool strafeRight = t->move == TPS_MOVETYPE_STRAFE_RIGHT;
    if ((t->flags & TSLANIM_BACKWARDS) || (t->pose == TPS_POSETYPE_CROUCH && strafeRight) ||
        (t->pose == TPS_POSETYPE_STAND && strafeRight && t->strafeSide == TPS_MOVETYPE_STRAFE_LEFT &&
         t->point == TPS_POINTTYPE_READY && fpTPSGetWeaponClass(t->weaponType) == 1))
        t->speed = -t->speed;

    const float* aim = v->ownControl ? v->ownControl->aimValues : v->aimValues;
    const float g = 1.0f * seconds;
    t->aimElevTarget = float((tslAnimFinite(aim[0]) + 1.0) / 2.0);
    if (t->elevOffset != 0)
        t->aimElevTarget += t->elevOffset;
    if (t->elevOverride != 0)
        t->aimElevTarget = t->elevOverride;
    t->aimThirdTarget = float((tslAnimFinite(aim[2]) + 1.0) / 2.0);
    t->aimElev = approachWeight(t->aimElev, t->aimElevTarget, g);
    t->aimSide = approachWeight(t->aimSide, float((tslAnimFinite(aim[1]) + 1.0) / 2.0), g);
    t->aimThird = approachWeight(t->aimThird, t->aimThirdTarget, g);

    // A posture transition (blend type 3) fades from its initial weight W along the cubic Bezier
    // 0, W e, W e, W of its local clock, e the blend's ease fraction (the first value of its type line).
    if (tslAnimationBlend* b = t->transitionBlend) {
        tslControlBlend* running = tslBlendControlFindRunningBlend(t->skeletonModel, b);
        if (b->blendType == 3 && running) {
            const float W = running->fadeWeight, e = b->param1;
            const float x = tslBlendControlGetClock(t->skeletonModel, b), u = 1.0f - x;
            float w = W - (3 * u * u * x * W * e + 3 * u * x * x * W * e + x * x * x * W);
            if (!(w > 0))
                w = 0;
            tslBlendControlSetWeights(t->skeletonModel, b, w, 0, 0, 0);
            if (w == 0)
                t->transitionBlend = nullptr;
        } else {
            t->transitionBlend = nullptr;
        }
    }

    tslAnimResetBlendRequest(t);
    tslAnimBlendRequest& r = tslAnimGetBlendRequest();
    r.pose = t->pose;
    r.move = t->move;
    r.point = t->point;
    r.weaponType = (t->flags & TSLANIM_PARACHUTE) ? int(TPS_WEAPONTYPE_EMPTY) : t->weaponType;
    r.weaponId = r.weaponType == TPS_WEAPONTYPE_EMPTY || t->row < 0 || t->row >= kTslAnimRows ? 0 : t->weapons[t->row];
    tslAnimPlayStateBlend(&r);

    // A thrown grenade has left the hand while its bone was asked for within the last 2 s.
    const bool thrown = t->weaponType == TPS_WEAPONTYPE_GRENADE && t->lastBoneQuery != 0 &&
                        clock - t->lastBoneQuery < 2000;
    if (t->pose == TPS_POSETYPE_SWIM || thrown || (t->flags & TSLANIM_PARACHUTE))
        t->flags |= TSLANIM_WEAPON_HIDDEN;
    else
        t->flags &= ~TSLANIM_WEAPON_HIDDEN;

    if (d <= 50.0f)
        tslAnimUpdateSounds(&t->soundState);
    return 1;
}
