// The settings object as the settings pages' scripts use it, and the colour object.
#include "ui/jssettings.h"
#include "ui/markercolour.h"

#include "ui/jsgame.h"
#include "ui/ui_local.h"
#include "ui/uiprefs.h"
#include "ui/uispec.h"

#include "../../hud/tests/recording_voice.h"
#include "core/appdirs.h"
#include "core/pref.h"
#include "net/netprefs.h"
#include "net/vy7client.h"
#include "script/scenario.h"
#include "sound/audio.h"
#include "trel/control.h"
#include "trel/message.h"
#include "trel/view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty preference store kept in a scratch directory, and a game object that
// scripts reach as `game`. Tests drive it from both sides: through eval(), as a page would, and
// through the pref functions directly, then compare the two views.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test runs going on at the same time apart. Tests within one process
        // share the path, so leftovers are removed before the directory is made.
        dir = fs::temp_directory_path() / ("jssettings_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The user directory and the interface hooks are set before prefLoad() at the end, so the
        // load already runs against the scratch directory and with the hooks in place.
        appUserDir = dir.string();
        prefSetInterfaceHooks(uiSetDefaultSettings, uiApplyPrefChange);
        prefResetForTest();
        uiPrefsResetForTest();
        netprefsSetCellEndpoint(-1);
        game = jsGameCreate();
        // A fatal failure here ends SetUp and skips the test body, so eval() is not reached with a
        // null game. TearDown still runs.
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        ASSERT_TRUE(prefLoad());
    }
    void TearDown() override
    {
        // uiState() outlives the fixture, so its pointer is cleared and the next test starts from
        // its own game.
        uiState().game = nullptr;
        prefResetForTest();
        uiPrefsResetForTest();
        fs::remove_all(dir);
    }
    // Returns the value of the script's last expression as text, so a boolean compares as "true"
    // and a number as "14". A script that fails gives "<error>", which then shows up as a plain
    // mismatch in the calling test.
    std::string eval(const char* script)
    {
        // Rooted because evaluation and the conversion to text can both run the garbage collector.
        JS::RootedValue v(game->Context());
        if (!game->Evaluate(script, nullptr, &v))
            return "<error>";
        return Trel::ToUtf8(Trel::js::ToWideString(v));
    }
    fs::path dir;
    Trel::js::Object* game = nullptr;
};

// Writes one row of each kind, saves, drops both stores and loads again, so the last reads can
// only be answered from the saved document.
TEST_F(Settings, EveryValueTypeRoundTripsThroughTheDocument)
{
    EXPECT_EQ(eval("game.settings.tooltips = false; typeof game.settings.tooltips + ':' + game.settings.tooltips"),
              "boolean:false");
    EXPECT_EQ(eval("game.settings.fontsize = 14; game.settings.fontsize"), "14");
    // A float row keeps single precision.
    EXPECT_EQ(eval("game.settings.aimScalar = 0.3; game.settings.aimScalar == Math.fround(0.3)"), "true");
    EXPECT_EQ(eval("game.settings.resolution = '1280x1024x32'; game.settings.resolution"), "1280x1024x32");
    // The row's name itself contains a dot, so it needs brackets; written with dots it would be a
    // lookup of `others` on a different property.
    EXPECT_EQ(eval("typeof game.settings['missionwaypoints.others']"), "boolean");
    ASSERT_TRUE(prefSave());
    prefResetForTest();
    uiPrefsResetForTest();
    ASSERT_TRUE(prefLoad());
    // 0.3 held as a float and widened again is about 0.30000001, so comparing with a plain 0.3
    // would fail. Math.fround applies the same rounding to the expected value.
    EXPECT_EQ(eval("[game.settings.tooltips, game.settings.fontsize, game.settings.aimScalar == Math.fround(0.3), "
                   "game.settings.resolution].join(' ')"),
              "false 14 true 1280x1024x32");
}

