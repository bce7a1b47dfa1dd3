// WorldScript set-up: the world script's commands and sections through the object manager start-up.
#include "world/obwld.h"
#include "../../../tests/support/test_name.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "core/fs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Gives each test its own data folder with one model and the weapon tables. A test writes its
// script first, then starts the object manager, then the world.
class WorldScript : public ::testing::Test {
protected:
    std::string data;

    void SetUp() override
    {
        data = testing::TempDir() + "/obwld_" + testFileNamePart();
        // Clears what an earlier run left, so that a test expecting no script really finds none.
        fs::remove_all(data);
        fs::create_directories(data + "/terrain/cp");
        fs::copy_file(std::string(MDL_FIXTURE_DIR) + "/nosource.mdl", data + "/terrain/cp/tower.mdl");
        // The world's set-up reads the weapon tables first; no country is enabled here.
        fs::create_directories(data + "/th_vuvor/weapon");
        std::ofstream(data + "/th_vuvor/weapon/weapCountry.csv") << "section,countries\n";
        std::ofstream(data + "/th_vuvor/weapon/weapClasses.csv") << "section,ac_\n1,fighter\n";
        fsSetMode(0);
        fsSetLooseDataDir(data);
        obwldSetScript("rivizOri.csv");
    }
    void TearDown() override
    {
        // The world is shut down before the object manager. The script name and data folder are
        // settings that outlast a test, so both are cleared for the next one.
        obwldKill();
        obmainKill();
        obwldSetScript(nullptr);
        fsSetLooseDataDir("");
    }
    // Each call replaces the whole script, which lets one test run the set-up on different texts.
    void script(const std::string& text) { std::ofstream(data + "/rivizOri.csv") << text; }
};

TEST_F(WorldScript, ScriptLoadsModelsStartsTerrainAndChecksSectionRows)
{
    // The quoted name keeps its space inside one field. Rows belong to the last section named, and
    // a section line without a name ends the script.
    script("loadmodel,terrain\\cp\\tower\n"
           "loadmodel,terrain\\cp\\missing\n" // logged, the run goes on
           "staticlights,1\nstaticlights,2\nmultitexture,a,b\n"
           "offset,tower\n"
           "section,cp\n"
           "define,\"Tower Hill\",1.5,12,1\n"
           "define,Yard,0.5,13,0\n"
           "section,depot_link\n"
           "define,Road,1,2,3,4\n"
           "section\n");
    ASSERT_TRUE(obmainInit());
    ASSERT_TRUE(obwldInit());
    EXPECT_NE(obpoolFindModel("tower"), nullptr);
    EXPECT_EQ(obpoolFindModel("missing"), nullptr);
    // The script has no loadterrain command, so the terrain is not started.
    EXPECT_FALSE(obwldTerrainStarted());
    EXPECT_EQ(obwldSectionRows("cp"), 2);
    EXPECT_EQ(obwldSectionRows("depot_link"), 1);
    // A known section with no rows gives 0, while an unknown section name gives -1.
    EXPECT_EQ(obwldSectionRows("building"), 0);
    EXPECT_EQ(obwldSectionRows("other"), -1);
}

struct Bad {
    const char* name;
    const char* text;
};

// Takes the folder and script helper from the fixture and its rows from the table below.
class WorldBad : public WorldScript, public ::testing::WithParamInterface<Bad> {};

// Arguments pass the parameter check before any handler acts on them.
TEST_P(WorldBad, FailsTheSetUp)
{
    script(GetParam().text);
    ASSERT_TRUE(obmainInit());
    EXPECT_FALSE(obwldInit());
}

// One wrong line fails the whole set-up, even after a valid command as in the first row. The
// others break one rule each: a word where a number belongs, too few fields, a flag of 300, a name
// of 20 characters, or a data row before any section. The names use only letters and underscores,
// as GoogleTest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(
    Scripts, WorldBad,
    ::testing::Values(Bad{"unknown_command", "loadmodel,terrain\\cp\\tower\nteleport,1\n"},
                      Bad{"cp_row_with_text_for_real", "section,cp\ndefine,Hill,high,12,1\n"},
                      Bad{"cp_row_short", "section,cp\ndefine,Hill,1.5,12\n"},
                      Bad{"cp_flag_too_wide", "section,cp\ndefine,Hill,1.5,12,300\n"},
                      Bad{"building_name_too_long",
                          "section,building\ndefine,B,1.0,1,twentycharacterslong,1,2,3,4,5,t,t,1,1,1\n"},
                      Bad{"terrain_without_reals", "loadterrain,sample,north,south\n"},
                      Bad{"sphere_short", "sphere,ball,tex,3\n"}, Bad{"row_without_section", "12,3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldScript, MissingScriptFailsEmptyScriptPasses)
{
    ASSERT_TRUE(obmainInit());
    // No script has been written yet. A missing file is a failure, while the empty one below is a
    // valid script with nothing to do.
    EXPECT_FALSE(obwldInit());
    script("");
    EXPECT_TRUE(obwldInit());
}

TEST_F(WorldScript, SwitchedOffTheSetUpReadsNothing)
{
    obwldSetScript(nullptr);
    ASSERT_TRUE(obmainInit());
    // A null script name switches the set-up off, which counts as success, unlike a named script
    // that cannot be found.
    EXPECT_TRUE(obwldInit()); // no script file exists
    EXPECT_EQ(obwldGetScript(), nullptr);
}

} // namespace

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class WorldCommands : public WorldScript {};

TEST_F(WorldCommands, SphereMakesAWorldObjectAndABackdropWithoutTexturesIsLogged)
{
    // Colour 0x80FF0000 (half-transparent red) as the script's signed integer.
    script("sphere,ball,nothere,4.9,10,20,30,5,-2130771968\n"
           "backdrop,env,100\n"
           "spherevoxel,v,tex,4,0,0,0,1,2,0\n");
    ASSERT_TRUE(obmainInit());
    // The capture starts after the object manager is up, so the log holds just the world's own
    // messages.
    CaptureStderr();
    // A backdrop or voxel sphere that cannot be made is logged and skipped. The set-up still
    // succeeds and the ball is still created.
    ASSERT_TRUE(obwldInit());
    const std::string log = GetCapturedStderr();
    OBJECT* ball = obFindByName("ball");
    ASSERT_NE(ball, nullptr) << log;
    // Four rings give 9 * 5 = 45 vertices; rounding 4.9 up to 5 would change the count.
    EXPECT_EQ(ball->vertexCount, 9 * 5) << "4.9 rings truncate to 4";
    EXPECT_FLOAT_EQ(ball->boundsCentre[1], 20.0f);
    // The script's number holds alpha in its top byte, then red, green and blue. The vertex stores
    // red first and alpha last, so 0x80FF0000 becomes FF 00 00 80.
    const uint8_t red[4] = {0xFF, 0x00, 0x00, 0x80};
    EXPECT_EQ(memcmp(ball->baseVertices[0].colour, red, 4), 0);
    EXPECT_NE(log.find("backdrop env could not be made"), std::string::npos) << log;
    EXPECT_NE(log.find("spherevoxel v could not be made"), std::string::npos) << log;
}

} // namespace
