/*
 * Turns control codes into changes on the vehicle the player sits in. vehControlDispatch finds the
 * code's row in the static table, filters by crew position and the simplified controls, and calls
 * vehControlAxis or vehControlToggle with the value. Both switch on the code and either write a
 * field of the vehicle's model data or call one of the helpers, which check jams and speed limits
 * before they change a target, a visible part and a sound. The vehicle's state lives in
 * VehicleModelData and its FmModelState, while the code here keeps just the time of the last
 * turret mouse movement. A handler reads the own vehicle afresh on each call, so no pointer to it
 * outlives the call.
 */
#include "veh/vehcontrols.h"

#include "fx/visdam.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "ml/mlcarrier.h"
#include "core/dbg.h"
#include "input/imap.h"
#include "input/imapname.h"
#include "app/cam.h"
#include "app/gmlp.h"
#include "app/look.h"
#include "app/rnmain.h"
#include "core/world.h"
#include "ml/mlinput.h"
#include "ml/mlmount.h"
#include "net/netjournal.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "veh/vehtype.h"
#include "world/ppo.h"
#include "world/trncd.h"
#include "input/keymaps.h"
#include "ml/ezmanager.h"
#include "ml/mlmodel.h"
#include "veh/fmautopilot.h"
#include "veh/veh.h"
#include "veh/vehautopilot.h"
#include "veh/fmfile.h"
#include "veh/vehcomm.h"
#include "veh/vehsupply.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "sound/sndslot.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <algorithm>

