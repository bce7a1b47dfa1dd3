// Building entries and terrain objects of a slot read from a generated supercell file.
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trn.h"
#include "world/trncd.h"
#include "world/trnldr.h"
#include "world/trnobj.h"
#include "world/trnstrat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Call {
    int x, y, bid, owner, state;
};
std::vector<Call> g_calls;
void record(int x, int y, int bid, int owner, int state) { g_calls.push_back({x, y, bid, owner, state}); }

bool knowsBuilding11(int x, int y, int id, TrnStratInfo* out)
{
    if (x != 2 || y != -1 || id != 11)
        return false;
    *out = {3, 4, 5, 2, 6};
    return true;
}

class Buildings : public ::testing::Test {
protected:
    void SetUp() override
    {
        obmainInit();
        g_calls.clear();
        trnSetBuildingStateHook(record);
        slot = trnGetSlot(TRN_CENTER_SLOT);
        memset(static_cast<void*>(slot), 0, sizeof *slot);
        slot->supercellX = 2;
        slot->supercellY = -1;
        std::ifstream in(std::string(SDM_FIXTURE_DIR) + "/terrain/good.sdm", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_EQ(trnldrReadSupercellData(slot, bytes.data(), bytes.size(), "good.sdm"), 1);
        ASSERT_EQ(slot->buildingCount, 12);
    }
    void TearDown() override
    {
        trnSetBuildingStateHook(nullptr);
        trnSetStratLookup(nullptr);
        trnldrKill();
        obmainKill();
    }
    std::string captured(const std::function<void()>& fn)
    {
        ::testing::internal::CaptureStderr();
        fn();
        return ::testing::internal::GetCapturedStderr();
    }
    SupercellSlot* slot = nullptr;
    std::vector<uint8_t> bytes;
};

} // namespace

TEST_F(Buildings, BadIdsAreRejected)
{
    int r = 0;
    std::string log = captured([&] { r = trnSetStratData(slot, 12, 1, 1); });
    EXPECT_EQ(r, -22);
    EXPECT_NE(log.find("trnSetStratData: Bad bid 12 (>= 12)"), std::string::npos) << log;
    EXPECT_EQ(trnSetStratData(slot, -1, 1, 1), -22);
    log = captured([&] { r = trnUpdateStratData(slot, nullptr, 0, 1); });
    EXPECT_EQ(r, -22);
    EXPECT_EQ(log, "");
    EXPECT_EQ(trnUpdateStratData(slot, nullptr, 12, 1), -22);
    EXPECT_EQ(trnUpdateStratData(slot, nullptr, -1, 0), -22);
}

TEST_F(Buildings, GroupOwnerReachesMembersAndKeepsTheirStates)
{
    ASSERT_EQ(trnSetStratData(slot, 10, -1, 5), 0);
    ASSERT_EQ(trnSetStratData(slot, 2, 7, -1), 0); // facility 2 holds building 10
    EXPECT_EQ(slot->buildings[2].owner, 7);
    EXPECT_EQ(slot->buildings[10].owner, 7);
    EXPECT_EQ(slot->buildings[10].state, 5);
    EXPECT_EQ(slot->buildings[11].owner, 0); // in the CP's group, not the facility's
    EXPECT_TRUE(g_calls.empty());             // nothing loaded yet

    // A member that shares its group's id ends instead of walking the group again.
    TrnFacilityEntry* group = stratFacilityTableFind(slot->facilityTable, 2);
    group->list[group->count++] = 2;
    EXPECT_EQ(trnSetStratData(slot, 2, 3, -1), 0);
    EXPECT_EQ(slot->buildings[2].owner, 3);
}

TEST_F(Buildings, StateSetWhileUnloadedIsAppliedOnLoad)
{
    EXPECT_EQ(trnSetStratData(slot, 11, 4, 3), 0);
    EXPECT_TRUE(g_calls.empty());
    OBJECT house{};
    ASSERT_EQ(trnUpdateStratData(slot, &house, 11, 1), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].bid, 11);
    EXPECT_EQ(g_calls[0].owner, 4);
    EXPECT_EQ(g_calls[0].state, 3);
    EXPECT_EQ(slot->buildings[11].object, &house);
    // Loaded: the next change reaches the object at once.
    EXPECT_EQ(trnSetStratData(slot, 11, -1, 8), 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].state, 8);
    // Unloading by object finds its entry.
    ASSERT_EQ(trnUpdateStratData(slot, &house, -1, 0), 0);
    EXPECT_EQ(slot->buildings[11].loaded, 0);
    EXPECT_EQ(slot->buildings[11].kind, 2u);
}

TEST_F(Buildings, OwnerAndStateFromTheDatabase)
{
    trnSetStratLookup(knowsBuilding11);
    ASSERT_EQ(trnSetStratData(slot, 11, -1, -1), 0);
    EXPECT_EQ(slot->buildings[11].owner, 6); // a building takes its parent's country
    EXPECT_EQ(slot->buildings[11].state, 2);
    ASSERT_EQ(trnSetStratData(slot, 10, -1, -1), 0); // unknown to the database: unchanged
    EXPECT_EQ(slot->buildings[10].owner, 0);
}

TEST_F(Buildings, StrategicRecordsOfObjectsAndPositions)
{
    // Building 12 made to stand where object record 0 stands, with its bare model name.
    uint8_t* b12 = slot->stratBuildings + 2 * 119;
    const int32_t x = 33000, y = -9000;
    memcpy(b12 + 12, &x, 4);
    memcpy(b12 + 16, &y, 4);
    memset(b12 + 87, 0, 32);
    memcpy(b12 + 87, "house1", 6);
    strcpy(slot->objects[0].model, "terrain\\bld\\house1");
    TrnStratRef ref;
    uint32_t value = 0;
    EXPECT_EQ(trnFindStratRecord(slot, 0, &ref, &value), b12);
    EXPECT_EQ(ref.x, 2);
    EXPECT_EQ(ref.y, -1);
    EXPECT_EQ(ref.id, 12);
    EXPECT_EQ(value, 12u | 3u << 16 | 1u << 24);
    EXPECT_EQ(trnFindStratRecord(slot, 1, &ref, &value), nullptr);
    EXPECT_EQ(ref.x, TRN_NO_SUPERCELL);
    EXPECT_EQ(value, 0u);

    slot->stratLoaded = 1;
    double p[3];
    ASSERT_EQ(trnGetStratObjectPosition(2, -1, 11, p), 1);
    EXPECT_EQ(p[0], 32000.0);
    EXPECT_EQ(p[1], -9500.0);
    EXPECT_EQ(trnGetStratObjectPosition(2, -1, 99, p), 0);
    EXPECT_EQ(trnFindAutoGunBuilding(2, -1, 10, 3, 1), slot->stratBuildings);
    EXPECT_EQ(trnFindAutoGunBuilding(2, -1, 10, 3, 2), nullptr);
}

TEST_F(Buildings, MissingModelMakesNothing)
{
    int r = 0;
    const std::string log = captured([&] { r = trnLoadSupercellObject(slot, 0, nullptr); });
    EXPECT_EQ(r, 1);
    EXPECT_NE(log.find("Warning: Referenced model was not found in the pool: terrain/bld/house1"), std::string::npos)
        << log;
    EXPECT_EQ(slot->objectNames[0], nullptr);
    slot->objects[1].model[0] = 0;
    EXPECT_EQ(trnLoadSupercellObject(slot, 1, nullptr), 1);
}
