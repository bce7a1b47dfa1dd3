// Terrain objects and their collision tests on hand-built boxes and ramps, checked against an
// independent segment-triangle routine (Moller-Trumbore) written here.
#include "world/trncd.h"
#include "world/trnent.h"
#include "world/ob.h"
#include "world/obwld.h"
#include "core/dbg.h"
#include "core/world.h"
#include "net/netjournal.h"
#include "vegetation/atf.h"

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
    if (std::fabs(det) < 1e-12)
        return false;
    double f = 1.0 / det;
    double u = f * (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]);
    if (u < 0 || u > 1)
        return false;
    q[0] = s[1] * e1[2] - s[2] * e1[1];
    q[1] = s[2] * e1[0] - s[0] * e1[2];
    q[2] = s[0] * e1[1] - s[1] * e1[0];
    double v = f * (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]);
    if (v < 0 || u + v > 1)
        return false;
    double tt = f * (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]);
    if (tt < 0 || tt > 1)
        return false;
    *t = tt;
    return true;
}

// ---------------------------------------------------------------- fixtures in code

// An axis-aligned box mesh, vertices in model coordinates around the origin, placed by matrix.
OBJECT* boxMesh(const char* name, const float half[3])
{
    OBJECT* o = obCreateMeshObject(name, 8, 12);
    o->flags = OBJECT_VISIBLE;
    for (int i = 0; i < 8; ++i) {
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
    o->surfaceCode = 9;
    o->textureName = "grass.dds";
    translate(o, 0, 0, 0);
    return o;
}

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
    std::vector<OBJECT*> meshes = {a->child, b->child, r};

    uint32_t seed = 12345;
    auto rnd = [&seed](double lo, double hi) {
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
        trncdHitRecord h[1];
        int got = trncdSegmentHits(h, 1, from, to);
        if (best > 1.0) {
            EXPECT_EQ(got, 0) << n;
            continue;
        }
        ++hitsSeen;
        ASSERT_EQ(got, 1) << n;
        EXPECT_NEAR(h[0].fraction, best, 1e-4) << n;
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
        trncdAddTerrainObject(building(name, float(100 - 3 * i), 0, 0), 0, 0, i, 0);
    }
    const float from[3] = {-10, 0, 0}, to[3] = {200, 0, 0};
    std::vector<trncdHitRecord> out(40);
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
    const float from[3] = {-5, 0.1f, 0.2f}, to[3] = {10, 0.1f, 0.2f}; // four face crossings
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
    tree->child->flags2 |= OBJECT2_TREES;
    OBJECT* step = building("step", 4, 0, 0);
    step->child->flags |= OBJECT_TERRAIN;
    OBJECT* hidden = building("hidden", 8, 0, 0);
    hidden->child->flags2 |= OBJECT2_HIDDEN;
    trncdAddTerrainObject(tree, 0, 0, 1, 0);
    trncdAddTerrainObject(step, 0, 0, 2, 0);
    trncdAddTerrainObject(hidden, 0, 0, 3, 0);
    const float from[3] = {-5, 0, 0}, to[3] = {20, 0, 0};
    auto names = [&] {
        trncdHitRecord out[8];
        int n = 8;
        trncdObjectsOnSegment(from, to, out, &n, TRNCD_ALL);
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(out[i].entry->name) + " ";
        return s;
    };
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
    EXPECT_EQ(trncdWeaponHitTest(start, to, local, &node, &tri, nullptr, TRNCD_ALL), 0); // step is off
    hidden->child->flags2 &= ~OBJECT2_HIDDEN;
    EXPECT_EQ(trncdWeaponHitTest(start, to, local, &node, &tri, nullptr, TRNCD_ALL), 1);
    EXPECT_EQ(node, hidden->child);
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
    EXPECT_EQ(trncdLineOfSight(from, to, hit), 1);
    EXPECT_NEAR(to[0], 9.0f, 1e-4);
    EXPECT_NEAR(hit[0], 9.0f, 1e-4);
    float over[3] = {20, 0, 5};
    const float high[3] = {0, 0, 5};
    EXPECT_EQ(trncdLineOfSight(high, over, nullptr), 0);
    EXPECT_EQ(over[0], 20.0f);
    float point[3];
    OBJECT* node = nullptr;
    int tri = -1;
    const float end[3] = {20, 0, 0};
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
    trncdGroundBelow(-1, 50, 50, &g);
    EXPECT_EQ(g.kind, -1);
    EXPECT_EQ(g.object, nullptr);

    const float seg[6] = {4, 2, 50, 4, 2, -50};
    float z = 0;
    EXPECT_EQ(trncdCheckTerrainDown(seg, &z), 1);
    EXPECT_NEAR(z, 2.0f, 1e-4);
    EXPECT_EQ(trncdCheckTerrainDownCell(seg, 1, 0, &z), 0); // the ramp is in supercell (0, 0)
}

