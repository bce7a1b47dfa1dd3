// Corpses: bodies and dropped objects at rest, drawn in every character pass and aged out by
// "app.corpsetime" and "app.corpsecount", or at once when what they lie on is destroyed.
#include "character/tslanim.h"
#include "character/tslanim_local.h"

#include "app/cam.h"
#include "app/pi.h"
#include "core/pref.h"
#include "core/world.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr.h"
#include "hud/pers.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "render/shadow.h"
#include "skeletal/tsn.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Keeps resting bodies and dropped objects as pooled records in one set, draws them and decides
// when each one goes. A creation call takes a record, loads its model, places it, sets its
// lifetime and puts it in the set; the search for what it rests on is a separate call made
// afterwards. The update walks the set in each pass, draws what is near and in view, and collects
// what has run out of time. Whoever releases a record must also take it out of the set, or the
// next pass would use a record the pool has back.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int kRenderState = 22;
constexpr uint32_t kTrooperState = 0x900;
// Compared with squared distance times field of view / 90, so the reach grows as the view narrows:
// 200 units at 90 degrees, about 283 at 45 (40000 / 0.5 = 80000, whose root is 283).
constexpr float kVisibleSq = 40000.0f;  // zoomed squared distance
constexpr float kCullRadius = 100.0f;
constexpr float kShadowShare = 0.75f;
// Corpses receive from the tile maps only: the object map stays off the second unit.
constexpr uint32_t kCorpseReceiver = 0x80;
constexpr uint32_t kSupportMask = 0x60;
constexpr double kSupportRay = 1.0;
constexpr int kPoolGrowth = 32;

TSL_POOL<Corpse>& corpsePool()
{
    static TSL_POOL<Corpse> pool(kPoolGrowth, kPoolGrowth, false);
    return pool;
}

// Ordered by address, not by age, which is why the update has to search for the oldest corpse.
std::set<Corpse*>& corpses()
{
    static std::set<Corpse*> set;
    return set;
}

// Negative until the lookup succeeds; a lookup that gives a negative index is repeated at the next
// call.
int g_forest = -1;
std::vector<Corpse*> g_expired;  // kept for its storage: no allocation in steady passes

int32_t now() { return int32_t(tslClockMs()); }

int forestMaterial()
{
    if (g_forest < 0)
        g_forest = piFindMaterialByName("forest1");
    return g_forest;
}

// The state counter of the terrain object a world object belongs to (0 for others).
uint32_t stateOf(OBJECT* object)
{
    const trnObjectEntry* e = trnFindObjectEntry(object);
    return e ? e->stateCounter : 0;
}

// A render-frame transform as a corpse's: its third row negated, its translation in the world.
void placeFrom(Corpse* c, const float* m, const double* world)
{
    // The translation copied here is provisional: the update rewrites elements 12 to 14 from the
    // position and the current origin in each pass.
    memcpy(c->matrix, m, sizeof c->matrix);
    for (int i = 8; i < 11; ++i)
        c->matrix[i] = -c->matrix[i];
    if (world) {
        memcpy(c->position, world, sizeof c->position);
    } else {
        // Without a world position the matrix's own translation supplies it, with z turned up
        // again: a render z of -5 becomes 5 before the origin is added.
        Vec3d p{m[12], m[13], -double(m[14])};
        worldAddOrigin(&p);
        c->position[0] = p.x, c->position[1] = p.y, c->position[2] = p.z;
    }
}

// Three cases share removeAt: a positive value is a clock time, 0 marks a corpse that counts
// toward "app.corpsecount", and -1 is neither. A lifetime of 5000 set at clock 20000 gives 25000.
void setLifetime(Corpse* c, int lifetime)
{
    c->createdAt = now();
    c->removeAt = lifetime < 0 ? -1 : lifetime == 0 ? 0 : c->createdAt + lifetime;
}

// A model by path, or null (logged) when its file cannot be read: a missing model never stops the game.
tslModel* loadQuietly(const char* path, tslModel* parent)
{
    char base[256];
    tslSplitModelPath(path, base, -1);
    if (!path || !tslLoadFile(base, nullptr)) {
        tslLog("tslAnimCreateCorpse: cannot load %s", path ? path : "(null)");
        return nullptr;
    }
    return tslLoadModel(path, parent, nullptr, 1, -1, 1);
}

Corpse* takeCorpse(int material)
{
    Corpse* c = corpsePool().take();
    if (!c)
        return nullptr;
    // The reset below releases the models the record points to, so pointers left from the pool are
    // cleared first. The material follows the reset, which would set it back to -1.
    c->model = c->displayModel = nullptr;
    tslAnimResetCorpse(c);
    c->material = material;
    return c;
}

