// Scenario objects on their occasions, and the round and stage transitions that move them.
// Scripts run from here may add, run or clear objects: every walk collects its objects first and
// frees nothing it holds until it ends.
#include "script/scenario.h"

#include "script/tutevent.h"
#include "script/tutorial.h"

#include "app/gmlp.h"
#include "app/worldterrain.h"
#include "core/dbg.h"
#include "core/rand.h"
#include "core/world.h"
#include "fx/fx.h"
#include "fx/fxeffect.h"
#include "hud/hudmgr.h"
#include "hud/pers.h"
#include "net/chatrec.h"
#include "net/sto.h"
#include "nurl/nurl.h"
#include "phys/phys.h"
#include "phys/phys_local.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "render/rlist.h"
#include "render/water.h"
#include "sound/sndslot.h"
#include "ui/chat.h"
#include "ui/chat_session.h"
#include "ui/contentdata.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trncd.h"
#include "world/trnent.h"
#include "world/trnscenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>

namespace {

// The key a handler object's record is registered under: its name, or its function without one.
const char* handlerKey(const ScenarioObject* o) { return o->name.empty() ? o->text.c_str() : o->name.c_str(); }

// A marker for registrations that keep nothing of their own here: the tutorial manager owns the
// handler record, which a script may also remove, so the record is never reached through it.
char g_registered;

} // namespace

// The one clock behind nextRun, the event times and the wave motion. A set clock_ replaces the
// frame time for all of them.
uint32_t ScenarioManager::now() const { return clock_ ? clock_() : uint32_t(gmlpFrameTime); }

namespace {

// A placed object made for a scenario object: the model at the position with the angles.
TerrainSTO* placeModel(const char* model, const double p[3], const float angles[3])
{
    if (!model || !*model || !obpoolGetModel(model))
        return nullptr;
    auto* sto = new TerrainSTO(model, p, angles, 5);
    sto->showDelay = 20000;
    // A refused object was not taken over by the registry, so it is deleted here. Callers get
    // null, leave their handle empty and can try again on a later registration.
    if (stoRegister(sto) != 0) {
        delete sto;
        return nullptr;
    }
    return sto;
}

// The terrain collision's own height under a placed object (render frame: z is down), so what
// was dropped onto the physics ground can be held against it.
void logGroundUnder(const char* name, const double p[3])
{
    // The terrain check works relative to the world origin, so x and y are shifted before it and
    // the height is turned back afterwards: with origin.z 100, a z of -20 is logged as 120.
    Vec3d origin{0, 0, 0};
    worldGetOrigin(&origin);
    const float x = float(p[0] - origin.x), y = float(p[1] - origin.y);
    const float seg[6] = {x, y, 20000.0f, x, y, -20000.0f};
    float z = 0;
    if (trncdCheckTerrainDown(seg, &z))
        dbgMessage(DBG_TERRAIN, 0, "Scenario object %s ground at %.1f %.1f: %.1f", name, p[0], p[1],
                   origin.z - double(z) + 0.0);
    else
        dbgMessage(DBG_TERRAIN, 0, "Scenario object %s ground at %.1f %.1f: none", name, p[0], p[1]);
}

// The physics world's ground straight under world (x, y), nearest the sky; false for none.
bool physicsGroundUnder(double x, double y, double* height)
{
    // The ray runs from 20000 down to -20000 in world height, converted to the physics world's
    // local frame and back. height is left untouched when nothing is hit.
    double o[3], at[3];
    const double w[3] = {x, y, 20000.0};
    physToLocalPosition(o, w);
    const double down[3] = {0, 0, -1};
    const std::vector<colliderContact>& hits = physRayCast(PHYS_CAT_GROUND, 40000.0, o, down, false);
    if (hits.empty())
        return false;
    physToWorldPosition(at, hits[0].position);
    *height = at[2];
    return true;
}

// A scenario terrain tile is ground for every body and for the dressing's ground rays, which
// keep only what has the tile bit: its colliders go into the tile space as ground and tile. They
// go with the placed object when it is released.
void attachTileGround(TerrainSTO* sto)
{
    // Colliders can only be attached once the model has been placed and both the physics world and
    // its tile space exist; otherwise the tile stays without them.
    if (!sto || !sto->placed || !physIsCreated() || !physGetTileSpace())
        return;
    physAttachTreeColliders(sto->placed, physGetTileSpace(), PHYS_CAT_GROUND | PHYS_CAT_TILE, 0, false, true, false,
                            nullptr);
    dbgPrintf("Scenario tile %s in the physics world", sto->model.c_str());
}

// Shifts a scenario position by the scenario's offset; without a scenario the position is used as
// it is.
void withOffset(const Scenario* s, double out[3], double x, double y, double z)
{
    out[0] = x + (s ? s->offsetX : 0);
    out[1] = y + (s ? s->offsetY : 0);
    out[2] = z + (s ? s->offsetZ : 0);
}

// Handed to setUpWater as the user pointer. shader points into the scenario object's text, so it
// is only good for the node walk it was made for.
struct WaterSetup {
    int kind;
    const char* shader;
};

void setUpWater(OBJECT* node, void* user)
{
    const auto* w = static_cast<const WaterSetup*>(user);
    if (node->flags & 0xE0000000u)
        return;
    if (w->kind == ScenarioObject::TYPE_COAST)
        waterInitCoast(node, w->shader);
    else if (w->kind == ScenarioObject::TYPE_RIVER)
        waterInitRiver(node, w->shader);
    else
        waterInitDefault(node, w->shader);
}

// The HUD ids of scenario waypoints (their own number space).
uint64_t g_nextWaypoint = 0x5C000000;

// Null means no wall was built; the caller stores that as the handle, so a later registration
// tries again.
dGeomID buildWall(const ScenarioBlock& b)
{
    ScenarioWallBox box;
    dxSpace* space = physGetStaticSpace();
    if (!space)
        return nullptr;
    if (!b.WallBox(box)) {
        uiChatPrintLine("Scenario wall %s has no length or no finite size: none built", b.name.c_str());
        return nullptr;
    }
    dGeomID g = dCreateBox(space, box.size[0], box.size[1], box.size[2]);
    dMatrix3 r;
    // The box's length lies along its y axis, and this angle turns +y onto the wall's direction:
    // direction (0, 1) gives 0, direction (1, 0) gives -90 degrees.
    dRFromAxisAndAngle(r, 0, 0, 1, std::atan2(-box.direction[0], box.direction[1]));
    dGeomSetRotation(g, r);
    double local[3];
    physToLocalPosition(local, box.centre);
    dGeomSetPosition(g, local[0], local[1], local[2]);
    // The geom points back at the block, so the block must neither move nor be freed before
    // unregisterWorld has destroyed the geom. This also holds for the blocks in a boundary's
    // vertices vector.
    dGeomSetData(g, const_cast<ScenarioBlock*>(&b));
    physSetCollideBits(g, PHYS_CAT_BLOCK, 0);
    return g;
}

} // namespace