namespace {

// Null without a vehicle and also for a vehicle that has no model data, so the handlers need a
// single test.
VehicleModelData* own()
{
    Vehicle* v = playerGetVehicle();
    return v ? v->modelData : nullptr;
}

// A non-zero carrierId means the vehicle is being carried. Without a vehicle the answer is false.
bool riding()
{
    const Vehicle* v = playerGetVehicle();
    return v && v->carrierId != 0;
}

// The player can't use the controls (unconscious, exhausted) while the state code is non-zero.
bool busy() { return persGetStateCode() != 0; }

// Maps -1000..1000 onto 0..1: -1000 gives 0, 0 gives 0.5 and 1000 gives 1. Nothing is clamped
// here, so a value outside the range gives a result outside 0..1.
double lever(int value) { return (value + 1000) / 2000.0; }

// Length of the whole velocity vector, so climbing or falling speed counts against the gear,
// canopy and door limits too.
double speedOf(const VehicleModelData* d)
{
    const double* v = d->state.velocity;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// A limit of 0 is none.
bool beyond(double speed, double limit) { return limit > 0 && speed > limit; }

void notice(int n) { chatPrintLocKey(0, n); }

// Shared by the siren key and the closing dive brake, so that the flag, the message and the
// visible part change together.
void sirenOff(VehicleModelData* d)
{
    d->fm.siren = 0;
    notice(272);
    visdamSetPartStateByName(d->vehicle, "stukasiren", 0);
}

// Reverses the gear's target and sets the rate for it; the gear itself isn't moved here. A jam or
// too much speed leaves the target as it was.
void gearHandle(VehicleModelData* d, int value)
{
    FmModelState& m = d->fm;
    if (m.gearJammed) {
        // The holder is positive while the jam sound plays, so repeated presses neither stack the
        // sound nor repeat the message.
        if (m.gearJamSound <= 0) {
            notice(269);
            const char* name = d->sounds[ML_SOUND_GEAR_JAM][0] ? d->sounds[ML_SOUND_GEAR_JAM] : "sounds\\hgeardam.wav";
            vehPlayVehicleSound(d->vehicle, name, &m.gearJamSound);
        }
        return;
    }
    // The direction comes from the target and not from where the gear is, so a press while it
    // travels sends it back.
    const bool down = d->gearTarget > 0.5;
    const double speed = speedOf(d);
    // Each direction has its own limit: a gear that is down is about to close and is held to the
    // closing speed, one that is up to the opening speed.
    if (down && beyond(speed, m.gearCloseSpeed)) {
        notice(266);
        return;
    }
    if (!down && beyond(speed, m.gearOpenSpeed)) {
        notice(265);
        return;
    }
    d->gearTarget = down ? 0 : 1;
    visdamSetPartStateByName(d->vehicle, "gearstate", down ? 0 : 1);
    // The test keeps a zero value out of the division. A value of 500 gives a rate of 2; a toggle
    // that comes through vehControlDispatch carries 0 and so gives 0.
    m.gearRate = value != 0 ? 1000.0 / value : 0;
    notice(279);
}

// The flaps go to the chosen position: the part of the old whole position off, the new one on.
void flapExecute(VehicleModelData* d, int value)
{
    FmModelState& m = d->fm;
    m.flapRate = value != 0 ? 1000.0 / value : 0;
    char part[32];
    // The part's name holds the rounded position: 1.4 gives "flapstate1" and 1.6 gives
    // "flapstate2". The old part must be switched off before flapTarget is overwritten, since its
    // name can't be rebuilt afterwards.
    std::snprintf(part, sizeof part, "flapstate%ld", std::lround(d->flapTarget));
    visdamSetPartStateByName(d->vehicle, part, 0);
    d->flapTarget = m.flapSelection;
    std::snprintf(part, sizeof part, "flapstate%ld", std::lround(d->flapTarget));
    visdamSetPartStateByName(d->vehicle, part, 1);
}

// Stores the selection and moves the flaps at once if the player can act. While busy the selection
// is still kept, and a later "flapexecute" applies it.
void flapControl(VehicleModelData* d, int value)
{
    FmModelState& m = d->fm;
    if (m.flapsJammed) {
        if (m.flapJamSound <= 0) {
            notice(270);
            const char* name = d->sounds[ML_SOUND_FLAP_JAM][0] ? d->sounds[ML_SOUND_FLAP_JAM] : "sounds\\flapdam.wav";
            vehPlayVehicleSound(d->vehicle, name, &m.flapJamSound);
        }
        return;
    }
    // Spreads the axis over the positions: with 4 of them, -1000 selects 0, 0 selects 2 and 1000
    // selects 4. Values between give fractions, which flapExecute rounds for the part names alone.
    m.flapSelection = (value + 1000) / 2000.0 * d->numberOfFlapPositions;
    if (!busy())
        flapExecute(d, value);
}

// Gives an index for the arrays kept per crew position. Anything outside 0..15 becomes 0, so the
// callers index without a check of their own.
int crewPosition()
{
    const int p = persGetCrewPosition();
    return p >= 0 && p < 16 ? p : 0;
}

// A one-shot sound of the moving parts: the holder's previous sound stops first.
void partSound(VehicleModelData* d, const char* name, int priority, int32_t* holder)
{
    // Without a name the call does nothing at all: the previous sound plays on and its holder
    // stays as it is.
    if (!name || !name[0])
        return;
    // This has to come before the new start, which overwrites the holder and with it the only
    // number by which the old sound could be stopped here.
    if (*holder > 0)
        sndSlotStop(*holder);
    OBJECT* model = d->vehicle ? d->vehicle->modelRoot : nullptr;
    // The holder goes along with fmSoundEnded, so it must outlive the sound; the callers pass
    // fields of the vehicle's mount state.
    const FmSound s{name, priority, SND_KIND_ONCE, 1, 1, nullptr, model, SND_MODE_FLAT, 0, 0, fmSoundEnded, holder, 0};
    const int id = fmStartSound(s);
    *holder = id > 0 ? id : -1;
}

// Opens or shuts the canopy of the player's own position. A jettisoned canopy gives a message and
// the jam sound on every press, since no holder is passed to keep it from repeating.
void canopyControl(VehicleModelData* d)
{
    FmModelState& m = d->fm;
    VehicleMountState& S = m.mount;
    const int p = crewPosition();
    // The type record carries no canopy number per position: each position works its own.
    const int c = p;
    if (S.canopyJettisoned[c]) {
        notice(284);
        const char* name = d->sounds[ML_SOUND_CANOPY_JAM][0] ? d->sounds[ML_SOUND_CANOPY_JAM] : "sounds\\canopyjam.wav";
        vehPlayVehicleSound(d->vehicle, name, nullptr);
        return;
    }
    // The state before the press picks the limit: an open canopy is closing and is tested against
    // the closing speed, a shut one against the opening speed.
    const bool open = S.canopyOpen[c] != 0;
    const double speed = speedOf(d);
    if (open && beyond(speed, m.canopyCloseSpeed[c])) {
        notice(268);
        return;
    }
    if (!open && beyond(speed, m.canopyOpenSpeed[c])) {
        notice(267);
        return;
    }
    S.canopyOpen[c] = open ? 0 : 1;
    const char* closeSound = d->crew.canopyCloseSound[p];
    // The closing sound plays just when the canopy shuts and has one; otherwise the common sound
    // serves both directions.
    partSound(d, open && closeSound[0] ? closeSound : d->crew.canopySound[p], 4, &S.canopySound);
    char part[32];
    // The parts are numbered from 1 and the positions from 0, so position 0 works "canopystate1".
    std::snprintf(part, sizeof part, "canopystate%d", c + 1);
    visdamSetPartStateByName(d->vehicle, part, S.canopyOpen[c]);
}

// Works like the canopy but has no jam and no speed limit, so each press flips the hatch.
void hatchControl(VehicleModelData* d)
{
    VehicleMountState& S = d->fm.mount;
    const int p = crewPosition();
    const bool opening = !S.hatchOpen[p];
    S.hatchOpen[p] = opening ? 1 : 0;
    const char* closeSound = d->crew.hatchCloseSound[p];
    partSound(d, !opening && closeSound[0] ? closeSound : d->crew.hatchSound[p], 4, &S.hatchSound);
    char part[32];
    std::snprintf(part, sizeof part, "hatchstate%d", p + 1);
    visdamSetPartStateByName(d->vehicle, part, S.hatchOpen[p]);
    dbgMessage(DBG_VEHICLE, 1, "Hatch of crew position %d %s\n", p, opening ? "opened" : "shut");
}

// Serves both the bomb bay door and the deploying of a weapon, which share the bombBayOpen flag.
void bombBayControl(VehicleModelData* d)
{
    if (riding() || busy())
        return;
    FmModelState& m = d->fm;
    const bool open = d->bombBayOpen != 0;
    // Too much speed is refused without a message, unlike the gear and the canopy. Each direction
    // again has its own limit, and a limit of 0 lets the move through.
    const double speed = speedOf(d);
    if ((open && beyond(speed, m.deployCloseSpeed)) || (!open && beyond(speed, m.deployOpenSpeed)))
        return;
    // Closing is tried first, so a towed vehicle can still close; towing bars opening alone.
    if (open) {
        d->bombBayOpen = 0;
        visdamSetPartStateByName(d->vehicle, "bombbaydoor", 0);
    } else if (d->towed) {
        notice(276);
        return;
    } else {
        d->bombBayOpen = 1;
        visdamSetPartStateByName(d->vehicle, "bombbaydoor", 1);
    }
    const int p = crewPosition();
    // Aircraft use one door sound both ways. Others use the crew position's deploy or undeploy
    // sound, picked by bombBayOpen, which already holds the new state here.
    const bool air = d->vehicle && d->vehicle->type && d->vehicle->type->Type == VEH_TYPE_AIR;
    if (air)
        partSound(d, "sounds/bombbaydoor.wav", 2, &m.mount.bayDoorSound);
    else
        partSound(d, d->bombBayOpen ? d->crew.deploySound[p] : d->crew.undeploySound[p], 4, &m.mount.bayDoorSound);
}

// From the player's eye along the view (render frame, the camera the player view placed).
void rangeFind(VehicleModelData* d)
{
    const Vec3f a = camEyePosition(), dir = camViewAxis();
    // The hit test gets this array to write to and leaves the point of impact in it. The separate
    // copy in "from" keeps the eye position, without which the distance below would come out as
    // zero.
    float start[3] = {a.x, a.y, a.z};
    const float end[3] = {a.x + dir.x * 10000, a.y + dir.y * 10000, a.z + dir.z * 10000}, from[3] = {a.x, a.y, a.z};
    float local[3];
    OBJECT* node = nullptr;
    int triangle = -1;
    void* vehicle = nullptr;
    if (trncdWeaponHitTest(start, end, local, &node, &triangle, &vehicle, TRNCD_ALL)) {
        const double dx = start[0] - from[0], dy = start[1] - from[1], dz = start[2] - from[2];
        // The report carries a time 8000 ms after the current frame along with the distance.
        mlSetRangeReport(std::sqrt(dx * dx + dy * dy + dz * dz), gmlpFrameTime + 8000);
        mlComputeRangeBearing(d);
        notice(280);
    } else {
        notice(281);
    }
}

// The interface's answer to "buildirp": yes opens the placement popup, which failing ends the
// placement.
void buildAnswer(JSContext*, unsigned argc, JS::Value* argv)
{
    const bool yes = uiCallbackAnswer(argc, argv);
    netJournal("buildirp answer %d", yes ? 1 : 0);
    // A no leaves the active placement untouched. The popup's 0 means that it failed to open, and
    // then the placement is cancelled.
    if (yes && ppoInitPopup(ppoGetActive()) == 0)
        ppoCancel(false);
}

// With a placement under way the key goes on with it or drops it; otherwise it begins one if the
// vehicle's side, country, class and type have something to place.
void mobileSpawn(VehicleModelData* d)
{
    Vehicle* v = d->vehicle;
    if (ppoGetActive()) {
        // An empty placement text lets the question go to the interface, and buildAnswer carries
        // on from there. Any other text leads to a notification and the end of the placement.
        if (ppoPlacementText().empty()) {
            netJournal("uiGameEvent buildirp");
            uiCallScriptText("buildirp", buildAnswer, 0);
        } else {
            ppoNotify(nullptr);
            ppoCancel(false);
        }
        return;
    }
    if (!v || !v->type)
        return;
    std::vector<const PPOSpec*> specs;
    // The return value alone decides; the filled list isn't read here.
    if (ppoSpecsFor(ppoSpecLoader(), v->side, v->country, v->identity.wClass, v->type->Type, &specs,
                    rnmainIsOnline() != 0))
        vehCreateFru();
}

// Frame time of the last mouse event that reached turretAxis, 0 before the first.
// vehTurretLastMouseTime hands it out.
uint32_t g_lastTurretMouse = 0;

// The mouse moving (a relative axis not emulating a joystick): its movement rides in extra[1].
bool mouseMovement(const int* extra) { return extra && extra[0] == 3 && extra[2] == 0; }

// Zero stays zero, so a turret whose target equals its angle gets no turning rate.
float signOf(float x) { return x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f); }

// An axis sets the turning rate; the mouse moves an aim target the turret turns to.
void turretAxis(VehicleModelData* d, int code, int value, const int* extra)
{
    VehicleMountState& S = d->fm.mount;
    const int p = crewPosition();
    // The main and the secondary codes work the same fields. The references below bind to either
    // the traverse or the elevation of this crew position, so the rest of the code serves both.
    const bool traverse = code == IMAP_ASX_TURRET_TRAVERSE || code == IMAP_ASX_TURRET_TRAVERSE_SECONDARY;
    float& rate = traverse ? S.traverseInput[p] : S.elevationInput[p];
    float& target = traverse ? S.traverseAimTarget[p] : S.elevationAimTarget[p];
    int32_t& aiming = traverse ? S.traverseAimActive[p] : S.elevationAimActive[p];
    // A stick or key sets the rate directly, 500 giving 0.5, and drops any mouse target so that
    // the two don't pull against each other.
    if (!mouseMovement(extra)) {
        rate = value / 1000.0f;
        aiming = 0;
        return;
    }
    // Stamped before the tests below, so a mouse event that stops the turret counts as well.
    g_lastTurretMouse = gmlpFrameTime;
    const bool fullTurn = d->vehicle && d->vehicle->type && d->vehicle->type->turretKind[p] == 1;
    // The present angle comes from a different field for a turret that turns all the way round
    // than for one with limited traverse.
    const float current = traverse ? (fullTurn ? S.traverse[p] : S.limitedTraverse[p]) : S.elevation[p];
    // A zero value, or mouse look that shares the mouse with aiming, stops the turret where it is.
    // The target is pulled back to the present angle so that no old movement is left to catch up
    // on.
    if (value == 0 || (lookIsMouseLook() && imapMouseLookSharesAim())) {
        rate = 0;
        target = current;
        aiming = 0;
        return;
    }
    // extra can't be null here, as mouseMovement has tested it. A movement of 100 at a scale of 1
    // gives a step of 0.01.
    const float step = extra[1] / 1000.0f / 10.0f * imapMouseScale;
    // The first movement starts from where the turret is. Later ones add to the target, so quick
    // movements build up while the turret is still turning.
    if (!aiming)
        target = current;
    aiming = 1;
    if (!traverse) {
        // The step is subtracted, so a positive movement lowers the target, which stays within
        // -1..1.
        target = std::clamp(target - step, -1.0f, 1.0f);
        rate = signOf(target - current);
        return;
    }
    target += std::clamp(step, -0.5f, 0.5f);
    if (!fullTurn) {
        rate = signOf(target - current);
        return;
    }
    // Round and round: the target stays within half a turn, at most 0.2 ahead the shorter way.
    float ahead = target - current;
    // Brings the difference into -0.5..0.5, the shorter way round. With the turret at 0.45 and a
    // target of -0.45 the difference is -0.9, which becomes 0.1, so the turret goes on across the
    // seam instead of turning back.
    ahead -= std::floor(ahead + 0.5f);
    ahead = std::clamp(ahead, -0.2f, 0.2f);
    target = current + ahead;
    // Wraps the target itself: 0.55 becomes -0.45. The rate below uses "ahead", which the wrap
    // doesn't touch.
    target -= std::floor(target + 0.5f);
    rate = signOf(ahead);
}

// The stick's mouse form: the movement at the mouse control's scale about its centre.
double stickInput(int value, const int* extra, double sign, float centre)
{
    // An unconscious or exhausted player lets go of the stick: the input is zero, not the last
    // value.
    if (busy())
        return 0;
    // With a scale of 1 and a centre of 0, a mouse value of 500 gives 0.3, while a joystick's 500
    // gives 0.5 below. The sign turns the movement but not the centre.
    if (mouseMovement(extra))
        return sign * value / 1000.0 * imapMouseScale * 0.6 + centre;
    return sign * value / 1000.0;
}

} // namespace

