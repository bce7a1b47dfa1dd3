/*
 * Tests which addresses and documents are handed to the external opener and in what form. The
 * fixture names a small script as the opener through an environment variable, and opened() waits
 * for that script's output and returns it. The process's working directory, environment and
 * documents folder are changed for each test; the first two are restored afterwards.
 */
#include "core/appdirs.h"
#include "../../../tests/support/test_name.h"
#include "app/url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {
// The opener is a script that writes the argument it was given, so no browser starts.
class Url : public ::testing::Test {
protected:
    fs::path root, log, previous;
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("url_test_" + testFileNamePart());
        fs::remove_all(root);
        fs::create_directories(root / "docs");
        fs::create_directories(root / "cur");
        log = root / "opened.txt";
        fs::path opener = root / "opener.sh";
        // The script writes to a second name and then renames it, so the log appears only when
        // complete and opened() can't read half a line.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << ".part'\nmv '" << log.string()
                              << ".part' '" << log.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        setenv("VY7_URL_OPENER", opener.c_str(), 1);
        appDocsDir = (root / "docs").string();
        previous = fs::current_path();
        // Relative names such as ../docs/manual.txt are resolved from here.
        fs::current_path(root / "cur");
    }
    void TearDown() override
    {
        // Has to come before the removal, which deletes the folder the process is standing in.
        fs::current_path(previous);
        unsetenv("VY7_URL_OPENER");
        fs::remove_all(root);
    }
    // Waits for the opener to have run (a generous limit only guards against a hang).
    std::string opened()
    {
        // The limit is 1000 waits of 10 ms, about ten seconds; after that the result is an empty
        // string.
        for (int i = 0; i < 1000 && !fs::exists(log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        // Removed so that the next call waits for a new run instead of finding this one's output.
        fs::remove(log);
        return ss.str();
    }
};
} // namespace

TEST_F(Url, WebAddressesOpenAndOtherSchemesAreRefused)
{
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "ftp://host/x", "-h", "", "http://",
                                "mailto:a@b", "httpx://host", "/usr/bin/xterm"})
        EXPECT_FALSE(urlOpenInBrowser(refused, false)) << refused;
    EXPECT_TRUE(urlOpenInBrowser("https://www.example.invalid/a?b=c&d=$(reboot)", false));
    // The argument arrives unchanged: no shell has expanded the $(reboot) in it.
    EXPECT_EQ(opened(), "https://www.example.invalid/a?b=c&d=$(reboot)\n");
    // The scheme is matched without regard to case but passed on as written.
    EXPECT_TRUE(urlOpenInBrowser("HTTP://example.invalid/", false));
    EXPECT_EQ(opened(), "HTTP://example.invalid/\n");
}

TEST_F(Url, LocalDocumentsOnlyFromTheDocumentsFolder)
{
    std::ofstream(root / "docs" / "manual.txt") << "read me";
    std::ofstream(root / "secret.txt") << "no";
    // The link lies inside the folder but leads out of it, so the check has to use the resolved
    // path.
    fs::create_symlink(root / "secret.txt", root / "docs" / "link.txt");
    EXPECT_TRUE(urlOpenInBrowser("../docs/manual.txt", true));
    // The opener gets the full resolved path, not the relative name.
    EXPECT_EQ(opened(), fs::canonical(root / "docs" / "manual.txt").string() + "\n");
    for (const char* refused : {"../secret.txt", "../docs/link.txt", "../docs/none.txt", "../docs", "../docs/../secret.txt"})
        EXPECT_FALSE(urlOpenInBrowser(refused, true)) << refused;
    // The earlier log was removed by opened(), so a file here would come from one of the refused
    // names.
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(Url, AMissingOpenerIsAFailure)
{
    // A path that doesn't exist: the failed start must reach the caller as false.
    setenv("VY7_URL_OPENER", (root / "no-such-opener").c_str(), 1);
    EXPECT_FALSE(urlOpenInBrowser("https://example.invalid/", false));
}
