// Firing a weapon slot: rate of fire, stock, belts, dispersion, reloads; the resupply of a slot
// and the placement preview of placed charges.
#include "weap/weapammo.h"

#include "app/gmlp.h"
#include "character/tslanim.h"
#include "character/tslweapon.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "core/mat.h"
#include "fps/fpsfire.h"
#include "fps/fpsweapon.h"
#include "ml/mlspawn.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehweapon.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns a held trigger into single shots, each with its own launch time. weapFire walks
// slot->nextFireTime forward through the frame; each round it allows picks its ammunition and is
// launched or placed, and one that gets out is taken from a counted stock, which may start a
// reload. Fire time, stock, reserve and belts live in the slot, so the same slot must come back
// from frame to frame. The placement preview shares the ray and surface search of placed shots,
// and the second weapFire finds a soldier's slot by its table row and passes the shot to the
// first.
constexpr double kPi = 3.14159265358979323846;
// One call never fires more than this many shots, whatever the rate and the frame time.
constexpr int kMostShotsPerCall = WEAP_POOL_SIZE;

weapAmmo* g_preview = nullptr;
int g_placementValid = 0;
uint32_t g_lastShotClock = 0;

int groupOf(const VehicleWeaponSlot* slot) { return slot->currentBelt & 3; }

weapAmmoType* ammoAt(const weaponType* w, int index) { return index >= 0 && index < 8 ? w->ammo[index] : nullptr; }

// The placement ray of a firing matrix and a position (render frame).
struct Ray {
    float start[3], end[3];
    float length;
};
Ray placementRay(const float matrix[16], const double position[3], int remote)
{
    const double y[3] = {0, 1, 0};
    double d[3];
    weapmath::xformDir(d, matrix, y);
    const double len = remote ? 4.0 : 1.5;
    if (remote)
        for (double& c : d)
            c = -c;
    float p[3];
    weapmath::renderOf(p, position);
    const double dr[3] = {d[0], d[1], -d[2]};
    Ray r{};
    for (int i = 0; i < 3; ++i) {
        // Starting 0.25 behind the position still catches a surface that the position already
        // touches. With a unit matrix the ray is 1.75 long, or 4.25 for a remote shot.
        r.start[i] = float(p[i] - 0.25 * dr[i]);
        r.end[i] = float(p[i] + len * dr[i]);
    }
    r.length = float((len + 0.25) * weapmath::length(dr));
    return r;
}

// The first terrain-object crossing of the ray within reach of its end: the node, the point and
// normal in the node's frame.
struct Placement {
    OBJECT* node;
    void* vehicle;
    float point[3];
    float normal[3];
};
bool findPlacement(const Ray& ray, int remote, Placement* out)
{
    // A copy, because the test gets it writable; the reach below is measured from it, now the
    // crossing, to the ray's end.
    float start[3] = {ray.start[0], ray.start[1], ray.start[2]};
    float local[3];
    OBJECT* node = nullptr;
    int triangle = -1;
    void* vehicle = nullptr;
    if (!trncdWeaponHitTest(start, ray.end, local, &node, &triangle, &vehicle, TRNCD_ALL) || !node)
        return false;
    const float reach = remote ? 4.0f : 2.0f;
    const float dx = start[0] - ray.end[0], dy = start[1] - ray.end[1], dz = start[2] - ray.end[2];
    if (dx * dx + dy * dy + dz * dz > reach * reach)
        return false;
    out->node = node;
    out->vehicle = vehicle;
    std::memcpy(out->point, local, sizeof local);
    out->normal[0] = 0, out->normal[1] = 0, out->normal[2] = 1;
    if (node->faceNormals && triangle >= 0 && triangle < node->triangleCount)
        std::memcpy(out->normal, node->faceNormals + 3 * triangle, sizeof out->normal);
    return true;
}

void startReload(VehicleWeaponSlot* slot, double now)
{
    slot->lastBeltChange = now;
    // pendingBelt is stored plus one so that 0 can mean no change: 3 switches to belt 2.
    if (slot->pendingBelt) {
        slot->currentBelt = uint16_t(slot->pendingBelt - 1);
        slot->pendingBelt = 0;
    }
}

} // namespace

