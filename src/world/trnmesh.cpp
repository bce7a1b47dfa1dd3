// Supercell terrain mesh, tile textures and the edit list.
#include "world/trnmesh.h"
#include "app/rnmain.h"
#include "app/sdm.h"
#include "core/dbg.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/world.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "phys/tslphysics.h"
#include "render/ogl.h"
#include "render/water.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trn.h"
#include "world/trnldr.h"
#include "world/trnwtr.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

int moveFan(SupercellSlot* slot, OBJECT* dst, OBJECT* src, int fan, int srcIndex, int a, int b, int c, int rot);

// Fan vertex offsets in squares from (2 fx, 2 fy), and the rotation-0 texture coordinates.
constexpr int kFanX[9] = {1, 0, 0, 0, 1, 2, 2, 2, 1};
constexpr int kFanY[9] = {1, 0, 1, 2, 2, 2, 1, 0, 0};
constexpr float kUV[9][2] = {{0.5f, 0.5f}, {0, 0}, {0, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}, {1, 0.5f}, {1, 0}, {0.5f, 0}};
constexpr int kTri[8][3] = {{1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {4, 5, 0}, {5, 6, 0}, {6, 7, 0}, {7, 8, 0}, {8, 1, 0}};

// Fans a texture object made here has room for.
std::unordered_map<const OBJECT*, int> g_capacity;

int capacityOf(const OBJECT* o)
{
    auto it = g_capacity.find(o);
    return it != g_capacity.end() ? it->second : TRN_FANS;
}

// Fan moves gathered while the loader runs one slot's steps back to back. Moving fan n out of an
// object closes the gap at once, shifting every later fan: a tile's 256 moves that way cost the
// square of its size. Gathered, a source keeps its arrays as they were and notes which of its
// fans are gone; its fans close up in one pass when the run ends or anything else here touches
// it, to exactly what moving them one at a time gives. Only objects laid out as the mesh is (fan
// j: vertices 9 j.., triangles 8 j.. in the fan's own order) are gathered; the rest move at once.
struct Gathered {
    int fans = 0;                   // the fans it had when gathering began
    int last = -1;                  // the last fan still there
    std::vector<uint8_t> gone;      // by fan
    std::vector<uint16_t> tree;     // fans still there, as a Fenwick tree over the fans
    // Past the end a move one at a time leaves a copy of what was the last fan then: for each
    // place past the end, the fan it holds.
    std::vector<int16_t> tail;
    bool boundsDue = false;         // outside loading a move recomputes bounds: done when closed
    bool removals() const { return !tree.empty(); }
};
std::unordered_map<OBJECT*, Gathered> g_gathered;
int g_gatherDepth = 0;

Gathered* gatheredOf(const OBJECT* o)
{
    auto it = g_gathered.find(const_cast<OBJECT*>(o));
    return it != g_gathered.end() ? &it->second : nullptr;
}

// Laid out as the mesh is: vertices 9 per fan, each fan's triangles over its own vertices.
bool fanOrdered(const OBJECT* o)
{
    if (o->triangleCount % 8 || o->vertexCount != o->triangleCount / 8 * 9 || !o->indices || !o->baseVertices)
        return false;
    for (int n = 0; n < o->triangleCount / 8; ++n)
        for (int t = 0; t < 8; ++t)
            for (int c = 0; c < 3; ++c)
                if (o->indices[(n * 8 + t) * 3 + c] != 9 * n + kTri[t][c])
                    return false;
    return true;
}

void startRemovals(Gathered& g, int fans)
{
    g.fans = fans;
    g.last = fans - 1;
    g.tail.assign(size_t(fans), -1);
    g.gone.assign(size_t(fans), 0);
    g.tree.assign(size_t(fans) + 1, 0);
    for (int i = 1; i <= fans; ++i) {
        g.tree[size_t(i)] = uint16_t(g.tree[size_t(i)] + 1);
        const int up = i + (i & -i);
        if (up <= fans)
            g.tree[size_t(up)] = uint16_t(g.tree[size_t(up)] + g.tree[size_t(i)]);
    }
}

// The fan that is the object's n-th now (from 0).
int gatheredFan(const Gathered& g, int n)
{
    int at = 0, step = 1;
    while (step * 2 <= g.fans)
        step *= 2;
    for (; step; step /= 2)
        if (at + step <= g.fans && g.tree[size_t(at + step)] <= n) {
            at += step;
            n -= g.tree[size_t(at)];
        }
    return at;
}

// Fan `fan` goes while `count` fans are there.
void removeGatheredFan(Gathered& g, int fan, int count)
{
    g.tail[size_t(count - 1)] = int16_t(g.last);
    g.gone[size_t(fan)] = 1;
    for (int i = fan + 1; i <= g.fans; i += i & -i)
        g.tree[size_t(i)] = uint16_t(g.tree[size_t(i)] - 1);
    while (g.last >= 0 && g.gone[size_t(g.last)])
        --g.last;
}

// The vertices of fan n of the object as it stands now.
const OB_VERTEX* fanVertices(const OBJECT* o, int n)
{
    const Gathered* g = gatheredOf(o);
    return o->baseVertices + 9 * (g && g->removals() ? gatheredFan(*g, n) : n);
}

// Fan `from` to place `to` (to <= from), its indices less 9 for each place it goes down.
void moveFanDown(OBJECT* o, int from, int to)
{
    if (from == to)
        return;
    const uint16_t less = uint16_t(9 * (from - to));
    for (int k = 0; k < 9; ++k)
        o->baseVertices[to * 9 + k] = o->baseVertices[from * 9 + k];
    for (int k = 0; k < 24; ++k)
        o->indices[to * 24 + k] = uint16_t(o->indices[from * 24 + k] - less);
    if (o->faceNormals)
        for (int k = 0; k < 24; ++k)
            o->faceNormals[to * 24 + k] = o->faceNormals[from * 24 + k];
    if (o->faceRecords)
        for (int k = 0; k < 72; ++k)
            o->faceRecords[to * 72 + k] = o->faceRecords[from * 72 + k];
}

// Closes the object's gathered gaps: each fan left moves down by the fans gone before it, its
// triangles' indices less 9 for each, and past the end stands what the moves one at a time
// leave there.
void closeUp(OBJECT* o)
{
    auto it = g_gathered.find(o);
    if (it == g_gathered.end())
        return;
    Gathered g = std::move(it->second);
    g_gathered.erase(it);
    if (g.removals()) {
        int to = 0;
        for (int from = 0; from < g.fans; ++from)
            if (!g.gone[size_t(from)])
                moveFanDown(o, from, to++);
        // Each place past the end takes a fan from as far on or further, which no place before
        // it has written.
        for (int at = to; at < g.fans; ++at)
            if (g.tail[size_t(at)] >= 0)
                moveFanDown(o, g.tail[size_t(at)], at);
    }
    if (g.boundsDue)
        obComputeBounds(o);
}

void closeUpAll()
{
    while (!g_gathered.empty())
        closeUp(g_gathered.begin()->first);
}

// Whether the move can be gathered: it succeeds, leaves the source fans, and comes where
// gathering is on. The rest move at once, their objects closed up first.
Gathered* gatherFor(SupercellSlot* slot, OBJECT* dst, OBJECT* src, int fan, bool loading)
{
    if (g_gatherDepth <= 0 || !dst || !src || dst == src || !dst->baseVertices || !dst->indices ||
        !src->indices || !src->baseVertices)
        return nullptr;
    if (!loading && slot && slot->editCount > 255)
        return nullptr;
    if (src->triangleCount <= 8 || src->triangleCount % 8 || fan < 0 || fan >= src->triangleCount / 8)
        return nullptr;
    const int room = capacityOf(dst);
    if (dst->vertexCount + 9 > 9 * room || dst->triangleCount + 8 > 8 * room)
        return nullptr;
    Gathered* g = gatheredOf(src);
    Gathered* d = gatheredOf(dst);
    // In loading no bounds are made: one still due stands for an earlier state.
    if (loading && ((g && g->boundsDue) || (d && d->boundsDue)))
        return nullptr;
    if (!g || !g->removals()) {
        if (!fanOrdered(src))
            return nullptr;
        g = &g_gathered[src];
        startRemovals(*g, src->triangleCount / 8);
    }
    return g;
}

// Grid post of fan vertex k of fan n: row 32 - y, column x.
int postOf(int n, int k)
{
    const int x = 2 * (n % 16) + kFanX[k], y = 2 * (n / 16) + kFanY[k];
    return (32 - y) * 33 + x;
}

void writeFanIndices(OBJECT* o, int fan, int firstVertex)
{
    for (int t = 0; t < 8; ++t)
        for (int c = 0; c < 3; ++c)
            o->indices[(fan * 8 + t) * 3 + c] = uint16_t(firstVertex + kTri[t][c]);
}

void releaseObject(OBJECT* o)
{
    if (!o)
        return;
    closeUpAll();
    g_capacity.erase(o);
    // Its ground leaves the physics world now, not when the deferred release comes round.
    physDestroyObjectCollider(o);
    obpoolQueueRelease(o);
}

// A texture object "<mesh>_t<k>" with room for n fans, set up for the slot; null on failure.
OBJECT* makeTextureObject(SupercellSlot* slot, int k, int fans)
{
    char name[OB_NAME_LEN];
    snprintf(name, sizeof name, "%.*s_t%d", OB_NAME_LEN - 8, slot->mesh->name, k);
    OBJECT* o = nullptr;
    if (!obCreateMesh(&o, name, 9 * fans, 8 * fans))
        return nullptr;
    g_capacity[o] = fans;
    o->drawSetting = 2;
    memcpy(o->position, slot->mesh->position, sizeof o->position);
    trnResetObjectMatrix(o);
    o->vertexCount = 0;
    o->triangleCount = 0;
    o->indexCount = 0;
    o->flags = TRN_TERRAIN_OBJECT_FLAGS;
    obUnlink(o);
    o->slot = slot->mesh->slot;
    return o;
}

// Texture, material and enabled flag of a texture object; false (logged) when the file can't load.
bool applyTexture(OBJECT* o, const char* file, const char* who)
{
    o->textureName = strIntern(file);
    char path[64];
    snprintf(path, sizeof path, "Terrain\\%s", file);
    o->textureIndex = int16_t(trnldrLoadTexture(path, 0, 1));
    if (o->textureIndex < 0) {
        dbgPrintf("Could not load file as a texture");
        return false;
    }
    char material[SDM_NAME_SIZE + 1];
    snprintf(material, sizeof material, "%s", file);
    if (char* dot = strrchr(material, '.'))
        *dot = 0;
    o->materialName = strIntern(material);
    dbgPrintf("Material = %s", material);
    int index = oglFindMaterial(material);
    if (index < 0) {
        if (who)
            dbgPrintf("%s: Terrain tile '%s' has no material", who, file);
        index = oglFindMaterial("forest1");
    }
    o->materialIndex = int16_t(index);
    if (strcmp(file, "null1.bmp") == 0)
        o->flags |= 0x2000;
    o->flags |= 1;
    return true;
}

float meanHeight(const OBJECT* mesh, int fan)
{
    const OB_VERTEX* v = fanVertices(mesh, fan);
    float sum = 0;
    for (int k = 0; k < 9; ++k)
        sum += v[k].pos[2];
    return -sum / 9.0f;
}

// One automatic-texturing step: the first fan left in the mesh.
int autoTextureFan(SupercellSlot* slot)
{
    OBJECT* mesh = slot->mesh;
    if (mesh->triangleCount < 8)
        return 1;
    OBJECT* out = nullptr;
    return trnAssignFanTexture(slot, &out, 0, trnTextureForHeight(meanHeight(mesh, 0), rnmainWorldScale));
}

// Named texture k: its object sized for the edits that use it. 1, or 0 when it can't load.
int loadNamedTexture(SupercellSlot* slot, int k, const char* who, bool logCounts)
{
    OBJECT*& o = slot->textures[k];
    if (o) {
        memcpy(o->position, slot->mesh->position, sizeof o->position);
        return 1;
    }
    const int uses = trnCountEditsForTexture(slot, k);
    if (logCounts)
        dbgPrintf("Terrain Object %s: Texture %s has count of %d", slot->mesh->name, slot->textureNames[k], uses);
    if (uses == 0)
        return 1;
    o = makeTextureObject(slot, k, uses > TRN_FANS ? TRN_FANS : uses);
    if (!o)
        return 0;
    if (!applyTexture(o, slot->textureNames[k], who)) {
        releaseObject(o);
        o = nullptr;
        return 0;
    }
    return 1;
}

int applyEdit(SupercellSlot* slot, int e)
{
    const TrnEdit& edit = slot->edits[e];
    if (edit.texture >= slot->textureCount) {
        dbgPrintf("Cannot find texture '' for edit entry %d!!", e); // no name to look for
        return 0;
    }
    const char* want = slot->textureNames[edit.texture];
    OBJECT* dst = nullptr;
    for (int k = 0; k < slot->textureCount && !dst; ++k)
        if (slot->textures[k] && slot->textures[k]->textureName && strcmp(slot->textures[k]->textureName, want) == 0)
            dst = slot->textures[k];
    if (!dst) {
        dbgPrintf("Cannot find texture '%s' for edit entry %d!!", want, e);
        return 0;
    }
    if (edit.sourceObject > TRN_MAX_TEXTURES) {
        dbgPrintf("Edit entry %d names source object %d; skipped", e, edit.sourceObject);
        return 0;
    }
    OBJECT* src = edit.sourceObject == 0 ? slot->mesh : slot->textures[edit.sourceObject - 1];
    if (!src) {
        dbgPrintf("Edit entry %d names missing source object %d; skipped", e, edit.sourceObject);
        return 0;
    }
    return trnMoveFan(dst, src, edit.sourceFan, edit.sourceObject, edit.rotation >> 4, edit.reserved & 15,
                      edit.reserved >> 4, edit.rotation & 7);
}

} // namespace

