// Vehicle states: the values by name and index, the per-frame walk, the moving parts and their
// node lists, spawn protection and the visible-damage states.
#include "core/dbg.h"
#include "core/world.h"
#include "fx/visdam.h"
#include "fx/visdam_local.h"
#include "ml/ezmanager.h"
#include "render/ogl_shader.h"
#include "sound/sndslot.h"
#include "world/dof.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace visdam {

OBJECT* findEffectNode(const Vehicle* v, const char* name)
{
    if (!v || !v->objectData || !v->objectData->efx || !name || !*name)
        return nullptr;
    OBJECT* n = nullptr;
    obtreeFindByName(&n, v->objectData->efx, name);
    return n;
}

// Takes the node's position in render space and converts it to world coordinates. On failure it
// returns false and leaves out untouched, so the caller must test the result before reading it.
bool dofWorldPosition(const OBJECT* node, double out[3])
{
    float r[3];
    if (dofGetWorldFrame(node, nullptr, r, nullptr) != 0)
        return false;
    Vec3d w;
    renderToWorld(&w, Vec3f{r[0], r[1], r[2]});
    out[0] = w.x;
    out[1] = w.y;
    out[2] = w.z;
    return true;
}

// End callback for slot fields that use 0 as empty. Slot ids are reused and the field may already
// hold a newer sound, so it is cleared only while it still names the slot that ended.
void clearSlotField(int id, void* field)
{
    int32_t* f = static_cast<int32_t*>(field);
    if (f && *f == id)
        *f = 0;
}

// The same for fields whose empty value is -1. A field needs the callback that matches its own
// empty value.
void resetSlotField(int id, void* field)
{
    int32_t* f = static_cast<int32_t*>(field);
    if (f && *f == id)
        *f = -1;
}

// Ids of 0 and below never reach the slot table, so both empty values, 0 and -1, count as not
// running.
bool soundRunning(int32_t id)
{
    const SOUND_SLOT* s = id > 0 ? sndSlotGet(id) : nullptr;
    return s && s->inUse;
}

void stopSound(int32_t& field, bool noTrail)
{
    const int32_t id = field;
    // Cleared before the stop, so an end callback that runs during sndSlotStop no longer finds its
    // id here, and the caller can start a new sound in the field straight away.
    field = 0;
    if (id <= 0 || !soundRunning(id))
        return;
    if (noTrail)
        sndSlotSetFlags(id, SND_SLOT_NO_TRAIL);
    sndSlotStop(id);
}

// Lets the sound run out through a duration of 1 instead of cutting it off with a stop. The caller
// passes the field's own empty value, 0 or -1, because this function can't tell which one the
// field uses.
void endSound(int32_t& field, int32_t empty)
{
    const int32_t id = field;
    field = empty;
    if (id > 0 && soundRunning(id))
        sndSlotSetDuration(id, 1);
}

} // namespace visdam

using namespace visdam;

