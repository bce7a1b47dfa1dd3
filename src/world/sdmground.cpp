#include "world/sdmbuild.h"

#include "core/mat.h"
#include "core/world.h"
#include "phys/physcollider.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trnmesh.h"
#include "world/trnslot.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>
#include <ode/ode.h>

namespace {

dSpaceID g_world = nullptr;
dGeomID g_ray = nullptr; // the ground query's ray, moved to each query point

// Every collider geom of the build world, for the ground query: a vertical ray meets exactly the
// geoms whose boxes hold its x and y (the nested spaces' boxes only narrow down to the same set),
// so the query looks them up in a grid of 800-unit squares over the nine tiles instead of walking
// the spaces. Contacts are taken in the order the geoms were added, so the last one added wins:
// the terrain, then the ground objects, then the first pass's objects standing on them.
struct GroundLeaf {
    dGeomID geom; // null once its collider is gone
    double box[4]; // min x, max x, min y, max y
    uint32_t category;
};
constexpr double kGridOrigin = -SDM_SUPERCELL_SIZE;            // the nine tiles, centre frame
constexpr int kGridSide = 48;                                    // squares a side
constexpr double kGridSquare = 3.0 * SDM_SUPERCELL_SIZE / kGridSide;
std::vector<GroundLeaf> g_leaves;
std::unordered_map<dGeomID, uint32_t> g_leafOf;
std::vector<std::vector<uint32_t>> g_squares(size_t(kGridSide) * kGridSide);
std::vector<uint32_t> g_beyond; // leaves reaching past the grid, for queries out there

int squareOf(double v)
{
    return int(std::floor((v - kGridOrigin) / kGridSquare));
}

void indexGeom(dGeomID geom)
{
    dReal b[6];
    dGeomGetAABB(geom, b);
    GroundLeaf leaf{geom, {}, uint32_t(dGeomGetCategoryBits(geom))};
    for (int i = 0; i < 4; ++i)
        leaf.box[i] = double(b[i]);
    const uint32_t index = uint32_t(g_leaves.size());
    g_leaves.push_back(leaf);
    g_leafOf[geom] = index;
    const int x0 = squareOf(b[0]), x1 = squareOf(b[1]), y0 = squareOf(b[2]), y1 = squareOf(b[3]);
    if (x0 < 0 || y0 < 0 || x1 >= kGridSide || y1 >= kGridSide)
        g_beyond.push_back(index);
    for (int x = std::max(x0, 0); x <= std::min(x1, kGridSide - 1); ++x)
        for (int y = std::max(y0, 0); y <= std::min(y1, kGridSide - 1); ++y)
            g_squares[size_t(x) * kGridSide + size_t(y)].push_back(index);
}

void indexCollider(const physicsCollider* c)
{
    for (const physicsCollider::Entry& e : c->geoms)
        if (e.geom)
            indexGeom(e.geom);
}

void unindexCollider(const physicsCollider* c)
{
    for (const physicsCollider::Entry& e : c->geoms) {
        auto it = g_leafOf.find(e.geom);
        if (it == g_leafOf.end())
            continue;
        g_leaves[it->second].geom = nullptr;
        g_leafOf.erase(it);
    }
}

void clearIndex()
{
    g_leaves.clear();
    g_leafOf.clear();
    for (auto& square : g_squares)
        square.clear();
    g_beyond.clear();
}


// A collider for the node at its own matrix within the placement, then its children's.
// (A node without triangles gets none: the collider refuses it.)
void addNodeCollider(SdmPlacement* p, OBJECT* n, uint32_t category)
{
    float m[16];
    matMultiply4x4f(m, n->matrix, p->matrix);
    auto* c = new physicsObjectCollider(p->space ? p->space : p->parentSpace, category, 0);
    if (c->build(n, m) < 0) {
        physColliderDestroy(c);
    } else {
        p->colliders.push_back(c);
        indexCollider(c);
    }
}

void addColliders(SdmPlacement* p, OBJECT* node, uint32_t category)
{
    for (OBJECT* n = node; n; n = n->sibling) {
        addNodeCollider(p, n, category);
        addColliders(p, n->child, category);
    }
}

} // namespace

dxSpace* sdmNewSpace(dxSpace* parent)
{
    if (!parent)
        return nullptr;
    dSpaceID s = dHashSpaceCreate(parent);
    // Children are destroyed before their parents; a parent never destroys what it holds.
    dSpaceSetCleanup(s, 0);
    return s;
}

void sdmCreateBuildWorld()
{
    static bool started = false;
    if (!started) {
        dInitODE2(0);
        started = true;
    }
    if (!g_world) {
        g_world = dHashSpaceCreate(nullptr);
        dSpaceSetCleanup(g_world, 0);
    }
    if (!g_ray) {
        g_ray = dCreateRay(nullptr, 10000.0);
        dGeomSetCategoryBits(g_ray, 0);
    }
}

void sdmDestroyBuildWorld()
{
    if (g_world)
        dSpaceDestroy(g_world);
    g_world = nullptr;
    if (g_ray)
        dGeomDestroy(g_ray);
    g_ray = nullptr;
    clearIndex();
}

