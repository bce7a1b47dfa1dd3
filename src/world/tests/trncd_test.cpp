// Terrain objects and their collision tests on hand-built boxes and ramps, checked against an
// independent segment-triangle routine (Moller-Trumbore) written here.
#include "world/trncd.h"
#include "world/obpool.h"
#include "world/trnent.h"
#include "world/ob.h"
#include "world/obwld.h"
#include "world/ob_local.h"
#include "world/trn.h"
#include "world/trnslot.h"
#include "core/dbg.h"
#include "core/world.h"
#include "net/netjournal.h"
#include "vegetation/atf.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// ---------------------------------------------------------------- reference routine

// Segment p + t d, t in [0, 1], against triangle (a, b, c), both windings: the t of the crossing.
bool refSegTri(const double p[3], const double d[3], const double a[3], const double b[3], const double c[3], double* t)
{
    // e1 and e2 are the edges from a, and s runs from a to the segment's start. The crossing is
    // solved as a + u e1 + v e2 = p + t d.
    double e1[3], e2[3], s[3], h[3], q[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = b[k] - a[k];
        e2[k] = c[k] - a[k];
        s[k] = p[k] - a[k];
    }
    h[0] = d[1] * e2[2] - d[2] * e2[1];
    h[1] = d[2] * e2[0] - d[0] * e2[2];
    h[2] = d[0] * e2[1] - d[1] * e2[0];
    double det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
    // A determinant near 0 means that the segment runs parallel to the triangle's plane or that
    // the triangle has no area. Its sign is not looked at, which is why both windings count.
    if (std::fabs(det) < 1e-12)
        return false;
    double f = 1.0 / det;
    // u is the weight of b at the crossing and v, below, the weight of c. The crossing lies in the
    // triangle when both are at least 0 and their sum is at most 1.
    double u = f * (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]);
    if (u < 0 || u > 1)
        return false;
    q[0] = s[1] * e1[2] - s[2] * e1[1];
    q[1] = s[2] * e1[0] - s[0] * e1[2];
    q[2] = s[0] * e1[1] - s[1] * e1[0];
    double v = f * (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]);
    if (v < 0 || u + v > 1)
        return false;
    // tt outside 0 to 1 is a crossing of the line beyond the segment's ends. The result is written
    // only on a hit, so callers must not read it after false.
    double tt = f * (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]);
    if (tt < 0 || tt > 1)
        return false;
    *t = tt;
    return true;
}

// Distance from q to triangle (a, b, c): to the plane when q's projection lies inside, else to
// the nearest edge (point-segment by clamped projection).
double refPointTriangle(const double q[3], const double a[3], const double b[3], const double c[3])
{
    auto sub = [](const double* x, const double* y, double* o) {
        for (int k = 0; k < 3; ++k)
            o[k] = x[k] - y[k];
    };
    auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    auto crs = [](const double* x, const double* y, double* o) {
        o[0] = x[1] * y[2] - x[2] * y[1];
        o[1] = x[2] * y[0] - x[0] * y[2];
        o[2] = x[0] * y[1] - x[1] * y[0];
    };
    double ab[3], ac[3], n[3], aq[3];
    sub(b, a, ab);
    sub(c, a, ac);
    crs(ab, ac, n);
    sub(q, a, aq);
    const double nn = dot(n, n);
    // n is not normalised, so h is the height divided by the length of n. That makes q - h n the
    // foot on the plane and |h| sqrt(nn) the distance. The division needs a triangle with some
    // area.
    const double h = dot(aq, n) / nn;
    double proj[3];
    for (int k = 0; k < 3; ++k)
        proj[k] = q[k] - h * n[k];
    const double* v[3] = {a, b, c};
    bool inside = true;
    for (int e = 0; e < 3; ++e) {
        double edge[3], toP[3], cr[3];
        sub(v[(e + 1) % 3], v[e], edge);
        sub(proj, v[e], toP);
        crs(edge, toP, cr);
        // The foot is inside when it lies on the inner side of all three edges. Measuring against
        // n keeps the test independent of the winding.
        inside &= dot(cr, n) >= 0;
    }
    if (inside)
        return std::fabs(h) * std::sqrt(nn);
    double best = 1e300;
    for (int e = 0; e < 3; ++e) {
        double edge[3], toQ[3];
        sub(v[(e + 1) % 3], v[e], edge);
        sub(q, v[e], toQ);
        // Clamping keeps the nearest point between the edge's ends, so a corner is found as the
        // end of an edge and needs no case of its own.
        double t = std::clamp(dot(toQ, edge) / dot(edge, edge), 0.0, 1.0);
        double d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = q[k] - (v[e][k] + t * edge[k]);
        best = std::min(best, std::sqrt(dot(d, d)));
    }
    return best;
}

// ---------------------------------------------------------------- fixtures in code

// An axis-aligned box mesh, vertices in model coordinates around the origin, placed by matrix.
OBJECT* boxMesh(const char* name, const float half[3])
{
    OBJECT* o = obCreateMeshObject(name, 8, 12);
    o->flags = OBJECT_VISIBLE;
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: bit 0 for x, bit 1 for y, bit 2 for z. Vertex 5 is (+x,
        // -y, +z). The index list below relies on this numbering.
        o->baseVertices[i].pos[0] = (i & 1) ? half[0] : -half[0];
        o->baseVertices[i].pos[1] = (i & 2) ? half[1] : -half[1];
        o->baseVertices[i].pos[2] = (i & 4) ? half[2] : -half[2];
    }
    const uint16_t f[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                            2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    std::memcpy(o->indices, f, sizeof f);
    return o;
}

void translate(OBJECT* root, float x, float y, float z)
{
    // The nodes get the same position because node matrices hold the place in the world and not an
    // offset from the parent. Only the diagonal and the translation are written; the other
    // elements stay as they are.
    std::vector<OBJECT*> nodes;
    obForEachNode(root, [](OBJECT* n, void* v) { static_cast<std::vector<OBJECT*>*>(v)->push_back(n); }, &nodes);
    for (OBJECT* n : nodes) {
        n->matrix[0] = n->matrix[5] = n->matrix[10] = n->matrix[15] = 1.0f;
        n->matrix[12] = x;
        n->matrix[13] = y;
        n->matrix[14] = z;
    }
}

// A building: group root > box mesh, at (x, y, z) with the given half-size.
OBJECT* building(const char* name, float x, float y, float z, float half = 1.0f)
{
    OBJECT* root = obNewWorldObject();
    obSetName(root, name);
    root->flags = OBJECT_GROUP;
    const float h[3] = {half, half, half};
    OBJECT* body = boxMesh("body", h);
    // Parent and child are linked by hand. The mesh hangs under a group root, so tests set node
    // flags on the child and entry data on the root.
    body->parent = root;
    root->child = body;
    translate(root, x, y, z);
    return root;
}

// A ramp: one quad rising along x, z = slope * x, over x in [-10, 10], y in [-10, 10].
OBJECT* ramp(float slope)
{
    OBJECT* o = obCreateMeshObject("ramp", 4, 2);
    o->flags = OBJECT_VISIBLE;
    const float v[4][3] = {{-10, -10, -10 * slope}, {10, -10, 10 * slope}, {10, 10, 10 * slope}, {-10, 10, -10 * slope}};
    for (int i = 0; i < 4; ++i)
        std::memcpy(o->baseVertices[i].pos, v[i], sizeof v[i]);
    const uint16_t f[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(o->indices, f, sizeof f);
    // A ground query has to hand back this surface code and texture name, so both differ from what
    // an unset field would hold.
    o->surfaceCode = 9;
    o->textureName = "grass.dds";
    translate(o, 0, 0, 0);
    return o;
}

// Starts each test with an empty object list, an empty journal and the world origin at 0. Teardown
// runs in reverse, so the entries go before the objects they point to.
class TerrainObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        trncdInit();
        netJournalClear();
        worldSetOrigin(Vec3d{0, 0, 0});
    }
    void TearDown() override
    {
        trncdKill();
        obmainKill();
    }
};

// ---------------------------------------------------------------- segment tests

TEST_F(TerrainObjects, FirstHitsMatchTheReferenceOnRandomSegments)
{
    OBJECT* a = building("a", 0, 0, 0, 2.0f);
    OBJECT* b = building("b", 5, 1, 0.5f, 1.5f);
    OBJECT* r = ramp(0.25f);
    translate(r, 0, 0, -3);
    trncdAddTerrainObject(a, 0, 0, 1, 0);
    trncdAddTerrainObject(b, 0, 0, 2, 0);
    trncdAddTerrainObject(r, 0, 0, 3, 0);
    // The reference walks the same meshes that the entries hold, so both sides see the same
    // triangles.
    std::vector<OBJECT*> meshes = {a->child, b->child, r};

    uint32_t seed = 12345;
    auto rnd = [&seed](double lo, double hi) {
        // A fixed seed gives the same segments on each run. The state wraps at 32 bits, and its
        // upper 24 bits divided by 2^24 give a number from 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((seed >> 8) / double(1u << 24));
    };
    int hitsSeen = 0;
    for (int n = 0; n < 400; ++n) {
        const float from[3] = {float(rnd(-12, 12)), float(rnd(-12, 12)), float(rnd(-8, 8))};
        const float to[3] = {float(rnd(-12, 12)), float(rnd(-12, 12)), float(rnd(-8, 8))};
        double p[3], d[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = from[k];
            d[k] = double(to[k]) - from[k];
        }
        // 2 lies outside the valid range of 0 to 1, so a value still above 1 after the loops means
        // that nothing was crossed.
        double best = 2.0;
        for (OBJECT* m : meshes)
            for (int t = 0; t < m->triangleCount; ++t) {
                double v[3][3];
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k)
                        v[j][k] = m->baseVertices[m->indices[3 * t + j]].pos[k] + m->matrix[12 + k];
                double tt;
                if (refSegTri(p, d, v[0], v[1], v[2], &tt))
                    best = std::min(best, tt);
            }
        // With room for one record the query must give the nearest crossing of all the meshes, not
        // just the first one it meets.
        trncdHitRecord h[1];
        int got = trncdSegmentHits(h, 1, from, to);
        if (best > 1.0) {
            EXPECT_EQ(got, 0) << n;
            continue;
        }
        ++hitsSeen;
        ASSERT_EQ(got, 1) << n;
        EXPECT_NEAR(h[0].fraction, best, 1e-4) << n;
        // The fraction runs from 0 to 1 along the segment, while the key is the distance from its
        // start, so the key is the fraction times the length.
        double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_NEAR(h[0].key, best * len, 1e-3) << n;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(h[0].point[k], p[k] + d[k] * best, 1e-3) << n;
    }
    EXPECT_GT(hitsSeen, 100); // the sample exercises hits as well as misses
}

