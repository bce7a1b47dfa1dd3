// Drop shadows: shadow objects, their placement on the ground and the raster of the casting
// triangles into each shadow's alpha texture.
#include "world/obdshad.h"

#include "core/dbg.h"
#include "core/pref.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "script/scenario.h"
#include "app/cam.h"
#include "world/light.h"
#include "world/ob.h"
#include "world/ob_local.h"
#include "world/trncd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The world frame's scale: 1 in play (no other value is set anywhere yet).
constexpr float kWorldScale = 1.0f;
// Assigned as a whole to the new mesh, replacing the flags it was created with.
constexpr uint32_t kShadowFlags = OBJECT_VISIBLE | 0x2 | 0x10 | OBJECT_INDEXED | 0x200 | OBJECT_DYNASHADOW;
// Limits how deep walkMembers follows child links; siblings and chain members do not count towards
// it.
constexpr int kMaxDepth = 256;

// Texture side, first and last texel the box is mapped to, and highest texel index. With 64 texels
// the box covers 1 to 62 and indices end at 63.
struct Settings {
    int size = OBDSHAD_SIZE, min = OBDSHAD_MIN, max = OBDSHAD_MAX, last = OBDSHAD_LAST;
} g_settings;
// Scratch shared by all triangles: the leftmost and rightmost x of each row, overwritten by the
// next fill.
int32_t g_spans[OBDSHAD_SIZE][2];
// obdshadUpdateAll sets this before placing any quad, because the quad's alpha is scaled by it.
float g_sunFactor;

// On while a scenario with a terrain of its own is loaded.
bool scenarioMode() { return scenarioTerrainActive; }

// An inside-out box, so the first vertex sets both bounds. If no vertex follows it stays inside
// out, and obdshadRasterTree then draws nothing.
void resetBox(OBJECT* s)
{
    for (int i = 0; i < 3; ++i) {
        s->boxMin[i] = FLT_MAX;
        s->boxMax[i] = -FLT_MAX;
    }
}

void copyBox(OBJECT* s)
{
    std::memcpy(s->boxMin2, s->boxMin, sizeof s->boxMin);
    std::memcpy(s->boxMax2, s->boxMax, sizeof s->boxMax);
}

// Row vector times the 3 x 3 part of a world matrix.
void rotate(const float m[16], const float v[3], float out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j];
}

// Visits the given node, its later siblings and everything below them, with the chain members of
// each non-grouping node. Callers pass a shadow node's child, which keeps the shadow node itself
// and its siblings out.
template <typename F> void walkMembers(OBJECT* node, F&& f, int depth = 0)
{
    if (depth > kMaxDepth)
        return;
    for (OBJECT* n = node; n; n = n->sibling) {
        if (n->flags < OBJECT_GROUPING)
            for (OBJECT* m = n; m; m = m->chain)
                f(m);
        walkMembers(n->child, f, depth + 1);
    }
}

// The texel of a coordinate along one axis of the box; clamped so a vertex outside the box
// (or a box of no extent) can't index past the span table.
int texel(float v, float lo, float hi)
{
    // Maps lo to 1 and hi to 62. In a box from -2 to 2, v = 0 gives 2 / 4 * 61 + 1 = 31.5, which
    // rounds to 32.
    const float t = (v - lo) / (hi - lo) * float(g_settings.max - g_settings.min) + float(g_settings.min);
    // Written as a negation so that a NaN from 0 / 0 also lands on texel 0.
    if (!(t >= 0.0f))
        return 0;
    // The upper limit is tested while t is still a float, so a huge or infinite value is never
    // converted to int.
    return t > float(g_settings.last) ? g_settings.last : int(std::lround(t));
}

void widen(int x, int y)
{
    // A row outside the table is dropped, but x is clamped, so an edge running off the side still
    // widens its row up to the border.
    if (y < 0 || y > g_settings.last)
        return;
    x = std::clamp(x, 0, g_settings.last);
    g_spans[y][0] = std::min(g_spans[y][0], x);
    g_spans[y][1] = std::max(g_spans[y][1], x);
}

