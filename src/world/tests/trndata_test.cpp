// Light and fog files read through the file layer from a private data folder.
#include "core/fs.h"
#include "../../../tests/support/test_name.h"
#include "../../../tests/fakes/comma_locale.h"
#include "world/trndata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class LightFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("trndata_" + std::to_string(::getpid()) + "_" + testFileNamePart());
        std::filesystem::create_directories(dir_ / "terrain" / "xml");
        fsSetMode(0);
        fsSetLooseDataDir(dir_.string());
    }
    void TearDown() override
    {
        trndataKill();
        fsSetLooseDataDir("");
        std::filesystem::remove_all(dir_);
    }
    void write(const char* name, const std::string& text)
    {
        std::ofstream(dir_ / "terrain" / "xml" / name, std::ios::binary) << text;
    }
    std::filesystem::path dir_;
};

// A colour set element with every colour given as r g b a.
std::string set(const char* name, float r, float g, float b)
{
    char buf[512];
    snprintf(buf, sizeof buf,
             "<%s><DIFFUSE>%g %g %g 1</DIFFUSE><SPECULAR>%g %g %g 1</SPECULAR><AMBIENT>0.1 0.1 0.1 1</AMBIENT>"
             "<HORIZON>%g %g %g 0.5</HORIZON><SKY>%g %g %g 1</SKY><SUN_DISK>%g %g %g 1</SUN_DISK></%s>",
             name, r, g, b, r, g, b, r, g, b, r, g, b, r, g, b, name);
    return buf;
}

TEST_F(LightFiles, LaterRowsStartAsRowZeroScaledTwice)
{
    write("light.xml", "<lightdata>"
                       "<TerrainSky><scale>2</scale>" + set("DAY", 0.4f, 0.3f, 0.2f) + set("DUSK_DAWN", 0.3f, 0.2f, 0.1f) +
                           set("NIGHT", 0.2f, 0.1f, 0.1f) + "</TerrainSky>"
                       "<TerrainSky>" + set("NIGHT", 0.05f, 0.05f, 0.05f) + "</TerrainSky>"
                       "<TerrainSky><scale>1</scale><DAY><SKY>0.5 0.5 0.5 1</SKY></DAY></TerrainSky>"
                       "</lightdata>");
    trndataLoad();
    ASSERT_EQ(trndataGetRowCount(), 3);
    const TrnSkyRow* r0 = trndataGetSkyRow(0);
    const TrnSkyRow* r1 = trndataGetSkyRow(1);
    const TrnSkyRow* r2 = trndataGetSkyRow(2);
    EXPECT_EQ(r0->number, 1);
    EXPECT_EQ(r1->number, 2);
    EXPECT_EQ(r2->number, 3);
    // Row 0: scale 2 on RGB, alpha untouched; diffuse minus (scaled) ambient.
    EXPECT_FLOAT_EQ(r0->set[TRN_DAY].colour[TRN_SKY][0], 0.8f);
    EXPECT_FLOAT_EQ(r0->set[TRN_DAY].colour[TRN_HORIZON][3], 0.5f);
    EXPECT_FLOAT_EQ(r0->set[TRN_DAY].colour[TRN_DIFFUSE][0], 0.8f - 0.2f);
    // Row 1: DAY copied from row 0 (already doubled) and doubled again by the copied scale.
    EXPECT_FLOAT_EQ(r1->scale, 2.0f);
    EXPECT_FLOAT_EQ(r1->set[TRN_DAY].colour[TRN_SKY][0], 1.6f);
    EXPECT_FLOAT_EQ(r1->set[TRN_DUSK_DAWN].colour[TRN_SKY][1], 0.8f);
    EXPECT_FLOAT_EQ(r1->set[TRN_NIGHT].colour[TRN_SKY][0], 0.1f);
    // Row 2: its own scale 1 leaves the copy as it was, apart from what it gives.
    EXPECT_FLOAT_EQ(r2->set[TRN_DAY].colour[TRN_HORIZON][0], 0.8f);
    EXPECT_FLOAT_EQ(r2->set[TRN_DAY].colour[TRN_SKY][0], 0.5f);
}

