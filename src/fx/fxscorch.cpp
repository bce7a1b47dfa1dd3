// Scorch marks: the blackened square a bursting shell leaves on the object it hit, projected onto
// the object's geometry by five probes; 128 of them, recycled oldest first.
#include "app/pi.h"
#include "core/euler.h"
#include "core/mat.h"
#include "fx/fx_local.h"
#include "fx/fxmgr_local.h"
#include "hud/pers.h"
#include "ml/mlground.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// Keeps a fixed pool of marks that move between a free list and an active list, with handles that
// are the slot number plus one. A caller takes a handle from fxScorchAlloc, fills in the values,
// attaches an object and then calls fxScorchPlace, which projects the mark or releases it. Each
// frame fxScorchUpdate drops stale marks and rebuilds the draw list, and fxScorchDraw turns that
// list into triangles. The index maps an object to its marks, so that fxScorchRemoveObject can
// release them when the object goes. The draw list holds plain pointers into the table and has to
// be emptied or pruned whenever marks are released outside the update.
struct State {
    std::unique_ptr<ScorchMark[]> table;
    fxm::List<ScorchMark> freeList, active;
    std::multimap<OBJECT*, int> index; // object -> handle
    std::vector<ScorchMark*> drawList;
    const float* lightColour = nullptr;
};
State g;

// Handle 1 is slot 0 and handle 128 the last slot. Null for 0, for the -1 of a failed allocation
// and for any handle while there is no table.
ScorchMark* mark(int handle)
{
    if (!g.table || handle < 1 || handle > FX_SCORCH_COUNT)
        return nullptr;
    return &g.table[size_t(handle - 1)];
}

void xform(float out[3], const float p[3], const float* m)
{
    // Row vector times matrix, with the translation in m[12] to m[14]. The sum goes through a
    // local array, so out and p may be the same.
    const float r[3] = {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                        p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
    std::memcpy(out, r, sizeof r);
}

// The ground value 199 (1 for a ship's player) marks water: nothing burns there.
bool surfaceAllows(OBJECT* object)
{
    const Vehicle* player = persGetPlayerVehicle();
    if (!player || !player->type)
        return true;
    // Starts at 0, which matches neither water value, so a lookup that writes nothing leaves the
    // surface allowed.
    float value = 0;
    mlGetGroundProperties(nullptr, nullptr, nullptr, nullptr, &value, nullptr, object, 0);
    if (player->type->Type == VEH_TYPE_SEA)
        return !(value > 0.999f && value < 1.001f);
    return !(value > 198.99f && value < 199.001f);
}

// Several marks can share one object, so the entry is picked by its handle. Must run while
// m->object still holds the object the mark was indexed under, since that is the key.
void unindex(ScorchMark* m)
{
    if (!m->linked)
        return;
    auto range = g.index.equal_range(m->object);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == m->slot + 1) {
            g.index.erase(it);
            break;
        }
    m->linked = false;
}

} // namespace

bool fxScorchInit()
{
    fxScorchKill();
    if (fxm::failStep(8))
        return false;
    g.table.reset(new (std::nothrow) ScorchMark[FX_SCORCH_COUNT]());
    if (!g.table)
        return false;
    g.freeList.reset();
    g.active.reset();
    for (int i = 0; i < FX_SCORCH_COUNT; ++i) {
        // The slot number is written once here and kept by every release; the handle and the index
        // entry are both derived from it.
        g.table[size_t(i)].slot = i;
        g.freeList.pushBack(&g.table[size_t(i)]);
    }
    return true;
}

void fxScorchKill()
{
    g.table.reset();
    g.freeList.reset();
    g.active.reset();
    // The index and the draw list refer to marks of the table just freed, so they go with it.
    g.index.clear();
    g.drawList.clear();
}

void fxScorchRelease(ScorchMark* m)
{
    if (!g.table || !m)
        return;
    // Unindexing needs the object and unlinking needs the list links, so both come before the
    // clear wipes them.
    unindex(m);
    fxm::List<ScorchMark>::unlink(m);
    fxm::clearKeepSlot(m);
    // Added at the back while fxScorchAlloc takes from the front, so a freed handle waits as long
    // as possible before it is given out again.
    g.freeList.pushBack(m);
}

