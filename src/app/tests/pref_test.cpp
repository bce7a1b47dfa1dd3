/*
 * Exercises the preference rows, the keyed store behind them and the document zararu.xml in which
 * the store is saved, using a scratch folder for each test. A row may also be bound to a prefApp
 * variable, so tests compare store and variable separately: the two can differ until a restart.
 * Between a save and a load, prefResetForTest() stands for a fresh start. Game options are caught
 * by capture() in g_sent, and changes to the store by observe() in g_seen. Variables are often
 * spoiled before prefLoad(), so that a correct value can only have come from the load.
 */
#include "core/appdirs.h"
#include "../../../tests/support/test_name.h"
#include "core/dbg.h"
#include "core/pref.h"
#include "net/netprefs.h"
#include "ui/uiprefs.h"
#include "trel/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
struct Sent {
    int endpoint;
    uint8_t cls, method;
    std::vector<uint8_t> payload;
};
std::vector<Sent> g_sent;
int capture(int endpoint, uint8_t cls, uint8_t method, const std::vector<uint8_t>& payload)
{
    g_sent.push_back({endpoint, cls, method, payload});
    // Answers with the payload size, as a send that took everything would.
    return int(payload.size());
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Option pairs as the server reads them: 32-bit little-endian value, then code.
std::vector<uint8_t> pairs(std::initializer_list<std::pair<int32_t, int32_t>> list)
{
    // The pair {2, 1} becomes 02 00 00 00 01 00 00 00. The cast to unsigned comes before the shift
    // so that negative values are split into bytes cleanly.
    std::vector<uint8_t> out;
    for (auto [value, code] : list)
        for (int32_t v : {value, code})
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return out;
}

class Pref : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // The core preferences reach the interface's settings through these two hooks, so they
        // have to be in place before any load or change.
        prefSetInterfaceHooks(uiSetDefaultSettings, uiApplyPrefChange);
        dir = fs::temp_directory_path() / ("pref_test_" + testFileNamePart());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Both the document and its backup live under this folder, so it must point at the scratch
        // folder before the first load.
        appUserDir = dir.string();
        prefResetForTest();
        // -1 stands for no cell host; a test that wants options sent has to set an endpoint
        // itself.
        netprefsSetCellEndpoint(-1);
        netprefsSetSendHook(capture);
        g_sent.clear();
    }
    void TearDown() override
    {
        // Store, variables and hook are global, so leftovers would reach the next test.
        prefResetForTest();
        netprefsSetSendHook(nullptr);
        fs::remove_all(dir);
    }
    fs::path doc() const { return dir / "zararu.xml"; }
    void writeDoc(const std::string& values)
    {
        // The caller passes ready-made value elements; this adds the header and root element
        // around them.
        std::ofstream(doc()) << "<?xml version=\"1.0\"?>\n<message what=\"0\">\n" << values << "</message>\n";
    }
};
} // namespace

TEST_F(Pref, NoDocumentGivesTheTableDefaults)
{
    // Spoiled first, because values that merely kept their start-up state would prove nothing
    // about the load.
    prefAppGammared = 9;
    prefAppEnemycolor = 7;
    prefAppShadowreceivers = 1;
    strcpy(prefAppResolution, "junk");
    prefAppNormalmaps = 0;
    ASSERT_TRUE(prefLoad());
    EXPECT_EQ(prefAppGammared, 1.0f);
    EXPECT_EQ(prefAppEnemycolor, 0x0000FF);
    EXPECT_EQ(prefAppShadowreceivers, 53);
    EXPECT_STREQ(prefAppResolution, "0x0x0");
    EXPECT_EQ(prefAppNormalmaps, 1);
    EXPECT_EQ(prefAppVolumemultiplier, 0.5f);
    // These are read from the store by key, which shows that defaults are entered there as well as
    // in the variables.
    EXPECT_EQ(prefGetInt("app.version", 0), 15);
    EXPECT_TRUE(prefGetBool("config.authoritative", false));
    EXPECT_EQ(prefGetInt("app.awshigh", 0), 0xFF);
    EXPECT_EQ(prefGetInt("app.ppook", 0), 0xFF00);
    EXPECT_FALSE(fs::exists(doc())); // loading writes nothing
}

