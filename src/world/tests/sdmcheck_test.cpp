// Placement checks against hand-laid ground: small squares at chosen heights in the build world.
#include "world/ob.h"
#include "world/obpool.h"
#include "world/sdmbuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>

namespace {

class SdmCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdmCreateBuildWorld();
        SdmBuildState& s = sdmBuildState();
        s.dtlWarnings.str("");
        s.dtlWarnings << std::fixed << std::setprecision(2);
        s.modelStats.clear();
        s.missingTopBases.clear();
        s.missingBottomBases.clear();
    }
    void TearDown() override
    {
        for (SdmPlacement* p : ground)
            delete p;
        for (OBJECT* o : meshes)
            obDeleteObject(o);
        for (OBJECT* o : fakes)
            o->vertexCount = 0; // bounds only, no arrays
        obpoolKill();
        sdmDestroyBuildWorld();
        sdmBuildState().dtlWarnings.str("");
    }
    // A level square of half size r around (x, y) at height h, as a cell ground object. Its
    // centre is a little off (x, y), so that no query runs down its diagonal edge.
    void pad(float x, float y, float h, float r = 1.0f)
    {
        x += 0.3f, y -= 0.2f;
        OBJECT* m = obCreateMeshObject("pad", 4, 2);
        const float c[4][2] = {{-r, -r}, {r, -r}, {r, r}, {-r, r}};
        for (int i = 0; i < 4; ++i)
            m->baseVertices[i].pos[0] = c[i][0], m->baseVertices[i].pos[1] = c[i][1];
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(m->indices, idx, sizeof idx);
        for (int i = 0; i < 16; ++i)
            m->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
        auto* p = new SdmPlacement;
        p->parentSpace = sdmBuildWorld();
        p->matrix[12] = x, p->matrix[13] = y, p->matrix[14] = -h;
        sdmAddTreeColliders(p, m, SDM_CAT_GROUND);
        ground.push_back(p);
        meshes.push_back(m);
    }
    POOL_OBJECT* model(const char* path, int placeMode, float half = 10.0f)
    {
        OBJECT* root = obNewWorldObject();
        std::snprintf(root->name, sizeof root->name, "%s", std::strrchr(path, '\\') + 1);
        POOL_OBJECT* m = obpoolRegisterModel(path, root);
        m->modelClass = POOL_CLASS_BUILDING;
        m->placeMode = placeMode;
        m->flags &= ~POOL_INSTANCE_ONLY;
        for (int i = 0; i < 2; ++i)
            m->boxMin[i] = -half, m->boxMax[i] = half;
        return m;
    }
    // A named node with bounds only, under the model's root.
    void node(POOL_OBJECT* m, const char* name, float half, float top)
    {
        OBJECT* n = obNewWorldObject();
        std::snprintf(n->name, sizeof n->name, "%s", name);
        n->vertexCount = 1;
        n->boxMin[0] = n->boxMin[1] = -half, n->boxMax[0] = n->boxMax[1] = half;
        n->boxMax[2] = top;
        n->sibling = m->root->child;
        m->root->child = n;
        n->parent = m->root;
        fakes.push_back(n);
    }
    SdmPlacement* at(POOL_OBJECT* m, float x, float y)
    {
        auto* p = new SdmPlacement;
        p->model = m;
        p->matrix[12] = p->local[0] = p->absolute[0] = x;
        p->matrix[13] = p->local[1] = p->absolute[1] = y;
        std::memcpy(p->record, p->matrix, 64);
        std::snprintf(reinterpret_cast<char*>(p->record + 76), 32, "%.31s", m->name);
        return p;
    }
    std::vector<SdmPlacement*> ground;
    std::vector<OBJECT*> meshes, fakes;
};

} // namespace

