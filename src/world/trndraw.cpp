/*
 * Culls the terrain meshes of the switched-on slots and draws what remains. trnRender walks the
 * slots and passes meshes that survive the box test to trnDrawMesh, which calls trnBuildDrawList
 * and then draws the list, with water meshes taking a separate branch. Lists are kept per mesh in
 * g_lists and stamped with g_frame so that unused ones can be dropped. While the scene feature
 * mask is set, the build also records kept triangles in the draw maps. Slots start switched off,
 * so trnDrawInit or trnSetSlotDrawn must run before anything is drawn.
 */
#include "world/trndraw.h"
#include "app/cam.h"
#include "app/pi.h"
#include "app/worldterrain.h"
#include "core/world.h"
#include "render/frustum.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "ui/uiprefs.h"
#include "world/ob.h"
#include "world/trn.h"
#include "vegetation/clutter.h"
#include "world/trnslot.h"
#include "world/trnwtr.h"

#include <GL/glew.h>

#include <cstring>
#include <unordered_map>

namespace {

// Used around a group's centre vertex and around a triangle's first vertex. It has to reach past
// the triangles concerned, or some would vanish at the screen edge while still partly in view.
constexpr float kCullRadius = 800.0f;
// Slots numbered in rows of five: 6 is row 1, column 1, and 18 is row 3, column 3.
constexpr int kInnerSlots[9] = {6, 7, 8, 11, 12, 13, 16, 17, 18};

// The vector only grows and serves as a reusable buffer; count says how many vertices at its front
// belong to the latest build.
struct DrawList {
    std::vector<OB_VERTEX> vertices;
    int count = 0;
    uint32_t lastFrame = 0;
};

bool g_drawn[TRN_SLOT_COUNT] = {};
std::unordered_map<const OBJECT*, DrawList> g_lists;
uint32_t g_frame = 0;
int g_frameVertices = 0;
// Entries past g_mapCount are leftovers kept for their memory. g_mapMeshes runs parallel to this
// list and must grow with it.
std::vector<std::vector<float>> g_mapPositions;
std::vector<OBJECT*> g_mapMeshes;
int g_mapCount = 0;
TrnDrawHooks g_hooks = {};

int sphereVisible(const float c[3], float r) { return g_hooks.sphereVisible ? g_hooks.sphereVisible(c, r) : frustumTestSphere(c, r); }

// Row vector times matrix, with the translation in elements 12 to 14.
void transform(const float m[16], const float p[3], float out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
}

// Eye in the mesh's coordinates: the world position of the camera less the mesh's position.
void eyeInMesh(const OBJECT* mesh, float eye[3])
{
    float cam[3];
    if (g_hooks.camera) {
        g_hooks.camera(cam);
    } else {
        const Vec3f& off = camGetViewPoint().eyeOffset;
        cam[0] = -off.x, cam[1] = -off.y, cam[2] = -off.z;
    }
    Vec3d origin;
    worldGetOrigin(&origin);
    // Summed in double and narrowed last, so large world coordinates cancel before precision is
    // lost. Only the position is taken off, no rotation, so the facing test relies on mesh axes
    // parallel to the world's.
    eye[0] = float(origin.x + double(cam[0]) - double(mesh->position[0]));
    eye[1] = float(origin.y + double(cam[1]) - double(mesh->position[1]));
    eye[2] = float(origin.z + double(cam[2]) - double(mesh->position[2]));
}

std::vector<float>* openMapEntry(OBJECT* mesh)
{
    if (size_t(g_mapCount) == g_mapPositions.size()) {
        g_mapPositions.emplace_back();
        g_mapMeshes.push_back(nullptr);
    }
    // The pointer holds until a later call grows the outer vector, so the caller uses it for the
    // current group only.
    std::vector<float>* list = &g_mapPositions[size_t(g_mapCount)];
    list->clear();
    g_mapMeshes[size_t(g_mapCount)] = mesh;
    ++g_mapCount;
    return list;
}

// The mesh's box moved by its translation, against the frustum's clip planes.
bool boxVisible(const OBJECT* m)
{
    if (g_hooks.sphereVisible)
        return true;
    bool empty = true;
    for (int k = 0; k < 3; ++k)
        empty &= m->boxMin[k] == 0.0f && m->boxMax[k] == 0.0f;
    if (empty)
        return true; // bounds never computed: leave it to the group tests
    const float box[6] = {m->boxMin[0] + m->matrix[12], m->boxMin[1] + m->matrix[13], m->boxMin[2] + m->matrix[14],
                          m->boxMax[0] + m->matrix[12], m->boxMax[1] + m->matrix[13], m->boxMax[2] + m->matrix[14]};
    // A local copy, so a change made through the pointer does not reach the frustum state that the
    // next mesh reads.
    uint32_t mask = frustumGetState().clipMask;
    return !frustumCullBox(&mask, box);
}

// Draws the list left by the last trnBuildDrawList and builds nothing itself. An empty list counts
// as success, since a fully culled mesh must not stop trnRender.
bool trnDrawMeshGeometry(OBJECT* mesh, bool water)
{
    const DrawList& list = g_lists[mesh];
    if (list.count == 0)
        return true;
    if (!oglDrawPrimitive(GL_TRIANGLES, OGL_NCVERTEX, list.vertices.data(), list.count))
        return false;
    if (water) {
        trnwtrSetLayer(mesh, list.vertices.data());
        // The second layer uses the same vertices and so lands at equal depth; GL_LEQUAL lets it
        // pass over the first.
        oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_LEQUAL);
        oglDrawPrimitive(GL_TRIANGLES, OGL_NCVERTEX, list.vertices.data(), list.count);
        trnwtrRestoreStates();
    }
    return true;
}

