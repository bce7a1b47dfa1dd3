/*
 * Keeps lists of the terrain objects around the own vehicle, gives them physics colliders and
 * boxes, and slows or wrecks the vehicle when its hull runs into something. The scan fills the
 * near and very near lists and keeps two file-wide maps in step with the terrain's list. The
 * candidate gathering narrows the very near list to the nodes whose boxes meet the vehicle's, and
 * the hull segment test reads those candidates, so scan, gathering and test must run in that
 * order. Separate checks catch a vehicle below or beyond the terrain and tell whether it stands on
 * ground.
 */
#include "ml/mlnear.h"
#include "fx/visdam.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/world.h"
#include "hud/perscrew.h"
#include "ml/mlground.h"
#include "ml/mlmodel.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physobjbits.h"
#include "phys/physspace.h"
#include "script/scenario.h"
#include "script/scenobject.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// The limit for one hull segment over all three sources together: objects, ground and vehicles
// share these places in that order.
constexpr int kMaxHits = 32;
constexpr uint32_t kStaticSpaceBit = PHYS_OBJECT_STATIC_SPACE;
constexpr uint32_t kSubObjectFlags = 0x600;

// The colliders the scan built for an entry: the model they belong to and the state they
// followed. Entries that leave the terrain's list are forgotten at the next scan.
struct ColliderRecord {
    // The object can be gone while the record still points at it, so it is checked with
    // obIsRegistered before its colliders are touched.
    OBJECT* model;
    uint8_t state;
};
std::unordered_map<const trnObjectEntry*, ColliderRecord> colliders;
// The box bodies of entries whose pool model asks for one.
std::unordered_map<const trnObjectEntry*, dGeomID> boxes;

// Falls back to 1 when no positive scale is set, so the scan ranges never shrink to zero.
double worldScale() { return rnmainWorldScale > 0 ? double(rnmainWorldScale) : 1.0; }

const WEAPON_SPEC& identityOf(const char* text)
{
    // Parsed once the weapon tables know the class; until then the key stays empty (no match).
    static std::unordered_map<std::string, WEAPON_SPEC> parsed;
    // References handed out stay valid as the map grows, since an unordered_map doesn't move its
    // elements. A failed parse is not stored, so the next call tries again.
    auto it = parsed.find(text);
    if (it != parsed.end())
        return it->second;
    static WEAPON_SPEC unknown{};
    WEAPON_SPEC s{};
    weapParseIdentString(&s, text);
    if (!s.wClass)
        return unknown;
    return parsed.emplace(text, s).first->second;
}

int typeOf(const VehicleModelData* d)
{
    // A break anywhere in the chain gives 0, so callers can compare the type without checking
    // pointers first.
    return d && d->vehicle && d->vehicle->type ? d->vehicle->type->Type : 0;
}

// The shown model of an entry: its first node that is not a sub-object marker.
OBJECT* shownModel(const trnObjectEntry* e)
{
    if (!e || e->modelCount <= 0)
        return nullptr;
    // An index outside the model list falls back to slot 0: with 2 models and shown at 5,
    // models[0] is taken.
    const int i = e->shown >= 0 && e->shown < e->modelCount ? e->shown : 0;
    OBJECT* o = e->models[i];
    // A marker without a child ends the walk and is returned itself, which is why the scan tests
    // the flags of the result again.
    while (o && (o->flags & kSubObjectFlags) && o->child)
        o = o->child;
    return o;
}

void destroyBox(const trnObjectEntry* e)
{
    auto it = boxes.find(e);
    if (it == boxes.end())
        return;
    // Without a physics world there is no geom left to destroy, but the record must still go.
    if (physIsCreated())
        dGeomDestroy(it->second);
    boxes.erase(it);
}

// A box body of the entry's bounds at its centre, for the physics bodies to meet.
void updateBox(trnObjectEntry* e)
{
    // The box is built once and not updated: an entry that already has one leaves here. A changed
    // box needs destroyBox first.
    OBJECT* model = e->modelCount > 0 ? e->models[0] : nullptr;
    if (!model || boxes.count(e) || !physIsCreated() || !physGetBlockSpace() ||
        !(physObjectCollideBits(PHYS_CAT_GROUND, e) & PHYS_OBJECT_PHYSICS_BOX))
        return;
    double size[3];
    // The absolute difference makes the size independent of the direction of the render axes,
    // where z points down.
    for (int k = 0; k < 3; ++k)
        size[k] = std::fabs(double(e->boxMax[k]) - double(e->boxMin[k]));
    // Written as a negated test so that a NaN extent is refused along with a flat box.
    if (!(size[0] > 0 && size[1] > 0 && size[2] > 0))
        return;
    Vec3d w;
    renderToWorld(&w, Vec3f{e->centre[0], e->centre[1], e->centre[2]});
    double at[3] = {w.x, w.y, w.z};
    physToLocalPosition(at, at);
    // Boxes keep to their own space under the object space: what meets objects meets them too.
    dGeomID g = dCreateBox(reinterpret_cast<dSpaceID>(physGetBlockSpace()), size[0], size[1], size[2]);
    dGeomSetPosition(g, at[0], at[1], at[2]);
    dGeomSetData(g, model);
    physSetCollideBits(reinterpret_cast<dxGeom*>(g), PHYS_CAT_BOX, 0);
    boxes[e] = g;
}

