/*
 * Runs the move of an old settings folder into the current user folder, on a made-up tree under
 * the system temp directory. The fixture redirects the documents folder through XDG_DOCUMENTS_DIR
 * and supplies the message box answer through VY7_MSGBOX_ANSWER, so run() needs no user. Each test
 * then checks the return value, 0 for settled, 1 for undecided and -1 for failed, along with the
 * files on both sides.
 */
#include "core/appdirs.h"
#include "../../../tests/support/test_name.h"
#include "app/migrate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {
std::string slurp(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A made-up old folder: key maps at the top and the old working subfolder inside.
class Migrate : public ::testing::Test {
protected:
    fs::path root, docs, old;
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("migrate_test_" + testFileNamePart());
        fs::remove_all(root);
        docs = root / "Documents";
        old = docs / "Harrowfield";
        fs::create_directories(old / "Harrowfield");
        fs::create_directories(old / "cfml");
        std::ofstream(old / "keys.xml") << "old keys";
        std::ofstream(old / "cfml" / "map.cfm") << "map";
        std::ofstream(old / "Harrowfield" / "last.log") << "work";
        appUserDir = (root / "user").string();
        appUserWorkDir = (root / "user" / "bin").string();
        fs::create_directories(appUserWorkDir);
        // Must be set before run(), so that the search for the old folder stays inside the scratch
        // tree.
        setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("VY7_MSGBOX_ANSWER", "ok", 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        fs::remove_all(root);
    }
    int run(const char* answer)
    {
        setenv("VY7_MSGBOX_ANSWER", answer, 1);
        return appMigrateOldSettings();
    }
    fs::path savedFolder() const
    {
        // rfind with position 0 is a prefix test. An empty path means that no renamed folder
        // exists, which the tests check with empty().
        for (auto& e : fs::directory_iterator(docs))
            if (e.path().filename().string().rfind("Harrowfield_Copied_", 0) == 0)
                return e.path();
        return fs::path();
    }
};
} // namespace

TEST_F(Migrate, YesCopiesTheSettingsAndMovesTheWorkingFiles)
{
    EXPECT_EQ(run("yes"), 0);
    EXPECT_EQ(slurp(root / "user" / "keys.xml"), "old keys");
    EXPECT_EQ(slurp(root / "user" / "cfml" / "map.cfm"), "map");
    EXPECT_EQ(slurp(root / "user" / "bin" / "last.log"), "work");
    // The nested working folder is moved into bin, so it must not also be copied under its old
    // name.
    EXPECT_FALSE(fs::exists(root / "user" / "Harrowfield"));
    EXPECT_FALSE(fs::exists(old));
    fs::path saved = savedFolder();
    ASSERT_FALSE(saved.empty());
    // The stamp differs on every run, so its length is compared rather than its text.
    EXPECT_EQ(saved.filename().string().size(), std::string("Harrowfield_Copied_20240101-101500000").size());
    EXPECT_EQ(slurp(saved / "keys.xml"), "old keys"); // the original stays, renamed
    EXPECT_EQ(run("yes"), 0);                        // and isn't asked about again
}

TEST_F(Migrate, NoOnlyRenamesAndCancelAsksAgain)
{
    // Undecided answers come first because they leave the old folder in place for the next call;
    // "no" renames it and ends the sequence.
    EXPECT_EQ(run("cancel"), 1);
    EXPECT_TRUE(fs::exists(old));
    EXPECT_EQ(run("ok"), 1); // a box without a choice changes nothing either
    EXPECT_TRUE(fs::exists(old));
    EXPECT_EQ(run("no"), 0);
    EXPECT_FALSE(fs::exists(root / "user" / "keys.xml"));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(savedFolder().empty());
}

TEST_F(Migrate, NoOldFolderDoesNothing)
{
    fs::remove_all(old);
    EXPECT_EQ(run("yes"), 0);
    EXPECT_FALSE(fs::exists(root / "user" / "keys.xml"));
}

TEST_F(Migrate, OverlongPathsAndFailedCopiesAreErrors)
{
    // A 300-character name must be refused, not cut short, as a cut path would name some other
    // file.
    std::string longPath = (root / std::string(300, 'a')).string();
    EXPECT_FALSE(appOldSettingsFileOp(longPath, (root / "x").string(), APP_FO_COPY));
    EXPECT_FALSE(appOldSettingsFileOp((root / "nothing").string(), (root / "x").string(), APP_FO_RENAME));

    // SetUp made this folder, so it has to go before a plain file can take its name and make the
    // copy fail.
    fs::remove_all(root / "user");
    std::ofstream(root / "user") << "a file where the user folder should be";
    EXPECT_EQ(run("yes"), -1);
    EXPECT_TRUE(fs::exists(old / "keys.xml")); // nothing lost
}