TEST_F(TerrainObjects, AVerticalSurfaceIsNoGround)
{
    // A wall: one quad in the plane x = 0, reached by a probe running exactly down that plane.
    OBJECT* wall = obCreateMeshObject("wall", 4, 2);
    wall->flags = OBJECT_VISIBLE;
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
            EXPECT_NEAR(body->matrix[14] - 0.5f, 4.0f, 1e-4);
        }
        EXPECT_EQ(log.find("Elevating subobject by") != std::string::npos, r.logs) << log;
        obDeleteTree(house);
    }
    EXPECT_EQ(trnPlaceObject(nullptr, nullptr, 0), 0);
}

// ---------------------------------------------------------------- entries and states

TEST_F(TerrainObjects, BuildingAndDamageStatesShowOneModelAndCountChanges)
{
    OBJECT* intact = building("depot", 0, 0, 0);
    OBJECT* damaged = building("depot_d", 0, 0, 0);
    OBJECT* ruin = building("depot_r", 0, 0, 0, 0.5f);
    trnObjectEntry* e = trncdAddTerrainObject(intact, 3, -2, 17, 5);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(trncdAddStateModel(e, damaged));
    ASSERT_TRUE(trncdAddStateModel(e, ruin));
    trncdAddTerrainObject(building("other", 9, 9, 0), 3, -2, 18, 0);
    EXPECT_TRUE(trnObjectsChanged(false));
    EXPECT_FALSE(trnObjectsChanged(false));

    EXPECT_EQ(trnFindObjectEntry(damaged->child), e);
    EXPECT_TRUE(trnHasObjectName("depot"));
    EXPECT_FALSE(trnHasObjectName("Depot"));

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
        if (r.state != -1) {
            EXPECT_EQ(e->stateCounter, ++counter);
        }
        EXPECT_TRUE(trnObjectsChanged(false));
    }
    trnSetBuildingState(3, -2, 99, 1, 1); // no such building: nothing changes
    EXPECT_FALSE(trnObjectsChanged(false));

    // The shown model decides what the tests hit: the ruin is smaller.
    trnSetObjectDamageState(e, 2);
    const float from[3] = {-5, 0, 0.75f}, to[3] = {0, 0, 0.75f};
    trncdHitRecord h[1];
    EXPECT_EQ(trncdSegmentHits(h, 1, from, to), 0);
    trncdResetStates(0);
    EXPECT_EQ(e->shown, 0);
    EXPECT_EQ(trncdSegmentHits(h, 1, from, to), 1);

    // The siren update sees every object with the model it shows.
    trnUpdateTerrainObjects(0);
    EXPECT_EQ(netJournalCount("stoUpdateAirRaidSiren 0"), 2);
    trnSetObjectDamageState(e, 1);
    trnUpdateTerrainObjects(1);
    EXPECT_EQ(netJournalCount("stoUpdateAirRaidSiren 1"), 1);
}

TEST_F(TerrainObjects, ShiftSpawnObjectsAndTrees)
{
    OBJECT* spawn = building("spawnpoint", 0, 0, 0);
    OBJECT* node = obNewWorldObject();
    obSetName(node, "spawn2");
    node->parent = spawn;
    spawn->child->sibling = node;
    trncdAddTerrainObject(spawn, 1, 1, 40, 0);
    EXPECT_EQ(trnGetSpawnObject(1, 1, 40, 2, 0), node);
    EXPECT_EQ(trnGetSpawnObject(1, 1, 40, 7, 0), spawn);
    EXPECT_EQ(trnGetSpawnObject(1, 1, 0, 2, 0), nullptr);
    EXPECT_EQ(trnGetSpawnObject(2, 1, 40, 2, 0), nullptr);

    trnShiftTerrainObjects(Vec3f{100, -50, 0});
    EXPECT_EQ(spawn->child->matrix[12], 100.0f);
    EXPECT_EQ(trncdGetTerrainObjects()->position[1], -50.0f);
    EXPECT_NEAR(trncdGetTerrainObjects()->boxMin[0], 99.0f, 1e-4);

    const int types[2] = {3, 4};
    trnTreeRecord rec;
    const float at[3] = {100, -50, 0};
    AtfForestBlock* block = atfNewForestBlock();
    trnobjInitTreeRecord(&rec, types, 2, spawn, at, block);
    EXPECT_EQ(trnobjPlaceTrees(&rec, nullptr), 1);
    ASSERT_EQ(atfTreeCount(block), 1);
    EXPECT_TRUE(atfGetTree(block, 0)->kind == 3 || atfGetTree(block, 0)->kind == 4);
    EXPECT_NEAR(atfGetTree(block, 0)->z, 1.0, 1e-4); // on the box's top
    EXPECT_NEAR(rec.position[2], 1.0f, 1e-4);
    atfDeleteForestBlock(block);
    const float nowhere[3] = {-900, 0, 0};
    trnobjInitTreeRecord(&rec, types, 2, spawn, nowhere);
    EXPECT_EQ(trnobjPlaceTrees(&rec, nullptr), 0);
}

TEST_F(TerrainObjects, CollideObjectTagIsFound)
{
    OBJECT* root = building("bunker", 0, 0, 0);
    obSetComment(root->child, "collideobject\r\n");
    OBJECT* out = nullptr;
    EXPECT_EQ(trncdCollectCollideObjects(&out, root), root->child);
    EXPECT_EQ(out, root->child);
    EXPECT_EQ(trncdCollectCollideObjects(&out, nullptr), nullptr);
}

} // namespace