TEST_F(LightFiles, DiffuseStoresFileDiffuseMinusAmbient)
{
    write("light.xml", "<lightdata><TerrainSky><DAY><DIFFUSE>0.8 0.8 0.8 1</DIFFUSE>"
                       "<AMBIENT>0.3 0.3 0.3 1</AMBIENT></DAY></TerrainSky></lightdata>");
    trndataLoad();
    const TrnSkyRow* r = trndataGetSkyRow(0);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(r->set[TRN_DAY].colour[TRN_DIFFUSE][i], 0.5f);
    EXPECT_FLOAT_EQ(r->set[TRN_DAY].colour[TRN_DIFFUSE][3], 1.0f);
}

TEST_F(LightFiles, MissingNumbersKeepEarlierComponentsAndOtherNamesAreIgnored)
{
    write("light.xml", "<lightdata><Other/><TerrainSky><DAY><SKY>0.1 0.2 0.3 0.4</SKY><SKY> 0.9</SKY>"
                       "<GLOW>1 1 1 1</GLOW></DAY></TerrainSky></lightdata>");
    trndataLoad();
    const float* sky = trndataGetSkyRow(0)->set[TRN_DAY].colour[TRN_SKY];
    EXPECT_FLOAT_EQ(sky[0], 0.9f);
    EXPECT_FLOAT_EQ(sky[1], 0.2f);
    EXPECT_FLOAT_EQ(sky[3], 0.4f);
}

TEST_F(LightFiles, LookupsFallBackToTheFirstEntry)
{
    write("light.xml", "<lightdata><TerrainSky/><TerrainSky/><TerrainSky/></lightdata>");
    write("fog.xml", "<fogdata><TerrainFog><Option><fog>0600 1 2</fog></Option><Option><fog>1830 3 4</fog>"
                     "</Option></TerrainFog><TerrainFog/></fogdata>");
    trndataLoad();
    EXPECT_EQ(trndataGetSkyRow(7), trndataGetSkyRow(0));
    EXPECT_EQ(trndataGetSkyRow(-1), trndataGetSkyRow(0));
    EXPECT_EQ(trndataGetSkyRow(2)->number, 3);
    const TrnFogOption* first = trndataGetFogOption(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(trndataGetFogOption(0, 5), first);
    EXPECT_EQ(trndataGetFogOption(9, 1), first) << "a set outside the list gives set 0's first option";
    EXPECT_EQ(trndataGetFogOption(0, 1)->number, 2);
    EXPECT_EQ(trndataGetFogOption(1, 0), nullptr) << "a set without options";
    EXPECT_EQ(first->times[0], 21600);
    EXPECT_EQ(trndataGetFogOption(0, 1)->times[0], 66600);
    EXPECT_FLOAT_EQ(trndataGetFogOption(0, 1)->second[0], 4.0f);
}

TEST_F(LightFiles, NothingLoadedAnswersNone)
{
    trndataLoad();
    EXPECT_EQ(trndataGetSkyRow(0), nullptr);
    EXPECT_EQ(trndataGetFogOption(0, 0), nullptr);
}

TEST_F(LightFiles, FogTimesOutsideTheDayAreSkippedWithALogLine)
{
    write("fog.xml", "<fogdata><TerrainFog><Option><fog>0000 1 1</fog><fog>2400 2 2</fog><fog>2401 3 3</fog>"
                     "<fog>-5 4 4</fog><fog>99999999999 5 5</fog><fog>1200 6 6</fog></Option></TerrainFog></fogdata>");
    CaptureStderr();
    trndataLoad();
    const std::string log = GetCapturedStderr();
    const TrnFogOption* o = trndataGetFogOption(0, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->times, (std::vector<int32_t>{0, 86400, 43200}));
    EXPECT_NE(log.find("fog time 2401"), std::string::npos) << log;
    EXPECT_NE(log.find("fog time -5"), std::string::npos) << log;
}

TEST(FogTime, HoursAndMinutesBecomeSeconds)
{
    const struct {
        int32_t hhmm, seconds;
    } rows[] = {{0, 0}, {600, 21600}, {1830, 66600}, {59, 3540}, {2400, 86400}, {2401, -1}, {-1, -1},
                   {2359, 86340}, {2399, -1}, {60, -1}, {1260, -1}};
    for (const auto& r : rows)
        EXPECT_EQ(trndataFogTimeToSeconds(r.hhmm), r.seconds) << r.hhmm;
}

TEST_F(LightFiles, NumbersReadInTheCLocaleWhateverTheProcessLocale)
{
    const char* previous = setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    const char* locale = commaLocale();
    const bool comma = locale && setlocale(LC_ALL, locale);
    write("light.xml", "<lightdata><TerrainSky><scale>1.5</scale><DAY><SKY>0.25 0.5 0.75 1</SKY></DAY>"
                       "</TerrainSky></lightdata>");
    trndataLoad();
    setlocale(LC_ALL, saved.c_str());
    const TrnSkyRow* r = trndataGetSkyRow(0);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->scale, 1.5f);
    EXPECT_FLOAT_EQ(r->set[TRN_DAY].colour[TRN_SKY][1], 0.75f);
    if (!comma)
        GTEST_LOG_(INFO) << "no comma-decimal locale installed; C locale only";
}

