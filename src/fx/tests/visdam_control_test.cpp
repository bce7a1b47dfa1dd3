// Vehicle control table: its rows, the control-file reader and the generic handler's filtering
// by crew position and control lock.
#include "fx/visdam_control.h"
#include "input/imapbind.h"

#include "core/appdirs.h"
#include "core/fs.h"
#include "app/gmlp.h"
#include "hud/hudswitch.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "input/imap.h"
#include "ml/ez.h"
#include "ml/ezmanager.h"
#include "script/scenario.h"
#include "script/tutevent.h"
#include "ui/uikeymap.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include "../../../tests/fakes/tutorial_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Group {
    uint32_t kind, mode;
    const char* rows; // "name hexcode ..."
};
// The controls as listed for the table, in its order.
const Group kGroups[] = {
        {0, 1, "gearhandle 1 hatchcontrol 6 canopycontrol 7 bombsightlock 8 divebrakes 9 taillock C shiftup 10 shiftdown 11 reverse 12 bombbaydoor D deployweapon E towbar F ridetransport 16 stukasiren E00 cycleammo 402 rangefind 403 mobilespawn 1B"},
        {0, 1, "supercharger1 F00 supercharger2 F01 superchargern F02 ordtrigger F08 ordselector F09 autodive F0A"},
        {0, 0, "map F0B"},
        {1, 5, "aileron C00 elevator C01 rudder C02"},
        {1, 1, "throttle C03 winch C14 flapcontrol C08 flapexecute F0C enginerpm F11 steering C0C elevtrim C0F ailerontrim C10 ruddertrim C11"},
        {1, 4, "gas C04 clutch C05 leftbrake C09 rightbrake C0A bothbrake C0B"},
        {1, 2, "turretraverse C0D turretelevate C0E turretraversesecondary F0F turretelevatesecondary F10 atgunleftright C12 atgunforwardbackwards C13"},
        {1, 0, "lefttrackclutch C06 righttrackclutch C07 fptorsoverticalaxis B00 fptorsohorizontalaxis B01"},
        {1, 0, "mouselookx 71C mouselooky 71D mouselookz 71E ezmove 4000 ezturn 4001 ezcamerax 4005 ezcameray 4006"},
        {2, 1, "primarytrigger 404 secondarytrigger 405 engstart A togglewepmode 13 adjustpropup F0D adjustpropdown F0E gunsightrangeinc 501 gunsightrangedec 500 gunsightconvinc 50C gunsightconvdec 50D bombsightspeedinc 503 bombsightspeeddec 502 bombsightaltinc 505 bombsightaltdec 504 targetspeedinc 506 targetspeeddec 507 targetangleinc 508 targetangledec 509 targetmarkbearing 50A targetcalcsolution 50B torpedodepthinc 14 torpedodepthdec 15 jettison 406 autopilotlevel 17 autopilotangle 18 autopilotspeed 19 autopilotwingman 1A"},
        {2, 0, "fpcrouch 802 fpfast 800 fpautorun 801 fprelaxed 811 fpwalk 812 fpprone 803 fpforward 804 fpbackward 805 fpturnright 808 fpturnleft 809 fpstraferight 806 fpstrafeleft 807 fpleanright 814 fpleanleft 813 fpgunsight 80F fpfire 810 fplookleft 80A fplookright 80B fpreload 80D fpdeploy 80E fpweapon0 900 fpweapon1 901 fpweapon2 902 fpweapon3 903 fpweapon4 904 fpweapon5 905 fpweapon6 906 fpweapon7 907 fpweapon8 908 fpweapon9 909 fpnextweapon 815 fpprevweapon 816 fpcedouble 90A fpcegetdown 90B fpcehalt 90C fpcemoveout 90D fpceammo 90E fpcejump 90F fprideunridevehicle 80C clonevehicle 309"},
        {2, 0, "togglemouselook 71B ezaction1 4002 ezaction2 4003 ezfreelook 4004 eznextpos 4007 ezprevpos 4008 ezengine 4009"},
        {3, 0, "lookviewone 700 lookviewtwo 701 lookviewthree 702 lookviewfour 703 lookviewfive 704 lookviewsix 705 lookviewseven 706 lookvieweight 707 lookviewnine 708 lookviewten 709 lookvieweleven 70A lookviewtwelve 70B lookviewthirteen 70C lookviewfourteen 70D lookviewfifteen 70E lookviewsixteen 70F lookviewseventeen 710 lookvieweightteen 711 lookviewnineteen 712 lookviewtwenty 713 lookviewtwentyone 714 lookviewtwentytwo 715 lookviewtwentythree 716 lookviewtwentyfour 717"},
        {3, 0, "gunsightview 401 instrumentview 400"},
        {3, 0, "positionone 600 positiontwo 601 positionthree 602 positionfour 603 positionfive 604 positionsix 605 positionseven 606 positioneight 607 positionnine 608 positionten 609"},
        {3, 0, "showgui 200 guicursor 201 guichatwindow 202 showradiobuffer 203 showingamemap 300 showingamekeymapper 407 changehudmode 302 resethud 303 changehudwpmode 30B changechatheight 308 externallocked 103 externalrubberband 104 externalfixed 105 setfixedcamera 10E slewviewleft 106 slewviewright 107 slewviewup 108 slewviewdown 109 slewviewin 10A slewviewout 10B rollviewright 10D rollviewleft 10C changefov 10F toggleinternalexternalviews 100"},
};
// The rows that have no handler of their own.
const char* const kNoHandler[] = {"supercharger1", "supercharger2", "superchargern", "ordtrigger", "ordselector",
                                  "autodive", "map", "mouselookx", "mouselooky", "mouselookz", "ezmove", "ezturn",
                                  "ezcamerax", "ezcameray", "togglemouselook", "ezaction1", "ezaction2",
                                  "ezfreelook", "eznextpos", "ezprevpos", "ezengine"};

