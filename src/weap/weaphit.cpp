// Every projectile step ends here: the segment is tested against terrain objects, the ground,
// vehicles' hit boxes, soldiers and automatic guns, and the crossings are handled in order
// along the segment, with the time fuses tested before each one.
#include "weap/weapammo.h"

#include "app/gmlp.h"
#include "character/tslweapon.h"
#include "ml/mlweapon.h"
#include "net/online.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/vehcomm.h"
#include "veh/vehweapon.h"
#include "weap/weapfx.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void lerpWorld(double out[3], const float start[3], const float end[3], double f)
{
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = float(start[i] + (end[i] - start[i]) * f);
    weapmath::worldOf(out, r);
}

void markNew(weapHitRecord* from, weapHitRecord* to, uint32_t flags)
{
    for (weapHitRecord* h = from; h < to; ++h)
        h->flags = flags;
}

bool boxTakes(const OBJECT* n, const float a[3], const float b[3])
{
    const float* lo = n->boxOffsetMin;
    const float* hi = n->boxOffsetMax;
    if (lo[0] == 0 && lo[1] == 0 && lo[2] == 0 && hi[0] == 0 && hi[1] == 0 && hi[2] == 0)
        return true; // no bounds known: the polygons decide
    bool inside = true, spans = true;
    for (int k = 0; k < 3; ++k) {
        inside = inside && ((a[k] >= lo[k] && a[k] <= hi[k]) || (b[k] >= lo[k] && b[k] <= hi[k]));
        spans = spans && ((lo[k] <= a[k] && hi[k] >= b[k]) || (lo[k] <= b[k] && hi[k] >= a[k]));
    }
    return inside || spans;
}

void testNode(weapHitRecord** cursor, int* placesLeft, OBJECT* n, void* owner, const float start[3],
              const float end[3], int twoSided)
{
    if (n->flags2 >= (1u << 29) || (n->flags & OBJECT_TWOSIDED))
        return;
    float inv[16];
    if (!weapmath::invertAffine(inv, n->matrix))
        return;
    float a[3], b[3];
    weapmath::xformPoint(a, inv, start);
    weapmath::xformPoint(b, inv, end);
    float ac[3], bc[3];
    for (int k = 0; k < 3; ++k) {
        ac[k] = a[k] - n->boundsCentre[k];
        bc[k] = b[k] - n->boundsCentre[k];
    }
    if (!boxTakes(n, ac, bc))
        return;
    if (n->flags & OBJECT_TERRAIN)
        trncdTestNodePolygonsAlt(cursor, placesLeft, n, nullptr, owner, a, b, twoSided, 0);
    else
        trncdTestNodePolygons(cursor, placesLeft, n, nullptr, owner, a, b, twoSided, 0);
}

void walkTree(weapHitRecord** cursor, int* placesLeft, OBJECT* first, void* owner, const float start[3],
              const float end[3], int twoSided, int single, int depth)
{
    if (depth > 64)
        return;
    for (OBJECT* n = first; n; n = single ? nullptr : n->sibling) {
        for (OBJECT* c = n; c; c = c->altChain == n ? nullptr : c->altChain) {
            testNode(cursor, placesLeft, c, owner, start, end, twoSided);
            if (c->altChain == c)
                break;
        }
        walkTree(cursor, placesLeft, n->child, owner, start, end, twoSided, 0, depth + 1);
    }
}

} // namespace

int weapMoveAmmo(weapAmmo* ammo, const double previous[3], double stepLength, double now)
{
    float start[3], end[3];
    weapmath::renderOf(start, previous);
    weapmath::renderOf(end, ammo->position);
    if (weapDetonate(ammo, start, end, stepLength, now, 0.0))
        return 1;
    if (clientZoduve && ammo->type->kind == weapAT_BOMB && !(ammo->flags & weapAF_GHOST))
        return 1;
    if (std::fabs(start[0] - end[0]) < 1e-10 && std::fabs(start[1] - end[1]) < 1e-10 &&
        std::fabs(start[2] - end[2]) < 1e-10)
        return 0;
    weapHitRecord hits[WEAP_MAX_HITS];
    const int n = weapFindSegmentHits(ammo, ammo->flags, hits, WEAP_MAX_HITS, start, end, stepLength, now);
    if (n <= 0)
        return weapDetonate(ammo, start, end, stepLength, now, 1.0);
    return weapProcessHits(ammo, start, end, stepLength, now, hits, n);
}

