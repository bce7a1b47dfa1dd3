/*
 * Gives world objects and model nodes their ODE collision geometry and owns the memory behind it.
 * A walk over an object tree picks, record by record, between a private triangle mesh and geom
 * transforms wrapped around meshes shared through the model node. The shared collider counts its
 * wrappers, so it can be dropped by its node first and still be deleted only when the last wrapper
 * lets go. Two tables are shared by the whole code: the live colliders, which shutdown goes
 * through, and the small meshes keyed by ODE data, whose plane tables queries build on demand.
 */
#include "phys/physcollider.h"
#include "phys/phys.h"
#include "phys/phys_local.h"
#include "phys/physspace.h"
#include "core/cmd.h"
#include "core/dbg.h"
#include "core/world.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

// Filled by the constructor and emptied by the destructor alone, so a collider whose geoms are
// already released is still listed.
std::unordered_set<physicsCollider*> g_colliders;
// Small meshes by their ODE data; a mesh's table is made the first time a query asks for it.
struct MeshSource {
    // Borrowed from the collider's Entry; releaseGeoms erases this record before it deletes the
    // vectors.
    const std::vector<float>* positions;
    const std::vector<uint32_t>* indices;
    std::unique_ptr<physMeshTriangles> table;
};
std::unordered_map<const dxTriMeshData*, MeshSource> g_meshTriangles;

// Returns a new table that the caller owns, or null past the size limit. The table points into pos
// and idx, so both must outlive it and must not be resized.
physMeshTriangles* makeMeshTriangles(const std::vector<float>& pos, const std::vector<uint32_t>& idx)
{
    if (idx.size() / 3 > PHYS_MESH_TRIANGLES_MAX)
        return nullptr;
    auto* t = new physMeshTriangles();
    t->positions = pos.data();
    t->indices = idx.data();
    for (float v : pos)
        t->extent = std::max(t->extent, (double)std::fabs(v));
    for (size_t k = 0; k + 2 < idx.size(); k += 3) {
        const float* v[3] = {&pos[idx[k] * 3], &pos[idx[k + 1] * 3], &pos[idx[k + 2] * 3]};
        physMeshTriangles::Tri tri{};
        // The winding ODE's capsule collider uses: (v2 - v1) x (v0 - v1).
        double e1[3], e0[3];
        for (int i = 0; i < 3; i++) {
            e1[i] = (double)v[2][i] - v[1][i];
            e0[i] = (double)v[0][i] - v[1][i];
        }
        double n[3] = {e1[1] * e0[2] - e1[2] * e0[1], e1[2] * e0[0] - e1[0] * e0[2], e1[0] * e0[1] - e1[1] * e0[0]};
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double edge = std::max({e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2], e0[0] * e0[0] + e0[1] * e0[1] + e0[2] * e0[2]});
        // The cross product's length is compared with the larger squared edge, which makes the
        // test independent of scale. With edges of 10 and 0.0005 at a right angle, len is 0.005
        // and the limit 1e-4 * 100 = 0.01, so the triangle is a sliver. The len > 0 part also
        // keeps a triangle collapsed to a point from dividing by zero.
        tri.usable = len > 0 && len >= 1e-4 * edge;
        for (int i = 0; i < 3; i++) {
            tri.n[i] = tri.usable ? n[i] / len : 0;
            tri.lo[i] = std::min({(double)v[0][i], (double)v[1][i], (double)v[2][i]});
            tri.hi[i] = std::max({(double)v[0][i], (double)v[1][i], (double)v[2][i]});
        }
        tri.d = -(tri.n[0] * v[0][0] + tri.n[1] * v[0][1] + tri.n[2] * v[0][2]);
        t->tris.push_back(tri);
    }
    // Group coplanar triangles; a member's plane differs from its group's by far less than the
    // margins the checks use.
    std::vector<std::vector<uint32_t>> groups;
    // Plane offsets lose absolute precision as coordinates grow, so the tolerance grows too: an
    // extent of 999 allows 1e-6.
    const double dTolerance = 1e-9 * (1 + t->extent);
    for (uint32_t k = 0; k < t->tris.size(); k++) {
        const physMeshTriangles::Tri& tri = t->tris[k];
        size_t g = 0;
        for (; tri.usable && g < t->planes.size(); g++) {
            const physMeshTriangles::Plane& p = t->planes[g];
            if (p.usable && std::fabs(p.n[0] - tri.n[0]) <= 1e-12 && std::fabs(p.n[1] - tri.n[1]) <= 1e-12 &&
                std::fabs(p.n[2] - tri.n[2]) <= 1e-12 && std::fabs(p.d - tri.d) <= dTolerance)
                break;
        }
        // A sliver skips the search and leaves g at 0, so it has to be tested here or it would
        // join the first group.
        if (!tri.usable || g == t->planes.size()) {
            g = t->planes.size();
            t->planes.push_back({{tri.n[0], tri.n[1], tri.n[2]}, tri.d, 0, 0, tri.usable});
            groups.emplace_back();
        }
        groups[g].push_back(k);
    }
    // Flattens the groups into one array: groups {0, 2} and {1} give members 0, 2, 1, with
    // first/count of 0/2 and 2/1.
    for (size_t g = 0; g < groups.size(); g++) {
        t->planes[g].first = (uint32_t)t->members.size();
        t->planes[g].count = (uint32_t)groups[g].size();
        t->members.insert(t->members.end(), groups[g].begin(), groups[g].end());
    }
    return t;
}

