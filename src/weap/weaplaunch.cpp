// Projectiles enter the world: a weapon launches them, a charge is placed on an object, or the
// game server announces another player's ordnance and a ghost projectile shows it.
#include "weap/weapammo.h"

#include "app/gmlp.h"
#include "fps/fpsweapon.h"
#include "nurl/nurl.h"
#include "net/client.h"
#include "net/netjournal.h"
#include "net/online.h"
#include "net/sto.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "weap/weapbody.h"
#include "weap/weapfx.h"
#include "world/ob.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Shared by placing and moving a charge. point, normal and inward are in the object's own space
// and are stored as they are.
void setPlacement(weapAmmo* a, const float point[3], const float normal[3], const float inward[3], uint32_t flags,
                  double time, weapAmmoType* type, OBJECT* object, void* carrierRecord)
{
    a->type = type;
    a->attached = object;
    // Of the old flags only weapAF_FIRST_STEP survives. weapPlaceCharge sets it beforehand and
    // weapMovePlacedCharge clears it, so that bit tells a new charge from a moved one.
    a->flags = flags | weapAF_ATTACHED | (a->flags & weapAF_FIRST_STEP);
    a->launchTime = a->updateTime = a->stepTime = time;
    std::memcpy(a->localPosition, point, sizeof a->localPosition);
    std::memcpy(a->localNormal, normal, sizeof a->localNormal);
    std::memcpy(a->localInwardNormal, inward, sizeof a->localInwardNormal);
    a->carrierVehicle = nullptr;
    a->carrierRecord = carrierRecord;
    // The world position follows from the object's matrix, and the previous one is set equal so
    // that the charge has no travel. Without an object both keep their values.
    if (object) {
        float r[3];
        weapmath::xformPoint(r, object->matrix, point);
        weapmath::worldOf(a->position, r);
        std::memcpy(a->previousPosition, a->position, sizeof a->position);
    }
}

bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

} // namespace

