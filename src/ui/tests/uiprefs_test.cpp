// The preference rows' effects as they change: sends to the cell host, the language change,
// the resolution text and the saved places of views.
#include "ui/uiprefs.h"

#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/jsgame.h"
#include "ui/ui_local.h"

#include "app/ddp.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/pref.h"
#include "hud/pers.h"
#include "net/netprefs.h"
#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/listview.h"
#include "trel/message.h"
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks what a preference change causes outside the store: messages to the cell host, script
// calls, chat lines, display size and saved view places. The fixture builds a throwaway data
// folder, a script object and a viewport, installs the interface's hooks, loads the preferences
// and then drops whatever the load itself caused. Tests change a row through prefSetByIndex, or
// write the bound text and run the hook by hand. They then read g_sent, which the capture hook
// fills, or the script's calls array. Much of this state is process-wide, so TearDown has to put
// it back before the next test.
struct Sent {
    int32_t value, kind;
};
std::vector<Sent> g_sent;
// Takes the place of the network send. Only class 205, method 224 is accepted; its payload is read
// as little-endian pairs of value and kind, so 09 00 00 00 07 00 00 00 becomes {9, 7}. The payload
// size is the answer for an accepted send, -1 for another.
int capture(int, uint8_t cls, uint8_t method, const std::vector<uint8_t>& payload)
{
    if (cls != 205 || method != 224)
        return -1;
    // The bound leaves a tail shorter than eight bytes unread instead of running past the payload.
    for (size_t at = 0; at + 8 <= payload.size(); at += 8) {
        int32_t v[2];
        for (int k = 0; k < 2; ++k)
            v[k] = int32_t(uint32_t(payload[at + 4 * k]) | uint32_t(payload[at + 4 * k + 1]) << 8 |
                           uint32_t(payload[at + 4 * k + 2]) << 16 | uint32_t(payload[at + 4 * k + 3]) << 24);
        g_sent.push_back({v[0], v[1]});
    }
    return int(payload.size());
}

// A file that cannot be opened gives an empty string, so a search in it fails the expectation
// rather than the run.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PrefHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folder;
        // remove_all clears leftovers of an earlier run with the same id.
        dir = fs::temp_directory_path() / ("uiprefs_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data/ui/xml");
        std::ofstream(dir / "data/ui/xml/restartrequired.uixml")
            << "<?xml version=\"1.0\"?>\n<view id=\"restartrequired\" x=\"0\" y=\"0\" width=\"100\" height=\"100\"/>\n";
        fsSetMode(0);
        fsSetLooseDataDir((dir / "data").string());
        Trel::SetFileCallbacks(uiHostFiles());
        appUserDir = dir.string();
        // The hooks must be in place before prefLoad below, because the load applies rows through
        // them.
        prefSetInterfaceHooks(uiSetDefaultSettings, uiApplyPrefChange);
        prefResetForTest();
        uiPrefsResetForTest();
        netprefsSetCellEndpoint(4);
        netprefsSetSendHook(capture);
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        // The two functions stand for the script's own handlers and only note that they ran, in
        // order.
        ASSERT_TRUE(game->Evaluate("var calls = []; function onlanguagechange() { calls.push('language'); } "
                                   "function onmusicchange() { calls.push('music'); }", nullptr));
        vp = std::make_unique<Trel::Viewport>(nullptr, 0, 0, 1024, 768);
        uiSetViewportForTest(vp.get());
        // The display size and depth are globals that the resolution tests overwrite, so they are
        // kept here and put back in TearDown.
        savedWidth = ddpWidth;
        savedHeight = ddpHeight;
        savedDepth = ddpColourDepth;
        ASSERT_TRUE(prefLoad());
        // Loading runs the same hooks as a change, so sends and calls made up to here are dropped
        // and each test counts from nothing.
        g_sent.clear();
        game->Evaluate("calls = []", nullptr);
    }
    void TearDown() override
    {
        ddpWidth = savedWidth;
        ddpHeight = savedHeight;
        ddpColourDepth = savedDepth;
        // The shared pointer is cleared before the viewport dies, so the interface state never
        // holds a dangling one.
        uiSetViewportForTest(nullptr);
        vp.reset();
        uiState().game = nullptr;
        prefResetForTest();
        uiPrefsResetForTest();
        netprefsSetSendHook(nullptr);
        netprefsSetCellEndpoint(-1);
        fsSetLooseDataDir("");
        fs::remove_all(dir);
    }
    std::string calls()
    {
        JS::RootedValue v(game->Context());
        game->Evaluate("calls.join(' ')", nullptr, &v);
        return Trel::ToUtf8(Trel::js::ToWideString(v));
    }
    fs::path dir;
    Trel::js::Object* game = nullptr;
    std::unique_ptr<Trel::Viewport> vp;
    int savedWidth = 0, savedHeight = 0, savedDepth = 0;
};