TEST_F(LightFiles, NoRootElementLogsFailedAndKeepsNothing)
{
    write("light.xml", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n");
    write("fog.xml", "");
    CaptureStderr();
    trndataLoad();
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("*** terrain/xml/light.xml FAILED ***"), std::string::npos) << log;
    EXPECT_NE(log.find("*** terrain/xml/fog.xml FAILED ***"), std::string::npos) << log;
    EXPECT_EQ(trndataGetRowCount(), 0);
}

TEST_F(LightFiles, AnotherRootIsIgnored)
{
    write("light.xml", "<fogdata><TerrainSky/></fogdata>");
    trndataLoad();
    EXPECT_EQ(trndataGetRowCount(), 0);
}

TEST_F(LightFiles, EntitiesAreNeitherLoadedNorExpanded)
{
    std::ofstream(dir_ / "secret.txt") << "0.9 0.9 0.9 1";
    write("light.xml", "<?xml version=\"1.0\"?>\n"
                       "<!DOCTYPE lightdata [<!ENTITY ext SYSTEM \"../../secret.txt\">"
                       "<!ENTITY file SYSTEM \"file:///etc/hostname\"><!ENTITY a \"0.7 0.7 0.7 1\">"
                       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
                       "<lightdata><TerrainSky><DAY><SKY>&ext;</SKY><HORIZON>&b;</HORIZON>"
                       "<SUN_DISK>&file;</SUN_DISK></DAY></TerrainSky></lightdata>");
    trndataLoad();
    const TrnSkyRow* r = trndataGetSkyRow(0);
    ASSERT_NE(r, nullptr) << "the document itself still loads";
    EXPECT_EQ(r->set[TRN_DAY].colour[TRN_SKY][0], 0.0f);
    EXPECT_EQ(r->set[TRN_DAY].colour[TRN_HORIZON][0], 0.0f);
    EXPECT_EQ(r->set[TRN_DAY].colour[TRN_SUN_DISK][0], 0.0f);
}

TEST_F(LightFiles, KillEmptiesBothListsAndLogs)
{
    write("light.xml", "<lightdata><TerrainSky/></lightdata>");
    write("fog.xml", "<fogdata><TerrainFog><Option><fog>100 1 1</fog></Option></TerrainFog></fogdata>");
    trndataLoad();
    CaptureStderr();
    trndataKill();
    EXPECT_NE(GetCapturedStderr().find("[trndataKill]"), std::string::npos);
    EXPECT_EQ(trndataGetRowCount(), 0);
    EXPECT_EQ(trndataGetFogSetCount(), 0);
}

} // namespace