void destroyColliders(const trnObjectEntry* e)
{
    auto it = colliders.find(e);
    if (it == colliders.end())
        return;
    // The colliders are destroyed through the model they were attached to, not the one now shown,
    // because the entry may have switched models since.
    if (it->second.model && obIsRegistered(it->second.model))
        physDestroyTreeColliders(it->second.model, false);
    colliders.erase(it);
}

// Builds, follows or drops the colliders of an entry within the collider range.
void updateColliders(trnObjectEntry* e, bool aircraft)
{
    OBJECT* intact = e->modelCount > 0 ? e->models[0] : nullptr;
    // This is the root of the shown slot, whereas shownModel steps down past the markers; here it
    // only tells whether there is a model at all.
    OBJECT* damaged = shownModel(e) ? e->models[e->shown >= 0 && e->shown < e->modelCount ? e->shown : 0] : nullptr;
    const uint32_t bits = physObjectCollideBits(PHYS_CAT_GROUND, e);
    // Aircraft get colliders just for objects of the static space; for them other objects leave
    // here with nothing built.
    if (!bits || (aircraft && !(bits & kStaticSpaceBit)) || !physIsCreated())
        return;
    auto it = colliders.find(e);
    if (it == colliders.end()) {
        if (e->damageState == TRN_DESTROYED)
            return;
        // State 0 builds from models[0], any other state from the shown slot. A destroyed entry
        // never gets here.
        OBJECT* model = e->damageState == 0 ? intact : damaged;
        if (!model)
            return;
        // Objects without the static bit go into the space of the ground cell under their centre.
        // If there is no such space, nothing is recorded and the next scan tries again.
        dxSpace* space = (bits & kStaticSpaceBit) ? physGetObjectSpace() : nullptr;
        if (!space) {
            Vec3d w;
            renderToWorld(&w, Vec3f{e->centre[0], e->centre[1], e->centre[2]});
            space = physGetCellSpace(w.x, w.y);
        }
        if (!space)
            return;
        physAttachTreeColliders(model, space, bits, 0, false, true, false, nullptr);
        colliders[e] = {model, e->damageState};
        return;
    }
    if (e->damageState == TRN_DESTROYED) {
        destroyColliders(e);
        return;
    }
    if (it->second.state != e->damageState) {
        OBJECT* want = e->damageState == 0 ? intact : damaged;
        const uint8_t state = e->damageState;
        // The colliders are rebuilt only when the new state shows another model. With shown going
        // from 0 to 1, models[1] replaces models[0]; if shown stays 0, the colliders stay and just
        // the state is noted.
        if (want && want != it->second.model) {
            destroyColliders(e);
            // The record is gone by now, so this call takes the building branch above and doesn't
            // recurse further.
            updateColliders(e, aircraft);
            return;
        }
        it->second.state = state;
    }
}

// Boxes that merely touch count as overlapping.
bool boxesOverlap(const float aLo[3], const float aHi[3], const float bLo[3], const float bHi[3])
{
    for (int k = 0; k < 3; ++k)
        if (aHi[k] < bLo[k] || aLo[k] > bHi[k])
            return false;
    return true;
}

// The vehicle's box: the placed model's drawn bounds (render frame already: true), else the
// components' positions (model frame: false).
bool modelBox(const VehicleModelData* d, float lo[3], float hi[3])
{
    // Bounds that are all zero count as not yet drawn and lead to the fallback below.
    const VehicleObjectData* od = d->vehicle ? d->vehicle->objectData : nullptr;
    bool any = false;
    if (od) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = od->boundsMin[k];
            hi[k] = od->boundsMax[k];
            any = any || lo[k] != 0 || hi[k] != 0;
        }
    }
    if (any)
        return true;
    // Starting from zero keeps the model's origin inside the box, even without a component table.
    for (int k = 0; k < 3; ++k)
        lo[k] = hi[k] = 0;
    if (const VehicleComponentTable* t = d->components) {
        for (int i = 0; i < t->count; ++i) {
            const double* p = t->components[i].position;
            // Component positions have z up and render axes have z down, hence the sign.
            const float r[3] = {float(p[0]), float(p[1]), float(-p[2])};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], r[k]);
                hi[k] = std::max(hi[k], r[k]);
            }
        }
    }
    return false;
}

