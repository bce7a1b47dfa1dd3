// Expected values computed by hand.
#include "core/world.h"
#include "app/worldterrain.h"
#include "world/ob.h"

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

TEST(TerrainDraw, OnFromTheStart)
{
    EXPECT_EQ(trnIsDrawEnabled(), 1);
    trnSetDrawEnabled(0);
    EXPECT_EQ(trnIsDrawEnabled(), 0);
    trnSetDrawEnabled(1);
}
