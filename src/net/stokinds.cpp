// The kinds of server-tracked objects: what each does when it appears and goes, the terrain
// kinds' placement, the country flag of placed objects and the air-raid siren of towns.
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "character/tsltimed.h"
#include "core/euler.h"
#include "core/mat.h"
#include "core/pref.h"
#include "core/rand.h"
#include "core/world.h"
#include "fx/fxeffect.h"
#include "fx/visdam.h"
#include "hud/persview.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "net/strat.h"
#include "script/scenario.h"
#include "sound/sndslot.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trn.h"
#include "world/trnent.h"
#include "world/trncd.h"
#include "world/ppo.h"
#include "weap/weapammo.h"
#include "ml/mlmodel.h"
#include "ml/vehupdate.h"
#include "core/pname.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehend.h"
#include "veh/vehtype.h"
#include "core/dbg.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

// --- vehicle kinds and ordnance: their code lives with the vehicles and the weapons ------------

namespace {
// Vehicles of tracked objects take ids downward from here: -1000, then -1001, -1002 and so on.
constexpr int32_t kFirstStoVehicleId = -1000;
int32_t vehStoIdCounter = kFirstStoVehicleId;
} // namespace

// The next activation gets -1000 again, so vehicles numbered before the reset must be gone by
// then, or getVehicle() could find the wrong one.
void VehicleSTO::resetIdCounter() { vehStoIdCounter = kFirstStoVehicleId; }

// The narrowing cast undoes the packing in activate(): the stored 0xFFFFFC18 becomes -1000 again.
Vehicle* VehicleSTO::getVehicle() const { return vehFindById(int32_t(vehicleId)); }

bool VehicleSTO::activate()
{
    if (active)
        return false;
    // The step through uint32_t keeps the sign from spreading into the upper half: -1000 is stored
    // as 0x00000000FFFFFC18, not as a 64-bit negative.
    vehicleId = uint64_t(uint32_t(vehStoIdCounter--));
    // A hulk is only queued here, so getVehicle() can stay null for a while after activation. The
    // other kinds are built at once, but createVehicle() can also end without a vehicle, which is
    // why callers test getVehicle() even after a true result.
    if (type == STO_HULK)
        vehQueueHulk(this);
    else
        createVehicle();
    ServerTrackedObject::activate();
    return true;
}

void VehicleSTO::deactivate()
{
    if (!active)
        return;
    Vehicle* v = getVehicle();
    const Vehicle* own = playerGetVehicle();
    // The sinking path needs a vehicle that HulkSTO::activate() did not mark, and a player whose
    // own vehicle is absent or has not ended. It leaves without calling vehReleaseVehicle(), since
    // the wreck still has to be seen going down.
    if (type == STO_HULK && (!own || own->endedTime == 0) && v && !(v->markFlags & VEH_MARK_HULK)) {
        // A wreck that was no hulk yet sinks out of sight and stays listed until removed.
        v->stateFlags |= VEH_STATE_SINKING;
        visdamHulkSink(v->visDamageId, 30000, 0.00013333333f);
        vehicle = nullptr;
        ServerTrackedObject::deactivate();
        return;
    }
    if (!v) {
        // Read the negation as: release, unless the death view is up and no scenario is active. In
        // both cases the pointer is dropped and the object becomes inactive below.
        dbgMessage(DBG_OLD, 2, "[VehicleSTO::deactivate] Unable to free vehicle");
    } else if (!(persIsKilledKind1() && !ScenarioManager::GetInstance()->IsActive())) {
        // While the player's death view shows the scene the vehicle stays in it.
        vehReleaseVehicle(v);
    }
    vehicle = nullptr;
    ServerTrackedObject::deactivate();
}

