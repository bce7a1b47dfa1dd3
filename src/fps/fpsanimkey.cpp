// The local soldier's third-person key, his firepoint in the world and the repair tool.
#include "fps/fpsanimkey.h"

#include "app/gmlp.h"
#include "world/ppo.h"
#include "world/trnent.h"
#include "world/trncd.h"
#include "weap/weapammo.h"
#include "weap/weap.h"
#include "veh/vehmount.h"
#include "veh/vehdamage.h"
#include "fps/fpsfire.h"
#include "core/world.h"
#include "core/dbg.h"
#include "character/tsltps.h"
#include "character/fpweapon.h"
#include "character/fpsdata.h"
#include "character/tslanim.h"
#include "fps/fps.h"
#include "fps/fpsarms.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "hud/player.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns the local soldier's state flags, speed, weapon and recent activity into the pose, movement
// and point fields of his third-person key. Seated, swimming and prone soldiers are settled
// directly, in that order; the rest go through the packed standing or crouched case, which also
// runs the idle fidget. The fidget and the last shot's time are kept here between calls, so
// building a key can change what the next one shows. The firepoint and repair code share the file
// but not that state. Fidget counts, segment hits and repair damage go through a replaceable table
// of functions.
int32_t g_lastShot;
// An index of -1 shows no fidget, and a next time of 0 means none has been scheduled yet.
FPSFidget g_fidget{-1, 0};

int32_t now() { return int32_t(gmlpFrameTime); }
// Negative for a time still ahead, which is how the fidget code tells that its next change isn't
// due.
int32_t since(int32_t t) { return int32_t(now() - t); }

// The kinds that show a reload in the third person.
bool reloadKind(int kind)
{
    switch (kind) {
    case FPS_WEAPONTYPE_SMG: case FPS_WEAPONTYPE_RIFLE: case FPS_WEAPONTYPE_AUTO_PISTOL: case FPS_WEAPONTYPE_REVOLVER:
    case FPS_WEAPONTYPE_LMG: case FPS_WEAPONTYPE_ATR: case FPS_WEAPONTYPE_AUTO_RIFLE:
        return true;
    default:
        return false;
    }
}

double speedSquared()
{
    double v[3];
    fpFPSGetVelocity(v);
    // Left squared to save a root, so limits are squares too: 0.0001 stands for a speed of 0.01,
    // and 0.04 for 0.2. Vertical speed counts as well.
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

int defaultFidgets(int pose, int type)
{
    const tslTPSData& d = tslTPSGetData();
    int n = 0;
    // The result is used as the bound of a random index, so the animations of a pose and type must
    // be numbered from 0 without gaps.
    for (int i = 0; i < 8; ++i)
        if (d.blends.count(tslBlendKey(pose, TPS_MOVETYPE_IDLE, type, i, 0)))
            ++n;
    return n;
}

int defaultObjectsOnSegment(const float from[3], const float to[3], FPSRepairTarget* target)
{
    // Two records are enough, since the repair needs to tell a single hit from several.
    trncdHitRecord hits[2];
    int count = 2;
    trncdObjectsOnSegment(from, to, hits, &count, ~0u);
    // Without an entry the target is left as the caller set it. Health is just 0 for a destroyed
    // object and 1 for any other.
    if (count > 0 && hits[0].entry) {
        const trnObjectEntry* e = hits[0].entry;
        *target = FPSRepairTarget{e->modelClass, e->subtype, e->damageState == TRN_DESTROYED ? 0.0 : 1.0,
                                  e->ownerCountry, uint32_t(e->objectId), e->name, hits[0].entry};
    }
    return count;
}

void defaultDamage(const FPSRepairTarget* target, double amount, Vehicle* reporter)
{
    ProcessAmmoDamage(amount, target->object, reporter, nullptr);
}

FPSKeyWorld g_keyWorld{defaultFidgets, defaultObjectsOnSegment, defaultDamage};

// Countries 1 to 3 give side 1, and 4 and 5 give side 2. Zero stays 0, and anything else,
// negatives included, gives 3.
int sideOfCountry(int country)
{
    if (country == 0)
        return 0;
    if (country >= 1 && country <= 3)
        return 1;
    if (country >= 4 && country <= 5)
        return 2;
    return 3;
}

} // namespace

