#include "core/appdirs.h"
#include "core/cmd.h"
#include "core/dbg.h"
#include "core/dbg_setting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
class Dbg : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("dbgtest" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        appWorkDataDir = dir.string();
        dbgClose();
        dbgSetCategories(DBG_ALL, true);
        cmdOne = 0;
    }
    void TearDown() override
    {
        dbgClose();
        dbgSetCategories(DBG_ALL, true);
        fs::remove_all(dir);
    }
    std::string logText(const char* name)
    {
        std::ifstream in(dir / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
};
} // namespace

TEST_F(Dbg, FilterByCategoryAndLevel)
{
    struct Row {
        uint32_t mask;
        uint32_t category;
        int level;
        bool written;
    } rows[] = {
        {DBG_ALL, DBG_TERRAIN, 2, true},   // every category is on until start-up narrows them
        {DBG_ALL, DBG_PHYSICS, 0, true},
        {DBG_ALL, DBG_OLD, 3, false},      // above the threshold
        {0, DBG_OLD, 0, false},
        {0, DBG_ERROR, 2, true},           // never filtered
        {0, DBG_ERROR, 9, true},
        {DBG_FPS, DBG_FPS, 1, true},
        {DBG_FPS, DBG_WEAP, 1, false},
        {DBG_FPS, DBG_ALL, 1, true},       // "any category" lines pass when one is on
        {0, DBG_ALL, 1, false},
    };
    for (const Row& r : rows) {
        dbgSetCategories(DBG_ALL, false);
        dbgSetCategories(r.mask, true);
        CaptureStderr();
        dbgMessage(r.category, r.level, "line %u", r.category);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(!err.empty(), r.written) << "category " << r.category << " level " << r.level;
    }
}

TEST_F(Dbg, LineFormatAndFileCreatedByFirstErrorLine)
{
    CaptureStderr();
    dbgPrintf("before the file %d", 1);
    EXPECT_FALSE(fs::exists(dir / ("ZaraRU_" + std::to_string(getpid()) + ".log")));
    dbgMessage(DBG_ERROR, 2, "client line");
    dbgPrintf("after the file");
    std::string err = GetCapturedStderr();
    EXPECT_THAT(err, ::testing::ContainsRegex(
                         "\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}\\] before the file 1\n"));

    std::string name = "ZaraRU_" + std::to_string(getpid()) + ".log";
    ASSERT_TRUE(fs::exists(dir / name));
    EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::string text = logText(name.c_str());
    EXPECT_EQ(text.find("before the file"), std::string::npos);
    EXPECT_NE(text.find("] client line\n"), std::string::npos);
    EXPECT_NE(text.find("] after the file\n"), std::string::npos);
}

TEST_F(Dbg, OneSwitchUsesFixedNameAndTruncates)
{
    cmdOne = 1;
    std::ofstream(dir / "ZaraRU.log") << "old run\n";
    CaptureStderr();
    dbgMessage(DBG_ERROR, 2, "new run");
    GetCapturedStderr();
    std::string text = logText("ZaraRU.log");
    EXPECT_EQ(text.find("old run"), std::string::npos);
    EXPECT_NE(text.find("new run"), std::string::npos);
}

TEST_F(Dbg, SymlinkInPlaceOfTheLogIsNotFollowed)
{
    cmdOne = 1;
    std::ofstream(dir / "victim") << "keep";
    fs::create_symlink(dir / "victim", dir / "ZaraRU.log");
    CaptureStderr();
    dbgMessage(DBG_ERROR, 2, "must not land in victim");
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("must not land in victim"), std::string::npos);
    EXPECT_EQ(logText("victim"), "keep");
}

TEST_F(Dbg, LongMessageWrittenWhole)
{
    std::string big(10000, 'q');
    CaptureStderr();
    dbgPrintf("%s", big.c_str());
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find(big + "\n"), std::string::npos);
}

TEST_F(Dbg, StandInReachedIsLoggedOncePerNameWhateverTheFilter)
{
    dbgSetCategories(DBG_ALL, false);
    CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        DBG_STAND_IN("the first place");
        DBG_STAND_IN("the second place");
    }
    std::string err = GetCapturedStderr();
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("] stand-in reached: the first place\n"), 1u) << err;
    EXPECT_EQ(count("] stand-in reached: the second place\n"), 1u) << err;
    EXPECT_EQ(count("stand-in reached:"), 2u) << err;
}

TEST(SettingList, EachFieldMustBeAGoodNumberOrTheWholeListIsRefused)
{
    using V = std::vector<double>;
    const struct {
        const char* text;
        bool whole;
        V want;
    } rows[] = {
        {"2000", false, {2000}},
        {"150,2000,900", false, {150, 2000, 900}},
        {"1e3,0.5e1", false, {1000, 5}},
        {"1,1000000", false, {1, 1e6}},
        {"12,40", true, {12, 40}},
        {"1,2,3,4", true, {1, 2, 3, 4}},
        {"1,2,3,4,5", true, {}}, // one more than the list takes
        {"1e3", true, {}},       // a whole number is written out
        {"2.5", true, {}},
        {"150,", false, {}},
        {",150", false, {}},
        {"150,,2000", false, {}},
        {"150, 2000", false, {}},
        {"150 ,2000", false, {}},
        {" 150", false, {}},
        {"150,0", false, {}},    // below the range
        {"1000001", false, {}},  // above it
        {"-5", true, {}},
        {"20x", false, {}},
        {"abc", true, {}},
        {"nan", false, {}},
        {"inf", false, {}},
        {"99999999999999999999", true, {}}, // out of a whole number's range
        {"", false, {}},
        {nullptr, false, {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(dbgSettingNumberList(r.text, 1, 1e6, r.whole, 4 + (r.whole ? 0 : 12)), r.want)
            << (r.text ? r.text : "null") << (r.whole ? " whole" : "");
}
