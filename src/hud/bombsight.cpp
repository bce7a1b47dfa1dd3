// The bombsight: set-up from the vehicle's bomb mount and model, the held altitude and speed
// keys, the published readout and the two moving parts of the sight head.
#include "hud/bombsight.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "hud/gauges.h"
#include "hud/gunsight.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "hud/readout.h"
#include "ml/mlmodel.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehmount.h"
#include "weap/weap.h"
#include "world/dof.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps one bombsight session in a single file-wide state. Activation stores the kind, finds the
// ammunition and sight nodes and allocates the record; release frees it. The key handlers store
// just a direction, which the next update turns into a change of altitude or speed by elapsed
// time. That same update publishes the settings and rotates the backsight and pivot. Functions
// that need the record do nothing or return 0 without one, so a failed set-up leaves the sight
// idle.
struct BombsightState {
    // Owned here and allocated in persBombsightSetup. Null means that no set-up has succeeded
    // since the last release.
    BOMBSIGHT* record = nullptr;
    // May be non-zero while the record is null, because activation stores it before it checks
    // anything.
    int kind = 0;
    // Direction of change: -1, 0 or 1. The update multiplies it by the elapsed time and the
    // record's step.
    int altitudeInput = 0, speedInput = 0;
    uint32_t lastUpdate = 0;
    // Smoothed angles in radians, stored before the clamp that limits the pivot's movement.
    float pitch = 0, roll = 0;
};
BombsightState g_bs;

constexpr uint32_t kBsSightMark = 0x2000; // the sight blades are not drawn with the model

// The first ammunition of the mount's weapons, null without.
weapAmmoType* bsMountAmmo(const VehicleWeaponMount* m)
{
    // Slots without a weapon and null ammunition entries are skipped, so the result may come from
    // a later slot than the first.
    for (const VehicleWeaponSlot& s : m->slots)
        if (s.weapon)
            for (weapAmmoType* a : s.weapon->ammo)
                if (a)
                    return a;
    return nullptr;
}

// The weapon-mount components of a vehicle in file order.
template <class F>
void bsEachMount(const VehicleModelData* d, F&& f)
{
    if (!d || !d->components)
        return;
    // The callback returns true to stop the walk and false to go on. The type test comes first
    // because it is what makes the cast of the detail pointer valid.
    for (int i = 0; i < d->components->count; ++i) {
        const VehicleComponent& c = d->components->components[i];
        if (c.type == VEH_COMP_WEAPONMOUNT && c.detail)
            if (f(static_cast<const VehicleWeaponMount*>(c.detail)))
                return;
    }
}

// The own vehicle's bomb ammunition (kind 3), null without.
weapAmmoType* bsOwnBomb(const VehicleModelData* d)
{
    weapAmmoType* bomb = nullptr;
    bsEachMount(d, [&](const VehicleWeaponMount* m) {
        for (const VehicleWeaponSlot& s : m->slots)
            if (s.weapon)
                for (weapAmmoType* a : s.weapon->ammo)
                    if (a && a->kind == 3) {
                        bomb = a;
                        // Ends the walk over the components too, so a later mount can't replace
                        // the bomb already found.
                        return true;
                    }
        return false;
    });
    return bomb;
}

OBJECT* bsModel(const VehicleModelData* d)
{
    // The model of the live vehicle is preferred, since its nodes are the ones the update will
    // rotate; the data's own tree is used when there is no such model.
    if (d->vehicle && d->vehicle->modelRoot)
        return d->vehicle->modelRoot;
    return d->objectTree;
}

// The world position of the node's DOF reference point.
void bsReferencePoint(const OBJECT* node, float out[3])
{
    // A non-zero result means no frame was delivered, so the translation elements 12 to 14 of the
    // node's matrix stand in for it.
    if (dofGetWorldFrame(node, nullptr, out, nullptr) != 0)
        for (int i = 0; i < 3; ++i)
            out[i] = node->matrix[12 + i];
}

// The node's local transform becomes the rotation with the angles (order 21), no translation.
void bsSetLocalRotation(OBJECT* node, float a0, float a1, float a2)
{
    if (!node || !node->dof)
        return;
    eulerToMatrix(node->dof->explicitLocal, EULER_ZYX_ROTATING, a0, a1, a2);
    node->dof->explicitLocal[12] = node->dof->explicitLocal[13] = node->dof->explicitLocal[14] = 0;
    // The flag goes with the matrix just written: it marks the DOF as using explicitLocal.
    node->dof->flags |= DOF_EXPLICIT;
}

// Both speed keys share one signed field, so the latest event wins: a zero from either key stops
// the change even while the other is held. The altitude keys work the same way.
void bsSpeedKey(int value, int sign) { g_bs.speedInput = value != 0 ? sign : 0; }
void bsAltKey(int value, int sign) { g_bs.altitudeInput = value == 1 ? sign : 0; }

} // namespace

