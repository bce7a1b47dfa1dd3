// Effect groups: the pool, the active and finished sets, spawning, and the per-frame step.
#include "fx/fxeffect.h"

#include "core/dbg.h"
#include "core/mat.h"
#include "core/rand.h"
#include "core/mathutil.h"
#include "fx/datafx.h"
#include "fx/fx.h"
#include "fx/fx_local.h"
#include "fx/fxowned.h"
#include "fx/particlemgr.h"
#include "net/netjournal.h"
#include "veh/veh.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

namespace {

constexpr double kIdentityD[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Flag word 2 of a node animated through its own local matrix.
constexpr uint32_t kAnimatedNode = 0x20000000;

// array and extra own the groups and never move them, so the plain pointers in the other members
// stay valid. A finished group also stays in active until fxFreeEffect takes it out of both.
struct GroupPool {
    std::unique_ptr<TransformEffect[]> array; // the 4096 made at start-up
    std::vector<std::unique_ptr<TransformEffect>> extra; // made when the free list ran dry
    std::deque<TransformEffect*> free;  // a stack: the last freed is taken first
    std::set<TransformEffect*> active;
    std::set<TransformEffect*> finished;
};
GroupPool* g_groups = nullptr;

// A group made outside a started system (tests of callers, tools) still needs a home.
GroupPool& groups()
{
    if (!g_groups)
        g_groups = new GroupPool;
    return *g_groups;
}

// Only makes a note: the group is freed by the next fxUpdateParticles, so nothing is freed while
// the active set is being walked. Marking twice does no harm.
void markFinished(TransformEffect* group) { groups().finished.insert(group); }

// Restart: on, restart pending, start stamped with the clock.
void restartEmitter(EffectEmitter* e)
{
    e->on = true;
    e->restart = true;
    e->startTime = fxNow();
}

// Who holds a vehicle record: a reused record carries another vehicle.
uint64_t vehicleIdentity(const Vehicle* v)
{
    // Mixes the fields into one number to compare, not to take apart. Going through uint32_t first
    // keeps a negative id from filling the upper bits.
    return (uint64_t(uint32_t(v->vehicleId)) << 32) ^ uint64_t(v->createTime) ^ v->hostKey ^
           (uint64_t(uint32_t(v->ident)) << 16);
}

// Until definitions are loaded a spawn only leaves a journal line (what the callers' tests read).
bool noDefinitions(const char* name, const Vec3f& v, int32_t lifetime)
{
    if (fxGetDataFx())
        return false;
    netJournal("fxSpawnEffect %s %.3f %.3f %.3f %u", name ? name : "", v.x, v.y, v.z, uint32_t(lifetime));
    return true;
}

} // namespace

TransformEffect::TransformEffect() { std::memcpy(matrix, kIdentityD, sizeof matrix); }

// Leaves matrix, velocity and emitters as they are. Emitters were emptied by fxFreeEffect; a
// reused group keeps its old matrix until an anchor or fxSetEffectPosition gives it a new one.
void TransformEffect::reset()
{
    flags = 0;
    createdAt = fxNow();
    anchorState = 0;
    gravity = drag = 0;
    enabled = false;
    label = "noname";
    definitionName = "noname";
    anchorObject = nullptr;
    anchorAmmo = nullptr;
    anchorBuilding = nullptr;
    anchorVehicle = nullptr;
    m_vehicleIdentity = 0;
    releaseRequested = false;
    control = nullptr;
    controlMatch = 0;
    // -1 stands for no state run yet, so the first matching damage state starts the emitters.
    lastAnchorState = -1;
    frameHook = nullptr;
}

// Takes the identity at the same moment as the pointer, which is what lets anchorGone notice a
// reused record. Set the vehicle through this method only, or the two will disagree. The vehicle
// limits the group's life but does not place it: followAnchor ignores it.
void TransformEffect::setAnchorVehicle(Vehicle* vehicle)
{
    anchorVehicle = vehicle;
    m_vehicleIdentity = vehicle ? vehicleIdentity(vehicle) : 0;
}

// True as soon as any anchor has ended. A group without anchors is never gone.
bool TransformEffect::anchorGone() const
{
    if (anchorVehicle &&
        (!(anchorVehicle->stateFlags & VEH_STATE_IN_USE) || vehicleIdentity(anchorVehicle) != m_vehicleIdentity))
        return true;
    // Asks by pointer whether the object is still registered, before anything reads from it.
    if (anchorObject && !obIsRegistered(anchorObject))
        return true;
    if (anchorBuilding && !anchorBuilding->live)
        return true;
    if (anchorAmmo && !anchorAmmo->inUse)
        return true;
    return false;
}

// Switches the emitters from outside values. A building's damage state comes first and ends the
// method, so controlMatch has no effect there.
void TransformEffect::applyControls()
{
    if (anchorBuilding) {
        const int32_t state = anchorBuilding->damageState;
        // Leaving the wanted state switches the emitters off once; -1 then makes a later return to
        // that state start them again.
        if (state != anchorState) {
            if (lastAnchorState != -1)
                for (EffectEmitter* e : emitters)
                    e->on = false;
            lastAnchorState = -1;
            return;
        }
        const bool held = control && *control == 0;
        bool offOrLeftOff = false, started = false;
        for (EffectEmitter* e : emitters) {
            if (e->on) {
                if (held) {
                    e->on = false;
                    // Remembering the hold sets lastAnchorState to -1 below, so the emitters start
                    // again when the control is no longer 0.
                    offOrLeftOff = true;
                }
            } else if (state != lastAnchorState) {
                // Emitters start only on entering the state. With the wanted state at 2, the first
                // frame at 2 starts them; one that ends by itself later stays off while the state
                // remains 2.
                if (held || offOrLeftOff) {
                    offOrLeftOff = true;
                } else {
                    restartEmitter(e);
                    started = true;
                }
            }
        }
        if (started)
            dbgPrintf("Building effect %s runs in damage state %d", definitionName.c_str(), int(state));
        lastAnchorState = offOrLeftOff ? -1 : state;
        return;
    }
    if (!control)
        return;
    const int32_t value = *control;
    for (EffectEmitter* e : emitters) {
        // Zero switches off, and a controlMatch of 0 accepts any other value. With controlMatch 2,
        // a value of 1 switches off and 2 switches on. Unlike with a building, an emitter that
        // stopped by itself is started again while the value fits.
        if (value == 0) {
            e->on = false;
        } else if (!e->on) {
            if (controlMatch == 0 || controlMatch == value)
                restartEmitter(e);
        } else if (controlMatch != 0 && controlMatch != value) {
            e->on = false;
        }
    }
}

// The first anchor present decides the place, in the order object, building, ammo. Only a group
// with none of them moves by its own velocity, and only with FXG_SELF_MOVING set.
void TransformEffect::followAnchor()
{
    if (anchorObject) {
        const OBJECT* o = anchorObject;
        float m[16];
        if (o->flags2 & kAnimatedNode) {
            // The node's own local transform on top of its world matrix.
            const float* r = o->localRotation;
            const float* t = o->localTranslation;
            const float local[16] = {r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, t[0], t[1], t[2], 1};
            matMultiply4x4f(m, local, o->matrix);
        } else {
            // Takes the object's orientation and shifts the origin to its local reference point,
            // turned through the matrix.
            std::memcpy(m, o->matrix, sizeof m);
            const float* p = o->localRef;
            m[12] += p[0] * m[0] + p[1] * m[4] + p[2] * m[8];
            m[13] += p[0] * m[1] + p[1] * m[5] + p[2] * m[9];
            m[14] += p[0] * m[2] + p[1] * m[6] + p[2] * m[10];
        }
        matRenderToWorld(matrix, m);
        return;
    }
    if (anchorBuilding) {
        Vec3d p;
        // The building's position is in the render frame and needs converting, while an ammo
        // position is copied as it is. Both leave the group unrotated.
        const float* b = anchorBuilding->position;
        renderToWorld(&p, Vec3f{b[0], b[1], b[2]});
        std::memcpy(matrix, kIdentityD, sizeof matrix);
        matrix[12] = p.x, matrix[13] = p.y, matrix[14] = p.z;
        return;
    }
    if (anchorAmmo) {
        std::memcpy(matrix, kIdentityD, sizeof matrix);
        matrix[12] = anchorAmmo->position[0];
        matrix[13] = anchorAmmo->position[1];
        matrix[14] = anchorAmmo->position[2];
        return;
    }
    if (!(flags & FXG_SELF_MOVING))
        return;
    const float dt = float(fxMsSince(fxNow(), updateStamp)) * 0.001f;
    // Moves with the velocity of the last step; drag and gravity change it afterwards and show in
    // the next one.
    matrix[12] += double(velocity.x) * dt;
    matrix[13] += double(velocity.y) * dt;
    matrix[14] += double(velocity.z) * dt;
    if (drag != 0) {
        const float s = mathFastSqrt(fxv::lengthSq(velocity));
        if (std::fabs(s) <= 0.00001f)
            velocity = {0, 0, 0};
        else
            velocity = fxv::mul(velocity, std::exp(-drag * dt));
    }
    if (gravity != 0)
        velocity.z += gravity * dt;
}

void TransformEffect::update()
{
    const int32_t now = fxNow();
    if (now == updateStamp)
        return;
    // Has to come first, because the hook, the controls and followAnchor may all read the anchor.
    if (anchorGone()) {
        markFinished(this);
        return;
    }
    if (frameHook)
        frameHook(this);
    if (enabled) {
        // Controls, then position, then the emitters, so each emitter steps with this frame's
        // switches and place.
        applyControls();
        followAnchor();
        bool anyOn = false;
        for (EffectEmitter* e : emitters) {
            // Read before the step, so an emitter that switches itself off in it still keeps the
            // group for one more frame.
            anyOn |= e->on;
            e->step(matrix);
            e->lastStepTime = now;
        }
        // Both ways out lie inside the enabled branch: a group that is not enabled waits, and ends
        // only when its anchor does.
        if (((flags & FXG_RELEASE_WHEN_DONE) && !anyOn) || releaseRequested)
            markFinished(this);
    }
    updateStamp = fxMsAdd(now, 1);
}

// Never returns null: an empty free list makes one more group. It is not active until fxInitEffect
// succeeds, so on failure the caller has to hand it back with fxFreeEffect.
TransformEffect* fxAllocEffect()
{
    GroupPool& pool = groups();
    TransformEffect* group;
    if (pool.free.empty()) {
        pool.extra.push_back(std::make_unique<TransformEffect>());
        group = pool.extra.back().get();
    } else {
        group = pool.free.back();
        pool.free.pop_back();
    }
    group->reset();
    return group;
}

// Call it once per allocation: a second call would put the group on the free stack twice and hand
// it to two owners.
void fxFreeEffect(TransformEffect* group)
{
    if (!group)
        return;
    for (EffectEmitter* e : group->emitters)
        fxReleaseEmitter(e);
    group->emitters.clear();
    for (const ParticleRef& r : group->ownedParticles)
        if (Particle2* p = r.get())
            p->dead = 1;
    group->ownedParticles.clear();
    GroupPool& pool = groups();
    // A group is in at most one place: never left in a set once pooled.
    pool.active.erase(group);
    pool.finished.erase(group);
    pool.free.push_back(group);
}

// Makes one emitter for each particle name of each emitter definition: two definitions naming 3
// and 1 particles give 4. Unknown names are passed over. False means no emitter was made and the
// group is not active, so the caller must free it.
bool fxInitEffect(TransformEffect* group, const char* name, const Vec3f& vector, int32_t lifetime, OBJECT* object)
{
    DataFx* data = fxGetDataFx();
    const EffectDef* def = data && name ? data->findEffect(name) : nullptr;
    if (!group || !def || def->emitters.empty())
        return false;
    group->definitionName = name;
    group->anchorObject = object;
    const Vec3d v{vector.x, vector.y, vector.z};
    for (const EmitterDef* ed : def->emitters) {
        for (const std::string& pname : ed->particleEffects) {
            ParticleDef* pd = data->findParticleDef(pname.c_str());
            if (!pd)
                continue;
            EffectEmitter* e = fxTakeEmitter();
            e->initFromDef(ed);
            e->particleMgr = fxGetParticleMgr();
            // A lifetime of 0 means the emitter definition's own.
            e->bind(pd, v, lifetime != 0 ? lifetime : ed->lifetime);
            group->emitters.push_back(e);
        }
    }
    if (group->emitters.empty())
        return false;
    group->updateStamp = fxMsAdd(fxNow(), 1);
    // Last, so that a group which failed is never updated.
    groups().active.insert(group);
    return true;
}

TransformEffect* fxSpawnStandaloneEffect(const char* name, const Vec3f& direction, int32_t lifetime)
{
    DataFx* data = fxGetDataFx();
    const EffectDef* def = data && name ? data->findEffect(name) : nullptr;
    if (!def)
        return nullptr;
    TransformEffect* group = fxAllocEffect();
    // The emitters get a zero vector because here the group itself does the moving.
    if (!fxInitEffect(group, name, Vec3f{0, 0, 0}, lifetime, nullptr)) {
        fxFreeEffect(group);
        return nullptr;
    }
    group->flags |= FXG_RELEASE_WHEN_DONE | FXG_SELF_MOVING;
    group->drag = def->drag;
    group->gravity = def->gravity;
    Vec3f d = direction;
    if (def->flags & EFFECT_RANDOMDIRECTION) {
        if (def->randomdirection <= 0) {
            // No angle given: a random direction out of a cube, brought to unit length below.
            d = {fxRandomRange(-1, 1), fxRandomRange(-1, 1), fxRandomRange(-1, 1)};
        } else {
            const float r1 = fxRandomRange(0, 1), r2 = fxRandomRange(0, 1), r3 = fxRandomRange(0, 1);
            const float phi = 2.0f * r2 * 6.2831855f;
            // Degrees to radians, halved, then scaled by chance: 90 gives at most about 0.785. As
            // a sideways share of the direction, that leans it by up to some 38 degrees.
            const float m = r3 * float(def->randomdirection) * 0.017453f * 0.5f;
            // Any axis not parallel to the direction will do to build the sideways vector p. Near
            // the x axis it changes to y, or p would shrink to nothing.
            const Vec3f h = std::fabs(direction.x) > 0.999f ? Vec3f{0, 1, 0} : Vec3f{1, 0, 0};
            Vec3f p = fxv::sub(h, fxv::mul(direction, fxv::dot(direction, h)));
            fxNormalizeFast(&p);
            const Vec3f q = fxv::cross(direction, p);
            // r1 scales all three parts alike, so normalising cancels it and only m and phi shape
            // the spread.
            d = fxv::add(fxv::add(fxv::mul(direction, r1), fxv::mul(p, std::cos(phi) * m * r1)),
                         fxv::mul(q, std::sin(phi) * m * r1));
        }
        fxNormalizeFast(&d);
    }
    // Without a positive speed the direction itself serves as the velocity, so its length matters
    // then.
    group->velocity = def->speed > 0 ? fxv::mul(d, def->speed) : d;
    group->enabled = true;
    return group;
}

// Null when definitions are not loaded, the name is unknown or no emitter could be made. The group
// belongs to the pool, and its pointer may stand for another effect once this one has finished.
TransformEffect* fxSpawnEffect(const char* name, const Vec3f& vector, int32_t lifetime, OBJECT* object)
{
    if (noDefinitions(name, vector, lifetime))
        return nullptr;
    const EffectDef* def = name ? fxGetDataFx()->findEffect(name) : nullptr;
    if (!def)
        return nullptr;
    // A standalone effect takes the vector as its direction of flight and drops the object, so it
    // is never anchored to it.
    if (def->flags & EFFECT_STANDALONE)
        return fxSpawnStandaloneEffect(name, vector, lifetime);
    TransformEffect* group = fxAllocEffect();
    if (!fxInitEffect(group, name, vector, lifetime, object)) {
        fxFreeEffect(group);
        return nullptr;
    }
    group->enabled = true;
    return group;
}

// Any non-zero state restarts every emitter, even those already running, so calling it each frame
// would keep them at their start.
void fxSetEffectState(TransformEffect* group, int state)
{
    if (!group)
        return;
    const int32_t now = fxNow();
    for (EffectEmitter* e : group->emitters) {
        e->on = state != 0;
        e->restart = state != 0;
        e->startTime = now;
    }
}

void fxSetEffectPosition(TransformEffect* group, const double m[16])
{
    // memcpy must not be given overlapping memory, hence the test for the group's own matrix. An
    // anchored group overwrites this place at its next update.
    if (group && m != group->matrix)
        std::memcpy(group->matrix, m, sizeof group->matrix);
}

void fxSetEffectPosition(TransformEffect* group, const float renderMatrix[16])
{
    if (!group || !renderMatrix)
        return;
    matRenderToWorld(group->matrix, renderMatrix);
}

void fxSetEffectFlags(TransformEffect* group, uint32_t bits)
{
    // Only adds bits; none can be cleared this way.
    if (group)
        group->flags |= bits;
}

void fxFinishEffect(TransformEffect* group)
{
    // The group's next update marks it finished, and the fxUpdateParticles after that frees it.
    if (group)
        group->releaseRequested = true;
}

void fxAttachEffectToAmmo(TransformEffect* group, weapAmmo* ammo)
{
    if (group)
        group->anchorAmmo = ammo;
}

// Needs no stop call: once the projectile is no longer in use, anchorGone ends the group.
TransformEffect* fxSpawnAmmoEffect(weapAmmo* ammo, const char* name)
{
    if (!ammo)
        return nullptr;
    // Our projectiles keep world-frame velocities, the frame the emitters work in.
    const Vec3f v{float(ammo->velocity[0]), float(ammo->velocity[1]), float(ammo->velocity[2])};
    TransformEffect* group = fxSpawnEffect(name, v, 0, nullptr);
    if (!group)
        return nullptr;
    fxAttachEffectToAmmo(group, ammo);
    fxSetEffectState(group, 1);
    return group;
}

// The process generator draws 0..32767 as the divisor expects; the C library's rand() here
// draws up to 2^31 - 1 and would throw the result far outside the range.
float fxRandomRange(float low, float high) { return float(randNext()) / 32767.0f * (high - low) + low; }

void fxNormalizeFast(Vec3f* v)
{
    if (!v)
        return;
    const float sq = fxv::lengthSq(*v);
    // Written this way round so that a NaN length also gives the zero vector.
    if (!(sq > 0)) {
        *v = {0, 0, 0};
        return;
    }
    *v = fxv::mul(*v, mathFastInvSqrt(sq));
}

// ---------------------------------------------------------------- start-up, frame, shutdown

void fxInitParticles()
{
    // Definitions, emitters, the particle manager and the groups must all exist before the
    // building effects at the end can be made. To start again, run KillFxSystem first, or the free
    // stack would keep pointers into the replaced array.
    fxInitDataFx();
    fxCreateEmitterPool();
    fxInitParticleMgr();
    GroupPool& pool = groups();
    pool.array = std::make_unique<TransformEffect[]>(FX_GROUP_POOL);
    // Freeing an empty group is simply how it gets onto the free stack.
    for (int i = 0; i < FX_GROUP_POOL; ++i)
        fxFreeEffect(&pool.array[size_t(i)]);
    // The start-up world's buildings loaded before the definitions: their effects start now.
    for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next)
        fxCreateBuildingEffects(e);
}