int fxScorchAlloc()
{
    if (!g.table)
        return -1;
    // New marks go to the front of the active list, so its last is the oldest. With all 128 in
    // use, the next call releases that one and returns the same handle for the new mark.
    if (g.freeList.empty()) {
        ScorchMark* oldest = g.active.last();
        if (!oldest)
            return -1;
        fxScorchRelease(oldest);
    }
    ScorchMark* m = g.freeList.first();
    fxm::List<ScorchMark>::unlink(m);
    matIdentity4x4f(m->matrix);
    g.active.pushFront(m);
    return m->slot + 1;
}

// Like the other setters, does nothing for a bad handle, so a caller may run the whole sequence
// after a failed allocation. Set everything before fxScorchPlace, which reads the values once to
// project the mark.
void fxScorchSetSize(int handle, float size)
{
    if (ScorchMark* m = mark(handle))
        m->size = size;
}
void fxScorchSetNormal(int handle, float x, float y, float z)
{
    if (ScorchMark* m = mark(handle)) {
        m->normal[0] = x;
        m->normal[1] = y;
        m->normal[2] = z;
    }
}
void fxScorchSetPosition(int handle, double x, double y, double z)
{
    if (ScorchMark* m = mark(handle)) {
        m->worldPosition[0] = x;
        m->worldPosition[1] = y;
        m->worldPosition[2] = z;
    }
}
void fxScorchSetRadius(int handle, float radius)
{
    if (ScorchMark* m = mark(handle))
        m->radius = radius;
}
// A vehicle changes how the mark is sized, projected and drawn. The pointer is kept and followed
// at every draw, so it has to stay valid as long as the mark.
void fxScorchSetVehicle(int handle, Vehicle* vehicle)
{
    if (ScorchMark* m = mark(handle))
        m->vehicle = vehicle;
}
void fxScorchSetUserValue(int handle, uint64_t value)
{
    if (ScorchMark* m = mark(handle))
        m->userValue = value;
}
void fxScorchSetTime(int handle, int32_t t)
{
    if (ScorchMark* m = mark(handle))
        m->createdAt = t;
}

void fxScorchAttach(int handle, OBJECT* object)
{
    ScorchMark* m = mark(handle);
    if (!m)
        return;
    unindex(m); // a second attach moves the mark: never two index entries
    m->object = fxUsableObject(object);
    // With no usable object the mark stays unattached, and fxScorchPlace then releases it.
    if (!m->object)
        return;
    g.index.emplace(m->object, handle);
    m->linked = true;
    // fxScorchRemoveObject looks in the index only for objects with this flag.
    m->object->flags2 |= OBJECT2_ATTACHMENTS;
}

// The last step of making a mark. If it is refused here the mark is released, and the caller's
// handle no longer stands for it.
void fxScorchPlace(int handle)
{
    ScorchMark* m = mark(handle);
    if (!m || !m->next)
        return;
    OBJECT* o = m->object;
    if (!o || (o->flags & OBJECT_TERRAIN) || !surfaceAllows(o) || (o->flags & OBJECT_USERDRAW)) {
        fxScorchRelease(m);
        return;
    }
    AtlasRect r;
    fxAtlasRectByName(&r, "scorch");
    const float rect[4] = {r.u1, r.v1, r.u2, r.v2};
    std::memcpy(m->rect, rect, sizeof rect);
    // The probes start from the render position, so it has to be worked out before the projection.
    fxWorldToRender(&m->position, Vec3d{m->worldPosition[0], m->worldPosition[1], m->worldPosition[2]});
    // On a vehicle the size replaces any radius set before: a size of 120 gives 0.12, which the
    // projection doubles to 0.24.
    if (m->vehicle)
        m->radius = m->size * 0.001f;
    if (fxScorchProject(m) && surfaceAllows(o))
        m->active = 1;
    else
        fxScorchRelease(m);
}

