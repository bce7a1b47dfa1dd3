// Tree culling and level of detail: the per-type lists and billboard streams, rebuilt only when
// the view or the forest changed.
#include "vegetation/atf_cull.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/mat.h"
#include "core/pref.h"
#include "core/world.h"
#include "hud/pers.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "render/scn_local.h"
#include "render/shadow.h"
#include "render/water.h"
#include "script/scenario.h"
#include "treekit/arbora_wind_model.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "world/sky.h"
#include "world/trnslot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Decides, per tree type, which trees are drawn as models and which as billboards, and keeps that
// result between frames. atfUpdateCulling asks atfCullingChanged and on a change runs
// atfCullTrees, which empties the lists and walks the slots and their cells; atfCullCell then
// tests single trees and atfClassifyTree picks the detail level and fills the lists. Everything
// meets in the one CullState behind cull(). atfSetupTreeFrame sets the view factor and distance
// scale that the change test and the detail choice read, so it belongs before atfUpdateCulling.
// The lists hold plain tree pointers and own nothing.
struct CullState {
    // Horizontal distance from the eye to a cell's centre beyond which atfCullTrees skips the
    // whole cell.
    float range = 4500.0f;
    AtfTypeCull types[ATF_MAX_TYPES];
    AtfCullCounters counters;
    // Multiplies the near and far detail limits; it is 1 or more, so a narrow view can only push
    // them out.
    float distanceScale = 1.0f;
    float viewFactor = 1.0f;
    std::vector<double> planes;
    // Bit k set means that plane k, stored from planes[4 * k], takes part in the test.
    uint32_t mask = 0;
    // The view of the last culling run; 99999 so that the first check fires.
    float fov = 99999.0f;
    int viewMode = 99999;
    Vec3f eye{99999.0f, 99999.0f, 99999.0f};
    Vec3f direction{99999.0f, 99999.0f, 99999.0f};
    int crew = 99999;
};

// A function-local static is built at the first call, so it doesn't depend on the order in which
// globals are constructed.
CullState& cull()
{
    static CullState s;
    return s;
}

bool scenarioMode()
{
    const ScenarioManager* m = ScenarioManager::GetInstance();
    return m && m->IsActive();
}

// The preference is tested first, so with reflections off neither the script step nor the water is
// asked. Where a step hook exists, its answer replaces that of waterIsReflectionVisible.
bool reflectionsWanted()
{
    if (!prefAppWaterreflections)
        return false;
    return scnHasStepHook() ? scnStep("waterIsReflectionVisible") != 0 : waterIsReflectionVisible();
}

bool shadowThisFrame()
{
    return prefAppShadowreceivers != 0 && ShadowMap::instance()->isActive();
}

// 1 / sqrt(x) by the integer estimate and one Newton step.
float fastInverseSqrt(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Shifting halves the exponent and the subtraction negates it, which gives a first guess; the
    // Newton step brings the error to about 0.2 percent. x must be above zero, which
    // atfClassifyTree checks before calling.
    bits = 0x5F3759DF - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - 0.5f * x * y * y);
}

Vec3d origin()
{
    Vec3d o{};
    worldGetOrigin(&o);
    return o;
}

// A tree's position relative to the world origin.
void relative(const TreeInstance* t, const Vec3d& o, float p[3])
{
    // The subtraction is done in double and only the small difference becomes a float: near
    // 1,000,000 a float moves in steps of 0.0625, which would make trees jitter.
    p[0] = static_cast<float>(t->position[0] - o.x);
    p[1] = static_cast<float>(t->position[1] - o.y);
    p[2] = static_cast<float>(t->position[2] - o.z);
}

