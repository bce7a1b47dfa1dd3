// The soldier's firing step and the callbacks the weapons code makes into it.
#include "fps/fpsfire.h"

#include "character/tslweapon.h"
#include "core/dbg.h"
#include "app/gmlp.h"
#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "character/tslanim.h"
#include "character/tslmodel.h"
#include "character/tslmodelset.h"
#include "character/tsltps.h"
#include "core/mat.h"
#include "core/world.h"
#include "fps/fps.h"
#include "fps/fpsanimkey.h"
#include "fps/fpsarms.h"
#include "fps/fpsfx.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsweapon.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr.h"
#include "hud/gunsight.h"
#include "hud/pers.h"
#include "hud/player.h"
#include "hud/persview.h"
#include "ml/mlmodel.h"
#include "render/ogl.h"
#include "sound/sndslot.h"
#include "phys/physspace.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "veh/vehdamage.h"
#include "veh/vehmount.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/ppo.h"
#include "ml/eztrooper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Kept from one firing step to the next. In its timers (ejectDue, grenadeTimerStart, scopeStart,
// scopeEndStart) 0 means not running, which is why code that starts one stores 1 when the clock
// itself reads 0.
FPSFireState g_fire{};

int32_t now() { return int32_t(gmlpFrameTime); }
// Milliseconds since t, negative while t still lies ahead: a fireReadyTime 500 ms in the future
// gives -500, which fpFPSCanFire reads as not ready.
int32_t since(int32_t t) { return int32_t(now() - t); }
double frand() { return double(std::rand()) / RAND_MAX; }

// The functions from here to attachedSound give the engine's calls the signatures of FPSFireWorld,
// so that fpFPSDefaultFireWorld can put them in its table.
int weaponsFire(double force[3], VehicleWeaponSlot* group, const double position[3], const double velocity[3],
                const float matrix[16], double frameTime, double nowSeconds, int damage, int remote, uint32_t flags,
                OBJECT* object, const float muzzle[3], double* nextFire, Vehicle* vehicle)
{
    return weapFire(force, group, position, velocity, matrix, frameTime, nowSeconds, damage, remote, flags, object,
                    muzzle, nextFire, vehicle);
}

// The nearest soldier or vehicle whose position lies within half a metre of the segment.
Vehicle* nearestOnSegment(const double a[3], const double b[3])
{
    const Vehicle* own = playerGetVehicle();
    Vehicle* best = nullptr;
    // Beyond the largest possible t of 1, so the first candidate within reach is accepted.
    double bestT = 2;
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Written as a negation so that NaN is refused along with a zero-length segment, which would
    // otherwise divide by zero below.
    if (!(dd > 0))
        return nullptr;
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        if (v == own)
            continue;
        const double* p = vehPosition(v);
        // A soldier's position is his feet: test the middle of the body.
        const double q[3] = {p[0] - a[0], p[1] - a[1], p[2] + 1.0 - a[2]};
        // The fraction along the segment closest to the body, clamped so that someone just before
        // a or just past b is measured from that end point.
        const double t = std::clamp((q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / dd, 0.0, 1.0);
        const double e[3] = {q[0] - t * d[0], q[1] - t * d[1], q[2] - t * d[2]};
        // 0.25 is the half metre squared. Among those in reach the smallest t wins, so it is the
        // first one along the segment and not the one closest to the line; on a tie the earlier in
        // the list stays.
        if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] < 0.25 && t < bestT)
            best = v, bestT = t;
    }
    return best;
}

// Returns how far along a to b the world is hit, from just above 0 to 1, or -1 for no hit. A 3 m
// segment blocked after 1.2 m gives 0.4.
double obstacleFraction(const double a[3], const double b[3])
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0))
        return -1;
    const double dir[3] = {d[0] / length, d[1] / length, d[2] / length};
    const double hit = physRayCastWorld(~0u, length, a[0], a[1], a[2], dir[0], dir[1], dir[2], true);
    // A distance of 0 counts as no hit, as does one past the end of the segment.
    return hit > 0 && hit <= length ? hit / length : -1;
}

void componentDamage(Vehicle* v, int component, double amount)
{
    if (v)
        vehApplyDamageToVehicleComponent(v, component, amount, 0, nullptr);
}

void screenEffect(float strength, int value) { fxScreenJolt(strength, value); }

void spawnEffect(const char* name, const double position[3], const float direction[3])
{
    TransformEffect* e = fxSpawnEffect(name, Vec3f{direction[0], direction[1], direction[2]}, 0, nullptr);
    if (!e)
        return;
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, position[0], position[1], position[2], 1};
    // Direction goes into the second row, the one forwardOf reads as forward, and the position
    // sits in the fourth.
    m[4] = direction[0], m[5] = direction[1], m[6] = direction[2];
    fxSetEffectPosition(e, m);
}

bool trooperEjectPoint(OBJECT* trooper, float out[16]) { return tslAnimGetEjectPointMatrix(trooper, out, 0) != 0; }

Vehicle* trooperShooter(OBJECT* trooper)
{
    tslAnimTrooper* t = tslAnimGetTrooper(trooper);
    return t ? t->vehicle : nullptr;
}

// Gives -1 when there is no soldier or he has no animation record, so a comparison with a weapon
// type simply fails.
int trooperWeaponType(Vehicle* soldier)
{
    const tslAnimTrooper* t = soldier ? vehGetTrooperAnim(soldier) : nullptr;
    return t ? t->weaponType : -1;
}

// World matrix of a bone on the weapon the soldier's third-person model holds. On false, out has
// not been written.
bool trooperWeaponBone(Vehicle* soldier, const char* bone, double out[16])
{
    tslAnimTrooper* t = soldier ? vehGetTrooperAnim(soldier) : nullptr;
    // The row indexes weaponSets, so it has to be checked before the model is looked up.
    if (!t || !t->object || t->row < 0 || t->row >= kTslAnimRows)
        return false;
    tslModel* m = tslModelAltCurrentModel(&t->weaponSets[t->row]);
    float local[16];
    if (!m || !tslGetBonePosition(m, bone, local))
        return false;
    float render[16];
    // The bone is relative to the weapon model; the object's matrix takes it to render space, and
    // the next call from there to world coordinates.
    matMultiply4x4f(render, local, t->object->matrix);
    matRenderToWorld(out, render);
    return true;
}