// Cheap test made before any vertex data is fetched; a null record counts as having no triangles.
bool hasTriangles(const OBJECT* o) { return o && o->triangleCount > 0 && o->indices && o->vertexCount > 0; }

// Node, its chain (each with chain and children), children with their siblings; then the own
// siblings when asked. A record met twice ends that branch.
void walkTree(OBJECT* root, bool withSiblings, const std::function<void(OBJECT*)>& fn)
{
    // Shared by the whole walk, so a looping chain or sibling list ends and fn runs at most once
    // per record.
    std::unordered_set<OBJECT*> seen;
    std::function<void(OBJECT*)> visit = [&](OBJECT* o) {
        if (!o || !seen.insert(o).second)
            return;
        // Runs before the links are followed, so fn must leave the record alive and its chain and
        // child pointers usable.
        fn(o);
        visit(o->chain);
        for (OBJECT* c = o->child; c && !seen.count(c); c = c->sibling)
            visit(c);
    };
    visit(root);
    if (withSiblings && root)
        for (OBJECT* s = root->sibling; s && !seen.count(s); s = s->sibling)
            visit(s);
}

// Placing a render-frame mesh negates z. Unless the matrix mirrors too, that turns every face's
// side about: the model files wind a face counter-clockwise seen from outside in the render
// frame, and ODE takes a face's front from its winding in the physics frame.
bool placementMirrors(const float m[16])
{
    // Determinant of the upper 3x3 part. The identity gives 1, so the z negation is the only
    // mirror and the result is true; a matrix that flips one axis gives -1, the two mirrors cancel
    // and the result is false.
    const double d = double(m[0]) * (double(m[5]) * m[10] - double(m[6]) * m[9]) -
                     double(m[1]) * (double(m[4]) * m[10] - double(m[6]) * m[8]) +
                     double(m[2]) * (double(m[4]) * m[9] - double(m[5]) * m[8]);
    return d > 0;
}

void placeGeom(dGeomID g, const float m[16])
{
    Vec3d ro{};
    worldGetOrigin(&ro);
    const double* po = physGetWorldOrigin();
    // The shift is applied before z is negated: m[14] = 5 with origins 100 and 90 gives -(5 + 100
    // - 90) = -15.
    dGeomSetPosition(g, m[12] + ro.x - po[0], m[13] + ro.y - po[1], -(m[14] + ro.z - po[2]));
    // dMatrix3 is three rows of four with the last column as padding, while m holds its axes in
    // consecutive groups of four; hence the transposed order.
    dMatrix3 r = {m[0], m[4], m[8], 0, m[1], m[5], m[9], 0, -m[2], -m[6], -m[10], 0};
    dGeomSetRotation(g, r);
}

} // namespace

