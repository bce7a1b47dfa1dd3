// Flaps, gear, canopies and turrets of the own vehicle, and the barrel tests that keep hoisted
// barrels out of walls.
#include "ml/mldeploy.h"

#include "core/world.h"
#include "hud/animlink.h"
#include "hud/pers.h"
#include "ml/ezmanager.h"
#include "ml/ml.h"
#include "ml/mlmodel.h"
#include "ml/mlmount.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "veh/vehweapon.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/scnutil.h"
#include "world/trncd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Lands exactly on the target instead of passing it: from 0.95 to 1 with a step of 0.1 gives 1. A
// step that is zero, negative or not a number leaves the value alone, so a part without a deploy
// speed stays put.
double approach(double from, double to, double step)
{
    if (!(step > 0))
        return from;
    if (from < to)
        return std::min(to, from + step);
    return std::max(to, from - step);
}

// The input's step with the 0.1 dead band.
float banded(float u, float rate, float dt)
{
    // The rest of the travel is stretched to start from zero, so there is no jump at the edge of
    // the band: 0.55 gives half the rate and 1 the full rate.
    if (u > 0.1f)
        return (u - 0.1f) / 0.9f * rate * dt;
    if (u < -0.1f)
        return (u + 0.1f) / 0.9f * rate * dt;
    return 0.0f;
}

// Toward the neutral angle A at B a tick.
float toward(float w, float A, float B)
{
    // Returns a step, not a position. Within B of the neutral angle it returns the exact
    // remainder, so the next call returns 0, which the caller takes as arrival. With A 0 and B
    // 0.02, 0.3 gives -0.02 and 0.01 gives -0.01.
    if (w > A + B)
        return -B;
    if (w < A - B)
        return B;
    return A - w;
}

// True when the step reached or passed the target from either side. A step that begins on the
// target doesn't count.
bool crossed(float before, float after, float target)
{
    return (before > target && after <= target) || (before < target && after >= target);
}

bool neutralWanted(const VehicleModelData* d, const VehicleType* t, int i)
{
    const VehicleMountState& S = d->fm.mount;
    const bool canopy = S.canopyOpen[i] != 0, hatch = S.hatchOpen[i] != 0, bay = d->bombBayOpen != 0,
               lock = S.bombsightLock[i] != 0;
    // The codes come in pairs, odd for a state and even for its opposite, so a turret can be told
    // to rest while its canopy is open (1) or shut (2). Other codes never ask for it.
    switch (t->neutralState[i]) {
    case 1: return canopy;
    case 2: return !canopy;
    case 3: return hatch;
    case 4: return !hatch;
    case 5: return bay;
    case 6: return !bay;
    case 7: return lock;
    case 8: return !lock;
    default: return false;
    }
}

