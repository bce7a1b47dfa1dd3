// Crossings with anything but vehicles: ground, water, buildings and other terrain objects, and
// automatic guns. Soft ground-like surfaces turn glancing rounds; everything else is an impact.
#include "weap/weapammo.h"

#include "ml/mlground.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "weap/weapfx.h"
#include "weap/weapint.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trnent.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kCategoryWater = 1u << 4;

bool hasCollider(const OBJECT* node) { return node->collider || node->transformCollider || node->categoryBits; }

bool contains(const char* text, const char* part) { return text && std::strstr(text, part); }

// Ground records carry water as kind 1; any other record is judged by the object it struck.
bool waterRecord(const weapHitRecord* h)
{
    return ((h->flags & weapHK_GROUND) && h->kind == 1) || (h->object && weapIsWaterSurface(h->object));
}

} // namespace

// Tries the cheap marks on the node first, the category bit and the water flag, and asks the
// ground data only when neither is set. A null node is not water.
int weapIsWaterSurface(const OBJECT* node)
{
    if (!node)
        return 0;
    if ((hasCollider(node) && (node->categoryBits & kCategoryWater)) || (node->flags3 & OBJECT3_WATER))
        return 1;
    // The ground data marks water by its rolling factor, which reads 1 on water (100 elsewhere)
    // while the player sails.
    float rolling = 0;
    // A result other than 0 means no ground properties were obtained, and the node counts as dry.
    if (mlGetGroundProperties(nullptr, nullptr, nullptr, nullptr, &rolling, nullptr, const_cast<OBJECT*>(node), 0) != 0)
        return 0;
    const Vehicle* own = playerGetVehicle();
    if (own && own->type && own->type->Type == VEH_TYPE_SEA)
        return rolling > 0.999f && rolling < 1.001f ? 1 : 0;
    // With no player vehicle, or one that is not a sea type, water reads about 199 instead. The
    // same node is therefore judged by a different window depending on what the player drives: a
    // factor of 1 gives 0 here.
    return rolling > 198.99f && rolling < 199.001f ? 1 : 0;
}

// The category bits are only a gate. A node that passes still needs model type 10 or a matching
// piece of its model, texture or material name. The name search is case sensitive.
bool weapIsRicochetSurface(const OBJECT* node)
{
    if (!node || !hasCollider(node))
        return false;
    if (!(node->categoryBits & ((1u << 1) | (1u << 4) | (1u << 23))))
        return false;
    if (const POOL_OBJECT* m = node->model) {
        if (m->type == 10)
            return true;
        for (const char* s : {"ob3", "berm", "hforest", "treeline", "farmcover"})
            if (contains(m->name, s))
                return true;
    }
    for (const char* s : {"ground", "dirt", "grass"})
        if (contains(node->textureName, s) || contains(node->materialName, s))
            return true;
    return false;
}

