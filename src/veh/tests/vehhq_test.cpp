// The headquarters report (weights, pick, the far text filled by its markers, the schedule) and
// deferred hulks made 500 ms apart.
#include "veh/veh.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/hostinfo.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "ui/chat_session.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Feeds vehicles to the headquarters report frame by frame and reads the outcome from the journal
// of recorded calls. A frame runs vehHqBeginFrame(), then vehHqConsider() for each vehicle, which
// adds to the weight of a direction, then vehHqReport(), which announces the heaviest one.
// gmlpFrameTime, moved by hand, decides when a report is due and when the next waiting hulk is
// made. The weights, the hulk queue and the host settings are global, so the fixture clears them
// before and after each test.
TEST(VehHq, FarTextTakesTheTwoMarkersOnly)
{
    struct Row {
        const char* format;
        const char* out;
    };
    // %s, %ls and %S each take the next of the two texts. A third marker, other conversions and
    // "%%" stay in the text as they are, so no format from outside can ask for an argument that is
    // not there.
    const Row rows[] = {
        {"Enemy %s to the %s", "Enemy many to the north"},
        {"%ls / %S", "many / north"},
        {"%d %s %n %x %s %s", "%d many %n %x north %s"},
        {"only %s", "only many"},
        {"none", "none"},
        {"100%% %s", "100%% many"},
        {"%", "%"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vehHqFillTwo(r.format, "many", "north"), r.out) << r.format;
    EXPECT_EQ(vehHqFillTwo(std::string(300, 'x'), "a", "b").size(), 255u);
}

class VehHqReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        rnmainOnline = 0;
        gmlpFrameTime = 100000;
        vehPoolReset();
        vehHqReset();
        vehHulkReset();
        hostSettings.clear();
        netJournalClear();
        person_.Type = VEH_TYPE_PERSON;
        tank_.Type = VEH_TYPE_GROUND;
    }
    void TearDown() override
    {
        // A record not marked in use is left in the list by vehReleaseVehicle(), which still
        // returns 0. Unlinking whatever is still first keeps this loop from running for ever.
        while (Vehicle* v = vehGetFirstVehicle())
            vehReleaseVehicle(v) != 0 || vehGetFirstVehicle() == v ? vehUnlink(v) : void();
        hostSettings.clear();
        vehHqReset();
        vehHulkReset();
        stoRemoveAll();
        uiLocClearStandIns();
        vehPoolReset();
    }
    // The record points at the fixture's own person_ or tank_, so it has to leave the list before
    // the fixture is destroyed.
    Vehicle* make(int32_t id, VehicleType* type, int side, double x, double y)
    {
        Vehicle* v = nullptr;
        EXPECT_EQ(vehAllocVehicle(&v), 0);
        v->vehicleId = id;
        v->stateFlags |= VEH_STATE_IN_USE;
        v->type = type;
        v->side = side;
        v->motion.received.position[0] = x;
        v->motion.received.position[1] = y;
        return v;
    }
    // The player stands at the origin, so the coordinates of the other vehicles are also their
    // direction and distance from him.
    Vehicle* player()
    {
        Vehicle* p = make(1, &person_, 1, 0, 0);
        p->modelData = new VehicleModelData();
        mlInitModelData(p->modelData);
        return p;
    }
    static int count(const std::string& prefix)
    {
        const auto& lines = netJournalLines();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    VehicleType person_, tank_;
};

TEST_F(VehHqReport, EnemySoldiersGiveTheHeaviestDirection)
{
    hostSettings["hqreports"] = "30";
    uiLocSetStandIn("hud.hqintel.far", "HQ: %s enemy infantry to the %s");
    uiLocSetStandIn("hud.hqintel.weight.0", "some");
    uiLocSetStandIn("hud.hqintel.dir.2", "east");
    Vehicle* p = player();
    Vehicle* north = make(2, &person_, 2, 0, 100);
    Vehicle* east1 = make(3, &person_, 2, 100, 0);
    Vehicle* east2 = make(4, &person_, 2, 100, 5);
    Vehicle* friendSoldier = make(5, &person_, 1, 0, 100);
    Vehicle* tank = make(6, &tank_, 2, 0, 100);
    vehHqBeginFrame();
    // Two enemy soldiers to the east add up to 2.0 in sector 2, and one to the north gives 1.0 in
    // sector 0. The soldier of the player's own side and the tank add nothing.
    for (Vehicle* v : {north, east1, east2, friendSoldier, tank})
        vehHqConsider(p, v, 2, 1);
    ASSERT_EQ(vehHqWeights().size(), 2u);
    EXPECT_FLOAT_EQ(vehHqWeights().at(0), 1.0f);
    EXPECT_FLOAT_EQ(vehHqWeights().at(2), 2.0f);
    vehHqReport();
    EXPECT_EQ(count("uiGameEventCall 11 HQ: some enemy infantry to the east"), 1) << ::testing::PrintToString(netJournalLines());
    EXPECT_EQ(count("chatWPrintfColored 0xff007fff HQ: some enemy infantry to the east"), 1);
    // The next report waits the interval, weights or not.
    netJournalClear();
    // The setting is in seconds and the clock in milliseconds: at 29999 after the report nothing
    // is weighed, at 30000 weighing starts again.
    gmlpFrameTime += 29999;
    vehHqBeginFrame();
    vehHqConsider(p, north, 2, 1);
    EXPECT_TRUE(vehHqWeights().empty());
    vehHqReport();
    EXPECT_EQ(count("uiGameEventCall"), 0);
    gmlpFrameTime += 1;
    vehHqBeginFrame();
    vehHqConsider(p, north, 2, 1);
    EXPECT_EQ(vehHqWeights().size(), 1u);
    vehHqReset();
    EXPECT_TRUE(vehHqWeights().empty());
    vehHqConsider(p, north, 2, 1);
    EXPECT_TRUE(vehHqWeights().empty()) << "the interval is looked up again after a reset";
}

