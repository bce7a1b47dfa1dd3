/*
 * Keeps the one state record of the player's own soldier and answers questions about it: pose,
 * weapon, movement, ammunition and blocked controls. Other code reaches the same record through
 * fpFPSGetState and may write it directly, so the queries work from the current flags and cache
 * nothing. Most flags share one word, and where several are set the order of the tests decides the
 * answer. Reset and death replace that word as a whole and also clear the view and control flags.
 * Some view and blast values come from the tuning table instead of the record.
 */
#include "fps/fpsstate.h"

#include "app/rnmain.h"
#include "character/fpsdata.h"
#include "core/dbg.h"
#include "character/fpweapon.h"
#include "character/tslanim.h"
#include "character/tslmodel.h"
#include "fps/fps.h"
#include "fps/fpsarms.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "ml/mlmodel.h"
#include "script/tutevent.h"
#include "sound/sndslot.h"
#include "script/tutorial.h"
#include "ui/chat.h"
#include "veh/vehend.h"
#include "veh/vehmount.h"

#include <cmath>
#include <cstring>

namespace {
// A zeroed record with the fresh flags, the same flag value that fpFPSResetState restores.
FPSState freshState()
{
    FPSState s{};
    s.stateFlags = FPS_STATE_FRESH;
    return s;
}
FPSState g_state = freshState();
}

FPSState& fpFPSGetState() { return g_state; }

// The order of tests is the rule. An unfinished change of pose hides everything else, a seat
// outranks swimming, and swimming counts as prone even if the stand flag is set. With no posture
// flag at all the soldier counts as standing.
int fpFPSGetPlayerPose()
{
    const FPSState& s = g_state;
    if (s.poseTarget != s.poseNow)
        return POSE_TRANSITION;
    if (s.stateFlags & FPS_STATE_SEATED)
        return POSE_SIT;
    if (s.stateFlags & FPS_STATE_SWIMMING)
        return POSE_PRONE;
    if (s.stateFlags & FPS_STATE_STAND)
        return POSE_STAND;
    if (s.stateFlags & FPS_STATE_CROUCH)
        return POSE_CROUCH;
    if (s.stateFlags & FPS_STATE_PRONE)
        return POSE_PRONE;
    return POSE_STAND;
}

uint32_t fpFPSGetCurrentWeapon() { return uint32_t(g_state.currentSlot); }

// Reads the selected slot, while fpFPSGetCurrentWeaponKind reads the current one, so the two can
// speak of different weapons whenever those slots differ. A slot out of range gives 0.
int fpFPSGetCurrentWeaponId()
{
    const int slot = g_state.selectedSlot;
    return slot >= 0 && slot < FPS_NUM_SLOTS ? g_state.slotWeapons[slot] : 0;
}

int fpFPSGetCurrentWeaponKind()
{
    const int slot = g_state.currentSlot;
    if (slot < 0 || slot >= FPS_NUM_SLOTS)
        return FPS_WEAPONTYPE_ITEM;
    const FPSWeaponData* record = fpWeaponData(g_state.slotWeapons[slot]);
    return record ? record->weaponType : FPS_WEAPONTYPE_ITEM;
}

uint32_t fpFPSIsReloading() { return g_state.stateFlags & FPS_STATE_RELOADING; }
uint32_t fpFPSIsProne() { return g_state.stateFlags & FPS_STATE_PRONE; }
uint32_t fpFPSIsCrouch() { return g_state.stateFlags & FPS_STATE_CROUCH; }
bool fpFPSIsAim() { return (g_state.stateFlags & FPS_STATE_AIM) != 0; }
uint32_t fpFPSIsFast() { return g_state.stateFlags & FPS_STATE_FAST; }
uint32_t fpFPSIsWalking() { return g_state.stateFlags & FPS_STATE_WALKING; }
bool fpFPSIsDead() { return (g_state.stateFlags & FPS_STATE_DEAD) != 0; }

// Stricter than the bare flag: a seated or riding soldier doesn't count as swimming even while the
// flag is set.
bool fpFPSIsSwimming()
{
    return (g_state.stateFlags & FPS_STATE_SWIMMING) && !(g_state.stateFlags & FPS_STATE_SEATED) && !g_state.riding;
}

int fpFPSIsWading() { return g_state.wadingDepth != 0.0f ? 1 : 0; }
float fpFPSWaterDepth() { return g_state.wadingDepth; }

