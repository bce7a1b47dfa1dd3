/*
 * Walks the world list once per frame, tests each candidate part for visibility and files it in
 * per-kind vectors, which are then sorted for the passes. The reflection volume and, in scenario
 * mode, the light volume are prepared before the walk, because parts are tested against them as
 * they are met. One part can land in a drawing list, a reflection list and the light-volume list
 * at once. Shadow casters are gathered by a separate walk with its own rules. All lists live in
 * one file-level array of raw object pointers that own nothing, and accessors copy from it
 * according to the current pass mask.
 */
#include "render/rlist.h"

#include "render/clipplane.h"
#include "render/scn_local.h"

#include "app/cam.h"
#include "app/pi.h"
#include "core/pref.h"
#include "core/world.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "render/shadow.h"
#include "render/water.h"
#include "script/scenario.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The multi-texture table owns the kinds; until it is linked in every texture has kind 0.
__attribute__((weak)) int scnGetMultiTextureKind(int, int*) { return 0; }

namespace {

std::vector<OBJECT*> g_lists[RLIST_KINDS];
bool g_pool;
// Set up by scnPrepareReflectionLists; it belongs to the current frame only while g_reflecting is
// true.
ScnPlaneSet g_reflectionVolume;
bool g_reflecting; // the reflection lists were prepared this frame

// An object with one of these bits is a node: the walks re-file it and don't draw it or follow its
// chain.
constexpr uint32_t kNodeBits = OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP;
constexpr uint32_t kFar = 0x600; // third word: reflect and light at any depth
constexpr float kListDepth = 800.0f;
constexpr int kWalkLimit = 1 << 24; // a corrupt (cyclic) list ends the walk

std::vector<OBJECT*>& list(RlistKind k) { return g_lists[k]; }

bool scenarioMode() { return ScenarioManager::GetInstance()->IsActive(); }

// A negative index means no texture and counts as kind 0, so the table isn't asked.
int multiTextureKind(const OBJECT* o) { return o->textureIndex >= 0 ? scnGetMultiTextureKind(o->textureIndex, nullptr) : 0; }

bool blended(const OBJECT* o)
{
    // The model root's bit counts as well as the object's own, so a blended root makes its parts
    // blended. OBJECT_NOFILTER on the part itself overrules both.
    const bool bit = (o->flags2 & OBJECT2_BLENDED) || (o->modelRoot && (o->modelRoot->flags2 & OBJECT2_BLENDED));
    return bit && !(o->flags & OBJECT_NOFILTER);
}

bool interior(const OBJECT* o) { return piIsInteriorMaterial(o->materialIndex); }

// World bounding centre and the cheap radius.
void worldSphere(const OBJECT* o, float c[3], float* r)
{
    // The matrix is column-major with the translation in elements 12 to 14, so this is rotation
    // times the local centre plus translation.
    const float* m = o->matrix;
    const float* s = o->sphereCentre;
    for (int i = 0; i < 3; ++i)
        c[i] = m[i] * s[0] + m[4 + i] * s[1] + m[8 + i] * s[2] + m[12 + i];
    *r = scnFastSqrt(o->radiusSq);
}

float forwardDepth(const float c[3])
{
    // Third component of the view transform alone: the dot product with the view's z axis plus the
    // z translation.
    const CamViewPoint& v = camGetViewPoint();
    return v.zAxis.x * c[0] + v.zAxis.y * c[1] + v.zAxis.z * c[2] + v.viewTranslation.z;
}

// Opaque, non-vertex-buffer by the reflection rules.
bool reflectionOpaque(const OBJECT* o, int kind)
{
    if (o->flags2 & OBJECT2_BLENDED)
        return (o->flags & OBJECT_NOFILTER) != 0;
    return kind != 2;
}

// The drop-shadow bit also marks the own soldier's body, which draws itself (user-drawn) and must
// stay in the lists whatever the shadow setting.
bool dropShadow(const OBJECT* o) { return (o->flags & (OBJECT_DYNASHADOW | OBJECT_USERDRAW)) == OBJECT_DYNASHADOW; }

// Decides what no list may hold this frame. Scenario mode additionally leaves out drop shadows and
// objects with a kFar bit.
bool hidden(const OBJECT* o, bool scenario)
{
    if (!(o->flags & OBJECT_VISIBLE) || (o->flags & OBJECT_SKIPDRAWING) || (o->flags2 & OBJECT2_HIDDEN))
        return true;
    if (dropShadow(o) && prefAppShadowsizeselect == 0)
        return true;
    return scenario && ((o->flags3 & kFar) || dropShadow(o));
}

// Files a part in at most one reflection list. The cheap flag tests come first, so the sphere is
// computed just for parts that can still qualify.
void offerReflection(OBJECT* o, int kind)
{
    if ((o->flags2 & (0x200000u | OBJECT2_NEAR)) || (o->flags3 & (OBJECT3_WATER | OBJECT3_WATERTRACK)) || interior(o))
        return;
    float c[3], r;
    worldSphere(o, c, &r);
    if (g_reflectionVolume.outside(c, r))
        return;
    // Stored on the object because the sort of the blended reflection list reads it later.
    o->reflectionDepth = forwardDepth(c);
    // Written as a negated "less than" so that a NaN depth is rejected too, unless a kFar bit lets
    // the part through.
    if (!(o->reflectionDepth < kListDepth) && !(o->flags3 & kFar))
        return;
    // Looks at the part's own blended bit, not at its model root's as blended() does. A blended
    // part with OBJECT_NOFILTER goes with the opaque ones whatever its kind.
    if (!(o->flags2 & OBJECT2_BLENDED))
        list(kind == 2 ? RLIST_REFLECT_VERTEXBUFFER : RLIST_REFLECT_OPAQUE).push_back(o);
    else
        list((o->flags & OBJECT_NOFILTER) ? RLIST_REFLECT_OPAQUE : RLIST_REFLECT_BLENDED).push_back(o);
}

void offerDrawing(OBJECT* o, bool accepted, int kind)
{
    // The 0x200000 bit keeps a part in the lists even when the frustum test refused it.
    if (!(o->flags2 & 0x200000u) && !accepted)
        return;
    // A non-zero answer from the object's own callback leaves it out of the drawing lists; its
    // reflection entry, if there is one, was made before and stays.
    if (o->testCallback && o->testCallback(o))
        return;
    // The depth limit grows as the view narrows: at 90 degrees the factor is 1 and interiors
    // vanish beyond 1000, at 45 degrees it is 0.5 and they stay up to 2000.
    if (interior(o) && oglGetFieldOfView() / 90.0f * o->viewDepth > 1000.0f)
        return;
    // Kind 2 is decided before the near bit, so an unblended near part of kind 2 goes here and not
    // into a near list.
    if (kind == 2 && !(o->flags2 & OBJECT2_BLENDED)) {
        list(RLIST_MULTITEXTURE).push_back(o);
        return;
    }
    const bool b = blended(o);
    if (o->flags2 & OBJECT2_NEAR)
        list(b ? RLIST_NEAR_TRANSLUCENT : RLIST_NEAR_OPAQUE).push_back(o);
    else
        list(b ? RLIST_TRANSLUCENT : RLIST_OPAQUE).push_back(o);
}

// std::sort isn't stable: parts with equal keys may change places from frame to frame. The
// comparison must be a strict ordering.
template <class Less>
void sortList(RlistKind k, Less less)
{
    std::sort(list(k).begin(), list(k).end(), less);
}

void copyList(RlistKind k, std::vector<OBJECT*>& out)
{
    // Assigning a vector from its own iterators is undefined, hence the test for the list itself.
    if (&out != &list(k))
        out.assign(list(k).begin(), list(k).end());
}

} // namespace

