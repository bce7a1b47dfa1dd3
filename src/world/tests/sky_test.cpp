// Sky, sun and moon on a live device: lights and colours by the time of day, weather and
// altitude, fog and near plane by the eye height, stars, and what happens without lights.
// test-libs: vy7_render platform
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/fs.h"
#include "fx/fx.h"
#include "hud/pers.h"
#include "render/flare.h"
#include "render/oglmaterial.h"
#include "world/trn.h"
#include "render/tests/ogl_fixture.h"
#include "script/scenario.h"
#include "world/ent.h"
#include "world/light.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/sky.h"
#include "world/tod.h"
#include "world/trndata.h"
#include "world/trnldr.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The eye that the camera hook hands to the sky. Its z axis points down, so z = -100 over ground
// at 0 is an eye height of 100; a test climbs by making z more negative.
float g_cam[3] = {0, 0, -100};
float g_groundZ = 0;
bool g_hasGround = true;
void camera(float p[3]) { memcpy(p, g_cam, sizeof g_cam); }
// Gives the same ground height for whatever point is asked about, so a test can lift the ground
// above the eye by changing g_groundZ alone.
bool ground(const float*, float* z)
{
    *z = g_groundZ;
    return g_hasGround;
}
// Answers texture index 1 for whatever name it is given, so start-up needs no image files on disk.
int fakeLoader(const char*, int, int) { return 1; }

// Each set's colours carry the set number so blends can be told apart: DAY 0.8, DUSK_DAWN 0.4,
// NIGHT 0.0 in row 0; row 2 halves them.
std::string colourSet(const char* name, float v)
{
    // Five of the six colours get the same grey v, which lets a check read a single channel;
    // AMBIENT stays black. The text has to fit the buffer, because snprintf cuts longer output and
    // the closing tag would be lost.
    char buf[600];
    snprintf(buf, sizeof buf,
             "<%s><DIFFUSE>%g %g %g 1</DIFFUSE><SPECULAR>%g %g %g 1</SPECULAR><AMBIENT>0 0 0 1</AMBIENT>"
             "<HORIZON>%g %g %g 1</HORIZON><SKY>%g %g %g 1</SKY><SUN_DISK>%g %g %g 1</SUN_DISK></%s>",
             name, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, name);
    return buf;
}
std::string row(float scale, float night = 0.0f)
{
    // The scale acts on DAY and DUSK_DAWN only, and night is written as given: row(0.5f) gives
    // 0.4, 0.2 and 0, while row(1, 0.5f) gives 0.8, 0.4 and 0.5.
    return "<TerrainSky>" + colourSet("DAY", 0.8f * scale) + colourSet("DUSK_DAWN", 0.4f * scale) +
           colourSet("NIGHT", night) + "</TerrainSky>";
}

// The square root the fog uses, worked from the float's parts: x = (1 + m) 2^E gives
// (1 + m/2) 2^(E/2) for an even E and (1.5 + m/2) 2^((E-1)/2) for an odd one.
float halvedExponentRoot(float x)
{
    int e = 0;
    // For x = 2, frexp gives f = 0.5 and e = 2, so E = 1 and m = 0, and the odd branch returns 1.5
    // where the true root is 1.414. For x = 16, E = 4 and m = 0 give exactly 4. A negative odd E
    // leaves a remainder of -1, which also takes the odd branch.
    const float f = std::frexp(x, &e); // x = f 2^e, f in [0.5, 1)
    const int E = e - 1;
    const float m = 2.0f * f - 1.0f;
    return E % 2 == 0 ? std::ldexp(1.0f + m / 2.0f, E / 2) : std::ldexp(1.5f + m / 2.0f, (E - 1) / 2);
}

