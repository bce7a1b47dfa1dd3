// Every first-person key, axis and script input: filtered against the soldier's state and the
// script control blocks into held control bits or direct actions.
#include "fps/fps.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "core/dbg.h"
#include "fps/fpsarms.h"
#include "fps/fpscollide.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpszone.h"
#include "hud/player.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "script/scenario.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "world/ppo.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t g_lastInputTime, g_firePressTime, g_fireReleaseTime;
bool g_fireHeld;

// A call is not a pure question: the default hook runs fpFPSRoomToRise, which passes through
// fpFPSJumpGate and counts a jump. The callers below therefore test it late in their conditions,
// and moving it forward would use up jumps on refused keys.
bool roomToRise(bool prone) { return fpFPSRoomToRiseHook()(prone); }

const FPSWeaponData* inHand() { return fpWeaponData(fpFPSGetState().weaponInHand); }
// A weapon without data counts as an item, so the reload key treats it like the other kinds that
// can't reload.
int kindInHand()
{
    const FPSWeaponData* w = inHand();
    return w ? w->weaponType : FPS_WEAPONTYPE_ITEM;
}
bool cupAttached()
{
    const FPSWeaponData* w = inHand();
    return w && w->rgCupAttached;
}
bool cupFitted()
{
    const FPSWeaponData* w = inHand();
    return w && w->rgCupFitted;
}

void setBit(uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }

void headShake()
{
    if (Player* p = playerGetPlayer())
        p->ShakeHead();
}

// The deployed bit flips here, before any animation. fpFPSControlInput depends on that: it calls
// itself to undeploy and then reads the bit again for the key that caused it.
void deployPress(FPSState& s)
{
    s.controlFlags &= ~uint32_t(FPS_CONTROL_AUTORUN);
    // The weapon state pass plays the undeploy or deploy; the bit follows the request at once.
    if (s.stateFlags & FPS_STATE_DEPLOYED) {
        s.undeployRequest = true;
        s.stateFlags &= ~uint32_t(FPS_STATE_DEPLOYED);
    } else {
        s.deployRequest = true;
        s.stateFlags |= FPS_STATE_DEPLOYED;
    }
}

bool roundsLeft(const FPSState& s)
{
    const VehicleWeaponSlot* g = s.weaponGroup;
    return g && g->rounds[fpFPSGetAmmoSlotOfGroup(g)] > 0;
}

} // namespace

// Returned by reference, so assigning to the result replaces the test for every posture key. The
// default ignores its argument.
FPSRoomToRiseFn& fpFPSRoomToRiseHook()
{
    static FPSRoomToRiseFn fn = [](bool) { return fpFPSRoomToRise(); };
    return fn;
}

uint32_t fpFPSLastInputTime() { return g_lastInputTime; }

