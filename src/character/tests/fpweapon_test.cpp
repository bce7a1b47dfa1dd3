// Infantry weapon files with their default files, and the first-person data file whose keys
// are hashes: files written here into a private data folder and read through the file layer.
#include "app/gmlp.h"
#include "character/fpadjust.h"
#include "character/fpanimsets.h"
#include "character/fpsdata.h"
#include "character/fpvisloadout.h"
#include "character/fpweapon.h"
#include "character/tsltps.h"
#include "core/dbg.h"
#include "core/fs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace sfs = std::filesystem;

// Gives each test a private data folder and freshly reset weapon records and tuning. The records
// and the tuning are global, so whatever one test leaves in them would otherwise be seen by the
// next. Tests write files with weapon() and data(), then run the real loaders through load() and
// loadData(), which hand back the messages for checking.
class InfantryData : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time apart. Tests within one
        // process share this path, so they depend on TearDown emptying it.
        dir_ = sfs::temp_directory_path() / ("vy7_infantry_" + std::to_string(getpid()));
        sfs::create_directories(dir_ / "vehicles" / "ground" / "groundman" / "weapons");
        // The tests check messages captured from stderr, so the message categories have to be
        // switched on before a loader runs.
        dbgSetCategories(DBG_ALL, true);
        fsSetMode(0);
        fsSetLooseDataDir(dir_.string());
        for (int id = 0; id < NUM_WEAPONS; ++id)
            fpResetWeaponData(fpWeaponData(id));
        fpResetTuning();
    }
    void TearDown() override
    {
        // The file layer is pointed away from dir_ before the folder is deleted, so no later read
        // goes through a path that is gone.
        fsSetLooseDataDir("");
        sfs::remove_all(dir_);
    }
    void weapon(const std::string& name, const std::string& text)
    {
        // The stream is a temporary that is destroyed at the end of this statement, so the text is
        // flushed and closed before a loader opens the file. Binary mode keeps a "\r\n" in the
        // text exactly as written. Writing the same name again replaces the old contents.
        std::ofstream(dir_ / "vehicles" / "ground" / "groundman" / "weapons" / name, std::ios::binary) << text;
    }
    void data(const std::string& text)
    {
        std::ofstream(dir_ / "vehicles" / "ground" / "groundman" / "fpsData.txt", std::ios::binary) << text;
    }
    // Reads a weapon file into record 1 and answers the log.
    std::string load(const char* file, int id = 1)
    {
        testing::internal::CaptureStderr();
        // The record is not reset first, so fields set by an earlier load or by the test itself
        // stay unless the file names them. The flag checks with w.txt and w2.txt rely on this.
        fpLoadWeaponFile(id, file);
        return testing::internal::GetCapturedStderr();
    }
    std::string loadData()
    {
        testing::internal::CaptureStderr();
        fpLoadFPSData();
        return testing::internal::GetCapturedStderr();
    }
    // Counts occurrences of what in text. The search resumes one character after each hit, so
    // overlapping matches count too: "aa" is found twice in "aaa".
    static size_t count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    sfs::path dir_;
};

// Weapon ids run from 0 to 64, and an id on either side of that range gives a null pointer instead
// of a neighbouring entry. The full and short names are separate lists: id 44 is "springfld1903"
// in one and "springfield_sniper" in the other.
TEST_F(InfantryData, NamesAndKinds)
{
    EXPECT_STREQ(fpWeaponName(0), "none");
    EXPECT_STREQ(fpWeaponName(44), "springfld1903");
    EXPECT_STREQ(fpWeaponShortName(44), "springfield_sniper");
    EXPECT_STREQ(fpWeaponShortName(54), "Sten");
    EXPECT_STREQ(fpWeaponName(64), "mg42");
    EXPECT_EQ(fpWeaponName(65), nullptr);
    EXPECT_EQ(fpWeaponShortName(-1), nullptr);
    EXPECT_EQ(FG42G, 57);
    EXPECT_STREQ(fpWeaponKindWord(FPS_WEAPONTYPE_RIFLE), "RIFLE");
    EXPECT_STREQ(fpWeaponKindWord(FPS_WEAPONTYPE_ROCKET), "ROCKET");
    EXPECT_EQ(fpWeaponKindWord(15), nullptr);
    EXPECT_EQ(fpWeaponData(65), nullptr);
    EXPECT_EQ(fpWeaponData(-1), nullptr);
}

TEST_F(InfantryData, ResetClearsAndSetsTheSevenFactors)
{
    // The fields are made dirty first, because a record that was already clear would pass even if
    // the reset did nothing.
    FPSWeaponData* w = fpWeaponData(3);
    w->fireDelay = 5;
    w->weaponModel = "x";
    w->flags = 0xff;
    fpResetWeaponData(w);
    EXPECT_EQ(w->fireDelay, 0);
    EXPECT_EQ(w->weaponModel, nullptr);
    EXPECT_EQ(w->flags, 0u);
    // These fields are factors, so their neutral value is 1. Clearing the whole record to zero
    // without setting them afterwards would cancel whatever they scale.
    for (float f : {w->speedMultiplier, w->unaimedDispersionMod, w->controlability, w->weaponMoveMultiplier,
                    w->weaponHeartMultiplier, w->weaponBreathMultiplier, w->weaponPoseMultiplier})
        EXPECT_EQ(f, 1.0f);
}

