// Key maps of the player's vehicle: which control sets fill the slots for each kind of vehicle,
// the voice functions without a vehicle, calibration precedence, and user files kept inside
// the user's "cfml" folder.
#include "app/look.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "input/controlset.h"
#include "input/iac.h"
#include "input/imap.h"
#include "input/imapname.h"
#include "input/keymaps.h"
#include "veh/vehtype.h"
#include "../../../tests/fakes/vehtype_fake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Handlers are plain function pointers without a context argument, so what they record has to live
// in a global.
std::set<std::string> g_called;
// Calls with value 0 are ignored, and the set folds repeated calls of one function into a single
// entry.
void record(int value, int code, const int*)
{
    if (value)
        g_called.insert(vy7FunctionControlName(code));
}

// One function per file, each on its own key, so the handler calls show which files were read.
const struct {
    // Relative to the test root. Rows naming the same file are merged into one document by SetUp.
    const char* file;
    const char* function;
    const char* key;
} kFiles[] = {
    {"data/cfml/general.cfml", "fpforward", "a"},       {"user/cfml/general.cfml", "fpbackward", "b"},
    {"data/cfml/views.cfml", "slewviewleft", "c"},      {"user/cfml/views.cfml", "slewviewright", "d"},
    {"data/cfml/tank.cfml", "externallocked", "e"},     {"user/cfml/tank.cfml", "externalfixed", "f"},
    {"data/cfml/panzer.cfml", "setfixedcamera", "g"},   {"user/cfml/panzer.cfml", "slewviewup", "h"},
    {"data/cfml/inf.cfml", "fpcrouch", "i"},            {"data/cfml/rifleman.cfml", "fpprone", "j"},
    {"data/cfml/sea.cfml", "ivctransmitchat", "k"},     {"user/cfml/views.cfml", "ivctransmitradio", "l"},
};
// Must list every key used in kFiles: a key left out is never pressed, and its file would look as
// if it had not been read.
const char* const kKeys = "abcdefghijkl";

// Builds a data tree and a user tree of control files, a small vehicle table and a running input
// map whose functions all report to record(). Tests load a vehicle by its table index and then
// look at which functions fire.
class LoadKeymaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("loadkeymaps_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data" / "cfml");
        fs::create_directories(root / "user" / "cfml");
        savedData = appDataDir;
        savedUser = appUserDir;
        appDataDir = (root / "data").string();
        appUserDir = (root / "user").string();
        fsSetMode(0);
        // No preset here requires a device, so each group's only preset is the one selected. The
        // list names data files only; the user files are found without being listed.
        std::ofstream(root / "data/cfml/presets.xml")
            << "<presets><category name='general'><preset path='general.cfml'/></category>"
               "<category name='views'><preset path='views.cfml'/></category>"
               "<category name='tank'><preset path='tank.cfml'/></category>"
               "<category name='infantry'><preset path='inf.cfml'/></category>"
               "<category name='sea'><preset path='sea.cfml'/></category></presets>";
        // Bodies are gathered per file first because opening a stream truncates: written row by
        // row, user/cfml/views.cfml would keep key l and lose key d.
        std::map<std::string, std::string> bodies;
        for (const auto& f : kFiles)
            bodies[f.file] += std::string("<control function='") + f.function + "'><key>" + f.key + "</key></control>";
        for (const auto& [file, body] : bodies)
            std::ofstream(root / file) << "<?xml version='1.0'?><controlset>" << body << "</controlset>";
        // The order matters, since tests pass these indices: 0 panzer, 1 rifleman, 2 the hidden
        // tank, 3 observer, 4 "../escape", 5 boat. Index 6 is the first one out of range.
        std::vector<VehicleType> types;
        types.push_back(fakeVehicleType(4, "panzer", "tank"));
        types.push_back(fakeVehicleType(2, "rifleman"));
        types.push_back(fakeVehicleType(4, "hiddentank", "tank", true));
        types.push_back(fakeVehicleType(1, "observer"));
        types.push_back(fakeVehicleType(4, "../escape", "tank"));
        types.push_back(fakeVehicleType(5, "boat"));
        vehtypeSetTable(std::move(types));
        imapInit();
        imapLoadPresets();
        // The table ends at a row whose code is 0. One handler can serve every row because it is
        // given the function code.
        for (const ImapFunctionRow* r = imapFunctionTable; r->code; ++r)
            imapSetFunctionHandler(r->code, record);
        imapEnableInput(1);
        imapEnableInputGroup2(1);
    }
    void TearDown() override
    {
        imapKill();
        vehtypeSetTable({});
        appDataDir = savedData;
        appUserDir = savedUser;
        fs::remove_all(root);
    }
    // Presses and releases every test key and gathers the functions that fired.
    std::set<std::string> fired()
    {
        // An empty pass runs first and its calls are cleared, so anything still pending from the
        // load is not counted as a key press.
        imapProcessIAC(nullptr, 0);
        g_called.clear();
        for (const char* k = kKeys; *k; ++k) {
            ImapControlDescription d{0, IMAP_DEVICE_KEYBOARD, 0, 0};
            uint32_t code = 0;
            char text[2] = {*k, 0};
            // Turns the one-letter key name into the input code that the events below need.
            imapControlNameCodec(0, &code, text, 2, &d);
            // Press and release go in together, so no key is still held when the next one is
            // tried.
            IACEvent ev[2] = {{code, 1, 1}, {code, 1, 0}};
            imapProcessIAC(ev, 2);
        }
        // Returned by value, so a later call that clears g_called leaves earlier results alone.
        return g_called;
    }

    fs::path root;
    std::string savedData, savedUser;
};