TEST_F(Pref, RoundTripOfEveryType)
{
    ASSERT_TRUE(prefLoad());
    uint8_t yes = 1;
    int32_t colour = 0x123456, fog = 3;
    float gamma = 1.75f;
    // Angle brackets, an ampersand and quotes all need escaping inside an XML attribute;
    // unescaped, they would break the saved document.
    const char* device = "Card <one> & \"two\"";
    // The value is passed by address, so the variable's type must match the row's: one byte for a
    // bool, four for an int or float, and the text itself for a string.
    ASSERT_TRUE(prefSetByIndex(19, &yes, true));  // bool
    ASSERT_TRUE(prefSetByIndex(15, &colour, true)); // int
    ASSERT_TRUE(prefSetByIndex(16, &fog, true));    // int (type 2)
    ASSERT_TRUE(prefSetByIndex(7, &gamma, true));   // float
    ASSERT_TRUE(prefSetByIndex(73, device, true));  // string
    ASSERT_TRUE(prefSetDouble("test.double", 0.1)); // no row is a double
    int32_t italian = 3;
    ASSERT_TRUE(prefSetByIndex(34, &italian, true));
    ASSERT_TRUE(prefSave());
    ASSERT_TRUE(fs::exists(doc()));

    // Without clearing the variables the checks below would pass even if the load brought nothing
    // back.
    prefAppFsaahighquality = 0;
    prefAppEnemycolor = prefAppFogscaleselector = 0;
    prefAppGammablue = 0;
    prefAppSoundVoiceChoice[0] = 0;
    prefResetForTest();
    ASSERT_TRUE(prefLoad());
    EXPECT_EQ(prefAppFsaahighquality, 1);
    EXPECT_EQ(prefAppEnemycolor, 0x123456);
    EXPECT_EQ(prefAppFogscaleselector, 3);
    EXPECT_EQ(prefAppGammablue, 1.75f);
    EXPECT_STREQ(prefAppSoundVoiceChoice, device);
    EXPECT_EQ(prefAppLanguage, 3);
    double d = 0;
    EXPECT_TRUE(prefFindDouble("test.double", &d));
    // Compared exactly, so the saved text must parse back to the very same double.
    EXPECT_EQ(d, 0.1);

    // The next save keeps the previous document as the backup.
    std::string first = slurp(doc());
    colour = 0x654321;
    prefSetByIndex(15, &colour, true);
    ASSERT_TRUE(prefSave());
    EXPECT_EQ(slurp(dir / "zararu.xml.bak"), first);
    EXPECT_NE(slurp(doc()), first);
    // The temporary file must have been moved into place, not left beside the document.
    EXPECT_FALSE(fs::exists(dir / "zararu.xml.tmp"));
}