// ---------------------------------------------------------------- plane sets

void ScnPlaneSet::reset()
{
    static const double kClip[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1},
                                       {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    // A plane is a dot product with (x, y, z, 1): the second one reads 1 - x > 0, so x = 1 lies on
    // its edge.
    memcpy(planes, kClip, sizeof planes);
    active = 0x3F;
    result = 0x3F;
}

void ScnPlaneSet::transform(const float m[16])
{
    // Planes are changed in place, so a second call transforms the result of the first; reset
    // starts again from clip space.
    for (int i = 0; i < 6; ++i)
        if ((active & (1u << i)) && !clipPlaneTransform(planes[i], m, nullptr, nullptr))
            active &= ~(1u << i); // a zero normal culls nothing
}

bool ScnPlaneSet::outside(const float c[3], float radius)
{
    if (active == 0)
        return false;
    // The mask starts with all active planes and loses those the sphere is wholly inside of. After
    // a true return it is only partly worked out.
    result = active;
    for (int i = 0; i < 6; ++i) {
        if (!(active & (1u << i)))
            continue;
        const double* p = planes[i];
        // With unit normals this is a signed distance. For radius 2, d = 3 clears the plane's bit,
        // d = 1 crosses and keeps it, and d = -3 ends the test as outside.
        const double d = p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3];
        if (d > radius)
            result &= ~(1u << i);
        else if (d < -radius)
            return true;
    }
    return false;
}

