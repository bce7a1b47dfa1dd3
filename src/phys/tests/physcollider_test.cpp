// Colliders of objects and model nodes: index checks, sharing and lifetime, the skip rules and
// the tree walks.
#include "phys/physcollider.h"
#include "phys/phys_local.h"

#include "../../../tests/fakes/phys_fakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

using physfakes::World;

const double kLo[3] = {-1, -1, 0}, kHi[3] = {1, 1, 2};

TEST_F(World, TrianglesPastTheVerticesAreDroppedNotRead)
{
    OBJECT* box = physfakes::makeBox("box", kLo, kHi);
    box->indices[0] = 8;      // one past the last vertex
    box->indices[7] = 60000;  // far past
    physicsObjectCollider c(physGetObjectSpace(), PHYS_CAT_BUILDING, 0);
    ASSERT_EQ(c.build(box, nullptr), 0);
    ASSERT_EQ(c.geoms.size(), 1u);
    EXPECT_EQ(c.geoms[0].indices->size(), 30u); // 12 triangles less two
    EXPECT_EQ(dGeomTriMeshGetTriangleCount(c.geoms[0].geom), 10);
    // Every triangle bad: nothing is made.
    for (int i = 0; i < 36; i++)
        box->indices[i] = 9;
    physicsObjectCollider none(physGetObjectSpace(), PHYS_CAT_BUILDING, 0);
    EXPECT_EQ(none.build(box, nullptr), -1);
    EXPECT_TRUE(none.geoms.empty());
    EXPECT_EQ(none.addTriMesh(box->baseVertices, 36, 8, box->indices, 6, 0, nullptr, nullptr), -1);
}

TEST_F(World, ColliderOwnsFloatCopiesOfThePositions)
{
    OBJECT* box = physfakes::makeBox("box", kLo, kHi);
    physicsObjectCollider c(physGetObjectSpace(), PHYS_CAT_BUILDING, 0);
    ASSERT_EQ(c.build(box, nullptr), 0);
    box->baseVertices[0].pos[0] = 1e6f; // later edits of the object do not reach the mesh
    EXPECT_FLOAT_EQ((*c.geoms[0].positions)[0], -1.0f);
    EXPECT_FLOAT_EQ((*c.geoms[0].positions)[2], 0.0f);
}

TEST_F(World, PlacedByTheRenderMatrixAndOrigins)
{
    worldSetOrigin(Vec3d{100, 200, 0});
    physSetWorldOriginXY(40, 50);
    OBJECT* box = physfakes::makeBox("box", kLo, kHi);
    float m[16];
    physfakes::placeAt(m, 1, 2, 3);
    physicsObjectCollider c(physGetObjectSpace(), PHYS_CAT_BUILDING, 0);
    ASSERT_EQ(c.build(box, m), 0);
    const dReal* p = dGeomGetPosition(c.geoms[0].geom);
    EXPECT_DOUBLE_EQ(p[0], 1 + 100 - 40);
    EXPECT_DOUBLE_EQ(p[1], 2 + 200 - 50);
    EXPECT_DOUBLE_EQ(p[2], 3);
    dReal aabb[6];
    dGeomGetAABB(c.geoms[0].geom, aabb);
    EXPECT_NEAR(aabb[4], 3, 1e-6);
    EXPECT_NEAR(aabb[5], 5, 1e-6);
    c.setPosition(0, 0, -10);
    EXPECT_DOUBLE_EQ(dGeomGetPosition(c.geoms[0].geom)[2], 10);
    worldSetOrigin(Vec3d{0, 0, 0});
    physSetWorldOriginXY(0, 0);
}

TEST_F(World, NodeColliderOutlivesItsWrappers)
{
    POOL_OBJECT* model = physfakes::makeHouseModel("hut");
    float m[16];
    physfakes::placeAt(m, 50, 50, 0);
    OBJECT* inst = obpoolCreateInstanceAt(model, m);
    physAttachTreeColliders(inst, physGetObjectSpace(), PHYS_CAT_GROUND, 0, false, true, false, nullptr);
    OBJECT* node = model->root->child;
    ASSERT_NE(node->collider, nullptr);
    // The model's node goes first: its mesh must stay while the instance still wraps it.
    physDestroyObjectCollider(node);
    EXPECT_EQ(node->collider, nullptr);
    const double o[3] = {51, 52, 100}, d[3] = {0, 0, -1};
    EXPECT_NEAR(physRayDepth(PHYS_CAT_BUILDING, 200, o, d, true), 92, 1e-4);
    const size_t live = physColliderCount();
    obDeleteTree(inst); // the last wrapper takes the node collider with it
    EXPECT_EQ(physColliderCount(), live - 2);
    EXPECT_EQ(physRayDepth(PHYS_CAT_BUILDING, 200, o, d, true), 0.0f);
}