void trnReleaseTerrainObject(OBJECT* object) { releaseObject(object); }

namespace {

// Terrain vertices are relative to the origin their mesh was built at (its position): the
// render-frame placement is that position less today's origin.
void placementOf(const OBJECT* o, float m[16])
{
    Vec3d origin;
    worldGetOrigin(&origin);
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    m[12] = float(double(o->position[0]) - origin.x);
    m[13] = float(double(o->position[1]) - origin.y);
    // Terrain heights are absolute: whatever height the origin has, the placement takes it away.
    m[14] = float(-origin.z);
    m[10] = -1; // the vertices are given up already: the placement only moves them
}

void addGround(OBJECT* o, uint32_t category)
{
    if (!o || o->triangleCount == 0 || !o->baseVertices || !o->indices)
        return;
    physDestroyObjectCollider(o);
    // Up in the physics frame, and every face wound to look up: a heightfield has no face on
    // edge, and a mirrored placement would turn the faces' sides about.
    const int nv = o->vertexCount, nt = std::min<int>(o->triangleCount, o->indexCount / 3);
    std::vector<float> pos(size_t(nv) * 3);
    for (int i = 0; i < nv; ++i) {
        pos[size_t(i) * 3] = o->baseVertices[i].pos[0];
        pos[size_t(i) * 3 + 1] = o->baseVertices[i].pos[1];
        pos[size_t(i) * 3 + 2] = -o->baseVertices[i].pos[2];
    }
    std::vector<uint16_t> idx(o->indices, o->indices + size_t(nt) * 3);
    for (int t = 0; t < nt; ++t) {
        uint16_t* k = &idx[size_t(t) * 3];
        if (k[0] >= nv || k[1] >= nv || k[2] >= nv)
            continue; // the collider drops it
        const float* a = &pos[size_t(k[0]) * 3];
        const float* b = &pos[size_t(k[1]) * 3];
        const float* c = &pos[size_t(k[2]) * 3];
        const float nz = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        if (nz < 0)
            std::swap(k[1], k[2]);
    }
    float m[16];
    placementOf(o, m);
    auto* c = new physicsObjectCollider(physGetTileSpace(), category, 0);
    if (c->addTriMesh(pos.data(), 12, nv, idx.data(), 6, nt * 3, o, m) < 0) {
        physColliderDestroy(c);
        return;
    }
    o->collider = c;
}

// Off while the world's terrain is hidden: a scenario's tiles are the ground then.
bool g_worldGround = true;

// Water as the terrain's own ground queries tell it.
bool isWaterTile(const OBJECT* t)
{
    return t && ((t->flags3 & OBJECT3_WATER) || trnwtrIsWaterTexture(t->textureIndex));
}

} // namespace