// Builds the vehicle from the object's record. When creation fails it returns silently with the
// vehicle field untouched.
void VehicleSTO::createVehicle()
{
    int typeIndex = 0;
    const VehicleType* t = vehTypeGetBySpec(classId, &typeIndex);
    // An unknown class falls back to type 0, so the object still shows as something; t can be null
    // even then, hence the test where the country is read.
    if (!t) {
        typeIndex = 0;
        t = vehtypeGetByIndex(0);
    }
    Vehicle* v = nullptr;
    // The object id goes in negated. The subtraction is done unsigned so that it wraps instead of
    // overflowing: id 5 is passed as -5.
    if (vehupdateCreateVehicle(&v, typeIndex, int32_t(0u - id), int32_t(vehicleId), 0, 0) != 0 || !v)
        return;
    vehicle = v;
    v->country = t ? t->WeaponSpec.wCountry : 0;
    v->side = vehSideOfCountry(v->country);
    v->extraByte = uint8_t(extra);
    v->extraWord = int16_t(word);
    VehicleDynamicsState& r = v->motion.received;
    std::memcpy(r.position, position, sizeof r.position);
    for (int i = 0; i < 3; ++i)
        r.angles[i] = orientation[i];
    // All three motion states start from the same record; otherwise the vehicle would be predicted
    // or drawn from a position it never had.
    v->motion.predicted = r;
    v->motion.display = r;
    vehSyncRemoteClock(v, gmlpFrameTime, gmlpFrameTime);
    if (type == STO_VEHICLE) {
        // At most 12 characters and the terminator fit, so a longer name is cut. The callsign key
        // is made from the cut handle, so that the two agree.
        std::snprintf(v->handle, 13, "%s", name.c_str());
        v->callsignKey = pnameEncode(v->handle);
        vehSyncRemoteClock(v, gmlpFrameTime + 1, gmlpFrameTime);
    }
}

// Refuses while the player's own vehicle has ended. The mark is set only if the vehicle exists
// right after the base call; it later keeps VehicleSTO::deactivate() out of its sinking path.
bool HulkSTO::activate()
{
    const Vehicle* own = playerGetVehicle();
    if (own && own->endedTime != 0)
        return false;
    const bool made = VehicleSTO::activate();
    if (made)
        if (Vehicle* v = getVehicle())
            v->markFlags |= VEH_MARK_HULK;
    return made;
}

void HulkSTO::deactivate()
{
    // The queue still refers to this object, so it has to be taken out there before the object
    // goes inactive.
    if (active && !getVehicle()) {
        // Still waiting for its vehicle: nothing was made.
        vehForgetHulk(this);
        vehicle = nullptr;
        ServerTrackedObject::deactivate();
        return;
    }
    VehicleSTO::deactivate();
}

BailoutSTO::~BailoutSTO() { vehForgetBailoutObject(this); }

// Turns the freshly made vehicle into a falling trooper and hands the fall to vehBailoutFall(),
// whose result becomes this method's result.
bool BailoutSTO::activate()
{
    if (!VehicleSTO::activate())
        return false;
    Vehicle* v = getVehicle();
    if (!v)
        return false;
    v->trooperKey |= 1u << 4;
    v->status |= VEH_STATUS_PARATROOPER;
    // createVehicle() has already copied the received state into the predicted one, so the
    // downward speed must be set in both.
    v->motion.received.velocity[2] = -10;
    v->motion.predicted.velocity[2] = -10;
    // Without a physics world there is no ground to measure: the record's lifetime stands.
    if (!physIsCreated())
        return true;
    const double* p = v->motion.received.position;
    // The ray goes straight down, direction (0, 0, -1), from the received position.
    const double h = physRayCastWorld(0x800000, 10000, p[0], p[1], p[2], 0, 0, -1, true);
    // The clock is refreshed first so that the fall starts from the present time and not from the
    // last update.
    nurlUpdateClock64();
    return vehBailoutFall(this, v, h, nurlClock64);
}

// Another player's ordnance shows as a ghost projectile; a record the weapons refuse takes
// nothing and stays inactive.
bool OrdnanceSTO::activate()
{
    if (active || !weapCreateGhostAmmo(*this))
        return false;
    return ServerTrackedObject::activate();
}

// The ghost projectile keeps its own copy of the record: it ends by its own flight.
void OrdnanceSTO::deactivate() { ServerTrackedObject::deactivate(); }

// --- smoke -----------------------------------------------------------------------------------

