// Getting on and off a ridden vehicle or the parachute, the kit's slots, and what the soldier
// stands on.
#include "fps/fpsride.h"

#include "app/gmlp.h"
#include "app/look.h"
#include "character/fpsdata.h"
#include "character/fpvisloadout.h"
#include "character/fpweapon.h"
#include "core/dbg.h"
#include "fps/fps.h"
#include "fps/fpsarms.h"
#include "fps/fpsfire.h"
#include "fps/fpsfx.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/player.h"
#include "ml/mlmodel.h"
#include "net/strat.h"
#include "phys/physspace.h"
#include "script/scenario.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/uiloc.h"
#include "ui/uistratname.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehdamage.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/attach.h"
#include "world/ob.h"
#include "world/trnent.h"

#include <cmath>
#include <cstring>

namespace {

// fpFPSStopRiding clears these bits together before it sets one posture, so an old posture can't
// stay beside the new one.
constexpr uint32_t kPostureBits = FPS_STATE_MOVE_LOCKED | FPS_STATE_STAND | FPS_STATE_CROUCH | FPS_STATE_PRONE;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSteepestJump = 0.5235899984836578; // 30 degrees of pitch or roll
// Marks a carrierPosition that names no seat. It lies above the 16 positions that board() tracks,
// so its range check passes over such a soldier.
constexpr uint32_t kNoSeat = 255;
constexpr int kLiftHeight = 100;

int32_t now() { return int32_t(gmlpFrameTime); }

FPSSurroundings g_around{};

int category(const Vehicle* v) { return v && v->type ? v->type->Type : VEH_TYPE_NONE; }

// The model's velocity wins over the vehicle's own copy when a model exists; anglesOf chooses its
// source the same way. The vertical part counts, so a climbing or falling vehicle is not at rest.
double speedOf(const Vehicle* v)
{
    const double* u = v->modelData ? v->modelData->state.velocity : v->velocity;
    return std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
}

const double* anglesOf(const Vehicle* v) { return v->modelData ? v->modelData->state.angles : v->motion.display.angles; }

// Brings an angle into -pi to pi, so that its absolute value measures the tilt from level: 350
// degrees becomes -10 and passes a 30 degree limit. A value that isn't finite becomes 0.
double wrapped(double a)
{
    if (!std::isfinite(a))
        return 0;
    a = std::remainder(a, 2 * kPi);
    return a;
}

// The value of the vehicle's state of that kind (the damage-state marks); 0 without one.
int stateOfKind(const Vehicle* v, int kind)
{
    if (!v || !v->type)
        return 0;
    // The type's own count is capped by the array size, so a larger count can't read past the
    // states. The first state of the kind decides.
    const int n = std::min(v->type->stateCount, VEH_MAX_STATES);
    for (int i = 0; i < n; ++i)
        if (v->type->states[i].StateSubType == kind)
            return v->stateValue[i];
    return 0;
}

bool defaultGroundBelow(const double p[3], double depth)
{
    // Anything solid or wet below counts, but not the soldier's own body.
    return physRayCastWorld(~uint32_t(PHYS_CAT_TROOP), depth, p[0], p[1], p[2], 0, 0, -1, true) > 0;
}

int defaultRiderCount(const Vehicle* v)
{
    return v && v->objectData ? int(std::min<uint32_t>(v->objectData->dof138Count, 16)) : 0;
}

bool defaultRiderPosition(const Vehicle* v, int index, double out[3])
{
    // The count is 0 for a null vehicle or one without object data, so this test must come first:
    // it is what allows objectData to be read after it.
    if (index < 0 || index >= defaultRiderCount(v) || !v->objectData->dof138Nodes[index])
        return false;
    double a[3];
    // A result of 0 counts as success. The angles are required by the call but dropped, since
    // boarding compares positions only.
    return obtreeAttachTransform(v->objectData->dof138Nodes[index], nullptr, out, a) == 0;
}

void defaultChat(const char* text) { chatAddText(nullptr, nullptr, 0xffffffff, chatWide(text)); }

void defaultDamage(Vehicle* v, int component, double amount)
{
    if (v)
        vehApplyDamageToVehicleComponent(v, component, amount, 0, nullptr);
}

// Raises the model state, the vehicle and the drawn matrix by the same height, then runs the
// vehicle update on the raised model. The three must move together, or the soldier would be drawn
// or tested at a height his model doesn't have. Without an own vehicle or model nothing moves.
void defaultLift(double height)
{
    Vehicle* own = playerGetVehicle();
    VehicleModelData* d = fpFPSOwnModel();
    if (!own || !d)
        return;
    d->state.position[2] += height;
    own->position[2] += height;
    if (own->trooperObject)
        own->trooperObject->matrix[14] -= float(height); // the render frame's vertical points down
    fpFPSVehicleUpdate(d, 0);
}

FPSRideWorld g_world = fpFPSDefaultRideWorld();

void mouseLook(bool on)
{
    // The setter runs only on a real change; both sides are compared as booleans.
    if ((lookIsMouseLook() != 0) != on)
        lookSetMouseLook(on ? 1 : 0);
}

// The soldier leaves his seat (or the vanished vehicle) and stands up beside it.
void leave(Vehicle* self, Vehicle* vehicle)
{
    mouseLook(false);
    self->carrierId = 0;
    self->carrierPosition = kNoSeat;
    fpFPSSetSitting(false, vehicle);
}

// Only marks the ride as pending. The parachute ride proper begins in fpFPSStartRiding, which
// clears the mark and sets riding.
void startJump()
{
    fpFPSGetState().ridePending = true;
    fpFPSUpdateBodyHeight();
}

void setHeading(Vehicle* self, double heading)
{
    if (VehicleModelData* d = fpFPSOwnModel())
        fpFPSSetOwnHeading(d, heading);
    else
        self->heading = heading;
}

// Sorts the exit into a parachute jump, a plain step off or a hard landing, and returns 0 with the
// soldier still seated when it is refused. The refusals come before leave(), so a refused exit
// changes nothing.
int dismount(Vehicle* self, Vehicle* carrier)
{
    FPSState& s = fpFPSGetState();
    const double* at = vehPosition(self);
    const bool air = category(carrier) == VEH_TYPE_AIR;
    double leaving = speedOf(carrier);
    bool jump = false;
    // A jump needs an aircraft, a ready parachute and no ground within 10 metres below. Without a
    // groundBelow hook the ground counts as absent. With ground near, the exit goes on as an
    // ordinary dismount under the speed rules below.
    if (air && s.parachuteReady && !(g_world.groundBelow && g_world.groundBelow(at, 10))) {
        const double* a = anglesOf(carrier);
        const double roll = wrapped(a[0]), pitch = wrapped(a[1]);
        if (std::fabs(pitch) > kSteepestJump || std::fabs(roll) > kSteepestJump) {
            dbgMessage(DBG_FPS, 2, "Jump refused: pitch %f, roll %f", pitch, roll);
            return 0;
        }
        jump = true;
        // The carrier's speed is left out for a jump, so a fast aircraft neither refuses the
        // jumper nor hurts him.
        leaving = 0;
    }
    // Without a jump, an aircraft moving faster than 0.5 lets nobody off unless its state of kind
    // 19 is 1. An aircraft that lacks that state reads as 0 and refuses too.
    if (air && !jump && leaving > 0.5 && stateOfKind(carrier, 19) != 1) {
        if (g_world.chat)
            g_world.chat(uiLocString2(0, 700));
        return 0;
    }
    const double safe = fpTuning(19);
    if (leaving < safe) {
        leave(self, carrier);
    } else if (speedOf(carrier) > 30) {
        const double* v = carrier->modelData ? carrier->modelData->state.velocity : carrier->velocity;
        dbgMessage(DBG_FPS, 2, "Absurd speed calculated on j:  %f %f %f", v[0], v[1], v[2]);
        return 0;
    } else {
        leave(self, carrier);
        // Damage grows with the square of the excess speed. If tuning 19 were 2 and tuning 20 were
        // 10, leaving at 6 gives g = 0.5 and a quarter of tuning 21; leaving at 14 gives g = 1.5
        // and 2.25 times it, as g has no upper limit. When the full speed isn't above the safe
        // one, g is 1, which avoids dividing by zero or a negative span.
        const double full = fpTuning(20);
        const double g = full > safe ? (leaving - safe) / (full - safe) : 1;
        if (g_world.damage)
            g_world.damage(self, 4, g * fpTuning(21) * g);
        fpPlaySoldierSound(self->trooperObject, 1);
    }
    if (jump) {
        startJump();
        setHeading(self, kPi - carrier->heading);
    }
    // Zero is what a sea carrier leaves here, so a clock reading of 0 is stored as 1 to keep the
    // two cases apart.
    s.lastDismountTime = category(carrier) == VEH_TYPE_SEA ? 0 : (now() ? now() : 1);
    return 1;
}

// Boarding is refused while falling, deploying, reloading or recycling, and while a reload is
// requested but not yet begun. A deployed weapon blocks it only if its record carries the static
// deploy flag.
bool mayBoard()
{
    const FPSState& s = fpFPSGetState();
    const uint32_t f = s.stateFlags;
    if (fpFPSIsFalling() || (f & (FPS_STATE_DEPLOYING | FPS_STATE_RELOADING | FPS_STATE_RECYCLE)) ||
        (s.viewFlags & FPS_VIEW_RELOAD_REQUEST))
        return false;
    const FPSWeaponData* w = fpFPSWeaponInHand();
    return !((f & FPS_STATE_DEPLOYED) && w && (w->flags & FPS_WEAPONFLAG_STATIC_DEPLOY));
}

// Returns 1 both after boarding and when no seat is in reach; 0 means the soldier's state forbids
// it or the vehicle is full.
int board(Vehicle* self)
{
    if (!mayBoard())
        return 0;
    const double* at = vehPosition(self);
    const double safe = fpTuning(19);
    Vehicle* chosen = nullptr;
    int seat = -1;
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        // Id 0 is skipped because a carrierId of 0 means "not riding", so such a vehicle could not
        // be recorded as a carrier. The same tuning 19 that makes leaving harmless limits the
        // speed for getting on.
        if (v == self || v->side != self->side || v->vehicleId == 0 || speedOf(v) > safe)
            continue;
        const int n = g_world.riderCount ? g_world.riderCount(v) : 0;
        for (int i = 0; i < n; ++i) {
            double p[3];
            if (!g_world.riderPosition || !g_world.riderPosition(v, i, p))
                continue;
            const double dx = p[0] - at[0], dy = p[1] - at[1], dz = p[2] - at[2];
            // Squared distance against 3 metres squared, which saves the root; exactly 3 metres is
            // out of reach.
            if (dx * dx + dy * dy + dz * dz < 9) {
                chosen = v, seat = i;
                break;
            }
        }
    }
    if (!chosen)
        return 1;
    // Seats are exclusive except on sea vehicles, where the position found is used even if another
    // soldier has it. Occupancy is rebuilt from the persons' own carrier fields, as the carrier
    // keeps no list that is read here.
    if (category(chosen) != VEH_TYPE_SEA) {
        bool taken[16] = {};
        for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
            if (v != self && category(v) == VEH_TYPE_PERSON && v->carrierId == chosen->vehicleId &&
                v->carrierPosition < 16)
                taken[v->carrierPosition] = true;
        if (taken[seat]) {
            const int n = std::min(g_world.riderCount ? g_world.riderCount(chosen) : 0, 16);
            seat = -1;
            // When the seat in reach is occupied, the lowest free one is taken, however far off it
            // is: with 0 and 1 taken out of 4, the soldier gets 2.
            for (int i = 0; i < n && seat < 0; ++i)
                if (!taken[i])
                    seat = i;
            if (seat < 0) {
                dbgMessage(DBG_FPS, 2, "No free seat on vehicle %d", int(chosen->vehicleId));
                return 0;
            }
        }
    }
    // The carrier id and seat are written before the sitting pose starts, the reverse of what
    // leave() undoes.
    fpFPSGetState().ridePending = true;
    self->carrierId = chosen->vehicleId;
    self->carrierPosition = uint32_t(seat);
    fpFPSSetSitting(true, chosen);
    mouseLook(true);
    return 1;
}

