/*
 * Holds the player's vehicle, crew position and view state in g_player and steps them once a
 * frame. persSetPlayerVehicle ties that state to a vehicle and a position: model nodes, view
 * points, keys and sounds. persSelectCrewPosition decides which position is allowed, calls it and
 * then loads the position's gunsights; the position key and the linked positions go through there.
 * persUpdate works on what these left behind, and persClearPlayerVehicle drops it again. The node
 * pointers lead into the vehicle's model, so they must not outlive it.
 */
#include "hud/pers.h"

#include "app/gamespawned.h"
#include "app/gmlp.h"
#include "app/look.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/world.h"
#include "fx/visdam.h"
#include "fx/visdamhandles.h"
#include "hud/perspopup.h"
#include "hud/persresupply.h"
#include "hud/persview.h"
#include "ml/ezmanager.h"
#include "ml/ml.h"
#include "ml/mlmount.h"
#include "ml/ownstate.h"
#include "net/netjournal.h"
#include "script/scenario.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "sound/sndslot.h"
#include "trel/viewport.h"
#include "ui/rank.h"
#include "ui/ui.h"
#include "ui/uigame.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehspot.h"
#include "veh/vehsupply.h"
#include "veh/vehtype.h"
#include "world/dof.h"
#include "world/ob.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>

namespace {
PersPlayerState g_player = [] {
    PersPlayerState s{};
    s.fieldOfView = 90;
    s.internalFieldOfView = 90;
    s.fogScale = 1;
    s.breathCounter = 10;
    // 7 is the code persUpdate takes for no supply source in reach, so starting without one raises
    // no event.
    s.lastResupplyCode = 7;
    return s;
}();
PersSoundStandIn g_sound;

// The tables kept per crew position have 16 entries; an index that comes from outside is checked
// with this first.
bool validPosition(int p) { return p >= 0 && p < 16; }

const VehicleType* playerType() { return g_player.vehicle ? g_player.vehicle->type : nullptr; }

int category()
{
    const VehicleType* t = playerType();
    return t ? t->Type : VEH_TYPE_NONE;
}

OBJECT* rootObject(const Vehicle* v) { return v ? v->modelRoot : nullptr; }

// Slot numbers above 0 are live sounds. Zeroing the slot makes a second stop harmless, so
// persUpdate can call this in every frame without a vehicle.
void stopSound(int32_t& slot)
{
    if (slot > 0)
        sndSlotStop(slot);
    slot = 0;
}

// Opening A or B (index 0, 1) of a position, C of the vehicle.
float openness(int position, int which)
{
    const OwnVehicleState* own = persGetOwnVehicle();
    if (!own)
        return 0;
    // Opening C belongs to the whole vehicle, so the position isn't checked for it. For A and B a
    // position out of range reads as closed.
    if (which == 2)
        return own->opennessC;
    return validPosition(position) ? own->openness[position][which] : 0;
}

bool isExposed(int position, int which)
{
    const OwnVehicleState* own = persGetOwnVehicle();
    if (!validPosition(position) || !own)
        return false;
    if (own->crew.alwaysExposed[position])
        return true;
    const int32_t has = which == 0 ? own->crew.exposedByCanopy[position] : own->crew.exposedByHatch[position];
    if (!has)
        return false;
    const float a = own->openness[position][which];
    // An inverted opening exposes the position only at exactly 0. A value of 0.3 therefore exposes
    // a normal one and covers an inverted one.
    return own->openingInvert[position][which] ? a == 0 : a != 0;
}

// Orbit distance: 1.5 x half the diagonal of the model's bounds, or its radius without bounds.
float orbitDistanceOf(const OBJECT* root)
{
    float d2 = 0;
    for (int k = 0; k < 3; ++k) {
        const float e = root->boxMax[k] - root->boxMin[k];
        d2 += e * e;
    }
    // Bounds of 6 x 4 x 12 have a diagonal of 14, so half is 7 and the orbit distance 10.5.
    const float half = d2 > 0 ? 0.5f * std::sqrt(d2) : root->radius;
    return 1.5f * half;
}
} // namespace

PersPlayerState* persGetPlayerState() { return &g_player; }
PersSoundStandIn& persSoundStandIn() { return g_sound; }