void fxUpdateParticles()
{
    if (!fxGetParticleMgr() || !g_groups || !g_groups->array)
        return;
    fxPlaceSettingEffect();
    // Runs ahead of the group updates, so control values set in these calls reach applyControls in
    // the same frame.
    fxGetParticleMgr()->update();
    fxRefreshCombatSmoke();
    fxSyncVehicleEffectControls();
    GroupPool& pool = *g_groups;
    // Moved out first because fxFreeEffect erases from pool.finished, which would break a walk
    // over that set. These are the groups marked up to now; those marked by the updates below wait
    // for the next frame.
    const std::set<TransformEffect*> done = std::move(pool.finished);
    pool.finished.clear();
    for (TransformEffect* g : done)
        fxFreeEffect(g);
    for (auto it = pool.active.begin(); it != pool.active.end();) {
        // The iterator moves on before the update, so the walk survives if the group leaves the
        // set during it.
        TransformEffect* g = *it++;
        g->update();
    }
}

void KillFxSystem()
{
    if (g_groups) {
        // Groups go first: freeing one returns its emitters to their pool and marks its particles,
        // so both must still exist. The set is moved out because each free erases from it.
        const std::set<TransformEffect*> active = std::move(g_groups->active);
        g_groups->active.clear();
        for (TransformEffect* g : active)
            fxFreeEffect(g);
        g_groups->finished.clear();
    }
    fxDestroyEmitterPool();
    fxKillParticleMgr();
    fxKillDataFx();
    delete g_groups;
    // Null makes the counts below read 0 and lets groups() start a new pool later.
    g_groups = nullptr;
    dbgMessage(DBG_OLD, 2, "[KillFxSystem]");
}

size_t fxActiveGroupCount() { return g_groups ? g_groups->active.size() : 0; }
size_t fxFinishedGroupCount() { return g_groups ? g_groups->finished.size() : 0; }
// Creates the pool if there is none, as it must return a reference. That reference ends with
// KillFxSystem.
const std::set<TransformEffect*>& fxActiveGroups() { return groups().active; }
size_t fxFreeGroupCount() { return g_groups ? g_groups->free.size() : 0; }
// Compares the pointer without reading the group, so an outdated pointer may be asked about.
bool fxGroupIsActive(const TransformEffect* group)
{
    return g_groups && g_groups->active.count(const_cast<TransformEffect*>(group)) != 0;
}