TEST_F(Pref, LiveRowsApplyAtOnceAndOthersWaitForARestart)
{
    ASSERT_TRUE(prefLoad());
    EXPECT_FALSE(prefTakeRestartFlag());
    float gamma = 2.0f;
    ASSERT_TRUE(prefSetByIndex(7, &gamma, true)); // live
    EXPECT_EQ(prefAppGammablue, 2.0f);
    EXPECT_FALSE(prefTakeRestartFlag());

    uint8_t on = 1;
    ASSERT_TRUE(prefSetByIndex(93, &on, true)); // vsync: not live
    // The new value is in the store while the running client keeps the old one, and the restart
    // flag reports that difference.
    EXPECT_EQ(prefAppEnablevsync, 0);
    EXPECT_TRUE(prefGetBool("app.enablevsync", false));
    EXPECT_TRUE(prefTakeRestartFlag());
    // Taking the flag also clears it, so one change asks for one restart.
    EXPECT_FALSE(prefTakeRestartFlag());

    ASSERT_TRUE(prefSetByIndex(93, &on, false)); // not applied: no restart asked
    EXPECT_FALSE(prefTakeRestartFlag());

    // The bound variable keeps 126 characters and the terminator, while the store keeps all 200.
    // Saving from the variable would lose the rest.
    std::string longText(200, 'x');
    ASSERT_TRUE(prefSetByIndex(73, longText.c_str(), true));
    EXPECT_EQ(strlen(prefAppSoundVoiceChoice), 126u);
    EXPECT_EQ(std::string(prefGetString("app.soundVoiceChoice", "")), longText);

    char out[128];
    // This time the value comes from the store. Its 200 characters are cut to 126 on the way out,
    // so the 128-byte buffer is enough.
    EXPECT_TRUE(prefGetByIndex(73, out, true));
    EXPECT_EQ(strlen(out), 126u);
    EXPECT_FALSE(prefGetByIndex(2, out, false)); // unbound row, not from the store
    // Rows run from 0 to 108, so 109 is the first index past the end.
    EXPECT_FALSE(prefSetByIndex(109, &on, true));
    // Looking up a row ignores letter case.
    EXPECT_EQ(prefFindIndex("APP.LANGUAGE"), 34);
    EXPECT_EQ(prefFindIndex("app.nothing"), -1);
    EXPECT_STREQ(prefNameByIndex(108), "app.wantsse2");
    EXPECT_EQ(prefNameByIndex(109), nullptr);
}

TEST_F(Pref, DocumentValuesOfAnotherTypeAreIgnoredAndSomeRowsAreForced)
{
    // The version here equals the table's 15, so ordinary values such as the 0.8 are honoured.
    // Language is stored as a string although its row is an int, and so falls back to 0.
    writeDoc("<value name=\"app.language\" type=\"string\" value=\"3\"/>\n"
             "<value name=\"app.normalmaps\" type=\"bool\" value=\"false\"/>\n"
             "<value name=\"app.version\" type=\"long\" value=\"15\"/>\n"
             "<value name=\"app.volumemultiplier\" type=\"float\" value=\"0.8\"/>\n"
             "<value name=\"app.shadowsizeselect\" type=\"long\" value=\"3\"/>\n");
    ASSERT_TRUE(prefLoad());
    EXPECT_EQ(prefAppLanguage, 0);
    EXPECT_EQ(prefAppNormalmaps, 1);
    EXPECT_EQ(prefAppVolumemultiplier, 0.8f);
    EXPECT_EQ(prefAppShadowsizeselect, 6);
    // The replacement reaches the store as well as the variable, so a later save would write 6 and
    // not the document's 3.
    EXPECT_EQ(prefGetInt("app.shadowsizeselect", 0), 6);

    // Setting a row whose key the document held with another type really changes it.
    int32_t lang = 2;
    ASSERT_TRUE(prefSetByIndex(34, &lang, true));
    EXPECT_EQ(prefGetInt("app.language", -1), 2);

    prefResetForTest();
    // Version 14 is behind the table's 15, so the values below give way to defaults: 0.8 becomes
    // 0.5 and the crash option 2 becomes 0. The same 0.8 was kept under version 15.
    writeDoc("<value name=\"app.version\" type=\"long\" value=\"14\"/>\n"
             "<value name=\"app.volumemultiplier\" type=\"float\" value=\"0.8\"/>\n"
             "<value name=\"app.crashreportingoption\" type=\"long\" value=\"2\"/>\n");
    ASSERT_TRUE(prefLoad());
    EXPECT_EQ(prefAppVolumemultiplier, 0.5f);
    EXPECT_EQ(prefAppCrashreportingoption, 0);
    EXPECT_EQ(prefGetInt("app.version", 0), 15);
}