// The model files hold their faces wound for drawing: counter-clockwise seen from outside in the
// render frame, where z points down. Rewinds a mesh that way about a centre (render frame).
void windAsModelsDo(OBJECT* o, const float centre[3])
{
    for (int t = 0; t + 2 < o->indexCount; t += 3) {
        uint16_t* k = &o->indices[t];
        const float* a = o->baseVertices[k[0]].pos;
        const float* b = o->baseVertices[k[1]].pos;
        const float* c = o->baseVertices[k[2]].pos;
        float u[3], v[3], mid[3];
        for (int i = 0; i < 3; i++)
            u[i] = b[i] - a[i], v[i] = c[i] - a[i], mid[i] = (a[i] + b[i] + c[i]) / 3 - centre[i];
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2] < 0)
            std::swap(k[1], k[2]);
    }
}

// A placed model meets what comes at it from outside with its outer faces: rays that only take
// faces turned towards them find the box's top from above, its bottom from below and its side from
// the side, whether the model is placed as an object of its own or as an instance of a loaded model.
TEST_F(World, APlacedModelFacesOutwardToThePhysicsWorld)
{
    struct Ray {
        double from[3], dir[3], depth;
    };
    // The box stands at (20, 30) on the ground, 2 x 2 x 2 m (physics frame); the house 10 x 10 x 8.
    const Ray boxRays[] = {
        {{20.3, 29.6, 10}, {0, 0, -1}, 8}, {{20.5, 30, -5}, {0, 0, 1}, 5}, {{30, 30.2, 1}, {-1, 0, 0}, 9}};
    const Ray houseRays[] = {
        {{51, 52, 100}, {0, 0, -1}, 92}, {{51.5, 50.5, -5}, {0, 0, 1}, 5}, {{40, 51, 4}, {1, 0, 0}, 5}};
    float m[16];
    {
        SCOPED_TRACE("an object of its own");
        OBJECT* box = physfakes::makeBox("box", kLo, kHi);
        const float centre[3] = {0, 0, -1};
        windAsModelsDo(box, centre);
        physfakes::placeAt(m, 20, 30, 0);
        std::memcpy(box->matrix, m, sizeof m);
        physBuildObjectCollider(box, physGetObjectSpace(), PHYS_CAT_BUILDING, 0);
        ASSERT_NE(box->collider, nullptr);
        for (const Ray& r : boxRays)
            EXPECT_NEAR(physRayDepth(PHYS_CAT_BUILDING, 100, r.from, r.dir, true), r.depth, 1e-4)
                << r.dir[0] << " " << r.dir[1] << " " << r.dir[2];
    }
    {
        SCOPED_TRACE("an instance of a loaded model");
        POOL_OBJECT* model = physfakes::makeHouseModel("hut");
        const float centre[3] = {0, 0, -4};
        windAsModelsDo(model->root->child, centre);
        physfakes::placeAt(m, 50, 50, 0);
        OBJECT* inst = obpoolCreateInstanceAt(model, m);
        physAttachTreeColliders(inst, physGetObjectSpace(), PHYS_CAT_GROUND, 0, false, true, false, nullptr);
        ASSERT_NE(model->root->child->collider, nullptr) << "the node's shared mesh";
        for (const Ray& r : houseRays)
            EXPECT_NEAR(physRayDepth(PHYS_CAT_BUILDING, 200, r.from, r.dir, true), r.depth, 1e-4)
                << r.dir[0] << " " << r.dir[1] << " " << r.dir[2];
    }
}

struct SkipRow {
    const char* texture;
    uint32_t flags2;
    bool collides;
};

class SkipRules : public World, public ::testing::WithParamInterface<SkipRow> {};

TEST_P(SkipRules, TextureAndFlagsDecide)
{
    const SkipRow& r = GetParam();
    OBJECT* box = physfakes::makeBox("box", kLo, kHi);
    box->textureName = r.texture;
    box->flags2 |= r.flags2;
    physBuildObjectCollider(box, physGetObjectSpace(), PHYS_CAT_GROUND, 0);
    EXPECT_EQ(box->collider != nullptr, r.collides);
}

INSTANTIATE_TEST_SUITE_P(Rows, SkipRules,
                         ::testing::Values(SkipRow{nullptr, 0, true}, SkipRow{"brick", 0, true},
                                           SkipRow{"clouds", 0, false}, SkipRow{"CLOUDS", 0, false},
                                           SkipRow{"MetalRail", 0, false}, SkipRow{"cloudsx", 0, true},
                                           SkipRow{nullptr, OBJECT2_TREES, false}),
                         [](const ::testing::TestParamInfo<SkipRow>& i) { return "row" + std::to_string(i.index); });