int attachedSound(const char* name, int priority, float minDistance, float maxDistance, const double position[3],
                  OBJECT* object)
{
    return sndSlotPlayAttached(name, priority, minDistance, maxDistance, position[0], position[1], position[2],
                               object);
}

// The calls of the firing code into the rest of the game go through this table where it has an
// entry. Callers can replace entries through the reference from fpFPSFireWorld.
FPSFireWorld g_world = fpFPSDefaultFireWorld();

bool fireState(int state)
{
    return state == STAND_FIRE || state == CROUCH_FIRE || state == AIM_FIRE || state == PRONE_FIRE;
}

OBJECT* body()
{
    Vehicle* v = playerGetVehicle();
    return v ? v->trooperObject : nullptr;
}

// The magazine's rounds in the ammunition slot; 0 without a group.
int roundsLeft(const VehicleWeaponSlot* g, int slot)
{
    return g && slot >= 0 && slot < 4 ? g->rounds[slot] : 0;
}
// A count of -1 stands for unlimited rounds and passes as loaded, while 0 is empty.
bool holdsRounds(const VehicleWeaponSlot* g, int slot)
{
    const int n = roundsLeft(g, slot);
    return n > 0 || n == -1;
}

// Asks for both the state flag and a measured speed under the threshold, because satchels may only
// be placed at rest.
bool standingStill()
{
    const FPSState& s = fpFPSGetState();
    return (s.stateFlags & FPS_STATE_STILL) && !fpFPSIsMoving(0.01f);
}

bool placementReady() { return weapGetPlacementPreview() && weapGetPlacementValid(); }

void stopLoopSound()
{
    FPSState& s = fpFPSGetState();
    // Slots above 0 are playing sounds; 0 means no loop is running, and fireSound relies on that
    // to know when to start one.
    if (s.fireSoundSlot > 0)
        sndSlotStop(s.fireSoundSlot);
    s.fireSoundSlot = 0;
}

bool singleShot(const VehicleWeaponSlot* g) { return g && g->weapon && g->weapon->fireType == weapFT_SINGLESHOT; }

// The reload start shared by the reload key and the automatic reload.
void beginReload()
{
    FPSState& s = fpFPSGetState();
    if (!s.ready)
        return;
    FPSWeaponData* w = fpFPSWeaponInHand();
    const int id = s.weaponInHand;
    const int kind = fpFPSKindInHand();
    const bool cup = w && w->rgCupAttached;
    // Staged reloads fill round by round as their animations run.
    const bool staged = kind == FPS_WEAPONTYPE_REVOLVER || id == RG_VB || id == LEBELMLE || id == SPRINGFIELD1903;
    // For ordinary weapons the magazine count is filled as the reload starts, not when its
    // animation ends. Firing is held back meanwhile by the reload states that fpFPSCanFire
    // refuses.
    if (!staged && !cup)
        fpFPSRefreshRounds(s.currentSlot);
    // A mortar's reload is the refresh alone; its request is answered with it.
    if (kind == FPS_WEAPONTYPE_LTMORTAR) {
        s.viewFlags &= ~FPS_VIEW_RELOAD_REQUEST;
        return;
    }
    int state = (s.stateFlags & FPS_STATE_DEPLOYED) ? DEPLOYED_RELOAD : RELOAD;
    fpFPSWeaponStateCheck(&state);
    // The state check may rewrite the wanted state; an answer of SIT is turned back into a plain
    // reload.
    if (state == SIT)
        state = RELOAD;
    fpFPSReleaseAnimations();
    fpFPSChangeState(id, state, -1, -1);
    s.weaponState = state;
    s.viewFlags &= ~FPS_VIEW_RELOAD_REQUEST;
    // A bolt still waiting to be worked is dropped, since the reload replaces it. The reloading
    // flag set next also makes the firing step forget a waiting automatic reload.
    s.stateFlags &= ~FPS_STATE_RECYCLE;
    s.stateFlags |= FPS_STATE_RELOADING;
    if (w)
        fpFPSPlaySound(cup ? w->rgReloadSound : w->reloadSound);
}

// The firepoint's direction: the matrix's second row (forward).
void forwardOf(const float m[16], double out[3])
{
    out[0] = m[4], out[1] = m[5], out[2] = m[6];
    const double n = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // A zero row stays zero instead of being divided by its length.
    if (n > 0)
        for (int i = 0; i < 3; ++i)
            out[i] /= n;
}

// Hands ammunition to a comrade in front of the firer. One request is open at a time: while
// pendingEvent is set, this returns at once and fpFPSCanFire refuses the ammunition box too.
void ammoBox(Vehicle* own, const double position[3], const float matrix[16])
{
    FPSState& s = fpFPSGetState();
    if (s.pendingEvent)
        return;
    dbgMessage(DBG_FPS, 1, "Ammo weapon fire!");
    double f[3];
    forwardOf(matrix, f);
    // The search starts 0.2 m behind the fire point and ends 2 m ahead of it, so a man standing
    // right against the firer is still found.
    const double from[3] = {position[0] - 0.2 * f[0], position[1] - 0.2 * f[1], position[2] - 0.2 * f[2]};
    const double to[3] = {position[0] + 2 * f[0], position[1] + 2 * f[1], position[2] + 2 * f[2]};
    Vehicle* target = g_world.vehicleOnSegment ? g_world.vehicleOnSegment(from, to) : nullptr;
    // Accepts just a living soldier of the firer's own side, and not the firer himself. Nothing is
    // spent when the test fails.
    if (!target || target == own || !target->type || target->type->Type != VEH_TYPE_PERSON || !own ||
        target->side != own->side || target->dead)
        return;
    VehicleWeaponSlot* g = s.weaponGroup;
    const int slot = fpFPSGetAmmoSlotOfGroup(g);
    // The test for more than 0 keeps an unlimited count of -1 from being lowered.
    if (g && g->rounds[slot] > 0)
        --g->rounds[slot];
    // This path does not go through the weapons code, so the after-shot work is called by hand. It
    // follows the decrement because fpFPSOnShot looks for another slot when the group has run
    // empty.
    fpFPSOnShot(g, matrix, nullptr);
    // The handle is printed with a bounded length, so it need not end in a zero.
    dbgMessage(DBG_FPS, 1, "Resupply vehicle <0x%x>, handle >%.*s<!", unsigned(target->vehicleId),
               int(strnlen(target->handle, sizeof target->handle)), target->handle);
    // Set last, once the target is settled; it closes the box to further use until it is cleared.
    s.pendingEvent = target->vehicleId;
    s.pendingEventTime = now();
}