struct Call {
    int value, code;
    bool operator==(const Call& o) const { return value == o.value && code == o.code; }
};
std::vector<Call> g_calls;
void record(int value, int code, const int*) { g_calls.push_back({value, code}); }

class ClaimingEz : public EZManager {
public:
    bool claimsControlCode(int code) override { return code == claimed; }
    bool allowsControl(int position, const char* key, const char* value) override
    {
        asked.push_back(std::to_string(position) + " " + key + " " + value);
        return std::strcmp(value, "gas") != 0;
    }
    int claimed = 0;
    std::vector<std::string> asked;
};

class VisdamControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = appDataDir;
        root_ = std::filesystem::temp_directory_path() / ("visdamctl_" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        appDataDir = root_.string();
        fsSetMode(0);
        std::snprintf(type_.Id, sizeof type_.Id, "Tank");
        std::snprintf(type_.folder, sizeof type_.folder, "de/Tank");
        std::snprintf(type_.controlFile, sizeof type_.controlFile, "t.control");
        type_.Type = VEH_TYPE_GROUND;
        table_ = const_cast<VehicleControlDef*>(visdamControlTable());
        for (VehicleControlDef* r = table_; r->code != 0; ++r)
            saved_rows_.push_back(*r);
        g_calls.clear();
        persGetPlayerState()->crewPosition = 0;
        // No own vehicle, and a player fit to act, whatever earlier tests left.
        persSetPlayerVehicleStandIn(nullptr);
        visdamFollowOwnVehicle();
        persResetCrewConditions();
        persUpdateCrewConditions();
        ASSERT_EQ(persGetStateCode(), 0);
    }
    void TearDown() override
    {
        for (size_t i = 0; i < saved_rows_.size(); ++i)
            table_[i] = saved_rows_[i];
        persSetPlayerVehicleStandIn(nullptr);
        visdamFollowOwnVehicle(); // forgets the test's own vehicle
        vehSetBailedOutStandIn(0);
        visdamClearControlEnables();
        persResetCrewConditions();
        persUpdateCrewConditions();
        persGetPlayerState()->crewPosition = 0;
        ezSetCurrentManager(nullptr);
        ezLevel = 0;
        appDataDir = saved_;
        std::filesystem::remove_all(root_);
    }
    // The player, in no vehicle, takes a head hit of the amount (0: none): shock is all of it, so
    // the crew condition is there from the next update on.
    static void hit(double amount)
    {
        persResetCrewConditions();
        if (amount > 0)
            persApplyDamage(amount, 0, 0);
        persUpdateCrewConditions();
    }
    void file(const std::string& text, const char* name = "t.control")
    {
        const auto path = root_ / "vehicles/de/Tank" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    VehicleControlDef* row(const char* name)
    {
        for (VehicleControlDef* r = table_; r->code != 0; ++r)
            if (std::strcmp(r->name, name) == 0)
                return r;
        ADD_FAILURE() << name;
        return table_;
    }
    // The controls enabled for position index k, in table order.
    std::string enabled(int k) const
    {
        std::string out;
        for (const VehicleControlDef* r = table_; r->code != 0; ++r)
            if (r->enables[k])
                out += (out.empty() ? "" : " ") + std::string(r->name);
        return out;
    }
    // The named rows call the recorder and are enabled for position index k.
    void recordOn(std::initializer_list<const char*> names, int k = 0)
    {
        for (const char* n : names) {
            row(n)->handler = record;
            row(n)->enables[k] = 1;
        }
    }

    std::string saved_;
    std::filesystem::path root_;
    VehicleType type_;
    VehicleControlDef* table_ = nullptr;
    std::vector<VehicleControlDef> saved_rows_;
};

