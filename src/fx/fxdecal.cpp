// Decals: bullet holes, dents, splinters, glass hits and blood laid on the surface that was hit,
// 128 of them recycled oldest first, dropped with their object, from far away or after the world
// origin moved, and drawn far to near in one call.
#include "app/pi.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "core/mat.h"
#include "core/pref.h"
#include "core/rand.h"
#include "fx/fx_local.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr_local.h"
#include "hud/pers.h"
#include "ml/mlground.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "script/scenario.h"
#include "sound/sndslot.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/trnscenario.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

// A hit of this kind makes a sound but leaves no decal: fxDecalAdd releases its record straight
// away.
constexpr int32_t kKnife = 8;
constexpr int32_t kTrooper = VEH_TYPE_PERSON;
// An object with this flag keeps no decal; a bullet hit on it still spawns its effect from
// fxDecalAdd.
constexpr uint32_t kNoDecals = OBJECT_USERDRAW;

// Indexed by decalKind. Entry 8 only holds the place: fill draws kind 8 from kSpurts instead.
const char* const kImages[10] = {"concrete bullet hole", "dirtbullethit", "metaldent1", "metalhole", "woodbullethit",
                                 "metaldent1", "glassbullethit", "bloodbullethit", "error", "corpse ground blood"};

const char* const kSpurts[3] = {"blood spurt 1", "blood spurt 2", "blood spurt 3"};

// The table owns the records; both lists, the draw list and the index only point into it. A record
// sits in freeList or active, never both, and the draw list is rebuilt by each fxDecalUpdate.
struct State {
    std::unique_ptr<DecalRecord[]> table;
    fxm::List<DecalRecord> freeList, active;
    std::multimap<OBJECT*, int> index; // owning object -> slot + 1
    std::vector<DecalRecord*> drawList;
    const float* lightColour = nullptr;
};
State g;

