// Tree collision: segments against the trunks (capsules) of the trees objects own, rays against
// the scenario trees' collision geometry, and the clearance of a placement from trunks.
#include "vegetation/atf_collide.h"

#include "core/dbg.h"
#include "core/mat.h"
#include "core/world.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "render/rlist.h"
#include "vegetation/atf_cull.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnslot.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace {

std::unique_ptr<colliderQuery> g_rayQuery;
// Belongs to the query above: both are set up together and cleared together.
dxGeom* g_ray = nullptr;

// The far-tree rejections take the cheap root (exponent halved).
float cheapRoot(float v)
{
    return scnFastSqrt(v);
}

Vec3d origin()
{
    Vec3d o{};
    worldGetOrigin(&o);
    return o;
}

// Centre of a type's collision object for a tree, relative to the world origin.
void capsuleCentre(const TreeInstance* t, const float p[3], const Vec3d& o, float c[3])
{
    // The type's offset is taken with x and z negated, then turned about the vertical axis by the
    // tree's sine and cosine. With sine 0, cosine 1, offset (1, 2, 3) and a tree at (10, 20, -5)
    // from the origin, the centre is (9, 22, -8). The origin is subtracted in double before
    // narrowing, which keeps precision far out in the world.
    const float s = t->rotation[0], k = t->rotation[1];
    c[0] = k * -p[0] + s * p[1] + static_cast<float>(t->position[0] - o.x);
    c[1] = -s * -p[0] + k * p[1] + static_cast<float>(t->position[1] - o.y);
    c[2] = -p[2] + static_cast<float>(t->position[2] - o.z);
}

// c + M (v - c), M the 3 x 3 block in the storage order of matMultiply4x4f (row vectors).
void turnAbout(const float* m, const float c[3], const float v[3], float out[3])
{
    // The centre maps to itself, so turning by a matrix and then by its inverse about the same
    // centre gives the point back.
    const float d[3] = {v[0] - c[0], v[1] - c[1], v[2] - c[2]};
    for (int i = 0; i < 3; ++i)
        out[i] = c[i] + d[0] * m[i] + d[1] * m[4 + i] + d[2] * m[8 + i];
}

// Compares objects of every kind with the instance's inverse matrices; on a mismatch the tree is
// left out of segment collision altogether.
bool countsAgree(const CTree* tree, const TreeInstance* t)
{
    if (tree->GetCollisionObjectCount() == static_cast<int32_t>(t->inverseCollisionMatrices.size()))
        return true;
    // Once per type: a tree of boxes or spheres never collides through its trunks.
    static std::unordered_set<const CTree*> said;
    // insert reports true only the first time a type is seen, which keeps the message from
    // repeating for every tested segment.
    if (said.insert(tree).second)
        dbgMessage(1, 2, "Base tree collision objects count != tree collidematinv matrix count!");
    return false;
}

} // namespace

// Does nothing when the query exists, so it may be called repeatedly. The length given here is
// only a start value: atfRayTestTrees sets length, position and direction for each test.
void atfCreateTreeRayQuery()
{
    if (g_rayQuery)
        return;
    g_rayQuery = std::make_unique<colliderQuery>(nullptr, false);
    g_ray = dCreateRay(nullptr, 10000.0);
    dGeomRaySet(g_ray, 0, 0, 0, 0, 0, -1);
    g_rayQuery->addGeom(g_ray, 0, 8);
    // One contact is enough, as only the front one is read.
    g_rayQuery->setMaxContacts(1);
}

void atfDestroyTreeRayQuery()
{
    g_rayQuery.reset();
    g_ray = nullptr;
}

