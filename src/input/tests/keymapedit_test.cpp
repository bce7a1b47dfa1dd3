// The key mapper: which binding is in force, edits kept in the user maps and their changed
// flags, saving and restoring control sets, the calibration set it holds, the binding slots of
// each kind of function, and the offline time keys.
#include "core/appdirs.h"
#include "core/fs.h"
#include "input/calibration.h"
#include "input/controlset.h"
#include "input/imap.h"
#include "input/imapname.h"
#include "input/keymapedit.h"
#include "input/keymaps.h"
#include "input_fixture.h"
#include "../../../tests/fakes/vehtype_fake.h"
#include "app/rnmain.h"
#include "render/shadow.h"
#include "trel/listview.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "veh/vehtype.h"
#include "world/sky.h"
#include "world/tod.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The control set group of the tanks. With it the tests pass -1 for the group's own map, or 0 and
// 1 for its vehicles, panzer and tiger.
constexpr int kTank = 3;

// Looks up a key's control code by its name, for the keyboard only. The codec wants a writable
// buffer, hence the copy, and its size includes the terminating zero.
uint32_t key(const char* name)
{
    ImapControlDescription d{0, IMAP_DEVICE_KEYBOARD, 0, 0};
    uint32_t code = 0;
    std::string text = name;
    imapControlNameCodec(0, &code, text.data(), text.size() + 1, &d);
    return code;
}

// Builds a key-press binding; several names make a combination that is held together, in the order
// given.
keymapEntry press(const char* function, std::initializer_list<const char*> keys)
{
    keymapEntry e{};
    e.functionCode = imapFunctionByName(function);
    e.keymapType = KEYMAP_KEYPRESS;
    for (const char* k : keys)
        e.keys[e.numKeys++] = key(k);
    return e;
}

// A file that cannot be opened gives an empty string, so a check for text inside it fails without
// a crash.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the key mapper on a small tree of its own: defaults in "data", the user's files in "user".
// The defaults come on two levels, one set for the whole tank group and one for the panzer alone,
// so that a test can tell which level a binding came from.
class KeymapEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs that run at the same time out of each other's
        // files.
        root = fs::temp_directory_path() / ("keymapedit_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data" / "cfml");
        fs::create_directories(root / "user");
        // The directories are process-wide, so they are kept here and put back in TearDown.
        savedData = appDataDir;
        savedUser = appUserDir;
        appDataDir = (root / "data").string();
        appUserDir = (root / "user").string();
        fsSetMode(0);
        std::ofstream(root / "data/cfml/presets.xml")
            << "<presets><category name='general'><preset path='general.cfml'/></category>"
               "<category name='tank'><preset path='tank.cfml'/></category></presets>";
        std::ofstream(root / "data/cfml/general.cfml")
            << "<controlset><control function='fpforward'><key>w</key></control></controlset>";
        std::ofstream(root / "data/cfml/tank.cfml")
            << "<controlset><control function='externallocked'><key>e</key></control>"
               "<control function='steering'><joyaxis stick='1'>x</joyaxis></control></controlset>";
        // Not listed in presets.xml: it belongs to the vehicle type of that name. The tiger has no
        // such file and so only the group's defaults.
        std::ofstream(root / "data/cfml/panzer.cfml")
            << "<controlset><control function='setfixedcamera'><key>g</key></control></controlset>";
        // Both types are in the "tank" category, which gives the group vehicles 0 and 1; a test
        // that asks for vehicle 2 has to be refused.
        std::vector<VehicleType> types;
        types.push_back(fakeVehicleType(4, "panzer", "tank"));
        types.push_back(fakeVehicleType(4, "tiger", "tank"));
        vehtypeSetTable(std::move(types));
        // The files and the vehicle table have to be complete by now, since loading the presets
        // and the key maps depends on them.
        imapInit();
        imapLoadPresets();
        ASSERT_EQ(vy7KeymapInit(0), 0);
    }
    void TearDown() override
    {
        // Has to come before the directories are put back: the shutdown writes the calibration
        // file, which would otherwise land in the real user directory.
        vy7KeymapKill();
        imapKill();
        vehtypeSetTable({});
        appDataDir = savedData;
        appUserDir = savedUser;
        fs::remove_all(root);
    }

    fs::path root;
    std::string savedData, savedUser;
};