// Points are row vectors, with the matrix translation in elements 12 to 14. The result is built in
// a local array first, so out may be the same memory as p.
void xform(float out[3], const float p[3], const float* m)
{
    const float r[3] = {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                        p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
    std::memcpy(out, r, sizeof r);
}
// As xform but without the translation, for normals and directions.
void rotate(float out[3], const float p[3], const float* m)
{
    const float r[3] = {p[0] * m[0] + p[1] * m[4] + p[2] * m[8], p[0] * m[1] + p[1] * m[5] + p[2] * m[9],
                        p[0] * m[2] + p[1] * m[6] + p[2] * m[10]};
    std::memcpy(out, r, sizeof r);
}

bool isNamed(const char* a, const char* b) { return a && strcasecmp(a, b) == 0; }

// A ship's player reads water as 1, everyone else as 199.
bool groundIsWater(OBJECT* object)
{
    float value = 0;
    // A non-zero result means there are no properties to judge by, which counts as dry ground.
    if (mlGetGroundProperties(nullptr, nullptr, nullptr, nullptr, &value, nullptr, object, 0) != 0)
        return false;
    if (persIsVehicleCategory(VEH_TYPE_SEA))
        return value > 0.999f && value < 1.001f;
    return value > 198.99f && value < 199.001f;
}

Vec3d worldOf(const Vec3f& render)
{
    Vec3d w;
    renderToWorld(&w, render);
    return w;
}

// Returns the playing slot, or 0 when there is no name, no slot or no start. A slot that fails to
// start is freed here, so callers never have to clean up.
int playAt(const char* name, const Vec3f& render, float maxDistance, float pitch)
{
    if (!name || !*name)
        return 0;
    const int id = sndSlotAlloc();
    if (id < 0)
        return 0;
    const Vec3d w = worldOf(render);
    sndSlotSetName(id, name);
    sndSlotSetPosition(id, w.x, w.y, w.z);
    sndSlotSetPriority(id, 1);
    sndSlotSetKind(id, SND_KIND_ONCE_SECONDARY);
    sndSlotInitVolume(id, 1.0f);
    sndSlotSetMode(id, SND_MODE_WORLD);
    sndSlotInitMaxDistance(id, maxDistance);
    sndSlotInitMinDistance(id, 10.0f);
    sndSlotInitPitch(id, pitch);
    if (!sndSlotStart(id)) {
        sndSlotFree(id);
        return 0;
    }
    return id;
}

const char* surfaceSound(OBJECT* o)
{
    const char* sound = nullptr;
    if (mlGetGroundEffect(&sound, nullptr, nullptr, mlObjectSurfaceName(o)) != 0)
        return nullptr;
    return sound;
}

// A scenario's own ground types answer for hits on its terrain.
const char* scenarioGround(const OBJECT* o, const double position[3])
{
    if (!ScenarioManager::GetInstance()->IsActive() || !o || !(o->flags & OBJECT_TERRAIN))
        return nullptr;
    return trnGetGroundTypeAt(position[0], position[1], nullptr);
}

// The first rule that applies picks the sound: knife, scenario ground, water, then the object's
// own surface. Scenario ground without a sound of its own falls back to the surface.
void decalSound(const DecalRecord* r, OBJECT* o)
{
    if (r->category == kTrooper)
        return;
    const char* name = nullptr;
    if (r->hitKind == kKnife) {
        name = "sounds\\genericknife.wav";
    } else if (const char* ground = scenarioGround(o, r->position)) {
        if (!fxMaterialRandomSound(ground, &name, nullptr, nullptr))
            name = surfaceSound(o);
    } else if (r->onWater) {
        name = "sounds\\hitwater1.wav";
    } else {
        name = surfaceSound(o);
    }
    // Bullet hits vary in pitch from 0.8 to 1.0 so that a burst does not repeat one sound; a knife
    // stays at 1.0.
    const float pitch = r->hitKind == kKnife ? 1.0f : 0.8f + float(randNext()) / 32767.0f * 0.19999999f;
    playAt(name, r->renderPosition, 400.0f, pitch);
}

// Tries the scenario ground, then the object's texture name, and ends at the generic effect, so a
// name is always found.
void hitEffect(const DecalRecord* r, OBJECT* o)
{
    const char* name = nullptr;
    if (const char* ground = scenarioGround(o, r->position))
        name = fxMaterialBulletEffect(ground);
    if (!name && o && o->textureName)
        name = fxMaterialBulletEffect(o->textureName);
    if (!name)
        name = "genericbullethit";
    // The face normal is stored in the object's frame; the object's matrix turns it into the
    // render frame. Without an object it is passed on as stored.
    float n[3] = {r->faceNormal[0], r->faceNormal[1], r->faceNormal[2]};
    if (o)
        rotate(n, r->faceNormal, o->matrix);
    fxSpawnPlacedEffect(name, Vec3f{n[0], n[1], n[2]}, r->position);
}

// Erases just the entry of this slot, as other decals may share the same object key. It reads
// r->object and r->linked, so it has to run before the record is cleared.
void takeOffIndex(DecalRecord* r)
{
    if (!r->linked)
        return;
    auto range = g.index.equal_range(r->object);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == r->slot + 1) {
            g.index.erase(it);
            break;
        }
    r->linked = false;
}

