// The game launch's own parts: the launch template, the Windows command-line splitter, the client
// version number, finding the installed clients in temporary trees, and starting a program.
#include "game_launch.h"
#include "launcher.h"
#include "launcher_dlg.h"
#include "launcher_msg.h"
#include "launcher_test_app.h"
#include "region.h"

#include "core/appdirs.h"
#include "nurl/dms.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Builds a launch record in which the rows vary only address, port and password. The other fields
// hold values that are easy to spot in expanded text, such as version 77 and state -3, so a token
// that reads the wrong field shows up in the comparison.
AuthLaunch launchWith(uint32_t address, uint32_t port, uint32_t password)
{
    AuthLaunch l;
    l.flag = 1;
    l.version = 77;
    l.address = address;
    l.port = port;
    l.oneTimePassword = password;
    l.state = -3;
    std::strcpy(l.text, "data text");
    // The length is stored apart from the text and must agree with it: "data text" is 9
    // characters, without the terminator.
    l.textLength = 9;
    return l;
}

std::string readFile(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits for the stub to finish its record (it ends with "end").
std::string waitForRecord(const fs::path& p)
{
    // The stub runs as its own process, so its record may be absent or half written at first. A
    // thousand looks, 10 ms apart, give it about ten seconds.
    for (int i = 0; i < 1000; ++i) {
        const std::string text = readFile(p);
        if (text.find("end\n") != std::string::npos)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the last look the text is returned even if incomplete, so the caller's comparison
    // fails and prints what did arrive instead of hanging.
    return readFile(p);
}

void reapChildren()
{
    // With WNOHANG, waitpid gives 0 while children are still running and -1 when there are none.
    // Both end the loop, so it collects finished children and never blocks.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

} // namespace

TEST(LaunchTemplate, TokensExpandAsTheServerGaveThem)
{
    // A global that $AUTH, $REGION and $USRID expand from. It is cleared at the end of the test so
    // that later tests don't inherit it.
    currentAuthSuffix = ".eu.example";
    struct Row {
        const char* templ;
        AuthLaunch launch;
        const char* expected;
    };
    // Addresses hold the first part in the highest byte: 0x0A010203 is 10.1.2.3. $SERVERIP prints
    // the same 32 bits as a signed number, so 0xC8000001 (3355443201) becomes -939524095, while
    // $OTP stays unsigned. An unknown name expands to nothing, but a $ with no name after it gives
    // 0. In the last row a second $ directly after a name starts no new token: neither 5 nor 6
    // comes out.
    const Row rows[] = {
        {launchTemplate, launchWith(0x0A010203, 27016, 987654321),
         "-serverip 10.1.2.3 -serverport 27016 -serverotp 987654321 -side 0"},
        {"$SERVERIP $QUAD", launchWith(0xC8000001, 1, 1), "-939524095 200.0.0.1"},
        {"$OTP", launchWith(1, 1, 4000000000u), "4000000000"},
        {"$FOO x", launchWith(1, 1, 1), " x"},
        {"$APP", launchWith(1, 1, 1), "1"},
        {"$", launchWith(1, 1, 1), "0"},
        {"a$ b", launchWith(1, 1, 1), "a0 b"},
        {"$APPVER $STAT $DATA", launchWith(1, 1, 1), "77 -3 data text"},
        {"$AUTH $REGION $USRID", launchWith(1, 1, 1), "auth.eu.example .eu.example .eu.example"},
        {"$APPIDX", launchWith(1, 1, 1), ""}, // longer than every name: nothing
        {"$PORT$OTP", launchWith(1, 5, 6), ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ExpandLaunchTemplate(r.templ, r.launch), r.expected) << r.templ;
    // A long template, or long data, stays within its 499 characters.
    AuthLaunch big = launchWith(1, 1, 1);
    // Fills the data to 255 characters plus the terminator at index 255, with the length set to
    // match.
    std::memset(big.text, 'x', 255);
    big.text[255] = 0;
    big.textLength = 255;
    // The 600 plain characters use up the limit by themselves, so the token behind them adds
    // nothing.
    const std::string many = std::string(600, 'y') + " $DATA";
    EXPECT_EQ(ExpandLaunchTemplate(many, big), std::string(499, 'y'));
    std::string datas;
    for (int i = 0; i < 4; ++i)
        datas += "$DATA ";
    // Each "$DATA " expands to 256 characters, so two would need 512. The first comes out whole,
    // and the second is cut after 243 characters, which makes 499.
    const std::string out = ExpandLaunchTemplate(datas, big);
    EXPECT_EQ(out.size(), 499u);
    EXPECT_EQ(out.substr(0, 256), std::string(255, 'x') + " ");
    currentAuthSuffix.clear();
}

TEST(WindowsCommandLine, SplitsAsWindowsProgramsDo)
{
    struct Row {
        const char* text;
        std::vector<std::string> args;
    };
    // The C++ literals double each backslash: "a\\\\b" is a, two backslashes, b when the test
    // runs. Blank text gives no arguments, but an empty pair of quotes gives one empty argument.
    // Quotes inside a word join its parts without splitting it, and a quote left open runs to the
    // end of the text.
    const Row rows[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a   b  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\"", {""}},
        {"a\"b c\"d", {"ab cd"}},
        {"a\\\\b", {"a\\\\b"}},          // backslashes alone stay
        {"a\\\"b", {"a\"b"}},            // \" is a quote
        {"a\\\\\"b c\"", {"a\\b c"}},    // \\" is one backslash and a quote that opens
        {"a\\\\\\\"b", {"a\\\"b"}},      // \\\" is a backslash and a quote
        {"\"a\"\"b\"", {"a\"b"}},        // "" inside quotes is a quote
        {"\"open end", {"open end"}},
        {"-serverip 1.2.3.4 -name \"Big Arena\"", {"-serverip", "1.2.3.4", "-name", "Big Arena"}},
        {"$(rm -rf x);`y` |z", {"$(rm", "-rf", "x);`y`", "|z"}}, // no shell: plain words
    };
    for (const Row& r : rows)
        EXPECT_EQ(SplitWindowsCommandLine(r.text), r.args) << r.text;
}

TEST(ClientVersion, DottedQuadsLocalhostAndTheRest)
{
    struct Row {
        const char* text;
        uint32_t value;
    };
    const Row rows[] = {{"1.38.4.2", 0x01260402}, {"2.1.1.9", 0x02010109}, {"localhost", 0x7F000001},
                        {"", 0},                  {"1.2.3", 0},            {"1.2.3.4.5", 0},
                        {"1.2.3.256", 0},         {"1.2.3.4x", 0},         {"a.b.c.d", 0}};
    for (const Row& r : rows)
        EXPECT_EQ(ClientVersionNumber(r.text), r.value) << r.text;
}

namespace {

// A fake install tree: the launcher "runs" from `install`; Program Files is `programFiles`.
class Variants : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's trees.
        // A tree left by an earlier process with the same id is removed first.
        root = fs::temp_directory_path() / ("launcher_variants_" + std::to_string(getpid()));
        fs::remove_all(root);
        programFiles = root / "ProgramFiles";
        fs::create_directories(programFiles / "TVK");
        setenv("VY7_PROGRAM_FILES", programFiles.c_str(), 1);
        // Detection depends on the current directory and the program name, and the tests change
        // both, so TearDown needs the old values.
        savedDir = fs::current_path();
        savedProgram = launchOptions.gameProgram;
        authHostForced = false;
        dmsResetForTest();
        dmsOpen(1, nullptr);
        // The tests read the detection's log lines back from stderr, so the log has to be open at
        // a level that lets them through.
        dmsSetLevel(5);
    }
    void TearDown() override
    {
        // Leaves the tree before it is deleted: detect() may have made a folder inside it the
        // current directory.
        fs::current_path(savedDir);
        launchOptions.gameProgram = savedProgram;
        unsetenv("VY7_PROGRAM_FILES");
        dmsResetForTest();
        fs::remove_all(root);
        appInstallDir.clear();
    }
    static void stub(const fs::path& file, const char* which)
    {
        fs::create_directories(file.parent_path());
        fs::copy_file(which, file, fs::copy_options::overwrite_existing);
    }
    // Detects from `install` (made the current directory when `inTree`), returning the log.
    std::string detect(const fs::path& install, bool inTree = true)
    {
        fs::create_directories(install);
        appInstallDir = install.string();
        // The install directory is set the same either way. Only the current directory differs,
        // which is how a test tells a run inside the tree from one outside it.
        fs::current_path(inTree ? install : root);
        CaptureStderr();
        DetectClientVariants();
        return GetCapturedStderr();
    }
    fs::path root, programFiles, savedDir;
    std::u16string savedProgram;
};

bool logged(const std::string& log, const std::string& line) { return log.find(line + "\n") != std::string::npos; }

} // namespace