// ---------------------------------------------------------------- physicsCollider

physicsCollider::physicsCollider(dxSpace* s, uint32_t cat, uint32_t col) : space(s), category(cat), collide(col)
{
    g_colliders.insert(this);
}

physicsCollider::~physicsCollider()
{
    // Does nothing when the geoms went earlier, at shutdown or in a derived destructor.
    releaseGeoms();
    g_colliders.erase(this);
}

void physicsCollider::releaseGeoms()
{
    for (Entry& e : geoms) {
        // The geom goes before the triangle data it refers to, and that data before the arrays it
        // reads. The table record is erased while its key and pointers are still valid.
        if (e.geom)
            dGeomDestroy(e.geom);
        if (e.data) {
            g_meshTriangles.erase(e.data);
            dGeomTriMeshDataDestroy(e.data);
        }
        delete e.positions;
        delete e.indices;
    }
    geoms.clear();
}

void physicsCollider::setTransform(const float m[16])
{
    for (Entry& e : geoms)
        placeGeom(e.geom, m);
}

// Moves the geoms and keeps their rotation, with the same origin shift and z negation as
// placeGeom.
void physicsCollider::setPosition(float x, float y, float z)
{
    Vec3d ro{};
    worldGetOrigin(&ro);
    const double* po = physGetWorldOrigin();
    for (Entry& e : geoms)
        dGeomSetPosition(e.geom, x + ro.x - po[0], y + ro.y - po[1], -(z + ro.z - po[2]));
}

int physicsCollider::build(OBJECT*, const float*) { return -1; }

int physicsCollider::addTriMesh(const void* vertices, int vertexStride, int vertexCount, const uint16_t* indices,
                                int triStride, int indexCount, void* user, const float* matrix)
{
    // 12 bytes hold three floats and 6 bytes three 16-bit indices; a smaller stride would make
    // neighbours overlap.
    if (indexCount <= 0 || !indices || !vertices || vertexCount <= 0 || vertexStride < 12 || triStride < 6)
        return -1;
    auto* pos = new std::vector<float>((size_t)vertexCount * 3);
    for (int i = 0; i < vertexCount; i++) {
        const float* p = reinterpret_cast<const float*>(static_cast<const uint8_t*>(vertices) + (size_t)i * vertexStride);
        (*pos)[i * 3] = p[0], (*pos)[i * 3 + 1] = p[1], (*pos)[i * 3 + 2] = p[2];
        if (bodyFrame && !matrix)
            (*pos)[i * 3 + 2] = -p[2];
    }
    auto finite = [pos](uint32_t v) {
        return std::isfinite((*pos)[v * 3]) && std::isfinite((*pos)[v * 3 + 1]) && std::isfinite((*pos)[v * 3 + 2]);
    };
    // A node's mesh is only ever placed through its instances' render-frame matrices.
    const bool reverse = matrix ? placementMirrors(matrix) : placedByInstances != bodyFrame;
    auto* idx = new std::vector<uint32_t>();
    idx->reserve(indexCount);
    int dropped = 0;
    // A trailing partial triangle is ignored: 7 indices make 2 triangles.
    for (int t = 0; t < indexCount / 3; t++) {
        const uint16_t* tri = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(indices) + (size_t)t * triStride);
        // The range tests must come first, because finite() indexes pos without checking.
        if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount || !finite(tri[0]) ||
            !finite(tri[1]) || !finite(tri[2])) {
            dropped++;
            continue;
        }
        // Swapping the last two corners turns the normal round. Without a matrix this happens when
        // exactly one of placedByInstances and bodyFrame is set.
        if (reverse)
            idx->insert(idx->end(), {tri[0], tri[2], tri[1]});
        else
            idx->insert(idx->end(), {tri[0], tri[1], tri[2]});
    }
    if (dropped)
        dbgMessage(DBG_PHYSICS | DBG_ERROR, 1, "physicsCollider: %d triangle(s) past the %d vertices or on a non-finite one, dropped", dropped,
                   vertexCount);
    // No ODE object exists yet, so the two arrays are all there is to free.
    if (idx->empty()) {
        delete pos;
        delete idx;
        return -1;
    }
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    // ODE keeps these pointers instead of copying the arrays, which is why both vectors live on
    // the heap and stay with the Entry until the data is destroyed.
    dGeomTriMeshDataBuildSingle(data, pos->data(), 3 * sizeof(float), vertexCount, idx->data(), (int)idx->size(),
                                3 * sizeof(uint32_t));
    // With a matrix the mesh goes into no space, since only the transform around it should be
    // found there.
    dGeomID mesh = dCreateTriMesh(matrix ? nullptr : space, data, nullptr, nullptr, nullptr);
    dGeomSetData(mesh, user);
    dGeomID g = mesh;
    if (matrix) {
        // Cleanup is on, so destroying the transform takes the inner mesh along and the Entry need
        // only hold the outer geom.
        g = physTransformCreate(space, mesh, true);
        dGeomSetData(g, user);
    }
    geoms.push_back({g, data, pos, idx});
    // Same limit as makeMeshTriangles: 64 triangles are registered, 65 are not.
    if (idx->size() / 3 <= PHYS_MESH_TRIANGLES_MAX)
        g_meshTriangles[data] = MeshSource{pos, idx, nullptr};
    // Needs the entry already appended, because it poses what is in geoms; meshes added earlier
    // are moved to this matrix as well.
    if (matrix)
        setTransform(matrix);
    physSetCollideBits(g, category, collide);
    return (int)geoms.size() - 1;
}