TEST_F(SdmCheck, FloatingCornersDropAConvexPlacementUnlessLinked)
{
    POOL_OBJECT* wall = model("terrain\\bld\\wall", 12);
    // Three walls 100 units apart; the ground under each centre is at 100, under its corners
    // lower by the gap. (A contact 3900 units down the ray is good to about 1e-4, so the wall
    // that stays floats 0.09 rather than right at the limit of 0.1.)
    const float gaps[3] = {0.11f, 0.11f, 0.09f};
    SdmTile* tile = new SdmTile;
    SdmCell& cell = tile->cells[0];
    for (int i = 0; i < 3; ++i) {
        const float x = 100.0f + 100.0f * float(i), y = 100.0f;
        pad(x, y, 100.0f);
        for (float dx : {-10.0f, 10.0f})
            for (float dy : {-10.0f, 10.0f})
                pad(x + dx, y + dy, 100.0f - gaps[i]);
        cell.placements.push_back(at(wall, x, y));
    }
    static const uint8_t facility[SDM_FACILITY_SIZE] = {};
    SdmPlacement* linked = cell.placements[1];
    linked->strat[1] = facility;
    SdmPlacement* close = cell.placements[2];
    sdmPlaceCellObjects(tile, 1);
    ASSERT_EQ(cell.placements.size(), 2u) << sdmBuildState().dtlWarnings.str();
    EXPECT_EQ(cell.placements[0], linked);
    EXPECT_EQ(cell.placements[1], close);
    EXPECT_NEAR(close->matrix[14], -100.0f, 1e-4);
    const std::string w = sdmBuildState().dtlWarnings.str();
    EXPECT_EQ(w, "Convex placement: superCell(0, 0); position(100.00, 100.00); modelName(wall)\n"
                 "Convex placement: superCell(0, 0); position(200.00, 100.00); modelName(wall)\n");
    // Statistics are taken of every wall the pass visits, before its adjustment.
    const SdmModelStats& s = sdmBuildState().modelStats["terrain\\bld\\wall"];
    EXPECT_EQ(s.slopeDeltas.size(), 3u);
    sdmFreeDtlTile(tile);
}

TEST_F(SdmCheck, NoGroundLeavesAPlacementAsItWas)
{
    POOL_OBJECT* house = model("terrain\\bld\\house", 13);
    SdmPlacement* p = at(house, 5000.0f, 5000.0f);
    p->matrix[14] = -7.0f;
    EXPECT_FALSE(sdmPlaceObject(p));
    EXPECT_EQ(p->matrix[14], -7.0f);
    EXPECT_FALSE(sdmPlaceConvex(p));
    delete p;
}

TEST_F(SdmCheck, BasesStandOnTheHighestCorner)
{
    POOL_OBJECT* none = model("terrain\\bld\\plain", 11);
    POOL_OBJECT* topOnly = model("terrain\\bld\\tower", 11);
    node(topOnly, "topbase", 10.0f, 0.5f);
    POOL_OBJECT* both = model("terrain\\bld\\keep", 11);
    node(both, "topbase", 10.0f, 0.5f);
    node(both, "bottombase", 10.0f, 3.0f);
    // Ground under the corners at 100, 102, 101 and 104 (highest 104, lowest 100).
    const float corners[4][3] = {{-10, -10, 100}, {10, -10, 102}, {10, 10, 101}, {-10, 10, 104}};
    for (const auto& c : corners)
        pad(1000.0f + c[0], 1000.0f + c[1], c[2]);
    SdmPlacement* a = at(none, 1000.0f, 1000.0f);
    sdmPlaceOnBases(a);
    EXPECT_EQ(sdmBuildState().missingTopBases, (std::set<std::string>{"terrain\\bld\\plain"}));
    EXPECT_EQ(a->matrix[14], 0.0f);
    SdmPlacement* b = at(topOnly, 1000.0f, 1000.0f);
    sdmPlaceOnBases(b);
    EXPECT_EQ(sdmBuildState().missingBottomBases, (std::set<std::string>{"terrain\\bld\\tower"}));
    EXPECT_NEAR(b->matrix[14], -(0.5f + 104.0f), 1e-3);
    SdmPlacement* c = at(both, 1000.0f, 1000.0f);
    sdmPlaceOnBases(c);
    EXPECT_NEAR(c->matrix[14], -(0.5f + 104.0f), 1e-3);
    // Short by 104 - 100 - 3.5 (top only: 4 - 0.5) and 104 - 100 - 3 (bottom base of 3).
    EXPECT_EQ(sdmBuildState().dtlWarnings.str(),
              "Base is 3.50 units too short: superCell(0, 0); position(1000.00, 1000.00); modelName(tower)\n"
              "Base is 1.00 units too short: superCell(0, 0); position(1000.00, 1000.00); modelName(keep)\n");
    for (SdmPlacement* p : {a, b, c})
        delete p;
}

