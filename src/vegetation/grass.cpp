// The grass module: the one renderer, the type registry, the placement requests and the visible
// list; the per-frame entries and the removal and queueing operations other areas call.
#include "vegetation/grass.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/mtrand.h"
#include "core/rand.h"
#include "core/sfhash.h"
#include "hud/pers.h"
#include "ml/ownstate.h"
#include "phys/physspace.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/shadow.h"
#include "render/vertexbuffer.h"
#include "script/scenario.h"
#include "vegetation/clutter.h"
#include "world/trnent.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>

namespace {

// Keeps the whole grass state in one static object and drives it each frame. Placement requests
// wait in a map by key until the renderer's update turns them into patches, and drawing then picks
// one of four variants. The visible list holds bare pointers to patches the renderer owns, so the
// module functions that destroy patches clear or filter that list first. Types and patches live
// until grassKill, which grassCreate runs before it builds a new renderer.
struct GrassState {
    std::unique_ptr<ArboraGrassDeprecated> renderer;
    bool enabled = true;
    int cardMode = 2;
    bool loaded = false;
    std::map<std::string, std::unique_ptr<GrassType>> types;
    std::vector<std::string> kindNames[7];
    std::vector<GrassPatch*> visible;
    std::map<uint64_t, std::unique_ptr<GrassRequest>> requests;
};

GrassState& state()
{
    static GrassState s;
    return s;
}

void freeRequests()
{
    state().requests.clear();
}

} // namespace

GrassType::~GrassType()
{
    // The rays belong to the query's space, which it destroys.
    rayHeight.clear();
    query.reset();
}

// ---------------------------------------------------------------- module state shared with the other grass files

int grassCardMode() { return state().cardMode; }
void grassSetCardMode(int mode) { state().cardMode = mode; }
bool grassEnabled() { return state().enabled; }
void grassSetLoaded(bool on) { state().loaded = on; }
bool grassIsLoaded() { return state().loaded; }
ArboraGrassDeprecated* grassGetRenderer() { return state().renderer.get(); }
// The grassKill here also drops types and requests when a renderer is already installed, so
// register types after this call, not before it.
void grassInstallRenderer(std::unique_ptr<ArboraGrassDeprecated> renderer)
{
    grassKill();
    state().renderer = std::move(renderer);
}
const std::map<uint64_t, std::unique_ptr<GrassRequest>>& grassRequests() { return state().requests; }
const std::vector<GrassPatch*>& grassVisible() { return state().visible; }
std::vector<GrassPatch*>& grassVisibleList() { return state().visible; }

GrassType* grassFindType(const char* name)
{
    if (!name)
        return nullptr;
    auto it = state().types.find(name);
    return it == state().types.end() ? nullptr : it->second.get();
}

const std::vector<std::string>& grassTypeNames(int kind)
{
    static const std::vector<std::string> none;
    return kind >= 0 && kind < 7 ? state().kindNames[kind] : none;
}

