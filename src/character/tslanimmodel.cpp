// Trooper records and their models, level of detail, animation events, footsteps, movement sounds,
// bone and fire point matrices and the shot hit test.
#include "character/fpadjust.h"
#include "character/fpkits.h"
#include "character/tslanim.h"
#include "character/tslweapon.h"
#include "fps/fpsfx.h"
#include "character/tslanim_local.h"

#include "app/pi.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/mathutil.h"
#include "core/pref.h"
#include "core/world.h"
#include "fps/fps.h"
#include "fx/fxeffect.h"
#include "hud/ldscr.h"
#include "hud/pers.h"
#include "net/netjournal.h"
#include "ml/ml.h"
#include "phys/fptpsragdoll.h"
#include "skeletal/tsn.h"
#include "sound/sndslot.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/trncd.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <cmath>
#include <cstring>

namespace {

// Vectors are rows in this layout, so elements 12 to 14 hold the translation. The matrix serves as
// the starting world matrix and as the fallback when a bone isn't found.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Set at the end of startUp and cleared by tslAnimKill. tslAnimCreateModel tests it too, so a
// trooper made before tslAnimInit triggers the loading itself.
bool g_initialised = false;

TSL_POOL<tslAnimTrooper>& trooperPool()
{
    // A function-local static is built on first use, so the pool doesn't depend on the order in
    // which other files' globals are constructed.
    static TSL_POOL<tslAnimTrooper> pool(16, 16, false);
    return pool;
}
std::vector<tslAnimTrooper*>& troopers()
{
    // Holds the live records without owning them: tslAnimCreateModel adds each one,
    // tslAnimReleaseModel erases it, and the memory belongs to the pool.
    static std::vector<tslAnimTrooper*> list;
    return list;
}

// Weapon level-of-detail factor by TPS weapon type.
float weaponLodFactor(int type)
{
    // The factor multiplies the switch distances 20, 75, 125 and 200 in tslAnimCreateModel. A
    // rifle with 2 switches at 40, 150, 250 and 400, while a grenade with 0.1 switches at 2, 7, 12
    // and 20 after truncation.
    switch (type) {
    case TPS_WEAPONTYPE_RIFLE: case TPS_WEAPONTYPE_SMG: case TPS_WEAPONTYPE_PISTOL: case TPS_WEAPONTYPE_LMG:
    case TPS_WEAPONTYPE_ATR: case TPS_WEAPONTYPE_LTMORTAR: case TPS_WEAPONTYPE_ROCKET:
        return 2.0f;
    case TPS_WEAPONTYPE_GRENADE:
        return 0.1f;
    case TPS_WEAPONTYPE_SATCHEL: case TPS_WEAPONTYPE_BINOCS: case TPS_WEAPONTYPE_KNIFE: case TPS_WEAPONTYPE_MAP:
    case TPS_WEAPONTYPE_BUILD:
        return 0.5f;
    default:
        return 1.0f;
    }
}

int32_t now() { return int32_t(tslClockMs()); }

// The step sound of a surface, pose, movement and foot (strafes use FORWARD).
int soundMove(int move)
{
    return move == TPS_MOVETYPE_STRAFE_LEFT || move == TPS_MOVETYPE_STRAFE_RIGHT ? int(TPS_MOVETYPE_FORWARD) : move;
}

// Guards the [pose][move] sound tables. Pose and move may be -1 or out of range, so callers test
// here before they index.
bool inTable(int pose, int move) { return pose >= 0 && pose < 5 && move >= 0 && move < 14; }

void resetSoundState(tslAnimTrooper* t)
{
    // Forgets the slots without stopping them, so it suits only a record that has nothing playing.
    // A state with live sounds goes through tslAnimStopSounds instead.
    t->soundState = tslAnimSoundState{};
    t->soundState.owner = t;
    t->soundState.loopSlot = t->soundState.waterSlot = -1;
    // No real pose or move is -1, so the first tslAnimUpdateSounds can't mistake the state for
    // unchanged.
    t->soundState.lastPose = t->soundState.lastMove = -1;
}

void playBasePose(tslAnimTrooper* t)
{
    tslAnimationBlend* base = tslTPSGetData().basePose;
    if (!base)
        return;
    if (!tslPlayBlend(t->skeletonModel, base, 1)) {
        tslLog("Failed to play base pose blend!");
        return;
    }
    // The ease-in of 0 brings the pose in without a fade, so a new or reset skeleton has a pose at
    // once; only the way out is smoothed, over 0.1.
    tslBlendControlSetEaseInDuration(t->skeletonModel, base, 0.0f);
    tslBlendControlEaseOut(t->skeletonModel, base, 0.1f);
    tslBlendControlSetWeights(t->skeletonModel, base, 1, 0, 0, 0);
}

// The start-up steps; fxFailureStops: a failed shell-casing collection leaves it uninitialised.
int startUp(bool fxFailureStops)
{
    ldscrPrintStatus("loading.animations.tps");
    tslLoadBlendSets();
    ldscrPrintStatus("loading.animations.fps");
    fpLoadFPSAnimationSets();
    tslFillWeaponTable();
    ldscrPrintStatus("loading.animations.grandma");
    tslInit();
    tslLog("Total bits used = %d", tslAnimKeyWidthTotal());
    ldscrPrintStatus("loading.animations.fx");
    if (!fpFPSfxInit()) {
        dbgPrintf("[tslAnimInit] fpFPSfxInit FAILED! - Usually NO .mdl files");
        // tslAnimInit passes true and reports the failure to its caller. The late start from
        // tslAnimCreateModel passes false and carries on without the effects, since it needs the
        // models and tables more.
        if (fxFailureStops)
            return 0;
    }
    ldscrPrintStatus("loading.animations.kits");
    fpKitLoad();
    g_initialised = true;
    return 1;
}

} // namespace

// ---------------------------------------------------------------- start-up and shutdown

bool tslAnimIsInitialised() { return g_initialised; }

int tslAnimInit()
{
    // A repeated call succeeds without loading anything twice.
    if (g_initialised)
        return 1;
    return startUp(true);
}