int persBombsightKindFromName(const char* name)
{
    if (!name)
        return 0;
    if (std::strcmp(name, "britmk9a") == 0)
        return 1;
    if (std::strcmp(name, "germlotfec7b") == 0)
        return 2;
    return 0;
}

void persBombsightInit()
{
    // Deleting relies on the pointer being null or owned, which holds from the first call because
    // the state starts with a null record.
    delete g_bs.record; // a record left from an earlier session is not leaked
    g_bs.record = nullptr;
    g_bs.kind = 0;
    g_bs.altitudeInput = g_bs.speedInput = 0;
    g_bs.lastUpdate = 0;
    g_bs.pitch = g_bs.roll = 0;
}

int persBombsightActivate(int kind, const char* bombMount, VehicleModelData* vehicle)
{
    // Stored before the checks, so persBombsightActiveKind reports the requested kind even when 0
    // is returned.
    g_bs.kind = kind;
    if (kind == 0 || !bombMount || !vehicle || !vehicle->components)
        return 0;
    if (kind == 1 || kind == 2)
        return persBombsightSetup(bombMount, vehicle, kind);
    // Any other non-zero kind counts as active without a record, and persBombsightUpdateIfActive
    // passes it by.
    return 1;
}

int persBombsightSetup(const char* bombMount, VehicleModelData* vehicle, int kind)
{
    if (g_bs.record) {
        // A set-up over a live record would leak it: the caller missed a release.
        dbgPrintf("Bombsight data being setup with non-null data pointer!");
        persBombsightRelease();
        // The release has just cleared the active kind. Without restoring it the new record would
        // exist but never be updated per frame.
        g_bs.kind = kind;
    }
    if (!bombMount || !vehicle)
        return 0;
    const weapAmmoType* ammo = nullptr;
    bsEachMount(vehicle, [&](const VehicleWeaponMount* m) {
        if (std::strcmp(m->mountName, bombMount) != 0)
            return false;
        ammo = bsMountAmmo(m);
        // A mount with the right name but no ammunition doesn't end the search; a later mount of
        // the same name may still supply it.
        return ammo != nullptr;
    });
    if (!ammo) {
        dbgPrintf("Unable to find ammo type %s for bombsight", bombMount);
        return 0;
    }
    OBJECT* model = bsModel(vehicle);
    OBJECT* nodes[5] = {};
    // The pivot is looked up first because the other four nodes are searched for only beneath it.
    // A node of the right kind elsewhere in the model is not found.
    obtreeFindDofById(&nodes[0], model, dofKindId("bmpivot"));
    const char* const kinds[5] = {"bmpivot", "balt", "bspeed", "bforesight", "bbacksight"};
    const char* const missing[5] = {"pivot", "altitude", "speed", "foresight", "backsight"};
    for (int i = 0; i < 5; ++i) {
        if (i > 0 && nodes[0])
            obtreeFindDofById(&nodes[i], nodes[0], dofKindId(kinds[i]));
        // Nothing has been allocated or flagged yet, so leaving here needs no clean-up.
        if (!nodes[i]) {
            dbgPrintf("Unable to find %s point for bombsight", missing[i]);
            return 0;
        }
    }
    // Value-initialised, so altitude and speed read 0 until the first update or
    // persBombsightSetSettings clamps them up to their minimum.
    auto* r = new BOMBSIGHT{};
    r->pivot = nodes[0];
    r->altitudeNode = nodes[1];
    r->speedNode = nodes[2];
    r->foresight = nodes[3];
    r->backsight = nodes[4];
    r->foresight->flags |= kBsSightMark;
    r->backsight->flags |= kBsSightMark;
    if (kind == 1) {
        // Limits are in metres whatever the readout shows; these come to roughly 3,000 and 20,000
        // feet.
        r->altitudeMin = 914.35f;
        r->altitudeMax = 6095.7f;
        r->imperial = 1;
    } else {
        r->altitudeMin = 900;
        r->altitudeMax = 9000;
        r->imperial = 0;
    }
    r->speedMin = 22.35f;
    r->speedMax = 134.11f;
    r->altitudeStep = 400;
    r->speedStep = 10;
    g_bs.record = r;
    // Starts the clock at set-up. Otherwise the first update would count the time since an earlier
    // session as time a key was held.
    g_bs.lastUpdate = gmlpFrameTime;
    return 1;
}

void persBombsightRelease()
{
    // The held key directions and smoothed angles are left as they are; persBombsightInit is what
    // clears them together.
    delete g_bs.record;
    g_bs.record = nullptr;
    g_bs.kind = 0;
}

void persBombsightUpdateIfActive()
{
    persTrace("persBombsightUpdateIfActive");
    if (g_bs.kind == 1 || g_bs.kind == 2)
        persBombsightUpdate();
}