namespace {

// End callback of the smoke sounds. The id is compared first because the holder may already name a
// newer slot, which a late callback must not wipe out.
void clearSlotOf(int slotId, void* user)
{
    auto* holder = static_cast<int*>(user);
    if (holder && *holder == slotId)
        *holder = 0;
}

// Starts a world sound slot at the object; the id, or 0 when none could be had.
int startSmokeSound(const char* name, const double at[3], int kind, float pitch, int flags, int32_t duration,
                    int* holder)
{
    netJournal("stoSound %s kind:%d flags:%d duration:%d", name, kind, flags, int(duration));
    const int slot = sndSlotAlloc();
    // A failed allocation is negative, but the holders use 0 for no sound, so failure is
    // translated here.
    if (slot < 0)
        return 0;
    sndSlotSetName(slot, name);
    sndSlotSetPosition(slot, at[0], at[1], at[2]);
    sndSlotSetPriority(slot, 1);
    sndSlotSetKind(slot, kind);
    sndSlotInitVolume(slot, 1.0f);
    sndSlotInitPitch(slot, pitch);
    sndSlotSetMode(slot, SND_MODE_WORLD);
    sndSlotInitMaxDistance(slot, 100.0f);
    sndSlotInitMinDistance(slot, 10.0f);
    if (flags)
        sndSlotSetFlags(slot, flags);
    // A duration of 0 sets no limit: a looping sound then runs until releaseSmoke() shortens it.
    if (duration > 0)
        sndSlotSetDuration(slot, duration);
    // The slot keeps a pointer into the smoke object until it ends, so the object must either
    // outlive the slot or detach it, as its destructor does.
    sndSlotSetCallbackData(slot, holder);
    sndSlotSetEndCallback(slot, clearSlotOf);
    if (!sndSlotStart(slot))
        return 0;
    return slot;
}

// Ends the effect and shortens both sounds. With detach the callbacks are cut and the ids zeroed
// at once, for an object about to vanish; without it the ids stay until clearSlotOf() zeroes them
// when the slots end.
void releaseSmoke(SmokeSTO& s, bool detach)
{
    if (s.effect) {
        fxFinishEffect(static_cast<TransformEffect*>(s.effect));
        s.effect = nullptr;
    }
    for (int* slot : {&s.popSlot, &s.fizzSlot}) {
        if (*slot <= 0)
            continue;
        // Unhooking comes before the shortening, so that the end it brings about can't reach a
        // dying object.
        if (detach) {
            sndSlotSetEndCallback(*slot, nullptr);
            sndSlotSetCallbackData(*slot, nullptr);
        }
        sndSlotSetDuration(*slot, 1);
        if (detach)
            *slot = 0;
    }
}

} // namespace

SmokeSTO::~SmokeSTO()
{
    // Also after a deactivation: a slot still playing out must not call back into this object.
    releaseSmoke(*this, true);
}

bool SmokeSTO::activate()
{
    if (active)
        return false;
    const uint64_t old = age();
    // Unlimited smoke (lifetime 0) runs without a time limit rather than a wrapped one.
    const bool unlimited = lifetime == 0;
    // The test against the age keeps out a remainder of exactly 0, which would be taken below as
    // no time limit. A lifetime of 60000 at age 15000 leaves 45000.
    if (!isExpired() && (unlimited || lifetime != old)) {
        const uint32_t remaining = unlimited ? 0 : uint32_t(lifetime - old);
        float m[16];
        eulerToMatrix(m, 0, orientation[0], orientation[1], orientation[2]);
        // The effect's direction is the matrix's third row, normalized and then reversed.
        Vec3f direction{m[8], m[9], m[10]};
        vecNormalizeFast(&direction);
        direction = {-direction.x, -direction.y, -direction.z};
        if (TransformEffect* group = fxSpawnEffect("smokegrenade", direction, remaining, nullptr)) {
            fxSetEffectState(group, 1);
            float at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            at[12] = float(position[0]);
            at[13] = float(position[1]);
            // The third coordinate changes sign between the object's record and the drawn world;
            // the model position below does the same.
            at[14] = float(-position[2]);
            fxSetEffectPosition(group, at);
            fxSetEffectFlags(group, 0x1);
            effect = group;
        }
        // Only smoke younger than 200, or without a creation time, pops. An object learned of
        // later is already burning and just fizzes.
        if (created == 0 || old < 200)
            popSlot = startSmokeSound("sounds/pop.wav", position, SND_KIND_ONCE_SECONDARY, 1.0f, SND_SLOT_START_NOW,
                                      0, &popSlot);
        // Varies the pitch around 0.8: r = 0 gives 0.6, r = 0.5 gives 0.8 and r = 1 gives 1.0, so
        // that several grenades don't sound alike.
        const float r = persRandomUnit();
        fizzSlot = startSmokeSound("sounds/fizz.wav", position, SND_KIND_LOOP_SECONDARY, 0.8f + 0.2f * (2 * r - 1), 0,
                                   int32_t(remaining), &fizzSlot);
        const double at[3] = {position[0], position[1], -position[2]};
        // Bit 0x1 wins if both bits are set; with neither, no grenade model is spawned.
        if (extra & 0x1)
            tslSpawnTimedModel("TPS\\meshes\\uk_gren_smk\\uk_gren_smk", at, m, 120000, -1);
        else if (extra & 0x2)
            tslSpawnTimedModel("TPS\\meshes\\fr_gren_smk\\fr_gren_smk", at, m, 120000, -1);
    }
    // Smoke that has already run out still becomes active, only without effect, sound or model.
    return ServerTrackedObject::activate();
}

