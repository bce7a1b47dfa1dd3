// The weapon-mount tick of the own vehicle: triggers and crew checks, belt changes, firing,
// jettison, jams and ammunition cook-off, convergence, mass and the drag of external bombs.
#include "veh/vehmount.h"

#include "core/dbg.h"
#include "core/rand.h"
#include "core/world.h"
#include "fx/visdam.h"
#include "hud/gunsight.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "ml/mlmount.h"
#include "net/netjournal.h"
#include "ui/chat_session.h"
#include "veh/fmammo.h"
#include "veh/fmatmos.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "veh/vehweapon.h"
#include "weap/weapammo.h"
#include "weap/weapfx.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/trncd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr uint32_t kTorpedoKind = 4;

VehicleMountState& state(VehicleModelData* d) { return d->fm.mount; }

// A slot without a weapon counts as not single-shot.
bool singleShot(const VehicleWeaponSlot& s) { return s.weapon && s.weapon->fireType == weapFT_SINGLESHOT; }

// Masked so that it can always index the four belts.
int current(const VehicleWeaponSlot& s) { return s.currentBelt & 3; }

bool hasRoundsNow(const VehicleWeaponSlot& s) { return s.rounds[current(s)] > 0; }

// Gives 0 when the data, vehicle or type is missing.
int vehicleType(const VehicleModelData* d)
{
    return d && d->vehicle && d->vehicle->type ? d->vehicle->type->Type : 0;
}

OBJECT* modelRoot(const VehicleModelData* d)
{
    return d && d->vehicle && d->vehicle->objectData ? d->vehicle->objectData->root : nullptr;
}

// Flattens the rotation row by row, so bodyToWorld[1][2] becomes o[5], which vehMountFireAllowed
// reads for the pitch.
void orientationOf(double o[9], const VehicleModelData* d)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            o[r * 3 + c] = d->bodyToWorld[r][c];
}

double speedOf(const VehicleModelData* d)
{
    const double* v = d->worldState.velocity;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void chatLine(const char* key, const std::vector<std::string>& texts)
{
    chatPrintLocArgs(-1, -1, int32_t(0xffffffff), key, texts);
}

// Hit locations count from 1, leaving 0 for a missing type, an empty name or no match. Of equal
// names the first wins.
int hitMapOf(const VehicleModelData* d, const char* name)
{
    const VehicleType* t = d && d->vehicle ? d->vehicle->type : nullptr;
    if (!t || !name || !*name)
        return 0;
    for (int i = 0; i < VEH_MAX_HITLIST; ++i)
        if (std::strncmp(t->componentNames[i], name, 32) == 0)
            return i + 1;
    return 0;
}

// Sets off one round or the mount's whole stock and passes the energy to the components the mount
// names. vehMountAmmoDamage calls it once its random draws have all come out against the mount.
void cookOff(VehicleWeaponMount* m, VehicleComponent* c, VehicleModelData* d)
{
    int w = -1;
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            if (m->slots[i].rounds[b] > 0)
                w = i;
    // The search doesn't stop at the first find, so the last weapon with rounds is taken: with 0
    // and 2 loaded, w is 2.
    if (w < 0) {
        dbgMessage(4, 1, "Error! Exploding ammo for weapon that is emtpy(1)!");
        w = 0;
    }
    VehicleWeaponSlot& s = m->slots[w];
    int belt = -1;
    // Here the lowest-numbered belt with rounds is taken.
    if (s.rounds[0] > 0)
        belt = 0;
    else
        for (int b = 1; b < 4 && belt < 0; ++b)
            if (s.rounds[b] > 0)
                belt = b;
    if (belt < 0) {
        dbgMessage(4, 1, "Error! Exploding ammo for weapon that is empty(2)!");
        belt = 0;
        // One round is put in so that the count taken off below ends at 0, not -1, and the total
        // of a full burst isn't zero.
        s.rounds[0] = 1;
    }
    // A belt has eight entries, so the next one is held to 7; a belt without a pattern uses entry
    // 0.
    const int at = s.beltLength[belt] ? std::min<int>(s.nextBeltEntry[belt], 7) : 0;
    const weapAmmoType* round = s.belts[belt][at];
    if (!round)
        return;
    // The factors make 0.005, a hundredth of the half in the kinetic energy formula. A round of
    // weight 0.1 at 800 gives 320.
    double energy = double(round->velocity) * round->velocity * round->weight * 0.05 * 0.1;
    // The more likely outcome: a single round goes. It jams the mount unless the weapon is
    // single-shot.
    if (persRandomUnit() > 0.3f) {
        s.rounds[belt] = int16_t(s.rounds[belt] - 1);
        if (!singleShot(s))
            m->jammed = 1;
    } else {
        // Otherwise everything goes. All belts of all slots are counted and emptied in one pass,
        // and the energy grows with the count: 200 rounds of 320 make 64000.
        m->jammed = 1;
        int total = 0;
        for (auto& slot : m->slots)
            for (int b = 0; b < 4; ++b) {
                total += std::max<int>(slot.rounds[b], 0);
                slot.rounds[b] = 0;
            }
        energy *= total;
    }
    Vehicle* v = d->vehicle;
    visdamSetPartStateByName(v, "tankfire", 1);
    visdamSetPartStateByName(v, "ammocook", 1);
    visdamMakeWreck(v, 0);
    // Each named component takes the full energy; it isn't shared out among them.
    for (const char* name : m->ammoExplosionComponents) {
        if (!name[0])
            continue;
        const int n = hitMapOf(d, name);
        if (n == 0)
            dbgMessage(4, 1, "Attempting to fuel-damage hit location %s, component %s, hit location not found", name,
                       c->name);
        else
            vehApplyDamageToVehicleComponent(v, n, energy, 0, nullptr);
    }
}

} // namespace