bool special(const trnObjectEntry* o) { return o && o->modelClass == 1 && o->subtype == 5; }

} // namespace

FPSSurroundings& fpFPSSurroundings() { return g_around; }
FPSRideWorld& fpFPSRideWorld() { return g_world; }
FPSRideWorld fpFPSDefaultRideWorld()
{
    return FPSRideWorld{defaultGroundBelow, defaultRiderPosition, defaultRiderCount, defaultChat,
                        defaultDamage,      uiShowStratName,      defaultLift};
}

// Returns the sound slot, or 0 when no sound plays or the soldier was already riding. The early
// return keeps a second call from resetting the flags during a ride.
int fpFPSStartRiding()
{
    FPSState& s = fpFPSGetState();
    if (s.riding)
        return 0;
    s.riding = true;
    s.ridePending = false;
    // The whole flag word is replaced, so movement and weapon flags from before the ride don't
    // carry over. The two values differ only in 0x8000 and are chosen by whether he is already
    // dead.
    s.stateFlags = (s.stateFlags & FPS_STATE_DEAD) ? 0x1108011u : 0x1100011u;
    s.eyeOffset = fpFPSGetPoseAdjustment(-1, -1, true);
    s.viewFlags &= ~FPS_VIEW_FREEZE_RECOIL;
    const int slot = fpFPSPlaySound(fpTuningText(108));
    return slot > 0 ? slot : 0;
}

