// Postures, deploying, weapon switching and sitting, and the first-person set-up at spawn: the
// bigger transitions that the weapon state pass carries.
#include "fps/fpsarms.h"
#include "fps/fpsride.h"

#include "app/gmlp.h"
#include "app/pi.h"
#include "app/rnmain.h"
#include "character/fpsdata.h"
#include "character/fpvisloadout.h"
#include "character/fpweapon.h"
#include "character/tslmodel.h"
#include "core/dbg.h"
#include "core/rand.h"
#include "fps/fps.h"
#include "fps/fpsbinocs.h"
#include "fps/fpscollide.h"
#include "fps/fpsfire.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/persview.h"
#include "hud/gunsight.h"
#include "hud/pers.h"
#include "hud/player.h"
#include "hud/persview.h"
#include "hud/persweap.h"
#include "script/scenario.h"
#include "sound/snds.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/uigame.h"
#include "ui/uiloc.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "world/ppo.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Converts between degrees and radians and gives the half turn used when a soldier leaves a
// vehicle.
constexpr double kPi = 3.14159265358979323846;
// The three posture bits of stateFlags. fpFPSPostureStep swaps them as one group, so the other
// bits survive when a posture is put back.
constexpr uint32_t kPostureBits = FPS_STATE_STAND | FPS_STATE_CROUCH | FPS_STATE_PRONE;

int32_t now() { return int32_t(gmlpFrameTime); }
// Milliseconds of frame time since t; callers holding seconds multiply them by 1000 before
// comparing.
int32_t since(int32_t t) { return int32_t(now() - t); }
// A tuning value that is NaN or infinite reads as 0, so it can't spread into the zoom or the
// switch delay.
double tuning(int n)
{
    const double v = fpTuning(n);
    return std::isfinite(v) ? v : 0;
}
// A null weapon, a null name and an empty name all count as no pivot. This test separates weapons
// deployed on a pivot bone from those whose deploying puts on the cup.
bool hasPivot(const FPSWeaponData* w) { return w && w->deployPivotBone && *w->deployPivotBone; }
// With no control on the arms there is nothing to wait for, so a missing animation can't hold a
// transition open.
bool armsDone()
{
    tslControl* c = fpFPSGetState().controls[FPS_CONTROL_ARMS];
    return !c || fpFPSAnimLayer().complete(c) != 0;
}
// Any count other than 0 passes here, a negative one too, while fpFPSFindLoadedSlot asks for
// counts above 0.
bool anyRounds(const VehicleWeaponSlot* g)
{
    return g && (g->rounds[0] != 0 || g->rounds[1] != 0 || g->rounds[2] != 0 || g->rounds[3] != 0);
}
bool onFoliage()
{
    const int foliage = piFindTextureByName("foliage");
    // The sign test matters: a negative lookup result must not match a ground material that
    // happens to hold the same negative value.
    return foliage >= 0 && fpFPSGetState().groundMaterial == foliage;
}
bool busyForSelection(int state)
{
    // Two of the tests are ranges, so they depend on the order of the state enum: a state inserted
    // between RELOAD and RECYCLE, or between RELOAD2 and THROW, blocks selection as well.
    return (state >= RELOAD && state <= RECYCLE) || state == PRONE_FIRE || (state >= RELOAD2 && state <= THROW) ||
           state == DEPLOYING || state == UNDEPLOYING || state == DEPLOYED_RELOAD;
}

void refused()
{
    persHeadShake("common.headshake");
}

} // namespace

// The numbers are the values of poseTarget and poseNow; 3 is set by fpFPSSetSitting, not by the
// posture step.
const char* fpPoseName(int pose)
{
    switch (pose) {
    case 0: return "Stand";
    case 1: return "Crouch";
    case 2: return "Prone";
    case 3: return "Sit";
    default: return "Unknown";
    }
}

// ---------------------------------------------------------------- postures

int fpFPSCheckNewPose(int posture)
{
    VehicleModelData* d = fpFPSOwnModel();
    // Without an own soldier the posture counts as free.
    if (!d)
        return 0;
    // A zero movement asks the collision test whether the body in the new posture fits where it is
    // now.
    double still[3] = {0, 0, 0};
    const int blocked = fpFPSCollideVectorHook()(d, still, posture, nullptr) ? 1 : 0;
    dbgMessage(DBG_FPS, 1, "fpFPSCheckNewPose: %d", blocked);
    return blocked;
}

