// The interface host: resource locator, localisation lookups and expanders, input feeding.
#include "ui/ui_local.h"
#include "../../../tests/support/test_name.h"
#include "ui/uiloc.h"

#include "app/ddp.h"
#include "core/fs.h"
#include "core/pref.h"
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Loose data files in a folder of the test's own.
class DataDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name make the folder its own, so tests running at the same
        // time don't read each other's files.
        dir = fs::temp_directory_path() / ("uitest_" + std::to_string(::getpid()) + "_" + testFileNamePart());
        fs::create_directories(dir);
        fsSetMode(0);
        fsSetLooseDataDir(dir.string());
        // Language and text table are shared by the whole process, so each test starts with
        // language 0, English, and an empty table.
        prefAppLanguage = 0;
        uiLocClearForTest();
    }
    void TearDown() override
    {
        // The loader stops looking in the folder before the folder is removed.
        fsSetLooseDataDir("");
        fs::remove_all(dir);
    }
    // Writes a file below the test's folder, replacing one of the same name; a test that reloads
    // changed texts depends on that.
    void write(const std::string& name, const std::string& text)
    {
        // An output stream doesn't create folders, so "languages/english" has to exist first.
        fs::create_directories((dir / name).parent_path());
        // The stream is a temporary and closes at the end of the statement, so the text is in the
        // file when write returns. Binary mode keeps line ends as given.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    fs::path dir;
};

// One name, the language it is asked in and the path it must give. In these tests 0 is English, 2
// French and 3 German.
struct LocateRow {
    const char* name;
    int language;
    const char* expected; // "" refused
};

class Locate : public DataDir, public ::testing::WithParamInterface<LocateRow> {};

TEST_P(Locate, MapsNamesToDataPaths)
{
    // Empty files are enough, as the locator is asked for a path and not for contents. There is no
    // German one on purpose: language 3 has to fall back to the English path.
    write("languages/english/ui.dtd", "");
    write("languages/french/ui.dtd", "");
    // Set here and not earlier, because SetUp puts the language back to 0.
    prefAppLanguage = GetParam().language;
    EXPECT_STREQ(uiLocateFile(GetParam().name), GetParam().expected);
}