TEST_F(Pref, OldMapFilterKeysBecomeBools)
{
    // Any non-zero number should become true, hence 7 rather than 1. The third key is a bool
    // already and must be left as it is.
    writeDoc("<value name=\"mapFilter.showports\" type=\"long\" value=\"7\"/>\n"
             "<value name=\"mapFilter.showcps\" type=\"long\" value=\"0\"/>\n"
             "<value name=\"mapFilter.showbridges\" type=\"bool\" value=\"false\"/>\n");
    ASSERT_TRUE(prefLoad());
    // The messages are checked below, so their categories must be on before the capture and the
    // update run.
    dbgSetCategories(DBG_ALL, true);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(prefUpdateDefaults());
    std::string log = ::testing::internal::GetCapturedStderr();
    bool b = false;
    EXPECT_TRUE(prefFindBool("mapFilter.showports", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(prefFindBool("mapFilter.showcps", &b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(prefFindBool("mapFilter.showbridges", &b));
    EXPECT_NE(log.find("Updating preferences: mapFilter.showports"), std::string::npos);
    EXPECT_NE(log.find("Updating preferences: mapFilter.showcps"), std::string::npos);
    // A key that needed no conversion must not be announced as updated.
    EXPECT_EQ(log.find("mapFilter.showbridges"), std::string::npos);
}

TEST_F(Pref, ABrokenDocumentIsKeptAsideAndTheBackupTakesItsPlace)
{
    // The element is never closed, so the document can't be parsed even though 400 is legible in
    // it. The default of 200 must win over a half-read value.
    const std::string garbage = "<message what=\"0\"><value name=\"app.conv\" type=\"long\" value=\"400\"";
    std::ofstream(doc()) << garbage;
    ASSERT_TRUE(prefLoad());
    EXPECT_EQ(prefAppConv, 200);
    std::vector<fs::path> aside;
    // The suffix after "broken-" varies, so the file is found by its prefix.
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("zararu.xml.broken-", 0) == 0)
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(aside[0]), garbage);
    ASSERT_TRUE(prefSave());
    // The save writes a new document and must not touch the copy set aside.
    EXPECT_EQ(slurp(aside[0]), garbage);

    // With a backup of the last good save, the settings come back from it.
    int32_t conv = 500;
    prefSetByIndex(90, &conv, true);
    ASSERT_TRUE(prefSave()); // the previous good document becomes the backup
    // After the first save the backup still held the document from before the change. A second is
    // needed to bring 500 into it.
    ASSERT_TRUE(prefSave()); // and now the backup holds 500 too
    // Damages the document alone; the backup beside it stays whole.
    std::ofstream(doc(), std::ios::trunc) << "\x01garbage";
    prefResetForTest();
    // The default is 200 and the variable is now 0, so a 500 can only have come from the backup.
    prefAppConv = 0;
    ASSERT_TRUE(prefLoad());
    EXPECT_EQ(prefAppConv, 500);
    prefResetForTest();
    prefAppConv = 0;
    ASSERT_TRUE(prefLoad()); // the second load of a start reads the restored document
    EXPECT_EQ(prefAppConv, 500);
}

TEST_F(Pref, AFailedSaveLeavesTheDocumentAlone)
{
    ASSERT_TRUE(prefLoad());
    ASSERT_TRUE(prefSave());
    std::string before = slurp(doc());
    fs::create_directories(dir / "zararu.xml.tmp"); // the temporary file can't be made
    int32_t conv = 700;
    prefSetByIndex(90, &conv, true);
    EXPECT_FALSE(prefSave());
    // The old document may be replaced only once the temporary file is complete, otherwise a
    // failed save would cost the user's settings.
    EXPECT_EQ(slurp(doc()), before);
}

TEST_F(Pref, GameOptionsGoToTheCellHostOnly)
{
    ASSERT_TRUE(prefLoad());
    prefApplyGameSettings();
    EXPECT_TRUE(g_sent.empty()); // no cell host

    netprefsSetCellEndpoint(3);
    prefApplyGameSettings();
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].endpoint, 3);
    EXPECT_EQ(g_sent[0].cls, 205);
    EXPECT_EQ(g_sent[0].method, 224);
    // All options travel in one message, and the order of the pairs counts because the bytes are
    // compared. Code 7 is absent while the decal is 0.
    EXPECT_EQ(g_sent[0].payload, pairs({{2, 1}, {1, 8}, {0, 2}, {0, 3}, {0, 4}, {1, 5}}));

    g_sent.clear();
    // Code 6 sends nothing even with a host present.
    prefSendGameSetting(6);
    prefSendGameSetting(7); // decal 0: nothing
    EXPECT_TRUE(g_sent.empty());
    // Writing the store is enough here, as the send takes the value from there: decal 3 goes out
    // as the pair 3, 7.
    prefSetInt("app.setdecal", 3);
    prefSendGameSetting(7);
    int32_t players = 5;
    // No send call follows; applying the row does it, giving 5 for code 1.
    prefSetByIndex(95, &players, true); // a live row's hook sends its option
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].payload, pairs({{3, 7}}));
    EXPECT_EQ(g_sent[1].payload, pairs({{5, 1}}));
}