// False means no decal can stay. By then the record may already be in the index, so the caller
// must release it on failure as well.
bool fill(DecalRecord* r, const DecalRequest* q)
{
    r->createdAt = r->lastUpdate = fxNow();
    r->size = q->size;
    r->faceIndex = q->faceIndex;
    r->penetrated = q->penetrated;
    r->hitKind = q->hitKind;
    r->flags = q->flags;
    r->hitObject = q->object;
    if (q->vehicle) {
        r->vehicle = q->vehicle;
        r->category = q->vehicle->type ? q->vehicle->type->Type : 0;
    }
    // Decals belong to the usable object, so deleting that object takes them along.
    r->object = fxUsableObject(q->object);
    if (!r->object)
        return false;
    // Tells fxDecalRemoveObject that this object may have decals to take off; without the flag it
    // returns before looking in the index.
    r->object->flags2 |= OBJECT2_ATTACHMENTS;
    g.index.emplace(r->object, r->slot + 1);
    r->linked = true;
    std::memcpy(r->position, q->position, sizeof r->position);
    fxWorldToRender(&r->renderPosition, Vec3d{r->position[0], r->position[1], r->position[2]});
    OBJECT* o = r->object;
    if (o->flags & kNoDecals)
        return false;
    // Water returns before the clip, so the corners are never worked out. That is fine only
    // because fxDecalAdd releases every water record.
    if (isNamed(o->textureName, "water1") || isNamed(o->textureName, "dkwater1") || groundIsWater(o)) {
        r->onWater = 1;
        return true;
    }
    if (r->hitKind != kKnife && !fxBltClip(r, q->direction))
        return false;
    // A pool starts at a tenth of its size, and fxDecalUpdate widens it from there.
    if (r->flags & FXD_BLOOD_POOL)
        r->growth = 0.1f;
    if (r->category != kTrooper) {
        if (r->flags & FXD_BLOOD_SPURT) {
            r->decalKind = 8;
        } else if (r->flags & FXD_BLOOD_POOL) {
            r->decalKind = 9;
        } else if (o->materialName && fxMaterialBulletType(o->materialName) > 0) {
            const int type = fxMaterialBulletType(o->materialName);
            // Types count from 1 and images from 0: type 1 gives image 0, type 3 gives 2, the
            // dent, or 3, the hole, when the shot went through. max keeps the index from falling
            // below 0.
            r->decalKind = r->penetrated && type == 3 ? 3 : std::max(0, type - 1);
        } else {
            r->decalKind = 4;
        }
        const char* image;
        // A shallow hit that did not go through shows as a dent whatever the material said.
        if (r->glancing && !r->penetrated)
            image = "metaldent1";
        else if (r->decalKind == 8)
            image = kSpurts[randNext() % 3];
        else
            image = kImages[r->decalKind];
        AtlasRect rect;
        fxAtlasRectByName(&rect, image);
        const float uv[4] = {rect.u1, rect.v1, rect.u2, rect.v2};
        std::memcpy(r->image, uv, sizeof uv);
    }
    // A knife hit skipped the clip, so it has no corners to shift.
    if (r->hitKind == kKnife)
        return true;
    // The clip put the corners exactly on the surface. This moves them 0.005 against the shot, so
    // that in the render frame the decal does not share the surface's depth.
    for (auto& c : r->corners)
        for (int i = 0; i < 3; ++i)
            c[i] -= 0.005f * q->direction[i];
    return true;
}

// New records go to the front of active, so the last one is the oldest. With all 128 in use, the
// next hit releases that one and takes it over.
DecalRecord* take()
{
    DecalRecord* r = g.freeList.first();
    if (!r) {
        fxDecalRelease(g.active.last());
        r = g.freeList.first();
    }
    if (!r)
        return nullptr;
    fxm::List<DecalRecord>::unlink(r);
    g.active.pushFront(r);
    return r;
}

} // namespace

// Starts from an empty state, so calling it again drops the decals already laid. Each slot number
// is set once here and survives later clearing, since the index depends on it.
bool fxDecalInit()
{
    fxDecalKill();
    if (fxm::failStep(5))
        return false;
    g.table.reset(new (std::nothrow) DecalRecord[FX_DECAL_COUNT]());
    if (!g.table)
        return false;
    g.freeList.reset();
    g.active.reset();
    for (int i = 0; i < FX_DECAL_COUNT; ++i) {
        g.table[size_t(i)].slot = i;
        g.freeList.pushBack(&g.table[size_t(i)]);
    }
    return true;
}

void fxDecalKill()
{
    g.table.reset();
    g.freeList.reset();
    g.active.reset();
    g.index.clear();
    // The draw list points into the table just freed; emptying it keeps fxDecalDraw from following
    // dead pointers.
    g.drawList.clear();
}

void fxDecalClearAll()
{
    if (!g.table)
        return;
    // Release unlinks the record being visited, so this walk relies on forEach coping with the
    // removal of its current record. fxDecalUpdate relies on the same.
    g.active.forEach(fxDecalRelease);
    g.drawList.clear();
}

// The order matters: the index entry and list links are undone while the record still holds them,
// then it is cleared except for its slot and given back to the free list.
void fxDecalRelease(DecalRecord* r)
{
    if (!g.table || !r)
        return;
    takeOffIndex(r);
    fxm::List<DecalRecord>::unlink(r);
    fxm::clearKeepSlot(r);
    g.freeList.pushBack(r);
}