int persInit()
{
    g_player.fieldOfView = 90;
    rankLoadList("ranklist.xml");
    persResupplyInit();
    persSetOrbitCamera(0, 20, 15, false);
    persInitBasicColorMaterial();
    persPopupInit();
    return 0;
}

// Takes down the last two steps of persInit in reverse order.
void persKill()
{
    persPopupKill();
    persReleaseBasicColorMaterial();
}

int persUpdate()
{
    PersPlayerState& s = g_player;
    Vehicle* v = s.vehicle;
    OwnVehicleState* own = persGetOwnVehicle();
    if (v) {
        // The controls and gauges run also for a vehicle drawn without a model: its modelling
        // loop does.
        if (own && category() != VEH_TYPE_FLOATER)
            mlUpdateOwnVehicleModel(rootObject(v));
        if (own && rootObject(v)) {
            // The sight matrices apply in view mode 0 only; any other mode steps the orbit camera
            // instead.
            if (s.viewMode == 0) {
                if (s.viewPointKind == 2)
                    persGunsightApplyMainMatrix();
                else if (s.viewPointKind == 1)
                    persGunsightApplyInstrumentMatrix();
            } else {
                persStepOrbitMove();
            }
        }
        // persSetPlayerVehicle sets deathKind to 0, so a non-zero value means this vehicle's death
        // was already taken up. Someone who has bailed out doesn't die with the vehicle.
        if (v->endedTime != 0 && s.deathKind == 0 && !vehHasBailedOut())
            persOnOwnDeath(1);
    } else {
        stopSound(s.painSound);
    }
    persUpdateHeadMotion();
    if (own) {
        // The vehicle's fixed offset, with its first two components negated, serves while the
        // model has no eye node. With one, the node's reference point replaces it below.
        s.eyeOffset[0] = -own->viewOffset[0];
        s.eyeOffset[1] = -own->viewOffset[1];
        s.eyeOffset[2] = own->viewOffset[2];
        if (const OBJECT* eye = s.headNodes[2]) {
            const float* m = eye->matrix;
            const float* p = eye->localRef;
            // The reference point is multiplied as a row vector, with the translation in elements
            // 12 to 14. Without rotation, a translation of (1, 2, 3) and a point of (0, 0, 0.5)
            // give (1, 2, 3.5).
            for (int k = 0; k < 3; ++k)
                s.eyeOffset[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
        }
    } else {
        s.eyeOffset[0] = s.eyeOffset[1] = s.eyeOffset[2] = 0;
    }
    persUpdateCrewConditions();
    persWoundEffects();
    const VehicleType* t = playerType();
    // A bombSightPosition of 0 means the type has no bombsight, so position 0 can never be the
    // bombsight position.
    if (t && t->bombSightPosition != 0 && uint32_t(t->bombSightPosition) == s.crewPosition)
        persBombsightUpdateIfActive();
    if (uiInGame()) {
        const int code = persResupplyStatus();
        // What uiGameEvent returns is remembered, not the code itself. If it returns another
        // value, the event is raised again in the next frame.
        if (code != s.lastResupplyCode)
            s.lastResupplyCode = uiGameEvent(code, nullptr);
        // No data file names the flag that lets a ground vehicle ask for ammunition: it may ask
        // while a friendly source (supply vehicle, object or facility) is in reach, as the
        // resupply check finds one. This is the one place that sets it.
        if (Vehicle* v = persGetPlayerVehicle(); v && v->modelData)
            v->modelData->resupplyCapable = code != 7 ? 1 : 0;
    }
    const uint32_t now = gmlpFrameTime;
    if (s.shakeDuration != 0 || s.shakeValue != 0) {
        const float elapsed = float(int32_t(now - s.shakeStart));
        // The factor falls in a straight line from 1 to 0: 250 ms into a shake of 1000 ms it is
        // 0.75. It only decides here when the shake is over; shakeValue itself isn't scaled. A
        // duration of 0 gives 0 and ends the shake at once.
        const float d = s.shakeDuration ? std::min(1.0f, std::max(0.0f, 1 - elapsed / float(s.shakeDuration))) : 0.0f;
        if (int32_t(now - (s.shakeStart + s.shakeDuration)) > 0 || s.shakeValue * d <= 0.0001f)
            s.shakeValue = 0, s.shakeStart = s.shakeDuration = 0;
    }
    // persRequestDeathView only sets this flag, so the death is taken up here, inside the frame's
    // update. A request is dropped while deathKind is already 1.
    if (s.deathRequested) {
        s.deathRequested = false;
        if (s.deathKind != 1)
            persOnOwnDeath(1);
    }
    // An exitViewTime of 0 means none is planned. The signed difference keeps the test right when
    // the clock wraps. The view isn't loaded again while the root already has one, and the time is
    // cleared either way, so this runs once for each planned time.
    if (s.exitViewTime != 0 && int32_t(now - s.exitViewTime) >= 0) {
        Trel::Viewport* root = uiGetViewport();
        if (!(root && root->FindView("exitvehicle")))
            uiLoadView(ScenarioManager::GetInstance()->IsActive() ? "scenarios/exitvehicle" : "exitvehicle", true, true);
        s.exitViewTime = 0;
    }
    return 0;
}

void persEndFrame() {}
void persUpdateEffectLevels() {}

Vehicle* persGetPlayerVehicle() { return g_player.vehicle; }
Vehicle* playerGetVehicle() { return g_player.vehicle; }
// Sets the pointer alone. Nodes, crew position, keys and sounds stay as they were, unlike with
// persSetPlayerVehicle.
void persSetPlayerVehicleStandIn(const Vehicle* vehicle) { g_player.vehicle = const_cast<Vehicle*>(vehicle); }
void vehSetPlayerVehicleStandIn(Vehicle* vehicle) { g_player.vehicle = vehicle; }

OwnVehicleState* persGetOwnVehicle() { return g_player.vehicle ? g_player.vehicle->modelData : nullptr; }
OBJECT* persGetVehicleObject() { return rootObject(g_player.vehicle); }

// Null doesn't mean that the player has no vehicle: it is also returned offline, without a model,
// or when the mount's current crew station is 2 or higher.
Vehicle* persGetLiveVehicle()
{
    Vehicle* v = g_player.vehicle;
    const OwnVehicleState* own = persGetOwnVehicle();
    if (!rnmainOnline || !v || !(v->stateFlags & VEH_STATE_IN_USE) || !own || own->fm.mount.currentCrewStation >= 2 ||
        !rootObject(v))
        return nullptr;
    return v;
}

int persGetCrewPosition()
{
    if (EZManager* m = ezGetCurrentManager()) {
        // The manager's position wins; one outside the 16 positions never indexes a table.
        const int p = m->currentPosition();
        if (validPosition(p))
            return p;
    }
    // The functions here store only 0 or a position that passed validPosition.
    // persGetLinkedPosition and others rely on that when they index the type's tables with this
    // result.
    return int(g_player.crewPosition);
}

int persGetStoredCrewPosition() { return int(g_player.crewPosition); }

int persGetLinkedPosition()
{
    const int p = persGetCrewPosition();
    const VehicleType* t = playerType();
    // A link outside 0 to 15 means there is none, and the position itself is returned.
    return t && t->linkedPosition[p] >= 0 && t->linkedPosition[p] < 16 ? t->linkedPosition[p] : p;
}

bool persIsVehicleCategory(int c) { return playerType() && category() == c; }

bool persIsBombsightPosition()
{
    const VehicleType* t = playerType();
    // Compares the stored position, not the manager's one that persGetCrewPosition prefers.
    return t && t->bombSightPosition != 0 && uint32_t(t->bombSightPosition) == g_player.crewPosition;
}

bool persIsFirstPosition() { return playerType() && g_player.crewPosition == 0; }
bool persIsOversupplied() { return g_player.vehicle && vehIsOversupplied(g_player.vehicle); }

// Any of the pointers may be null. Without own vehicle state the results are -1 and the return
// value is false.
bool persGetGridLocation(int* superX, int* superY, int* cellX, int* cellY)
{
    const OwnVehicleState* own = persGetOwnVehicle();
    int32_t sx = -1, sy = -1, cx = -1, cy = -1;
    if (own)
        worldCellIndex(Vec3d{own->state.position[0], own->state.position[1], own->state.position[2]}, &sx, &sy, &cy,
                       &cx);
    if (superX)
        *superX = sx;
    if (superY)
        *superY = sy;
    if (cellX)
        *cellX = cx;
    if (cellY)
        *cellY = cy;
    return own != nullptr;
}

void persSetPositionSightIndex(int p, int index)
{
    if (validPosition(p))
        g_player.sightIndexes[p] = index;
}
// An index out of range reads as 0, and the setter ignores it.
int persGetPositionSightIndex(int p) { return validPosition(p) ? g_player.sightIndexes[p] : 0; }
void persClearPositionSightIndexes() { std::fill(std::begin(g_player.sightIndexes), std::end(g_player.sightIndexes), 0); }

// Null clears the name. A longer text is cut to the buffer, which keeps it terminated.
void persSetTrackedName(const char* text)
{
    snprintf(g_player.trackedName, sizeof g_player.trackedName, "%s", text ? text : "");
}

bool persGetTrackedName(char* buffer, int length)
{
    // The readout asks every frame: a plain bounded copy rather than a format.
    if (buffer && length > 0) {
        // One byte is kept for the end: a length of 5 copies at most 4 characters.
        const size_t n = strnlen(g_player.trackedName, std::min(sizeof g_player.trackedName, size_t(length) - 1));
        std::memcpy(buffer, g_player.trackedName, n);
        buffer[n] = 0;
    }
    // Tells whether a name is set, even when no buffer was given.
    return g_player.trackedName[0] != 0;
}

// Looked up by name on each call, so no pointer is kept to a vehicle that may have gone since. A
// name that encodes to 0 finds nothing.
Vehicle* persGetTrackedVehicle()
{
    if (!g_player.trackedName[0])
        return nullptr;
    const PackedName key = pnameEncode(g_player.trackedName);
    return key ? vehFindByKey(key) : nullptr;
}

void persSetPlayerVehicle(Vehicle* vehicle, int position)
{
    PersPlayerState& s = g_player;
    // A refused position leaves the whole state untouched, the old vehicle included.
    if (!validPosition(position)) {
        dbgPrintf("persSetPlayerVehicle: crew position %d refused", position);
        return;
    }
    s.fieldOfView = 90;
    s.internalFieldOfView = 90;
    s.deathKind = 0;
    // Must be worked out before s.vehicle is overwritten. The crew's conditions and the aim point
    // are reset for another vehicle only; a change of position within the same one keeps them.
    const bool changed = vehicle != s.vehicle;
    if (changed)
        persResetCrewConditions();
    // Stored this early because category() and persGetOwnVehicle(), used below, read the vehicle
    // from g_player.
    s.vehicle = vehicle;
    OBJECT* root = rootObject(vehicle);
    if (!root) {
        // A soldier drawn without a model still looks through his own eye (the first-person view
        // on his own state): its projection is the internal view's.
        if (category() == VEH_TYPE_PERSON) {
            s.crewPosition = 0;
            s.seatNode = s.viewAnchor = nullptr;
            s.headNodes[0] = s.headNodes[1] = s.headNodes[2] = nullptr;
            persSetInternalView(1, 0, 0);
            dbgMessage(DBG_VEHICLE, 1, "Player in crew position 0");
        }
        return;
    }
    // A model that gives neither bounds nor radius keeps the distance the orbit has: at 0 the
    // orbit camera would sit inside the vehicle.
    if (const float d = orbitDistanceOf(root); d > 0)
        s.orbitDistance = d;
    persCancelDelayedHitSounds();
    char name[16];
    // The model's nodes count from 1: position 0 looks for "posit1". vehFindViews below gets
    // position + 1 for the same reason.
    snprintf(name, sizeof name, "posit%d", position + 1);
    OBJECT* seat = nullptr;
    obtreeFindByName(&seat, root, name);
    s.seatNode = seat;
    s.crewPosition = uint32_t(position);
    persClearInfantryDeathReported();
    // Cleared first because the search below may stop early, and nodes of the previous position
    // must not remain.
    s.headNodes[0] = s.headNodes[1] = s.headNodes[2] = nullptr;
    if (category() == VEH_TYPE_PERSON) {
        s.viewAnchor = seat;
    } else {
        s.viewAnchor = nullptr;
        static const int kHeadDofs[3] = {50, 52, 51};
        // Each node is searched for beneath the one found before, so a missing link ends the chain
        // and leaves the rest null. headNodes[2] is therefore set only when all three exist, which
        // persSelectCrewPosition uses as its test for a usable position.
        OBJECT* from = seat;
        for (int k = 0; k < 3 && from; ++k) {
            OBJECT* found = nullptr;
            obtreeFindDofById(&found, from, kHeadDofs[k]);
            s.headNodes[k] = found;
            from = found;
        }
        // This is the node persUpdate takes the eye from, so it is kept from being drawn in the
        // player's own view.
        if (s.headNodes[2])
            s.headNodes[2]->flags |= OBJECT_SKIPDRAWING;
    }
    persFindViewPoints(root, position);
    if (persGetOwnVehicle())
        vehFindViews(root, position + 1);
    visdamGearHandles(vehicle->type);
    persBindViewKeys(category() != VEH_TYPE_FLOATER, ezGetCurrentManager() == nullptr);
    // Comes after persBindViewKeys, so that the manager's bindings are the last ones made.
    if (EZManager* m = ezGetCurrentManager())
        m->rebindFunctions();
    if (changed)
        mlResetAimPoint();
    persSetInternalView(1, 0, 0);
    // A death view's callbacks and circling must not carry over to the new vehicle.
    s.cameraCallback = s.panCallback = nullptr;
    s.movePitch = s.moveHeading = s.moveTargetDistance = 0;
    s.ratePitch = s.rateHeading = s.rateDistance = 0;
    s.moveTime = 0;
    if (rnmainOnline)
        gameSpawned = true;
    // These belong to the state before the switch and would otherwise play on in the new position.
    stopSound(s.painSound);
    stopSound(s.earRingSound);
    stopSound(s.heartbeatSound);
    stopSound(s.breathingSound);
    s.exitViewTime = 0;
    dbgMessage(DBG_VEHICLE, 1, "Player in crew position %d", position);
}

// Returns 1 when there is no vehicle or no type. A 0 doesn't promise a switch: a position without
// a station is passed over with 0 as well, so ask for the position afterwards.
int persSelectCrewPosition(int position)
{
    Vehicle* v = g_player.vehicle;
    const VehicleType* t = playerType();
    if (!v || !t)
        return 1;
    if (t->multiStation) {
        // Finds the first position from the wanted one on that has a station, and goes on only if
        // that is the wanted one. With stations at 0 and 3, asking for 2 finds 3 and changes
        // nothing.
        int first = -1;
        for (int p = std::max(0, position); p < 16 && first < 0; ++p)
            if (t->stationNumber[p] != 0)
                first = p;
        if (first != position)
            return 0;
    } else {
        position = 0;
    }
    int fallback = 0;
    const OwnVehicleState* own = persGetOwnVehicle();
    if (!own) {
        position = 0;
    } else if (own->fm.mount.currentCrewStation != 0 && t->stationNumber[position] != own->fm.mount.currentCrewStation) {
        // The wanted position belongs to another station than the mounted one, so the first
        // position of the mounted station is taken. With station numbers 1, 1, 2, 2 and station 2
        // mounted, asking for 0 ends at position 2. It also becomes the fallback.
        int found = 0;
        for (int p = 0; p < 16; ++p)
            if (t->stationNumber[p] == own->fm.mount.currentCrewStation) {
                found = p;
                break;
            }
        position = fallback = found;
    }
    // The switch comes before the checks below because they judge its outcome, such as the head
    // nodes it found.
    persSetPlayerVehicle(v, position);
    if (category() == VEH_TYPE_PERSON) {
        if (position != 0)
            persSetPlayerVehicle(v, 0);
        return g_player.vehicle ? 0 : 1;
    }
    // With the vehicle ended or the crew out, the position is taken but no sights are loaded.
    if (v->endedTime != 0 || vehHasBailedOut())
        return 0;
    // Without the full chain of head nodes there is no eye in this position. The switch is
    // repeated for the fallback, which is 0 or the first position of the mounted station.
    if (!g_player.headNodes[2]) {
        persSetPlayerVehicle(v, fallback);
        position = fallback;
    }
    // The loads below are skipped for a position without sight files, so the old position's sights
    // have to go first.
    persGunsightClearAll();
    OBJECT* root = rootObject(v);
    // Walks from the named node to DOF 132 and on to DOF 133 beneath it; null when a link is
    // missing.
    auto sightObject = [root](const char* nodeName) -> OBJECT* {
        OBJECT* node = nullptr;
        obtreeFindByName(&node, root, nodeName);
        if (!node)
            return nullptr;
        OBJECT* dof = nullptr;
        obtreeFindDofByIds(&dof, node, 132, 0);
        OBJECT* sight = nullptr;
        if (dof)
            obtreeFindDofById(&sight, dof, 133);
        return sight;
    };
    // An empty file name means the position has no such sight. The file is loaded first and its
    // object set afterwards.
    if (t->gunsightFile[position][0]) {
        persGunsightLoadMain(t->gunsightFile[position]);
        if (t->gunsightNode[position][0])
            persGunsightSetObject(0, sightObject(t->gunsightNode[position]), g_player.gunsightViewNode,
                                  t->gunsightFov[position]);
    }
    if (t->instGunsightFile[position][0]) {
        persGunsightLoadInstrument(t->instGunsightFile[position]);
        if (t->instSightNode[position][0])
            persGunsightSetObject(1, sightObject(t->instSightNode[position]), g_player.instrumentViewNode,
                                  t->gunsightFov[position]);
    }
    lookResetAngles();
    // own was fetched before the switch and still holds, because the vehicle is the same one.
    if (own && own->crew.hasBombBayDoor[position])
        visdamSetPartStateByName(v, "bombbaydoor", own->crew.bombBayDoor[position]);
    return 0;
}

void persFollowLinkedPosition()
{
    const VehicleType* t = playerType();
    OwnVehicleState* own = persGetOwnVehicle();
    if (!t || !own)
        return;
    const int b = persGetCrewPosition();
    const int d = t->leaveTarget[b];
    const int c = t->linkedPosition[b];
    // First choice: the leave target, as long as neither it nor the current position is blocked by
    // an opening. The position changes at once only if the turret is at rest.
    if (validPosition(d) && !persIsGunsightBlocked(d) && !persIsGunsightBlocked(b)) {
        if (mlTurretAtRest(persGetPlayerVehicle(), b)) {
            // The index is the position being left, so its hold value is cleared before the
            // switch.
            own->holdValue[b] = 0;
            persSelectCrewPosition(d);
            return;
        }
        // The turret is still moving: the position is marked and this route makes no switch in
        // this call.
        own->leaveMark[b] = 1;
    }
    // Second choice: the linked position, taken when an opening blocks one of the two. After the
    // mark above this can only be the linked one, since the current position was found free.
    if (validPosition(c) && (persIsGunsightBlocked(b) || persIsGunsightBlocked(c))) {
        own->holdValue[b] = 0;
        persSelectCrewPosition(c);
    }
}

void persOnPositionKey(int pressed, int code, const int*)
{
    if (pressed != 1 || vehHasBailedOut() || category() == VEH_TYPE_PERSON)
        return;
    // A held trigger must not keep firing the old position's guns.
    mlReleaseTriggers();
    // Key codes count from 1536, so 1539 asks for position 3. Only positions 0 to 9 can be reached
    // this way.
    const int target = code - 1536;
    const VehicleType* t = playerType();
    if (target >= 0 && target <= 9 && t) {
        const int current = persGetCrewPosition();
        // A position that has a link of its own can't be chosen by key, nor can the partner of the
        // current one; persFollowLinkedPosition moves between those.
        if (target != current && t->linkedPosition[current] != target && t->linkedPosition[target] < 0)
            persSelectCrewPosition(target);
    }
    // Posted even when the key led to no switch.
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_INPUT, {uint32_t(code), int32_t(pressed)});
}