namespace {

enum : uint32_t {
    SPAWN_BLEND = 0x200,    // second word
    SPAWN_MARKER = 0x80000, // third word: the blend bit was ours
};

// A state's numbers, checked before they index anything: false for a number its arrays can't
// hold (logged once per vehicle and state).
bool numbersFit(Vehicle* v, int index, const VehicleStateDef& d)
{
    // Propeller and canopy numbers count from 1, since visdamDofState indexes with number - 1; a 0
    // there would write before the array. Damage ordinals count from 0 and are used as they stand.
    const int n = d.number, m = d.secondNumber;
    bool ok = true;
    switch (d.StateType) {
    case 1:
        if (d.StateSubType == 3)
            ok = n >= 1 && n <= VISDAM_PROPELLERS;
        else if (d.StateSubType == 4 || d.StateSubType == 5)
            ok = n >= 1 && n <= VISDAM_CANOPIES;
        break;
    case 2:
        switch (d.StateSubType) {
        // For these sub-types both 0 and VISDAM_EMITTERS itself are accepted, one value more than
        // there are emitters, so code that uses the number must not take it for a plain zero-based
        // index.
        case 6: case 7: case 8: case 10: case 11: case 20:
            ok = n >= 0 && n <= VISDAM_EMITTERS;
            break;
        case 9:
            ok = n >= 0 && n <= VISDAM_EMITTERS && m >= 0 && m <= VISDAM_GLYCOL_OUTLETS;
            break;
        case 12:
            ok = n >= 0 && n <= 2;
            break;
        default:
            break;
        }
        break;
    case 3:
        if (d.StateSubType == 13)
            ok = n >= 1 && n <= VISDAM_EMITTERS;
        break;
    case 5:
        ok = n >= 0 && n < VISDAM_ORDINALS;
        break;
    default:
        break;
    }
    // One bit per state remembers that the message was given, as this check runs every frame. The
    // word has 64 bits, so state indexes must stay below 64.
    if (!ok && !(v->vis.badStates & (uint64_t(1) << index))) {
        v->vis.badStates |= uint64_t(1) << index;
        dbgMessage(DBG_VEHICLE, 1, "State %s of vehicle type %s: number %d %d out of range, ignored", d.name,
                   v->type->description, n, m);
    }
    return ok;
}

// The lists hold at most 8 nodes; the second bound keeps a larger count from reading past them.
void showAll(OBJECT* const* nodes, uint32_t count)
{
    for (uint32_t i = 0; i < count && i < 8; ++i)
        obtreeShow(nodes[i]);
}

void hideAll(OBJECT* const* nodes, uint32_t count)
{
    for (uint32_t i = 0; i < count && i < 8; ++i)
        obtreeHide(nodes[i]);
}

// The old list is hidden before the new one is shown, so a node that stands in both lists ends up
// visible.
void gearList(VehicleObjectData* d, bool lowered)
{
    if (lowered) {
        hideAll(d->gearUp, d->gearUpCount);
        showAll(d->gearDown, d->gearDownCount);
    } else {
        hideAll(d->gearDown, d->gearDownCount);
        showAll(d->gearUp, d->gearUpCount);
    }
}

void flapList(VehicleObjectData* d, bool lowered)
{
    if (lowered) {
        hideAll(d->flapUp, d->flapUpCount);
        showAll(d->flapDown, d->flapDownCount);
    } else {
        hideAll(d->flapDown, d->flapDownCount);
        showAll(d->flapUp, d->flapUpCount);
    }
}

void propList(VehicleObjectData* d, int p, bool turning)
{
    if (turning) {
        showAll(d->engineFast[p], d->engineFastCount[p]);
        hideAll(d->engineSlow[p], d->engineSlowCount[p]);
    } else {
        hideAll(d->engineFast[p], d->engineFastCount[p]);
        showAll(d->engineSlow[p], d->engineSlowCount[p]);
    }
}

// Moves a position toward its target by elapsed / travel time; a travel time of 0 moves at once.
inline void approach(float& position, uint32_t target, uint32_t travelMs, int32_t elapsedMs)
{
    const float t = float(target);
    if (travelMs == 0) {
        position = t;
        return;
    }
    // Most parts rest at their targets: the step is only worked out for one that moves.
    if (!(t > position) && !(t < position))
        return;
    // The travel time is that of one whole unit. At 4000 ms and a 20 ms frame the step is 0.005. A
    // flap target of 2 therefore takes twice its travel time. The fmin and fmax below stop the
    // part exactly at its target.
    const float step = float(elapsedMs) / float(travelMs);
    if (t > position)
        position = std::fmin(position + step, t);
    else if (t < position)
        position = std::fmax(position - step, t);
}

// Calls f for the node, its following siblings and everything below them. A null node does
// nothing, and the depth limit ends the descent if a child chain loops. Siblings of the starting
// node are visited too, so pass the head of a list only when that is wanted.
template <class F> void forEachNode(OBJECT* node, F&& f, int depth = 0)
{
    for (OBJECT* n = node; n && depth < 256; n = n->sibling) {
        f(n);
        forEachNode(n->child, f, depth + 1);
    }
}

void applySpawnProtection(Vehicle* v)
{
    VehicleObjectData* d = v->objectData;
    OBJECT* trees[2] = {d->root, d->cockpit};
    // The root's callback doubles as the record of whether protection is installed, so the trees
    // are walked only when the state changes and not every frame.
    const bool installed = d->root->stateCallback == visdamSpawnProtectCallback;
    if (v->spawnProtected && !installed) {
        for (OBJECT* t : trees)
            forEachNode(t, [](OBJECT* n) {
                n->stateCallback = visdamSpawnProtectCallback;
                // A node that already had the blend bit gets no marker. When protection ends, only
                // marked nodes lose the bit, so parts that blend by their own nature, such as
                // glass, keep blending.
                if (!(n->flags2 & SPAWN_BLEND)) {
                    n->flags2 |= SPAWN_BLEND;
                    n->flags3 |= SPAWN_MARKER;
                }
            });
    } else if (!v->spawnProtected && installed) {
        for (OBJECT* t : trees)
            forEachNode(t, [](OBJECT* n) {
                // Callbacks other than the protection's own are left in place.
                if (n->stateCallback == visdamSpawnProtectCallback)
                    n->stateCallback = nullptr;
                if (n->flags3 & SPAWN_MARKER) {
                    n->flags3 &= ~SPAWN_MARKER;
                    n->flags2 &= ~SPAWN_BLEND;
                }
            });
    }
}

// Advances the moving parts by one frame. The targets and travel times must already be set by the
// state walk, and the published copies must be ready before visdamDriveDofs reads them.
void moveParts(Vehicle* v, int32_t elapsed)
{
    VehicleVisualState& s = v->vis;
    VehicleObjectData* d = v->objectData;
    // Kept from before the move, because the node lists are swapped only in the frame that crosses
    // the threshold. Gear going from 0.08 to 0.12 shows the lowered list once; later frames leave
    // the lists alone.
    const double gearOld = s.position.gear;
    approach(s.position.gear, s.gearTarget, s.gearTime, elapsed);
    s.published.gear = s.position.gear;
    approach(s.position.bombBay, s.bombBayTarget, s.bombBayTime, elapsed);
    s.published.bombBay = s.position.bombBay;
    approach(s.position.diveBrake, s.diveBrakeTarget, s.diveBrakeTime, elapsed);
    s.published.diveBrake = s.position.diveBrake;
    const double gearNew = s.position.gear;
    if (gearNew < 0.1 && gearOld >= 0.1)
        gearList(d, false);
    else if (gearNew >= 0.1 && gearOld < 0.1)
        gearList(d, true);

    const double flapOld = s.position.flap;
    approach(s.position.flap, s.flapTarget, s.flapTime, elapsed);
    s.published.flap = s.position.flap;
    const double flapNew = s.position.flap;
    // Flaps work like the gear, but with their threshold at 0.2.
    if (flapNew < 0.2 && flapOld >= 0.2)
        flapList(d, false);
    else if (flapNew >= 0.2 && flapOld < 0.2)
        flapList(d, true);

    for (int i = 0; i < VISDAM_CANOPIES; ++i) {
        approach(s.position.canopy[i], s.canopyTarget[i], s.canopyTime[i], elapsed);
        s.published.canopy[i] = s.position.canopy[i];
    }
    // Hatches share the canopies' count, and numbersFit checks both against the same limit. Their
    // travel time goes through ezHatchTimeFor first, so the value in the state is not necessarily
    // the one used.
    for (int i = 0; i < VISDAM_CANOPIES; ++i) {
        approach(s.position.hatch[i], s.hatchTarget[i], ezHatchTimeFor(v, s.hatchTime[i]), elapsed);
        s.published.hatch[i] = s.position.hatch[i];
    }

    const float seconds = float(elapsed) / 1000.0f;
    for (int p = 0; p < VISDAM_PROPELLERS; ++p) {
        // The fast and slow propeller nodes are swapped only when the request changes between zero
        // and nonzero.
        if (s.propRequested[p] && !s.propApplied[p])
            propList(d, p, true);
        else if (!s.propRequested[p] && s.propApplied[p])
            propList(d, p, false);
        s.propApplied[p] = s.propRequested[p];
        // The phase advances only for a request of exactly 1; other nonzero values show the fast
        // nodes without turning them.
        if (s.propApplied[p] == 1) {
            // The rate is in turns per minute and the phase in turns. At 1200 a 20 ms frame adds
            // 0.4, so a phase of 0.8 becomes 1.2 and wraps to 0.2.
            s.propPhase[p] += s.propRate[p] / 60.0f * seconds;
            if (s.propPhase[p] > 1.0f)
                s.propPhase[p] -= 1.0f;
        }
    }
}

void smoothSoldier(Vehicle* v)
{
    VehicleVisualState& s = v->vis;
    const uint32_t t = gmlpFrameTime;
    // The stamp lets a second call within the same frame return at once; otherwise the angle would
    // take two steps.
    if (s.smoothStamp == t)
        return;
    const float T = v->type->smoothingTime;
    // With a smoothing time of 0.3 s and 50 ms since the stamp, the step is 0.05 * 0.9 / 0.3 =
    // 0.15. The test on T keeps a zero from being divided by.
    const float step = T > 0 ? float(int32_t(t - v->stampTime)) / 1000.0f * 0.9f / T : 0.0f;
    // A NaN or infinite elevation is replaced by 0 before it can reach the shown angle.
    const float target = std::isfinite(v->groupElevation[0]) ? v->groupElevation[0] : 0.0f;
    float& shown = s.shownElevation[0];
    if (target > shown)
        shown = std::fmin(shown + step, target);
    else if (target < shown)
        shown = std::fmax(shown - step, target);
    s.smoothStamp = t;
}

} // namespace