uint32_t weapLastShotClock() { return g_lastShotClock; }

// Only looks and never advances a belt, so the preview can ask without using up an entry; weapFire
// moves nextBeltEntry itself. A remote shot ignores the belts. The answer is null for an index
// outside 0 to 7 or an empty table entry.
weapAmmoType* weapSelectAmmoType(VehicleWeaponSlot* slot, uint32_t flags, Vehicle* vehicle, int remote)
{
    if (!slot || !slot->weapon)
        return nullptr;
    const weaponType* w = slot->weapon;
    const int g = groupOf(slot);
    if (remote) {
        if (!(flags & weapAF_MODEL_AMMO_CHOICE))
            return w->ghostAmmo;
        const int c = tslAnimGetAmmoChoice(vehicle);
        return c < 0 ? w->ghostAmmo : ammoAt(w, c);
    }
    if (slot->beltLength[g] != 0) {
        const unsigned pos = slot->nextBeltEntry[g];
        return pos < 8 ? slot->belts[g][pos] : nullptr;
    }
    if (!(flags & weapAF_MODEL_AMMO_CHOICE))
        return ammoAt(w, (flags & weapAF_INFANTRY) ? fpFPSGetAmmoChoice(1) : 0);
    const int c = tslAnimGetAmmoChoice(vehicle);
    return ammoAt(w, c < 0 ? 0 : c);
}

int weapIsCycling(const VehicleWeaponSlot* slot, double now) { return slot && slot->weapon && slot->nextFireTime > now; }

int weapIsReloading(const VehicleWeaponSlot* slot, double now)
{
    return slot && slot->weapon && slot->lastBeltChange != 0 && now - slot->lastBeltChange < slot->weapon->reloadTime;
}

