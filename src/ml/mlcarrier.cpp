/*
 * Links the own vehicle to another one and ends the link again, and settles what a failed
 * component leaves behind. The link is the pair carrierId and carrierPosition on the vehicle: 128
 * under a hoist, the seat number on a ship, 254 on a tow, with the model data's hooked and towed
 * flags beside it. The searches walk the vehicle list, consider other vehicles of the same side,
 * and pair points of the two models by distance. Hoists and seats are also requested through
 * commRequestCarrierPlace, and the link is written once that succeeds.
 */
#include "ml/mlcarrier.h"

#include "core/mat.h"
#include "fx/visdam.h"
#include "ml/mldeploy.h"
#include "ml/mlmodel.h"
#include "ml/mlnear.h"
#include "net/carrierplace.h"
#include "sound/sndslot.h"
#include "ui/chat.h"
#include "veh/fmairfoil.h"
#include "veh/fmengine.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxShipSeats = 16;

void clearVelocity(VehicleDynamicsState& s) { std::memset(s.velocity, 0, sizeof s.velocity); }

const VehicleComponent* towPoint(const VehicleModelData* d)
{
    // The first tow point in the table is the one used; a model without a component table has
    // none.
    const VehicleComponentTable* t = d->components;
    for (int i = 0; t && i < t->count; ++i)
        if (t->components[i].type == VEH_COMP_TOWPOINT)
            return &t->components[i];
    return nullptr;
}

// A point of the own vehicle's frame (relative to the model position) in the world.
void ownPoint(const VehicleModelData* d, const double body[3], double out[3])
{
    Vec3d r;
    matRotatePointd(&r, Vec3d{body[0], body[1], body[2]}, &d->bodyToWorld[0][0]);
    out[0] = r.x + d->modelPosition[0];
    out[1] = r.y + d->modelPosition[1];
    out[2] = r.z + d->modelPosition[2];
}

void nodeWorld(const OBJECT* node, double out[3])
{
    const float zero[3] = {0, 0, 0};
    objLocalToWorld(out, node, zero);
}

// The limits are squares and are compared strictly: 9 and 1 mean less than 3 apart horizontally
// and less than 1 in height.
bool near(const double a[3], const double b[3], double horizontalSq, double verticalSq)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy < horizontalSq && dz * dz < verticalSq;
}

double speedSq(const Vehicle* v)
{
    return v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] + v->velocity[2] * v->velocity[2];
}

// The segment against a vehicle's bounding sphere and then, when it has one, its tree.
bool segmentHits(const Vehicle* v, OBJECT* tree, const double start[3], const double end[3])
{
    if (!v->objectData)
        return false;
    const double* c = vehPosition(v);
    const double r = v->objectData->hitRadius;
    // Closest point of the segment to the centre.
    double d[3], w[3];
    double dd = 0, t = 0;
    for (int i = 0; i < 3; ++i) {
        d[i] = end[i] - start[i];
        w[i] = c[i] - start[i];
        dd += d[i] * d[i];
        t += w[i] * d[i];
    }
    // Clamping keeps the closest point on the segment, and a segment of no length uses its start
    // instead of dividing by zero.
    t = dd > 0 ? std::fmax(0.0, std::fmin(1.0, t / dd)) : 0.0;
    double distSq = 0;
    for (int i = 0; i < 3; ++i) {
        const double e = start[i] + d[i] * t - c[i];
        distSq += e * e;
    }
    // The sphere is a cheap rejection ahead of the tree test; without a tree it decides alone.
    if (distSq > r * r)
        return false;
    return !tree || mlSegmentHitsTree(tree, start, end);
}

// The name a message carries: the vehicle type's, or the fallback.
std::u16string nameOf(const Vehicle* v, const char16_t* fallback)
{
    const char16_t* n = v && v->type ? vehGetLocalizedNameKey(3, v->type) : nullptr;
    return n && *n ? std::u16string(n) : std::u16string(fallback);
}

void notice(int n, const std::u16string& name) { chatPrintLocKeyFormat(0, n, false, {name}); }

bool sameSideOther(const Vehicle* v, const Vehicle* own)
{
    // The loops read objectData right after this test without checking it again, so the null check
    // here has to stay.
    return v != own && v->objectData && v->side == own->side;
}

} // namespace