TEST_F(Variants, CampaignWithThePublicBetaBesideIt)
{
    const fs::path install = root / "TVK" / "MorvZoduve";
    stub(install / "VY7", LAUNCHER_STUB_CLIENT_b);
    // The beta lies under Program Files and not beside the running install, so finding it proves
    // that the default folder was searched.
    const fs::path beta = programFiles / "TVK" / "MorvZoduve PublicBeta";
    stub(beta / "VY7", LAUNCHER_STUB_CLIENT_a);
    const std::string log = detect(install);
    const ClientVariant& c = clientVariants[VariantCampaign];
    EXPECT_TRUE(c.found);
    EXPECT_TRUE(c.inTree);
    EXPECT_EQ(c.foundFolder, install.string());
    EXPECT_EQ(c.version, "1.38.4.2");
    EXPECT_EQ(c.alternateFolder, beta.string());
    EXPECT_EQ(c.alternateVersion, "3.4.5.6");
    EXPECT_TRUE(alternateFound);
    // The beta's file exists, but it counts only as the campaign's alternate and does not mark the
    // beta's own entry as found.
    EXPECT_FALSE(clientVariants[VariantPublicBeta].found);
    EXPECT_FALSE(clientVariants[VariantOther].found);
    EXPECT_EQ(clientVariants[VariantOther].folderName, "");
    for (const std::string& line :
         {std::string("This Wendrop has been launched from within: TVK -> MorvZoduve folder"),
          "MorvZoduve Client:  vy7.exe Found:  " + (install / "VY7").string(),
          std::string("MorvZoduve Client Version Number:  1.38.4.2"),
          "MorvZoduve Client - altenate vy7.exe Found:  " + (beta / "VY7").string(),
          std::string("MorvZoduve Client - altenate vy7.exe Version Number:  3.4.5.6")})
        EXPECT_TRUE(logged(log, line)) << line << "\n" << log;
    EXPECT_EQ(log.find("Default Install Directory - NOT Found"), std::string::npos) << log;
}

