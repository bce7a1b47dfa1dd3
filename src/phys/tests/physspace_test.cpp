// Spaces, category bits, the category of placed objects, queries and ray casts against a town.
#include "phys/physspace.h"
#include "phys/phys_local.h"
#include "phys/physcollider.h"

#include "../../../tests/fakes/phys_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using physfakes::World;

// A parent space has to advertise at least what its children hold, or a query for a category would
// stop at the parent and miss the geoms below. So the object space expects its own 0x98080FE
// joined with the 0x4080FE of the cell parent inside it, which makes 0x9C080FE.
TEST_F(World, FixedSpacesAdvertiseWhatTheyHold)
{
    EXPECT_EQ(dGeomGetCategoryBits((dGeomID)physGetCellParentSpace()), 0x4080FEu);
    EXPECT_EQ(dGeomGetCategoryBits((dGeomID)physGetTreeSpace()), 0x8u);
    EXPECT_EQ(dGeomGetCategoryBits((dGeomID)physGetAmmoSpace()), 0x11000u);
    EXPECT_EQ(dGeomGetCategoryBits((dGeomID)physGetObjectSpace()), 0x98080FEu | 0x4080FEu);
    // The bits come back as an unsigned long, which has 64 bits on some platforms, so just the low
    // 32 are compared.
    EXPECT_EQ(dGeomGetCategoryBits((dGeomID)physGetRootSpace()) & 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The ammo space has no parent: a query on the object space does not reach ammo by walking
    // down, while the cell parent does hang under the object space.
    EXPECT_EQ(dGeomGetSpace((dGeomID)physGetAmmoSpace()), nullptr);
    EXPECT_EQ(dGeomGetSpace((dGeomID)physGetCellParentSpace()), physGetObjectSpace());
    EXPECT_EQ(dGeomGetCollideBits((dGeomID)physGetObjectSpace()), 0u);
    // With cleanup 1 ODE destroys the geoms along with the tree space. With cleanup 0 the geoms of
    // the object space outlive it and must be destroyed by whoever made them.
    EXPECT_EQ(dSpaceGetCleanup(physGetTreeSpace()), 1);
    EXPECT_EQ(dSpaceGetCleanup(physGetObjectSpace()), 0);
}

// The cells are squares of 12800 m, so -100 / 12800 is about -0.008 and its floor is -1. Cutting
// towards zero would give 0 and put both sides of the axis into one cell.
TEST_F(World, CellKeysUseFloorAndEachQuadTreeIsCentredOnItsSquare)
{
    int32_t kx, ky;
    physCellKey(-100, 100, &kx, &ky);
    EXPECT_EQ(kx, -1);
    EXPECT_EQ(ky, 0);
    dSpaceID a = physGetCellSpace(-100, 0), b = physGetCellSpace(100, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // 12799 is the last whole metre of cell 0, so the same space must come back instead of a new
    // one.
    EXPECT_EQ(physGetCellSpace(12799, 5), b);
    // NaN and infinity have no cell. The lookup answers null for them and makes no space, so a
    // caller has to check the result.
    EXPECT_EQ(physGetCellSpace(std::nan(""), 0), nullptr);
    EXPECT_EQ(physGetCellSpace(0, INFINITY), nullptr);
    EXPECT_EQ(dSpaceGetClass(a), dQuadTreeSpaceClass);
    EXPECT_EQ(dGeomGetSpace((dGeomID)a), physGetCellParentSpace());
    // A box at the middle of the negative cell goes in and the cell finds it again.
    dGeomID box = dCreateBox(a, 1, 1, 1);
    // The square of cell (-1, 0) runs from -12800 to 0 in x and from 0 to 12800 in y, which puts
    // its centre at (-6400, 6400). A quadtree centred elsewhere might not find the box again.
    dGeomSetPosition(box, -6400, 6400, 0);
    physSetCollideBits(box, PHYS_CAT_BUILDING, 0);
    // Setting the bits on the box also raised them on the cell that holds it.
    EXPECT_TRUE(dGeomGetCategoryBits((dGeomID)a) & PHYS_CAT_BUILDING);
    const double o[3] = {-6400, 6400, 10}, d[3] = {0, 0, -1};
    // The unit box reaches up to z = 0.5 and the ray starts at z = 10, so it travels 9.5 before it
    // hits.
    EXPECT_NEAR(physRayDepth(PHYS_CAT_BUILDING, 20, o, d, true), 9.5, 1e-6);
    dGeomDestroy(box);
}

// Names come lowest bit first: 0x21 is 0x1 and 0x20, noragdoll and then building. A full mask
// collapses to the single name "all", and bits 28, 29 and 31 share one name that is listed once.
TEST(Categories, NamesOfMasks)
{
    EXPECT_TRUE(physCategoryNames(0).empty());
    EXPECT_EQ(physCategoryNames(0xFFFFFFFFu), std::vector<std::string>{"all"});
    EXPECT_EQ(physCategoryNames(0x21), (std::vector<std::string>{"noragdoll", "building"}));
    EXPECT_EQ(physCategoryNames(1u << 28 | 1u << 29 | 1u << 31), std::vector<std::string>{"volume"});
    EXPECT_EQ(physCategoryNames(0x200), std::vector<std::string>{"groundvehicle"});
}

// One case of the category rules. The path and the comment may both be null, which stands for an
// object without them.
struct CategoryRow {
    uint32_t flags;
    const char* path;
    const char* comment;
    uint32_t expected;
};

class CategoryForObject : public ::testing::TestWithParam<CategoryRow> {};

TEST_P(CategoryForObject, FromFlagsPathAndTags)
{
    const CategoryRow& r = GetParam();
    // The last argument stays 3 in all rows, so the result varies with flags, path and comment
    // alone. The null checks in the message keep a null pointer out of the stream.
    EXPECT_EQ(physCategoryForObject(r.flags, r.path, r.comment, 3), r.expected)
        << (r.path ? r.path : "-") << " / " << (r.comment ? r.comment : "-");
}

// With the ground bit 0x2 set, the path picks the kind: bld gives 0x20, brdg 0x40, ag and spwn
// 0x80, and misc leaves 0x2. Tags then add bits: nofire adds 0x80000, capture adds 0x40020, and
// ode=0 adds 0x1, so the barn becomes 0x21. Text that is no number counts as ode=0. The values 29,
// 40 and -1 take the ground bit away. Flag 0x400000 turns plain ground into building, 0x400020.
INSTANTIATE_TEST_SUITE_P(
    Rows, CategoryForObject,
    ::testing::Values(CategoryRow{0x2, "terrain\\bld\\barn", "ode=5\r\nnofire", 0x80020},
                      CategoryRow{0x2, "terrain\\bld\\barn", "ode=0", 0x21},
                      CategoryRow{0x2, "terrain\\brdg\\span", nullptr, 0x40},
                      CategoryRow{0x2, "terrain\\ag\\field", nullptr, 0x80},
                      CategoryRow{0x2, "terrain\\spwn\\depot", nullptr, 0x80},
                      CategoryRow{0x2, "terrain\\misc\\rock", nullptr, 0x2},
                      CategoryRow{0x2, nullptr, nullptr, 0x2},
                      CategoryRow{0x400002, "terrain\\misc\\rock", nullptr, 0x400020},
                      CategoryRow{0x8, "terrain\\bld\\barn", nullptr, 0x8}, // no ground bit: path unused
                      CategoryRow{0x2, nullptr, "ode=29", 0x0},
                      CategoryRow{0x2, nullptr, "ode=-1", 0x0},
                      CategoryRow{0x2800002, nullptr, "ode=40", 0x2800000}, // tile, sto survive
                      CategoryRow{0x2, nullptr, "capture", 0x40022},
                      CategoryRow{0x2, nullptr, "ode=x", 0x3}),
    [](const ::testing::TestParamInfo<CategoryRow>& i) { return "row" + std::to_string(i.index); });

// ---------------------------------------------------------------- the town

constexpr int kHouses = 2000;
// 2000 houses at 45 to a row fill 44 rows and put 20 in the last. The grid runs from -600 to 44 *
// 30 - 600 = 720 on both axes.
constexpr int kRow = 45;
// A house is 10 m wide, so 20 m stay free between neighbours and a ray or box aimed at one house
// does not touch the next.
constexpr double kSpacing = 30;

// Builds the town anew for each test: 2000 instances of one model, each attached in the cell space
// under its position, and one flat tile in the tile space below them all. Tests may therefore
// delete, hide or disable houses without harming one another.
class Town : public World {
protected:
    void SetUp() override
    {
        World::SetUp();
        model = physfakes::makeHouseModel("house");
        ASSERT_NE(model, nullptr);
        for (int i = 0; i < kHouses; i++) {
            double x, y;
            housePos(i, &x, &y);
            float m[16];
            physfakes::placeAt(m, x, y, 0);
            OBJECT* o = obpoolCreateInstanceAt(model, m);
            ASSERT_NE(o, nullptr);
            houses.push_back(o);
            // The space is looked up from the house's own position, since a house belongs in the
            // cell it stands in. The ground flag is passed in, yet the colliders come out as
            // building. The sixth argument is respectFlags, which skips hidden children.
            physAttachTreeColliders(o, physGetCellSpace(x, y), PHYS_CAT_GROUND, 0, false, true, false, nullptr);
        }
        // The tile reaches 2000 m each way from the origin, well past the last house at 720, so a
        // ray beside any house still finds ground at z = 0.
        tile = physfakes::makeTile("tile", 2000);
        physAttachTreeColliders(tile, physGetTileSpace(), PHYS_CAT_GROUND | PHYS_CAT_TILE, 0, false, true, false,
                                nullptr);
    }
    static void housePos(int i, double* x, double* y)
    {
        *x = (i % kRow) * kSpacing - 600; // straddles the cells -1 and 0
        *y = (i / kRow) * kSpacing - 600;
    }
    POOL_OBJECT* model = nullptr;
    std::vector<OBJECT*> houses;
    OBJECT* tile = nullptr;
};

// Instances do not copy the mesh. The model's node owns one collider, and each house has a
// transform collider that wraps its geom, which the wrappers count keeps track of.
TEST_F(Town, HousesShareOneNodeMeshAndLandInTwoCells)
{
    // The grid crosses 0 on both axes, so it touches the cells (-1, -1), (-1, 0), (0, -1) and (0,
    // 0).
    EXPECT_EQ(physCellSpaceCount(), 4u);
    OBJECT* node = model->root->child;
    ASSERT_NE(node->collider, nullptr);
    auto* nc = static_cast<physicsNodeCollider*>(node->collider);
    EXPECT_EQ(nc->wrappers, kHouses);
    EXPECT_EQ(houses[0]->collider, nullptr); // the group root has no triangles
    auto* tc = dynamic_cast<physicsTransformCollider*>(houses[0]->child->collider);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->category, PHYS_CAT_BUILDING);
    // A mask of 0 matches any collider here, unlike in a ray cast, where mask 0 finds nothing.
    EXPECT_TRUE(tc->matchesCategory(0));
    EXPECT_FALSE(tc->matchesCategory(PHYS_CAT_TREE));
    // The wrapped geom is the very one the model's node holds, not an equal copy. That sharing is
    // what keeps 2000 houses cheap.
    EXPECT_EQ(physTransformGeom(tc->geoms[0].geom), nc->geoms[0].geom);
    dSpaceID owner = physGeomGetOwnerSpace(tc->geoms[0].geom);
    double x, y;
    housePos(0, &x, &y);
    EXPECT_EQ(owner, physGetCellSpace(x, y));
}

// House 1234 is number 19 in row 27, at x = 19 * 30 - 600 = -30 and y = 27 * 30 - 600 = 210. From
// z = 100 the roof at 8 is 92 away, and both the floor and the ground at 0 are 100 away.
TEST_F(Town, DownwardRaysGiveHandComputedDepthsNearestFirst)
{
    double x, y;
    housePos(1234, &x, &y);
    const double o[3] = {x + 1, y + 2, 100}, d[3] = {0, 0, -1};
    // This result is checked in full before the next cast, so the test holds whether or not the
    // function reuses its buffer.
    const auto& all = physRayCast(PHYS_CAT_BUILDING | PHYS_CAT_GROUND, 200, o, d, false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NEAR(all[0].depth, 92, 1e-4); // roof
    EXPECT_NEAR(all[0].normal[2], 1, 1e-6);
    EXPECT_EQ(dGeomGetCategoryBits(all[0].geom2), PHYS_CAT_BUILDING);
    // The geom data names the child of this very instance, although the mesh behind it is shared
    // by all houses. This is how a hit is traced back to its object.
    EXPECT_EQ(dGeomGetData(all[0].geom2), houses[1234]->child);
    EXPECT_NEAR(all[1].depth, 100, 1e-4); // floor of the house (a back face) and the ground
    EXPECT_NEAR(all[2].depth, 100, 1e-4);
    for (size_t i = 1; i < all.size(); i++)
        EXPECT_LE(all[i - 1].depth, all[i].depth);
    EXPECT_NEAR(all[0].position[2], 8, 1e-4);

    const auto& facing = physRayCast(PHYS_CAT_BUILDING | PHYS_CAT_GROUND, 200, o, d, true);
    // The floor of the house looks down, away from a ray coming from above, so the facing test
    // drops it. The roof and the ground remain.
    ASSERT_EQ(facing.size(), 2u);
    EXPECT_NEAR(facing[0].depth, 92, 1e-4);
    EXPECT_NEAR(facing[1].depth, 100, 1e-4);
    EXPECT_EQ(dGeomGetCategoryBits(facing[1].geom2), PHYS_CAT_GROUND | PHYS_CAT_TILE);

    EXPECT_NEAR(physRayDepth(PHYS_CAT_TILE, 200, o, d, true), 100, 1e-4);
    // A depth of 0 means that nothing was hit. Mask 0 and a ray that ends too early both give it:
    // 50 m down from z = 100 stops far above the roof at 8.
    EXPECT_EQ(physRayDepth(0, 200, o, d, true), 0.0f);
    EXPECT_TRUE(physRayCast(0, 200, o, d, false).empty());
    EXPECT_EQ(physRayDepth(PHYS_CAT_BUILDING, 50, o, d, false), 0.0f); // too short
}

TEST_F(Town, SidewaysRayFacingOnlyDropsTheBackWall)
{
    double x, y;
    housePos(77, &x, &y);
    // Off the diagonals of the wall quads: a ray exactly on a shared edge may slip through.
    const double o[3] = {x - 12, y + 1, 3}, d[3] = {1, 0, 0};
    // The ray starts 12 m before the centre of the house. The near wall at -5 is 7 away and the
    // far wall at +5 is 17 away, so a length of 14 ends between them.
    const auto& shortRay = physRayCast(PHYS_CAT_BUILDING, 14, o, d, false);
    ASSERT_EQ(shortRay.size(), 1u); // the far wall lies beyond 14 m
    EXPECT_NEAR(shortRay[0].depth, 7, 1e-4);
    const auto& far = physRayCast(PHYS_CAT_BUILDING, 20, o, d, false);
    ASSERT_GE(far.size(), 2u);
    EXPECT_NEAR(far[0].depth, 7, 1e-4);
    EXPECT_NEAR(far[1].depth, 17, 1e-4);
    const auto& facing = physRayCast(PHYS_CAT_BUILDING, 20, o, d, true);
    ASSERT_EQ(facing.size(), 1u);
    EXPECT_NEAR(facing[0].depth, 7, 1e-4);
    // The normal points back towards the start of the ray, against its direction.
    EXPECT_NEAR(facing[0].normal[0], -1, 1e-6);
}

TEST_F(Town, WorldFrameRayFollowsThePhysicsOrigin)
{
    double x, y;
    housePos(5, &x, &y);
    physSetWorldOriginXY(1000, 2000);
    // The colliders were placed with the origin at 0: a world ray now lands 1000, 2000 off them.
    EXPECT_NEAR(physRayCastWorld(PHYS_CAT_BUILDING, 200, x + 1000.5, y + 2001, 50, 0, 0, -1, true), 42, 1e-4);
    EXPECT_NEAR(physRayCastWorld(PHYS_CAT_BUILDING, 200, x + 0.5, y + 1, 50, 0, 0, -1, false), 42, 1e-4);
    // The houses were placed for an origin at 0, so it is put back.
    physSetWorldOriginXY(0, 0);
}

TEST_F(Town, DestroyingOneInstanceLeavesTheOtherColliding)
{
    double x0, y0, x1, y1;
    housePos(10, &x0, &y0);
    housePos(11, &x1, &y1);
    // The pointer stays in the houses vector but must not be used from here on. The ray over the
    // empty place falls through to the ground at 100, and the neighbour 30 m away still answers
    // with its roof at 92.
    obDeleteTree(houses[10]);
    const double d[3] = {0, 0, -1};
    const double o0[3] = {x0 + 1, y0 + 2, 100}, o1[3] = {x1 + 1, y1 + 2, 100};
    EXPECT_NEAR(physRayDepth(PHYS_CAT_BUILDING | PHYS_CAT_GROUND, 200, o0, d, true), 100, 1e-4);
    EXPECT_NEAR(physRayDepth(PHYS_CAT_BUILDING | PHYS_CAT_GROUND, 200, o1, d, true), 92, 1e-4);
    auto* nc = static_cast<physicsNodeCollider*>(model->root->child->collider);
    EXPECT_EQ(nc->wrappers, kHouses - 1);
}

TEST_F(Town, RespectFlagsDropsHiddenChildren)
{
    double x, y;
    housePos(20, &x, &y);
    OBJECT* box = houses[20]->child;
    ASSERT_NE(box->collider, nullptr);
    box->flags &= ~OBJECT_VISIBLE;
    // Attaching again replaces the colliders the tree already has. With respectFlags the hidden
    // box ends with no collider at all, not merely a disabled one.
    physAttachTreeColliders(houses[20], physGetCellSpace(x, y), PHYS_CAT_GROUND, 0, false, true, false, nullptr);
    EXPECT_EQ(box->collider, nullptr);
    const double o[3] = {x + 1, y + 2, 100}, d[3] = {0, 0, -1};
    EXPECT_NEAR(physRayDepth(PHYS_CAT_BUILDING | PHYS_CAT_GROUND, 200, o, d, true), 100, 1e-4);
    // Without respectFlags the hidden child collides again.
    physAttachTreeColliders(houses[20], physGetCellSpace(x, y), PHYS_CAT_GROUND, 0, false, false, false, nullptr);
    EXPECT_NEAR(physRayDepth(PHYS_CAT_BUILDING | PHYS_CAT_GROUND, 200, o, d, true), 92, 1e-4);
}

TEST_F(Town, DisabledTreeStopsColliding)
{
    double x, y;
    housePos(30, &x, &y);
    // Disabling keeps the colliders attached, so enabling them again is enough to bring the house
    // back without a new attach.
    physEnableTreeColliders(houses[30], false, false);
    const double o[3] = {x + 1, y + 2, 100}, d[3] = {0, 0, -1};
    EXPECT_NEAR(physRayDepth(PHYS_CAT_BUILDING | PHYS_CAT_GROUND, 200, o, d, true), 100, 1e-4);
    physEnableTreeColliders(houses[30], true, false);
    EXPECT_NEAR(physRayDepth(PHYS_CAT_BUILDING | PHYS_CAT_GROUND, 200, o, d, true), 92, 1e-4);
}

// A query of a box standing in a house: the broad phase finds the same contacts as the plain
// collision of the own space.
TEST_F(Town, BoundingBoxBroadPhaseMatchesPlainCollision)
{
    double x, y;
    housePos(300, &x, &y);
    colliderQuery a(nullptr, true), b(nullptr, true);
    // A new query uses the bounding box phase, so b has to be switched to the plain one to give
    // the reference.
    b.setBoundingBoxMode(false);
    for (colliderQuery* q : {&a, &b}) {
        dGeomID g = dCreateBox(nullptr, 1, 1, 1);
        // The unit box spans x + 4.3 to x + 5.3 and so straddles the wall at x + 5. At z = 2 its
        // underside is 1.5 m above the ground.
        dGeomSetPosition(g, x + 4.8, y + 0.3, 2);
        q->addGeom(g, PHYS_CAT_DEBRIS, PHYS_CAT_BUILDING | PHYS_CAT_GROUND);
        EXPECT_EQ(q->ownGeoms().size(), 1u);
        EXPECT_TRUE(q->run(false));
    }
    auto& ca = a.contacts(true);
    auto& cb = b.contacts(true);
    ASSERT_EQ(ca.size(), cb.size());
    ASSERT_FALSE(ca.empty());
    // Pairs are compared index by index, so both modes must agree on the order as well as on the
    // contacts.
    for (size_t i = 0; i < ca.size(); i++) {
        EXPECT_NEAR(ca[i].depth, cb[i].depth, 1e-9);
        EXPECT_EQ(ca[i].geom1, a.ownGeoms()[0]);
        EXPECT_EQ(ca[i].geom2, cb[i].geom2);
    }
    // Without this check, contacts with something other than the wall would satisfy the comparison
    // above too.
    bool sawWall = false;
    for (const auto& c : ca)
        if (dGeomGetCategoryBits(c.geom2) == PHYS_CAT_BUILDING) {
            sawWall = true;
            EXPECT_GT(std::fabs(c.normal[0]), 0.5); // across the wall
        }
    EXPECT_TRUE(sawWall);
}

// Capsules of many sizes and slants in, on, touching and beside houses (placements mirror the
// render frame, some turn) and sheds, and on the ground: the broad phase, which proves pairs
// empty before asking ODE, gives exactly the contacts of the plain collision.
TEST_F(Town, CapsuleQueriesGiveExactlyThePlainContacts)
{
    std::vector<std::array<double, 3>> targets; // x, y, turn (radians)
    for (int i : {0, 500, 1234})
        targets.push_back({0, 0, 0}), housePos(i, &targets.back()[0], &targets.back()[1]);
    // The two turned houses stand at (0, 800) and (40, 800), north of the last row at 720 and
    // clear of the town.
    for (double turn : {M_PI / 2, 0.4}) {
        const double x = turn > 1 ? 0 : 40, y = 800;
        float m[16];
        physfakes::placeAt(m, x, y, 0);
        const float c = (float)std::cos(turn), s = (float)std::sin(turn);
        // The matrix is stored by columns: m[0], m[1] are the turned x axis (c, s) and m[4], m[5]
        // the turned y axis (-s, c).
        m[0] = c, m[4] = -s, m[1] = s, m[5] = c;
        OBJECT* o = obpoolCreateInstanceAt(model, m);
        ASSERT_NE(o, nullptr);
        physAttachTreeColliders(o, physGetCellSpace(x, y), PHYS_CAT_GROUND, 0, false, true, false, nullptr);
        targets.push_back({x, y, turn});
    }
    // Sheds: meshes straight in a space, posed on the geom, one mirrored, each with a blade a
    // metre off one wall too thin for a trusted normal (only ODE's own arithmetic judges it).
    std::vector<std::unique_ptr<physicsObjectCollider>> sheds;
    // The second shed has its x coordinates negated here and negated again by its pose below. Both
    // therefore stand in the world with the same shape, and one set of local capsule positions
    // serves both.
    for (int mirror = 0; mirror < 2; mirror++) {
        const double sx = mirror ? -1 : 1;
        std::vector<float> v;
        // The bits of i choose the corner: bit 0 the x side, bit 1 the y side, bit 2 floor or
        // roof. Corner 5 is (5, -5, 8) in the first shed.
        for (int i = 0; i < 8; i++)
            v.insert(v.end(), {(float)(sx * ((i & 1) ? 5 : -5)), (float)((i & 2) ? 5 : -5), (float)((i & 4) ? 8 : 0)});
        v.insert(v.end(), {0, -6, 0, (float)sx, -6, 1e-5f, (float)(2 * sx), -6, 0});
        std::vector<uint16_t> idx;
        // Each quad is cut into two triangles along its first diagonal, which gives 36 indices.
        // The blade, vertices 8 to 10, adds 3 more after the winding swap and so keeps its own
        // order.
        static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& q : quads)
            for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]})
                idx.push_back((uint16_t)k);
        if (mirror) // the mirror turns the winding back
            for (size_t k = 0; k < idx.size(); k += 3)
                std::swap(idx[k + 1], idx[k + 2]);
        idx.insert(idx.end(), {8, 9, 10});
        auto c = std::make_unique<physicsObjectCollider>(physGetTileSpace(), PHYS_CAT_GROUND, 0);
        // The strides are in bytes: 12 for three floats and 6 for three 16-bit indices. The call
        // returns 0 when the mesh was accepted.
        ASSERT_EQ(c->addTriMesh(v.data(), 12, 11, idx.data(), 6, (int)idx.size(), nullptr, nullptr), 0);
        const double x = 100 + 40 * mirror, y = 800, turn = 0.3;
        dMatrix3 r;
        dRFromAxisAndAngle(r, 0, 0, 1, turn);
        // Negating the first entry of each row flips the x axis, which makes the rotation a
        // mirrored one.
        if (mirror)
            for (int row = 0; row < 3; row++)
                r[row * 4] = -r[row * 4];
        dGeomSetPosition(c->geoms[0].geom, x, y, 0);
        dGeomSetRotation(c->geoms[0].geom, r);
        targets.push_back({x, y, turn});
        sheds.push_back(std::move(c));
    }
    // The constant seed makes a round and capsule named in a failure come up again on the next run
    // with the same library.
    std::mt19937 rng(34);
    auto uni = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    size_t total = 0, emptyRounds = 0;
    for (int round = 0; round < 210; round++) {
        // There are seven targets (three houses of the grid, two turned ones, two sheds), so 210
        // rounds visit each of them 30 times.
        const auto& t = targets[round % targets.size()];
        colliderQuery a(nullptr, true), b(nullptr, true);
        b.setBoundingBoxMode(false);
        for (int k = 0; k < 6; k++) {
            const double radius = uni(0.05, 1.0), length = uni(0, 3);
            double local[3] = {uni(-7, 7), uni(-7, 7), uni(-1.5, 10)};
            dMatrix3 r;
            dRFromAxisAndAngle(r, uni(-1, 1), uni(-1, 1), uni(-1, 1) + 1e-3, uni(0, 2 * M_PI));
            // Three values out of five build the touching poses that random placement would almost
            // never hit. The other two keep the random pose.
            switch (rng() % 5) {
            case 0: // upright, touching the wall at x = 5 from outside, or centred on it
                dRSetIdentity(r);
                local[0] = 5 + (rng() % 2 ? radius : 0);
                // length / 2 + radius would stand the capsule exactly on the ground, and the 0.2
                // sinks it in. With radius 0.5 and length 2 the centre is at 1.3 and the bottom at
                // -0.2.
                local[2] = length / 2 + radius - 0.2;
                break;
            case 1: // lying on the roof
                dRFromAxisAndAngle(r, 0, 1, 0, M_PI / 2);
                local[2] = 8 + radius;
                break;
            case 2: // lying along where the sheds' blades stand
                dRFromAxisAndAngle(r, 0, 1, 0, M_PI / 2);
                local[0] = uni(0, 2), local[1] = -6 + uni(-0.5, 0.5) * radius, local[2] = uni(0, radius);
                break;
            default:
                break;
            }
            const double c = std::cos(t[2]), s = std::sin(t[2]);
            const double px = t[0] + c * local[0] - s * local[1], py = t[1] + s * local[0] + c * local[1];
            // Both queries get a capsule with exactly the same numbers, each its own geom, since a
            // geom is handed to a single query.
            for (colliderQuery* q : {&a, &b}) {
                dGeomID g = dCreateCapsule(nullptr, radius, length);
                dGeomSetPosition(g, px, py, local[2]);
                dGeomSetRotation(g, r);
                q->addGeom(g, PHYS_CAT_DEBRIS, 0x98080FE);
            }
        }
        EXPECT_EQ(a.run(true), b.run(true));
        for (size_t k = 0; k < a.ownGeoms().size(); k++) {
            std::vector<colliderContact> ca, cb;
            a.contactsOf(a.ownGeoms()[k], ca, false);
            b.contactsOf(b.ownGeoms()[k], cb, false);
            // The key leaves geom1 out, because the two queries own different capsules. All the
            // rest is compared exactly, without a tolerance: skipping empty pairs must not change
            // a single bit of the contacts.
            auto key = [](const colliderContact& c) {
                return std::make_tuple(c.geom2, c.depth, c.position[0], c.position[1], c.position[2], c.normal[0],
                                       c.normal[1], c.normal[2], c.side);
            };
            auto order = [&key](const colliderContact& x, const colliderContact& y) { return key(x) < key(y); };
            // The two phases may visit the world in a different order, so the lists are sorted
            // before they are matched.
            std::sort(ca.begin(), ca.end(), order);
            std::sort(cb.begin(), cb.end(), order);
            ASSERT_EQ(ca.size(), cb.size()) << "round " << round << " capsule " << k;
            for (size_t i = 0; i < ca.size(); i++)
                EXPECT_TRUE(key(ca[i]) == key(cb[i])) << "round " << round << " capsule " << k;
            total += ca.size();
        }
        emptyRounds += a.contacts(false).empty();
    }
    // These two bounds keep the test from passing on nothing: there must have been real contacts,
    // and also rounds in which none were found.
    EXPECT_GT(total, 100u);
    EXPECT_GT(emptyRounds, 0u);
}

