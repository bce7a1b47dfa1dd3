// The weapon state animations: starting a state plays its arms, weapon and clip animations with
// the state's loop mode, blend times and speed, and carries the state's first-frame effects.
#include "fps/fpsarms.h"

#include "app/gmlp.h"
#include "character/fpanimsets.h"
#include "character/fpweapon.h"
#include "character/tslmodel.h"
#include "core/dbg.h"
#include "core/rand.h"
#include "fps/fps.h"
#include "fps/fpsstate.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "veh/vehmount.h"

namespace {

// Starting a state follows a fixed order: the running controls are released, the raise gate is
// updated, the loop mode, blend times and speed are picked from the weapon's kind and the state,
// and then the animations are played and given those settings. The shared FPSState record keeps
// the controls between calls, so the next change can release what this one started. Some fire
// states also stamp the start of a timed release into the record. The state being left is read
// from the record and isn't updated here, so a caller must store the new state after the call, not
// before.
int32_t now() { return int32_t(gmlpFrameTime); }
// True at the moment t itself as well as after it: with t at 5300, a clock of 5300 passes and 5299
// doesn't.
bool passed(int32_t t) { return int32_t(now() - t) >= 0; }

// The values for a state that no branch below adjusts: it loops at normal speed, with blend times
// in seconds.
struct Params {
    int loop = 0; // 1 play once, 0 loop
    float easeIn = 0.3f, easeOut = 0.2f, speed = 1.0f;
};

bool stagedRifle(int weapon) { return weapon == RG_VB || weapon == LEBELMLE || weapon == SPRINGFIELD1903; }

void startTimedRelease(FPSState& s)
{
    // The flag marks a release in progress; pendingAction isn't touched here, so it keeps the time
    // of the first call.
    if (s.stateFlags & FPS_STATE_FIRING) {
        s.fireStart = 0; // a release already running falls due at once
        return;
    }
    s.stateFlags |= FPS_STATE_FIRING;
    s.pendingAction = now();
    s.fireStart = now();
}

} // namespace

bool fpFPSIsActionState(int state)
{
    return state == RELOAD || state == RECYCLE || state == RELOAD2 || state == RELOAD3 || state == THROW ||
           state == DEPLOYING || state == UNDEPLOYING || state == DEPLOYED_RELOAD;
}
bool fpFPSIsFireState(int state)
{
    return state == STAND_FIRE || state == CROUCH_FIRE || state == AIM_FIRE || state == PRONE_FIRE ||
           state == DEPLOYED_FIRE;
}

int fpFPSReleaseAnimations()
{
    FPSState& s = fpFPSGetState();
    FPSAnimLayer& L = fpFPSAnimLayer();
    static const int order[FPS_NUM_CONTROLS] = {FPS_CONTROL_CLIP, FPS_CONTROL_WEAPON, FPS_CONTROL_ARMS,
                                                FPS_CONTROL_AUX};
    for (int k : order)
        if (s.controls[k]) {
            L.release(s.controls[k]);
            s.controls[k] = nullptr;
        }
    tslMarkModelDirty(s.weaponInUse);
    return 1;
}