// false when another crew member works the position (the tick leaves it to the host's angles).
bool turretStep(VehicleModelData* d, VehicleType* t, int i, float dt)
{
    VehicleMountState& S = d->fm.mount;
    // Saved ahead of every change, on both paths, because the aim crossing test compares against
    // these and undoTurrets restores them when a barrel is blocked.
    S.prevTraverse[i] = S.traverse[i];
    S.prevElevation[i] = S.elevation[i];
    S.prevLimitedTraverse[i] = S.limitedTraverse[i];
    const Vehicle* v = d->vehicle;
    if (d->controlMode != 0 && int(d->controlMode) != t->multiCrewMode[i]) {
        // Another crew member works it: the host's angles.
        S.elevation[i] = S.elevationInput[i] = v->groupElevation[i];
        S.traverse[i] = S.traverseInput[i] = S.limitedTraverse[i] = v->groupTraverse[i];
        return false;
    }
    const bool neutral = t->returnToNeutral[i] != 0 || neutralWanted(d, t, i);
    // The vehicle's rate value is a time per unit of travel, and one unit of traverse is a full
    // turn: a value of 20 gives 0.05 turns a second. Zero or less means the turret can't move.
    const float r = t->traverseRate[i] > 0 ? 1.0f / t->traverseRate[i] : 0.0f;
    float step = banded(S.traverseInput[i], r, dt);
    if (neutral) {
        float w = t->turretKind[i] == 2 ? S.limitedTraverse[i] : S.traverse[i];
        if (t->turretKind[i] != 2 && w > 0.5f)
            w -= 1;
        // Replaces the player's step, so input has no effect while the turret returns to neutral.
        step = toward(w, t->neutralTraverse[i], r * dt);
        if (step == 0)
            t->returnToNeutral[i] = 0;
    }
    // Both angles take the same step. The first wraps round a full turn, the second stops at -1
    // and 1, and turretKind decides which is used.
    S.traverse[i] += step;
    S.limitedTraverse[i] += step;
    if (t->turretKind[i] == 1) {
        // Without an active aim the target trails the turret, so a stale target can't catch it
        // later.
        if (neutral || !S.traverseAimActive[i])
            S.traverseAimTarget[i] = S.prevTraverse[i];
        else if (crossed(S.prevTraverse[i], S.traverse[i], S.traverseAimTarget[i])) {
            // Snaps to the aim point and drops the input; a large step would otherwise carry the
            // turret past and leave it hunting back and forth.
            S.traverse[i] = S.traverseAimTarget[i];
            S.traverseInput[i] = 0;
        }
    } else {
        if (neutral || !S.traverseAimActive[i])
            S.traverseAimTarget[i] = S.prevLimitedTraverse[i];
        else if (crossed(S.prevLimitedTraverse[i], S.limitedTraverse[i], S.traverseAimTarget[i])) {
            S.limitedTraverse[i] = S.traverseAimTarget[i];
            S.traverseInput[i] = 0;
        }
    }
    // Wrapping waits until after the crossing test. A step from 0.49 to 0.52 becomes -0.48, and
    // tested after wrapping it would seem to have swept through every angle between.
    if (S.traverse[i] > 0.5f)
        S.traverse[i] -= 1;
    else if (S.traverse[i] < -0.5f)
        S.traverse[i] += 1;
    S.limitedTraverse[i] = std::clamp(S.limitedTraverse[i], -1.0f, 1.0f);
    // On the first tick the saved angles are set too, so an undo can't bring back the zeros from
    // before. The caller raises the flag after its loop, so all sixteen turrets get their turn.
    if (!S.turretsInitialised)
        S.traverse[i] = S.prevTraverse[i] = S.limitedTraverse[i] = S.prevLimitedTraverse[i] = t->neutralTraverse[i];

    const float re = t->elevationRate[i] > 0 ? 1.0f / t->elevationRate[i] : 0.0f;
    float lift = banded(S.elevationInput[i], re, dt);
    if (neutral)
        lift = toward(S.elevation[i], t->neutralElevate[i], re * dt);
    S.elevation[i] += lift;
    if (!S.turretsInitialised)
        S.elevation[i] = S.prevElevation[i] = t->neutralElevate[i];
    if (neutral || !S.elevationAimActive[i])
        S.elevationAimTarget[i] = S.elevation[i];
    else if (crossed(S.prevElevation[i], S.elevation[i], S.elevationAimTarget[i])) {
        S.elevation[i] = S.elevationAimTarget[i];
        S.elevationInput[i] = 0;
    }
    S.elevation[i] = std::clamp(S.elevation[i], -1.0f, 1.0f);
    return true;
}

void toRender(float out[3], const double w[3])
{
    Vec3f r;
    worldToRender(&r, Vec3d{w[0], w[1], w[2]});
    out[0] = r.x, out[1] = r.y, out[2] = r.z;
}

// Finds the ground vehicle carried at position 128, the first in the list if there are several, or
// null. The vehicle passed in must not be null.
Vehicle* carriedGun(const Vehicle* v)
{
    for (Vehicle* c = vehGetFirstVehicle(); c; c = c->next)
        if (c != v && c->type && c->type->Type == VEH_TYPE_GROUND && c->carrierId == v->vehicleId &&
            c->carrierPosition == 128)
            return c;
    return nullptr;
}