// A rocket's back blast and muzzle effects; in the internal view an obstacle close behind the
// firer turns the blast on him.
void rocketEffects(Vehicle* own, const double position[3], const float matrix[16])
{
    FPSState& s = fpFPSGetState();
    double f[3];
    forwardOf(matrix, f);
    const float ahead[3] = {float(f[0]), float(f[1]), float(f[2])};
    const bool piat = s.weaponInHand == PIAT;
    // The back blast leaves the launcher's rear end along that bone's axis.
    double bone[16];
    // The PIAT is left out of the back flash and of the blast on the firer, and gets plain muzzle
    // smoke instead.
    if (!piat && g_world.effect && g_world.thirdPersonWeaponBone &&
        g_world.thirdPersonWeaponBone(own, "alt_firepoint", bone)) {
        float along[3] = {float(bone[4]), float(bone[5]), float(bone[6])};
        const float n = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
        // Normalised just for a usable length; a zero or non-finite axis is passed on as it is.
        if (n > 0 && std::isfinite(n))
            for (float& c : along)
                c /= n;
        g_world.effect("bazookabackflash", bone + 12, along);
    }
    if (!piat && !fpFPSShowsThirdPersonBody() && own) {
        const double* p = vehPosition(own);
        const double from[3] = {p[0], p[1], p[2] + 1.5};
        // The probe runs from 1.5 m above the feet backwards against the aim. Its height is held
        // level, so aiming up or down shortens it: 3 m long for a level shot, less for a steep
        // one.
        const double to[3] = {from[0] - 3 * f[0], from[1] - 3 * f[1], from[2]};
        const double hit = g_world.obstacleOnSegment ? g_world.obstacleOnSegment(from, to) : -1;
        if (hit >= 0 && hit <= 1) {
            // The nearer the wall, the stronger the blast. A wall 0.75 m behind a level shot gives
            // hit 0.25 and k 0.75, hence a jolt of 2.25 and, with the fallback base of 88, damage
            // of 66. At the full 3 m it fades to 0.
            const double k = 1 - hit;
            if (g_world.screenEffect)
                g_world.screenEffect(float(k * 3), 2000);
            fpFPSStartBlastShake(0.15f, 15000);
            const VehicleWeaponSlot* g = s.weaponGroup;
            const weapAmmoType* ammo = g && g->weapon ? g->weapon->ammo[0] : nullptr;
            // The base damage comes from the weapon's first ammunition type, or is 88 when there
            // is none.
            const double base = ammo ? ammo->explosive * 0.001 : 88;
            if (g_world.damage)
                g_world.damage(own, 4, k * base);
        }
    }
    if (g_world.effect)
        g_world.effect(piat ? "muzzlesmoke" : "bazookafrontflash", position, ahead);
}

// The row's fire sound: the one the row names, else the sound of its mount in the type's first
// loadout (the mount's sound number 1 to 8 picks one of the loadout sounds).
const char* groupFireSound(const Vehicle* own, int row)
{
    if (const char* named = own->weaponRows[row].fireSound)
        return named;
    if (!own->type)
        return nullptr;
    // Mount sound numbers count from 1, hence the n - 1 below; anything outside 1 to 8 means the
    // row has no sound.
    const int n = own->type->loadouts[0].mountSound[row];
    if (n < 1 || n > 8)
        return nullptr;
    const char* sound = own->type->loadoutSounds[n - 1];
    return *sound ? sound : nullptr;
}

void fireSound(Vehicle* own, VehicleWeaponSlot* g, const double position[3])
{
    FPSState& s = fpFPSGetState();
    const bool single = singleShot(g);
    // Single shots sound each time, but automatic fire starts its loop once: while fireSoundSlot
    // is set, further rounds leave it running.
    if (!own || !(single || s.fireSoundSlot <= 0))
        return;
    const int row = std::clamp(s.currentSlot, 0, FPS_NUM_SLOTS - 1);
    const char* sound = groupFireSound(own, row);
    const FPSWeaponData* w = fpFPSWeaponInHand();
    // A weapon with a placed object plays an attached sound and returns without touching
    // fireSoundSlot, so stopLoopSound has nothing of it to stop.
    if (w && w->placedObject) {
        if (g_world.attachedSound)
            g_world.attachedSound(sound, 8, 2, 20, position, body());
        return;
    }
    const int slot = fpPlaySoundFlagged(sound, 8, single ? SND_KIND_ONCE : SND_KIND_LOOP, position, body());
    // Remembered so that the firing step can end the loop; a failed start is stored as 0 and the
    // next round tries again.
    if (!single)
        s.fireSoundSlot = slot > 0 ? slot : 0;
}

} // namespace

FPSFireState& fpFPSFire() { return g_fire; }
FPSFireWorld& fpFPSFireWorld() { return g_world; }
FPSFireWorld fpFPSDefaultFireWorld()
{
    // Filled by position, so the order here must follow the order of the members in FPSFireWorld.
    return FPSFireWorld{weaponsFire,  weapIsCycling, nearestOnSegment, obstacleFraction,
                        componentDamage, screenEffect, spawnEffect, persGunsightDrawBinocularOverlay,
                        persGunsightDrawScopeOverlay, ppoBuild, ezTrooperSimplified, ezTrooperNoteShot,
                        ezTrooperSetSpreadTarget, trooperEjectPoint,
                        trooperShooter, fpPlayShellCasing, trooperWeaponType, trooperWeaponBone, attachedSound};
}

int fpFPSPlaySound(const char* file)
{
    if (!file || !*file)
        return -1;
    return fpPlaySoundPlain(file, 6, SND_KIND_ONCE, nullptr, body());
}

