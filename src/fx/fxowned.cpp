// Effects owned by vehicles, buildings and troopers: made once with their owner, then switched by
// the control values the owner's simulation writes.
#include "fx/fxowned.h"

#include "character/tslanim.h"
#include "core/dbg.h"
#include "core/pref.h"
#include "fx/datafx.h"
#include "fx/fx.h"
#include "fx/fxeffect.h"
#include "script/scenario.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/trnent.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Tested in flags2 of a building's root. A root without this bit is passed over whole, so none of
// its nodes are examined for effects.
constexpr uint32_t kCarriesEffects = 0x80000; // flag word of a building root with effect nodes
// Set in flags3 of each node that the building walk visits, whether or not that node gets an
// effect.
constexpr uint32_t kEffectNode = 0x4000;
constexpr float kTrackWidth = 0.2f;
// Smoke and fire rise: up is +z in the world frame the emitters work in.
constexpr Vec3f kUp = {0, 0, 1};

// Effects hold the address of this variable, not its value, so a changed preference reaches smoke
// that already exists.
int32_t g_combatSmoke = 1;

// What an effect needs beyond its name and node. The control is kept as a pointer that the effect
// goes on reading, so the integer behind it must stay at its address while the effect may use it.
struct Attach {
    const int32_t* control = nullptr;
    int32_t controlMatch = 0;
    Vehicle* vehicle = nullptr;
    trnObjectEntry* building = nullptr;
    int32_t anchorState = 0;
    Vec3f vector = {0, 0, 0};
};

// Look up, fill anchored to the node (standalone definitions fly alone), enable, and hand over
// the control value and owner. Null when nothing was made.
TransformEffect* attach(const char* name, OBJECT* node, const Attach& a)
{
    DataFx* data = fxGetDataFx();
    // This path returns before the control and owner are set, so a caller must not rely on them
    // when there are no definitions.
    if (!data) {
        // Without definitions only the request is recorded (fxSpawnEffect's journal line).
        return fxSpawnEffect(name, a.vector, 0, node);
    }
    const EffectDef* def = data->findEffect(name);
    if (!def)
        return nullptr;
    TransformEffect* g;
    if (def->flags & EFFECT_STANDALONE) {
        // Standalone effects ignore the node and the vector: they are spawned with a zero vector.
        // The control and owner below are still applied to them.
        g = fxSpawnStandaloneEffect(name, Vec3f{0, 0, 0}, 0);
        if (!g)
            return nullptr;
    } else {
        g = fxAllocEffect();
        // An effect that fails to initialise was allocated here and is not yet known to the
        // caller, so it has to be freed here.
        if (!fxInitEffect(g, name, a.vector, 0, node)) {
            fxFreeEffect(g);
            return nullptr;
        }
    }
    if (a.vehicle)
        dbgPrintf("Vehicle effect %s on %s", name, node ? node->name : "-");
    g->enabled = true;
    g->control = a.control;
    g->controlMatch = a.controlMatch;
    g->setAnchorVehicle(a.vehicle);
    g->anchorBuilding = a.building;
    g->anchorState = a.anchorState;
    return g;
}

// Each node with its own control.
void attachEach(const char* name, OBJECT* const* nodes, const int32_t* controls, int count, Vehicle* v,
                Vec3f vector = {0, 0, 0})
{
    // Nodes and controls are parallel arrays: node 5 is switched by control 5. Null entries are
    // unused slots and get no effect.
    for (int i = 0; i < count; ++i)
        if (nodes[i]) {
            Attach a;
            a.control = &controls[i];
            a.vehicle = v;
            a.vector = vector;
            attach(name, nodes[i], a);
        }
}

// The first node of a tree (depth first: node, children, following siblings) whose tag text
// contains the word.
OBJECT* findTagged(OBJECT* node, const char* word)
{
    // The loop also covers the siblings of the node passed in, not just its subtree. A null node
    // gives null.
    for (; node; node = node->sibling) {
        if (node->comment && std::strstr(node->comment, word))
            return node;
        if (OBJECT* f = findTagged(node->child, word))
            return f;
    }
    return nullptr;
}