void undoTurrets(VehicleModelData* d, const VehicleType* t, bool onlyHoisted)
{
    VehicleMountState& S = d->fm.mount;
    auto back = [&](int q) {
        S.traverse[q] = S.prevTraverse[q];
        S.elevation[q] = S.prevElevation[q];
        S.limitedTraverse[q] = S.prevLimitedTraverse[q];
    };
    for (int q = 0; q < 16; ++q) {
        // The entry is a 1-based turret number, and anything outside 1 to 16 means no link. With
        // hoistTurret[2] at 5, turrets 2 and 4 go back, or just turret 2 when onlyHoisted is set.
        const int n = t->hoistTurret[q];
        if (n < 1 || n > 16)
            continue;
        back(q);
        if (!onlyHoisted)
            back(n - 1);
    }
}

} // namespace

int mlSegmentHitsTree(OBJECT* tree, const double start[3], const double end[3])
{
    if (!tree)
        return 0;
    float a[3], b[3];
    toRender(a, start);
    toRender(b, end);
    // The polygon tests keep a reserve of places: room for a few hits beyond it.
    weapHitRecord hits[TRNCD_RESERVE + 4];
    weapHitRecord* cursor = hits;
    int left = TRNCD_RESERVE + 4;
    weapTestSegmentAgainstTree(&cursor, &left, tree, nullptr, a, b, 1, 1);
    // The test moves the cursor past each hit it records, so a moved cursor is all that has to be
    // checked.
    return cursor != hits ? 1 : 0;
}

int mlSegmentHitsVehicleTree(const Vehicle* v, const double start[3], const double end[3], int upper)
{
    const VehicleObjectData* o = v ? v->objectData : nullptr;
    if (!o)
        return 0;
    float c[3], a[3], b[3];
    toRender(c, v->position);
    toRender(a, start);
    toRender(b, end);
    int hit = 0;
    // A cheap check against the bounding sphere spares the polygon walk for vehicles that are
    // nowhere near the segment.
    segmentSphereIntersect(&hit, c, a, b, o->hitRadius);
    if (!hit)
        return 0;
    return mlSegmentHitsTree(upper ? o->outside : o->inside, start, end);
}

// Returns the first vehicle hit in list order, not the nearest. The player's vehicle, the one to
// skip, people and whatever the player's vehicle carries at position 128 are passed over, as they
// would block their own barrels.
Vehicle* mlSegmentHitsVehicle(const Vehicle* skip, const double start[3], const double end[3])
{
    const Vehicle* own = playerGetVehicle();
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        if (v == own || v == skip || !v->objectData || (v->type && v->type->Type == VEH_TYPE_PERSON))
            continue;
        if (own && v->carrierId == own->vehicleId && v->carrierPosition == 128)
            continue;
        if (mlSegmentHitsVehicleTree(v, start, end, 1))
            return v;
    }
    return nullptr;
}

int mlSegmentHitsWorld(Vehicle* v, OBJECT* tree, const double start[3], const double end[3])
{
    // The tests stop at the first hit: the given model, other vehicles, nearby objects, then the
    // ground.
    if (mlSegmentHitsTree(tree, start, end))
        return 1;
    if (mlSegmentHitsVehicle(v, start, end))
        return 1;
    Vehicle* own = playerGetVehicle();
    VehicleModelData* d = own ? own->modelData : nullptr;
    float a[3], b[3];
    toRender(a, start);
    toRender(b, end);
    // The nearby objects come from the player's record whichever vehicle is being tested. Without
    // such a record they are skipped and the ground is still tested.
    if (d) {
        trncdSegmentHit hits[32];
        int left = 32;
        if (trncdCollideSegmentObjects(hits, &left, d->candidateObjects, d->candidateNodes, d->candidateCount, a, b,
                                       TRNCD_ALL) > 0)
            return 1;
    }
    trncdSegmentHit ground[TRNCD_RESERVE + 2];
    int places = TRNCD_RESERVE + 1;
    return trncdCollectGroundHits(ground, &places, a, b) > 0 ? 1 : 0;
}

