// Weapon mounts in the modelling tick, the trigger words and the small own-vehicle questions.
#include "ml/mlmount.h"

#include "hud/pers.h"
#include "ml/mlloop.h"
#include "ml/mlmodel.h"
#include "ui/chat_session.h"
#include "ui/uiloc.h"
#include "veh/fmairfoil.h"
#include "veh/fmammo.h"
#include "veh/fmengine.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Null while the player has no vehicle, and also while that vehicle carries no modelling record,
// so callers test a single pointer.
VehicleModelData* ownModel()
{
    Vehicle* v = playerGetVehicle();
    return v ? v->modelData : nullptr;
}

// The identity is the weapon's place in the type table plus one, found by comparing pointers: the
// first entry gives 1, and 0 is left to mean no match.
int weaponIdentity(const weaponType* w)
{
    for (int i = 0, n = weaponTypeCount(); i < n; ++i)
        if (weaponTypeAt(i) == w)
            return i + 1;
    return 0;
}

void fillReadout(MountReadout& r, const VehicleWeaponSlot& s, bool add)
{
    // The mask keeps the belt index within 0 to 3, whatever currentBelt holds.
    const int b = s.currentBelt & 3;
    const int left = std::max<int>(s.rounds[b], 0);
    r.rounds = add ? r.rounds + left : left;
    r.magazines = 0;
    r.weaponId = weaponIdentity(s.weapon);
    const weapAmmoType* t = s.belts[b][0];
    if (t && t->name[0])
        std::snprintf(r.ammoName, sizeof r.ammoName, "%s", t->name);
    // Without a weapon the size is 0, which skips the split into magazines below.
    const int size = s.weapon ? s.weapon->clipSize : 0;
    if (size > 1 && r.rounds > 1) {
        // The minus 1 keeps a full magazine in the rounds instead of showing zero. With a clip of
        // 30, 60 rounds give 59 / 30 = 1 magazine and 30 rounds; 61 give 2 magazines and 1 round.
        r.magazines = (r.rounds - 1) / size;
        r.rounds -= r.magazines * size;
    }
}

void mountReadouts(VehicleWeaponMount* m, VehicleModelData* d)
{
    const VehicleWeaponSlot& s = m->slots[0];
    // Only mounts of the crew position the player now holds reach the readouts; only slot 0 of a
    // mount is looked at.
    if (m->weaponCount <= 0 || !s.weapon || persGetCrewPosition() != m->crewPosition)
        return;
    VehicleMountState& S = d->fm.mount;
    // Trigger type 1 is primary, 2 secondary, and 3 feeds both readouts.
    if (m->triggerType == 1 || m->triggerType == 3)
        fillReadout(S.primaryReadout, s, true);
    if (m->triggerType == 2 || m->triggerType == 3) {
        fillReadout(S.secondaryReadout, s, false);
        // Selector numbers count from 1 and selectedSelector from 0, so selection 0 matches mounts
        // numbered 1.
        if (m->selectorNumber == S.selectedSelector + 1) {
            // The first matching mount of the tick names the weapon; later ones leave it alone.
            if (!S.secondaryWeapon)
                S.secondaryWeapon = s.weapon->ammo[0];
            if (m->addToGroupAmmoCount) {
                // -1 says that no mount has counted yet. The first one turns it into 0 before
                // adding, so an empty group reads 0 and stays distinct from no group. Two mounts
                // holding 1 of 1 and 0 of 1 give 1 of 2.
                if (S.ordnanceRemaining == -1) {
                    S.ordnanceRemaining = 0;
                    S.ordnanceTotal = 0;
                }
                S.ordnanceRemaining += std::max<int>(s.rounds[0], 0);
                S.ordnanceTotal += s.fullLoad[0];
            }
        }
    }
}

void criticalMount(VehicleComponent* k, VehicleModelData* d, const VehicleWeaponMount* m)
{
    const bool failed = m->jammed != 0;
    // The alert is limited to mount 1 of a ground vehicle, and killerSent silences it once a kill
    // has been noted. It is tested ahead of mlCriticalFailureCheck because that call can note the
    // kill.
    if (failed && k->criticalPrimary && !d->killerSent && m->mountNumber == 1 && d->vehicle && d->vehicle->type &&
        d->vehicle->type->Type == VEH_TYPE_GROUND) {
        uiGameEventCall(11, uiLocString2("hud.alerts.critical.damage.alert"));
        char name[31];
        std::snprintf(name, sizeof name, "%.30s", k->name);
        chatPrintLocArgs(-1, -1, int32_t(0xff00ffff), "hud.alerts.critical.damage", {name});
    }
    mlCriticalFailureCheck(d, k, failed);
}

} // namespace

// Has to run before the tick's mounts reach pass 1: they add to the primary rounds and the
// ordnance sums, which would otherwise carry over from the tick before. The secondary readout
// needs no reset, since each mount overwrites its rounds.
void mlBeginMountTick(VehicleModelData* d)
{
    if (!d)
        return;
    VehicleMountState& S = d->fm.mount;
    S.primaryReadout.rounds = 0;
    S.secondaryWeapon = nullptr;
    S.ordnanceRemaining = -1;
    S.ordnanceTotal = 0;
    // A "cycleammo" press is the reload request of exactly one tick.
    S.reloadRequest = S.reloadPending;
    S.reloadPending = 0;
}