bool trnDrawMesh(OBJECT* mesh)
{
    // Tested before OBJECT_SKIPDRAWING, so that flag does not hold back water meshes. A drawHook
    // replaces the water draw, but the list is already built when it is called.
    if (trnwtrIsWaterTexture(mesh->textureIndex)) {
        if (trnBuildDrawList(mesh) > 0) {
            if (mesh->drawHook)
                mesh->drawHook(mesh);
            else
                return trnwtrDrawWaterObject(mesh) != 0;
        }
        return true;
    }
    if (mesh->flags & OBJECT_SKIPDRAWING)
        return true;
    if (trnBuildDrawList(mesh) == 0)
        return true;
    // The core path has no fixed-function ground: the terrain program lights it as the legacy
    // path's lights do (a water mesh drawn before may have left its own program current).
    if (!oglIsLegacyProfile()) {
        const OpenGLShader& shaders = OpenGLShader::instance();
        glslProgram* program = shaders.findProgram("terrain");
        oglUseProgramWithState(program ? program : shaders.findProgram("default"));
    }
    piSetTexture(mesh->textureIndex, 0);
    if (!piSetMaterial(mesh->materialIndex))
        piSetDefaultMaterial();
    if (!(mesh->flags & OBJECT_USEMATRIX))
        return trnDrawMeshGeometry(mesh, false);
    float saved[16];
    // Copied by value, because the pointer may lead to storage that oglSetWorldMatrix overwrites.
    memcpy(saved, oglGetWorldMatrix(), sizeof saved);
    oglSetWorldMatrix(mesh->matrix);
    const bool ok = trnDrawMeshGeometry(mesh, false);
    oglSetWorldMatrix(saved);
    return ok;
}

// Runs every 256th frame. A list last built in frame 100 has age 156 at frame 256 and stays; at
// frame 512 its age is 412 and it goes. The unsigned subtraction stays right when g_frame wraps.
// The mesh pointer serves as a key and is not followed here.
void dropUnusedLists()
{
    for (auto it = g_lists.begin(); it != g_lists.end();)
        it = g_frame - it->second.lastFrame > 256 ? g_lists.erase(it) : std::next(it);
}

} // namespace

// The water object draw shares the geometry step.
int trnwtrDrawWaterObject(OBJECT* mesh)
{
    // The caller must have run trnBuildDrawList for this mesh; the draw uses whatever that build
    // left.
    if (!mesh)
        return 0;
    float saved[16];
    memcpy(saved, oglGetWorldMatrix(), sizeof saved);
    oglSetWorldMatrix(mesh->matrix);
    if (!piSetMaterial(mesh->materialIndex))
        piSetDefaultMaterial();
    piSetTexture(mesh->textureIndex, 0);
    const bool ok = trnDrawMeshGeometry(mesh, true);
    oglSetWorldMatrix(saved);
    return ok ? 1 : 0;
}