// A private copy of the track particle sized to the track width, on the group's first emitter.
void sizeTrack(TransformEffect* g, const char* particle, float width)
{
    // A null group or one without emitters is accepted, so the result of attach can be passed in
    // unchecked.
    DataFx* data = fxGetDataFx();
    if (!g || g->emitters.empty() || !data)
        return;
    // The copy is made first, so if it fails the emitter keeps the definition it had. Writing the
    // width into the shared definition instead would resize every effect that uses it.
    ParticleDef* copy = data->copyParticleDef(particle);
    if (!copy)
        return;
    copy->size.assign(4, width);
    // Separation scales with the width: a width of 0.2 gives 0.3, a width of 0.4 gives 0.6.
    copy->separation = 1.5f * width;
    EffectEmitter* e = g->emitters.front();
    // Only a definition marked as a copy is freed before the emitter is bound to the new one. An
    // unmarked one is shared and must survive.
    if (e->definition && e->definition->copyMark)
        data->freeParticleDef(e->definition);
    e->rebind(copy);
}

// The spec starts zeroed, so the class reads 0 if parsing leaves it unset. The caller treats 0 as
// no class.
int classOf(const char* ident)
{
    WEAPON_SPEC s{};
    weapParseIdentString(&s, ident);
    return s.wClass;
}

// Finds a state by its exact name and returns the address of its live value inside the vehicle, or
// null if the type has no such state. The index in the type's state table is also the index into
// the vehicle's values.
const int32_t* stateValue(Vehicle* v, const char* name)
{
    if (!v->type)
        return nullptr;
    const int n = std::clamp(v->type->stateCount, 0, int(VEH_MAX_STATES));
    for (int i = 0; i < n && i < 64; ++i)
        if (std::strcmp(v->type->states[i].name, name) == 0)
            return &v->stateValue[i];
    return nullptr;
}

// Boats get a wake at each screw, ground vehicles of the tank or truck class get track marks, and
// other categories get nothing.
void tracksAndWakes(Vehicle* v, VehicleEffectNodes* n, int category)
{
    if (category == VEH_TYPE_SEA) {
        const char* screws[2] = {"lscrew", "rscrew"};
        for (int i = 0; i < 2; ++i) {
            OBJECT* node = v->modelRoot ? obFindInTree(v->modelRoot, screws[i]) : nullptr;
            if (!node)
                return; // no left screw: no wakes at all
            Attach a;
            // The left screw uses tread dust control 0 and the right one control 1, the same
            // integers that switch the dust effects of slots 0 and 1.
            a.control = &n->treadDustControl[i];
            a.vehicle = v;
            attach("boattrail", node, a);
        }
        return;
    }
    if (category != VEH_TYPE_GROUND)
        return;
    // Looked up each time: the class names come with the weapon tables, which may load later.
    const int tank = classOf("GV_tank.1");
    const int truck = classOf("GV_truck.1");
    const int cls = v->type->WeaponSpec.wClass;
    // Class 0 is rejected first. Otherwise a vehicle without a class would compare equal to a tank
    // or truck name that also came back as 0.
    if (cls == 0 || (cls != tank && cls != truck))
        return;
    float width = kTrackWidth;
    if (cls == truck) {
        OBJECT* wheel = findTagged(n->runningGear, "wrotate");
        // The width comes from the x extent of the tagged node's first child, but never drops
        // below the default: 0.15 gives 0.2, 0.35 stays 0.35.
        if (wheel && wheel->child)
            width = std::max(kTrackWidth, wheel->child->boxMax[0]);
    }
    for (int i = 0; i < 8; ++i) {
        OBJECT* node = n->treadDust[i];
        // Only the first seven characters are compared, so a longer name with one of these
        // beginnings also qualifies. Other dust nodes leave no marks.
        if (!node || (std::strncmp(node->name, "tdustl1", 7) != 0 && std::strncmp(node->name, "tdustr1", 7) != 0))
            continue;
        Attach a;
        a.control = &n->treadDustControl[i];
        a.vehicle = v;
        TransformEffect* g = attach(cls == tank ? "tanktrack" : "tiretrack", node, a);
        sizeTrack(g, cls == tank ? "tanktrackparticle" : "tiretrackparticle", width);
    }
}