TEST_F(Variants, PublicBetaAloneAndOutOfTree)
{
    const fs::path install = root / "TVK" / "MorvZoduve PublicBeta";
    stub(install / "VY7", LAUNCHER_STUB_CLIENT_a);
    std::string log = detect(install);
    // This refers to the global entry itself, so after the second detect() below it shows the new
    // result. That run must therefore clear what the first one set.
    const ClientVariant& b = clientVariants[VariantPublicBeta];
    EXPECT_TRUE(b.found);
    EXPECT_TRUE(b.inTree);
    EXPECT_EQ(b.version, "3.4.5.6");
    EXPECT_EQ(b.alternateFolder, "");
    EXPECT_FALSE(clientVariants[VariantCampaign].found); // "MorvZoduve" occurs, but doesn't end the path
    EXPECT_TRUE(logged(log, "MorvZoduve PublicBeta Client - altenate vy7.exe NOT Found:  " +
                                (programFiles / "TVK" / "MorvZoduve" / "VY7").string()))
        << log;
    EXPECT_TRUE(logged(log, "MorvZoduve Client:  Default Install Directory - NOT Found")) << log;
    // Run from elsewhere: neither found nor in tree.
    log = detect(install, false);
    EXPECT_FALSE(b.found);
    EXPECT_FALSE(b.inTree);
    EXPECT_TRUE(logged(log, "MorvZoduve PublicBeta Client:  Default Install Directory - NOT Found")) << log;
}