int fpFPSIsMoving(float speed)
{
    const VehicleModelData* d = fpFPSOwnModel();
    if (!d)
        return 0;
    const double* v = d->state.velocity;
    // Compares squares, so a speed of 2 needs a squared velocity above 4, and exactly 2 is not
    // moving. Vertical motion counts too.
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > double(speed) * speed ? 1 : 0;
}

bool fpFPSIsIdle()
{
    return (g_state.stateFlags & (FPS_STATE_FORWARD | FPS_STATE_FAST | FPS_STATE_BACKWARD | FPS_STATE_STRAFE_LEFT |
                                  FPS_STATE_STRAFE_RIGHT)) == 0;
}

bool fpFPSIsBinoculars() { return g_state.weaponInHand == BINOCS; }
bool fpFPSIsRiding() { return g_state.riding; }
bool fpFPSInCaptureArea() { return g_state.inCaptureArea; }

// 0 means not deployed, 1 deployed while lying or swimming, 2 deployed in another posture. A seat
// or an unfinished pose change gives 2 before the prone flag is looked at.
int fpFPSGetDeployMode()
{
    const uint32_t f = g_state.stateFlags;
    if (!(f & FPS_STATE_DEPLOYED))
        return 0;
    if (g_state.poseTarget != g_state.poseNow || (f & FPS_STATE_SEATED))
        return 2;
    if ((f & FPS_STATE_SWIMMING) || (f & FPS_STATE_PRONE))
        return 1;
    return 2;
}

bool fpFPSIsTrooperSitting(OBJECT* object)
{
    const tslAnimTrooper* t = object ? tslAnimGetTrooper(object) : nullptr;
    // Another soldier is judged by his animation record. The own soldier, a null object or one
    // without a record falls through to the own state, where the seat counts only once the pose
    // change has finished.
    if (t && !tslAnimIsOwn(t))
        return t->pose == TPS_POSETYPE_SIT;
    return (g_state.stateFlags & FPS_STATE_SEATED) && g_state.poseTarget == g_state.poseNow;
}

bool fpFPSIsFalling() { return (fpsUnitFlags() & FPS_UNIT_FALLING) != 0; }

bool fpFPSCanExitVehicle(bool force)
{
    if (!(g_state.contactFlags & FPS_CONTACT_STRATEGIC_AREA))
        return false;
    if (force && fpFPSIsDead())
        return false;
    // Called last, so vehExitVehicle runs only when the tests above let it; its result of 0 counts
    // as yes.
    return vehExitVehicle() == 0;
}

float fpFPSGetZoomFactor()
{
    const float v = float(fpTuning(141));
    // A tuning value of 0 becomes 1, so callers can multiply or divide by the factor.
    return v != 0.0f ? v : 1.0f;
}

int fpFPSGetAmmoSlotOfGroup(const VehicleWeaponSlot* group)
{
    // A missing group or a belt index of 4 or more falls back to slot 0, so the result can index
    // the rounds.
    return group && group->currentBelt < 4 ? group->currentBelt : 0;
}

int fpFPSGetAmmoSlot(bool forFiring)
{
    const VehicleWeaponSlot* group = g_state.weaponGroup;
    const int slot = fpFPSGetAmmoSlotOfGroup(group);
    if (!group || !forFiring || fpFPSGetCurrentWeaponKind() != FPS_WEAPONTYPE_LMG)
        return slot;
    // Every third round of a belt with a second ammunition type is of that type.
    if (group->beltLength[1] > 0 && group->rounds[slot] % 3 == 0)
        return 1;
    return slot;
}

bool fpFPSGetEyeOffset(float*, float*) { return false; }

void fpFPSGetBlastValues(float* bridge, float* second, float* fireBase)
{
    if (bridge)
        *bridge = float(fpTuning(98));
    // The second value is handed out with its sign reversed. A null pointer skips that value.
    if (second)
        *second = float(-fpTuning(99));
    if (fireBase)
        *fireBase = float(fpTuning(100));
}

float fpFPSGetViewValueA()
{
    const float v = float(fpTuning(101));
    return v > 0.0f ? v : 15.0f;
}
float fpFPSGetViewValueB() { return float(fpTuning(102)); }
int fpFPSGetLastDismountTime() { return g_state.lastDismountTime; }
bool fpFPSTouchFlag() { return g_state.touchingVehicle; }
void fpFPSSetTouchFlag(int on) { g_state.touchingVehicle = on != 0; }
void fpFPSCancelSighting()
{
    g_state.controlFlags &= ~uint32_t(FPS_CONTROL_GUNSIGHT);
    g_state.stateFlags &= ~uint32_t(FPS_STATE_AIM);
}

