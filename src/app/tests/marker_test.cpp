/*
 * Drives the marker-file code against a scratch folder: writing, rereading, naming and deleting
 * marker files, and the prompt that looks for leftover ones. The Marker fixture points
 * appUserWorkDir at that folder and installs capture() as the network send hook, so a report sent
 * by the prompt lands in g_reports. Tests plant files with put(), make the call, then compare
 * g_reports and names() with what should have been sent and what should remain. The code under
 * test keeps its record, path and options in globals, so SetUp has to reset them before each test
 * body runs.
 */
#include "app/app.h"
#include "../../../tests/support/test_name.h"
#include "core/appdirs.h"
#include "core/marker.h"
#include "app/app.h"
#include "core/pref.h"
#include "net/netprefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
std::vector<std::string> g_reports;
// Checks the class and method of each message as it arrives, so the tests themselves need to
// compare payload text only.
int capture(int, uint8_t cls, uint8_t method, const std::vector<uint8_t>& payload)
{
    EXPECT_EQ(cls, 208);
    EXPECT_EQ(method, 20);
    g_reports.emplace_back(payload.begin(), payload.end());
    return 0;
}

std::string slurp(const fs::path& p)
{
    // Opened as binary so that the bytes, newline included, are compared exactly as written.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Fifteen fields, counting the leading tag and the closing EOL. The two second counts differ by
// 3600, matching stamps one hour apart, and 12345678901 is past 32 bits on purpose.
const char* kGoodLine = "RIZI|2024-01-02 09:00:00.000001 STD|1704186000|2024-01-02 08:00:00.000001 STD|1704182400|7|1|1|"
                        "Someone|1.38.4.2|1|12345678901|SPAWN[x]|42|EOL";

class Marker : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("marker_test_" + testFileNamePart());
        // Clears what an aborted earlier run may have left, since extra files would upset the
        // names() checks.
        fs::remove_all(dir);
        fs::create_directories(dir);
        appUserWorkDir = dir.string();
        // The record and path are globals; without this a test would start with the previous one's
        // activity and file.
        appMarkerRecordReset(appMarkerRecord);
        appMarkerPath.clear();
        netprefsSetSendHook(capture);
        g_reports.clear();
    }
    void TearDown() override
    {
        // The hook and the option outlive the fixture, so both go back to neutral values for
        // whatever test runs next.
        netprefsSetSendHook(nullptr);
        prefAppCrashreportingoption = 0;
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the line is on disk before the
    // code under test opens the file.
    void put(const std::string& name, const std::string& line) { std::ofstream(dir / name) << line << "\n"; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        // Directory iteration has no defined order; sorting lets tests compare against a fixed
        // list.
        std::sort(out.begin(), out.end());
        return out;
    }
};
} // namespace

TEST(MarkerStamp, Formats)
{
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    // With -1, mktime works out daylight saving itself and writes the answer back into t, which
    // the zone suffix below relies on.
    t.tm_isdst = -1;
    time_t seconds = std::mktime(&t);
    // Ticks are 100 ns units, 10000000 to the second. The fraction is cut, not rounded: 12345.6
    // microseconds must print as 012345, and as 012 in the millisecond formats.
    int64_t ticks = int64_t(seconds) * 10000000 + 123456; // 12.3456 ms into the second
    std::string zone = t.tm_isdst > 0 ? "DST" : "STD";
    EXPECT_EQ(SQL_DateTimeStampAt(FMT_COMPACT, ticks), "20240305-070809012");
    EXPECT_EQ(SQL_DateTimeStampAt(FMT_LOCAL_MS, ticks), "2024-03-05 07:08:09.012 " + zone);
    EXPECT_EQ(SQL_DateTimeStampAt(FMT_LOCAL_US, ticks), "2024-03-05 07:08:09.012345 " + zone);
    // The expected UTC text is computed because mktime read the time in the machine's own zone.
    // Its suffix stays STD even when the local one is DST.
    std::tm u = *std::gmtime(&seconds);
    char utc[64];
    snprintf(utc, sizeof utc, "%04d-%02d-%02d %02d:%02d:%02d.012345 STD", u.tm_year + 1900, u.tm_mon + 1, u.tm_mday,
             u.tm_hour, u.tm_min, u.tm_sec);
    EXPECT_EQ(SQL_DateTimeStampAt(FMT_UTC, ticks), utc);
    EXPECT_EQ(SQL_DateTimeStampAt(4, ticks), "Invalid TimeStamp Format");
    EXPECT_EQ(SQL_DateTimeStamp(4, false), "Invalid TimeStamp Format");
}

namespace {
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, '|');)
        out.push_back(f);
    return out;
}