TEST_F(TerrainObjects, ObjectsOnSegmentAreNearestFirstOncePerObjectWithinCapacity)
{
    // 35 buildings along x, each crossed twice by the segment (front and back face).
    for (int i = 0; i < 35; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "b%02d", i);
        // b00 stands at x = 100 and b34 at -2, so they are added from the far end to the near one.
        // Results in the order of adding would fail the name check below.
        trncdAddTerrainObject(building(name, float(100 - 3 * i), 0, 0), 0, 0, i, 0);
    }
    const float from[3] = {-10, 0, 0}, to[3] = {200, 0, 0};
    std::vector<trncdHitRecord> out(40);
    // On entry the count gives the places, on return the records written. Although 40 places are
    // offered and 35 buildings are crossed, the query stops at 32.
    int count = 40;
    EXPECT_EQ(trncdObjectsOnSegment(from, to, out.data(), &count, TRNCD_ALL), 32);
    EXPECT_EQ(count, 32);
    for (int i = 0; i < 32; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "b%02d", 34 - i);
        EXPECT_STREQ(out[size_t(i)].entry->name, name) << i;
        if (i) {
            EXPECT_LT(out[size_t(i) - 1].key, out[size_t(i)].key);
        }
    }
    EXPECT_NEAR(out[0].point[0], -3.0f, 1e-4); // b34 at x = -2, its front face at -3

    struct Cap {
        int given, written;
    } caps[] = {{0, 0}, {1, 1}, {2, 2}, {-5, 0}, {32, 32}};
    for (const Cap& c : caps) {
        // The vector holds exactly the places offered, so a write beyond them would leave its
        // memory. A count of -5 is treated as 0.
        std::vector<trncdHitRecord> exact(size_t(std::max(c.given, 0)) + 0);
        int n = c.given;
        EXPECT_EQ(trncdObjectsOnSegment(from, to, exact.empty() ? nullptr : exact.data(), &n, TRNCD_ALL), c.written);
        EXPECT_EQ(n, c.written);
    }
}

TEST_F(TerrainObjects, SegmentHitWritersStayWithinTheirPlaces)
{
    trncdAddTerrainObject(building("wall", 0, 0, 0), 0, 0, 1, 0);
    trncdAddTerrainObject(building("wall2", 4, 0, 0), 0, 0, 2, 0);
    // The walls span x from -1 to 1 and from 3 to 5, so the crossings are at -1, 1, 3 and 5.
    const float from[3] = {-5, 0.1f, 0.2f}, to[3] = {10, 0.1f, 0.2f}; // four face crossings
    // Hits may use places - reserve places. With 6 places and 4 in reserve only 2 of the 4
    // crossings are written, and the 4 kept places are still reported as left.
    struct Row {
        int places, reserve, appended, left;
    } rows[] = {{10, 0, 4, 6}, {4, 0, 4, 0}, {3, 0, 3, 0}, {6, 4, 2, 4}, {4, 4, 0, 4}, {0, 0, 0, 0}};
    for (const Row& r : rows) {
        std::vector<trncdSegmentHit> hits(size_t(std::max(r.places, 1)));
        int left = r.places;
        EXPECT_EQ(trncdCollectSegmentHits(hits.data(), &left, nullptr, 0, from, to, TRNCD_ALL, r.reserve), r.appended)
            << r.places << " " << r.reserve;
        EXPECT_EQ(left, r.left);
        for (int i = 1; i < r.appended; ++i)
            EXPECT_LE(hits[size_t(i) - 1].sortKey, hits[size_t(i)].sortKey);
    }
    trncdHitRecord buf[2];
    EXPECT_EQ(trncdSegmentHits(buf, 2, from, to), 2);
    EXPECT_EQ(trncdSegmentHits(buf, 0, from, to), 0);

    // A list limits the test to its entries.
    trnObjectEntry* only = trncdGetTerrainObjects()->next;
    trncdSegmentHit hits[8];
    int left = 8;
    EXPECT_EQ(trncdCollectSegmentHits(hits, &left, &only, 1, from, to, TRNCD_ALL, 0), 2);
    EXPECT_EQ(hits[0].entry, only);
    EXPECT_NEAR(hits[0].point[0], 3.0f, 1e-4);
    EXPECT_NEAR(hits[0].local[0], -1.0f, 1e-4); // in the node's frame
}

TEST_F(TerrainObjects, SkipFlagsHiddenNodesAndPassThroughMarks)
{
    OBJECT* tree = building("tree", 0, 0, 0);
    // The flags that decide are those on the mesh node, not on the group root above it.
    tree->child->flags2 |= OBJECT2_TREES;
    OBJECT* step = building("step", 4, 0, 0);
    step->child->flags |= OBJECT_TERRAIN;
    OBJECT* hidden = building("hidden", 8, 0, 0);
    hidden->child->flags2 |= OBJECT2_HIDDEN;
    trncdAddTerrainObject(tree, 0, 0, 1, 0);
    trncdAddTerrainObject(step, 0, 0, 2, 0);
    trncdAddTerrainObject(hidden, 0, 0, 3, 0);
    const float from[3] = {-5, 0, 0}, to[3] = {20, 0, 0};
    // Returns the names of the objects hit, nearest first and each followed by a space, so one
    // string shows both the choice and the order.
    auto names = [&] {
        trncdHitRecord out[8];
        int n = 8;
        trncdObjectsOnSegment(from, to, out, &n, TRNCD_ALL);
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(out[i].entry->name) + " ";
        return s;
    };
    // By default trees are tested, step surfaces are not and hidden nodes never are. The two
    // switches below turn the first two round, and the hidden box stays out throughout.
    EXPECT_EQ(names(), "tree ");
    trncdSetSkipTrees(true);
    EXPECT_EQ(names(), "");
    trncdSetSoldierStep(true);
    EXPECT_EQ(names(), "step ");
    trncdSetSkipTrees(false);
    trncdSetSoldierStep(false);

    // Weapons pass a pass-through building and hit what is behind.
    trncdGetTerrainObjects()->buildingMark = TRN_PASS_THROUGH;
    float start[3] = {-5, 0, 0};
    OBJECT* node = nullptr;
    int tri = -1;
    float local[3];
    // Nothing stops the shot: the tree lets it pass, step surfaces are switched off and the third
    // box is hidden.
    EXPECT_EQ(trncdWeaponHitTest(start, to, local, &node, &tri, nullptr, TRNCD_ALL), 0); // step is off
    hidden->child->flags2 &= ~OBJECT2_HIDDEN;
    EXPECT_EQ(trncdWeaponHitTest(start, to, local, &node, &tri, nullptr, TRNCD_ALL), 1);
    EXPECT_EQ(node, hidden->child);
    // The start point is overwritten with the world hit, here the front face at 8 - 1 = 7, while
    // local holds the same point in the node's frame. Callers who need the start again have to
    // keep a copy.
    EXPECT_NEAR(start[0], 7.0f, 1e-4);
    EXPECT_NEAR(local[0], -1.0f, 1e-4);
    EXPECT_GE(tri, 0);
}

TEST_F(TerrainObjects, LineOfSightWritesTheHitIntoTheEndPoint)
{
    trncdAddTerrainObject(building("house", 10, 0, 0), 0, 0, 1, 0);
    const float from[3] = {0, 0, 0};
    float to[3] = {20, 0, 0};
    float hit[3] = {};
    // A result of 1 means that the line is blocked. The end point is then moved to the hit, 10 - 1
    // = 9, so the caller's array can't be const.
    EXPECT_EQ(trncdLineOfSight(from, to, hit), 1);
    EXPECT_NEAR(to[0], 9.0f, 1e-4);
    EXPECT_NEAR(hit[0], 9.0f, 1e-4);
    // This line passes at z = 5 over a house that ends at 1. The view is free, so the end point
    // must keep its value.
    float over[3] = {20, 0, 5};
    const float high[3] = {0, 0, 5};
    EXPECT_EQ(trncdLineOfSight(high, over, nullptr), 0);
    EXPECT_EQ(over[0], 20.0f);
    float point[3];
    OBJECT* node = nullptr;
    int tri = -1;
    const float end[3] = {20, 0, 0};
    // Unlike the line of sight, this query gives the point in the node's own frame: world x = 9
    // less the box's position 10 is -1.
    EXPECT_EQ(trncdRayClosestHit(from, end, point, &node, &tri), 1);
    EXPECT_NEAR(point[0], -1.0f, 1e-4);
}

// ---------------------------------------------------------------- ground

TEST_F(TerrainObjects, GroundOnARampHasTheRampsHeightAndAnUpwardNormal)
{
    trncdAddTerrainObject(ramp(0.5f), 0, 0, 1, 0);
    const float pos[3] = {4, 2, 100};
    float point[3], normal[3];
    ASSERT_EQ(trnGetGroundPoint(point, normal, pos), 1);
    // The ramp rises 0.5 per unit, so at x = 4 its height is 2. The upward normal is (-0.5, 0, 1)
    // divided by its length, the root of 1.25.
    EXPECT_NEAR(point[2], 2.0f, 1e-4);
    EXPECT_GT(normal[2], 0.0f);
    EXPECT_NEAR(normal[0], -0.5f / std::sqrt(1.25f), 1e-4);
    const float outside[3] = {40, 0, 100};
    EXPECT_EQ(trnGetGroundPoint(point, normal, outside), 0);

    trncdGroundHit g;
    trncdGroundBelow(-1, 4, 2, &g);
    EXPECT_EQ(g.kind, 0);
    EXPECT_NEAR(g.z, 2.0f, 1e-4);
    EXPECT_EQ(g.surface, 9);
    EXPECT_STREQ(g.surfaceName, "grass.dds");
    // With nothing below, the result is marked by kind -1 and a null object.
    trncdGroundBelow(-1, 50, 50, &g);
    EXPECT_EQ(g.kind, -1);
    EXPECT_EQ(g.object, nullptr);

    const float seg[6] = {4, 2, 50, 4, 2, -50};
    float z = 0;
    EXPECT_EQ(trncdCheckTerrainDown(seg, &z), 1);
    EXPECT_NEAR(z, 2.0f, 1e-4);
    // This form looks only at objects of the named supercell, so the same segment that found the
    // ramp above finds nothing in cell (1, 0).
    EXPECT_EQ(trncdCheckTerrainDownCell(seg, 1, 0, &z), 0); // the ramp is in supercell (0, 0)
}