TEST_F(World, QueryCachesUntilDirtyAndContactsOfAppends)
{
    dGeomID ground = dCreateBox(physGetTileSpace(), 10, 10, 1);
    dGeomSetPosition(ground, 0, 0, -0.5);
    physSetCollideBits(ground, PHYS_CAT_GROUND, 0);
    colliderQuery q(nullptr, true);
    EXPECT_TRUE(q.contacts(false).empty());
    dGeomID s = dCreateSphere(nullptr, 1);
    // The sphere of radius 1 at height 0.9 reaches down to -0.1, and the ground box has its top at
    // 0, so they overlap by 0.1.
    dGeomSetPosition(s, 0, 0, 0.9);
    q.addGeom(s, PHYS_CAT_DEBRIS, PHYS_CAT_GROUND);
    ASSERT_TRUE(q.run(false));
    ASSERT_EQ(q.contacts(true).size(), 1u);
    EXPECT_NEAR(q.contacts(false)[0].depth, 0.1, 1e-9);
    EXPECT_NEAR(q.contacts(false)[0].normal[2], 1, 1e-9); // moving the sphere up separates
    dGeomSetPosition(s, 0, 0, 5);
    // Moving a geom through ODE does not mark the query dirty. A caller who has moved something
    // must pass true to get a new answer.
    EXPECT_TRUE(q.run(false)); // not dirty: the old answer
    EXPECT_EQ(q.contacts(false).size(), 1u);
    std::vector<colliderContact> out;
    // The one contact is found from either of its sides, and contactsOf adds to the vector without
    // clearing it, so two calls leave two entries.
    EXPECT_TRUE(q.contactsOf(s, out, true));
    EXPECT_TRUE(q.contactsOf(ground, out, true));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_FALSE(q.run(true));
    EXPECT_TRUE(q.contacts(false).empty());
    // Mask 0: nothing.
    dGeomSetPosition(s, 0, 0, 0.9);
    q.setBits(PHYS_CAT_DEBRIS, 0);
    EXPECT_FALSE(q.run(true));
    q.clearBits();
    EXPECT_EQ(dGeomGetCategoryBits((dGeomID)q.space()), 0u);
    dGeomDestroy(ground);
}