int weapFindSegmentHits(weapAmmo*, uint32_t flags, weapHitRecord* hits, int capacity, const float start[3],
                        const float end[3], double stepLength, double now)
{
    if (!hits || capacity <= 0)
        return 0;
    int left = capacity;
    weapHitRecord* cursor = hits;
    if (!(flags & weapAF_NO_TERRAIN_OBJECTS)) {
        // stand-in: the own vehicle's candidate lists replace the whole loaded set.
        const int n = trncdCollectSegmentHits(cursor, &left, nullptr, 0, start, end, TRNCD_ALL, TRNCD_RESERVE);
        markNew(cursor, cursor + n, weapHK_TERRAIN_OBJECT);
        cursor += n;
    }
    if (!(flags & weapAF_NO_GROUND)) {
        const int n = trncdCollectGroundHits(cursor, &left, start, end);
        markNew(cursor, cursor + n, weapHK_GROUND);
        cursor += n;
    }
    if (!(flags & weapAF_NO_VEHICLES))
        weapCollideWithVehicles(&cursor, &left, start, end, now - stepLength, now, !(flags & weapAF_NOT_OWN_VEHICLE),
                                (flags & weapAF_ONLY_OWN_VEHICLE) != 0, 0, 0, flags);
    if (!(flags & weapAF_NO_TERRAIN_OBJECTS)) {
        for (trnAutoGun* g = trnGetFirstAutoGun(); g; g = g->next) {
            float c[3];
            weapmath::renderOf(c, g->position);
            int hit = 0;
            weapSegmentSphereHit(&hit, c, start, end, 5.0f);
            if (!hit || !g->model)
                continue;
            weapHitRecord* from = cursor;
            weapTestSegmentAgainstTree(&cursor, &left, g->model, g, start, end, 0, 1);
            markNew(from, cursor, weapHK_AUTOGUN);
        }
    }
    return int(cursor - hits);
}