// Input code changes the posture bits in stateFlags first; this step compares them with poseBits,
// the last accepted ones, and either accepts the change or puts the old bits back. True means a
// change was handled, even if it was refused. Nothing happens while seated.
bool fpFPSPostureStep()
{
    FPSState& s = fpFPSGetState();
    uint32_t& f = s.stateFlags;
    uint32_t& cf = s.controlFlags;
    const uint32_t bits = f & kPostureBits;
    if (bits == s.poseBits || (f & FPS_STATE_SEATED))
        return false;
    const uint32_t old = s.poseBits;
    // Accepting moves the old target to poseNow and leaves it there until the eye arrives.
    // Standing to crouched gives poseNow 0 and poseTarget 1; fpFPSUpdateEyeHeight later makes both
    // 1.
    auto take = [&](int posture) {
        if (s.poseTarget != posture)
            s.poseNow = s.poseTarget;
        s.poseTarget = posture;
        s.poseBits = bits;
    };
    // poseBits is left alone, so after a refusal the bits agree again and the next step finds no
    // change.
    auto restore = [&] { f = (f & ~kPostureBits) | old; };
    auto unexpected = [&] { dbgMessage(DBG_FPS, 2, "Unexpected state?  %d %d %d", old, f, cf); };
    // The tests run crouch, stand, prone: if several bits are set, the first match decides.
    if (bits & FPS_STATE_CROUCH) {
        if (!fpFPSCheckNewPose(1)) {
            take(1);
        } else {
            // The control flags have to follow the restored posture, or they would go on asking
            // for the refused one. A soldier who was prone gets his prone control back.
            cf &= ~FPS_CONTROL_CROUCH;
            restore();
            if (old == FPS_STATE_PRONE)
                cf |= FPS_CONTROL_PRONE;
            refused();
        }
    } else if (bits & FPS_STATE_STAND) {
        if (!fpFPSCheckNewPose(0)) {
            take(0);
        } else {
            restore();
            if (old == FPS_STATE_PRONE) {
                cf |= FPS_CONTROL_PRONE;
                // He stays prone, so a sprint begun with the attempt to stand is reduced to plain
                // forward movement.
                if (f & FPS_STATE_FAST) {
                    f = (f & ~uint32_t(FPS_STATE_FAST)) | FPS_STATE_FORWARD;
                    cf &= ~FPS_CONTROL_SPRINT;
                }
            } else if (old == FPS_STATE_CROUCH) {
                cf |= FPS_CONTROL_CROUCH;
            } else {
                unexpected();
            }
            refused();
        }
    } else if (bits & FPS_STATE_PRONE) {
        // A swimmer skips the collision test and is accepted at once.
        if ((f & FPS_STATE_SWIMMING) || !fpFPSCheckNewPose(2)) {
            take(2);
        } else {
            restore();
            if (old == FPS_STATE_STAND)
                cf &= ~FPS_CONTROL_PRONE;
            else if (old == FPS_STATE_CROUCH)
                cf |= FPS_CONTROL_CROUCH;
            else
                unexpected();
            refused();
        }
    } else {
        dbgMessage(DBG_FPS, 2, "*************Unidentified pose!**************");
        s.poseNow = s.poseTarget;
        s.poseTarget = 0;
        dbgMessage(DBG_FPS, 1, "Changing Pose - Previous: %s, Target: %s    <<<<<<<<", fpPoseName(s.poseNow),
                   fpPoseName(s.poseTarget));
    }
    // Tells fpFPSUpdateEyeHeight that a posture change is still to be completed.
    if (s.poseTarget != s.poseNow)
        s.viewFlags |= FPS_VIEW_POSE_CHANGED;
    return true;
}

// Reads the target posture, not the current one, so the eye starts towards the new height as soon
// as a change is accepted.
float fpFPSBodyHeightNow() { return fpFPSGetPoseAdjustment(fpFPSGetState().poseTarget, -1, false); }

// Eases the eye towards the target posture's height, and its arrival completes the posture change.
// fpFPSPostureStep only starts the change.
void fpFPSUpdateEyeHeight(double dt)
{
    FPSState& s = fpFPSGetState();
    // A height of 0 means not yet set and becomes the standing height.
    if (s.eyeHeight == 0)
        s.eyeHeight = 1.7f;
    if (s.stateFlags & FPS_STATE_DEAD) {
        if (s.eyeOffset > -1.44f)
            s.eyeOffsetAtDeath = float(s.eyeOffsetAtDeath - dt * 9.8 * 0.21);
        return;
    }
    // Five seconds give a step of at least 20 times the distance, so the eye lands on its target
    // in this one call. fpFPSSetSitting relies on this when it passes a dt of 0.
    if (s.eyeFirstStep) {
        dt = 5;
        s.eyeFirstStep = false;
    }
    if (!std::isfinite(dt) || dt < 0)
        dt = 0;
    const float target = fpFPSBodyHeightNow();
    const double diff = double(target) - s.eyeHeight;
    // The speed is four times the remaining distance per second, but at least 0.4 m/s so that the
    // end isn't endless. With 0.6 m to go and dt 0.05 the step is 0.12 m; with 0.05 m to go it is
    // 0.02 m.
    const double step = std::max(0.1, std::fabs(diff)) * dt * 4;
    if (std::fabs(diff) > step) {
        s.eyeHeight = float(s.eyeHeight + (diff > 0 ? step : -step));
        // The view nods with the movement. The amount is per call and isn't scaled by dt.
        fpFPSAddLook(0, diff > 0 ? 5 : -5, 0);
    } else {
        s.eyeHeight = target;
        // Clearing the flag and levelling the two poses makes this run once per change. poseNow is
        // set before the event, which carries it.
        if (s.poseTarget != s.poseNow || (s.viewFlags & FPS_VIEW_POSE_CHANGED)) {
            s.viewFlags &= ~FPS_VIEW_POSE_CHANGED;
            s.poseNow = s.poseTarget;
            TutorialManager::GetInstance()->PostEvent(TUT_EVENT_FPS_POSE, TutValue(int32_t(s.poseNow)));
            fpFPSSelectPostureCollider();
        }
    }
    // The offset is measured from the standing eye: a height of 1.0 gives -0.7.
    s.eyeOffset = s.eyeHeight - 1.7f;
}