// ODE hands a pair of spaces over in either order (by their sizes); every contact still comes
// out as (own geom, world geom) with the normal pushing the own geom out.
TEST_F(World, ContactsKeepTheirSidesWhicheverOrderThePairArrives)
{
    // The extra geoms change how many each space holds, from one to four on either side, so the
    // nine combinations cover both orders and the ties.
    for (int worldExtra : {0, 1, 3}) {
        for (int ownExtra : {0, 1, 3}) {
            std::vector<dGeomID> made;
            dGeomID ground = dCreateBox(physGetTileSpace(), 10, 10, 1);
            dGeomSetPosition(ground, 0, 0, -0.5);
            physSetCollideBits(ground, PHYS_CAT_GROUND, 0);
            for (int i = 0; i < worldExtra; ++i) {
                made.push_back(dCreateBox(physGetTileSpace(), 1, 1, 1));
                dGeomSetPosition(made.back(), 100.0 + 10 * i, 100, 100);
                physSetCollideBits(made.back(), PHYS_CAT_GROUND, 0);
            }
            {
                // The query lives in an inner block, so it is gone before the world geoms are
                // destroyed.
                colliderQuery q(nullptr, true);
                dGeomID s = dCreateSphere(nullptr, 1);
                dGeomSetPosition(s, 0, 0, 0.9);
                q.addGeom(s, PHYS_CAT_DEBRIS, PHYS_CAT_GROUND);
                for (int i = 0; i < ownExtra; ++i) {
                    dGeomID far = dCreateSphere(nullptr, 0.5);
                    dGeomSetPosition(far, -100.0 - 10 * i, -100, 50);
                    q.addGeom(far, PHYS_CAT_DEBRIS, PHYS_CAT_GROUND);
                }
                ASSERT_TRUE(q.run(true)) << worldExtra << " " << ownExtra;
                ASSERT_EQ(q.contacts(false).size(), 1u) << worldExtra << " " << ownExtra;
                const colliderContact& c = q.contacts(false)[0];
                EXPECT_EQ(c.geom1, s) << worldExtra << " " << ownExtra;
                EXPECT_EQ(c.geom2, ground) << worldExtra << " " << ownExtra;
                EXPECT_NEAR(c.normal[2], 1, 1e-9) << worldExtra << " " << ownExtra;
            }
            // The extras have to go before the next combination, or the tile space would keep
            // growing and worldExtra would no longer tell its size.
            for (dGeomID g : made)
                dGeomDestroy(g);
            dGeomDestroy(ground);
        }
    }
}

