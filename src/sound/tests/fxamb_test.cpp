// Region ambience over the slots: day and night, region rectangles, the hold and muting.
#include "../../../tests/fakes/player_vehicle.h"
#include "sound_fixture.h"

#include "sound/fxamb.h"
#include "sound/sndslot.h"

#include "app/gmlp.h"
#include "hud/pers.h"
#include "ui/ui.h"
#include "world/tod.h"

#include <string>

namespace {

class AmbTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_TRUE(startDummy());
        uiSetInGameStandIn(true);
        persSoundStandIn() = PersSoundStandIn{};
        persResetCrewConditions(); // full hearing
        prefAppAmbientlevel = 1; // multiplier 2
        gmlpFrameTime = 1000;
        todSetTime(43200);
        moveTo(0, 0);
        sndSlotInit();
    }
    void TearDown() override
    {
        sndSlotFreeAll();
        fxAmbKill();
        sndSlotSetViewForTest(nullptr, nullptr, nullptr);
        uiSetInGameStandIn(false);
        SoundTest::TearDown();
    }
    // Puts the listener at world (x, y, 2); the camera keeps the render eye negated.
    void moveTo(float x, float y)
    {
        const Vec3f eyeOffset = {-x, -y, 2.0f};
        sndSlotSetViewForTest(&eyeOffset, nullptr, nullptr);
    }
    void frame(uint32_t ms)
    {
        gmlpFrameTime = ms;
        sndSlotUpdate(false);
        fxAmbFrame();
    }
    static int playing(const char* part)
    {
        int n = 0;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (sndSlotGet(id)->inUse && std::string(sndSlotGet(id)->name).find(part) != std::string::npos)
                ++n;
        return n;
    }
};

} // namespace

TEST(FxAmbDayNight, NightIsOneTo21599And64801To86399)
{
    struct Row {
        int t;
        bool night;
    };
    const Row rows[] = {{0, false},     {1, true},     {21599, true},  {21600, false},
                        {43200, false}, {64800, false}, {64801, true}, {86399, true}};
    for (const Row& r : rows)
        EXPECT_EQ(fxAmbIsNight(r.t), r.night) << r.t;
}

TEST_F(AmbTest, DayAndNightBitsFollowTheTimeOfDay)
{
    ASSERT_EQ(fxAmbInit(), 1);
    struct Row {
        int t;
        int32_t bit;
    };
    const Row rows[] = {{21599, AMB_NIGHT}, {0, AMB_DAY}, {64801, AMB_NIGHT}, {21600, AMB_DAY}};
    uint32_t ms = 1000;
    for (const Row& r : rows) {
        todSetTime(r.t);
        frame(ms += 10);
        EXPECT_EQ(fxAmbFlags() & (AMB_DAY | AMB_NIGHT), r.bit) << r.t;
    }
}

TEST_F(AmbTest, RegionsAreStrictRectanglesFoundWithinTheListLength)
{
    ASSERT_EQ(fxAmbInit(), 1);
    // The town list holds (100,100)-(200,200), an unparsable line and (-50,-50)-(-10,-10).
    struct Row {
        float x, y;
        bool inTown;
    };
    const Row rows[] = {
        {150, 150, true}, {100, 150, false}, {200, 150, false}, {150, 100, false}, {150, 200.5f, false},
        {101, 199, true}, {-30, -30, true},  {0, 0, false},
    };
    uint32_t ms = 1000;
    for (const Row& r : rows) {
        moveTo(r.x, r.y);
        frame(ms += 10); // leaving is seen at once
        for (int i = 0; i < 3 && !(fxAmbFlags() & AMB_TOWN); ++i)
            frame(ms += 10); // entering within as many frames as the list has rectangles
        EXPECT_EQ((fxAmbFlags() & AMB_TOWN) != 0, r.inTown) << r.x << "," << r.y;
    }
    moveTo(1050, 25);
    frame(ms += 10);
    EXPECT_NE(fxAmbFlags() & AMB_RIVER, 0);
    moveTo(150, 150);
    frame(ms += 10);
    EXPECT_EQ(fxAmbFlags() & AMB_RIVER, 0);
}

TEST_F(AmbTest, HoldLetsOnlyGustsPlayFor30Seconds)
{
    // The process's first draw arms the ambience and an earlier kill leaves a restart pending:
    // arm, then hold and release, so that nothing is pending whatever ran before.
    fxAmbRestart();
    fxAmbSetSuppressed(true);
    fxAmbSetSuppressed(false);
    ASSERT_EQ(fxAmbInit(), 1);
    frame(1000);
    EXPECT_EQ(playing("gust"), 2);
    EXPECT_EQ(playing("bird"), 0);
    // Every day timer is due at the latest 600000 ms after the day began.
    frame(700000);
    EXPECT_GT(playing("bird") + playing("fly"), 0);

    // A loud slot with flag 0x1 starts the hold again: the gusts go on, nothing else starts.
    sndSlotFreeAll();
    const int loud = sndSlotPlayLoop("sounds/ambience/gust1.wav", 9, 1.0f, 1.0f);
    sndSlotSetFlags(loud, SND_SLOT_SUPPRESS_AMBIENCE);
    frame(1400000);
    frame(1400010);
    sndSlotFree(loud);
    EXPECT_EQ(playing("bird") + playing("fly") + playing("cricket"), 0);
    frame(1400000 + 29999);
    EXPECT_EQ(playing("bird") + playing("fly"), 0);
    // After the hold the timers are drawn again, and the birds come back in time.
    bool back = false;
    for (uint32_t t = 1400000 + 30010; t < 1400000 + 30010 + 1000000 && !back; t += 10000) {
        frame(t);
        back = playing("bird") + playing("fly") > 0;
    }
    EXPECT_TRUE(back);
}

TEST_F(AmbTest, ClosedCrewPositionMutesUntilItOpens)
{
    ASSERT_EQ(fxAmbInit(), 1);
    EXPECT_EQ(fxAmbLevel(), 2);
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    OwnVehicleState* own = tank.own();
    own->crew.exposedByCanopy[0] = own->crew.exposedByHatch[0] = 1;
    own->openness[0][0] = own->openness[0][1] = 1;
    frame(1010);
    EXPECT_EQ(fxAmbLevel(), 2);
    own->openness[0][0] = own->openness[0][1] = 0;
    frame(1020);
    EXPECT_EQ(fxAmbLevel(), 0);
    frame(1030);
    EXPECT_EQ(fxAmbLevel(), 0);
    own->openness[0][0] = 0.5f;
    frame(1040);
    EXPECT_EQ(fxAmbLevel(), 2);
}

TEST_F(AmbTest, LevelPreferenceAndMissingRegionFiles)
{
    prefAppAmbientlevel = 2;
    EXPECT_EQ(fxAmbInit(), 1);
    EXPECT_EQ(fxAmbLevel(), 0);
    frame(1000);
    EXPECT_EQ(playing("gust"), 0);

    prefAppAmbientlevel = 0;
    fsSetLooseDataDir(::testing::TempDir());
    EXPECT_EQ(fxAmbInit(), 0);
    EXPECT_EQ(fxAmbInitRegion(0, "sounds/ambience/none.txt"), 0);
}