void tslAnimKill()
{
    // Works on a copy because tslAnimReleaseModel erases from the live list, which would
    // invalidate the iterators of a loop over it.
    std::vector<tslAnimTrooper*> list = troopers();
    for (tslAnimTrooper* t : list)
        tslAnimReleaseModel(t->object);
    // The troopers go first, while the tables and the model layer they use are still up; the
    // shared data and tslKill follow further down.
    troopers().clear();
    trooperPool().drain();
    tslAnimFreeCorpsePool();
    tslAnimFreeRays();
    tslAnimForgetMaterials();
    fpFPSResetState();
    tslFreeBlendSets();
    fpTPSFreeRagdolls();
    tslKill();
    fpFPSfxKill();
    fpKitKill();
    g_initialised = false;
    dbgPrintf("[tslAnimKill]");
}

// Constant, so the outcome of tslAnimVehicleModel rests on the object alone.
int tslAnimTrooperObjectReady() { return 1; }
int tslAnimTrooperCount() { return int(troopers().size()); }

tslAnimTrooper* tslAnimGetTrooper(OBJECT* object)
{
    // The user pointer is cast without a check, so the object must be a trooper's. Code that can
    // meet other kinds of object has to test the draw hook first, as tslAnimSegmentHitTest does.
    return object ? static_cast<tslAnimTrooper*>(object->user) : nullptr;
}

tslAnimTrooper* vehGetTrooperAnim(Vehicle* vehicle)
{
    return vehicle ? tslAnimGetTrooper(vehicle->trooperObject) : nullptr;
}

Vehicle* tslAnimGetTrooperVehicle(OBJECT* object)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    return t ? t->vehicle : nullptr;
}

bool tslAnimIsOwn(const tslAnimTrooper* trooper)
{
    // True only for a vehicle with its own control block. The sound and aim code uses this to pick
    // attached sounds and the control's aim values over positional sounds and the vehicle's.
    return trooper && trooper->vehicle && trooper->vehicle->ownControl;
}

// ---------------------------------------------------------------- creation

OBJECT* tslAnimCreateTrooperObject(Vehicle* vehicle)
{
    OBJECT* object = obCreateMeshObject("trooperObject", 0, 0);
    if (!object)
        return nullptr;
    // Render flag bits 0, 1, 2, 3, 5, 9, 16 and 28, and 0x400: the vehicle update applies the key.
    object->flags = OBJECT_VISIBLE | OBJECT_FACE_BIT1 | OBJECT_FACE_BIT2 | OBJECT_COLLISION | OBJECT_INDEXED |
                    0x200u | OBJECT_USEMATRIX | OBJECT_USERDRAW | OBJECT_DEBRIS;
    object->flags3 |= OBJECT3_CASTER;
    object->drawHook = tslAnimDrawTrooperHook;
    object->testCallback = tslAnimSkipTrooperInPass;
    const float lo[3] = {-0.5f, -0.5f, 0.0f}, hi[3] = {0.5f, 0.5f, 2.0f};
    memcpy(object->boxMin, lo, sizeof lo);
    memcpy(object->boxMax, hi, sizeof hi);
    object->radius = 4.0f;
    // The culling sphere holds the whole soldier, his eye and the view model in front of it.
    object->sphereCentre[2] = 1.0f;
    // The squared radius is stored separately, so it must be recomputed whenever radius changes;
    // here 4 gives 16.
    object->radiusSq = object->radius * object->radius;
    object->flags2 |= OBJECT2_ANIMATED;
    // Whichever way the object goes, its trooper goes with it; the vehicle forgets it.
    object->releaseCallback = [](OBJECT* o) {
        // The vehicle's pointer is cleared only if it still names this object. After a rebuild it
        // already names the new one, and clearing it then would lose the new model.
        if (tslAnimTrooper* t = tslAnimGetTrooper(o); t && t->vehicle && t->vehicle->trooperObject == o)
            t->vehicle->trooperObject = nullptr;
        // Does nothing if the trooper was released earlier, because the release leaves the
        // object's user pointer null.
        tslAnimReleaseModel(o);
        return true;
    };
    // The second object is linked both ways as a child. Unlike the main one it carries neither the
    // collision nor the matrix flag. If it can't be created, the trooper simply goes without it.
    if (OBJECT* lod = obCreateMeshObject("lod1", 0, 0)) {
        lod->flags = OBJECT_VISIBLE | OBJECT_FACE_BIT1 | OBJECT_FACE_BIT2 | OBJECT_INDEXED | 0x200u |
                     OBJECT_USERDRAW | OBJECT_LOD | OBJECT_DEBRIS;
        lod->flags3 |= OBJECT3_CASTER;
        object->child = lod;
        lod->parent = object;
    }
    if (vehicle)
        vehicle->trooperObject = object;
    // The inner call runs first: it builds the record and hangs it on the object, and the water
    // trail then receives both.
    fxStartTrooperWaterTrail(tslAnimCreateModel(vehicle, object), object);
    return object;
}

OBJECT* tslAnimVehicleModel(Vehicle* vehicle, int)
{
    if (!vehicle || !vehicle->type || vehicle->type->Type != VEH_TYPE_PERSON)
        return nullptr;
    // A rebuilt model: the old object waits for its deferred release, its trooper must not.
    if (vehicle->trooperObject) {
        // Releasing now frees the models and the record at once. When the old object's release
        // callback runs later, it finds no trooper and leaves the vehicle's new pointer alone.
        tslAnimReleaseModel(vehicle->trooperObject);
        vehicle->trooperObject = nullptr;
    }
    OBJECT* object = tslAnimCreateTrooperObject(vehicle);
    return object && tslAnimTrooperObjectReady() ? object : nullptr;
}