// Tells whether this vehicle's state values come from elsewhere: it is driven by the host, or it
// is the own vehicle with the player in a crew position above 1. HandleVisDamage changes the model
// only in these cases.
bool visdamValidFromServer(const Vehicle* v)
{
    return v && ((v->status & VEH_STATUS_HOST_DRIVEN) || (isOwn(v) && ownCrewPosition(v) > 1));
}

// Returns the index of the first state with this name, or -1. The comparison is bounded by the
// field's size, so a name that fills its field without a terminator still matches.
int visdamFindPart(const Vehicle* vehicle, const char* name)
{
    if (!vehicle || !vehicle->type || !name)
        return -1;
    for (int i = 0; i < VEH_MAX_STATES; ++i)
        if (std::strncmp(vehicle->type->states[i].name, name, sizeof vehicle->type->states[i].name) == 0)
            return i;
    return -1;
}

int visdamSetPartState(Vehicle* vehicle, int index, int value)
{
    if (!vehicle || !vehicle->type || index < 0 || index >= VEH_MAX_STATES)
        return 0;
    // A nonzero crew position may set only the states that belong to it. The refusal also returns
    // 0, so a caller can't learn from the result whether the value was taken.
    const int crew = ownCrewPosition(vehicle);
    if (crew != 0 && crew != vehicle->type->states[index].crewPosition)
        return 0;
    // Only the value is recorded here. Its effects follow in visdamUpdate, which compares it with
    // statePrevious.
    vehicle->stateValue[index] = value;
    return 0;
}

