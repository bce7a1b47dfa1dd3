// Offline building hits: the damage a report carries adds up per building, and the building is
// shown destroyed once its sum reaches the threshold; other buildings, repairs and empty slots
// change nothing.
#include "ml/offlinehits.h"

#include "veh/vehdamage.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class OfflineHits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        trncdInit();
        offlineBuildingHitsReset();
    }
    void TearDown() override
    {
        trncdKill();
        obmainKill();
        offlineBuildingHitsReset();
    }
    static trnObjectEntry* building(const char* name, int sx, int sy, int id, float threshold)
    {
        OBJECT* o = obCreateMeshObject(name, 3, 1);
        o->flags = OBJECT_VISIBLE;
        trnObjectEntry* e = trncdAddTerrainObject(o, sx, sy, id, 0);
        e->damageThreshold = threshold;
        return e;
    }
    static void slot(VehDamageBlock& b, int cx, int cy, int id, double damage)
    {
        const uint32_t j = b.buildingHitCount++;
        b.buildingHitCellX[j] = cx;
        b.buildingHitCellY[j] = cy;
        b.buildingHitId[j] = id;
        b.buildingHitDamage[j] = damage;
    }
};

TEST_F(OfflineHits, DamageAddsUpToTheThresholdThenTheBuildingIsDestroyed)
{
    trnObjectEntry* wall = building("targetwall_1_1", 3, 1, 6, 1000.0f);
    wall->ownerCountry = 4; // the hit changes its state, never its owner
    trnObjectEntry* other = building("house_2_2", 3, 1, 7, 1.0f);
    trnObjectEntry* elsewhere = building("wall_3_3", 4, 1, 6, 1.0f);
    VehDamageBlock first;
    slot(first, 3, 1, 6, 600.0);
    EXPECT_EQ(offlineApplyBuildingHits(first, first.buildingHitCount), 0);
    EXPECT_EQ(wall->damageState, 0);

    VehDamageBlock second;
    slot(second, 3, 1, 7, -50.0); // a repair: nothing
    slot(second, 3, 1, 6, 400.0); // 1000 J in all
    slot(second, 3, 1, 9, 5000.0); // no such building loaded
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(offlineApplyBuildingHits(second, second.buildingHitCount), 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(wall->damageState, TRN_DESTROYED);
    EXPECT_EQ(wall->ownerCountry, 4);
    EXPECT_EQ(other->damageState, 0);
    EXPECT_EQ(elsewhere->damageState, 0);
    EXPECT_NE(log.find("Building targetwall_1_1 (3, 1, 6) hit offline: 1000 J in all, damage state 0 -> 255"),
              std::string::npos)
        << log;

    // Destroyed stays destroyed: more hits change and log nothing.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(offlineApplyBuildingHits(second, second.buildingHitCount), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("hit offline"), std::string::npos);
}

TEST_F(OfflineHits, ABuildingWithoutThresholdGoesAtTheFirstDamageAndEveryPartWithIt)
{
    trnObjectEntry* a = building("barn_a", 2, 5, 3, 0.0f);
    trnObjectEntry* b = building("barn_b", 2, 5, 3, 0.0f); // the same building's second part
    VehDamageBlock block;
    slot(block, 2, 5, 3, 0.0); // an empty slot first
    EXPECT_EQ(offlineApplyBuildingHits(block, block.buildingHitCount), 0);
    slot(block, 2, 5, 3, 1.0);
    // Only the slots counted are read.
    EXPECT_EQ(offlineApplyBuildingHits(block, 1), 0);
    EXPECT_EQ(offlineApplyBuildingHits(block, block.buildingHitCount), 1);
    EXPECT_EQ(a->damageState, TRN_DESTROYED);
    EXPECT_EQ(b->damageState, TRN_DESTROYED);
}

} // namespace