// Builds a trooper in a fixed order: record, loadout, skeleton, bodies, weapons, then pose and
// callbacks. The loadout decides which files are read, and bodies and weapons need the skeleton.
// Missing models are logged or skipped, so the returned record may have no skeleton, and later
// methods test for that.
tslAnimTrooper* tslAnimCreateModel(Vehicle* vehicle, OBJECT* object)
{
    if (!g_initialised)
        startUp(false);
    tslAnimTrooper* t = trooperPool().take();
    if (!t)
        piAbort("tslAnimCreateModel", 0, "tslAnimCreateModel: Failed to allocate memory for animModel");
    // A record from the pool can still hold model sets from an earlier use, so they are emptied
    // before the fields are overwritten.
    for (tslModelAlt& set : t->weaponSets)
        tslModelAltClear(&set);
    tslModelAltClear(&t->bodySet);
    // The emptied body set is moved out and back so that the reset of the whole record doesn't
    // replace it.
    tslModelAlt keptBody = std::move(t->bodySet);
    *t = tslAnimTrooper{};
    t->bodySet = std::move(keptBody);
    t->bodySet.alternative = 0;
    memcpy(t->worldMatrix, kIdentity, sizeof kIdentity);
    t->row = -1;
    // The aims themselves start at 0, so an applied value of 99 is sure to differ from them at
    // first.
    t->aimElevApplied = t->aimThirdApplied = 99.0f;
    t->speed = 1.0f;
    t->overridePose = t->overrideMove = t->overridePoint = -1;
    // This link is what tslAnimGetTrooper follows. Without it no event, sound or hit test would
    // find the record.
    if (object)
        object->user = t;
    t->object = object;
    t->vehicle = vehicle;
    t->active = 1;
    t->flags = 0;
    troopers().push_back(t);

    for (int32_t& w : t->weapons)
        w = 0;
    // The map and the binoculars have fixed rows and ids that don't come from the weapon table,
    // which is why the loading loop below exempts these two rows from its table check.
    t->weapons[kTslAnimRowMap] = 32;
    t->weapons[kTslAnimRowBinocs] = 14;
    // Must come before the model loading, which reads both the weapon ids and the uniform.
    fpTPSFillLoadout(vehicle, 1, t->weapons, &t->uniform);

    const tslTPSData& d = tslTPSGetData();
    static_assert(std::extent_v<decltype(tslAnimTrooper::deathCries)> == std::extent_v<decltype(tslTPSData::deathSounds)>);
    // The cries keep raw pointers into the shared TPS strings, so those strings must stay
    // unchanged as long as the trooper uses them. An empty name becomes null.
    for (size_t i = 0; i < std::size(t->deathCries); ++i)
        t->deathCries[i] = {d.deathSounds[i].empty() ? nullptr : d.deathSounds[i].c_str(), d.deathSoundMin,
                            d.deathSoundMax};
    // A missing or unreadable file loads nothing (the model layer logs it), nor does an empty path.
    if (!d.skeletonPath.empty())
        tslLoadModelEx(d.skeletonPath.c_str(), nullptr, &t->skeletonModel, 1, -1, 1);
    // The damage model is loaded against the skeleton and can't exist without it. It is the one
    // tslRayHitBone tests, so a trooper without it can't be hit by tslAnimHitTest.
    if (t->skeletonModel && !d.damagePath.empty())
        tslLoadModelEx(d.damagePath.c_str(), t->skeletonModel, &t->damageModel, 1, -1, 1);

    // Far distances for detail levels 0 to 4; 0 means no far limit.
    static const uint32_t kBodyFar[5] = {10, 15, 20, 75, 0};
    // Loads up to five detail levels of one uniform into one alternative of the body set. Empty
    // paths and failed loads are skipped, so a uniform may have gaps or no bodies at all.
    auto loadBodies = [&](int uniform, int alternative) {
        auto it = d.bodyPaths.find(uniform);
        if (it == d.bodyPaths.end() || !t->skeletonModel) {
            tslLog("tslAnimCreateModel: no body models for uniform %d", uniform);
            return;
        }
        tslModel* last = nullptr;
        for (int lod = 0; lod < 5; ++lod) {
            if (it->second[size_t(lod)].empty())
                continue;
            tslModel* m = tslLoadModelEx(it->second[size_t(lod)].c_str(), t->skeletonModel, nullptr, 1, -1, 1);
            if (!m)
                continue;
            m->lodFar = kBodyFar[lod];
            m->lodNear = lod == 4 ? 150 : 0;
            if (lod < 4)
                tslUpdateMeshCopyFlags(m);
            tslModelAltAdd(&t->bodySet, alternative, m);
            last = m;
        }
        // The coarsest level that did load has no far limit, or the soldier would vanish beyond
        // it. If only levels 0 to 2 load, level 2 changes from 20 to 0.
        if (last)
            last->lodFar = 0;
    };
    loadBodies(t->uniform, 0);
    // Only uniforms 6, 7, 8 and 20 have a parachute counterpart, 9, 10, 11 and 21. The others give
    // -1 and get neither the chute nor the second body alternative.
    int paraUniform = t->uniform == 6 ? 9 : t->uniform == 7 ? 10 : t->uniform == 8 ? 11 : t->uniform == 20 ? 21 : -1;
    if (paraUniform >= 0) {
        if (!d.chutePath.empty() && t->skeletonModel)
            t->chuteModel = tslLoadModel(d.chutePath.c_str(), nullptr, nullptr, 1, -1, 1);
        loadBodies(paraUniform, 1);
    }

    for (int row = 0; row < kTslAnimRows && t->skeletonModel; ++row) {
        int id = t->weapons[row];
        if (!id)
            continue;
        // Any other id has to be in the weapon table. An unknown one is logged and leaves its row
        // without a model, while the remaining rows still load.
        if (row != kTslAnimRowMap && row != kTslAnimRowBinocs && !d.weapons.count(id)) {
            tslLog("tslAnimCreateModel: weapon %d of row %d is not in the weapon table", id, row);
            continue;
        }
        // The type indexes mountBone, so it must lie within 0 to 14. A type with no mount bone has
        // nowhere to hang and is skipped.
        int type = tslAnimGetRowWeaponType(t, row);
        if (type < 0 || type > 14 || d.mountBone[type].empty())
            continue;
        float f = weaponLodFactor(type);
        const float far[5] = {f * 20, f * 75, f * 125, f * 200, 0};
        // Alternative 0 takes its files from weaponPaths and alternative 1 from altWeaponPaths. A
        // weapon missing from one table just lacks that alternative.
        for (int alternative = 0; alternative < 2; ++alternative) {
            const auto& table = alternative ? d.altWeaponPaths : d.weaponPaths;
            auto it = table.find(id);
            if (it == table.end())
                continue;
            tslModel* last = nullptr;
            for (int lod = 0; lod < 5; ++lod) {
                if (it->second[size_t(lod)].empty())
                    continue;
                tslModel* m = tslLoadModel(it->second[size_t(lod)].c_str(), nullptr, nullptr, 1, -1, 1);
                if (!m)
                    continue;
                // Level 4 keeps the far distance it was loaded with; the others get the scaled
                // one, cut to a whole number.
                if (lod < 4)
                    m->lodFar = uint32_t(far[lod]);
                // A missing bone is only logged. The model still joins the set, so it is owned and
                // gets freed with it.
                if (!tslModelAttachToBone(m, t->skeletonModel, d.mountBone[type].c_str()))
                    tslLog("tslAnimCreateModel: no bone %s for weapon %d", d.mountBone[type].c_str(), id);
                if (alternative && id == 53)
                    tslSetMeshVisible(m, "PiatShell", 0);
                tslModelAltAdd(&t->weaponSets[row], alternative, m);
                last = m;
            }
            // Stretches the last loaded level over the distances of the missing ones. A rifle with
            // levels 0 and 1 only would end at 150 and now reaches 400. A limit of 0 already means
            // no end and is left alone.
            if (last && last->lodFar != 0 && float(last->lodFar) < f * 200)
                last->lodFar = uint32_t(f * 200);
        }
    }

    t->pose = TPS_POSETYPE_STAND;
    t->move = TPS_MOVETYPE_IDLE;
    t->point = TPS_POINTTYPE_RELAXED;
    t->weaponType = TPS_WEAPONTYPE_EMPTY;
    t->transitionBlend = nullptr;
    if (t->damageModel)
        tslSetModelVisible(t->damageModel, 1);
    // Render z is negated, so -1 is a normal pointing straight up, as on level ground.
    t->groundNormal[2] = -1.0;

    if (t->skeletonModel) {
        // The four rotations are added only to a skeleton that has none, so they can't pile up.
        if (t->skeletonModel->boneRotations.empty()) {
            tslModelAddBoneRotation(t->skeletonModel, 0, 0, 0);
            tslModelAddBoneRotation(t->skeletonModel, 9, 0, 0);
            tslModelAddBoneRotation(t->skeletonModel, 18, 0, 0);
            tslModelAddBoneRotation(t->skeletonModel, 18, 2, 0);
        }
        if (t->chuteModel && tslModelAttachToBone(t->chuteModel, t->skeletonModel, "Bip01 Spine1") == 0)
            tslLog("tslAnimCreateModel: no parachute bone");
        playBasePose(t);
        // The user data is the object, not the trooper: tslAnimExecuteEvent casts it back to
        // OBJECT and finds the trooper from there.
        tslSetEventCallback(t->skeletonModel, object, tslAnimExecuteEvent);
        tslSetModelHeading(t->skeletonModel, 0.01);
    }
    fpKitRelease(t);
    fpKitAttach(t);
    tslModelAltSelect(&t->bodySet, 0);
    for (tslModelAlt& set : t->weaponSets)
        tslModelAltSelect(&set, 0);
    resetSoundState(t);
    // Distance 0 chooses the closest detail level and sets a first check time, so the trooper has
    // a valid choice before the first regular update.
    tslAnimUpdateLOD(t, 0.0f);
    return t;
}

