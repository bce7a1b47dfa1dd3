/*
 * Checks how appResolveClientDirs turns environment variables into the client's folders, which it
 * leaves in process-wide strings such as appUserDir. The fixture points the variables into a
 * scratch folder, and tests then block a folder with a file or with permissions before resolving.
 * Unusable working folders fall back to the user's own, while conditions the client can't run with
 * end the process, so those are tested in a child process. The last test needs no fixture and
 * covers conversion between UTF-16 and bytes.
 */
#include "core/appdirs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// home carries the process id, so test programs running at once don't share it. The two XDG
// variables stay set after a test; SetUp sets them afresh for the next.
class AppDirs : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = fs::temp_directory_path() / ("dirstest" + std::to_string(getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        setenv("VY7_ARCHIVE_DIR", (home / "arc").c_str(), 1);
        // With the check off, resolving doesn't ask for VY7.exe in the install folder.
        appCheckProgramFile = 0;
    }
    void TearDown() override
    {
        unsetenv("VY7_ARCHIVE_DIR");
        fs::permissions(home, fs::perms::owner_all);
        fs::remove_all(home);
    }
    fs::path home;
};
} // namespace

TEST_F(AppDirs, FreshUserGetsTheFolderSetAndASecondRunReusesIt)
{
    // The first pass creates the folders and the second finds them there; both must give the same
    // paths.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(appResolveClientDirs(), 1);
        fs::path user = home / "data" / "MorvZoduve";
        EXPECT_EQ(appUserDir, user.string());
        EXPECT_EQ(appUserWorkDir, (user / "bin").string());
        EXPECT_EQ(appScreenshotDir, (user / "screenshots").string());
        EXPECT_TRUE(fs::is_directory(user / "cfml"));
        EXPECT_EQ(appWorkDataDir, (home / "state" / "MorvZoduve").string());
        EXPECT_EQ(appArchiveDir, (home / "arc").string());
        EXPECT_EQ(appDataDir, appInstallDir + "/data");
        EXPECT_TRUE(fs::is_directory(appDataDir));
        EXPECT_EQ(appDocsDir, appInstallDir + "/docs");
    }
}

TEST_F(AppDirs, UnusableWorkingDataFolderFallsBackToTheUserWorkingFolder)
{
    // A missing parent that can't be made, and a name taken by a file: both fall back.
    fs::create_directories(home / "state");
    std::ofstream(home / "state" / "MorvZoduve") << "not a folder";
    ASSERT_EQ(appResolveClientDirs(), 1);
    EXPECT_EQ(appWorkDataDir, appUserWorkDir);

    // No folder can be made below a regular file, whatever the user's permissions, so this case
    // works for root too.
    std::ofstream(home / "blocker") << "file";
    setenv("XDG_STATE_HOME", (home / "blocker" / "state").c_str(), 1);
    ASSERT_EQ(appResolveClientDirs(), 1);
    EXPECT_EQ(appWorkDataDir, appUserWorkDir);
}

TEST_F(AppDirs, ReadOnlyWorkingDataFolderFallsBack)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes through folder permissions";
    fs::create_directories(home / "state" / "MorvZoduve");
    fs::permissions(home / "state" / "MorvZoduve", fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_EQ(appResolveClientDirs(), 1);
    EXPECT_EQ(appWorkDataDir, appUserWorkDir);
    // TearDown restores permissions on home only, so this folder gets its own back here.
    fs::permissions(home / "state" / "MorvZoduve", fs::perms::owner_all);
}

TEST_F(AppDirs, UserFolderFallbacks)
{
    std::ofstream(home / "data" / "x"); // make data/ exist
    fs::create_directories(home / "data" / "MorvZoduve");
    std::ofstream(home / "data" / "MorvZoduve" / "bin") << "file";
    std::ofstream(home / "data" / "MorvZoduve" / "screenshots") << "file";
    ASSERT_EQ(appResolveClientDirs(), 1);
    // Files hold the names bin and screenshots, so both paths become the user folder itself.
    EXPECT_EQ(appUserWorkDir, appUserDir);
    EXPECT_EQ(appScreenshotDir, appUserDir);
    appUseUserDataFolder();
    EXPECT_EQ(appWorkDataDir, appUserWorkDir);
}

