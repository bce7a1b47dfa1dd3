// Visual-damage records: ids in pool order, categories, release order, reclaiming the oldest.
#include "fx/fx.h"
#include "fx/visdam.h"
#include "sound/sndslot.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// Each test runs on its own pool, built in SetUp and dropped in TearDown, so ids start at 1
// whatever ran before.
class VisdamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(visdamInit(), 1);
        for (int c = 0; c <= 5; ++c) {
            types_[c].Type = c;
        }
    }
    void TearDown() override { visdamKill(); }
    // A new vehicle of a category, created as vehicle creation does.
    Vehicle* create(int category)
    {
        vehicles_.emplace_back();
        Vehicle* v = &vehicles_.back();
        v->type = &types_[category];
        EXPECT_EQ(visdamCreateVehicleRecord(v, &v->visDamageId), 1);
        return v;
    }
    VehicleType types_[6];
    // Records point back at their Vehicle and tests keep the pointers, so growth must not move
    // elements. The deque outlives TearDown, so the pool goes first.
    std::deque<Vehicle> vehicles_; // stable addresses
};

} // namespace

TEST_F(VisdamTest, PersonAirGroundAndSeaVehiclesGetIdsInPoolOrder)
{
    // Categories 0 and 1 get id 0 and use up no record, yet create() still expects the call to
    // return 1: success alone doesn't mean a record was given.
    const int expected[6] = {0, 0, 1, 2, 3, 4};
    for (int c = 0; c <= 5; ++c) {
        const Vehicle* v = create(c);
        EXPECT_EQ(v->visDamageId, expected[c]) << "category " << c;
    }
    // Ids 1 to 4 are taken, so this fills the rest of the pool while cycling through categories 2
    // to 5; id 5 gets category 3.
    for (int id = 5; id <= VISDAM_RECORDS; ++id)
        EXPECT_EQ(create(2 + id % 4)->visDamageId, id);
    // Ids count from 1 and indexes from 0, so id 256 is index 255, and 0 and 257 lie just outside
    // the range.
    const VisDamageRecord* last = visdamGetRecord(256);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->index, 255);
    EXPECT_EQ(last->vehicle, &vehicles_.back());
    EXPECT_EQ(visdamGetRecord(0), nullptr);
    EXPECT_EQ(visdamGetRecord(257), nullptr);
}

TEST_F(VisdamTest, MissingVehicleOrTypeLeavesThePlaceAlone)
{
    // 77 is neither 0 nor the next id, so a write by a refused call would show.
    int32_t place = 77;
    EXPECT_EQ(visdamCreateVehicleRecord(nullptr, &place), 0);
    Vehicle untyped;
    EXPECT_EQ(visdamCreateVehicleRecord(&untyped, &place), 0);
    EXPECT_EQ(place, 77);
    EXPECT_EQ(create(3)->visDamageId, 1) << "nothing was taken";
}

TEST_F(VisdamTest, AReleasedRecordGoesToTheBackOfTheFreeList)
{
    Vehicle* a = create(4);
    Vehicle* b = create(4);
    ASSERT_EQ(a->visDamageId, 1);
    ASSERT_EQ(b->visDamageId, 2);
    EXPECT_EQ(visdamReleaseRecord(1, a), 1);
    a->visDamageId = 0;
    // A release needs the record to belong to the vehicle passed, so repeating it is refused.
    EXPECT_EQ(visdamReleaseRecord(1, a), 0) << "no longer a's";
    EXPECT_EQ(create(4)->visDamageId, 3) << "every record free before it comes first";
    for (int id = 4; id <= VISDAM_RECORDS; ++id)
        ASSERT_EQ(create(5)->visDamageId, id);
    // Record 1 is the only free one here. Had the pool reclaimed instead, the id would be 2, b's
    // record being the earliest still linked.
    EXPECT_EQ(create(5)->visDamageId, 1) << "the released record last";
    for (int32_t bad : {0, -3, 257})
        EXPECT_EQ(visdamReleaseRecord(bad, b), 0);
}