// The ending picks the folder: .uixml goes to ui/xml and .ttf to fonts, while other names stay as
// they are. Names that climb out with "..", with either slash, or that start at a root or drive
// are refused. "a..b.dds" is accepted, since there the two dots are part of a file name. The rows
// are named by number because a test name can't hold slashes or dots.
INSTANTIATE_TEST_SUITE_P(
    Ui, Locate,
    ::testing::Values(LocateRow{"loc://ui.dtd", 0, "languages/english/ui.dtd"},
                      LocateRow{"loc://ui.dtd", 2, "languages/french/ui.dtd"},
                      LocateRow{"loc://ui.dtd", 3, "languages/english/ui.dtd"}, // no German file
                      LocateRow{"loc://help/index.xml", 0, "languages/english/help/index.xml"},
                      LocateRow{"spawn.uixml", 0, "ui/xml/spawn.uixml"},
                      LocateRow{"a/b.uixml", 0, "ui/xml/a/b.uixml"},
                      LocateRow{"wqy-zenhei.ttf", 0, "fonts/wqy-zenhei.ttf"},
                      LocateRow{"ui/textures/x.dds", 0, "ui/textures/x.dds"},
                      LocateRow{"../outside.uixml", 0, ""}, LocateRow{"a/../../b.dds", 0, ""},
                      LocateRow{"a\\..\\b.dds", 0, ""}, LocateRow{"/etc/passwd", 0, ""},
                      LocateRow{"C:\\x.dds", 0, ""}, LocateRow{"loc://../../x.dtd", 0, ""},
                      LocateRow{"loc://", 0, ""}, LocateRow{"a..b.dds", 0, "a..b.dds"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST_F(DataDir, TablesLoadFromTheLanguagesEntityFiles)
{
    // &#37; is the character reference for a percent sign. A bare one inside an entity value would
    // start a parameter entity reference in XML, so the text has to be written this way to read as
    // "%d left".
    write("languages/english/ui.dtd", "<!ENTITY greet \"Hello\">\n<!ENTITY only.en \"English\">\n<!ENTITY pct \"&#37;d left\">");
    write("languages/german/ui.dtd", "<!ENTITY greet \"Hallo\">");
    write("languages/english/input.dtd", "<!ENTITY loc.iac.71 \"Return\">");
    uiLoadLocStrings(false);
    EXPECT_EQ(std::u16string(uiLocString("greet")), u"Hello");
    EXPECT_STREQ(uiLocString2("pct"), "%d left");
    // The numbers make up the key: 1 and 71 look for loc.iac.71. It comes from input.dtd and has
    // its own table and lookup.
    EXPECT_STREQ(uiInputLocString(1, 71), "Return");
    EXPECT_STREQ(uiInputLocString("nope"), "?nope?");
    EXPECT_EQ(std::u16string(uiLocString("foo")), u"?foo?");
    EXPECT_FALSE(uiHasLocString("foo"));

    // German has no only.en and no input.dtd. The first shows that loading replaces the table
    // rather than laying German over English.
    prefAppLanguage = 3;
    uiLoadLocStrings(false);
    EXPECT_EQ(std::u16string(uiLocString("greet")), u"Hallo");
    EXPECT_EQ(std::u16string(uiLocString("only.en")), u"?only.en?"); // the table is the language's
    EXPECT_STREQ(uiInputLocString(1, 71), "Return");                  // never reloaded
}

// A missing key names itself in the log once, however often a page asks for it.
TEST_F(DataDir, AMissingKeyIsLoggedOnceARun)
{
    // Both files hold a key that is found, to show that keys the tables have are not logged.
    write("languages/english/ui.dtd", "<!ENTITY greet \"Hello\">");
    write("languages/english/input.dtd", "<!ENTITY loc.iac.71 \"Return\">");
    uiLoadLocStrings(false);
    // Capturing begins after the first load, so just the lookups and the reload below are in the
    // log.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        uiLocString("greet");
        uiLocString("no.such.key");
        // 0 and 28 make the key loc.ui.28, which the log has to name in that form.
        uiLocString2(0, 28);
        uiInputLocString("no.such.input");
    }
    uiLoadLocStrings(true); // a reload doesn't log the same keys again
    uiLocString("no.such.key");
    const std::string log = testing::internal::GetCapturedStderr();
    // Counts how often a text occurs in the log. The newline at the end of a searched line makes
    // it match the whole key, not the beginning of a longer one.
    auto count = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Missing text key: no.such.key\n"), 1u) << log;
    EXPECT_EQ(count("Missing text key: loc.ui.28\n"), 1u) << log;
    EXPECT_EQ(count("Missing text key: no.such.input\n"), 1u) << log;
    EXPECT_EQ(count("Missing text key: greet"), 0u) << log;
    EXPECT_EQ(count("Missing text key: loc.iac.71"), 0u) << log;
}

// A key the table lacks reads as itself only until the table has it: a reload or a text set
// replaces it, and each missing key keeps its own text.
TEST_F(DataDir, AMissingKeyReadsAsItselfUntilTheTableHasIt)
{
    write("languages/english/ui.dtd", "<!ENTITY greet \"Hello\">");
    uiLoadLocStrings(false);
    // The pointer is kept over the next lookup on purpose: a single shared buffer for missing keys
    // would make it read "?other.key?". It isn't used again after the reload.
    const char16_t* later = uiLocString("later.key");
    EXPECT_EQ(std::u16string(uiLocString("other.key")), u"?other.key?");
    EXPECT_EQ(std::u16string(later), u"?later.key?") << "asking for another key leaves the first text";
    EXPECT_EQ(std::u16string(uiLocString("later.key")), u"?later.key?");
    const std::string longKey(40, 'k'); // past the short-string room, from a buffer not a literal
    EXPECT_EQ(std::u16string(uiLocString(longKey.c_str())), u"?" + std::u16string(40, u'k') + u"?");

    // Replaces the first file, so the reload finds later.key where the table had none and the
    // placeholder gives way to the text.
    write("languages/english/ui.dtd", "<!ENTITY greet \"Hello\">\n<!ENTITY later.key \"Now here\">");
    uiLoadLocStrings(true);
    EXPECT_EQ(std::u16string(uiLocString("later.key")), u"Now here");
    EXPECT_TRUE(uiHasLocString("later.key"));
    EXPECT_EQ(std::u16string(uiLocString("other.key")), u"?other.key?");
    uiLocSetForTest("other.key", u"Set here");
    EXPECT_EQ(std::u16string(uiLocString("other.key")), u"Set here");
    // Clearing drops the text that was set as well as those that were loaded, so both keys read as
    // themselves again.
    uiLocClearForTest();
    EXPECT_EQ(std::u16string(uiLocString("other.key")), u"?other.key?");
    EXPECT_EQ(std::u16string(uiLocString("greet")), u"?greet?");
}

// The HUD's alerts the game raises must read as texts in the shipped languages, not "?key?".
TEST_F(DataDir, TheSampleLanguagesCarryTheHudAlerts)
{
    const char* const keys[] = {"hud.alerts.spawnprotected", "hud.alerts.30.minalt", "hud.alerts.30.deadpilot",
                                "hud.alerts.ai.damage", "hud.alerts.critical.damage.alert", "hud.alerts.critical.damage",
                                "hud.alerts.mision.alert", "hud.alerts.mision.chat", "hud.alerts.autopilot.off",
                                "hud.alerts.autopilot.angle", "hud.alerts.autopilot.level", "hud.alerts.autopilot.speed",
                                "hud.alerts.autopilot.wingman", "hud.alerts.autopilot.autotakeoff",
                                "hud.alerts.autopilot.error.nowingman", "hud.alerts.autopilot.error.wingmanfar",
                                // What the vehicle screens and the loading screen show.
                                "hud.readout.gear.engines", "hud.readout.gear.kaput", "hud.readout.autopilot",
                                "hud.readout.autopilot.state.level", "hud.readout.torp.control.invalid",
                                "hud.readout.riding.seated", "loc.mspawn.500", "loc.host.699", "loc.english.13",
                                "loc.english.851", "vehicles.reload", "loc.ui.28", "loc.ui.805", "loading.weapons",
                                "loading.ninetynine.ninenine.percent", "dotcom.ammo", "dotcom.ammo.help",
                                "common.headshake.reload", "hud.death",
                                // The vehicle's notices in the chat (gear, canopy, tail wheel, loading, tow).
                                "loc.ui.265", "loc.ui.279", "loc.ui.282", "loc.ui.284", "loc.ui.506", "loc.ui.532",
                                // Pages that had English texts only.
                                "login.title", "widgets.map.tooltip.town.german", "hud.readout.gear"};
    // Points the loader from the test's empty folder to the sample data. TearDown undoes this and
    // removes just the temporary folder.
    fsSetLooseDataDir(VY7_SOURCE_DIR "/data/sample/ui");
    // English and German. The table holds one language at a time, so a key missing in German isn't
    // covered by its English text.
    for (int language : {0, 3}) {
        prefAppLanguage = language;
        uiLoadLocStrings(false);
        for (const char* key : keys)
            EXPECT_TRUE(uiHasLocString(key)) << key << " in language " << language;
    }
}

TEST_F(DataDir, AnUnreadableEntityFileLeavesTheTableEmpty)
{
    // The value has no closing quote. The load must come back without a half-read entry, and the
    // key reads as missing.
    write("languages/english/ui.dtd", "<!ENTITY broken \"no end");
    uiLoadLocStrings(true);
    EXPECT_EQ(std::u16string(uiLocString("broken")), u"?broken?");
}

// A number alone or with a group makes up a key: 1 and 42 give loc.iac.42, and uiLocTextW(7) gives
// loc.english.7.
TEST_F(DataDir, NumericKeys)
{
    uiLocSetForTest("loc.iac.42", u"forty-two");
    uiLocSetForTest("loc.english.7", u"seven");
    EXPECT_EQ(std::u16string(uiLocStringById(1, 42)), u"forty-two");
    EXPECT_STREQ(uiLocString2(1, 42), "forty-two");
    EXPECT_EQ(std::u16string(uiLocTextW(7)), u"seven");
}

// The input is narrow and the result wide. The test widens the input itself for the second
// function, so one row covers both.
struct ExpandRow {
    const char* text;
    const char16_t* expected;
};

class Expand : public DataDir, public ::testing::WithParamInterface<ExpandRow> {
protected:
    void SetUp() override
    {
        // The base clears the text table, so it has to run before the texts are set.
        DataDir::SetUp();
        uiLocSetForTest("a", u"A");
        // Holds a reference itself, so expanding has to go over the result again: "${nested}"
        // becomes "<${a}>" and then "<A>".
        uiLocSetForTest("nested", u"<${a}>");
        // These are group and escape signs in a regular expression's replacement text. They must
        // come out as they stand.
        uiLocSetForTest("codes", u"$& $1 $$");
        // Refers to itself. Replacing it gives the same text again, so expanding has to stop by
        // itself and leave "${self}".
        uiLocSetForTest("self", u"${self}");
        uiLocSetForTest("dot.key", u"D");
    }
};

// The narrow and the wide function have to give the same result for the same text.
TEST_P(Expand, ReplacesReferencesLiterally)
{
    EXPECT_EQ(uiExpandText(GetParam().text), GetParam().expected);
    const std::u16string wide = Trel::ToWide(GetParam().text);
    EXPECT_EQ(uiExpandTextW(wide.c_str()), GetParam().expected);
}

// A reference without a key, "${}", or without its closing brace, "${a", stays as it is, while an
// unknown key becomes "?missing?". In "$${a}" the first dollar is plain text and the rest a
// reference, which gives "$A".
INSTANTIATE_TEST_SUITE_P(Ui, Expand,
                         ::testing::Values(ExpandRow{"plain", u"plain"}, ExpandRow{"${a}${a}", u"AA"},
                                           ExpandRow{"x ${nested} y", u"x <A> y"},
                                           ExpandRow{"${codes}", u"$& $1 $$"}, ExpandRow{"${missing}", u"?missing?"},
                                           ExpandRow{"${}", u"${}"}, ExpandRow{"${a", u"${a"},
                                           ExpandRow{"$${a}", u"$A"}, ExpandRow{"${dot.key}", u"D"},
                                           ExpandRow{"${self}", u"${self}"}, ExpandRow{"", u""}),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

TEST_F(DataDir, ExpandingALongTextKeepsEveryReference)
{
    uiLocSetForTest("a", u"A");
    std::string text;
    // Each "${a}." shrinks from 5 characters to the 2 of "A.", so 2000 of them give 4000. One
    // reference left over would change the size and leave a dollar sign.
    for (int i = 0; i < 2000; ++i)
        text += "${a}.";
    const std::u16string out = uiExpandText(text.c_str());
    EXPECT_EQ(out.size(), 4000u);
    EXPECT_EQ(out.find(u"$"), std::u16string::npos);
    EXPECT_EQ(uiExpandTextW(nullptr), u"");
}

TEST_F(DataDir, ATextHoldingItsOwnKeyTwiceStopsGrowing)
{
    // Each pass doubles it: without a bound 101 passes would never end.
    uiLocSetForTest("twice", u"x${twice}${twice}");
    for (const std::u16string& out : {uiExpandText("${twice}"), uiExpandTextW(u"${twice}")}) {
        // After n whole passes there are 2^n references of 8 characters and 2^n - 1 letters x,
        // together 9 * 2^n - 1: 18431 after 11 passes, 36863 after 12 and 73727 after 13. The two
        // limits take in the 12th and leave out its neighbours.
        EXPECT_GT(out.size(), 30000u);
        EXPECT_LE(out.size(), 70000u);
        EXPECT_EQ(out.substr(0, 4), u"xxxx");
    }
    // A long text that needs no expansion is kept whole.
    const std::string plain(100000, 'p');
    // 100000 characters are more than the growing text above may reach, so the bound must not cut
    // a text merely for being long.
    EXPECT_EQ(uiExpandText(plain.c_str()).size(), plain.size());
}

// ---- input ------------------------------------------------------------------------------

struct Recorder : Trel::View {
    // One line for each call, in the order they arrive, so a test can compare kinds, codes and
    // order as plain text.
    std::vector<std::string> events;
    bool KeyDown(int32_t key, int32_t c) override
    {
        events.push_back("down " + std::to_string(key) + " " + std::to_string(c));
        return true;
    }
    bool KeyUp(int32_t key, int32_t c) override
    {
        events.push_back("up " + std::to_string(key) + " " + std::to_string(c));
        return true;
    }
    bool MouseDown(float x, float y, int32_t b) override
    {
        // The position is cut to whole numbers, which keeps the expected text exact.
        events.push_back("press " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " " + std::to_string(b));
        return true;
    }
};

// cursor has no parameter for a context, so a test sets the pointer's place here. y counts from
// the top of the window.
int g_cursorX = 0, g_cursorY = 0;
void cursor(int* x, int* y)
{
    *x = g_cursorX;
    *y = g_cursorY;
}

// A recording view fills a viewport half as wide and high as the window. uiProcessInput hands
// events to the loop, and the view sees them once DispatchMessages has run; a check on the view
// has to come after that.
class Input : public ::testing::Test {
protected:
    void SetUp() override
    {
        ddpWidth = 3000;
        ddpHeight = 1000;
        // 1500 of 3000 gives the factor 1/2 that the pointer tests reckon with.
        viewport = std::make_unique<Trel::Viewport>(nullptr, 0, 0, 1500, 500); // half the window
        loop.AddHandler(viewport.get());
        view = new Recorder();
        view->ResizeTo(1500, 500);
        view->SetAcceptsFocus(true);
        viewport->AddChild(view);
        view->Show();
        // Key events go to the focused view, so without this the key tests would record nothing.
        // The view has to accept focus and be shown first.
        view->MakeFocus(true);
        uiSetViewportForTest(viewport.get());
        uiSetCursorSourceForTest(cursor);
    }
    void TearDown() override
    {
        // The interface holds a bare pointer to the viewport, which is destroyed with the fixture,
        // so the pointer is cleared first.
        uiSetViewportForTest(nullptr);
        uiSetCursorSourceForTest(nullptr);
    }
    // Sends the key events and returns just what they caused, since the record is emptied first.
    // The fields of an event used here are the character, the game's key code and, last, 1 for
    // down or 0 for up.
    std::vector<std::string> keys(std::vector<WindowKeyEvent> events)
    {
        view->events.clear();
        uiProcessInput(nullptr, 0, events.data(), int(events.size()));
        loop.DispatchMessages(0);
        return view->events;
    }
    // Declared before the viewport, so it is destroyed after it: the viewport was added to the
    // loop as a handler.
    Trel::MessageLoop loop;
    std::unique_ptr<Trel::Viewport> viewport;
    Recorder* view;
};

// A key in the table gives its toolkit code, another key gives its character if that is below 128,
// and the rest give 0. The character is passed on beside the code in each case: 0x4E2D arrives as
// 0 and 20013.
TEST_F(Input, GameKeysBecomeToolkitKeys)
{
    EXPECT_EQ(keys({{0, 30, 0, 0, 1}}), std::vector<std::string>{"down 8 0"});       // Backspace
    EXPECT_EQ(keys({{0, 97, 0, 0, 0}}), std::vector<std::string>{"up 276 0"});       // Left
    EXPECT_EQ(keys({{13, 91, 0, 0, 1}}), std::vector<std::string>{"down 271 13"});   // keypad Enter
    EXPECT_EQ(keys({{'a', 44, 0, 0, 1}}), std::vector<std::string>{"down 97 97"});   // a typed letter
    EXPECT_EQ(keys({{0, 73, 0, 0, 1}}), std::vector<std::string>{"down 0 0"});       // Page Up, no character
    EXPECT_EQ(keys({{0x4E2D, 0, 0, 0, 1}}), std::vector<std::string>{"down 0 20013"}); // not below 128
}

// Every row of the key table, pressed with a character beside it that the table overrides.
TEST_F(Input, EveryTableKeyHasItsToolkitCode)
{
    // Each key is sent together with x, character 120. The first row therefore gives "down 8 120":
    // the table decides the code, and the character still comes along.
    const struct {
        uint32_t game;
        int toolkit;
    } rows[] = {{30, 8},   {31, 277}, {32, 278}, {37, 269}, {52, 127}, {53, 279}, {58, 270}, {71, 13},  {75, 304},
                {86, 303}, {87, 273}, {91, 271}, {92, 306}, {96, 305}, {97, 276}, {98, 274}, {99, 275}};
    for (const auto& r : rows) {
        EXPECT_EQ(keys({{'x', r.game, 0, 0, 1}}), std::vector<std::string>{"down " + std::to_string(r.toolkit) + " 120"})
            << r.game;
        // The release must carry the same code as the press, or the toolkit couldn't match the
        // two.
        EXPECT_EQ(keys({{'x', r.game, 0, 0, 0}}), std::vector<std::string>{"up " + std::to_string(r.toolkit) + " 120"})
            << r.game;
    }
    // Neighbours of the table's codes are ordinary keys: their character, when below 128.
    for (uint32_t other : {29u, 33u, 74u, 76u, 85u, 88u, 100u})
        EXPECT_EQ(keys({{'x', other, 0, 0, 1}}), std::vector<std::string>{"down 120 120"}) << other;
}

TEST_F(Input, PointerIsTurnedUpAndScaledIntoTheViewport)
{
    g_cursorX = 1000;
    g_cursorY = 200; // from the top of a 1000-high window
    // 0x70000000 arrives as button 0, and 0x70000001 is button 1 in the test with the pointer off.
    // The last field is the press state.
    IACEvent press{0x70000000u, 1, 1};
    view->events.clear();
    uiProcessInput(&press, 1, nullptr, 0);
    loop.DispatchMessages(0);
    ASSERT_FALSE(view->events.empty());
    EXPECT_EQ(view->events[0], "press 500,400 0"); // (1000, 800) x 1500 / 3000
    // The state is kept by uiProcessInput itself and not by the view, which is why the release
    // below can be checked without dispatching.
    EXPECT_TRUE(uiMouseButtonDown(0));
    EXPECT_FALSE(uiMouseButtonDown(4));
    IACEvent release{0x70000000u, 1, 0}; // the value stays 1; the press state says released
    uiProcessInput(&release, 1, nullptr, 0);
    EXPECT_FALSE(uiMouseButtonDown(0));
}

// Both coordinates scale by the width ratio alone: a viewport narrower than the window but of
// its height still halves y.
TEST_F(Input, PointerOfANarrowerViewportOfTheSameHeightScalesByTheWidths)
{
    // The height now equals the window's 1000, so a height ratio would leave y at 800. The
    // expected 400 can come from the width ratio alone.
    viewport->ResizeTo(1500, 1000);
    view->ResizeTo(1500, 1000);
    g_cursorX = 1000;
    g_cursorY = 200;
    IACEvent press{0x70000000u, 1, 1};
    view->events.clear();
    uiProcessInput(&press, 1, nullptr, 0);
    loop.DispatchMessages(0);
    ASSERT_FALSE(view->events.empty());
    EXPECT_EQ(view->events[0], "press 500,400 0"); // (1000, 800) x 1500 / 3000
    // Button states outlive the fixture, so the button is let go for the tests that follow.
    IACEvent release{0x70000000u, 1, 0};
    uiProcessInput(&release, 1, nullptr, 0);
}

TEST_F(Input, WithThePointerOffButtonsAreStoredButNotSent)
{
    // Turns the pointer off for the whole process; the last line turns it on again for later
    // tests.
    uiSetCursor(0);
    IACEvent press{0x70000001u, 1, 1};
    view->events.clear();
    uiProcessInput(&press, 1, nullptr, 0);
    loop.DispatchMessages(0);
    EXPECT_TRUE(view->events.empty());
    // The press is still remembered, so code that asks for the button's state sees it although the
    // view was told nothing.
    EXPECT_TRUE(uiMouseButtonDown(1));
    uiSetCursor(1);
}

TEST(Console, PrefixAndEmptyText)
{
    // An empty text gives 0, so not even the prefix is counted.
    EXPECT_EQ(uiConsoleprintf("%s", ""), 0);
    // The result counts the prefix and leaves out the trailing newlines. sizeof includes the
    // terminating zero, hence the - 1: 9 characters of prefix and 3 of text make 12.
    EXPECT_EQ(uiConsoleprintf("abc\n\n"), int(sizeof "CONSOLE: abc") - 1);
}

} // namespace