void SmokeSTO::deactivate()
{
    if (!active)
        return;
    // The object lives on, so the callbacks stay attached and clear the slot ids when the sounds
    // end.
    releaseSmoke(*this, false);
    active = 0;
}

// --- terrain kinds ---------------------------------------------------------------------------

TerrainSTO::TerrainSTO(const char* name, const double pos[3], const float orient[3], uint16_t typeCode)
{
    model = name ? name : "";
    for (int i = 0; i < 3; ++i) {
        position[i] = pos ? pos[i] : 0.0;
        orientation[i] = orient ? orient[i] : 0.0f;
    }
    type = typeCode;
    created = nurlClock64;
}

TerrainSTO::~TerrainSTO()
{
    // Any derived part is already destroyed at this point, so the call names this class's own
    // version.
    if (active)
        TerrainSTO::deactivate();
}

// Online and outside a scenario the object waits until its age reaches showDelay; otherwise it is
// ready at once.
bool TerrainSTO::isReady() const
{
    if (!rnmainOnline || ScenarioManager::GetInstance()->IsActive())
        return true;
    return age() >= showDelay;
}

bool TerrainSTO::activate()
{
    // A failed placement leaves the object inactive, so a later call can try again.
    if (active || !place())
        return false;
    return ServerTrackedObject::activate();
}

void TerrainSTO::deactivate()
{
    if (!active)
        return;
    // The terrain's removal callback runs before the release is queued, because it needs the
    // object intact. An object tracked without a model has nothing placed and skips both steps.
    if (placed) {
        if (TrnObjectRemoveFn remove = trnGetObjectRemoveCallback())
            remove(placed, 0, nullptr, nullptr, 0);
        obpoolQueueRelease(placed);
        placed = nullptr;
    }
    active = 0;
}

namespace {

// Scales each node's writable copy of its vertices; the pool model's own stay as they are.
void scaleTree(OBJECT* object, const float scale[3])
{
    for (OBJECT* o = object; o; o = o->sibling) {
        ObStrided w{};
        const int n = obGetWritableVertices(o, &w);
        for (int i = 0; i < n && w.data; ++i) {
            float p[3];
            std::memcpy(p, w.data + size_t(i) * size_t(w.stride), sizeof p);
            for (int k = 0; k < 3; ++k)
                p[k] *= scale[k];
            std::memcpy(w.data + size_t(i) * size_t(w.stride), p, sizeof p);
        }
        scaleTree(o->child, scale);
    }
}

} // namespace

// Makes the pool instance, relative to the world origin, and links it to the terrain. A second
// call finds the object placed and changes nothing.
bool TerrainSTO::place()
{
    if (placed)
        return true;
    const std::string name = modelName();
    if (name.empty() || !obpoolGetModel(name.c_str()))
        return false;
    float m[16];
    eulerToMatrix(m, 21, orientation[0], orientation[1], orientation[2]);
    Vec3d origin{0, 0, 0};
    worldGetOrigin(&origin);
    // The origin is subtracted in double before narrowing, since a float loses fine detail in
    // large coordinates. The origin's z already has the drawn world's sign: position 50 with
    // origin -40 gives -50 + 40 = -10.
    m[12] = float(position[0] - origin.x);
    m[13] = float(position[1] - origin.y);
    m[14] = float(-position[2] - origin.z);
    OBJECT* instance = obpoolCreateInstance(name.c_str(), m, 1);
    if (!instance)
        return false;
    // A squared length of 0 (no scale given) or 1 leaves the instance alone; a scale of (2, 2, 2)
    // gives 12 and is applied. Scaling moves vertices, so the bounds must be computed again.
    const float length = scale[0] * scale[0] + scale[1] * scale[1] + scale[2] * scale[2];
    if (length != 0.0f && length != 1.0f) {
        scaleTree(instance, scale);
        obComputeTreeBounds(instance);
    }
    // Must be set before the two hooks, which work on the placed object.
    placed = instance;
    onPlaced();
    linkPlaced();
    trnObjectsChanged(true);
    return true;
}