void fpFPSUpdateBodyHeight()
{
    FPSState& s = fpFPSGetState();
    if (!s.parachuteKit || !s.parachuteReady || !s.ridePending)
        return;
    // The whole flag word is replaced and only the dead bit is kept, so seated, deployed, firing
    // and switching bits are all dropped here.
    s.stateFlags = (s.stateFlags & FPS_STATE_DEAD) | FPS_STATE_STILL | FPS_STATE_STAND | FPS_STATE_STEADY |
                   FPS_STATE_MOVE_LOCKED | FPS_STATE_RELAXED;
    // Set directly, without the easing of fpFPSUpdateEyeHeight.
    s.eyeOffset = fpFPSBodyHeightNow() - 1.7f;
}

// ---------------------------------------------------------------- deploying

bool fpFPSCanDeploy(bool showHint)
{
    // Answers for both directions, deploying and undeploying, and for two kinds of weapon: those
    // with a pivot bone and those with a fitted cup. A weapon with neither is refused.
    FPSState& s = fpFPSGetState();
    const FPSWeaponData* w = fpFPSWeaponInHand();
    const int id = s.weaponInHand;
    const uint32_t f = s.stateFlags;
    if (!persGetOwnVehicle() || !playerGetVehicle() || !w)
        return false;
    // Every refusal returns false; the head shakes only when a hint was asked for and the weapon
    // is neither BAR nor FG42G.
    auto refuse = [&] {
        if (showHint && id != BAR && id != FG42G)
            refused();
        return false;
    };
    if (!hasPivot(w)) {
        if (!w->rgCupFitted)
            return refuse();
        if (onFoliage() || (f & (FPS_STATE_RECYCLE | FPS_STATE_SWITCHING | FPS_STATE_SWIMMING | FPS_STATE_RELOADING |
                                 FPS_STATE_DEPLOYING)) ||
            (s.viewFlags & FPS_VIEW_RELOAD_REQUEST) || w->rgGrenadeLoaded)
            return refuse();
        // The rounds needed are those of the mode being entered. With rounds {0, 3, 0, 0} the cup
        // may go on, as belt 1 has rounds, but may not come off again while belt 0 is empty.
        const VehicleWeaponSlot* g = fpFPSRowGroup(s.currentSlot);
        const bool rounds = g && (w->rgCupAttached ? g->rounds[0] > 0
                                                   : (g->rounds[1] > 0 || g->rounds[2] > 0 || g->rounds[3] > 0));
        if (!rounds || s.weaponState == RECYCLE || !(f & FPS_STATE_STILL))
            return refuse();
        return true;
    }
    if (onFoliage() ||
        (f & (FPS_STATE_RECYCLE | FPS_STATE_FIRING | FPS_STATE_RELEASE_SHOT | FPS_STATE_SWITCHING |
              FPS_STATE_SWIMMING | FPS_STATE_RELOADING)) ||
        (s.viewFlags & FPS_VIEW_RELOAD_REQUEST) || s.poseTarget != s.poseNow)
        return refuse();
    // Placed after the busy tests, so undeploying is refused during a reload or switch too, but
    // needs no fresh test of the ground or pitch.
    if (f & FPS_STATE_DEPLOYED)
        return true;
    // The two pitch parts are added before the test: 20 and 5 degrees pass, 20 and 6 don't.
    if (f & FPS_STATE_PRONE)
        return std::fabs(s.aimPitch + s.aimPitchB) <= 25 ? true : refuse();
    // A mortar gets no further than this, so it can be set up only when prone.
    if (w->weaponType != FPS_WEAPONTYPE_LTMORTAR && fpFPSCanDeployHere(0))
        return true;
    return refuse();
}

void fpFPSDeployPress()
{
    FPSState& s = fpFPSGetState();
    // fpFPSCanDeploy comes first, so its head shake is given even when movement or a control block
    // would have stopped the press anyway.
    if (!fpFPSCanDeploy(true) || fpFPSIsMoving(0.1f) || fpFPSControlBlocked(CB_DEPLOY))
        return;
    s.controlFlags &= ~FPS_CONTROL_AUTORUN;
    // The press only leaves a request for fpFPSDeployStep. The deployed bit is set at once when
    // deploying, but when undeploying it stays until that step sees the UNDEPLOYING state.
    if (s.stateFlags & FPS_STATE_DEPLOYED) {
        s.undeployRequest = true;
    } else {
        s.deployRequest = true;
        s.stateFlags |= FPS_STATE_DEPLOYED;
    }
}

// Starts a requested transition and then holds its state until the arms animation ends. True means
// *next has been filled in; false leaves *next untouched and the choice of state to the caller.
bool fpFPSDeployStep(int* next)
{
    FPSState& s = fpFPSGetState();
    uint32_t& f = s.stateFlags;
    const FPSWeaponData* w = fpFPSWeaponInHand();
    auto begin = [&](const char* sound, int state) {
        f |= FPS_STATE_DEPLOYING;
        // A frame time of 0 is stored as 1. fpFPSCupStep measures its connect and disconnect times
        // from here.
        s.deployStart = now() ? now() : 1;
        fpFPSPlaySound(sound);
        s.deployYaw = s.deployPitch = 0;
        *next = state;
        return true;
    };
    if (s.deployRequest) {
        s.deployRequest = false;
        // With the cup already on, the request is used up without starting a transition.
        if (!(w && w->rgCupAttached))
            return begin(w ? w->deploySound : nullptr, DEPLOYING);
    }
    if (s.undeployRequest) {
        s.undeployRequest = false;
        return begin(w ? w->undeploySound : nullptr, UNDEPLOYING);
    }
    if (!(f & FPS_STATE_DEPLOYING))
        return false;
    const bool undeploying = s.weaponState == UNDEPLOYING;
    if (undeploying)
        f &= ~FPS_STATE_DEPLOYED;
    // Repeating the current state keeps the transition going for another step.
    if (!armsDone()) {
        *next = s.weaponState;
        return true;
    }
    f &= ~FPS_STATE_DEPLOYING;
    if (undeploying) {
        f &= ~FPS_STATE_DEPLOYED;
        // The recycle bit may have been left by fpFPSCupStep after a cup grenade; the reload is
        // asked for once the arms are free.
        if (f & FPS_STATE_RECYCLE)
            fpFPSRequestReload();
    }
    return false;
}