// Records are held by pointer so that their addresses stay fixed for the effects that point at
// their controls. The key is the vehicle's address, which a later vehicle may reuse; the owner
// field tells whether a record is in use.
std::map<const Vehicle*, std::unique_ptr<VehicleEffectNodes>>& nodeRecords()
{
    static std::map<const Vehicle*, std::unique_ptr<VehicleEffectNodes>> m;
    return m;
}

// The nodes of a name below a tree, depth first, at most max.
int nodesNamed(OBJECT* node, const char* name, OBJECT** out, int max, int found = 0)
{
    // The running count is passed down and back up through the recursion, so max limits the whole
    // search and not each level.
    for (; node && found < max; node = node->sibling) {
        if (std::strcmp(node->name, name) == 0)
            out[found++] = node;
        found = nodesNamed(node->child, name, out, max, found);
    }
    return found;
}

// Smoke state kinds of the damage code.
enum : int32_t {
    kExhaust = 6,
    kOilLeak = 7,
    kFuelLeak = 8,
    kGlycolLeak = 9,
    kEngineFire = 10,
    kFuelFire = 11,
    kWingVortex = 12,
    kTreadDust = 20,
};
constexpr int32_t kSmokeState = 2;

// The count is in integers, not bytes, and both arrays must hold at least that many.
void copyControls(int32_t* to, const int32_t* from, int count) { std::memcpy(to, from, sizeof(int32_t) * size_t(count)); }

} // namespace

// Fills the vehicle's record from the state table of its type. It must run before
// fxCreateVehicleEffects, which makes node effects only for filled slots. Running it again clears
// the controls as well, until the next sync copies them back.
void fxFindVehicleEffectNodes(Vehicle* v)
{
    if (!v)
        return;
    VehicleEffectNodes* n = fxVehicleEffectNodes(v);
    *n = VehicleEffectNodes{};
    OBJECT* efx = v->objectData ? v->objectData->efx : nullptr;
    n->runningGear = v->objectData ? v->objectData->root : nullptr;
    // Set before the early return, so a vehicle without an effect tree still counts as the
    // record's owner and is synced.
    n->owner = v;
    if (!v->type || !efx)
        return;
    const int count = std::clamp(v->type->stateCount, 0, int(VEH_MAX_STATES));
    for (int i = 0; i < count && i < 64; ++i) {
        const VehicleStateDef& d = v->type->states[i];
        // Numbers in the state table start at 1 and slots at 0. A number of 0 gives -1 and the
        // state is skipped.
        const int e = d.number - 1, k = d.secondNumber - 1;
        if (d.StateType != kSmokeState || !d.nodeName[0] || e < 0)
            continue;
        OBJECT* node = nullptr;
        obtreeFindByName(&node, efx, d.nodeName);
        if (!node)
            continue; // the damage code logs a missing node when the state changes
        if (d.StateSubType == kExhaust) {
            // Each exhaust number owns two adjacent slots, for up to two nodes of the same name.
            // Number 3 gives e = 2 and fills slots 4 and 5; both are later switched by control 2.
            if (e < 8)
                nodesNamed(efx->child, d.nodeName, &n->exhaust[2 * e], 2);
            continue;
        }
        // The slot of the state's kind and number.
        OBJECT** slots = nullptr;
        int at = e, size = 8;
        switch (d.StateSubType) {
        case kOilLeak: slots = n->oil; break;
        case kFuelLeak: slots = n->fuelLeak; break;
        case kEngineFire: slots = n->engineFire; break;
        case kFuelFire: slots = n->fuelFire; break;
        case kTreadDust: slots = n->treadDust; break;
        case kWingVortex: slots = n->wingTip, size = 2; break;
        case kGlycolLeak:
            if (k < 0 || k >= 4)
                continue;
            // Glycol slots form a flat table of eight numbers by four second numbers. Number 2
            // with second number 3 gives 4 * 1 + 2 = slot 6.
            slots = n->glycol, at = 4 * e + k, size = 32;
            break;
        default: continue;
        }
        if (at >= 0 && at < size)
            slots[at] = node;
    }
}