TEST_F(Variants, AlphaBetaAndOther)
{
    struct Row {
        const char* folder;
        const char* name;
        bool program;
    };
    // The folders pile up in one tree, and each pass runs from its own. The last has no program
    // and matches no known name: it is still recorded under the name Other, but not as found and
    // with an empty version.
    for (const Row& r : {Row{"MorvZoduve Alpha", "MorvZoduve Alpha", true}, Row{"MorvZoduve Beta", "MorvZoduve Beta", true},
                         Row{"Elsewhere", "Other", false}}) {
        const fs::path install = root / r.folder;
        if (r.program)
            stub(install / "VY7", LAUNCHER_STUB_CLIENT_a);
        const std::string log = detect(install);
        const ClientVariant& o = clientVariants[VariantOther];
        EXPECT_EQ(o.folderName, r.name);
        EXPECT_EQ(o.found, r.program) << r.folder;
        EXPECT_EQ(o.version, r.program ? "3.4.5.6" : "") << r.folder;
        if (r.program) {
            EXPECT_TRUE(logged(log, std::string("This Wendrop has been launched from within: TVK -> ") + r.name + " folder"))
                << log;
            EXPECT_TRUE(logged(log, std::string(r.name) + " Client Version Number:  3.4.5.6")) << log;
            // The first folder that matches ends the search.
            EXPECT_FALSE(logged(log, std::string(r.name) + " Client:  Default Install Directory - NOT Found")) << log;
            // Alpha is tried before Beta, so a match on Alpha leaves no Beta line in the log. When
            // neither matches, as in the last row, the Beta line does appear.
            if (std::string(r.name) == "MorvZoduve Alpha") {
                EXPECT_FALSE(logged(log, "MorvZoduve Beta Client:  Default Install Directory - NOT Found")) << log;
            }
        } else {
            EXPECT_TRUE(logged(log, "Other Client:  vy7.exe NOT Found:  " + (install / "VY7").string())) << log;
            EXPECT_TRUE(logged(log, "MorvZoduve Beta Client:  Default Install Directory - NOT Found")) << log;
        }
    }
}

// A program name without its leading separator finds nothing, yet the launch starts the right file.
TEST_F(Variants, ProgramNameWithoutSeparator)
{
    const fs::path install = root / "TVK" / "MorvZoduve";
    stub(install / "VY7", LAUNCHER_STUB_CLIENT_b);
    launchOptions.gameProgram = u"VY7";
    detect(install);
    EXPECT_FALSE(clientVariants[VariantCampaign].found);
    // Being in the tree is judged by the folder alone, so it holds even though no program file was
    // found.
    EXPECT_TRUE(clientVariants[VariantCampaign].inTree);
}

TEST(RunProgram, StartsTheFileWithItsArgumentsInItsFolder)
{
    launcherTestApp();
    const fs::path root = fs::temp_directory_path() / ("launcher_run_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "game dir");
    const fs::path record = root / "record.txt";
    // Set before the launch because the child inherits the environment, and this is where the stub
    // learns which file to write.
    setenv("STUB_RECORD", record.c_str(), 1);
    const fs::path saved = fs::current_path();
    // The folder has a space in its name and two trailing slashes, yet the stub must report it
    // without the slashes. $(id) and ;ls must arrive as plain arguments, since no shell takes
    // part.
    EXPECT_TRUE(RunProgram(LAUNCHER_STUB_CLIENT_a, "-x \"two words\" $(id) ;ls", (root / "game dir").string() + "//"));
    const std::string text = waitForRecord(record);
    EXPECT_EQ(text, "cwd=" + (root / "game dir").string() + "\narg=" + LAUNCHER_STUB_CLIENT_a +
                        "\narg=-x\narg=two words\narg=$(id)\narg=;ls\nend\n");
    // A file that can't be started: message 21 with its name, in red.
    std::vector<std::pair<std::u16string, LauncherColour>> seen;
    // The observer holds a reference to the local list, so it is removed again once the dialog has
    // closed.
    launcherStatusObserver = [&](const std::u16string& t, LauncherColour c) { seen.push_back({t, c}); };
    CBDialog dialog(0);
    // Starts as true so that the false expected below can only come from the call itself.
    bool result = true;
    const std::string missing = (root / "missing").string();
    // Status texts need a current dialog, so the failing launch runs from a timer inside the
    // dialog's own loop. Rejecting the dialog then lets DoModal return.
    QTimer::singleShot(0, &dialog, [&] {
        result = RunProgram(missing, "", root.string());
        dialog.reject();
    });
    dialog.DoModal();
    launcherStatusObserver = nullptr;
    EXPECT_FALSE(result);
    // Stops the test here if the count is wrong, because the lines below read the first entry.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, GetLocalizedMessage(21, {missing}));
    EXPECT_EQ(seen[0].second, STATUS_RED);
    fs::current_path(saved);
    unsetenv("STUB_RECORD");
    reapChildren();
    fs::remove_all(root);
}