// Captures the pivot once per deployment; deployCaptured stops later calls from moving it, and
// leaving the deployed state arms it again.
void fpFPSInitDeployedState()
{
    FPSState& s = fpFPSGetState();
    if (!(s.stateFlags & FPS_STATE_DEPLOYED)) {
        s.deployCaptured = false;
        return;
    }
    if (s.deployCaptured)
        return;
    const FPSWeaponData* w = fpFPSWeaponInHand();
    // A cup weapon has no pivot to record, so it is simply marked as done.
    if (!hasPivot(w)) {
        s.deployCaptured = true;
        return;
    }
    // The bone is read once the weapon has settled. Until then, and after a failed bone lookup,
    // deployCaptured stays false and the next call tries again.
    if (s.weaponState != DEPLOYED)
        return;
    float m[16];
    if (!fpFPSAnimLayer().bonePosition(s.weapons[s.weaponInHand].weapon, w->deployPivotBone, m)) {
        dbgMessage(DBG_FPS, 2, "fpFPSInitDeployedState():  Failed to find deploy point for current model");
        return;
    }
    // Elements 12 to 14 are the translation of the row-vector matrix.
    s.deployPivot[0] = m[12];
    s.deployPivot[1] = m[13];
    s.deployPivot[2] = m[14];
    // Adding the eye offset refers the height to the standing eye: a bone at -0.3 with an eye
    // offset of -1.2 gives -1.5.
    s.deployPivotHeight = m[14] + s.eyeOffset;
    s.deployYaw = s.deployPitch = 0;
    s.stateFlags |= FPS_STATE_STEADY;
    s.deployCaptured = true;
}

void fpFPSCupStep(int*)
{
    // Puts the cup on or takes it off partway through the deploy animations, at times counted from
    // deployStart. The times are in seconds, so 1.5 means 1500 ms. A connect time of 0 or less
    // turns the whole step off.
    FPSState& s = fpFPSGetState();
    FPSWeaponData* w = fpFPSWeaponInHand();
    if (!w || !w->rgCupFitted || w->auxAltRGCupConnectTime <= 0)
        return;
    FPSState::WeaponModels& m = s.weapons[s.weaponInHand];
    VehicleWeaponSlot* g = fpFPSRowGroup(s.currentSlot);
    FPSAnimLayer& L = fpFPSAnimLayer();
    if (s.weaponState == DEPLOYING) {
        // The cup is shown from the start of the movement, but joins the weapon only at the
        // connect time.
        if (m.attachments[0])
            tslSetModelVisible(m.attachments[0], 1);
        m.drawAttachment[0] = true;
        // rgCupAttached makes the change happen once, although the state lasts for many steps.
        if (!w->rgCupAttached && since(s.deployStart) >= double(w->auxAltRGCupConnectTime) * 1000) {
            L.attach(m.attachments[0], w->auxRGCupConnect, m.weapon, w->auxRGCupConnectToAlt);
            // Belt 1 feeds the cup and belt 0 the ordinary rounds; fpFPSCanDeploy counts rounds by
            // the same split.
            if (g)
                g->currentBelt = 1;
            w->rgCupAttached = 1;
            w->rgGrenadeLoaded = 0;
            s.cupGrenadeFired = false;
        }
    } else if (s.weaponState == UNDEPLOYING && w->rgCupAttached &&
               since(s.deployStart) >= double(w->auxAltRGCupDisconnectTime) * 1000) {
        // A grenade fired from the cup left the rifle to be cycled before its next round.
        if (s.cupGrenadeFired)
            s.stateFlags |= FPS_STATE_RECYCLE;
        s.cupGrenadeFired = false;
        L.detach(m.attachments[0]);
        if (m.attachments[0])
            tslSetModelVisible(m.attachments[0], 0);
        m.drawAttachment[0] = false;
        if (g)
            g->currentBelt = 0;
        w->rgCupAttached = 0;
        w->rgGrenadeLoaded = 0;
    }
}

// ---------------------------------------------------------------- weapon switching

void fpFPSHighlightWeapon(int step)
{
    // Moves the highlight only; the weapon in hand changes through fpFPSRequestWeaponSwitch.
    FPSState& s = fpFPSGetState();
    if (step != 1 && step != -1)
        return;
    int row = std::clamp(s.selectedSlot, 0, FPS_NUM_SLOTS - 1);
    // The bounded count ends the search when no row qualifies; the highlight then rests on the
    // last row reached.
    for (int tries = 0; tries < FPS_NUM_SLOTS; ++tries) {
        row += step;
        if (row > 9)
            row = 0;
        if (row < 0)
            row = 9;
        // Row 7 is passed over: a step up from 6 goes on to 8.
        if (row == 7)
            continue;
        // The current row is accepted by name because fpFPSCanSelectWeapon refuses it, which lets
        // the highlight return to the weapon in hand.
        if (row == s.currentSlot || fpFPSCanSelectWeapon(row))
            break;
    }
    fpFPSPlaySound("ui/sounds/select.wav");
    s.selectedSlot = row;
    s.highlightTime = now() ? now() : 1;
    dbgMessage(DBG_FPS, 1, "Highlighting %d at %lf", row, double(now()) / 1000);
}