// A weaponType line pulls in default_<KIND>.txt at that very point, so the order of lines decides
// which value survives. Here fireDelay goes 9, then 2.5 from the default file. aimFOV goes 30 from
// the default file, then 45 from the line after the type. clipBullets comes from the default file
// alone.
TEST_F(InfantryData, TheKindsDefaultFileIsReadWhereTheTypeLineStands)
{
    weapon("default_RIFLE.txt", "fireDelay = 2.5\naimFOV = 30\nclipBullets = 5\n");
    weapon("rifle.txt", "fireDelay = 9\nweaponType = rifle\naimFOV = 45\n");
    std::string log = load("rifle.txt");
    const FPSWeaponData* w = fpWeaponData(1);
    EXPECT_EQ(w->weaponType, FPS_WEAPONTYPE_RIFLE);
    EXPECT_EQ(w->fireDelay, 2.5f) << "a line before the type line gives way to the default";
    EXPECT_EQ(w->aimFOV, 45.0f) << "a line after it overrides the default";
    EXPECT_EQ(w->clipBullets, 5);
    EXPECT_EQ(log.find("Unable"), std::string::npos) << log;

    EXPECT_TRUE(fpWeaponFileRead(1));
    // The read mark belongs to the weapon's own file. A missing own file leaves it unset, while a
    // missing default file is only reported and the kind is still stored.
    log = load("missing.txt", 7);
    EXPECT_NE(log.find("Unable to open weapon file missing.txt for 7"), std::string::npos) << log;
    EXPECT_FALSE(fpWeaponFileRead(7)) << "a weapon without its file";
    weapon("lmg.txt", "weaponType = LMG\n");
    log = load("lmg.txt", 8);
    EXPECT_EQ(fpWeaponData(8)->weaponType, FPS_WEAPONTYPE_LMG);
    EXPECT_NE(log.find("Unable to open weapon file default_LMG.txt for 8"), std::string::npos) << log;
    EXPECT_TRUE(fpWeaponFileRead(8)) << "its own file was read, only the default is missing";
    fpResetWeaponData(fpWeaponData(8));
    EXPECT_FALSE(fpWeaponFileRead(8)) << "the reset forgets the file";
    load("lmg.txt", 0);
    EXPECT_TRUE(fpWeaponFileRead(0));
    fpResetWeaponData(fpWeaponData(0));
    EXPECT_FALSE(fpWeaponFileRead(0)) << "the first record too";
    EXPECT_FALSE(fpWeaponFileRead(-1));
    EXPECT_FALSE(fpWeaponFileRead(NUM_WEAPONS));
    weapon("odd.txt", "weaponType = cannon\n");
    // An unknown kind word must leave the stored kind alone, so a value other than 0 is planted to
    // tell "kept" from "cleared".
    fpWeaponData(9)->weaponType = 4;
    log = load("odd.txt", 9);
    EXPECT_NE(log.find("Unable to find match for weapon type string cannon"), std::string::npos) << log;
    EXPECT_EQ(fpWeaponData(9)->weaponType, 4);
}

// A default file that names its own kind would call for itself again without end if the line were
// followed. The line is skipped with one message, and the rest of the default file is still read,
// which is how fireDelay becomes 0.1.
TEST_F(InfantryData, ADefaultFileNamingAKindIsNotFollowed)
{
    weapon("default_SMG.txt", "weaponType = SMG\nfireDelay = 0.1\n");
    weapon("smg.txt", "weaponType = SMG\n");
    const std::string log = load("smg.txt");
    EXPECT_EQ(fpWeaponData(1)->fireDelay, 0.1f);
    EXPECT_EQ(count(log, "Weapon type line in default file default_SMG.txt ignored"), 1u) << log;
}