// The rows pages read as they draw answer from value slots: every change of the store, whoever
// makes it, reaches reads compiled in a loop.
TEST_F(Settings, DrawnRowsFollowEveryChangeOfTheStore)
{
    // The two functions stay defined on the global object, so the later evals call these same
    // functions after they have already run their loops. Each returns its last read; a slot that
    // missed a change would show the old value.
    ASSERT_EQ(eval("function sizes() { var s = 0; for (var i = 0; i < 3000; i++) s = game.settings.fontsize; return s; }"
                   "function tips() { var s = 0; for (var i = 0; i < 3000; i++) s = game.settings.tooltips; return s; }"
                   "String(sizes()) + ' ' + String(tips())"),
              "null null") << "neither row is in a fresh store";
    ASSERT_TRUE(prefSetInt("app.fontsize", 14));
    EXPECT_EQ(eval("sizes()"), "14") << "a write that no hook sees";
    int32_t nine = 9;
    // Index 17 is the font size row, as the read after it shows. The value is passed by address.
    ASSERT_TRUE(prefSetByIndex(17, &nine, true));
    EXPECT_EQ(eval("sizes()"), "9");
    // The script name is the store key without its "app." prefix, so this write must also be
    // visible to prefGetInt.
    EXPECT_EQ(eval("game.settings.fontsize = 10; sizes()"), "10");
    EXPECT_EQ(prefGetInt("app.fontsize", 0), 10);
    // Saved while the row holds 10, so that the load after the reset has a 10 to bring back.
    ASSERT_TRUE(prefSave());
    prefResetForTest();
    EXPECT_EQ(eval("sizes()"), "null") << "no store";
    ASSERT_TRUE(prefLoad());
    EXPECT_EQ(eval("sizes()"), "10") << "the document read again";
    ASSERT_TRUE(prefRemove("app.fontsize"));
    EXPECT_EQ(eval("sizes()"), "null") << "a removed row reads null, as the others do";
    Trel::Message* store = prefStore();
    ASSERT_NE(store, nullptr);
    store->RemoveName("app.fontsize");
    store->addLong("app.fontsize", 15);
    // The edit above goes round the pref setters, so this call is what announces it; the read
    // comes only afterwards.
    prefStoreChanged();
    EXPECT_EQ(eval("sizes()"), "15") << "a direct write, announced";
    ASSERT_TRUE(prefSetBool("app.tooltips", false));
    EXPECT_EQ(eval("tips()"), "false");
    // A number written to a boolean row is converted: 1 reads back as true.
    EXPECT_EQ(eval("game.settings.tooltips = 1; tips()"), "true");
}

// Every colour row reads as "#rrggbb", whether the store or the game's own variable holds it.
TEST_F(Settings, ColourRowsReadAsHexText)
{
    for (int id : {3, 4, 53, 54, 15, 18, 45, 46, 50, 81}) {
        const char* key = prefNamePtr(id);
        ASSERT_NE(key, nullptr) << id;
        // Cuts the key after its first dot, so "app.enemycolor" becomes "enemycolor". An id added
        // to the list must therefore name a key with a dot in it.
        const std::string read = std::string("game.settings['") + (strchr(key, '.') + 1) + "']";
        const std::string text = eval(read.c_str());
        EXPECT_EQ(text.size(), 7u) << key << " reads " << text;
        // The search starts after the '#' and accepts lower-case digits only. It would also find
        // nothing in a text that is too short, which is why the length is checked as well.
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef", 1), std::string::npos) << key << " reads " << text;
        EXPECT_EQ(text[0], '#') << key;
    }
}

// The number keeps red in its lowest byte while the text puts red first: 0x0000FF reads "#ff0000",
// and "#010203" is stored as 0x030201. Pure green is the same number in either order, so the red
// and the mixed colours are the ones that prove the order.
TEST_F(Settings, ColoursReadAsHexRedFirstAndIgnoreOtherTexts)
{
    prefAppEnemycolor = 0x0000FF;
    EXPECT_EQ(eval("game.settings.enemycolor"), "#ff0000");
    EXPECT_EQ(eval("game.settings.enemycolor = '#00ff00'; game.settings.enemycolor"), "#00ff00");
    EXPECT_EQ(prefAppEnemycolor, 0x00FF00);
    EXPECT_EQ(prefGetInt("app.enemycolor", 0), 0x00FF00);
    // A colour name is not in the "#rrggbb" form, so the write changes nothing and the earlier
    // green stays.
    EXPECT_EQ(eval("game.settings.enemycolor = 'red'; game.settings.enemycolor"), "#00ff00");
    EXPECT_EQ(eval("game.settings.awshigh"), "#ff0000");  // stored by its row when missing
    EXPECT_EQ(eval("game.settings.awshigh = '#010203'; game.settings.awshigh"), "#010203");
    EXPECT_EQ(prefGetInt("app.awshigh", 0), 0x030201);
}