// A point of the model frame (render axes) in the render frame.
void modelToRender(const VehicleModelData* d, const float p[3], float out[3])
{
    // Undoes the render axes' z, turns the point as a row vector by bodyToWorld and adds the
    // model's position. With an unturned model at height 100, p = (0, 0, -2) becomes 2 above the
    // origin, so world height 102.
    const double q[3] = {p[0], p[1], -double(p[2])};
    const float(*m)[4] = d->bodyToWorld;
    double w[3];
    for (int k = 0; k < 3; ++k)
        w[k] = q[0] * m[0][k] + q[1] * m[1][k] + q[2] * m[2][k] + d->modelPosition[k];
    Vec3f r;
    worldToRender(&r, Vec3d{w[0], w[1], w[2]});
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

// Render-frame velocity of the record (the dynamics frame negates x).
void renderVelocity(const VehicleModelData* d, double v[3])
{
    v[0] = -d->state.velocity[0];
    v[1] = d->state.velocity[1];
    v[2] = d->state.velocity[2];
}

// Takes the share c of the closing speed m out of the velocity along the unit vector n, and puts
// the same change over dt into the acceleration so that both agree. At m = 10, c = 0.9 and dt =
// 0.05 the velocity loses 9 and the acceleration 180. dt must be above zero; the public callers
// check that.
void loseClosingSpeed(VehicleModelData* d, const double n[3], double m, double c, double dt)
{
    // Render (x, y, z) is dynamics (-x, y, z).
    const double sign[3] = {-1, 1, 1};
    for (int k = 0; k < 3; ++k) {
        d->state.velocity[k] -= sign[k] * n[k] * m * c;
        d->state.acceleration[k] -= sign[k] * n[k] * m * c / dt;
    }
}

void crash(VehicleModelData* d)
{
    if (d->crashed)
        return;
    // Freezing sets the crashed flag, so further hits in the same tick don't wreck the vehicle
    // again.
    mlWreckOwnVehicle(d, 1);
    dbgMessage(DBG_VEHICLE, 1, "Vehicle crashed into an obstacle");
}

// A hit at a render-frame point: c of the closing speed towards it goes, and above the crash speed
// the vehicle is wrecked. 1 when it crashed.
int closeOnPoint(VehicleModelData* d, const double point[3], double c, double dt)
{
    Vec3f here;
    worldToRender(&here, Vec3d{d->state.position[0], d->state.position[1], d->state.position[2]});
    double n[3] = {point[0] - here.x, point[1] - here.y, point[2] - here.z};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A hit exactly at the vehicle's position has no direction to slow along and is ignored.
    if (!(len > 0))
        return 0;
    for (double& x : n)
        x /= len;
    double vel[3];
    renderVelocity(d, vel);
    // The closing speed is the velocity's part along the line to the point, so a glancing hit
    // counts for less. At speed 20 and 60 degrees off the line, m is 10.
    const double m = n[0] * vel[0] + n[1] * vel[1] + n[2] * vel[2];
    if (m < 0)
        return 0; // moving away
    loseClosingSpeed(d, n, m, c, dt);
    // m is still the speed before the loss, so the slowing above doesn't soften the crash test.
    if (m > ML_CRASH_SPEED) {
        crash(d);
        return 1;
    }
    return 0;
}

struct Hit {
    // Place along the segment, 0 at its start and 1 at its end; the hits are sorted by it.
    float fraction;
    // How solid the hit is. Ground and vehicles get 1; for objects it comes from the terrain test,
    // and land vehicles and aircraft pass through anything below 0.5.
    float weight;
    float point[3];
    OBJECT* object;
    // Set for hits on other vehicles only; null for objects and ground.
    Vehicle* vehicle;
};

} // namespace

void mlWreckOwnVehicle(VehicleModelData* d, int freeze)
{
    if (!d)
        return;
    // Set before the destroyed test below, so a vehicle first wrecked without freezing can still
    // be frozen by a later call.
    if (freeze)
        d->crashed = 1;
    // The whole crew dies.
    persKillCrew();
    if (!vehHasBailedOut())
        d->crewKilled = 1;
    // The crew part above runs on each call, the explosion and the wreck model just once.
    if (d->destroyed)
        return;
    Vehicle* v = d->vehicle;
    visdamSetPartStateByName(v, "crashexplosion", 1);
    visdamMakeWreck(v, 1);
    d->destroyed = 1;
}