// Tells whether the current crew station may work a mount at this position. Station 0 passes
// everyone, even with no type loaded.
bool vehMountCrewStationOk(const VehicleModelData* d, int crewPosition)
{
    if (!d)
        return false;
    const int station = d->fm.mount.currentCrewStation;
    if (station == 0)
        return true;
    // Without a type or with a position outside the table there is no station to match.
    const VehicleType* t = d->vehicle ? d->vehicle->type : nullptr;
    return t && crewPosition >= 0 && crewPosition < VEH_POSITIONS && t->stationNumber[crewPosition] == station;
}

// Turns this tick's hits into jams and cook-off. Hit slot 0 is the weapon itself, slots 1 and 2
// its ammunition, and each has its own running damage and its own limit.
void vehMountAmmoDamage(VehicleWeaponMount* m, VehicleComponent* c, VehicleModelData* d)
{
    if (!m || !c || !d)
        return;
    if (c->slotHits[0] > 0) {
        c->damage += c->slotDamage[0];
        // Testing the jam first keeps the message to the moment the mount jams.
        if (c->damage > c->damageLevels[0] && !m->jammed) {
            m->jammed = 1;
            dbgMessage(4, 2, "Weapon jammed due to damage to weapon");
        }
    }
    // Damage to the weapon has been applied by now whatever the station; only the ammunition part
    // depends on it.
    if (!vehMountCrewStationOk(d, m->crewPosition))
        return;
    int n = 0;
    double sum = 0;
    for (int s = 1; s <= 2; ++s)
        if (c->slotHits[s] > 0) {
            m->ammoDamage += c->slotDamage[s];
            sum += c->slotDamage[s];
            ++n;
        }
    if (n == 0)
        return;
    // The first weapon stands for the mount: if it is single-shot, ammunition damage doesn't jam
    // it.
    if (m->ammoDamage > c->damageLevels[1] && !m->jammed && !singleShot(m->slots[0])) {
        m->jammed = 1;
        dbgMessage(4, 2, "Weapon jammed due to damage to ammo");
    }
    // n counts the slots that were hit, one or two, and each gives one chance of a cook-off.
    const double mean = sum / n;
    for (int k = 0; k < n; ++k) {
        // A mean damage of 900 gives a chance of 30/300, halved by the first draw to 0.05. The
        // negated comparisons also refuse a NaN damage, which would fail any test.
        if (!(persRandomUnit() < 0.5f) || !(persRandomUnit() < std::sqrt(std::max(mean, 0.0)) / 300.0))
            continue;
        // Counted anew for each chance, because a cook-off just before may have emptied the belts.
        double rounds = 0, full = 0;
        for (const auto& slot : m->slots)
            for (int b = 0; b < 4; ++b) {
                rounds += std::max<int>(slot.rounds[b], 0);
                full += slot.fullLoad[b];
            }
        // Fewer rounds make a cook-off less likely: at half load the 0.05 above drops to 0.025.
        // With no full load recorded this draw is skipped, which also avoids dividing by zero.
        if (full != 0 && !(persRandomUnit() < rounds / full))
            continue;
        cookOff(m, c, d);
    }
}