TEST_F(PrefHooks, DefaultsOnAnEmptyStore)
{
    EXPECT_EQ(prefGetInt("app.version", 0), 15);
    EXPECT_FLOAT_EQ(prefAppVolumemultiplier, 0.5f);
    EXPECT_EQ(prefAppShadowsizeselect, 6);
    EXPECT_EQ(prefAppShadowreceivers, 53);
    EXPECT_STREQ(prefAppResolution, "0x0x0");
    EXPECT_EQ(prefAppUsenetcode, 1);
}

TEST_F(PrefHooks, EachServerRowSendsItsValueAndKind)
{
    // The pairs in sent are {value, kind}. Row 61 comes twice: 9 is sent, while the change back to
    // 0 must send nothing.
    struct Case {
        int row;
        int32_t value;
        std::vector<std::pair<int32_t, int32_t>> sent;
    } cases[] = {
        {1, 0, {{0, 5}}}, {33, 1, {{1, 4}}}, {48, 0, {{0, 8}}}, {61, 9, {{9, 7}}}, {61, 0, {}}, {95, 7, {{7, 1}}},
    };
    for (const Case& c : cases) {
        g_sent.clear();
        ASSERT_TRUE(prefSetByIndex(c.row, &c.value, true)) << c.row;
        std::vector<std::pair<int32_t, int32_t>> got;
        for (const Sent& s : g_sent)
            got.emplace_back(s.value, s.kind);
        EXPECT_EQ(got, c.sent) << c.row;
    }
    // Without a cell host nothing is sent or queued.
    netprefsSetCellEndpoint(-1);
    g_sent.clear();
    // The first case left row 1 at 0, so 1 is a real change and the silence is due to the missing
    // host.
    const int32_t on = 1;
    prefSetByIndex(1, &on, true);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(PrefHooks, AnOutlineFontLanguageWaitsForTheNextStart)
{
    const int32_t russian = 6;
    ASSERT_TRUE(prefSetByIndex(34, &russian, true));
    EXPECT_EQ(prefAppLanguage, 0);  // the interface stays English
    EXPECT_TRUE(uiRestartPending());
    // The choice has to be on disk already, since the live variable still holds 0 and does not
    // carry it to the next start.
    EXPECT_NE(slurp(dir / "zararu.xml").find("name=\"app.language\" type=\"long\" value=\"6\""), std::string::npos);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[1].kind, 3);
    EXPECT_EQ(g_sent[1].value, 6);
    // The view comes from the small markup file SetUp wrote.
    EXPECT_NE(vp->FindView("restartrequired"), nullptr);
    EXPECT_EQ(calls(), "");
}

int g_echoes = 0;

TEST_F(PrefHooks, AnotherLanguageReloadsAndTellsTheScript)
{
    // A chat command's localised name comes with the new language's texts.
    chatRegisterCommand(u"echo", [](const char*) {
        ++g_echoes;
        return 0;
    });
    fs::create_directories(dir / "data/languages/french");
    // The text file must exist before the switch, because the change of language is what reads it.
    // The command is typed as .echo2 although the entity says Echo2, so case does not matter.
    std::ofstream(dir / "data/languages/french/ui.dtd") << "<!ENTITY dotcom.echo \"Echo2\">\n";
    g_echoes = 0;
    chatRunCommand(u".echo2");
    EXPECT_EQ(g_echoes, 0) << "not yet a name of it";
    const int32_t french = 2;
    ASSERT_TRUE(prefSetByIndex(34, &french, true));
    chatRunCommand(u".echo2");
    EXPECT_EQ(g_echoes, 1) << "the command help was loaded again";
    EXPECT_EQ(prefAppLanguage, 2);
    EXPECT_FALSE(uiRestartPending());
    EXPECT_EQ(calls(), "language");
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[1].value, 2);
    EXPECT_EQ(g_sent[1].kind, 3);
    EXPECT_EQ(vp->FindView("restartrequired"), nullptr);
    ASSERT_TRUE(prefSetByIndex(34, &french, true));  // no change: nothing again
    EXPECT_EQ(calls(), "language");
    const int32_t on = 1;
    prefSetByIndex(13, &on, true);
    EXPECT_EQ(calls(), "language music");
}

// The default convergence sets the gun-sight range and says so in the chat.
TEST_F(PrefHooks, TheDefaultConvergenceSetsTheSightRangeAndSaysSo)
{
    Trel::ListView list;
    list.SetFrameDirect(0, 0, 400, 300);
    chatSetHistoryView(&list);
    // Unhooks the list even when an ASSERT leaves the test early. It is declared after list and so
    // destroyed before it.
    struct Off {
        ~Off() { chatSetHistoryView(nullptr); }
    } off;
    for (const auto& [conv, range] : {std::pair{350, 350}, std::pair{0, 0}}) {
        const size_t before = chatHistory().size();
        ASSERT_TRUE(prefSetByIndex(90, &conv, true)) << conv;
        EXPECT_FLOAT_EQ(persGunsightGetRange(), float(range));
        ASSERT_EQ(chatHistory().size(), before + 1) << conv;
        EXPECT_EQ(chatNarrow(chatHistory().back().text), "Default convergence set to " + std::to_string(range) + "m ");
    }
}