// Puts a trooper back to standing idle with no weapon in hand, but keeps its models, loadout,
// object and vehicle. Nothing is loaded again, so it is far cheaper than a rebuild.
void tslAnimResetModel(tslAnimTrooper* t)
{
    if (!t)
        return;
    t->active = 1;
    t->move = TPS_MOVETYPE_IDLE;
    t->point = TPS_POINTTYPE_RELAXED;
    t->row = -1;
    t->flags = TSLANIM_CHUTE_HIDDEN;
    t->pose = TPS_POSETYPE_STAND;
    memcpy(t->worldMatrix, kIdentity, sizeof kIdentity);
    t->groundNormal[0] = t->groundNormal[1] = t->groundNormal[2] = 0;
    t->groundHeight = 0;
    t->groundTime = 0;
    t->aimElev = t->aimElevTarget = t->aimSide = t->aimThird = t->aimThirdTarget = 0;
    // As at creation, 99 differs from the aims just set to 0.
    t->aimElevApplied = t->aimThirdApplied = 99.0f;
    t->speedApplied = 0;
    for (float& w : t->aimWeights)
        w = 0;
    t->speed = 1.0f;
    t->turnUntil = t->torsoState = t->strafeSide = t->torsoOffset = 0;
    t->overrideUntil = 0;
    t->overridePose = t->overrideMove = t->overridePoint = -1;
    t->deathState = 0;
    t->ragdoll = 0;
    t->fireLoop = t->attackNext = t->readyUntil = 0;
    // With the times at 0, the next level-of-detail and surface checks are due at once.
    t->lastTick = t->lastDrawTick = t->lodCheckTime = t->surfaceCheckTime = t->lastBoneQuery = 0;
    t->footstepNext = 0;
    t->transitionBlend = nullptr;
    tslAnimStopSounds(&t->soundState);
    if (t->damageModel)
        tslSetModelVisible(t->damageModel, 1);
    if (t->skeletonModel) {
        // The old blends must go before the base pose starts, or they would still mix into it.
        tslClearAllBlendedAnimations(t->skeletonModel);
        playBasePose(t);
        tslSetModelHeading(t->skeletonModel, 0.01);
    }
    // The controller is replaced before the update, so no turn from the previous life carries
    // over.
    t->turn = tslAnimTurnController{};
    tslAnimUpdateTurning(&t->turn, t, 1);
}

void tslAnimReleaseModel(OBJECT* object)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t)
        return;
    // Must come first: a positional loop holds a pointer to this sound state for its end callback,
    // and the record is about to return to the pool.
    tslAnimStopSounds(&t->soundState);
    tslModelAltClear(&t->bodySet);
    for (tslModelAlt& set : t->weaponSets)
        tslModelAltClear(&set);
    // Attached models go before the skeleton they were attached to or loaded against, which is
    // released last.
    tslReleaseModel(t->chuteModel);
    tslReleaseModel(t->replacementBody);
    tslReleaseModel(t->damageModel);
    tslReleaseModel(t->skeletonModel);
    t->chuteModel = t->replacementBody = t->damageModel = t->skeletonModel = nullptr;
    fpKitRelease(t);
    t->active = 0;
    auto& list = troopers();
    list.erase(std::remove(list.begin(), list.end(), t), list.end());
    // From here the record may be handed out again, so nothing may use it afterwards.
    trooperPool().release(t);
    // Makes a second release of the same object a no-op, which both the rebuild and the object's
    // release callback rely on.
    object->user = nullptr;
}