// Checks that the vehicle's attitude allows a release. Type 1 mounts accept up to 30 degrees of
// bank, others 90; the pitch limit is the mount's dive angle and holds for climbing and diving
// alike.
int vehMountFireAllowed(const VehicleWeaponMount* m, const double o[9])
{
    if (!m || !o)
        return 0;
    // Rounding can push a matrix element slightly past 1, where asin gives NaN; the clamp prevents
    // that.
    const double pitch = std::asin(std::clamp(o[5], -1.0, 1.0)) * kRadToDeg;
    double bank = std::fabs(std::asin(std::clamp(o[2], -1.0, 1.0))) * kRadToDeg;
    // asin can't tell upright from inverted. When inverted, the added 180 puts the bank beyond
    // both limits.
    if (o[8] < 0)
        bank += 180;
    const double bankLimit = m->bombMountType == 1 ? 30 : 90;
    // A dive angle of 0 means no limit, since pitch can't exceed 90.
    const double dive = m->diveAngle == 0 ? 90 : m->diveAngle;
    return bank <= bankLimit && std::fabs(pitch) <= dive ? 1 : 0;
}

// Passes one weapon to weapFire with its muzzle place, velocity and axes. The impulse is cleared
// first, so a caller reads zero after an early return; nextFire isn't cleared and must be set by
// the caller.
void vehMountFireWeapon(VehicleWeaponMount* m, VehicleModelData* d, int tickMs, uint32_t gameMs, OBJECT* modelObject,
                        double impulse[3], double* nextFire, int w, int ownVehicle)
{
    if (impulse)
        impulse[0] = impulse[1] = impulse[2] = 0;
    if (!m || !d || w < 0 || w >= 8 || !m->weaponObjects[w])
        return;
    float matrix[16];
    double model[3], world[3], velocity[3];
    if (!vehMuzzleGeometry(m, w, d, matrix, model, world, velocity))
        return;
    const int type = vehicleType(d);
    // Only the own vehicle of these three types fires as the weapon's object; the rest fire as the
    // model object passed in.
    OBJECT* shooter = ownVehicle && (type == VEH_TYPE_AIR || type == VEH_TYPE_GROUND || type == VEH_TYPE_SEA)
                          ? m->weaponObjects[w]
                          : modelObject;
    uint32_t flags = 0x80;
    if (m->colliderType == 1)
        flags += 8;
    else if (m->colliderType == 2)
        flags += 16;
    else if (m->colliderType == 3)
        flags += 4;
    VehicleWeaponSlot& s = m->slots[w];
    // The belt index is kept so that the counts before and after the shot are of the same belt.
    const int b = current(s);
    const int before = s.rounds[b];
    double force[3] = {0, 0, 0};
    weapFire(force, &s, world, velocity, matrix, tickMs / 1000.0, gameMs / 1000.0, 1, 0, flags, shooter,
             m->weaponObjects[w]->offsetPoint, nextFire, d->vehicle);
    if (impulse)
        std::memcpy(impulse, force, sizeof force);
    // Only the call that empties the belt hides the object, not later calls on an empty one.
    if (before > 0 && s.rounds[b] <= 0 && m->weaponHideObjects[w])
        obtreeHide(m->weaponHideObjects[w]);
}