// Works on groups of 24 consecutive indices, eight triangles each. A group is tested by its centre
// first, then its triangles by index range, facing and sphere. The division rounds down, so 20
// triangles make 2 groups.
int trnBuildDrawList(OBJECT* mesh)
{
    if (!mesh)
        return 0;
    DrawList& list = g_lists[mesh];
    list.lastFrame = g_frame;
    // Cleared before the early return, so a mesh without usable data does not show its previous
    // list.
    list.count = 0;
    const OB_VERTEX* v = obGetVertexData(mesh);
    const int groups = mesh->triangleCount / 8;
    if (!v || !mesh->indices || groups == 0) {
        mesh->ownVertexCount = 0;
        return 0;
    }
    // Room for the case that nothing is culled, so the writes through out below need no bounds
    // check.
    if (list.vertices.size() < size_t(groups) * 24)
        list.vertices.resize(size_t(groups) * 24);
    float eye[3];
    eyeInMesh(mesh, eye);
    const bool maps = uiSceneFeatureMask != 0 && !trnwtrIsWaterTexture(mesh->textureIndex);
    const uint16_t* idx = mesh->indices;
    // Without an index count the triangle count stands in. With a limit of 80 the groups starting
    // at 0, 24 and 48 are read, and the one at 72 would need 96, so the loop ends.
    const int limit = mesh->indexCount > 0 ? mesh->indexCount : mesh->triangleCount * 3;
    OB_VERTEX* out = list.vertices.data();
    int n = 0;
    for (int g = 0; g < groups; ++g) {
        const int first = g * 24;
        if (first + 24 > limit)
            break;
        // The third index of a group's first triangle is taken as the fan's centre vertex.
        const uint16_t centre = idx[first + 2];
        if (centre >= mesh->vertexCount)
            continue;
        float c[3];
        transform(mesh->matrix, v[centre].pos, c);
        if (!sphereVisible(c, kCullRadius))
            continue;
        // Opened before the triangle tests, so a group whose triangles are all culled still takes
        // a group id with an empty list.
        std::vector<float>* positions = maps ? openMapEntry(mesh) : nullptr;
        for (int k = 0; k < 8; ++k) {
            const uint16_t* t = idx + first + k * 3;
            if (t[0] >= mesh->vertexCount || t[1] >= mesh->vertexCount || t[2] >= mesh->vertexCount)
                continue;
            const float* p0 = v[t[0]].pos;
            const float* p1 = v[t[1]].pos;
            const float* p2 = v[t[2]].pos;
            const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            const float nx = e1[1] * e2[2] - e1[2] * e2[1], ny = e1[2] * e2[0] - e1[0] * e2[2],
                        nz = e1[0] * e2[1] - e1[1] * e2[0];
            // The cross product of the edges is the normal, and the sign tells which side the eye
            // is on. For (0,0,0), (1,0,0), (0,1,0) the normal is (0,0,1): an eye at z = 5 gives -5
            // and the triangle is kept, an eye at z = -5 gives 5 and it is dropped. Zero, meaning
            // edge-on or without area, is dropped too.
            if ((p0[0] - eye[0]) * nx + (p0[1] - eye[1]) * ny + (p0[2] - eye[2]) * nz >= 0.0f)
                continue; // faces away
            float r[3];
            transform(mesh->matrix, p0, r);
            if (!sphereVisible(r, kCullRadius))
                continue;
            out[n++] = v[t[0]];
            out[n++] = v[t[1]];
            out[n++] = v[t[2]];
            // Stored in mesh coordinates, without the matrix; trnGetDrawMapMesh names the mesh
            // they belong to.
            if (positions)
                for (int i = 0; i < 3; ++i)
                    positions->insert(positions->end(), v[t[i]].pos, v[t[i]].pos + 3);
        }
    }
    list.count = n;
    mesh->ownVertexCount = n;
    g_frameVertices += n;
    const CamViewPoint& view = camGetViewPoint();
    // The z component of the mesh's position after the view transform.
    mesh->viewDepth = view.zAxis.x * mesh->position[0] + view.zAxis.y * mesh->position[1] +
                      view.zAxis.z * mesh->position[2] + view.viewTranslation.z;
    return n;
}