// ---------------------------------------------------------------- level of detail

float tslAnimLodProduct() { return std::trunc(prefGetFloat("app.inflodmod", 1.0f) * tslAnimLodGlobalFactor()); }

void tslAnimUpdateLOD(tslAnimTrooper* t, float distance)
{
    if (!t || !t->skeletonModel)
        return;
    // A NaN, infinite or negative distance counts as 0, which gives the closest detail level.
    if (!std::isfinite(distance) || distance < 0)
        distance = 0;
    // A magnified view needs more detail, so the distance shrinks: 100 counts as 50 when aiming
    // and as 20 through binoculars. The check times and limits below all use the shrunk value.
    float zoom = fpFPSIsBinoculars() ? 0.2f : fpFPSIsAim() ? 0.5f : 1.0f;
    distance *= zoom;
    int32_t clock = now();
    // Near soldiers are due again after 100 ms, far ones only after 2 seconds, since their level
    // changes less often.
    t->lodCheckTime = clock + (distance <= 5 ? 100 : distance < 15 ? 500 : distance < 30 ? 1000 : 2000);
    float bias = tslAnimLodScale() * distance;
    float limit = std::min(20.0f, 0.15f * distance);
    // The bias is held to 15% of the distance and never above 20: at 100 the limit is 15, from
    // about 133 on it stays 20.
    if (bias > limit)
        bias = limit;
    t->skeletonModel->lodBias = bias * zoom;
    double scaled = double(tslAnimLodProduct()) * double(distance);
    // Converting a double outside the range of uint32_t is undefined in C++, so such values give
    // 0. The product was cut to a whole number first: 2.7 at distance 30 gives 60, not 81.
    uint32_t m = scaled > 0 && scaled < 4294967295.0 ? uint32_t(scaled) : 0;
    tslModelAltSelectLOD(&t->bodySet, m, uint32_t(distance));
    for (tslModelAlt& set : t->weaponSets)
        tslModelAltSelectLOD(&set, m, 0);
    // Each attachment obeys its own far limit, inclusive: with 60 it shows at 60 and is hidden at
    // 61. A limit of 0 always shows it.
    for (tslModel* child : t->skeletonModel->attachments)
        tslSetModelVisible(child, child->lodFar == 0 || m <= child->lodFar);
}

// ---------------------------------------------------------------- events and footsteps

void tslAnimExecuteEvent(void* userData, tslModel* model, int index)
{
    int type = tslGetQueuedEventType(model, index);
    const char* name = tslGetQueuedEventName(model, index);
    tslLog("tslAnimExecuteEvent: %d", type);
    // Types come in pairs. 0 and 1 are the two feet and pass straight on as the foot index, 2 and
    // 3 hide and show the mesh named by the event, 4 and 5 hide and show the whole model.
    switch (type) {
    case 0: case 1:
        tslPlayFootstepSound(static_cast<OBJECT*>(userData), model, type);
        break;
    case 2: case 3:
        tslSetMeshVisible(model, name, type == 3);
        break;
    case 4: case 5:
        tslSetModelVisible(model, type == 5);
        break;
    default:
        tslLog("tslAnimExecuteEvent: Unknown event type %d", type);
    }
}

// Traces a short line down through the feet. The result is -1 for no vehicle or no ground, 0 for
// ground whose surface can't be told, and otherwise the surface number.
int tslAnimGetFootSurface(Vehicle* vehicle, const double* offset)
{
    if (!vehicle)
        return -1;
    const double* p = vehicle->ownControl ? vehicle->ownControl->position : vehicle->position;
    Vec3d at{tslAnimFinite(p[0]) + (offset ? offset[0] : 0), tslAnimFinite(p[1]) + (offset ? offset[1] : 0),
             tslAnimFinite(p[2]) + (offset ? offset[2] : 0)};
    Vec3f r;
    worldToRender(&r, at);
    // Render frame: z is negated, so "below" is +z.
    float start[3] = {r.x, r.y, r.z - 0.25f};
    // The line runs from 0.25 above the feet to 1 below, so ground slightly above the reported
    // position still counts, while a soldier well off the ground gets no hit.
    const float end[3] = {r.x, r.y, r.z + 1.0f};
    float point[3];
    OBJECT* node = nullptr;
    int triangle = 0;
    void* hitVehicle = nullptr;
    trncdSetSoldierStep(true);
    int hit = trncdWeaponHitTest(start, end, point, &node, &triangle, &hitVehicle, TRNCD_ALL);
    // The soldier-step mode is global to the tracer, so it is switched off before the early
    // return; otherwise later traces would run in it.
    trncdSetSoldierStep(false);
    if (!hit)
        return -1;
    int surface = -1;
    if (mlGetGroundProperties(node, &surface, 0))
        surface = 0;
    else if (surface < 0)
        tslLog("WARNING: Failed to correctly identify surface for footstep, using default");
    if (vehicle->ownControl && node) {
        if (node->textureName)
            tslLog("Troop foot on texture <%s>, surface ID <%d>", node->textureName, surface);
        else if (node->materialName)
            tslLog("Troop foot on material <%s>, surface ID <%d>", node->materialName, surface);
    }
    return surface < 0 ? 0 : surface;
}