// Looks the object up by id and never follows handle, which may point at something removed
// elsewhere. Handle only says that the object was placed; null here can therefore mean "placed,
// but gone since".
ServerTrackedObject* ScenarioManager::PlacedObject(const ScenarioObject* o) const
{
    return o && o->handle && o->stoId ? stoFind(o->stoId) : nullptr;
}

// The model comes from name, unlike TYPE_PLACE, which takes it from text. An object that already
// has a handle counts as success and is not placed twice.
bool ScenarioManager::PlaceWorldObject(ScenarioObject* object)
{
    auto* o = dynamic_cast<ScenarioWorldObject*>(object);
    if (!o)
        return false;
    if (o->handle)
        return true;
    double p[3];
    withOffset(scenario, p, o->x, o->y, o->z);
    const float angles[3] = {float(o->tilt1), float(o->tilt2), float(o->heading)};
    TerrainSTO* sto = placeModel(o->name.c_str(), p, angles);
    if (!sto)
        return false;
    if (o->value)
        stoFlipDamageState(sto);
    o->stoId = sto->id;
    o->handle = sto;
    attachTileGround(sto);
    TerrainScenario::instance()->AddTileObject(o->name, o->text);
    return true;
}

// text names the vehicle type. The clone becomes a tracked vehicle, and id and handle are stored
// only after registration succeeded, so a failure leaves the object free for another try.
bool ScenarioManager::PlaceClone(ScenarioObject* object)
{
    auto* o = dynamic_cast<ScenarioWorldObject*>(object);
    if (!o)
        return false;
    if (o->handle)
        return true;
    const VehicleType* type = vehTypeGetById(o->text.c_str());
    if (!type)
        return false;
    auto* sto = new VehicleSTO;
    sto->position[0] = o->x, sto->position[1] = o->y, sto->position[2] = o->z;
    sto->orientation[0] = float(o->tilt1), sto->orientation[1] = float(o->tilt2), sto->orientation[2] = float(o->heading);
    sto->classId = weapSpecValue(type->WeaponSpec);
    sto->name.clear();
    sto->created = nurlClock64;
    if (stoRegister(sto) != 0) {
        delete sto;
        return false;
    }
    o->stoId = sto->id;
    o->handle = sto;
    return true;
}