// An own space may hold spaces of its own (a simple one for a tree's colliders): both phases
// reach the geoms inside them.
TEST_F(World, QueriesReachGeomsInSpacesNestedInTheOwnSpace)
{
    dGeomID ground = dCreateBox(physGetTileSpace(), 10, 10, 1);
    dGeomSetPosition(ground, 0, 0, -0.5);
    physSetCollideBits(ground, PHYS_CAT_GROUND, 0);
    for (bool box : {true, false}) {
        colliderQuery q(nullptr, true);
        q.setBoundingBoxMode(box);
        dSpaceID inner = dSimpleSpaceCreate(q.space());
        dSpaceSetCleanup(inner, 1);
        // ODE filters spaces by their bits as it does geoms. Since addGeom is not used here, the
        // inner space, the sphere and the own space each get their bits by hand. A space left
        // without them could be passed over together with its contents.
        physSetCollideBits((dGeomID)inner, PHYS_CAT_DEBRIS, PHYS_CAT_GROUND);
        dGeomID s = dCreateSphere(inner, 1);
        dGeomSetPosition(s, 0, 0, 0.9);
        physSetCollideBits(s, PHYS_CAT_DEBRIS, PHYS_CAT_GROUND);
        physSetCollideBits((dGeomID)q.space(), PHYS_CAT_DEBRIS, PHYS_CAT_GROUND);
        ASSERT_TRUE(q.run(true)) << "box " << box;
        ASSERT_EQ(q.contacts(false).size(), 1u) << "box " << box;
        EXPECT_EQ(q.contacts(false)[0].geom1, s) << "box " << box;
        EXPECT_NEAR(q.contacts(false)[0].depth, 0.1, 1e-9) << "box " << box;
    }
    dGeomDestroy(ground);
}