bool fpFPSCanSelectWeapon(int row)
{
    // Not a pure query: it can shake the head, and it can move wantedSlot to another row.
    FPSState& s = fpFPSGetState();
    if (row < 0 || row >= FPS_NUM_SLOTS)
        return false;
    const uint32_t f = s.stateFlags;
    if ((f & (FPS_STATE_DEAD | FPS_STATE_RECYCLE | FPS_STATE_DEPLOYING)) || busyForSelection(s.weaponState) ||
        row == s.currentSlot)
        return false;
    const int id = s.slotWeapons[row];
    if ((id == BINOCS && (f & FPS_STATE_SEATED)) || id <= 0 || id == MAP || id >= NUM_WEAPONS ||
        (f & (FPS_STATE_FIRING | FPS_STATE_RELEASE_SHOT)))
        return false;
    const FPSWeaponData* w = fpFPSWeaponInHand();
    // A grenade in the cup or a loaded rocket has to be dealt with before the weapon can be put
    // away.
    if (w && ((w->rgGrenadeLoaded) || (fpFPSKindInHand() == FPS_WEAPONTYPE_ROCKET && w->roundsInWeapon > 0))) {
        refused();
        return false;
    }
    if (id == BUILD_TOOL)
        return true;
    // Binoculars need the permission in spawnValue and a soldier who is still and not strafing;
    // rounds don't matter.
    if (id == BINOCS)
        return s.spawnValue != 0 && (f & FPS_STATE_STILL) && !(f & (FPS_STATE_STRAFE_LEFT | FPS_STATE_STRAFE_RIGHT));
    // While deployed with rounds in the current belt, a row is refused if any row before it holds
    // a pivot weapon. With one in row 0, rows 1 and up are refused, apart from the build tool and
    // binoculars settled above.
    if ((f & FPS_STATE_DEPLOYED)) {
        const VehicleWeaponSlot* cur = s.weaponGroup;
        if (cur && cur->rounds[cur->currentBelt < 4 ? cur->currentBelt : 0] > 0)
            for (int r = 0; r < row; ++r)
                if (hasPivot(fpWeaponData(s.slotWeapons[r])))
                    return false;
    }
    if (!playerGetVehicle() || anyRounds(fpFPSRowGroup(row)))
        return true;
    // If the empty row was the one wished for, the wish moves to a loaded row. The answer for this
    // row is still no.
    if (row == s.wantedSlot)
        fpFPSFindLoadedSlot();
    return false;
}

void fpFPSFindLoadedSlot()
{
    // Takes the first loaded row of 0 to 3 other than the current one. If there is none,
    // wantedSlot keeps its value.
    FPSState& s = fpFPSGetState();
    for (int r = 0; r < 4; ++r) {
        if (r == s.currentSlot)
            continue;
        const VehicleWeaponSlot* g = fpFPSRowGroup(r);
        if (g && (g->rounds[0] > 0 || g->rounds[1] > 0 || g->rounds[2] > 0 || g->rounds[3] > 0)) {
            s.wantedSlot = r;
            return;
        }
    }
}

int fpFPSRequestWeaponSwitch(int row, bool forced)
{
    // Checks the request and starts lowering the weapon in hand; fpFPSSwitchStep does the
    // exchange. -1 means refused, but some paths return a row without starting anything, so
    // pendingSlot is what shows a switch under way.
    FPSState& s = fpFPSGetState();
    if (row < 0 || row >= FPS_NUM_SLOTS)
        return -1;
    uint32_t& f = s.stateFlags;
    const FPSWeaponData* target = fpWeaponData(s.slotWeapons[row]);
    // Mortar rows all go through row 0: mortarSlot keeps the row asked for, and row 0 is the one
    // raised. The target is read again because the pivot test below needs the new row.
    if (target && target->weaponType == FPS_WEAPONTYPE_LTMORTAR && !(f & FPS_STATE_FIRING) && row != 0) {
        s.mortarSlot = row;
        fpFPSUpdateMortarAngle(row);
        row = 0;
        target = fpWeaponData(s.slotWeapons[0]);
    }
    const int id = s.slotWeapons[row];
    if (!fpFPSCanSelectWeapon(row)) {
        // A refused row with rounds, or the build tool, is kept as a wish. An empty row isn't, so
        // a replacement just chosen by fpFPSFindLoadedSlot isn't overwritten.
        if (anyRounds(fpFPSRowGroup(row)) || id == BUILD_TOOL)
            s.wantedSlot = row;
        return -1;
    }
    const FPSWeaponData* w = fpFPSWeaponInHand();
    if (f & FPS_STATE_DEPLOYED) {
        // A deployed pivot weapon gives way only to binoculars or a forced switch. Binoculars
        // leave the deployed bit set, so the weapon is still set up on return; a forced switch
        // clears it.
        if (hasPivot(w)) {
            if (!forced && id != BINOCS)
                return row;
            if (forced)
                f &= ~FPS_STATE_DEPLOYED;
        } else if (s.weaponInHand == BINOCS) {
            if (!hasPivot(target))
                return id;
        } else {
            f &= ~FPS_STATE_DEPLOYED;
        }
    }
    // Rows 8 and 9 can be raised without rounds.
    if (!forced && row != 8 && row != 9 && !anyRounds(fpFPSRowGroup(row)))
        return row;
    f |= FPS_STATE_SWITCHING;
    f &= ~FPS_STATE_RELAXED;
    s.controlFlags &= ~FPS_CONTROL_GUNSIGHT;
    fpFPSReleaseAnimations();
    if (FPSWeaponData* t = fpWeaponData(id)) {
        // An empty sight name clears the mark, so no sight is loaded for that weapon.
        t->sniperSightMark = t->sniperGunSight && *t->sniperGunSight;
        if (t->sniperSightMark)
            persGunsightLoadInstrument(t->sniperGunSight);
    }
    fpFPSChangeState(s.weaponInHand, LOWER, -1, -1);
    s.weaponState = LOWER;
    // The wish is cleared because this request now stands in pendingSlot.
    s.pendingSlot = row;
    s.selectedSlot = row;
    s.wantedSlot = -1;
    return row;
}