// A nonzero value is a press and zero a release; axis codes use the value itself. The result is 1
// on every path, also when the input is refused. The time of the input is noted before the
// suspension test, so ignored input still counts as activity.
int fpFPSControlInput(float value, int code, int axisInfo)
{
    FPSState& s = fpFPSGetState();
    g_lastInputTime = gmlpFrameTime;
    if (s.inputSuspended || fpControlsFrozen())
        return 1;
    const bool press = value != 0;
    uint32_t& cf = s.controlFlags;

    // A deployed soldier's movement and weapon keys undeploy first.
    const bool weaponKey = code >= IMAP_HOLD_FP_WEAPON_1 && code <= IMAP_HOLD_FP_WEAPON_10;
    if ((s.stateFlags & FPS_STATE_DEPLOYED) && press && code != IMAP_HOLD_FP_DEPLOY) {
        // Both tests are ranges over the input codes, so they depend on the order of the
        // enumeration: a code inserted between autorun and strafe left would also undeploy. The
        // weapon range covers keys 1 to 9.
        const bool undeploys = (code >= IMAP_HOLD_FP_AUTORUN && code <= IMAP_HOLD_FP_STRAFE_LEFT) ||
                               (code >= IMAP_HOLD_FP_WEAPON_1 && code < IMAP_HOLD_FP_WEAPON_10);
        // A deployed mortar stays deployed on the first two weapon keys.
        const bool mortarKeeps = kindInHand() == FPS_WEAPONTYPE_LTMORTAR &&
                                 (code == IMAP_HOLD_FP_WEAPON_1 || code == IMAP_HOLD_FP_WEAPON_1 + 1);
        // The nested call goes through the whole deploy check and may be refused. In that case the
        // soldier stays deployed and the original key is still handled below under that state.
        if (undeploys && !cupAttached() && !mortarKeeps)
            fpFPSControlInput(1, IMAP_HOLD_FP_DEPLOY, 0);
    }
    // Read after the nested call, so a key that has just undeployed the soldier is judged as
    // undeployed.
    const bool deployed = (s.stateFlags & FPS_STATE_DEPLOYED) != 0;
    const bool locked = (s.stateFlags & FPS_STATE_MOVE_LOCKED) != 0;
    const bool cupDeploying = (s.stateFlags & FPS_STATE_DEPLOYING) && cupFitted();
    const FPSWeaponData* w = inHand();
    // False on a release as well as on a refused press, so passing it to setBit clears a held bit
    // in both cases. Toggling cases act on it alone and thus flip once per press. While a
    // static-deploy weapon is deployed, it is false for any key.
    const bool accepted = press && !locked && !cupDeploying && !(w && (w->flags & FPS_WEAPONFLAG_STATIC_DEPLOY) && deployed);
    const uint32_t block = s.controlBlock;

    bool deploy = code == IMAP_HOLD_FP_DEPLOY;
    // For weapons with a named pivot bone the sight key doubles as the deploy key. An undeployed
    // BAR or FG42G keeps it for the sights, while a deployed one undeploys with it. Offline wading
    // on scenario terrain also leaves it as the sight key.
    if (code == IMAP_HOLD_FP_GUNSIGHT && w && w->deployPivotBone && w->deployPivotBone[0]) {
        const bool wadingOffline = scenarioTerrainActive && !rnmainIsOnline() && s.wadingDepth != 0;
        const bool autoRifle = s.weaponInHand == BAR || s.weaponInHand == FG42G;
        if (!wadingOffline && !(!deployed && autoRifle))
            deploy = true;
    }
    // The key is used up here even when the request is refused or it is a release, so a sight key
    // turned into deploy never reaches the sight case below. The depth, posture and movement
    // conditions hold for undeploying too.
    if (deploy) {
        // The posture code's own check decides (hint included), on a nearly still soldier.
        if (press && accepted && !(block & CB_DEPLOY) && s.wadingDepth <= 0.1f && fpFPSCanDeploy(true) &&
            !fpFPSIsMoving(0.1f))
            deployPress(s);
        return 1;
    }

    switch (code) {
    // Each range key clears the other's bit, on release as well, so up and down are never set
    // together.
    case IMAP_HOLD_GUNSIGHT_RANGE_DEC:
        setBit(cf, FPS_CONTROL_RANGE_DOWN, press);
        cf &= ~uint32_t(FPS_CONTROL_RANGE_UP);
        break;
    case IMAP_HOLD_GUNSIGHT_RANGE_INC:
        setBit(cf, FPS_CONTROL_RANGE_UP, press);
        cf &= ~uint32_t(FPS_CONTROL_RANGE_DOWN);
        break;
    case IMAP_MOUSE_LOOK_X: {
        const double angle = fpTuning(23);
        // Kind 3 adds a scaled movement to the current yaw and clamps it. Other kinds set the yaw
        // from a position in thousandths: 500 gives half the limit angle.
        if (axisInfo == 3)
            s.freeLookYaw = std::clamp(s.freeLookYaw + value * fpTuning(1), -angle, angle);
        else
            s.freeLookYaw = value / 1000.0 * angle;
        // The yaw feeds back into the next relative step, so a single non-finite value would
        // otherwise stay in it for good.
        if (!std::isfinite(s.freeLookYaw))
            s.freeLookYaw = 0;
        break;
    }
    case IMAP_MOUSE_LOOK_Y:
        fpFPSFreeLookVertical(value, &axisInfo);
        break;
    case IMAP_HOLD_FP_SPRINT:
        // A press also sets forward, but a release clears only sprint. For a prone soldier a
        // second press while sprint is set ends it, and a first press needs room to rise.
        if (!accepted || (block & CB_MOVE))
            cf &= ~uint32_t(FPS_CONTROL_SPRINT);
        else if ((cf & FPS_CONTROL_PRONE) &&
                 ((cf & FPS_CONTROL_SPRINT) || !roomToRise(fpFPSGetPlayerPose() == POSE_PRONE)))
            cf &= ~uint32_t(FPS_CONTROL_SPRINT);
        else
            cf |= FPS_CONTROL_SPRINT | FPS_CONTROL_FORWARD;
        break;
    case IMAP_HOLD_FP_AUTORUN:
        // Switching autorun off takes sprint with it; switching it on leaves sprint as it is.
        if (accepted && !(block & CB_MOVE)) {
            if (cf & FPS_CONTROL_AUTORUN)
                cf &= ~uint32_t(FPS_CONTROL_SPRINT);
            cf ^= FPS_CONTROL_AUTORUN;
        }
        break;
    case IMAP_HOLD_FP_CROUCH:
        // The depth limit applies to going into a crouch, not to leaving one. The room test runs
        // in both directions, so quick repeated presses are refused once the jump gate has counted
        // enough of them. From prone, the toggle sets crouch and the next line drops prone.
        if (accepted && !(block & CB_POSE) && roomToRise(false) &&
            ((cf & FPS_CONTROL_CROUCH) || s.wadingDepth <= 0.9f)) {
            cf ^= FPS_CONTROL_CROUCH;
            cf &= ~uint32_t(FPS_CONTROL_PRONE);
        }
        break;
    case IMAP_HOLD_FP_PRONE:
        // As with crouch, deep water stops the soldier from lying down but not from ending prone.
        // Clearing crouch keeps the two posture bits exclusive.
        if (accepted && !(block & CB_POSE) && ((cf & FPS_CONTROL_PRONE) || s.wadingDepth <= 0.1f)) {
            cf ^= FPS_CONTROL_PRONE;
            cf &= ~uint32_t(FPS_CONTROL_CROUCH);
        }
        break;
    case IMAP_HOLD_FP_FORWARD:
        if (!accepted || (block & CB_MOVE)) {
            cf &= ~uint32_t(FPS_CONTROL_FORWARD | FPS_CONTROL_SPRINT);
        } else {
            cf |= FPS_CONTROL_FORWARD;
            if ((cf & FPS_CONTROL_PRONE) && !roomToRise(false))
                cf &= ~uint32_t(FPS_CONTROL_SPRINT);
        }
        // A press takes over from autorun even when movement is blocked; a release leaves autorun
        // alone.
        if (press)
            cf &= ~uint32_t(FPS_CONTROL_AUTORUN);
        break;
    case IMAP_HOLD_FP_BACKWARD:
        setBit(cf, FPS_CONTROL_BACKWARD, accepted && !(block & CB_MOVE));
        // Applies to press and release alike, so touching the backward key ends both.
        cf &= ~uint32_t(FPS_CONTROL_AUTORUN | FPS_CONTROL_SPRINT);
        break;
    case IMAP_HOLD_FP_STRAFE_RIGHT:
    case IMAP_HOLD_FP_STRAFE_LEFT:
        setBit(cf, code == IMAP_HOLD_FP_STRAFE_RIGHT ? FPS_CONTROL_STRAFE_RIGHT : FPS_CONTROL_STRAFE_LEFT,
               accepted && !(block & CB_MOVE));
        // Sprint survives a sidestep only while forward is set.
        if (!(cf & FPS_CONTROL_FORWARD))
            cf &= ~uint32_t(FPS_CONTROL_SPRINT);
        break;
    case IMAP_HOLD_FP_TURN_RIGHT:
        setBit(cf, FPS_CONTROL_TURN_RIGHT, accepted && !(block & CB_LOOK));
        break;
    case IMAP_HOLD_FP_TURN_LEFT:
        setBit(cf, FPS_CONTROL_TURN_LEFT, accepted && !(block & CB_LOOK));
        break;
    case IMAP_HOLD_FP_LOOK_LEFT:
        // The look keys test press rather than accepted, so they still respond when movement is
        // locked or a static weapon is deployed, unlike the turn keys.
        setBit(cf, FPS_CONTROL_LOOK_LEFT, press && !(block & CB_LOOK));
        break;
    case IMAP_HOLD_FP_LOOK_RIGHT:
        setBit(cf, FPS_CONTROL_LOOK_RIGHT, press && !(block & CB_LOOK));
        break;
    case IMAP_MOM_FP_RIDE_UNRIDE_VEHICLE:
        if (press)
            fpFPSRideOrDismount();
        break;
    case IMAP_HOLD_FP_RELOAD: {
        if (!press || fpFPSIsSwimming() || (block & CB_FIRE))
            break;
        const int kind = kindInHand();
        // These kinds have no reload by key; the ATR kind has one only while deployed.
        if (kind == FPS_WEAPONTYPE_SATCHEL || kind == FPS_WEAPONTYPE_GRENADE || kind == FPS_WEAPONTYPE_ITEM ||
            kind == FPS_WEAPONTYPE_KNIFE || kind == FPS_WEAPONTYPE_LTMORTAR || kind == FPS_WEAPONTYPE_BUILD ||
            (kind == FPS_WEAPONTYPE_ATR && !deployed))
            break;
        // Raises a request bit and nothing more. With no weapon group or an empty ammunition slot
        // no request is made.
        if (roundsLeft(s))
            s.viewFlags |= FPS_VIEW_RELOAD_REQUEST;
        break;
    }
    case IMAP_HOLD_FP_GUNSIGHT:
        // With the build tool the sight key picks the next object to build.
        if (s.weaponInHand == BUILD_TOOL) {
            if (press)
                ppoSelectNext(1);
        } else {
            setBit(cf, FPS_CONTROL_GUNSIGHT, accepted);
        }
        break;
    case IMAP_HOLD_FP_FIRE: {
        // The fire key, pressed or released, drops a weapon change that is still pending by
        // selecting the current slot again.
        if (s.currentSlot != s.selectedSlot) {
            s.selectedSlot = s.currentSlot;
            s.stateFlags &= ~uint32_t(FPS_STATE_SWITCHING);
        }
        const bool fireBlocked = (block & CB_FIRE) != 0;
        // Three cases. When not relaxed, the bit follows the key without testing accepted, so a
        // deployed static weapon can fire. Relaxed with the sights up, the weapon fires and stays
        // relaxed. Relaxed without sights, the press ends the relaxed state and fires unless a
        // script blocks firing.
        if (!(cf & FPS_CONTROL_RELAXED)) {
            setBit(cf, FPS_CONTROL_FIRE, press && !locked && !cupDeploying && !fireBlocked);
        } else if (cf & FPS_CONTROL_GUNSIGHT) {
            setBit(cf, FPS_CONTROL_FIRE, accepted && !fireBlocked);
        } else if (press && !locked && !cupDeploying) {
            cf &= ~uint32_t(FPS_CONTROL_RELAXED);
            setBit(cf, FPS_CONTROL_FIRE, !fireBlocked);
        }
        if (!press) {
            cf &= ~uint32_t(FPS_CONTROL_FIRE);
            g_fireReleaseTime = gmlpFrameTime;
            g_fireHeld = false;
            // A press sends 0 as the release time, meaning still held, so a release at frame time
            // 0 is sent as 1 to stay distinct from it.
            fpFPSSetFireTimes(int32_t(g_firePressTime), int32_t(g_fireReleaseTime ? g_fireReleaseTime : 1));
            break;
        }
        g_firePressTime = gmlpFrameTime;
        g_fireHeld = true;
        fpFPSSetFireTimes(int32_t(g_firePressTime), 0);
        // Inside a capture area the shot is withdrawn after the press time has been recorded, and
        // the player gets a head shake and a game event instead.
        if ((cf & FPS_CONTROL_FIRE) && s.inCaptureArea) {
            cf &= ~uint32_t(FPS_CONTROL_FIRE);
            headShake();
            fpFPSCollideHooks().gameEvent(28);
        }
        break;
    }
    case IMAP_HOLD_FP_RELAXED:
        if (accepted)
            cf ^= FPS_CONTROL_RELAXED;
        break;
    case IMAP_HOLD_FP_WALK:
        if (accepted)
            cf ^= FPS_CONTROL_WALK;
        break;
    case IMAP_HOLD_FP_NEXT_WEAPON:
        if (press && !(block & CB_SELECT))
            fpFPSSelectNextWeapon();
        break;
    case IMAP_HOLD_FP_PREV_WEAPON:
        if (press && !(block & CB_SELECT))
            fpFPSSelectPreviousWeapon();
        break;
    case IMAP_ASX_FP_TORSO_VERTICAL_AXIS:
    case IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS:
        fpFPSTorsoInput(value, code);
        break;
    default:
        if (weaponKey) {
            if (!press)
                break;
            const FPSWeaponData* cw = inHand();
            // A loaded rifle grenade has to leave the cup before another slot can be chosen; a
            // script block on selection gets the same head shake.
            if ((block & CB_SELECT) || (cw && cw->rgCupAttached && cw->rgGrenadeLoaded))
                headShake();
            else
                fpFPSRequestWeaponSlot(code - IMAP_HOLD_FP_WEAPON_1);
            break;
        }
        dbgMessage(DBG_FPS, 2, "Unrecognized input received %d", code);
        break;
    }
    return 1;
}