// Copies the simulation's values into the records, where the effects read them. Until it runs, a
// change in the visual state does not reach effects switched by a record.
void fxSyncVehicleEffectControls()
{
    // Listed vehicles only: a record's vehicle may have been freed since.
    auto& records = nodeRecords();
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        auto it = records.find(v);
        // A released record has been cleared and no longer names its owner. This keeps a new
        // vehicle at the same address from driving old effects before its own nodes have been
        // found.
        if (it == records.end() || it->second->owner != v)
            continue;
        VehicleEffectNodes& n = *it->second;
        const VehicleVisualState& s = v->vis;
        copyControls(n.exhaustControl, s.exhaustFlag, 8);
        copyControls(n.oilControl, s.oilLeak, 8);
        copyControls(n.fuelLeakControl, s.fuelLeak, 8);
        copyControls(n.engineFireControl, s.engineFire, 8);
        copyControls(n.fuelFireControl, s.fuelFire, 8);
        copyControls(n.glycolControl, &s.glycolLeak[0][0], 32);
        copyControls(n.vortexControl, s.wingVortex, 2);
        copyControls(n.treadDustControl, s.treadDust, 8);
    }
}

VehicleEffectNodes* fxVehicleEffectNodes(const Vehicle* vehicle)
{
    if (!vehicle)
        return nullptr;
    // Indexing creates an empty entry on first use. Later calls return the same record, even after
    // a release.
    auto& slot = nodeRecords()[vehicle];
    if (!slot)
        slot = std::make_unique<VehicleEffectNodes>();
    return slot.get();
}

void fxReleaseVehicleEffectNodes(const Vehicle* vehicle)
{
    // Cleared, never freed: groups still holding its controls read 0 until they end.
    auto it = nodeRecords().find(vehicle);
    // The contents are overwritten in place, so the address stays valid. A vehicle without a
    // record is left without one.
    if (it != nodeRecords().end())
        *it->second = VehicleEffectNodes{};
}

const int32_t* fxCombatSmokeControl() { return &g_combatSmoke; }
void fxRefreshCombatSmoke() { g_combatSmoke = prefGetInt("app.combatsmoke", 1); }

// Expects the nodes to have been found already and is meant to run once per vehicle, since nothing
// here checks for effects made earlier.
void fxCreateVehicleEffects(Vehicle* v)
{
    if (!v || !v->type)
        return;
    VehicleEffectNodes* n = fxVehicleEffectNodes(v);
    const int category = v->type->Type;
    for (int i = 0; i < 8; ++i) {
        if (!n->fuelFire[i])
            continue;
        Attach a;
        a.control = &n->fuelFireControl[i];
        a.vehicle = v;
        attach("fuelsparks", n->fuelFire[i], a);
        if (category == VEH_TYPE_SEA) {
            // Set only after the sparks are attached, so the upward vector applies to the ship
            // fire and not to them.
            a.vector = kUp;
            attach("shipfuelfire1", n->fuelFire[i], a);
        } else {
            attach("fuelfire1", n->fuelFire[i], a);
        }
    }
    attachEach("wingtipvortex", n->wingTip, n->vortexControl, 2, v);
    attachEach("glycolleak1", n->glycol, n->glycolControl, 32, v);
    attachEach("oilleak1", n->oil, n->oilControl, 8, v);
    for (int i = 0; i < 16; ++i)
        if (n->exhaust[i]) {
            Attach a;
            // Slots 2e and 2e + 1 share control e, so slots 4 and 5 both follow control 2.
            a.control = &n->exhaustControl[i / 2];
            a.vehicle = v;
            attach("exhaust1", n->exhaust[i], a);
        }
    attachEach("fuelleak1", n->fuelLeak, n->fuelLeakControl, 8, v);
    attachEach("enginefire1", n->engineFire, n->engineFireControl, 8, v);
    // This control points straight into the vehicle's state values, so the sync has nothing to
    // copy for it. One value switches all the nodes tfire1 to tfire8 that exist; a type without
    // the state skips the lookup.
    if (const int32_t* tankFire = stateValue(v, "tankfire")) {
        for (int i = 0; i < 8; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "tfire%d", i + 1);
            n->tankFire[i] = v->modelRoot ? obFindInTree(v->modelRoot, name) : nullptr;
            if (!n->tankFire[i])
                continue;
            Attach a;
            a.control = tankFire;
            a.vehicle = v;
            a.vector = kUp;
            attach("tankfire", n->tankFire[i], a);
        }
    }
    for (int i = 0; i < 8; ++i) {
        if (!n->treadDust[i])
            continue;
        Attach a;
        a.control = &n->treadDustControl[i];
        a.vehicle = v;
        TransformEffect* g = attach(category == VEH_TYPE_SEA ? "water_treaddust" : "treaddust", n->treadDust[i], a);
        // Only dust on land gets the precipitation hook; the water variant keeps running in rain.
        if (g && category != VEH_TYPE_SEA)
            g->frameHook = fxPauseDustInPrecipitation;
    }
    attachEach("manydebris", n->debris, n->debrisControl, 16, v);
    tracksAndWakes(v, n, category);
}