class Sky : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        // The return in a helper or base SetUp doesn't end this one, so a failed or skipped base
        // has to be checked for before anything is built on it.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The process number in the folder name keeps test processes that run at the same time out
        // of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("sky_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "terrain" / "xml");
        // Rows 0 and 1 are equal and row 2 has half their day and dusk colours, so a sky value of
        // 0.4 at noon shows that row 2 was used and 0.8 that it was not.
        std::ofstream(dir_ / "terrain" / "xml" / "light.xml") << "<lightdata>" + row(1) + row(1) + row(0.5f) + "</lightdata>";
        std::ofstream(dir_ / "terrain" / "xml" / "fog.xml")
            << "<fogdata><TerrainFog><Option><fog>0600 1 10</fog><fog>1800 3 30</fog></Option></TerrainFog></fogdata>";
        fsSetMode(0);
        // The folder has to be set before trndataLoad below, which would otherwise not find the
        // two XML files just written.
        fsSetLooseDataDir(dir_.string());
        ASSERT_TRUE(obmainInit());
        trndataLoad();
        entSetTextureLoader(fakeLoader);
        trnldrSetHooks({nullptr, nullptr, nullptr, fakeLoader, nullptr});
        skySetCameraHook(camera);
        skySetGroundHook(ground);
        // skyInit fails when it can't find a disk model, so both are registered here, after
        // obmainInit has set up the objects.
        disk("sunglare1");
        disk("fullmoon1");
        fxSetWeather(0, 0);
        scenarioTerrainActive = false;
        g_cam[0] = g_cam[1] = 0;
        g_cam[2] = -100;
        g_groundZ = 0;
        g_hasGround = true;
        todSetTime(43200);
    }
    void TearDown() override
    {
        skyKill();
        trndataKill();
        obmainKill();
        entSetTextureLoader(nullptr);
        trnldrSetHooks({});
        skySetCameraHook(nullptr);
        skySetGroundHook(nullptr);
        fxSetWeather(0, 0);
        // Some tests set this tick by hand; it goes back to 0 so that the next test doesn't start
        // on a 200 ms boundary.
        gmlpTickDelta[GMLP_200MS] = 0;
        fsSetLooseDataDir("");
        std::filesystem::remove_all(dir_);
        OglTest::TearDown();
    }
    static void disk(const char* name)
    {
        // The model is a named root with one mesh quad as its child. The link has to be set in
        // both directions, since nothing here does it for the caller.
        OBJECT* root = obNewWorldObject();
        snprintf(root->name, sizeof root->name, "%s", name);
        root->flags = OBJECT_VISIBLE;
        OBJECT* quad = obCreateMeshObject("disk", 4, 2);
        quad->flags = 0x22F;
        quad->parent = root;
        root->child = quad;
        ASSERT_NE(obpoolRegisterModel(name, root), nullptr);
    }
    static const SkyReadout& at(uint32_t seconds)
    {
        // Time is in seconds since midnight and the sun turns 360 degrees in 86400 s, so one
        // degree takes 240 s. The result is a reference and not a copy, so check one time's values
        // before asking for the next.
        todSetTime(int32_t(seconds));
        EXPECT_EQ(skyUpdate(), 1);
        return skyGetReadout();
    }
    static float sky(const SkyReadout& r) { return r.sunColours.colour[TRN_SKY][0]; }
    std::filesystem::path dir_;
};