void releaseCorpse(Corpse* c)
{
    tslAnimResetCorpse(c);
    corpsePool().release(c);
}

// The corpse time caps each kind of lifetime: a corpse with a later removeAt, or with -1, still
// goes once its age reaches corpseTime.
bool expired(const Corpse* c, int32_t clock, int32_t corpseTime)
{
    return (c->removeAt > 0 && clock >= c->removeAt) || clock - c->createdAt >= corpseTime;
}

} // namespace

void tslAnimResetCorpse(Corpse* c)
{
    if (!c)
        return;
    // Without a separate display model both pointers hold the same model, which must be released
    // only once.
    if (c->displayModel && c->displayModel != c->model)
        tslReleaseModel(c->displayModel);
    // A ragdoll's corpse carries the dead trooper's weapons, which are his to release, and
    // wears his kit, which goes with it.
    tslDetachAttachedModels(c->model);
    tslReleaseModel(c->model);
    c->model = c->displayModel = nullptr;
    memcpy(c->matrix, kIdentity, sizeof kIdentity);
    c->position[0] = c->position[1] = c->position[2] = 0;
    c->centreOffset[0] = c->centreOffset[1] = c->centreOffset[2] = 0;
    c->restingOn = nullptr;
    c->restingOnVersion = 0;
    c->removeAt = -1;
    c->createdAt = 0;
    c->material = -1;
    c->castsShadow = 1;
    c->fresh = 1;
}

// Builds a corpse from a live object: the model is loaded afresh from its path and then given the
// source's bone matrices, so the source model stays with its owner. Returns null when the object,
// the source, a pool record or the model file is lacking.
Corpse* tslAnimCreateCorpse(OBJECT* object, tslModel* source, const char* sourcePath, const char* displayName,
                            int groundDecal, int lifetime, int material)
{
    if (!object || !source)
        return nullptr;
    if (!sourcePath)
        sourcePath = tslGetModelName(source);
    Corpse* c = takeCorpse(material);
    if (!c)
        return nullptr;
    c->model = loadQuietly(sourcePath, nullptr);
    // The record is not in the set yet, so handing it back to the pool undoes everything.
    if (!c->model) {
        releaseCorpse(c);
        return nullptr;
    }
    // The body's own model is the fallback, so a display model that cannot be loaded still leaves
    // something to draw.
    c->displayModel = c->model;
    if (displayName && *displayName)
        if (tslModel* shown = loadQuietly(displayName, c->model))
            c->displayModel = shown;
    tslUpdateMeshCopyFlags(c->displayModel);
    tslUpdateModel(c->model, 1, 0);
    if (c->displayModel != c->model)
        tslUpdateModel(c->displayModel, 1, 0);

    // The body keeps the pose it came to rest in.
    tsnWorldPose* from = tslGetModelWorldPose(source);
    tsnWorldPose* to = tslGetModelWorldPose(c->model);
    // The two skeletons may differ in size; the smaller count keeps the copy inside both poses.
    const uint32_t bones = std::min(tslGetModelBoneCount(source), tslGetModelBoneCount(c->model));
    if (from && to && c->model->skeleton) {
        for (uint32_t b = 0; b < bones; ++b) {
            const float* m = tsnGetWorldPoseBoneMatrix(from, int32_t(b));
            float* out = tsnGetWorldPoseBoneMatrix(to, int32_t(b));
            if (m && out)
                memcpy(out, m, 16 * sizeof(float));
        }
        tsnBuildCompositeMatrices(c->model->skeleton, 0, int32_t(bones), to);
    }

    placeFrom(c, object->matrix, nullptr);
    if (groundDecal) {
        const float from3[3] = {object->matrix[12], object->matrix[13], object->matrix[14]};
        const float to3[3] = {from3[0], from3[1], from3[2] + 2.0f};  // render frame: z down
        trncdHitRecord hits[32];
        // Passed in as the room in hits; only the first record returned is used for the decal.
        int count = 32;
        if (trncdObjectsOnSegment(from3, to3, hits, &count, 0xFFFFFFFFu) > 0) {
            // A pool of blood that grows under the corpse, shot straight down.
            DecalRequest q{};
            q.size = 0.25f;
            q.object = hits[0].node;
            q.faceIndex = hits[0].triangle;
            q.flags = FXD_BLOOD_POOL;
            q.direction[2] = 1.0f;
            Vec3d w;
            renderToWorld(&w, Vec3f{hits[0].point[0], hits[0].point[1], hits[0].point[2]});
            q.position[0] = w.x;
            q.position[1] = w.y;
            q.position[2] = w.z;
            fxDecalAdd(&q);
        }
    }
    // The display name also serves as a bone name. When the bone is found, its position becomes
    // the centre for culling, shadow receiving and the support ray; otherwise the offset stays at
    // the zero set by the reset.
    if (displayName && *displayName) {
        float bone[16];
        if (tslGetBonePosition(c->model, displayName, bone)) {
            c->centreOffset[0] = bone[12];
            c->centreOffset[1] = bone[13];
            c->centreOffset[2] = -bone[14];
        }
    }
    setLifetime(c, lifetime);
    // The soldier's shadow flag is read once, here. The frame update clears that flag for soldiers
    // inside buildings, so a body made from one of them casts no shadow.
    c->castsShadow = (object->flags3 & OBJECT3_CASTER) ? 1 : 0;
    corpses().insert(c);
    return c;
}

