// Damaged models, wrecks, sinking hulks and the death camera. Of the model's "visdamage" group,
// "stub" holds the damaged replacements, "crap" the loose parts and "lodhulk" the hulk.
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/rand.h"
#include "core/world.h"
#include "fx/fxeffect.h"
#include "fx/visdam.h"
#include "fx/visdambody.h"
#include "fx/visdam_local.h"
#include "hud/persview.h"
#include "ml/mlcarrier.h"
#include "phys/physcollider.h"
#include "script/scenario.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "world/dof.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

using namespace visdam;

namespace {

// Contains both DETACH_BITS and one bit more. Code that brings a hidden replacement back must
// clear the whole set, as showing the node alone does not remove these bits.
constexpr uint32_t HIDE_BITS = 0x4044000;    // second word: hidden from drawing, colliders and walks
constexpr uint32_t DETACH_BITS = 0x44000;
constexpr uint32_t VEH_FLAG_WRECKED = 0x20000000;
// Set once a hulk body exists, so a second call of visdamMakeWreck does not make another.
constexpr uint32_t VEH_FLAG_HULK_BODY = 0x80000000;

std::set<int32_t> g_sinking; // rows, ascending

// "visdamage=<name>", bounded.
void damageTag(char (&out)[64], const char* prefix, const char* name)
{
    // The result is cut to 63 characters and always terminated; a null name gives the prefix
    // alone.
    std::snprintf(out, sizeof out, "%s%s", prefix, name ? name : "");
}

void hideNode(OBJECT* node, const char*, void*)
{
    obtreeHide(node);
    obSetFlags2Tree(node, HIDE_BITS);
}

void hideTagged(OBJECT* tree, const char* name)
{
    if (!tree)
        return;
    char tag[64];
    damageTag(tag, "visdamage=", name);
    obForEachTaggedSimple(tree, tag, nullptr, hideNode);
}

// The first node down the first-child chain that is neither a transform nor a DOF node.
OBJECT* firstPlainNode(OBJECT* node)
{
    for (int depth = 0; node && depth < 256; node = node->child, ++depth)
        if ((node->flags & 0xE0000000u) == 0)
            return node;
    return nullptr;
}

// Carries the arguments of visdamShowDamaged through the tree walk's user pointer to detachNode.
// It lives on the caller's stack, so it is valid only during the walk.
struct DetachContext {
    Vehicle* vehicle;
    const char* name;
    int fatal;
    size_t tagLength;
};

void detachNode(OBJECT* node, const char* line, void* user)
{
    DetachContext& c = *static_cast<DetachContext*>(user);
    obClearFlags2Tree(node, DETACH_BITS);
    obtreeShow(node);
    const double angles[3] = {c.vehicle->motion.display.angles[0], c.vehicle->motion.display.angles[1],
                              c.vehicle->motion.display.angles[2]};
    // The part is placed at the vehicle's position with the angles it is displayed at, so it
    // begins where the player sees the vehicle.
    objSetWorldPosition(node, c.vehicle->position, angles);
    int number = 0;
    // A suffix after the tag gives the part's number. For the name "wing" the tag is 14 characters
    // long, so "visdamage=wing_2" has its underscore at index 14 and yields 2. Without a suffix
    // the number is 0.
    if (line && std::strlen(line) > c.tagLength && line[c.tagLength] == '_')
        number = std::atoi(line + c.tagLength + 1);
    visdamCreateDamageBodies(c.vehicle, node, c.name, c.fatal, number);
}

// While its slot plays, the sinking sound's pitch rises by 0.005 every 100 ms.
void sinkPitch(SOUND_SLOT* slot)
{
    if (!slot || !slot->inUse)
        return;
    const int32_t t = now();
    // At most one step is taken per call, however long the gap since the last one.
    if (t - slot->lastUpdateTime >= 100) {
        sndSlotSetPitch(slot->id, slot->pitch + 0.005f);
        slot->lastUpdateTime = t;
    }
}

// The own vehicle's position is the simulated one, another's is the last received. The pointer is
// writable, and visdamSinkUpdate lowers the vehicle through it.
double* trackedPosition(Vehicle* v) { return v->modelData ? v->modelData->state.position : v->motion.received.position; }

} // namespace

namespace visdam {
// Erasing a row that isn't sinking does nothing. It must not run while visdamSinkUpdate walks the
// set, since that could remove the element being visited.
void forgetSinking(int32_t row) { g_sinking.erase(row); }
} // namespace visdam

