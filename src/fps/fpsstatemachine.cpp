// The weapon state machine: once a tick the held controls become state flags, the flags, the
// weapon kind and the running animations choose the next state, and a change starts the new
// state's animations.
#include "fps/fpsarms.h"

#include "app/gmlp.h"
#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "core/dbg.h"
#include "fps/fps.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsweapon.h"
#include "hud/pers.h"
#include "hud/persweap.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmount.h"
#include "weap/weap.h"
#include "world/ppo.h"

#include <algorithm>
#include <cmath>

namespace {

// Milliseconds on the game clock, cut to 32 bits. Many stored times use 0 for "none", so a start
// that might fall on clock value 0 is stored as 1 instead, as the dry fire and the reload start
// do.
int32_t now() { return int32_t(gmlpFrameTime); }
// ms since t (t on the game clock).
int32_t since(int32_t t) { return int32_t(now() - t); }
// A value that isn't finite reads as 0, so the comparisons built on it keep a defined result.
double tuning(int n)
{
    const double v = fpTuning(n);
    return std::isfinite(v) ? v : 0;
}

// Sprint counts as moving because FAST replaces FORWARD and BACKWARD instead of joining them.
// Strafing has its own mask: it can go on while the STILL flag is set.
constexpr uint32_t kMoving = FPS_STATE_FORWARD | FPS_STATE_BACKWARD | FPS_STATE_FAST;
constexpr uint32_t kStrafe = FPS_STATE_STRAFE_LEFT | FPS_STATE_STRAFE_RIGHT;
constexpr uint32_t kLooking = FPS_STATE_LOOK_LEFT | FPS_STATE_LOOK_RIGHT;
// The flags that outlive a tick. fpFPSApplyControls starts from these and rebuilds the others from
// the controls, so a lasting flag left out of this mask would vanish on the next pass.
constexpr uint32_t kKept = FPS_STATE_DEAD | FPS_STATE_RECYCLE | FPS_STATE_FIRING | FPS_STATE_SEATED |
                           FPS_STATE_MOVE_LOCKED | FPS_STATE_RELEASE_SHOT | FPS_STATE_SWITCHING |
                           FPS_STATE_SWIMMING | FPS_STATE_RELOADING | FPS_STATE_EMOTE | FPS_STATE_KNIFE_ATTACK |
                           FPS_STATE_DEPLOYED | FPS_STATE_DEPLOYING;

// The belt-fed and magazine machine guns that can't reload or fire on the move.
bool machineGun(int id) { return id == BREN || id == MG34 || id == FM29 || id == 63 || id == 64; }

// The pair rule of strafing, turning and looking: right wins unless left is held too and was
// already in effect.
uint32_t pairBits(uint32_t cf, uint32_t prev, uint32_t rightControl, uint32_t leftControl, uint32_t rightBit,
                  uint32_t leftBit)
{
    if (cf & rightControl) {
        // With left in effect and right pressed as well, this pass gives neither bit. The next
        // pass then finds no left bit in prev and gives right.
        if ((cf & leftControl) && (prev & leftBit))
            return 0;
        return rightBit;
    }
    return (cf & leftControl) ? leftBit : 0;
}

// No group counts as an empty magazine, and a belt index of 4 or more reads belt 0.
int magazineRounds(const VehicleWeaponSlot* g) { return g ? g->rounds[g->currentBelt < 4 ? g->currentBelt : 0] : 0; }
// Having no arms control counts as finished, so an action whose animation never started can't hold
// the state machine.
bool armsDone()
{
    tslControl* c = fpFPSGetState().controls[FPS_CONTROL_ARMS];
    return !c || fpFPSAnimLayer().complete(c) != 0;
}

// Picks the lasting state from flags that fpFPSSelectState has already filtered. Firing is tested
// first, then aiming, sprinting, moving and standing still. For example STAND with TRIGGER gives
// STAND_FIRE, adding AIM gives AIM_FIRE, and a prone shot is AIM_FIRE with or without AIM.
// s.stateFlags is changed through the reference, not just read.
int steadyChoice(FPSState& s, int kind, const FPSWeaponData* w)
{
    uint32_t& f = s.stateFlags;
    const bool sprint = f & FPS_STATE_FAST, moving = f & (FPS_STATE_FORWARD | FPS_STATE_BACKWARD),
               still = f & FPS_STATE_STILL;
    const bool stand = f & FPS_STATE_STAND, crouch = f & FPS_STATE_CROUCH, prone = f & FPS_STATE_PRONE;
    const bool aim = f & FPS_STATE_AIM, fire = f & FPS_STATE_TRIGGER, strafing = f & kStrafe;
    if (sprint && kind != FPS_WEAPONTYPE_LMG && kind != FPS_WEAPONTYPE_ATR && kind != FPS_WEAPONTYPE_LTMORTAR)
        f |= FPS_STATE_STEADY;
    auto sprintingOdd = [&] {
        dbgMessage(DBG_FPS, 1, "Sprinting with aim, fire or prone: 0x%x", f);
        return IDLE;
    };
    if (fire && (stand || crouch || prone)) {
        if (sprint)
            return sprintingOdd();
        if (prone || aim)
            return AIM_FIRE;
        return stand ? STAND_FIRE : CROUCH_FIRE;
    }
    if (aim && (stand || crouch)) {
        if (sprint)
            return sprintingOdd();
        return AIM;
    }
    if (aim && prone && still) {
        if (strafing) {
            f &= ~FPS_STATE_AIM;
            return CRAWL;
        }
        return AIM;
    }
    if (sprint) {
        if (prone)
            return sprintingOdd();
        if (stand || crouch)
            return SPRINT;
    }
    if (moving) {
        if (stand)
            return TROT;
        if (crouch)
            return CREEP;
        if (prone) {
            f |= FPS_STATE_STEADY;
            return CRAWL;
        }
    }
    if (still) {
        if (stand)
            return IDLE;
        if (crouch)
            return KNEEL;
        if (prone) {
            if (kind == FPS_WEAPONTYPE_ROCKET)
                return IDLE;
            // Strafing doesn't clear STILL, so a sideways crawl has to be picked out here.
            // Standing or kneeling strafes keep IDLE or KNEEL.
            if (strafing) {
                f &= ~FPS_STATE_AIM;
                return CRAWL;
            }
            // Lying still gives the AIM state even when the gunsight isn't held and the AIM flag
            // is clear; only weapons with a sniper sight rest in IDLE. For pistols,
            // fpFPSWeaponStateCheck later turns this AIM into PRONE.
            return (w && w->sniperGunSight && *w->sniperGunSight) ? IDLE : AIM;
        }
    }
    dbgMessage(DBG_FPS, 2, "Unknown state!  0x%x", f);
    return IDLE;
}

// Completion of the action states; true with *next when the pass ends here.
bool actionStep(FPSState& s, int kind, FPSWeaponData* w, int* next)
{
    const int cur = s.weaponState;
    if (cur != RELOAD && cur != RECYCLE && cur != RELOAD2 && cur != RELOAD3 && cur != THROW && cur != DEPLOYED_RELOAD)
        return false;
    uint32_t& f = s.stateFlags;
    VehicleWeaponSlot* g = fpFPSRowGroup(s.currentSlot);
    // The group lookup above takes the raw slot and gives null outside 0 to 9, while the row is
    // clamped so that reloadStart is never indexed out of bounds.
    const int row = std::clamp(s.currentSlot, 0, FPS_NUM_SLOTS - 1);
    *next = cur;
    // The mortar's action states aren't ended here: the pass stops with the state unchanged.
    if (kind == FPS_WEAPONTYPE_LTMORTAR)
        return true;
    if (kind == FPS_WEAPONTYPE_SATCHEL || kind == FPS_WEAPONTYPE_BUILD || (kind == FPS_WEAPONTYPE_GRENADE && cur != THROW)) {
        const double reload = g && g->weapon ? g->weapon->reloadTime : 0;
        // These kinds reload by the clock, not by the animation. reloadTime is in seconds, so 2.5
        // holds the state until 2500 ms after the start. A start of 0 counts as finished at once.
        if (s.reloadStart[row] && since(s.reloadStart[row]) < reload * 1000)
            return true;
        // Once the time is up the function returns false, so the same pass goes on and picks the
        // next state. The weapon is drawn again only if the magazine still holds something.
        s.reloadStart[row] = 0;
        f &= ~FPS_STATE_RELOADING;
        s.drawWeapon = magazineRounds(g) > 0;
        return false;
    }
    if (kind == FPS_WEAPONTYPE_GRENADE) { // THROW
        // The result is read from weaponState after the request. If the reload start has moved the
        // state itself, fpFPSSetState then sees no difference and doesn't start that state's
        // animations a second time.
        if (armsDone())
            fpFPSRequestReload();
        *next = s.weaponState;
        return true;
    }
    // Round by round (revolvers) or clip by clip (the staged rifles).
    const int id = s.weaponInHand;
    if (kind == FPS_WEAPONTYPE_REVOLVER ||
        (kind == FPS_WEAPONTYPE_RIFLE && (id == RG_VB || id == LEBELMLE || id == SPRINGFIELD1903))) {
        // A further stage keeps the reload going in the state returned. Any other answer falls
        // through to the common ending below, which still waits for the arms animation.
        const int r = fpFPSNextReloadStage();
        if (r == RELOAD || r == RELOAD2 || r == RELOAD3) {
            *next = r;
            return true;
        }
    }
    // The clip stays hidden for the first 500 ms of a timed reload, and is shown when no reload is
    // being timed.
    if (kind == FPS_WEAPONTYPE_RIFLE)
        s.drawClip = !s.reloadStart[row] || since(s.reloadStart[row]) >= 500;
    if (!armsDone())
        return true;
    f &= ~uint32_t(FPS_STATE_RECYCLE | FPS_STATE_RELOADING);
    if (cur == RELOAD || cur == DEPLOYED_RELOAD)
        s.reloadStart[row] = 0;
    if (w && kind == FPS_WEAPONTYPE_RIFLE && (f & FPS_STATE_DEPLOYED) && w->rgCupFitted && cur == DEPLOYED_RELOAD)
        w->rgGrenadeLoaded = 1;
    // The bolt cycle in fpFPSSelectState hangs this weapon on another bone, so its models are
    // detached and attached afresh when an action ends. RECYCLE is raised only after the clearing
    // above, so a deployed reload leads on to a bolt cycle.
    if (s.weaponInHand == BOYSMK1) {
        fpFPSDetachWeapon(BOYSMK1);
        fpFPSAttachModels(BOYSMK1);
        if (cur == DEPLOYED_RELOAD)
            f |= FPS_STATE_RECYCLE;
    }
    return false;
}

// The timed releases of throws, stabs, charges and mortar rounds; true when the pass keeps.
bool releaseStep(FPSState& s, int kind, const FPSWeaponData* w)
{
    // FIRING marks a shot that has started but not yet left. The pass that ends it still returns
    // true, so the RELEASE_SHOT flag, which is kept between ticks, is first acted on by
    // fpFPSSelectState in a later pass.
    uint32_t& f = s.stateFlags;
    if (!(f & FPS_STATE_FIRING))
        return false;
    const double delay = w ? double(w->fireDelay) * 1000 : 0;
    // fireDelay is in seconds: 0.5 makes the shot due 500 ms after fireStart. A fireStart of 0 is
    // due at once.
    const bool due = !s.fireStart || since(s.fireStart) >= delay;
    switch (kind) {
    case FPS_WEAPONTYPE_SATCHEL:
        if (due)
            f &= ~FPS_STATE_FIRING;
        break;
    case FPS_WEAPONTYPE_GRENADE:
        // Letting go of fire throws at once, and holding it throws when the delay runs out.
        // fpFPSApplyControls has already dropped the fire control for a weapon without holdfire,
        // so such a grenade doesn't wait for the key.
        if (!(s.controlFlags & FPS_CONTROL_FIRE) || due) {
            f &= ~FPS_STATE_FIRING;
            f |= FPS_STATE_RELEASE_SHOT;
        }
        break;
    case FPS_WEAPONTYPE_LTMORTAR:
        if (due) {
            dbgMessage(DBG_FPS, 1, "Mortar round leaving at %f, %f seconds after being fired.", double(now()) / 1000,
                       s.fireStart ? double(since(s.fireStart)) / 1000 : 0.0);
            f &= ~FPS_STATE_FIRING;
            f |= FPS_STATE_RELEASE_SHOT;
            s.fireStart = 0;
        }
        break;
    case FPS_WEAPONTYPE_KNIFE:
        if (due) {
            f &= ~FPS_STATE_FIRING;
            f |= FPS_STATE_RELEASE_SHOT;
        }
        break;
    default:
        break;
    }
    return true;
}

} // namespace