void fpFPSSuspendInput(bool suspend)
{
    FPSState& s = fpFPSGetState();
    if (!s.ready)
        return;
    if (suspend) {
        s.inputSuspended = true;
        // The release of the forward key won't be seen while input is suspended, so a held forward
        // is turned into autorun instead of staying stuck or stopping the soldier. It has to be
        // read before the mask below is applied.
        const bool forward = (s.controlFlags & FPS_CONTROL_FORWARD) != 0;
        s.controlFlags &= ~uint32_t(0x61bf1);
        if (forward)
            s.controlFlags = (s.controlFlags & ~uint32_t(FPS_CONTROL_FORWARD)) | FPS_CONTROL_AUTORUN;
        return;
    }
    s.inputSuspended = false;
    // The movement lock is lifted only if nothing else still needs it: death, an emote, a seat, or
    // a ride that is pending or under way.
    if (!(s.stateFlags & (FPS_STATE_DEAD | FPS_STATE_EMOTE | FPS_STATE_SEATED)) && !s.ridePending && !s.riding)
        s.stateFlags &= ~uint32_t(FPS_STATE_MOVE_LOCKED);
}

// Takes 1 as crouch, 2 as prone and other values as standing. The bits are set directly, without
// the depth and room tests of the keys, and applied at once after slot 0 is requested.
void fpFPSSyncBuildPosture(int builderPosture)
{
    if (!fpFPSOwnModel())
        return;
    FPSState& s = fpFPSGetState();
    s.controlFlags &= ~uint32_t(FPS_CONTROL_CROUCH | FPS_CONTROL_PRONE);
    if (builderPosture == 1)
        s.controlFlags |= FPS_CONTROL_CROUCH;
    else if (builderPosture == 2)
        s.controlFlags |= FPS_CONTROL_PRONE;
    fpFPSRequestWeaponSlot(0);
    fpFPSApplyControls();
}