// A model has at most 16 times 4 muzzles, so the callers' lists of 64 hold them all. Each barrel
// gets a length of 1, and its end is filled in by mlBarrelsHit.
int mlVehicleBarrels(const Vehicle* v, MlBarrel* list, int capacity)
{
    const VehicleObjectData* o = v ? v->objectData : nullptr;
    int n = 0;
    for (int m = 0; o && m < 16; ++m)
        for (int w = 0; w < 4; ++w)
            if (o->muzzles[m][w] && n < capacity)
                list[n++] = MlBarrel{o->muzzles[m][w], 1.0f, {0, 0, 0}};
    return n;
}

int mlBarrelsHit(Vehicle* v, int count, MlBarrel* barrels, OBJECT* own)
{
    for (int i = 0; i < count && barrels; ++i) {
        MlBarrel& b = barrels[i];
        if (!b.node)
            continue;
        // The node's matrix is placed with its model: its origin is the barrel's end.
        const float* m = b.node->matrix;
        const float zero[3] = {0, 0, 0};
        objLocalToWorld(b.end, b.node, zero);
        // The node's y axis runs along the barrel; its z is negated to go from render to world
        // axes. The segment runs from the end back along it: an end at (10, 5, 3), an axis of (0,
        // 2, 0) and length 1 give (10, 4, 3).
        double axis[3] = {m[4], m[5], -m[6]};
        const double l = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        if (!(l > 0))
            continue;
        const double length = b.length > 0 ? b.length : 1.0;
        const double back[3] = {b.end[0] - axis[0] / l * length, b.end[1] - axis[1] / l * length,
                                b.end[2] - axis[2] / l * length};
        if (mlSegmentHitsWorld(v, own, b.end, back))
            return 1;
    }
    return 0;
}

// Runs before the turrets step, so an undo takes back the step of the tick before, while inputs
// changed here already count in this tick. The result is 0 whatever was found; the effect lies in
// the mount state.
int mlCheckBarrelBlocking(Vehicle* v)
{
    VehicleModelData* d = v ? v->modelData : nullptr;
    VehicleObjectData* o = v ? v->objectData : nullptr;
    VehicleType* t = v && v->type ? const_cast<VehicleType*>(v->type) : nullptr;
    if (!d || !o || !t)
        return 0;
    VehicleMountState& S = d->fm.mount;
    Vehicle* C = carriedGun(v);
    if (!C) {
        // A newly carried gun starts disarmed, and so does the state once the gun is gone.
        S.carriedVehicleId = 0;
        S.barrelCheckArmed = 0;
    } else if (C->vehicleId != S.carriedVehicleId) {
        S.carriedVehicleId = C->vehicleId;
        S.barrelCheckArmed = 0;
    }
    if (!o->hoistDof && !C)
        return 0;
    bool blocked = false, onlyHoisted = false, decided = false;
    const int p = S.hoistPosition;
    if (o->hoistDof) {
        double H[3];
        const float zero[3] = {0, 0, 0};
        objLocalToWorld(H, o->hoistDof, zero);
        double up[3] = {H[0], H[1], H[2] + 10};
        // With a gun on the hoist, the space to keep clear is the gun's own height: a highest
        // point of 2.5 and a lowest of -0.5 give 3 instead of 10.
        if (C && C->objectData)
            up[2] = H[2] + (C->objectData->highestPoint - C->objectData->lowestPoint);
        // The hoist is worked through the traverse of turret position p, counted from 1. Any other
        // value means there is none to drive.
        if (p >= 1 && p <= 16)
            S.traverseInput[p - 1] = S.hoistInput;
        if (!C) {
            if (Vehicle* x = mlSegmentHitsVehicle(v, H, up)) {
                if (x->position[2] + x->modelHeight > H[2] && p >= 1 && p <= 16) {
                    // A vehicle overhead whose top is above the hoist point forces the hoist down
                    // at full rate.
                    S.traverseInput[p - 1] = -1;
                    S.hoistInput = 0;
                    onlyHoisted = true;
                }
            }
            const double down[3] = {H[0], H[1], H[2] - 10};
            blocked = mlSegmentHitsTree(o->root, H, down) != 0;
            decided = true;
        } else if (mlSegmentHitsWorld(v, o->root, H, up)) {
            if (S.hoistInput > 0 && p >= 1 && p <= 16) {
                // This value lies on the edge of the dead band in banded, which gives no step for
                // it, so the hoist halts rather than sinks unless it is returning to neutral.
                S.traverseInput[p - 1] = -0.1f;
                S.hoistInput = 0;
            }
            blocked = onlyHoisted = decided = true;
        }
    }
    // Reached just when the hoist test found nothing: first the carrier's own barrels are tested,
    // then the gun's.
    if (C && C->objectData && !decided) {
        MlBarrel barrels[64];
        int n = mlVehicleBarrels(v, barrels, 64);
        blocked = mlBarrelsHit(v, n, barrels, o->root) != 0;
        if (!blocked) {
            // The flags are changed just for placing and testing the gun, then restored whole. The
            // placing must come before the test, which reads the barrel nodes' matrices.
            const uint32_t saved = C->objectData->root ? C->objectData->root->flags2 : 0;
            if (C->objectData->root) {
                C->objectData->root->flags2 &= ~uint32_t(0x40000);
                vehPlaceModelPart(C, 7);
            }
            n = mlVehicleBarrels(C, barrels, 64);
            blocked = mlBarrelsHit(C, n, barrels, o->root) != 0;
            if (C->objectData->root)
                C->objectData->root->flags2 = saved;
        }
    }
    if (C) {
        // Nothing is undone until one tick has found the gun clear. A gun picked up while already
        // touching something would otherwise hold the turrets in place for good.
        if (!S.barrelCheckArmed) {
            if (!blocked)
                S.barrelCheckArmed = 1;
            return 0;
        }
    }
    if (blocked)
        undoTurrets(d, t, onlyHoisted);
    return 0;
}