bool fpFPSSwitchStep(int* next)
{
    // Exchanges the weapons once the old one has been lowered. True means *next holds the state to
    // go on with; without a valid pending row the switching bit is dropped and the answer is
    // false.
    FPSState& s = fpFPSGetState();
    uint32_t& f = s.stateFlags;
    *next = s.weaponState;
    if (s.pendingSlot < 0 || s.pendingSlot >= FPS_NUM_SLOTS) {
        f &= ~FPS_STATE_SWITCHING;
        return false;
    }
    // A switchStart of 0 means no wait. Otherwise the exchange is held back for the tuned number
    // of seconds.
    if (s.switchStart && since(s.switchStart) < tuning(22) * 1000)
        return true;
    // Binoculars were taken up without attaching models, so there is nothing to detach when they
    // are put away.
    if (s.weaponInHand != BINOCS) {
        fpFPSReleaseAnimations();
        fpFPSDetachWeapon(s.weaponInHand);
    }
    if (ppoGetActive())
        ppoCancel(false);
    const int row = s.pendingSlot;
    const int id = s.slotWeapons[row];
    const int previous = s.weaponInHand;
    if (id == BINOCS) {
        // Raising the binoculars knocks the aim off by up to 3 degrees each way; the heading is
        // kept in radians, hence the conversion.
        s.aimPitch += persRandomRange(-3, 3);
        if (VehicleModelData* d = fpFPSOwnModel())
            fpFPSSetOwnHeading(d, fpFPSOwnHeading(d) + persRandomRange(-3, 3) * kPi / 180);
        s.drawArms = s.drawWeapon = s.drawClip = false;
        // The old slot has to be saved before currentSlot is overwritten.
        s.previousSlot = s.currentSlot;
        s.previousWeapon = previous;
        s.currentSlot = row;
        s.weaponInHand = id;
        s.weaponGroup = fpFPSRowGroup(row);
    } else {
        s.weaponGroup = fpFPSRowGroup(row);
        s.previousWeapon = previous;
        s.previousSlot = s.currentSlot;
        s.weaponInHand = id;
        s.currentSlot = row;
        FPSWeaponData* w = fpWeaponData(id);
        if (id == BUILD_TOOL) {
            uiGameEventCall(11, 1, uiLocString("ppos.infantry.alert"));
            ppoStartBuildTool();
        }
        // -1 marks a count that has to be taken again from the row's rounds.
        if (w && w->roundsInWeapon == -1)
            fpFPSRefreshRounds(row);
        FPSState::WeaponModels& m = s.weapons[id];
        s.weaponInUse = m.weapon;
        s.clipInUse = m.clip;
        s.attachmentsInUse[0] = m.attachments[0];
        s.attachmentsInUse[1] = m.attachments[1];
        s.drawArms = s.drawWeapon = s.drawClip = true;
        // On failure pendingSlot and the switching bit stay set, so the next step tries the
        // exchange again.
        if (!fpFPSAttachModels(id)) {
            dbgMessage(DBG_FPS, 2, "Failed to attach weapon!");
            return true;
        }
        // The cup stays with its weapon while another is in hand. The switch away dropped the
        // deployed bit, so it comes back together with the attachment.
        if (w && w->rgCupAttached) {
            fpFPSAnimLayer().attach(m.attachments[0], w->auxRGCupConnect, m.weapon, w->auxRGCupConnectToAlt);
            f |= FPS_STATE_DEPLOYED;
        }
        if (previous == BINOCS && w && w->weaponType == FPS_WEAPONTYPE_LTMORTAR && (f & FPS_STATE_DEPLOYED))
            s.deployYaw = s.deployPitch = 0;
    }
    s.fireStart = 0;
    dbgMessage(DBG_FPS, 1, "Weapon in hand: row %d, weapon %d", row, s.weaponInHand);
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_WEAPON_SWITCH,
                                              {TutValue(int32_t(row)), TutValue(int32_t(s.weaponInHand))});
    fpFPSChangeState(s.weaponInHand, s.weaponState, -1, -1);
    f &= ~FPS_STATE_SWITCHING;
    s.pendingSlot = -1;
    s.switchStart = 0;
    *next = s.weaponState;
    return true;
}