// Checks that the most specific binding wins. The level tells where it was found: 0 for the
// group's default, 1 for the group's user map, 2 for the vehicle.
TEST_F(KeymapEdit, LookupOrderAndLevels)
{
    const int32_t locked = imapFunctionByName("externallocked");
    keymapEntry e;
    int level = -1;
    ASSERT_EQ(imapGetKeymapEntry(kTank, -1, locked, 0, KEYMAP_KEYPRESS, &e, &level), 0);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(e.keys[0], key("e"));

    ASSERT_EQ(imapSetKeymapEntry(kTank, -1, locked, 0, press("externallocked", {"f"})), 0);
    // Asked for vehicle 0, which has no binding of its own yet, so the group's edit answers.
    ASSERT_EQ(imapGetKeymapEntry(kTank, 0, locked, 0, KEYMAP_KEYPRESS, &e, &level), 0);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(e.keys[0], key("f"));

    ASSERT_EQ(imapSetKeymapEntry(kTank, 0, locked, 0, press("externallocked", {"h"})), 0);
    ASSERT_EQ(imapGetKeymapEntry(kTank, 0, locked, 0, KEYMAP_KEYPRESS, &e, &level), 0);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(e.keys[0], key("h"));
    // The other tank still sees the group's binding; the vehicle's default is level 2 too.
    ASSERT_EQ(imapGetKeymapEntry(kTank, 1, locked, 0, KEYMAP_KEYPRESS, &e, &level), 0);
    EXPECT_EQ(level, 1);
    ASSERT_EQ(imapGetKeymapEntry(kTank, 0, imapFunctionByName("setfixedcamera"), 0, KEYMAP_KEYPRESS, &e, &level), 0);
    EXPECT_EQ(level, 2);

    // A free index in a valid map gives its own error code, while a group or vehicle that does not
    // exist gives -1.
    EXPECT_EQ(imapGetKeymapEntry(kTank, 0, locked, 5, KEYMAP_KEYPRESS, &e, &level), IMAP_ERR_NOT_FOUND);
    EXPECT_EQ(imapGetKeymapEntry(9, -1, locked, 0, KEYMAP_KEYPRESS, &e, &level), -1);
    EXPECT_EQ(imapSetKeymapEntry(kTank, 2, locked, 0, press("externallocked", {"h"})), -1); // no third tank
    EXPECT_EQ(imapIsDirty(kTank, 2), -1);
    EXPECT_EQ(imapHasUserKeymap(-1, -1), -1);
}

TEST_F(KeymapEdit, SettingTheBindingInForceChangesNothing)
{
    const int32_t locked = imapFunctionByName("externallocked");
    // The same key as the default, so there is nothing to store: the map stays unchanged and no
    // file is written.
    EXPECT_EQ(imapSetKeymapEntry(kTank, -1, locked, 0, press("externallocked", {"e"})), 0);
    EXPECT_EQ(imapIsDirty(kTank, -1), 0);
    // The answer -1 means that no map had changes to save.
    EXPECT_EQ(imapSaveKeymaps(), -1);
    EXPECT_FALSE(fs::exists(root / "user/cfml/tank.cfml"));
}