// Spread from posture, aim and movement. For example a minimum of 0.1 crouched becomes 0.2, and an
// unaimedDispersionMod of 3 makes that 0.6 when neither aiming nor deployed.
float fpFPSGetDispersion()
{
    const FPSState& s = fpFPSGetState();
    const FPSWeaponData* w = fpFPSWeaponInHand();
    if (!w || w->minimumDispersion == 0)
        return 0;
    const uint32_t f = s.stateFlags;
    double base = w->minimumDispersion;
    // The tests run in order, so swimming outranks any posture flag set with it. Standing is what
    // remains when no flag matches.
    if (f & FPS_STATE_SWIMMING)
        base *= 10;
    else if (f & FPS_STATE_PRONE)
        base *= 1;
    else if (f & FPS_STATE_CROUCH)
        base *= 2;
    else
        base *= 4;
    if (!(f & FPS_STATE_AIM) && !(f & FPS_STATE_DEPLOYED)) {
        base *= w->unaimedDispersionMod;
        float factor = 1;
        if (g_world.simplified && g_world.simplified(&factor))
            base *= factor;
    }
    double v[3];
    fpFPSGetVelocity(v);
    const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Stamina has a floor because it is cubed and divided by below; without it an exhausted
    // soldier would send the spread towards infinity.
    const double stamina = std::max(double(fpFPSStamina()), fpTuning(40));
    // Speed counts by its cube, capped at 1, and tiredness by the inverse cube. At full effect,
    // with a base of 0.6, controlability 1 and stamina 0.5, this gives 0.6 / 0.125 = 4.8.
    const double moving = std::min(1.0, w->speedMultiplier * speed * speed * speed) * base * w->controlability /
                          (stamina * stamina * stamina);
    // The larger value is taken, so moving can widen the spread but not narrow it below the
    // posture's own.
    return float(std::max(base, moving));
}

// Whether the weapon in hand may fire now. With checkTime 0 the ready time and the firing flag are
// ignored. It is not a pure question: for single-shot weapons it may refill roundsInWeapon.
bool fpFPSCanFire(int checkTime)
{
    FPSState& s = fpFPSGetState();
    VehicleWeaponSlot* g = s.weaponGroup;
    if (!g)
        return false;
    if (checkTime && since(g_fire.fireReadyTime) < 0)
        return false;
    switch (s.weaponState) {
    case RELOAD: case RECYCLE: case LOWER: case RELOAD2: case RELOAD3: case DEPLOYED_RELOAD:
        return false;
    default:
        break;
    }
    if (s.weaponInHand == BINOCS)
        return false;
    const uint32_t f = s.stateFlags;
    if (!holdsRounds(g, fpFPSGetAmmoSlotOfGroup(g)))
        return false;
    if ((f & FPS_STATE_RECYCLE) || (f & FPS_STATE_DEPLOYING) || (checkTime && (f & FPS_STATE_FIRING)))
        return false;
    FPSWeaponData* w = fpFPSWeaponInHand();
    const int kind = fpFPSKindInHand();
    // The build tool, rockets and an attached grenade cup do not depend on the magazine count, so
    // they skip this test.
    if (s.weaponInHand != BUILD_TOOL && w && kind != FPS_WEAPONTYPE_ROCKET && w->roundsInWeapon == 0 &&
        !w->rgCupAttached) {
        // A single-shot weapon takes its count afresh from the group before it is refused; others
        // have to go through a reload.
        if (singleShot(g))
            fpFPSRefreshRounds(s.currentSlot, g, -1);
        if (w->roundsInWeapon == 0)
            return false;
    }
    // No shot while the soldier is still changing posture.
    if (s.poseNow != s.poseTarget)
        return false;
    if (w && w->rgCupAttached) {
        double v[3];
        fpFPSGetVelocity(v);
        // A rifle grenade needs one loaded, the sights down and a velocity of exactly zero on each
        // axis.
        if ((f & FPS_STATE_AIM) || !w->rgGrenadeLoaded || v[0] != 0 || v[1] != 0 || v[2] != 0)
            return false;
    }
    if (w && (w->flags & FPS_WEAPONFLAG_ONLY_FIRE_DEPLOYED) && !(f & FPS_STATE_DEPLOYED))
        return false;
    if (f & FPS_STATE_SWITCHING)
        return false;
    // These kinds wait for the weapon's own cycle. The cycle check takes seconds, while the frame
    // clock is in milliseconds.
    if ((kind == FPS_WEAPONTYPE_RIFLE || kind == FPS_WEAPONTYPE_AUTO_PISTOL || kind == FPS_WEAPONTYPE_REVOLVER ||
         kind == FPS_WEAPONTYPE_AUTO_RIFLE) &&
        g_world.isCycling && g_world.isCycling(g, double(now()) / 1000))
        return false;
    if (s.weaponInHand == AMMO && s.pendingEvent != 0)
        return false;
    if (kind == FPS_WEAPONTYPE_SATCHEL && !(standingStill() && placementReady()))
        return false;
    return true;
}