void persClearPlayerVehicle(const Vehicle* vehicle)
{
    PersPlayerState& s = g_player;
    // Another vehicle than the player's own is ignored, so a caller may pass whichever vehicle is
    // going away.
    if (!vehicle || vehicle != s.vehicle)
        return;
    // These point into the model of the vehicle being given up and would dangle once it is freed.
    s.headNodes[0] = s.headNodes[1] = s.headNodes[2] = nullptr;
    s.seatNode = s.viewAnchor = nullptr;
    s.crewPosition = 0;
    s.vehicle = nullptr;
    persClearCameraCallback();
    visdamClearHandleStates();
    persGunsightClearObjects();
    if (rnmainOnline)
        gameSpawned = false;
}

void persRequestDeathView() { g_player.deathRequested = true; }
void persSetExitViewTime(uint32_t time) { g_player.exitViewTime = time; }

// Odd codes ask whether an opening is at least slightly open, even ones whether it is not fully
// open. At 0.5 codes 1 and 2 both hold; at 0, which is also read without own vehicle state, only
// code 2 does.
bool persTestOpeningCondition(int code, int position)
{
    switch (code) {
    case 1: return openness(position, 0) >= 0.01f;
    case 2: return openness(position, 0) <= 0.99f;
    case 3: return openness(position, 1) >= 0.01f;
    case 4: return openness(position, 1) <= 0.99f;
    case 5: return openness(position, 2) >= 0.01f;
    case 6: return openness(position, 2) <= 0.99f;
    default: return false;
    }
}