// Also works when no ride was under way: the posture, eye height and sound are then still renewed,
// but the parachute is not used up.
int fpFPSStopRiding()
{
    FPSState& s = fpFPSGetState();
    s.stateFlags &= ~kPostureBits;
    s.ridePending = false;
    s.drawArms = s.drawWeapon = s.drawClip = true;
    if (s.riding) {
        s.riding = false;
        s.parachuteReady = false;
        // A soldier who died during the ride gets his death handling now. It must follow the draw
        // flags above, because fpFPSKillTrooper switches them off again.
        if (s.stateFlags & FPS_STATE_DEAD)
            fpFPSKillTrooper();
    }
    // Lying down needs no room; rising needs room to crouch, and to stand.
    uint32_t posture = FPS_STATE_PRONE;
    int pose = 2;
    if (fpFPSRoomToRiseHook()(true)) {
        const bool stand = fpFPSRoomToRiseHook()(false);
        posture = stand ? FPS_STATE_STAND : FPS_STATE_CROUCH;
        pose = stand ? 0 : 1;
    }
    s.controlFlags &= ~(FPS_CONTROL_CROUCH | FPS_CONTROL_PRONE);
    if (pose == 1)
        s.controlFlags |= FPS_CONTROL_CROUCH;
    else if (pose == 2)
        s.controlFlags |= FPS_CONTROL_PRONE;
    s.stateFlags |= posture;
    s.poseBits = posture;
    // Target and current pose are set alike, so the posture applies at once and fpFPSGetPlayerPose
    // reports no transition. The eye offset is computed after this, from the new pose.
    s.poseTarget = s.poseNow = pose;
    s.eyeOffset = fpFPSGetPoseAdjustment(-1, -1, true);
    s.lastDismountTime = int(gmlpFrameTime) ? int(gmlpFrameTime) : 1;
    const int slot = fpFPSPlaySound(fpTuningText((s.stateFlags & FPS_STATE_SWIMMING) ? 110 : 109));
    return slot > 0 ? slot : 0;
}

