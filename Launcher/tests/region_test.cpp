// Reading "regions.txt", settling the authentication host and choosing the region.
// test-libs: Qt5::Test
#include "launcher.h"
#include "login.h"
#include "region.h"
#include "launcher_test_app.h"

#include "core/appdirs.h"
#include "nurl/dms.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The log on standard error, every level, so the test reads what the launcher logs.
class Regions : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("launcher_regions_" + std::to_string(getpid()));
        fs::create_directories(root);
        appDocsDir = root.string();
        regions.clear();
        authHost.clear();
        commandLineAuthHost.clear();
        authAddresses.clear();
        currentRegionName.clear();
        currentAuthSuffix.clear();
        currentWebSuffix = launcherMakerDomain;
        dmsResetForTest();
        dmsOpen(1, nullptr);
        CaptureStderr();
    }
    std::string log()
    {
        std::string text = GetCapturedStderr();
        CaptureStderr();
        return text;
    }
    void TearDown() override
    {
        GetCapturedStderr();
        dmsResetForTest();
        regions.clear();
        authHost.clear();
        commandLineAuthHost.clear();
        currentWebSuffix = launcherMakerDomain;
        fs::remove_all(root);
    }
    void write(const std::string& bytes) { std::ofstream(root / "regions.txt", std::ios::binary) << bytes; }
};

} // namespace

TEST_F(Regions, LinesGiveRegionsOrTheirColumnsError)
{
    struct Row {
        std::string file;
        std::vector<RegionEntry> expected;
        const char* logged; // a line of the log, or null for none of the error form
    };
    const std::string longLine = "N," + std::string(5000, 'a') + ",w\n";
    std::string wide = "\xFF\xFE";
    for (char c : std::string("Wide,a.b,c.d\r\n"))
        wide += std::string(1, c) + std::string(1, '\0');
    const Row rows[] = {
        {"Europe, eu.example, www.eu\n", {{u"Europe", "eu.example", "www.eu"}}, nullptr},
        {"  X Y ,  a.b  ,  c.d  , more, and more\n", {{u"X Y", "a.b", "c.d"}}, nullptr},
        {"Two, a.example\n", {}, "regions.txt:1:Web Suffix:No data for column"},
        {"Empty,,w.example\n", {}, "regions.txt:1:Auth Suffix:No data in column"},
        {",a,b\n", {}, "regions.txt:1:Region Name:No data in column"},
        {"   \t, a, b\n", {}, "regions.txt:1:Region Name:No data in column"},
        {"Sp, a b.example, w\n", {}, "regions.txt:1:Auth Suffix:Spaces in column"},
        {"Hy, a-b.example, w\n", {}, "regions.txt:1:Auth Suffix:Invalid value"},
        {"Web, a, w_w\n", {}, "regions.txt:1:Web Suffix:Invalid value"},
        {"A,a,b\nB,,b\nC,c,d\n", {{u"A", "a", "b"}, {u"C", "c", "d"}}, "regions.txt:2:Auth Suffix:No data in column"},
        {"  # only a comment\n\n   \t\r\nOK,a,b # and a tail\n", {{u"OK", "a", "b"}}, nullptr},
        {"\xEF\xBB\xBF" "Utf\xC3\xA9,a,b\n", {{u"Utf\u00e9", "a", "b"}}, nullptr},
        {wide, {{u"Wide", "a.b", "c.d"}}, nullptr},
        // Over 4094 characters: read as two lines, each failing on its own.
        {longLine, {}, "regions.txt:2:Web Suffix:No data for column"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file.substr(0, 40));
        regions.clear();
        write(r.file);
        EXPECT_TRUE(ReadRegions());
        const std::string text = log();
        ASSERT_EQ(regions.size(), r.expected.size());
        for (size_t i = 0; i < regions.size(); ++i) {
            EXPECT_EQ(regions[i].name, r.expected[i].name);
            EXPECT_EQ(regions[i].authSuffix, r.expected[i].authSuffix);
            EXPECT_EQ(regions[i].webSuffix, r.expected[i].webSuffix);
        }
        if (r.logged)
            EXPECT_NE(text.find(std::string("# ") + r.logged + "\n"), std::string::npos) << text.substr(0, 2000);
        else
            for (const char* error : {"No data", "Spaces in column", "Invalid value"})
                EXPECT_EQ(text.find(error), std::string::npos) << text;
    }
    // The long line's first read fails too.
    regions.clear();
    write(longLine);
    ReadRegions();
    EXPECT_NE(log().find("regions.txt:1:Web Suffix:No data for column"), std::string::npos);
    // Comments and blank lines leave no line in the log; a region line does.
    regions.clear();
    write("# c\n\n  \nR,a,b\n");
    ReadRegions();
    const std::string text = log();
    EXPECT_EQ(text.find("regions.txt: #"), std::string::npos);
    EXPECT_NE(text.find("regions.txt: R,a,b\n"), std::string::npos);
    // Filled once.
    write("Other,a,b\n");
    ReadRegions();
    EXPECT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].name, u"R");
}