int mlTerrainCheck(VehicleModelData* d)
{
    // A scenario terrain's tiles are no terrain objects this test could find.
    if (!d || d->crashed || d->controlMode >= 2 || scenarioTerrainActive)
        return 0;
    const double* p = d->state.position;
    // Tells whether a vertical line through the vehicle, reaching that far above and below it,
    // meets an object or the ground. Trees are skipped for the object test, and the switch is set
    // back at once because it lies outside this function.
    auto hits = [p](double above, double below) {
        Vec3f a, b;
        worldToRender(&a, Vec3d{p[0], p[1], p[2] + above});
        worldToRender(&b, Vec3d{p[0], p[1], p[2] - below});
        float from[3] = {a.x, a.y, a.z}, local[3];
        const float to[3] = {b.x, b.y, b.z};
        OBJECT* node = nullptr;
        int triangle = -1;
        void* vehicle = nullptr;
        trncdSetSkipTrees(true);
        const bool object = trncdWeaponHitTest(from, to, local, &node, &triangle, &vehicle, TRNCD_ALL) != 0;
        trncdSetSkipTrees(false);
        if (object)
            return true;
        trncdSegmentHit ground[TRNCD_RESERVE + 2];
        int places = TRNCD_RESERVE + 2;
        // A fresh start point is needed, because the object test may write its hit point back into
        // from.
        const float start[3] = {a.x, a.y, a.z};
        return trncdCollectGroundHits(ground, &places, start, to) > 0;
    };
    // The start 20 above the vehicle still finds the surface when the vehicle has sunk a little
    // into it.
    if (hits(20, 30000))
        return 0;
    // Nothing below: under the terrain when something lies above, else past its edge.
    const bool under = hits(30020, 30000);
    // With nothing above either, the vehicle is past the edge, but it may fall to -100 before that
    // counts as lost.
    if (!under && !(p[2] < -100))
        return 0;
    const bool sea = typeOf(d) == VEH_TYPE_SEA;
    // A ship is frozen only below -1000. At -500 it is wrecked but goes on sinking, and because
    // the crashed flag stays clear this check keeps running until it freezes the ship further
    // down.
    mlWreckOwnVehicle(d, !sea || p[2] < -1000);
    dbgMessage(DBG_VEHICLE, 1, under ? "Vehicle under the terrain" : "Vehicle fell off the terrain");
    return 1;
}

bool mlNearObjectHasColliders(const trnObjectEntry* e) { return colliders.count(e) != 0; }
dxGeom* mlNearObjectBox(const trnObjectEntry* e)
{
    auto it = boxes.find(e);
    return it == boxes.end() ? nullptr : reinterpret_cast<dxGeom*>(it->second);
}
void mlForgetNearColliders()
{
    // The collider records are just dropped, with no call to destroy the colliders; the boxes are
    // destroyed one by one. destroyBox erases its entry, which ends the loop.
    colliders.clear();
    while (!boxes.empty())
        destroyBox(boxes.begin()->first);
}