// Each plane is a clip-space plane carried back through view times projection, so it tests
// origin-relative points directly: a * x + b * y + c * z + d is zero or more inside. atfCullCell
// reads the result, so this runs before the cells are walked.
void buildReflectionPlanes()
{
    CullState& s = cull();
    static const double kClip[6][4] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                                       {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    const float fov = oglGetFieldOfView();
    // Half the angle in radians: 90 degrees gives f = 1. Both axes take the same f, so the volume
    // is square.
    const float f = 1.0f / std::tan(fov * 0.5f * 0.017453292f);
    const float nearZ = 1.0f, farZ = 100.0f;
    float projection[16] = {};
    projection[0] = projection[5] = f;
    projection[10] = (farZ + nearZ) / (farZ - nearZ);
    // w takes the view z, so depth counts positive ahead. With the limits 1 and 100, z = 1 gives
    // clip z / w = -1 and z = 100 gives 1.
    projection[11] = 1.0f;
    projection[14] = -2.0f * farZ * nearZ / (farZ - nearZ);
    float clip[16];
    matMultiply4x4f(clip, oglGetReflectedViewMatrix(), projection);
    s.planes.clear();
    s.mask = 0;
    for (const auto& plane : kClip) {
        double n[4];
        for (int i = 0; i < 4; ++i)
            n[i] = plane[0] * clip[4 * i] + plane[1] * clip[4 * i + 1] + plane[2] * clip[4 * i + 2] +
                   plane[3] * clip[4 * i + 3];
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // All six planes are stored, an unused one as zeros, so that plane k stays at 4 * k and
        // agrees with its mask bit.
        const size_t index = s.planes.size() / 4;
        for (double v : n)
            s.planes.push_back(length > 0.0 ? v / length : 0.0);
        // A plane without a normal would divide by zero: it takes no part.
        if (length > 0.0 && std::isfinite(length))
            s.mask |= 1u << index;
    }
}

// A billboard of four vertices from the type's templates with the tree's slots filled in.
template <int N>
void appendBillboard(std::vector<float>& vertices, std::vector<uint32_t>& indices, uint32_t& next,
                     const float (&records)[4][N], const float fill[N], const bool (&slot)[N])
{
    // Grows by 1000 billboards at a time: 4000 vertices of N floats and 6000 indices.
    if (vertices.capacity() - vertices.size() <= 4u * N) {
        vertices.reserve(vertices.size() + 4000u * N);
        indices.reserve(indices.size() + 6000u);
    }
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < N; ++k)
            vertices.push_back(slot[k] ? fill[k] : records[v][k]);
    // 32-bit indices: past 16384 billboards of a type the numbers go on.
    const uint32_t b = next;
    // Two triangles sharing the diagonal b to b + 2; the second billboard gets 4, 5, 6, 4, 6, 7.
    // This holds only while next equals the number of vertices in the stream, so both must be
    // reset together.
    const uint32_t quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
    indices.insert(indices.end(), quad, quad + 6);
    next += 4;
}

} // namespace

// Read at the next atfCullTrees; atfCullingChanged doesn't look at the range, so a new value alone
// starts no run.
void atfSetCullingRange(float range)
{
    cull().range = range;
}

float atfGetCullingRange()
{
    return cull().range;
}

// An index out of range reads the nearest list: -1 gives type 0 and 40 gives type 31. The
// reference stays good, but the next run replaces what it holds.
const AtfTypeCull& atfGetTypeCull(int type)
{
    return cull().types[std::clamp(type, 0, ATF_MAX_TYPES - 1)];
}

const AtfCullCounters& atfGetCullCounters()
{
    return cull().counters;
}

void atfClearHorizontalBillboardCount()
{
    cull().counters.horizontals = 0;
}

float atfGetDistanceScale()
{
    return cull().distanceScale;
}

float atfGetViewFactor()
{
    return cull().viewFactor;
}

const std::vector<double>& atfGetReflectionPlanes()
{
    return cull().planes;
}

uint32_t atfGetReflectionMask()
{
    return cull().mask;
}

void atfResetCullingView()
{
    CullState& s = cull();
    s.fov = 99999.0f;
    s.viewMode = s.crew = 99999;
    s.eye = s.direction = Vec3f{99999.0f, 99999.0f, 99999.0f};
}