TEST_F(TerrainObjects, AVerticalSurfaceIsNoGround)
{
    // A wall: one quad in the plane x = 0, reached by a probe running exactly down that plane.
    OBJECT* wall = obCreateMeshObject("wall", 4, 2);
    wall->flags = OBJECT_VISIBLE;
    // The probe runs inside the plane of both triangles, where the crossing has no single height.
    // Dividing by the zero determinant would give NaN, which the last check rules out.
    const float v[4][3] = {{0, -5, -5}, {0, 5, -5}, {0, 5, 5}, {0, -5, 5}};
    for (int i = 0; i < 4; ++i)
        std::memcpy(wall->baseVertices[i].pos, v[i], sizeof v[i]);
    const uint16_t f[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(wall->indices, f, sizeof f);
    translate(wall, 0, 0, 0);
    trncdAddTerrainObject(wall, 0, 0, 1, 0);
    const float pos[3] = {0, 0, 10};
    float point[3] = {7, 7, 7}, normal[3];
    EXPECT_EQ(trnGetGroundPoint(point, normal, pos), 0);
    EXPECT_FALSE(std::isnan(point[2]));
}

TEST_F(TerrainObjects, PlacementLiftsLevelOfDetailSubtreesOntoTheGround)
{
    trncdAddTerrainObject(ramp(0.5f), 0, 0, 1, 0);
    // The house is placed at x = 4, where the ramp is 2 high, and its LOD stands at x = 8, where
    // the ramp is 4 high. HeightPlaceLOD lifts the LOD's origin from 2 to 4, and TRN_PLACE_NONE
    // leaves it at 2.
    struct Row {
        int mode;
        float expectZ; // of the LOD subtree's origin after placement at (4, 0)
        bool logs;
    } rows[] = {{HeightPlaceLOD, 4.0f, true}, // placed at z 2, then lifted onto the ground at x 8
                {TRN_PLACE_NONE, 2.0f, false},
                {BottomConformLOD, 0.0f, true}};
    for (const Row& r : rows) {
        OBJECT* house = obNewWorldObject();
        obSetName(house, "house");
        house->flags = OBJECT_GROUP;
        OBJECT* lod = obNewWorldObject();
        lod->flags = OBJECT_LOD;
        lod->parent = house;
        house->child = lod;
        const float h[3] = {0.5f, 0.5f, 0.5f};
        OBJECT* body = boxMesh("body", h);
        body->parent = lod;
        lod->child = body;
        translate(house, 0, 0, 0);
        // The LOD stands 4 units further up the ramp than the house's origin.
        lod->matrix[12] = body->matrix[12] = 4.0f;
        // The z of 50 is not the final height; placement takes that from the ground under the
        // point.
        const double at[3] = {4, 0, 50};
        CaptureStderr();
        EXPECT_EQ(trnPlaceObject(house, at, r.mode), 1);
        std::string log = GetCapturedStderr();
        EXPECT_NEAR(house->matrix[14], 2.0f, 1e-4) << r.mode;
        EXPECT_NEAR(house->matrix[12], 4.0f, 1e-4);
        if (r.mode == HeightPlaceLOD || r.mode == TRN_PLACE_NONE) {
            EXPECT_NEAR(lod->matrix[14], r.expectZ, 1e-4) << r.mode;
        }
        if (r.mode == BottomConformLOD) { // the body's bottom (z - 0.5) meets the ground at x 8: 4
            // BottomConformLOD goes by the lowest point of the geometry and not by the origin: the
            // box reaches 0.5 down, so its origin ends at 4.5.
            EXPECT_NEAR(body->matrix[14] - 0.5f, 4.0f, 1e-4);
        }
        EXPECT_EQ(log.find("Elevating subobject by") != std::string::npos, r.logs) << log;
        obDeleteTree(house);
    }
    EXPECT_EQ(trnPlaceObject(nullptr, nullptr, 0), 0);
}

// Placing moves the object's whole tree (its chain too) by the same step, keeps every node's
// turn and scale, and leaves the tree that follows it in a list alone; lifting one LOD subtree
// leaves the LOD's other children of the same parent where placement put them.
TEST_F(TerrainObjects, PlacementAndLiftsMoveTheirOwnSubtreesOnly)
{
    trncdAddTerrainObject(ramp(0.5f), 0, 0, 1, 0); // ground z = x / 2
    const float h[3] = {0.5f, 0.5f, 0.5f};
    OBJECT* house = obNewWorldObject();
    obSetName(house, "house");
    house->flags = OBJECT_GROUP;
    OBJECT* trim = boxMesh("trim", h); // a chain member of the root
    translate(trim, 0, 0, 0);
    // The chain link is separate from child and sibling. Placement has to follow it, or this part
    // would stay behind at the old position.
    house->chain = trim;
    OBJECT* lod = obNewWorldObject();
    lod->flags = OBJECT_LOD;
    OBJECT* body = boxMesh("body", h);
    OBJECT* wall = boxMesh("wall", h); // the LOD's next sibling, no LOD itself
    house->child = lod;
    lod->parent = wall->parent = house;
    lod->sibling = wall;
    lod->child = body;
    body->parent = lod;
    translate(house, 0, 0, 0);
    lod->matrix[12] = body->matrix[12] = 4.0f; // 4 units up the ramp from the house
    // A scale other than 1 shows whether placement rewrites the whole matrix or only its
    // translation.
    body->matrix[0] = 2.0f;                    // stretched along x
    OBJECT* neighbour = building("neighbour", -6, 0, 0);
    // The neighbour is linked as a sibling of the root, as in an object list. A walk that went on
    // from the root to its siblings would drag it along.
    house->sibling = neighbour;
    const float neighbourAt[3] = {neighbour->matrix[12], neighbour->matrix[13], neighbour->matrix[14]};

    const double at[3] = {2, 0, 50};
    ASSERT_EQ(trnPlaceObject(house, at, HeightPlaceLOD), 1);
    // The house goes to x = 2, where the ramp is 1 high. The LOD keeps its offset of 4 and is
    // lifted to the height at x = 6, which is 3, while the wall beside it stays at 1.
    struct Row {
        const OBJECT* node;
        float x, z;
    } rows[] = {{house, 2, 1}, {trim, 2, 1}, {wall, 2, 1}, // on the ground under the house
                {lod, 6, 3},   {body, 6, 3}};              // lifted onto the ground at x 6
    for (const Row& r : rows) {
        EXPECT_NEAR(r.node->matrix[12], r.x, 1e-4) << r.node->name;
        EXPECT_NEAR(r.node->matrix[13], 0.0f, 1e-4) << r.node->name;
        EXPECT_NEAR(r.node->matrix[14], r.z, 1e-4) << r.node->name;
        const float* m = r.node->matrix;
        const float turn[12] = {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]};
        // These twelve values are compared exactly, because a plain move has no reason to touch
        // them.
        const float unturned[12] = {r.node == body ? 2.0f : 1.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(turn[i], unturned[i]) << r.node->name << " element " << i;
        EXPECT_EQ(r.node->matrix[15], 1.0f) << r.node->name;
    }
    EXPECT_NEAR(house->position[0], 2.0f, 1e-4);
    EXPECT_NEAR(house->position[2], 1.0f, 1e-4);
    EXPECT_NEAR(lod->position[2], 3.0f, 1e-4);
    EXPECT_NEAR(wall->position[2], 1.0f, 1e-4);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(neighbour->matrix[12 + k], neighbourAt[k]) << k;
    EXPECT_EQ(house->sibling, neighbour);
    EXPECT_EQ(lod->sibling, wall);
    // The links are cut first, so that each of the three trees is deleted once and by its own
    // call.
    house->sibling = nullptr;
    house->chain = nullptr;
    obDeleteTree(trim);
    obDeleteTree(neighbour);
    obDeleteTree(house);
}

// The heading (eighths of a turn) turns the placed tree about the vertical through the object's
// origin: the root stays at its placement point, a node off the origin (a spawn point) swings
// round it, and the line tests meet the turned walls. Heading 0 leaves the plain move, and so
// does a model that keeps its stored transform (its turn is in the record's matrix already).
TEST_F(TerrainObjects, PlacementTurnsTheTreeByItsHeadingAboutItsOrigin)
{
    trncdAddTerrainObject(ramp(0.0f), 0, 0, 1, 0); // flat ground at z 0
    // The two models differ in whether placement may turn them: the terrain class of type 1 takes
    // the heading, and the zeroed one keeps its stored transform.
    POOL_OBJECT rock{}, stored{};
    rock.modelClass = POOL_CLASS_TERRAIN;
    rock.type = 1;
    ASSERT_FALSE(obpoolKeepsStoredTransform(&rock));
    ASSERT_TRUE(obpoolKeepsStoredTransform(&stored));
    // Two eighths are a quarter turn that takes the x axis from (1, 0) to (0, -1). The spawn node,
    // 4 along x from the origin at (2, 1), swings to (2, -3). The last row has the same heading
    // but a stored transform, so it matches heading 0.
    struct Row {
        int eighths;
        POOL_OBJECT* model;
        float xAxis[2]; // where the root's x axis points
        float spawn[2]; // the spawn node, 4 east of the origin in the model
        bool alongY;    // the 6-long wall runs along y after placement
    } rows[] = {{0, nullptr, {1, 0}, {6, 1}, false}, {2, nullptr, {0, -1}, {2, -3}, true},
                {4, &rock, {-1, 0}, {-2, 1}, false}, {6, &rock, {0, 1}, {2, 5}, true},
                {2, &stored, {1, 0}, {6, 1}, false}};
    for (const Row& r : rows) {
        OBJECT* house = obNewWorldObject();
        obSetName(house, "house");
        house->flags = OBJECT_GROUP;
        house->heading = float(r.eighths) * 0.7853982f;
        const float h[3] = {3.0f, 0.5f, 0.5f};
        OBJECT* wall = boxMesh("wall", h);
        OBJECT* spawn = obNewWorldObject();
        spawn->flags = OBJECT_GROUP;
        house->child = wall;
        wall->parent = spawn->parent = house;
        wall->sibling = spawn;
        house->model = r.model;
        translate(house, 7, -3, 2); // wherever the model was before placement
        // 11 is the house's x of 7 plus 4, which puts the spawn node 4 units from the origin it
        // will turn about.
        spawn->matrix[12] = 11.0f;
        // The position fields are brought in line with the matrices by hand, since translate
        // writes only the matrices and placement is checked on both.
        for (OBJECT* n : {house, wall, spawn}) {
            n->position[0] = n->matrix[12];
            n->position[1] = -3.0f;
            n->position[2] = 2.0f;
        }

        const double at[3] = {2, 1, 50};
        ASSERT_EQ(trnPlaceObject(house, at, TRN_PLACE_NONE), 1);
        const std::string row = "heading " + std::to_string(r.eighths) + (r.model == &stored ? " stored" : "");
        for (const OBJECT* n : {house, wall}) {
            EXPECT_NEAR(n->matrix[12], 2.0f, 1e-5) << row;
            EXPECT_NEAR(n->matrix[13], 1.0f, 1e-5) << row;
            EXPECT_NEAR(n->matrix[14], 0.0f, 1e-5) << row;
        }
        for (const OBJECT* n : {house, wall, spawn}) {
            EXPECT_NEAR(n->matrix[0], r.xAxis[0], 1e-6) << row;
            EXPECT_NEAR(n->matrix[1], r.xAxis[1], 1e-6) << row;
            // The y axis is the x axis turned by a quarter, (-xAxis[1], xAxis[0]), so these checks
            // also rule out a mirrored result.
            EXPECT_NEAR(n->matrix[4], -r.xAxis[1], 1e-6) << row; // y axis a quarter on from x
            EXPECT_NEAR(n->matrix[5], r.xAxis[0], 1e-6) << row;
            EXPECT_EQ(n->matrix[10], 1.0f) << row;
        }
        EXPECT_NEAR(spawn->matrix[12], r.spawn[0], 1e-5) << row;
        EXPECT_NEAR(spawn->matrix[13], r.spawn[1], 1e-5) << row;
        EXPECT_NEAR(spawn->matrix[14], 0.0f, 1e-5) << row;
        EXPECT_NEAR(spawn->position[0], r.spawn[0], 1e-5) << row;
        EXPECT_NEAR(spawn->position[1], r.spawn[1], 1e-5) << row;
        EXPECT_NEAR(house->position[0], 2.0f, 1e-5) << row;
        if (r.eighths == 0) { // the plain move, bit for bit
            const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 1, 0, 1};
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(wall->matrix[i], moved[i]) << i;
        }

        // Straight down 2.5 from the origin along x, then along y: only the wall's long side is met.
        trnObjectEntry* entry = trncdAddTerrainObject(house, 0, 0, 2, 0);
        ASSERT_NE(entry, nullptr);
        trncdHitRecord hit[1];
        // Each probe ends at z = 0.25, below the wall's top of 0.5 and above the ground. A
        // distance of 2.5 is inside the long half of 3 and outside the short half of 0.5, so just
        // one of the two can hit.
        const float alongX[2][3] = {{4.5f, 1.0f, 5.0f}, {4.5f, 1.0f, 0.25f}};
        const float alongY[2][3] = {{2.0f, 3.5f, 5.0f}, {2.0f, 3.5f, 0.25f}};
        EXPECT_EQ(trncdSegmentHits(hit, 1, alongX[0], alongX[1]), r.alongY ? 0 : 1) << row;
        EXPECT_EQ(trncdSegmentHits(hit, 1, alongY[0], alongY[1]), r.alongY ? 1 : 0) << row;
        // The entry goes before the tree it refers to. The model pointer is cleared too, since the
        // pool records are locals of the test and don't belong to the tree.
        trncdRemoveTerrainObject(entry);
        house->model = nullptr;
        obDeleteTree(house);
    }
}