TEST_F(Regions, AuthHostFromTheSuffixItselfElseAuthPlusSuffixElseTheCommandLine)
{
    struct Row {
        const char* suffix;
        const char* commandLine;
        bool found;
        const char* host; // authHost afterwards
        const char* logged;
    };
    const Row rows[] = {
        {"127.0.0.1", "", true, "", "lookup() gave 127.0.0.1"},
        {"localhost", "", true, "", "gave 127.0.0.1"},
        {".invalid", "", false, "auth.invalid", "lookup(auth.invalid) no addresses"},
        {".invalid", "127.0.0.1", true, "127.0.0.1",
         "'127.0.0.1' was passed in as a command-line argument. Forcing its use as the authhost."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.suffix);
        authHost = commandLineAuthHost = r.commandLine;
        SelectRegion({u"R", r.suffix, "w"});
        EXPECT_EQ(ResolveAuthHost(), r.found);
        EXPECT_EQ(authHost, r.host);
        EXPECT_EQ(authHostForced, *r.commandLine != 0);
        EXPECT_EQ(authPort, 27015);
        if (r.found)
            EXPECT_EQ(authAddresses, std::vector<uint32_t>{0x7F000001u});
        else
            EXPECT_TRUE(authAddresses.empty());
        EXPECT_NE(log().find(r.logged), std::string::npos);
    }
    EXPECT_EQ(currentWebSuffix, "w");
    // A host built for one region is not taken for the command line's at the next choice.
    authHost.clear();
    commandLineAuthHost.clear();
    SelectRegion({u"Bad", ".invalid", "w"});
    EXPECT_FALSE(ResolveAuthHost());
    SelectRegion({u"Good", "127.0.0.1", "w"});
    EXPECT_TRUE(ResolveAuthHost());
    EXPECT_FALSE(authHostForced);
    EXPECT_EQ(authHost, "");
    // The built host is cut to 255 characters.
    authHost.clear();
    commandLineAuthHost.clear();
    SelectRegion({u"Long", "." + std::string(300, 'a'), "w"});
    EXPECT_FALSE(ResolveAuthHost());
    EXPECT_EQ(authHost, ("auth." + std::string(300, 'a')).substr(0, 255));
}

// The port is 27015 unless the test setting names another; a value that isn't a port is said
// and the default kept.
TEST_F(Regions, TheAuthPortIsTheDefaultUnlessTheTestSettingGivesOne)
{
    struct Row {
        const char* value; // nullptr: unset
        uint16_t port;
        bool refused;
    } rows[] = {{nullptr, 27015, false}, {"", 27015, false},      {"40001", 40001, false}, {"1", 1, false},
                {"65535", 65535, false}, {"0", 27015, true},      {"65536", 27015, true},  {"12x", 27015, true},
                {"-5", 27015, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "unset");
        if (r.value)
            setenv("VY7_AUTH_PORT", r.value, 1);
        else
            unsetenv("VY7_AUTH_PORT");
        SelectRegion({u"Good", "127.0.0.1", "w"});
        authPort = 1234;
        EXPECT_TRUE(ResolveAuthHost());
        EXPECT_EQ(authPort, r.port);
        EXPECT_EQ(log().find("VY7_AUTH_PORT=") != std::string::npos, r.refused);
    }
    unsetenv("VY7_AUTH_PORT");
}