FPSWeaponData* fpFPSWeaponInHand() { return fpWeaponData(fpFPSGetState().weaponInHand); }
int fpFPSKindInHand()
{
    const FPSWeaponData* w = fpFPSWeaponInHand();
    return w && fpFPSGetState().weaponInHand != NO_WEAPON ? w->weaponType : FPS_WEAPONTYPE_ITEM;
}

// Each row owns four consecutive weapon slots, and the result is the first of them: row 3 gives
// weaponSlots[12]. Callers must expect null without a vehicle or for a row outside 0 to 9.
VehicleWeaponSlot* fpFPSRowGroup(int row)
{
    Vehicle* v = playerGetVehicle();
    if (!v || row < 0 || row >= FPS_NUM_SLOTS)
        return nullptr;
    return &v->weaponSlots[row * 4];
}

// One pass runs in a fixed order: controls become flags, flags become a state, and the state is
// fitted to the weapon. An unchanged state returns early, so running animations aren't restarted.
int fpFPSSetState()
{
    FPSState& s = fpFPSGetState();
    if (s.weaponInHand == BUILD_TOOL && !ppoGetActive())
        fpFPSRequestWeaponSwitch(0, false);
    fpFPSApplyControls();
    int next = fpFPSSelectState();
    fpFPSWeaponStateCheck(&next);
    if (next == s.weaponState)
        return 1;
    dbgMessage(DBG_FPS, 1, "State change from %d to %d, control 0x%x, state 0x%x", s.weaponState, next, s.controlFlags,
               s.stateFlags);
    // The old animations are released before the new ones start. weaponState is written last, so
    // it still names the state being left while fpFPSChangeState runs.
    fpFPSReleaseAnimations();
    fpFPSChangeState(s.weaponInHand, next, -1, -1);
    s.weaponState = next;
    return 1;
}