// One firing step: settle what earlier steps left waiting, decide whether the trigger or a release
// request lets a shot go, fire it, then keep sound and firing report in step. Returns 1 on every
// path, so the result does not tell whether a shot was fired.
int fpFPSFireWeapon(Vehicle* own)
{
    FPSState& s = fpFPSGetState();
    if (!own)
        own = playerGetVehicle();
    VehicleWeaponSlot* g = s.weaponGroup;
    FPSWeaponData* w = fpFPSWeaponInHand();
    const int kind = fpFPSKindInHand();
    const int slot = fpFPSGetAmmoSlotOfGroup(g);

    // A delayed casing leaves when its time comes.
    if (g_fire.ejectDue && since(g_fire.ejectDue) >= 0) {
        // Cleared before ejecting, so one shot yields one delayed casing.
        g_fire.ejectDue = 0;
        fpFPSEjectCasing(own ? own->trooperObject : nullptr, nullptr, !fpFPSShowsThirdPersonBody());
    }

    if (g_fire.autoReloadWaiting) {
        // The stored value is the weapon id plus 1, so that weapon 0 can be told from nothing
        // waiting. A change of weapon, a reload under way or rounds back in the magazine drops the
        // wait.
        if (g_fire.autoReloadWaiting == s.weaponInHand + 1 && !(s.stateFlags & FPS_STATE_RELOADING) &&
            fpFPSAutoReloadDue(g, slot))
            fpFPSStartAutoReload();
        else
            g_fire.autoReloadWaiting = 0;
    }
    if (!fpFPSCanFire(1)) {
        stopLoopSound();
        // The time is advanced even when no shot is possible. Otherwise a 3 second reload would
        // reach the weapons code as 3 seconds of firing time on the next shot.
        s.lastFireTime = now();
        return 1;
    }
    bool release = false;
    if (kind == FPS_WEAPONTYPE_GRENADE) {
        if (s.stateFlags & FPS_STATE_RELEASE_SHOT) {
            const bool immediate = s.weaponState == RELOAD || s.weaponState == THROW;
            // The delay runs from the first step that sees the request, and later steps leave the
            // start alone.
            if (!immediate && !g_fire.grenadeTimerStart)
                g_fire.grenadeTimerStart = now() ? now() : 1;
            // grenadeDelayTime is compared directly in milliseconds, unlike the weapon delays in
            // seconds that are multiplied by 1000 elsewhere. A throw already in progress does not
            // wait.
            if (immediate || since(g_fire.grenadeTimerStart) > (w ? w->grenadeDelayTime : 0)) {
                release = true;
                // The request is used up, so one release throws one grenade.
                s.stateFlags &= ~FPS_STATE_RELEASE_SHOT;
                g_fire.grenadeTimerStart = 0;
            }
        }
    } else if (kind == FPS_WEAPONTYPE_KNIFE || kind == FPS_WEAPONTYPE_LTMORTAR) {
        if (s.stateFlags & FPS_STATE_RELEASE_SHOT) {
            release = true;
            s.stateFlags &= ~FPS_STATE_RELEASE_SHOT;
        }
    } else if (s.stateFlags & FPS_STATE_TRIGGER) {
        // A held trigger is enough for other weapons; a satchel also needs the soldier at rest and
        // a valid spot for it.
        release = kind != FPS_WEAPONTYPE_SATCHEL || (standingStill() && placementReady());
    }

    bool shot = false;
    if (release) {
        float matrix[16], local[3];
        double position[3];
        fpFPSGetFirePointWorld(matrix, position, local);
        // The scoped flags depend on scopeShown, which fpFPSUpdateScope sets, so aiming before the
        // scope has appeared still fires as unscoped.
        const bool scoped = w && w->sniperGunSight && *w->sniperGunSight && g_fire.scopeShown;
        const uint32_t flags = scoped ? FPS_FIRE_FLAGS_SCOPED : FPS_FIRE_FLAGS;
        float muzzleStore[3];
        const float* muzzle = nullptr;
        if (kind == FPS_WEAPONTYPE_LTMORTAR && fpFPSShowsThirdPersonBody() && own) {
            // (0, -0.6, 0) through the soldier's orientation.
            for (int i = 0; i < 3; ++i)
                muzzleStore[i] = float(-0.6 * own->orientation[3 + i]);
            muzzle = muzzleStore;
        }
        if (s.weaponInHand == BUILD_TOOL) {
            // The object builder takes a step of building its selection and may bring him down.
            int posture = s.poseTarget;
            if (g_world.build)
                g_world.build(&s.stateFlags, &s.controlFlags, &posture);
            // The builder answers 1 for crouched and 2 for prone; any other posture is ignored.
            // Both control bits are cleared first so that they cannot be set together.
            if (posture != s.poseTarget && (posture == 1 || posture == 2)) {
                s.controlFlags &= ~uint32_t(FPS_CONTROL_CROUCH | FPS_CONTROL_PRONE);
                s.controlFlags |= posture == 1 ? FPS_CONTROL_CROUCH : FPS_CONTROL_PRONE;
            }
        } else if (s.weaponInHand == AMMO) {
            ammoBox(own, position, matrix);
        } else if (s.weaponInHand == BRIDGE_REPAIR) {
            fpFPSRepairObject(own, position, matrix);
        } else if (g && g->weapon && g_world.fire) {
            double force[3] = {0, 0, 0};
            double velocity[3];
            fpFPSGetVelocity(velocity);
            // Seconds since the last step, or 0 on the very first, when there is no earlier time
            // to measure from.
            const double elapsed = s.lastFireTime ? double(since(s.lastFireTime)) / 1000 : 0;
            g_world.fire(force, g, position, velocity, matrix, elapsed, double(now()) / 1000, 1, 0, flags, body(),
                         muzzle, nullptr, own);
            // The recoil force tells whether a round really left: any axis beyond about 0.003 in
            // either direction counts as a shot.
            for (double x : force)
                if (x * x > 0.00001)
                    shot = true;
            if (shot) {
                dbgMessage(DBG_FPS, 2, "Soldier shot: row %d, flags 0x%x, %d left", s.currentSlot, unsigned(flags),
                           roundsLeft(g, fpFPSGetAmmoSlotOfGroup(g)));
                fireSound(own, g, position);
                // The third-person model says whether a launcher is in hand.
                if (g_world.thirdPersonWeaponType && g_world.thirdPersonWeaponType(own) == TPS_WEAPONTYPE_ROCKET)
                    rocketEffects(own, position, matrix);
            }
        }
    }

    if (singleShot(g)) {
        if (shot && w) {
            switch (kind) {
            case FPS_WEAPONTYPE_SATCHEL: case FPS_WEAPONTYPE_RIFLE: case FPS_WEAPONTYPE_AUTO_PISTOL:
            case FPS_WEAPONTYPE_REVOLVER: case FPS_WEAPONTYPE_ATR: case FPS_WEAPONTYPE_LTMORTAR:
            case FPS_WEAPONTYPE_AUTO_RIFLE: case FPS_WEAPONTYPE_ROCKET:
                // The value 1 means report this shot once; fpFPSClearPendingAction drops it after
                // the next report.
                s.reportHold = 1;
                break;
            default:
                break;
            }
        }
    } else if (g) {
        if (!shot) {
            // An empty weapon cuts its loop at once. With rounds left the loop goes on until the
            // weapon stops cycling, so the gap between two rounds does not break the sound.
            if (roundsLeft(g, slot) == 0)
                stopLoopSound();
            else if (s.fireSoundSlot > 0 && g_world.isCycling && !g_world.isCycling(g, double(now()) / 1000)) {
                sndSlotSetDuration(s.fireSoundSlot, 1);
                // The slot is forgotten once its end is set, so the next burst starts a loop of
                // its own.
                s.fireSoundSlot = 0;
            }
        } else {
            // Automatic fire is reported as ongoing for 300 ms after each round, which bridges the
            // steps between rounds. The value is a time, not a flag.
            s.reportHold = now() + 300;
        }
    }
    if (kind == FPS_WEAPONTYPE_LTMORTAR)
        persSetTimedValue(0.01f, 300);
    s.lastFireTime = now();
    return 1;
}