TEST_F(Pref, ALanguageNeedingARestartIsSavedAndProtected)
{
    ASSERT_TRUE(prefLoad());
    int32_t chinese = 5;
    ASSERT_TRUE(prefSetByIndex(34, &chinese, true));
    EXPECT_EQ(prefAppLanguage, 0); // the running client keeps its language
    // The document is read without a prefSave(), so setting the language row must have saved it
    // already.
    std::string saved = slurp(doc());
    EXPECT_NE(saved.find("name=\"app.language\" type=\"long\" value=\"5\""), std::string::npos);
    // This goes past the row and changes the stored language directly. The save must refuse, or it
    // would overwrite the 5 waiting for the restart.
    prefSetInt("app.language", 1);
    EXPECT_FALSE(prefSave());
    EXPECT_EQ(slurp(doc()), saved);
}

namespace {
std::vector<std::string> g_seen;
// A std::string can't be built from a null pointer, so null is recorded as "*".
void observe(const char* key) { g_seen.push_back(key ? key : "*"); }
} // namespace

// Whoever keeps copies of stored values hears of every change: the key written or removed, "*"
// (null) when any key may have changed.
TEST_F(Pref, TheObserverHearsEveryChangeOfTheStore)
{
    writeDoc("<value name=\"mapFilter.showports\" type=\"long\" value=\"7\"/>\n");
    prefSetStoreObserver(observe);
    // A failing ASSERT leaves the test early; the destructor still removes the observer, so later
    // tests don't call it.
    struct Off {
        ~Off() { prefSetStoreObserver(nullptr); }
    } off;
    // The rows run in order and lean on one another: the migration converts the key that the load
    // brought in, and the removal needs the font size set before it. Row 17 reports app.fontsize,
    // so both ways of setting a value announce the same key.
    const struct {
        const char* what;
        bool (*change)();
        std::vector<std::string> seen; // the first calls
    } rows[] = {
        {"load", [] { return prefLoad(); }, {"*"}}, // then the defaults, key by key
        {"migration", [] { return prefUpdateDefaults(); }, {"mapFilter.showports"}},
        {"set", [] { return prefSetInt("app.fontsize", 14); }, {"app.fontsize"}},
        {"row set", [] { const int32_t v = 9; return prefSetByIndex(17, &v, true); }, {"app.fontsize"}},
        {"remove", [] { return prefRemove("app.fontsize"); }, {"app.fontsize"}},
        {"empty", [] { return prefRemove(nullptr); }, {"*"}},
        {"announced", [] { prefStoreChanged(); return true; }, {"*"}},
        {"kill", [] { prefKill(); return true; }, {"*"}},
    };
    for (const auto& row : rows) {
        g_seen.clear();
        ASSERT_TRUE(row.change()) << row.what;
        // Checked before the resize, which would otherwise pad a short list with empty texts. The
        // cut then drops later calls, such as the defaults that a load reports one by one.
        ASSERT_GE(g_seen.size(), row.seen.size()) << row.what;
        g_seen.resize(row.seen.size());
        EXPECT_EQ(g_seen, row.seen) << row.what;
    }
}