void mlResetAimPoint()
{
    // A mouse aim target of the vehicle before would keep turning this one's turrets.
    VehicleModelData* d = persGetOwnVehicle();
    if (!d)
        return;
    VehicleMountState& S = d->fm.mount;
    // Inactive, each target follows its turret again from the next tick.
    for (int i = 0; i < 16; ++i)
        S.traverseAimActive[i] = S.elevationAimActive[i] = 0;
}

int mlUpdateDeployables(VehicleModelData* d, int tickMs)
{
    if (!d)
        return 0;
    const double dt = tickMs / 1000.0;
    mlBeginMountTick(d);
    d->flapPosition = approach(d->flapPosition, d->flapTarget, d->flapDeploySpeed * dt);
    d->gearPosition = approach(d->gearPosition, d->gearTarget, d->gearDeploySpeed * dt);
    Vehicle* v = d->vehicle;
    // Comes before the turret loop so that the inputs it overrides are the ones the loop reads.
    if (v && v->objectData && v->objectData->hoistDof)
        mlCheckBarrelBlocking(v);
    VehicleType* t = v && v->type ? const_cast<VehicleType*>(v->type) : nullptr;
    VehicleMountState& S = d->fm.mount;
    if (t && t->Type != VEH_TYPE_PERSON) {
        EZManager* ez = ezCurrentManager();
        const bool hooks = ez && ez->turretHooksWanted(0);
        for (int i = 0; i < 16; ++i) {
            if (hooks)
                ez->beforeTurretStep(i);
            // The hook before the step runs for each turret, the one after it just for turrets
            // stepped here, not for those taking the host's angles.
            if (turretStep(d, t, i, float(dt)) && hooks)
                ez->afterTurretStep(i);
        }
        S.turretsInitialised = 1;
        for (int i = 0; i < 16; ++i)
            d->fm.turretTraverse[i] = t->turretKind[i] == 2 ? S.limitedTraverse[i] : S.traverse[i];
        // What the own report sends of each turret.
        for (int e = 0; e < VEH_POSITIONS; ++e) {
            const VehicleControlEntry& c = t->controls[e];
            if (c.kind != VEH_CONTROL_TURRET || c.crewPosition < 1 || c.crewPosition > 16)
                continue;
            const int p = c.crewPosition - 1;
            // A wrapped traverse reaches 0.5 at most either way, so doubling fills the range of
            // the channel: 0.25 is sent as 0.5. A limited traverse beyond half is held at 1.
            d->fm.controlChannels[0][e] = std::clamp(2.0f * d->fm.turretTraverse[p], -1.0f, 1.0f);
            d->fm.controlChannels[1][e] = std::clamp(S.elevation[p], -1.0f, 1.0f);
        }
    }
    for (int i = 0; i < 16; ++i)
        d->fm.canopyPosition[i] = approach(d->fm.canopyPosition[i], S.canopyOpen[i] ? 1.0 : 0.0, d->canopyOpenSpeed * dt);
    // What the crew positions are open to, for the outside sound and the ambience: each position
    // works its own canopy (as far as it has moved) and hatch; the bomb bay is the vehicle's.
    for (int i = 0; i < 16; ++i) {
        d->openness[i][0] = float(d->fm.canopyPosition[i]);
        d->openness[i][1] = S.hatchOpen[i] ? 1.0f : 0.0f;
    }
    d->opennessC = d->bombBayOpen ? 1.0f : 0.0f;
    return 0;
}