// Reached both from animation events and from the timed steps in tslAnimUpdateSounds. The two
// share footstepNext, so together they can't sound more than one step per 250 ms.
void tslPlayFootstepSound(OBJECT* object, tslModel* model, int foot)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!model)
        return;
    int32_t clock = now();
    if (t) {
        if (clock < t->footstepNext)
            return;
        // Set before the later checks, so a step that turns out silent uses up the interval too.
        t->footstepNext = clock + 250;
        // The trace is limited to soldiers within 20 and to one per 250 ms. Farther ones keep the
        // surface last stored in the model.
        if (object->viewDistance <= 20.0f && clock >= t->surfaceCheckTime) {
            int s = tslAnimGetFootSurface(t->vehicle, nullptr);
            model->surface = s < 0 ? 0 : s;
            t->surfaceCheckTime = clock + 250;
        }
    }
    if (model->surface < 0) {
        tslLog("tslPlayFootstepSound: No surface underfoot, possible fall");
        return;
    }
    // The sound table has ten surfaces, so a number of 10 or more falls back to entry 0.
    int s = model->surface < 10 ? model->surface : 0;
    int pose = t ? t->pose : 0, move = t ? soundMove(t->move) : 0;
    if (!inTable(pose, move) || foot < 0 || foot > 1)
        return;
    const tslTPSSurfaceSounds& table = tslTPSGetData().surfaces[s];
    const std::string& name = table.step[pose][move][foot];
    if (name.empty())
        return;
    // An object with this flag gets an attached sound without a position; others play at the
    // object, with the hearing range from the table.
    if (object && (object->flags & OBJECT_DYNASHADOW)) {
        fpPlaySoundAttached(name.c_str(), 8, SND_KIND_ONCE, nullptr, nullptr);
    } else {
        int id = fpPlaySoundAt(name.c_str(), object, table.loopMin[pose][move], table.loopMax[pose][move]);
        if (id > 0)
            sndSlotInitVolume(id, 1.5f);
    }
    tslLog("tslPlayFootstepSound: Event %d, Surface %d, Sound >%s<", foot, s, name.c_str());
}

// Can be called at any time, even twice, since a slot of 0 or below isn't touched. Clearing the
// loop name makes the next update start its loop afresh.
void tslAnimStopSounds(tslAnimSoundState* state)
{
    if (!state)
        return;
    if (state->loopSlot > 0)
        sndSlotStop(state->loopSlot);
    if (state->waterSlot > 0)
        sndSlotStop(state->waterSlot);
    state->loopSlot = state->waterSlot = -1;
    state->loopName = nullptr;
}

void tslAnimSoundEnded(int, void* userData)
{
    auto* state = static_cast<tslAnimSoundState*>(userData);
    if (!state)
        return;
    // The sound has already ended here, so the slots are only forgotten. Stopping them by number
    // could hit another sound that has taken the slot since.
    state->loopSlot = state->waterSlot = -1;
    state->loopName = nullptr;
}

// Picks one of three layers: the wading loop for the own soldier in water, timed single steps
// while standing or crouching, and a loop chosen by surface, pose and movement.
void tslAnimUpdateSounds(tslAnimSoundState* state)
{
    tslAnimTrooper* t = state ? state->owner : nullptr;
    if (!t || !t->object)
        return;
    bool own = tslAnimIsOwn(t);
    int32_t clock = now();
    if (own && fpFPSWaterDepth() != 0.0f) {
        // Only -1 means not started, so the loop isn't launched again on each update in the water.
        if (state->waterSlot == -1) {
            state->waterSlot = fpPlaySoundAttached("sounds/troop/waterwalk.wav", 8, SND_KIND_LOOP, nullptr, nullptr);
            if (state->waterSlot > 0)
                sndSlotInitVolume(state->waterSlot, 0.75f);
        }
        // Wading replaces both the steps and the surface loop.
        return;
    }
    // The soldier has left the water, so its loop stops before the normal sounds resume.
    if (state->waterSlot > 0)
        tslAnimStopSounds(state);
    int pose = t->pose, move = t->move;
    // Other poses make no timed steps, and a movement that leaves k at 0, such as idle, makes none
    // either.
    if ((pose == TPS_POSETYPE_STAND || pose == TPS_POSETYPE_CROUCH) && clock >= state->nextStep) {
        int k = 0;
        bool crouch = pose == TPS_POSETYPE_CROUCH;
        switch (move) {
        case TPS_MOVETYPE_WALK: case TPS_MOVETYPE_TURN: k = crouch ? 400 : 500; break;
        case TPS_MOVETYPE_FORWARD: case TPS_MOVETYPE_BACKWARD: k = 400; break;
        case TPS_MOVETYPE_SPRINT: k = crouch ? 400 : 350; break;
        case TPS_MOVETYPE_STRAFE_LEFT: case TPS_MOVETYPE_STRAFE_RIGHT: k = crouch ? 600 : 400; break;
        default: break;
        }
        if (k) {
            // Beyond 8 the step is silent, but the foot and the timer still advance, so the rhythm
            // is intact when the soldier comes closer.
            if (t->object->viewDistance <= 8.0f && t->skeletonModel)
                tslPlayFootstepSound(t->object, t->skeletonModel, state->footToggle);
            state->footToggle ^= 1;
            // The absolute value keeps a negative speed from putting the next step in the past:
            // 400 at speed -1 still waits 400 ms.
            state->nextStep = clock + int32_t(float(k) * std::fabs(t->speed));
        }
    }
    // Skips the lookup only while a loop is really playing. After a failed start or an ended sound
    // the search runs again.
    if (pose == state->lastPose && move == state->lastMove && state->loopSlot > 0)
        return;
    const tslTPSData& d = tslTPSGetData();
    const char* name = nullptr;
    float lo = 0, hi = 0;
    int surface = t->skeletonModel ? t->skeletonModel->surface : 0;
    if (pose == TPS_POSETYPE_SWIM) {
        name = d.waterSound.empty() ? nullptr : d.waterSound.c_str();
        lo = d.waterMin;
        hi = d.waterMax;
    } else if (surface >= 0 && surface < 10 && inTable(pose, soundMove(move))) {
        const tslTPSSurfaceSounds& s = d.surfaces[surface];
        const std::string& n = s.loop[pose][soundMove(move)];
        name = n.empty() ? nullptr : n.c_str();
        lo = s.loopMin[pose][soundMove(move)];
        hi = s.loopMax[pose][soundMove(move)];
    }
    state->lastPose = pose;
    state->lastMove = move;
    // Compares the text as well as the pointer, so a new movement that uses the same file goes on
    // without a restart. Two nulls also match: silence stays silence.
    if (name == state->loopName || (name && state->loopName && !strcmp(name, state->loopName)))
        return;
    tslAnimStopSounds(state);
    if (!name)
        return;
    // The own soldier's loop is attached and has no end callback. Others play at their object and
    // report their end through tslAnimSoundEnded, which needs this state to stay alive.
    int slot = own ? fpPlaySoundAttached(name, 8, SND_KIND_LOOP, nullptr, nullptr)
                   : fpPlayLoopSoundAt(name, t->object, lo, hi, state, tslAnimSoundEnded);
    state->loopSlot = slot;
    // The name is kept only if the sound started, so a failed start is tried again on the next
    // update.
    state->loopName = slot > 0 ? name : nullptr;
}