// For objects that have no live source: the caller gives the world position, the matrix supplies
// the rotation, and the centre offset and shadow flag keep their reset values.
Corpse* tslAnimCreateCorpseFromFile(const char* path, const double position[3], const float matrix[16], int lifetime,
                                    int material)
{
    if (!position || !matrix)
        return nullptr;
    Corpse* c = takeCorpse(material);
    if (!c)
        return nullptr;
    c->model = loadQuietly(path, nullptr);
    if (!c->model) {
        releaseCorpse(c);
        return nullptr;
    }
    c->displayModel = c->model;
    tslUpdateMeshCopyFlags(c->model);
    tslUpdateModel(c->model, 1, 0);
    placeFrom(c, matrix, position);
    setLifetime(c, lifetime);
    corpses().insert(c);
    return c;
}

// Neither creation call runs this. Until it has found a registered object, restingOn is null and
// the corpse goes only by age, lifetime or count.
void tslAnimFindCorpseSupport(Corpse* c)
{
    if (!c)
        return;
    c->restingOn = nullptr;
    c->restingOnVersion = 0;
    const double centre[3] = {c->position[0] + c->centreOffset[0], c->position[1] + c->centreOffset[1],
                              c->position[2] + c->centreOffset[2]};
    // A coordinate that is not finite must not reach the ray cast; the corpse is then left without
    // a support.
    if (!std::isfinite(centre[0]) || !std::isfinite(centre[1]) || !std::isfinite(centre[2]))
        return;
    double origin[3];
    physToLocalPosition(origin, centre);
    const double down[3] = {0, 0, -1};
    for (const colliderContact& hit : physRayCast(kSupportMask, kSupportRay, origin, down, false)) {
        if (hit.depth < 0)
            continue;
        // The first contact with a non-negative depth settles the search, even if its geom carries
        // no registered object.
        auto* o = static_cast<OBJECT*>(dGeomGetData(hit.geom2));
        if (obIsRegistered(o)) {
            c->restingOn = o;
            c->restingOnVersion = int32_t(stateOf(o));
        }
        return;
    }
}