void TerrainSTO::linkPlaced()
{
    if (!placed)
        return;
    placed->user = this;
    // A placed model joins the terrain objects (drawn, collided with, damage states) as its own
    // entry; the removal callback takes it out again.
    trnObjectEntry* entry = trnFindObjectEntry(placed);
    // An entry that already exists is reused, so that the object isn't listed twice.
    if (!entry)
        entry = trncdAddTerrainObject(placed, -1, -1, int(id), 0);
    if (entry)
        entry->sto = this;
}

// The placed object's own terrain entry; damage variants are separate pool models whose
// entries the terrain keeps with the placed one.
void TerrainSTO::ToggleDamageStates()
{
    trnObjectEntry* e = placed ? trnFindObjectEntry(placed) : nullptr;
    // Any nonzero state goes back to 0, and 0 goes to 1.
    if (e)
        trnSetObjectDamageState(e, e->damageState != 0 ? 0 : 1);
}

void TerrainSTO::SetPlacementValue(int value)
{
    placementValue = value;
    trnObjectEntry* e = placed ? trnFindObjectEntry(placed) : nullptr;
    if (e && !(placed->flags2 & OBJECT2_COUNTRYFLAG))
        netJournal("TerrainSTO::SetPlacementValue %d", value);
}

// Delegates to the default constructor first, then stores the specification number in classId and
// the owner's country in extra.
PlayerPlacedSTO::PlayerPlacedSTO(int spec, int owner, const double pos[3], const float orient[3])
    : PlayerPlacedSTO()
{
    classId = uint32_t(spec);
    extra = uint32_t(owner);
    for (int i = 0; i < 3; ++i) {
        position[i] = pos ? pos[i] : 0.0;
        orientation[i] = orient ? orient[i] : 0.0f;
    }
    created = nurlClock64;
}

// Damage only: a touch (0) has nothing to report for a placed object.
bool PlayerPlacedSTO::queueValue(int64_t value) { return value != 0 && TerrainSTO::queueValue(value); }

// A model named in the record wins over the specification's. An unknown specification gives an
// empty name, which place() treats as having no model.
std::string PlayerPlacedSTO::modelName() const
{
    if (!model.empty())
        return model;
    const PPOSpec* spec = ppoSpecLoader().findSpec(specNumber());
    return spec ? spec->model : std::string();
}

// Unlike the base, this succeeds without a model, so the object still becomes active and is
// tracked.
bool PlayerPlacedSTO::place()
{
    netJournal("PlayerPlacedSTO::place %u %#x", id, classId);
    if (placed)
        return true;
    const std::string name = modelName();
    if (!name.empty() && obpoolGetModel(name.c_str()))
        return TerrainSTO::place();
    // Remembers the specifications already reported, so each one is logged once however many
    // objects use it.
    static std::set<uint32_t> told;
    if (told.insert(classId).second)
        dbgMessage(DBG_COMM, 2, "Player-placed object %u: no model for specification %u; tracked without one", id,
                   classId);
    return true;
}

// Called from TerrainSTO::place() with the instance made but not yet linked to the terrain.
void PlayerPlacedSTO::onPlaced()
{
    stoShowCountryFlag(placed, country());
    ppoPlaced(specNumber());
}

void PlayerPlacedSTO::linkPlaced()
{
    TerrainSTO::linkPlaced();
    if (!placed)
        return;
    trnObjectEntry* entry = trnFindObjectEntry(placed);
    if (!entry)
        entry = trncdAddTerrainObject(placed, -1, -1, int(id), 0);
    if (entry) {
        // What this override adds to the base link: the entry also learns the owner's country.
        entry->ownerCountry = country();
        entry->sto = this;
    }
}

void PlayerPlacedSTO::deactivate()
{
    // Its entry goes with it whether or not the terrain's remove callback is installed.
    if (active && placed)
        if (trnObjectEntry* entry = trnFindObjectEntry(placed))
            trncdRemoveTerrainObject(entry);
    TerrainSTO::deactivate();
}

// --- country flags ---------------------------------------------------------------------------

namespace {

// The node named name (case ignored): the object itself, then depth first in its children,
// then in its siblings.
OBJECT* findNode(OBJECT* object, const char* name)
{
    for (OBJECT* o = object; o; o = o->sibling) {
        if (strcasecmp(o->name, name) == 0)
            return o;
        if (OBJECT* found = findNode(o->child, name))
            return found;
    }
    return nullptr;
}

} // namespace