int weapCollideWithVehicles(weapHitRecord** cursor, int* placesLeft, const float start[3], const float end[3],
                            double startTime, double endTime, int includeOwn, int onlyOwn, int coarse, int skipId,
                            uint32_t flags)
{
    if (!cursor || !*cursor || !placesLeft)
        return 0;
    const Vehicle* player = playerGetVehicle();
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        const bool own = v == player;
        if ((own && !includeOwn) || (onlyOwn && !own))
            continue;
        OBJECT* root = vehModelPart(v, 7);
        if (!root)
            continue;
        if (skipId > 0 && skipId == v->vehicleId && !own)
            continue;
        if (v->spawnProtected)
            continue;
        const bool soldierType = v->type && v->type->Type == VEH_TYPE_PERSON;
        if ((v->status & VEH_STATUS_CLONE) && !soldierType && !(gmlpFrameTime - v->createTime > 19999))
            continue;
        const double* pos = vehPosition(v);
        const double* vel = (own && v->ownControl) ? v->ownControl->velocity : v->velocity;
        const float rv[3] = {float(vel[0]), float(vel[1]), float(-vel[2])};
        float s[3], e[3];
        std::memcpy(s, start, sizeof s);
        std::memcpy(e, end, sizeof e);
        if (!(flags & weapAF_FRAGMENT)) {
            const float dt = float(endTime - startTime);
            for (int k = 0; k < 3; ++k)
                s[k] += rv[k] * dt;
        } else if ((flags & weapAF_STRUCK_VEHICLE) && (flags & weapAF_DETONATED)) {
            const float dt = float(weapNow() - startTime);
            for (int k = 0; k < 3; ++k) {
                s[k] += rv[k] * dt;
                e[k] += rv[k] * dt;
            }
        }
        float radius = v->modelRadius;
        if (v->status & VEH_STATUS_HIGHLIGHT)
            radius *= 7.0f / 3.0f;
        float c[3];
        weapmath::renderOf(c, pos);
        int hit = 0;
        weapSegmentSphereHit(&hit, c, s, e, radius);
        if (!hit)
            continue;
        if (!(root->flags & OBJECT_DEBRIS)) {
            if (!(flags & weapAF_IN_WORKER))
                weapRefreshVehicleHitBoxes(v);
            weapHitRecord* from = *cursor;
            if (coarse) {
                weapTestSegmentAgainstTree(cursor, placesLeft, root, v, s, e, 1, 1);
                markNew(from, *cursor, weapHK_VEHICLE);
                continue;
            }
            if (OBJECT* ext = vehModelPart(v, 8))
                weapTestSegmentAgainstTree(cursor, placesLeft, ext, v, s, e, 1, 0);
            markNew(from, *cursor, weapHK_VEHICLE | weapHK_EXTERNAL);
            from = *cursor;
            if (OBJECT* in = vehModelPart(v, 9))
                weapTestSegmentAgainstTree(cursor, placesLeft, in, v, s, e, 0, 0);
            markNew(from, *cursor, weapHK_VEHICLE | weapHK_INTERNAL);
            continue;
        }
        if (coarse || *placesLeft <= 0)
            continue;
        double ws[3], we[3], point[3];
        weapmath::worldOf(ws, s);
        weapmath::worldOf(we, e);
        int part = 0;
        if (!tslAnimSegmentHitTest(root, ws, we, &part, point))
            continue;
        const double seg = std::sqrt((we[0] - ws[0]) * (we[0] - ws[0]) + (we[1] - ws[1]) * (we[1] - ws[1]) +
                                     (we[2] - ws[2]) * (we[2] - ws[2]));
        const double along = std::sqrt((point[0] - ws[0]) * (point[0] - ws[0]) +
                                       (point[1] - ws[1]) * (point[1] - ws[1]) +
                                       (point[2] - ws[2]) * (point[2] - ws[2]));
        if (!(along < seg) || seg <= 0)
            continue;
        weapHitRecord& r = **cursor;
        r = weapHitRecord{};
        r.object = root;
        r.vehicle = v;
        r.triangle = part;
        r.fraction = float(along / seg);
        float pr[3];
        weapmath::renderOf(pr, point);
        std::memcpy(r.point, pr, sizeof r.point);
        float inv[16];
        if (weapmath::invertAffine(inv, root->matrix))
            weapmath::xformPoint(r.local, inv, pr);
        r.solid = 1.0f;
        r.flags = weapHK_VEHICLE | weapHK_BODY_PART;
        ++*cursor;
        --*placesLeft;
    }
    return 0;
}

int weapTestSegmentAgainstTree(weapHitRecord** cursor, int* placesLeft, OBJECT* first, void* owner,
                               const float start[3], const float end[3], int twoSided, int single)
{
    if (!cursor || !*cursor || !placesLeft || !first)
        return 0;
    trncdTreeTestMarker = true;
    walkTree(cursor, placesLeft, first, owner, start, end, twoSided, single, 0);
    trncdTreeTestMarker = false;
    return 0;
}

int weapRefreshVehicleHitBoxes(Vehicle* vehicle)
{
    if (!vehicle)
        return 0;
    uint32_t* clock = vehHitBoxClock(vehicle);
    if (*clock == gmlpFrameTime)
        return 0;
    *clock = gmlpFrameTime;
    static const int kParts[4] = {8, 9, 10, 7};
    for (int part : kParts) {
        OBJECT* node = vehModelPart(vehicle, part);
        if (!node)
            continue;
        const uint32_t kept = node->flags & (1u << 18);
        node->flags &= ~(1u << 18);
        vehPlaceModelPart(vehicle, part);
        if (part != 8)
            node->flags |= kept;
    }
    return 0;
}