void vehControlAxis(int value, int code, const int* extra)
{
    // A key holding an axis at an end or the middle (a joystick resting there sends nothing more).
    if (extra && extra[0] == 1 && (value == 1000 || value == -1000 || value == 0))
        dbgMessage(DBG_VEHICLE, 1, "Own vehicle %s at %d by key\n", vy7FunctionControlName(code), value);
    // The autopilot codes leave before the vehicle's model data is looked up, so they get through
    // without it.
    if (code >= 23 && code <= 26) {
        vehAutopilotButton(value, code, extra);
        return;
    }
    VehicleModelData* d = own();
    if (!d)
        return;
    FmModelState& m = d->fm;
    switch (code) {
    case 3072: mlSetControlInputX(stickInput(value, extra, 1, imapMouseCentreX)); break;
    case 3073: mlSetControlInputY(stickInput(value, extra, -1, imapMouseCentreY)); break;
    case 3074:
        // The rudder is the pilot's, or the autopilot's bank command.
        if (busy())
            mlSetControlInputZ(0);
        else if (persGetCrewPosition() == 0 || m.autopilot.mode != AUTOPILOT_OFF)
            mlSetControlInputZ(value / 1000.0);
        break;
    // A busy player leaves the throttle where it was, whereas "gas" below has no such test.
    case 3075:
        if (!busy())
            mlSetThrottleInput(lever(value));
        break;
    case 3076: mlSetThrottleInput(lever(value)); break;
    // The one lever that is clamped, so the clutch stays within 0..1 even for a value beyond the
    // axis range.
    case 3077: m.clutch = std::clamp(lever(value), 0.0, 1.0); break;
    case 3078: m.steerLeft = lever(value); break;
    case 3079: m.steerRight = lever(value); break;
    case 3081: d->brakeLeft = lever(value); break;
    case 3082: d->brakeRight = lever(value); break;
    case 3083: d->brakeBoth = lever(value); break;
    case 3084: m.steering = value / 1000.0; break;
    // The trims keep their last target while the player is busy; they aren't centred like the
    // stick.
    case 3087:
        if (!busy())
            d->elevator.trimTarget = value / 1000.0;
        break;
    case 3088:
        if (!busy())
            d->aileron.trimTarget = value / 1000.0;
        break;
    case 3089:
        if (!busy())
            d->rudder.trimTarget = value / 1000.0;
        break;
    case 3090: m.haulInput[0] = value / 1000.0; break;
    case 3091: m.haulInput[1] = value / 1000.0; break;
    // No busy test is needed here, because flapControl makes its own and still records the
    // selection.
    case 3080: flapControl(d, value); break;
    case IMAP_MOM_FLAPEXECUTE:
        if (!busy())
            flapExecute(d, value);
        break;
    case 19: m.wepKey = value; break;
    case 1028:
    case 1029:
        if (!busy() && !riding())
            mlSetTrigger(d, code, value);
        break;
    case 1030:
        if (!busy())
            m.mount.jettisonRequest = value;
        break;
    case 3085:
    case 3086:
    case 3855:
    case 3856: turretAxis(d, code, value, extra); break;
    case 3092:
        // The type record names no winch for any position (0 is none): no winch moves.
        break;
    // Both propeller buttons write this one field: up gives 1, down gives -1, and any value other
    // than 1 from either sets it back to 0.
    case 3853: m.pitchInput = value == 1 ? 1 : 0; break;
    case 3854: m.pitchInput = value == 1 ? -1 : 0; break;
    // Both press and release are passed on, as true and false, unless the vehicle is being
    // carried.
    case 10:
        if (!riding())
            mlSetEngineStartKey(d, value != 0);
        break;
    default: break;
    }
}