bool fxScorchProject(ScorchMark* m)
{
    if (!m || !m->object)
        return false;
    // Doubled in place, so the stored radius becomes half the side of the square. Call once per
    // placement, or the mark grows again.
    m->radius *= 2;
    const float r = m->radius;
    const float* n = m->normal;
    const float yaw = std::atan2(n[0], n[1]);
    // The normal's z is negated for the render frame. Flat ground, normal (0, 0, 1), gives a half
    // turn about x, so the third axis of rot is (0, 0, -1), which is up in that frame.
    const float pitch = std::atan2(-std::sqrt(n[0] * n[0] + n[1] * n[1]), -n[2]);
    float rot[16];
    eulerToMatrix(rot, EULER_XYZ_STATIC, pitch, 0.0f, yaw);
    const bool onVehicle = m->vehicle != nullptr;
    float toOwner[16];
    if (onVehicle && !matInvertAffine4x4f(toOwner, m->object->matrix))
        return false;
    const float probes[5][2] = {{-r, -r}, {-r, r}, {r, r}, {r, -r}, {0, 0}};
    const float at[3] = {m->position.x, m->position.y, m->position.z};
    float found[5][3];
    for (int k = 0; k < 5; ++k) {
        float s[3], e[3];
        for (int i = 0; i < 3; ++i) {
            const float x = probes[k][0] * rot[i] + probes[k][1] * rot[4 + i];
            // Each probe runs from one unit outside the surface to one unit inside it, along the
            // third axis.
            s[i] = at[i] + x + rot[8 + i];
            e[i] = at[i] + x - rot[8 + i];
        }
        weapHitRecord hits[32];
        weapHitRecord* cursor = hits;
        int left = 32;
        weapTestSegmentAgainstTree(&cursor, &left, m->object, m->vehicle, s, e, 0, 1);
        const int count = int(cursor - hits);
        // All five probes must hit: a square with a corner hanging over an edge is given up as a
        // whole.
        if (count <= 0)
            return false;
        // Sorted by distance from the start, so the first solid hit is the outermost surface.
        std::sort(hits, hits + count, [](const weapHitRecord& a, const weapHitRecord& b) { return a.fraction < b.fraction; });
        const weapHitRecord* hit = nullptr;
        for (int i = 0; i < count && !hit; ++i)
            if (hits[i].solid > 0.5f && hits[i].object)
                hit = &hits[i];
        if (!hit)
            return false;
        xform(found[k], hit->local, hit->object->matrix);
    }
    // The normal comes in the world frame: lifted off the surface in the render frame.
    const float lift[3] = {0.05f * n[0], 0.05f * n[1], -0.05f * n[2]};
    // The lift is in render axes, so it is added before the points go into the object's frame.
    // Without it the square would lie in the surface itself and flicker against it.
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < 3; ++i)
            found[k][i] += lift[i];
        // On a vehicle the points live in its frame, so the mark rides along with it.
        if (onVehicle)
            xform(m->points[k], found[k], toOwner);
        else
            std::memcpy(m->points[k], found[k], sizeof found[k]);
    }
    return true;
}

void fxScorchUpdate()
{
    g.drawList.clear();
    if (!g.table)
        return;
    // The callback may release the mark it is given, so forEach has to allow the current mark to
    // be unlinked.
    g.active.forEach([](ScorchMark* m) {
        const float c[3] = {m->position.x, m->position.y, m->position.z};
        // Marks out of view keep their old position and distance, and none of the release checks
        // below run for them.
        if (!m->active || !frustumTestSphere(c, 2 * m->radius))
            return;
        // The distance is the one stored by the last update in view; 4.0e6 is 2000 squared.
        if (!m->object || (m->object->flags2 & OBJECT2_DOFGEOMETRY) || m->eyeDistanceSq > 4.0e6f) {
            fxScorchRelease(m);
            return;
        }
        m->previousPosition = m->position;
        fxWorldToRender(&m->position, Vec3d{m->worldPosition[0], m->worldPosition[1], m->worldPosition[2]});
        m->eyeDistanceSq = fxEyeDistanceSq(m->position);
        const Vec3f p = m->position, q = m->previousPosition;
        // More than 0.01 of movement means the render origin has shifted. Points stored in the
        // render frame would be left behind, so the mark is dropped.
        if ((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z) > 0.0001f) {
            fxScorchRelease(m);
            return;
        }
        g.drawList.push_back(m);
    });
}