// Runs all weapons of the mount, even with allowed at 0, because that path also changes belts and
// stops sounds. Shots are added to recoil without clearing it; vehUpdateReload does that. Returns
// 1 if at least one weapon fired.
int vehMountFire(VehicleWeaponMount* m, VehicleModelData* d, int tickMs, VehicleComponent* c, uint32_t gameMs,
                 OBJECT* modelObject, double recoil[3], int allowed)
{
    if (!m || !d)
        return 0;
    VehicleMountState& S = state(d);
    const double now = gameMs / 1000.0;
    bool fired = false;
    double lastNext = 0;
    OBJECT* soundObject = modelRoot(d);
    for (int i = 0; i < m->weaponCount && i < 8; ++i) {
        VehicleWeaponSlot& s = m->slots[i];
        if (!s.weapon)
            continue;
        bool shot = allowed && !weapIsCycling(&s, now);
        if (shot && m->checkIfBlocked) {
            float matrix[16];
            double world[3];
            if (vehMuzzleGeometry(m, i, d, matrix, nullptr, world, nullptr)) {
                Vec3f a, e;
                worldToRender(&a, Vec3d{world[0], world[1], world[2]});
                // The line runs 1000 units from the muzzle along the weapon's second axis. A
                // vehicle hit along it holds the shot.
                worldToRender(&e, Vec3d{world[0] + matrix[4] * 1000.0, world[1] + matrix[5] * 1000.0,
                                        world[2] + matrix[6] * 1000.0});
                const float start[3] = {a.x, a.y, a.z}, end[3] = {e.x, e.y, e.z};
                // The polygon tests keep a reserve of places: room for a few hits beyond it.
                weapHitRecord hits[TRNCD_RESERVE + 4];
                weapHitRecord* cursor = hits;
                int left = TRNCD_RESERVE + 4;
                weapCollideWithVehicles(&cursor, &left, start, end, now, now, 0, 0, 0, 0, 0);
                if (cursor != hits)
                    shot = false;
            }
        }
        // This kind is released only at a speed of 70 or less and a height of 60 or less: at 80
        // and 20 it is held. The negated test also holds it when a value is NaN.
        if (shot && s.weapon->ghostAmmo && uint32_t(s.weapon->ghostAmmo->kind) == kTorpedoKind &&
            !(speedOf(d) <= 70 && d->modelPosition[2] <= 60))
            shot = false;
        if (!shot) {
            // A chosen belt is taken up while the weapon isn't shooting. pendingBelt is the belt's
            // index plus 1, with 0 for none, so 3 means belt 2. It waits as long as that belt is
            // empty.
            if (s.pendingBelt && s.rounds[(s.pendingBelt - 1) & 3] > 0) {
                s.currentBelt = uint16_t((s.pendingBelt - 1) & 3);
                s.pendingBelt = 0;
                s.lastBeltChange = now;
            }
            weapfxWeaponStopSound(m, i, 0);
            continue;
        }
        const int b = current(s);
        const int before = s.rounds[b];
        double impulse[3], next = 0;
        vehMountFireWeapon(m, d, tickMs, gameMs, modelObject, impulse, &next, i, 1);
        // This shot emptied the belt. The belt chosen by the player comes first; otherwise the
        // lowest-numbered one with rounds is taken, which can't be the one just emptied.
        if (before > 0 && s.rounds[b] <= 0) {
            if (s.pendingBelt && s.rounds[(s.pendingBelt - 1) & 3] > 0) {
                s.currentBelt = uint16_t((s.pendingBelt - 1) & 3);
                s.pendingBelt = 0;
            } else {
                for (int k = 0; k < 4; ++k)
                    if (s.rounds[k] > 0) {
                        // The message names both belts, so it is left out if either has no name.
                        if (s.beltNames[b][0] && s.beltNames[k][0])
                            chatLine("loc.english.851", {s.beltNames[b], c ? c->name : "", s.beltNames[k]});
                        s.currentBelt = uint16_t(k);
                        break;
                    }
            }
            s.lastBeltChange = now;
        }
        // The impulse, not the round count, tells that a shot was made.
        if (std::fabs(impulse[0]) > 0.01 || std::fabs(impulse[1]) > 0.01 || std::fabs(impulse[2]) > 0.01) {
            fired = true;
            lastNext = next;
            // A pickle mount releases once per press. The press is used up only after a real shot,
            // so one that was refused isn't lost here. Type 3 answers both triggers and clears
            // both.
            if (m->pickleMount) {
                if (m->triggerType == 1 || m->triggerType == 3)
                    mlClearPrimaryTrigger();
                if (m->triggerType == 2 || m->triggerType == 3)
                    mlClearSecondaryTrigger();
            }
            if (m->gunSmokeLevel > 0) {
                S.gunSmoke += m->gunSmokeLevel;
                S.gunSmokeTime = gameMs;
            }
            weapfxWeaponFireSound(m, i, before, c ? c->position : nullptr, soundObject);
            if (recoil)
                for (int k = 0; k < 3; ++k)
                    recoil[k] += impulse[k];
        } else if (!hasRoundsNow(s)) {
            // Tested after the belt change, so the sound goes on if another belt has taken over.
            weapfxWeaponStopSound(m, i, 0);
        }
    }
    if (fired && d->vehicle && m->mountNumber != 0) {
        const int group = vehTypeWeaponGroup(d->vehicle->type, m->loadoutNumber, m->mountNumber);
        if (group >= 0) {
            // Kept in milliseconds: a next shot at 12.5 seconds becomes 12500. With several
            // weapons, the last one that fired sets it.
            S.groupNextFire[group] = int32_t(lastNext * 1000.0);
            S.groupValue[group] = 1;
            // The own report tells the others this group fired (it clears the mark once sent).
            d->groupFiring[group] = 1;
        }
    }
    return fired ? 1 : 0;
}