bool isNumber(const std::string& s)
{
    // A character check, not a parse. The empty test is needed because find_first_not_of finds
    // nothing to object to in an empty text.
    return !s.empty() && s.find_first_not_of("-0123456789") == std::string::npos;
}
} // namespace

TEST_F(Marker, CreateWritesTheRecordLineAndNoSecret)
{
    appMarkerNoteLogin(987654321);
    ASSERT_TRUE(appMarkerFileCreate());
    fs::path file(appMarkerPath);
    EXPECT_EQ(file.parent_path(), dir);
    std::string name = file.filename().string();
    EXPECT_TRUE(appMarkerIsMarkerName(name)) << name;
    // Offset 23 is just past "RIZI_" (5 characters) and the compact stamp (18), leaving the
    // process id and extension.
    EXPECT_EQ(name.substr(23), "_" + std::to_string(thrProcessId()) + ".bin");
    std::string text = slurp(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The newline is dropped first, or the last field would be "EOL\n".
    std::vector<std::string> f = split(text.substr(0, text.size() - 1));
    ASSERT_EQ(f.size(), 15u) << text;
    EXPECT_EQ(f[0], "RIZI");
    EXPECT_EQ(f[1].size(), 30u); // "YYYY-MM-DD hh:mm:ss.uuuuuu STD"
    EXPECT_TRUE(isNumber(f[2]));
    // The stamp takes 26 characters and a blank, so the zone starts at 27. This is the UTC stamp,
    // hence STD in any season.
    EXPECT_EQ(f[3].substr(27), "STD");
    EXPECT_TRUE(isNumber(f[4]));
    EXPECT_EQ(f[5], std::to_string(thrProcessId()));
    EXPECT_EQ(f[6], "1");
    EXPECT_EQ(f[7], "1");
    // SetUp reset the record and nothing has filled these fields since, so they show the defaults.
    EXPECT_EQ(f[8], "Not Known");
    EXPECT_EQ(f[9], "0.0.0.0");
    EXPECT_EQ(f[10], "0");
    EXPECT_EQ(f[11], "0");
    // The activity repeats the local stamp down to the microsecond, so both have to come from one
    // clock reading.
    EXPECT_EQ(f[12], "LOGIN[" + f[1] + "]");
    EXPECT_EQ(f[13], "0");
    EXPECT_EQ(f[14], "EOL");

    appMarkerNoteLogin(987654321);
    appMarkerRecord.lastActivity = "UI-persona[now]";
    // A bar or newline in free text would add a field or split the line, so each is written as a
    // blank.
    appMarkerRecord.playerName = "a|b\nc";
    ASSERT_TRUE(appMarkerFileUpdate());
    text = slurp(file);
    EXPECT_NE(text.find("|a b c|"), std::string::npos);
    EXPECT_NE(text.find("|UI-persona[now]|0|EOL\n"), std::string::npos);
    EXPECT_EQ(text.find("987654321"), std::string::npos);
    EXPECT_EQ(names().size(), 1u); // no temporary file left

    ClientMarkerRecord back;
    appMarkerRecordReset(back);
    std::string line;
    ASSERT_TRUE(appMarkerFileRead(back, line, appMarkerPath));
    EXPECT_EQ(back.lastActivity, "UI-persona[now]");
    EXPECT_EQ(back.processId, thrProcessId());
    // The reader hands the line back without its newline.
    EXPECT_EQ(line + "\n", text);
}

TEST_F(Marker, ReadRefusesMalformedLines)
{
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {
        {kGoodLine, true},
        {"RIZI|a|1|b|2|7|1|1|n|v|1|2|act|EOL", false},              // 13 fields
        {"RIZI|a|1|b|2|7|1|1|n|v|1|2|act|4", false},                // no EOL
        {"RIZI|a|x1|b|2|7|1|1|n|v|1|2|act|4|EOL", false},           // field 3 not a number
        {"RIZI|a|1|b|2|7|1|1|n|v|1|2|act|99999999999|EOL", false},  // field 14 past 32 bits
        {"", false},
    };
    for (const Case& c : cases) {
        put("m.bin", c.line);
        // A fresh record for each case, so that values from an earlier successful read can't
        // influence the next one.
        ClientMarkerRecord r;
        appMarkerRecordReset(r);
        std::string line;
        EXPECT_EQ(appMarkerFileRead(r, line, (dir / "m.bin").string()), c.ok) << c.line;
    }
    ClientMarkerRecord r;
    appMarkerRecordReset(r);
    std::string line;
    // The last case left m.bin with nothing but a newline, which must still be refused.
    ASSERT_TRUE(appMarkerFileRead(r, line, (dir / "m.bin").string()) == false);
    put("m.bin", kGoodLine);
    ASSERT_TRUE(appMarkerFileRead(r, line, (dir / "m.bin").string()));
    EXPECT_EQ(r.playerPacked, 12345678901ull);
    EXPECT_EQ(r.loginNumber, 42u);
    EXPECT_EQ(r.localTime, 1704186000);
    // The line's tag is compared with the one already in the record, so a record must be reset
    // before it is read into. The same good line now fails.
    r.tag = "other";
    EXPECT_FALSE(appMarkerFileRead(r, line, (dir / "m.bin").string()));
    EXPECT_FALSE(appMarkerFileRead(r, line, (dir / "none.bin").string()));

    // True means a file was really deleted; an empty path and an absent file both give false.
    EXPECT_FALSE(appMarkerFileRemove(""));
    EXPECT_FALSE(appMarkerFileRemove((dir / "none.bin").string()));
    EXPECT_TRUE(appMarkerFileRemove((dir / "m.bin").string()));
}

TEST_F(Marker, MarkerNames)
{
    // The shape is eight digits, a dash, nine digits, then a decimal process id up to the largest
    // 32-bit value.
    for (const char* good : {"RIZI_20240101-101500000_10.bin", "RIZI_20240102-090000000_7.bin", "RIZI_20240101-101500000_4294967295.bin"})
        EXPECT_TRUE(appMarkerIsMarkerName(good)) << good;
    // The whole name has to match: no id, a trailing .tmp, a leading x, a dash one place early or
    // a letter in the id each disqualify it.
    for (const char* bad : {"RIZI_20240101-101500000_.bin", "RIZI_20240101-101500000_10.bin.tmp", "xRIZI_20240101-101500000_10.bin",
                            "RIZI_2024010-1101500000_10.bin", "RIZI_notes.txt", "myRIZI.bin", "RIZI_20240101-101500000_1a.bin"})
        EXPECT_FALSE(appMarkerIsMarkerName(bad)) << bad;
}

TEST_F(Marker, ThePromptReportsTheNewestAndRemovesOnlyMarkerFiles)
{
    EXPECT_FALSE(appIncompleteShutdownPrompt(2)); // nothing left over

    // Differs from kGoodLine in the name field, so the payload shows which of the two files was
    // reported.
    std::string older = std::string(kGoodLine).replace(0, 4, "RIZI").replace(std::string(kGoodLine).find("Someone"), 7, "Older__");
    put("RIZI_20240101-101500000_10.bin", older);
    put("RIZI_20240102-090000000_7.bin", kGoodLine);
    put("RIZI_notes.txt", "keep");
    put("myRIZIfile.bin", "keep");
    prefAppCrashreportingoption = 1;
    EXPECT_TRUE(appIncompleteShutdownPrompt(2));
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], kGoodLine);
    // The older marker goes too although it was not reported, while near-miss names must survive.
    EXPECT_EQ(names(), (std::vector<std::string>{"RIZI_notes.txt", "myRIZIfile.bin"}));
}