int fxScorchDraw()
{
    if (g.drawList.empty())
        return 1;
    float identity[16];
    // The vertices are already in the render frame when they are pushed, so the world matrix must
    // be identity.
    piSetWorldMatrix(matIdentity4x4f(identity));
    piSetDefaultMaterial();
    const float* lc = g.lightColour ? g.lightColour : fxm::defaultLightColour();
    const uint32_t colour = fxm::packColour(lc);
    static std::vector<fxm::Vertex> vertices;
    static std::vector<uint16_t> indices;
    vertices.clear();
    indices.clear();
    for (ScorchMark* m : g.drawList) {
        float pts[5][3];
        if (m->vehicle && m->vehicle->modelRoot) {
            // Called before the object's matrix is read, as the stored points are carried into the
            // render frame by it.
            weapRefreshVehicleHitBoxes(m->vehicle);
            for (int k = 0; k < 5; ++k)
                xform(pts[k], m->points[k], m->object->matrix);
        } else {
            std::memcpy(pts, m->points, sizeof pts);
        }
        const float* r = m->rect;
        const float uv[5][2] = {{r[0], r[3]}, {r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2}};
        // At most 128 marks of 5 vertices make 640, well within 16-bit indices.
        const uint16_t base = uint16_t(vertices.size());
        for (int k = 0; k < 5; ++k)
            vertices.push_back(fxm::Vertex{pts[k][0], pts[k][1], pts[k][2], 0, colour, fxm::kOpaqueBlack, uv[k][0], uv[k][1]});
        // Four triangles round the centre point, so the square can bend over a curved surface.
        for (uint16_t i : {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4})
            indices.push_back(uint16_t(base + i));
    }
    // State 14 is put back to what it was, while 137 is set to 1 afterwards whatever it was
    // before.
    const uint32_t depthWrites = piGetRenderState(14);
    piSetRenderState(137, 0);
    piSetRenderState(14, 0);
    fxm::drawTriangles(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()));
    piSetRenderState(14, depthWrites);
    piSetRenderState(137, 1);
    return 1;
}

bool fxScorchRemoveObject(OBJECT* object)
{
    if (!g.table)
        return true;
    if (!object || !(object->flags2 & OBJECT2_ATTACHMENTS))
        return false;
    // Releasing a mark erases its index entry, which would break the iterator, so the handles are
    // copied out first.
    std::vector<int> handles;
    auto range = g.index.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        handles.push_back(it->second);
    for (int h : handles)
        fxScorchRelease(&g.table[size_t(h - 1)]);
    // Released marks have no object any more; fxScorchDraw must not meet them before the next
    // update.
    g.drawList.erase(std::remove_if(g.drawList.begin(), g.drawList.end(), [](ScorchMark* m) { return !m->object; }),
                     g.drawList.end());
    return true;
}

void fxScorchClearAll()
{
    if (!g.table)
        return;
    g.active.forEach(fxScorchRelease);
    g.drawList.clear();
}

// Only the pointer is stored and it is read at each draw, so the colour must outlive its use. Null
// brings back the default colour.
void fxScorchSetLightColour(const float* colour) { g.lightColour = colour; }

const ScorchMark* fxScorchGet(int handle) { return mark(handle); }

// Counts marks from allocation on, so one not yet placed is included.
int fxScorchActiveCount()
{
    int n = 0;
    if (g.table)
        g.active.forEach([&](ScorchMark*) { ++n; });
    return n;
}

int fxScorchDrawCount() { return int(g.drawList.size()); }