TEST_F(SdmCheck, GroundPiecesGoFirstTheRestSecond)
{
    // Bridges, terrain objects and the named road and yard pieces are placed in the first pass
    // (they become ground for the second); any other model in the second.
    struct {
        const char* path;
        int32_t modelClass;
        int pass;
    } rows[] = {
        {"terrain\\bld\\scdkrd14-36i", POOL_CLASS_BUILDING, 0}, {"terrain\\bld\\scdkrd14-36o", POOL_CLASS_BUILDING, 0},
        {"terrain\\bld\\bldgard1", POOL_CLASS_BUILDING, 0},     {"terrain\\brg\\bridge", POOL_CLASS_BRIDGE, 0},
        {"terrain\\obj\\rock", POOL_CLASS_TERRAIN, 0},          {"terrain\\bld\\house", POOL_CLASS_BUILDING, 1},
    };
    int i = 0;
    for (const auto& r : rows) {
        POOL_OBJECT* m = model(r.path, 14);
        m->modelClass = r.modelClass;
        const float x = 100.0f + 50.0f * float(i++);
        pad(x, 100.0f, 40.0f);
        for (int pass : {1 - r.pass, r.pass}) {
            SdmTile* tile = new SdmTile;
            tile->cells[0].placements.push_back(at(m, x, 100.0f));
            sdmPlaceCellObjects(tile, pass);
            // Place mode 14 drops the model onto the ground under its centre.
            EXPECT_EQ(tile->cells[0].placements[0]->matrix[14], pass == r.pass ? -40.0f : 0.0f) << r.path << " " << pass;
            sdmFreeDtlTile(tile);
        }
    }
}