void fpFPSMappedInput(int value, int code, const int extra[3])
{
    // Only the soldier takes first-person input.
    if (fpFPSOwnModel())
        fpFPSControlInput(float(value), code, extra ? extra[0] : 0);
}

void fpFPSInstallHandlers()
{
    static const int kCodes[] = {
        IMAP_HOLD_GUNSIGHT_RANGE_DEC, IMAP_HOLD_GUNSIGHT_RANGE_INC, IMAP_HOLD_FP_SPRINT, IMAP_HOLD_FP_AUTORUN,
        IMAP_HOLD_FP_CROUCH, IMAP_HOLD_FP_PRONE, IMAP_HOLD_FP_FORWARD, IMAP_HOLD_FP_BACKWARD,
        IMAP_HOLD_FP_STRAFE_RIGHT, IMAP_HOLD_FP_STRAFE_LEFT, IMAP_HOLD_FP_TURN_RIGHT, IMAP_HOLD_FP_TURN_LEFT,
        IMAP_HOLD_FP_LOOK_LEFT, IMAP_HOLD_FP_LOOK_RIGHT, IMAP_MOM_FP_RIDE_UNRIDE_VEHICLE, IMAP_HOLD_FP_RELOAD,
        IMAP_HOLD_FP_DEPLOY, IMAP_HOLD_FP_GUNSIGHT, IMAP_HOLD_FP_FIRE, IMAP_HOLD_FP_RELAXED, IMAP_HOLD_FP_WALK,
        IMAP_HOLD_FP_LEAN_LEFT, IMAP_HOLD_FP_LEAN_RIGHT, IMAP_HOLD_FP_NEXT_WEAPON, IMAP_HOLD_FP_PREV_WEAPON,
        IMAP_ASX_FP_TORSO_VERTICAL_AXIS, IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS};
    for (int code : kCodes)
        imapSetPermanentFunctionHandler(code, fpFPSMappedInput);
    // Relies on the ten weapon codes being consecutive, as does the slot arithmetic in
    // fpFPSControlInput.
    for (int code = IMAP_HOLD_FP_WEAPON_1; code <= IMAP_HOLD_FP_WEAPON_10; ++code)
        imapSetPermanentFunctionHandler(code, fpFPSMappedInput);
}