// Tests a segment against the trunks of one tree owned by an object. The first capsule hit in the
// type's order ends the search, even if a later one lies nearer to a. Both outputs are optional
// and are written only on a hit.
bool atfCollideSegmentTree(const TreeInstance* instance, const float a[3], const float b[3], float hit[3], float* t)
{
    if (!instance || !instance->owner || (instance->flags & TREE_NO_COLLISION))
        return false;
    const CTree* tree = atfGetTree(instance->type());
    if (!tree || !countsAgree(tree, instance))
        return false;
    const Vec3d o = origin();
    size_t capsule = 0;
    for (int32_t i = 0; i < tree->GetCollisionObjectCount(); ++i) {
        int32_t kind = -1;
        float p[3] = {}, d[3] = {}, angles[3] = {};
        tree->GetCollisionObject(static_cast<uint32_t>(i), kind, p, d, angles);
        if (kind != 1)
            continue;
        // Matrices are numbered by capsule, not by object: with kinds 0, 1, 1 the two capsules use
        // matrices 0 and 1.
        const size_t k = capsule++;
        if (k >= instance->inverseCollisionMatrices.size())
            break;
        float c[3], a2[3], b2[3], point[3];
        capsuleCentre(instance, p, o, c);
        // The segment is turned into the capsule's frame by the inverse matrix, so the trunk test
        // needs no rotation of its own. The hit point is later turned back by the forward matrix
        // about the same centre.
        turnAbout(instance->inverseCollisionMatrices[k].data(), c, a, a2);
        turnAbout(instance->inverseCollisionMatrices[k].data(), c, b, b2);
        float param = 0.0f;
        // Zero is the answer for a hit; any other value moves on to the next capsule.
        if (atfSegmentHitsTrunk(a2, b2, c, d[0], d[1], true, &param, point) != 0)
            continue;
        float back[3];
        turnAbout(instance->collisionMatrices[k].data(), c, point, back);
        const float* m = instance->owner->matrix;
        if (hit)
            for (int j = 0; j < 3; ++j)
                hit[j] = back[0] * m[j] + back[1] * m[4 + j] + back[2] * m[8 + j] + m[12 + j];
        if (t)
            *t = param;
        return true;
    }
    return false;
}

// Answers the first tree hit in the object's list, not the nearest. hitInstance is cleared at the
// start, so it is null after a miss.
bool atfCollideSegmentObjectTrees(OBJECT* object, const float a[3], const float b[3], float hit[3], float* t,
                                  int* counter, TreeInstance** hitInstance)
{
    if (hitInstance)
        *hitInstance = nullptr;
    const std::vector<TreeInstance*> trees = atfGetObjectTrees(object);
    if (trees.empty())
        return false;
    const Vec3d o = origin();
    for (TreeInstance* tree : trees) {
        if (tree->flags & TREE_NO_COLLISION)
            continue;
        const float x = static_cast<float>(tree->position[0] - o.x), y = static_cast<float>(tree->position[1] - o.y);
        // The segment's nearest horizontal approach, so that a long segment through a trunk is
        // tested even with both ends far away.
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        const float length2 = dx * dx + dy * dy;
        // The share along the segment nearest to the tree, clamped to its ends. From (0, 0) to
        // (10, 0) with a tree at (4, 3), u is 40 / 100 = 0.4, the nearest point (4, 0) and the
        // distance 3. A vertical segment has no horizontal length and takes u = 0 instead of
        // dividing by zero.
        float u = length2 > 0.0f ? ((x - a[0]) * dx + (y - a[1]) * dy) / length2 : 0.0f;
        u = std::fmax(0.0f, std::fmin(1.0f, u));
        const float nx = a[0] + u * dx - x, ny = a[1] + u * dy - y;
        if (cheapRoot(nx * nx + ny * ny) > tree->size + 1.0f)
            continue;
        if (atfCollideSegmentTree(tree, a, b, hit, t)) {
            if (hitInstance)
                *hitInstance = tree;
            return true;
        }
        // Counts the trees that were tested and missed; those skipped by flag or distance are not
        // counted.
        if (counter)
            ++*counter;
    }
    return false;
}

// Casts one ray at the tree space and writes at most one record. Only a hit fills a record,
// advances the cursor and lowers the free count; on false all three are unchanged.
bool atfRayTestTrees(const float a[3], const float b[3], trncdSegmentHit** cursor, int* freeRecords)
{
    if (!g_rayQuery || !g_ray || !cursor || !*cursor || !freeRecords || *freeRecords <= 0)
        return false;
    // The tree space may come (or be made again) after the query.
    dxGeom* trees = reinterpret_cast<dxGeom*>(physGetTreeSpace());
    if (!trees)
        return false;
    // The test geometry is replaced only when it is not already the present tree space.
    if (g_rayQuery->tested().size() != 1 || g_rayQuery->tested()[0] != trees)
        g_rayQuery->setTestGeom(trees);
    const Vec3d o = origin();
    // The segment comes relative to the world origin; it is made absolute in double before the
    // change to physics coordinates.
    const double wa[3] = {a[0] + o.x, a[1] + o.y, a[2] + o.z}, wb[3] = {b[0] + o.x, b[1] + o.y, b[2] + o.z};
    double la[3], lb[3];
    physToLocalPosition(la, wa);
    physToLocalPosition(lb, wb);
    // Height has the opposite sign on the physics side; the hit point's z is negated again on the
    // way back.
    la[2] = -la[2];
    lb[2] = -lb[2];
    Vec3d d{lb[0] - la[0], lb[1] - la[1], lb[2] - la[2]};
    // A segment without length has no direction to normalize, so it becomes a ray of length 1
    // along z.
    if (d.x == 0.0 && d.y == 0.0 && d.z == 0.0)
        d.z = 1.0;
    const double length = vecNormalizeLengthd(&d);
    // The ray ends where the segment does, so trees beyond b are not hit.
    dGeomRaySetLength(g_ray, length);
    dGeomRaySet(g_ray, la[0], la[1], la[2], d.x, d.y, d.z);
    // The ray was moved behind the query's back, so it has to be marked before running.
    g_rayQuery->markDirty();
    if (!g_rayQuery->run(true))
        return false;
    std::vector<colliderContact>& contacts = g_rayQuery->contacts(true);
    if (contacts.empty())
        return false;
    const colliderContact& c = contacts.front();
    trncdSegmentHit& r = **cursor;
    r = trncdSegmentHit{};
    r.fraction = static_cast<float>(c.depth);
    r.solid = 1.0f;
    r.kind = 256;
    double world[3];
    physToWorldPosition(world, c.position);
    r.point[0] = static_cast<float>(world[0] - o.x);
    r.point[1] = static_cast<float>(world[1] - o.y);
    r.point[2] = -static_cast<float>(world[2] - o.z);
    ++*cursor;
    --*freeRecords;
    return true;
}

