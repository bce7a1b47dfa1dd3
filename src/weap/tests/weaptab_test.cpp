// Weapon and spawn tables: files, rows, failures and their messages, look-ups and identity texts.
#include "weap/weap.h"

#include "../../veh/tests/vehdata_fixture.h"

#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The tables are module-wide state, so they are emptied before a test and again after it;
// otherwise rows read by one test would still be found by the next.
class WeapTables : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        weapFreeTables();
    }
    void TearDown() override
    {
        weapFreeTables();
        VehDataTest::TearDown();
    }
    // One enabled country (UK) with a fighter and a tank class; files not given are empty.
    void tables(std::map<std::string, std::string> files)
    {
        // emplace keeps an entry that is already there, so a file given by the test wins over
        // these defaults.
        files.emplace("weapCountry.csv", "section,countries\n1,UK_,MORV_ENGLAND,ALLIED,1\n"
                                         "2,US_,MORV_USA,ALLIED,0\n");
        files.emplace("weapClasses.csv", "section,AC_\n1,fighter\nsection,gv_\n3,tank\nsection,IN_\n7,rifleman\n");
        // An enabled country needs its files to exist, so the ones a test leaves out are written
        // empty. "MN_" is not listed because the read skips a missing file of the fifth branch.
        for (const char* b : {"AC_", "GV_", "SV_", "IN_"})
            for (const char* kind : {"weap.csv", "spawn.csv"})
                files.emplace(std::string("UK_") + b + kind, "");
        for (const auto& [name, text] : files)
            write("th_vuvor/weapon/" + name, text);
    }
};

TEST_F(WeapTables, ReadsRowsAndLinksVehicleTypes)
{
    // The columns are variant, short name, long name, code, range in hundreds of metres, alert
    // range in metres and valueC. The Spit row gives code 12 from "A12" and rangeA 15 * 100 =
    // 1500.
    tables({{"UK_AC_weap.csv", "section,fighter\n3,Spit,Spitfire Mark One,A12,15,900,7\n"},
            {"UK_GV_weap.csv", "section,tank\n1,Matilda,Matilda,,2,0,0\n"},
            {"UK_AC_spawn.csv", "section,category\nspawn,spit\nsection,tank\nspawn,MATILDA\n"}});
    ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
    EXPECT_TRUE(weapTablesRead());
    const WeaponEntry* e = weapFindWeapon(WEAPON_SPEC{3, 1, 1, 1});
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->shortName, "spit");
    EXPECT_STREQ(e->longName, "Spitfire Mark One");
    EXPECT_EQ(e->code[0], 12);
    EXPECT_EQ(e->code[2], 12);
    EXPECT_EQ(e->rangeA, 1500u);
    EXPECT_EQ(e->rangeASquared, 1500ull * 1500ull);
    EXPECT_EQ(e->alertRange, 900u);
    EXPECT_EQ(e->alertRangeSquared, 810000ull);
    EXPECT_EQ(e->valueC, 7u);
    EXPECT_EQ(weapFindWeapon(WEAPON_SPEC{1, 3, 2, 1})->code[1], 0); // empty code
    // A GV_ entry fits an AC_ file's lists.
    EXPECT_EQ(weapSpawnListSize(256), 1);
    EXPECT_EQ(weapSpawnListEntry(3, 0), weapFindWeapon(WEAPON_SPEC{1, 3, 2, 1}));

    // Starts with values no row here has, so a look-up that left its output alone would show as
    // 0x09090909.
    WEAPON_SPEC key{9, 9, 9, 9};
    // 0x01010103 reads as country 1, branch 1, class 1, variant 3. The call also links the entry
    // to vehicle type 4, which the two checks below depend on.
    EXPECT_EQ(weapSpecValue(*weapFindWeaponByName(&key, "SPIT", 4)), 0x01010103u);
    EXPECT_EQ(weapFindWeaponByVehicleType(4), e);
    EXPECT_EQ(e->vehicleTypeIndex, 4u);
    EXPECT_EQ(weapSpecValue(*weapKeyByName(&key, "spit")), 0x01010103u);
    EXPECT_EQ(weapSpecValue(*weapKeyByName(&key, "Spit")), 0u); // exact text
    EXPECT_EQ(weapSpecValue(*weapKeyByName(&key, "")), 0u);
    capture();
    EXPECT_EQ(weapSpecValue(*weapFindWeaponByName(&key, "Hurricane", 9)), 0u);
    EXPECT_THAT(messages(), ElementsAre("weapon hurricane not defined li:9"));

    // Freeing deletes the entries, so e must not be read from here on; the checks go through the
    // look-ups instead.
    weapFreeTables();
    EXPECT_FALSE(weapTablesRead());
    EXPECT_EQ(weapFindWeapon(WEAPON_SPEC{3, 1, 1, 1}), nullptr);
    EXPECT_EQ(weapSpawnListSize(256), 0);
}