float scnFastSqrt(float v)
{
    int32_t i;
    memcpy(&i, &v, sizeof i);
    constexpr int32_t kOne = 0x3F800000;
    // Halves the distance of the bit pattern from that of 1.0. For 4.0, 0x40800000 gives
    // 0x40000000, exactly 2.0; for 2.0 the result is 1.5 instead of 1.414. Between powers of four
    // it errs upward, by about 6 percent at most, so culling spheres come out slightly large. Zero
    // gives a tiny positive number.
    i = ((i - kOne) >> 1) + kOne;
    float r;
    memcpy(&r, &i, sizeof r);
    return r;
}

// ---------------------------------------------------------------- comparators

bool scnCompareSortKey(const OBJECT* a, const OBJECT* b) { return std::less<const void*>()(a->material, b->material); }
bool scnCompareVertexData(const OBJECT* a, const OBJECT* b)
{
    // std::less gives a total order even for pointers into unrelated arrays, which the plain
    // operator doesn't promise.
    return std::less<const void*>()(obGetVertexData(a), obGetVertexData(b));
}
bool scnCompareFarthestFirst(const OBJECT* a, const OBJECT* b) { return a->viewDepth > b->viewDepth; }
bool scnCompareReflectionDepth(const OBJECT* a, const OBJECT* b) { return a->reflectionDepth > b->reflectionDepth; }

// ---------------------------------------------------------------- building

bool scnFindReflectionHeight(float* height)
{
    const CamViewPoint& v = camGetViewPoint();
    Vec3d eye;
    renderToWorld(&eye, Vec3f{-v.eyeOffset.x, -v.eyeOffset.y, -v.eyeOffset.z});
    const double* origin = physGetWorldOrigin();
    // The ray is cast in coordinates relative to the physics origin, so the origin is subtracted
    // here and its z added back to the hit. Starting 0.1 higher still catches a surface exactly at
    // eye level.
    const double start[3] = {eye.x - origin[0], eye.y - origin[1], eye.z - origin[2] + 0.1};
    const double down[3] = {0, 0, -1};
    const std::vector<colliderContact>& hits = physRayCast(PHYS_CAT_WATER, 10000.0, start, down, false);
    if (hits.empty())
        return false;
    // With the origin at z = 100 and a hit at -3, the surface is at 97 and the stored value is
    // -97. When nothing is hit the output stays untouched.
    if (height)
        *height = -float(hits.front().position[2] + origin[2]);
    return true;
}

void scnPrepareReflectionLists()
{
    list(RLIST_REFLECT_OPAQUE).clear();
    list(RLIST_REFLECT_BLENDED).clear();
    list(RLIST_REFLECT_VERTEXBUFFER).clear();
    // Cleared before the tests below, so each early return leaves reflections off for this frame.
    g_reflecting = false;
    if (!prefAppWaterreflections)
        return;
    // With a step hook set (tests of the passes) its answer stands for the water's.
    const bool visible = scnHasStepHook() ? scnStep("waterIsReflectionVisible") != 0 : waterIsReflectionVisible();
    if (!visible)
        return;
    g_reflecting = true;
    g_reflectionVolume.reset();
    float height;
    if (!scnFindReflectionHeight(&height))
        height = waterGetSurfaceHeight();
    // The plane has to be set before the reflected view matrix is fetched below.
    oglSetReflectionPlane(height);
    float projection[16] = {};
    // Cotangent of half the field of view, 1 at 90 degrees. Both axes use it, so the volume is
    // square whatever the window's shape.
    const float f = 1.0f / std::tan(oglGetFieldOfView() * 3.14159265f / 180.0f * 0.5f);
    projection[0] = f;
    projection[5] = f;
    // Near distance 1 and far distance 100, with w = z: z = 1 maps to (101 - 200) / 99 = -1, which
    // is -w, and z = 100 maps to 9900 / 99 = 100, which is w.
    projection[10] = (100.0f + 1.0f) / (100.0f - 1.0f);
    projection[14] = -2.0f * 100.0f / (100.0f - 1.0f);
    projection[11] = 1.0f;
    float m[16];
    // View times projection for row vectors. Taking the clip planes through this product yields
    // planes that world-space spheres can be tested against directly.
    const float* view = oglGetReflectedViewMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] = view[4 * r] * projection[c] + view[4 * r + 1] * projection[4 + c] +
                           view[4 * r + 2] * projection[8 + c] + view[4 * r + 3] * projection[12 + c];
    g_reflectionVolume.transform(m);
}