// A rod 10 m long along one axis reaches a box 4 m out along that axis: the broad phase's box
// spans the own bounds on every axis, not only the first.
TEST_F(World, BroadPhaseReachesAlongEachAxisOfTheOwnBounds)
{
    // The rod spans 95 to 105 along its long axis and the target 103.5 to 104.5. Across that axis
    // the rod is 0.2 thick, so a box built from the wrong extent would miss the target.
    for (int axis = 0; axis < 3; axis++) {
        double rod[3] = {0.2, 0.2, 0.2}, at[3] = {100, 100, 100};
        rod[axis] = 10;
        dGeomID target = dCreateBox(physGetBlockSpace(), 1, 1, 1);
        at[axis] += 4;
        dGeomSetPosition(target, at[0], at[1], at[2]);
        physSetCollideBits(target, PHYS_CAT_BUILDING, 0);
        colliderQuery q(nullptr, true);
        dGeomID g = dCreateBox(nullptr, rod[0], rod[1], rod[2]);
        dGeomSetPosition(g, 100, 100, 100);
        q.addGeom(g, PHYS_CAT_DEBRIS, PHYS_CAT_BUILDING);
        EXPECT_TRUE(q.run(true)) << "axis " << axis;
        for (const colliderContact& c : q.contacts(false))
            EXPECT_EQ(c.geom2, target);
        dGeomDestroy(target);
    }
}