// The shadow pass fixes the view factor at 1, leaves distanceScale as the last other pass set it
// and doesn't advance the wind.
void atfSetupTreeFrame()
{
    CullState& s = cull();
    const Vec3f eye = camEyePosition();
    const Vec3f d = camViewAxis();
    float direction[3] = {-d.x, d.y, -d.z};
    if (scnIsRenderPass(SCN_PASS_REFLECTION)) {
        const float* m = oglGetReflectedViewMatrix();
        // Elements 2, 6 and 10 are the z axis of the view matrix; they get the same signs as the
        // camera axis above, so each pass hands SetCamera the same convention.
        direction[0] = -m[2];
        direction[1] = m[6];
        direction[2] = -m[10];
    } else if (scnIsRenderPass(SCN_PASS_SHADOW) && scenarioMode()) {
        const float* m = ShadowMap::instance()->lightView;
        direction[0] = -m[2];
        direction[1] = m[6];
        direction[2] = -m[10];
    }
    const float time = static_cast<float>(gmlpFrameTime) * 0.001f;
    if (scnIsRenderPass(SCN_PASS_SHADOW)) {
        s.viewFactor = 1.0f;
        CArboraRT::SetTime(time);
    } else {
        const float fov = oglGetFieldOfView();
        // A field of view of 30 gives a factor of 0.33 and a scale of 1.5; at 60 the scale would
        // be 0.75 and is raised to 1.
        s.viewFactor = fov / 90.0f;
        // No field of view (not set up yet) keeps the distances as they are.
        s.distanceScale = fov > 0.0f ? std::max(1.0f, 45.0f / fov) : 1.0f;
        CArboraRT::SetTime(time);
        atfGetWind()->Update(time, true, false, -d.x, -d.y, -d.z);
    }
    const float position[3] = {eye.x, eye.y, eye.z};
    CArboraRT::SetCamera(position, direction);
}

// Stores only the first difference it finds and returns, so values that changed together are
// reported by successive calls. After atfResetCullingView up to five calls in a row answer true.
// The forest's flag is taken first, whatever the view does.
bool atfCullingChanged()
{
    CullState& s = cull();
    if (atfTakeInstancesChanged())
        return true;
    const float fov = oglGetFieldOfView();
    if (fov != s.fov) {
        s.fov = fov;
        return true;
    }
    const int mode = persGetViewMode();
    if (mode != s.viewMode) {
        s.viewMode = mode;
        return true;
    }
    const Vec3f eye = camEyePosition();
    const float ex = eye.x - s.eye.x, ey = eye.y - s.eye.y, ez = eye.z - s.eye.z;
    // A squared distance: moves of more than one unit count. The stored eye changes only here, so
    // slow drift adds up until it passes the limit.
    if (ex * ex + ey * ey + ez * ez > 1.0f) {
        s.eye = eye;
        return true;
    }
    const Vec3f d = camViewAxis();
    const float dx = d.x - s.direction.x, dy = d.y - s.direction.y, dz = d.z - s.direction.z;
    // For unit vectors this is the squared chord of the turn: at a field of view of 90 the limit
    // is about 1.3 degrees, at 45 about 0.9, since a narrow view shows a turn larger.
    if (dx * dx + dy * dy + dz * dz > s.viewFactor * 0.0005f) {
        s.direction = d;
        return true;
    }
    const int crew = persGetCrewPosition();
    if (crew != s.crew) {
        s.crew = crew;
        return true;
    }
    return false;
}

void atfUpdateCulling()
{
    if (atfCullingChanged())
        atfCullTrees();
}

void atfCullTrees()
{
    CullState& s = cull();
    const bool scenario = scenarioMode();
    if (scenario && reflectionsWanted())
        buildReflectionPlanes();
    for (AtfTypeCull& t : s.types) {
        if (scenario && prefAppWaterreflections)
            t.reflection.clear();
        if (scenario && prefAppShadowreceivers)
            t.shadow.clear();
        t.normal.clear();
        t.billboardVertices.clear();
        t.billboardIndices.clear();
        t.horizontalVertices.clear();
        t.horizontalIndices.clear();
        // These number the vertices of the streams just emptied, so they restart with them.
        // clear() keeps the memory for the next run.
        t.nextBillboardVertex = t.nextHorizontalVertex = 0;
    }
    s.counters = AtfCullCounters{};
    const Vec3d o = origin();
    const Vec3f eye = camEyePosition();
    const float range2 = s.range * s.range;
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* slot = trnGetSlot(i);
        if (!slot || !slot->forest || slot->supercellX == TRN_NO_SUPERCELL || !(slot->flags & TRN_SLOT_FILE_READ))
            continue;
        const double sx = slot->supercellX * WORLD_SUPERCELL_SIZE - o.x;
        const double sy = slot->supercellY * WORLD_SUPERCELL_SIZE - o.y;
        // The centre of 16 by 16 cells of 800: half the side is 6400 and half the diagonal 9051,
        // the radius tested below.
        const float sphere[3] = {static_cast<float>(sx + 6400.0), static_cast<float>(sy + 6400.0), 0.0f};
        if (!frustumTestSphere(sphere, 9051.0f))
            continue;
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 16; ++column) {
                if (slot->forest->cells[row * 16 + column].trees.empty())
                    continue;
                const float centre[3] = {static_cast<float>(sx + column * 800.0 + 400.0),
                                         static_cast<float>(sy + row * 800.0 + 400.0), 0.0f};
                const float hx = centre[0] - eye.x, hy = centre[1] - eye.y;
                // Heights are left out and the cell counts by its centre, so trees up to half a
                // cell diagonal (566) past the range can still be taken.
                if (hx * hx + hy * hy > range2)
                    continue;
                // Half the diagonal is 566, so a radius of 800 leaves 234 for crowns that reach
                // over the cell's edge and for ground away from height zero.
                if (frustumTestSphere(centre, 800.0f))
                    atfCullCell(slot, row, column);
            }
    }
}