int physicsCollider::addGeom(dxGeom* g)
{
    if (!g)
        return -1;
    // Neither the pose nor the category and collide bits are touched here.
    geoms.push_back({g, nullptr, nullptr, nullptr});
    return (int)geoms.size() - 1;
}

void physicsCollider::attachToBody(dxBody* body)
{
    for (Entry& e : geoms)
        dGeomSetBody(e.geom, body);
}

void physicsCollider::setCategoryBits(uint32_t bits)
{
    // Remembered as well as applied, so meshes added later get the same bits.
    category = bits;
    for (Entry& e : geoms)
        dGeomSetCategoryBits(e.geom, bits);
}

void physicsCollider::setCollideBits(uint32_t bits)
{
    collide = bits;
    for (Entry& e : geoms)
        dGeomSetCollideBits(e.geom, bits);
}

void physicsCollider::setEnabled(bool on)
{
    for (Entry& e : geoms)
        on ? dGeomEnable(e.geom) : dGeomDisable(e.geom);
}

const physMeshTriangles* physMeshTrianglesOf(const dxTriMeshData* data)
{
    auto it = g_meshTriangles.find(data);
    if (it == g_meshTriangles.end())
        return nullptr;
    MeshSource& m = it->second;
    // Built once per mesh. The pointer handed out is good until the owning collider releases its
    // geoms.
    if (!m.table)
        m.table.reset(makeMeshTriangles(*m.positions, *m.indices));
    return m.table.get();
}

// ---------------------------------------------------------------- kinds

physicsNodeCollider::physicsNodeCollider() : physicsCollider(nullptr, 0, 0) { placedByInstances = true; }

int physicsNodeCollider::build(OBJECT* node, const float*)
{
    if (!hasTriangles(node))
        return -1;
    OB_VERTEX* v = obGetVertexData(node);
    if (!v)
        return -1;
    // The smaller count wins, so a record claiming 10 triangles with 27 indices is read as 9.
    return addTriMesh(v, OB_VERTEX_STRIDE, node->vertexCount, node->indices, 6,
                      std::min<int>(3 * node->triangleCount, node->indexCount), node, nullptr);
}

physicsObjectCollider::physicsObjectCollider(dxSpace* s, uint32_t cat, uint32_t col) : physicsCollider(s, cat, col) {}

int physicsObjectCollider::build(OBJECT* object, const float* matrix)
{
    if (!hasTriangles(object))
        return -1;
    ObStrided s{};
    int n = obGetVertices(object, &s);
    if (n <= 0 || !s.data)
        return -1;
    return addTriMesh(s.data, s.stride, std::min<int>(n, object->vertexCount), object->indices, 6,
                      std::min<int>(3 * object->triangleCount, object->indexCount), object, matrix);
}