// Reading the flag clears it. The first read shows that it starts false, so the true that follows
// comes from the sound count written just before it.
TEST_F(Settings, RestartNeededIsReadOnce)
{
    EXPECT_EQ(eval("game.settings.restartneeded"), "false");
    EXPECT_EQ(eval("game.settings.maxnumbersounds = 16; game.settings.restartneeded"), "true");
    EXPECT_EQ(eval("game.settings.restartneeded"), "false");
}

TEST_F(Settings, ListsAndSupport)
{
    EXPECT_EQ(eval("game.settings.languages.length + ' ' + game.settings.languages[0] + ' ' + game.settings.languages[6]"),
              "7 english russian");
    // Both reads return the same array object, not equal copies.
    EXPECT_EQ(eval("game.settings.languages === game.settings.languages"), "true");
    EXPECT_EQ(eval("game.settings.sse2supported"), "true");
    EXPECT_EQ(eval("game.settings.soundVoice.length"), "0");
    // The name works differently in each direction: reading gives a device list, writing stores a
    // device name under "app.soundVoice". The trailing '' makes the result empty text, so a
    // failing write would show as "<error>".
    EXPECT_EQ(eval("game.settings.soundVoice = 'Headset'; ''"), "");
    const char* voice = nullptr;
    ASSERT_TRUE(prefFindString("app.soundVoice", &voice));
    EXPECT_STREQ(voice, "Headset");
    EXPECT_EQ(eval("game.settings.restartneeded = true; game.settings.nosuch"), "undefined");
}

// The first device comes out of the script list with the id "Primary" instead of "{A}"; the second
// keeps its own "{B}".
std::vector<AudioDeviceInfo> twoDevices() { return {{"Speakers", "{A}", true}, {"Headset", "{B}", false}}; }

TEST_F(Settings, SoundCardsListEveryDeviceInOrder)
{
    uiSetSoundDeviceSourceForTest(twoDevices);
    EXPECT_EQ(eval("var c = game.settings.soundcards; c.length + ' ' + c[0].index + ':' + c[0].name + ':' + c[0].id + "
                   "' ' + c[1].index + ':' + c[1].name + ':' + c[1].id"),
              "2 0:Speakers:Primary 1:Headset:{B}");
    // `c` is still the global set by the previous eval, so this compares a later read with the
    // first array.
    EXPECT_EQ(eval("game.settings.soundcards === c"), "true");
    // Takes the fixed source away again so that later tests do not get these two devices.
    uiSetSoundDeviceSourceForTest(nullptr);
}

// The voice lists come from the voice client on every read: output devices under
// "soundVoice", input devices under "soundVoiceCapture"; empty without a voice client.
TEST_F(Settings, VoiceDeviceListsAskTheVoiceClientEachRead)
{
    GameClient* gc = GameClient::instance();
    auto voice = std::make_shared<hud_test::RecordingVoice>();
    voice->devices[1] = {{7, 1, "Speakers", "out-7"}, {9, 1, "Kopfh\xC3\xB6rer", "out-9"}};
    voice->devices[2] = {{3, 2, "Microphone", "in-3"}};
    gc->_classdata.voiceclient = voice;
    // Drops the client when the test's scope ends, since GameClient is shared with other tests.
    // The explicit reset further down does no harm, because resetting an empty pointer does
    // nothing.
    struct Off {
        GameClient* gc;
        ~Off() { gc->_classdata.voiceclient.reset(); }
    } off{gc};
    // `index` is the position in the list and `id` is the client's own number, so the second
    // device has index 1 but id 9.
    EXPECT_EQ(eval("var o = game.settings.soundVoice; o.length + ' ' + o[0].index + ':' + o[0].name + ':' + o[0].id + "
                   "':' + o[0].uid + ' ' + o[1].index + ':' + o[1].name + ':' + o[1].id + ':' + o[1].uid"),
              "2 0:Speakers:7:out-7 1:Kopfh\xC3\xB6rer:9:out-9");
    EXPECT_EQ(eval("var i = game.settings.soundVoiceCapture; i.length + ' ' + i[0].name + ':' + i[0].id + ':' + i[0].uid"),
              "1 Microphone:3:in-3");
    voice->devices[2].push_back({4, 2, "Headset", "in-4"});
    EXPECT_EQ(eval("game.settings.soundVoiceCapture.length"), "2") << "rebuilt on every read";
    gc->_classdata.voiceclient.reset();
    EXPECT_EQ(eval("game.settings.soundVoice.length + ' ' + game.settings.soundVoiceCapture.length"), "0 0");
}