TEST_F(LoadKeymaps, SlotsByVehicle)
{
    ASSERT_EQ(imapLoadKeymaps(0), 0); // tank
    // Four names, general, views, tank and panzer, each read from data and user, make eight files;
    // user views holds two functions, hence nine. The chat function is missing because only the
    // sea file binds it.
    EXPECT_EQ(fired(), (std::set<std::string>{"fpforward", "fpbackward", "slewviewleft", "slewviewright", "ivctransmitradio",
                                              "externallocked", "externalfixed", "setfixedcamera", "slewviewup"}));
    ASSERT_EQ(imapLoadKeymaps(1), 0); // infantry: no views
    // Keys c, d and l stay silent, so even the radio function bound in the user's views file is
    // gone on foot.
    EXPECT_EQ(fired(), (std::set<std::string>{"fpforward", "fpbackward", "fpcrouch", "fpprone"}));
    ASSERT_EQ(imapLoadKeymaps(-1), 0); // no vehicle: only voice functions, from every group
    // Chat comes from the sea preset and radio from the user's views file; the other functions in
    // those same files are left out.
    EXPECT_EQ(fired(), (std::set<std::string>{"ivctransmitchat", "ivctransmitradio"}));
    // With no vehicle no aiming axis is bound, and unbound axes count as sharing the mouse.
    EXPECT_EQ(imapMouseLookSharesAim(), 1);
}

TEST_F(LoadKeymaps, UnknownVehiclesKeepTheSlots)
{
    // A good load comes first, so that the failing ones have filled slots to preserve.
    ASSERT_EQ(imapLoadKeymaps(1), 0);
    // The table has six entries, so 6 is the first index past the end; the larger values check
    // that no bound is crossed further out.
    EXPECT_EQ(imapLoadKeymaps(6), -1);
    EXPECT_EQ(imapLoadKeymaps(512), -1);
    EXPECT_EQ(imapLoadKeymaps(0x7FFFFFFF), -1);
    EXPECT_EQ(fired(), (std::set<std::string>{"fpforward", "fpbackward", "fpcrouch", "fpprone"}));
}

TEST_F(LoadKeymaps, GroupVehicles)
{
    // The second argument counts the visible vehicles of the group, while the result is an index
    // into the whole table.
    EXPECT_EQ(imapGroupVehicle(3, 0), 0);
    EXPECT_EQ(imapGroupVehicle(3, 1), 4); // the hidden one is skipped
    EXPECT_EQ(imapGroupVehicle(3, 2), -1);
    EXPECT_EQ(imapGetKeymapVehicles(3, 1), vehtypeGetByIndex(4));
    EXPECT_EQ(imapGetKeymapVehicles(3, 2), nullptr);
    EXPECT_EQ(imapGroupVehicle(6, 0), 1);
    // Group 0 is valid but has no vehicles; a negative ordinal and an unknown group give the same
    // -1.
    EXPECT_EQ(imapGroupVehicle(0, 0), -1);
    EXPECT_EQ(imapGroupVehicle(3, -1), -1);
    EXPECT_EQ(imapGroupVehicle(9, 0), -1);
}

TEST_F(LoadKeymaps, CalibrationPrecedence)
{
    // Three levels are tried: the global file gives way to the vehicle's file, and that one to the
    // group's.
    std::ofstream(root / "user/cfml/global.calib") << "0,1.0\n";
    std::ofstream(root / "user/cfml/panzer.calib") << "0,2.0\n";
    ASSERT_EQ(imapLoadKeymaps(0), 0);
    EXPECT_FLOAT_EQ(imapMouseScale, 2.0f);
    // panzer.calib still says 2.0, so reading 3.0 shows that the group's file wins. The third
    // number of the second row is the one that reaches imapAimScalar.
    std::ofstream(root / "user/cfml/tank.calib") << "0,3.0\n0x80000000,3.0,0.25\n";
    ASSERT_EQ(imapLoadKeymaps(0), 0);
    EXPECT_FLOAT_EQ(imapMouseScale, 3.0f);
    EXPECT_FLOAT_EQ(imapAimScalar, 0.25f);
    // The rifleman has no calibration file for himself or his group, so the scale returns to the
    // global 1.0 and the tank's 3.0 does not linger.
    ASSERT_EQ(imapLoadKeymaps(1), 0);
    EXPECT_FLOAT_EQ(imapMouseScale, 1.0f);
}