bool tslAnimUpdateCorpses()
{
    std::set<Corpse*>& set = corpses();
    if (set.empty())
        return false;
    const int32_t clock = now();
    // Ranges from 60000 ms at 0 to 600000 ms at 1; the default 0.2 gives 60000 + 108000 = 168000
    // ms.
    const int32_t corpseTime = 60000 + int32_t(std::trunc(540000.0 * prefGetFloat("app.corpsetime", 0.2f)));
    // The default 0.2 gives 1 + 19 = 20, as 19.8 is cut to 19. Even at 0 one corpse may stay.
    const int32_t maxCorpses = 1 + int32_t(std::trunc(99.0 * prefGetFloat("app.corpsecount", 0.2f)));
    const uint32_t previous = piGetRenderState(kRenderState);
    piSetRenderState(kRenderState, kTrooperState);
    const bool shadowPass = scnIsRenderPass(SCN_PASS_SHADOW);
    const bool latePass = scnIsRenderPass(SCN_PASS_RECEIVE);
    const Vec3f eye = camEyePosition();
    const float zoom = persGetFieldOfView() / 90.0f;
    ShadowMap* shadow = ShadowMap::instance();

    // Each model's drawing turns alpha blending on and back off; on for the whole pass, every
    // corpse's turn finds it on already (the depth passes' drawing leaves it alone).
    const bool blends = !scnIsRenderPass(SCN_PASS_REFLECTION) && !shadowPass && !latePass;
    const uint32_t blending = oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE);
    if (blends)
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);

    g_expired.clear();
    Corpse* oldest = nullptr;
    int counted = 0;
    for (Corpse* c : set) {
        Vec3f at;
        worldMinusOrigin(&at, Vec3d{c->position[0], c->position[1], c->position[2]});
        c->matrix[12] = at.x;
        c->matrix[13] = at.y;
        c->matrix[14] = -at.z;  // render frame
        Vec3f centre;
        worldToRender(&centre, Vec3d{c->position[0] + c->centreOffset[0], c->position[1] + c->centreOffset[1],
                                     c->position[2] + c->centreOffset[2]});
        const float dx = centre.x - eye.x, dy = centre.y - eye.y, dz = centre.z - eye.z;
        const float q = (dx * dx + dy * dy + dz * dz) * zoom;
        const float c3[3] = {centre.x, centre.y, centre.z};
        // Distance and frustum decide the drawing only; the ageing below runs for unseen corpses
        // too.
        if (q < kVisibleSq && frustumTestSphere(c3, kCullRadius)) {
            bool draw = true;
            // The distance is zoomed here as well: with a depth range of 100 and a 90 degree view,
            // casters beyond 75 are left out.
            if (shadowPass && (!c->castsShadow || std::sqrt(q) > kShadowShare * shadow->objectDepthRange))
                draw = false;
            if (draw && latePass) {
                Vec3f rel;
                worldMinusOrigin(&rel, Vec3d{c->position[0] + c->centreOffset[0], c->position[1] + c->centreOffset[1],
                                             c->position[2] + c->centreOffset[2]});
                draw = shadow->bindPositionReceiver(rel.x, rel.y, rel.z, kCorpseReceiver);
            }
            if (draw && c->displayModel) {
                const int material = c->material >= 0 ? c->material : forestMaterial();
                piSetWorldMatrix(c->matrix);
                if (material >= 0)
                    piSetMaterial(material);
                // A body at rest keeps its skinned private copy: only its first drawing skins it.
                if (!c->fresh)
                    c->displayModel->lastDeformClock = int32_t(clock);
                tslRenderModel(c->displayModel, 0);
                // The shadow and receiver passes leave the mark set, so the first drawing outside
                // them still does the skinning.
                if (!shadowPass && !latePass)
                    c->fresh = 0;
            }
        }
        // What it lay on was destroyed or rebuilt: it goes in this pass, however early in the
        // game (dated back by a whole corpse time rather than to the clock's start).
        if (c->restingOn && c->removeAt < 1 &&
            (!obIsRegistered(c->restingOn) || int32_t(stateOf(c->restingOn)) != c->restingOnVersion)) {
            c->removeAt = 0;
            c->createdAt = clock - corpseTime;
            c->restingOn = nullptr;
        }
        if (expired(c, clock, corpseTime)) {
            g_expired.push_back(c);
        } else if (c->removeAt == 0) {
            // Only corpses with removeAt 0 are counted and can be pushed out by newer ones.
            if (!oldest || c->createdAt < oldest->createdAt)
                oldest = c;
            ++counted;
        }
    }
    if (blends)
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, blending);
    // Erasing waits until the walk is over, since erasing the current element would break the
    // loop's iterator. The count limit acts only in a pass where nothing expired, and removes one
    // corpse: 22 against a limit of 20 take two such passes.
    if (!g_expired.empty()) {
        for (Corpse* c : g_expired) {
            set.erase(c);
            releaseCorpse(c);
        }
        g_expired.clear();
    } else if (counted > maxCorpses && oldest) {
        set.erase(oldest);
        releaseCorpse(oldest);
    }
    piSetWorldMatrix(kIdentity);
    piSetRenderState(kRenderState, previous);
    return true;
}

// Releases the corpses, not live soldiers. The records go back to the pool first and the set is
// cleared afterwards, as releasing does not touch the set.
void tslAnimFreeAllTroopers()
{
    for (Corpse* c : corpses())
        releaseCorpse(c);
    corpses().clear();
}

int tslAnimCorpseCount() { return int(corpses().size()); }

// This is the live set, not a copy: an update or a free call can erase from it, so iterators must
// not be kept across them.
const std::set<Corpse*>& tslAnimCorpses() { return corpses(); }

// The corpses must be back in the pool before it is drained. Forgetting the material index makes
// the next use look it up again.
void tslAnimFreeCorpsePool()
{
    tslAnimFreeAllTroopers();
    corpsePool().drain();
    g_forest = -1;
}