void mlToggleCarrierAttach(VehicleModelData* d)
{
    Vehicle* v = d ? d->vehicle : nullptr;
    if (!v)
        return;
    // Being attached is tested first, so one key both releases and attaches; a release in the air
    // is refused and leaves the link as it was.
    if (v->carrierPosition >= 128) {
        if (!mlIsOnGround(v)) {
            chatPrintLocKey(0, 517);
            return;
        }
        notice(500, nameOf(vehFindById(v->carrierId), u"vehicle"));
        v->carrierId = 0;
        v->carrierPosition = 0;
        d->hooked = 0;
        return;
    }
    const VehicleObjectData* own = v->objectData;
    double top[3];
    const double up[3] = {0, 0, own ? own->highestPoint : 0.0};
    ownPoint(d, up, top);
    for (Vehicle* c = vehGetFirstVehicle(); c; c = c->next) {
        if (!sameSideOther(c, v) || !c->objectData->hoistDof)
            continue;
        double cargo[3];
        nodeWorld(c->objectData->hoistDof, cargo);
        // The hoist node must be close to the top of the own vehicle, taken as highestPoint along
        // its own up axis, so a tilted vehicle is measured where its top really is.
        if (!near(cargo, top, 9, 1))
            continue;
        const double below[3] = {cargo[0], cargo[1], cargo[2] - 10};
        if (!segmentHits(v, own ? own->hitBox : nullptr, cargo, below))
            continue;
        // The limit is a squared speed, so a carrier moving faster than 5 is refused. The search
        // ends there and does not try a second carrier.
        if (speedSq(c) > 25) {
            notice(507, nameOf(c, u"????"));
            return;
        }
        // The link is written after the request is granted, so a refusal leaves the vehicle
        // unattached.
        if (!commRequestCarrierPlace(c->vehicleId, 128)) {
            chatPrintLocKey(0, 515);
            return;
        }
        v->carrierId = c->vehicleId;
        v->carrierPosition = 128;
        d->hooked = 1;
        notice(501, nameOf(c, u"????"));
        d->towed = 0;
        std::memset(d->fm.mount.primaryTrigger, 0, sizeof d->fm.mount.primaryTrigger);
        std::memset(d->fm.mount.secondaryTrigger, 0, sizeof d->fm.mount.secondaryTrigger);
        visdamSetPartStateByName(v, "bombbaydoor", 0);
        return;
    }
    chatPrintLocKey(0, 502);
}

void mlEmbarkOnShip(VehicleModelData* d)
{
    Vehicle* v = d ? d->vehicle : nullptr;
    if (!v || v->carrierId == 0 || v->carrierPosition < 128) {
        mlToggleCarrierAttach(d);
        return;
    }
    const double* from = d->modelPosition;
    // The ship is looked for up to 100 straight below the vehicle's position, against the ship's
    // outside tree.
    const double to[3] = {from[0], from[1], from[2] - 100};
    double bottom[3];
    const double down[3] = {0, 0, v->objectData ? v->objectData->lowestPoint : 0.0};
    ownPoint(d, down, bottom);
    for (Vehicle* s = vehGetFirstVehicle(); s; s = s->next) {
        if (!sameSideOther(s, v) || !s->type || s->type->Type != VEH_TYPE_SEA)
            continue;
        if (!segmentHits(s, s->objectData->outside, from, to))
            continue;
        // A model can't name more seats than the record holds, whatever its count says.
        const uint32_t seats = std::min<uint32_t>(s->objectData->dof181Count, kMaxShipSeats);
        for (uint32_t k = 0; k < seats; ++k) {
            const OBJECT* seat = s->objectData->dof181Nodes[k];
            if (!seat)
                continue;
            double at[3];
            nodeWorld(seat, at);
            // Here the lowest point of the own vehicle is compared with the seat, within the same
            // 3 and 1 as at the hoist.
            if (!near(at, bottom, 9, 1))
                continue;
            // A granted seat overwrites the hoist link and ends the loop; a refused one prints its
            // message and the next seat in reach is tried.
            if (commRequestCarrierPlace(s->vehicleId, int(k))) {
                v->carrierId = s->vehicleId;
                v->carrierPosition = k;
                break;
            }
            chatPrintLocKey(0, 516);
        }
        // Seat numbers stay below 16, so the position itself tells the outcome: seat 3 reads as
        // success, while 128 left from the hoist means that no seat was given. Either way the
        // first ship under the line ends the search.
        if (v->carrierPosition < 128)
            notice(506, nameOf(s, u"????"));
        else
            chatPrintLocKey(0, 505);
        return;
    }
    chatPrintLocKey(0, 505);
}