TEST_F(VisdamControl, EveryRowInOrderWithUniqueNamesAndCodes)
{
    const VehicleControlDef* r = visdamControlTable();
    std::set<std::string> names;
    std::set<uint32_t> codes;
    for (const Group& g : kGroups) {
        std::istringstream in(g.rows);
        std::string name, hex;
        while (in >> name >> hex) {
            ASSERT_NE(r->code, 0u) << "table ends before " << name;
            EXPECT_STREQ(r->name, name.c_str());
            EXPECT_EQ(r->code, std::stoul(hex, nullptr, 16)) << name;
            EXPECT_EQ(r->kind, g.kind) << name;
            EXPECT_EQ(r->mode, g.mode) << name;
            EXPECT_EQ(visdamFindControlCode(name.c_str()), int(r->code));
            names.insert(r->name);
            codes.insert(r->code);
            ++r;
        }
    }
    EXPECT_EQ(r->code, 0u) << "rows beyond the list: " << r->name;
    EXPECT_EQ(names.size(), 192u);
    EXPECT_EQ(codes.size(), 192u);
    for (const char* n : kNoHandler)
        EXPECT_EQ(row(n)->handler, nullptr) << n;
    for (const char* n : {"gearhandle", "aileron", "gas", "turretraverse", "primarytrigger", "clonevehicle"})
        EXPECT_NE(row(n)->handler, nullptr) << n;
    EXPECT_EQ(visdamFindControlCode("Aileron"), -1);
    EXPECT_EQ(visdamFindControlCode("aileronx"), -1);
    EXPECT_EQ(visdamFindControlCode(""), -1);
    EXPECT_EQ(visdamFindControlCode(nullptr), -1);
}

TEST_F(VisdamControl, ControlFileEnablesPerPosition)
{
    struct Case {
        std::string text;
        int result;
        std::vector<std::string> enabled; // positions 1, 2, 3
    } cases[] = {
        {"# crew\ncontrol = gas\nposition = 1\ncontrol = gas\n#control = clutch\ncontrol=aileron\n"
         "position=3\nezcontrol = rudder\ncontrol = nosuchthing\nother = clutch\ncontrol = lookviewone\n",
         0, {"aileron gas", "", "rudder lookviewone"}},
        // Whitespace around names and values, CR LF line ends.
        {"position = 2\r\n  control  =  throttle  \r\ncontrol = Throttle\r\n", 0, {"", "throttle", ""}},
        // Out-of-range positions are logged and their lines ignored until a good one.
        {"position = 0\ncontrol = gas\nposition = 18\ncontrol = clutch\nposition = 2x\ncontrol = rudder\n"
         "position = -1\ncontrol = winch\nposition = 17\ncontrol = winch\nposition = 2\ncontrol = steering\n",
         0, {"", "steering", ""}},
        // Empty names and values, and a line without "=".
        {"position = 1\n= gas\ncontrol =\ncontrol\n=\n control = gas \n", 0, {"gas", "", ""}},
        // Lines are read 255 characters at a time.
        {"position = 1\ncontrol = gas" + std::string(300, ' ') + "\ncontrol = " + std::string(260, 'x') + "\n", 0,
         {"gas", "", ""}},
        {"control = gas\n# no position\n", 1, {"", "", ""}},
        {"", 1, {"", "", ""}},
    };
    for (const Case& c : cases) {
        file(c.text);
        row("clutch")->enables[0] = 1; // left over from the previous vehicle
        EXPECT_EQ(visdamLoadControlFile(&type_), c.result) << c.text;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(enabled(k), c.enabled[k]) << c.text << " position " << k + 1;
        if (c.text.find("position = 17") != std::string::npos) {
            EXPECT_EQ(row("winch")->enables[16], 1);
        }
    }
}