void visdamShowDamaged(Vehicle* v, const char* name, int showReplacement, int detachParts, int fatal)
{
    if (!v || !v->objectData || !name)
        return;
    VehicleObjectData* d = v->objectData;
    char tag[64];
    damageTag(tag, "visdamage=", name);
    if (showReplacement && d->stub) {
        OBJECT* n = nullptr;
        // The walk visits all tagged nodes, but only the first is kept and shown as the
        // replacement.
        obForEachTaggedSimple(d->stub, tag, &n, [](OBJECT* node, const char*, void* user) {
            OBJECT*& first = *static_cast<OBJECT**>(user);
            if (!first)
                first = node;
        });
        if (n) {
            // hideNode sets these bits on the whole subtree, so they have to be cleared along with
            // making the nodes visible.
            obClearFlags2Tree(n, HIDE_BITS);
            obClearFlags3Tree(n, OBJECT3_LOCKED);
            obtreeShow(n);
        }
    }
    if (detachParts && d->crap) {
        DetachContext c{v, name, fatal, std::strlen(tag)};
        obForEachTagged(d->crap, tag, &c, detachNode);
    }
}

int visdamApplyDamagedModel(Vehicle* v, const char* name, int parentsUndamaged, int detach)
{
    if (!v || !name)
        return -1;
    v->vis.applyingDamage = 1;
    if (!v->objectData)
        return -1;
    VehicleObjectData* d = v->objectData;
    bool fatal = false;
    // For the own vehicle the component table decides what fails and whether that is fatal. For
    // others there is no table to ask, and only the name "hulk" makes a wreck.
    if (isOwn(v)) {
        if (VehicleComponentTable* t = v->modelData->components)
            for (int i = 0; i < t->count; ++i) {
                VehicleComponent& c = t->components[i];
                // Components that have already failed are skipped. This also ends the recursion
                // below when triggers refer to each other.
                if (c.state != VEH_COMP_LIVE && c.state != VEH_COMP_DORMANT)
                    continue;
                bool named = false;
                for (int k = 0; k < 4 && c.visDamage[k][0] && !named; ++k)
                    named = std::strncmp(c.visDamage[k], name, sizeof c.visDamage[k]) == 0;
                const bool triggered =
                    !named && c.triggerName[0] && std::strncmp(c.triggerName, name, sizeof c.triggerName) == 0;
                if (!named && !triggered)
                    continue;
                // A dormant component is only woken by the first damage; it takes another call to
                // make it fail.
                if (c.state == VEH_COMP_DORMANT) {
                    c.state = VEH_COMP_LIVE;
                } else {
                    // The failure's own effects too: a canopy flies off, an engine's sounds stop.
                    mlComponentFailed(v->modelData, &c, triggered ? 1 : 0);
                    fatal = fatal || c.hulkIfFail;
                }
                // A trigger shows the component's own damage (the name differs, so this never
                // comes back here for the same component).
                if (triggered && c.visDamage[0][0]) {
                    // The name may fill its field without a terminator, so it is copied into a
                    // zeroed buffer one byte longer. The 0 passed for the parents keeps the
                    // replacement model hidden.
                    char own[sizeof c.visDamage[0] + 1] = {};
                    std::memcpy(own, c.visDamage[0], sizeof c.visDamage[0]);
                    visdamApplyDamagedModel(v, own, 0, detach);
                }
            }
    } else {
        fatal = std::strcmp(name, "hulk") == 0;
    }
    // The intact part is hidden before its replacement is shown. Then the replacements of its
    // child states are hidden, as they would otherwise float where the parent used to be.
    hideTagged(d->root, name);
    visdamShowDamaged(v, name, parentsUndamaged, detach, fatal);
    if (d->stub && v->type)
        for (int i = 0; i < VEH_MAX_STATES && v->type->states[i].name[0]; ++i)
            if (std::strncmp(v->type->states[i].parentName, name, 32) == 0)
                hideTagged(d->stub, v->type->states[i].name);
    visdamSetPartStateByName(v, name, 1);
    if (fatal) {
        visdamMakeWreck(v, detach);
    } else if (isOwn(v)) {
        if (d->lineCollider) {
            char tag[64];
            damageTag(tag, "visdamageon=", name);
            // Collision shapes tagged for this damage are put to use now: they start to collide
            // but stay out of sight.
            obForEachTaggedSimple(d->lineCollider, tag, nullptr, [](OBJECT* node, const char*, void*) {
                obtreeHide(node);
                node->flags2 &= ~uint32_t(OBJECT2_NOCOLLIDE);
            });
        }
        v->vis.damageDisplayChanged = 1;
    }
    return 0;
}