// True means the hit was dealt with, not that a decal stayed: water and knife hits return true
// after their record is released. Blood makes neither sound nor hit effect here, and is refused
// when the preference is off.
bool fxDecalAdd(const DecalRequest* q)
{
    if (!q || !g.table)
        return false;
    const bool blood = (q->flags & (FXD_BLOOD_SPURT | FXD_BLOOD_POOL)) != 0;
    if (blood && !prefAppWantbloodeffects)
        return false;
    DecalRecord* r = take();
    if (!r)
        return false;
    OBJECT* surface = fxUsableObject(q->object);
    const bool ok = fill(r, q);
    // Read now, because releasing the record clears hitKind before the later tests use it.
    const bool knife = r->hitKind == kKnife;
    if (ok) {
        if (r->onWater || knife) {
            if (!blood)
                decalSound(r, surface);
            fxDecalRelease(r);
        } else if (!blood) {
            hitEffect(r, surface);
            decalSound(r, surface);
        }
        if (!r->onWater && !knife)
            dbgPrintf("Decal on %s at (%.2f, %.2f, %.2f), %.3f m", surface ? surface->name : "-",
                       q->position[0], q->position[1], q->position[2], double(r->size));
        return true;
    }
    // A bullet hit that could not keep a decal, say one too near an edge, still shows its effect,
    // but plays no sound here.
    if (!blood && !r->onWater && !knife)
        hitEffect(r, surface);
    fxDecalRelease(r);
    return false;
}

// Returns whether the object was flagged as having attachments, even when no table exists or no
// decal is left on it.
bool fxDecalRemoveObject(OBJECT* object)
{
    if (!object)
        return false;
    if (!(object->flags2 & OBJECT2_ATTACHMENTS))
        return false;
    if (!g.table)
        return true;
    // The slots are copied first because each release erases from the index, which would break the
    // walk over the range.
    std::vector<int> slots;
    auto range = g.index.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        slots.push_back(it->second);
    // The index stores slot + 1. Release clears r->object, and the sweep below finds the dead
    // entries by that null.
    for (int s : slots)
        fxDecalRelease(&g.table[size_t(s - 1)]);
    // A drawn decal of the object is gone before its draw.
    g.drawList.erase(std::remove_if(g.drawList.begin(), g.drawList.end(), [](DecalRecord* r) { return !r->object; }),
                     g.drawList.end());
    return true;
}