struct FailRow {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> log; // in order, each a substring of its line
};

class WeapFailures : public WeapTables, public ::testing::WithParamInterface<FailRow> {};

TEST_P(WeapFailures, FailTheReadWithTheseMessages)
{
    tables(GetParam().files);
    capture();
    EXPECT_FALSE(weapReadWeaponTables("th_vuvor/weapon"));
    std::vector<std::string> log = messages();
    std::vector<std::string> mine;
    // The outer loop runs over the log, so mine holds the wanted texts in the order they were
    // logged. Comparing it with the row's list catches a missing message, a repeated one and a
    // wrong order, while unrelated lines are ignored.
    for (const std::string& l : log)
        for (const std::string& want : GetParam().log)
            if (l.find(want) != std::string::npos)
                mine.push_back(want);
    EXPECT_EQ(mine, GetParam().log) << ::testing::PrintToString(log);
    EXPECT_FALSE(weapTablesRead());
}

// Classes run from 1 to 63, hence the rows with 0 and 64. In same_key the variant is one byte, so
// 257 - 256 = 1 repeats the key of the first row. Short names clash across files whatever their
// case, as "dup" and "DUP" do. A row of variant 0 loads, yet a spawn line cannot name it.
INSTANTIATE_TEST_SUITE_P(
    WeapRows, WeapFailures,
    ::testing::Values(
        FailRow{"class_64", {{"weapClasses.csv", "section,AC_\n64,jet\n"}},
                {"invalid weapClass '64' (jet)", "couldnt parse class file (th_vuvor/weapon\\weapClasses.csv)"}},
        FailRow{"class_0", {{"weapClasses.csv", "section,AC_\n0,jet\n"}}, {"invalid weapClass '0' (jet)"}},
        FailRow{"class_duplicate",
                {{"weapClasses.csv", "section,AC_\n5,jet\n5,prop\n"}},
                {"duplicate weapClass 5 (jet and prop)"}},
        FailRow{"class_section_not_a_branch", {{"weapClasses.csv", "section,XX_\n5,jet\n"}}, {"couldnt parse class file"}},
        FailRow{"unknown_country", {{"weapCountry.csv", "section,c\n1,UK_,MORV_MARS,ALLIED,1\n"}},
                {"couldnt parse countries file (th_vuvor/weapon\\weapCountry.csv)"}},
        FailRow{"unknown_class_section",
                {{"UK_AC_weap.csv", "section,Jets\n1,a,A,1,1,1,1\n"}},
                {"invlid class name jets", "couldn't parse 1.1 weapons file (th_vuvor/weapon\\UK_AC_weap.csv)"}},
        FailRow{"bad_column",
                {{"UK_AC_weap.csv", "section,fighter\n1,a,A,1,far,1,1\n"}},
                {"th_vuvor/weapon\\UK_AC_weap.csv:2 FIGHTER/a invalid entry"}},
        FailRow{"same_key",
                {{"UK_AC_weap.csv", "section,fighter\n1,a,A,1,1,1,1\n257,b,B,1,1,1,1\n"}},
                {"UK_AC_weap.csv:3 FIGHTER/b multiple definitions of vehicle"}},
        FailRow{"same_short_name_other_file",
                {{"UK_AC_weap.csv", "section,fighter\n1,dup,A,1,1,1,1\n"},
                 {"UK_GV_weap.csv", "section,tank\n1,DUP,B,1,1,1,1\n"}},
                {"UK_GV_weap.csv:2 TANK/DUP dup", "couldn't parse 1.2 weapons file"}},
        FailRow{"spawn_unknown",
                {{"UK_AC_spawn.csv", "section,fighter\nspawn,ghost\n"}},
                {"UK_AC_spawn.csv:2 FIGHTER/ghost: weapon not found",
                 "couldn't parse spawn file for th_vuvor/weapon\\UK_AC_spawn.csv"}},
        FailRow{"spawn_variant_0",
                {{"UK_AC_weap.csv", "section,fighter\n0,zero,Z,1,1,1,1\n"},
                 {"UK_AC_spawn.csv", "section,fighter\nspawn,zero\n"}},
                {"FIGHTER/zero: weapon not found"}},
        FailRow{"spawn_twice",
                {{"UK_AC_weap.csv", "section,fighter\n1,a,A,1,1,1,1\n"},
                 {"UK_AC_spawn.csv", "section,fighter\nspawn,a\nspawn,A\n"}},
                {"UK_AC_spawn.csv:3 FIGHTER/a: multiple spawn list entries"}},
        FailRow{"spawn_bad_class_section", {{"UK_AC_spawn.csv", "section,jets\nspawn,a\n"}}, {"couldn't parse spawn file"}}));