int fpFPSApplyControls()
{
    FPSState& s = fpFPSGetState();
    uint32_t& cf = s.controlFlags;
    FPSWeaponData* w = fpFPSWeaponInHand();
    const int kind = fpFPSKindInHand();
    const uint32_t prev = s.stateFlags;
    // A swimmer is forced prone before the posture and sprint bits are worked out, so the rest of
    // the function needs no case for water.
    if (prev & FPS_STATE_SWIMMING) {
        cf |= FPS_CONTROL_PRONE;
        cf &= ~uint32_t(FPS_CONTROL_SPRINT | FPS_CONTROL_CROUCH);
    }
    if (kind == FPS_WEAPONTYPE_ROCKET && w) {
        // A launcher can't sprint with a round in it.
        if ((cf & FPS_CONTROL_SPRINT) && w->roundsInWeapon > 0) {
            cf &= ~FPS_CONTROL_SPRINT;
            persHeadShake("common.headshake.reloadnosprint");
        }
        const VehicleWeaponSlot* g = s.weaponGroup;
        // An empty launcher loses its sight only a full second after nextFireTime, which is in
        // seconds while the clock is in ms. With nextFireTime 12.0 the sight is dropped from 13000
        // ms on.
        if ((cf & FPS_CONTROL_GUNSIGHT) && w->roundsInWeapon <= 0 && g &&
            double(now()) / 1000 - g->nextFireTime >= 1.0) {
            cf &= ~FPS_CONTROL_GUNSIGHT;
            persHeadShake("common.headshake.reload");
        }
    }
    uint32_t f = prev & kKept;
    const bool locked = prev & FPS_STATE_MOVE_LOCKED;
    const bool ahead = cf & (FPS_CONTROL_FORWARD | FPS_CONTROL_AUTORUN);
    // Forward beats backward unless the soldier was already backing up. With both held he then
    // keeps going backward, unlike the strafe pair, which gives neither direction for a pass.
    if (locked)
        f |= FPS_STATE_STILL;
    else if (ahead)
        f |= ((cf & FPS_CONTROL_BACKWARD) && (prev & FPS_STATE_BACKWARD)) ? FPS_STATE_BACKWARD : FPS_STATE_FORWARD;
    else if (cf & FPS_CONTROL_BACKWARD)
        f |= FPS_STATE_BACKWARD;
    else
        f |= FPS_STATE_STILL;
    const bool sprinting = !locked && (cf & FPS_CONTROL_SPRINT) && ahead;
    if (sprinting) {
        f = (f & ~uint32_t(FPS_STATE_FORWARD | FPS_STATE_BACKWARD)) | FPS_STATE_FAST;
        // Sprinting out of prone clears both low postures, so the choice below gives STAND. A
        // crouch held without prone is left alone, and the soldier sprints crouched.
        if (cf & FPS_CONTROL_PRONE)
            cf &= ~uint32_t(FPS_CONTROL_PRONE | FPS_CONTROL_CROUCH);
    }
    if (cf & FPS_CONTROL_CROUCH)
        f |= FPS_STATE_CROUCH;
    else if (cf & FPS_CONTROL_PRONE)
        f |= FPS_STATE_PRONE;
    else
        f |= FPS_STATE_STAND;
    if (!locked)
        f |= pairBits(cf, prev, FPS_CONTROL_STRAFE_RIGHT, FPS_CONTROL_STRAFE_LEFT, FPS_STATE_STRAFE_RIGHT,
                      FPS_STATE_STRAFE_LEFT);
    // A deployed light machine gun ignores the turn controls. Looking left and right is still
    // taken below.
    if (!(kind == FPS_WEAPONTYPE_LMG && (prev & FPS_STATE_DEPLOYED)))
        f |= pairBits(cf, prev, FPS_CONTROL_TURN_RIGHT, FPS_CONTROL_TURN_LEFT, FPS_STATE_TURN_RIGHT, FPS_STATE_TURN_LEFT);
    f |= pairBits(cf, prev, FPS_CONTROL_LOOK_RIGHT, FPS_CONTROL_LOOK_LEFT, FPS_STATE_LOOK_RIGHT, FPS_STATE_LOOK_LEFT);
    if (!sprinting) {
        if ((cf & FPS_CONTROL_GUNSIGHT) && !(prev & FPS_STATE_SEATED))
            f |= FPS_STATE_AIM;
        // The movement mask leaves strafing out, so a prone soldier can pull the trigger while
        // moving sideways but not while crawling forward or backward.
        if ((cf & FPS_CONTROL_FIRE) && !((f & FPS_STATE_PRONE) && (f & kMoving)))
            f |= FPS_STATE_TRIGGER;
    }
    if ((cf & FPS_CONTROL_RELAXED) && !(cf & FPS_CONTROL_GUNSIGHT))
        f |= FPS_STATE_RELAXED;
    if (cf & FPS_CONTROL_WALK)
        f |= FPS_STATE_WALKING;
    s.stateFlags = f;
    // This must follow the TRIGGER test above. The press has already become a state flag, so
    // dropping the control here ends the hold without losing the shot.
    if (!w || !w->holdfire)
        cf &= ~FPS_CONTROL_FIRE;
    if (cf & FPS_CONTROL_RANGE_UP)
        fpFPSStepSightRange(1);
    else if (cf & FPS_CONTROL_RANGE_DOWN)
        fpFPSStepSightRange(-1);
    return 1;
}