TEST_F(World, DirectionFilterTurnsOffForZeroAndUnusableDirections)
{
    colliderQuery q(nullptr, false);
    q.setDirectionFilter(0, 0, 2);
    EXPECT_TRUE(q.filterOn());
    q.setDirectionFilter(0, 0, 0);
    EXPECT_FALSE(q.filterOn());
    q.setDirectionFilter(std::nan(""), 0, 1);
    EXPECT_FALSE(q.filterOn());
    q.setDirectionFilter(INFINITY, 0, 0);
    EXPECT_FALSE(q.filterOn());
    // The square of 1e-300 is far below the range of a double, so a check on the squared length
    // would take this direction for zero.
    q.setDirectionFilter(1e-300, 0, 0); // tiny but normalisable
    EXPECT_TRUE(q.filterOn());
    q.setMaxContacts(0);
    // A request above the limit is cut down to 32.
    q.setMaxContacts(40);
    EXPECT_EQ(q.maxContacts(), 32);
    EXPECT_TRUE(q.tested().empty());
    q.addTestGeom(nullptr);
    EXPECT_TRUE(q.tested().empty());
    q.setTestGeom((dGeomID)physGetTileSpace());
    EXPECT_EQ(q.tested().size(), 1u);
    EXPECT_FALSE(q.run(true)); // empty own space finds nothing
}