int trnldrAttachGround(SupercellSlot* slot)
{
    closeUpAll();
    if (!slot)
        return 0;
    trnldrDetachGround(slot);
    if (!slot->collision)
        return 0;
    if (!g_worldGround || !physIsCreated() || !physGetTileSpace()) {
        slot->groundAttached = -1; // the first frame with a world attaches it
        return 0;
    }
    // The untextured copy holds every triangle, so the ground has no holes where tiles were
    // moved out; water tiles lie over it with the water bit: bodies splash and rest on the bed.
    addGround(slot->collision, PHYS_CAT_GROUND | PHYS_CAT_TILE);
    if (!slot->collision->collider)
        return 0;
    for (OBJECT* t : slot->textures)
        if (isWaterTile(t))
            addGround(t, PHYS_CAT_WATER | PHYS_CAT_TILE);
    const double* po = physGetWorldOrigin();
    slot->groundOrigin[0] = po[0];
    slot->groundOrigin[1] = po[1];
    slot->groundAttached = 1;
    float lo = 1e30f, hi = -1e30f;
    for (int v = 0; v < slot->collision->vertexCount; ++v) {
        lo = std::min(lo, -slot->collision->baseVertices[v].pos[2]);
        hi = std::max(hi, -slot->collision->baseVertices[v].pos[2]);
    }
    dbgMessage(DBG_TERRAIN, 2, "Ground of supercell (%d, %d) in the physics world: %d triangles from %.1f to %.1f m",
               slot->supercellX, slot->supercellY, int(slot->collision->triangleCount), double(lo), double(hi));
    return 1;
}