// The shadow object goes with the node that links it, its texture with it.
bool releaseShadowObject(OBJECT* node)
{
    OBJECT* shadow = node->linked;
    node->linked = nullptr;
    if (shadow && obIsRegistered(shadow)) {
        // Read the index before the object is deleted; the texture is freed afterwards, once its
        // user is gone.
        const int texture = shadow->textureIndex;
        obDeleteObject(shadow);
        if (texture >= 0)
            oglFreeMipTextures(texture);
    }
    return true;
}

// Every node of a vehicle carries the vehicle bit, so each one is a caster candidate whose tree
// is searched for the shadow node: within one update a node's search is made once and its
// result reused by the searches from the nodes above it (the trees don't change in the update).
// The table is kept from update to update so the frames don't allocate.
struct SearchTable {
    // An open-addressed hash slot. A null found is a real result, meaning the search below this
    // node came up empty.
    struct Slot {
        const OBJECT* node;
        OBJECT* found;
        uint32_t pass; // a slot of an earlier update is empty
    };
    std::vector<Slot> slots;
    size_t used = 0;
    uint32_t pass = 0;

    void begin(size_t expected)
    {
        // When the counter wraps to 0, old stamps could equal new ones, so all slots are cleared
        // and counting restarts at 1. Pass 0 is never current, which makes value-initialised slots
        // empty.
        if (++pass == 0) {
            slots.assign(slots.size(), Slot{});
            pass = 1;
        }
        used = 0;
        // The size stays a power of two for the mask in find, and at least twice the expected
        // count: 100 expected nodes give 64, 128, then 256 slots. It never shrinks.
        size_t size = 64;
        while (size < 2 * expected)
            size *= 2;
        if (slots.size() < size)
            slots.assign(size, Slot{});
    }
    Slot* find(const OBJECT* node)
    {
        const size_t mask = slots.size() - 1;
        // The division drops address bits that alignment keeps at zero. Probing ends at the node
        // or an empty slot, and one exists because put keeps at least half the table free.
        for (size_t i = (reinterpret_cast<uintptr_t>(node) / alignof(OBJECT)) & mask;; i = (i + 1) & mask)
            if (slots[i].pass != pass || slots[i].node == node)
                return &slots[i];
    }
    void put(const OBJECT* node, OBJECT* found)
    {
        // Doubles before the table would pass half full: 64 slots take 32 entries and the 33rd
        // makes it 128. Only entries of this pass are put back, and they fill at most a quarter of
        // the new table, so the nested puts don't grow it again.
        if (2 * (used + 1) > slots.size()) {
            std::vector<Slot> old(slots.size() * 2, Slot{});
            old.swap(slots);
            used = 0;
            for (const Slot& s : old)
                if (s.pass == pass)
                    put(s.node, s.found);
        }
        Slot* s = find(node);
        if (s->pass != pass)
            ++used;
        *s = Slot{node, found, pass};
    }
} g_searched;

// Finds the first node named "shadow" in pre-order, whether or not it has a shadow object; the
// caller tests linked. Misses are stored too, so a subtree without such a node is searched once
// per update.
OBJECT* shadowNodeFrom(OBJECT* node, uint32_t mark)
{
    if (node->walkMark_ == mark)
        return nullptr;
    node->walkMark_ = mark;
    if (const SearchTable::Slot* s = g_searched.find(node); s->pass == g_searched.pass)
        return s->found;
    OBJECT* hit = nullptr;
    if (std::strncmp(node->name, "shadow", OB_NAME_LEN) == 0)
        hit = node;
    for (OBJECT* k = node->child; k && !hit; k = k->sibling) {
        if (k->walkMark_ == mark)
            break; // a loop in the links: the plain search stops there too
        hit = shadowNodeFrom(k, mark);
    }
    // put looks the slot up again because the searches of the children may have moved the table
    // since the lookup above.
    g_searched.put(node, hit);
    return hit;
}

} // namespace

int obdshadInit()
{
    g_settings = Settings{};
    return 1;
}

void obdshadKill() { dbgPrintf("[obdshadKill]"); }
void obdshadPerFrame() {}

float obdshadGetSunFactor() { return g_sunFactor; }
void obdshadSetSunFactor(float factor) { g_sunFactor = factor; }
const int32_t (*obdshadGetSpans())[2] { return g_spans; }