// One file covers the line grammar and each kind of number conversion. The expectations below go
// through it roughly in order, so a new line here needs its own check, and a new unknown key would
// change the count of "Unidentified" messages.
TEST_F(InfantryData, ValuesTextsFlagsAndLineGrammar)
{
    weapon("w.txt", "# muzzleRise = 9\n"
                    "   muzzleRise    =   0.5   \n"
                    "weaponModel = thompson\\thompson\n"
                    "clipModel=clip\n"
                    "reloadSound = snd\\reload.wav\n"
                    "hiddenMeshes = a, b c\n"
                    "leanFireOK = 1\n"
                    "staticDeploy = 3\n"
                    "fpxOffset = 1\n"
                    "firepointHorizOffset = 2\n"
                    "fpYOffset = 4\n"
                    "noEqualsHere\n"
                    "fireDelay =\n"
                    "fireDelay =   \n"
                    "bulletJitter = 0.1\n"
                    "sniperScopeDelay = 0.1\n"
                    "grenadeDelayTime = -12abc\n"
                    "holdfire = 99999999999999\n"
                    "hudIconType = -99999999999999\n"
                    "placedObject = x\n"
                    "suppressAim = 7\n"
                    "aimFOV = 1e300\n"
                    "shellScale = 2 = 3\n"
                    "CLIPBULLETS = 8\r\n"
                    "bogus = 1\n");
    FPSWeaponData* w = fpWeaponData(1);
    // Bits that the file does not mention have to survive the load. One named flag and the bit
    // 0x100 are set beforehand to show that flag keys change only their own bit.
    w->flags = FPS_WEAPONFLAG_EJECT_IMMEDIATE | 0x100;
    std::string log = load("w.txt");
    EXPECT_EQ(w->muzzleRise, 0.5f);
    // Model names gain the "FPS\" prefix when they are stored, while sound names and the mesh list
    // are kept as written.
    EXPECT_STREQ(w->weaponModel, "FPS\\thompson\\thompson");
    EXPECT_STREQ(w->clipModel, "FPS\\clip");
    EXPECT_STREQ(w->reloadSound, "snd\\reload.wav");
    EXPECT_STREQ(w->hiddenMeshes, "a, b c");
    // A flag key takes the lowest bit of its number: staticDeploy = 3 has that bit set and turns
    // the flag on. In w2.txt below, leanFireOK = 2 has it clear and turns the flag off again.
    EXPECT_EQ(w->flags, FPS_WEAPONFLAG_EJECT_IMMEDIATE | FPS_WEAPONFLAG_LEAN_FIRE_OK | FPS_WEAPONFLAG_STATIC_DEPLOY |
                            0x100u);
    EXPECT_EQ(w->firepointHorizOffset, 2.0f) << "the last of the two keys wins";
    EXPECT_EQ(w->firepointZDistance, 4.0f);
    EXPECT_EQ(w->fireDelay, 0.0f);
    // The field is a double, but the text passes through a float first, giving about 0.10000000149
    // and not 0.1. Comparing with plain 0.1 would fail here, whereas sniperScopeDelay is parsed as
    // a double and matches it exactly.
    EXPECT_EQ(w->bulletJitter, double(0.1f)) << "single precision, widened";
    EXPECT_EQ(w->sniperScopeDelay, 0.1) << "full precision";
    // Reading a whole number stops at the first character that does not fit, so "-12abc" gives -12
    // and "x" gives 0 for placedObject.
    EXPECT_EQ(w->grenadeDelayTime, -12);
    EXPECT_EQ(w->holdfire, INT32_MAX) << "saturated";
    EXPECT_EQ(w->hudIconType, INT32_MIN);
    EXPECT_EQ(w->placedObject, 0);
    EXPECT_EQ(w->suppressAim, 7u);
    // 1e300 is far above the largest float, about 3.4e38, so a plain conversion would not give a
    // finite value. The loader has to keep the result finite.
    EXPECT_TRUE(std::isfinite(w->aimFOV));
    EXPECT_EQ(w->shellScale, 2.0f) << "the value ends at the next =";
    // The key was written in capitals and the line ends in "\r\n": neither the letter case nor the
    // carriage return gets in the way.
    EXPECT_EQ(w->clipBullets, 8);
    EXPECT_NE(log.find("Unidentified key/value pair in weapon file w.txt .. bogus = 1"), std::string::npos) << log;
    EXPECT_EQ(count(log, "Unidentified"), 1u) << "comments and lines without a value say nothing:\n" << log;

    weapon("w2.txt", "leanFireOK = 2\n");
    load("w2.txt");
    EXPECT_EQ(w->flags, FPS_WEAPONFLAG_EJECT_IMMEDIATE | FPS_WEAPONFLAG_STATIC_DEPLOY | 0x100u)
        << "only the lowest bit of the value counts";
}

// The old convDistN keys, up to convDist10, are accepted with a single note per file. w.txt holds
// three of them and default_RIFLE.txt two, yet the log has two notes in all. convDist11 is outside
// the accepted names and is reported as unknown.
TEST_F(InfantryData, OldSightRangesNoteOncePerFileAndRangesDefault)
{
    weapon("default_RIFLE.txt", "convDist1 = 100\nconvDist2 = 200\n");
    weapon("w.txt", "convDist3 = 300\nweaponType = RIFLE\nconvDist3 = 300\nconvDist10 = 1\nnumConvDists = 5\n");
    const std::string log = load("w.txt");
    EXPECT_EQ(count(log, "is still using old convDistN"), 2u) << log;
    EXPECT_NE(log.find("Data file w.txt is still using old convDistN, consider updating with startConvDists/incConvDists"),
              std::string::npos);
    EXPECT_NE(log.find("Data file default_RIFLE.txt is still using old convDistN"), std::string::npos);
    weapon("v.txt", "convDist11 = 1\n");
    EXPECT_NE(load("v.txt", 2).find("Unidentified key/value pair in weapon file v.txt .. convDist11 = 1"),
              std::string::npos);
    fpWeaponData(3)->numConvDists = 2;
    fpWeaponData(3)->startConvDists = 50;
    // Only records with a non-zero numConvDists get defaults, and only for values still at 0.
    // Record 3 keeps its start of 50 and receives just the step of 100, while record 4 has no
    // ranges and stays at 0.
    fpApplySightRangeDefaults();
    EXPECT_EQ(fpWeaponData(1)->startConvDists, 100);
    EXPECT_EQ(fpWeaponData(1)->incConvDists, 100);
    EXPECT_EQ(fpWeaponData(3)->startConvDists, 50);
    EXPECT_EQ(fpWeaponData(3)->incConvDists, 100);
    EXPECT_EQ(fpWeaponData(4)->startConvDists, 0) << "no sight ranges: none given";
    EXPECT_EQ(fpWeaponData(4)->incConvDists, 0);
}