physicsTransformCollider::physicsTransformCollider(dxSpace* s, uint32_t cat, uint32_t col)
    : physicsObjectCollider(s, cat, col)
{
}

physicsTransformCollider::~physicsTransformCollider()
{
    releaseGeoms(); // the transforms first: they point at the node's geoms
    // With two wrappers on an orphaned node, the first destructor leaves the count at 1 and the
    // second reaches 0 and deletes it.
    if (node && --node->wrappers == 0 && node->orphaned)
        delete node;
    node = nullptr;
}

// Makes no mesh of its own. Every path returns -1, so geoms, not the result, shows whether
// something was wrapped.
int physicsTransformCollider::build(OBJECT* object, const float* matrix)
{
    if (!object || !object->modelNode || !object->modelNode->collider)
        return -1;
    // The cast is unchecked: a model node's collider must be the kind physBuildNodeCollider makes.
    auto* nc = static_cast<physicsNodeCollider*>(object->modelNode->collider);
    // Counts one per transform collider, not per geom, so building again from the same node leaves
    // the count alone.
    if (node != nc) {
        if (node && --node->wrappers == 0 && node->orphaned)
            delete node;
        node = nc;
        node->wrappers++;
    }
    for (Entry& e : nc->geoms) {
        // Cleanup off: the shared geom outlives the transform.
        dGeomID t = physTransformCreate(space, e.geom, false);
        // The shared mesh carries the node as its data; the transform carries the placed object,
        // which physGeomGetObject reads back.
        dGeomSetData(t, object);
        geoms.push_back({t, nullptr, nullptr, nullptr});
    }
    setTransform(matrix ? matrix : object->matrix);
    for (Entry& e : geoms) {
        dGeomSetCategoryBits(e.geom, category);
        dGeomSetCollideBits(e.geom, collide);
    }
    // The space must advertise what it now holds, or ODE skips it before reaching the geoms.
    if (space && !geoms.empty())
        physOrCollideBits((dGeomID)space, category, collide);
    return -1;
}

// A zero mask means no filter and matches everything.
bool physicsTransformCollider::matchesCategory(uint32_t mask) const { return mask == 0 || (mask & category) != 0; }

void physColliderDestroy(physicsCollider* c)
{
    if (!c)
        return;
    // The node's geoms are still referenced by transforms, so deletion is left to the last
    // wrapper's destructor.
    if (auto* nc = dynamic_cast<physicsNodeCollider*>(c); nc && nc->wrappers > 0) {
        nc->orphaned = true;
        return;
    }
    delete c;
}

void physColliderShutdown()
{
    // Only ODE parts go; the set is not changed during the loop and objects keep valid collider
    // pointers.
    for (physicsCollider* c : g_colliders)
        c->releaseGeoms();
}

size_t physColliderCount() { return g_colliders.size(); }

// ---------------------------------------------------------------- tree operations

void physDestroyObjectCollider(OBJECT* object)
{
    if (!object || !object->collider)
        return;
    physicsCollider* c = object->collider;
    // Cleared first, so the record never points at a dying collider. For a wrapped node this also
    // lets a fresh node collider be built while the old one lives on.
    object->collider = nullptr;
    physColliderDestroy(c);
}

int physBuildNodeCollider(POOL_OBJECT*, OBJECT* node)
{
    if (!node || node->collider || !physIsCreated())
        return 0;
    if (!hasTriangles(node))
        return 0;
    auto* nc = new physicsNodeCollider();
    if (nc->build(node, nullptr) < 0) {
        delete nc;
        return 0;
    }
    node->collider = nc;
    return 1;
}