void trnldrStopBodiesOver(SupercellSlot* slot)
{
    const OBJECT* g = slot ? slot->collision : nullptr;
    if (!g || !g->collider || !g->baseVertices || g->vertexCount <= 0 || !physIsCreated())
        return;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int v = 0; v < g->vertexCount; ++v) {
        x0 = std::min(x0, g->baseVertices[v].pos[0]), x1 = std::max(x1, g->baseVertices[v].pos[0]);
        y0 = std::min(y0, g->baseVertices[v].pos[1]), y1 = std::max(y1, g->baseVertices[v].pos[1]);
    }
    const int n = tslPhysicsStopOver(double(g->position[0]) + x0, double(g->position[1]) + y0,
                                     double(g->position[0]) + x1, double(g->position[1]) + y1);
    if (n)
        dbgPrintf("Supercell (%d, %d) unloads: %d moving bodies on its ground stopped", slot->supercellX,
                  slot->supercellY, n);
}

void trnldrDetachGround(SupercellSlot* slot)
{
    if (!slot)
        return;
    physDestroyObjectCollider(slot->collision);
    for (OBJECT* t : slot->textures)
        physDestroyObjectCollider(t);
    slot->groundAttached = 0;
}

void trnldrSetWorldGround(bool on)
{
    if (g_worldGround == on)
        return;
    g_worldGround = on;
    int n = 0;
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* s = trnGetSlot(i);
        if (!s || !s->collision || !s->groundAttached)
            continue;
        if (on) {
            n += trnldrAttachGround(s);
        } else {
            n += s->groundAttached > 0;
            trnldrDetachGround(s);
            s->groundAttached = -1; // comes back with the terrain
        }
    }
    dbgMessage(DBG_TERRAIN, 0, "World terrain ground %s the physics world: %d supercells", on ? "back in" : "out of",
               n);
}