// Bookkeeping after a round has left: magazine, empty slots, casing, recoil, and what the weapon
// must do before it fires again. The group's own count should already be lowered, as ammoBox does
// before calling.
void fpFPSOnShot(VehicleWeaponSlot* group, const float*, Vehicle* target)
{
    FPSState& s = fpFPSGetState();
    if (target && target->trooperObject)
        tslAnimStartEvent(target->trooperObject, 6);
    if (const VehicleModelData* d = fpFPSOwnModel())
        fpFPSLook().shotNetworkTick = int32_t(d->reportCallCount) + 1;
    FPSWeaponData* w = fpFPSWeaponInHand();
    const int kind = fpFPSKindInHand();
    const int slot = fpFPSGetAmmoSlotOfGroup(group ? group : s.weaponGroup);
    if (w) {
        // A loaded cup grenade is spent in place of a magazine round.
        if (w->rgGrenadeLoaded) {
            w->rgGrenadeLoaded = 0;
            // Neither unlimited ammunition, with its negative count, nor superTroop uses up the
            // magazine.
            s.cupGrenadeFired = true;
        } else if (!g_fire.superTroop && roundsLeft(group ? group : s.weaponGroup, slot) >= 0 &&
                   w->roundsInWeapon > 0) {
            --w->roundsInWeapon;
        }
        // Tested after the decrement, so the ping comes with the last round of the clip.
        if (s.weaponInHand == M1GARAND && w->roundsInWeapon == 0) {
            const int ping = fpPlaySoundPlain("sounds/troop/garandping.wav", 6, SND_KIND_ONCE, nullptr, body());
            if (ping > 0)
                sndSlotInitVolume(ping, 2);
        }
    }
    // Stays true without a group, which then also looks for a loaded slot. An unlimited count of
    // -1 is not 0 and keeps the group from being empty.
    bool empty = true;
    if (group)
        for (int i = 0; i < 4; ++i)
            if (group->rounds[i] != 0)
                empty = false;
    if (empty)
        fpFPSFindLoadedSlot();
    else if (group)
        fpFPSSelectMortarAmmo(s.currentSlot, group); // a mortar's emptied kind gives way to one with rounds
    fpFPSUpdateMortarAngle(s.currentSlot);
    if (!w)
        return;
    if (w->flags & FPS_WEAPONFLAG_EJECT_IMMEDIATE) {
        Vehicle* own = playerGetVehicle();
        fpFPSEjectCasing(own ? own->trooperObject : nullptr, nullptr, !fpFPSShowsThirdPersonBody());
    } else if (w->ejectDelay > 0 && !w->rgCupAttached) {
        // ejectDelay is in seconds, so 0.25 sets the casing 250 ms ahead; fpFPSFireWeapon ejects
        // it in a later step.
        g_fire.ejectDue = now() + int32_t(w->ejectDelay * 1000);
        if (!g_fire.ejectDue)
            g_fire.ejectDue = 1;
    }
    // Recoil: the rise, and a random kick of the heading and the aim.
    const bool deployed = (s.stateFlags & FPS_STATE_DEPLOYED) != 0;
    if (w->muzzleRise > 0) {
        // Tuning 74 scales the rise of a deployed light machine gun; a deployed anti-tank rifle
        // keeps the full rise, though it shares the traverse below.
        const double rise = w->muzzleRise * (kind == FPS_WEAPONTYPE_LMG && deployed ? fpTuning(74) : 1.0);
        s.recoilPending = float(s.recoilPending + rise);
        const double jitter = w->muzzleRise * fpTuning(18) * w->bulletJitter;
        // frand() - 0.5 lies between -0.5 and 0.5, so a jitter of 2 with a horizontal factor of 1
        // moves the heading by at most 1 degree either way.
        const double h = (frand() - 0.5) * jitter * w->horizJitterMult;
        const double v = (frand() - 0.5) * jitter;
        // A deployed gun turns on its mount, so the kick goes through traverse and elevation
        // instead of the soldier's heading.
        if ((kind == FPS_WEAPONTYPE_LMG || kind == FPS_WEAPONTYPE_ATR) && deployed) {
            fpFPSDeployedTraverse(h * fpTuning(75));
            fpFPSDeployedElevate(v * fpTuning(76));
        } else {
            // The heading is kept in radians and the kick is in degrees, hence the conversion; the
            // pitch below takes the value unconverted.
            if (VehicleModelData* d = fpFPSOwnModel())
                fpFPSSetOwnHeading(d, fpFPSOwnHeading(d) + h * M_PI / 180);
            s.aimPitch += v;
        }
    }
    // Without holdfire the trigger is released after each round, so holding it does not fire
    // again.
    if (w->holdfire == 0)
        s.stateFlags &= ~FPS_STATE_TRIGGER;
    switch (kind) {
    case FPS_WEAPONTYPE_SATCHEL: case FPS_WEAPONTYPE_LTMORTAR: case FPS_WEAPONTYPE_BUILD:
        s.viewFlags |= FPS_VIEW_RELOAD_REQUEST;
        break;
    case FPS_WEAPONTYPE_RIFLE:
        // The bolt is worked after each rifle shot, the last one included; the anti-tank rifle
        // below does it just while rounds remain. fpFPSCanFire refuses while the flag is set.
        if (!w->rgCupAttached)
            s.stateFlags |= FPS_STATE_RECYCLE;
        break;
    case FPS_WEAPONTYPE_ATR:
        if (w->roundsInWeapon > 0)
            s.stateFlags |= FPS_STATE_RECYCLE;
        break;
    case FPS_WEAPONTYPE_ROCKET:
        // The control bit is cleared with the trigger, so the same press does not carry on into
        // the next rocket.
        s.controlFlags &= ~FPS_CONTROL_FIRE;
        s.stateFlags &= ~FPS_STATE_TRIGGER;
        break;
    default:
        break;
    }
    if (w->perBulletATP != 0)
        g_fire.extraFatigue += w->perBulletATP;
    // fpFPSStartAutoReload measures the delay from this time.
    if (w->delayAfterFire != 0)
        s.lastShotTime = now();
    if (g_world.simplified && g_world.simplified(nullptr) && g_world.simplifiedShot)
        g_world.simplifiedShot(0.1f);
    fpFPSNoteShot();
}