void fxCreateBuildingEffects(trnObjectEntry* b)
{
    if (!b)
        return;
    const bool scenario = ScenarioManager::GetInstance()->IsActive();
    const int roots = std::clamp(b->modelCount, 0, TRN_MAX_STATE_MODELS);
    for (int r = 0; r < roots; ++r) {
        OBJECT* root = b->models[r];
        if (!root || !(root->flags2 & kCarriesEffects))
            continue;
        // Goes down through first children to the lowest one, then visits only that node and its
        // following siblings. Effect nodes on other branches or higher levels are not found.
        OBJECT* node = root;
        while (node->child)
            node = node->child;
        for (; node; node = node->sibling) {
            node->flags3 |= kEffectNode;
            if (std::strncmp(node->name, "d_smoke", 7) == 0) {
                // In an active scenario damage smoke is left out, while the intact-building
                // effects below are still made.
                if (scenario)
                    continue;
                Attach a;
                a.vector = kUp;
                a.building = b;
                // State 1 ties the effect to the damaged building, state 0 further down to the
                // intact one.
                a.anchorState = 1;
                a.control = fxCombatSmokeControl();
                if (attach("buildingdamagesmoke", node, a))
                    dbgPrintf("Building effect buildingdamagesmoke on %s (while damaged)", node->name);
            } else if (std::strncmp(node->name, "i_smoke", 7) == 0 && node->comment) {
                const char* at = std::strstr(node->comment, "effect=");
                if (!at)
                    continue;
                // The effect's name runs to the end of its line.
                std::string name(at + 7);
                // The text after the seven characters of "effect=" is cut at the first CR or LF.
                // If there is neither, the whole rest is the name.
                name = name.substr(0, name.find_first_of("\r\n"));
                // Spawned directly instead of through attach, so no control is set and the combat
                // smoke preference does not apply.
                if (TransformEffect* g = fxSpawnEffect(name.c_str(), kUp, 0, node)) {
                    g->anchorBuilding = b;
                    g->anchorState = 0;
                    dbgPrintf("Building effect %s on %s (while intact)", name.c_str(), node->name);
                }
            }
        }
    }
}

void fxCreateTrooperEffects(const int32_t* posture, OBJECT* root)
{
    if (!posture)
        return;
    Attach a;
    a.control = posture;
    // A posture is one of several values and not an on/off flag, so the swimming pose is given as
    // the value to match.
    a.controlMatch = TPS_POSETYPE_SWIM;
    attach("trooperwatertrail", root, a);
}

void fxStartTrooperWaterTrail(tslAnimTrooper* trooper, OBJECT* object)
{
    // Passes the address of the pose, so later pose changes reach the effect without another call.
    // The trooper must stay in place while the effect reads it.
    if (trooper)
        fxCreateTrooperEffects(&trooper->pose, object);
}

// Frame hook for dust. It acts only on a change: during precipitation the effect is disabled, and
// on the first dry call it is enabled and put in state 1 once. Further dry calls leave it alone.
void fxPauseDustInPrecipitation(TransformEffect* g)
{
    if (!g)
        return;
    if (fxIsPrecipitating()) {
        g->enabled = false;
    } else if (!g->enabled) {
        g->enabled = true;
        fxSetEffectState(g, 1);
    }
}