// Fits the square to the surface by tracing four parallel segments along the shot, one through
// each corner. If any of them finds no solid surface the decal is refused, so none hangs over an
// edge.
bool fxBltClip(DecalRecord* r, const float d[3])
{
    if (!r || !d)
        return false;
    if (r->category == kTrooper)
        return true;
    OBJECT* o = r->hitObject;
    if (!o)
        return false;
    if (o->faceNormals && r->faceIndex >= 0 && r->faceIndex < o->triangleCount)
        std::memcpy(r->faceNormal, o->faceNormals + 3 * r->faceIndex, sizeof r->faceNormal);
    // Glass and blood spurts skip the angle test and so count as square hits, which doubles their
    // size below.
    const bool glass = o->textureName && std::strstr(o->textureName, "glas");
    if (!glass && !(r->flags & FXD_BLOOD_SPURT)) {
        float n[3];
        rotate(n, r->faceNormal, o->matrix);
        // Rounding can push the product just past 1, where acos has no answer, hence the clamp.
        const float c = std::clamp(n[0] * d[0] + n[1] * d[1] + n[2] * d[2], -1.0f, 1.0f);
        // Angle between the face normal and the way back along the shot, with the limit at 45
        // degrees. Head on, c is -1 and the angle 0, not glancing; 60 degrees off, c is -0.5 and
        // the angle 1.047, glancing.
        r->glancing = 3.14159265f - std::acos(c) >= 0.7853982f ? 1 : 0;
    }
    // These angles lay the local z axis along the shot, so the square's corners spread out across
    // it.
    r->yaw = std::atan2(-d[0], -d[1]);
    r->pitch = std::atan2(-std::sqrt(d[0] * d[0] + d[1] * d[1]), d[2]);
    float rot[16];
    eulerToMatrix(rot, EULER_XYZ_STATIC, r->pitch, 0.0f, r->yaw);
    float h = r->size;
    if (!r->glancing) {
        h = 2 * r->size;
        // h is half the side. A size of 0.05 hit squarely becomes 0.1, a square 0.2 across; the
        // stored size follows, as the frustum test uses it.
        r->size = h;
    }
    const bool onVehicle = r->vehicle != nullptr;
    float toOwner[16];
    if (onVehicle && !matInvertAffine4x4f(toOwner, r->object->matrix))
        return false;
    const float at[3] = {r->renderPosition.x, r->renderPosition.y, r->renderPosition.z};
    const float corner[4][2] = {{h, h}, {h, -h}, {-h, -h}, {-h, h}};
    for (int k = 0; k < 4; ++k) {
        // Each segment reaches 1 unit to either side of the hit point, so a surface that falls
        // away further than that at a corner is missed.
        const float a[3] = {corner[k][0], corner[k][1], -1.0f}, b[3] = {corner[k][0], corner[k][1], 1.0f};
        float s[3], e[3];
        rotate(s, a, rot);
        rotate(e, b, rot);
        for (int i = 0; i < 3; ++i) {
            s[i] += at[i];
            e[i] += at[i];
        }
        weapHitRecord hits[32];
        weapHitRecord* cursor = hits;
        int left = 32;
        weapTestSegmentAgainstTree(&cursor, &left, o, r->vehicle, s, e, 0, 1);
        // The test moves cursor past each hit it writes, so the distance from the start is the
        // count, at most 32.
        const int n = int(cursor - hits);
        if (n <= 0)
            return false;
        // Sorted so that the loop below takes the nearest solid hit and passes over the non-solid
        // ones in front of it.
        std::sort(hits, hits + n, [](const weapHitRecord& x, const weapHitRecord& y) { return x.fraction < y.fraction; });
        const weapHitRecord* found = nullptr;
        for (int i = 0; i < n && !found; ++i)
            if (hits[i].solid > 0.5f && hits[i].object)
                found = &hits[i];
        if (!found)
            return false;
        float p[3];
        // The hit point is local to the part that was struck, which need not be the decal's owner,
        // so it goes through the render frame first.
        xform(p, found->local, found->object->matrix);
        if (onVehicle)
            xform(r->corners[k], p, toOwner); // the owner's frame: the decal moves with it
        else
            std::memcpy(r->corners[k], p, sizeof p);
    }
    return true;
}

// Sound of a hit that lays no decal: audible to 50 rather than 400, with a pitch from 0.6 to 1.0.
// Returns whether a sound started.
bool fxHitSound(const double position[3], OBJECT* object)
{
    if (!position || !object)
        return false;
    const char* name = nullptr;
    if (!(object->materialName && fxMaterialRandomSound(object->materialName, &name, nullptr, nullptr)))
        name = surfaceSound(object);
    Vec3f at;
    fxWorldToRender(&at, Vec3d{position[0], position[1], position[2]});
    const float u = float(randNext()) / 32767.0f;
    return playAt(name, at, 50.0f, 0.8f + (2 * u - 1) * 0.2f) != 0;
}