// The steps depend on their order. First the flags are cut down to what posture, movement and
// weapon allow; then actions under way may end the pass early; only then are the trigger, the bolt
// cycle and the lasting state considered. Returning s.weaponState means "stay", as fpFPSSetState
// does nothing for an equal state.
int fpFPSSelectState()
{
    FPSState& s = fpFPSGetState();
    uint32_t& f = s.stateFlags;
    uint32_t& cf = s.controlFlags;
    FPSWeaponData* w = fpFPSWeaponInHand();
    const int kind = fpFPSKindInHand();
    const int id = s.weaponInHand;
    const int32_t t = now();

    // 1-4: stale events, suppressed aim, emotes, a ride about to start.
    if (s.pendingEvent && since(s.pendingEventTime) > 2000)
        s.pendingEvent = 0;
    if (w && w->suppressAim)
        f &= ~FPS_STATE_AIM;
    if (f & FPS_STATE_EMOTE) {
        // The signed difference decides whether the end has been reached. MOVE_LOCKED is also
        // needed by the dead and the seated, so the emote's end lifts it only when neither flag is
        // set. Until then an emote of kind 2 freezes the state, while others let the pass go on.
        if (s.emoteEnd && int32_t(t - s.emoteEnd) >= 0) {
            f &= ~FPS_STATE_EMOTE;
            if (!(f & (FPS_STATE_DEAD | FPS_STATE_SEATED)))
                f &= ~FPS_STATE_MOVE_LOCKED;
            s.emoteEnd = 0;
            s.emoteStart = 0;
        } else if (s.emoteKind == 2) {
            return s.weaponState;
        }
    }
    if (s.ridePending) {
        f |= FPS_STATE_MOVE_LOCKED | FPS_STATE_STEADY;
        return LOWER;
    }
    // 5-8: binoculars on the move, the knife's attack, the deploy point, transitions.
    if (id == BINOCS && s.pendingSlot < 0 && s.wantedSlot < 0 && fpFPSIsMoving(0.0f))
        fpFPSRequestWeaponSwitch(s.previousSlot, false);
    if ((f & FPS_STATE_KNIFE_ATTACK) && since(s.knifeStart) >= 1000)
        f &= ~FPS_STATE_KNIFE_ATTACK;
    fpFPSInitDeployedState();
    if (f & FPS_STATE_DEPLOYING)
        f &= ~(kLooking | FPS_STATE_AIM);
    if (f & FPS_STATE_FIRING)
        f &= ~kLooking;
    // 9-11
    if ((kind == FPS_WEAPONTYPE_SATCHEL || kind == FPS_WEAPONTYPE_BUILD) && (f & FPS_STATE_RELOADING) &&
        (f & FPS_STATE_FAST) && !(f & FPS_STATE_PRONE))
        return s.weaponState;
    // Sprint drops to plain forward movement during these actions. A satchel or build tool
    // reloading at a sprint has already returned above and keeps its FAST flag.
    if ((f & FPS_STATE_FAST) &&
        (f & (FPS_STATE_DEAD | FPS_STATE_SWITCHING | FPS_STATE_RELOADING | FPS_STATE_EMOTE | FPS_STATE_DEPLOYING)))
        f = (f & ~uint32_t(FPS_STATE_FAST | FPS_STATE_STEADY)) | FPS_STATE_FORWARD;
    if (f & FPS_STATE_SWIMMING) {
        f |= FPS_STATE_PRONE | FPS_STATE_RELAXED;
        f &= ~uint32_t(FPS_STATE_STAND | FPS_STATE_CROUCH | FPS_STATE_AIM);
        if (f & FPS_STATE_FAST)
            f = (f & ~uint32_t(FPS_STATE_FAST)) | FPS_STATE_FORWARD;
        cf |= FPS_CONTROL_PRONE;
        cf &= ~FPS_CONTROL_CROUCH;
    }
    // 12-13: posture change, a wanted row.
    fpFPSPostureStep();
    if (s.wantedSlot >= 0 && (kind == FPS_WEAPONTYPE_GRENADE || !(cf & FPS_CONTROL_FIRE)) &&
        !(kind == FPS_WEAPONTYPE_ROCKET && w && w->roundsInWeapon > 0)) {
        if (s.loggedState != s.weaponState + 1) {
            dbgMessage(DBG_FPS, 1, "%d = currentFPSstate", s.weaponState);
            s.loggedState = s.weaponState + 1;
        }
        if (fpFPSCanSelectWeapon(s.wantedSlot))
            fpFPSRequestWeaponSwitch(s.wantedSlot, true);
    }
    // 14: sprint endurance.
    if (f & FPS_STATE_FAST) {
        // The stamina needed depends on whether the soldier is already in SPRINT, so starting a
        // sprint and keeping one up can have different thresholds. Too little also clears the
        // sprint control.
        const double need = tuning(s.weaponState == SPRINT ? 135 : 136);
        if (fpFPSStamina() < need) {
            f = (f & ~uint32_t(FPS_STATE_FAST)) | FPS_STATE_FORWARD;
            cf &= ~FPS_CONTROL_SPRINT;
        }
        if (f & FPS_STATE_FAST)
            f &= ~FPS_STATE_AIM;
    }
    // 15-18: what the posture, movement and weapon allow.
    const bool prone = f & FPS_STATE_PRONE;
    if ((prone && kind == FPS_WEAPONTYPE_GRENADE && (f & (FPS_STATE_TRIGGER | FPS_STATE_FIRING))) ||
        ((f & FPS_STATE_DEPLOYED) && w && (w->flags & FPS_WEAPONFLAG_STATIC_DEPLOY))) {
        f &= ~(uint32_t(FPS_STATE_FORWARD | FPS_STATE_BACKWARD) | kStrafe);
        f |= FPS_STATE_STILL;
    }
    // Read after the step above, so a prone grenade throw or a static deployed weapon has already
    // lost its forward, backward and strafe bits here.
    const bool moving = f & (kMoving | kStrafe);
    // Launchers are split by posture: PIAT can be aimed prone or crouched but not standing, the
    // others standing or crouched but not prone. None can be aimed on the move. The held control
    // raises AIM again next pass, so clearing it here only lasts while the reason does.
    if (f & FPS_STATE_AIM) {
        if (prone) {
            if (moving)
                f &= ~FPS_STATE_AIM;
            if (kind == FPS_WEAPONTYPE_ROCKET && id != PIAT) {
                f &= ~FPS_STATE_AIM;
                persHeadShake("common.headshake.noproneaim");
            }
        } else if ((f & FPS_STATE_STAND) && id == PIAT) {
            f &= ~FPS_STATE_AIM;
            persHeadShake("common.headshake.nostandaim");
        }
        if (moving && kind == FPS_WEAPONTYPE_ROCKET)
            f &= ~FPS_STATE_AIM;
    }
    // The reload wins over the movement: the soldier is stopped and the reload goes on. With the
    // movement bits gone, the firing check for machine guns below doesn't trip in the same pass.
    if ((kind == FPS_WEAPONTYPE_ROCKET || machineGun(id)) && (f & FPS_STATE_RELOADING) && moving) {
        f &= ~(kMoving | kStrafe);
        f |= FPS_STATE_STILL;
        persHeadShake("common.headshake.reloadstill");
    }
    if (machineGun(id) && (f & FPS_STATE_TRIGGER) && (f & (kMoving | kStrafe))) {
        f &= ~FPS_STATE_TRIGGER;
        persHeadShake("common.headshake.nofiremoving");
    }
    // Only a light machine gun keeps its aim while backing up or looking aside. For the other
    // kinds, aiming on the move also sets WALKING.
    if (kind != FPS_WEAPONTYPE_LMG) {
        if (f & (FPS_STATE_BACKWARD | kLooking))
            f &= ~FPS_STATE_AIM;
        if ((f & FPS_STATE_AIM) && (f & (kMoving | kStrafe)))
            f |= FPS_STATE_WALKING;
    }
    if (kind == FPS_WEAPONTYPE_SATCHEL || kind == FPS_WEAPONTYPE_GRENADE || kind == FPS_WEAPONTYPE_BUILD ||
        (f & FPS_STATE_RELOADING))
        f &= ~FPS_STATE_AIM;
    if (w && w->sniperGunSight && *w->sniperGunSight && (f & (kMoving | kStrafe)))
        f &= ~FPS_STATE_AIM;
    // 19-22: the highlight, zoom, reloads and switches.
    if (s.highlightTime && since(s.highlightTime) >= 1000 && s.selectedSlot != s.currentSlot) {
        // Cleared before the request, so a row left highlighted for a second is asked for once and
        // not again on each pass.
        s.highlightTime = 0;
        fpFPSRequestWeaponSwitch(s.selectedSlot, false);
    }
    fpFPSSightZoomStep();
    // A request the reload start refused or wasn't ready for waits for the next pass; the rest of
    // this pass still runs, so a weapon switch under way can end and let the reload start.
    if (s.viewFlags & FPS_VIEW_RELOAD_REQUEST)
        fpFPSRequestReload();
    int next = s.weaponState;
    // actionStep below is given the kind and weapon read afresh, so a change of weapon made by the
    // steps up to here is seen there.
    if ((f & FPS_STATE_SWITCHING) && fpFPSSwitchStep(&next))
        return next;
    // 23-26: running actions, shots, deploying and timed releases.
    if (actionStep(s, fpFPSKindInHand(), fpFPSWeaponInHand(), &next))
        return next;
    // The weapons not excluded here stay in their fire state until the arms animation ends, so a
    // new shot can't cut it short. The excluded kinds may choose again while it plays.
    if (fpFPSIsFireState(s.weaponState) && kind != FPS_WEAPONTYPE_SMG && kind != FPS_WEAPONTYPE_SATCHEL &&
        kind != FPS_WEAPONTYPE_KNIFE && kind != FPS_WEAPONTYPE_LMG && kind != FPS_WEAPONTYPE_BUILD && !armsDone())
        return s.weaponState;
    if (fpFPSDeployStep(&next))
        return next;
    if (releaseStep(s, kind, w))
        return s.weaponState;
    // 27-29: what may fire.
    const VehicleWeaponSlot* g = s.weaponGroup;
    if ((kind == FPS_WEAPONTYPE_AUTO_PISTOL || kind == FPS_WEAPONTYPE_REVOLVER) && g &&
        double(t) / 1000 < g->nextFireTime)
        f &= ~FPS_STATE_TRIGGER;
    // An empty weapon never keeps its trigger, but clicks first. The click repeats only after its
    // own sound has run: with a length of 0.4 it needs more than 400 ms. The build kind and a
    // weapon with the cup attached skip this check.
    if (kind != FPS_WEAPONTYPE_BUILD && w && w->roundsInWeapon <= 0 && !w->rgCupAttached) {
        if (f & FPS_STATE_TRIGGER) {
            if (!s.lastDryFire || since(s.lastDryFire) > double(w->dryFireSoundLength) * 1000) {
                fpFPSPlaySound(w->dryFireSound);
                s.lastDryFire = t ? t : 1;
            }
        }
        f &= ~FPS_STATE_TRIGGER;
        cf &= ~FPS_CONTROL_FIRE;
    }
    // A launcher fires only from the sight. Aim was removed above for a moving launcher, so this
    // also stops it firing on the move.
    if (kind == FPS_WEAPONTYPE_ROCKET && !(f & FPS_STATE_AIM)) {
        f &= ~FPS_STATE_TRIGGER;
        cf &= ~FPS_CONTROL_FIRE;
    }
    // 30: relaxed.
    if (f & (FPS_STATE_FAST | FPS_STATE_PRONE | FPS_STATE_AIM | FPS_STATE_DEAD | FPS_STATE_RECYCLE |
             FPS_STATE_FIRING | FPS_STATE_SEATED | FPS_STATE_MOVE_LOCKED | FPS_STATE_RELEASE_SHOT |
             FPS_STATE_SWITCHING))
        f &= ~FPS_STATE_RELAXED;
    // Swimming forces PRONE, and PRONE has just cleared RELAXED, so the flag must be put back
    // here. It is what lowers the swimmer's weapon further down.
    if (f & FPS_STATE_SWIMMING)
        f |= FPS_STATE_RELAXED;
    // 31: the bolt cycle after a shot.
    if ((f & FPS_STATE_RECYCLE) && !(cf & FPS_CONTROL_FIRE) && w) {
        const bool rising = (w->flags & FPS_WEAPONFLAG_RISE_STOPS_RELOAD) && (s.recoilPitch > 0 || s.recoilPending > 0);
        if (rising || (w->delayAfterFire > 0 && since(s.lastShotTime) < double(w->delayAfterFire) * 1000))
            return s.weaponState;
        f &= ~FPS_STATE_RECYCLE;
        if (w->roundsInWeapon > 0) {
            cf &= ~FPS_CONTROL_FIRE;
            fpFPSPlaySound(w->recycleSound);
            if (id == BOYSMK1) {
                fpFPSDetachWeapon(BOYSMK1);
                if (!fpFPSAnimLayer().attach(s.weapons[BOYSMK1].weapon, "atrsecondary-connect", s.skeleton,
                                             "rifle-control"))
                    dbgMessage(DBG_FPS, 2, "Failed to attach BOYSMK1 to skeleton");
            }
            return RECYCLE;
        }
        if (s.autoReload) {
            fpFPSRequestReload();
            return s.weaponState;
        }
    }
    // 32-33
    if (s.riding)
        return LOWER;
    if (kind == FPS_WEAPONTYPE_GRENADE && (f & FPS_STATE_RELEASE_SHOT))
        return THROW;
    if (f & FPS_STATE_RELAXED)
        return LOWER;
    // A negative result means the gate still lies ahead: with raiseGate 5000 at clock 4800,
    // since() gives -200 and the trigger is ignored. fpFPSCanFire is asked last, only when the
    // gate and the current state allow a shot.
    if ((f & FPS_STATE_TRIGGER) &&
        ((s.raiseGate && since(s.raiseGate) < 0) || fpFPSIsActionState(s.weaponState) || !fpFPSCanFire(0)))
        f &= ~FPS_STATE_TRIGGER;
    return steadyChoice(s, kind, w);
}