// Drops the load in a single tick by firing once for each round in belt 0 and adds the impulses to
// recoil.
void vehMountJettison(VehicleWeaponMount* m, VehicleModelData* d, int tickMs, uint32_t gameMs, OBJECT* modelObject,
                      double recoil[3])
{
    if (!m || !d)
        return;
    for (int i = 0; i < m->weaponCount && i < 8; ++i) {
        VehicleWeaponSlot& s = m->slots[i];
        if (!m->weaponObjects[i] || !s.weapon)
            continue;
        // Taken before the loop because firing lowers the count. A negative count drops nothing,
        // and the cap bounds the work in one tick.
        const int count = std::min<int>(s.rounds[0], 4096);
        for (int k = 0; k < count; ++k) {
            // Cleared before each round, or the weapon's firing interval would hold back all but
            // the first.
            s.nextFireTime = 0;
            double impulse[3], next = 0;
            vehMountFireWeapon(m, d, tickMs, gameMs, modelObject, impulse, &next, i, 1);
            if (recoil)
                for (int a = 0; a < 3; ++a)
                    recoil[a] += impulse[a];
        }
    }
}

// Aims the guns at a point on the line of sight of the view object, named "gview2" for gun view 2.
// Each early return leaves convergenceDone unset, so vehUpdateReload calls again next tick; after
// a success it doesn't.
void vehMountConvergence(VehicleWeaponMount* m, VehicleModelData* d, double distance)
{
    if (!m || !d || m->gunView <= 0)
        return;
    OBJECT* root = modelRoot(d);
    char name[32];
    std::snprintf(name, sizeof name, "gview%d", m->gunView);
    OBJECT* view = nullptr;
    if (root)
        obtreeFindByName(&view, root, name);
    if (!view)
        return;
    OBJECT* first = m->weaponObjects[0];
    if (!first)
        return;
    // The guns are raised by the drop of the first round of belt 1 over that distance.
    float drop = 0;
    const weapAmmoType* round = m->slots[0].belts[0][0];
    // Without a round or a usable angle the guns are aimed with no raise.
    if (!round || !persGunsightCalcMortarSightAngle(&drop, round->name, float(distance)))
        drop = 0;
    float matrix[16];
    // Without the world matrices (not yet placed) the next tick tries again.
    if (!persGunsightMatrix(matrix, first, view, float(distance), drop))
        return;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m->convergenceMatrix[r][c] = matrix[r * 4 + c];
    // All guns with a DOF frame get the matrix worked out for the first one; the flag makes it
    // their explicit local transform.
    for (OBJECT* gun : m->weaponObjects)
        if (gun && gun->dof) {
            std::memcpy(gun->dof->explicitLocal, matrix, sizeof matrix);
            gun->dof->flags |= DOF_EXPLICIT;
        }
    m->convergenceDone = 1;
}

