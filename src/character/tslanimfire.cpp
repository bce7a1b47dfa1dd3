// Another soldier's shot: its round through the weapons code, the shell, the fire sound at the
// muzzle and the rocket launchers' flashes.
#include "character/tslanim.h"
#include "character/tslweapon.h"
#include "character/tslanim_local.h"

#include "core/mat.h"
#include "fps/fps.h"
#include "fx/fxeffect.h"
#include "veh/veh.h"
#include "weap/weap.h"
#include "world/ob.h"

#include <cmath>

namespace {

constexpr uint32_t kRemoteShotFlags = 0x402010;
constexpr int kWeaponPiat = 53;  // smokes at the muzzle and has no back flash

// A bone of the row's weapon model through the object's transform; false without the model or bone.
// The shot has checked the row and the object.
bool weaponBoneWorld(tslAnimTrooper* t, const char* bone, float* out)
{
    tslModel* m = tslModelAltCurrentModel(&t->weaponSets[t->row]);
    if (!m || !tslGetBonePosition(m, bone, out))
        return false;
    matMultiply4x4f(out, out, t->object->matrix);
    return true;
}

void spawnActive(const char* name, const Vec3f& direction, const float* at)
{
    if (TransformEffect* fx = fxSpawnEffect(name, direction, 0, nullptr)) {
        fxSetEffectState(fx, 1);
        fxSetEffectFlags(fx, 1);
        fxSetEffectPosition(fx, at);
    }
}

} // namespace

bool tslAnimFireWeaponEffects(Vehicle* vehicle)
{
    tslAnimTrooper* t = vehGetTrooperAnim(vehicle);
    if (!t || t->row < 0 || t->row >= kTslAnimRows)
        return false;
    float F[16];
    if (!tslAnimGetFirePointMatrix(t->object, F, 0))
        return false;
    // The orientation's rows are the soldier's axes in the world (row vectors, z up).
    const double* O = vehicle->orientation;
    double muzzle[3];
    float firing[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int j = 0; j < 3; ++j) {
        muzzle[j] = vehicle->position[j];
        for (int i = 0; i < 3; ++i) {
            muzzle[j] += double(F[12 + i]) * O[i * 3 + j];
            for (int r = 0; r < 3; ++r)
                firing[r * 4 + j] += float(double(F[r * 4 + i]) * O[i * 3 + j]);
        }
        firing[12 + j] = float(muzzle[j]);
    }
    // Any coordinate that is not a number refuses the shot, not only all three.
    if (!std::isfinite(muzzle[0]) || !std::isfinite(muzzle[1]) || !std::isfinite(muzzle[2]))
        return false;
    const uint32_t clock = tslClockMs();
    const float elapsed =
        vehicle->lastAnimStateTime ? float(clock - vehicle->lastAnimStateTime) / 1000.0f : 0.0f;
    int result = 0;
    if (!weapFire(&result, &vehicle->weaponRows[t->row], muzzle, nullptr, firing, elapsed, float(clock) / 1000.0f, 0,
                  1, kRemoteShotFlags, nullptr, nullptr, nullptr, vehicle))
        return false;
    fpFPSGetEjectPoint(t->object, F, 0);
    tslAnimStartFireSound(t, muzzle);
    if (t->weaponType == TPS_WEAPONTYPE_ROCKET) {
        const int id = t->weapons[t->row];
        float A[16];
        if (id != kWeaponPiat && weaponBoneWorld(t, "alt_firepoint", A)) {
            Vec3f back{A[4], A[5], A[6]};
            const float len = std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z);
            if (len > 0)
                back = {back.x / len, back.y / len, back.z / len};
            spawnActive("bazookabackflash", back, A);
        }
        if (weaponBoneWorld(t, "firepoint", A))
            spawnActive(id == kWeaponPiat ? "muzzlesmoke" : "bazookafrontflash", Vec3f{0, 0, 0}, A);
    }
    return true;
}

// The round a soldier's model chooses: the second while his weapon shows its other model (a
// rifle grenade fitted, say), else the first; none without a soldier model.
int tslAnimGetAmmoChoice(const Vehicle* vehicle)
{
    const tslAnimTrooper* t = vehGetTrooperAnim(const_cast<Vehicle*>(vehicle));
    if (!t || !t->skeletonModel)
        return -1;
    return (t->flags & TSLANIM_WEAPON_ALT) ? 1 : 0;
}

// Event 6, the weapons code's firing event on a soldier's world object: his attack, as another
// soldier's shot plays it.
void tslAnimStartEvent(OBJECT* model, int event)
{
    tslAnimTrooper* t = event == 6 ? tslAnimGetTrooper(model) : nullptr;
    if (t && t->skeletonModel)
        tslAnimPlayAttack(t, TPS_POINTTYPE_ATTACK1);
}

bool tslAnimWeaponBoneRender(Vehicle* vehicle, const char* bone, float out[16])
{
    tslAnimTrooper* t = vehGetTrooperAnim(vehicle);
    if (!t || !t->object || !out || t->row < 0 || t->row >= kTslAnimRows)
        return false;
    return weaponBoneWorld(t, bone, out);
}

void tslAnimNotifyFire(Vehicle* vehicle)
{
    // Vehicles without a soldier model (every vehicle that is not a trooper) have nothing to play.
    tslAnimTrooper* t = vehGetTrooperAnim(vehicle);
    if (!t || !t->skeletonModel || tslAnimIsOwn(t))
        return;
    tslAnimPlayAttack(t, TPS_POINTTYPE_ATTACK1);
}