int fpFPSChangeState(int weapon, int state, float easeIn, float easeOut)
{
    FPSState& s = fpFPSGetState();
    // Weapon and state index the model tables below, so the range test comes first. A bad request
    // also returns 1 and leaves the running animations alone.
    if (weapon < 0 || weapon >= NUM_WEAPONS || state < 0 || state >= NUM_WEAP_STATES)
        return 1;
    FPSAnimLayer& L = fpFPSAnimLayer();
    // This must precede the plays below, which overwrite the controls array and would lose the old
    // handles.
    fpFPSReleaseAnimations();
    dbgMessage(DBG_FPS, 1, "starting state %d, currentState %d, controlFlags = 0x%x, stateFlags = 0x%x", state,
               s.weaponState, s.controlFlags, s.stateFlags);
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_STATE_TROOP, {TutValue(int32_t(weapon)), TutValue(int32_t(state))});

    // The raise gate: no shot for 300 ms after the weapon comes up.
    if (s.weaponState == LOWER && state != LOWER) {
        // Zero means no gate. Leaving LOWER at 5000 sets it to 5300, and the first state change at
        // or after 5300 clears it.
        if (!s.raiseGate)
            s.raiseGate = now() + 300;
        else if (passed(s.raiseGate))
            s.raiseGate = 0;
    } else if (s.raiseGate && passed(s.raiseGate)) {
        s.raiseGate = 0;
    }

    FPSWeaponData* w = fpWeaponData(weapon);
    const int kind = w ? w->weaponType : FPS_WEAPONTYPE_ITEM;
    Params p;
    // Kept apart from state because a knife attack borrows another state's animations while the
    // tests on state stay as they are.
    int anim = state; // the table the animations come from
    if (state == LOWER) {
        p.easeOut = (s.stateFlags & FPS_STATE_SWITCHING) ? 0.1f : 0.3f;
        const bool restartSwim = (s.stateFlags & FPS_STATE_SWIMMING) && !s.riding;
        // A start time already set is kept, so repeated LOWER requests don't push it back. A
        // swimmer who isn't riding may get a new one even when already in LOWER.
        if (!s.switchStart && (s.weaponState != LOWER || restartSwim))
            s.switchStart = now();
    } else if (fpFPSIsActionState(state)) {
        if (kind == FPS_WEAPONTYPE_SATCHEL || kind == FPS_WEAPONTYPE_BUILD) {
            s.drawWeapon = false;
            p.easeIn = 1.0f;
            p.easeOut = 0.0f;
        } else {
            p.loop = 1;
            // A tiny value rather than zero, because an ease-in of zero is never sent to the
            // control further down.
            p.easeIn = (weapon == BOYSMK1 && state == RECYCLE) ? 0.0001f : 0.3f;
            // Any grenade action but RELOAD stamps the throw's start and plays once; RELOAD loops.
            if (kind == FPS_WEAPONTYPE_GRENADE) {
                if (state != RELOAD)
                    s.throwStart = now();
                else
                    p.loop = 0;
            }
            const bool staged = state == RELOAD || state == RELOAD2 || state == RELOAD3;
            if (kind == FPS_WEAPONTYPE_REVOLVER || (stagedRifle(weapon) && staged)) {
                if (state == RELOAD2) {
                    // The staged reload cuts straight from one stage to the next, so the middle
                    // stage has no blend at either end, while the last keeps its normal ease-out.
                    p.easeIn = p.easeOut = 0;
                    fpFPSPlaySound(w ? w->reload2Sound : nullptr);
                } else if (state == RELOAD3) {
                    p.easeIn = 0;
                    fpFPSPlaySound(w ? w->reload3Sound : nullptr);
                } else if (kind == FPS_WEAPONTYPE_REVOLVER && !staged) {
                    p.loop = 0;
                }
            }
        }
    } else if (fpFPSIsFireState(state)) {
        p.loop = 1;
        switch (kind) {
        case FPS_WEAPONTYPE_SMG:
        case FPS_WEAPONTYPE_LMG:
            // Automatic fire loops until the next state change releases it; the other kinds that
            // don't set loop to 0 play one pass per shot.
            p.loop = 0;
            p.easeIn = 0;
            break;
        case FPS_WEAPONTYPE_SATCHEL:
            p.loop = 0;
            startTimedRelease(s);
            break;
        case FPS_WEAPONTYPE_RIFLE:
        case FPS_WEAPONTYPE_AUTO_PISTOL:
        case FPS_WEAPONTYPE_AUTO_RIFLE:
            p.easeIn = 0;
            break;
        case FPS_WEAPONTYPE_GRENADE:
            startTimedRelease(s);
            break;
        case FPS_WEAPONTYPE_REVOLVER:
            p.easeIn = 0.1f;
            p.easeOut = 0.01f;
            break;
        case FPS_WEAPONTYPE_KNIFE: {
            startTimedRelease(s);
            s.stateFlags |= FPS_STATE_KNIFE_ATTACK;
            s.knifeStart = now();
            const int pick = randNext() % 3;
            // A remainder of 0 keeps the state's own attack, 1 takes the prone one and 2 the
            // crouched one; a draw of 7 gives 1. For a prone attack, 0 and 1 come to the same
            // animation.
            anim = pick == 0 ? state : pick == 1 ? PRONE_FIRE : CROUCH_FIRE;
            break;
        }
        case FPS_WEAPONTYPE_LTMORTAR:
            if (state == DEPLOYED_FIRE) {
                const VehicleWeaponSlot* g = s.weaponGroup;
                // Without a weapon group the first belt is assumed, so exactly one of the two
                // round meshes is shown.
                const bool he = !g || g->currentBelt == 0;
                tslModel* m = s.weapons[weapon].weapon;
                tslSetMeshVisible(m, "lmortar_he", he);
                tslSetMeshVisible(m, "lmortar_smk", !he);
                startTimedRelease(s);
                dbgMessage(DBG_FPS, 1, "Firing mortar at %f", double(now()) / 1000);
                fpFPSPlaySound(w ? w->reloadSound : nullptr);
            } else {
                s.fireStart = 0;
            }
            break;
        default:
            break;
        }
    } else if (state == SPRINT) {
        if (kind == FPS_WEAPONTYPE_LMG || kind == FPS_WEAPONTYPE_ATR)
            p.speed = 0.8f;
        else if (kind == FPS_WEAPONTYPE_LTMORTAR)
            p.speed = 0.005f;
        else if (kind == FPS_WEAPONTYPE_SATCHEL || kind == FPS_WEAPONTYPE_AUTO_PISTOL || kind == FPS_WEAPONTYPE_GRENADE ||
                 kind == FPS_WEAPONTYPE_REVOLVER || kind == FPS_WEAPONTYPE_KNIFE || kind == FPS_WEAPONTYPE_BUILD)
            p.speed = 0.7f;
    }
    // Zero counts as a caller's choice; a negative value keeps the one picked above.
    if (easeIn >= 0)
        p.easeIn = easeIn;
    if (easeOut >= 0)
        p.easeOut = easeOut;
    // The record's speed scales the state's own: 0.8 with an animationSpeed of 1.5 gives 1.2. Zero
    // or less counts as 1.
    p.speed *= s.animationSpeed > 0 ? s.animationSpeed : 1.0f;

    FPSState::WeaponModels& m = s.weapons[weapon];
    const bool lmgDeploy = kind == FPS_WEAPONTYPE_LMG && (state == DEPLOYING || state == UNDEPLOYING);
    // Clip: its state animation, else its base pose.
    tslAnimation* clip = m.clipAnim[anim] ? m.clipAnim[anim] : m.single[FP_EXTRA_CLIP_GUN_BONE];
    // Weapon: its state animation (the Garand's last shot ejects the clip), else a pose.
    tslAnimation* gun = m.weaponAnim[anim];
    if (weapon == M1GARAND && state != DEPLOYED_FIRE && fpFPSIsFireState(state) && w && w->roundsInWeapon == 1)
        gun = m.weaponAnim[RELOAD2];
    // A light machine gun has one animation for both directions; undeploying runs it backwards in
    // the loop below.
    if (lmgDeploy)
        gun = m.weaponAnim[DEPLOYING];
    // The empty pose needs a weapon record with no rounds and a loaded pose. If the fallback is
    // missing too, gun stays null and no weapon control is started.
    if (!gun)
        gun = (w && w->roundsInWeapon == 0 && m.single[FP_EXTRA_EMPTY_POSE]) ? m.single[FP_EXTRA_EMPTY_POSE]
                                                                           : m.single[FP_EXTRA_GUN_BONE];
    tslAnimation* arms = (kind == FPS_WEAPONTYPE_LMG && state == UNDEPLOYING) ? m.arms[DEPLOYING] : m.arms[anim];
    tslAnimation* aux = (state == DEPLOYING || state == UNDEPLOYING) ? m.weaponAnim[anim] : nullptr;

    s.controls[FPS_CONTROL_CLIP] = clip ? L.play(m.clip, clip) : nullptr;
    s.controls[FPS_CONTROL_WEAPON] = gun ? L.play(m.weapon, gun) : nullptr;
    s.controls[FPS_CONTROL_AUX] = aux && m.attachments[0] ? L.play(m.attachments[0], aux) : nullptr;
    s.controls[FPS_CONTROL_ARMS] = arms ? L.play(s.skeleton, arms) : nullptr;
    if (s.controls[FPS_CONTROL_ARMS])
        dbgMessage(DBG_FPS, 2, "State %d: the arms play %s", state, arms->name);
    for (tslControl* c : s.controls) {
        if (!c)
            continue;
        L.setLoopCount(c, p.loop);
        if (p.easeIn > 0)
            L.setEaseIn(c, p.easeIn);
        L.setEaseOut(c, p.easeOut);
        if (lmgDeploy && state == UNDEPLOYING) {
            // A negative speed has to start from the end, or there would be nothing left to play.
            // At a speed of 1 the control runs at -1.75.
            L.setLastFrame(c);
            L.setSpeed(c, -1.75f * p.speed);
        } else {
            L.setSpeed(c, lmgDeploy ? 1.75f * p.speed : p.speed);
        }
    }
    tslMarkModelDirty(s.armsInUse);
    tslMarkModelDirty(s.weaponInUse);
    tslMarkModelDirty(s.clipInUse);
    tslMarkModelDirty(s.attachmentsInUse[0]);
    tslMarkModelDirty(s.attachmentsInUse[1]);
    return 1;
}
