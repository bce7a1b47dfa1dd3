#include "world/sdmbuild.h"

#include "core/mat.h"
#include "core/world.h"
#include "phys/physcollider.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trnmesh.h"
#include "world/trnslot.h"

#include <algorithm>
#include <memory>
#include <ode/ode.h>

namespace {

dSpaceID g_world = nullptr;

dSpaceID newSpace(dSpaceID parent)
{
    dSpaceID s = dHashSpaceCreate(parent);
    // Children are destroyed before their parents; a parent never destroys what it holds.
    dSpaceSetCleanup(s, 0);
    return s;
}

void rayCallback(void* data, dGeomID a, dGeomID b)
{
    if (dGeomIsSpace(a) || dGeomIsSpace(b)) {
        dSpaceCollide2(a, b, data, rayCallback);
        return;
    }
    dContactGeom c;
    if (dCollide(a, b, 1, &c, sizeof c) <= 0)
        return;
    SdmGroundHit& hit = *static_cast<SdmGroundHit*>(data);
    hit.hit = true;
    hit.height = c.pos[2];
    for (int i = 0; i < 3; ++i)
        hit.normal[i] = float(c.normal[i]);
    const dGeomID other = dGeomGetClass(a) == dRayClass ? b : a;
    hit.object = static_cast<const OBJECT*>(dGeomGetData(other));
}

// A collider for the node at its own matrix within the placement, then its children's.
// (A node without triangles gets none: the collider refuses it.)
void addNodeCollider(SdmPlacement* p, OBJECT* n, uint32_t category)
{
    float m[16];
    matMultiply4x4f(m, n->matrix, p->matrix);
    auto* c = new physicsObjectCollider(p->parentSpace, category, 0);
    if (c->build(n, m) < 0)
        physColliderDestroy(c);
    else
        p->colliders.push_back(c);
}

void addColliders(SdmPlacement* p, OBJECT* node, uint32_t category)
{
    for (OBJECT* n = node; n; n = n->sibling) {
        addNodeCollider(p, n, category);
        addColliders(p, n->child, category);
    }
}

} // namespace

void sdmCreateBuildWorld()
{
    static bool started = false;
    if (!started) {
        dInitODE2(0);
        started = true;
    }
    if (!g_world)
        g_world = newSpace(nullptr);
}

void sdmDestroyBuildWorld()
{
    if (g_world)
        dSpaceDestroy(g_world);
    g_world = nullptr;
}

dxSpace* sdmBuildWorld()
{
    return g_world;
}

SdmPlacement::~SdmPlacement()
{
    if (instance)
        obpoolQueueRelease(instance);
    for (physicsCollider* c : colliders)
        physColliderDestroy(c);
}

SdmGroundHit sdmCastGroundRay(double x, double y, uint32_t mask)
{
    SdmGroundHit hit;
    if (!g_world)
        return hit;
    dGeomID ray = dCreateRay(nullptr, 10000.0);
    dGeomRaySet(ray, x, y, 4000.0, 0.0, 0.0, -1.0);
    dGeomSetCategoryBits(ray, 0);
    dGeomSetCollideBits(ray, mask);
    dSpaceCollide2(ray, reinterpret_cast<dGeomID>(g_world), &hit, rayCallback);
    dGeomDestroy(ray); // without a contact the hit keeps height 0 and normal (0, 0, 1)
    return hit;
}

void sdmAddTreeColliders(SdmPlacement* p, OBJECT* root, uint32_t category)
{
    if (!root || !category)
        return; // colliders of category 0 answer no query
    if (!p->parentSpace)
        return;
    addNodeCollider(p, root, category);
    addColliders(p, root->child, category);
}

void sdmBuildTileGround(SdmTile* tile, const float offset[3])
{
    if (!g_world)
        return;
    // Spaces four deep: world, tile, a column of 16 cells, cell (the placements' colliders). A
    // query tests the geoms of each space it enters one by one, so the columns spare it testing
    // all 256 cells of a tile.
    tile->space = newSpace(g_world);
    for (int cx = 0; cx < 16; ++cx) {
        tile->columns[cx] = newSpace(tile->space);
        for (int cy = 0; cy < 16; ++cy)
            tile->cells[cx * 16 + cy].space = newSpace(tile->columns[cx]);
    }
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
        auto* c = new physicsObjectCollider(tile->space, SDM_CAT_TERRAIN, 0);
        if (c->build(tile->mesh, identity) < 0)
            physColliderDestroy(c);
        else
            tile->terrain->colliders.push_back(c);
    }
}