// Returns 1 if at least one round got out, else 0. Several rounds can leave in one call, each
// launched at its own time: with a 0.1 s cycle, a frame of 0.25 s and now at 10.0, an idle
// automatic weapon fires at 9.75, 9.85 and 9.95 and is next due at 10.05, leaving aside the random
// shift of each cycle. A frame time of 0 fires nothing.
int weapFire(double force[3], VehicleWeaponSlot* slot, const double position[3], const double carrierVelocity[3],
             const float matrix[16], double frameTime, double now, int damage, int remote, uint32_t flags,
             OBJECT* object, const float muzzle[3], double* nextFire, Vehicle* vehicle)
{
    if (!slot || !slot->weapon) {
        dbgPrintf("Attempted to fire a weapon without a weapontype");
        return 0;
    }
    const weaponType* w = slot->weapon;
    const double cycle = remote ? w->ghostCycleTime : w->cycleTime;
    // A rate that is not positive and finite has no cycle: one shot per call at most.
    const bool once = !(cycle > 0 && std::isfinite(cycle));
    double& T = slot->nextFireTime;
    // Time before this frame is dropped, or a weapon idle for a minute would make up for it with a
    // burst. A NaN or infinite time is reset here too.
    if (!std::isfinite(T) || T < now - frameTime) {
        T = now - frameTime;
        if (remote && w->fireType == weapFT_AUTO && !(flags & weapAF_MODEL_AMMO_CHOICE))
            T += weapmath::unit() * w->ghostCycleTime;
    }
    if (force)
        force[0] = force[1] = force[2] = 0;
    if (!(now > T))
        return 0;
    const double zero[3] = {0, 0, 0};
    if (!carrierVelocity)
        carrierVelocity = zero;
    bool shot = false;
    for (int round = 0; round < kMostShotsPerCall; ++round) {
        // A reload started in this loop ends it on the next round, since lastBeltChange equals now
        // then.
        if (slot->lastBeltChange != 0 && now - slot->lastBeltChange <= w->reloadTime)
            break;
        const int g = groupOf(slot);
        if (flags & weapAF_INFANTRY) {
            // A soldier's shot is allowed by the fps code and not by the slot's count; for the
            // others -1 is a stock that never runs out.
            if (!fpFPSCanFire(1))
                break;
        } else if (slot->rounds[g] <= 0 && slot->rounds[g] != -1) {
            break;
        }
        weapAmmoType* ammo = weapSelectAmmoType(slot, flags, vehicle, remote);
        if (!remote && slot->beltLength[g] != 0)
            slot->nextBeltEntry[g] = slot->nextBeltEntry[g] + 1 < slot->beltLength[g] ? slot->nextBeltEntry[g] + 1 : 0;

        double angle = w->dispersion * 1.6;
        if (flags & weapAF_INFANTRY) {
            const float extra = fpFPSGetDispersion();
            // No extra dispersion means a dead straight shot for a soldier, even if the weapon has
            // its own.
            angle = extra != 0 ? angle + extra : 0.0;
        }
        // Two draws multiplied crowd the shots toward the middle: dispersion 0.5 allows up to 0.8
        // degrees but averages 0.2.
        angle *= weapmath::unit() * weapmath::unit();
        angle *= kPi / 180.0;
        const double roll = (2.0 * weapmath::unit() - 1.0) * kPi;
        if (remote)
            angle = 0;
        float R[16], S[16];
        // Tilts the forward y axis by angle, then rolls the result about the untilted axis, so the
        // scatter goes to every side. R comes first in the product so that this happens in the
        // weapon's own frame.
        eulerToMatrix(R, EULER_XYZ_STATIC, float(angle), float(roll), 0.0f);
        matMultiply4x4f(S, R, matrix);

        uint32_t shotFlags = flags;
        if (damage == 1)
            shotFlags |= weapAF_APPLIES_DAMAGE;
        else
            shotFlags &= ~weapAF_APPLIES_DAMAGE;
        if (w->noMuzzleSmoke == 1)
            shotFlags |= weapAF_NO_MUZZLE_SMOKE;
        if (remote)
            shotFlags |= weapAF_REMOTE;

        double local[3] = {0, 0, 0};
        bool made = false;
        if (w->isPlaced == 1) {
            Placement p{};
            if (findPlacement(placementRay(matrix, position, remote), remote, &p)) {
                const float inward[3] = {-p.normal[0], -p.normal[1], -p.normal[2]};
                // 0 is success. Without a surface nothing is made and no stock is taken, but the
                // fire time still advances.
                if (weapPlaceCharge(p.point, p.normal, inward, shotFlags, T, ammo, p.node, nullptr, nullptr) == 0) {
                    made = true;
                    local[0] = local[1] = local[2] = 0.1;
                }
            }
        } else {
            weapLaunchAmmo(local, ammo, position, carrierVelocity, S, T, shotFlags, object, muzzle, slot, vehicle);
            if ((flags & weapAF_INFANTRY) && !remote) {
                // Where the soldier's round leaves for: the forward axis of its matrix (world, z up).
                const double up = std::asin(std::clamp(double(S[6]), -1.0, 1.0)) * 180.0 / kPi;
                const double heading = std::atan2(double(S[4]), double(S[5])) * 180.0 / kPi;
                dbgMessage(DBG_FPS, 2, "Soldier round leaves %.1f degrees above the level, heading %.1f", up, heading);
            }
            if (TutorialManager* tm = TutorialManager::GetInstance())
                tm->PostEvent(TUT_EVENT_WEAPON_FIRE, TutValue(w, "weaponType"));
            made = true;
        }
        // Reports the unlimited stock; a counted one is reported below once the new count is
        // stored, so a round is never reported twice.
        if (made && (flags & weapAF_INFANTRY) && slot->rounds[g] == -1)
            fpFPSWeaponFired(slot, matrix, vehicle);
        if (nextFire)
            *nextFire = T;
        if (force) {
            // The launch gives an impulse; dividing by the frame time makes it a force over the
            // frame. Two rounds of 50 in 0.02 s add up to 5000.
            if (frameTime != 0)
                for (int i = 0; i < 3; ++i)
                    force[i] += local[i] / frameTime;
            else
                dbgPrintf("FireDelta = 0.0!");
        }
        if (made) {
            shot = true;
            // Another soldier's shot shows as his attack on his third-person model.
            tslAnimNotifyFire(vehicle);
            int n = slot->rounds[g];
            if (n > 0) {
                if (remote) {
                    // One ghost round stands for the own rounds of its longer cycle: 0.5 s against
                    // 0.1 s takes 5.
                    int k = 1;
                    if (w->ghostCycleTime >= w->cycleTime && w->cycleTime > 0)
                        k = int(w->ghostCycleTime / w->cycleTime + 0.5);
                    n = std::max(0, n - k);
                } else {
                    n -= 1;
                }
                const int C = slot->fullLoad[g], Rv = slot->reserve[g];
                // The reserve tops the stock up at once: 29 of 30 with a reserve of 10 becomes 30
                // and leaves 9, so a full stock starts to fall only when the reserve is empty.
                if (Rv != 0 && C != 0 && n < C) {
                    const int m = std::min(Rv, C - n);
                    slot->reserve[g] = uint16_t(Rv - m);
                    n += m;
                }
                slot->rounds[g] = int16_t(n);
                if (flags & weapAF_INFANTRY)
                    fpFPSWeaponFired(slot, matrix, vehicle);
                const int K = w->clipSize;
                if (K != 0) {
                    // For vehicles a reload is due at each full multiple of K missing from the
                    // load: 100 rounds with clips of 20 reload at 80, 60, 40 and 20, not at 0.
                    if (flags & weapAF_INFANTRY) {
                        if (fpFPSNeedsReload(slot, g)) {
                            fpFPSStartAutoReload();
                            startReload(slot, now);
                        }
                    } else if (n > 0 && C - n > 0 && (C - n) % K == 0) {
                        // A reserve that refills the stock leaves C - n at 0: no reload then.
                        startReload(slot, now);
                    }
                }
            }
        }
        T += once ? 0.0 : cycle;
        if (remote && (flags & weapAF_MODEL_AMMO_CHOICE) && vehicle && !vehicle->modelData)
            tslAnimStartEvent(vehModelPart(vehicle, 7), 6);
        // The next call lifts the 0 to the start of its frame, so the ghost cycle does not hold
        // back a remote single shot.
        if (remote && w->fireType == weapFT_SINGLESHOT && !(flags & weapAF_AUTOGUN))
            T = 0;
        T += (2.0 * weapmath::unit() - 1.0) * (once ? 0.0 : cycle) * 0.1;
        if (once || w->fireType == weapFT_SINGLESHOT || !(now > T))
            break;
    }
    if (once && !(T > now))
        T = now; // the next call may fire again, but never twice in one call
    if (shot) {
        g_lastShotClock = gmlpFrameTime;
        if (vehicle) {
            // The clock never reads 0 once running; 0 stays "never fired".
            vehicle->lastFiredTime = gmlpFrameTime ? gmlpFrameTime : 1;
            mlEndSpawnProtection(vehicle);
        }
    }
    return shot ? 1 : 0;
}