TEST_F(VehHqReport, NoWeightsOutsideItsConditions)
{
    Vehicle* p = player();
    Vehicle* enemy = make(2, &person_, 2, 0, 100);
    vehHqBeginFrame();
    vehHqConsider(p, enemy, 2, 1);
    EXPECT_TRUE(vehHqWeights().empty()) << "no interval without the host setting";
    hostSettings["hqreports"] = "0";
    vehHqReset();
    vehHqBeginFrame();
    vehHqConsider(p, enemy, 2, 1);
    EXPECT_TRUE(vehHqWeights().empty()) << "0 switches the reports off";
    hostSettings["hqreports"] = "10";
    // The interval is kept until a reset, so each change of the setting needs one before it
    // counts.
    vehHqReset();
    struct Row {
        int sign, mission;
        bool weighed;
    };
    // Only sign 2 with mission 1 or 3 is weighed; mission 2, or sign 0 or 1, adds nothing.
    const Row rows[] = {{2, 1, true}, {2, 3, true}, {2, 2, false}, {0, 1, false}, {1, 1, false}};
    for (const Row& r : rows) {
        vehHqBeginFrame();
        vehHqConsider(p, enemy, r.sign, r.mission);
        EXPECT_EQ(!vehHqWeights().empty(), r.weighed) << r.sign << " " << r.mission;
    }
    enemy->stateFlags &= ~VEH_STATE_IN_USE;
    vehHqBeginFrame();
    vehHqConsider(p, enemy, 2, 1);
    EXPECT_TRUE(vehHqWeights().empty());
    // The flag is put back so that TearDown can release the record in the usual way.
    enemy->stateFlags |= VEH_STATE_IN_USE;
}

// A hulk object that makes the vehicle it stands for.
class TestHulk : public VehicleSTO {
public:
    explicit TestHulk(int32_t forVehicle) : forVehicle_(forVehicle) { type = STO_HULK; }
    // It only names a vehicle that the test has already listed; the hulk step then finds that
    // record by its id.
    void createVehicle() override { vehicleId = uint64_t(forVehicle_); }
    int32_t forVehicle_;
};

TEST_F(VehHqReport, HulksAreMadeOneEvery500Ms)
{
    std::vector<Vehicle*> listed;
    std::vector<TestHulk*> hulks;
    for (int i = 0; i < 3; ++i) {
        listed.push_back(make(10 + i, &tank_, 2, 0, 0));
        hulks.push_back(new TestHulk(10 + i));
        ASSERT_EQ(stoRegister(hulks.back()), 0);
    }
    for (int i = 2; i >= 0; --i)
        vehQueueHulk(hulks[size_t(i)]); // the lowest id goes first whatever the order queued
    auto marked = [&] {
        return int(std::count_if(listed.begin(), listed.end(), [](Vehicle* v) { return v->markFlags & VEH_MARK_HULK; }));
    };
    vehHulkStep();
    EXPECT_EQ(marked(), 1);
    EXPECT_TRUE(listed[0]->markFlags & VEH_MARK_HULK);
    EXPECT_EQ(listed[0]->wreckPending, 1) << "drawn as its wreck once it has a model";
    EXPECT_EQ(listed[1]->wreckPending, 0);
    // The wait must be longer than 500 ms: at exactly 500 the second hulk still waits, and one
    // millisecond later it is made.
    gmlpFrameTime += 500;
    vehHulkStep();
    EXPECT_EQ(marked(), 1);
    gmlpFrameTime += 1;
    vehHulkStep();
    EXPECT_EQ(marked(), 2);
    EXPECT_TRUE(listed[1]->markFlags & VEH_MARK_HULK);
    // An object removed while it waits is left alone.
    stoRemove(hulks[2]->id);
    gmlpFrameTime += 501;
    vehHulkStep();
    // The third hulk leaves the queue without marking its vehicle, so the count stays at 2 while
    // nothing is left waiting.
    EXPECT_EQ(marked(), 2);
    EXPECT_EQ(vehWaitingHulks(), 0u);
    // A hulk forgotten (its object going) or a reset empties the waiting set.
    auto* extra = new TestHulk(12);
    ASSERT_EQ(stoRegister(extra), 0);
    vehQueueHulk(extra);
    vehQueueHulk(hulks[1]);
    EXPECT_EQ(vehWaitingHulks(), 2u);
    vehForgetHulk(extra);
    EXPECT_EQ(vehWaitingHulks(), 1u);
    vehHulkReset();
    EXPECT_EQ(vehWaitingHulks(), 0u);
}

} // namespace