// The resolution row applies at load (it is not a live row): the bound text, then the hook,
// as the load does.
void setResolution(const char* text)
{
    snprintf(prefAppResolution, sizeof prefAppResolution, "%s", text);
    uiApplyPrefChange(92);
}

TEST_F(PrefHooks, TheResolutionTextSetsTheDisplay)
{
    // Zero means no size has been given yet, which lets the text set it. The four parts are width,
    // height, depth and refresh rate.
    ddpWidth = ddpHeight = 0;
    setResolution("1920x1080x32x60");
    EXPECT_EQ(ddpWidth, 1920);
    EXPECT_EQ(ddpHeight, 1080);
    EXPECT_EQ(ddpColourDepth, 32);
    EXPECT_EQ(uiPrefRefreshRate(), 60);
    // A size already given (a command-line switch) stays; the depth follows the text.
    ddpWidth = 800;
    ddpHeight = 600;
    setResolution("1920x1080x24");
    EXPECT_EQ(ddpWidth, 800);
    EXPECT_EQ(ddpHeight, 600);
    EXPECT_EQ(ddpColourDepth, 24);
    // The second text has no fourth part, so the 60 from the first one stays.
    EXPECT_EQ(uiPrefRefreshRate(), 60);
    // A part of 16 characters or more: the whole text is refused.
    ddpWidth = ddpHeight = 0;
    // The first part is exactly 16 characters long. The depth staying at 24 instead of 16 shows
    // that the valid parts are not applied either.
    setResolution("1234567890123456x1080x16");
    EXPECT_EQ(ddpWidth, 0);
    EXPECT_EQ(ddpColourDepth, 24);
}

TEST_F(PrefHooks, AViewKeepsItsPlaceAcrossScreenSizes)
{
    setResolution("1024x768x32");
    Trel::View view;
    view.SetName("map");
    view.SetFrameDirect(512, 384, 256, 192);
    view.Hide();
    // As the restores below show, 2 covers the position, and 4 and 8 together the size and
    // visibility.
    uiSaveViewSettings(&view, 2 | 4 | 8);
    float x = 0;
    ASSERT_TRUE(prefFindFloat("view.map.x", &x));
    EXPECT_FLOAT_EQ(x, 512);

    setResolution("1920x1080x32");
    Trel::View later;
    later.SetName("map");
    later.SetFrameDirect(0, 7, 10, 10);
    // The place keeps its share of the screen: x 512 * 1920 / 1024 = 960 and y 384 * 1080 / 768 =
    // 540. Without the size flag the width stays 10.
    uiRestoreViewSettings(&later, 2);
    EXPECT_FLOAT_EQ(later.X(), 960);
    EXPECT_FLOAT_EQ(later.Y(), 540);
    EXPECT_FLOAT_EQ(later.Width(), 10);
    uiRestoreViewSettings(&later, 4 | 8);
    EXPECT_FLOAT_EQ(later.Width(), 480);
    EXPECT_FLOAT_EQ(later.Height(), 270);
    EXPECT_FALSE(later.IsVisible());

    // Without a preference store nothing is read or written.
    prefKill();
    later.SetFrameDirect(5, 6, 7, 8);
    uiRestoreViewSettings(&later, 15);
    uiSaveViewSettings(&later, 15);
    EXPECT_FLOAT_EQ(later.X(), 5);
    // The store is loaded again so that the unnamed view below is tried with a store present.
    ASSERT_TRUE(prefLoad());

    Trel::View unnamed;
    unnamed.SetFrameDirect(1, 2, 3, 4);
    uiSaveViewSettings(&unnamed, 15);
    uiRestoreViewSettings(&unnamed, 15);
    EXPECT_FLOAT_EQ(unnamed.X(), 1);
}

TEST_F(PrefHooks, ShadowSizeKeepsOnlyZeroOrSix)
{
    // A 3 must read back as 6 from both the bound variable and the store, so the correction is
    // kept and not just applied. The 0 in between makes the last 6 a real change.
    for (auto [in, out] : {std::pair{3, 6}, std::pair{0, 0}, std::pair{6, 6}}) {
        const int32_t v = in;
        ASSERT_TRUE(prefSetByIndex(63, &v, true));
        EXPECT_EQ(prefAppShadowsizeselect, out) << in;
        EXPECT_EQ(prefGetInt("app.shadowsizeselect", -1), out) << in;
    }
}

} // namespace