// ---------------------------------------------------------------- entries and states

TEST_F(TerrainObjects, BuildingAndDamageStatesShowOneModelAndCountChanges)
{
    OBJECT* intact = building("depot", 0, 0, 0);
    OBJECT* damaged = building("depot_d", 0, 0, 0);
    OBJECT* ruin = building("depot_r", 0, 0, 0, 0.5f);
    trnObjectEntry* e = trncdAddTerrainObject(intact, 3, -2, 17, 5);
    ASSERT_NE(e, nullptr);
    // State models are numbered in the order they are added: the first object is 0, the damaged
    // one 1 and the ruin 2.
    ASSERT_TRUE(trncdAddStateModel(e, damaged));
    ASSERT_TRUE(trncdAddStateModel(e, ruin));
    trncdAddTerrainObject(building("other", 9, 9, 0), 3, -2, 18, 0);
    // Asking also clears the mark, so the second call answers false until something changes again.
    EXPECT_TRUE(trnObjectsChanged(false));
    EXPECT_FALSE(trnObjectsChanged(false));

    // A node of a model that isn't shown leads back to the same entry, which is what a caller
    // holding only a node needs.
    EXPECT_EQ(trnFindObjectEntry(damaged->child), e);
    EXPECT_TRUE(trnHasObjectName("depot"));
    EXPECT_FALSE(trnHasObjectName("Depot"));

    // -1 leaves the owner or the state as it was, so the second row keeps owner 4 and the third
    // keeps state 2. The state 255 is stored as it is, but the shown model stops at the last one,
    // 2.
    struct Row {
        int owner, state;
        int expectOwner, shown;
        uint8_t damage;
    } rows[] = {{4, 1, 4, 1, 1}, {-1, 2, 4, 2, 2}, {7, -1, 7, 2, 2}, {-1, 255, 7, 2, 255}, {-1, 0, 7, 0, 0}};
    uint32_t counter = e->stateCounter;
    for (const Row& r : rows) {
        trnSetBuildingState(3, -2, 17, r.owner, r.state);
        EXPECT_EQ(e->ownerCountry, r.expectOwner);
        EXPECT_EQ(e->shown, r.shown);
        EXPECT_EQ(e->damageState, r.damage);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ((e->models[i]->child->flags2 & OBJECT2_HIDDEN) == 0, i == r.shown) << i;
        // The counter goes up for each state that is set and not for a change of owner alone. Had
        // the row with -1 moved it, the check in the row after that would fail.
        if (r.state != -1) {
            EXPECT_EQ(e->stateCounter, ++counter);
        }
        EXPECT_TRUE(trnObjectsChanged(false));
    }
    trnSetBuildingState(3, -2, 99, 1, 1); // no such building: nothing changes
    EXPECT_FALSE(trnObjectsChanged(false));

    // The shown model decides what the tests hit: the ruin is smaller.
    trnSetObjectDamageState(e, 2);
    // The segment runs at z = 0.75, over the ruin, which ends at 0.5, but into the intact
    // building, which reaches 1.
    const float from[3] = {-5, 0, 0.75f}, to[3] = {0, 0, 0.75f};
    trncdHitRecord h[1];
    EXPECT_EQ(trncdSegmentHits(h, 1, from, to), 0);
    trncdResetStates(0);
    EXPECT_EQ(e->shown, 0);
    EXPECT_EQ(trncdSegmentHits(h, 1, from, to), 1);

    // The siren update sees every object with the model it shows.
    trnUpdateTerrainObjects(0);
    // The number in the journal is the model shown. Both objects show model 0 here; after the next
    // change only one shows model 1, hence a count of 1.
    EXPECT_EQ(netJournalCount("stoUpdateAirRaidSiren 0"), 2);
    trnSetObjectDamageState(e, 1);
    trnUpdateTerrainObjects(1);
    EXPECT_EQ(netJournalCount("stoUpdateAirRaidSiren 1"), 1);
}

// A damageable model's "damage=<joules>" tag gives the least energy of a damaging hit; without a
// usable tag, or on a model that isn't damageable, the object takes no damage.
TEST_F(TerrainObjects, TheDamageTagGivesTheThreshold)
{
    // The tag may stand on a later line of the comment. Text that isn't a number and a negative
    // value count as no tag, and without POOL_DAMAGEABLE even a good tag is ignored.
    struct Row {
        uint32_t poolFlags;
        const char* comment;
        float threshold;
    } rows[] = {{POOL_DAMAGEABLE, "damage=1500", 1500.0f}, {POOL_DAMAGEABLE, "effect=fire\ndamage=20", 20.0f},
                {POOL_DAMAGEABLE, nullptr, 0.0f},          {POOL_DAMAGEABLE, "damage=many", 0.0f},
                {POOL_DAMAGEABLE, "damage=-5", 0.0f},      {0, "damage=1500", 0.0f}};
    int k = 0;
    for (const Row& r : rows) {
        POOL_OBJECT pool{};
        pool.flags = r.poolFlags;
        pool.modelClass = POOL_CLASS_BUILDING;
        OBJECT* o = building(("wall" + std::to_string(k)).c_str(), float(20 * k), 0, 0);
        o->model = &pool;
        // The tag is put on the mesh under the root, so reading it has to search the model's nodes
        // and not only the root.
        if (r.comment)
            obSetComment(o->child, r.comment);
        trnObjectEntry* e = trncdAddTerrainObject(o, 3, 1, 6 + k, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->damageThreshold, r.threshold) << k;
        EXPECT_EQ(trncdIsDamageable(e), r.threshold > 0) << k;
        trncdRemoveTerrainObject(e);
        // The pool record is a local of this pass of the loop, so the object must not keep
        // pointing to it.
        o->model = nullptr;
        ++k;
    }
}