// Returns 0 on all paths, so a caller cannot tell a launch from a refusal. recoil is cleared first
// and stays zero if the launch ends before the muzzle velocity is known.
int weapLaunchAmmo(double recoil[3], weapAmmoType* type, const double point[3], const double carrierVelocity[3],
                   const float matrix[16], double launchTime, uint32_t flags, OBJECT* object, const float muzzle[3],
                   const VehicleWeaponSlot* slot, Vehicle* shooter)
{
    if (recoil)
        recoil[0] = recoil[1] = recoil[2] = 0;
    if (!type || !point || !matrix)
        return 0;
    if (type->kind == weapAT_KNIFE) {
        if (flags & weapAF_REMOTE)
            return 0;
        // One thrust: a stack projectile flies the 1.2 m in front of the hand once.
        weapAmmoType knife = *type;
        std::snprintf(knife.name, sizeof knife.name, "%s", "_ACAC");
        // Without explosive weapDetonate returns at once, so no fuse can end the thrust. The
        // weight below is read from type, since the copy's value has just been cleared.
        knife.explosive = 0;
        knife.weight = 2.0f * type->explosive;
        weapAmmo a{};
        a.type = &knife;
        // weapAF_NOT_OWN_VEHICLE keeps the thrust from striking the own vehicle, which the segment
        // starts beside.
        a.flags = flags | weapAF_NOT_OWN_VEHICLE | weapAF_NO_MUZZLE_FLASH;
        a.shooter = shooter;
        const double reachLocal[3] = {0, 1.2, 0};
        double reach[3];
        weapmath::xformDir(reach, matrix, reachLocal);
        for (int i = 0; i < 3; ++i) {
            a.velocity[i] = reach[i];
            a.previousPosition[i] = point[i];
            a.position[i] = point[i] + reach[i];
        }
        const double now = weapNow();
        a.launchTime = a.updateTime = a.stepTime = now;
        // A step length of 0 makes start and end time equal, so vehicles are tested where they
        // stand and the segment is not shifted by their velocity.
        weapMoveAmmo(&a, point, 0.0, now);
        return 0;
    }
    double v = type->velocity;
    // Applies to grenades thrown by the local soldier; a remote one keeps the type's full speed.
    if (type->kind == weapAT_GRENADE && (flags & weapAF_INFANTRY) && !(flags & weapAF_REMOTE))
        v *= fpFPSGetAimSettle();
    const double r1 = weapmath::unit(), r2 = weapmath::unit();
    // Varies the muzzle speed slightly. With both numbers at 0.5 the factor is 1 + 0.005 * (0.5 -
    // 1) = 0.9975, so 800 m/s becomes 798.
    const double local[3] = {0, v * (1.0 + 0.005 * (2.0 * r1 * r2 - 1.0)), 0};
    double velocity[3];
    weapmath::xformDir(velocity, matrix, local);
    if (recoil) {
        // Raises the recoil with the square of the speed: the factor is 1.175 at 400 m/s and 1.7
        // at 800. The carrier's velocity is added to the projectile later and has no part in it.
        const double scale = 1.0 + 0.7 * (v / 800.0) * (v / 800.0);
        for (int i = 0; i < 3; ++i)
            recoil[i] = -double(type->weight) * velocity[i] * scale + (v < 0.1 ? 0.011 : 0.0);
    }
    weapAmmo* a = nullptr;
    if (weapAllocAmmo(&a) != 0)
        return 0;
    if (type->kind == weapAT_TORPEDO) {
        std::memcpy(a->launchMatrix, matrix, sizeof a->launchMatrix);
        a->runDepth = type->torpedoRunDepth;
        // The depth setting replaces a missing run depth only for a local launch; a remote torpedo
        // keeps its type's value.
        if (!(flags & weapAF_REMOTE) && a->runDepth <= 0)
            a->runDepth = weapGetTorpedoDepth();
        a->flags |= weapAF_NO_MUZZLE_FLASH;
    }
    const double zero[3] = {0, 0, 0};
    // The substitute also serves the gun flash further down, which is handed this pointer.
    if (!carrierVelocity)
        carrierVelocity = zero;
    for (int i = 0; i < 3; ++i) {
        a->velocity[i] = a->previousVelocity[i] = velocity[i] + carrierVelocity[i];
        a->position[i] = a->previousPosition[i] = point[i];
    }
    a->launchTime = a->updateTime = a->stepTime = launchTime;
    a->type = type;
    a->flags |= flags | weapAF_FIRST_STEP;
    a->id = weapNextAmmoId();
    a->state = weapAS_UNSTEPPED;
    a->shooter = shooter;
    if (flags & weapAF_REMOTE) {
        a->flags |= weapAF_SKIP_SHOOTER;
        // A remote shot is moved to the muzzle of the object as it stands here; previousPosition
        // keeps the point passed in.
        if (object && muzzle) {
            float r[3];
            weapmath::xformPoint(r, object->matrix, muzzle);
            weapmath::worldOf(a->position, r);
        }
    } else {
        // Read by weapDetonate for types with the variable time fuse. Remote projectiles do not
        // take the local setting.
        a->variableFuse = weapGetVariableFuzeTime();
    }
    switch (type->kind) {
    case weapAT_GRENADE: case weapAT_BOMB: case weapAT_ROCKET: case weapAT_PLACED: case weapAT_KNIFE:
        a->flags |= weapAF_NO_MUZZLE_FLASH;
        break;
    default: break;
    }
    const float none[3] = {0, 0, 0};
    weapfxGunFlash(a, muzzle ? muzzle : none, object, carrierVelocity, launchTime, slot);
    // Done after the flash, so the flash keeps the original muzzle. Both positions move back along
    // the barrel by the same amount, which adds no travel between them.
    if (slot && slot->barrelOffset != 0) {
        const double back[3] = {0, -double(slot->barrelOffset), 0};
        double d[3];
        weapmath::xformDir(d, matrix, back);
        for (int i = 0; i < 3; ++i) {
            a->position[i] += d[i];
            a->previousPosition[i] += d[i];
        }
    }
    if (flags & weapAF_REMOTE) {
        if (!type->ghostRoundsTo)
            weapfxBombSound(a);
        else
            _KillAmmo(a); // shown through the server's ordnance records instead
        return 0;
    }
    weapfxBombSound(a);
    if (weapIsThrownType(type))
        weapCreateAmmoBody(a, uint32_t(int64_t(std::llround(launchTime * 1000.0))));
    if (!type->ghostRoundsTo)
        return 0;
    // By now the recoil, flash and sound have been produced; only the projectile itself is handed
    // over to the server's record.
    if (clientZoduve) {
        OrdnanceSTO record;
        record.version = 1;
        std::memcpy(record.position, a->position, sizeof record.position);
        // The orientation field carries the velocity, and weapCreateGhostAmmo reads it back as
        // such.
        for (int i = 0; i < 3; ++i)
            record.orientation[i] = float(a->velocity[i]);
        record.created = nurlClock64;
        record.classId = uint32_t(type->index);
        // In milliseconds, one second longer than the fuse: a 5 s fuse gives 6000.
        record.lifetime = uint32_t(int64_t(type->fuzeTime * 1000.0f) + 1000);
        const Vehicle* own = playerGetVehicle();
        record.extra = own ? uint32_t(own->country) : 0;
        record.vehicleId = own ? uint64_t(uint32_t(own->vehicleId)) : 0;
        // Stamped 350 ms behind the frame time, in seconds; weapCreateGhostAmmo sets ghosts other
        // than bombs back by the same amount.
        record.launchTime = float((double(gmlpFrameTime) - 350.0) / 1000.0);
        const int sent = record.sendUpdate(clientCellFlags());
        WEAPLOG(2, a, "ordnance record class %u sent: %d", record.classId, sent);
        _KillAmmo(a); // the server's record brings it back for everyone
    }
    return 0;
}