// Subtracts from force the drag of the rounds still hanging on the mount, so the force must
// already hold a value.
void vehMountExternalDrag(const VehicleWeaponMount* m, const VehicleModelData* d, double force[3])
{
    if (!m || !d || !force)
        return;
    const double* v = d->worldState.velocity;
    const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double altitude = d->modelPosition[2];
    double a = 0, rho = 0;
    fmSpeedOfSound(altitude, &a);
    fmAirDensity(altitude, &rho);
    // The guard gives Mach 0 if no speed of sound was found, in place of a division by zero.
    const double cd = weapDragCoefficient(a > 0 ? speed / a : 0.0);
    for (int i = 0; i < m->weaponCount && i < 8; ++i) {
        const VehicleWeaponSlot& s = m->slots[i];
        const weapAmmoType* t = s.weapon ? s.weapon->ammo[0] : nullptr;
        // A zero ballistic coefficient would divide by zero below, so such ammunition adds no
        // drag.
        if (!t || s.rounds[0] <= 0 || !(t->ballisticCoefficient != 0))
            continue;
        // The speed enters here and again through v[j], so the drag grows with its square. It also
        // follows the count: four rounds drag four times as much as one.
        const double k = s.rounds[0] * double(t->weight) * (rho * cd * speed / (double(t->ballisticCoefficient) * 1790.0));
        for (int j = 0; j < 3; ++j)
            force[j] -= k * v[j];
    }
}