TEST_F(TerrainObjects, ShiftSpawnObjectsAndTrees)
{
    OBJECT* spawn = building("spawnpoint", 0, 0, 0);
    OBJECT* node = obNewWorldObject();
    obSetName(node, "spawn2");
    node->parent = spawn;
    spawn->child->sibling = node;
    trncdAddTerrainObject(spawn, 1, 1, 40, 0);
    // Number 2 picks the node named "spawn2". A number without such a node gives the object's
    // root, while an unknown object number or another supercell gives null.
    EXPECT_EQ(trnGetSpawnObject(1, 1, 40, 2, 0), node);
    EXPECT_EQ(trnGetSpawnObject(1, 1, 40, 7, 0), spawn);
    EXPECT_EQ(trnGetSpawnObject(1, 1, 0, 2, 0), nullptr);
    EXPECT_EQ(trnGetSpawnObject(2, 1, 40, 2, 0), nullptr);

    // A shift of the world has to move the node matrices, the entry's position and its box
    // together: the box's low x goes from -1 to 99. A part left behind would make later tests
    // miss.
    trnShiftTerrainObjects(Vec3f{100, -50, 0});
    EXPECT_EQ(spawn->child->matrix[12], 100.0f);
    EXPECT_EQ(trncdGetTerrainObjects()->position[1], -50.0f);
    EXPECT_NEAR(trncdGetTerrainObjects()->boxMin[0], 99.0f, 1e-4);

    const int types[2] = {3, 4};
    trnTreeRecord rec;
    const float at[3] = {100, -50, 0};
    AtfForestCells cells;
    trnobjInitTreeRecord(&rec, types, 2, spawn, at, &cells);
    // The record names types 3 and 4, but no tree types are loaded yet, so nothing is placed and
    // the result is 0.
    EXPECT_EQ(trnobjPlaceTrees(&rec, nullptr), 0); // no tree types: no tree
    // Five types are needed so that the numbers 3 and 4 exist.
    for (int i = 0; i < 5; ++i)
        atfAdoptTreeType(new CTree);
    trnobjInitTreeRecord(&rec, types, 2, spawn, at, &cells);
    TreeInstance* made = nullptr;
    EXPECT_EQ(trnobjPlaceTrees(&rec, &made), 1);
    ASSERT_EQ(cells.treeCount(), 1);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->type() == 3 || made->type() == 4);
    EXPECT_EQ(made->owner, spawn);
    // The building reaches 1 above the origin. The tree instance counts height upwards and gets 1,
    // while the record has z down and gets -1.
    EXPECT_NEAR(made->position[2], 1.0, 1e-4); // on the box's top, 1 up in the world
    EXPECT_NEAR(rec.position[2], -1.0f, 1e-4) << "the record keeps the render frame (z down)";
    atfRemoveObjectTrees(spawn);
    EXPECT_EQ(cells.treeCount(), 0);
    // The pointer is only asked about here; after the removal it must not be followed.
    EXPECT_FALSE(atfIsTreeInstanceLive(made));
    atfFreeTreeTypes();
    const float nowhere[3] = {-900, 0, 0};
    trnobjInitTreeRecord(&rec, types, 2, spawn, nowhere);
    EXPECT_EQ(trnobjPlaceTrees(&rec, nullptr), 0);
}

TEST_F(TerrainObjects, CollideObjectTagIsFound)
{
    OBJECT* root = building("bunker", 0, 0, 0);
    // The line end behind the tag must not keep it from being recognised.
    obSetComment(root->child, "collideobject\r\n");
    OBJECT* out = nullptr;
    EXPECT_EQ(trncdCollectCollideObjects(&out, root), root->child);
    EXPECT_EQ(out, root->child);
    EXPECT_EQ(trncdCollectCollideObjects(&out, nullptr), nullptr);
}

// ---------------------------------------------------------------- ground, polygons, blast, nearby

// Horizontal quads (counter-clockwise from above: front face up) at the given heights over
// [x0, x1] x [y0, y1]; texture u runs with x, v with y.
OBJECT* quads(const char* name, std::vector<float> heights, float x0, float y0, float x1, float y1)
{
    const int n = int(heights.size());
    OBJECT* o = obCreateMeshObject(name, 4 * n, 2 * n);
    o->flags = OBJECT_VISIBLE;
    // Each quad has its own four vertices and six indices, so quad q starts at vertex 4q and index
    // 6q. Tests use this to move or drop a single quad.
    for (int q = 0; q < n; ++q) {
        const float v[4][5] = {{x0, y0, heights[size_t(q)], 0, 0},
                               {x1, y0, heights[size_t(q)], 1, 0},
                               {x1, y1, heights[size_t(q)], 1, 1},
                               {x0, y1, heights[size_t(q)], 0, 1}};
        for (int i = 0; i < 4; ++i) {
            std::memcpy(o->baseVertices[4 * q + i].pos, v[i], 3 * sizeof(float));
            o->baseVertices[4 * q + i].uv[0] = v[i][3];
            o->baseVertices[4 * q + i].uv[1] = v[i][4];
        }
        const uint16_t f[6] = {uint16_t(4 * q), uint16_t(4 * q + 1), uint16_t(4 * q + 2),
                               uint16_t(4 * q), uint16_t(4 * q + 2), uint16_t(4 * q + 3)};
        std::memcpy(o->indices + 6 * q, f, sizeof f);
    }
    translate(o, 0, 0, 0);
    return o;
}

// The reference's crossings of a segment with a node's triangles (through its translation).
std::vector<double> refCrossings(const OBJECT* m, const float from[3], const float to[3])
{
    double p[3], d[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = from[k];
        d[k] = double(to[k]) - from[k];
    }
    std::vector<double> ts;
    for (int t = 0; t < m->triangleCount; ++t) {
        double v[3][3];
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                v[j][k] = m->baseVertices[m->indices[3 * t + j]].pos[k] + m->matrix[12 + k];
        double tt;
        if (refSegTri(p, d, v[0], v[1], v[2], &tt))
            ts.push_back(tt);
    }
    std::sort(ts.begin(), ts.end());
    return ts;
}

// Takes the 25 terrain slots out of use for a test and puts them back afterwards.
class GroundSlots : public TerrainObjects {
protected:
    void SetUp() override
    {
        TerrainObjects::SetUp();
        // The slots are shared by the whole program. Mesh, supercell, flags and textures are saved
        // before they are blanked, and the cleared flag takes each slot out of use.
        for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
            SupercellSlot* s = trnGetSlot(i);
            saved_[i] = {s->mesh, s->supercellX, s->flags};
            std::memcpy(savedTextures_[i], s->textures, sizeof s->textures);
            s->mesh = nullptr;
            std::memset(s->textures, 0, sizeof s->textures);
            s->flags &= ~TRN_SLOT_FILE_READ;
        }
    }
    void TearDown() override
    {
        // The slots are put back before the base teardown ends the objects, so none of them still
        // points to a test's mesh by then.
        for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
            SupercellSlot* s = trnGetSlot(i);
            s->mesh = saved_[i].mesh;
            s->supercellX = saved_[i].x;
            s->flags = saved_[i].flags;
            std::memcpy(s->textures, savedTextures_[i], sizeof s->textures);
        }
        TerrainObjects::TearDown();
    }
    // A slot in use showing mesh (and texture objects).
    void load(int slot, OBJECT* mesh, std::vector<OBJECT*> textures = {})
    {
        SupercellSlot* s = trnGetSlot(slot);
        s->mesh = mesh;
        // A slot counts as used only with a supercell other than TRN_NO_SUPERCELL. The slot's own
        // number serves, as its value doesn't matter here.
        s->supercellX = int16_t(slot);
        for (size_t k = 0; k < textures.size(); ++k)
            s->textures[k] = textures[k];
        trnSetSlotInUse(slot, 1);
    }
    struct Saved {
        OBJECT* mesh;
        int16_t x;
        uint32_t flags;
    } saved_[TRN_SLOT_COUNT];
    OBJECT* savedTextures_[TRN_SLOT_COUNT][TRN_MAX_TEXTURES];
};

TEST_F(GroundSlots, GroundHitsComeFromTheLoadedCellsNearestFirstWithinPlaces)
{
    OBJECT* ground = quads("ground", {0.0f}, 0, 0, 10, 10);
    OBJECT* water = quads("water", {-2.0f}, 0, 0, 10, 10);
    // The flag makes the hit's kind 1 instead of 0; the node is found like the rest of the ground.
    water->flags3 |= OBJECT3_WATER;
    OBJECT* elsewhere = quads("unloaded", {-1.0f}, 0, 0, 10, 10);
    load(3, ground, {water});
    trnGetSlot(4)->mesh = elsewhere; // a slot not in use is no ground
    trncdAddTerrainObject(building("house", 5, 5, -1), 0, 0, 1, 0); // terrain objects are not ground

    const float from[3] = {5.2f, 5.1f, 10}, to[3] = {5.2f, 5.1f, -10};
    // Ground hits leave the last 4 places free for the caller. Two surfaces are crossed, so 6
    // places give both, 5 give one and 4 give none.
    struct Row {
        int places, appended, left;
    } rows[] = {{10, 2, 8}, {6, 2, 4}, {5, 1, 4}, {4, 0, 4}, {0, 0, 0}};
    for (const Row& r : rows) {
        trncdSegmentHit hits[10];
        int left = r.places;
        ASSERT_EQ(trncdCollectGroundHits(hits, &left, from, to), r.appended) << r.places;
        EXPECT_EQ(left, r.left);
        if (r.appended >= 1) {
            EXPECT_EQ(hits[0].object, ground);
            EXPECT_EQ(hits[0].kind, 0);
            EXPECT_EQ(hits[0].flags, TRNCD_HIT_GROUND);
            EXPECT_NEAR(hits[0].fraction, 0.5f, 1e-5);
            EXPECT_NEAR(hits[0].point[2], 0.0f, 1e-4);
            EXPECT_EQ(hits[0].entry, nullptr);
        }
        if (r.appended == 2) {
            EXPECT_EQ(hits[1].object, water);
            EXPECT_EQ(hits[1].kind, 1);
            // The segment falls from 10 to -10. It meets the ground at z = 0 after half its length
            // and the water at -2 after 12 of 20, which is 0.6.
            EXPECT_NEAR(hits[1].fraction, 0.6f, 1e-5);
            EXPECT_LT(hits[0].sortKey, hits[1].sortKey);
        }
    }

    // Random segments: the first ground crossing is the reference's.
    uint32_t seed = 99;
    auto rnd = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((seed >> 8) / double(1u << 24));
    };
    int seen = 0;
    for (int n = 0; n < 300; ++n) {
        const float a[3] = {float(rnd(-3, 13)), float(rnd(-3, 13)), float(rnd(-5, 5))};
        const float b[3] = {float(rnd(-3, 13)), float(rnd(-3, 13)), float(rnd(-5, 5))};
        std::vector<double> ref = refCrossings(ground, a, b);
        std::vector<double> w = refCrossings(water, a, b);
        ref.insert(ref.end(), w.begin(), w.end());
        std::sort(ref.begin(), ref.end());
        trncdSegmentHit hits[12];
        int left = 12;
        int got = trncdCollectGroundHits(hits, &left, a, b);
        // Of the 12 places 4 stay free, so at most 8 hits are written.
        ASSERT_EQ(got, int(std::min<size_t>(ref.size(), 8))) << n;
        for (int i = 0; i < got; ++i)
            EXPECT_NEAR(hits[i].fraction, ref[size_t(i)], 1e-4) << n;
        seen += got;
    }
    EXPECT_GT(seen, 50);
    trnGetSlot(4)->mesh = nullptr;
}