int mlUpdateNearObjects(VehicleModelData* d, int force)
{
    if (!d)
        return 0;
    const int type = typeOf(d);
    const Vehicle* v = d->vehicle;
    bool flat = type == VEH_TYPE_FLOATER;
    double range = ML_COLLIDER_RANGE;
    if (v) {
        // The class is tested for zero below, since an identity that can't be parsed yet comes
        // back empty and would match a vehicle without a class.
        const WEAPON_SPEC& bomber = identityOf("AC_bomber.0");
        const WEAPON_SPEC& ship = identityOf("SV_sea.1");
        if (bomber.wClass && v->identity.wClass == bomber.wClass && v->identity.wCategory == bomber.wCategory)
            flat = true;
        if (ship.wClass && v->identity.wType == ship.wType && v->identity.wClass == ship.wClass &&
            v->identity.wCategory == ship.wCategory)
            range = ML_LONG_COLLIDER_RANGE;
    }
    const double scale = worldScale();
    const double* p = d->state.position;
    if (!force) {
        // An unforced scan waits until the vehicle is placed and then runs at most once per second
        // of model time.
        if (d->placedTime == 0 || (d->nearScanDone && int32_t(d->modelTime - d->nearScanTime) < 1000))
            return 0;
        if (!trnObjectsChanged(false)) {
            const double dx = p[0] - d->nearScanPosition[0], dy = p[1] - d->nearScanPosition[1],
                         dz = p[2] - d->nearScanPosition[2];
            // With unchanged terrain objects, a vehicle that has moved less than 50 since the last
            // scan needs no new one, except in the first three seconds after placing. A move of
            // (30, 40, 0) is exactly 50 and scans again.
            if (d->nearScanDone && dx * dx + dy * dy + dz * dz < 50 * 50 &&
                int32_t(gmlpFrameTime - d->placedTime) > 3000)
                return 0;
        }
    }
    std::memcpy(d->nearScanPosition, p, sizeof d->nearScanPosition);
    d->nearCount = d->veryNearCount = 0;
    d->nearObjects[0] = d->veryNearObjects[0] = nullptr;

    Vec3f here;
    worldToRender(&here, Vec3d{p[0], p[1], p[2]});
    struct Taken {
        double distance;
        trnObjectEntry* entry;
    };
    std::vector<Taken> taken;
    std::unordered_map<const trnObjectEntry*, bool> seen;
    const bool aircraft = type == VEH_TYPE_AIR;
    const double reach = range * scale;
    for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next) {
        // Entries are noted before any test, so the clean-up below drops just the records whose
        // entry has left the list.
        seen[e] = true;
        OBJECT* model = shownModel(e);
        if (!e->live) {
            destroyColliders(e); // being released
            destroyBox(e);
            continue;
        }
        if (!model || !(e->radius > 0) || (model->flags & kSubObjectFlags)) {
            destroyColliders(e);
            destroyBox(e);
            continue;
        }
        const double dx = e->centre[0] - here.x, dy = e->centre[1] - here.y, dz = e->centre[2] - here.z;
        // Distance to the bounding sphere's surface, negative inside it: a centre 300 away with
        // radius 80 counts as 220. Flat vehicles ignore height, so objects far below them stay in
        // range.
        const double dist = std::sqrt(dx * dx + dy * dy + (flat ? 0 : dz * dz)) - e->radius;
        // The negated test also drops an entry whose distance is NaN.
        if (!(dist < reach)) {
            destroyColliders(e);
            destroyBox(e);
            continue;
        }
        taken.push_back({dist, e});
    }
    // Records of entries the terrain let go of: their objects and colliders went with them.
    for (auto it = colliders.begin(); it != colliders.end();)
        it = seen.count(it->first) ? std::next(it) : colliders.erase(it);
    for (auto it = boxes.begin(); it != boxes.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        // Boxes live in the shared block space and don't go away with the object, so they must be
        // destroyed here.
        if (physIsCreated())
            dGeomDestroy(it->second);
        it = boxes.erase(it);
    }
    // Nearest first, so that the limits below cut off the farthest entries.
    std::stable_sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) { return a.distance < b.distance; });
    for (const Taken& t : taken) {
        if (d->nearCount >= ML_NEAR_OBJECTS)
            break;
        d->nearObjects[d->nearCount++] = t.entry;
        if (t.distance < ML_VERY_NEAR_RANGE * scale && d->veryNearCount < ML_VERY_NEAR_OBJECTS)
            d->veryNearObjects[d->veryNearCount++] = t.entry;
    }
    // The null ends the list for readers that don't use the count, so the arrays need one place
    // more than their limits.
    d->nearObjects[d->nearCount] = nullptr;
    d->veryNearObjects[d->veryNearCount] = nullptr;
    for (const Taken& t : taken) {
        // The long range widens the near list only; colliders stay within the normal range, and
        // entries beyond it lose theirs.
        if (v && t.distance <= ML_COLLIDER_RANGE * scale)
            updateColliders(t.entry, aircraft);
        else
            destroyColliders(t.entry);
    }
    for (const Taken& t : taken)
        updateBox(t.entry);
    d->nearScanTime = d->modelTime;
    d->nearScanDone = 1;
    return 0;
}