int fpFPSRideOrDismount()
{
    Vehicle* self = playerGetVehicle();
    if (!self)
        return 0;
    FPSState& s = fpFPSGetState();
    if (self->carrierId != 0) {
        Vehicle* carrier = vehFindById(self->carrierId);
        if (!carrier) {
            const double* at = vehPosition(self);
            // With the carrier gone there is no speed or tilt to test, so the exit can't be
            // refused or cause damage; only the parachute and the ground decide whether it becomes
            // a jump.
            if (s.parachuteReady && !(g_world.groundBelow && g_world.groundBelow(at, 10)))
                startJump();
            leave(self, nullptr);
            s.lastDismountTime = now() ? now() : 1;
            return 1;
        }
        if (self->carrierPosition != kNoSeat)
            return dismount(self, carrier);
    }
    return board(self);
}

// Fills all slots with NO_WEAPON first, then the map and binoculars, then the kit, so a kit entry
// may replace either of those two and a later entry wins over an earlier one in the same slot.
// infantryType and defaultSlot keep the caller's values when the kit gives none, so callers must
// set them beforehand.
bool fpFPSApplyKitSlots(const Vehicle* unit, bool withBinoculars, int slotWeapons[10], int* infantryType,
                        int* defaultSlot, bool* parachute)
{
    for (int row = 0; row < FPS_NUM_SLOTS; ++row)
        slotWeapons[row] = NO_WEAPON;
    g_around.kitAtp = 1;
    slotWeapons[7] = MAP;
    if (withBinoculars)
        slotWeapons[9] = BINOCS;
    if (parachute)
        *parachute = false;
    const fpVisLoadout* kit = unit && unit->type ? fpFindVisLoadout(unit->type->Id) : nullptr;
    if (!kit)
        return false;
    if (infantryType && kit->arms >= 0 && kit->arms < NUM_INFANTRY_TYPES)
        *infantryType = kit->arms;
    g_around.kitAtp = kit->atp;
    const bool scenario = ScenarioManager::GetInstance() && ScenarioManager::GetInstance()->IsActive();
    for (const fpVisLoadoutWeapon& e : kit->weapons) {
        if (e.slot < 0 || e.slot >= FPS_NUM_SLOTS || e.weapon < 0 || e.weapon >= NUM_WEAPONS) {
            dbgMessage(DBG_FPS, 2, "Kit %s: slot %d weapon %d skipped", kit->id.c_str(), int(e.slot), int(e.weapon));
            continue;
        }
        // The build tool is withheld while a scenario is active; its slot keeps what it held.
        if (e.weapon == BUILD_TOOL && scenario)
            continue;
        slotWeapons[e.slot] = e.weapon;
        if (e.aux) {
            if (FPSWeaponData* w = fpWeaponData(e.weapon))
                w->rgCupFitted = 1;
            FPSState::WeaponModels& m = fpFPSGetState().weapons[e.weapon];
            m.drawAttachment[0] = m.drawAttachment[1] = true;
        }
        if (e.lastResort && defaultSlot)
            *defaultSlot = e.slot;
    }
    if (parachute)
        *parachute = kit->para != 0;
    return true;
}