void fxDecalUpdate()
{
    g.drawList.clear();
    if (!g.table)
        return;
    const int32_t now = fxNow();
    g.active.forEach([now](DecalRecord* r) {
        const float c[3] = {r->renderPosition.x, r->renderPosition.y, r->renderPosition.z};
        // A decal out of view is left wholly alone: it is not released, moved or grown until it is
        // seen again.
        if (!frustumTestSphere(c, 2 * r->size))
            return;
        // The distance is the one from the last time it was in view, as the new one is worked out
        // further down. The limit of 1e6 is squared, so 1000 units.
        if (!r->object || (r->object->flags2 & OBJECT2_DOFGEOMETRY) || r->eyeDistanceSq > 1e6f) {
            fxDecalRelease(r);
            return;
        }
        r->previousRenderPosition = r->renderPosition;
        if (r->vehicle)
            weapRefreshVehicleHitBoxes(r->vehicle);
        fxWorldToRender(&r->renderPosition, Vec3d{r->position[0], r->position[1], r->position[2]});
        r->eyeDistanceSq = fxEyeDistanceSq(r->renderPosition);
        const Vec3f p = r->renderPosition, q = r->previousRenderPosition;
        const float moved = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
        // The stored world position never changes after the hit, so a shift here means the render
        // origin moved. The corners were fixed in the old render frame and would be wrong, so the
        // decal goes once it is off by more than 0.01.
        if (moved > 0.0001f) {
            fxDecalRelease(r);
            return;
        }
        if ((r->flags & FXD_BLOOD_POOL) && r->growth <= 1.0f) {
            // Only x and y grow from the centre; z keeps its clipped height, so the pool stays on
            // the ground.
            for (int k = 0; k < 4; ++k) {
                r->drawCorners[k][0] = p.x + (r->corners[k][0] - p.x) * r->growth;
                r->drawCorners[k][1] = p.y + (r->corners[k][1] - p.y) * r->growth;
                r->drawCorners[k][2] = r->corners[k][2];
            }
            // Growth is 0.1 a second, so a pool fills out in about 9 seconds in view. Time out of
            // view is added in one step, and past 1 the full corners are used.
            r->growth += 0.1f * float(fxMsSince(now, r->lastUpdate)) * 0.001f;
        } else if (r->vehicle) {
            // The corners are in the owner's frame, so its current matrix carries them along as it
            // moves.
            for (int k = 0; k < 4; ++k)
                xform(r->drawCorners[k], r->corners[k], r->object->matrix);
        } else {
            std::memcpy(r->drawCorners, r->corners, sizeof r->corners);
        }
        g.drawList.push_back(r);
        r->lastUpdate = now;
    });
    std::sort(g.drawList.begin(), g.drawList.end(),
              [](const DecalRecord* a, const DecalRecord* b) { return a->eyeDistanceSq > b->eyeDistanceSq; });
}

void fxDecalDraw()
{
    if (g.drawList.empty())
        return;
    float identity[16];
    // The corners are already in the render frame, so the world matrix must not move them again.
    piSetWorldMatrix(matIdentity4x4f(identity));
    piSetDefaultMaterial();
    const uint32_t depthWrites = piGetRenderState(14);
    piSetRenderState(14, 0);
    // State 14 is put back to the value read above, while this one is set to 1 afterwards whatever
    // it was before.
    piSetRenderState(137, 0);
    const float* lc = g.lightColour ? g.lightColour : fxm::defaultLightColour();
    const uint32_t colour = fxm::packColour(lc);
    // Static so that the buffers keep their memory between frames. 128 decals need 512 vertices,
    // well within a 16-bit index.
    static std::vector<fxm::Vertex> vertices;
    static std::vector<uint16_t> indices;
    vertices.clear();
    indices.clear();
    for (DecalRecord* r : g.drawList) {
        const uint16_t base = uint16_t(vertices.size());
        // Same corner order as in fxBltClip; changing one without the other would turn or mirror
        // the image.
        const float uv[4][2] = {{r->image[0], r->image[3]}, {r->image[0], r->image[1]}, {r->image[2], r->image[1]},
                                {r->image[2], r->image[3]}};
        for (int k = 0; k < 4; ++k)
            vertices.push_back(fxm::Vertex{r->drawCorners[k][0], r->drawCorners[k][1], r->drawCorners[k][2], 0,
                                           colour, fxm::kOpaqueBlack, uv[k][0], uv[k][1]});
        for (uint16_t i : {0, 1, 2, 2, 3, 0})
            indices.push_back(uint16_t(base + i));
    }
    fxm::drawTriangles(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()));
    piSetRenderState(14, depthWrites);
    piSetRenderState(137, 1);
}

// Keeps the pointer, not the colour, so the array must outlive its use. Null brings back the
// default colour.
void fxDecalSetLightColour(const float* colour) { g.lightColour = colour; }

// Slots count from 1 here, as in the index. A free slot also returns its record, so a non-null
// result does not mean a live decal.
const DecalRecord* fxDecalGet(int slot)
{
    if (!g.table || slot < 1 || slot > FX_DECAL_COUNT)
        return nullptr;
    return &g.table[size_t(slot - 1)];
}

int fxDecalActiveCount()
{
    int n = 0;
    if (g.table)
        g.active.forEach([&](DecalRecord*) { ++n; });
    return n;
}

// As of the last fxDecalUpdate: decals out of view are not counted.
int fxDecalDrawCount() { return int(g.drawList.size()); }

const char* fxDecalImageName(int kind) { return kind >= 0 && kind < 10 ? kImages[kind] : nullptr; }