// True when the magazine is empty but the group still has rounds to fill it, so a weapon with
// nothing left does not start a pointless reload. Without a group the answer is false.
bool fpFPSAutoReloadDue(VehicleWeaponSlot* group, int ammoSlot)
{
    const FPSState& s = fpFPSGetState();
    if (!s.autoReload || s.ridePending)
        return false;
    const FPSWeaponData* w = fpFPSWeaponInHand();
    // These kinds do not reload by themselves; satchel, mortar and build weapons instead get a
    // reload request in fpFPSOnShot.
    switch (fpFPSKindInHand()) {
    case FPS_WEAPONTYPE_SATCHEL: case FPS_WEAPONTYPE_GRENADE: case FPS_WEAPONTYPE_ITEM:
    case FPS_WEAPONTYPE_LTMORTAR: case FPS_WEAPONTYPE_BUILD:
        return false;
    case FPS_WEAPONTYPE_RIFLE:
        if (w && w->rgCupAttached && (s.stateFlags & FPS_STATE_DEPLOYED))
            return false;
        break;
    default:
        break;
    }
    return w && w->roundsInWeapon <= 0 && holdsRounds(group, ammoSlot);
}

void fpFPSStartAutoReload()
{
    const FPSState& s = fpFPSGetState();
    const FPSWeaponData* w = fpFPSWeaponInHand();
    // Held back, not dropped: the firing step starts it once the muzzle settles or the delay ends.
    g_fire.autoReloadWaiting = s.weaponInHand + 1;
    if (w && (w->flags & FPS_WEAPONFLAG_RISE_STOPS_RELOAD) && (s.recoilPitch > 0 || s.recoilPending > 0))
        return;
    // delayAfterFire is in seconds: 1.5 holds the reload back until 1500 ms after the last shot.
    if (w && w->delayAfterFire > 0 && since(s.lastShotTime) < int32_t(w->delayAfterFire * 1000))
        return;
    // Cleared just before the reload starts; on the early returns above it stays set, so the
    // firing step asks again.
    g_fire.autoReloadWaiting = 0;
    beginReload();
}

// What the weapons code calls by its own names.
void fpFPSWeaponFired(VehicleWeaponSlot* slot, const float* matrix, Vehicle*) { fpFPSOnShot(slot, matrix, nullptr); }
// The argument named group is an ammunition slot index, and is passed on as such.
bool fpFPSNeedsReload(VehicleWeaponSlot* slot, int group) { return fpFPSAutoReloadDue(slot, group); }
void fpFPSStartReload() { beginReload(); }

// Sets how many rounds the weapon in this row has in its magazine, from what the group holds. A
// null group means the row's own, and an ammoSlot outside 0 to 3 means the current one. The
// group's count is left alone.
void fpFPSRefreshRounds(int row, VehicleWeaponSlot* group, int ammoSlot)
{
    FPSState& s = fpFPSGetState();
    if (row < 0 || row >= FPS_NUM_SLOTS)
        return;
    FPSWeaponData* w = fpWeaponData(s.slotWeapons[row]);
    if (!group)
        group = fpFPSRowGroup(row);
    if (!w || !group)
        return;
    // Done before the slot is looked up, because it may change which kind of shell is current.
    fpFPSSelectMortarAmmo(row, group);
    // With a grenade cup attached the count is read from slot 0 instead of the current slot.
    if (ammoSlot < 0 || ammoSlot > 3)
        ammoSlot = w->rgCupAttached ? 0 : fpFPSGetAmmoSlotOfGroup(group);
    // A group whose weapon type names no magazine takes the weapon file's clip.
    const int capacity = group->weapon && group->weapon->clipSize > 0 ? group->weapon->clipSize : w->clipBullets;
    const int rounds = group->rounds[ammoSlot];
    // With a clip of 30, a group count of 12 gives 12, 100 gives 30, and an unlimited -1 gives a
    // full 30.
    w->roundsInWeapon = rounds < 0 ? capacity : std::min(capacity, rounds);
}

void fpFPSRefreshRounds(int row) { fpFPSRefreshRounds(row, nullptr, -1); }

// Draws the binocular or scope overlay and hides arms and weapon behind it. The scope appears
// after a delay in AIM, stays through the firing states, and lingers for its end delay after
// aiming stops.
void fpFPSUpdateScope()
{
    FPSState& s = fpFPSGetState();
    if ((s.stateFlags & FPS_STATE_SEATED) || (s.stateFlags & FPS_STATE_SWITCHING) || fpFPSShowsThirdPersonBody() ||
        persIsKilledKind1())
        return;
    // State 137 is switched off for the overlays and put back at the end, so any return added in
    // between would have to restore it too.
    const bool lit = oglGetRenderState(137) != 0;
    oglSetRenderState(137, 0);
    const FPSWeaponData* w = fpFPSWeaponInHand();
    auto show = [&](bool on) { s.drawArms = s.drawWeapon = s.drawClip = on; };
    if (s.weaponInHand == BINOCS)
        g_world.binocularOverlay();
    // The thrown grenade vanishes from the hand grenadeVisDelay seconds into the throw, while the
    // arms stay visible.
    if (w && fpFPSKindInHand() == FPS_WEAPONTYPE_GRENADE && s.weaponState == THROW && s.throwStart &&
        since(s.throwStart) >= int32_t(w->grenadeVisDelay * 1000))
        s.drawWeapon = false;
    if (w && w->sniperGunSight && *w->sniperGunSight) {
        // Firing neither starts nor ends the scope: one already shown stays, and a shot before the
        // delay is over does not bring it up.
        if (fireState(s.weaponState)) {
            if (g_fire.scopeShown) {
                show(false);
                g_world.scopeOverlay(s.infantryType);
            }
        } else if (s.weaponState == AIM) {
            if (!g_fire.scopeStart)
                g_fire.scopeStart = now() ? now() : 1;
            // Counted from the first step in AIM, so a sniperScopeDelay of 0.3 shows the scope
            // after 300 ms.
            if (since(g_fire.scopeStart) >= int32_t(w->sniperScopeDelay * 1000)) {
                show(false);
                g_world.scopeOverlay(s.infantryType);
                g_fire.scopeShown = true;
            }
            // Aiming again cancels a running end delay, so the next one starts in full.
            g_fire.scopeEndStart = 0;
        } else if (g_fire.scopeStart || g_fire.scopeShown) {
            bool keep = false;
            if (g_fire.scopeShown && w->sniperScopeEndDelay != 0) {
                if (!g_fire.scopeEndStart)
                    g_fire.scopeEndStart = now() ? now() : 1;
                // An end delay of 0.2 keeps the overlay for 200 ms after aiming stops; a scope
                // that was not yet shown ends at once.
                keep = since(g_fire.scopeEndStart) < int32_t(w->sniperScopeEndDelay * 1000);
            }
            if (keep) {
                show(false);
                g_world.scopeOverlay(s.infantryType);
            } else {
                show(true);
                g_fire.scopeShown = false;
                // Both timers go back to 0 so that the next aim waits the full delay again.
                g_fire.scopeStart = g_fire.scopeEndStart = 0;
            }
        }
    } else if (g_fire.scopeShown || g_fire.scopeStart) {
        // A weapon without a sight ends the scope.
        show(true);
        g_fire.scopeShown = false;
        g_fire.scopeStart = g_fire.scopeEndStart = 0;
    }
    oglSetRenderState(137, lit ? 1 : 0);
}