// Only ever widens, so callers reset the box first to get an exact fit. Translation is left out
// because obdshadPlaceQuad adds the caster's own.
int obdshadGrowBox(OBJECT* node, OBJECT* shadow)
{
    walkMembers(node, [&](OBJECT* m) {
        const OB_VERTEX* v = obGetVertexData(m);
        for (int i = 0; v && i < m->vertexCount; ++i) {
            float p[3];
            rotate(m->matrix, v[i].pos, p);
            for (int a = 0; a < 3; ++a) {
                shadow->boxMin[a] = std::min(shadow->boxMin[a], p[a]);
                shadow->boxMax[a] = std::max(shadow->boxMax[a], p[a]);
            }
        }
    });
    return 1;
}

// In scenario mode this succeeds before the arguments are looked at, even if they are null.
int obdshadCreate(OBJECT* model, OBJECT* shadowNode)
{
    if (scenarioMode())
        return 1;
    if (!model || !shadowNode)
        return 0;
    OBJECT* mesh = nullptr;
    if (!obCreateMesh(&mesh, shadowNode->name, 4, 2))
        return 0;
    int texture = oglCreateTexture(-1, 0, g_settings.size, g_settings.size, 32, 2, CRT_FLAG_KEEPCOPY);
    if (oglIsTextureLevelValid(texture, 0)) {
        if (oglCreateTexture(texture, 0, g_settings.size, g_settings.size, 32, 2, CRT_FLAG_KEEPCOPY) != texture)
            return 0;
        OglSurface s;
        if (!oglLockTextureSurface(texture, 0, &s))
            return 0;
        // Pitch times height clears the row padding too, and leaves all texels with zero alpha
        // until the first raster.
        std::memset(s.pixels, 0, size_t(s.pitch) * s.height);
    }
    std::string name = std::string(shadowNode->name) + "_s";
    obSetName(mesh, name.c_str());
    mesh->flags = kShadowFlags;
    mesh->flags2 |= OBJECT2_BLENDED;
    mesh->depthBias = int16_t(shadowNode->depthBias + 1);
    mesh->textureIndex = int16_t(texture);
    mesh->distMinSq = 0;
    // Kept squared, 200 * 200 = 40000, because obdshadPlaceQuad compares it with squared
    // distances.
    mesh->distMaxSq = (OBDSHAD_RANGE * kWorldScale) * (OBDSHAD_RANGE * kWorldScale);
    resetBox(mesh);
    if (!obdshadGrowBox(shadowNode->child, mesh))
        return 0;
    copyBox(mesh);
    // The raster reads face normals: make them for casting nodes that have none.
    walkMembers(shadowNode->child, [](OBJECT* m) {
        if (!m->faceNormals && m->indices && m->triangleCount)
            obComputeFaceNormals(m);
    });
    // The link is what makes the model a caster: obdshadFindShadowNode and the update ignore a
    // shadow node without one.
    shadowNode->linked = mesh;
    if (!shadowNode->releaseCallback)
        shadowNode->releaseCallback = releaseShadowObject;
    if (!obClearFlagsTree(shadowNode, OBJECT_VISIBLE))
        return 0;
    obRelinkObject(shadowNode);
    mesh->material = new oglMaterial;
    mesh->material->ref();
    mesh->material->legacyMaterial = mesh->materialIndex >= 0 ? mesh->materialIndex : oglGetLibraryDefaultMaterial();
    mesh->material->setTexture(0, texture);
    return 1;
}

// Only the first node named "shadow" counts; if that one has no link, the result is null.
OBJECT* obdshadFindShadowNode(OBJECT* object)
{
    OBJECT* node = object ? obFindInTree(object, "shadow") : nullptr;
    return node && node->linked ? node : nullptr;
}

// The flags alone: the per-frame update asks this before its cached search for the shadow node.
static bool castsByFlags(const OBJECT* o)
{
    // The vehicle bit is required, and any one of the terrain, buffer-array or hidden bits rules
    // the object out.
    return (o->flags2 & OBJECT2_VEHICLE) && !(o->flags & OBJECT_TERRAIN) &&
           !(o->flags2 & (OBJECT2_BUFFERARRAYS | OBJECT2_HIDDEN));
}