// Returns 0 when placed, 1 without a type, 2 on a water surface, 3 when no record is free. The
// first two are checked before one is taken, and out is written only on success.
int weapPlaceCharge(const float point[3], const float normal[3], const float inward[3], uint32_t flags, double time,
                    weapAmmoType* type, OBJECT* object, void* carrierRecord, weapAmmo** out)
{
    if (!type)
        return 1;
    if (object && weapIsWaterSurface(object))
        return 2;
    weapAmmo* a = nullptr;
    if (weapAllocAmmo(&a) != 0)
        return 3;
    a->flags = weapAF_FIRST_STEP;
    a->id = weapNextAmmoId();
    setPlacement(a, point, normal, inward, flags, time, type, object, carrierRecord);
    if (out)
        *out = a;
    return 0;
}

// Uses the codes of weapPlaceCharge, with 3 for a missing charge; a water surface is not checked
// here. The charge keeps its id.
int weapMovePlacedCharge(weapAmmo* ammo, const float point[3], const float normal[3], const float inward[3],
                         uint32_t flags, double time, weapAmmoType* type, OBJECT* object, void* carrierRecord)
{
    if (!type)
        return 1;
    if (!ammo)
        return 3;
    ammo->flags &= ~weapAF_FIRST_STEP;
    setPlacement(ammo, point, normal, inward, flags, time, type, object, carrierRecord);
    return 0;
}

// Returns 1 when a ghost was made, 0 when the record was refused or no projectile was free.
int weapCreateGhostAmmo(const OrdnanceSTO& r)
{
    // A server record is checked before it takes a record: a known ghost-shown type and finite
    // numbers only.
    weapAmmoType* type = fmGetAmmoType(int(r.classId));
    const double velocity[3] = {r.orientation[0], r.orientation[1], r.orientation[2]};
    if (!type || !type->ghostRoundsTo || !finite3(r.position) || !finite3(velocity)) {
        netJournal("ordnance refused %u class %u", r.id, r.classId);
        return 0;
    }
    weapAmmo* a = nullptr;
    if (weapAllocAmmo(&a) != 0)
        return 0;
    const uint32_t country = r.extra;
    a->ownerId = uint32_t(r.vehicleId);
    // Country 0 is side 0, 1 to 3 are side 1, 4 and 5 side 2, and anything higher side 3.
    a->ownerSide = country == 0 ? 0 : country <= 3 ? 1 : country <= 5 ? 2 : 3;
    Vehicle* own = playerGetVehicle();
    // weapProcessHits compares this pointer with the struck vehicle and with the player's, so the
    // player's own rounds must carry the own vehicle itself.
    a->shooter = (own && uint32_t(own->vehicleId) == a->ownerId) ? own : vehFindById(int32_t(a->ownerId));
    a->type = type;
    std::memcpy(a->position, r.position, sizeof a->position);
    std::memcpy(a->previousPosition, r.position, sizeof a->previousPosition);
    std::memcpy(a->velocity, velocity, sizeof velocity);
    std::memcpy(a->previousVelocity, velocity, sizeof velocity);
    a->flags = weapAF_GHOST | weapAF_PLAYER_ONLY_DAMAGE | weapAF_REMOTE | weapAF_APPLIES_DAMAGE;
    if (type->kind == weapAT_BOMB)
        a->flags |= weapAF_SKIP_SHOOTER;
    // The record's age counts from its stamp, never below 0 nor beyond the type's lifetime.
    double age = double(r.age());
    // A type whose lifetime is zero, negative or not finite allows no age at all, so its ghost
    // starts as if just launched.
    const double most = (type->lifetime > 0 && std::isfinite(type->lifetime)) ? double(type->lifetime) * 1000.0 : 0.0;
    // Written as a negation so that a not-a-number age becomes 0 as well.
    if (!(age >= 0))
        age = 0;
    if (age > most)
        age = most;
    const double d = type->kind == weapAT_BOMB ? 0.0 : 350.0;
    // Sets the launch back by the age so that the fuses count from the real launch. At frame time
    // 100000 ms with an age of 2000, a shell gets 97.65 s and a bomb 98.0 s.
    a->launchTime = a->updateTime = a->stepTime = (double(gmlpFrameTime) - d - age) / 1000.0;
    a->id = weapNextAmmoId();
    a->state = weapAS_UNSTEPPED;
    // Unlike a local launch, which sets this flag for all types, a ghost gets it only when its
    // type asks for it.
    if (type->dontDisplayFirstFrame)
        a->flags |= weapAF_FIRST_STEP;
    if (!type->muzzleFlash)
        a->flags |= weapAF_NO_MUZZLE_FLASH;
    weapfxBombSound(a);
    if (weapIsThrownType(type))
        weapCreateAmmoBody(a, country);
    return 1;
}