// The name picks a vehicle mask, and only the first one of that name counts. Without such a mask
// everyone in the game is concerned; with one, the player needs a vehicle that the mask matches.
bool ScenarioManager::PlayerRelevant(const char* name) const
{
    if (!uiInGame())
        return false;
    const ScenarioObject* found = nullptr;
    for (const ScenarioObject* o : namedObjects)
        if (o->kind == ScenarioObject::TYPE_VEHICLE && name && o->name == name) {
            found = o;
            break;
        }
    const auto* mask = dynamic_cast<const ScenarioVehicleMask*>(found);
    if (!mask)
        return true;
    const Vehicle* v = persGetPlayerVehicle();
    if (!v || !v->type)
        return false;
    return mask->Matches(weapSpecValue(v->type->WeaponSpec));
}

bool ScenarioManager::PlayerRelevant(const ScenarioObject* o) const
{
    return o && PassesFilters(o) && PlayerRelevant(o->name.c_str());
}

void scenSoundEnded(int slot, void*)
{
    // The callback's data is never trusted: the sound is looked up among the living objects.
    ScenarioManager* m = ScenarioManager::GetInstance();
    for (const auto& o : m->objects) {
        if (o->kind != ScenarioObject::TYPE_SOUND)
            continue;
        auto* s = static_cast<ScenarioSound*>(o.get());
        if (s->slot != slot)
            continue;
        // -1 tells FireEvent that the sound is over and lets registerWorld start it again. Unnamed
        // sounds with a position are also armed again, so they restart when the player is in
        // range.
        s->slot = -1;
        if (s->name.empty() && (s->x != 0 || s->y != 0 || s->z != 0))
            m->proximitySounds.insert(s);
    }
}

void ScenarioManager::CheckProximitySounds()
{
    const Vehicle* v = persGetPlayerVehicle();
    if (!v)
        return;
    // A copy, because the loop erases from the set while it runs.
    const std::vector<ScenarioSound*> armed(proximitySounds.begin(), proximitySounds.end());
    for (ScenarioSound* s : armed) {
        if (!PassesFilters(s))
            continue;
        const double dx = v->position[0] - s->x, dy = v->position[1] - s->y, dz = v->position[2] - s->z;
        // Compares squares and so needs no root: with farDistance 50, an offset of (30, 40, 0)
        // gives 2500 against 2500 and still starts the sound.
        if (dx * dx + dy * dy + dz * dz <= double(s->farDistance) * double(s->farDistance))
            RegisterObject(s, SCENARIO_ON_RUN);
        // Disarmed only once a slot was really obtained. A sound that found none, or was refused
        // by RegisterObject, stays armed for the next check.
        if (s->slot >= 0)
            proximitySounds.erase(s);
    }
}

// Collects the objects sharing its name on the first run that finds some, then sets their matrices
// from the clock on every run. Each matrix is built from the stored base and not from the last
// frame, so errors do not add up.
void ScenarioWaveObject::Run()
{
    ScenarioManager* m = ScenarioManager::GetInstance();
    if (motion.empty()) {
        // Nothing was found and nothing has been added since: the search would find nothing.
        if (searched == m->ContentGeneration())
            return;
        for (auto [it, end] = m->Named(name); it != end; ++it) {
            ScenarioObject* o = it->second;
            if (o->kind != TYPE_PLACE)
                continue;
            Motion rec{};
            // A start offset of 0 to 1000 clock units keeps the objects of one wave from moving in
            // step.
            rec.phase = randNext() % 1001;
            rec.stoId = o->stoId;
            auto* sto = dynamic_cast<TerrainSTO*>(m->PlacedObject(o));
            // Indices 0, 5, 10 and 15 are the diagonal, so the base is the identity unless a
            // placed matrix replaces it.
            for (int i = 0; i < 16; ++i)
                rec.base[i] = i % 5 == 0 ? 1.0f : 0.0f;
            if (sto && sto->placed) {
                std::copy(sto->placed->matrix, sto->placed->matrix + 16, rec.base);
                rec.baseX = rec.base[12], rec.baseY = rec.base[13], rec.baseZ = rec.base[14];
                // The position is kept apart in baseX, baseY and baseZ, leaving a pure rotation to
                // multiply with; scenWaveMatrix writes the position back.
                rec.base[12] = rec.base[13] = rec.base[14] = 0;
            }
            motion.push_back(rec);
        }
        if (motion.empty()) {
            // Remembers the generation of a fruitless search, so the lookup is not repeated each
            // frame until the content changes.
            searched = m->ContentGeneration();
            return;
        }
    }
    const double clock = double(m->now());
    for (const Motion& rec : motion) {
        auto* sto = dynamic_cast<TerrainSTO*>(rec.stoId ? stoFind(rec.stoId) : nullptr);
        if (!sto || !sto->placed || sto->placed->viewDistance > 100.0f)
            continue;
        // The rates are radians per clock unit: 0.001 makes a full swing about every 6283 units.
        const double t = rec.phase + clock;
        const double roll = std::sin(t * rollRate) * rollAmplitude;
        const double pitch = std::sin(t * pitchRate) * pitchAmplitude;
        const double heave = std::sin(t * heaveRate) * heaveAmplitude + rec.baseZ;
        float out[16];
        scenWaveMatrix(out, float(roll), float(pitch), rec.base, rec.baseX, rec.baseY, float(heave));
        // All nodes of the placed object get the same matrix, not just its root.
        obForEachNode(sto->placed, [](OBJECT* node, void* user) { std::copy_n(static_cast<float*>(user), 16, node->matrix); },
                      out);
    }
}