int mlUpdateWeaponMount(VehicleComponent* k, VehicleModelData* d, int tickMs, int pass)
{
    // The type is checked before the cast, because detail points to a different structure for each
    // component type.
    auto* m = k && k->type == VEH_COMP_WEAPONMOUNT ? static_cast<VehicleWeaponMount*>(k->detail) : nullptr;
    if (!m || !d)
        return 0;
    VehicleMountState& S = d->fm.mount;
    const bool classed = k->criticalSecondary != 0;
    if (pass == 0) {
        double recoil[3];
        int primary = 0, secondary = 0, fired = 0;
        // Comes first in the pass: the firing flags and the recoil used below are its results.
        vehUpdateReload(recoil, k, d, tickMs, d->modelTime, &primary, &secondary, d->objectTree, d->components,
                        persGunsightGetRange(), &fired);
        if (fired && m->mountNumber >= 1 && m->mountNumber <= 16)
            S.mountFired[m->mountNumber - 1] = 1;
        const VehicleType* t = d->vehicle ? d->vehicle->type : nullptr;
        const int role = t && m->crewPosition >= 0 && m->crewPosition < 16 ? t->multiCrewMode[m->crewPosition] : 0;
        // A mount is marked unmanned when both the control mode and its position's role are set
        // and they differ; a zero on either side leaves it unmarked. Mount 3 sets bit 2.
        if (d->controlMode != 0 && role != 0 && int(d->controlMode) != role && m->mountNumber >= 1 &&
            m->mountNumber <= 16)
            S.unmannedMounts |= 1u << (m->mountNumber - 1);
        if (primary == 1)
            S.primaryFiring = 1;
        if (secondary == 1)
            S.secondaryFiring = 1;
        // Recoil belongs in pass 0, where forces are gathered, so that it is part of the sums the
        // tick integrates.
        mlAddWorldForceAtPoint(d, k->offset, recoil);
        // A classed mount is checked here and again in pass 1. That relies on
        // mlCriticalFailureCheck counting a failed member only once.
        if (classed)
            criticalMount(k, d, m);
        return 0;
    }
    mountReadouts(m, d);
    criticalMount(k, d, m);
    return 0;
}

// Code 1028 is the primary trigger and 1029 the secondary; other codes are ignored. Both words are
// written together, while the clear functions zero just the second, so a cleared press reads as
// released until the next call with on set.
void mlSetTrigger(VehicleModelData* d, int code, int on)
{
    if (!d)
        return;
    int32_t* w = code == 1028 ? d->fm.mount.primaryTrigger : code == 1029 ? d->fm.mount.secondaryTrigger : nullptr;
    if (!w)
        return;
    w[0] = w[1] = on ? 1 : 0;
}

int mlPrimaryTriggerPressed()
{
    const VehicleModelData* d = ownModel();
    return d ? d->fm.mount.primaryTrigger[1] : 0;
}
int mlSecondaryTriggerPressed()
{
    const VehicleModelData* d = ownModel();
    return d ? d->fm.mount.secondaryTrigger[1] : 0;
}
void mlClearPrimaryTrigger()
{
    if (VehicleModelData* d = ownModel())
        d->fm.mount.primaryTrigger[1] = 0;
}
void mlClearSecondaryTrigger()
{
    if (VehicleModelData* d = ownModel())
        d->fm.mount.secondaryTrigger[1] = 0;
}
// A null record is fine here, as mlSetTrigger returns on it.
void mlReleaseTriggers()
{
    VehicleModelData* d = ownModel();
    mlSetTrigger(d, 1028, 0);
    mlSetTrigger(d, 1029, 0);
}

int mlTurretAtRest(const Vehicle* v, int p)
{
    if (!v || !v->modelData || !v->type || p < 0 || p >= 16)
        return 0;
    // The comparison is exact, with no tolerance: a traverse slightly off neutral counts as not at
    // rest.
    return v->modelData->fm.mount.traverse[p] == v->type->neutralTraverse[p] ? 1 : 0;
}

// Adds selected and engaged gear over all gearboxes: one box with 3 selected and 2 engaged gives
// 5. No vehicle or no record gives 0.
int mlGearboxSum(const Vehicle* v)
{
    const VehicleComponentTable* t = v && v->modelData ? v->modelData->components : nullptr;
    int sum = 0;
    for (int i = 0; t && i < t->count; ++i) {
        const VehicleComponent& c = t->components[i];
        const auto* e = c.type == VEH_COMP_ENGINE ? static_cast<const EngineData*>(c.detail) : nullptr;
        if (e && e->kind == ENGINE_GEARBOX)
            sum += e->selectedGear + e->engagedGear;
    }
    return sum;
}

// Appends after the *count entries already there, so several calls can fill one list. Matches
// beyond capacity are counted but not stored: from an empty list, 6 matches with capacity 4 store
// 4 and return 6, so callers must bound their loops by capacity. A null list only counts.
int mlCollectComponents(VehicleModelData* d, VehicleComponent** list, int capacity, int* count, int type, int kind)
{
    int n = count ? *count : 0;
    const VehicleComponentTable* t = d ? d->components : nullptr;
    for (int i = 0; t && i < t->count; ++i) {
        VehicleComponent& c = t->components[i];
        if (c.type != type || !c.detail)
            continue;
        // Engine-system and airfoil details both begin with their kind.
        int detailKind = 0;
        if (type == VEH_COMP_ENGINE)
            detailKind = static_cast<const EngineData*>(c.detail)->kind;
        else if (type == VEH_COMP_AIRFOIL)
            detailKind = static_cast<const AirfoilData*>(c.detail)->kind;
        else
            continue;
        if (detailKind != kind)
            continue;
        if (list && n < capacity)
            list[n] = &c;
        ++n;
    }
    if (count)
        *count = n;
    return n;
}