int visdamMakeWreck(Vehicle* v, int detach)
{
    const Vehicle* player = playerGetVehicle();
    // Nothing is changed unless the model has a hulk, the type has a "hulk" state and the player
    // has a vehicle, whose type is needed below to choose the kind of hulk.
    if (!v || !v->objectData || !v->objectData->lodHulk || visdamFindPart(v, "hulk") < 0 || !player || !player->type)
        return -1;
    VehicleObjectData* d = v->objectData;
    // Never drawn: the empty range for the detail pass, and the trees hidden, since the draw goes
    // by the visible bits and not by these ranges.
    for (OBJECT* lod : d->lods) {
        if (OBJECT* n = firstPlainNode(lod))
            n->lodInSq = n->lodOutSq = 0;
        obtreeHide(lod);
    }
    const bool aircraft = category(v) == VEH_TYPE_AIR;
    // A hulk gets a body of its own offline, if it isn't the player's vehicle, or when an aircraft
    // is wrecked while the player is not in one. Online, a tank wrecked near a tank player gets
    // only colliders attached to the existing geometry.
    const bool wantBody = !(v->flagWord & VEH_FLAG_HULK_BODY) &&
                          ((!rnmainOnline && v != player) || (player->type->Type != VEH_TYPE_AIR && aircraft));
    if (v->vis.crashHiddenNode)
        obtreeHide(v->vis.crashHiddenNode);
    if (isOwn(v)) {
        if (VehicleComponentTable* t = v->modelData->components)
            for (int i = 0; i < t->count; ++i) {
                VehicleComponent& c = t->components[i];
                if (c.state == VEH_COMP_FAILED || !c.visDamage[0][0])
                    continue;
                // The remaining components are marked failed directly, without mlComponentFailed,
                // so their own failure effects don't run. Marking them also keeps a later damage
                // call from failing them again.
                c.state = VEH_COMP_FAILED;
                hideTagged(d->root, c.visDamage[0]);
                if (!(aircraft && v->modelData->crashed == 1))
                    visdamShowDamaged(v, c.visDamage[0], 1, detach, 1);
                visdamSetPartStateByName(v, c.visDamage[0], 1);
            }
    }
    OBJECT* hulk = d->lodHulk;
    hulk->flags2 &= ~uint32_t(OBJECT2_NOCHILDREN);
    obtreeShow(hulk);
    auto makeBody = [&] {
        visdamMakeHulkBody(v, hulk);
        v->flagWord |= VEH_FLAG_HULK_BODY;
    };
    // From here on the hulk's first plain node stands in for the vehicle's walk and outside
    // models, and there is no inside any more.
    if (OBJECT* n = firstPlainNode(hulk)) {
        d->walk = d->outside = n;
        d->inside = nullptr;
        if (wantBody)
            makeBody();
        else
            physAttachTreeColliders(n, v->physicsGeom, 0x8000, 0, false, false, false, v);
        n->lodInSq = 0;
        // The ranges are squared, so the hulk is drawn from 0 up to a distance of 10000.
        n->lodOutSq = 100000000.0f;
    } else if (wantBody) {
        makeBody();
    }
    visdamSetPartStateByName(v, "hulk", 1);
    if (isOwn(v))
        v->vis.damageDisplayChanged = 1;
    // This also hides the replacements the component loop has just shown, so of that loop only the
    // loose parts remain visible beside the hulk.
    if (d->stub)
        hideNode(d->stub, nullptr, nullptr);
    // A vehicle marked as a hulk already gets no crash explosion.
    if (!(v->markFlags & VEH_MARK_HULK))
        visdamSetPartStateByName(v, "crashexplosion", 1);
    v->vis.applyingDamage = 0;
    if (d->hitMap)
        physEnableTreeColliders(d->hitMap, false, true);
    if (isOwn(v))
        persOnOwnDeath(2);
    v->flagWord |= VEH_FLAG_WRECKED;
    dbgMessage(DBG_VEHICLE, 2, "Vehicle index %d %s is a wreck: its levels hidden, its hulk shown", int(v->vehicleId),
               v->handle);
    return 0;
}

void visdamHulkSink(int32_t row, int32_t duration, float rate)
{
    VehicleEffectRow* r = rowWithVehicle(row);
    if (!r)
        return;
    // A burning hull is put out before it goes under, but smoke that has started is left alone.
    // The effect may have ended by itself, so it is finished only while active; the row's pointer
    // is dropped in both cases.
    if (r->hullFire != VISDAM_HULK_SMOKE_STARTED && r->hullFireEffect) {
        if (fxGroupIsActive(r->hullFireEffect))
            fxFinishEffect(r->hullFireEffect);
        r->hullFireEffect = nullptr;
        r->hullFire = 0;
    }
    r->sinkStart = now();
    r->sinkDuration = duration;
    r->sinkRate = rate;
    r->flags |= 1;
    // Entered before the sound is set up, so the hulk sinks even when no sound slot is free.
    g_sinking.insert(row);
    const int id = sndSlotAlloc();
    if (id < 0)
        return;
    const double* p = trackedPosition(r->vehicle);
    sndSlotSetName(id, "sounds/hulksink.wav");
    // A random value from 0 to 1 gives a pitch from 0.7 to 1.0, from which sinkPitch then climbs.
    sndSlotInitPitch(id, 0.7f + 0.3f * persRandomUnit());
    sndSlotInitVolume(id, 1);
    sndSlotSetPriority(id, 1);
    sndSlotSetKind(id, SND_KIND_ONCE_SECONDARY);
    sndSlotSetMode(id, SND_MODE_WORLD);
    sndSlotSetPosition(id, p[0], p[1], p[2]);
    sndSlotInitMinDistance(id, 10);
    sndSlotInitMaxDistance(id, 40);
    sndSlotSetFrameCallback(id, sinkPitch);
    sndSlotStart(id);
}

