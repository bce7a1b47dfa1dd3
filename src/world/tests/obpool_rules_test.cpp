// What a model is from its path and nodes: class, place mode, flags, instance references, the
// predicates other areas ask, the box finders and the branch statistics.
#include "world/obpool.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct ClassRow {
    const char* path;
    int32_t cls;
};

// Each row is a separate test that compares one path's class number, so a failing entry names its
// own path.
class PoolClass : public ::testing::TestWithParam<ClassRow> {};

TEST_P(PoolClass, FromThePath)
{
    EXPECT_EQ(obpoolClassFromPath(GetParam().path), GetParam().cls) << GetParam().path;
}

// Forward slashes and upper case are accepted, as the third row shows. A cloud name outranks the
// folder: cloudhouse lies under bld, which alone gives 2, yet its class is 12. A terrain folder
// with no class of its own falls back to 9, and a path outside the known folders, or an empty one,
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    Paths, PoolClass,
    ::testing::Values(ClassRow{"terrain\\ag\\field", 1}, ClassRow{"terrain\\bld\\barn", 2},
                      ClassRow{"Terrain/BRDG/span", 3}, ClassRow{"terrain\\cap\\flag", 4},
                      ClassRow{"terrain\\cp\\tower", 5}, ClassRow{"terrain\\fac\\depot", 6},
                      ClassRow{"terrain\\grass\\tuft", 7}, ClassRow{"terrain\\spwn\\pad", 8},
                      ClassRow{"terrain\\to\\town", 9}, ClassRow{"terrain\\misc\\rock", 9},
                      ClassRow{"vehicles\\ground\\tank", 11}, ClassRow{"sky\\cloud01", 12},
                      ClassRow{"terrain\\bld\\cloudhouse", 12}, ClassRow{"props\\barrel", 0},
                      ClassRow{"", 0}));

struct PredRow {
    int32_t cls, type;
    bool keeps, wants, instanceGeometry;
};

class PoolPredicates : public ::testing::TestWithParam<PredRow> {};

// The model is zeroed and has no nodes, so the three predicates must answer from the class and
// type alone.
TEST_P(PoolPredicates, ByClassAndType)
{
    POOL_OBJECT m{};
    m.modelClass = GetParam().cls;
    m.type = GetParam().type;
    EXPECT_EQ(obpoolKeepsStoredTransform(&m), GetParam().keeps);
    EXPECT_EQ(obpoolWantsNodeCollider(&m), GetParam().wants);
    EXPECT_EQ(obpoolHasInstanceGeometry(&m), GetParam().instanceGeometry);
}

// The rows sit on both sides of the switch points. Class 2 changes all three answers between types
// 5 and 6. Class 10 keeps its stored transform for the listed types, but loses the node collider
// at 15 and 6. Class 9 gains instance geometry at type 13 and not at 11.
INSTANTIATE_TEST_SUITE_P(
    Rows, PoolPredicates,
    ::testing::Values(PredRow{8, 0, false, false, false},   // spawn
                      PredRow{12, 0, false, false, false},  // cloud
                      PredRow{10, 11, true, true, false}, PredRow{10, 14, true, true, false},
                      PredRow{10, 16, true, true, false}, PredRow{10, 15, true, false, false},
                      PredRow{10, 6, true, false, false},   // cell models never take instance geometry
                      PredRow{9, 10, false, false, false}, PredRow{9, 11, true, true, false},
                      PredRow{9, 6, false, false, false}, PredRow{2, 5, false, false, false},
                      PredRow{2, 6, true, true, true}, PredRow{2, 10, true, true, true},
                      PredRow{2, 12, true, true, true}, PredRow{9, 13, true, true, true},
                      PredRow{0, 0, true, true, false}));

class PoolRules : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(obmainInit()); }
    void TearDown() override { obmainKill(); }

    // Builds a visible node, with a mesh only when vertices are asked for. Vertex i lies at (x +
    // i, x - i), so three vertices from x = 0 cover x 0 to 2 and y -2 to 0. Bounds are computed
    // here, so a later change to the vertices leaves them out of date.
    static OBJECT* node(const char* name, OBJECT* parent, int vertices = 0, float x = 0)
    {
        OBJECT* o = vertices ? obCreateMeshObject(name, vertices, 0) : obNewWorldObject();
        obSetName(o, name);
        o->flags = OBJECT_VISIBLE;
        for (int i = 0; i < vertices; ++i) {
            o->baseVertices[i].pos[0] = x + float(i);
            o->baseVertices[i].pos[1] = x - float(i);
        }
        if (vertices)
            obComputeBounds(o);
        if (parent) {
            o->parent = parent;
            // Walking a pointer to the link handles an empty child list and a filled one alike.
            // Appending at the end keeps siblings in call order, which the tests on place modes
            // and box followers depend on.
            OBJECT** link = &parent->child;
            while (*link)
                link = &(*link)->sibling;
            *link = o;
        }
        return o;
    }
};