int visdamSetPartStateByName(Vehicle* vehicle, const char* name, int value)
{
    const int index = visdamFindPart(vehicle, name);
    if (index >= 0)
        visdamSetPartState(vehicle, index, value);
    return 0;
}

// An unknown name reads as 0, the same as a part that is present and undamaged.
int visdamPartState(const Vehicle* vehicle, const char* name)
{
    const int index = visdamFindPart(vehicle, name);
    return index >= 0 ? vehicle->stateValue[index] : 0;
}

// Phase 0 halves the last colour factor for the node; any other phase puts all four back to 1, so
// the halving does not carry over to what is drawn next.
void visdamSpawnProtectCallback(OBJECT*, int phase)
{
    if (phase == 0)
        oglSetPolyColorFactor(1, 1, 1, 0.5f);
    else
        oglSetPolyColorFactor(1, 1, 1, 1);
}

// One frame of a vehicle's visuals. The state walk sets targets and triggers effects, then the
// parts move, then the DOF nodes follow the published positions. The previous values are saved
// last.
int visdamUpdate(Vehicle* v)
{
    if (!v || !v->type || !v->objectData || !v->objectData->root)
        return 0;
    VehicleVisualState& s = v->vis;
    const int32_t elapsed = int32_t(gmlpFrameTime - v->stampTime);
    // Several flap states may each stand for one setting, and visdamDofState writes the target
    // only for a state at 1. Without this reset the flaps would stay down after the last such
    // state went back to 0.
    s.flapTarget = 0;
    const VehicleType* t = v->type;
    for (int i = 0; i < VEH_MAX_STATES; ++i) {
        const VehicleStateDef& d = t->states[i];
        if (d.StateType < 1 || d.StateType > 6 || !numbersFit(v, i, d))
            continue;
        const int value = v->stateValue[i], previous = v->statePrevious[i];
        switch (d.StateType) {
        case 1: case 2: case 4:
            visdamUpdateStateEffects(v, &d, value, previous);
            break;
        case 3:
            visdamSoundState(v, &d, value, previous);
            break;
        case 5:
            HandleVisDamage(v, &d, value, previous);
            break;
        case 6:
            // Only the wish is recorded here; applySpawnProtection acts on it after the walk.
            // Persons keep whatever value they have.
            if (d.StateSubType == 22 && t->Type != VEH_TYPE_PERSON)
                v->spawnProtected = value != 0;
            break;
        }
    }
    applySpawnProtection(v);
    moveParts(v, elapsed);
    visdamEffectMarkers(v);
    visdamDriveDofs(v->objectData->root, &s.published, t, v);
    if (t->Type == VEH_TYPE_PERSON && (v->status & VEH_STATUS_HOST_DRIVEN))
        smoothSoldier(v);
    // Saved after all handlers have run, because they detect a change by comparing the two arrays.
    // Copied earlier, damage would never count as new.
    std::memcpy(v->statePrevious, v->stateValue, sizeof v->stateValue);
    std::memcpy(s.prevTraverse, v->groupTraverse, sizeof s.prevTraverse);
    std::memcpy(s.prevElevation, v->groupElevation, sizeof s.prevElevation);
    // Marks that one full pass is done. HandleVisDamage uses it to tell damage that happens now
    // from damage already there on the first pass, which throws off no loose parts.
    s.status |= VISDAM_UPDATED;
    return 0;
}