TEST_F(KeymapEdit, SelfCentringKeyPositionsReturnOnRelease)
{
    const struct {
        const char* function;
        float releasePercent;
    } rows[] = {{"steering", 0.5f}, {"gas", 0.0f}}; // centred, one-sided
    for (const auto& row : rows) {
        const int32_t code = imapFunctionByName(row.function);
        // Leaves onrelease and releasePercent at zero, so the values read back below were filled
        // in when the binding was stored.
        keymapEntry e{};
        e.keymapType = KEYMAP_KEYABSOLUTE;
        e.numKeys = 1;
        e.keys[0] = key("a");
        e.percent = 1.0f;
        // Index 10 is the second of the two end positions a function like this can have on keys;
        // the first is index 0.
        ASSERT_EQ(imapSetKeymapEntry(kTank, -1, code, 10, e), 0);
        keymapEntry back;
        ASSERT_EQ(imapGetKeymapEntry(kTank, -1, code, 10, KEYMAP_KEYABSOLUTE, &back, nullptr), 0);
        EXPECT_EQ(back.onrelease, 1) << row.function;
        EXPECT_FLOAT_EQ(back.releasePercent, row.releasePercent) << row.function;
    }
}

TEST_F(KeymapEdit, ClearedAxisSavesAsAnUnboundAxisThatHidesTheDefault)
{
    const int32_t steering = imapFunctionByName("steering");
    // Clearing cannot simply drop the user's binding, as the default on the joystick would come
    // back in force. An axis binding on input 0 is stored in its place.
    imapClearKeymap(kTank, -1, steering, 0, KEYMAP_AXIS);
    EXPECT_EQ(imapIsDirty(kTank, -1), 1);
    EXPECT_EQ(vy7imapGetFuncKeyname(kTank, -1, steering, 0, -1), std::string());
    EXPECT_EQ(imapSaveKeymaps(), 0);
    EXPECT_EQ(imapIsDirty(kTank, -1), 0);
    const std::string text = slurp(root / "user/cfml/tank.cfml");
    EXPECT_NE(text.find("<joyaxis stick=\"0\""), std::string::npos) << text;

    // Read back: an axis binding on input 0 in force over the default.
    vy7KeymapKill();
    // Starting the mapper again forces the binding to come from the saved file and not from
    // memory.
    ASSERT_EQ(vy7KeymapInit(0), 0);
    EXPECT_EQ(imapHasUserKeymap(kTank, -1), 1);
    keymapEntry e;
    int level = -1;
    ASSERT_EQ(imapGetKeymapEntry(kTank, -1, steering, 0, KEYMAP_AXIS, &e, &level), 0);
    EXPECT_EQ(level, 1);
    // Input 0 means that no control is bound, yet the entry still counts as found and so hides the
    // default below it.
    EXPECT_EQ(e.keys[0], 0u);
    // Saving twice without edits writes nothing the second time.
    EXPECT_EQ(imapSaveKeymaps(), -1);
}

TEST_F(KeymapEdit, ResetAndRemoveBringBackTheDefaults)
{
    const int32_t locked = imapFunctionByName("externallocked");
    imapSetKeymapEntry(kTank, -1, locked, 0, press("externallocked", {"f"}));
    // Takes out one binding, where imapRemoveAll() further down empties the whole map; both let
    // the default through again.
    imapResetKeymap(kTank, -1, locked, 0, KEYMAP_KEYPRESS);
    keymapEntry e;
    int level = -1;
    ASSERT_EQ(imapGetKeymapEntry(kTank, -1, locked, 0, KEYMAP_KEYPRESS, &e, &level), 0);
    EXPECT_EQ(level, 0);
    imapSetKeymapEntry(kTank, -1, locked, 0, press("externallocked", {"f"}));
    imapRemoveAll(kTank, -1);
    ASSERT_EQ(imapGetKeymapEntry(kTank, -1, locked, 0, KEYMAP_KEYPRESS, &e, &level), 0);
    EXPECT_EQ(level, 0);
    // The default is back in force, but removing the edits is itself a change that has to be
    // saved.
    EXPECT_EQ(imapIsDirty(kTank, -1), 1);
}