TEST_F(PoolRules, PlaceModeFlagsAndInstanceReferences)
{
    // The shed is registered before the farm because the farm's instance node can only refer to a
    // model that is already in the pool.
    OBJECT* shed = node("shedroot", nullptr);
    node("shedwall", shed, 3);
    POOL_OBJECT* shedModel = obpoolRegisterModel("terrain\\bld\\shed", shed);
    ASSERT_NE(shedModel, nullptr);
    // Without any place node the mode is 16.
    EXPECT_EQ(shedModel->placeMode, 16);
    EXPECT_EQ(shedModel->flags, 0u);

    OBJECT* root = node("farm", nullptr);
    root->flags = OBJECT_GROUP;
    node("lod place3", root);
    // This node comes after the one with place3, so its 12 replaces the 3. The number is found
    // even with text on both sides of it.
    OBJECT* later = node("x_place12_y", root);
    later->flags = OBJECT_LOD;
    node("placeholder", root); // "place" without a number keeps the last mode
    node("damage_a", root);
    OBJECT* ref = node("instance shed", root);
    ref->matrix[12] = 7.0f;
    obSetComment(ref, "ontomaster");
    node("instance nothere", root);
    OBJECT* dof = node("gun", root);
    dof->flags = OBJECT_DOF;
    POOL_OBJECT* m = obpoolRegisterModel("terrain\\fac\\farm", root);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->modelClass, POOL_CLASS_FACILITY);
    EXPECT_EQ(m->placeMode, 12);
    EXPECT_EQ(m->flags, uint32_t(POOL_INSTANCE_ONLY | POOL_DAMAGEABLE)); // no node has geometry
    // Two nodes ask for an instance, but no model called nothere is registered, so that reference
    // is dropped and only the shed remains.
    ASSERT_EQ(m->instanceCount, 1);
    EXPECT_EQ(m->instances[0].model, shedModel);
    EXPECT_EQ(m->instances[0].matrix[12], 7.0f);
    EXPECT_EQ(m->instances[0].ontoMaster, 1);
    EXPECT_NE(dof->dof, nullptr); // every DOF node gets its DOF_NODE
    EXPECT_TRUE(obpoolIsLodNode(later));
    EXPECT_FALSE(obpoolIsLodNode(dof));
    EXPECT_FALSE(obpoolIsBranchNode(dof));
    EXPECT_FALSE(obpoolIsLodNode(nullptr));
}

// A terrain model becomes a cell model when its box reaches from -400 to 400. One unit less on one
// side keeps it terrain. The last two rows are larger still and keep their class, so the path has
// a say as well as the size.
TEST_F(PoolRules, TerrainModelSpanningACellIsACellModel)
{
    struct Row {
        const char* path;
        float lo, hi;
        int32_t cls;
    } rows[] = {{"terrain\\to\\cellA", -400, 400, POOL_CLASS_CELL},
                {"terrain\\to\\cellB", -399, 400, POOL_CLASS_TERRAIN},
                {"terrain\\to\\cellob2", -500, 500, POOL_CLASS_TERRAIN},
                {"terrain\\bld\\hugebarn", -500, 500, POOL_CLASS_BUILDING}};
    for (const Row& r : rows) {
        OBJECT* root = node("root", nullptr);
        OBJECT* mesh = node("ground", root, 2);
        // The helper computed the mesh bounds from its own two vertices before these lines move
        // them. The box expected below therefore has to come from the vertices as they stand at
        // registration.
        mesh->baseVertices[0].pos[0] = mesh->baseVertices[0].pos[1] = r.lo;
        mesh->baseVertices[1].pos[0] = mesh->baseVertices[1].pos[1] = r.hi;
        POOL_OBJECT* m = obpoolRegisterModel(r.path, root);
        ASSERT_NE(m, nullptr) << r.path;
        EXPECT_EQ(m->modelClass, r.cls) << r.path;
        EXPECT_EQ(m->boxMin[0], r.lo);
        EXPECT_EQ(m->boxMax[1], r.hi);
    }
}