// moveParts swaps lists only on a crossing, so a model whose parts already rest at their positions
// would keep whatever it was showing. This runs an update and then sets all lists from the
// resulting positions.
int visdamSyncNodeLists(Vehicle* v)
{
    if (!v || !v->objectData)
        return 0;
    visdamUpdate(v);
    VehicleObjectData* d = v->objectData;
    gearList(d, v->vis.position.gear >= 0.1);
    flapList(d, v->vis.position.flap >= 0.2);
    for (int p = 0; p < VISDAM_PROPELLERS; ++p)
        propList(d, p, v->vis.propRequested[p] == 1);
    return 0;
}

// The DOF sub-types; the smoke and effect ones are the state effects'.
int visdamDofState(Vehicle* v, const VehicleStateDef* d, int value)
{
    VehicleVisualState& s = v->vis;
    const int n = d->number;
    switch (d->StateSubType) {
    case 1:
        s.gearTarget = value == 1;
        // A negative number in the data becomes 0, which approach takes as an immediate move; cast
        // directly to unsigned it would be a huge travel time.
        s.gearTime = uint32_t(std::max(n, 0));
        break;
    case 2:
        if (value == 1)
            s.flapTarget = uint32_t(std::max(n, 0));
        s.flapTime = uint32_t(std::max(d->secondNumber, 0));
        break;
    case 3:
        // Sub-types 3, 4 and 5 index with number - 1 and don't check it here, so the state must
        // have passed numbersFit.
        s.propRequested[n - 1] = value;
        s.propRate[n - 1] = float(d->secondNumber);
        break;
    case 4:
        s.canopyTarget[n - 1] = value == 1;
        s.canopyTime[n - 1] = uint32_t(std::max(d->secondNumber, 0));
        break;
    case 5:
        s.hatchTarget[n - 1] = value == 1;
        s.hatchTime[n - 1] = uint32_t(std::max(d->secondNumber, 0));
        break;
    case 14:
        s.bombBayTarget = value != 0;
        s.bombBayTime = uint32_t(std::max(n, 0));
        // For the own vehicle the simulation is told at once that the bay is open, while the
        // visible doors still travel.
        if (isOwn(v))
            v->modelData->bombBayOpen = value != 0;
        break;
    case 17:
        s.diveBrakeTarget = value == 1;
        s.diveBrakeTime = uint32_t(std::max(n, 0));
        break;
    }
    return 0;
}