TEST_F(KeymapEdit, RestoreDropsUnsavedEdits)
{
    const int32_t locked = imapFunctionByName("externallocked");
    keymapEntry e;
    // Without a user file the edits stay; only the flag clears.
    imapSetKeymapEntry(kTank, 0, locked, 0, press("externallocked", {"f"}));
    // The answer -1 says that there was no file to go back to.
    EXPECT_EQ(imapRestoreKeymap(kTank, 0), -1);
    EXPECT_EQ(imapIsDirty(kTank, 0), 0);
    ASSERT_EQ(imapGetKeymapEntry(kTank, 0, locked, 0, KEYMAP_KEYPRESS, &e, nullptr), 0);
    EXPECT_EQ(e.keys[0], key("f"));

    // Saved, edited again, restored: the saved binding is back.
    imapSetKeymapEntry(kTank, 0, locked, 0, press("externallocked", {"g"}));
    EXPECT_EQ(imapSaveKeymaps(), 0);
    EXPECT_TRUE(fs::exists(root / "user/cfml/panzer.cfml"));
    // Only vehicle 0 was edited, so the other tank's map is not written.
    EXPECT_FALSE(fs::exists(root / "user/cfml/tiger.cfml"));
    // This edit exists in memory only; restoring has to bring back the "g" from the file and not
    // the "f" or the default.
    imapSetKeymapEntry(kTank, 0, locked, 0, press("externallocked", {"j"}));
    EXPECT_EQ(imapIsDirty(kTank, 0), 1);
    imapRestoreKeymap(kTank, 0);
    EXPECT_EQ(imapIsDirty(kTank, 0), 0);
    ASSERT_EQ(imapGetKeymapEntry(kTank, 0, locked, 0, KEYMAP_KEYPRESS, &e, nullptr), 0);
    EXPECT_EQ(e.keys[0], key("g"));
}

TEST_F(KeymapEdit, KeyNamesOfAComboJoinTheirDisplayTexts)
{
    const int32_t shift = imapFunctionByName("shiftup"); // a tank, truck, gun and sea function
    // The preset files bind nothing to this function, so the name comes wholly from this binding.
    imapSetKeymapEntry(kTank, -1, shift, 0, press("shiftup", {"leftcontrol", "x"}));
    char ctrl[128], x[128];
    imapControlDisplayText(key("leftcontrol"), ctrl, sizeof ctrl);
    imapControlDisplayText(key("x"), x, sizeof x);
    // With an empty text for the key the comparison below would prove little.
    ASSERT_NE(ctrl[0], 0);
    EXPECT_EQ(vy7imapGetFuncKeyname(kTank, -1, shift, 0, -1), std::string(ctrl) + ", " + x);
    // The group of the vehicle type's category when none is given.
    EXPECT_EQ(vy7imapGetFuncKeyname(-1, 0, shift, 0, -1), std::string(ctrl) + ", " + x);
    // A function without a binding gives an empty string.
    EXPECT_EQ(vy7imapGetFuncKeyname(kTank, -1, imapFunctionByName("shiftdown"), 0, -1), std::string());
}

TEST_F(KeymapEdit, DisplayPatternsNeverActAsFormats)
{
    const char* args[] = {"1", "x"};
    char out[64];
    imapFormatPattern(out, sizeof out, "Joy %s axis %ls %n%p 100%%", args, 2);
    // "%s" and "%ls" each take the next argument and "%%" becomes a single sign. Other sequences
    // such as "%n" are copied as they stand, so no pattern text can make the formatter read or
    // write through a pointer.
    EXPECT_STREQ(out, "Joy 1 axis x %n%p 100%");
    imapFormatPattern(out, sizeof out, "%s %s %s", args, 2);
    // The third "%s" has no argument left and gives nothing, which leaves the space before it at
    // the end.
    EXPECT_STREQ(out, "1 x ");
    imapFormatPattern(out, 4, "abcdef", nullptr, 0);
    // A buffer of 4 holds three characters and the terminating zero.
    EXPECT_STREQ(out, "abc");
}