void vehControlToggle(int value, int code, const int*)
{
    VehicleModelData* d = own();
    if (!d)
        return;
    FmModelState& m = d->fm;
    switch (code) {
    case 1:
        if (!busy())
            gearHandle(d, value);
        break;
    case 9:
        m.diveBrake = !m.diveBrake;
        visdamSetPartStateByName(d->vehicle, "divebrake", m.diveBrake);
        notice(m.diveBrake ? 277 : 278);
        // The siren depends on the dive brake: it can't be started without it, and retracting the
        // brake ends it.
        if (!m.diveBrake && m.siren)
            sirenOff(d);
        break;
    case 6: hatchControl(d); break;
    case 7: canopyControl(d); break;
    // Flips the lock of the player's own crew position; the other positions keep theirs.
    case 8: m.mount.bombsightLock[crewPosition()] ^= 1; break;
    case 13:
    case 14: bombBayControl(d); break;
    // The step is set and not added to, so a second press before it is read doesn't make two
    // steps.
    case 16: m.gearStep = 1; break;
    case 17: m.gearStep = -1; break;
    case 18: m.reverseToggle = 1; break;
    // A carried vehicle can't work the tow hook unless it is being towed.
    case 15:
        if (!riding() || d->towed)
            mlToggleTowHook(d);
        break;
    case 22: mlEmbarkOnShip(d); break;
    case 27: mobileSpawn(d); break;
    case 1026: m.mount.reloadPending = 1; break;
    case 1027: rangeFind(d); break;
    case 12:
        d->tailLock = !d->tailLock;
        notice(d->tailLock ? 282 : 283);
        break;
    case 3584:
        if (m.siren) {
            sirenOff(d);
        } else if (m.diveBrake) {
            m.siren = 1;
            notice(271);
            visdamSetPartStateByName(d->vehicle, "stukasiren", 1);
        }
        break;
    default: break;
    }
}