namespace {

// A casing from the eject point through the weapon's rotation (row vectors), offset by the
// shooter's position.
void ejectFrom(const float eject[16], const float weapon[16], const double reference[3], const double velocity[3],
               bool physical, float scale)
{
    float m[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += eject[r * 4 + k] * weapon[k * 4 + c];
            m[r * 4 + c] = sum;
        }
    // The matrix product holds a point near the soldier; his world position is added last in
    // double, which keeps the precision a float would lose far from the origin.
    const double point[3] = {reference[0] + m[12], reference[1] + m[13], reference[2] + m[14]};
    const float along[3] = {m[4], m[5], m[6]}, out[3] = {m[0], m[1], m[2]};
    if (g_world.casing)
        g_world.casing(along, out, velocity, point, 1.0f, physical, scale, reference);
}

} // namespace

// In first person the casing comes from the weapon model's own bone and takes on the soldier's
// velocity; otherwise from the trooper model, with no velocity and a fixed scale of 0.8. Without
// an eject point nothing is spawned.
void fpFPSEjectCasing(OBJECT* model, const float* weaponMatrix, bool firstPerson)
{
    const FPSState& s = fpFPSGetState();
    float eject[16];
    bool found = false;
    float scale = 0.8f;
    double velocity[3] = {0, 0, 0};
    if (firstPerson) {
        const FPSWeaponData* w = fpFPSWeaponInHand();
        found = s.weaponInUse && fpFPSAnimLayer().bonePosition &&
                fpFPSAnimLayer().bonePosition(s.weaponInUse, "ejectpoint", eject);
        scale = w ? w->shellScale : 1.0f;
        fpFPSGetVelocity(velocity);
    } else {
        found = model && tslAnimGetEjectPointMatrix(model, eject, 0);
    }
    if (!found) {
        dbgMessage(DBG_FPS, 2, "No ejection point found");
        return;
    }
    Vehicle* own = playerGetVehicle();
    // Stays at the origin without a player vehicle, and the fire point is then used as it is.
    double reference[3] = {0, 0, 0};
    if (own) {
        const double* p = vehPosition(own);
        reference[0] = p[0], reference[1] = p[1], reference[2] = p[2];
    }
    float weapon[16];
    if (weaponMatrix) {
        std::memcpy(weapon, weaponMatrix, sizeof weapon);
    } else {
        // The weapon where the fire point is, relative to the soldier's feet.
        float local[3];
        double p[3];
        fpFPSGetFirePointWorld(weapon, p, local);
        // Made relative because ejectFrom adds the reference again: feet at 5000 and a fire point
        // at 5001.2 leave 1.2. A non-finite coordinate becomes 0.
        for (int i = 0; i < 3; ++i)
            weapon[12 + i] = std::isfinite(p[i]) ? float(p[i] - reference[i]) : 0.0f;
    }
    ejectFrom(eject, weapon, reference, velocity, firstPerson, scale);
}

// The eject path for whichever soldier owns the object, unlike fpFPSEjectCasing, which places its
// casing by the player's position. The counter also counts calls that find no eject point.
void fpFPSGetEjectPoint(OBJECT* object, const float* firePoint, int)
{
    ++fpsCounters().ejects;
    const Vehicle* shooter = g_world.shooter ? g_world.shooter(object) : nullptr;
    float eject[16];
    if (!shooter || !firePoint || !g_world.ejectPoint || !g_world.ejectPoint(object, eject)) {
        dbgMessage(DBG_FPS, 2, "No ejection point found");
        return;
    }
    // The fire point (model space) turned into the world by the shooter's orientation.
    const double* O = shooter->orientation;
    // Starts at zero because the loops add into it. All four rows are turned, the translation
    // included, so the result is relative to the shooter, whose position ejectFrom then adds.
    float weapon[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                weapon[r * 4 + j] += float(double(firePoint[r * 4 + i]) * O[i * 3 + j]);
    const double zero[3] = {0, 0, 0};
    ejectFrom(eject, weapon, shooter->position, zero, false, 0.8f);
}

int32_t fpFPSUpdateTrooperKey(int32_t)
{
    FPSState& s = fpFPSGetState();
    tslAnimTrooperBits bits{};
    fpFPSBuildAnimKey(&bits);
    // The fire bit covers a held firing report as well as a pending action, so the key shows
    // firing until fpFPSClearPendingAction lets both go.
    bits.fire = s.reportHold != 0 || s.pendingAction ? 1 : 0;
    const uint32_t key = tslAnimGetTrooperBits(&bits);
    // Without a player vehicle the key is still returned but stored nowhere.
    if (Vehicle* v = playerGetVehicle())
        v->trooperKey = key;
    return int32_t(key);
}

// The slot to report as firing, or -1 when no report is held, there is no weapon group, or the
// slot lies outside 0 to 15.
int fpFPSReportFiringGroup()
{
    const FPSState& s = fpFPSGetState();
    if (s.reportHold == 0 || !s.weaponGroup || s.currentSlot < 0 || s.currentSlot > 15)
        return -1;
    return s.currentSlot;
}

void fpFPSClearPendingAction()
{
    FPSState& s = fpFPSGetState();
    // A held report (automatic fire) lasts until its time; a single shot's goes with this report.
    if (s.reportHold > 1 && int32_t(s.reportHold - now()) > 0)
        return;
    s.reportHold = 0;
    s.pendingAction = 0;
}