void fpFPSShowStrategicObject(const StratDB::StratObject* object)
{
    if (!object)
        return;
    // The place is stored only when nothing is shown yet. If A is touched at x = 10 and B at x =
    // 10.5, B's name goes once he is past x = 11, measured from the first touch.
    if (!g_around.shownStrategicObject)
        if (const Vehicle* own = playerGetVehicle())
            std::memcpy(g_around.shownAt, vehPosition(own), sizeof g_around.shownAt);
    g_around.shownStrategicObject = object;
    if (g_world.showName) {
        const std::u16string name = object->GetDisplayName();
        // The text lives only until the end of this block, so a showName that keeps it must copy
        // it.
        g_world.showName(name.c_str(), true);
    }
}

void fpFPSUpdateShownStrategicObject()
{
    const Vehicle* own = playerGetVehicle();
    if (!g_around.shownStrategicObject || !own)
        return;
    const double* p = vehPosition(own);
    const double dx = p[0] - g_around.shownAt[0], dy = p[1] - g_around.shownAt[1], dz = p[2] - g_around.shownAt[2];
    if (dx * dx + dy * dy + dz * dz <= 1)
        return;
    g_around.shownStrategicObject = nullptr;
    if (g_world.showName)
        g_world.showName(nullptr, false);
}

void fpFPSUpdateStandingObject(int groundKind, const trnObjectEntry* object)
{
    static bool lifting = false;
    // The lift runs the vehicle update, so a call that comes back here during it returns at once.
    // That prevents endless lifting and leaves the stored object and state as they were.
    if (lifting)
        return;
    g_around.liftRequested = false;
    g_around.groundKind = groundKind;
    // The old object and state must be read before the new ones overwrite them, since the lift
    // depends on comparing both.
    const trnObjectEntry* before = g_around.standingObject;
    const int beforeState = g_around.standingObjectState;
    g_around.standingObject = object;
    g_around.standingObjectState = object ? object->trnObjectState : 0;
    g_around.buildingId = object && object->modelClass == 3 ? object->objectId : 0;
    // Leaving a special object whose state was zero, or its state changing under him, lifts the
    // soldier so that the ground is found again.
    const bool left = special(before) && object != before && beforeState == 0;
    const bool changed = special(object) && object == before && g_around.standingObjectState != beforeState;
    if (!left && !changed)
        return;
    g_around.liftRequested = true;
    if (g_world.lift) {
        lifting = true;
        g_world.lift(kLiftHeight);
        lifting = false;
    }
}

bool fpFPSStandsOnSpecialObject() { return special(g_around.standingObject); }

void fpTPSFillLoadout(const Vehicle* vehicle, int flag, int* weapons, int* uniform)
{
    // Infantry starts at -1 so that a kit without a valid type leaves the caller's uniform alone.
    // The default slot and parachute results are dropped.
    int infantry = -1, defaultSlot = 0;
    bool parachute = false;
    // A type without a kit carries only the map and binoculars the kit step gave.
    if (fpFPSApplyKitSlots(vehicle, flag != 0, weapons, &infantry, &defaultSlot, &parachute) && infantry >= 0)
        *uniform = infantry;
}