// One tick of one mount. Damage comes first so that a new jam already stops this tick's shots;
// mass and round counts come after firing so that they show what is left. The outputs are cleared
// before anything can return. Returns -1 if the component isn't a placed weapon mount or there is
// no vehicle data, else 0.
int vehUpdateReload(double recoil[3], VehicleComponent* c, VehicleModelData* d, int tickMs, uint32_t gameMs,
                    int* primaryFire, int* secondaryFire, OBJECT* modelObject, VehicleComponentTable*,
                    double convergence, int* result)
{
    if (recoil)
        recoil[0] = recoil[1] = recoil[2] = 0;
    if (primaryFire)
        *primaryFire = 0;
    if (secondaryFire)
        *secondaryFire = 0;
    if (result)
        *result = 0;
    // detail is cast only after the component's type has confirmed that it holds a mount.
    auto* m = c && c->type == VEH_COMP_WEAPONMOUNT ? static_cast<VehicleWeaponMount*>(c->detail) : nullptr;
    if (!m || !m->mountObject || !d)
        return -1;
    VehicleMountState& S = state(d);
    const int crew = persGetCrewPosition();
    const double now = gameMs / 1000.0;
    vehMountAmmoDamage(m, c, d);
    for (int i = 0; i < m->weaponCount && i < 8; ++i) {
        const int cycling = m->slots[i].weapon ? weapIsCycling(&m->slots[i], now) : 0;
        // Last tick's state is kept so that the reload sound starts once, as cycling begins, and
        // not on each tick of it.
        if (cycling && !m->previousCycling[i])
            weapfxWeaponReloadSound(m, i, c->position, modelRoot(d));
        m->previousCycling[i] = cycling;
    }
    double orientation[9];
    orientationOf(orientation, d);
    const bool stationOk = vehMountCrewStationOk(d, m->crewPosition);
    const bool manned = crew == m->crewPosition;
    if (!S.jettisonRequest) {
        // Local copies: the pickle rules below change them for this mount without touching the
        // triggers that other mounts read.
        int primary = S.primaryTrigger[0], secondary = S.secondaryTrigger[0];
        // A held trigger isn't enough for a pickle mount; it also needs a press not yet used. For
        // type 3 a press of either trigger will do.
        if (m->pickleMount) {
            if (m->triggerType == 1)
                primary = primary && mlPrimaryTriggerPressed();
            else if (m->triggerType == 2)
                secondary = secondary && mlSecondaryTriggerPressed();
            else if (m->triggerType == 3 && !mlPrimaryTriggerPressed() && !mlSecondaryTriggerPressed())
                primary = secondary = 0;
        }
        if (S.reloadRequest == 1 && manned) {
            for (int i = 0; i < m->weaponCount && i < 8; ++i) {
                VehicleWeaponSlot& s = m->slots[i];
                // Counting on from a belt already pending lets repeated requests step through the
                // belts. With belt 0 in use and 1 and 3 loaded, the first request picks 1 and the
                // second skips empty 2 for 3. vehMountFire makes the change itself.
                const int from = s.pendingBelt ? (s.pendingBelt - 1) & 3 : current(s);
                for (int step = 1; step < 4; ++step) {
                    const int b = (from + step) & 3;
                    if (s.rounds[b] > 0) {
                        s.pendingBelt = uint16_t(b + 1);
                        if (s.beltNames[b][0])
                            chatLine("vehicles.reload", {s.beltNames[b]});
                        break;
                    }
                }
            }
        }
        bool requested = false;
        if ((m->triggerType == 1 || m->triggerType == 3) && primary && manned && stationOk) {
            requested = true;
            for (int i = 0; i < m->weaponCount && i < 8; ++i) {
                const VehicleWeaponSlot& s = m->slots[i];
                // Reported to the caller only for weapons that can keep firing: not single-shot,
                // not jammed and with rounds in the current belt.
                if (s.weapon && hasRoundsNow(s) && !singleShot(s) && !m->jammed && primaryFire)
                    *primaryFire = 1;
            }
        }
        // Selectors count from 1 and the selection from 0, so selection 0 works the mounts of
        // selector 1.
        if ((m->triggerType == 2 || m->triggerType == 3) && secondary && manned && stationOk &&
            (m->selectorNumber == S.selectedSelector + 1 || m->selectorNumber == 99)) {
            requested = true;
            for (int i = 0; i < m->weaponCount && i < 8; ++i) {
                const VehicleWeaponSlot& s = m->slots[i];
                if (s.weapon && hasRoundsNow(s) && uint32_t(s.holdWord) != 1 && !m->jammed && secondaryFire)
                    *secondaryFire = 1;
            }
        }
        bool allowed = requested && !m->jammed;
        // Mounts inside a bomb bay wait for it to open.
        if (m->useBombBay == 1 && !d->bombBayOpen)
            allowed = false;
        if (m->bombMountType != 0 && !vehMountFireAllowed(m, orientation))
            allowed = false;
        // The mount's minimum wins over a shorter setting: 300 against 200 aims at 300.
        if (m->gunView && !m->convergenceDone)
            vehMountConvergence(m, d, std::max(double(m->minConvergence), convergence));
        const int fired = vehMountFire(m, d, tickMs, c, gameMs, modelObject, recoil, allowed ? 1 : 0);
        if (result)
            *result = fired;
    } else if (m->bombMountType != 0 && crew >= 0 && crew < 16 && m->jettisonPositions[crew] &&
               vehMountFireAllowed(m, orientation) && stationOk) {
        // Reached only on a jettison request, from a crew position the mount lists and within the
        // same attitude limits as a normal release.
        vehMountJettison(m, d, tickMs, gameMs, modelObject, recoil);
    }
    vehUpdateMountMass(m, c, modelRoot(d));
    // Only the belts in use are counted. Mount number 1 goes to entry 0, and numbers outside 1 to
    // 16 have no entry.
    if (m->mountNumber >= 1 && m->mountNumber <= 16) {
        int sum = 0;
        for (int i = 0; i < m->weaponCount && i < 8; ++i)
            sum += std::max<int>(m->slots[i].rounds[current(m->slots[i])], 0);
        S.mountRounds[m->mountNumber - 1] = sum;
    }
    // The drag goes into the same array as the recoil, so the caller gets one combined force.
    if (m->bombMountType == 2 && recoil)
        vehMountExternalDrag(m, d, recoil);
    return 0;
}