TEST_F(Sky, DawnIsExactlyTheDuskSetAndFourDegreesIsHalfwayToDay)
{
    // 22560 is 960 s after 21600, which makes 4 degrees. The sky there is 0.6, the middle of 0.4
    // and 0.8, so the blend from dusk to day is half done at 4 degrees.
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    const SkyReadout& dawn = at(21600);
    EXPECT_NEAR(dawn.sunElevation, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(sky(dawn), 0.4f);
    // 94 degrees of the day's turn: 4 degrees above the horizon.
    const SkyReadout& four = at(22560);
    EXPECT_NEAR(four.sunElevation, 4.0f, 1e-3f);
    EXPECT_NEAR(sky(four), 0.6f, 1e-3f);
    EXPECT_TRUE(four.sunOn);
}

TEST_F(Sky, BelowTheHorizonDuskBlendsIntoNightOverEightDegrees)
{
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    // The sky falls by 0.05 a degree from the dusk value: 0.4 - 2 * 0.05 = 0.3 at -2 and 0 at -8.
    // The row at -15 shows that the blend stops at the night colour and doesn't run on below it.
    const struct {
        uint32_t time;
        float elevation, sky;
    } rows[] = {{21120, -2.0f, 0.3f}, {20640, -4.0f, 0.2f}, {19680, -8.0f, 0.0f}, {18000, -15.0f, 0.0f}};
    for (const auto& r : rows) {
        const SkyReadout& out = at(r.time);
        EXPECT_NEAR(out.sunElevation, r.elevation, 1e-3f) << r.time;
        EXPECT_NEAR(sky(out), r.sky, 1e-3f) << r.time;
    }
}

TEST_F(Sky, MoonLightDimsNearTheHorizonButNeverBelowEightTenths)
{
    // Night colours of 0.5, so the moon light's scale can be read from its diffuse colour.
    std::ofstream(dir_ / "terrain" / "xml" / "light.xml")
        << "<lightdata>" + row(1, 0.5f) + row(1, 0.5f) + row(0.5f, 0.5f) + "</lightdata>";
    // SetUp has already loaded the old rows, so they are dropped and read again before skyInit;
    // rewriting the file alone would change nothing.
    trndataKill();
    trndataLoad();
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    // The expected scale is (8 - depression) / 16, held between 0.8 and 1. At -7.5 that is 15.5 /
    // 16, while at -4 it would be 12 / 16 = 0.75 and the lower limit of 0.8 takes over.
    const struct {
        uint32_t time;
        float depression, scale;
    } rows[] = {{0, -90.0f, 1.0f},       {19800, -7.5f, 15.5f / 16.0f}, {20640, -4.0f, 0.8f},
                {21600, 0.0f, 0.8f},     {22560, 4.0f, 0.8f},           {23400, 7.5f, 0.8f}};
    for (const auto& r : rows) {
        const SkyReadout& out = at(r.time);
        EXPECT_NEAR(out.moonDepression, r.depression, 1e-3f) << r.time;
        ASSERT_TRUE(out.moonOn) << r.time;
        EXPECT_NEAR(skyGetMoonLight()->diffuse[0], 0.5f * r.scale, 1e-4f) << r.time;
    }
}

TEST_F(Sky, NoonIsDayWithTheMoonHiddenAndMidnightIsNightWithTheSunOff)
{
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    const SkyReadout& noon = at(43200);
    EXPECT_NEAR(noon.sunElevation, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(sky(noon), 0.8f);
    EXPECT_TRUE(noon.moonHidden);
    EXPECT_FALSE(noon.moonOn);
    EXPECT_TRUE(skyGetSunLight()->flags & LIGHT_ON);
    EXPECT_FLOAT_EQ(skyGetSunLight()->diffuse[0], 0.8f);
    // The packed horizon colour is also the scene's fog colour.
    EXPECT_EQ(noon.horizonColour, sceneFogColor);
    // The low byte holds one colour channel as a whole number: 0.8 * 255 = 204.
    EXPECT_EQ(noon.horizonColour & 0xFF, uint32_t(0.8f * 255));

    const SkyReadout& night = at(0);
    EXPECT_NEAR(night.moonDepression, -90.0f, 1e-3f);
    EXPECT_FALSE(night.sunOn);
    // The readout's sunOn and the flag on the light itself are checked apart, because the light is
    // what the renderer is given and the two have to agree.
    EXPECT_FALSE(skyGetSunLight()->flags & LIGHT_ON);
    EXPECT_TRUE(night.moonOn);
    EXPECT_FALSE(night.moonHidden);
    EXPECT_FLOAT_EQ(sky(night), 0.0f);
}

TEST_F(Sky, OvercastBlendsClearAndOvercastRowsByAltitude)
{
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    fxSetWeather(2, 1);
    // Under overcast the noon sky is row 2 (0.4) up to 1800 and row 0 (0.8) from 2300. The
    // altitude 2050 is the middle of that band, so it gives (0.4 + 0.8) / 2 = 0.6, and 1799 lies
    // just under it.
    const struct {
        float altitude, sky;
    } rows[] = {{2050, 0.6f}, {1799, 0.4f}, {2300, 0.8f}, {5000, 0.8f}};
    for (const auto& r : rows) {
        g_cam[2] = -r.altitude;
        g_groundZ = 0;
        EXPECT_NEAR(sky(at(43200)), r.sky, 1e-4f) << r.altitude;
    }
    fxSetWeather(0, 0);
    // At 1000 the overcast sky would be 0.4, so reading 0.8 here proves that the altitude no
    // longer matters.
    g_cam[2] = -1000;
    EXPECT_FLOAT_EQ(sky(at(43200)), 0.8f) << "clear weather ignores the altitude";
}

TEST_F(Sky, EyeHeightSetsSkyScaleNearPlaneAndFog)
{
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    g_cam[2] = -100;
    const SkyReadout& r = at(43200);
    EXPECT_FLOAT_EQ(skyGetEyeHeight(), 100.0f);
    // At a height of 100 the height factor is (400 - 100) / 200 = 1.5, and the sky dome shrinks by
    // it.
    EXPECT_FLOAT_EQ(r.skyScale, 0.95f / 1.5f);
    EXPECT_FLOAT_EQ(r.nearPlane, 0.25f);
    EXPECT_FLOAT_EQ(rnmainGetNearPlane(), 0.25f);
    uint32_t colour = 0;
    float start = 0, end = 0;
    rnmainGetFog(&colour, &start, &end);
    EXPECT_EQ(colour, r.horizonColour);
    // Start and end are scaled by the same fog scale, so their ratio stays 0.95 / 0.3 whatever the
    // height.
    EXPECT_NEAR(end / start, 0.95f / 0.3f, 1e-3f);

    // With z down, -150 is ground 150 up, which puts the eye at 100 - 150 = -50. The factor for an
    // eye below ground is capped at 2, hence 0.95 / 2.
    g_groundZ = -150; // the ground above the eye
    const SkyReadout& below = at(43200);
    EXPECT_FLOAT_EQ(below.skyScale, 0.95f / 2.0f);
    EXPECT_FLOAT_EQ(below.nearPlane, 0.2f);
}

TEST_F(Sky, OnlyABoatOfTheSeaClassCountsAsFiveHundredUp)
{
    weapFreeTables();
    weapSetClassForTest(1, "land");
    weapSetClassForTest(2, "sea"); // "sea" is class 2
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    g_cam[2] = -100;
    // Only category 5 together with class 2 gives 500. The other rows change one of the two at a
    // time and must fall back to the real height of 100.
    const struct {
        int category;
        uint32_t classByte;
        float eye;
    } rows[] = {{5, 2, 500}, {5, 1, 100}, {5, 0, 100}, {4, 2, 100}, {3, 2, 100}};
    for (const auto& row : rows) {
        VehicleType type{};
        type.Type = row.category;
        type.WeaponSpec = WEAPON_SPEC{7, uint8_t(row.classByte), uint8_t(row.category), 0};
        Vehicle own{};
        own.type = &type;
        persSetPlayerVehicleStandIn(&own);
        at(43200);
        EXPECT_FLOAT_EQ(skyGetEyeHeight(), row.eye) << row.category << " " << row.classByte;
    }
    persSetPlayerVehicleStandIn(nullptr);
    at(43200);
    EXPECT_FLOAT_EQ(skyGetEyeHeight(), 100.0f);
    weapFreeTables();
}

// The hooks are lambdas without captures, so what they record has to live in globals. The index is
// masked to stay within the four places, while the count keeps the full number of calls.
int g_freed[4];
int g_freeCount;
TEST_F(Sky, AMissingHorizonTextureLeavesTheBandsUntexturedAndKillFreesWhatInitMade)
{
    // A loader result of -1 means the texture could not be loaded. Start-up and the update must
    // still succeed, and skyKill must not free the -1.
    trnldrSetHooks({nullptr, nullptr, nullptr,
                    [](const char* name, int, int) { return std::strcmp(name, "horizon1.tga") == 0 ? -1 : 1; },
                    [](int index) { g_freed[g_freeCount++ & 3] = index; }});
    g_freeCount = 0;
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    EXPECT_EQ(skyUpdate(), 1);
    skyKill();
    EXPECT_EQ(g_freeCount, 0); // nothing loaded, nothing freed

    // Now every load gives 42, so the one free that skyKill makes can be matched to the index that
    // was handed out.
    trnldrSetHooks({nullptr, nullptr, nullptr, [](const char*, int, int) { return 42; },
                    [](int index) { g_freed[g_freeCount++ & 3] = index; }});
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    CFlare* flare = CFlare::instance();
    ASSERT_NE(flare->glowTexture(), nullptr);
    skyKill();
    EXPECT_EQ(g_freeCount, 1);
    EXPECT_EQ(g_freed[0], 42);
    EXPECT_EQ(flare->glowTexture(), nullptr);
    EXPECT_EQ(flare->glowTarget(), nullptr);
}

// The fog reaches out with the slant distance to the horizon, divided by the height factor g
// ((400 - h) / 200 up to 200 m, 1 above, 10 below the ground, at most 2), and never below half.
TEST_F(Sky, FogScaleIsTheSlantOverTheHorizonDividedByTheHeightFactor)
{
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    // The visibility factor multiplies the fog scale, so it is set to 1 to leave the slant formula
    // alone.
    persSetVisibilityFactor(1.0f);
    float horizon = 0;
    trnGetHorizonDistance(&horizon);
    const float baseEnd = 0.95f * horizon;
    const struct {
        float height, g;
    } rows[] = {{100, 1.5f}, {300, 1.0f}, {1000, 1.0f}, {5000, 1.0f}, {50, 1.75f}};
    for (const auto& r : rows) {
        g_groundZ = 0;
        g_cam[2] = -r.height;
        const SkyReadout& out = at(43200);
        // The reference uses the same approximate root as the fog; a true square root would differ
        // by up to about 6 percent and miss the 1e-5 tolerance.
        const float slant = halvedExponentRoot(baseEnd * baseEnd + r.height * r.height);
        const float scale = std::max(0.5f, slant / baseEnd / r.g);
        EXPECT_NEAR(out.fogScale, scale, 1e-5f) << r.height;
        float start = 0, end = 0;
        uint32_t colour = 0;
        rnmainGetFog(&colour, &start, &end);
        EXPECT_NEAR(start, scale * 0.3f * horizon, 0.01f) << r.height;
        EXPECT_NEAR(end, scale * baseEnd, 0.01f) << r.height;
    }
    // The visibility factor scales it.
    persSetVisibilityFactor(0.5f);
    g_cam[2] = -100;
    // 1e4 is the height 100 squared. The lower limit of one half doesn't apply to the product:
    // with a horizon far beyond 100 the scale is near 0.5 / 1.5 = 0.33.
    EXPECT_NEAR(at(43200).fogScale, 0.5f * halvedExponentRoot(baseEnd * baseEnd + 1e4f) / baseEnd / 1.5f, 1e-5f);
    persSetVisibilityFactor(1.0f);
    EXPECT_FLOAT_EQ(halvedExponentRoot(2.0f), 1.5f);
    EXPECT_FLOAT_EQ(halvedExponentRoot(16.0f), 4.0f);
}

TEST_F(Sky, StarsFadeInFromMinusTwoDegreesAndNeverInScenarioMode)
{
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    // Elevation e at the seconds 86400 (90 + e) / 360 before noon.
    auto before = [](float e) { return uint32_t(std::lround(86400.0 * (90.0 + e) / 360.0)); };
    EXPECT_FLOAT_EQ(at(before(-1)).starAlpha, 0.0f);
    EXPECT_NEAR(at(before(-2)).starAlpha, 0.0f, 1e-3f);
    EXPECT_NEAR(at(before(-6)).starAlpha, 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(at(before(-12)).starAlpha, 1.0f);
    gmlpTickDelta[GMLP_200MS] = 1;
    at(0);
    skyRender();
    EXPECT_GT(skyGetReadout().starsDrawn, 0);
    // The flag changes between two draws with no update, so it is skyRender itself that has to
    // leave the stars out.
    scenarioTerrainActive = true;
    skyRender();
    EXPECT_EQ(skyGetReadout().starsDrawn, 0);
    scenarioTerrainActive = false;
}

TEST_F(Sky, StarFieldIsTheSameEveryRun)
{
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    float first[3];
    memcpy(first, skyGetStars()[0], sizeof first);
    skyKill();
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    // The first star is compared byte for byte after a restart, so the generator has to start from
    // the same state at each skyInit.
    EXPECT_EQ(memcmp(first, skyGetStars()[0], sizeof first), 0);
    for (int i = 0; i < 512; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_LE(std::fabs(skyGetStars()[i][k]), 14142.2f);
}

TEST_F(Sky, LightsThatCantBeAddedLeaveTheSkyRunning)
{
    // The light table is filled with lamps of different names, so that neither the sun nor the
    // moon finds a free place. The calls at the end then run with both lights null.
    LIGHT_SOURCE filler = {};
    filler.kind = LIGHT_POINT;
    for (int i = 0; i < LIGHT_MAX; ++i) {
        snprintf(filler.name, sizeof filler.name, "lamp%d", i);
        ASSERT_NE(lightAdd(&filler, nullptr), nullptr);
    }
    CaptureStderr();
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    GetCapturedStderr();
    EXPECT_EQ(skyGetSunLight(), nullptr);
    EXPECT_EQ(skyGetMoonLight(), nullptr);
    gmlpTickDelta[GMLP_200MS] = 1;
    EXPECT_EQ(skyUpdate(), 1);
    EXPECT_FLOAT_EQ(sky(skyGetReadout()), 0.8f);
    skySunGlareUpdate();
    skyRender();
}

TEST_F(Sky, MissingDiskModelFailsStartUp)
{
    obpoolKill(); // forget the registered disks
    CaptureStderr();
    EXPECT_EQ(skyInit("sky", 6, 8000), 0);
    EXPECT_NE(GetCapturedStderr().find("Can't find sunglare1.flt object!"), std::string::npos);
}

TEST_F(Sky, FogValuesFollowTheOptionAtTheTimeOfDay)
{
    todSetTime(43200); // halfway between 06:00 and 18:00
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    float a = 0, b = 0;
    skyGetFogValues(&a, &b);
    EXPECT_FLOAT_EQ(a, 2.0f);
    EXPECT_FLOAT_EQ(b, 20.0f);
    EXPECT_EQ(skyGetFogOption(), 0);
    // The option's first point is at 06:00, so at 01:00 there is nothing to blend from and the
    // noon values 2 and 20 stay.
    todSetTime(3600); // before the first point: unchanged
    skySetLightingRow(2, 0, true);
    skyGetFogValues(&a, &b);
    EXPECT_FLOAT_EQ(a, 2.0f);
    EXPECT_EQ(skyGetReadout().currentRow, 0) << "the readout follows at the next update";
    at(43200);
    EXPECT_EQ(skyGetReadout().currentRow, 2);
    EXPECT_FLOAT_EQ(sky(skyGetReadout()), 0.4f);
}

TEST_F(Sky, WithoutRowsOnlyTheIndicesChange)
{
    trndataKill();
    // Start-up, the row change and the update all run with no lighting data loaded; only the
    // indices may be touched.
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    skySetLightingRow(2, 1, false);
    EXPECT_EQ(skyUpdate(), 1);
}

TEST_F(Sky, SkyboxNamesThatLeaveTheScenarioFoldersAreRefused)
{
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    scenarioTerrainActive = true;
    ScenarioManager::GetInstance()->SetActive(true);
    ScenarioManager::GetInstance()->SetTerrain("../../etc");
    CaptureStderr();
    skyLoadSkybox();
    EXPECT_NE(GetCapturedStderr().find("refused"), std::string::npos);
    // The scenario manager is a single shared object that outlives the test, so its terrain name
    // and active state have to be put back by hand.
    ScenarioManager::GetInstance()->SetTerrain("");
    ScenarioManager::GetInstance()->SetActive(false);
    scenarioTerrainActive = false;
}

// An 8 x 8 uncompressed 24-bit TGA of one colour, written from the format's layout.
void writeTga(const std::filesystem::path& path, uint8_t r, uint8_t g, uint8_t b)
{
    std::filesystem::create_directories(path.parent_path());
    uint8_t head[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0};
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(head), sizeof head);
    for (int i = 0; i < 64; ++i) {
        // TGA stores a pixel as blue, green, red.
        const char px[3] = {char(b), char(g), char(r)};
        f.write(px, 3);
    }
}

// The disks' materials carry the model's legacy material index, index 0 included.
TEST_F(Sky, DiskMaterialsKeepTheModelsLegacyMaterialFromIndexZero)
{
    OBJECT* model = obFindByName("fullmoon1");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->child, nullptr);
    // The index is set on the model before skyInit, which builds the moon's disk from it. Zero is
    // a valid index here and must not be taken for "no material".
    model->child->materialIndex = 0;
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    OBJECT* moon = obFindByName("moondisk");
    ASSERT_NE(moon, nullptr);
    ASSERT_NE(moon->child, nullptr);
    ASSERT_NE(moon->child->material, nullptr);
    EXPECT_EQ(moon->child->material->legacyMaterial, 0);
}

TEST_F(Sky, ScenarioModeDrawsTheSkyboxAroundTheEye)
{
    if (!oglIsLegacyProfile())
        GTEST_SKIP() << "legacy skybox";
    const char* faces[5] = {"north", "east", "south", "west", "top"};
    for (int i = 0; i < 5; ++i)
        writeTga(dir_ / "scenarios" / "terrain" / "island" / ("skybox_" + std::string(faces[i]) + ".tga"),
                 i == 4 ? 10 : 200, i == 4 ? 220 : 20, 30);
    // Scenario and terrain have to be set before skyInit, because that call is the one that loads
    // the faces.
    ScenarioManager::GetInstance()->SetActive(true);
    ScenarioManager::GetInstance()->SetTerrain("island");
    scenarioTerrainActive = true;
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    g_cam[0] = g_cam[1] = g_cam[2] = 0;
    // Half a turn about x: the device's forward axis (+z) becomes the render frame's up (-z).
    const float upward[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    oglSetViewMatrix(upward);
    oglSetPerspective(90.0f, 1.0f, 5000.0f);
    // Fog or culling could change or drop the face, and the check below compares the exact texel
    // colour.
    oglSetRenderState(oglRENDERSTATE_FOGENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
    oglClear(1 | 2);
    // The top face fills the view.
    EXPECT_EQ(skyRender(), 1);
    EXPECT_EQ(skyGetReadout().starsDrawn, 0);
    // The value holds blue, green, red from the high byte down: 0x1E = 30, 0xDC = 220, 0x0A = 10,
    // the colour written for the top face alone.
    EXPECT_EQ(rgb(pixel(kWidth / 2, kHeight / 2)), 0x1EDC0Au);
    ScenarioManager::GetInstance()->SetTerrain("");
    ScenarioManager::GetInstance()->SetActive(false);
    scenarioTerrainActive = false;
}

// On the core path the five faces become one array texture drawn by the "skybox" program.
TEST_F(Sky, CoreSkyboxIsOneArrayOfTheFiveFacesUnderTheSkyboxProgram)
{
    const char* faces[5] = {"north", "east", "south", "west", "top"};
    for (int i = 0; i < 5; ++i)
        writeTga(dir_ / "scenarios" / "terrain" / "island" / ("skybox_" + std::string(faces[i]) + ".tga"), 200, 20,
                 30);
    ScenarioManager::GetInstance()->SetActive(true);
    ScenarioManager::GetInstance()->SetTerrain("island");
    scenarioTerrainActive = true;
    // The core profile is on only while the skybox loads, so the rest of the test and its teardown
    // run on the legacy path again.
    oglSetLegacyProfile(false);
    skyLoadSkybox();
    oglSetLegacyProfile(true);
    const oglMaterial* m = skyGetSkyboxMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->programName(), "skybox");
    EXPECT_NE(m->textureName(0), 0u);
    EXPECT_EQ(m->textureTarget(0), uint32_t(GL_TEXTURE_2D_ARRAY));
    ScenarioManager::GetInstance()->SetTerrain("");
    ScenarioManager::GetInstance()->SetActive(false);
    scenarioTerrainActive = false;
}

} // namespace

TEST_F(Sky, DomeIsBuiltRoundItsOriginAndFollowsTheEyeEveryFrame)
{
    // The eye starts far from the origin, so a dome whose vertices were built round the eye would
    // show in the averages below.
    g_cam[0] = 3000, g_cam[1] = -2000;
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    OBJECT* dome = skyGetDomeObject();
    ASSERT_NE(dome, nullptr);
    float sum[2] = {0, 0};
    for (int i = 0; i < dome->vertexCount; ++i)
        for (int k = 0; k < 2; ++k)
            sum[k] += dome->baseVertices[i].pos[k];
    // Round the origin (each ring's seam vertex counts twice, so not exactly): nowhere near the
    // start-up eye, which the placement adds.
    EXPECT_LT(std::fabs(sum[0] / dome->vertexCount), 1000.0f);
    EXPECT_LT(std::fabs(sum[1] / dome->vertexCount), 1000.0f);
    // No 200 ms boundary passes in this loop, so the dome has to be moved by the plain per-frame
    // part of the update.
    gmlpTickDelta[GMLP_200MS] = 0;
    for (float x : {3000.0f, 3050.0f, -700.0f}) {
        g_cam[0] = x;
        at(43200);
        EXPECT_FLOAT_EQ(dome->matrix[12], x) << "placed between the 200 ms boundaries too";
        EXPECT_FLOAT_EQ(dome->matrix[13], -2000.0f);
    }
}

TEST_F(Sky, DrawingTheSkyLeavesTheDepthTestAndCullingToTheWorld)
{
    ASSERT_EQ(skyInit("sky", 6, 8000), 1);
    at(43200);
    if (oglIsLegacyProfile())
        skyRender();
    else
        skyRenderCore();
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ZENABLE), 1u);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_CULLENABLE), 1u);
    // A state left locked would ignore this change, so the test writes 0, reads it back and then
    // restores 1.
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_CULLENABLE), 0u) << "culling left locked";
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    if (oglIsDeviceUp()) {
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_CLAMP));
    }
}