// Turns the general state into one that suits the weapon in hand. An out-of-range value becomes
// IDLE first, and being seated overrides everything except a reload in progress.
void fpFPSWeaponStateCheck(int* state)
{
    if (!state)
        return;
    FPSState& s = fpFPSGetState();
    const uint32_t f = s.stateFlags;
    if (*state < 0 || *state >= NUM_WEAP_STATES)
        *state = IDLE;
    if ((f & FPS_STATE_SEATED) && !(f & FPS_STATE_RELOADING)) {
        *state = SIT;
        return;
    }
    const FPSWeaponData* w = fpFPSWeaponInHand();
    const int kind = fpFPSKindInHand();
    const bool pivot = w && w->deployPivotBone && *w->deployPivotBone;
    const int st = *state;
    if (kind == FPS_WEAPONTYPE_SMG) {
        const int id = s.weaponInHand;
        // AIM_SMG is used only if its arms animation is loaded; otherwise plain AIM stands. The
        // range check on id must come before the array access.
        if (st == AIM && id > 0 && id < NUM_WEAPONS && s.weapons[id].arms[AIM_SMG] &&
            (f & (FPS_STATE_STILL | FPS_STATE_CROUCH | FPS_STATE_PRONE)))
            *state = AIM_SMG;
    } else if (kind == FPS_WEAPONTYPE_RIFLE || kind == FPS_WEAPONTYPE_AUTO_RIFLE) {
        if (s.weaponState == DEPLOYING || s.weaponState == UNDEPLOYING)
            fpFPSCupStep(state);
        // With the firing rules on, a deployed rifle kneels in DEPLOYED, and a crouched trigger
        // pull becomes DEPLOYED_FIRE in place of CROUCH_FIRE or AIM_FIRE. A deployed reload is
        // left to finish.
        if ((f & FPS_STATE_DEPLOYED) && st != DEPLOYED_RELOAD && w && w->rgFiringRules) {
            if (*state == KNEEL)
                *state = DEPLOYED;
            if ((f & FPS_STATE_TRIGGER) && (f & FPS_STATE_CROUCH))
                *state = DEPLOYED_FIRE;
        }
    } else if (!pivot) {
        // steadyChoice gives AIM for lying still and AIM_FIRE for a prone shot, whatever the
        // weapon. Pistols have their own prone states, so the two are exchanged here.
        if ((kind == FPS_WEAPONTYPE_AUTO_PISTOL || kind == FPS_WEAPONTYPE_REVOLVER) && (f & FPS_STATE_PRONE)) {
            if (st == AIM)
                *state = PRONE;
            else if (st == AIM_FIRE)
                *state = PRONE_FIRE;
        } else if (kind == FPS_WEAPONTYPE_SATCHEL || kind == FPS_WEAPONTYPE_BUILD || kind == FPS_WEAPONTYPE_GRENADE ||
                   kind == FPS_WEAPONTYPE_KNIFE) {
            const bool thrown = kind == FPS_WEAPONTYPE_GRENADE || kind == FPS_WEAPONTYPE_KNIFE;
            // The labels are raw state values, so reordering the state enum silently changes what
            // this table maps. States it doesn't list are logged and become IDLE.
            switch (st) {
            case 0: case 1: case 5: case 6: case 7: case 8: case 10: case 11: case 12: case 13: case 16:
                break;
            case 2: case 3:
                *state = STAND_FIRE;
                break;
            case 9:
                *state = IDLE;
                break;
            case 19:
                if (thrown)
                    break;
                [[fallthrough]];
            default:
                if (thrown)
                    dbgMessage(DBG_FPS, 2, "Unknown state (%d) encountered in fpFPSWeaponStateCheck for knife or grenade",
                               st);
                else
                    dbgMessage(DBG_FPS, 2, "Unknown state encountered in fpFPSWeaponStateCheck for satchel");
                *state = IDLE;
                break;
            }
        }
    }
    // Runs on the result of the branches above, so it reads *state again and not st. The range
    // tests rely on the enum order from LOWER to PRONE and from DEPLOYED to DEPLOYED_RELOAD.
    if (pivot && (f & FPS_STATE_DEPLOYED)) {
        const int d = *state;
        if (d == RELOAD)
            *state = DEPLOYED_RELOAD;
        else if (d == STAND_FIRE || d == CROUCH_FIRE || d == AIM_FIRE || d == PRONE_FIRE)
            *state = DEPLOYED_FIRE;
        else if (d == RECYCLE || d == SIT || (d >= DEPLOYED && d <= DEPLOYED_RELOAD))
            ;
        else if (d >= LOWER && d <= PRONE)
            *state = DEPLOYED;
        else {
            dbgMessage(DBG_FPS, 2, "Unknown state encountered in fpFPSWeaponStateCheck for satchel");
            *state = IDLE;
        }
    }
}