// ---------------------------------------------------------------- sitting

void fpFPSSetSitting(bool on, Vehicle* vehicle)
{
    // Sitting down clears running actions, puts the legs on the skeleton and enters SIT. Getting
    // up undoes this and places the soldier beside the vehicle.
    FPSState& s = fpFPSGetState();
    uint32_t& f = s.stateFlags;
    FPSAnimLayer& L = fpFPSAnimLayer();
    // Clamped because it indexes legsModels.
    const int type = std::clamp(s.infantryType, 0, NUM_INFANTRY_TYPES - 1);
    if (on) {
        // Binoculars can't be selected while seated, so a loaded weapon is wished for instead.
        if (s.weaponInHand == BINOCS)
            fpFPSFindLoadedSlot();
        f &= ~uint32_t(FPS_STATE_RECYCLE | FPS_STATE_FIRING | FPS_STATE_RELEASE_SHOT | FPS_STATE_SWIMMING |
                       FPS_STATE_DEPLOYING);
        s.drawWeapon = s.drawClip = true;
        s.viewFlags = 0;
        if (s.currentSlot >= 0 && s.currentSlot < FPS_NUM_SLOTS)
            s.reloadStart[s.currentSlot] = 0;
        f |= FPS_STATE_SEATED | FPS_STATE_MOVE_LOCKED;
        fpsUnitFlags() &= ~FPS_UNIT_FALLING;
        s.controlFlags &= ~uint32_t(0x61FF);
        s.aimPitch = s.aimPitchB = 0;
        // With both poses equal and viewFlags cleared, the eye update below finds no posture
        // change to complete: it sends no pose event and selects no collider.
        s.poseTarget = s.poseNow = 3;
        // Makes the following call, with its dt of 0, jump to the seated height, so the eye is in
        // place before the view model is.
        s.eyeFirstStep = true;
        fpFPSUpdateEyeHeight(0);
        fpFPSPlaceViewModel();
        s.legsInUse = s.legsModels[type];
        if (!L.attach(s.legsInUse, "Bip01", s.skeleton, "Bip01")) {
            dbgMessage(DBG_FPS, 2, "Failed to attach legs to skeleton");
            dbgMessage(DBG_FPS, 2, "0x%x 0x%x 0x%x .. legs = 0x%x", unsigned(uintptr_t(s.legsModels[0])),
                       unsigned(uintptr_t(s.legsModels[1])), unsigned(uintptr_t(s.legsModels[2])),
                       unsigned(uintptr_t(s.legsInUse)));
        }
        fpFPSReleaseAnimations();
        fpFPSChangeState(s.weaponInHand, SIT, -1, -1);
        s.weaponState = SIT;
        return;
    }
    f &= ~uint32_t(FPS_STATE_SEATED | FPS_STATE_MOVE_LOCKED);
    if (s.legsInUse)
        L.detach(s.legsInUse);
    s.legsInUse = nullptr;
    s.poseTarget = s.poseNow = 0;
    // The next eye update jumps to standing height instead of easing up from the seat.
    s.eyeFirstStep = true;
    VehicleModelData* own = fpFPSOwnModel();
    // Without a vehicle to leave, the soldier stands up where he is.
    if (!vehicle || !vehicle->type || !vehicle->modelData || !own)
        return;
    double p[3] = {0, 0, 0};
    const double* vp = vehicle->modelData->state.position;
    switch (vehicle->type->Type) {
    case VEH_TYPE_AIR:
        p[0] = -2, p[1] = -4;
        break;
    case VEH_TYPE_GROUND:
        p[0] = 1;
        break;
    case VEH_TYPE_SEA:
        // The offset is his present distance from the vessel, so adding the vessel's position back
        // leaves him where he is.
        for (int k = 0; k < 3; ++k)
            p[k] = own->state.position[k] - vp[k];
        break;
    default:
        return;
    }
    if (vehicle->type->Type != VEH_TYPE_SEA) {
        const double* r = vehicle->orientation;
        // The copy is needed because p is overwritten while the product is still being formed.
        // With an unturned ground vehicle at (100, 50, 2) he ends up at (101, 50, 2).
        const double q[3] = {p[0], p[1], p[2]};
        for (int k = 0; k < 3; ++k)
            p[k] = r[k * 3] * q[0] + r[k * 3 + 1] * q[1] + r[k * 3 + 2] * q[2];
    }
    for (int k = 0; k < 3; ++k)
        own->state.position[k] = vp[k] + p[k];
    // Body and view get the same heading, or he would look one way and face another.
    const double heading = kPi - vehicle->heading;
    fpFPSSetOwnHeading(own, heading);
    fpFPSSetViewHeading(heading);
}

// ---------------------------------------------------------------- set-up at spawn

std::vector<const char*> fpFPSPreloadNames(const Vehicle* vehicle)
{
    // Null and empty names are skipped and repeats are kept. The pointers refer to the weapon and
    // vehicle type data, which must outlive the list.
    const FPSState& s = fpFPSGetState();
    std::vector<const char*> names;
    for (int row = 0; row < FPS_NUM_SLOTS; ++row) {
        const FPSWeaponData* w = s.slotWeapons[row] == NO_WEAPON ? nullptr : fpWeaponData(s.slotWeapons[row]);
        if (!w)
            continue;
        for (const char* name : {w->reloadSound, w->reload2Sound, w->reload3Sound, w->recycleSound, w->rgReloadSound,
                                 w->deploySound, w->undeploySound, w->dryFireSound})
            if (name && *name)
                names.push_back(name);
    }
    if (vehicle && vehicle->type)
        for (const char* name : vehicle->type->loadoutSounds)
            if (*name)
                names.push_back(name);
    return names;
}