TEST_F(InfantryData, OverlongLinesAndNamesAreRefusedWhole)
{
    // A line longer than 255 characters would otherwise leave its rest to read as a line.
    weapon("long.txt", "reloadSound = " + std::string(300, 'a') + " fireDelay = 7\nfireDelay = 3\n");
    std::string log = load("long.txt");
    // The text after the first 255 characters would be more letters followed by "fireDelay = 7",
    // which would show up as an unidentified key. The null sound and the absence of that message
    // together show that nothing of the line was used.
    EXPECT_EQ(fpWeaponData(1)->reloadSound, nullptr);
    EXPECT_EQ(fpWeaponData(1)->fireDelay, 3.0f);
    EXPECT_NE(log.find("Line of long.txt longer than 255 characters skipped"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unidentified"), std::string::npos) << log;
    log = load(std::string(300, 'n').c_str());
    EXPECT_NE(log.find("too long; not read"), std::string::npos) << log;
    // Exactly 255 characters is a line.
    const std::string value(255 - std::string("reloadSound=").size(), 'b');
    weapon("edge.txt", "reloadSound=" + value + "\n");
    load("edge.txt");
    ASSERT_NE(fpWeaponData(1)->reloadSound, nullptr);
    // "reloadSound=" takes 12 characters, which leaves 243 for the value. The expected side is a
    // std::string, so the contents are compared and not the pointers.
    EXPECT_EQ(fpWeaponData(1)->reloadSound, value);
}

// Only spaces are trimmed around key and value, and tabs stay part of the text. A line without "="
// or with an empty value is refused, but an empty key is accepted, so callers have to cope with
// one.
TEST_F(InfantryData, KeyValueSplitting)
{
    char key[64], value[64];
    struct Case {
        const char* line;
        bool ok;
        const char* key;
        const char* value;
    } cases[] = {
        {"a=b", true, "a", "b"},
        {"  a  =  b c  ", true, "a", "b c"},
        {"\ta\t=\tb\t", true, "\ta\t", "\tb\t"},
        {"a = b = c", true, "a", "b"},
        {"a =", false, "", ""},
        {"a =   ", false, "", ""},
        {"no equals", false, "", ""},
        {"= b", true, "", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(fpSplitKeyValue(c.line, key, sizeof key, value, sizeof value), c.ok);
        // The buffers are looked at only after a successful split; their contents after a refusal
        // are left open.
        if (c.ok) {
            EXPECT_STREQ(key, c.key);
            EXPECT_STREQ(value, c.value);
        }
    }
    // "abcdef" needs seven bytes with its terminator and the buffer has four. The split is refused
    // instead of shortening the key, since a cut key could match a different name.
    EXPECT_FALSE(fpSplitKeyValue("abcdef=x", key, 4, value, sizeof value)) << "a key longer than its buffer";
}

// The hash lowercases each character, subtracts 'a' and adds it to four times the running total.
// Digits count as negative numbers, so different keys can meet: "40" and "34" contribute the same
// amount, which makes mp40File and mp34File one key for weapon 2.
TEST_F(InfantryData, KeyHashes)
{
    EXPECT_EQ(fpHashKey("mp40File"), 199920);
    EXPECT_EQ(fpHashKey("mp34File"), 199920);
    EXPECT_EQ(fpHashKey("MG34FILE"), fpHashKey("mg34File"));
    EXPECT_EQ(fpHashKey("m1935aFile"), -888336);
    // 'a' counts 0 and '0' counts 48 - 97 = -49, so the total is -49. Seen as an unsigned 64-bit
    // number that is 2^64 - 49, the form in which the loader prints an unknown hash.
    EXPECT_EQ(uint64_t(fpHashKey("a0")), 18446744073709551567ull);
    EXPECT_EQ(fpHashKey("CrawlSound"), 1745655);
    EXPECT_EQ(fpHashKey("waterSound"), 6118135);
    EXPECT_EQ(fpWeaponFileKeyId(fpHashKey("thompsonFile")), 47);
    EXPECT_EQ(fpWeaponFileKeyId(fpHashKey("mp34File")), 2);
    EXPECT_EQ(fpWeaponFileKeyId(1724818160), 42);
    EXPECT_EQ(fpWeaponFileKeyId(0), -1);
}

// Follows a key all the way: its text is hashed, the hash picks a weapon record or a tuning slot,
// and a weapon key then loads the named file into that record. Letter case in keys does not
// matter, and mp34File fills the MP40 record because the two hashes are equal.
TEST_F(InfantryData, DataFileValuesAndWeaponFiles)
{
    weapon("mg34.txt", "fireDelay = 0.05\n");
    weapon("mp40.txt", "fireDelay = 0.1\n");
    weapon("thompson.txt", "fireDelay = 0.2\n");
    data("# comment = 1\n"
         "MG34FILE = mg34.txt\n"
         "mp34File = mp40.txt\n"
         " thompsonFile  = thompson.txt\n"
         "a0 = 1\n"
         "CrawlSound = crawl.wav\n"
         "WATERSOUND = water.wav\n");
    fpGetTuning().runtimeValue = 77;
    fpResetTuning();
    EXPECT_EQ(fpGetTuning().runtimeValue, 77) << "kept across the reset";
    std::string log = loadData();
    EXPECT_EQ(fpWeaponData(MG34)->fireDelay, 0.05f);
    EXPECT_EQ(fpWeaponData(MP40)->fireDelay, 0.1f);
    EXPECT_EQ(fpWeaponData(M1THOMPSON)->fireDelay, 0.2f);
    EXPECT_NE(log.find("Unknown hash: 'a0' : 18446744073709551567"), std::string::npos) << log;
    EXPECT_STREQ(fpTuningText(77), "crawl.wav");
    EXPECT_STREQ(fpTuningText(83), "water.wav");
}

TEST_F(InfantryData, TuningDefaultsTypesAndTheThirteenValues)
{
    EXPECT_EQ(fpTuning(1), 0.05729576041450061);
    // Values are held as doubles, but many defaults start as floats. The expectations widen a
    // float literal for that reason; 0.26 written as a double would not compare equal.
    EXPECT_EQ(fpTuning(4), double(0.26f));
    EXPECT_EQ(fpTuning(16), double(1.577f));
    EXPECT_EQ(fpTuning(40), double(0.4f));
    EXPECT_EQ(fpTuning(43), 120.0);
    EXPECT_EQ(fpTuning(0), 0);
    EXPECT_EQ(fpTuning(143), 0);
    EXPECT_EQ(fpTuningText(-1), nullptr);
    EXPECT_EQ(fpTuningText(143), nullptr);
    EXPECT_EQ(fpTuningTypeOf(22), fpTuningType::F32ThreeQuarters);
    EXPECT_EQ(fpTuningTypeOf(98), fpTuningType::F64);
    EXPECT_EQ(fpTuningTypeOf(110), fpTuningType::Text);
    EXPECT_EQ(fpTuningTypeOf(23), fpTuningType::F64FromF32);
    // Keys made from their hashes: base-4 digits as the letters a to d.
    auto invert = [](int64_t h) {
        std::string s;
        while (h > 0) {
            s.insert(s.begin(), char('a' + h % 4));
            h /= 4;
        }
        return s;
    };
    // Confirms the round trip before the made-up keys are relied on; if the hash rule changed,
    // this would stop the test here.
    ASSERT_EQ(fpHashKey(invert(936402489296).c_str()), 936402489296);
    data(invert(936402489296) + " = 120\n" + invert(25021116788) + " = 2\n" + invert(100075173842) + " = 0.1\n" +
         invert(14259152) + " = 0.1\n" + invert(2722382) + " = 7, 8 ,9\n");
    const std::string log = loadData();
    EXPECT_EQ(log.find("Unknown hash"), std::string::npos) << log;
    EXPECT_EQ(fpTuning(43), 120.0);
    EXPECT_EQ(fpTuning(22), 1.5) << "three quarters of the file's number";
    // The same text "0.1" gives different stored values in two slots: slot 98 is a true double,
    // slot 23 passes through a float.
    EXPECT_EQ(fpTuning(98), 0.1);
    EXPECT_EQ(fpTuning(23), double(0.1f));
    // One line with a comma-separated list fills consecutive slots from 4 onward, and spaces on
    // either side of a comma are ignored.
    EXPECT_EQ(fpTuning(4), 7.0);
    EXPECT_EQ(fpTuning(5), 8.0);
    EXPECT_EQ(fpTuning(6), 9.0);
    EXPECT_EQ(fpTuning(7), double(0.4f)) << "numbers missing at the end leave their values";
}

// Slot 111 is computed from other slots, so it has to be recomputed after an input changes. When
// the inputs give no finite number, 0 is stored, so no infinity or NaN reaches later arithmetic.
TEST_F(InfantryData, DerivedDescentTime)
{
    fpComputeDerivedTuning();
    EXPECT_EQ(fpTuning(111), 0.0) << "no finite result with every input 0";
    fpGetTuning().values[103].number = 2;
    fpGetTuning().values[106].number = 5;
    fpGetTuning().values[107].number = 100;
    fpComputeDerivedTuning();
    EXPECT_NEAR(fpTuning(111), 8.5366, 1e-4);
}

// Runs the whole chain with one call: fpsData.txt names mg34.txt, whose type line brings in
// default_LMG.txt, which sets numConvDists to 3. The sight range defaults must come after all of
// this; applied earlier, they would find no ranges and leave startConvDists at 0.
TEST_F(InfantryData, TheStartUpLoadResetsReadsAndDefaults)
{
    weapon("default_LMG.txt", "numConvDists = 3\n");
    weapon("mg34.txt", "weaponType = LMG\n");
    data("mg34File = mg34.txt\n");
    // A leftover value in a record that no file touches shows that the reset covers records beyond
    // the ones being loaded.
    fpWeaponData(5)->fireDelay = 9;
    testing::internal::CaptureStderr();
    fpLoadFPSAnimationSets();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fpWeaponData(5)->fireDelay, 0) << "every record reset first";
    EXPECT_EQ(fpWeaponData(MG34)->weaponType, FPS_WEAPONTYPE_LMG);
    EXPECT_EQ(fpWeaponData(MG34)->startConvDists, 100);
    EXPECT_EQ(fpTuning(111), 0.0);
}

} // namespace

namespace {

// Adds a loadout file to the private folder and reads it into a table of the test's own, so most
// of these tests leave the session-wide table alone.
class VisLoadouts : public InfantryData {
protected:
    void file(const std::string& text)
    {
        std::ofstream(dir_ / "vehicles" / "ground" / "groundman" / "visloadouts.xml", std::ios::binary) << text;
    }
    // Each call rewrites the file and starts with an empty table, so nothing carries over between
    // calls. The loader's success flag is reported through ok when one is given, and the table is
    // returned either way.
    std::map<std::string, fpVisLoadout> read(const std::string& text, bool* ok = nullptr)
    {
        file(text);
        std::map<std::string, fpVisLoadout> table;
        fpFPSVisLoadoutsLoader loader;
        const bool loaded = loader.read(table);
        if (ok)
            *ok = loaded;
        return table;
    }
};

// Loadouts are found both directly under the root and inside a group. Words for arms and weapons
// match in any letter case; a word that is not known gives -1, as does a missing arms attribute.
TEST_F(VisLoadouts, SlotsFlagsAndNames)
{
    auto t = read("<loadouts><group>"
                  "<visloadout id=\"rifleman\" arms=\"UKPARA\" atp=\"2.5\" para=\"TRUE\">"
                  "<weapon>kar98k</weapon><weapon aux=\"true\">MP40</weapon><weapon lastresort=\"True\">luger</weapon>"
                  "</visloadout></group>"
                  "<visloadout id=\"gunner\" para=\"1\" arms=\"martian\">"
                  "<weapon index=\"5\">mg34</weapon><weapon>flamethrower</weapon></visloadout>"
                  "<visloadout id=\"plain\"/>"
                  "</loadouts>");
    ASSERT_EQ(t.size(), 3u);
    const fpVisLoadout& r = t["rifleman"];
    EXPECT_EQ(r.arms, 6);
    EXPECT_EQ(r.para, 1);
    EXPECT_EQ(r.atp, 2.5f);
    ASSERT_EQ(r.weapons.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.weapons[size_t(i)].slot, i);
    EXPECT_EQ(r.weapons[0].weapon, KAR98K);
    EXPECT_EQ(r.weapons[1].weapon, MP40);
    EXPECT_EQ(r.weapons[1].aux, 1);
    EXPECT_EQ(r.weapons[2].lastResort, 1);
    EXPECT_EQ(r.weapons[0].aux + r.weapons[0].lastResort, 0);
    const fpVisLoadout& g = t["gunner"];
    EXPECT_EQ(g.para, 0) << "only the word true is true";
    EXPECT_EQ(g.arms, -1);
    ASSERT_EQ(g.weapons.size(), 2u);
    EXPECT_EQ(g.weapons[0].slot, 5);
    // An entry without an index takes its position in the list, counted from 0. It does not
    // continue from the explicit 5 before it, so it gets 1 and not 6.
    EXPECT_EQ(g.weapons[1].slot, 1) << "the second entry of the list";
    EXPECT_EQ(g.weapons[1].weapon, -1) << "kept as the file says it";
    const fpVisLoadout& p = t["plain"];
    EXPECT_EQ(p.arms, -1);
    EXPECT_EQ(p.atp, 1.0f);
    EXPECT_TRUE(p.weapons.empty());
}

// A weapon outside a loadout belongs to nothing and is dropped. The weapon of the nested loadout
// must not slip into the outer one either, so "a" ends up with just the lebel.
TEST_F(VisLoadouts, RepeatsStrayAndNestedElements)
{
    auto t = read("<l><weapon>mp40</weapon>"
                  "<visloadout id=\"a\" arms=\"dearmy\"><weapon>mp40</weapon><weapon>luger</weapon></visloadout>"
                  "<visloadout id=\"a\" arms=\"frarmy\"><weapon>lebel</weapon>"
                  "<visloadout id=\"inner\"><weapon>bren</weapon></visloadout></visloadout></l>");
    ASSERT_EQ(t.size(), 1u) << "a nested loadout is ignored";
    const fpVisLoadout& a = t["a"];
    EXPECT_EQ(a.arms, 2) << "the second of one id replaces the first";
    ASSERT_EQ(a.weapons.size(), 1u);
    EXPECT_EQ(a.weapons[0].weapon, LEBEL);
}

TEST_F(VisLoadouts, SessionTableLookupAndBadFiles)
{
    bool ok = true;
    EXPECT_EQ(read("<l><visloadout id=\"x\"><weapon>mp40</weapon>", &ok)["x"].weapons.size(), 1u)
        << "a cut-off file gives what it holds";
    EXPECT_TRUE(read("", &ok).empty());
    EXPECT_FALSE(ok);
    // No entity expansion and no DTD loading from outside.
    auto t = read("<!DOCTYPE l [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
                  "<l><visloadout id=\"e\"><weapon>&e;</weapon></visloadout></l>", &ok);
    ASSERT_EQ(t.count("e"), 1u);
    ASSERT_EQ(t["e"].weapons.size(), 1u);
    // The entity is not replaced by any file's text, so the weapon word matches nothing. The entry
    // still takes its place in the list with weapon -1.
    EXPECT_EQ(t["e"].weapons[0].weapon, -1);

    file("<l><visloadout id=\"ukInf\" arms=\"ukarmy\"><weapon>enfield</weapon></visloadout></l>");
    // This part uses the session-wide table, which the fixture does not reset. It is emptied
    // before loading and again at the end so that other tests do not find ukInf in it.
    fpVisLoadouts().clear();
    fpLoadVisLoadouts();
    ASSERT_NE(fpFindVisLoadout("ukInf"), nullptr);
    EXPECT_EQ(fpFindVisLoadout("ukInf")->weapons[0].weapon, ENFIELD);
    EXPECT_EQ(fpFindVisLoadout("UkInf"), nullptr) << "ids are compared as written";
    EXPECT_EQ(fpFindVisLoadout("ukinf"), nullptr);
    EXPECT_EQ(fpFindVisLoadout(nullptr), nullptr);
    EXPECT_STREQ(fpInfantryTypeName(19), "itarmy");
    EXPECT_EQ(fpInfantryTypeName(23), nullptr);
    fpVisLoadouts().clear();
}

} // namespace

namespace {

// The adjustment tables, the count of file reads and the frame time are globals too. They are put
// into a known state on top of what the base fixture does.
class Adjustments : public InfantryData {
protected:
    void SetUp() override
    {
        // The base runs first so that the private folder is in place before any adjustment file is
        // written or looked up.
        InfantryData::SetUp();
        fpAdjustReset();
        gmlpFrameTime = 5000;
    }
    void TearDown() override
    {
        fpAdjustReset();
        InfantryData::TearDown();
    }
    void file(const std::string& text)
    {
        std::ofstream(dir_ / "vehicles" / "ground" / "groundman" / "zadjust.xml", std::ios::binary) << text;
    }
};

// A lookup takes pose, move and a flag that is 1 for third person. It tries the exact pair, then
// the pose's entry without a move, then the entry with neither, and last the built-in default. For
// example, prone with move 5 has no exact entry and takes 0.3 from the prone line, while standing
// with move 3 falls through to 1.5.
TEST_F(Adjustments, ExactPoseAndGeneralFallbacksAndDefaults)
{
    file("<zadjust><group>"
         "<fps pose=\"crouch\" move=\"walk\" adjust=\"1.1\"/>"
         "<fps pose=\"PRONE\" adjust=\"0.3\"/>"
         "<fps adjust=\"1.5\"/>"
         "<fps pose=\"stand\" move=\"idle\" adjust=\"1.7\"/>"
         "<fps pose=\"stand\" move=\"idle\" adjust=\"0\"/>"
         "<fps pose=\"sit\" move=\"still\" adjust=\"0.9\"/>"
         "<fps pose=\"sit\" move=\"still\" adjust=\"1.0\"/>"
         "<tps pose=\"crouch\" move=\"walk\" adjust=\"-0.4\"><fps pose=\"sit\" move=\"walk\" adjust=\"9\"/></tps>"
         "<fps pose=\"swim\" move=\"leanleft\" adjust=\"2.5\"/>"
         "</group></zadjust>");
    EXPECT_FLOAT_EQ(fpLoadAdjustments(1, 2, 0), 1.1f);
    EXPECT_FLOAT_EQ(fpLoadAdjustments(1, 2, 1), -0.4f);
    EXPECT_FLOAT_EQ(fpLoadAdjustments(0, 0, 1), 0.0f) << "the third-person default";
    EXPECT_FLOAT_EQ(fpLoadAdjustments(2, 5, 0), 0.3f) << "the pose's fallback";
    EXPECT_FLOAT_EQ(fpLoadAdjustments(2, -1, 0), 0.3f) << "an exact key";
    EXPECT_FLOAT_EQ(fpLoadAdjustments(0, 3, 0), 1.5f) << "the general fallback";
    EXPECT_FLOAT_EQ(fpLoadAdjustments(0, -1, 0), 1.602f) << "move -1 without an exact entry";
    EXPECT_FLOAT_EQ(fpLoadAdjustments(-2, 0, 0), 1.602f) << "dead without entries";
    EXPECT_FLOAT_EQ(fpLoadAdjustments(0, 1, 0), 1.7f) << "adjust 0 keeps an earlier entry";
    EXPECT_FLOAT_EQ(fpLoadAdjustments(3, 0, 0), 1.0f) << "a later non-zero entry replaces";
    EXPECT_EQ(fpAdjustFirstPerson().count({3, 2}), 0u) << "children of a tps element are not read";
    // The move word "leanleft" builds no enumeration name: the entry lands on the pose fallback.
    EXPECT_FLOAT_EQ(fpLoadAdjustments(4, -1, 0), 2.5f);
    // All the lookups above were served by a single read, since the tables are kept once a
    // first-person entry has been found.
    EXPECT_EQ(fpAdjustFileReads(), 1);
}

// There are two ways in. The enumeration lookup wants the full name, such as TPS_POSETYPE_PRONE,
// and refuses the bare word; the parser takes the bare word from the file. Dead and emote are
// special poses with their own negative values, but as moves they differ: emote is an ordinary 9
// and dead is unknown.
TEST_F(Adjustments, WordsAndEnumerationNames)
{
    EXPECT_EQ(fpTPSLookupEnumName("POSE", "tps_posetype_prone"), 2);
    EXPECT_EQ(fpTPSLookupEnumName("POSE", "prone"), -1);
    EXPECT_EQ(fpTPSLookupEnumName("move", "TPS_MOVETYPE_STRAFE_RIGHT"), 13);
    EXPECT_EQ(fpTPSLookupEnumName("weapon", "TPS_WEAPONTYPE_RIFLE"), -1);
    EXPECT_EQ(fpAdjustParsePoseMove(nullptr, "pose", "DEAD"), -2);
    EXPECT_EQ(fpAdjustParsePoseMove(nullptr, "pose", "Emote"), -3);
    EXPECT_EQ(fpAdjustParsePoseMove(nullptr, "move", "emote"), 9);
    EXPECT_EQ(fpAdjustParsePoseMove(nullptr, "move", "dead"), -1);
    EXPECT_EQ(fpAdjustParsePoseMove(nullptr, "pose", ""), -1);
}

TEST_F(Adjustments, AFileWithoutFirstPersonEntriesIsReadAtMostOnceASecond)
{
    file("<z><tps pose=\"stand\" move=\"still\" adjust=\"0.2\"/></z>");
    for (int tick = 0; tick < 50; ++tick) {
        gmlpFrameTime = 5000 + uint32_t(tick) * 30;  // 1.5 s of ticks
        EXPECT_FLOAT_EQ(fpLoadAdjustments(0, 0, 0), 1.602f);
        EXPECT_FLOAT_EQ(fpLoadAdjustments(0, 0, 1), 0.2f);
    }
    // The ticks run from 5000 to 6470. The first lookup reads the file, and the next read comes
    // once a second has passed, at 6020. A third would need another second, which the loop never
    // reaches, although it makes two lookups per tick.
    EXPECT_EQ(fpAdjustFileReads(), 2);
    // Once it holds a first-person entry it is not read again.
    file("<z><fps pose=\"stand\" move=\"still\" adjust=\"1.6\"/></z>");
    gmlpFrameTime = 9000;
    EXPECT_FLOAT_EQ(fpLoadAdjustments(0, 0, 0), 1.6f);
    gmlpFrameTime = 20000;
    fpLoadAdjustments(0, 0, 0);
    EXPECT_EQ(fpAdjustFileReads(), 3);
}

} // namespace

namespace {

TEST_F(InfantryData, AnimationSetsTellingRowsAndCounts)
{
    // The order matters: the tables are emptied first, so the totals below count only what the
    // fill puts in.
    fpResetAnimationSets();
    fpFillAnimationSets();
    fpSetTorsoTextures();
    int arms = 0, weapon = 0, clip = 0;
    for (int id = 0; id < NUM_WEAPONS; ++id)
        for (int s = 0; s < NUM_WEAP_STATES; ++s) {
            arms += !fpArmsAnimation(id, s).empty();
            weapon += !fpWeaponAnimation(id, s).empty();
            clip += !fpClipAnimation(id, s).empty();
        }
    // The totals notice a row lost or added anywhere in the tables, while the single checks below
    // pin down what particular rows hold. A deliberate change to the tables has to update both.
    EXPECT_EQ(arms, 885);
    EXPECT_EQ(weapon, 219);
    EXPECT_EQ(clip, 2);
    for (int id = 0; id < NUM_WEAPONS; ++id) {
        for (int s : {int(RAISE), int(DEPLOYED_KNEEL)})
            EXPECT_TRUE(fpArmsAnimation(id, s).empty() && fpWeaponAnimation(id, s).empty()) << id << " " << s;
        if (id == 0 || id == 14 || id == 32) {
            for (int s = 0; s < NUM_WEAP_STATES; ++s)
                EXPECT_TRUE(fpArmsAnimation(id, s).empty() && fpWeaponAnimation(id, s).empty()) << id;
        }
    }
    for (int id : {17, 18, 19, 42, 63, 64})
        EXPECT_EQ(fpArmsAnimation(id, CRAWL), "FPS\\mp40\\animations\\crawl-mp40(30)") << id;
    EXPECT_EQ(fpArmsAnimation(1, AIM_SMG), "FPS\\thompson\\animations\\thomp-stand-aim(1)");
    EXPECT_EQ(fpArmsAnimation(1, TROT), "FPS\\thompson\\animations\\thomp-stand(1)");
    EXPECT_EQ(fpArmsAnimation(1, CREEP), "FPS\\thompson\\animations\\creep-thompson(1)");
    EXPECT_EQ(fpWeaponAnimation(1, AIM_FIRE), "FPS\\thompson\\animations\\fire\\thompson-fire(3)");
    // Arms and gun are separate meshes with separate animations, so one state can have an entry in
    // each table, as the deployed reload of weapon 18 does.
    EXPECT_EQ(fpArmsAnimation(18, DEPLOYED_RELOAD), "FPS\\mg34\\animations\\reload\\armsmesh-reload(65)");
    EXPECT_EQ(fpWeaponAnimation(18, DEPLOYED_RELOAD), "FPS\\mg34\\animations\\reload\\gunmesh-reload-deployed");
    EXPECT_EQ(fpArmsAnimation(10, PRONE), "FPS\\mills36mk1\\animations\\mills36mk1-stand(1)");
    EXPECT_EQ(fpArmsAnimation(15, PRONE_FIRE), "FPS\\knives\\animations\\attack3(30)");
    EXPECT_EQ(fpWeaponAnimation(37, DEPLOYED_FIRE), "FPS\\ltmortar_uk\\animations\\fire\\weapFire");
    EXPECT_EQ(fpArmsAnimation(2, RELOAD), "FPS\\mp40\\animations\\arms-reload") << "our rule for the others";
    EXPECT_EQ(fpClipAnimation(7, RECYCLE), "FPS\\lebel\\animations\\recycle\\lebel-clip-recycle(60)");
    EXPECT_EQ(fpExtraAnimation(41, FP_EXTRA_EMPTY_POSE), "FPS\\garand\\animations\\weap_garand_empty(1)");
    EXPECT_EQ(fpExtraAnimation(7, FP_EXTRA_CLIP_GUN_BONE), "FPS\\lebel\\lebel-gunbone-5roundstripperclip");
    // An extra that a weapon does not have gives an empty string, as does an id out of range
    // below, so callers test for empty and never handle a null.
    EXPECT_TRUE(fpExtraAnimation(1, FP_EXTRA_GUN_BONE).empty());
    EXPECT_EQ(fpExtraAnimation(7, FP_EXTRA_GUN_BONE), "FPS\\lebel\\gunbone-lebel");
    EXPECT_TRUE(fpExtraAnimation(7, FP_EXTRA_ANIMATIONS).empty());
    EXPECT_EQ(fpTorsoTexture(6, 0), "british_torso");
    EXPECT_EQ(fpTorsoTexture(7, 1), "germ_torso_para");
    EXPECT_EQ(fpTorsoTexture(8, 1), "french_torso_para");
    EXPECT_EQ(fpTorsoTexture(20, 0), "american_torso");
    EXPECT_TRUE(fpTorsoTexture(0, 0).empty());
    EXPECT_TRUE(fpArmsAnimation(65, 0).empty());
    EXPECT_TRUE(fpTorsoTexture(23, 0).empty());
}

} // namespace