int mlGatherCollisionCandidates(VehicleModelData* d)
{
    if (!d)
        return 0;
    float lo[3], hi[3];
    const bool placed = modelBox(d, lo, hi);
    // Placed bounds stand where the model was last drawn, and a frame's ticks all run before the
    // next drawing: they follow the vehicle's move since then. A boat dropped onto a ford, falling
    // for a long first frame, probed water that wasn't among its candidates and met the bed.
    float moved[3] = {0, 0, 0};
    if (placed) {
        const double* p = d->modelPosition;
        const double* drawn = d->frameState.position;
        Vec3f now, then;
        worldToRender(&now, Vec3d{p[0], p[1], p[2]});
        worldToRender(&then, Vec3d{drawn[0], drawn[1], drawn[2]});
        moved[0] = now.x - then.x;
        moved[1] = now.y - then.y;
        moved[2] = now.z - then.z;
    }
    float box[2][3];
    for (int k = 0; k < 3; ++k) {
        box[0][k] = INFINITY;
        box[1][k] = -INFINITY;
    }
    float corners[8][3];
    for (int c = 0; c < 8; ++c) {
        // The bits of c pick the low or high side of x, y and z, with a margin of 2 outwards. c =
        // 5 takes high x, low y and high z.
        const float m[3] = {(c & 1 ? hi[0] : lo[0]) + (c & 1 ? 2.0f : -2.0f), (c & 2 ? hi[1] : lo[1]) + (c & 2 ? 2.0f : -2.0f),
                            (c & 4 ? hi[2] : lo[2]) + (c & 4 ? 2.0f : -2.0f)};
        // Placed bounds already stand where the vehicle was drawn: moved by its whole position
        // again, a vehicle 400 m up looked for its candidates 800 m down and drove through
        // bridges and buildings. Only the move since the drawing is added.
        if (placed)
            for (int k = 0; k < 3; ++k)
                corners[c][k] = m[k] + moved[k];
        else
            modelToRender(d, m, corners[c]);
        for (int k = 0; k < 3; ++k) {
            // The upright box around the eight corners, which is larger than the vehicle when it
            // is turned.
            box[0][k] = std::min(box[0][k], corners[c][k]);
            box[1][k] = std::max(box[1][k], corners[c][k]);
        }
    }
    float column[2][3];
    std::memcpy(column, box, sizeof box);
    // Stretches the box in height so that the ground cells under or over the vehicle are found at
    // any altitude.
    column[0][2] = -20000;
    column[1][2] = 20000;
    int capacity = ML_CELL_OBJECTS;
    d->cellObjectCount = trncdGroundMeshQuery(column, d->cellObjects, &capacity, TRNCD_ALL);

    d->candidateCount = 0;
    // The list is ended by a null, so the loop stops there or at either limit.
    for (int i = 0; i < ML_VERY_NEAR_OBJECTS && d->veryNearObjects[i] && d->candidateCount < ML_CANDIDATE_PAIRS; ++i) {
        trnObjectEntry* e = d->veryNearObjects[i];
        OBJECT* model = shownModel(e);
        if (!model || e->damageState == TRN_DESTROYED || !e->live)
            continue;
        if (!boxesOverlap(e->boxMin, e->boxMax, box[0], box[1]))
            continue;
        // Depth first through the tree: the nodes with triangles whose own box meets the vehicle's.
        std::vector<OBJECT*> stack{model};
        while (!stack.empty() && d->candidateCount < ML_CANDIDATE_PAIRS) {
            OBJECT* o = stack.back();
            stack.pop_back();
            // The siblings of the entry's own root are left out, since they lie outside the tree
            // being walked.
            if (o->sibling && o != model)
                stack.push_back(o->sibling);
            if (o->child)
                stack.push_back(o->child);
            // Children were pushed before this test, so a hidden or grouping node is skipped
            // without losing what hangs below it.
            if (o->flags >= OBJECT_GROUPING || !(o->flags & OBJECT_VISIBLE) || !o->triangleCount)
                continue;
            float inv[16];
            if (!matInvertAffine4x4f(inv, o->matrix))
                continue;
            float nlo[3] = {INFINITY, INFINITY, INFINITY}, nhi[3] = {-INFINITY, -INFINITY, -INFINITY};
            for (const float* c : corners) {
                for (int k = 0; k < 3; ++k) {
                    // Brings the vehicle's corners into the node's own frame, relative to its
                    // pivot, where the node's box is stored. The box around the turned corners is
                    // too large rather than too small, so this can let in extra nodes but not miss
                    // one the vehicle's box touches.
                    const float q = c[0] * inv[k] + c[1] * inv[4 + k] + c[2] * inv[8 + k] + inv[12 + k] - o->pivot[k];
                    nlo[k] = std::min(nlo[k], q);
                    nhi[k] = std::max(nhi[k], q);
                }
            }
            if (!boxesOverlap(o->boxMin, o->boxMax, nlo, nhi))
                continue;
            d->candidateObjects[d->candidateCount] = e;
            d->candidateNodes[d->candidateCount] = o;
            ++d->candidateCount;
        }
    }
    d->candidateObjects[d->candidateCount] = nullptr;
    d->candidateNodes[d->candidateCount] = nullptr;
    return 0;
}