// Puts each tree through separate tests for reflection, shadow and view, so one tree may be
// classified up to three times in a run.
void atfCullCell(SupercellSlot* slot, int row, int column)
{
    CullState& s = cull();
    if (!slot || !slot->forest || row < 0 || row > 15 || column < 0 || column > 15)
        return;
    const bool shadowPass = scnIsRenderPass(SCN_PASS_SHADOW);
    const bool scenario = scenarioMode();
    const bool reflect = scenario && reflectionsWanted();
    const bool shadows = scenario && shadowThisFrame();
    const CamViewPoint& view = camGetViewPoint();
    const float farDistance = frustumGetState().cullFar;
    const Vec3d o = origin();
    for (TreeInstance* t : slot->forest->cells[row * 16 + column].trees) {
        if (!t || (shadowPass && (t->flags & TREE_NO_COLLISION)))
            continue;
        float p[3];
        relative(t, o, p);
        const float depth = p[0] * view.zAxis.x + p[1] * view.zAxis.y + p[2] * view.zAxis.z + view.viewTranslation.z;
        // Stored before the tests because atfClassifyTree takes its depth from the instance,
        // whichever pass it is called for.
        t->viewDepth = depth;
        if (reflect) {
            bool rejected = false;
            for (int k = 0; k < 6 && !rejected; ++k) {
                if (!(s.mask & (1u << k)))
                    continue;
                const double* pl = &s.planes[static_cast<size_t>(4 * k)];
                const double d = pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] + pl[3];
                // Rejected only when the whole sphere is outside: with size 10, d = -9 keeps the
                // tree and d = -11 drops it.
                rejected = d < -t->size;
            }
            if (!rejected)
                atfClassifyTree(t, true, false);
        }
        if (shadows && !ShadowMap::instance()->isOutsideLightVolume(p[0], p[1], p[2], t->size))
            atfClassifyTree(t, false, true);
        // The tree spans depth - size to depth + size, so with size 10 a tree at depth -5 still
        // reaches in front of the eye and stays.
        if (depth + t->size < 0.0f || depth - t->size > farDistance || !frustumTestSphere(p, t->size))
            continue;
        atfClassifyTree(t, false, false);
    }
}