namespace {

void unit(double v[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        v[0] /= l, v[1] /= l, v[2] /= l;
}

} // namespace

// Turns linked guns so that their lines meet at the gunsight range along their driver's axis. It
// needs nodes already placed for their matrices, and a range under 10 leaves the links as they
// were.
int mlUpdateRangeLinks(VehicleModelData* d)
{
    const Vehicle* v = d ? d->vehicle : nullptr;
    const VehicleObjectData* o = v ? v->objectData : nullptr;
    const double range = persGunsightGetRange();
    if (!o || !(range >= 10))
        return 0;
    constexpr float kPi = 3.1415927f;
    const float zero[3] = {0, 0, 0}, ahead[3] = {0, 1, 0};
    for (int g = 0; g < 16; ++g) {
        const OBJECT* driver = o->fireDirectors[g];
        if (!driver)
            continue;
        double pivot[3], tip[3], axis[3];
        objLocalToWorld(pivot, driver, zero);
        objLocalToWorld(tip, driver, ahead);
        for (int k = 0; k < 3; ++k)
            axis[k] = tip[k] - pivot[k];
        unit(axis);
        // The point on which the followers converge. At a range of 100, a follower set 1 to the
        // side needs about 0.01 radians of yaw, stored as 0.0032.
        const double aim[3] = {pivot[0] + axis[0] * range, pivot[1] + axis[1] * range, pivot[2] + axis[2] * range};
        const double axisYaw = std::atan2(axis[1], axis[0]);
        const double axisPitch = std::atan2(axis[2], std::hypot(axis[0], axis[1]));
        for (int j = 0; j < 16; ++j) {
            const OBJECT* follower = o->convergeNodes[g][j];
            // A follower list ends at its first empty place, so entries must be packed; drivers
            // may have gaps between them.
            if (!follower)
                break;
            double from[3], dir[3];
            objLocalToWorld(from, follower, zero);
            for (int k = 0; k < 3; ++k)
                dir[k] = aim[k] - from[k];
            unit(dir);
            // Signed horizontal angle from the driver's axis to the follower's line, the short way.
            double yaw = std::remainder(std::atan2(dir[1], dir[0]) - axisYaw, 2 * M_PI);
            if (o->linkMirror[g])
                yaw = -yaw;
            // The yaw turns about the vertical, so the pitch difference is that of the elevations.
            const double pitch = std::atan2(dir[2], std::hypot(dir[0], dir[1])) - axisPitch;
            // Link numbers count from 1, and angles are stored as parts of a half turn, so 90
            // degrees is 0.5.
            animSetLinkValue(g + 1, j + 1, float(yaw) / kPi, float(pitch) / kPi);
        }
    }
    return 0;
}