// A function has three slots in the editor, and each slot maps to a binding type and an index
// within that type. A plain action has three key presses; a function with an axis has the axis
// first and then two keys, whose type and indexes depend on what keys do for it.
TEST_F(KeymapEdit, BindingSlotsByKindOfFunction)
{
    const struct {
        const char* function;
        int32_t type[3];
        int32_t index[3];
    } rows[] = {
        {"fpforward", {KEYMAP_KEYPRESS, KEYMAP_KEYPRESS, KEYMAP_KEYPRESS}, {0, 1, 2}},
        {"mouselookx", {KEYMAP_AXIS, KEYMAP_KEYDELTA, KEYMAP_KEYDELTA}, {0, 2, 3}},    // no key style
        {"elevtrim", {KEYMAP_AXIS, KEYMAP_KEYDELTA, KEYMAP_KEYDELTA}, {0, 0, 1}},      // fine steps
        {"elevator", {KEYMAP_AXIS, KEYMAP_KEYABSOLUTE, KEYMAP_KEYABSOLUTE}, {0, 0, 10}}, // end positions
    };
    for (const auto& row : rows) {
        const int32_t code = imapFunctionByName(row.function);
        for (int slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(imapBindingType(code, slot), row.type[slot]) << row.function << " slot " << slot;
            EXPECT_EQ(imapBindingIndex(code, slot), row.index[slot]) << row.function << " slot " << slot;
        }
    }
}

// The held set lives from vy7KeymapInit() to either the shutdown or a vehicle load; both write it
// to disk first. Outside that span the getters answer defaults and the setters keep nothing.
TEST_F(KeymapEdit, CalibrationSetIsHeldUntilKillOrAVehicleLoad)
{
    EXPECT_FLOAT_EQ(imapGetMouseSensitivity(), 1.5f);
    imapSetMouseSensitivity(2.5f);
    imapSetAimSensitivity(0.4f);
    imapSetControlCalibration(key("a"), 0.1f, 0.9f, 0.3f, 0.7f);
    float low, high, bx, by;
    imapGetControlCalibration(key("a"), &low, &high, &bx, &by);
    EXPECT_FLOAT_EQ(low, 0.1f);
    EXPECT_FLOAT_EQ(by, 0.7f);
    vy7KeymapKill();
    calibrationSet* saved = imapReadCalibration("cfml/global.calib");
    ASSERT_NE(saved, nullptr);
    // The single mouse sensitivity is stored under mouseYScale and the aim sensitivity under
    // aimScale1.
    EXPECT_FLOAT_EQ(saved->mouseYScale, 2.5f);
    EXPECT_FLOAT_EQ(saved->aimScale1, 0.4f);
    imapFreeCalibration(saved);

    // None held: defaults, nothing stored.
    EXPECT_FLOAT_EQ(imapGetMouseSensitivity(), 1.5f);
    EXPECT_FLOAT_EQ(imapGetAimSensitivity(), 0.9f);
    // Must leave no trace: after the next start the value read back is the 2.5 saved before, not
    // 9.
    imapSetMouseSensitivity(9.0f);
    imapGetControlCalibration(key("a"), &low, &high, &bx, &by);
    // The 0.9 set above is gone with the held set, and a control without calibration reads as
    // zero.
    EXPECT_FLOAT_EQ(high, 0.0f);

    // Loading a vehicle's key maps saves the held set first, so the game applies it.
    ASSERT_EQ(vy7KeymapInit(0), 0);
    EXPECT_FLOAT_EQ(imapGetMouseSensitivity(), 2.5f);
    imapSetMouseSensitivity(3.0f);
    ASSERT_EQ(imapLoadKeymaps(-1), 0);
    EXPECT_FLOAT_EQ(imapMouseScale, 3.0f);
    // The load has handed the set over, so imapMouseScale has the new value while the getter is
    // back at its default of 1.5.
    EXPECT_FLOAT_EQ(imapGetMouseSensitivity(), 1.5f);
}