TEST_F(World, CategoryZeroGivesNoCollider)
{
    OBJECT* box = physfakes::makeBox("box", kLo, kHi);
    obSetComment(box, "ode=31");
    physBuildObjectCollider(box, physGetObjectSpace(), PHYS_CAT_GROUND, 0);
    EXPECT_EQ(box->collider, nullptr);
    OBJECT* tracked = physfakes::makeBox("tracked", kLo, kHi);
    tracked->flags3 |= OBJECT3_TRACKED;
    EXPECT_EQ(physCategoryForObjectRecord(PHYS_CAT_GROUND, tracked), PHYS_CAT_GROUND | PHYS_CAT_STO);
    EXPECT_EQ(physCategoryForObjectRecord(7, nullptr), 7u);
}

// A root with a chain member, two children (one with a grandchild) and a sibling.
class Trees : public World {
protected:
    void SetUp() override
    {
        World::SetUp();
        root = physfakes::makeBox("root", kLo, kHi);
        member = physfakes::makeBox("member", kLo, kHi);
        ASSERT_EQ(obAttachChain(root, member), 1);
        a = physfakes::makeBox("a", kLo, kHi);
        b = physfakes::makeBox("b", kLo, kHi);
        grand = physfakes::makeBox("grand", kLo, kHi);
        sib = physfakes::makeBox("sib", kLo, kHi);
        root->child = a;
        a->parent = b->parent = root;
        a->sibling = b;
        b->child = grand;
        grand->parent = b;
        root->sibling = sib;
    }
    std::vector<OBJECT*> all() const { return {root, member, a, b, grand, sib}; }
    OBJECT *root, *member, *a, *b, *grand, *sib;
};

TEST_F(Trees, WalkReachesChainChildrenAndSiblingsOnlyWhenAsked)
{
    physAttachTreeColliders(root, physGetObjectSpace(), PHYS_CAT_GROUND, 0, false, true, false, nullptr);
    for (OBJECT* o : {root, member, a, b, grand})
        EXPECT_NE(o->collider, nullptr) << o->name;
    EXPECT_EQ(sib->collider, nullptr);
    physAttachTreeColliders(root, physGetObjectSpace(), PHYS_CAT_GROUND, 0, true, true, false, nullptr);
    EXPECT_NE(sib->collider, nullptr);
    physEnableTreeColliders(root, false, false);
    for (OBJECT* o : {root, member, a, b, grand})
        EXPECT_FALSE(dGeomIsEnabled(o->collider->geoms[0].geom)) << o->name;
    EXPECT_TRUE(dGeomIsEnabled(sib->collider->geoms[0].geom));
    physDestroyTreeColliders(root, false);
    for (OBJECT* o : {root, member, a, b, grand})
        EXPECT_EQ(o->collider, nullptr) << o->name;
    EXPECT_NE(sib->collider, nullptr);
    physDestroyTreeColliders(root, true);
    EXPECT_EQ(sib->collider, nullptr);
}

TEST_F(Trees, OwnSpaceLeadsBackToTheOwner)
{
    int owner = 0;
    dSpaceID s = physAttachTreeColliders(root, physGetVehicleSpace(), PHYS_CAT_GROUNDVEHICLE, PHYS_CAT_AMMO, false,
                                         false, true, &owner);
    ASSERT_NE(s, physGetVehicleSpace());
    EXPECT_EQ(dGeomGetData((dGeomID)s), &owner);
    EXPECT_EQ(physGeomGetOwnerSpace(grand->collider->geoms[0].geom), s);
    EXPECT_TRUE(dGeomGetCategoryBits((dGeomID)physGetVehicleSpace()) & PHYS_CAT_GROUNDVEHICLE);
    physDestroyTreeColliders(root, false);
    dSpaceDestroy(s);
}

TEST_F(Trees, NodeCollidersFollowTheFlags)
{
    b->flags &= ~OBJECT_VISIBLE;
    EXPECT_EQ(physBuildNodeColliders(nullptr, root, false, false), 5);
    EXPECT_EQ(physBuildNodeColliders(nullptr, root, false, false), 0); // already built
    EXPECT_EQ(physBuildNodeColliders(nullptr, root, true, true), 1);   // the sibling
    EXPECT_EQ(b->collider, nullptr);                                   // hidden: dropped
    EXPECT_NE(grand->collider, nullptr);
}

TEST_F(World, ShutdownWithCollidersLeftLetsGoOfTheirGeoms)
{
    OBJECT* box = physfakes::makeBox("box", kLo, kHi);
    physBuildObjectCollider(box, physGetObjectSpace(), PHYS_CAT_GROUND, 0);
    ASSERT_NE(box->collider, nullptr);
    physDestroyWorld(); // out of order: the object still holds its collider
    EXPECT_TRUE(box->collider->geoms.empty());
    physCreateWorld();
}

} // namespace