// ---------------------------------------------------------------- bones, fire point and hits

namespace {

tslModel* rowWeaponModel(tslAnimTrooper* t)
{
    // Row -1 means no weapon is in hand, and it must not reach the array.
    if (t->row < 0 || t->row >= kTslAnimRows)
        return nullptr;
    return tslModelAltCurrentModel(&t->weaponSets[t->row]);
}

} // namespace

int tslAnimGetBoneMatrix(OBJECT* object, float* out, const char* bone, int toWorld)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t || !out || t->row < 0 || t->row >= kTslAnimRows)
        return 0;
    tslModel* m = rowWeaponModel(t);
    if (!m) {
        tslLog("tslAnimGetBoneMatrix: Null weapon model");
        return 0;
    }
    if (!tslGetBonePosition(m, bone, out)) {
        tslLog("tslAnimGetBoneMatrix: Failed to find %s bone, using IdentityMatrix!", bone ? bone : "");
        // A missing bone isn't a failure: the identity places the result at the model's origin and
        // the method still returns 1.
        memcpy(out, kIdentity, sizeof kIdentity);
    }
    if (toWorld)
        matMultiply4x4f(out, out, t->worldMatrix);
    // A grenade leaves by the aim, not by the pose of the hand. The three rotation rows are
    // replaced after the world transform, and the bone's position in the last row stays. An
    // elevation of 0.5 gives 0.5 * 80 + 180 = 220 degrees.
    if (t->weaponType == TPS_WEAPONTYPE_GRENADE) {
        float rotation[16];
        double e = t->vehicle ? tslAnimFinite(t->vehicle->aimValues[0]) : 0.0;
        matRotationAxisDeg4x4f(0, e * 80.0 + 180.0, rotation);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                out[i * 4 + j] = rotation[i * 4 + j];
    }
    t->lastBoneQuery = now();
    return 1;
}

int tslAnimGetEjectPointMatrix(OBJECT* object, float* out, int toWorld)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t || !out || t->row < 0 || t->row >= kTslAnimRows)
        return 0;
    tslModel* m = rowWeaponModel(t);
    if (!m) {
        tslLog("tslAnimGetEjectPointMatrix: Null weapon model");
        return 0;
    }
    // Unlike tslAnimGetBoneMatrix, a missing bone fails here, so the caller gets no made-up eject
    // point.
    if (!tslGetBonePosition(m, "ejectpoint", out))
        return 0;
    if (toWorld)
        matMultiply4x4f(out, out, t->worldMatrix);
    return 1;
}

void tslAnimSetBoneQueryTime(OBJECT* object, int32_t time)
{
    if (tslAnimTrooper* t = tslAnimGetTrooper(object))
        t->lastBoneQuery = time;
}

// Weapons held in the hand, and all world-space requests, read the model's bone. The rest compute
// the point in the trooper's own frame from an adjusted height, a one-unit offset and the aim.
int tslAnimGetFirePointMatrix(OBJECT* object, float* out, int toWorld)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t || !out)
        return 0;
    int type = t->weaponType;
    if (type == TPS_WEAPONTYPE_GRENADE || type == TPS_WEAPONTYPE_KNIFE || type == TPS_WEAPONTYPE_LTMORTAR || toWorld)
        return tslAnimGetBoneMatrix(object, out, "firepoint", toWorld);
    float h = fpLoadAdjustments(t->pose, t->move, 0);
    float dx = 0, dy = 1;
    float point[3] = {0, 0, 0};
    bool fromBone = false;
    bool deployed = t->move == TPS_MOVETYPE_DEPLOYED;
    if (t->pose == TPS_POSETYPE_PRONE) {
        h -= 0.1f;
        // Deployed and prone, the net height is h + 0.1 with an offset of -0.65. If the weapon has
        // a firepoint bone, its position replaces both height and offset.
        if (deployed) {
            h += 0.2f;
            dx = 0;
            dy = -0.65f;
            float bone[16];
            if (tslModel* m = rowWeaponModel(t); m && tslGetBonePosition(m, "firepoint", bone)) {
                point[0] = bone[12];
                point[1] = bone[13];
                point[2] = bone[14];
                fromBone = true;
                dx = dy = 0;
            }
        }
    } else if (t->pose == TPS_POSETYPE_CROUCH) {
        // For a height of 1.0 the crouching point is 0.9 when aiming, 1.05 when deployed and 0.6
        // otherwise.
        h = t->point == TPS_POINTTYPE_AIM ? h - 0.1f : deployed ? h + 0.05f : 0.5f * h + 0.1f;
    } else {
        // For a height of 1.5 the standing point is 1.4 when aiming, 1.55 when deployed and 1.1
        // otherwise.
        h = t->point == TPS_POINTTYPE_AIM ? h - 0.1f : deployed ? h + 0.05f : h - 0.4f;
    }
    if (!fromBone)
        point[2] = h;
    Vehicle* v = t->vehicle;
    bool own = tslAnimIsOwn(t);
    double e = 0, tr = 0;
    if (v) {
        const float* aim = own ? v->ownControl->aimValues : v->aimValues;
        e = tslAnimFinite(aim[0]);
        tr = tslAnimFinite(aim[1]);
        // A deployed machine gun or anti-tank rifle follows the aim of its mount, so the soldier's
        // own aim is overridden.
        if (deployed && (type == TPS_WEAPONTYPE_LMG || type == TPS_WEAPONTYPE_ATR)) {
            e = tslAnimFinite(v->mountedAim[0]);
            tr = tslAnimFinite(v->mountedAim[1]);
            // The definition's kind code: the country byte of its weapon key.
            if (type == TPS_WEAPONTYPE_LMG && v->type) {
                int kind = v->type->WeaponSpec.wCountry;
                if (kind == 1)
                    e += 0.02;
                else if (kind == 3)
                    tr += 0.01;
                else if (kind == 4) {
                    e += 0.01;
                    tr += 0.08;
                }
            }
        }
    }
    float M[16];
    memcpy(M, kIdentity, sizeof M);
    // Turns everyone but the own soldier half round, except with a satchel, so the offset of (0,
    // 1, 0) then points to -y.
    if (!own && type != TPS_WEAPONTYPE_SATCHEL)
        matRotationAxisDeg4x4f(2, 180.0, M);
    float offset[3] = {dx, dy, 0};
    // Multiplies from the right, which with row vectors applies the new rotation after those
    // already in M. Elevation therefore comes before traverse, and swapping the two calls would
    // change the result.
    auto turn = [&](int axis, double degrees) {
        float R[16];
        matRotationAxisDeg4x4f(axis, degrees, R);
        matMultiply4x4f(M, M, R);
    };
    // The two directions have different ranges: an elevation of 0.5 turns by -40 degrees, one of
    // -0.5 by +35.
    if (e != 0)
        turn(0, -(e >= 0 ? 80.0 : 70.0) * e);
    if (tr != 0) {
        // The scale comes from the weapon's own left or right limit. With no row in hand or an
        // unknown weapon it stays 0, and the traverse has no effect.
        float factor = 0;
        if (t->row >= 0 && t->row < kTslAnimRows) {
            auto it = tslTPSGetData().weapons.find(t->weapons[t->row]);
            if (it != tslTPSGetData().weapons.end())
                factor = tr >= 0 ? it->second.turnRight : it->second.turnLeft;
        }
        turn(2, -double(factor) * tr);
    }
    float carried[3];
    for (int j = 0; j < 3; ++j)
        carried[j] = offset[0] * M[j] + offset[1] * M[4 + j] + offset[2] * M[8 + j] + M[12 + j];
    float w = offset[0] * M[3] + offset[1] * M[7] + offset[2] * M[11] + M[15];
    // Rotations alone leave w at 1, so the division is skipped; the test also keeps a w of 0 from
    // dividing.
    if (w != 0 && w != 1)
        for (float& c : carried)
            c /= w;
    memcpy(out, M, sizeof M);
    // Only the translation is replaced. The rotation rows of M stay as the firing direction.
    for (int j = 0; j < 3; ++j)
        out[12 + j] = point[j] + carried[j];
    t->lastBoneQuery = now();
    return 1;
}