// One weapon row and one spawn file that names it; accepted tells whether a spawn file of that
// branch takes an entry of the weapon's branch.
struct FitRow {
    const char* entryFile; // the entry's own weapon file
    const char* entry;     // its row
    const char* spawnFile;
    bool accepted;
};

class SpawnFits : public WeapTables, public ::testing::WithParamInterface<FitRow> {};

TEST_P(SpawnFits, EntryBranchAgainstFileBranch)
{
    const FitRow& r = GetParam();
    // Section "category" fills the list of the whole branch, so the row needs no class name that
    // both branches share.
    std::map<std::string, std::string> files = {{r.entryFile, r.entry},
                                                {r.spawnFile, "section,category\nspawn,x\n"}};
    tables(files);
    capture();
    EXPECT_EQ(weapReadWeaponTables("th_vuvor/weapon"), r.accepted);
    const auto log = messages();
    if (!r.accepted) {
        EXPECT_THAT(log, Contains(HasSubstr("CATEGORY/x: category mismatch")));
    }
}

// The rule is not symmetric: a GV_ entry fits an AC_ file, but an AC_ entry does not fit a GV_
// file. IN_ and AC_ accept each other, while an SV_ file refuses IN_.
INSTANTIATE_TEST_SUITE_P(
    WeapFits, SpawnFits,
    ::testing::Values(FitRow{"UK_GV_weap.csv", "section,tank\n1,x,X,1,1,1,1\n", "UK_AC_spawn.csv", true},
                      FitRow{"UK_AC_weap.csv", "section,fighter\n1,x,X,1,1,1,1\n", "UK_GV_spawn.csv", false},
                      FitRow{"UK_IN_weap.csv", "section,rifleman\n1,x,X,1,1,1,1\n", "UK_SV_spawn.csv", false},
                      FitRow{"UK_IN_weap.csv", "section,rifleman\n1,x,X,1,1,1,1\n", "UK_AC_spawn.csv", true},
                      FitRow{"UK_AC_weap.csv", "section,fighter\n1,x,X,1,1,1,1\n", "UK_IN_spawn.csv", true}));

TEST_F(WeapTables, CountryMismatchAndMissingFifthBranch)
{
    // With US_ enabled its eight files must be given here, since tables() fills in defaults for
    // UK_ alone.
    tables({{"weapCountry.csv", "section,c\n1,UK_,MORV_ENGLAND,ALLIED,1\n2,US_,morv_usa,allied,1\n"},
            {"US_AC_weap.csv", "section,fighter\n1,yank,Y,1,1,1,1\n"},
            {"US_GV_weap.csv", ""}, {"US_SV_weap.csv", ""}, {"US_IN_weap.csv", ""}, {"US_GV_spawn.csv", ""},
            {"US_SV_spawn.csv", ""}, {"US_IN_spawn.csv", ""}, {"US_AC_spawn.csv", ""},
            {"UK_AC_spawn.csv", "section,fighter\nspawn,yank\n"}});
    capture();
    EXPECT_FALSE(weapReadWeaponTables("th_vuvor/weapon"));
    // The message is a mismatch and not "weapon not found", so the US_ weapons are already loaded
    // when the UK_ spawn file is read.
    EXPECT_THAT(messages(), Contains(HasSubstr("FIGHTER/yank: country mismatch")));
}