// Returns the number of groups that grew, not the rounds added. A positive fraction adds that part
// of the full load, rounded down: 0.25 of 40 is 10, of 3 is 0. Otherwise one clip is added, or one
// round without a clip size. Groups with no full load or an unlimited stock are passed over, and
// no group is filled above its full load.
int weapResupply(VehicleWeaponSlot* slot, float fraction, int)
{
    if (!slot)
        return 0;
    int grown = 0;
    for (int g = 0; g < 4; ++g) {
        const int C = slot->fullLoad[g], s = slot->rounds[g];
        if (C == 0 || s < 0)
            continue;
        int d = fraction > 0 ? int(float(C) * fraction)
                             : (slot->weapon && slot->weapon->clipSize ? slot->weapon->clipSize : 1);
        if (s < C) {
            const int m = std::min(d, C - s);
            if (m > 0) {
                slot->rounds[g] = int16_t(s + m);
                ++grown;
            }
        }
    }
    return grown;
}

// ---- placement preview ------------------------------------------------------------------------------

weapAmmo* weapGetPlacementPreview() { return g_preview; }
int weapGetPlacementValid() { return g_placementValid; }
void weapSetPlacementValid(int valid) { g_placementValid = valid; }

void weapClearPlacementPreview()
{
    if (g_preview)
        weapMarkAmmoDead(g_preview);
    g_preview = nullptr;
}