// Drives the time keys frame by frame through the fake keyboard, starting each test in the game,
// offline, at noon and at normal speed.
class TimeKeys : public InputFixture {
protected:
    void SetUp() override
    {
        // The base comes first, because start() needs the host and back end it installs.
        InputFixture::SetUp();
        start();
        imapInit();
        rnmainOnline = 0;
        todSetTime(43200);
        todSetRate(1.0f);
        uiSetInGameStandIn(true);
        // A frame with nothing down: keys an earlier test left held are released, so the first
        // press of this test is a new one.
        frame({});
        history.SetFrameDirect(0, 0, 400, 300);
        chatResetHistoryForTest();
        chatSetHistoryView(&history);
        // Fixed texts, so the lines expected in the chat do not depend on a language file.
        uiLocSetForTest("loc.english.13", u"fast clock on");
        uiLocSetForTest("loc.english.14", u"fast clock off");
        // As a sky update with both lights would leave it: an F11 has to ask for the relight.
        skyRelightDoneForTest();
    }
    void TearDown() override
    {
        // The view is a member of the fixture, so the chat has to let go of it before the fixture
        // is destroyed.
        chatSetHistoryView(nullptr);
        chatResetHistoryForTest();
        uiLocClearForTest();
        uiSetInGameStandIn(false);
        imapKill();
        rnmainOnline = 0;
        InputFixture::TearDown();
    }
    // The chat's lines, in UTF-8 (the texts here are ASCII).
    std::vector<std::string> chat()
    {
        std::vector<std::string> out;
        for (const Chat::ChatLine& l : chatHistory())
            out.emplace_back(l.text.begin(), l.text.end());
        return out;
    }
    // One frame with these scan codes down.
    void frame(std::initializer_list<int> down)
    {
        // Each call gives the whole keyboard: a key not listed is up. A new press therefore needs
        // a frame without the key before it.
        memset(fake.keyboard()->keys, 0, 256);
        for (int k : down)
            fake.keyboard()->keys[k] = 0x80;
        imapSetTimeOfDay();
    }
    uint32_t now()
    {
        uint32_t t = 0;
        todGetTime(&t);
        return t;
    }
    Trel::ListView history;
};

// The screenshot handler's calls: value, code and the three extra values.
std::vector<std::array<int, 5>> g_shots;
// A plain function, so it records into a global; a test has to clear that first.
void recordShot(int value, int code, const int extra[3]) { g_shots.push_back({value, code, extra[0], extra[1], extra[2]}); }

TEST_F(TimeKeys, F11AddsAQuarterHourOncePerPress)
{
    // Set to 0, so the 1 found after the press can only have come from it.
    ShadowMap::instance()->forceTiles = 0;
    ASSERT_FALSE(skyRelightPending());
    // 0x57 is the scan code of F11, 0x58 that of F12 and 0x43 that of F9.
    frame({0x57});
    EXPECT_EQ(now(), 43200u + 900);
    EXPECT_TRUE(skyRelightPending());
    EXPECT_EQ(ShadowMap::instance()->forceTiles, 1);
    // Marks the relight as done, so that a pending one after the next frame would have to come
    // from the held key.
    skyRelightDoneForTest();
    frame({0x57}); // held
    EXPECT_EQ(now(), 43200u + 900);
    EXPECT_FALSE(skyRelightPending()) << "a held key relit again";
    frame({});
    todSetTime(86000);
    frame({0x57});
    // The clock wraps at midnight: 86000 + 900 = 86900, less the day's 86400, is 500.
    EXPECT_EQ(now(), (86000u + 900) % 86400);
}

TEST_F(TimeKeys, F11TellsTheNewTimeInTheChat)
{
    // From 11:44:50 a quarter on is 11:59:50: the minutes are the hour's, not the day's, and an
    // hour that is all but over is still the one before.
    const struct {
        // The remaining rows: noon plus 900 seconds is 44100, or 12:15; 86000 wraps to 500
        // seconds, or 00:08; 3000 becomes 3900, one hour and five minutes.
        uint32_t from;
        const char* line;
    } rows[] = {{43200, "Time set to 12:15"}, {42290, "Time set to 11:59"}, {86000, "Time set to 00:08"},
                {3000, "Time set to 01:05"}};
    for (const auto& row : rows) {
        todSetTime(int32_t(row.from));
        frame({0x57});
        // Releases the key, or the next row would count as held and add no line.
        frame({});
        ASSERT_FALSE(chat().empty()) << row.from;
        EXPECT_EQ(chat().back(), row.line) << row.from;
    }
    EXPECT_EQ(chat().size(), 4u) << "one line a press";
}