// Setting bits replaces them on the geom but only adds them to the spaces above it, here through
// two levels up to the object space. The spaces may thus advertise more than they hold. That costs
// a needless look but loses no contact.
TEST_F(World, BitsOrUpwardAndSetReplacesOnTheGeomOnly)
{
    dSpaceID cell = physGetCellSpace(10, 10);
    dGeomID g = dCreateSphere(cell, 1);
    physSetCollideBits(g, PHYS_CAT_HULK, PHYS_CAT_AMMO);
    EXPECT_EQ(dGeomGetCategoryBits(g), PHYS_CAT_HULK);
    EXPECT_TRUE(dGeomGetCategoryBits((dGeomID)cell) & PHYS_CAT_HULK);
    EXPECT_TRUE(dGeomGetCollideBits((dGeomID)physGetObjectSpace()) & PHYS_CAT_AMMO);
    physSetCollideBits(g, PHYS_CAT_TREE, 0);
    EXPECT_EQ(dGeomGetCategoryBits(g), PHYS_CAT_TREE);
    EXPECT_TRUE(dGeomGetCategoryBits((dGeomID)cell) & PHYS_CAT_HULK); // never removed from spaces
    EXPECT_TRUE(physGeomHasCategory(g, PHYS_CAT_TREE));
    EXPECT_FALSE(physGeomHasCategory(nullptr, ~0u));
    // 6 and 2 share bit 1, while 4 and 2 share nothing.
    EXPECT_TRUE(physMaskTest(6, 2));
    EXPECT_FALSE(physMaskTest(4, 2));
    // A null geom is accepted and ignored.
    physSetCollideBits(nullptr, 1, 1);
    dGeomDestroy(g);
}