bool persIsGunsightBlocked(int position)
{
    const VehicleType* t = playerType();
    // A condition code of 0 matches no case, so such a position is never blocked.
    return t && validPosition(position) && persTestOpeningCondition(t->gunsightBlocked[position], position);
}

bool persIsExposedA(int position) { return isExposed(position, 0); }
bool persIsExposedB(int position) { return isExposed(position, 1); }

void persGetViewerVelocity(float* v)
{
    v[0] = g_sound.viewerVelocity.x;
    v[1] = g_sound.viewerVelocity.y;
    v[2] = g_sound.viewerVelocity.z;
}

bool persPlayerInWorld() { return gameSpawned; }
int persGetViewerPosition(float* v)
{
    // Written first, so v is defined on every return. A result of 0 can still leave zeros, as with
    // the fixed external camera; 1 means there is no vehicle or no object for it.
    v[0] = v[1] = v[2] = 0;
    const Vehicle* veh = persGetPlayerVehicle();
    if (!veh || (!veh->objectData && !veh->modelRoot))
        return 1;
    const OBJECT* o = veh->objectData && veh->objectData->root ? veh->objectData->root : veh->modelRoot;
    if (!o)
        return 0;
    // Climbs to the topmost object, whose translation is then turned from render into world
    // coordinates.
    while (o->parent)
        o = o->parent;
    if (persIsExternalView() && persGetPlayerState()->externalKind == PERS_CAMERA_FIXED)
        return 0;
    Vec3d w;
    renderToWorld(&w, Vec3f{o->matrix[12], o->matrix[13], o->matrix[14]});
    v[0] = float(w.x), v[1] = float(w.y), v[2] = float(w.z);
    return 0;
}
void persSelectGunsight() {}
void persInitScratch() {}
void persFreeScratch() {}

void persGetHeadMotionFactor(float* factor, float* second)
{
    if (factor)
        *factor = persFreeEye().headMotionFactor;
    if (second)
        *second = 0.0f;
}


namespace {
// Room for 20 characters and the terminator.
char g_wingman[21] = {};
} // namespace

void persGunsightSetRange(float range)
{
    // The journal gets the value handed back here, not the range asked for, cut to a whole number:
    // 304.8 is recorded as 304.
    const float stored = persGunsightSetConvergence(range);
    netJournal("persGunsightSetRange %d", int(stored));
}
float persGunsightGetRange() { return persGunsightGetConvergence(); }

// The callsign the chat's wingman command names (at most 20 characters); the view only keeps it.
void persSetWingman(const char* callsign) { snprintf(g_wingman, sizeof g_wingman, "%s", callsign ? callsign : ""); }
// Never null, and empty until a name is set. The pointer leads to the one static buffer, so the
// next persSetWingman changes the text behind it.
const char* persGetWingman() { return g_wingman; }