TEST_F(Marker, ThePromptFollowsTheRememberedAnswer)
{
    // Option 2 sends nothing even on yes, 1 sends even on no, and 0 leaves it to the answer in the
    // box.
    struct Case {
        int option;
        const char* boxAnswer;
        size_t reports;
    } cases[] = {{2, "yes", 0}, {0, "no", 0}, {0, "yes", 1}, {1, "no", 1}};
    for (const Case& c : cases) {
        g_reports.clear();
        put("RIZI_20240102-090000000_7.bin", kGoodLine);
        prefAppCrashreportingoption = c.option;
        setenv("VY7_MSGBOX_ANSWER", c.boxAnswer, 1);
        EXPECT_TRUE(appIncompleteShutdownPrompt(2));
        EXPECT_EQ(g_reports.size(), c.reports) << c.option << c.boxAnswer;
        // The marker is removed whatever was decided, which is why each round plants it again.
        EXPECT_TRUE(names().empty());
    }
    // The environment belongs to the process and would carry the last answer into later tests.
    setenv("VY7_MSGBOX_ANSWER", "ok", 1);
}

TEST_F(Marker, AnUnreadableNewestFileIsSetAsideAndTheRestCleanedUp)
{
    put("RIZI_20240101-101500000_10.bin", kGoodLine);
    // One field short, so the newest file can't be parsed. The older, readable one must not be
    // reported in its place.
    put("RIZI_20240102-090000000_7.bin", "RIZI|a|1|b|2|7|1|1|n|v|1|2|act|EOL");
    prefAppCrashreportingoption = 1;
    EXPECT_FALSE(appIncompleteShutdownPrompt(2));
    EXPECT_TRUE(g_reports.empty());
    // The added suffix keeps the contents but no longer fits the marker name pattern.
    EXPECT_EQ(names(), (std::vector<std::string>{"RIZI_20240102-090000000_7.bin.unreadable"}));
    EXPECT_FALSE(appIncompleteShutdownPrompt(2)); // and it isn't found again
}