uint32_t vehTurretLastMouseTime() { return g_lastTurretMouse; }

int vehPlayVehicleSound(Vehicle* vehicle, const char* name, int32_t* holder)
{
    OBJECT* model = vehicle ? vehicle->modelRoot : nullptr;
    // The end callback is passed just with a holder, since without one it would have nothing to
    // reset.
    const FmSound s{name, 6, SND_KIND_ONCE, 1, 1, nullptr, model, SND_MODE_FLAT, 0, 0,
                    holder ? fmSoundEnded : nullptr, holder, 0};
    const int id = fmStartSound(s);
    // The holder takes the raw result, while the caller gets 0 for a failure. The jam tests treat
    // every holder value that isn't positive as no sound playing.
    if (holder)
        *holder = id;
    return id > 0 ? id : 0;
}

namespace {
// Sixteen bits, one for each crew position from 0 to 15.
constexpr uint32_t kAllPositions = 0xffff;
} // namespace

void vehControlDispatch(int value, int code, const int* extra)
{
    const VehControlRow* r = vehControlTable();
    // The row of code 0 ends the search, so a code of 0 finds nothing. If two rows shared a code,
    // the first would win.
    while (r->code != 0 && r->code != code)
        ++r;
    if (r->code == 0 || !r->handler)
        return;
    const int p = persGetCrewPosition();
    // Position p needs bit p. A position outside 0..15 skips this test and isn't barred.
    if (p >= 0 && p < 16 && !(r->positions & (1u << p)))
        return;
    // The simplified controls take the codes their view blocks.
    if (EZManager* ez = ezManagerActive() ? ezCurrentManager() : nullptr; ez && ez->claimsControlCode(code))
        return;
    // A release ends here, so a toggle acts once per press. Its value is then set to 0, which both
    // the handler and the tutorial event receive.
    if (r->kind == VEH_CONTROL_TOGGLE) {
        if (value == 0)
            return;
        value = 0;
    }
    r->handler(value, code, extra);
    // Posted after the handler has run. A code that was turned away above posts nothing.
    if (TutorialManager* tm = TutorialManager::GetInstance())
        tm->PostEvent(TUT_EVENT_INPUT, {TutValue(int32_t(code)), TutValue(int32_t(value))});
}