TEST_F(VisdamControl, FilesThatCantBeReadLeaveEverythingDisabled)
{
    file("position = 1\ncontrol = gas\n");
    file("position = 1\ncontrol = gas\n", "../../x.control");
    row("gas")->enables[0] = 1;
    EXPECT_EQ(visdamLoadControlFile(nullptr), 1);
    EXPECT_EQ(enabled(0), "");
    for (const char* name : {"missing.control", "../../x.control", "/etc/passwd"}) {
        row("gas")->enables[0] = 1;
        std::snprintf(type_.controlFile, sizeof type_.controlFile, "%s", name);
        EXPECT_EQ(visdamLoadControlFile(&type_), 1) << name;
        EXPECT_EQ(enabled(0), "") << name;
    }
    std::snprintf(type_.controlFile, sizeof type_.controlFile, "t.control");
    std::snprintf(type_.folder, sizeof type_.folder, "../de/Tank");
    EXPECT_EQ(visdamLoadControlFile(&type_), 1);
}

TEST_F(VisdamControl, TheSimplifiedControllerDecidesWhileReading)
{
    ClaimingEz ez;
    ezSetCurrentManager(&ez);
    ezLevel = 2;
    file("position = 2\nfoo = clutch\ncontrol = gas\nezcontrol = rudder\n");
    EXPECT_EQ(visdamLoadControlFile(&type_), 0);
    EXPECT_EQ(enabled(1), "rudder clutch");
    EXPECT_EQ(ez.asked, (std::vector<std::string>{"2 foo clutch", "2 control gas", "2 ezcontrol rudder"}));

    // A soldier, or simplified controls not in use: only the two keys count.
    type_.Type = VEH_TYPE_PERSON;
    EXPECT_EQ(visdamLoadControlFile(&type_), 0);
    EXPECT_EQ(enabled(1), "rudder gas");
    type_.Type = VEH_TYPE_GROUND;
    ezLevel = 0;
    EXPECT_EQ(visdamLoadControlFile(&type_), 0);
    EXPECT_EQ(enabled(1), "rudder gas");
    EXPECT_EQ(ez.asked.size(), 3u);
}

