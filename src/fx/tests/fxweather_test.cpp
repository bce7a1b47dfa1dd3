// The weather: day schedules against the independent worker (tools/weather_schedule.py), weather
// requests and seasons, the frame's rain and drops, the drops' splash.
#include "../../../tests/fakes/player_vehicle.h"
#include "app/cam.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/mtrand.h"
#include "fx/datafx.h"
#include "fx/fx.h"
#include "fx/fxeffect.h"
#include "fx/particlemgr.h"
#include "hud/pers.h"
#include "render/ogl.h"
#include "render/ogl_local.h"
#include "ui/ui.h"
#include "world/tod.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Drives the weather code one step at a time and checks the rain schedules, the state flags and
// the drops left in the particle manager. The clocks, season, weather request and particle system
// are global, so the fixture sets them before each test and resets them after it. A test sets the
// frame time in milliseconds or the time of day in seconds, makes a request and runs an update. It
// then reads the result through the accessors declared here or by counting live particles named
// "rain".
const std::vector<int32_t>& fxWeatherRainStarts();
const std::vector<int32_t>& fxWeatherRainDurations();
const std::vector<int32_t>& fxWeatherThunder();
bool fxWeatherRaining();
int fxWeatherState();

namespace {

// One fixture file's values: the generator's first output after seeding, then the three schedule
// lists in order.
struct Expected {
    uint32_t first = 0;
    std::vector<int32_t> starts, durations, thunder;
};

// Each line is a key followed by integers. A file that can't be opened gives empty lists, which
// the caller catches by asserting that the starts are not empty.
Expected expected(int index)
{
    Expected e;
    std::ifstream in(std::string(FX_FIXTURE_DIR) + "/weather" + std::to_string(index) + ".txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        // Stays null for "first" and for unknown keys, so the loop below reads nothing from those
        // lines.
        std::vector<int32_t>* list = key == "starts" ? &e.starts
                                     : key == "durations" ? &e.durations
                                     : key == "thunder"   ? &e.thunder
                                                          : nullptr;
        if (key == "first")
            s >> e.first;
        for (int32_t v; list && s >> v;)
            list->push_back(v);
    }
    return e;
}

class WeatherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(oglMaterialTableCreate());
        // Some tests count schedule lines in the captured stderr, so the debug categories are
        // switched on.
        dbgSetCategories(DBG_ALL, true);
        fsSetMode(0);
        fsSetLooseDataDir(std::string(FX_FIXTURE_DIR) + "/groups");
        gmlpFrameTime = 1000;
        rnmainOnline = 0;
        fxSetSeason(0);
        fxClearWeather();
        fxInitWeatherTables();
        todClear();
        // Noon leaves room for a test to move the time of day both forwards and back.
        todSetTime(12 * 3600);
        fxInitParticles();
        uiSetInGameStandIn(true);
        eye(0, 0, 2);
    }
    void TearDown() override
    {
        uiSetInGameStandIn(false);
        KillFxSystem();
        fxSetSeason(0);
        fxClearWeather();
        rnmainOnline = 0;
        todClear();
        fsSetLooseDataDir("");
        oglMaterialTableDestroy();
    }
    // The eye at a world point (the render frame negates z), looking level.
    static void eye(float x, float y, float z)
    {
        // The offset is the negated eye position in the render frame: world (0, 0, 2) is (0, 0,
        // -2) there, which gives (0, 0, 2).
        CamViewPoint v{};
        v.eyeOffset = {-x, -y, z};
        v.xAxis = {1, 0, 0};
        v.yAxis = {0, 0, -1};
        v.zAxis = {0, 1, 0};
        camSetViewPoint(v);
    }
    // Counts by name in the live list, so a drop counts until the manager removes it, even after
    // its time has run out.
    static size_t drops()
    {
        size_t n = 0;
        for (Particle2* p : fxGetParticleMgr()->live)
            n += p->name == "rain";
        return n;
    }
    static std::string captured(void (*f)())
    {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(WeatherTest, SchedulesMatchTheIndependentWorking)
{
    for (int index : {0, 7, 15}) {
        const Expected e = expected(index);
        ASSERT_FALSE(e.starts.empty()) << index;
        // Each index has its own seed. The first output is checked before the lists, so a
        // generator mismatch shows up apart from a scheduling one.
        mtSeed(index == 0 ? 1259 : index == 7 ? 5261 : 7879);
        EXPECT_EQ(mtRandom(), e.first) << index;
        fxClearWeather();
        testing::internal::CaptureStderr();
        fxStartPrecipitation(index);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Rain for index " + std::to_string(index)), std::string::npos);
        EXPECT_EQ(fxWeatherRainStarts(), e.starts) << index;
        EXPECT_EQ(fxWeatherRainDurations(), e.durations) << index;
        EXPECT_EQ(fxWeatherThunder(), e.thunder) << index;
    }
    // The numbers the description gives for index 0.
    fxClearWeather();
    // Nothing seeds the generator here and the last run was for index 15, so these numbers hold
    // only if the schedule depends on the index alone.
    fxStartPrecipitation(0);
    ASSERT_EQ(fxWeatherRainStarts().size(), 12u);
    EXPECT_EQ(fxWeatherRainStarts()[0], 7544);
    EXPECT_EQ(fxWeatherRainStarts()[1], 21069);
    EXPECT_EQ(fxWeatherRainStarts()[2], 30587);
    EXPECT_EQ(fxWeatherRainDurations()[0], 733);
    // Outside 0 to 15: an empty schedule.
    fxStartPrecipitation(16);
    // The lists were full from index 0, so this also shows that an index out of range clears them.
    EXPECT_TRUE(fxWeatherRainStarts().empty());
    EXPECT_TRUE(fxWeatherThunder().empty());
}

TEST_F(WeatherTest, RequestsSeasonsAndRebuilds)
{
    const struct {
        int season, kind, state;
        bool overcast, precipitating;
    } rows[] = {{0, 0, 1, false, false}, {0, 1, 2, true, false}, {0, 2, 4, true, true},
                {0, 3, 1, false, false}, {1, 0, 4, true, true},  {1, 1, 4, true, true}};
    // In season 0, kind 3 falls back to the clear state 1. In season 1 even kind 0 precipitates.
    for (const auto& r : rows) {
        fxSetSeason(r.season);
        fxSetWeather(r.kind, 5);
        EXPECT_EQ(fxWeatherState(), r.state) << r.season << " " << r.kind;
        EXPECT_EQ(fxIsOvercast(), r.overcast);
        EXPECT_EQ(fxIsPrecipitating(), r.precipitating);
        EXPECT_EQ(fxWeatherRaining(), r.precipitating) << "offline it rains whenever it precipitates";
    }
    fxSetSeason(0);
    fxClearWeather();
    // Online: the same index at the same time keeps its schedule; the time going back rebuilds it.
    rnmainOnline = 1;
    fxSetWeather(0, 0);
    // Each schedule build logs one such line, so the number of matches is the number of builds.
    const auto count = [](const std::string& log) {
        size_t n = 0;
        for (size_t at = log.find("Rain for index 3"); at != std::string::npos; at = log.find("Rain for index 3", at + 1))
            ++n;
        return n;
    };
    testing::internal::CaptureStderr();
    fxSetWeather(2, 3);
    fxSetWeather(2, 3);
    // Moving forward to 13:00 must not rebuild, so the three requests log one line between them.
    todSetTime(13 * 3600);
    fxSetWeather(2, 3);
    EXPECT_EQ(count(testing::internal::GetCapturedStderr()), 1u);
    todSetTime(11 * 3600);
    testing::internal::CaptureStderr();
    fxSetWeather(2, 3);
    EXPECT_EQ(count(testing::internal::GetCapturedStderr()), 1u) << "the time of day went back";
    EXPECT_FALSE(fxWeatherRaining()) << "online the schedule decides";
}

TEST_F(WeatherTest, OfflineItRainsAroundTheEyeButNotHighUp)
{
    fxSetWeather(2, 0);
    gmlpFrameTime = 1000;
    // This call only sets the starting time: the 20 drops counted below are just the 5 passes of 4
    // from the 100 ms step.
    fxUpdateWeatherSounds();
    gmlpFrameTime = 1100; // 4.9 passes of 4 probes: 5
    fxUpdateWeatherSounds();
    EXPECT_EQ(drops(), 20u);
    for (Particle2* p : fxGetParticleMgr()->live) {
        if (p->name != "rain")
            continue;
        EXPECT_NEAR(p->position.z, 12.0, 1e-4) << "10 above the eye";
        // Columns run from -4 to 2 cells of 3.5, so x reaches -14 at the farthest, and the jitter
        // adds up to 1.
        EXPECT_LE(std::fabs(p->position.x), 4 * 3.5 + 1.0);
        EXPECT_LT(p->velocity.z, 0.0f) << "falling";
        EXPECT_EQ(p->surfaceTest, 1);
    }
    // At 1750 and above: nothing.
    eye(0, 0, 1750);
    // The clock still moves on 400 ms, so the unchanged count comes from the height and not from
    // an empty step.
    gmlpFrameTime = 1500;
    fxUpdateWeatherSounds();
    // Nothing here updates the manager, so the earlier 20 drops stay listed and any new one would
    // raise the count.
    EXPECT_EQ(drops(), 20u);
    // Clear weather: nothing either.
    eye(0, 0, 2);
    fxSetWeather(0, 0);
    gmlpFrameTime = 2000;
    fxUpdateWeatherSounds();
    EXPECT_EQ(drops(), 20u);
}

TEST_F(WeatherTest, OnlineItRainsOnlyInsideAPeriod)
{
    rnmainOnline = 1;
    fxSetWeather(2, 0);
    // Guards the index below. The first period of schedule 0 lasts 733 s, so 10 s after its start
    // is well inside it and the schedule isn't what stops the rain.
    ASSERT_FALSE(fxWeatherRainStarts().empty());
    // Not spawned: nothing shows online.
    todSetTime(fxWeatherRainStarts()[0] + 10);
    gmlpFrameTime = 1000;
    fxUpdateWeatherSounds();
    EXPECT_FALSE(fxWeatherRaining());
}

TEST_F(WeatherTest, DropsSplashOnlyWhenTheyLandInTime)
{
    fxSetWeather(2, 0);
    ParticleMgr& mgr = *fxGetParticleMgr();
    const size_t groupsBefore = fxActiveGroupCount();
    fxSpawnDrop(Vec3d{0, 5, 0});
    fxSpawnDrop(Vec3d{0, 5, 10}); // above the eye: skipped
    ASSERT_EQ(drops(), 1u);
    Particle2* d = nullptr;
    for (Particle2* p : mgr.live)
        d = p->name == "rain" ? p : d;
    ASSERT_NE(d, nullptr);
    // Landing before its end: "raingroundhit" starts where it landed.
    d->dead = 1;
    // Only 200 ms after the spawn, so the drop ends by the landing flag set by hand and not by its
    // age.
    gmlpFrameTime = 1200;
    mgr.update();
    EXPECT_EQ(fxActiveGroupCount(), groupsBefore + 1);
    // Expired in the air: no splash.
    fxSpawnDrop(Vec3d{0, 5, 0});
    // The drop was spawned at 1200 and is never marked as landed, so it ends by age alone.
    gmlpFrameTime = 5000;
    mgr.update();
    mgr.update();
    EXPECT_EQ(drops(), 0u);
    EXPECT_EQ(fxActiveGroupCount(), groupsBefore + 1);
    // Snow never splashes.
    fxSetSeason(1);
    fxSpawnDrop(Vec3d{0, 5, 0});
    for (Particle2* p : mgr.live)
        if (p->name == "rain") {
            // Snow keeps the particle name "rain"; the size is what is checked to differ.
            EXPECT_FLOAT_EQ(p->size, 4.0f);
            p->dead = 1;
        }
    gmlpFrameTime = 5100;
    mgr.update();
    EXPECT_EQ(fxActiveGroupCount(), groupsBefore + 1);
}

TEST_F(WeatherTest, ClearAtStartAndProbesWalkTheCellOrder)
{
    fxClearWeather();
    EXPECT_EQ(fxWeatherState(), 1);
    EXPECT_FALSE(fxIsOvercast());
    fxSetWeather(2, 0);
    fxSpawnPrecipitation(1); // one pass: the first four cells of the order
    // Cells 11, 22, 33 and 44: column c mod 7, row c div 7, offset by -4 cells of 3.5, +-1.
    const double expected[4][2] = {{0, -10.5}, {-10.5, -3.5}, {3.5, 0}, {-7, 7}};
    // The cells lie farther apart than the jitter, so a drop matches one cell at most. Four drops
    // with all four cells seen means one drop in each.
    bool seen[4] = {};
    size_t n = 0;
    for (Particle2* p : fxGetParticleMgr()->live) {
        if (p->name != "rain")
            continue;
        ++n;
        for (int k = 0; k < 4; ++k)
            if (std::fabs(p->position.x - expected[k][0]) <= 1.0 && std::fabs(p->position.y - expected[k][1]) <= 1.0)
                seen[k] = true;
    }
    EXPECT_EQ(n, 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(seen[k]) << k;

}

TEST_F(WeatherTest, DropsDriftAheadOfMovingVehiclesButNotShipsOrSoldiers)
{
    fxSetWeather(2, 0);
    for (int category : {4, 5, 2}) {
        // A fresh particle system for each category keeps the previous one's drops out of the mean
        // below.
        KillFxSystem();
        fxInitParticles();
        FakePlayerVehicle player(category);
        persSoundStandIn().viewerVelocity = {20, 0, 0}; // render frame; 20 m/s along x
        // The expected mean of -3.5 holds for the first four cells of the order, so the walk has
        // to start again for each category.
        fxInitWeatherTables();
        gmlpFrameTime = 1000;
        fxUpdateWeatherSounds(); // measures the viewer's speed
        fxSpawnPrecipitation(1);
        double sum = 0;
        size_t n = 0;
        for (Particle2* p : fxGetParticleMgr()->live)
            if (p->name == "rain") {
                sum += p->position.x;
                ++n;
                if (category == 4) {
                    // Half the 20 m/s travel speed, reversed: drops start about 12 m ahead and are
                    // blown back towards the vehicle.
                    EXPECT_NEAR(p->velocity.x, -10.0f, 0.25f) << "wind against a ground vehicle's travel";
                }
            }
        ASSERT_GT(n, 0u);
        // The cells' mean x without drift is (0 - 10.5 + 3.5 - 7) / 4 = -3.5, give or take the jitter.
        const double drift = sum / double(n) + 3.5;
        // Each drop's jitter is at most 1, so the mean can't be off by more than 1 either.
        if (category == 4)
            EXPECT_NEAR(drift, 12.0, 1.0) << category;
        else
            EXPECT_NEAR(drift, 0.0, 1.0) << category;
    }
    persSoundStandIn() = PersSoundStandIn{};
}

} // namespace