FPSFidget& fpFPSFidget() { return g_fidget; }
FPSKeyWorld& fpFPSKeyWorld() { return g_keyWorld; }
// Returns a fresh table, so the defaults can be put back after functions have been replaced.
FPSKeyWorld fpFPSDefaultKeyWorld() { return FPSKeyWorld{defaultFidgets, defaultObjectsOnSegment, defaultDamage}; }

bool fpFPSSlotEmpty(const VehicleWeaponSlot* m)
{
    return !m || (m->rounds[0] == 0 && m->rounds[1] == 0 && m->rounds[2] == 0 && m->rounds[3] == 0);
}

// Zero is kept for "no shot yet", so a shot at clock time 0 is stored as 1.
void fpFPSNoteShot() { g_lastShot = int32_t(gmlpFrameTime) ? int32_t(gmlpFrameTime) : 1; }

void fpFPSGetFirePointWorld(float matrix[16], double position[3], float local[3])
{
    // Starts as the identity, so the values are defined even if the call below writes nothing.
    float f[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    fpFPSGetFirePointMatrix(nullptr, f, false);
    local[0] = f[12], local[1] = f[13], local[2] = f[14];
    // The vehicle's orientation (row vectors) after the firepoint's rotation.
    const Vehicle* v = playerGetVehicle();
    double o[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double p[3] = {0, 0, 0};
    // Without a vehicle the orientation stays the identity and the origin zero, so the world
    // result equals the local one.
    if (v) {
        std::memcpy(o, v->orientation, sizeof o);
        const double* at = vehPosition(v);
        p[0] = at[0], p[1] = at[1], p[2] = at[2];
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += f[r * 4 + k] * o[k * 3 + c];
            // With row vectors the firepoint's rotation comes first and the vehicle's second;
            // swapping the factors would turn the firepoint about the wrong axes.
            matrix[r * 4 + c] = float(sum);
        }
    matrix[3] = matrix[7] = matrix[11] = 0;
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += local[k] * o[k * 3 + c];
        // With an unrotated vehicle at (100, 20, 200), a local (0, 0, 1.5) gives (100, 20, 201.5).
        // The double position keeps precision that the float matrix loses.
        position[c] = p[c] + sum;
        matrix[12 + c] = float(position[c]);
    }
    matrix[15] = 1;
}


// The point is settled by successive overrides, so the order of the tests matters. This also
// advances the idle fidget, so an extra call isn't free of effects.
void fpFPSComputeMovePoint(int* packed, const FPSWeaponData* w, bool crouched)
{
    const FPSState& s = fpFPSGetState();
    const uint32_t f = s.stateFlags;
    const int kind = w ? w->weaponType : FPS_WEAPONTYPE_ITEM;
    const bool deployed = (f & FPS_STATE_DEPLOYED) != 0;
    const bool reloading = (f & FPS_STATE_RELOADING) && reloadKind(kind);
    int pose = crouched ? TPS_POSETYPE_CROUCH : TPS_POSETYPE_STAND;
    int move = TPS_MOVETYPE_STILL;
    const bool pivot = w && w->deployPivotBone && *w->deployPivotBone;
    // A deployed weapon with a named pivot bone wins over any speed. Motion without a direction
    // flag, such as a plain fall, stays STILL.
    if (deployed && pivot)
        move = TPS_MOVETYPE_DEPLOYED;
    else if (speedSquared() <= 0.0001)
        move = TPS_MOVETYPE_STILL;
    else if (f & FPS_STATE_FAST) {
        // A crouched sprinter is shown running upright.
        move = crouched ? TPS_MOVETYPE_FORWARD : TPS_MOVETYPE_SPRINT;
        pose = TPS_POSETYPE_STAND;
    } else if (f & FPS_STATE_BACKWARD)
        move = TPS_MOVETYPE_BACKWARD;
    else if (f & (FPS_STATE_FORWARD | FPS_STATE_STRAFE_LEFT | FPS_STATE_STRAFE_RIGHT))
        move = TPS_MOVETYPE_FORWARD;
    const bool moving = move != TPS_MOVETYPE_STILL && move != TPS_MOVETYPE_DEPLOYED;
    int point;
    if (reloading) {
        point = TPS_POINTTYPE_RELOAD;
    } else {
        switch (kind) {
        case FPS_WEAPONTYPE_SATCHEL: case FPS_WEAPONTYPE_GRENADE: case FPS_WEAPONTYPE_KNIFE: case FPS_WEAPONTYPE_BUILD:
            point = TPS_POINTTYPE_READY;
            break;
        case FPS_WEAPONTYPE_ATR: case FPS_WEAPONTYPE_LTMORTAR:
            point = TPS_POINTTYPE_RELAXED;
            break;
        default:
            point = crouched ? TPS_POINTTYPE_READY : TPS_POINTTYPE_RELAXED;
            // Aiming doesn't show while walking backward or deployed.
            if ((f & FPS_STATE_AIM) && move != TPS_MOVETYPE_BACKWARD && !deployed)
                point = TPS_POINTTYPE_AIM;
            break;
        }
    }
    // Sprinting hides even a reload, while the deployed test below leaves a reload showing.
    if (f & FPS_STATE_FAST && moving)
        point = TPS_POINTTYPE_RELAXED;
    if (deployed && !reloading)
        point = TPS_POINTTYPE_READY;
    // A rocket weapon ends up RELAXED unless it is standing still in another point, such as AIM or
    // RELOAD.
    if (kind == FPS_WEAPONTYPE_ROCKET && (moving || point == TPS_POINTTYPE_READY))
        point = TPS_POINTTYPE_RELAXED;

    // The idle fidget, only for a soldier left alone.
    const uint32_t lastInput = fpFPSLastInputTime();
    // Input at 50000 counts as recent until 59999. A call at that moment moves the next fidget to
    // 69999, so the wait runs on from the end of the window.
    const bool recentInput = lastInput && since(int32_t(lastInput)) < 10000;
    const bool recentShot = g_lastShot && since(g_lastShot) < 15001;
    if (g_fidget.next == 0)
        g_fidget.next = now() + 15000;
    if (moving || recentInput || recentShot) {
        g_fidget.index = -1;
        g_fidget.next = now() + 10000;
    } else if (since(g_fidget.next) < 0) {
        // Until the next change is due, the chosen fidget keeps being shown. With the IDLE
        // movement, point carries the fidget's index instead of a point type.
        if (g_fidget.index >= 0) {
            move = TPS_MOVETYPE_IDLE;
            point = g_fidget.index;
        }
    } else {
        const int type = s.currentSlot == 9 ? TPS_WEAPONTYPE_BINOCS
                         : s.inputSuspended ? TPS_WEAPONTYPE_MAP
                                            : fpTPSConvertWeaponTypes(kind);
        const int n = g_keyWorld.fidgets ? g_keyWorld.fidgets(pose, type) : 0;
        // The test for n guards the remainder against division by zero. With no animation the
        // index is -1, and another try waits the same 10 seconds.
        g_fidget.index = n > 0 ? std::rand() % n : -1;
        if (g_fidget.index >= 0) {
            move = TPS_MOVETYPE_IDLE;
            point = g_fidget.index;
        }
        g_fidget.next = now() + 10000;
    }
    // A standing builder whose placed object waits for its place shows the building action.
    if (!crouched && kind == FPS_WEAPONTYPE_BUILD && ppoGetActive() && ppoIsPending() && !ppoPendingCheck())
        point = TPS_POINTTYPE_ACTION1;
    *packed = pose << 8 | move << 4 | point;
}

void fpFPSComputeAnimKeyFields(const FPSWeaponData* w, int* pose, int* move, int* point)
{
    const FPSState& s = fpFPSGetState();
    const uint32_t f = s.stateFlags;
    const int kind = w ? w->weaponType : FPS_WEAPONTYPE_ITEM;
    const bool reloading = (f & FPS_STATE_RELOADING) && reloadKind(kind);
    const bool deployed = (f & FPS_STATE_DEPLOYED) != 0;
    const double v2 = speedSquared();
    // Seated is tested before swimming and prone, so it wins when several flags are set; each of
    // these cases returns before the fidget code can run.
    if (f & FPS_STATE_SEATED) {
        *pose = TPS_POSETYPE_SIT;
        *move = TPS_MOVETYPE_STILL;
        *point = reloading ? TPS_POINTTYPE_RELOAD : s.currentSlot == 7 ? TPS_POINTTYPE_READY : TPS_POINTTYPE_RELAXED;
        return;
    }
    if (f & FPS_STATE_SWIMMING) {
        *pose = TPS_POSETYPE_SWIM;
        // Swimming needs more speed to show as movement than walking does, and a backward swimmer
        // is shown as still.
        if (v2 > 0.04 && !(f & FPS_STATE_BACKWARD)) {
            *move = TPS_MOVETYPE_FORWARD;
            *point = TPS_POINTTYPE_RELAXED;
        } else {
            *move = TPS_MOVETYPE_STILL;
            *point = s.currentSlot == 7 || s.currentSlot == 9 ? TPS_POINTTYPE_READY : TPS_POINTTYPE_RELAXED;
        }
        return;
    }
    if (f & FPS_STATE_PRONE) {
        *pose = TPS_POSETYPE_PRONE;
        const bool pivot = w && w->deployPivotBone && *w->deployPivotBone;
        // The same order as in the standing case, but a fast prone soldier is shown sprinting
        // upright.
        if (deployed && pivot)
            *move = TPS_MOVETYPE_DEPLOYED;
        else if (v2 <= 0.0001)
            *move = TPS_MOVETYPE_STILL;
        else if (f & FPS_STATE_FAST) {
            *move = TPS_MOVETYPE_SPRINT;
            *pose = TPS_POSETYPE_STAND;
        } else if (f & FPS_STATE_BACKWARD)
            *move = TPS_MOVETYPE_BACKWARD;
        else if (f & (FPS_STATE_FORWARD | FPS_STATE_STRAFE_LEFT | FPS_STATE_STRAFE_RIGHT))
            *move = TPS_MOVETYPE_FORWARD;
        else
            *move = TPS_MOVETYPE_STILL;
        // Deployed movement isn't still, but the deployed test comes first and settles its point.
        const bool still = *move == TPS_MOVETYPE_STILL;
        if (deployed)
            *point = reloading ? TPS_POINTTYPE_RELOAD : TPS_POINTTYPE_READY;
        else if (still)
            *point = s.weaponInHand == PIAT && (f & FPS_STATE_AIM) ? TPS_POINTTYPE_AIM
                     : reloading                                   ? TPS_POINTTYPE_RELOAD
                     : kind == FPS_WEAPONTYPE_ATR || kind == FPS_WEAPONTYPE_LTMORTAR ? TPS_POINTTYPE_RELAXED
                                                                                     : TPS_POINTTYPE_READY;
        else
            *point = reloading ? TPS_POINTTYPE_RELOAD : TPS_POINTTYPE_RELAXED;
        // This overrides even a reload; a motionless PIAT is the one rocket weapon that keeps the
        // point chosen above.
        if (kind == FPS_WEAPONTYPE_ROCKET && !(s.weaponInHand == PIAT && still))
            *point = TPS_POINTTYPE_RELAXED;
        return;
    }
    int packed = 0;
    // The fields come back by shifts, so move and point must each fit in four bits: pose 1, move 2
    // and point 3 travel as 0x123.
    fpFPSComputeMovePoint(&packed, w, (f & FPS_STATE_CROUCH) != 0);
    *pose = packed >> 8;
    *move = (packed >> 4) & 0xf;
    *point = packed & 0xf;
}

void fpFPSBuildAnimKey(tslAnimTrooperBits* key)
{
    *key = tslAnimTrooperBits{};
    const FPSState& s = fpFPSGetState();
    const uint32_t f = s.stateFlags;
    const FPSWeaponData* w = fpFPSWeaponInHand();
    const int kind = fpFPSKindInHand();
    const bool deployed = (f & FPS_STATE_DEPLOYED) != 0;
    // The alternate look has two triggers: a deployed weapon, other than a light mortar or slots 7
    // and 9, or an undeployed PIAT with no rounds left.
    key->weaponAlt = deployed ? (kind != FPS_WEAPONTYPE_LTMORTAR && s.currentSlot != 7 && s.currentSlot != 9 &&
                                 !s.inputSuspended)
                              : (s.weaponInHand == PIAT && w && w->roundsInWeapon <= 0);
    fpFPSComputeAnimKeyFields(w, &key->pose, &key->move, &key->point);
    // During a switch away from slot 9 the pending slot is shown at once; otherwise the current
    // one stays. Outside a switch, suspended input shows row 7 unless the soldier swims.
    if (f & FPS_STATE_SWITCHING)
        key->row = s.currentSlot == 9 ? s.pendingSlot : s.currentSlot;
    else
        key->row = s.inputSuspended && !(f & FPS_STATE_SWIMMING) ? 7 : s.currentSlot;
    if (key->row < 0)
        key->row = 0;
    const Vehicle* v = playerGetVehicle();
    key->spawnProtected = v && v->carrierId != 0;
    // Idle means no shot yet, none for over 120 seconds, or a lowered weapon.
    key->idle = (!g_lastShot || since(g_lastShot) > 120000) || s.weaponState == LOWER;
    key->walk = (s.controlFlags & FPS_CONTROL_WALK) != 0;
    key->paraBody = s.parachuteKit && !s.parachuteReady;
    // The parachute stays in the key for a second after the dismount; a dismount time of 0 means
    // there was none.
    key->parachute = s.riding || s.ridePending || (s.lastDismountTime && since(s.lastDismountTime) < 1000);
    key->falling = fpFPSIsFalling() || s.ridePending;
    key->dead = (f & FPS_STATE_DEAD) != 0;
    key->fpsFlag800 = (f & FPS_STATE_LOOK_RIGHT) != 0;
    key->fpsFlag1000 = (f & FPS_STATE_LOOK_LEFT) != 0;
}

void fpFPSRepairObject(Vehicle* own, const double position[3], const float orientation[16])
{
    if (!position || !orientation)
        return;
    // Forward is the orientation's second row; the segment runs in render coordinates.
    Vec3f at;
    worldToRender(&at, Vec3d{position[0], position[1], position[2]});
    const float f[3] = {orientation[4], orientation[5], -orientation[6]};
    // The segment starts slightly behind the position, so an object touching it is still crossed:
    // at 10 with a forward of 1 it runs from 9.8 to 12.
    const float from[3] = {at.x - 0.2f * f[0], at.y - 0.2f * f[1], at.z - 0.2f * f[2]};
    const float to[3] = {at.x + 2 * f[0], at.y + 2 * f[1], at.z + 2 * f[2]};
    FPSRepairTarget t{};
    // Exactly one hit is required; with none or several the tool does nothing.
    if (!g_keyWorld.objectsOnSegment || g_keyWorld.objectsOnSegment(from, to, &t) != 1)
        return;
    const bool special = t.kind == 1 && t.subKind == 5;
    // The special kind skips these tests. Any other target must be standing and on the soldier's
    // side, so country 4 needs an owner of side 2.
    const bool ours = t.kind == 3 && t.subKind == 4 && t.health > 0 && own && sideOfCountry(t.country) == own->side;
    if (!special && !ours)
        return;
    FPSState& s = fpFPSGetState();
    VehicleWeaponSlot* g = s.weaponGroup;
    const int slot = fpFPSGetAmmoSlotOfGroup(g);
    // Reached only once a target is accepted, so a miss costs no round, and the test keeps the
    // count from going below zero.
    if (g && g->rounds[slot] > 0)
        --g->rounds[slot];
    fpFPSOnShot(g, orientation, nullptr);
    dbgMessage(DBG_FPS, 1, "Repair Object <0x%x>, name >%s<!", t.id, t.name ? t.name : "");
    if (g_keyWorld.damage)
        g_keyWorld.damage(&t, -fpTuning(99), own);
}