TEST_F(Settings, CursorAndScenarioState)
{
    EXPECT_EQ(eval("game.cursor.visible = false; game.cursor.visible"), "false");
    EXPECT_EQ(eval("game.cursor.update(); game.cursor.visible"), "true");  // outside the world
    EXPECT_EQ(eval("typeof game.cursor.x + ' ' + typeof game.cursor.y"), "number number");
    // A text that is not a number must not end up in the coordinate.
    EXPECT_EQ(eval("game.cursor.x = 'left'; typeof game.cursor.x"), "number");
    EXPECT_EQ(eval("[game.scenariostate.status, game.scenariostate.active, game.scenariostate.ready1].join(' ')"),
              "0 false false");
    // The manager is a single shared instance, so the state is put back below for the tests that
    // follow.
    ScenarioManager::GetInstance()->SetActive(true);
    EXPECT_EQ(eval("game.scenariostate.active"), "true");
    ScenarioManager::GetInstance()->SetActive(false);
}

// Works on the object through numeric property ids, without a script. The game is created first
// because the script context is fetched right after it.
TEST(Colour, ComponentsClampAndFormat)
{
    ASSERT_NE(jsGameCreate(), nullptr);
    JSContext* cx = Trel::js::Context();
    auto* c = new jsColor(cx, nullptr, 1, 2, 3);
    JS::RootedValue v(cx);
    c->GetProperty(cx, 6, &v);
    // Packed with the first component lowest: 1 + 2 * 256 + 3 * 65536 = 197121.
    EXPECT_EQ(v.toInt32(), 197121);
    c->GetProperty(cx, 8, &v);
    EXPECT_EQ(Trel::ToUtf8(Trel::js::ToWideString(v)), std::string("#010203"));
    c->GetProperty(cx, 7, &v);
    EXPECT_EQ(Trel::ToUtf8(Trel::js::ToWideString(v)), std::string("010203"));
    c->GetProperty(cx, 4, &v);
    EXPECT_EQ(Trel::ToUtf8(Trel::js::ToWideString(v)), std::string("02"));
    // Both out-of-range values read back as 255, so a negative one does not become 0.
    for (int32_t written : {300, -1}) {
        JS::RootedValue in(cx, JS::Int32Value(written));
        c->SetProperty(cx, 0, &in);
        c->GetProperty(cx, 0, &v);
        EXPECT_EQ(v.toInt32(), 255) << written;
    }
    // Text that cannot be read as a colour gives white.
    auto* white = new jsColor(cx, nullptr, "zz");
    white->GetProperty(cx, 8, &v);
    EXPECT_EQ(Trel::ToUtf8(Trel::js::ToWideString(v)), std::string("#ffffff"));
    auto* hex = new jsColor(cx, nullptr, "#0a0b0c");
    hex->GetProperty(cx, 6, &v);
    EXPECT_EQ(v.toInt32(), 0x0c0b0a);
    for (jsColor* o : {c, white, hex}) {
        o->ref();
        o->unref();
    }
}

} // namespace

// The rows build on one another and must keep their order: the second sets only the friendly
// colour, so the enemy's 0x0000FF is left from the first. The scenario parser's "friendly" and
// "enemy" must follow the same settings.
TEST_F(Settings, MarkerColoursFollowTheSettingsPage)
{
    struct Row {
        const char* script;
        uint32_t friendly, enemy;
    } rows[] = {
        {"game.settings.friendlycolor = '#00ffff'; game.settings.enemycolor = '#ff0000'", 0xFFFF00, 0x0000FF},
        {"game.settings.friendlycolor = '#102030'", 0x302010, 0x0000FF},
        {"game.settings.enemycolor = '#a0b0c0'", 0x302010, 0xC0B0A0},
    };
    for (const Row& row : rows) {
        eval(row.script);
        EXPECT_EQ(friendlyMarkerColour(), row.friendly) << row.script;
        EXPECT_EQ(enemyMarkerColour(), row.enemy) << row.script;
        EXPECT_EQ(scenParseSideColor("friendly"), row.friendly) << row.script;
        EXPECT_EQ(scenParseSideColor("enemy"), row.enemy) << row.script;
    }
}