// Moves the shot into the body's frame rather than the body into the world, so the damage model is
// tested as it stands. Start and end are in render coordinates.
int tslAnimHitTest(OBJECT* object, const float* start, const float* end, int* bone, float* point)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t || !bone || !point || !start || !end || !t->damageModel)
        return 0;
    // Combined draw transform: worldMatrix then the object's; its inverse is rigid.
    float C[16];
    matMultiply4x4f(C, t->worldMatrix, object->matrix);
    float s[3], v[3];
    // The inverse of a rigid transform is to subtract the translation and take dot products with
    // the rows. This holds only while the matrix has no scale.
    float d[3] = {start[0] - C[12], start[1] - C[13], start[2] - C[14]};
    float seg[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    for (int i = 0; i < 3; ++i) {
        s[i] = d[0] * C[i * 4] + d[1] * C[i * 4 + 1] + d[2] * C[i * 4 + 2];
        // The segment is a difference of two points, so only the rotation applies. It keeps its
        // full length and is not a unit direction.
        v[i] = seg[0] * C[i * 4] + seg[1] * C[i * 4 + 1] + seg[2] * C[i * 4 + 2];
    }
    Vehicle* veh = t->vehicle;
    // The flagged vehicles are tested with a size of 7 instead of 1, but never the player's own.
    bool enlarged = veh && (veh->displayFlags & 0x10) && veh != persGetPlayerVehicle();
    return tslRayHitBone(t->damageModel, s, v, bone, point, enlarged ? 7.0f : 1.0f);
}

// World-space wrapper around tslAnimHitTest: both ends go to render coordinates, and the crossing
// comes back as a world position.
int tslAnimSegmentHitTest(OBJECT* root, const double start[3], const double end[3], int* part, double point[3])
{
    if (!root || !start || !end)
        return 0;
    // Other models with a debris root keep something else behind their user pointer: a body
    // that isn't a soldier's has no bones to strike.
    if (root->drawHook != tslAnimDrawTrooperHook)
        return 0;
    tslAnimTrooper* t = tslAnimGetTrooper(root);
    if (!t)
        return 0;
    Vec3f rs, re;
    worldToRender(&rs, Vec3d{start[0], start[1], start[2]});
    worldToRender(&re, Vec3d{end[0], end[1], end[2]});
    const float s[3] = {rs.x, rs.y, rs.z}, e[3] = {re.x, re.y, re.z};
    int bone = -1;
    float p[3];
    if (!tslAnimHitTest(root, s, e, &bone, p))
        return 0;
    // The crossing comes back in the body's frame: out through the transform it is drawn with.
    float C[16];
    matMultiply4x4f(C, t->worldMatrix, root->matrix);
    Vec3f r;
    // Forward transform with row vectors, the reverse of the step in tslAnimHitTest. Both must
    // build C in the same order, or the point would land off the body.
    r.x = C[12] + p[0] * C[0] + p[1] * C[4] + p[2] * C[8];
    r.y = C[13] + p[0] * C[1] + p[1] * C[5] + p[2] * C[9];
    r.z = C[14] + p[0] * C[2] + p[1] * C[6] + p[2] * C[10];
    Vec3d w;
    renderToWorld(&w, r);
    netJournal("tslAnimSegmentHitTest %s", root->name);
    // Both outputs are optional and are written only on a hit, so after a 0 the caller's values
    // are unchanged.
    if (part)
        *part = bone;
    if (point) {
        point[0] = w.x;
        point[1] = w.y;
        point[2] = w.z;
    }
    return 1;
}

int tslAnimGetHitLocation(int bone)
{
    // Bones outside the table get class 4, one past the factor table, so an unknown bone ends up
    // with a factor of 0.
    return bone >= 0 && bone < kTslHitLocationBones ? tslHitLocationClasses[bone] : 4;
}

float tslAnimGetHitLocationFactor(int bone)
{
    static const float kFactors[4] = {0.0055f, 0.0065f, 0.0012f, 0.0025f};
    int c = tslAnimGetHitLocation(bone);
    // The range test keeps class 4 out of the four-entry array and gives it 0.
    return c >= 0 && c < 4 ? kFactors[c] : 0.0f;
}

// The weapons code's body parts are the skeleton's bones 0 to 37; their armour is the factor of
// the bone's hit-location class.
double tslAnimGetPartArmour(int part) { return part >= 0 && part <= 37 ? tslAnimGetHitLocationFactor(part) : 0.0; }