TEST_F(PoolRules, BoxFindersGrowOverTheMatchAndItsFollowers)
{
    OBJECT* root = node("root", nullptr);
    root->flags = OBJECT_GROUP;
    OBJECT* a = node("Hull", root, 3, 0);   // x 0..2, y -2..0
    a->position[2] = 1.0f;
    node("Turret", root, 2, 10);            // x 10..11, y 9..10
    OBJECT* inner = node("group", root);
    node("hullcover", inner, 2, -5);        // x -5..-4
    POOL_OBJECT* m = obpoolRegisterModel("vehicles\\ground\\boxy", root);
    ASSERT_NE(m, nullptr);

    // The box starts inverted, with its minimum above its maximum, because the finder grows what
    // it is given. The first bounds added then set both sides.
    float box[2][3] = {{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    // The full name search ignores case: HULL finds the node Hull.
    ASSERT_TRUE(obpoolFindBoxByName(m, box, "HULL", nullptr));
    // The group node also follows Hull, but its child hullcover, starting at x -5, does not widen
    // the box. Followers count with their own mesh, not with their children.
    EXPECT_EQ(box[0][0], 0.0f);
    EXPECT_EQ(box[1][0], 11.0f); // Turret follows Hull through its sibling link
    // Turret stays at z 0 while Hull is raised to 1, so the joined box runs from 0 to 1 in z.
    EXPECT_EQ(box[0][2], 0.0f);
    EXPECT_EQ(box[1][2], 1.0f); // Hull's position lifts its bounds

    float untouched[2][3] = {{1, 2, 3}, {4, 5, 6}};
    // A name must match in full, so hul misses Hull. A miss returns false and leaves the caller's
    // box as it was.
    EXPECT_FALSE(obpoolFindBoxByName(m, untouched, "hul", nullptr));
    EXPECT_EQ(untouched[1][2], 6.0f);
    EXPECT_FALSE(obpoolFindBoxByNamePart(m, untouched, "HULL", nullptr)); // part match keeps case

    float part[2][3] = {{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    // The match is inside the name hullcover, one level below the group node, so the search also
    // goes down into children.
    ASSERT_TRUE(obpoolFindBoxByNamePart(m, part, "cover", nullptr));
    EXPECT_EQ(part[0][0], -5.0f);
    EXPECT_EQ(part[1][0], -4.0f);
    // From a start node the search leaves the earlier nodes out.
    float fromTurret[2][3] = {{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    // Two sibling links past Hull lies the group node. From there only hullcover could come close,
    // and it is not a full match for hull.
    EXPECT_FALSE(obpoolFindBoxByName(m, fromTurret, "hull", a->sibling->sibling));
    // A node without a mesh adds nothing: the box stays invalid.
    float empty[2][3] = {{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    EXPECT_FALSE(obpoolFindBoxByName(m, empty, "group", nullptr));
}

// The lod0 branch holds 30 + 20 = 50 vertices and lod1 holds 12 + 0, so the vertex count reported
// is 12. The size comes from the same branch.
TEST_F(PoolRules, ModelStatsKeepTheSmallestBranch)
{
    OBJECT* root = node("root", nullptr);
    root->flags = OBJECT_GROUP;
    OBJECT* lod0 = node("lod0", root);
    lod0->flags = OBJECT_LOD;
    lod0->radiusSq = 100.0f;
    node("a", lod0, 30);
    node("b", lod0, 20);
    OBJECT* lod1 = node("lod1", root);
    lod1->flags = OBJECT_LOD;
    // The node stores the squared radius, so 25 is reported as a size of 5.
    lod1->radiusSq = 25.0f;
    node("c", lod1, 12);
    node("empty", lod1);
    POOL_OBJECT* m = obpoolRegisterModel("vehicles\\air\\plane", root);
    ASSERT_NE(m, nullptr);
    int vertices = 0, branches = 0;
    float size = 0;
    obpoolGetModelStats(m, &vertices, &branches, &size);
    EXPECT_EQ(vertices, 12);
    EXPECT_EQ(branches, 1);
    EXPECT_FLOAT_EQ(size, 5.0f);
    // A model with no root has no branch to measure. The call must log this and return, and the
    // log goes to stderr, hence the capture around it.
    POOL_OBJECT none{};
    testing::internal::CaptureStderr();
    obpoolGetModelStats(&none, &vertices, &branches, &size);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("GetBranchStats - node arg = nullptr"), std::string::npos);
}

} // namespace