TEST_F(WeapTables, DisabledRowsAndMissingFiles)
{
    // Prefix "ND_" or side 0 disable a row; a row naming no known country fails the file.
    tables({{"weapCountry.csv", "section,c\n1,UK_,MORV_ENGLAND,ALLIED,1\n4,ND_,MORV_GERMANY,AXIS,1\n"
                                "5,IT_,MORV_ITALY,NOBODY,1\n"}});
    EXPECT_TRUE(weapReadWeaponTables("th_vuvor/weapon")); // no DE_ or IT_ files needed
    EXPECT_EQ(weapCountrySide(1), 1);
    // Row 4 is disabled by its prefix but still reports its side, 2 for AXIS.
    EXPECT_EQ(weapCountrySide(4), 2);
    std::filesystem::remove(root_ / "th_vuvor/weapon/UK_GV_weap.csv");
    capture();
    EXPECT_FALSE(weapReadWeaponTables("th_vuvor/weapon"));
    // In the message 1.2 stands for country 1, branch 2 (GV_).
    EXPECT_THAT(messages(), Contains(HasSubstr("couldn't parse 1.2 weapons file (th_vuvor/weapon\\UK_GV_weap.csv)")));
    write("th_vuvor/weapon/weapCountry.csv", "section,c\n1,UK_,MORV_UNDEF,ALLIED,1\n");
    EXPECT_FALSE(weapReadWeaponTables("th_vuvor/weapon"));
}

TEST_F(WeapTables, IdentityTexts)
{
    tables({});
    ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
    // The key reads country, branch, class, variant from the top byte: "uk_gv_tank.2" is
    // 0x01020302, so 1, 2, 3, 2. An unknown part leaves its own byte 0 ("AC_null.4" keeps branch 1
    // and variant 4), but variant 300 does not fit a byte and empties the whole key.
    struct Row {
        const char* text;
        uint32_t key;
    } rows[] = {{"AC_fighter.1", 0x00010101u}, {"UK_AC_fighter.7", 0x01010107u}, {"uk_gv_tank.2", 0x01020302u},
                {"US_AC_fighter.1", 0x02010101u}, // a disabled row still has its prefix
                {"AC_fighter.300", 0u},           {"AC_fighter", 0u},
                {"fighter.1", 0u},                {"AC_null.4", 0x00010004u},
                {"AC_Fighter.1", 0x00010001u}, // class names compare exactly
                {"XX_fighter.1", 0x00000101u},    {"_fighter.1", 0x00000101u},
                {".5_x", 5u}};
    for (const Row& r : rows) {
        WEAPON_SPEC k{};
        EXPECT_EQ(weapSpecValue(*weapParseIdentString(&k, r.text)), r.key) << r.text;
    }
}

TEST(WeapNames, HashesAndNameTables)
{
    EXPECT_EQ(weapHashName("bomber"), 0x3f0d8eefu);
    EXPECT_EQ(weapHashName(""), 0xe4fadu);
    // The literal is split because a hex escape takes in the hex digits that follow it; "\xe9a"
    // would be read as one character.
    EXPECT_EQ(weapHashName("\xe9" "a"), 0xfc6c1235u); // bytes sign-extended
    EXPECT_EQ(weapCountryByName("morv_russia"), 7);
    EXPECT_EQ(weapCountryByName("MORV_UNDEF"), 0);
    EXPECT_EQ(weapCountryByName("NO_SIDE"), 0);
    EXPECT_EQ(weapSideByName("axis"), 2);
    EXPECT_EQ(weapSideByName("Neutral"), 3);
    EXPECT_EQ(weapSideByName("none"), 0);
    // The filled fields show that the two calls below clear the rest of the key: with "sv_x" just
    // the branch byte is set, and "ZZ_" gives 0.
    WEAPON_SPEC k{1, 2, 3, 4};
    EXPECT_EQ(weapSpecValue(*weapMakeBranchKey(&k, "sv_x")), 0x00030000u);
    EXPECT_EQ(weapSpecValue(*weapMakeBranchKey(&k, "ZZ_")), 0u);
    // The arguments go from country down to variant, the opposite of the field order in
    // WEAPON_SPEC.
    EXPECT_EQ(weapSpecValue(weapCreateSpec(4, 2, 3, 9)), 0x04020309u);
}

} // namespace