bool trnldrIsWorldGround() { return g_worldGround; }

void trnldrFollowPhysicsGround()
{
    if (!physIsCreated() || !g_worldGround)
        return;
    const double* po = physGetWorldOrigin();
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* s = trnGetSlot(i);
        if (!s || !s->groundAttached || !s->collision)
            continue;
        // A world made after the load, or one torn down and made again, gets the ground anew.
        if (s->groundAttached < 0 || !s->collision->collider || s->collision->collider->geoms.empty()) {
            trnldrAttachGround(s);
            continue;
        }
        if (s->groundOrigin[0] == po[0] && s->groundOrigin[1] == po[1])
            continue;
        float m[16];
        placementOf(s->collision, m);
        s->collision->collider->setTransform(m);
        for (OBJECT* t : s->textures)
            if (t && t->collider) {
                placementOf(t, m);
                t->collider->setTransform(m);
            }
        s->groundOrigin[0] = po[0];
        s->groundOrigin[1] = po[1];
    }
}

const char* trnTextureForHeight(float h, float s)
{
    if (h < 0)
        return "dunes1.bmp";
    if (h == 0)
        return "water1.bmp";
    if (h <= 20 * s)
        return "dunes1.bmp";
    if (h <= 200 * s)
        return "farms1.bmp";
    if (h <= 500 * s)
        return "clear1.bmp";
    if (h <= 1000 * s)
        return "forest1.bmp";
    if (h <= 3000 * s)
        return "rocky1.bmp";
    return "icy1.bmp";
}

int trnFanCapacity(const OBJECT* object)
{
    auto it = g_capacity.find(object);
    return it != g_capacity.end() ? it->second : 0;
}

int trnResetObjectMatrix(OBJECT* o)
{
    if (!o)
        return 0;
    Vec3d origin;
    worldGetOrigin(&origin);
    for (int i = 0; i < 16; ++i)
        o->matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    o->matrix[12] = float(o->position[0] - origin.x);
    o->matrix[13] = float(o->position[1] - origin.y);
    o->matrix[14] = o->position[2];
    return 1;
}

int trnBuildFlatMesh(SupercellSlot* slot)
{
    closeUpAll();
    OBJECT* mesh = slot ? slot->mesh : nullptr;
    if (!mesh || !mesh->baseVertices || !mesh->indices)
        return 1;
    Vec3d origin;
    worldGetOrigin(&origin);
    mesh->position[0] = float(origin.x);
    mesh->position[1] = float(origin.y);
    mesh->position[2] = 0;
    const float w = trnGetSquareSize();
    const double baseX = double(slot->supercellX) * 32.0 * w - origin.x;
    const double baseY = double(slot->supercellY) * 32.0 * w - origin.y;
    for (int n = 0; n < TRN_FANS; ++n) {
        for (int k = 0; k < 9; ++k) {
            OB_VERTEX& v = mesh->baseVertices[n * 9 + k];
            v.pos[0] = float(baseX + double(2 * (n % 16) + kFanX[k]) * w);
            v.pos[1] = float(baseY + double(2 * (n / 16) + kFanY[k]) * w);
            v.pos[2] = 0;
            v.normal[0] = v.normal[1] = 0;
            v.normal[2] = -1;
            v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 255;
            v.uv[0] = kUV[k][0];
            v.uv[1] = kUV[k][1];
        }
        writeFanIndices(mesh, n, n * 9);
    }
    mesh->vertexCount = TRN_MESH_VERTICES;
    mesh->triangleCount = TRN_MESH_TRIANGLES;
    mesh->indexCount = TRN_MESH_TRIANGLES * 3;
    trnResetObjectMatrix(mesh);
    mesh->flags |= TRN_TERRAIN_OBJECT_FLAGS;
    obUnlink(mesh);
    return 1;
}

int trnldrApplyNormals(SupercellSlot* slot)
{
    closeUpAll();
    OBJECT* mesh = slot->mesh;
    if (!mesh || !mesh->baseVertices || mesh->vertexCount < TRN_MESH_VERTICES)
        return 1;
    for (int n = 0; n < TRN_FANS; ++n)
        for (int k = 0; k < 9; ++k)
            sdmUnpackNormal(slot->normals[postOf(n, k)], mesh->baseVertices[n * 9 + k].normal);
    return 1;
}

int trnldrApplyHeights(SupercellSlot* slot)
{
    closeUpAll();
    OBJECT* mesh = slot->mesh;
    if (!mesh || !mesh->baseVertices || mesh->vertexCount < TRN_MESH_VERTICES)
        return 1;
    for (int n = 0; n < TRN_FANS; ++n)
        for (int k = 0; k < 9; ++k) {
            const int16_t h = slot->points[postOf(n, k)];
            mesh->baseVertices[n * 9 + k].pos[2] = h == TRN_NO_HEIGHT ? 0.0f : -(rnmainWorldScale * float(h));
        }
    return 1;
}