// Each slot's ground counts alone, the first and the last too; a slot whose file was not read
// or that holds no supercell is none, and with no slot in use there is no ground at all.
TEST_F(GroundSlots, TheGroundOfAnyOneSlotInUseIsFound)
{
    OBJECT* ground = quads("ground", {0.0f}, 0, 0, 10, 10);
    const float from[3] = {5.2f, 5.1f, 10}, to[3] = {5.2f, 5.1f, -10};
    // Counts the ground hits as the slots stand now, so each change below can be followed by the
    // same question.
    auto hitsNow = [&] {
        trncdSegmentHit hits[10];
        int left = 10;
        return trncdCollectGroundHits(hits, &left, from, to);
    };
    EXPECT_FALSE(trnAnySlotInUse());
    EXPECT_EQ(hitsNow(), 0);
    for (int slot : {0, 12, TRN_SLOT_COUNT - 1}) {
        load(slot, ground);
        EXPECT_TRUE(trnAnySlotInUse()) << slot;
        EXPECT_EQ(hitsNow(), 1) << slot;
        // The slot keeps its mesh and its flag here; losing the supercell alone has to take it out
        // of the ground. The next step gives the supercell back and clears the use flag instead.
        trnGetSlot(slot)->supercellX = TRN_NO_SUPERCELL;
        EXPECT_FALSE(trnAnySlotInUse()) << slot;
        EXPECT_EQ(hitsNow(), 0) << slot;
        trnGetSlot(slot)->supercellX = int16_t(slot);
        trnSetSlotInUse(slot, 0);
        EXPECT_FALSE(trnAnySlotInUse()) << slot;
        EXPECT_EQ(hitsNow(), 0) << slot;
        trnGetSlot(slot)->mesh = nullptr;
    }
}

// A supercell-sized mesh of rolling ground (4,608 triangles, filed in cells for the probes):
// short wheel probes and long oblique segments find what a test of every triangle finds, and
// the answers follow the mesh when it moves, is reshaped in place or loses triangles.
OBJECT* rollingGround(int cells, float size)
{
    // 48 cells need 49 vertices a side, 2401 in all, which 16-bit indices can address. The
    // triangles number 2 * 48 * 48 = 4608.
    const int n = cells + 1;
    OBJECT* o = obCreateMeshObject("rolling", n * n, 2 * cells * cells);
    o->flags = OBJECT_VISIBLE;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float* pos = o->baseVertices[y * n + x].pos;
            pos[0] = size * float(x) / float(cells);
            pos[1] = size * float(y) / float(cells);
            pos[2] = 3.0f * std::sin(pos[0] * 0.21f) * std::cos(pos[1] * 0.17f);
        }
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            // a, b, c and d go round the cell anticlockwise seen from above, so both triangles
            // face up.
            const uint16_t a = uint16_t(y * n + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(a + n);
            const uint16_t f[6] = {a, b, c, a, c, d};
            std::memcpy(o->indices + 6 * (y * cells + x), f, sizeof f);
        }
    translate(o, 0, 0, 0);
    // The bounds have to be computed once the vertices are final, as the queries go by them.
    EXPECT_EQ(obComputeBounds(o), 1);
    return o;
}

TEST_F(GroundSlots, ALargeMeshAnswersAsATestOfEveryTriangleWould)
{
    OBJECT* ground = rollingGround(48, 96);
    ASSERT_GE(ground->triangleCount, 4608);
    load(1, ground);
    uint32_t seed = 4242;
    auto rnd = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((seed >> 8) / double(1u << 24));
    };
    // Compares one segment with the plain test of all triangles, in number as well as in place.
    // The limit of 8 is the 12 places less the 4 kept free.
    auto same = [&](const float a[3], const float b[3], int n) {
        const std::vector<double> ref = refCrossings(ground, a, b);
        trncdSegmentHit hits[12];
        int left = 12;
        const int got = trncdCollectGroundHits(hits, &left, a, b);
        ASSERT_EQ(got, int(std::min<size_t>(ref.size(), 8))) << n;
        for (int i = 0; i < got; ++i)
            EXPECT_NEAR(hits[i].fraction, ref[size_t(i)], 1e-4) << n;
    };
    // These probes are nearly vertical, drifting at most 0.3, and some start up to 5 outside the
    // mesh, so its edges and the space beyond are covered as well.
    for (int n = 0; n < 300; ++n) {
        const float x = float(rnd(-5, 101)), y = float(rnd(-5, 101));
        const float a[3] = {x, y, 10}, b[3] = {float(x + rnd(-0.3, 0.3)), float(y + rnd(-0.3, 0.3)), -10};
        same(a, b, n);
    }
    for (int n = 0; n < 100; ++n) {
        const float a[3] = {float(rnd(-10, 106)), float(rnd(-10, 106)), float(rnd(-4, 4))};
        const float b[3] = {float(rnd(-10, 106)), float(rnd(-10, 106)), float(rnd(-4, 4))};
        same(a, b, 1000 + n);
    }
    auto groundAt = [](float x, float y) {
        const float from[3] = {x, y, 50}, to[3] = {x, y, -50};
        trncdSegmentHit hits[10];
        int left = 10;
        // NAN stands for no ground, since each real height, 0 included, is a valid answer.
        return trncdCollectGroundHits(hits, &left, from, to) ? hits[0].point[2] : NAN;
    };
    const float here = groundAt(40.7f, 60.3f);
    ASSERT_FALSE(std::isnan(here));
    // Only the matrix changes here, so whatever is kept about the mesh has to be valid in its own
    // frame or be renewed after a move.
    translate(ground, 0, 0, 2);
    EXPECT_NEAR(groundAt(40.7f, 60.3f), here + 2.0f, 1e-3);
    // Raise the four corners round (40.7, 60.3) in place; the edit recomputes the bounds.
    for (int y : {30, 31})
        for (int x : {20, 21})
            ground->baseVertices[y * 49 + x].pos[2] = 7;
    ASSERT_EQ(obComputeBounds(ground), 1);
    EXPECT_NEAR(groundAt(40.7f, 60.3f), 9.0f, 1e-3);
    // 20 rows of cells 2 deep reach y = 40. The triangles behind them are still in the index array
    // but no longer counted, and the query must not find them.
    ground->triangleCount = 2 * 48 * 20; // the rows past y 40 went to another object
    ground->indexCount = 3 * ground->triangleCount;
    EXPECT_TRUE(std::isnan(groundAt(40.7f, 60.3f)));
    EXPECT_FALSE(std::isnan(groundAt(40.7f, 20.3f)));
    trnGetSlot(1)->mesh = nullptr;
}

// The ground's node boxes are kept between queries: each change a query must see is a row.
TEST_F(GroundSlots, GroundQueriesFollowNodesThatMoveLoseFansOrAreReshaped)
{
    OBJECT* ground = quads("ground", {0.0f, 0.0f}, 0, 0, 10, 10);
    // The quads now cover x from 0 to 10 and from 20 to 30, so a question at x = 25 depends on the
    // second one alone.
    for (int i = 4; i < 8; ++i) // the second quad lies 20 m east
        ground->baseVertices[i].pos[0] += 20;
    ASSERT_EQ(obComputeBounds(ground), 1);
    load(2, ground);
    auto groundAt = [](float x) {
        const float from[3] = {x, 5, 50}, to[3] = {x, 5, -50};
        trncdSegmentHit hits[10];
        int left = 10;
        return trncdCollectGroundHits(hits, &left, from, to) ? hits[0].point[2] : NAN;
    };
    auto meshesAt = [](float x, float z) {
        // The box reaches 0.5 above and below z, so a mesh at another height isn't reported.
        const float box[2][3] = {{x - 1, 4, z - 0.5f}, {x + 1, 6, z + 0.5f}};
        OBJECT* out[2];
        int cap = 2;
        return trncdGroundMeshQuery(box, out, &cap, TRNCD_ALL);
    };
    EXPECT_NEAR(groundAt(25), 0.0f, 1e-4);
    EXPECT_EQ(meshesAt(25, 0), 1);

    // No bounds are computed after this move. The kept boxes have to follow the node's matrix by
    // themselves.
    translate(ground, 0, 0, 3); // the world moved under it
    EXPECT_NEAR(groundAt(25), 3.0f, 1e-4);
    EXPECT_EQ(meshesAt(25, 0), 0);
    EXPECT_EQ(meshesAt(25, 3), 1);

    for (int i = 4; i < 8; ++i) // an edit raises the east quad; edits recompute the bounds
        ground->baseVertices[i].pos[2] = 2;
    ASSERT_EQ(obComputeBounds(ground), 1);
    // The quad is 2 high in the node's frame, and the node stands at 3, which makes 5.
    EXPECT_NEAR(groundAt(25), 5.0f, 1e-4);
    EXPECT_EQ(meshesAt(25, 5), 1);

    // The vertices of the second quad still exist in memory, but the counts end before them, so
    // the node's box has to shrink to the first quad.
    ground->vertexCount = 4; // the east quad's fan moved to another object
    ground->triangleCount = 2;
    ground->indexCount = 6;
    EXPECT_TRUE(std::isnan(groundAt(25)));
    EXPECT_EQ(meshesAt(25, 5), 0);
    EXPECT_NEAR(groundAt(5), 3.0f, 1e-4);

    // A node whose bounds were never computed is measured at every query: reshaped in place, it
    // is found where it is now.
    OBJECT* loose = quads("loose", {0.0f}, 40, 0, 50, 10);
    load(3, loose);
    EXPECT_EQ(meshesAt(45, 0), 1);
    for (int i = 0; i < 4; ++i)
        loose->baseVertices[i].pos[2] = 4;
    EXPECT_EQ(meshesAt(45, 0), 0);
    EXPECT_EQ(meshesAt(45, 4), 1);
}