void persBombsightUpdate()
{
    BOMBSIGHT* r = g_bs.record;
    if (!r)
        return;
    const uint32_t now = gmlpFrameTime;
    // The unsigned difference read as signed stays correct when the millisecond counter wraps past
    // its 32-bit limit.
    const float dt = int32_t(now - g_bs.lastUpdate) / 1000.0f;
    g_bs.lastUpdate = now;
    // A key held through a 50 ms frame moves the altitude by 1 * 0.05 * 400 = 20 m. The clamp also
    // runs with no key held, which is how a new record reaches its minimum.
    r->altitude = std::clamp(r->altitude + g_bs.altitudeInput * dt * r->altitudeStep, r->altitudeMin, r->altitudeMax);
    r->speed = std::clamp(r->speed + g_bs.speedInput * dt * r->speedStep, r->speedMin, r->speedMax);
    if (r->imperial)
        bsReadoutSpeed(r->altitude, r->speed);
    else
        bsReadoutSpeedMetric(r->altitude, r->speed);
    gaugeSetBombsight(r->speed, r->altitude);

    // The backsight turns to look at the foresight.
    float back[3], fore[3];
    bsReferencePoint(r->backsight, back);
    bsReferencePoint(r->foresight, fore);
    float dir[3] = {fore[0] - back[0], fore[1] - back[1], fore[2] - back[2]};
    const float* y = &r->backsight->matrix[4];
    const float ld = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    const float ly = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    float backAngle = 0;
    // Guards the division: if the two points coincide or the axis has no length, the angle stays
    // 0.
    if (ld > 1e-6f && ly > 1e-6f) {
        const float dot = (dir[0] * y[0] + dir[1] * y[1] + dir[2] * y[2]) / (ld * ly);
        // Rounding can push the cosine just past 1, where acos would return NaN, hence the clamp.
        // The result is unsigned, from 0 to pi.
        backAngle = std::acos(std::clamp(dot, -1.0f, 1.0f));
    }
    bsSetLocalRotation(r->backsight, backAngle, 0, 0);

    const VehicleModelData* own = persGetOwnVehicle();
    const weapAmmoType* bomb = own ? bsOwnBomb(own) : nullptr;
    // Recomputed on each update, so a changed setting tilts the sight at once. Without an own
    // vehicle or a bomb the drop angle counts as 0.
    const float a = bomb ? -persBombDropAngle(r->altitude, r->speed, bomb) : 0.0f;

    float pitch = 0, roll = 0;
    if (own) {
        const double* A = own->state.acceleration;
        // With no acceleration this is (0, 0, 9.8), and in a level vehicle both angles below come
        // out as 0.
        const double g[3] = {-A[0], A[1], 9.8 - A[2]};
        double b[3];
        for (int i = 0; i < 3; ++i)
            b[i] = g[0] * own->worldToBody[0][i] + g[1] * own->worldToBody[1][i] + g[2] * own->worldToBody[2][i];
        // Each update takes 1/21 of the new angle and 20/21 of the old one: from rest, a measured
        // 0.21 rad gives 0.01. This keeps brief jolts from shaking the sight.
        pitch = float((std::atan2(b[1], b[2]) + 20 * g_bs.pitch) / 21);
        roll = float((std::atan2(b[0], b[2]) + 20 * g_bs.roll) / 21);
    }
    // Without an own vehicle both are stored as 0, so the smoothing starts afresh.
    g_bs.pitch = pitch;
    g_bs.roll = roll;
    // The tilt is limited to 0.25 rad each way, about 14 degrees. With a drop angle of 0.5, a back
    // angle of 0.2 and a smoothed pitch of 0.3, the first angle is -0.5 - 0.2 + 0.25 = -0.45.
    bsSetLocalRotation(r->pivot, a - backAngle + std::clamp(pitch, -0.25f, 0.25f), -std::clamp(roll, -0.25f, 0.25f), 0);
}

float persBombsightGetAltitude() { return g_bs.record ? g_bs.record->altitude : 0.0f; }
float persBombsightGetSpeed() { return g_bs.record ? g_bs.record->speed : 0.0f; }
const BOMBSIGHT* persBombsightGet() { return g_bs.record; }
void persBombsightSetSettings(float altitude, float speed)
{
    // Needed because the limits live in the record and differ by kind.
    if (BOMBSIGHT* r = g_bs.record) {
        r->altitude = std::clamp(altitude, r->altitudeMin, r->altitudeMax);
        r->speed = std::clamp(speed, r->speedMin, r->speedMax);
    }
}
int persBombsightActiveKind() { return g_bs.kind; }
void persBombsightHeadAngles(float* pitch, float* roll)
{
    if (pitch)
        *pitch = g_bs.pitch;
    if (roll)
        *roll = g_bs.roll;
}

void persBombsightSpeedInc(int value, int, const int*) { bsSpeedKey(value, 1); }
void persBombsightSpeedDec(int value, int, const int*) { bsSpeedKey(value, -1); }
void persBombsightAltInc(int value, int, const int*) { bsAltKey(value, 1); }
void persBombsightAltDec(int value, int, const int*) { bsAltKey(value, -1); }