// True if a single bit of the mask is blocked. Blocks are bits, not counts: setting 6 and clearing
// 2 leaves 4, and one clear releases a bit however often it was set.
bool fpFPSControlBlocked(int mask) { return (g_state.controlBlock & uint32_t(mask)) != 0; }
void fpFPSControlBlockSet(int mask) { g_state.controlBlock |= uint32_t(mask); }
void fpFPSControlBlockClear(int mask) { g_state.controlBlock &= ~uint32_t(mask); }
void fpFPSControlBlockReset() { g_state.controlBlock = 0; }

// Reading empties the event, so it is delivered once and the next call gives 0 until another is
// posted.
int fpFPSTakePendingEvent()
{
    const int event = g_state.pendingEvent;
    g_state.pendingEvent = 0;
    return event;
}

void fpFPSSetAutoReload(bool on) { g_state.autoReload = on; }
void fpFPSToggleAutoReload()
{
    g_state.autoReload = !g_state.autoReload;
    chatPrintf(nullptr, CHAT_WHITE, "%s",
               g_state.autoReload ? "Infantry autoreload enabled" : "Infantry autoreload disabled");
}

void fpFPSSetSpeedFactor(float value) { g_state.speedFactor = value; }
// The given value counts only online; offline it is replaced by 1.
void fpFPSSetSpawnValue(int value) { g_state.spawnValue = rnmainIsOnline() ? value : 1; }
void fpFPSSetGroundMaterial(int index) { g_state.groundMaterial = index; }

static void setViewFlag(uint32_t bit, bool on)
{
    if (on)
        g_state.viewFlags |= bit;
    else
        g_state.viewFlags &= ~bit;
}
void fpFPSSetFreezeRecoil(bool on) { setViewFlag(FPS_VIEW_FREEZE_RECOIL, on); }
void fpFPSSetInVehicleStep(bool on) { setViewFlag(FPS_VIEW_VEHICLE_STEP, on); }
void fpFPSSetCollideRequest(bool on) { g_state.collideRequest = on; }
bool fpFPSGetCollideRequest() { return g_state.collideRequest; }

// Puts the soldier back to the fresh state and releases his models and sounds. Slot weapons,
// control blocks and the autoreload choice are not written here.
void fpFPSResetState()
{
    FPSState& s = g_state;
    s.weaponState = IDLE;
    // The seat goes first: its legs come off the skeleton before the models are released.
    fpFPSSetSitting(false, nullptr);
    s.stateFlags = FPS_STATE_FRESH;
    s.viewFlags = 0;
    s.controlFlags = 0;
    s.emoteId = s.emoteKind = 0;
    s.emoteStart = 0;
    s.emoteDuration = 0;
    fpFPSReleaseModels();
    s.drawArms = s.drawWeapon = s.drawClip = false;
    // Only positive slots hold a sound to stop. Zeroing them afterwards keeps a second reset from
    // stopping a slot that may by then play something else.
    for (int* slot : {&s.fireSoundSlot, &s.loopSoundSlot}) {
        if (*slot > 0)
            sndSlotStop(*slot);
        *slot = 0;
    }
    s.weaponGroup = nullptr;
    s.ready = false;
    ++fpsCounters().resets;
}

// Does nothing without an own vehicle. fpFPSStopRiding also calls this for a soldier who died
// during a ride, then sets a posture on top of the flags left here.
void fpFPSKillTrooper()
{
    if (!persGetOwnVehicle())
        return;
    FPSState& s = g_state;
    fpsUnitFlags() |= FPS_UNIT_DEAD;
    // Saved for the death view before anything else changes the eye offset; fpFPSStopRiding
    // computes a new one soon after.
    s.eyeOffsetAtDeath = s.eyeOffset;
    s.viewFlags = 0;
    s.controlFlags = 0;
    s.drawArms = s.drawWeapon = s.drawClip = false;
    s.deathMarker = true;
    // Each death picks its own fall of the camera, not the last life's.
    s.deathViewStarted = false;
    // Assigned, not added, so flags of the living soldier outside this value are gone before the
    // event and the death view are started.
    s.stateFlags = FPS_STATE_KILLED;
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_DIED);
    dbgPrintf("Own soldier killed: the death view starts (kind 2)");
    persOnOwnDeath(2);
}