bool obdshadIsCaster(const OBJECT* o)
{
    // The const_cast is needed because the tree search writes walk marks into the nodes.
    return o && castsByFlags(o) && obdshadFindShadowNode(const_cast<OBJECT*>(o));
}

// First tests the caster's centre against the range, then drops each corner of the box onto the
// ground and tests it again. The skip flag is cleared at the start and set on each failing path,
// so the shadow reappears once all tests pass.
int obdshadPlaceQuad(OBJECT* caster, OBJECT* shadowNode)
{
    OBJECT* s = shadowNode->linked;
    s->flags &= ~OBJECT_SKIPDRAWING;
    std::memcpy(s->matrix, caster->matrix, sizeof s->matrix);
    const CamViewPoint& view = camGetViewPoint();
    float centre[3];
    rotate(caster->matrix, caster->boundsCentre, centre);
    const float ex = centre[0] + caster->matrix[12] + view.eyeOffset.x, ey = centre[1] + caster->matrix[13] + view.eyeOffset.y,
                ez = centre[2] + caster->matrix[14] + view.eyeOffset.z;
    const float range = s->distMaxSq;
    if (ex * ex + ey * ey + ez * ez > range) {
        s->flags |= OBJECT_SKIPDRAWING;
        return 0;
    }
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(s->indices, idx, sizeof idx);
    const float* t = &caster->matrix[12];
    const float corners[4][2] = {{s->boxMin[0], s->boxMin[1]}, {s->boxMin[0], s->boxMax[1]},
                                 {s->boxMax[0], s->boxMax[1]}, {s->boxMax[0], s->boxMin[1]}};
    // The outer texture coordinates, 1/64 and 62/64, correspond to texels 1 and 62, to which the
    // raster maps the box edges.
    const float uv[4][2] = {{1 / 64.0f, 1 / 64.0f}, {1 / 64.0f, 62 / 64.0f}, {62 / 64.0f, 62 / 64.0f},
                            {62 / 64.0f, 1 / 64.0f}};
    // Larger z is lower in this world, as the quad's normal of -1 shows, so boxMax[2] is the
    // caster's underside.
    const float z = s->boxMax[2] + t[2];
    for (int a = 0; a < 3; ++a)
        s->boundsCentre[a] = 0;
    for (int i = 0; i < 4; ++i) {
        s->boundsCentre[0] += (corners[i][0] + t[0]) / 4;
        s->boundsCentre[1] += (corners[i][1] + t[1]) / 4;
    }
    s->boundsCentre[2] = z;
    // This switch outlives the call, so each way out from here on must turn it off again.
    trncdSetSkipTrees(true);
    for (int i = 0; i < 4; ++i) {
        OB_VERTEX& v = s->baseVertices[i];
        v.uv[0] = uv[i][0];
        v.uv[1] = uv[i][1];
        const float x = corners[i][0] + t[0], y = corners[i][1] + t[1];
        // The line runs from 2 units above the underside to 5000 below it, which still finds
        // ground that the caster has sunk into slightly.
        const float from[3] = {x, y, z - 2 * kWorldScale};
        float to[3] = {x, y, z + 5000 * kWorldScale};
        if (!trncdLineOfSight(from, to, nullptr)) {
            trncdSetSkipTrees(false);
            s->flags |= OBJECT_SKIPDRAWING;
            return 0;
        }
        v.pos[0] = x;
        v.pos[1] = y;
        // trncdLineOfSight leaves the hit point in to; the quad is raised 0.115 above it so that
        // it does not coincide with the ground.
        v.pos[2] = to[2] - 0.1f * kWorldScale - 0.015f;
        v.normal[0] = v.normal[1] = 0;
        v.normal[2] = -1;
        const float dx = to[0] + view.eyeOffset.x, dy = to[1] + view.eyeOffset.y, dz = to[2] + view.eyeOffset.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d > range) {
            trncdSetSkipTrees(false);
            s->flags |= OBJECT_SKIPDRAWING;
            return 0;
        }
        v.colour[0] = v.colour[1] = v.colour[2] = 0;
        // Alpha fades to 0 at the range limit. With range 40000, squared distance 10000 and sun
        // factor 255, it is 0.75 * 0.25 * 255 = 47.8, stored as 47. The test above keeps the
        // difference from going negative.
        v.colour[3] = uint8_t(int((range - d) / range * 0.25f * g_sunFactor));
    }
    trncdSetSkipTrees(false);
    obResetWritableVertices(s);
    return 1;
}