TEST_F(LoadKeymaps, ObserverGetsTheFixedMouseMap)
{
    ASSERT_EQ(imapLoadKeymaps(3), 0);
    // None of the control files written by SetUp binds the wheel, so a reaction to it can only
    // come from the fixed map.
    IACEvent wheel[2] = {{IAC_MOUSE_WHEEL_UP, 1, 1}, {IAC_MOUSE_WHEEL_UP, 1, 0}};
    g_called.clear();
    imapProcessIAC(wheel, 2);
    EXPECT_EQ(g_called, (std::set<std::string>{"changefovup"}));
}

TEST_F(LoadKeymaps, UserFilesStayInTheCfmlFolder)
{
    // The test owns this map and frees it at the end; writing it to several files does not use it
    // up.
    keymap* map = keymapCreate();
    keymapEntry e{};
    e.functionCode = imapFunctionByName("fpwalk");
    e.keymapType = KEYMAP_KEYPRESS;
    e.numKeys = 1;
    e.keys[0] = 1;
    keymapInsert(map, e);
    // Vehicle -1 selects the group's own file, here tank.cfml.
    EXPECT_EQ(imapWriteKeymapFile(map, 3, -1), 0);
    EXPECT_TRUE(fs::exists(root / "user/cfml/tank.cfml"));
    EXPECT_EQ(imapWriteKeymapFile(map, 9, -1), -1);
    // Ordinals count the group's visible members: panzer, then "../escape".
    EXPECT_EQ(imapWriteKeymapFile(map, 3, 1), -1);
    // Joined to user/cfml, the name "../escape" would land one folder up, which is why the check
    // looks there.
    EXPECT_FALSE(fs::exists(root / "user/escape.cfml"));
    // Only two visible vehicles exist, ordinals 0 and 1, so 2 is refused.
    EXPECT_EQ(imapWriteKeymapFile(map, 3, 2), -1);
    EXPECT_EQ(imapWriteKeymapFile(map, 0, 0), -1); // "general" has no vehicles
    EXPECT_EQ(imapWriteKeymapFile(map, 3, 0), 0);
    EXPECT_TRUE(fs::exists(root / "user/cfml/panzer.cfml"));
    keymapFree(map);
}

} // namespace

namespace {

TEST_F(LoadKeymaps, AimingAxesSharingMouseLook)
{
    const struct {
        const char* body;
        int shared;
    } rows[] = {
        {"", 1}, // unbound
        {"<control function='mouselookx'><mouseaxis>x</mouseaxis></control>"
         "<control function='turretraverse'><mouseaxis>x</mouseaxis></control>"
         "<control function='turretelevate'><mouseaxis>y</mouseaxis></control>",
         1},
        {"<control function='mouselookx'><mouseaxis>x</mouseaxis></control>"
         "<control function='turretraverse'><joyaxis>x</joyaxis></control>"
         "<control function='turretelevate'><joyaxis>y</joyaxis></control>",
         0},
    };
    for (const auto& row : rows) {
        // Replaces the user's file for vehicle 0. The other files bind letter keys only, so every
        // axis binding comes from this row.
        std::ofstream(root / "user/cfml/panzer.cfml") << "<controlset>" << row.body << "</controlset>";
        // Bindings are taken from disk during the load, so each row needs a fresh one.
        ASSERT_EQ(imapLoadKeymaps(0), 0);
        EXPECT_EQ(imapMouseLookSharesAim(), row.shared) << row.body;
    }
    // The soldier's aim axes: the look module is told too.
    const struct {
        const char* body;
        // One aiming axis on the mouse look axis is enough for 1, and so is one axis left unbound;
        // 0 needs both axes bound away from it.
        int shared;
    } soldier[] = {
        {"<control function='mouselookx'><mouseaxis>x</mouseaxis></control>"
         "<control function='fptorsohorizontalaxis'><joyaxis>x</joyaxis></control>"
         "<control function='fptorsoverticalaxis'><joyaxis>y</joyaxis></control>",
         0},
        {"<control function='mouselookx'><mouseaxis>x</mouseaxis></control>"
         "<control function='fptorsohorizontalaxis'><mouseaxis>x</mouseaxis></control>"
         "<control function='fptorsoverticalaxis'><joyaxis>y</joyaxis></control>",
         1},
        {"<control function='fptorsohorizontalaxis'><joyaxis>x</joyaxis></control>", 1}, // one axis unbound
    };
    for (const auto& row : soldier) {
        // Starts the look module at the opposite value, for example 1 when 0 is expected, so the
        // check below passes only if the load really sets it.
        lookSetAimSharesMouseLook(1 - row.shared);
        // The user's file carries the group name, infantry, unlike the data preset, whose file is
        // inf.cfml.
        std::ofstream(root / "user/cfml/infantry.cfml") << "<controlset>" << row.body << "</controlset>";
        ASSERT_EQ(imapLoadKeymaps(1), 0);
        EXPECT_EQ(imapTorsoSharesMouse(), row.shared) << row.body;
        EXPECT_EQ(lookGetAimSharesMouseLook(), row.shared) << row.body;
    }
}

} // namespace