// The CTree is shared by all instances of the type and its detail level is overwritten for each
// one, so the levels and alphas are copied into the instance here. viewDepth must already be
// current.
void atfClassifyTree(TreeInstance* instance, bool reflection, bool shadow)
{
    CullState& s = cull();
    CTree* tree = instance ? atfGetTree(instance->type()) : nullptr;
    if (!tree || instance->type() >= ATF_MAX_TYPES)
        return;
    AtfTypeCull& lists = s.types[instance->type()];
    float nearD = 0.0f, farD = 0.0f;
    tree->GetLodLimits(nearD, farD);
    if (s.distanceScale > 1.0f) {
        nearD *= s.distanceScale;
        farD *= s.distanceScale;
    }
    const Vec3d o = origin();
    float p[3];
    relative(instance, o, p);
    tree->SetTreePosition(p[0], p[1], p[2]);
    const float depth = instance->viewDepth;
    float lod;
    // With limits 100 and 500, depth 200 gives 0.75; at a distance scale of 1.5 the limits are 150
    // and 750 and the same depth gives 0.92. The test also keeps the division from a zero range.
    if (farD > nearD)
        lod = std::clamp(1.0f - (depth - nearD) / (farD - nearD), 0.0f, 1.0f);
    else
        lod = depth <= nearD ? 1.0f : 0.0f; // no fade range: a step at near
    tree->SetLodLevel(lod);
    SDiscreteLod levels;
    levels = SDiscreteLod{};
    tree->GetDiscreteLodLevels(levels, -1.0f);
    instance->branchLevel = static_cast<int8_t>(levels.m_nBranchLevel);
    instance->frondLevel = static_cast<int8_t>(levels.m_nFrondLevel);
    instance->leafActive[0] = levels.m_nLeafLevel1 > -1;
    instance->leafActive[1] = levels.m_nLeafLevel2 > -1;
    // Clamped before the cast, as converting a float outside the byte's range is undefined; 300
    // becomes 255 and 84.9 becomes 84.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
    instance->branchAlpha = byte(levels.m_fBranchAlpha);
    instance->frondAlpha = byte(levels.m_fFrondAlpha);
    instance->leafAlpha[0] = byte(levels.m_fLeafAlpha1);
    instance->leafAlpha[1] = byte(levels.m_fLeafAlpha2);

    const bool scenario = scenarioMode();
    // A normal tree between near and far doesn't return here: it joins the model list and may get
    // a billboard below, so the two can cross-fade.
    if (depth < farD) {
        if (scenario && reflection) {
            if (depth < 200.0f)
                lists.reflection.push_back(instance);
            ++s.counters.trees;
            return;
        }
        if (scenario && shadow) {
            lists.shadow.push_back(instance);
            ++s.counters.trees;
            return;
        }
        lists.normal.push_back(instance);
        ++s.counters.trees;
    }
    const float fade = levels.m_fBillboardFade;
    if (!(depth > nearD && fade > 0.01f))
        return;
    // The limit depends on the zoom: an eye height of 1000 at a factor of 1, 2000 at 0.5.
    if ((instance->flags & TREE_NO_COLLISION) && skyGetEyeHeight() * s.viewFactor > 1000.0f)
        return;
    const Vec3f eye = camEyePosition();
    const float ex = eye.x - p[0], ey = eye.y - p[1], ez = eye.z - p[2];
    const float distance2 = ex * ex + ey * ey + ez * ez;
    // The sine of the angle at which the eye looks down or up at the tree. An eye exactly at the
    // tree counts as straight above, which avoids the inverse root of zero.
    const float elevation = distance2 > 0.0f ? std::fabs(ez) * fastInverseSqrt(distance2) : 1.0f;
    // 0.866 is the sine of 60 degrees and the 0.5 below that of 30, so between them a type with a
    // horizontal billboard gets both kinds.
    if (elevation <= 0.866f) {
        // Only the slots marked true are read from here; the others keep the template's vertex
        // values. The yaw is turned from degrees to radians.
        const float fill[14] = {p[0], p[1], p[2], 0, 0, 0, instance->yaw * 0.017453f, fade};
        static const bool slots[14] = {true, true, true, false, false, false, true, true};
        appendBillboard(lists.billboardVertices, lists.billboardIndices, lists.nextBillboardVertex,
                        tree->m_billboardRecords, fill, slots);
        ++s.counters.billboards;
    }
    if (tree->m_hasHorizontalBillboard && elevation >= 0.5f) {
        const float fill[15] = {0,
                                0,
                                0,
                                1.0f - fade,
                                0,
                                0,
                                0,
                                0,
                                0,
                                instance->rotation[0],
                                instance->rotation[1],
                                instance->rotation[2],
                                p[0],
                                p[1],
                                p[2]};
        static const bool slots[15] = {false, false, false, true,  false, false, false, false,
                                       false, true,  true,  true,  true,  true,  true};
        appendBillboard(lists.horizontalVertices, lists.horizontalIndices, lists.nextHorizontalVertex,
                        tree->m_horizontalRecords, fill, slots);
        ++s.counters.horizontals;
    }
}