int trnldrComputeMeshFaces(SupercellSlot* slot)
{
    closeUpAll();
    OBJECT* mesh = slot->mesh;
    if (!mesh || !(mesh->flags & 1) || mesh->triangleCount == 0)
        return 1;
    return obComputeFaceNormals(mesh) && obComputeBounds(mesh) ? 1 : 0;
}

int trnldrCopyCollisionTerrain(SupercellSlot* slot)
{
    closeUpAll();
    if (!slot->mesh)
        return 1;
    trnldrDetachGround(slot);
    releaseObject(slot->collision);
    slot->collision = obDuplicateObject(slot->mesh);
    if (!slot->collision) {
        dbgPrintf("error copying terrain object to collision terrain object");
        return 0;
    }
    if (slot->collision->flags & 0x8000000)
        obUnlink(slot->collision);
    return 1;
}

void trnComputeTrianglePlanes(const OBJECT* o, float (*planes)[4], int capacity)
{
    closeUpAll();
    if (!o || !o->indices || !o->baseVertices)
        return;
    for (int t = 0; t < o->triangleCount && t < capacity; ++t) {
        const uint16_t* i = o->indices + t * 3;
        if (i[0] >= o->vertexCount || i[1] >= o->vertexCount || i[2] >= o->vertexCount)
            break;
        obPlaneFromPoints(o->baseVertices[i[0]].pos, o->baseVertices[i[1]].pos, o->baseVertices[i[2]].pos, planes[t]);
    }
}

void trnComputeSlotPlanes(OBJECT* mesh, SupercellSlot* slot)
{
    if (slot)
        trnComputeTrianglePlanes(mesh, slot->planes, 2048);
}

int trnldrComputeCollisionPlanes(SupercellSlot* slot)
{
    trnComputeTrianglePlanes(slot->collision, slot->planes, 2048);
    return 1;
}

int trnCountEditsForTexture(const SupercellSlot* slot, int texture)
{
    int n = 0;
    for (int e = 0; e < slot->editCount; ++e)
        n += slot->edits[e].texture == texture;
    return n;
}

int trnSetFanTexCoords(OBJECT* o, int rot, int fan)
{
    if (!o || !o->baseVertices || fan < 0 || (fan + 1) * 9 > o->vertexCount)
        return 0;
    // Water is drawn by the water layer and keeps its coordinates unrotated.
    if (trnwtrIsWaterTexture(o->textureIndex)) {
        obSetWaterDrawer(o);
        rot = 0;
    }
    rot &= 3;
    // The part of the first level the image fills (1 unless it was padded to a supported size).
    float su = 1.0f, sv = 1.0f;
    if (!oglGetTextureScale(o->textureIndex, 0, &su, &sv))
        su = sv = 1.0f;
    OB_VERTEX* v = const_cast<OB_VERTEX*>(fanVertices(o, fan));
    v[0].uv[0] = kUV[0][0] * su;
    v[0].uv[1] = kUV[0][1] * sv;
    for (int k = 1; k < 9; ++k) {
        const int from = ((k - 1 - 2 * rot) % 8 + 8) % 8 + 1;
        v[k].uv[0] = kUV[from][0] * su;
        v[k].uv[1] = kUV[from][1] * sv;
    }
    return 1;
}