void scnAddToLightVolumeList(OBJECT* o)
{
    if (!o || (o->model && o->model->modelClass == POOL_CLASS_CELL))
        return;
    float c[3], r;
    worldSphere(o, c, &r);
    if (ShadowMap::instance()->isOutsideLightVolume(c[0], c[1], c[2], r))
        return;
    o->lightDepth = forwardDepth(c);
    if (!(o->viewDepth < kListDepth) && !(o->flags3 & kFar))
        return;
    // Blended parts stay out unless OBJECT_NOFILTER is set, and so do unblended parts of kind 2.
    if (reflectionOpaque(o, multiTextureKind(o)))
        list(RLIST_LIGHTVOLUME).push_back(o);
}

void renderListRelease()
{
    // The lists may hold the vehicle's objects until the next build refills them.
    for (RlistKind k : {RLIST_OPAQUE, RLIST_TRANSLUCENT, RLIST_NEAR_OPAQUE, RLIST_NEAR_TRANSLUCENT, RLIST_MULTITEXTURE})
        list(k).clear();
}

int scnBuildRenderLists(OBJECT* first)
{
    for (RlistKind k : {RLIST_OPAQUE, RLIST_TRANSLUCENT, RLIST_NEAR_OPAQUE, RLIST_NEAR_TRANSLUCENT, RLIST_MULTITEXTURE})
        list(k).clear();
    // Must precede the walk: it empties the reflection lists and decides whether the walk fills
    // them.
    scnPrepareReflectionLists();
    const bool scenario = scenarioMode();
    if (scenario) {
        list(RLIST_LIGHTVOLUME).clear();
        if (ShadowMap::instance()->enabled)
            ShadowMap::instance()->buildLightVolume();
    }
    const bool reflect = g_reflecting;
    int guard = 0;
    OBJECT* firstMoved = nullptr; // node objects go to the end of the list, where the walk meets them again
    for (OBJECT *top = first, *next = nullptr; top && guard < kWalkLimit; top = next, ++guard) {
        // Read before the body runs, because obLinkObject below changes the links of top.
        next = top->listNext;
        // For A, N1, B, N2 with nodes N1 and N2, the walk moves N1 and then N2 to the end. The
        // successor saved at N2 is N1, the first one moved, so the walk stops there instead of
        // circling.
        if (top == firstMoved)
            break; // only moved nodes are left
        if (top->flags & kNodeBits) {
            obLinkObject(top);
            if (!firstMoved)
                firstMoved = top;
            continue;
        }
        // Skips the whole chain, not just its head.
        if (top->flags & (OBJECT_TERRAIN | OBJECT_ATTACHED))
            continue;
        int chainGuard = 0;
        for (OBJECT* o = top; o && chainGuard < kWalkLimit; o = o->chain, ++chainGuard) {
            if (hidden(o, scenario))
                continue;
            // The result is kept instead of dropping the part at once, since something outside the
            // view may still show in the water or cast into the light volume.
            const bool accepted = frustumTestObject(o) != 0;
            // Most parts of a frame lie outside the view: leave them before touching more of them.
            if (!accepted && !reflect && !scenario && !(o->flags2 & 0x200000u))
                continue;
            const int kind = multiTextureKind(o);
            if (reflect)
                offerReflection(o, kind);
            if (scenario)
                scnAddToLightVolumeList(o);
            offerDrawing(o, accepted, kind);
        }
    }
    // Lambdas rather than function pointers, so the comparisons inline.
    auto bySortKey = [](const OBJECT* a, const OBJECT* b) { return scnCompareSortKey(a, b); };
    auto byVertexData = [](const OBJECT* a, const OBJECT* b) { return scnCompareVertexData(a, b); };
    auto farthestFirst = [](const OBJECT* a, const OBJECT* b) { return scnCompareFarthestFirst(a, b); };
    sortList(RLIST_MULTITEXTURE, bySortKey);
    // The legacy path groups by vertex array, the core path by material.
    for (RlistKind k : {RLIST_OPAQUE, RLIST_NEAR_OPAQUE}) {
        if (oglIsLegacyProfile())
            sortList(k, byVertexData);
        else
            sortList(k, bySortKey);
    }
    sortList(RLIST_TRANSLUCENT, farthestFirst);
    sortList(RLIST_NEAR_TRANSLUCENT, farthestFirst);
    // Without reflections these lists were emptied and not refilled, so there is nothing to sort.
    if (reflect) {
        sortList(RLIST_REFLECT_BLENDED, [](const OBJECT* a, const OBJECT* b) { return scnCompareReflectionDepth(a, b); });
        sortList(RLIST_REFLECT_OPAQUE, bySortKey);
        sortList(RLIST_REFLECT_VERTEXBUFFER, bySortKey);
    }
    if (scenario)
        sortList(RLIST_LIGHTVOLUME, bySortKey);
    return int(list(RLIST_OPAQUE).size() + list(RLIST_TRANSLUCENT).size() + list(RLIST_NEAR_OPAQUE).size() +
               list(RLIST_NEAR_TRANSLUCENT).size() + list(RLIST_MULTITEXTURE).size());
}