void stoShowCountryFlag(OBJECT* object, int country)
{
    if (!object)
        return;
    obSetFlags2Tree(object, OBJECT2_COUNTRYFLAG);
    static const char* const kFlags[] = {"uk_flag", "us_flag", "fr_flag", "de_flag"};
    // Countries 1 to 4 match the table by position, so 1 shows uk_flag and 4 shows de_flag. Any
    // other value, such as 0 or 5, hides all four; a model without some of the nodes is fine.
    for (int c = 1; c <= 4; ++c) {
        OBJECT* node = findNode(object, kFlags[c - 1]);
        if (!node)
            continue;
        if (c == country)
            node->flags |= OBJECT_VISIBLE;
        else
            node->flags &= ~uint32_t(OBJECT_VISIBLE);
    }
}

// --- the air-raid siren ----------------------------------------------------------------------

namespace {

constexpr uint32_t kHeavyEnemyAir = 0x2000000;

// Same guard as for the smoke sounds, but here -1 means no siren.
void clearSiren(int slotId, void* user)
{
    auto* entry = static_cast<trnObjectEntry*>(user);
    if (entry && entry->sirenSlot == slotId)
        entry->sirenSlot = -1;
}

float fastSqrt(float squared)
{
    int32_t b;
    std::memcpy(&b, &squared, 4);
    b = ((b - 0x3F800000) >> 1) + 0x3F800000;
    float r;
    std::memcpy(&r, &b, 4);
    return r;
}

bool underHeavyAir(const trnObjectEntry* entry)
{
    if (entry->stratId == 0)
        return false;
    StratDB::StratObject* object =
        StratDB::LookupStratObjectAt(entry->supercellX, entry->supercellY, uint32_t(entry->stratId));
    StratDB::StratObject* town = object ? object->Town() : nullptr;
    // The unfiltered flags are read, so what the viewer's side may see plays no part.
    return town && (town->GetStratFlags(false) & kHeavyEnemyAir);
}

} // namespace

void stoUpdateAirRaidSiren(trnObjectEntry* entry, int shownModel)
{
    netJournal("stoUpdateAirRaidSiren %d", shownModel);
    if (!entry || !prefAppWantmessagealert)
        return;
    if (shownModel < 0 || shownModel >= entry->modelCount)
        return;
    OBJECT* node = entry->models[shownModel];
    // Descends through first children past the grouping nodes to the node that is drawn, whose
    // radius and depth are used below.
    while (node && (node->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP)))
        node = node->child;
    if (!node)
        return;
    if (!(node->flags & OBJECT_SKIPDRAWING) && underHeavyAir(entry)) {
        // Already sounding: this runs repeatedly and must not start a second slot.
        if (entry->sirenSlot > 0)
            return;
        const float radius = fastSqrt(node->radiusSq);
        // Beyond the viewing depth of its own size: not started.
        if (node->viewDepth > radius)
            return;
        const int slot = sndSlotAlloc();
        if (slot < 0)
            return;
        sndSlotSetName(slot, "sounds\\airraidsiren.wav");
        sndSlotSetKind(slot, SND_KIND_LOOP);
        sndSlotInitPitch(slot, 1.0f);
        sndSlotInitVolume(slot, 1.0f);
        sndSlotSetStartTime(slot, int32_t(gmlpFrameTime));
        sndSlotSetMode(slot, SND_MODE_OBJECT);
        sndSlotAttachObject(slot, node);
        sndSlotSetPriority(slot, 3);
        sndSlotInitMinDistance(slot, 100.0f);
        sndSlotInitMaxDistance(slot, radius);
        sndSlotSetCallbackData(slot, entry);
        sndSlotSetEndCallback(slot, clearSiren);
        // The id is kept only if the slot really started, so a failed start is tried again at the
        // next update.
        if (sndSlotStart(slot))
            entry->sirenSlot = slot;
        return;
    }
    // Reached when the model is hidden or the heavy air threat is over.
    if (entry->sirenSlot > 0) {
        sndSlotStop(entry->sirenSlot);
        entry->sirenSlot = -1;
    }
}

// The country is stored for every kind, but only terrain kinds have a flag to switch. One not yet
// placed has a null object, which stoShowCountryFlag() ignores.
void stoSetCountry(ServerTrackedObject* object, int country)
{
    if (!object)
        return;
    object->extra = uint32_t(country);
    if (auto* terrain = dynamic_cast<TerrainSTO*>(object))
        stoShowCountryFlag(terrain->placed, country);
}