namespace {

void recordEdit(SupercellSlot* slot, const OBJECT* dst, int fan, int srcIndex, int a, int b, int c, int rot)
{
    int k = 0;
    while (k < slot->textureCount && strcmp(slot->textureNames[k], dst->textureName ? dst->textureName : "") != 0)
        ++k;
    if (k == slot->textureCount && k < TRN_MAX_TEXTURES && slot->nameBlock) {
        snprintf(slot->textureNames[k], SDM_NAME_SIZE, "%s", dst->textureName ? dst->textureName : "");
        ++slot->textureCount;
    }
    if (slot->editCount > 255 || k >= TRN_MAX_TEXTURES) {
        dbgPrintf("Terrain error: edit list has an illegal number of entries");
    } else {
        slot->edits[slot->editCount++] = {uint16_t(dst->triangleCount / 8 - 1), uint16_t(fan), uint8_t(srcIndex),
                                          uint8_t(k), uint8_t((rot & 7) | (a << 4)), uint8_t((b & 15) | (c << 4))};
    }
}

// A gathered move: what the move at once does, the source's gap left open.
int moveGathered(Gathered& g, SupercellSlot* slot, OBJECT* dst, OBJECT* src, int fan, int srcIndex, int a, int b,
                 int c, int rot, bool loading)
{
    if (const Gathered* d = gatheredOf(dst); d && d->removals())
        closeUp(dst);
    const int dv = dst->vertexCount, dtFan = dst->triangleCount / 8;
    const int from = gatheredFan(g, fan);
    memcpy(dst->baseVertices + dv, src->baseVertices + 9 * from, 9 * sizeof(OB_VERTEX));
    writeFanIndices(dst, dtFan, dv);
    dst->vertexCount = uint16_t(dv + 9);
    dst->triangleCount = uint16_t(dst->triangleCount + 8);
    dst->indexCount = dst->triangleCount * 3;
    trnSetFanTexCoords(dst, rot, dtFan);
    if (!loading)
        g_gathered[dst].boundsDue = true;
    const int srcFans = src->triangleCount / 8;
    if (fan + 1 >= srcFans)
        dbgPrintf("No triangles were relocated in the source object: %s (%s)", src->name,
                  src->textureName ? src->textureName : "");
    dst->slot = src->slot;
    removeGatheredFan(g, from, srcFans);
    src->vertexCount = uint16_t(src->vertexCount - 9);
    src->triangleCount = uint16_t(src->triangleCount - 8);
    src->indexCount = src->triangleCount * 3;
    if (!loading)
        g.boundsDue = true;
    if (!loading && slot)
        recordEdit(slot, dst, fan, srcIndex, a, b, c, rot);
    return 1;
}

// The move with the slot whose edit list records it (null: none), at once.
int moveFanNow(SupercellSlot* slot, OBJECT* dst, OBJECT* src, int fan, int srcIndex, int a, int b, int c, int rot)
{
    if (!dst || !src || !dst->baseVertices || !dst->indices || !src->indices || !src->baseVertices)
        return 0;
    const bool loading = trnldrIsLoading();
    if (!loading && slot && slot->editCount > 255) {
        dbgPrintf("Out of edit buffer space.");
        return 0;
    }
    if (src->triangleCount == 0) {
        dbgPrintf("Terrain error: Old object (%s) should be disabled (%s)", src->name,
                  src->textureName ? src->textureName : "");
        return 1;
    }
    const int f = 8 * fan;
    if (fan < 0 || f >= src->triangleCount) {
        dbgPrintf("Number of source triangle (%d) was higher than is available (%d)", f, src->triangleCount);
        return 0;
    }
    // The fan's first vertex is its centre, the third corner of its first triangle (1, 2, 0).
    const int v = src->indices[f * 3 + 2];
    if (v + 9 > src->vertexCount) {
        dbgPrintf("Number of source vertex (%d) was higher than is available (%d)", v, src->vertexCount);
        return 0;
    }
    // The destination's own room, not the mesh's.
    const int room = capacityOf(dst);
    if (dst->vertexCount + 9 > 9 * room) {
        dbgPrintf("Error in number of vertices in destination texture object");
        return 0;
    }
    if (dst->triangleCount + 8 > 8 * room) {
        dbgPrintf("Error in number of triangles in destination texture object");
        return 0;
    }
    const int dv = dst->vertexCount, dtFan = dst->triangleCount / 8;
    memcpy(dst->baseVertices + dv, src->baseVertices + v, 9 * sizeof(OB_VERTEX));
    writeFanIndices(dst, dtFan, dv);
    dst->vertexCount = uint16_t(dv + 9);
    dst->triangleCount = uint16_t(dst->triangleCount + 8);
    dst->indexCount = dst->triangleCount * 3;
    trnSetFanTexCoords(dst, rot, dtFan);
    if (!loading && !obComputeBounds(dst))
        return 0;

    const int srcFans = src->triangleCount / 8;
    if (fan + 1 < srcFans) {
        // Later fans move down one fan: triangles by 8 with indices less 9, vertices by 9.
        const int laterTris = src->triangleCount - f - 8;
        for (int t = 0; t < laterTris; ++t)
            for (int k = 0; k < 3; ++k)
                src->indices[(f + t) * 3 + k] = uint16_t(src->indices[(f + 8 + t) * 3 + k] - 9);
        if (src->faceNormals)
            memmove(src->faceNormals + f * 3, src->faceNormals + (f + 8) * 3, size_t(laterTris) * 3 * sizeof(float));
        if (src->faceRecords)
            memmove(src->faceRecords + f * 9, src->faceRecords + (f + 8) * 9, size_t(laterTris) * 9 * sizeof(float));
        memmove(src->baseVertices + v, src->baseVertices + v + 9, size_t(src->vertexCount - v - 9) * sizeof(OB_VERTEX));
    } else {
        dbgPrintf("No triangles were relocated in the source object: %s (%s)", src->name,
                  src->textureName ? src->textureName : "");
    }
    dst->slot = src->slot;
    src->vertexCount = uint16_t(src->vertexCount - 9);
    src->triangleCount = uint16_t(src->triangleCount - 8);
    src->indexCount = src->triangleCount * 3;
    if (src->triangleCount == 0) {
        if (loading) {
            dbgPrintf("Old object (%s) should be disabled (%s); no triangles", src->name,
                      src->textureName ? src->textureName : "");
        } else {
            dbgPrintf("Old texture object (%s) was disabled (%s)", src->name, src->textureName ? src->textureName : "");
            src->flags &= ~1u;
            src->textureName = strIntern("");
            src->vertexCount = 0;
            src->textureIndex = -1;
        }
    } else if (!loading) {
        obComputeBounds(src);
    }

    if (!loading && slot)
        recordEdit(slot, dst, fan, srcIndex, a, b, c, rot);
    return 1;
}

int moveFan(SupercellSlot* slot, OBJECT* dst, OBJECT* src, int fan, int srcIndex, int a, int b, int c, int rot)
{
    const bool loading = trnldrIsLoading();
    if (Gathered* g = gatherFor(slot, dst, src, fan, loading))
        return moveGathered(*g, slot, dst, src, fan, srcIndex, a, b, c, rot, loading);
    closeUp(src);
    closeUp(dst);
    return moveFanNow(slot, dst, src, fan, srcIndex, a, b, c, rot);
}

} // namespace