const VehControlRow* vehControlTable()
{
    // A new control needs a row here and a case in its handler. The array is static, so the
    // pointer stays valid after the call, and the row of code 0 must stay last because the search
    // has no other end.
    static const VehControlRow rows[] = {
        {"aileron", 3072, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"elevator", 3073, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"rudder", 3074, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"throttle", 3075, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"gas", 3076, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"clutch", 3077, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"lefttrackclutch", 3078, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"righttrackclutch", 3079, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"flapcontrol", 3080, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"leftbrake", 3081, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"rightbrake", 3082, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"bothbrake", 3083, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"steering", 3084, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"turretraverse", 3085, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"turretelevate", 3086, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"elevtrim", 3087, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"ailerontrim", 3088, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"ruddertrim", 3089, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"atgunleftright", 3090, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"atgunforwardbackwards", 3091, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"winch", 3092, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"turretraversesecondary", 3855, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"turretelevatesecondary", 3856, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"flapexecute", 3852, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"adjustpropup", 3853, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"adjustpropdown", 3854, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"enginerpm", 3857, vehControlAxis, VEH_CONTROL_AXIS, 0, kAllPositions},
        {"primarytrigger", 1028, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"secondarytrigger", 1029, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"jettison", 1030, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"togglewepmode", 19, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"engstart", 10, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"autopilotlevel", 23, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"autopilotangle", 24, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"autopilotspeed", 25, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"autopilotwingman", 26, vehControlAxis, VEH_CONTROL_BUTTON, 0, kAllPositions},
        {"gearhandle", 1, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"hatchcontrol", 6, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"canopycontrol", 7, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"bombsightlock", 8, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"divebrakes", 9, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"taillock", 12, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"bombbaydoor", 13, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"deployweapon", 14, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"towbar", 15, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"shiftup", 16, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"shiftdown", 17, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"reverse", 18, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"ridetransport", 22, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"mobilespawn", 27, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"cycleammo", 1026, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"rangefind", 1027, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"stukasiren", 3584, vehControlToggle, VEH_CONTROL_TOGGLE, 0, kAllPositions},
        {"", 0, nullptr, 0, 0, 0},
    };
    return rows;
}