TEST_F(VisdamControl, OnlyTheEnabledPositionGetsTheInput)
{
    row("throttle")->handler = record;
    row("throttle")->enables[1] = 1;
    persGetPlayerState()->crewPosition = 0;
    EXPECT_EQ(visdamControlHandler(500, 0xC03, nullptr), 0);
    EXPECT_TRUE(g_calls.empty());
    persGetPlayerState()->crewPosition = 1;
    visdamControlHandler(500, 0xC03, nullptr);
    EXPECT_EQ(g_calls, (std::vector<Call>{{500, 0xC03}}));
    // A crew position outside the control file's 17 gets nothing, whatever is enabled.
    g_calls.clear();
    for (int k = 0; k < VISDAM_CONTROL_POSITIONS; ++k)
        row("throttle")->enables[k] = 1;
    for (int k : {-1, 17, 18}) {
        persGetPlayerState()->crewPosition = k;
        visdamControlHandler(500, 0xC03, nullptr);
    }
    EXPECT_TRUE(g_calls.empty());
    persGetPlayerState()->crewPosition = 1;
    visdamControlHandler(500, 0xC03, nullptr);
    // An enabled row without a handler, and codes the table doesn't have, do nothing.
    row("map")->enables[1] = 1;
    visdamControlHandler(1, 0xF0B, nullptr);
    visdamControlHandler(1, 0x12345, nullptr);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(VisdamControl, LockedControlsForceOrIgnoreByMode)
{
    recordOn({"aileron", "turretraverse", "gas", "throttle", "primarytrigger", "gearhandle", "lefttrackclutch"});
    row("lefttrackclutch")->mode = 3; // no row has mode 3 of its own
    hit(40); // out cold
    ASSERT_EQ(persGetStateCode(), 1);
    struct Case {
        int value, code;
        std::vector<Call> calls;
    } cases[] = {
        {700, 0xC00, {{0, 0xC00}}},       // mode 5: centred
        {-300, 0xC0D, {{0, 0xC0D}}},      // mode 2: centred
        {250, 0xC04, {{-1000, 0xC04}}},   // mode 4: released
        {250, 0xC06, {{1000, 0xC06}}},    // mode 3: full
        {800, 0xC03, {}},                 // mode-1 axis: ignored
        {1, 0x404, {}},                   // mode-1 press: ignored
        {0, 0x404, {{0, 0x404}}},         // its release still goes through
        {1, 0x1, {}},                     // mode-1 button press: ignored
    };
    for (const Case& c : cases) {
        g_calls.clear();
        visdamControlHandler(c.value, c.code, nullptr);
        EXPECT_EQ(g_calls, c.calls) << c.value << " " << std::hex << c.code;
    }
    hit(0);
    g_calls.clear();
    visdamControlHandler(250, 0xC04, nullptr);
    visdamControlHandler(800, 0xC03, nullptr);
    EXPECT_EQ(g_calls, (std::vector<Call>{{250, 0xC04}, {800, 0xC03}}));
}

TEST_F(VisdamControl, StickAxesScale)
{
    recordOn({"aileron", "throttle"});
    // Fit: the scale is 1, and the rounding shows at the ends.
    for (auto [value, expect] : {std::pair{999, 999}, {-1000, -999}, {-3, -2}}) {
        g_calls.clear();
        visdamControlHandler(value, 0xC00, nullptr);
        EXPECT_EQ(g_calls, (std::vector<Call>{{expect, 0xC00}})) << value;
    }
    // Dazed but not out: the stick answers by the player view's control scale, the throttle (mode 1)
    // in full.
    float last = 1;
    for (double amount : {8.0, 12.0, 16.0}) {
        hit(amount);
        float scale = -1;
        int locked = -1;
        persGetControlLock(&scale, &locked);
        ASSERT_EQ(locked, 0) << amount;
        ASSERT_GT(scale, 0.05f) << amount;
        ASSERT_LT(scale, last) << amount;
        last = scale;
        for (int value : {999, -700, 300}) {
            g_calls.clear();
            visdamControlHandler(value, 0xC00, nullptr);
            visdamControlHandler(value, 0xC03, nullptr);
            const int scaled = int(std::trunc(value * double(scale) + 0.5));
            EXPECT_EQ(g_calls, (std::vector<Call>{{scaled, 0xC00}, {value, 0xC03}})) << amount << " " << value;
            EXPECT_NE(scaled, value);
        }
    }
}

TEST_F(VisdamControl, ButtonsActOnPressWithZeroAfterTheTutorialEvent)
{
    recordOn({"gearhandle", "gas"});
    TutorialProbe probe({TUT_EVENT_INPUT});
    visdamControlHandler(1, 0x1, nullptr);
    visdamControlHandler(0, 0x1, nullptr);
    visdamControlHandler(2, 0x1, nullptr);
    visdamControlHandler(-250, 0xC04, nullptr);
    EXPECT_EQ(g_calls, (std::vector<Call>{{0, 0x1}, {-250, 0xC04}}));
    EXPECT_EQ(probe.rows(), (std::vector<std::string>{"32:1 1", "32:3076 -250"}));
}

TEST_F(VisdamControl, ViewRowsAreNeverBound)
{
    imapInit();
    recordOn({"gunsightview", "showingamemap", "mouselookx"});
    visdamControlHandler(1, 0x401, nullptr);
    EXPECT_TRUE(g_calls.empty());
    visdamBindControls();
    if (ImapHandler h = imapGetFunctionHandler(0x401))
        h(1, 0x401, nullptr);
    EXPECT_TRUE(g_calls.empty());
    imapKill();
}

// The keys every vehicle has (leaving it, the HUD, the map, the key mapper) are the table's to
// bind; the input layer's start-up leaves them alone.
TEST_F(VisdamControl, BindsTheKeysOfEveryVehicle)
{
    imapInit();
    const int keys[] = {0x304, 0x302, 0x303, 0x30B, 0x306, 0x308, 0x300, 0x407};
    for (int code : keys)
        EXPECT_EQ(imapGetFunctionHandler(code), nullptr) << std::hex << code;
    visdamBindControls();
    for (int code : keys)
        EXPECT_NE(imapGetFunctionHandler(code), nullptr) << std::hex << code;
    // The waypoint key is the HUD's: a press flips the mission waypoints.
    persHUDResetSwitchesForTest();
    persHUDSwitches().missionWaypoints = true;
    imapGetFunctionHandler(0x30B)(1, 0x30B, nullptr);
    EXPECT_FALSE(persHUDSwitches().missionWaypoints);
    persHUDResetSwitchesForTest();
    imapGetFunctionHandler(0x304)(1, 0x304, nullptr);
    // The key mapper's key acts on a press only: a release leaves it shut.
    ASSERT_FALSE(uiIngameKeymapperOn());
    imapGetFunctionHandler(0x407)(0, 0x407, nullptr);
    EXPECT_FALSE(uiIngameKeymapperOn());
    imapGetFunctionHandler(0x407)(1, 0x407, nullptr);
    EXPECT_TRUE(uiIngameKeymapperOn());
    imapGetFunctionHandler(0x407)(1, 0x407, nullptr);
    EXPECT_FALSE(uiIngameKeymapperOn());
    imapKill();
}

TEST_F(VisdamControl, BindsWithAndWithoutSimplifiedControls)
{
    imapInit();
    recordOn({"mouselookx", "gas", "togglemouselook"});
    const int extra[3] = {};
    // Without a controller the mouse-look codes go to mouse look, the position keys to the crew.
    visdamBindControls();
    ASSERT_NE(imapGetFunctionHandler(0xC04), nullptr);
    imapGetFunctionHandler(0xC04)(100, 0xC04, extra);
    imapGetFunctionHandler(0x71C)(100, 0x71C, extra);
    EXPECT_EQ(g_calls, (std::vector<Call>{{100, 0xC04}}));
    EXPECT_EQ(imapGetFunctionHandler(0x600), persOnPositionKey);
    EXPECT_EQ(imapGetFunctionHandler(0x609), persOnPositionKey);

    // With one they stay with the table (and a code the controller claims goes nowhere).
    imapClearFunctionHandlers();
    ClaimingEz ez;
    ez.claimed = 0xC04;
    ezSetCurrentManager(&ez);
    visdamBindControls();
    g_calls.clear();
    imapGetFunctionHandler(0xC04)(100, 0xC04, extra);
    imapGetFunctionHandler(0x71C)(100, 0x71C, extra);
    EXPECT_EQ(g_calls, (std::vector<Call>{{100, 0x71C}}));
    EXPECT_NE(imapGetFunctionHandler(0x600), persOnPositionKey);
    imapKill();
}

TEST_F(VisdamControl, StartUpBindsAndTheCloneKeyIsOfflineOutsideTutorials)
{
    imapInit();
    const auto clone = row("clonevehicle")->handler;
    EXPECT_EQ(visdamInitControls(), 0);
    EXPECT_EQ(imapGetFunctionHandler(0x600), persOnPositionKey);
    EXPECT_EQ(imapGetFunctionHandler(0x309), clone);
    imapClearFunctionHandlers();
    {
        // A tutorial's continue key goes to the tutorial as input event 32.
        TutorialProbe probe({TUT_EVENT_INPUT});
        imapClearFunctionHandlers();
        visdamBindControls();
        EXPECT_NE(imapGetFunctionHandler(0x309), clone) << "the table's handler while a tutorial runs";
        EXPECT_NE(imapGetFunctionHandler(0x309), nullptr);
        ASSERT_NE(imapGetFunctionHandler(0x206), nullptr);
        imapGetFunctionHandler(0x206)(1, 0x206, nullptr);
        EXPECT_EQ(probe.rows(), (std::vector<std::string>{"32:518 1"}));
        // A scenario's rules script runs as a tutorial does: offline the clone key is back.
        ScenarioManager::GetInstance()->SetActive(true);
        imapClearFunctionHandlers();
        visdamBindControls();
        EXPECT_EQ(imapGetFunctionHandler(0x309), clone);
        ScenarioManager::GetInstance()->SetActive(false);
    }
    imapKill();
}

TEST_F(VisdamControl, ReleaseCentresTheStickAndClearsEverything)
{
    recordOn({"aileron", "elevator", "rudder", "gas"}, 0);
    row("aileron")->enables[2] = 1;
    visdamReleaseControls();
    EXPECT_EQ(g_calls, (std::vector<Call>{{0, 0xC00}, {0, 0xC00}, {0, 0xC01}}));
    for (int k = 0; k < VISDAM_CONTROL_POSITIONS; ++k)
        EXPECT_EQ(enabled(k), "") << k;
}

// The generated data set's control files: the first crew position holds the whole vehicle, the
// others are gunners, a soldier has the first-person controls; comments, lines before the first
// position, unknown names and an out-of-range position count for nothing.
TEST_F(VisdamControl, GeneratedControlFiles)
{
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_vehdata.py " + root_.string() +
                            " --types 12 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
    ASSERT_EQ(vehReadDefinitions(), 0);
    auto has = [this](int k, const char* name) { return row(name)->enables[k] == 1; };
    struct Case {
        const char* id;
        int position; // index
        std::vector<const char*> on, off;
    } cases[] = {
        {"DeV02", 0, {"gas", "steering", "turretraverse", "primarytrigger", "gunsightrangeinc", "ezmove", "clonevehicle"},
         {"map", "aileron", "fpforward"}},
        {"DeV02", 1, {"turretraverse", "turretelevate", "primarytrigger", "gunsightrangeinc", "gunsightrangedec"},
         {"gas", "steering", "ezmove", "map"}},
        {"UkV00", 0, {"aileron", "elevator", "rudder", "throttle", "gearhandle", "bombbaydoor"}, {"gas", "map"}},
        {"UkV00", 2, {"turretraverse", "bombsightaltinc"}, {"aileron", "throttle"}},
        {"UkV06", 0, {"fpforward", "fpfire", "fptorsoverticalaxis", "gunsightrangeinc"}, {"gas", "turretraverse"}},
        {"UkV06", 1, {}, {"fpforward", "gunsightrangeinc"}},
    };
    for (const Case& c : cases) {
        const VehicleType* t = vehTypeGetById(c.id);
        ASSERT_NE(t, nullptr) << c.id;
        ASSERT_EQ(visdamLoadControlFile(t), 0) << c.id;
        for (const char* n : c.on)
            EXPECT_TRUE(has(c.position, n)) << c.id << " position " << c.position + 1 << " " << n;
        for (const char* n : c.off)
            EXPECT_FALSE(has(c.position, n)) << c.id << " position " << c.position + 1 << " " << n;
        for (int k = 4; k < VISDAM_CONTROL_POSITIONS; ++k)
            EXPECT_EQ(enabled(k), "") << c.id << " position " << k + 1;
    }
    vehKillDefinitions();
    weapFreeTables();
}

// The enables follow the own vehicle: its type's file is read for a new own vehicle, not again for
// the same one, released once on a bail-out and cleared when it ends; the crew position held at
// the input decides.
TEST_F(VisdamControl, EnablesFollowTheOwnVehicle)
{
    file("position = 1\ncontrol = aileron\ncontrol = gas\nposition = 2\ncontrol = turretraverse\n");
    recordOn({}, 0);
    for (const char* n : {"aileron", "gas", "turretraverse"})
        row(n)->handler = record;
    Vehicle own;
    own.type = &type_;
    int model1 = 0, model2 = 0;
    own.modelData = reinterpret_cast<VehicleModelData*>(&model1);
    persSetPlayerVehicleStandIn(&own);
    visdamControlHandler(300, 0xC04, nullptr);
    visdamControlHandler(300, 0xC0D, nullptr); // position 2's
    persGetPlayerState()->crewPosition = 1;
    visdamControlHandler(400, 0xC0D, nullptr);
    visdamControlHandler(400, 0xC04, nullptr);
    EXPECT_EQ(g_calls, (std::vector<Call>{{300, 0xC04}, {400, 0xC0D}}));

    // The same vehicle: the file isn't read again.
    file("position = 2\ncontrol = gas\n");
    g_calls.clear();
    visdamControlHandler(500, 0xC04, nullptr);
    EXPECT_TRUE(g_calls.empty());
    // A new own vehicle in the same record: read again.
    own.modelData = reinterpret_cast<VehicleModelData*>(&model2);
    visdamControlHandler(500, 0xC04, nullptr);
    EXPECT_EQ(g_calls, (std::vector<Call>{{500, 0xC04}}));

    // A bail-out centres the stick once and leaves nothing enabled.
    file("position = 2\ncontrol = aileron\ncontrol = gas\n");
    own.modelData = reinterpret_cast<VehicleModelData*>(&model1);
    visdamFollowOwnVehicle();
    g_calls.clear();
    vehSetBailedOutStandIn(1);
    visdamControlHandler(700, 0xC04, nullptr);
    visdamControlHandler(700, 0xC00, nullptr);
    EXPECT_EQ(g_calls, (std::vector<Call>{{0, 0xC00}}));
    vehSetBailedOutStandIn(0);

    // An ended own vehicle, or none, leaves nothing enabled.
    own.modelData = reinterpret_cast<VehicleModelData*>(&model2);
    visdamFollowOwnVehicle();
    EXPECT_EQ(enabled(1), "aileron gas");
    own.endedTime = 5;
    visdamFollowOwnVehicle();
    EXPECT_EQ(enabled(1), "");
    own.endedTime = 0;
    visdamFollowOwnVehicle();
    EXPECT_EQ(enabled(1), "aileron gas");
    persSetPlayerVehicleStandIn(nullptr);
    visdamFollowOwnVehicle();
    EXPECT_EQ(enabled(1), "");
    own.modelData = nullptr;
}

// A new own vehicle gets the table's handlers back from the frame, unless a simplified controller
// holds the codes; a bail-out centres the stick in the frame, before any input.
TEST_F(VisdamControl, TheFrameRebindsForANewOwnVehicleAndReleasesOnABailOut)
{
    imapInit();
    file("position = 1\ncontrol = aileron\ncontrol = gas\n");
    for (const char* n : {"aileron", "gas"})
        row(n)->handler = record;
    visdamBindControls();
    const ImapHandler table = imapGetFunctionHandler(0xC04);
    imapSetFunctionHandler(0xC04, record);
    Vehicle own;
    own.type = &type_;
    int model1 = 0, model2 = 0;
    own.modelData = reinterpret_cast<VehicleModelData*>(&model1);
    ClaimingEz ez;
    ezSetCurrentManager(&ez);
    persSetPlayerVehicleStandIn(&own);
    visdamFollowOwnVehicle();
    EXPECT_EQ(imapGetFunctionHandler(0xC04), record) << "the controller's codes stay";
    ezSetCurrentManager(nullptr);
    own.modelData = reinterpret_cast<VehicleModelData*>(&model2);
    visdamFollowOwnVehicle();
    EXPECT_EQ(imapGetFunctionHandler(0xC04), table);
    EXPECT_EQ(enabled(0), "aileron gas");
    vehSetBailedOutStandIn(1);
    visdamFollowOwnVehicle();
    visdamFollowOwnVehicle();
    EXPECT_EQ(g_calls, (std::vector<Call>{{0, 0xC00}}));
    EXPECT_EQ(enabled(0), "");
    own.modelData = nullptr;
    imapKill();
}

// The vehicle request's answer binds the player's new vehicle at once; another vehicle binds nothing.
TEST_F(VisdamControl, BindingTheOwnVehicleReadsItsFileAndBindsTheTable)
{
    imapInit();
    file("position = 1\ncontrol = gas\n");
    Vehicle own, other;
    own.type = other.type = &type_;
    int model = 0;
    own.modelData = other.modelData = reinterpret_cast<VehicleModelData*>(&model);
    imapSetFunctionHandler(0xC04, record);
    persSetPlayerVehicleStandIn(&own);
    imapBindVehicle(&other);
    imapBindVehicle(nullptr);
    EXPECT_EQ(enabled(0), "");
    EXPECT_EQ(imapGetFunctionHandler(0xC04), record);
    imapBindVehicle(&own);
    EXPECT_EQ(enabled(0), "gas");
    EXPECT_NE(imapGetFunctionHandler(0xC04), record) << "the table's handler is bound";
    persSetPlayerVehicleStandIn(nullptr);
    visdamFollowOwnVehicle();
    own.modelData = other.modelData = nullptr;
    imapKill();
}

// A player whose crew condition keeps him from the controls has them locked.
TEST_F(VisdamControl, TheCrewConditionLocksTheControls)
{
    recordOn({"aileron", "gas", "gearhandle"});
    Vehicle own;
    own.type = &type_;
    persSetPlayerVehicleStandIn(&own);
    std::vector<VehicleControlDef> enables(table_, table_ + saved_rows_.size());
    const uint32_t saved = gmlpFrameTime;
    persResetCrewConditions();
    persUpdateCrewConditions();
    persApplyDamage(40, 0, 0);
    for (int i = 0; i < 8 && persGetStateCode() == 0; ++i) {
        gmlpFrameTime += 250;
        persUpdateCrewConditions();
    }
    ASSERT_EQ(persGetStateCode(), 1);
    visdamFollowOwnVehicle(); // no control file: put the test's enables back
    std::copy(enables.begin(), enables.end(), table_);
    visdamControlHandler(600, 0xC00, nullptr);
    visdamControlHandler(600, 0xC04, nullptr);
    visdamControlHandler(1, 0x1, nullptr);
    EXPECT_EQ(g_calls, (std::vector<Call>{{0, 0xC00}, {-1000, 0xC04}}));
    persResetCrewConditions();
    persUpdateCrewConditions();
    ASSERT_EQ(persGetStateCode(), 0);
    g_calls.clear();
    visdamControlHandler(600, 0xC00, nullptr);
    EXPECT_EQ(g_calls, (std::vector<Call>{{600, 0xC00}}));
    persResetCrewConditions();
    gmlpFrameTime = saved;
}

} // namespace