TEST_F(TimeKeys, F12TogglesFastTimeAndSaysSo)
{
    frame({0x58});
    EXPECT_FLOAT_EQ(todGetRate(), 100.0f);
    // Without this release the second F12 would be the same press and the clock would stay fast.
    frame({});
    frame({0x58});
    EXPECT_FLOAT_EQ(todGetRate(), 1.0f);
    EXPECT_EQ(chat(), (std::vector<std::string>{"fast clock on", "fast clock off"}));
}

TEST_F(TimeKeys, F9TakesAScreenshotOutsideTheGameOnlyOncePerPress)
{
    g_shots.clear();
    imapSetPermanentFunctionHandler(IMAP_MOM_TAKE_SCREEN_SHOT, recordShot);
    frame({0x43});
    EXPECT_TRUE(g_shots.empty()) << "in the game the key maps take it";
    frame({});
    // From here on the test is outside the game, where the key maps do not handle F9 and this code
    // takes the screenshot itself.
    uiSetInGameStandIn(false);
    frame({0x43});
    frame({0x43}); // held
    frame({});
    ASSERT_EQ(g_shots.size(), 1u);
    // A single call with value 1: neither the held frame nor the release adds another.
    EXPECT_EQ(g_shots[0], (std::array<int, 5>{1, IMAP_MOM_TAKE_SCREEN_SHOT, 0, 0, 0}));
    rnmainOnline = 1;
    frame({0x43});
    EXPECT_EQ(g_shots.size(), 2u) << "online too";
    // The screenshot key must not touch the clock or the chat.
    EXPECT_FLOAT_EQ(todGetRate(), 1.0f);
    EXPECT_EQ(now(), 43200u);
    EXPECT_TRUE(chat().empty());
}

// Binds F12 and F11 to other functions and checks that neither also works as a time key.
TEST_F(TimeKeys, KeysTheKeyMapsBindKeepOnlyTheirMappedFunction)
{
    keymap* map = keymapCreate();
    keymapEntry shot{};
    shot.functionCode = IMAP_MOM_TAKE_SCREEN_SHOT;
    shot.keymapType = KEYMAP_KEYPRESS;
    shot.numKeys = 1;
    shot.keys[0] = IAC_F12;
    keymapEntry stats = shot;
    stats.functionCode = IMAP_SHOW_STATS;
    stats.keys[0] = IAC_F11;
    ASSERT_EQ(keymapInsert(map, shot), 0);
    ASSERT_EQ(keymapInsert(map, stats), 0);
    // Puts the map in force; until then its bindings do not hold the keys back.
    ASSERT_EQ(imapSetSourceSlot(map, 0), 0);
    frame({0x58});
    frame({});
    frame({0x57});
    EXPECT_FLOAT_EQ(todGetRate(), 1.0f) << "the screenshot key toggled the fast clock";
    EXPECT_EQ(now(), 43200u) << "the statistics key moved the clock";
    EXPECT_FALSE(skyRelightPending());
    EXPECT_TRUE(chat().empty());
    // Once the maps let the keys go, they are the time keys again.
    ASSERT_EQ(imapSetSourceSlot(nullptr, 0), 0);
    // F11 is still down from the frame above, so everything is released before the next press.
    frame({});
    frame({0x58});
    EXPECT_FLOAT_EQ(todGetRate(), 100.0f);
    // Freed only now that slot 0 no longer refers to it.
    keymapFree(map);
}

TEST_F(TimeKeys, OnlineTheTimeKeysDoNothing)
{
    rnmainOnline = 1;
    // Both keys in one frame; online neither may move the clock, change its speed or write to the
    // chat.
    frame({0x57, 0x58});
    EXPECT_EQ(now(), 43200u);
    EXPECT_FLOAT_EQ(todGetRate(), 1.0f);
    EXPECT_FALSE(skyRelightPending());
    EXPECT_TRUE(chat().empty());
}

} // namespace