void visdamSinkUpdate()
{
    std::vector<int32_t> done;
    const int32_t elapsed = int32_t(gmlpFrameTime - gmlpPrevFrameTime);
    for (int32_t row : g_sinking) {
        VehicleEffectRow* r = rowWithVehicle(row);
        if (!r) {
            done.push_back(row);
            continue;
        }
        if (!(r->flags & 1))
            continue;
        // The rate is distance per millisecond. At 0.0005 a 20 ms frame lowers the hulk by 0.01,
        // and a duration of 10000 ms by about 5 in all. When the time is up the row is marked
        // done.
        if (now() - r->sinkStart < r->sinkDuration)
            trackedPosition(r->vehicle)[2] -= double(elapsed) * r->sinkRate;
        else
            r->done = 1;
        if (r->done)
            done.push_back(row);
    }
    // Released after the walk: the release frees the row and so changes the set.
    for (int32_t row : done) {
        g_sinking.erase(row);
        // The row is looked up again, because an earlier release in this loop may have emptied it.
        if (VehicleEffectRow* r = rowWithVehicle(row))
            vehReleaseVehicle(r->vehicle);
    }
}

namespace {
// The one death camera's state, kept between frames. Positions are world coordinates, and
// lastTarget is in float so that it can be compared with the rounded position.
struct DeathCamera {
    double camera[3], target[3];
    float lastTarget[3];
    int32_t deadline;
} g_camera;
} // namespace

bool visdamDeathCamera(double* camera, double* target)
{
    Vehicle* own = playerGetVehicle();
    if (!own || !own->modelData)
        return true;
    DeathCamera& c = g_camera;
    const double* p = own->modelData->state.position;
    // A call without a camera starts the sequence and picks the spot; it must come before the
    // calls that read the camera back.
    if (!camera) {
        std::memcpy(c.target, p, sizeof c.target);
        const double h = own->heading;
        const double a1[2] = {std::cos(h), std::sin(h)}, a2[2] = {-std::sin(h), std::cos(h)};
        const double s = persRandomUnit() > 0.5f ? -1.0 : 1.0;
        // The two vectors are at right angles and follow the heading. At heading 0 the camera
        // stands 20 to a random side along x, 100 along y and 20 above the vehicle. It then stays
        // there while the target follows the wreck.
        c.camera[0] = c.target[0] + 20 * s * a1[0] + 100 * a2[0];
        c.camera[1] = c.target[1] + 20 * s * a1[1] + 100 * a2[1];
        c.camera[2] = c.target[2] + 20;
        c.deadline = now() + 1000;
        c.lastTarget[0] = c.lastTarget[1] = c.lastTarget[2] = 0;
    }
    std::memcpy(c.target, p, sizeof c.target);
    // Offline, the life ends a second after the wreck comes to rest, unless the player is
    // choosing where to go next.
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    if (scenario && scenario->IsActive() && own->endedTime == 0) {
        bool moved = false;
        // Both sides are compared as floats; an unrounded double would nearly always differ from
        // the stored value and the wreck would never seem to rest.
        for (int i = 0; i < 3; ++i)
            moved = moved || float(c.target[i]) != c.lastTarget[i];
        if (moved) {
            for (int i = 0; i < 3; ++i)
                c.lastTarget[i] = float(c.target[i]);
            // Each movement puts the end off by another second, so the deadline passes only after
            // a full second at rest.
            c.deadline = now() + 1000;
        }
        if (now() - c.deadline > 0 && !uiFindView("despawn")) {
            scenario->SetFlag(1024);
            vehEndOwnVehicle(2);
            // Set 4 seconds into the past, and no longer 0, so this block does not end the same
            // life again.
            own->endedTime = uint32_t(now() - 4000);
        }
    }
    Vec3d o;
    worldGetOrigin(&o);
    if (camera) {
        // The camera is handed out relative to the world origin with x and y reversed: an origin
        // at 1000 and a camera at 900 give 100. Height is passed on unchanged.
        camera[0] = o.x - c.camera[0];
        camera[1] = o.y - c.camera[1];
        camera[2] = c.camera[2];
    }
    if (target) {
        target[0] = o.x - c.target[0];
        target[1] = o.y - c.target[1];
        target[2] = c.target[2];
    }
    return true;
}