int physBuildNodeColliders(POOL_OBJECT* model, OBJECT* node, bool withSiblings, bool respectFlags)
{
    int count = 0;
    walkTree(node, withSiblings, [&](OBJECT* n) {
        // A record is skipped by value comparison, flags at or above OBJECT_GROUPING, or by a
        // clear visible bit; skipping also removes an existing collider.
        if (!respectFlags || (n->flags < OBJECT_GROUPING && (n->flags & OBJECT_VISIBLE)))
            count += physBuildNodeCollider(model, n);
        else
            physDestroyObjectCollider(n);
    });
    return count;
}

dxSpace* physAttachTreeColliders(OBJECT* object, dxSpace* space, uint32_t category, uint32_t collide,
                                 bool withSiblings, bool respectFlags, bool ownSpace, void* user)
{
    if (ownSpace && physIsCreated()) {
        dSpaceID s = dSimpleSpaceCreate(space);
        // The colliders own their geoms, so destroying the space must not destroy them too.
        dSpaceSetCleanup(s, 0);
        physSetCollideBits((dGeomID)s, category, collide);
        if (user)
            dGeomSetData((dGeomID)s, user);
        space = s;
    }
    walkTree(object, withSiblings, [&](OBJECT* o) {
        if (respectFlags &&
            (o->flags >= OBJECT_GROUPING || !(o->flags & OBJECT_VISIBLE) || (o->flags2 & OBJECT2_NOCOLLIDE)))
            physDestroyObjectCollider(o);
        else
            physBuildObjectCollider(o, space, category, collide);
    });
    return space;
}

// Leaves a record that already has a collider untouched, so repeating a walk adds only what is
// missing.
void physBuildObjectCollider(OBJECT* o, dxSpace* space, uint32_t category, uint32_t collide)
{
    if (!o || o->collider || !hasTriangles(o) || !physIsCreated())
        return;
    if (o->textureName &&
        (strcasecmp(o->textureName, "clouds") == 0 || strcasecmp(o->textureName, "metalrail") == 0))
        return;
    if (o->flags2 & OBJECT2_TREES)
        return;
    POOL_OBJECT* model = o->model;
    OBJECT* node = o->modelNode;
    // Has to run before the kind is chosen below, since that choice depends on node->collider.
    if (model && node && !cmdBuildSdm && !cmdBuildTerrain && !node->collider && !obpoolHasInstanceGeometry(model) &&
        obpoolWantsNodeCollider(model))
        physBuildNodeCollider(model, node);
    category = physCategoryForObjectRecord(category, o);
    // No category bits means nothing could select the collider, so none is made.
    if (!category)
        return;
    physicsCollider* c;
    // Sharing needs a node collider and a model without per-instance geometry; otherwise the
    // object gets its own mesh.
    if (!model || obpoolHasInstanceGeometry(model) || !node || !node->collider)
        c = new physicsObjectCollider(space, category, collide);
    else
        c = new physicsTransformCollider(space, category, collide);
    // Stored whatever build returns, so a record that yields no geoms is not tried again until its
    // collider is destroyed.
    o->collider = c;
    c->build(o, o->matrix);
}

void physDestroyTreeColliders(OBJECT* object, bool withSiblings)
{
    walkTree(object, withSiblings, [](OBJECT* o) { physDestroyObjectCollider(o); });
}

void physEnableTreeColliders(OBJECT* object, bool enable, bool withSiblings)
{
    walkTree(object, withSiblings, [enable](OBJECT* o) {
        if (o->collider)
            o->collider->setEnabled(enable);
    });
}

// Adds bits from the record's flags and its node's role, then lets physCategoryForObject decide
// the result from path, comment and texture. The path stays null for a record without a model.
uint32_t physCategoryForObjectRecord(uint32_t base, const OBJECT* o)
{
    if (!o)
        return base;
    uint32_t c = base;
    if (o->flags3 & OBJECT3_TRACKED)
        c |= PHYS_CAT_STO;
    const char* path = nullptr;
    if (o->model) {
        if (obpoolIsBranchNode(o->modelNode))
            c |= PHYS_CAT_TILE;
        if (obpoolIsLodNode(o->modelNode))
            c |= PHYS_CAT_ENTERABLE;
        path = obpoolGetModelPath(o->model);
    }
    return physCategoryForObject(c, path, o->comment, o->textureIndex);
}