void grassRegisterType(std::unique_ptr<GrassType> type)
{
    GrassState& s = state();
    // Name and kind are copied out first because the pointer is empty after the move below.
    const std::string name = type->name;
    const int kind = type->kind;
    s.types[name] = std::move(type);
    if (kind >= 0 && kind < 7) {
        auto& names = s.kindNames[kind];
        // A name registered again is listed once, so it gets no extra weight in the modulo picks.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
}

const std::map<std::string, std::unique_ptr<GrassType>>& grassTypes() { return state().types; }

// ---------------------------------------------------------------- lifecycle

void grassKill()
{
    GrassState& s = state();
    // Without a renderer nothing is freed: types registered and requests queued beforehand stay.
    if (!s.renderer)
        return;
    s.loaded = false;
    extern void grassReleaseTextures();
    grassReleaseTextures();
    // Teardown runs from the holder of pointers to what they point at: the visible list, then the
    // patches, then the types the patches refer to. The renderer goes last because the patches are
    // cleared through it.
    s.visible.clear();
    s.renderer->clearPatches();
    s.types.clear();
    for (auto& names : s.kindNames)
        names.clear();
    freeRequests();
    s.renderer.reset();
}

void grassCreate()
{
    // A renderer made earlier (scenario unload, scenario terrain) goes whole first, so that the
    // new one loads its types, materials and buffers afresh.
    grassKill();
    GrassState& s = state();
    if (oglIsLegacyProfile())
        s.renderer = std::make_unique<ArboraGrassDeprecated>();
    else
        s.renderer = std::make_unique<ArboraGrass>();
    s.renderer->vertexBuffer = new oglVertexBuffer();
    // The legacy draw adds each patch's height list as a client array beside the type's mesh.
    if (oglIsLegacyProfile())
        s.renderer->vertexBuffer->setContextArrays(true);
    s.renderer->grassLoad();
    // Needs the types that grassLoad has just put in the registry.
    grassBuildTypeQueries();
    size_t cards = 0;
    for (const auto& [name, type] : s.types)
        cards += size_t(type->cardCount);
    dbgMessage(1, 1, "Grass: %zu types (%zu field, %zu clutter, %zu object), %zu cards (%s path)", s.types.size(),
               s.kindNames[GRASS_KIND_FIELD].size(), s.kindNames[GRASS_KIND_CLUTTER].size(),
               s.kindNames[GRASS_KIND_OBJECT].size(), cards, oglIsLegacyProfile() ? "legacy" : "core");
}

void grassRecreate()
{
    grassKill();
    grassCreate();
}

void grassUpdate()
{
    if (ArboraGrassDeprecated* r = grassGetRenderer())
        r->update();
}

void grassCull()
{
    if (ArboraGrassDeprecated* r = grassGetRenderer())
        r->cull();
}

namespace {

bool scenarioMode()
{
    const ScenarioManager* m = ScenarioManager::GetInstance();
    return m && m->IsActive();
}

} // namespace

bool grassScenarioMode() { return scenarioMode(); }

void grassDraw()
{
    ArboraGrassDeprecated* r = grassGetRenderer();
    if (!r)
        return;
    // The receiver test comes first, so the shadow map instance is not asked for when there are no
    // receivers.
    const bool shadowed = shadowReceivers != 0 && ShadowMap::instance()->isActive();
    const bool scenario = scenarioMode();
    if (shadowed)
        scenario ? r->drawScenarioShadowed() : r->drawShadowed();
    else
        scenario ? r->drawScenario() : r->drawPlain();
}

void grassSetEnabled(bool on)
{
    state().enabled = on;
    // Patches and queued requests are kept; only the list of what to draw is emptied.
    state().visible.clear();
}

void grassClearRequests()
{
    state().visible.clear();
    freeRequests();
}

void grassClearPatches()
{
    if (ArboraGrassDeprecated* r = grassGetRenderer()) {
        state().visible.clear();
        r->clearPatches();
    }
}

bool grassRemovePatch(uint32_t key)
{
    // No request outlives the object it names: its request goes with the patch.
    auto& requests = state().requests;
    // Request keys have 64 bits and patch keys 32, so the low halves are compared: key 5 removes
    // both request 5 and request 0x100000005.
    for (auto it = requests.begin(); it != requests.end();)
        it = uint32_t(it->first) == key ? requests.erase(it) : std::next(it);
    if (ArboraGrassDeprecated* r = grassGetRenderer()) {
        auto& visible = state().visible;
        // Must come before removePatch, which destroys the patch whose key this test reads.
        visible.erase(std::remove_if(visible.begin(), visible.end(), [&](GrassPatch* p) { return p->key == key; }),
                      visible.end());
        r->removePatch(key);
    }
    return true;
}

bool grassRemoveCell(const char* name)
{
    const uint32_t key = sfHashName(name);
    if (ArboraGrassDeprecated* r = grassGetRenderer()) {
        auto& visible = state().visible;
        visible.erase(std::remove_if(visible.begin(), visible.end(), [&](GrassPatch* p) { return p->key == key; }),
                      visible.end());
        r->removePatch(key);
    }
    // An exact match on the widened hash, the same key grassQueueNamedRequest stores.
    state().requests.erase(key);
    return true;
}

void grassForgetReadinessObject(const trnObjectEntry* entry)
{
    // Requests that wait for no object have a null ready pointer, so a null entry would match and
    // drop all of them.
    if (!entry)
        return;
    auto& requests = state().requests;
    for (auto it = requests.begin(); it != requests.end();)
        it = it->second->ready == entry ? requests.erase(it) : std::next(it);
}

bool grassQueueRequest(const double position[3], const char* typeName, uint64_t key, float maxDistance,
                       trnObjectEntry* ready, OBJECT* carrier)
{
    // Key 0 is refused, which also refuses a name that hashes to 0.
    if (!state().enabled || !typeName || !position || key == 0)
        return false;
    auto r = std::make_unique<GrassRequest>();
    for (int i = 0; i < 3; ++i)
        r->position[i] = position[i];
    r->typeName = typeName;
    r->key = key;
    r->ready = ready;
    r->carrier = carrier;
    r->queued = gmlpFrameTime;
    r->maxDistance = maxDistance;
    r->onObject = 1;
    // A second request under the same key replaces the waiting one, and its wait starts again.
    state().requests[key] = std::move(r);
    return true;
}

bool grassQueueNamedRequest(const double position[3], const char* typeName, const char* keyName, float maxDistance,
                            trnObjectEntry* ready, OBJECT* carrier)
{
    if (!keyName)
        return false;
    return grassQueueRequest(position, typeName, sfHashName(keyName), maxDistance, ready, carrier);
}

const char* grassPickFieldTypeName(const double position[2])
{
    const auto& names = state().kindNames[GRASS_KIND_FIELD];
    if (names.empty() || !position)
        return nullptr;
    const double fx = position[0] - std::trunc(position[0]);
    const double fy = position[1] - std::trunc(position[1]);
    // Only the fractions count, so a place gets the same name each time while the list is
    // unchanged. For (100.5, 200.25) the sum is 3579.5 + 3784.25 = 7363.75, cut to 7363; with five
    // names that is index 3. Whole-number coordinates give index 0.
    const double v = fx * 7159.0 + fy * 15137.0;
    // The integer part as an unsigned 32-bit value (negative parts wrap).
    const uint32_t index = uint32_t(int64_t(v));
    return names[index % names.size()].c_str();
}

const char* grassPickClutterTypeName()
{
    const auto& names = state().kindNames[GRASS_KIND_CLUTTER];
    if (names.empty())
        return nullptr;
    // The pointer leads into the registry's own string, so copy the name if it must outlive a
    // change to the list; a queued request does.
    return names[size_t(randNext()) % names.size()].c_str();
}

// ---------------------------------------------------------------- the renderer's update

void ArboraGrassDeprecated::update()
{
    // Stands before the early returns so that it runs on frames without requests or an own vehicle
    // too.
    clutterDraw();
    GrassState& s = state();
    if (s.requests.empty())
        return;
    const OwnVehicleState* own = persGetOwnVehicle();
    // The requests stay queued meanwhile, and their waiting time goes on counting.
    if (!own || own->spawnTime == 0)
        return;
    int counted = 0;
    for (auto& [key, request] : s.requests) {
        // Only handled requests count, not those skipped while waiting. The map runs in key order,
        // not queueing order; 20 ready requests take four updates (6, 6, 6, 2).
        if (counted >= GRASS_REQUESTS_PER_FRAME)
            break;
        GrassRequest* r = request.get();
        if (r->onObject && r->ready) {
            // After more than 5000 on the frame clock the request gives up on the object: queued
            // at 1000, it still waits at 6000 and switches at 6001. If the space is still missing
            // it is skipped this once; the next update bypasses this block and places it on the
            // terrain.
            if (gmlpFrameTime - r->queued > 5000)
                r->onObject = 0;
            if (!r->ready->space)
                continue;
        }
        bool placed = true;
        // While grass is disabled a request is used up without being placed, and since placed
        // stays true its clutter item is not released.
        if (s.enabled)
            placed = r->onObject ? placeByRays(r) : placeOnTerrain(r);
        // A refused request is not tried again: it is marked done like the others, and the radial
        // clutter is told to let its item go.
        if (!placed)
            CRadClutter::Forget(key);
        r->done = true;
        ++counted;
    }
    // Erasing waits for this second pass because removing the current entry would invalidate the
    // iterator of the loop above.
    for (auto it = s.requests.begin(); it != s.requests.end();)
        it = it->second->done ? s.requests.erase(it) : std::next(it);
}

// ---------------------------------------------------------------- patches

ArboraGrassDeprecated::~ArboraGrassDeprecated() = default;

GrassPatch* ArboraGrassDeprecated::findOrCreatePatch(uint32_t key, bool* created)
{
    // Indexing inserts an empty pointer for an unknown key, so an empty slot means the patch is
    // new.
    auto& slot = m_patches[key];
    if (created)
        *created = !slot;
    if (!slot) {
        slot = std::make_unique<GrassPatch>();
        slot->key = key;
    }
    return slot.get();
}

GrassPatch* ArboraGrassDeprecated::findPatch(uint32_t key)
{
    auto it = m_patches.find(key);
    return it == m_patches.end() ? nullptr : it->second.get();
}

// Does not touch the visible list, so callers must take the patch out of it first. An unknown key
// does nothing.
void ArboraGrassDeprecated::removePatch(uint32_t key)
{
    m_patches.erase(key);
}