dxSpace* sdmBuildWorld()
{
    return g_world;
}

SdmPlacement::~SdmPlacement()
{
    if (instance)
        obpoolQueueRelease(instance);
    for (physicsCollider* c : colliders) {
        unindexCollider(c);
        physColliderDestroy(c);
    }
    if (space)
        dSpaceDestroy(space);
}

SdmGroundHit sdmCastGroundRay(double x, double y, uint32_t mask)
{
    SdmGroundHit hit; // without a contact: height 0 and normal (0, 0, 1)
    if (!g_world || !g_ray)
        return hit;
    dGeomRaySet(g_ray, x, y, 4000.0, 0.0, 0.0, -1.0);
    dGeomSetCollideBits(g_ray, mask);
    const int sx = squareOf(x), sy = squareOf(y);
    const std::vector<uint32_t>& candidates = sx >= 0 && sy >= 0 && sx < kGridSide && sy < kGridSide
                                                  ? g_squares[size_t(sx) * kGridSide + size_t(sy)]
                                                  : g_beyond;
    for (uint32_t i : candidates) {
        const GroundLeaf& leaf = g_leaves[i];
        // Boxes that hold the ray's x and y (the ray reaches far past any ground height).
        if (!leaf.geom || !(leaf.category & mask) || leaf.box[0] > x || leaf.box[1] < x || leaf.box[2] > y
            || leaf.box[3] < y)
            continue;
        dContactGeom c;
        if (dCollide(g_ray, leaf.geom, 1, &c, sizeof c) <= 0)
            continue;
        hit.hit = true;
        hit.height = c.pos[2];
        for (int k = 0; k < 3; ++k)
            hit.normal[k] = float(c.normal[k]);
        hit.object = static_cast<const OBJECT*>(dGeomGetData(leaf.geom));
    }
    return hit;
}

void sdmAddTreeColliders(SdmPlacement* p, OBJECT* root, uint32_t category)
{
    if (!root || !category)
        return; // colliders of category 0 answer no query
    if (!p->space && !p->parentSpace)
        return;
    addNodeCollider(p, root, category);
    addColliders(p, root->child, category);
}

void sdmBuildTileGround(SdmTile* tile, const float offset[3])
{
    if (!g_world)
        return;
    // The ground query finds the colliders through its own grid (above), not by walking the
    // spaces.
    tile->space = sdmNewSpace(g_world);
    for (SdmCell& cell : tile->cells)
        cell.space = sdmNewSpace(tile->space);
    // The mesh is laid out from the tile's own supercell corner, then shifted by the offset.
    auto slot = std::make_unique<SupercellSlot>();
    slot->supercellX = int16_t(tile->supercellX);
    slot->supercellY = int16_t(tile->supercellY);
    for (int i = 0; i < DTL_POINTS; ++i) {
        slot->points[i] = i < tile->dtl.heightCount ? tile->dtl.heights[i] : 0;
        slot->normals[i] = i < tile->dtl.normalCount ? uint16_t(tile->dtl.normals[i]) : 0;
    }
    Vec3d saved;
    worldGetOrigin(&saved);
    worldSetOrigin(Vec3d{double(tile->origin[0]), double(tile->origin[1]), 0.0});
    slot->mesh = obCreateMeshObject("heightmap", TRN_MESH_VERTICES, TRN_MESH_TRIANGLES);
    if (slot->mesh) {
        trnBuildFlatMesh(slot.get());
        for (int i = 0; i < slot->mesh->vertexCount; ++i) {
            slot->mesh->baseVertices[i].pos[0] += offset[0];
            slot->mesh->baseVertices[i].pos[1] += offset[1];
        }
        if (tile->dtl.normalCount > 0)
            trnldrApplyNormals(slot.get());
        trnldrApplyHeights(slot.get());
        obComputeFaceNormals(slot->mesh);
        obComputeBounds(slot->mesh);
        tile->planes.assign(size_t(TRN_MESH_TRIANGLES) * 4, 0.0f);
        trnComputeTrianglePlanes(slot->mesh, reinterpret_cast<float(*)[4]>(tile->planes.data()), TRN_MESH_TRIANGLES);
    }
    worldSetOrigin(saved);
    tile->mesh = slot->mesh;
    slot->mesh = nullptr;
    tile->terrain = new SdmPlacement;
    float at[16];
    matIdentity4x4f(at);
    at[12] = tile->origin[0] + offset[0], at[13] = tile->origin[1] + offset[1], at[14] = offset[2];
    sdmInitPlacement(tile->terrain, at, tile->matrix, tile->space);
    if (tile->mesh) {
        float identity[16];
        for (int i = 0; i < 16; ++i)
            identity[i] = i % 5 == 0 ? 1.0f : 0.0f;
        std::copy(identity, identity + 16, tile->mesh->matrix);
        auto* c = new physicsObjectCollider(tile->terrain->space, SDM_CAT_TERRAIN, 0);
        if (c->build(tile->mesh, identity) < 0) {
            physColliderDestroy(c);
        } else {
            tile->terrain->colliders.push_back(c);
            indexCollider(c);
        }
    }
}