TEST_F(World, DebugContactNamesWrap)
{
    physDebugClearLines();
    const double p[3] = {1, 2, 3}, n[3] = {0, 0, 2};
    // Unnamed contacts take their names from a ring, so 1000 of them leave just
    // PHYS_DEBUG_CONTACT_NAMES lines, the newest overwriting the oldest.
    for (int i = 0; i < 1000; i++)
        physDebugDrawContact(p, n, 0, nullptr, 1);
    EXPECT_EQ(physDebugLineCount(), (size_t)PHYS_DEBUG_CONTACT_NAMES);
    physDebugDrawContact(p, n, 0x12345678, "mine", 2);
    const physDebugLine* l = physDebugFindLine("mine");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->colour, 0x12345678u);
    // Debug lines are kept in the render frame, whose z points down: physics heights 3 and 5
    // become -3 and -5.
    EXPECT_FLOAT_EQ(l->from[2], -3);
    EXPECT_FLOAT_EQ(l->to[2], -5);
    const physDebugLine* c0 = physDebugFindLine("contact0");
    ASSERT_NE(c0, nullptr);
    // A colour of 0 asks for the default, which is what the unnamed contacts were given.
    EXPECT_EQ(c0->colour, 0xFF00FF00u);
    physDebugClearLines();
}

} // namespace