// Gathers what the segment from a to b meets, picks the first hit that stops this type of vehicle
// and takes speed for it. Gives 1 when that wrecked the vehicle. The objects come from the
// candidate lists, so those must be gathered first.
int mlCollideHullSegment(VehicleModelData* d, const float a[3], const float b[3], double dt)
{
    if (!d || !(dt > 0))
        return 0;
    std::vector<Hit> hits;
    trncdSegmentHit found[kMaxHits];
    int left = kMaxHits;
    const int n = trncdCollideSegmentObjects(found, &left, d->candidateObjects, d->candidateNodes, d->candidateCount, a,
                                             b, TRNCD_ALL);
    for (int i = 0; i < n; ++i)
        hits.push_back({found[i].fraction, found[i].solid, {found[i].point[0], found[i].point[1], found[i].point[2]},
                        found[i].object, nullptr});
    if (int(hits.size()) < kMaxHits) {
        trncdSegmentHit ground[TRNCD_RESERVE + 2];
        int places = TRNCD_RESERVE + 1;
        if (trncdCollectGroundHits(ground, &places, a, b) > 0) {
            // The fraction follows from the heights: with a at z = -10, b at 0 and ground at -4 it
            // is 1 - 0.4 = 0.6. A level segment would divide by zero, so it takes the fraction the
            // ground test gives.
            const float f = a[2] != b[2] ? 1 - (ground[0].point[2] - b[2]) / (a[2] - b[2]) : ground[0].fraction;
            hits.push_back({f, 1.0f, {ground[0].point[0], ground[0].point[1], ground[0].point[2]}, ground[0].object,
                            nullptr});
        }
    }
    if (int(hits.size()) < kMaxHits) {
        weapHitRecord vehicles[kMaxHits];
        weapHitRecord* cursor = vehicles;
        int places = kMaxHits - int(hits.size());
        // Model time is in milliseconds, while the vehicle test takes the tick's start and end in
        // seconds.
        const double t0 = d->modelTime / 1000.0;
        weapCollideWithVehicles(&cursor, &places, a, b, t0, t0 + dt, 0, 0, 1, 0, 0);
        for (weapHitRecord* h = vehicles; h < cursor; ++h) {
            Vehicle* other = static_cast<Vehicle*>(h->vehicle);
            // The own vehicle would otherwise hit itself. With a positive collisionSide, vehicles
            // of that side are passed through as well.
            if (!other || other == d->vehicle || (d->collisionSide > 0 && other->side == d->collisionSide))
                continue;
            hits.push_back({h->fraction, 1.0f, {h->point[0], h->point[1], h->point[2]}, h->object, other});
        }
    }
    // Stable, so at equal fractions objects come before ground and ground before vehicles.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.fraction < y.fraction; });

    const int type = typeOf(d);
    const bool sea = type == VEH_TYPE_SEA;
    // Becomes 1 once the segment has met water.
    float remembered = 0;
    const Hit* chosen = nullptr;
    for (const Hit& h : hits) {
        if (type == VEH_TYPE_AIR) {
            if (h.weight >= 0.5f) {
                chosen = &h;
                break;
            }
            continue;
        }
        if (h.vehicle) {
            const int other = h.vehicle->type ? h.vehicle->type->Type : 0;
            // Aircraft don't stop land vehicles or ships, and a ship is stopped by other ships
            // only.
            if (other == VEH_TYPE_AIR || (sea && other != VEH_TYPE_SEA))
                continue;
        }
        if (sea) {
            // Water to the terrain is water to the hull, as to the gear: a face flagged water
            // carries the boat even where its surface name finds another row.
            OBJECT water{};
            const GroundType* row = h.object && obIsRegistered(h.object)
                                        ? mlGroundTypeForSurface(mlObjectSurfaceName(mlContactSurfaceOf(h.object, &water)))
                                        : nullptr;
            if (row) {
                if (std::fabs(row->rollingFactor - ML_WATER_ROLLING) <= 0.01f) {
                    remembered = 1; // water carries a boat
                    continue;
                }
                chosen = &h;
                break;
            }
            // A surface without a ground row stops the boat only if no water came before it. With
            // water at 0.3, an unknown surface at 0.5 and a row that isn't water at 0.7, the hit
            // at 0.7 is chosen.
            if (remembered <= 0.99f || remembered >= 1.01f) {
                chosen = &h;
                break;
            }
            continue;
        }
        if (h.weight >= 0.5f) {
            chosen = &h;
            break;
        }
    }
    if (!chosen)
        return 0;
    const double point[3] = {chosen->point[0], chosen->point[1], chosen->point[2]};
    // A ship loses half of its closing speed, the others nine tenths.
    return closeOnPoint(d, point, sea ? 0.5 : 0.9, dt);
}

int mlCollideHullSegments(VehicleModelData* d, double dt)
{
    if (!d || !d->vehicle || !d->vehicle->objectData || !d->vehicle->objectData->root)
        return 0;
    OBJECT* root = d->vehicle->objectData->root;
    float rootInverse[16];
    // Without an inverse of the root's matrix the segments can't be brought into the model's
    // frame.
    if (!matInvertAffine4x4f(rootInverse, root->matrix))
        return 0;
    for (int i = 0; i < d->hitSegmentCount; ++i) {
        float ends[2][3];
        const double* points[2] = {d->hitSegmentStart[i], d->hitSegmentEnd[i]};
        OBJECT* o = d->hitSegmentObject ? d->hitSegmentObject[i] : nullptr;
        for (int e = 0; e < 2; ++e) {
            float q[3] = {float(points[e][0]), float(points[e][1]), float(points[e][2])};
            // Points without a registered object are taken to be in the model's frame already and
            // skip the two matrix steps.
            if (o && obIsRegistered(o)) {
                // Through its object's matrix into the model's own frame.
                float w[3], m[3];
                for (int k = 0; k < 3; ++k)
                    w[k] = q[0] * o->matrix[k] + q[1] * o->matrix[4 + k] + q[2] * o->matrix[8 + k] + o->matrix[12 + k];
                for (int k = 0; k < 3; ++k)
                    m[k] = w[0] * rootInverse[k] + w[1] * rootInverse[4 + k] + w[2] * rootInverse[8 + k] +
                           rootInverse[12 + k];
                std::memcpy(q, m, sizeof q);
            }
            // Taking out the root's matrix and putting in bodyToWorld places the segment where the
            // vehicle is in this tick, not where the root's matrix has it.
            modelToRender(d, q, ends[e]);
        }
        // After a crash the remaining segments and the scenario contacts are left out.
        if (mlCollideHullSegment(d, ends[0], ends[1], dt))
            return 0;
    }
    mlCollideScenarioContacts(d, dt);
    return 0;
}