TEST_F(AppDirs, UnusableInstallsExitWithTheirCode)
{
    appCheckProgramFile = 1;
    // The call runs in a child process, so its exit doesn't end the test program. The exit status
    // is 0 in these cases; the code in the message tells them apart.
    EXPECT_EXIT(appResolveClientDirs(), testing::ExitedWithCode(0),
                "Unable to locate VY7.exe. Aborting.(.|\n)*Please check your Client Install.(.|\n)*\\(&HFFFE\\)");
    appCheckProgramFile = 0;

    // The variables are removed in the child only, so the cases after this one still have theirs.
    EXPECT_EXIT(
        {
            unsetenv("XDG_DATA_HOME");
            unsetenv("HOME");
            appResolveClientDirs();
        },
        testing::ExitedWithCode(0), "\\(&HFFFC\\)");

    std::ofstream(home / "arcfile") << "file";
    EXPECT_EXIT(
        {
            setenv("VY7_ARCHIVE_DIR", (home / "arcfile").c_str(), 1);
            appResolveClientDirs();
        },
        testing::ExitedWithCode(0), "VY7_ARCHIVE_DIR=\".*arcfile\" is not usable(.|\n)*\\(&HFFF6\\)");
}

// The box names the user's folder and doesn't blame the install.
TEST_F(AppDirs, UnwritableUserFolderIsNamedInTheBox)
{
    fs::create_directories(home / "data");
    std::ofstream(home / "data" / "MorvZoduve") << "a file where the folder belongs";
    const std::string folder = (home / "data" / "MorvZoduve").string();
    using testing::HasSubstr;
    // Plain substrings instead of a pattern, so characters in the folder's path have no special
    // meaning.
    EXPECT_EXIT(appResolveClientDirs(), testing::ExitedWithCode(0),
                testing::AllOf(HasSubstr("The folder " + folder + " can't be written."), HasSubstr("(&HFFFD)"),
                               testing::Not(HasSubstr("Client Install"))));
}

TEST(AppDirsText, WideHelpers)
{
    char buf[4];
    EXPECT_EQ(wstrToMultibyte(u"abc", buf, sizeof buf), 3u); // fills exactly: size - 1 and a terminator
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(wstrToMultibyte(u"abcdef", buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "abc");
    // In UTF-8 the accented letter takes two bytes: "a" and one of them fill 3 bytes, and the
    // second would need 5, so it is dropped whole.
    EXPECT_EQ(wstrToMultibyte(u"a\u00e9\u00e9", buf, sizeof buf), 3u); // cut at a whole character
    EXPECT_STREQ(buf, "a\xc3\xa9");
    EXPECT_EQ(wstrToMultibyte(u"", buf, sizeof buf), 0u);
    EXPECT_EQ(wstrToMultibyte(u"abc", buf, 0), 0u);
    char16_t w[3];
    // The size counts the terminator: 3 units hold two letters and the zero.
    EXPECT_EQ(wstrCopyOut(u"hello", w, 3), 2u);
    EXPECT_EQ(std::u16string(w), u"he");
    EXPECT_EQ(wstrToUtf8(u"\u00e9"), "\xc3\xa9");
    std::u16string out;
    // strToWstrN widens byte by byte and stops after 2 bytes, so C3 A9 become two units and "z" is
    // left off; strToWstr below decodes the same bytes to one character.
    EXPECT_EQ(strToWstrN("\xc3\xa9z", out, 2), 2u);
    EXPECT_EQ(out, std::u16string({char16_t(0xC3), char16_t(0xA9)}));
    strToWstr("\xc3\xa9", out);
    EXPECT_EQ(out, u"\u00e9");
}