const OB_VERTEX* trnGetDrawList(const OBJECT* mesh, int* count)
{
    // Uses find, not the [] operator, so asking about an unknown mesh adds no entry.
    auto it = g_lists.find(mesh);
    if (count)
        *count = it == g_lists.end() ? 0 : it->second.count;
    return it == g_lists.end() ? nullptr : it->second.vertices.data();
}

int trnGetFrameVertexTotal() { return g_frameVertices; }
int trnGetDrawMapCount() { return g_mapCount; }
void trnResetDrawMaps() { g_mapCount = 0; }

const std::vector<float>* trnGetDrawMapPositions(int group)
{
    return group >= 0 && group < g_mapCount ? &g_mapPositions[size_t(group)] : nullptr;
}

OBJECT* trnGetDrawMapMesh(int group) { return group >= 0 && group < g_mapCount ? g_mapMeshes[size_t(group)] : nullptr; }

int trnRender()
{
    if (!trnIsDrawEnabled())
        return 1;
    CRadClutter::Draw();
    // Advanced before any build, so lists made below carry this frame's number.
    ++g_frame;
    if ((g_frame & 255) == 0)
        dropUnusedLists();
    if (uiSceneFeatureMask)
        trnResetDrawMaps();
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    g_frameVertices = 0;
    for (int s = 0; s < TRN_SLOT_COUNT; ++s) {
        if (!g_drawn[s])
            continue;
        SupercellSlot* slot = trnGetSlot(s);
        if (!slot)
            continue;
        OBJECT* meshes[1 + TRN_MAX_TEXTURES];
        meshes[0] = slot->mesh;
        // Copies the array of mesh pointers behind the terrain mesh, so one loop handles both in
        // drawing order.
        memcpy(meshes + 1, slot->textures, sizeof slot->textures);
        for (OBJECT* m : meshes) {
            if (!m || !(m->flags & OBJECT_VISIBLE) || m->triangleCount == 0 || !boxVisible(m))
                continue;
            if (!trnDrawMesh(m))
                return 0;
        }
    }
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    // Water layers change the depth function while drawing, so it is set explicitly for whatever
    // is drawn next.
    oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_LEQUAL);
    return 1;
}

void trnDrawSetHooks(const TrnDrawHooks& hooks) { g_hooks = hooks; }

// Drops the lists and restarts the counters, but leaves the hooks, the frame number and the map
// buffers as they are.
void trnDrawInit()
{
    memset(g_drawn, 0, sizeof g_drawn);
    for (int s : kInnerSlots)
        g_drawn[s] = true;
    g_lists.clear();
    g_mapCount = 0;
    g_frameVertices = 0;
}

void trnSetSlotDrawn(int slot, bool on)
{
    if (slot >= 0 && slot < TRN_SLOT_COUNT)
        g_drawn[slot] = on;
}

bool trnIsSlotDrawn(int slot) { return slot >= 0 && slot < TRN_SLOT_COUNT && g_drawn[slot]; }

void trnShiftMeshes(const Vec3f& shift)
{
    const float s[3] = {shift.x, shift.y, shift.z};
    auto move = [&s](OBJECT* o) {
        // Only the matrix moves. mesh->position stays a world position, which eyeInMesh compares
        // with origin plus camera; shifting it too would count the origin's move twice. The box
        // test adds the matrix translation and so follows by itself.
        if (o)
            for (int k = 0; k < 3; ++k)
                o->matrix[12 + k] += s[k];
    };
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* slot = trnGetSlot(i);
        if (!slot)
            continue;
        // The terrain mesh keeps the fans no texture took and is drawn too: it moves with them.
        move(slot->mesh);
        for (OBJECT* t : slot->textures)
            move(t);
        if (slot->collision && slot->collision->triangleCount)
            move(slot->collision);
    }
}
