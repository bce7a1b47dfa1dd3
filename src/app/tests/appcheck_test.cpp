/*
 * Drives the start-up archive check over a temporary folder that each fixture test builds anew,
 * first with contents that must end the program, then with two good archives whose entries must be
 * found. The archive table belongs to the whole process, so it is shut down before and after each
 * test. The last test needs no folder and checks the version report and the hex helper.
 */
#include "app/appcheck.h"
#include "core/appdirs.h"
#include "core/arc.h"
#include "core/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
class AppCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("checktest" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        appArchiveDir = dir.string();
        // Archives an earlier test of the program opened are not this test's.
        fsArchiveShutdown();
    }
    void TearDown() override
    {
        fsArchiveShutdown();
        // Steps out first, so the process is not left in a deleted working directory.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }
    void pack(const char* name, const char* entry)
    {
        // The entry's content is the single byte x, since the tests ask only whether the name is
        // found.
        ArchiveSet* set = arcNewSet();
        int place = arcOpenArchive(set, (dir / name).c_str(), "w+b");
        arcAddEntry(arcGetArchive(set, place), entry, "x", 1);
        arcCloseSet(set);
    }
    fs::path dir;
};
} // namespace

TEST_F(AppCheck, MissingOrBadArchivesAreFatal)
{
    // EXPECT_EXIT runs the check in a child process, so this one lives on and the three cases can
    // build on the same folder: empty, then nothing that counts as an archive, then a matching
    // name with bad content.
    EXPECT_EXIT(appArchiveCheck(), testing::ExitedWithCode(255), "Archive directory path contains no files\\.");
    fs::create_directories(dir / "folder.vy7");
    std::ofstream(dir / "notes.txt") << "text";
    std::ofstream(dir / "DATA.VY7") << "upper case doesn't count";
    std::ofstream(dir / "x.vy7.bak") << "nor does a backup";
    EXPECT_EXIT(appArchiveCheck(), testing::ExitedWithCode(255), "Archives not found\\.");
    std::ofstream(dir / "broken.vy7") << "asrc but no more";
    EXPECT_EXIT(appArchiveCheck(), testing::ExitedWithCode(255), "refused(.|\n)*Could not access archives\\.");
}

TEST_F(AppCheck, OpensEveryArchiveAndServesTheirEntries)
{
    pack("a.vy7", "from_a.txt");
    pack("b.vy7", "from_b.txt");
    std::ofstream(dir / "readme.txt") << "ignored";
    appArchiveCheck();
    fsSetMode(1);
    EXPECT_TRUE(fsExists("from_a.txt"));
    EXPECT_TRUE(fsExists("from_b.txt"));
    EXPECT_EQ(fsArchiveList().size(), 2u);
    fsSetMode(0);
}

TEST(AppCheckReport, VersionReportAndHex)
{
    CaptureStderr();
    EXPECT_EQ(appVersionReport(), 1);
    std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("Version: 1.38.4.2 (PC)\r\nCommit: d18c21edcb6ab651ad9\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Total physical memory:  "), std::string::npos);
    EXPECT_NE(log.find("Physical memory in use: "), std::string::npos);
    // The last ten characters of the commit in the report.
    EXPECT_STREQ(appBuildInfo.commitB, "b6ab651ad9");

    // Four digits and the terminating zero.
    char hex[5];
    appHex4(hex, 0x2a);
    EXPECT_STREQ(hex, "002A");
    appHex4(hex, 65535);
    EXPECT_STREQ(hex, "FFFF");
}