void fpFPSPreloadSounds(const Vehicle* vehicle)
{
    // Loaded now, the first reload or deploy doesn't stall on the file.
    for (const char* name : fpFPSPreloadNames(vehicle))
        sndsPlatformLoadTrail(name, 0);
}

// Resets the first-person state in a fixed order: the kit fills the slots first, since sights,
// sounds, rounds and the weapon in hand are all read from them.
void fpFPSSetupAtSpawn(Vehicle* vehicle)
{
    FPSState& s = fpFPSGetState();
    s.animationSpeed = 1;
    s.zoom = float(tuning(142));
    persSetFieldOfView(s.zoom);
    persGunsightClearAll();
    persGunsightLoadMain("vehicles\\ground\\groundman\\8x30binoc.gs");
    persGunsightSetBaseFov(s.zoom);
    fpFPSReleaseModels();
    s.drawArms = s.drawWeapon = s.drawClip = true;
    for (int& w : s.slotWeapons)
        w = NO_WEAPON;
    // Weapon records are shared by id and aren't tied to one life, so a cup fitted earlier would
    // carry over.
    for (int id = 0; id < NUM_WEAPONS; ++id)
        if (FPSWeaponData* w = fpWeaponData(id))
            w->rgCupFitted = 0;
    int defaultRow = 0;
    int rows[FPS_NUM_SLOTS];
    bool para = false;
    // When no kit can be applied, the rows come from the general loadout and the parachute flags
    // keep their values.
    if (fpFPSApplyKitSlots(vehicle, true, rows, &s.infantryType, &defaultRow, &para)) {
        s.parachuteKit = s.parachuteReady = para;
    } else {
        int uniform = 0;
        fpTPSFillLoadout(vehicle, 1, rows, &uniform);
    }
    for (int row = 0; row < FPS_NUM_SLOTS; ++row) {
        // Weapon ids index the model table, so one out of range is turned into an empty row.
        if (rows[row] < 0 || rows[row] >= NUM_WEAPONS) {
            dbgMessage(DBG_FPS, 2, "fpFPSSetupAtSpawn: loadout row %d weapon %d skipped", row, rows[row]);
            rows[row] = NO_WEAPON;
        }
        s.slotWeapons[row] = rows[row];
    }
    (void)defaultRow; // the default row is the kit's choice of resupply, not the row in hand
    s.riding = s.ridePending = false;
    for (int row = 0; row < 4; ++row)
        fpFPSInitSight(s.slotWeapons[row]);
    for (int row = 0; row < FPS_NUM_SLOTS; ++row) {
        VehicleWeaponSlot* g = fpFPSRowGroup(row);
        const FPSWeaponData* w = fpWeaponData(s.slotWeapons[row]);
        if (g && w)
            g->barrelOffset = w->firepointDisplacement;
    }
    fpFPSPreloadSounds(vehicle);
    s.raiseGate = s.switchStart = 0;
    s.weaponInHand = s.slotWeapons[0];
    s.currentSlot = s.selectedSlot = 0;
    s.wantedSlot = s.pendingSlot = -1;
    s.previousSlot = 0;
    s.weaponState = IDLE;
    s.stateFlags = FPS_STATE_STILL | FPS_STATE_STAND;
    // Has to match the stand bit just set, or the first fpFPSPostureStep would take it for a
    // change of posture.
    s.poseBits = FPS_STATE_STAND;
    s.poseTarget = s.poseNow = 0;
    s.controlFlags = s.controlBlock = 0;
    // Comes after poseTarget is set, because the body height is read from it. Offset and height
    // are set together, so the eye doesn't drift after the spawn.
    s.eyeOffset = fpFPSBodyHeightNow() - 1.7f;
    s.eyeHeight = s.eyeOffset + 1.7f;
    for (tslControl*& c : s.controls)
        c = nullptr;
    fpFPSSelectPostureCollider();
    s.leanEyeRate = 1;
    s.leanEyeRateFast = 10;
    s.fireStart = 0;
    // The spawning soldier's own groups: he may not be the player's vehicle yet.
    auto group = [vehicle](int row) { return vehicle ? &vehicle->weaponSlots[row * 4] : fpFPSRowGroup(row); };
    s.weaponGroup = group(0);
    for (int row = 0; row < FPS_NUM_SLOTS; ++row) {
        FPSWeaponData* w = fpWeaponData(s.slotWeapons[row]);
        if (!w || s.slotWeapons[row] == NO_WEAPON)
            continue;
        // Rockets start unloaded; the other weapons take their count from the spawning soldier's
        // own groups.
        w->roundsInWeapon = 0;
        if (w->weaponType != FPS_WEAPONTYPE_ROCKET)
            fpFPSRefreshRounds(row, group(row), -1);
    }
    for (int id = 0; id < NUM_WEAPONS; ++id)
        if (FPSWeaponData* w = fpWeaponData(id))
            w->rgCupAttached = w->rgGrenadeLoaded = 0;
    s.cupGrenadeFired = false;
    fpFPSResetSway();
    // The vehicle reply's binocular permission may come before the set-up: it stays.
    s.spawnValue = fpBinocularsAllowed() || !rnmainIsOnline() ? 1 : 0;
}