int mlCollideScenarioContacts(VehicleModelData* d, double dt)
{
    Vehicle* v = d ? d->vehicle : nullptr;
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    if (!v || !v->query || !(dt > 0) || !scenario->IsActive())
        return 0;
    std::vector<colliderContact> contacts;
    if (vehRunContactQuery(v, &contacts) == 0)
        return 0;
    // The same shares as for the hull segments.
    const double c = v->type && v->type->Type == VEH_TYPE_SEA ? 0.5 : 0.9;
    for (const colliderContact& k : contacts) {
        // Block geoms carry their ScenarioObject as data. One that doesn't matter to the player is
        // passed without slowing; the others are run first and then slow the vehicle like any
        // other contact.
        if (k.geom2 && (dGeomGetCategoryBits(k.geom2) & PHYS_CAT_BLOCK)) {
            auto* object = static_cast<ScenarioObject*>(dGeomGetData(k.geom2));
            if (!object || !scenario->PlayerRelevant(object))
                continue;
            scenario->RunObject(object->name.c_str(), 1);
        }
        double world[3];
        physToWorldPosition(world, k.position);
        Vec3f at;
        worldToRender(&at, Vec3d{world[0], world[1], world[2]});
        const double point[3] = {at.x, at.y, at.z};
        // Each contact works on the speed the last one left: two straight ahead with 0.9 take 10
        // down to 1 and then to 0.1.
        if (closeOnPoint(d, point, c, dt))
            return 1;
    }
    return 0;
}

int mlIsOnGround(const Vehicle* v)
{
    if (!v || !v->modelData)
        return 0;
    const double* p = v->modelData->modelPosition;
    Vec3f top, bottom;
    worldToRender(&top, Vec3d{p[0], p[1], p[2] + 10000});
    worldToRender(&bottom, Vec3d{p[0], p[1], p[2] - 10000});
    const float end[3] = {bottom.x, bottom.y, bottom.z};
    // The first surface down from 10000 m above: a terrain object's, or the ground's.
    float from[3] = {top.x, top.y, top.z}, local[3];
    OBJECT* node = nullptr;
    int triangle = -1;
    void* vehicle = nullptr;
    bool found = false, water = false;
    float z = 0; // render frame: higher is more negative
    const OBJECT* surface = nullptr;
    if (trncdWeaponHitTest(from, end, local, &node, &triangle, &vehicle, TRNCD_ALL)) {
        // The test has moved from to the hit point, which is why the ground test below gets its
        // own start.
        z = from[2];
        surface = node;
        found = true;
    }
    trncdSegmentHit ground[TRNCD_RESERVE + 2];
    int places = TRNCD_RESERVE + 2;
    const float start[3] = {top.x, top.y, top.z};
    // The ground wins over an object only where it lies higher, which is a smaller z here.
    if (trncdCollectGroundHits(ground, &places, start, end) > 0 && (!found || ground[0].point[2] < z)) {
        z = ground[0].point[2];
        surface = ground[0].object;
        water = ground[0].kind == 1;
        found = true;
    }
    if (!found)
        return 1; // nothing below: a hole in the terrain
    // Render z is the negative height, so adding it subtracts the surface: position 100.4 over a
    // surface at z = -100 with modelHeight 0 gives 0.4, which is below 1 and near enough to stand.
    const double h = p[2] + double(z) + v->modelHeight;
    float f = water ? ML_WATER_ROLLING : 1.0f;
    if (const GroundType* row = surface ? mlGroundTypeForSurface(mlObjectSurfaceName(surface)) : nullptr)
        f = water ? ML_WATER_ROLLING : row->rollingFactor;
    // For a ship the water factor is swapped for 1.0, the value a surface without a row starts
    // with, so water is answered like ordinary ground. For other vehicles water keeps its factor
    // and the answer is 0.
    if (v->type && v->type->Type == VEH_TYPE_SEA)
        f = std::fabs(f - ML_WATER_ROLLING) <= 0.001f ? 1.0f : 100.0f;
    return h < 1 && std::fabs(f - ML_WATER_ROLLING) > 0.001f ? 1 : 0;
}