TEST_F(VisdamTest, AFullPoolReclaimsTheEarliestLinkedRecordForTheNewVehicle)
{
    std::vector<Vehicle*> owners;
    for (int i = 0; i < VISDAM_RECORDS; ++i)
        owners.push_back(create(2));
    VisDamageRecord* oldest = visdamGetRecord(1);
    // Two nonzero handles in different arrays account for the two kills expected below; the
    // counter runs on, hence the difference.
    oldest->fires[0] = 41;
    oldest->smoke[2] = 42;
    oldest->sinkStart = 1234;
    oldest->done = 1;
    const int killed = fxKilledInstances();

    Vehicle* newcomer = create(3);
    EXPECT_EQ(newcomer->visDamageId, 1) << "same id";
    EXPECT_EQ(fxKilledInstances() - killed, 2) << "the reclaimed record's effects stop";
    EXPECT_EQ(oldest->vehicle, newcomer);
    EXPECT_EQ(oldest->fires[0], 0);
    EXPECT_EQ(oldest->sinkStart, 0);
    EXPECT_EQ(oldest->done, 0);
    EXPECT_EQ(owners[0]->visDamageId, 0) << "the former owner no longer names it";
    // The former owner being freed leaves the new owner's record alone.
    EXPECT_EQ(visdamReleaseRecord(1, owners[0]), 0);
    EXPECT_EQ(oldest->vehicle, newcomer);

    // The next reclaim takes the next earliest; the newcomer's record is now the newest.
    EXPECT_EQ(create(4)->visDamageId, 2);
    // Reclaiming follows link order: owners[1] loses record 2, while owners[2] keeps 3.
    EXPECT_EQ(owners[1]->visDamageId, 0);
    EXPECT_EQ(owners[2]->visDamageId, 3);
}

std::vector<int> g_freedSlots;
void slotFreed(int id, void*) { g_freedSlots.push_back(id); }

TEST_F(VisdamTest, AReclaimedRecordFreesItsSoundSlotsAndOnlyThose)
{
    sndSlotInit();
    // Slot 3 is the control: it would turn up in the list if the sign of -3 were ignored.
    for (int id = 1; id <= 3; ++id)
        sndSlotSetEndCallback(id, slotFreed);
    g_freedSlots.clear();
    for (int i = 0; i < VISDAM_RECORDS; ++i)
        create(2);
    VisDamageRecord* oldest = visdamGetRecord(1);
    const int32_t sounds[4] = {1, 0, 2, -3};
    std::copy(sounds, sounds + 4, oldest->trackSounds);

    create(3);
    EXPECT_EQ(g_freedSlots, (std::vector<int>{1, 2})) << "slot 1 is a slot too; 0 and below are none";
    EXPECT_EQ(oldest->trackSounds[0], 0);
    // Slot 3 was never freed, so its callback is removed by hand.
    sndSlotSetEndCallback(3, nullptr);
}

TEST_F(VisdamTest, InitAgainStartsOverWithoutLosingTheOldPool)
{
    Vehicle* a = create(2);
    ASSERT_EQ(a->visDamageId, 1);
    ASSERT_EQ(visdamInit(), 1) << "the old pool is freed (the leak checker sees it otherwise)";
    EXPECT_EQ(create(4)->visDamageId, 1);
    EXPECT_EQ(create(4)->visDamageId, 2);
}

TEST_F(VisdamTest, WithoutAPoolNothingIsGiven)
{
    visdamKill();
    // Even without a pool create() expects a return of 1; only the id of 0 shows that nothing was
    // given.
    Vehicle* v = create(2);
    EXPECT_EQ(v->visDamageId, 0);
    VisDamageRecord* r = nullptr;
    EXPECT_EQ(visdamTakeFreeRecord(&r), 0);
    EXPECT_EQ(visdamTakeFreeRecord(nullptr), 0);
    EXPECT_EQ(visdamReleaseRecord(1, v), 0);
    ASSERT_EQ(visdamInit(), 1);
}