// Walks the three edges to record each row's extent, then fills between the extents. Without a
// surface the span table is still computed, for obdshadGetSpans.
int obdshadFillTriangle(OglSurface* surface, const float tri[3][2], uint32_t colour)
{
    const int rows = g_settings.size;
    for (int y = 0; y < rows; ++y) {
        // An empty row starts as (64, -1), so the first edge point sets both ends.
        g_spans[y][0] = rows;
        g_spans[y][1] = -1;
    }
    for (int e = 0; e < 3; ++e) {
        const float* a = tri[e];
        const float* b = tri[(e + 1) % 3];
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        // Raster coordinates are texels; anything far outside the texture is not a triangle.
        if (!(std::fabs(a[0]) < 4096 && std::fabs(a[1]) < 4096 && std::fabs(b[0]) < 4096 && std::fabs(b[1]) < 4096))
            continue;
        // One step per texel of the longer axis leaves no row out: from (10, 10) to (20, 14) takes
        // 10 steps of 1 in x and 0.4 in y. A zero-length edge marks a single point.
        const long n = std::lround(std::max(std::fabs(dx), std::fabs(dy)));
        for (long k = 0; k <= n; ++k) {
            const float f = n ? float(k) / float(n) : 0.0f;
            widen(int(std::lround(a[0] + dx * f)), int(std::lround(a[1] + dy * f)));
        }
    }
    // Rows no edge touched turn from (64, -1) into (62, 1), still reversed, so the fill loop goes
    // on skipping them.
    for (int y = g_settings.min; y <= g_settings.max; ++y) {
        g_spans[y][0] = std::clamp(g_spans[y][0], g_settings.min, g_settings.max);
        g_spans[y][1] = std::clamp(g_spans[y][1], g_settings.min, g_settings.max);
    }
    if (!surface || !surface->pixels)
        return 1;
    const int bytes = int(surface->bitCount / 8);
    const int lastRow = bytes == 4 ? g_settings.max - 1 : g_settings.max;
    if (bytes < 1 || bytes > 4 || bytes == 3)
        return 1;
    for (int y = g_settings.min; y <= lastRow; ++y) {
        if (g_spans[y][0] > g_spans[y][1] || uint32_t(y - 1) >= surface->height)
            continue;
        uint8_t* row = surface->pixels + size_t(y - 1) * surface->pitch;
        // Both ends of the span are filled. The colour's leading bytes are copied as they are, so
        // it must already be packed for this surface.
        for (int x = g_spans[y][0]; x <= g_spans[y][1] && uint32_t(x) < surface->width; ++x)
            std::memcpy(row + size_t(x) * size_t(bytes), &colour, size_t(bytes));
    }
    return 1;
}