TEST_F(GroundSlots, GroundMeshQueryFindsOverlappingMeshesUpToTheCapacity)
{
    OBJECT* west = quads("west", {0.0f}, 0, 0, 10, 10);
    OBJECT* east = quads("east", {0.0f}, 20, 0, 30, 10);
    OBJECT* road = quads("road", {0.1f}, 8, 0, 22, 2);
    load(0, west, {road});
    load(1, east);
    // The results come slot by slot, the slot's mesh before its textures, and a full output ends
    // the search: with capacity 2 the east mesh is left out. On return the capacity holds the
    // places left.
    struct Row {
        float box[2][3];
        int capacity, found, left;
        std::vector<const char*> names;
    } rows[] = {
        {{{1, 1, -1}, {2, 2, 1}}, 8, 1, 7, {"west"}},
        {{{9, 1, -1}, {21, 1.5f, 1}}, 8, 3, 5, {"west", "road", "east"}},
        {{{9, 1, -1}, {21, 1.5f, 1}}, 2, 2, 0, {"west", "road"}},
        {{{9, 1, -1}, {21, 1.5f, 1}}, 0, 0, 0, {}},
        {{{12, 5, -1}, {18, 6, 1}}, 8, 0, 8, {}},       // between the cells
        {{{1, 1, 0.5f}, {2, 2, 1}}, 8, 0, 8, {}},       // above the ground
    };
    for (const Row& r : rows) {
        OBJECT* out[8] = {};
        int cap = r.capacity;
        ASSERT_EQ(trncdGroundMeshQuery(r.box, out, &cap, TRNCD_ALL), r.found);
        EXPECT_EQ(cap, r.left);
        for (int i = 0; i < r.found; ++i)
            EXPECT_STREQ(out[i]->name, r.names[size_t(i)]);
    }
}

int opacityByU(const OBJECT* node, float u, float)
{
    // -1 means that the node has no hit mask. Otherwise u gives the opacity from 0 to 255, so u =
    // 0.2 gives 51.
    return std::strcmp(node->name, "masked") == 0 ? int(u * 255.0f + 0.5f) : -1;
}

TEST_F(TerrainObjects, NodePolygonsCountFacingPolygonsWithinPlacesAndReadTheHitMask)
{
    // Six floors at local heights 0-5 of a node standing at (100, 20, 0).
    OBJECT* node = quads("floors", {0, 1, 2, 3, 4, 5}, 0, 0, 1, 1);
    // The node stands away from the origin so that local and world coordinates of a hit can't be
    // mixed up unnoticed.
    translate(node, 100, 20, 0);
    trnObjectEntry* owner = trncdAddTerrainObject(node, 0, 0, 1, 0);
    int extra = 0;
    // The segments are in the node's own frame and 7 long. The first floor is met after 1, so
    // floor i lies at (1 + i) / 7.
    const float up[2][3] = {{0.3f, 0.25f, -1}, {0.3f, 0.25f, 6}};
    const float down[2][3] = {{0.3f, 0.25f, 6}, {0.3f, 0.25f, -1}};
    struct Row {
        const float (*seg)[3];
        int twoSided, places, appended, left;
    } rows[] = {
        {up, 0, 20, 0, 20},  // every floor seen from below: one-sided counts none
        {up, 1, 20, 6, 14},
        {down, 0, 20, 6, 14},
        {down, 0, 8, 4, 4},  // stops with four places left
        {down, 1, 5, 1, 4},
        {down, 1, 4, 0, 4},
    };
    for (const Row& r : rows) {
        trncdSegmentHit hits[20];
        // The call moves this pointer past what it wrote, so that several nodes can fill one array
        // in turn.
        trncdSegmentHit* cursor = hits;
        int left = r.places;
        ASSERT_EQ(trncdTestNodePolygons(&cursor, &left, node, owner, &extra, r.seg[0], r.seg[1], r.twoSided, 0),
                  r.appended);
        EXPECT_EQ(cursor, hits + r.appended);
        EXPECT_EQ(left, r.left);
        for (int i = 0; i < r.appended; ++i) {
            EXPECT_NEAR(hits[i].fraction, (1.0 + i) / 7.0, 1e-5) << i; // floors 1 apart on a 7-long segment
            EXPECT_NEAR(hits[i].local[2], r.seg == up ? float(i) : float(5 - i), 1e-4);
            EXPECT_NEAR(hits[i].point[0], 100.3f, 1e-4);
            EXPECT_NEAR(hits[i].point[1], 20.25f, 1e-4);
            EXPECT_EQ(hits[i].object, node);
            EXPECT_EQ(hits[i].entry, owner);
            EXPECT_EQ(hits[i].vehicle, &extra);
            // A node without a mask is fully solid.
            EXPECT_EQ(hits[i].solid, 1.0f);
        }
    }

    // A material with a hit mask gives the texel's opacity at the crossing.
    OBJECT* masked = quads("masked", {0}, 0, 0, 1, 1);
    trncdSetHitMaskLookup(opacityByU);
    trncdSegmentHit hits[8];
    trncdSegmentHit* cursor = hits;
    int left = 8;
    const float a[3] = {0.2f, 0.5f, 1}, b[3] = {0.2f, 0.5f, -1};
    ASSERT_EQ(trncdTestNodePolygons(&cursor, &left, masked, nullptr, nullptr, a, b, 0, 0), 1);
    EXPECT_NEAR(hits[0].solid, 51.0f / 255.0f, 1e-5);
    cursor = hits;
    // The call before used one of the 8 places. Of the 7 left 4 are kept free, so only 3 of the
    // six floors are written.
    ASSERT_EQ(trncdTestNodePolygons(&cursor, &left, node, owner, nullptr, down[0], down[1], 0, 0), 3);
    EXPECT_EQ(hits[0].solid, 1.0f); // no mask on this one
    trncdSetHitMaskLookup(nullptr);

    // Nodes drawn from their own vertex list: plain triangles, or indexed with OBJECT_INDEXED.
    OBJECT* own = obNewWorldObject();
    obSetName(own, "ownlist");
    own->flags = OBJECT_VISIBLE | OBJECT_TERRAIN;
    own->ownVertices = new OB_VERTEX[6]{};
    own->ownVertexCount = 6;
    // The flag marks the array as belonging to the object, which then has to free it. The vertices
    // must therefore come from new[].
    own->owned_ |= OB_OWN_OWNVERTS;
    const float tri[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
    for (int i = 0; i < 6; ++i)
        std::memcpy(own->ownVertices[i].pos, tri[i], sizeof tri[i]);
    translate(own, 0, 0, 0);
    const float s0[3] = {0.2f, 0.2f, 3}, s1[3] = {0.2f, 0.2f, -1};
    cursor = hits;
    left = 8;
    // The six vertices form two triangles at z = 0 and z = 2. The segment falls from 3 to -1, so
    // it meets them at a quarter and at three quarters of its length.
    EXPECT_EQ(trncdTestNodePolygonsAlt(&cursor, &left, own, nullptr, nullptr, s0, s1, 0, 0), 2);
    EXPECT_NEAR(hits[0].local[2], 2.0f, 1e-5);
    EXPECT_NEAR(hits[1].fraction, 0.75f, 1e-5);
    EXPECT_EQ(trncdTestNodePolygons(&cursor, &left, own, nullptr, nullptr, s0, s1, 0, 0), 0); // no index array
    own->flags |= OBJECT_INDEXED;
    // Index 9 lies beyond the six vertices. That triangle has to be left out without reading past
    // the list, and the other one still counts.
    own->indices = new uint16_t[6]{3, 4, 5, 0, 1, 9}; // the second refers past the list
    own->triangleCount = 2;
    own->owned_ |= OB_OWN_INDICES;
    cursor = hits;
    left = 8;
    EXPECT_EQ(trncdTestNodePolygonsAlt(&cursor, &left, own, nullptr, nullptr, s0, s1, 0, 0), 1);
    EXPECT_NEAR(hits[0].local[2], 2.0f, 1e-5);
    EXPECT_EQ(trncdTestNodePolygons(&cursor, &left, nullptr, nullptr, nullptr, s0, s1, 0, 0), 0);
}

// A hit's normal is the polygon's, turned with the node into the world frame.
TEST_F(TerrainObjects, HitNormalsTurnWithTheNode)
{
    OBJECT* node = quads("turned", {0}, 0, 0, 1, 1);
    translate(node, 0, 0, 0);
    // A quarter turn about y: local up (+z) points along world +x.
    const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 7, 8, 9, 1};
    std::memcpy(node->matrix, turned, sizeof turned);
    trncdSegmentHit hits[8];
    trncdSegmentHit* cursor = hits;
    int left = 8;
    const float from[3] = {0.3f, 0.25f, 1}, to[3] = {0.3f, 0.25f, -1};
    ASSERT_EQ(trncdTestNodePolygons(&cursor, &left, node, nullptr, nullptr, from, to, 0, 0), 1);
    EXPECT_NEAR(hits[0].normal[0], 1.0f, 1e-5);
    EXPECT_NEAR(hits[0].normal[1], 0.0f, 1e-5);
    EXPECT_NEAR(hits[0].normal[2], 0.0f, 1e-5);
    EXPECT_NEAR(hits[0].point[0], 7.0f, 1e-5);
    EXPECT_NEAR(hits[0].point[2], 8.7f, 1e-5);
}

TEST(TerrainObjectBox, IsTheEntrysCorners)
{
    trnObjectEntry e{};
    const float lo[3] = {-1, -2, -3}, hi[3] = {4, 5, 6};
    std::memcpy(e.boxMin, lo, sizeof lo);
    std::memcpy(e.boxMax, hi, sizeof hi);
    float box[2][3] = {{9, 9, 9}, {9, 9, 9}};
    trncdObjectBox(box, &e);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(box[0][k], lo[k]) << k;
        EXPECT_EQ(box[1][k], hi[k]) << k;
    }
    trncdObjectBox(box, nullptr);
    EXPECT_EQ(box[0][0], -1.0f) << "no entry: left alone";
}