// True means the point is too close to a trunk, not that it is clear. A null point answers false.
bool atfCheckTreeClearance(const float point[3], float distance)
{
    if (!point)
        return false;
    const Vec3d o = origin();
    // The trees of the cells round the point, seen or not (one behind the camera counts).
    const double world[3] = {point[0] + o.x, point[1] + o.y, point[2] + o.z};
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        const SupercellSlot* slot = trnGetSlot(i);
        if (!slot || !slot->forest || slot->supercellX == TRN_NO_SUPERCELL)
            continue;
        const double sx = slot->supercellX * WORLD_SUPERCELL_SIZE, sy = slot->supercellY * WORLD_SUPERCELL_SIZE;
        // Cells are 800 units wide, 16 by 16 to a slot. A point 2500 units from the slot's edge
        // lies in column 3, so columns 2 to 4 are searched. floor, unlike a plain cast, puts a
        // point just before the edge in column -1 rather than 0.
        const int column = static_cast<int>(std::floor((world[0] - sx) / 800.0));
        const int row = static_cast<int>(std::floor((world[1] - sy) / 800.0));
        for (int r = row - 1; r <= row + 1; ++r)
            for (int c = column - 1; c <= column + 1; ++c) {
                // Cells outside this slot are skipped, but a point in column -1 still has its
                // neighbour column 0 searched here.
                if (r < 0 || r > 15 || c < 0 || c > 15)
                    continue;
                for (const TreeInstance* t : slot->forest->cells[r * 16 + c].trees) {
                    const CTree* tree = atfGetTree(t->type());
                    if ((t->flags & TREE_NO_COLLISION) || !tree)
                        continue;
                    for (int32_t k = 0; k < tree->GetCollisionObjectCount(); ++k) {
                        int32_t kind = -1;
                        float p[3] = {}, d[3] = {}, angles[3] = {};
                        tree->GetCollisionObject(static_cast<uint32_t>(k), kind, p, d, angles);
                        if (kind != 1)
                            continue;
                        float centre[3];
                        capsuleCentre(t, p, o, centre);
                        const float hx = point[0] - centre[0], hy = point[1] - centre[1];
                        // Blocked when the horizontal distance is less than radius plus clearance;
                        // height plays no part. With radius 0.5 and clearance 2, a trunk 2.4 away
                        // blocks (0.5 > 0.4) and one 3 away does not (0.5 > 1 fails).
                        if (std::fabs(d[0]) > cheapRoot(hx * hx + hy * hy) - distance)
                            return true;
                    }
                }
            }
    }
    return false;
}

// Collision objects of every kind count here, whereas the segment and clearance tests look at kind
// 1 only.
bool atfIsTreeCollidable(int32_t type)
{
    const CTree* tree = atfGetTree(type);
    if (!tree) {
        dbgMessage(1, 2, "[atfIsTreeCollidable] ERROR: No Basetrees!");
        return false;
    }
    return tree->GetCollisionObjectCount() != 0;
}

std::string atfTreeModelName(const TreeInstance* instance)
{
    const CTree* tree = instance ? atfGetTree(instance->type()) : nullptr;
    std::string name = tree ? atfGetTreeModelName(tree) : "";
    const size_t dot = name.rfind('.');
    // Cuts at the last dot only: "oak.v2.x" gives "oak.v2". A null instance or unknown type gives
    // an empty name.
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}