void mlToggleTowHook(VehicleModelData* d)
{
    Vehicle* v = d ? d->vehicle : nullptr;
    if (!v)
        return;
    if (d->towed) {
        if (v->carrierId != 0) {
            chatPrintLocKey(0, 532);
            // Let go, it must not keep the towing vehicle's speed.
            clearVelocity(d->state);
            clearVelocity(d->prevState);
            clearVelocity(d->worldState);
        }
        d->towed = 0;
        v->carrierId = 0;
        v->carrierPosition = 0;
        return;
    }
    // Tested after the release above, so an open bomb bay prevents hooking up but not letting go.
    if (d->bombBayOpen) {
        chatPrintLocKey(0, 273);
        return;
    }
    const VehicleComponent* tow = towPoint(d);
    if (!tow)
        return;
    double point[3];
    const double rel[3] = {tow->position[0] - d->centreOfGravity[0], tow->position[1] - d->centreOfGravity[1],
                           tow->position[2] - d->centreOfGravity[2]};
    ownPoint(d, rel, point);
    for (Vehicle* h = vehGetFirstVehicle(); h; h = h->next) {
        if (!sameSideOther(h, v) || !h->objectData->viewDof)
            continue;
        const double* p = vehPosition(h);
        // A haul point inside the sphere and less than 3 from the tow point puts the centre closer
        // than the radius plus 3, so this test drops no such vehicle before the exact one.
        const double reach = h->objectData->hitRadius + 3;
        const double dx = p[0] - point[0], dy = p[1] - point[1], dz = p[2] - point[2];
        if (dx * dx + dy * dy + dz * dz >= reach * reach)
            continue;
        // Haul points of DOF kinds 135 to 137 (levels 1 to 3) take tows up to their level.
        const int heaviest = h->objectData->viewDofLevel;
        // Type 2 is refused by a level 1 haul point and taken by level 2 or 3; a type below 1 is
        // never hooked.
        if (tow->towType < 1 || tow->towType > heaviest)
            continue;
        double haul[3];
        nodeWorld(h->objectData->viewDof, haul);
        const double hx = haul[0] - point[0], hy = haul[1] - point[1], hz = haul[2] - point[2];
        if (hx * hx + hy * hy + hz * hz >= 9)
            continue;
        d->towed = 1;
        chatPrintLocKey(0, 531);
        v->carrierId = h->vehicleId;
        // A tow has no numbered place and, unlike hoists and seats, is set here without a place
        // request.
        v->carrierPosition = 254;
        return;
    }
    chatPrintLocKey(0, 530);
}

void mlComponentFailed(VehicleModelData* d, VehicleComponent* k, int keep)
{
    if (!k)
        return;
    // Failure is the default; the canopy and propeller branches set the state back to live, while
    // the failed flag stays 1 in every case.
    k->state = VEH_COMP_FAILED;
    k->failed = 1;
    Vehicle* v = d ? d->vehicle : nullptr;
    if (k->type == VEH_COMP_AIRFOIL && k->detail) {
        const auto* a = static_cast<const AirfoilData*>(k->detail);
        if (a->kind == AIRFOIL_CANOPY) {
            // A destroyed canopy is gone: open and jettisoned, and the component stays live.
            k->state = VEH_COMP_LIVE;
            const int n = a->positionIndex;
            // A position index outside 0 to 15 is ignored, as it would index the canopy arrays.
            if (d && n >= 0 && n < 16) {
                d->fm.mount.canopyOpen[n] = 1;
                d->fm.mount.canopyJettisoned[n] = 1;
            }
        } else if (a->vortexSide != 0 && v) {
            visdamSetPartStateByName(v, a->vortexSide == 1 ? "wingtipvortexleft" : "wingtipvortexright", 0);
        }
    } else if (k->type == VEH_COMP_ENGINE && k->detail) {
        auto* e = static_cast<EngineData*>(k->detail);
        // A stopped slot becomes -1 at once, so a repeated failure can't stop a sound that has
        // since been given the same slot number.
        for (int32_t* slot : {&e->engineSoundSlot, &e->idleSoundSlot, &e->starterSoundSlot, &e->damageSoundSlot[0],
                              &e->damageSoundSlot[1], &e->damageSoundSlot[2], &e->damageSoundSlot[3]})
            if (*slot > 0) {
                sndSlotStop(*slot);
                *slot = -1;
            }
        if (e->kind == ENGINE_PROPELLER && keep == 0)
            k->state = VEH_COMP_LIVE;
    }
}

void mlSoundSlotEnded(int slot, int32_t* holder)
{
    // The holder is cleared while it still names the ended slot; if a newer sound has been stored
    // there, its number is kept.
    if (holder && *holder == slot)
        *holder = -1;
}