TEST_F(Regions, OneRegionIsTakenElseTheSupportPageOpens)
{
    const fs::path opened = root / "opened.txt";
    const fs::path opener = root / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << opened.string() << ".part'\nmv '"
                          << opened.string() << ".part' '" << opened.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("VY7_URL_OPENER", opener.c_str(), 1);
    setenv("VY7_MSGBOX_ANSWER", "ok", 1);

    write("Local, 127.0.0.1, local.example\n");
    EXPECT_TRUE(ChooseRegion());
    EXPECT_EQ(currentRegionName, u"Local");
    EXPECT_NE(log().find("Auto-selecting Local"), std::string::npos);

    // No file: the built-in region, whose server can't be found here.
    fs::remove(root / "regions.txt");
    regions.clear();
    EXPECT_FALSE(ChooseRegion());
    const std::string text = log();
    EXPECT_NE(text.find("No " + (root / "regions.txt").string()), std::string::npos);
    EXPECT_NE(text.find("No regions using US defaults"), std::string::npos);
    EXPECT_NE(text.find("Unable to locate the authentication server."), std::string::npos); // the box
    for (int i = 0; i < 1000 && !fs::exists(opened); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(opened);
    std::string page;
    std::getline(in, page);
    EXPECT_EQ(page, std::string("https://www") + launcherMakerDomain + "/support?error=authresolve");
    unsetenv("VY7_URL_OPENER");
}

TEST_F(Regions, RegionDialogSelectsTheRememberedNameLastMatch)
{
    launcherTestApp();
    regions = {{u"A", "a", "w"}, {u"B", "b", "w"}, {u"A", "c", "w"}, {u"D", "d", "w"}};
    struct Row {
        const char16_t* remembered;
        int row;
    };
    for (const Row& r : {Row{u"B", 1}, Row{u"A", 2}, Row{u"none", 0}, Row{u"", 0}}) {
        LoginHistorySetRegion(r.remembered);
        CRegionSelect dialog;
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.list()->count(), 4);
        EXPECT_EQ(dialog.list()->currentRow(), r.row);
    }
    LoginHistorySetRegion(u"");
}

// A region whose server can't be found asks message 62: Yes lets the user choose again, No
// opens the support page and cancels.
TEST_F(Regions, FailingChoiceAsksWhetherToTryAnother)
{
    launcherTestApp();
    const fs::path opened = root / "opened.txt";
    const fs::path opener = root / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << opened.string() << ".part'\nmv '"
                          << opened.string() << ".part' '" << opened.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("VY7_URL_OPENER", opener.c_str(), 1);
    regions = {{u"Nowhere", ".invalid", ".nowhere.example"}, {u"Local", "127.0.0.1", ".local.example"}};

    CRegionSelect dialog;
    dialog.OnInitDialog();
    setenv("VY7_MSGBOX_ANSWER", "yes", 1);
    dialog.list()->setCurrentRow(0);
    dialog.accept();
    EXPECT_EQ(dialog.result(), 0); // still open
    EXPECT_NE(log().find("Unable to locate the Authentication Server for that region."), std::string::npos);
    // The user picks the other one; Enter takes it, as the hidden OK would.
    dialog.list()->setCurrentRow(1);
    QTest::keyClick(dialog.list(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(currentRegionName, u"Local");
    EXPECT_NE(log().find("User selected region #1 Local"), std::string::npos);
    EXPECT_FALSE(fs::exists(opened));

    CRegionSelect refused;
    refused.OnInitDialog();
    setenv("VY7_MSGBOX_ANSWER", "no", 1);
    refused.list()->setCurrentRow(0);
    refused.accept();
    EXPECT_EQ(refused.result(), QDialog::Rejected);
    for (int i = 0; i < 1000 && !fs::exists(opened); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(opened);
    std::string page;
    std::getline(in, page);
    EXPECT_EQ(page, "https://www.nowhere.example/support?error=authresolve");
    setenv("VY7_MSGBOX_ANSWER", "ok", 1);
    unsetenv("VY7_URL_OPENER");
}

TEST(LauncherLoginHistory, ARegionChangeForgetsTheLastServer)
{
    struct Row {
        const char16_t* remembered;
        const std::u16string now;
        bool changed;
    };
    const Row rows[] = {
        {u"Europe", u"Europe", false},
        {u"Europe", u"America", true},
        {u"", u"Europe", true},
        {u"europe", u"Europe", true}, // compared exactly
        {u"", std::u16string(200, u'x'), true},
    };
    for (const Row& r : rows) {
        loginHistory = LoginHistory{};
        LoginHistorySetRegion(r.remembered);
        loginHistory.lastArenaId = 7;
        loginHistory.writePending = false;
        LoginHistoryFollowRegion(r.now);
        EXPECT_EQ(loginHistory.lastArenaId, r.changed ? 0 : 7);
        EXPECT_EQ(loginHistory.writePending, r.changed ? 1 : 0); // exactly 1: the write at exit looks for it
        EXPECT_EQ(LoginHistoryRegion(), r.changed ? r.now.substr(0, 127) : std::u16string(r.remembered));
    }
    loginHistory = LoginHistory{};
}