int weapProcessHits(weapAmmo* ammo, const float start[3], const float end[3], double stepLength, double now,
                    weapHitRecord* hits, int count)
{
    std::stable_sort(hits, hits + count,
                     [](const weapHitRecord& a, const weapHitRecord& b) { return a.fraction < b.fraction; });
    const Vehicle* player = playerGetVehicle();
    for (int i = 0; i < count; ++i) {
        weapHitRecord& h = hits[i];
        if (weapDetonate(ammo, start, end, stepLength, now, h.fraction))
            return 1;
        int result;
        if (h.flags & weapHK_VEHICLE) {
            Vehicle* owner = static_cast<Vehicle*>(h.vehicle);
            if (!vehIsListed(owner))
                return weapDetonate(ammo, start, end, stepLength, now, 1.0);
            if ((ammo->flags & weapAF_GHOST) && owner != player &&
                (!vehCheckModelFlag(owner) || player != ammo->shooter)) {
                if (owner == ammo->shooter)
                    continue;
                double p[3];
                lerpWorld(p, start, end, h.fraction);
                weapQueueEffect(weapWET_AMMO_EXPLOSION, ammo, p, 0, &h);
                return 1;
            }
            result = weapPenetrateArmour(ammo, &h, &hits[0], start, end, stepLength, now);
            if (ammo->flags & weapAF_JET) {
                if (vehCheckModelFlag(owner))
                    return weapApplyShapedChargeDamage(ammo, &h, stepLength, now);
                if (result == 0) {
                    if (i + 1 < count)
                        return weapApplyShapedChargeDamage(ammo, &hits[i + 1], stepLength, now);
                    break;
                }
            }
        } else {
            result = weapStrikeTerrain(ammo, &h, start, end, stepLength, now);
        }
        if (result)
            return result;
    }
    return weapDetonate(ammo, start, end, stepLength, now, 1.0);
}

int weapDetonate(weapAmmo* ammo, const float start[3], const float end[3], double stepLength, double now, double f)
{
    const weapAmmoType* t = ammo->type;
    if (!t || !(t->explosive > 0) || t->numShrapnelPieces == 0)
        return 0;
    const double at = now - (1.0 - f) * stepLength;
    double D;
    if (ammo->fuseStart != 0 && at > ammo->fuseStart + t->fuzeTime)
        D = ammo->fuseStart + t->fuzeTime;
    else if (t->selfDestructTime > 0 && at > ammo->launchTime + t->selfDestructTime)
        D = ammo->launchTime + t->selfDestructTime;
    else if (t->fuzeType == weapFUZE_VARTIME && ammo->variableFuse > 0 && at > ammo->launchTime + ammo->variableFuse)
        D = ammo->launchTime + ammo->variableFuse;
    else
        return 0;
    double e = (f != 0 && stepLength > 0) ? (D - (now - stepLength)) / stepLength : f;
    e = std::clamp(e, 0.0, 1.0);
    ammo->detonationFraction = e;
    WEAPLOG(2, ammo, "detonating, DetTime = %lf s FrameTime  = %lf s Delta = %lf T = %lf ", D, weapNow(), stepLength,
            f);
    double p[3];
    lerpWorld(p, start, end, e);
    if (t->isSmokeGrenade != 1) {
        weapQueueEffect(weapWET_AMMO_EXPLOSION, ammo, p, 0, nullptr);
        ammo->flags |= weapAF_DETONATED;
        weapQueueExplosion(ammo, p, ammo->velocity, D, 1, ammo->lastVehicleStruck ? weapHK_INTERNAL : 0);
    }
    return 1;
}

int weapApplyShapedChargeDamage(weapAmmo* ammo, const weapHitRecord* hit, double, double now)
{
    const int component = (hit->flags & weapHK_BODY_PART) ? hit->triangle + 1
                                                          : (hit->object ? int(hit->object->component) : 0);
    if (ammo->flags & weapAF_APPLIES_DAMAGE) {
        WEAPLOG(2, ammo, "applying shaped charge damage to %s(%d), t = %lf s", hit->object ? hit->object->name : "null",
                hit->triangle, now);
        weapQueueDamage(0, hit->vehicle, component, ammo->type->explosive, ammo);
    }
    return 1;
}