// Refusals change no state, and most are silent. THROW isn't among the refused states because
// actionStep asks for the next grenade from there.
void fpFPSRequestReload()
{
    FPSState& s = fpFPSGetState();
    const int cur = s.weaponState;
    if (s.weaponInHand == BINOCS || cur == RELOAD || cur == RECYCLE || cur == RELOAD2 || cur == RELOAD3 ||
        cur == DEPLOYING || cur == UNDEPLOYING || cur == DEPLOYED_RELOAD)
        return;
    if ((s.stateFlags & (FPS_STATE_DEAD | FPS_STATE_SWITCHING | FPS_STATE_EMOTE | FPS_STATE_DEPLOYING)) || s.ridePending)
        return;
    const FPSWeaponData* w = fpFPSWeaponInHand();
    const int kind = fpFPSKindInHand();
    if ((kind == FPS_WEAPONTYPE_ROCKET || machineGun(s.weaponInHand)) && fpFPSIsMoving(0.01f)) {
        persHeadShake("common.headshake.reloadstill");
        return;
    }
    VehicleWeaponSlot* g = fpFPSRowGroup(s.currentSlot);
    if (kind == FPS_WEAPONTYPE_RIFLE && w && w->rgCupFitted) {
        if (!persGetOwnVehicle())
            return;
        // With the cup fitted, both the current belt and belt 1 must hold rounds. A null group
        // already counts as empty in the first test, so rounds[1] is never read through it.
        if (magazineRounds(g) <= 0 || !g || g->rounds[1] <= 0) {
            persHeadShake("common.headshake");
            return;
        }
    }
    // Stamped before the reload starts, as actionStep measures its times from here. A clock value
    // of 0 is stored as 1, because 0 means no reload in this row.
    if (s.currentSlot >= 0 && s.currentSlot < FPS_NUM_SLOTS)
        s.reloadStart[s.currentSlot] = now() ? now() : 1;
    fpFPSStartReload();
}