// Gives 0 when the hit is ignored, and also for a smoke grenade of kind 1 once its smoke is
// handled; otherwise 1. lastVehicleStruck is cleared even for an ignored hit.
int weapStrikeTerrain(weapAmmo* ammo, const weapHitRecord* hit, const float start[3], const float end[3],
                      double stepLength, double now)
{
    const weapAmmoType* t = ammo->type;
    ammo->lastVehicleStruck = nullptr;
    const trnObjectEntry* building = (hit->flags & weapHK_TERRAIN_OBJECT) ? hit->entry : nullptr;
    if (hit->solid < 0.5f || (ammo->flags & weapAF_SETTLED) || (building && building->buildingMark == TRN_PASS_THROUGH))
        return 0;
    const double f = hit->fraction;
    // The time of the crossing inside the step. With now = 10 s, a step of 0.02 s and fraction
    // 0.25, ti = 10 - 0.75 * 0.02 = 9.985 s.
    const double ti = now - (1.0 - f) * stepLength;
    const double B = weapmath::length(ammo->velocity);
    const double m = t->weight;
    const bool own = !(ammo->flags & weapAF_REMOTE);
    const bool water = waterRecord(hit);
    double point[3];
    weapmath::worldOf(point, hit->point);
    // Measured from the surface normal, so larger means more glancing. A record without an object
    // gets 0 and cannot ricochet.
    const double angle = hit->object ? weapint::impactAngle(start, end, hit->normal) : 0.0;
    if (own && building)
        WEAPLOG(2, ammo, "striking %s(%d) of terrain %s at %.0lf m/s, t = %lf s",
                hit->object ? hit->object->name : "null", hit->triangle, building->name, B, ti);
    double G, h;
    bool ricochet = false;
    const bool idleTorpedo = t->kind == weapAT_TORPEDO && !ammo->torpedoRunning;
    if (t->ricochetAngle != 0 && angle > t->ricochetAngle && weapIsRicochetSurface(hit->object)) {
        std::memcpy(ammo->position, point, sizeof point);
        double n[3];
        weapint::worldNormal(n, hit->normal);
        weapint::reflectAndDeflect(ammo->velocity, n);
        ammo->trailStarted = 0;
        // The speed change of a mirror reflection, twice the normal part. At 800 m/s with
        // cos(angle) = 0.1 it is 160 m/s: the energy G is taken from those 160 and the round keeps
        // h = 640. From cos(angle) = 0.5 upward h is 0.
        const double c = std::cos(angle) * B * 2.0;
        G = 0.5 * m * c * c;
        h = std::max(0.0, B - c);
        ricochet = true;
    } else {
        // fuseStart of 0 means the fuse has not been started, so only the first strike passes
        // here. A round that is not armed yet ends here, before any effect, explosion or damage is
        // queued.
        if (ammo->fuseStart == 0 && t->explosive > 0 && t->kind != weapAT_TORPEDO) {
            const Vehicle* player = playerGetVehicle();
            const bool shake = own || ((ammo->flags & weapAF_GHOST) &&
                                       (!player || !player->ownControl || player == ammo->shooter));
            if (weapint::notArmed(ammo, ti, shake))
                return 1;
            ammo->fuseStart = ti;
            if (own)
                WEAPLOG(2, ammo, "fuse started, timer = %.4lf s, t = %lf s", double(t->fuzeTime), ti);
        }
        G = 0.5 * m * B * B;
        if (!idleTorpedo) {
            // On land the grenade either dies or is marked settled, and a settled one is ignored
            // by the test at the top from then on. Kind 1 leaves at once, without hit effect or
            // damage; other kinds go on to explode if they carry explosive.
            if (t->isSmokeGrenade != 0 && !water) {
                weapQueueEffect(weapWET_DETACH_AMMO, ammo, ammo->position, 0, hit);
                if (weapfxSmokeGrenade(ammo->position, ammo))
                    ammo->state |= weapAS_DEAD;
                else
                    ammo->flags |= weapAF_SETTLED;
                if (t->isSmokeGrenade == 1)
                    return 0;
            }
            if (t->isSmokeGrenade != 1 && t->explosive > 0) {
                double back[3];
                // The explosion is placed 0.01 back along the flight path, on the near side of the
                // surface. The test on B avoids a division by zero for a round at rest.
                for (int i = 0; i < 3; ++i)
                    back[i] = point[i] - (B > 0 ? ammo->velocity[i] / B : 0.0) * 0.01;
                weapQueueEffect(weapWET_AMMO_EXPLOSION, ammo, back, 0, hit);
                weapQueueExplosion(ammo, back, ammo->velocity, ti, 1, 0);
            }
        }
        h = 0;
    }
    if (!(ammo->flags & weapAF_NO_EFFECTS)) {
        if (water)
            weapQueueEffect(weapWET_AMMO_WATER_SPLASH, ammo, point, G, hit);
        if (ricochet)
            weapQueueEffect(weapWET_RICOCHET, ammo, point, G, hit, "dirtbullethit");
        else if (!idleTorpedo)
            weapQueueEffect(weapWET_AMMO_HIT, ammo, point, G, hit);
    }
    // A ghost round damages a building only when the player's vehicle is the shooter.
    if (building && (!(ammo->flags & weapAF_GHOST) || playerGetVehicle() == ammo->shooter) &&
        trncdIsDamageable(building)) {
        weapQueueDamage(1, building, 0, float(G), ammo);
        if (own)
            if (TutorialManager* tm = TutorialManager::GetInstance())
                tm->PostEvent(TUT_EVENT_HIT, {TutValue(building, "trnCDTerrainObject"), TutValue(hit->object, "OBJECT"),
                                              point[0], point[1], point[2]});
    }
    // Sets the speed to h and keeps the direction. The length is measured again because the
    // ricochet branch has changed the velocity. After a plain impact h is 0 and the round stops.
    if (B > 1e-4) {
        const double vl = weapmath::length(ammo->velocity);
        const double scale = vl > 0 ? h / vl : 0.0;
        for (double& c : ammo->velocity)
            c *= scale;
    }
    if (!ricochet)
        return 1;
    // Comes after the rescaling, so the round already has its new position and speed. Round 12
    // yields a copy with id 10012; a null result is accepted.
    if (weapAmmo* copy = weapCopyForRicochet(ammo, ti))
        copy->id = ammo->id + 10000;
    return 1;
}

// Searches from 10000 above to 10000 below, so a round that has sunk under the surface still finds
// it. On a hit the height becomes 0.1 above the surface, even over water, where the result is 0.
// Without a hit the position is unchanged.
int weapFindGroundBelow(weapAmmo* ammo)
{
    const double top[3] = {ammo->position[0], ammo->position[1], ammo->position[2] + 10000.0};
    const double bottom[3] = {ammo->position[0], ammo->position[1], ammo->position[2] - 10000.0};
    float s[3], e[3], local[3];
    weapmath::renderOf(s, top);
    weapmath::renderOf(e, bottom);
    OBJECT* node = nullptr;
    int triangle = -1;
    void* vehicle = nullptr;
    if (!trncdWeaponHitTest(s, e, local, &node, &triangle, &vehicle, TRNCD_ALL))
        return 0;
    // s went in as the top of the search line and is read back here as the struck point.
    double w[3];
    weapmath::worldOf(w, s);
    ammo->position[2] = w[2] + 0.1;
    return weapIsWaterSurface(node) ? 0 : 1;
}