// Returns 1 while no ancestor of the state is damaged. With an antenna on a turret on a hull, a
// damaged hull gives 0 for the antenna even if the turret's own value is 0.
int visdamParentsUndamaged(const Vehicle* v, const VehicleStateDef* def)
{
    if (!v || !v->type || !def)
        return 1;
    // Parent chains are walked at most once per state, so a loop in the data ends.
    for (int hops = 0; hops < VEH_MAX_STATES && def->parentName[0]; ++hops) {
        const VehicleStateDef* parent = nullptr;
        int index = -1;
        for (int i = 0; i < VEH_MAX_STATES && v->type->states[i].name[0]; ++i)
            if (std::strncmp(v->type->states[i].name, def->parentName, sizeof def->parentName) == 0) {
                parent = &v->type->states[i];
                index = i;
                break;
            }
        // A parent name that matches no state ends the chain and counts as undamaged.
        if (!parent)
            return 1;
        if (v->stateValue[index] != 0)
            return 0;
        def = parent;
    }
    return 1;
}

namespace {

void failedSubType(const VehicleStateDef* d)
{
    dbgMessage(DBG_OLD, 2, "[HandleVisDamage] **FAILED** to find StateSubType for %s", d->name);
}

// The request is raised only around the call, so the explosion runs once for this ordinal and is
// not still pending when requests are next looked at.
void runExplosion(Vehicle* v, int ordinal)
{
    v->vis.explosionRequest[ordinal] = 1;
    visdamRequestedExplosions(v->visDamageId);
    v->vis.explosionRequest[ordinal] = 0;
}

} // namespace

int HandleVisDamage(Vehicle* v, const VehicleStateDef* d, int value, int previous)
{
    if (!v || !d)
        return 0;
    if (visdamValidFromServer(v)) {
        // A vehicle already destroyed has its value taken as 0, so further damage to it starts
        // neither a model change nor the effects below.
        if (isDestroyed(v))
            value = 0;
        if (value != 0 && previous == 0)
            visdamApplyDamagedModel(v, d->name, visdamParentsUndamaged(v, d), (v->vis.status & VISDAM_UPDATED) != 0);
    }
    const int ordinal = d->number;
    if (ordinal < 0 || ordinal >= VISDAM_ORDINALS)
        return 0;
    // Effects belong to the change, not to the state: a value going from 1 to 2 does nothing here.
    const bool on = value != 0 && previous == 0, off = value == 0 && previous != 0;
    if (!on && !off)
        return 0;
    // The reference makes the lookup below fill the vehicle's cache, so the effect tree is
    // searched by name only until the node is found.
    OBJECT*& node = v->vis.damageNode[ordinal];
    if (!node)
        node = findEffectNode(v, d->nodeName);
    if (!node)
        return 0;
    // Repair undoes nothing in this function; it only reports sub-types it doesn't know.
    if (off) {
        if (d->StateSubType != 18 && d->StateSubType != 21)
            failedSubType(d);
        return 0;
    }
    if (d->StateSubType == 18) {
        v->vis.debrisRequest[ordinal] = 1;
        visdamRequestedDebris(v->visDamageId);
        v->vis.debrisRequest[ordinal] = 0;
        runExplosion(v, ordinal);
    } else if (d->StateSubType == 21) {
        visdamPartDamage(v->visDamageId, ordinal);
    } else {
        failedSubType(d);
        runExplosion(v, ordinal);
    }
    // The test is on the definition's address, so it holds only for the very state the type finds
    // under the name "turret". Losing it replaces the single fires with the hull fire and leaves a
    // mark in the status.
    if (d == vehTypeFindPart(v->type, "turret")) {
        visdamStopFires(v->visDamageId);
        visdamHullFire(v->visDamageId);
        v->vis.status |= VISDAM_TURRET_LOST;
    }
    return 0;
}