// base should carry no translation, since row 3 is overwritten with x, y, z. With roll and pitch 0
// the result is base at that position. out must not be the same array as base.
void scenWaveMatrix(float out[16], float roll, float pitch, const float base[16], float x, float y, float z)
{
    // Row vectors: roll about x, then pitch about y, then the base rotation.
    const float cr = std::cos(roll), sr = std::sin(roll), cp = std::cos(pitch), sp = std::sin(pitch);
    const float rx[16] = {1, 0, 0, 0, 0, cr, sr, 0, 0, -sr, cr, 0, 0, 0, 0, 1};
    const float ry[16] = {cp, 0, -sp, 0, 0, 1, 0, 0, sp, 0, cp, 0, 0, 0, 0, 1};
    float a[16];
    // r must differ from p and q: its elements are written while both inputs are still being read.
    auto mul = [](float* r, const float* p, const float* q) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float v = 0;
                for (int k = 0; k < 4; ++k)
                    v += p[i * 4 + k] * q[k * 4 + j];
                r[i * 4 + j] = v;
            }
    };
    mul(a, rx, ry);
    mul(out, a, base);
    out[12] = x, out[13] = y, out[14] = z;
}

// Handles the kinds that put something into the world; RegisterObject has already checked filters,
// occasion and repeat. For most kinds a set handle, or a slot for sounds, makes a second
// registration do nothing.
void ScenarioManager::registerWorld(ScenarioObject* o, const char* argument)
{
    switch (o->kind) {
    case ScenarioObject::TYPE_TERRAIN:
        PlaceWorldObject(o);
        break;
    case ScenarioObject::TYPE_PLACE:
    case ScenarioObject::TYPE_CLUTTER: {
        auto* w = static_cast<ScenarioWorldObject*>(o);
        if (w->handle)
            break;
        double p[3];
        withOffset(scenario, p, w->x, w->y, w->z);
        const float angles[3] = {float(w->tilt1), float(w->tilt2), float(w->heading)};
        logGroundUnder(w->text.c_str(), p); // before the object itself is there to be hit
        if (TerrainSTO* sto = placeModel(w->text.c_str(), p, angles)) {
            if (w->value)
                stoFlipDamageState(sto);
            w->stoId = sto->id;
            w->handle = sto;
            dbgMessage(DBG_TERRAIN, 0, "Scenario object %s placed: %s at %.1f %.1f %.1f", w->name.c_str(),
                       w->text.c_str(), p[0], p[1], p[2]);
        }
        break;
    }
    case ScenarioObject::TYPE_COAST:
    case ScenarioObject::TYPE_RIVER:
    case ScenarioObject::TYPE_OCEAN: {
        // For water, name is the model and text the shader. The shader is applied node by node,
        // and only if the model has been placed by now.
        auto* w = static_cast<ScenarioWater*>(o);
        if (w->handle)
            break;
        double p[3];
        withOffset(scenario, p, w->x, w->y, w->z);
        const float angles[3] = {0, 0, w->heading};
        TerrainSTO* sto = placeModel(w->name.c_str(), p, angles);
        if (!sto)
            break;
        w->stoId = sto->id;
        w->handle = sto;
        if (sto->placed) {
            WaterSetup setup{w->kind, w->text.c_str()};
            obForEachNode(sto->placed, setUpWater, &setup);
        }
        break;
    }
    case ScenarioObject::TYPE_CLONE:
        PlaceClone(o);
        break;
    case ScenarioObject::TYPE_EMITTER: {
        auto* w = static_cast<ScenarioWorldObject*>(o);
        if (w->handle)
            break;
        TransformEffect* group = fxSpawnEffect(w->text.c_str(), Vec3f{0, 0, 1}, 0, nullptr);
        if (!group)
            break;
        fxSetEffectState(group, 1);
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(w->x), float(w->y), float(w->z), 1};
        fxSetEffectPosition(group, m);
        fxSetEffectFlags(group, 1);
        w->handle = group;
        break;
    }
    case ScenarioObject::TYPE_SOUND: {
        auto* s = static_cast<ScenarioSound*>(o);
        if (s->slot >= 0)
            break;
        const int slot = sndSlotAlloc();
        if (slot < 0)
            break;
        sndSlotSetName(slot, s->text.c_str());
        sndSlotSetPriority(slot, 1);
        sndSlotSetKind(slot, s->value ? 203 : 202);
        sndSlotInitPitch(slot, 1.0f);
        sndSlotInitVolume(slot, s->volume);
        // A position of exactly zero means the sound has no place: it gets mode -102 and no
        // distances.
        if (s->x != 0 || s->y != 0 || s->z != 0) {
            sndSlotInitMinDistance(slot, s->nearDistance);
            sndSlotInitMaxDistance(slot, s->farDistance);
            sndSlotSetPosition(slot, s->x, s->y, s->z);
            sndSlotSetMode(slot, -101);
        } else {
            sndSlotSetMode(slot, -102);
        }
        sndSlotSetCallbackData(slot, nullptr);
        sndSlotSetEndCallback(slot, scenSoundEnded);
        // Stored before the start, so an end callback arriving during it would already find this
        // sound. A failed start takes the slot number back.
        s->slot = slot;
        if (sndSlotStart(slot) < 0)
            s->slot = -1;
        break;
    }
    case ScenarioObject::TYPE_ALERT:
        uiGameEventCall(o->value, uiLocString2(o->text.c_str()));
        break;
    case ScenarioObject::TYPE_BLOCK:
        if (!o->handle)
            o->handle = buildWall(*static_cast<ScenarioBlock*>(o));
        break;
    case ScenarioObject::TYPE_VOLUME: {
        auto* v = static_cast<ScenarioVolume*>(o);
        dxSpace* space = physGetStaticSpace();
        // Shape 0 is a sphere with radius size1 and shape 1 a box with all three sizes; any other
        // shape builds nothing.
        if (v->handle || !space || (v->shape != 0 && v->shape != 1))
            break;
        dGeomID g = v->shape == 0 ? dCreateSphere(space, v->size1) : dCreateBox(space, v->size1, v->size2, v->size3);
        dMatrix3 r;
        dRFromAxisAndAngle(r, 0, 0, 1, v->heading);
        dGeomSetRotation(g, r);
        const double at[3] = {v->x, v->y, v->z};
        double local[3];
        physToLocalPosition(local, at);
        dGeomSetPosition(g, local[0], local[1], local[2]);
        dGeomSetData(g, v);
        physSetCollideBits(g, PHYS_CAT_VOLUME, 0);
        v->handle = g;
        break;
    }
    case ScenarioObject::TYPE_WAYPOINT: {
        auto* w = static_cast<ScenarioWaypoint*>(o);
        PersHUDManager* hud = PersHUDManager::Instance();
        // Registering again replaces the shown waypoint: the old one is removed and a new id is
        // used, so there is at most one per object.
        if (w->hudId)
            hud->RemoveWaypoint(w->hudId);
        Waypoint point;
        point.id = ++g_nextWaypoint;
        point.x = scenWaypointCoordinate(w->x);
        point.y = scenWaypointCoordinate(w->y);
        auto label = std::make_unique<HUDWaypoint>(point, "scenario", 1.0f);
        // The label and its colour reach the HUD as values.
        char colour[8];
        const uint32_t c = scenParseSideColor(w->colour.c_str());
        // The lowest byte is written first: 0x332211 becomes "#112233". With the terminator that
        // exactly fills the 8 characters.
        snprintf(colour, sizeof colour, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        uiCallScriptFunction("setDisplay", {w->text, colour});
        // The key has to be read before the label is moved into the HUD; afterwards the pointer is
        // empty.
        w->hudId = label->key;
        hud->AddObject(std::move(label));
        w->handle = w;
        break;
    }
    case ScenarioObject::TYPE_MESSAGE:
        if (uiInGame() && chatViewExists("hud")) {
            char colour[8];
            const uint32_t c = uint32_t(o->value);
            snprintf(colour, sizeof colour, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            uiCallScriptFunction("OnMessage", {o->text, colour});
        }
        break;
    case ScenarioObject::TYPE_STRAT:
        // Reaches only what is placed at this moment. Objects of that name placed later keep their
        // country until this one is registered again.
        for (ScenarioObject* placed : namedObjects)
            if (placed->kind == ScenarioObject::TYPE_PLACE && placed->name == o->name)
                if (ServerTrackedObject* sto = PlacedObject(placed))
                    stoSetCountry(sto, o->value);
        break;
    case ScenarioObject::TYPE_AMMO:
        launchAmmoObject(o, argument);
        break;
    case ScenarioObject::TYPE_FIREPOINT:
        static_cast<ScenarioFirepoint*>(o)->Activate();
        break;
    default:
        break;
    }
}

// Undoes registerWorld and may be called for objects that were never registered, or more than
// once: handles, slots and ids are tested first and cleared afterwards, which also makes the
// object ready to be registered again.
void ScenarioManager::unregisterWorld(ScenarioObject* o)
{
    switch (o->kind) {
    case ScenarioObject::TYPE_TERRAIN:
    case ScenarioObject::TYPE_PLACE:
    case ScenarioObject::TYPE_CLONE:
    case ScenarioObject::TYPE_COAST:
    case ScenarioObject::TYPE_RIVER:
    case ScenarioObject::TYPE_OCEAN:
    case ScenarioObject::TYPE_CLUTTER:
        if (ServerTrackedObject* sto = PlacedObject(o)) {
            // Read before stoRemove, after which sto must no longer be touched.
            const bool vehicle = sto->type == STO_VEHICLE;
            if (sto->isActive())
                sto->deactivate();
            stoRemove(sto->id);
            if (vehicle)
                renderListRelease();
        }
        o->handle = nullptr;
        o->stoId = 0;
        break;
    case ScenarioObject::TYPE_EMITTER:
        if (o->handle)
            fxFinishEffect(static_cast<TransformEffect*>(o->handle));
        o->handle = nullptr;
        break;
    case ScenarioObject::TYPE_SOUND: {
        auto* s = static_cast<ScenarioSound*>(o);
        if (s->slot >= 0) {
            const int slot = s->slot;
            // The slot is forgotten and the callback taken off before the stop. Otherwise
            // scenSoundEnded could find this sound and arm it again as a proximity sound.
            s->slot = -1;
            sndSlotSetEndCallback(slot, nullptr);
            sndSlotStop(slot);
        }
        break;
    }
    case ScenarioObject::TYPE_BLOCK:
    case ScenarioObject::TYPE_VOLUME:
        if (o->handle)
            dGeomDestroy(static_cast<dGeomID>(o->handle));
        o->handle = nullptr;
        break;
    case ScenarioObject::TYPE_BOUNDARY:
        // The vertices are blocks themselves, so each goes through the TYPE_BLOCK case and gives
        // up its own wall.
        for (ScenarioBlock& b : static_cast<ScenarioBoundary*>(o)->vertices)
            unregisterWorld(&b);
        break;
    case ScenarioObject::TYPE_WAYPOINT: {
        auto* w = static_cast<ScenarioWaypoint*>(o);
        if (w->hudId)
            PersHUDManager::Instance()->RemoveWaypoint(w->hudId);
        w->hudId = 0;
        w->handle = nullptr;
        break;
    }
    default:
        break;
    }
}

// 0 in team, round or stage means any. An object with team 0, round 2, stage 0 passes for both
// sides through all stages of round 2.
bool ScenarioManager::PassesFilters(const ScenarioObject* o) const
{
    return o && (!o->team || o->team == GetTeam()) && (!o->round || o->round == round) &&
           (!o->stage || o->stage == stage);
}

// The single gate for putting an object into effect: retired objects, failed filters and other
// occasions are ignored without a sign. Script and handler kinds are dealt with here, the rest in
// registerWorld.
void ScenarioManager::RegisterObject(ScenarioObject* o, uint32_t occasion, const char* argument)
{
    if (!o || o->retired || !PassesFilters(o) || !o->RegistersOn(occasion))
        return;
    // Only runs are throttled; loading on another occasion neither checks nor sets nextRun. With
    // repeat 30, a run at clock 5000 allows the next from 35000. A negative repeat uses the fixed
    // clock value 86400000. nextRun 0 means no wait.
    if (occasion & SCENARIO_ON_RUN) {
        const uint32_t t = now();
        if (o->nextRun && t < uint32_t(o->nextRun))
            return;
        if (o->repeat)
            o->nextRun = o->repeat < 0 ? 86400000 : int32_t(t + uint32_t(o->repeat) * 1000u);
    }
    TutorialManager* tm = TutorialManager::GetInstance();
    switch (o->kind) {
    case ScenarioObject::TYPE_INCLUDE:
        tm->RunScriptFile(o->text.c_str());
        break;
    case ScenarioObject::TYPE_AREA: {
        auto* area = static_cast<ScenarioArea*>(o);
        if (area->handle)
            break;
        // Two points are opposite corners of a box and are sorted in place, lowest first: (10, 0,
        // 5) and (0, 20, 1) become (0, 0, 1) and (10, 20, 5). Other numbers of points stay in the
        // given order.
        if (area->points.size() == 2) {
            ScenarioPoint& a = area->points[0];
            ScenarioPoint& b = area->points[1];
            ScenarioPoint lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
            ScenarioPoint hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
            a = lo;
            b = hi;
        }
        TutorialHandler* h = tm->AddAreaHandlerEmpty(area->text.c_str(), area->name.c_str());
        if (!h)
            break;
        h->time = area->height;
        for (const ScenarioPoint& p : area->points)
            h->points.push_back({p.x, p.y, p.z});
        // The handler carries the height in time and the base z in radius. For a two-point area
        // the sort above makes points[0].z the lower of the two.
        if (area->height && !area->points.empty())
            h->radius = float(area->points[0].z);
        area->handle = &g_registered;
        break;
    }
    case ScenarioObject::TYPE_LOCATION: {
        auto* l = static_cast<ScenarioWorldObject*>(o);
        if (l->handle)
            break;
        if (tm->AddLocationHandler(l->text.c_str(), l->name.c_str(), l->x, l->y, l->z, float(l->heading)))
            l->handle = &g_registered;
        break;
    }
    case ScenarioObject::TYPE_CALL:
        // Runs the code only for a matching argument, ignoring case; a run without an argument
        // does nothing.
        if (argument && strcasecmp(argument, o->text.c_str()) == 0)
            tm->RunCode(static_cast<ScenarioCall*>(o)->code.c_str());
        break;
    case ScenarioObject::TYPE_CHAT:
        chatWPrintf("%s", uiLocString2(o->text.c_str()));
        break;
    case ScenarioObject::TYPE_HANDLER:
        tm->CallFunction("RegisterState", {o->name.c_str(), o->text.c_str()});
        break;
    case ScenarioObject::TYPE_BOUNDARY: {
        auto* b = static_cast<ScenarioBoundary*>(o);
        const size_t n = b->vertices.size();
        for (size_t i = 0; i < n; ++i) {
            // Each block ends where the next one starts, and the modulo closes the ring: of 4
            // vertices, the last takes the start of the first. A single vertex would end on
            // itself, has no direction and so builds no wall.
            std::copy(b->vertices[(i + 1) % n].start, b->vertices[(i + 1) % n].start + 3, b->vertices[i].end);
            b->vertices[i].registerOn = b->registerOn;
            // The boundary has already passed the filters, so its walls are set to pass them too.
            // Together with the copied registerOn this lets each wall through the same gate.
            b->vertices[i].team = b->vertices[i].round = b->vertices[i].stage = 0;
            RegisterObject(&b->vertices[i], uint32_t(b->registerOn), argument);
        }
        break;
    }
    default:
        registerWorld(o, argument);
        break;
    }
}

// Takes an object out of effect without asking the filters, so it also works after the round or
// stage has moved on.
void ScenarioManager::UnregisterObject(ScenarioObject* o)
{
    if (!o)
        return;
    TutorialManager* tm = TutorialManager::GetInstance();
    switch (o->kind) {
    case ScenarioObject::TYPE_AREA:
    case ScenarioObject::TYPE_LOCATION:
        if (o->handle)
            tm->RemoveHandler(handlerKey(o));
        o->handle = nullptr;
        break;
    case ScenarioObject::TYPE_HANDLER:
        tm->CallFunction("UnregisterState", {o->name.c_str()});
        break;
    default:
        unregisterWorld(o);
        break;
    }
}

// With on set the objects are registered for the occasion, otherwise unregistered, and occasion
// and argument are not used. Objects retired by an earlier step are skipped.
void ScenarioManager::walk(const std::vector<ScenarioObject*>& list, int on, uint32_t occasion, const char* argument)
{
    ++walkDepth_;
    for (ScenarioObject* o : list) {
        if (o->retired)
            continue;
        if (on)
            RegisterObject(o, occasion, argument);
        else
            UnregisterObject(o);
    }
    // Walks nest when a script starts another one: an inner walk brings the depth from 2 to 1 and
    // frees nothing, because the outer one may still hold the same objects.
    if (--walkDepth_ == 0)
        retired_.clear();
}

// Applies to every object of that name. Switching on still goes through RegisterObject, so
// filters, occasion and repeat times can hold some of them back.
void ScenarioManager::RunObject(const char* name, int on, const char* argument)
{
    if (!name)
        return;
    std::vector<ScenarioObject*> list;
    for (auto [it, end] = Named(name); it != end; ++it)
        list.push_back(it->second);
    walk(list, on, SCENARIO_ON_RUN, argument);
}

void ScenarioManager::RunObject(int32_t kind, int on, const char* argument)
{
    std::vector<ScenarioObject*> list;
    for (const auto& o : objects)
        if (o->kind == kind)
            list.push_back(o.get());
    walk(list, on, SCENARIO_ON_RUN, argument);
}

// Offers all objects and leaves it to RegisterObject to take those meant for the occasion. The
// terrain is told once, after the whole walk.
void ScenarioManager::LoadObjects(uint32_t occasion)
{
    std::vector<ScenarioObject*> list;
    for (const auto& o : objects)
        list.push_back(o.get());
    walk(list, 1, occasion, nullptr);
    trnObjectsChanged(true);
}

// The order matters. The end objects run and the leaving ones are removed under the old round and
// stage; then the numbers change, and content and start objects come in under the new ones. From
// round 1 stage 2 to round 2 stage 1 that is onstageend, onroundend, removal, content,
// onroundstart, onstagestart.
void ScenarioManager::OnStageChange(int r, int s)
{
    if (r == round) {
        if (s == stage)
            return;
        RunObject("onstageend", 1);
    } else {
        RunObject("onstageend", 1);
        RunObject("onroundend", 1);
    }
    std::vector<ScenarioObject*> leaving, entering;
    for (const auto& o : objects)
        if (o->round == round && o->stage == stage)
            leaving.push_back(o.get());
    walk(leaving, 0, 0, nullptr);
    // Has to be worked out before round is overwritten.
    const bool roundChanged = r != round;
    round = r;
    stage = s;
    for (const auto& o : objects)
        if (o->round == round && o->stage == stage)
            entering.push_back(o.get());
    walk(entering, 1, SCENARIO_ON_CONTENT, nullptr);
    if (roundChanged) {
        RunObject("onroundstart", 1);
        RunObject("onstagestart", 1);
    } else {
        RunObject("onstagestart", 1);
    }
    // A player already in the game will not spawn again for the new stage, so the spawn objects
    // are run here.
    if (uiInGame()) {
        RunObject("onspawn", 1);
        LoadObjects(SCENARIO_ON_SPAWN);
    }
}

// -1 means the next round. A new round begins at stage 1; setting the current round changes
// nothing. Returns the round now in force.
int ScenarioManager::SetRound(int r)
{
    if (r == -1)
        r = round + 1;
    if (r != round)
        OnStageChange(r, 1);
    return round;
}

// -1 means the next stage, within the same round. The current stage is not started again.
int ScenarioManager::SetStage(int s)
{
    if (s == -1)
        s = stage + 1;
    if (s != stage)
        OnStageChange(round, s);
    return stage;
}

// Only logs: at five points of the scenario's terrain tile it sets the drawn ground beside the
// physics ground and the heights other systems read. It returns early until the tile is placed and
// its centre is known.
void ScenarioManager::LogTileGrounds()
{
    const auto* sto = terrainTile ? dynamic_cast<TerrainSTO*>(stoFind(terrainTile)) : nullptr;
    float cx = 0, cy = 0;
    if (!sto || !sto->placed || !trnTileCentre(sto->placed, &cx, &cy))
        return;
    Vec3d origin{0, 0, 0};
    worldGetOrigin(&origin);
    // The centre (just off the edges that meet there) and four points 250 m out.
    static const float kAround[5][2] = {{0.1f, 0.1f}, {-250, -250}, {250, -250}, {-250, 250}, {250, 250}};
    for (const auto& d : kAround) {
        const double x = sto->placed->position[0] + cx + d[0], y = sto->placed->position[1] + cy + d[1];
        trncdGroundHit drawn;
        trncdGroundBelow(-1, float(x - origin.x), float(y - origin.y), &drawn);
        bool onTile = false;
        // The hit may be a child node of the tile, so the parents are climbed until the tile's
        // root is met. Ground belonging to anything else is logged as "none".
        for (const OBJECT* o = drawn.kind >= 0 ? drawn.object : nullptr; o && !onTile; o = o->parent)
            onTile = o == sto->placed;
        double physics = 0;
        const bool ground = physicsGroundUnder(x, y, &physics);
        char drawnText[32] = "none", physicsText[32] = "none";
        if (onTile)
            snprintf(drawnText, sizeof drawnText, "%.2f", origin.z - double(drawn.z));
        if (ground)
            snprintf(physicsText, sizeof physicsText, "%.2f", physics);
        dbgMessage(DBG_TERRAIN, 0, "Scenario tile ground at %.1f %.1f: drawn %s, physics %s", x, y, drawnText,
                   physicsText);
        // What the trees and grass of a loaded supercell, the remote setting and the rain read
        // there: the drawn isle, not the hidden world's supercells under it.
        SupercellSlot* slot = trnFindLoadedSupercell(worldSupercellIndex(x), worldSupercellIndex(y));
        char slotText[32] = "none";
        if (slot)
            snprintf(slotText, sizeof slotText, "%.2f", origin.z - double(trnGetHeightAt(slot, x, y)));
        // The rain is asked from 1.8 above the drawn ground, or above the origin's height where
        // the tile was not hit. The subtraction turns the downward z into a world height.
        const double eye = (onTile ? origin.z - double(drawn.z) : origin.z) + 1.8;
        dbgMessage(DBG_TERRAIN, 0, "Scenario tile heights at %.1f %.1f: supercell %s, terrain %.2f, rain %.2f", x, y,
                   slotText, trnGetGroundHeightAt(x, y), fxWeatherGroundBelow(x, y, eye));
    }
}