TEST_F(TerrainObjects, RadiusTargetsCarryOffsetDistanceAndConeCosine)
{
    trnObjectEntry* near = trncdAddTerrainObject(building("near", 10, 0, 0), 0, 0, 1, 0);
    trnObjectEntry* edge = trncdAddTerrainObject(building("edge", 0, -12, 0, 2.0f), 0, 0, 2, 0);
    trncdAddTerrainObject(building("far", 0, 30, 0), 0, 0, 3, 0);
    const float point[3] = {0, 0, 0};
    // The distance from a box's centre to its corner: the root of 3 for a half-size of 1 and the
    // root of 12 for 2. An object counts as within the radius when its centre is nearer than the
    // radius plus this length.
    const double r3 = std::sqrt(3.0), r12 = std::sqrt(12.0);
    // "near" begins at 10 - 1.73 = 8.27 and "edge" at 12 - 3.46 = 8.54, so 8.6 takes both and 8.4
    // only the first. "far" begins at about 28.3 and is seen only with 100.
    struct Row {
        float radius;
        int places, appended, left;
    } rows[] = {{8.6f, 8, 2, 6},   // 10 - 1.73 and 12 - 3.46 are within
                {8.4f, 8, 1, 7},   // only "near"
                {8.6f, 1, 1, 0},
                {8.6f, 0, 0, 0},
                {100, 8, 3, 5}};
    for (const Row& r : rows) {
        trncdSegmentHit t[8];
        int places = r.places;
        ASSERT_EQ(trncdCollectRadiusTargets(t, &places, nullptr, 0, point, r.radius), r.appended) << r.radius;
        EXPECT_EQ(places, r.left);
    }
    trncdSegmentHit t[4];
    int places = 4;
    ASSERT_EQ(trncdCollectRadiusTargets(t, &places, nullptr, 0, point, 8.6f), 2);
    EXPECT_EQ(t[0].entry, near);
    EXPECT_EQ(t[0].flags, TRNCD_HIT_OBJECT);
    EXPECT_NEAR(t[0].point[0], 10.0f, 1e-5);
    // The hit fields carry other things here: normal is the unit direction from the point to the
    // object, fraction the distance and solid the cosine of the cone that the object fills.
    EXPECT_NEAR(t[0].normal[0], 1.0f, 1e-6);
    EXPECT_NEAR(t[0].fraction, 10.0f, 1e-5);
    // The cone's tangent is corner length over distance, so its cosine is 10 / sqrt(100 + 3),
    // about 0.985.
    EXPECT_NEAR(t[0].solid, 10.0 / std::sqrt(100.0 + r3 * r3), 1e-5);
    EXPECT_EQ(t[1].entry, edge);
    EXPECT_NEAR(t[1].normal[1], -1.0f, 1e-6);
    EXPECT_NEAR(t[1].solid, std::cos(std::atan2(r12, 12.0)), 1e-5);

    // A candidate list limits the targets to its entries; the explosion inside one: cosine 0.
    trnObjectEntry* list[2] = {edge, nullptr};
    places = 4;
    EXPECT_EQ(trncdCollectRadiusTargets(t, &places, list, 2, point, 100), 1);
    EXPECT_EQ(t[0].entry, edge);
    const float inside[3] = {10, 0, 0};
    places = 4;
    // A list with a count of 0 is an empty choice and gives nothing, unlike a null list, which
    // stands for all objects.
    ASSERT_EQ(trncdCollectRadiusTargets(t, &places, list, 0, inside, 0), 0);
    trnObjectEntry* one[1] = {near};
    ASSERT_EQ(trncdCollectRadiusTargets(t, &places, one, 1, inside, 0), 1);
    // The point is the object's centre, so the distance is 0 and there is no direction. The cosine
    // and the normal are 0 instead of the result of a division by 0.
    EXPECT_NEAR(t[0].solid, 0.0f, 1e-6);
    EXPECT_EQ(t[0].normal[0], 0.0f);
}

TEST_F(TerrainObjects, CollideSegmentObjectsTestsTheGivenPairsNearestFirst)
{
    OBJECT* a = building("a", 0, 0, 0);
    OBJECT* b = building("b", 6, 0, 0);
    OBJECT* c = building("c", 3, 0, 0);
    trnObjectEntry* ea = trncdAddTerrainObject(a, 0, 0, 1, 0);
    trnObjectEntry* eb = trncdAddTerrainObject(b, 0, 0, 2, 0);
    trncdAddTerrainObject(c, 0, 0, 3, 0); // not among the pairs
    // objects[i] belongs with nodes[i]. The far pair comes first, so the result shows sorting by
    // distance and not by list order, and the null pair at the end has to be skipped.
    trnObjectEntry* objects[3] = {eb, ea, nullptr};
    OBJECT* nodes[3] = {b->child, a->child, nullptr};
    const float from[3] = {-5, 0.2f, 0.1f}, to[3] = {10, 0.2f, 0.1f};
    std::vector<double> ref = refCrossings(a->child, from, to);
    std::vector<double> rb = refCrossings(b->child, from, to);
    ref.insert(ref.end(), rb.begin(), rb.end());
    std::sort(ref.begin(), ref.end());
    // Two boxes with a front and a back face each. The box "c" stands between them but isn't
    // listed, so its crossings must not appear.
    ASSERT_EQ(ref.size(), 4u);
    struct Row {
        int places, appended, left;
    } rows[] = {{8, 4, 4}, {4, 4, 0}, {3, 3, 0}, {0, 0, 0}};
    for (const Row& r : rows) {
        trncdSegmentHit hits[8];
        int left = r.places;
        ASSERT_EQ(trncdCollideSegmentObjects(hits, &left, objects, nodes, 3, from, to, TRNCD_ALL), r.appended);
        EXPECT_EQ(left, r.left);
        for (int i = 0; i < r.appended; ++i) {
            EXPECT_NEAR(hits[i].fraction, ref[size_t(i)], 1e-5) << i;
            EXPECT_EQ(hits[i].entry, i < 2 ? ea : eb);
            EXPECT_EQ(hits[i].object, i < 2 ? a->child : b->child);
            EXPECT_EQ(hits[i].solid, 1.0f);
        }
    }
    // Only the first `pairs` pairs count.
    trncdSegmentHit hits[8];
    int left = 8;
    EXPECT_EQ(trncdCollideSegmentObjects(hits, &left, objects, nodes, 1, from, to, TRNCD_ALL), 2);
    EXPECT_EQ(hits[0].entry, eb);
}

TEST_F(TerrainObjects, NearbyQueryFindsTheNearestTriangleWithinTheRadius)
{
    OBJECT* a = building("a", 0, 0, 0, 2.0f);
    OBJECT* b = building("b", 7, 1, 0.5f, 1.0f);
    OBJECT* r = ramp(0.25f);
    translate(r, 0, 0, -6);
    trncdAddTerrainObject(a, 0, 0, 1, 0);
    trncdAddTerrainObject(b, 0, 0, 2, 0);
    trncdAddTerrainObject(r, 0, 0, 3, 0);
    std::vector<OBJECT*> meshes = {a->child, b->child, r};

    uint32_t seed = 777;
    auto rnd = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((seed >> 8) / double(1u << 24));
    };
    int hits = 0;
    for (int n = 0; n < 300; ++n) {
        trncdNearbyQuery q{};
        for (int k = 0; k < 3; ++k)
            q.position[k] = float(rnd(-12, 12));
        q.radius = float(rnd(0, 4));
        const double p[3] = {q.position[0], q.position[1], q.position[2]};
        // The reference looks at all triangles with no regard for the radius; the comparison with
        // the radius comes afterwards.
        double best = 1e300;
        OBJECT* bestNode = nullptr;
        for (OBJECT* m : meshes)
            for (int t = 0; t < m->triangleCount; ++t) {
                double v[3][3];
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k)
                        v[j][k] = m->baseVertices[m->indices[3 * t + j]].pos[k] + m->matrix[12 + k];
                double d = refPointTriangle(p, v[0], v[1], v[2]);
                if (d < best) {
                    best = d;
                    bestNode = m;
                }
            }
        const int got = trncdQueryNearbyObjects(&q, 0);
        if (std::fabs(best - q.radius) < 1e-3)
            continue; // too close to call in floats
        ASSERT_EQ(got, best <= q.radius ? 1 : 0) << n << " " << best;
        if (!got) {
            EXPECT_EQ(q.node, nullptr);
            continue;
        }
        ++hits;
        EXPECT_NEAR(q.distance, best, 1e-3) << n;
        EXPECT_EQ(q.node, bestNode) << n;
        // The reported point has to lie at the reported distance. It isn't compared with a
        // reference point, because two triangles that share an edge can be equally near.
        double dd = 0;
        for (int k = 0; k < 3; ++k)
            dd += (q.point[k] - p[k]) * (q.point[k] - p[k]);
        EXPECT_NEAR(std::sqrt(dd), q.distance, 1e-3);
        // Any object within the radius answers the yes-or-no form.
        trncdNearbyQuery any = q;
        EXPECT_EQ(trncdQueryNearbyObjects(&any, 1), 1);
        EXPECT_LE(any.distance, q.radius);
    }
    EXPECT_GT(hits, 40);

    // Skip flags hold here as in the segment tests.
    trncdNearbyQuery q{{0, 0, 2.5f}, 1.0f, TRNCD_ALL, nullptr, nullptr, {}, 0};
    ASSERT_EQ(trncdQueryNearbyObjects(&q, 0), 1);
    EXPECT_NEAR(q.distance, 0.5f, 1e-5);
    a->child->flags2 |= OBJECT2_TREES;
    trncdSetSkipTrees(true);
    EXPECT_EQ(trncdQueryNearbyObjects(&q, 0), 0);
    trncdSetSkipTrees(false);
    // A negative radius reaches nothing, and a null query is answered with 0 as well.
    q.radius = -1;
    EXPECT_EQ(trncdQueryNearbyObjects(&q, 0), 0);
    EXPECT_EQ(trncdQueryNearbyObjects(nullptr, 0), 0);
}

} // namespace