TEST_F(SdmCheck, CollidersComeFromEveryMeshOfTheTree)
{
    // A ground model whose mesh hangs two levels below an empty root.
    OBJECT* root = obNewWorldObject();
    OBJECT* group = obNewWorldObject();
    OBJECT* mesh = obCreateMeshObject("pad", 4, 2);
    const float c[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    for (int i = 0; i < 4; ++i)
        mesh->baseVertices[i].pos[0] = c[i][0], mesh->baseVertices[i].pos[1] = c[i][1];
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(mesh->indices, idx, sizeof idx);
    for (OBJECT* o : {root, group, mesh})
        for (int i = 0; i < 16; ++i)
            o->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    mesh->matrix[12] = 20.0f; // the mesh's own place in the model
    root->child = group, group->parent = root;
    group->child = mesh, mesh->parent = group;
    auto* p = new SdmPlacement;
    p->parentSpace = sdmBuildWorld();
    p->matrix[12] = 700.0f, p->matrix[13] = 700.0f, p->matrix[14] = -30.0f;
    sdmAddTreeColliders(p, root, SDM_CAT_GROUND);
    sdmAddTreeColliders(p, root, SDM_CAT_GROUND); // a second tree joins the same space
    ground.push_back(p);
    const SdmGroundHit h = sdmCastGroundRay(720.3, 699.6, SDM_MASK_PLACE);
    EXPECT_TRUE(h.hit);
    EXPECT_NEAR(h.height, 30.0, 1e-3);
    EXPECT_FALSE(sdmCastGroundRay(700.3, 699.6, SDM_MASK_PLACE).hit);
    mesh->parent = group->parent = nullptr;
    root->child = group->child = nullptr;
    for (OBJECT* o : {mesh, group, root})
        meshes.push_back(o);
}

TEST_F(SdmCheck, OnNormalStandsOnTheGroundUnderTheTopBase)
{
    POOL_OBJECT* post = model("terrain\\bld\\post", 15);
    node(post, "topbase", 2.0f, 0.0f);
    fakes.back()->position[0] = 50.0f; // the top base stands 50 units off the model's centre
    pad(2000.0f, 2000.0f, 10.0f, 5.0f);
    pad(2050.0f, 2000.0f, 30.0f, 5.0f);
    SdmPlacement* p = at(post, 2000.0f, 2000.0f);
    sdmPlaceOnNormal(p);
    EXPECT_NEAR(p->matrix[14], -30.0f, 1e-3);
    EXPECT_NEAR(p->matrix[10], 1.0f, 1e-5); // level ground keeps it upright
    EXPECT_EQ(p->matrix[12], 2000.0f);
    delete p;
}

TEST_F(SdmCheck, TheTaggedCollisionNodeIsTheColliderRoot)
{
    // A bridge whose drawn level of detail and collision hull lie apart: the placement's colliders
    // come from the hull when a node is tagged as one, else from "lod1".
    struct {
        bool tagged;
        float hitX, missX;
    } rows[] = {{true, -20.0f, 20.0f}, {false, 20.0f, -20.0f}};
    int i = 0;
    for (const auto& r : rows) {
        auto square = [](const char* name, float x) {
            OBJECT* m = obCreateMeshObject(name, 4, 2);
            const float c[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
            for (int k = 0; k < 4; ++k)
                m->baseVertices[k].pos[0] = c[k][0], m->baseVertices[k].pos[1] = c[k][1];
            const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
            std::memcpy(m->indices, idx, sizeof idx);
            for (int k = 0; k < 16; ++k)
                m->matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
            m->matrix[12] = x;
            return m;
        };
        OBJECT* root = obNewWorldObject();
        for (int k = 0; k < 16; ++k)
            root->matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
        OBJECT* lod = square("LOD1", 20.0f);
        OBJECT* hull = square("hull", -20.0f);
        if (r.tagged)
            obSetComment(hull, "collideobject\r\n");
        root->child = lod, lod->parent = root;
        lod->sibling = hull, hull->parent = root;
        char path[32];
        std::snprintf(path, sizeof path, "terrain\\brdg\\span%d", i);
        POOL_OBJECT* m = obpoolRegisterModel(path, root);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->modelClass, POOL_CLASS_BRIDGE);
        const float x = 1000.0f + 200.0f * float(i++);
        SdmTile* tile = new SdmTile;
        SdmPlacement* p = at(m, x, 500.0f);
        p->parentSpace = sdmBuildWorld();
        p->matrix[14] = -12.0f;
        tile->cells[0].placements.push_back(p);
        sdmPlaceCellObjects(tile, 0);
        const SdmGroundHit hit = sdmCastGroundRay(x + r.hitX + 0.3, 500.2, SDM_MASK_PLACE);
        EXPECT_TRUE(hit.hit) << r.tagged;
        EXPECT_NEAR(hit.height, 12.0, 1e-3) << r.tagged;
        EXPECT_FALSE(sdmCastGroundRay(x + r.missX + 0.3, 500.2, SDM_MASK_PLACE).hit) << r.tagged;
        sdmFreeDtlTile(tile);
    }
}

TEST_F(SdmCheck, TheGroundQueryAnswersWithTheLastColliderUnderIt)
{
    pad(1000.0f, 1000.0f, 10.0f, 5.0f);
    pad(1000.0f, 1000.0f, 20.0f, 5.0f);    // added later over the first: it answers
    pad(26000.0f, 500.0f, 30.0f, 5.0f);    // past the nine tiles
    pad(-12805.0f, 500.0f, 40.0f, 10.0f);  // across the western edge of the nine tiles
    pad(2400.0f, 2400.0f, 50.0f, 800.0f);  // over many squares of 800
    pad(5999.7f, 6000.2f, 60.0f, 5.0f);    // edges on whole numbers, 5995 to 6005 each way
    const struct {
        double x, y;
        bool hit;
        double height;
    } rows[] = {
        {1001.0, 998.5, true, 20.0},  {1006.0, 999.8, false, 0.0}, {26001.0, 498.5, true, 30.0},
        {-12810.0, 500.0, true, 40.0}, {-12797.0, 500.0, true, 40.0}, {-12790.0, 500.0, false, 0.0},
        {1700.0, 3100.0, true, 50.0},  {3100.0, 1700.0, true, 50.0}, {40000.0, 40000.0, false, 0.0},
        // A ray on the square's eastern or northern edge still meets it.
        {6005.0, 5999.0, true, 60.0},  {6001.0, 6005.0, true, 60.0}, {6005.001, 5999.0, false, 0.0},
    };
    for (const auto& r : rows) {
        const SdmGroundHit h = sdmCastGroundRay(r.x, r.y, SDM_MASK_PLACE);
        EXPECT_EQ(h.hit, r.hit) << r.x << " " << r.y;
        EXPECT_NEAR(h.height, r.height, 1e-3) << r.x << " " << r.y;
    }
    EXPECT_FALSE(sdmCastGroundRay(1001.0, 998.5, SDM_CAT_TERRAIN).hit); // not the terrain's category
    // A placement's colliders go with it.
    delete ground[1];
    ground.erase(ground.begin() + 1);
    EXPECT_NEAR(sdmCastGroundRay(1001.0, 998.5, SDM_MASK_PLACE).height, 10.0, 1e-3);
    delete ground[0];
    ground.erase(ground.begin());
    EXPECT_FALSE(sdmCastGroundRay(1001.0, 998.5, SDM_MASK_PLACE).hit);
}