int obdshadRasterTree(OBJECT* node, OBJECT* shadow, bool pointLight, const float lightPosition[3],
                      float lightDirection[3], uint32_t colour, OglSurface* surface)
{
    if (!surface)
        return 0;
    const float lo[2] = {shadow->boxMin[0], shadow->boxMin[1]}, hi[2] = {shadow->boxMax[0], shadow->boxMax[1]};
    // A box without extent has nothing to raster.
    if (!(hi[0] > lo[0]) || !(hi[1] > lo[1]))
        return 1;
    walkMembers(node, [&](OBJECT* m) {
        const OB_VERTEX* v = obGetVertexData(m);
        if (!v || !m->faceNormals || !m->indices)
            return;
        for (int t = 0; t < m->triangleCount; ++t) {
            float p[3][3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const int i = m->indices[3 * t + k];
                // One index past the vertex count discards its whole triangle, not the rest of the
                // mesh.
                if (i >= m->vertexCount) {
                    inside = false;
                    break;
                }
                if (m->flags & OBJECT_USEMATRIX)
                    rotate(m->matrix, v[i].pos, p[k]);
                else
                    std::memcpy(p[k], v[i].pos, sizeof p[k]);
            }
            if (!inside)
                continue;
            // For a point light the direction is worked out anew per triangle, from its first
            // vertex towards the light, overwriting the caller's array. A light exactly on the
            // vertex gives a zero direction, and the triangle is skipped below.
            if (pointLight) {
                float d[3] = {lightPosition[0] - p[0][0], lightPosition[1] - p[0][1], lightPosition[2] - p[0][2]};
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (int a = 0; a < 3; ++a)
                    lightDirection[a] = len > 0 ? d[a] / len : 0.0f;
            }
            const float* n = &m->faceNormals[3 * t];
            // Positive where the face normal points against lightDirection; edge-on faces give 0
            // and are left out.
            const float lit = -(n[0] * lightDirection[0] + n[1] * lightDirection[1] + n[2] * lightDirection[2]);
            uint32_t first;
            // Values up to 0x00FFFFFF have a zero top byte, which is the alpha in little-endian
            // order, so a triangle whose first vertex is fully transparent casts nothing.
            std::memcpy(&first, v[m->indices[3 * t]].colour, 4);
            if (!(lit > 0) || first <= 0x00FFFFFFu)
                continue;
            float tri[3][2];
            for (int k = 0; k < 3; ++k) {
                // z is dropped, so the shadow falls straight down; the light's direction only
                // selects which triangles are drawn.
                tri[k][0] = float(texel(p[k][0], lo[0], hi[0]));
                tri[k][1] = float(texel(p[k][1], lo[1], hi[1]));
            }
            obdshadFillTriangle(surface, tri, colour);
        }
    });
    return 1;
}

int obdshadUpdateAll()
{
    if (scenarioMode() || prefAppShadowsizeselect == 0)
        return 1;
    LIGHT_SOURCE* sun = lightFind("sun");
    if (!sun)
        return 1;
    // Reduces to direction[2]. A value of 0.5 passes the 10 degree limit of about 0.174 and gives
    // a sun factor of 127.5.
    const float height = -(sun->direction[0] * 0 + sun->direction[1] * 0 - sun->direction[2] * 1);
    if (!(height > OBDSHAD_MIN_SUN))
        return 1;
    g_sunFactor = height * 255.0f;
    // Must precede the searches: it discards last update's results, which may refer to trees that
    // have since changed.
    g_searched.begin(size_t(obWorldCount()));
    for (OBJECT* o = obWorldList(); o; o = o->listNext) {
        if (!castsByFlags(o))
            continue;
        OBJECT* node = shadowNodeFrom(o, obNewWalkMark());
        if (!node || !node->linked)
            continue;
        OBJECT* shadow = node->linked;
        // The box is rebuilt each frame because the members' rotations may have changed, and both
        // the quad and the raster read it.
        resetBox(shadow);
        if (!obdshadGrowBox(node->child, shadow)) {
            dbgPrintf("Could not update obox of shadow object");
            return 0;
        }
        copyBox(shadow);
        if (!obdshadPlaceQuad(o, node))
            continue;
        LIGHT_SOURCE* light = lightFind("sun");
        const bool point = light->kind != LIGHT_DIRECTIONAL;
        // A fresh copy for each caster, since obdshadRasterTree overwrites it for a point light.
        float direction[3] = {light->direction[0], light->direction[1], light->direction[2]};
        OglSurface surface;
        bool ok = oglIsTextureLevelValid(shadow->textureIndex, 0) && oglLockTextureSurface(shadow->textureIndex, 0, &surface);
        if (ok) {
            // Wipes the previous silhouette, which would otherwise show through beside the new
            // one.
            std::memset(surface.pixels, 0, size_t(surface.pitch) * surface.height);
            const uint32_t black = oglPackSurfaceColor(surface, 0xFF000000u);
            // The order matters: the texels are drawn first, then the level is invalidated and
            // uploaded. A failure anywhere skips the later steps and ends the update.
            ok = obdshadRasterTree(node->child, shadow, point, light->position, direction, black, &surface) &&
                 oglInvalidateTextureLevel(shadow->textureIndex, 0) && oglUploadTexture(shadow->textureIndex, 0) > 0;
        }
        if (!ok) {
            dbgPrintf("Could not update shadow object");
            return 0;
        }
    }
    return 1;
}