void trnBeginFanMoves() { ++g_gatherDepth; }

void trnEndFanMoves()
{
    if (g_gatherDepth > 0)
        --g_gatherDepth;
    closeUpAll();
}

void trnCloseFanMoves() { closeUpAll(); }

int trnMoveFan(OBJECT* dst, OBJECT* src, int fan, int srcIndex, int a, int b, int c, int rot)
{
    return moveFan(src ? trnGetSlot(src->slot) : nullptr, dst, src, fan, srcIndex, a, b, c, rot);
}

int trnAssignFanTexture(SupercellSlot* slot, OBJECT** out, int fan, const char* name)
{
    if (strcmp(name, "null1.bmp") == 0)
        dbgPrintf("Null texture object was used");
    OBJECT* o = nullptr;
    int free = -1;
    for (int k = 0; k < TRN_MAX_TEXTURES && !o; ++k) {
        OBJECT* t = slot->textures[k];
        if (t && t->textureName && strcmp(t->textureName, name) == 0)
            o = t;
        else if (free < 0 && (!t || t->triangleCount == 0))
            free = k;
    }
    if (!o) {
        if (free < 0) {
            dbgPrintf("No room for terrain texture!");
            return 0;
        }
        o = slot->textures[free];
        if (!o) {
            o = makeTextureObject(slot, free, TRN_FANS);
            if (!o)
                return 0;
        }
        if (!applyTexture(o, name, nullptr)) {
            closeUp(o);
            g_capacity.erase(o);
            obDeleteObject(o);
            slot->textures[free] = nullptr;
            return 0;
        }
        slot->textures[free] = o;
    }
    *out = o;
    return trnMoveFan(o, slot->mesh, fan, 0, 0, 0, 0, randNext() & 3);
}

namespace {
int stepTextures(SupercellSlot* slot);
}

int LoadTexturesSequenced(SupercellSlot* slot)
{
    const int r = stepTextures(slot);
    if (r != 0)
        closeUpAll(); // the run of moves is over
    return r;
}

namespace {
int stepTextures(SupercellSlot* slot)
{
    if (!slot->mesh)
        return 1;
    if (slot->step <= 0) {
        // No named textures (the state started with a step counter of 0): one fan by height per
        // call, the row and column counters saying how far. The moves are recorded as edits.
        if (slot->step2 >= 16) {
            slot->flags |= TRN_SLOT_AUTO_TEXTURES;
            return 1;
        }
        if (!autoTextureFan(slot))
            return -1;
        if (++slot->step3 >= 16) {
            slot->step3 = 0;
            ++slot->step2;
        }
        if (slot->step2 >= 16) {
            slot->flags |= TRN_SLOT_AUTO_TEXTURES;
            return 1;
        }
        return 0;
    }
    const int k = slot->textureCount - slot->step;
    if (k < 0 || k >= slot->textureCount)
        return 1;
    if (!loadNamedTexture(slot, k, "LoadTexturesSequenced", false))
        return -1;
    --slot->step;
    return slot->step <= 0 ? 1 : 0;
}
} // namespace

int loadTextures(SupercellSlot* slot)
{
    if (!slot->mesh)
        return 1;
    if (slot->textureCount == 0) {
        trnBeginFanMoves();
        for (int n = 0; n < TRN_FANS; ++n)
            if (!autoTextureFan(slot)) {
                trnEndFanMoves();
                return 0;
            }
        trnEndFanMoves();
        slot->flags |= TRN_SLOT_AUTO_TEXTURES;
        return 1;
    }
    for (int k = 0; k < slot->textureCount; ++k)
        if (!loadNamedTexture(slot, k, "loadTextures", true))
            return 0;
    return 1;
}

int trnldrApplyNextEdit(SupercellSlot* slot)
{
    if ((slot->flags & TRN_SLOT_AUTO_TEXTURES) || slot->step >= slot->editCount || !slot->mesh)
        return 1;
    applyEdit(slot, slot->step++);
    if (slot->step < slot->editCount)
        return 0;
    closeUpAll(); // the run of moves is over
    return 1;
}

int trnldrApplyEditList(SupercellSlot* slot)
{
    if ((slot->flags & TRN_SLOT_AUTO_TEXTURES) || !slot->mesh)
        return 1;
    trnBeginFanMoves();
    for (int e = 0; e < slot->editCount; ++e)
        applyEdit(slot, e);
    trnEndFanMoves();
    return 1;
}