int scnCollectShadowCasters(OBJECT* first)
{
    std::vector<OBJECT*>& casters = list(RLIST_CASTERS);
    casters.clear();
    int guard = 0;
    OBJECT* firstMoved = nullptr; // node objects go to the end of the list, where the walk meets them again
    for (OBJECT *top = first, *next = nullptr; top && guard < kWalkLimit; top = next, ++guard) {
        next = top->listNext;
        if (top == firstMoved)
            break; // only moved nodes are left
        if (top->flags & kNodeBits) {
            obLinkObject(top);
            if (!firstMoved)
                firstMoved = top;
            continue;
        }
        // Terrain chains are walked here, whereas the render-list walk skips them.
        if (top->flags & OBJECT_ATTACHED)
            continue;
        int chainGuard = 0;
        for (OBJECT* o = top; o && chainGuard < kWalkLimit; o = o->chain, ++chainGuard) {
            if (!(o->flags & OBJECT_VISIBLE) || (o->flags & OBJECT_SKIPDRAWING) || (o->flags2 & OBJECT2_HIDDEN))
                continue;
            if ((o->flags2 & OBJECT2_BLENDED) && !(o->flags & OBJECT_NOFILTER))
                continue;
            // A caster needs one of the two bits in the second flag word and also OBJECT3_CASTER
            // in the third.
            if (!(o->flags2 & (0x200000u | OBJECT2_SHADOWCASTER)) || !(o->flags3 & OBJECT3_CASTER))
                continue;
            // Here the 0x200000 bit gives no way past the frustum test, unlike in offerDrawing.
            if (!frustumTestObject(o))
                continue;
            if (o->testCallback && o->testCallback(o))
                continue;
            casters.push_back(o);
        }
    }
    return int(casters.size());
}

// ---------------------------------------------------------------- accessors

void scnGetOpaqueList(std::vector<OBJECT*>& out)
{
    // Reflection is tested first, so a mask of 6, with both bits set, yields the reflection list.
    if (scnIsRenderPass(SCN_PASS_REFLECTION))
        copyList(RLIST_REFLECT_OPAQUE, out);
    else if (scnIsRenderPass(SCN_PASS_SHADOW))
        copyList(RLIST_LIGHTVOLUME, out);
    else
        copyList(RLIST_OPAQUE, out);
}

void scnGetBlendedList(std::vector<OBJECT*>& out)
{
    copyList(scnIsRenderPass(SCN_PASS_REFLECTION) ? RLIST_REFLECT_BLENDED : RLIST_TRANSLUCENT, out);
}

void scnGetNearOpaqueList(std::vector<OBJECT*>& out) { copyList(RLIST_NEAR_OPAQUE, out); }
void scnGetNearBlendedList(std::vector<OBJECT*>& out) { copyList(RLIST_NEAR_TRANSLUCENT, out); }

void scnGetVertexBufferList(std::vector<OBJECT*>& out)
{
    copyList(scnIsRenderPass(SCN_PASS_REFLECTION) ? RLIST_REFLECT_VERTEXBUFFER : RLIST_MULTITEXTURE, out);
}

void scnGetShadowCasterList(std::vector<OBJECT*>& out) { copyList(RLIST_CASTERS, out); }

// ---------------------------------------------------------------- direct access

void rlistSet(RlistKind kind, std::vector<OBJECT*> objects)
{
    // An out-of-range kind, RLIST_KINDS included, drops the passed vector and changes nothing.
    if (kind >= 0 && kind < RLIST_KINDS)
        g_lists[kind] = std::move(objects);
}

void rlistClear()
{
    for (auto& l : g_lists)
        l.clear();
}

const std::vector<OBJECT*>* rlistGet(RlistKind kind) { return kind >= 0 && kind < RLIST_KINDS ? &g_lists[kind] : nullptr; }

bool rlistInitPool()
{
    g_pool = true;
    return true;
}

void rlistFreePool()
{
    // The pool is no more than this flag; freeing it also empties all lists, so no object pointers
    // remain in them.
    g_pool = false;
    rlistClear();
}

bool rlistPoolExists() { return g_pool; }
void rlistResetQueue1() {}
void rlistResetQueue2() {}
void rlistResetQueue3() {}
void rlistResetQueue4() {}
void rlistResetQueue5() {}