// Moves the existing preview charge or makes one, and drops it as soon as no surface is in reach.
// While a preview exists, g_placementValid tells whether its carrier is slow enough for placing.
void weapPreviewPlacedCharge(VehicleWeaponSlot* slot, Vehicle* vehicle, const float matrix[16],
                             const double position[3], int remote, uint32_t flags)
{
    if (!slot || !slot->weapon || slot->weapon->isPlaced != 1 || !matrix || !position) {
        weapClearPlacementPreview();
        return;
    }
    weapAmmoType* ammo = weapSelectAmmoType(slot, flags, vehicle, remote);
    const Ray ray = placementRay(matrix, position, remote);
    Placement p{};
    if (!(ray.length >= std::sqrt(0.1f)) || !findPlacement(ray, remote, &p)) {
        weapClearPlacementPreview();
        return;
    }
    const float inward[3] = {-p.normal[0], -p.normal[1], -p.normal[2]};
    const double now = weapNow();
    int r;
    if (g_preview && g_preview->inUse)
        r = weapMovePlacedCharge(g_preview, p.point, p.normal, inward, flags, now, ammo, p.node, nullptr);
    else
        r = weapPlaceCharge(p.point, p.normal, inward, flags, now, ammo, p.node, nullptr, &g_preview);
    if (r != 0 || !g_preview) {
        weapClearPlacementPreview();
        return;
    }
    // Restarting the clock on each call keeps the preview from reaching the end of its lifetime.
    g_preview->launchTime = g_preview->updateTime = now;
    g_placementValid = 1;
    if (auto* carrier = static_cast<Vehicle*>(p.vehicle)) {
        const double speed = weapmath::length(carrier->velocity);
        // With a limit of 2 a carrier at 1.9 is accepted and one at 2.0 is not; the preview stays
        // either way.
        if (speed >= slot->weapon->maxPlaceSpeed)
            g_placementValid = 0;
    }
}

// ---- the soldiers' shown shots --------------------------------------------------------------------

WeapShownShot& weapLastShownShot()
{
    static WeapShownShot record;
    return record;
}

VehicleWeaponSlot* weapRowSlot(Vehicle* vehicle, const void* row)
{
    if (!vehicle || !row)
        return nullptr;
    // Only the start of a row of this soldier's own table names a group.
    const uintptr_t at = reinterpret_cast<uintptr_t>(row);
    // Addresses are compared as integers because row may point outside the table, where the order
    // of raw pointers is unspecified.
    const uintptr_t first = reinterpret_cast<uintptr_t>(&vehicle->weaponRows[0]);
    const size_t rows = sizeof vehicle->weaponRows / sizeof vehicle->weaponRows[0];
    if (at < first || (at - first) % sizeof(VehWeaponRow) != 0)
        return nullptr;
    const size_t index = (at - first) / sizeof(VehWeaponRow);
    if (index >= rows || index * 4 >= size_t(VEH_WEAPON_SLOTS))
        return nullptr;
    return &vehicle->weaponSlots[index * 4];
}

// Records the shot before trying it, so the record also shows refused ones; position and matrix
// are copied unchecked and must not be null. The force is worked out and dropped.
int weapFire(void* result, const void* slot, const double position[3], void*, const float matrix[16], float elapsed,
             float clock, int damage, int remote, uint32_t flags, void*, void*, void*, Vehicle* vehicle)
{
    WeapShownShot& r = weapLastShownShot();
    ++r.calls;
    r.slot = slot;
    std::memcpy(r.position, position, sizeof r.position);
    std::memcpy(r.matrix, matrix, sizeof r.matrix);
    r.elapsed = elapsed;
    r.clock = clock;
    r.flags = flags;
    r.vehicle = vehicle;
    int answer = 0;
    // A group without a weapon type refuses quietly: the soldier carries nothing in that row.
    VehicleWeaponSlot* group = weapRowSlot(vehicle, slot);
    if (group && group->weapon) {
        double force[3];
        answer = weapFire(force, group, position, vehicle->velocity, matrix, double(elapsed), double(clock), damage,
                          remote, flags, static_cast<OBJECT*>(nullptr), static_cast<const float*>(nullptr),
                          static_cast<double*>(nullptr), vehicle);
    }
    if (result)
        *static_cast<int*>(result) = answer;
    return answer;
}
