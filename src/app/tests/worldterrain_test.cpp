// Expected values computed by hand.
#include "core/world.h"
#include "app/worldterrain.h"
#include "script/scenario.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnscenario.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {
class Height : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldSetOrigin({0, 0, 0});
        slot = trnGetSlot(3);
        *slot = {};
        slot->mesh = &mesh;
        trnSetSlotInUse(3, 1);
    }
    void TearDown() override
    {
        trnSetSlotInUse(3, 0);
        *slot = {};
        worldSetOrigin({0, 0, 0});
    }
    // The plane z = 0.5 x + 0.25 y + 3 on triangle index i of the slot.
    void tilt(int i)
    {
        const float p[4] = {-0.5f, -0.25f, 1.0f, -3.0f};
        for (int k = 0; k < 4; ++k)
            slot->planes[i][k] = p[k];
    }
    SupercellSlot* slot = nullptr;
    OBJECT mesh{};
};
} // namespace

TEST_F(Height, PlaneOfTheTriangleUnderThePoint)
{
    struct Row {
        double x, y;
        int16_t sx, sy;
        int triangle; // index in the supercell
        float height;
    } rows[] = {
        // cell (1, 0), offset (-200, 100) from its centre: triangle 1
        {1000.0, 500.0, 0, 0, 8 * 1 + 1, 628.0f},
        // the centre of cell (0, 0): triangle 6
        {400.0, 400.0, 0, 0, 6, 303.0f},
        // the negative edge: supercell -1, cell (0, 15), offset (-400, 399.5): triangle 1
        {-12800.0, -0.5, -1, -1, 8 * (16 * 15 + 0) + 1, -6400.0f - 0.125f + 3.0f},
    };
    for (const Row& r : rows) {
        SetUp();
        slot->supercellX = r.sx;
        slot->supercellY = r.sy;
        tilt(r.triangle);
        EXPECT_EQ(trnGetHeightAt(nullptr, r.x, r.y), r.height) << r.x << ", " << r.y;
        EXPECT_TRUE(slot->flags & TRN_SLOT_PLANES_READY);
        EXPECT_EQ(trnGetHeightAt(slot, r.x, r.y), r.height);
    }
}

TEST_F(Height, OriginAndMeshPositionAreTakenOff)
{
    worldSetOrigin({100, 0, 0});
    mesh.matrix[12] = 50;
    mesh.matrix[13] = 20;
    tilt(8 * 1 + 1);
    // Mesh-local (1000 - 50 - 100, 500 - 20) = (850, 480).
    EXPECT_EQ(trnGetHeightAt(nullptr, 1000.0, 500.0), 425.0f + 120.0f + 3.0f);
}

TEST_F(Height, NothingToReadGivesZero)
{
    tilt(6);
    EXPECT_EQ(trnGetHeightAt(nullptr, 13000.0, 400.0), 0.0f); // no slot for supercell (1, 0)
    slot->planes[6][2] = 0.000001f;                          // vertical plane
    EXPECT_EQ(trnGetHeightAt(nullptr, 400.0, 400.0), 0.0f);
    slot->mesh = nullptr;
    EXPECT_EQ(trnGetHeightAt(slot, 400.0, 400.0), 0.0f);
}

// A square of 100 m about render (x, y) at a world height, as a terrain object; a scenario tile
// when dressed.
OBJECT* square(const char* name, float x, float y, float worldZ, bool tile)
{
    OBJECT* o = obCreateMeshObject(name, 4, 2);
    o->flags = OBJECT_VISIBLE;
    const float v[4][3] = {{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}};
    for (int i = 0; i < 4; ++i)
        std::memcpy(o->baseVertices[i].pos, v[i], sizeof v[i]);
    const uint16_t f[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(o->indices, f, sizeof f);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, -worldZ, 1};
    std::memcpy(o->matrix, m, sizeof m);
    if (tile)
        o->drawHook = trnDrawTileNode;
    trncdAddTerrainObject(o, 0, 0, 1, 0);
    return o;
}

// Under a scenario's isle the world's supercells stay loaded, hidden and maybe far higher: the
// lookups read the drawn tile there (in the same frame: render z), slot given or not, and a
// building on the isle is not ground.
TEST_F(Height, HiddenTerrainReadsTheScenarioTile)
{
    ASSERT_TRUE(obmainInit());
    trncdInit();
    struct End {
        ~End()
        {
            trnSetDrawEnabled(1);
            scenarioTerrainActive = false;
            trncdKill();
            obmainKill();
        }
    } end;
    tilt(6); // the world's height at (400, 400): 303
    square("isle", 400, 400, 40, true);
    square("hut", 420, 420, 45, false);
    const struct Row {
        int drawn, scenario;
        double x, y;
        float height;
    } rows[] = {
        {1, 1, 400, 400, 303},   // the world's terrain drawn: its heights
        {0, 1, 400, 400, -40},   // hidden: the tile's render z
        {0, 1, 420, 420, -40},   // the hut's roof is no ground
        {0, 1, 1000, 500, 0},    // off the isle: nothing drawn there
        {0, 0, 400, 400, 0},     // no scenario terrain: no tile either
    };
    for (const Row& r : rows) {
        scenarioTerrainActive = r.scenario != 0;
        trnSetDrawEnabled(r.drawn);
        EXPECT_EQ(trnGetHeightAt(nullptr, r.x, r.y), r.height) << r.drawn << " " << r.x;
        EXPECT_EQ(trnGetHeightAt(slot, r.x, r.y), r.height) << r.drawn << " " << r.x;
    }
    worldSetOrigin({0, 0, 2});
    scenarioTerrainActive = true;
    trnSetDrawEnabled(0);
    EXPECT_FLOAT_EQ(float(trnGetGroundHeightAt(400, 400)), 42.0f) << "a world height, z up";
}

TEST(TerrainDraw, OnFromTheStart)
{
    EXPECT_EQ(trnIsDrawEnabled(), 1);
    trnSetDrawEnabled(0);
    EXPECT_EQ(trnIsDrawEnabled(), 0);
    trnSetDrawEnabled(1);
}
