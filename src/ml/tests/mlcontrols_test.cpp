// The flight controls' surface deflection, the control inputs, the range report, and the
// autopilot's modes and laws on the own aircraft.
#include "../../../tests/fakes/player_vehicle.h"
#include "ml/mlcontrols.h"

#include "app/gmlp.h"
#include "ml/mlspawn.h"
#include "core/pref.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "ml/mldata.h"
#include "input/iac.h"
#include "input/imap.h"
#include "input/controlset.h"
#include "input/imapfn.h"
#include "ml/mlcarrier.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "ml/mlmount.h"
#include "net/netjournal.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/chat_session.h"
#include "trel/listview.h"
#include "ui/uiloc.h"
#include "veh/fmatmos.h"
#include "veh/fmautopilot.h"
#include "veh/veh.h"
#include "veh/vehautopilot.h"
#include "veh/vehcomm.h"
#include "veh/vehcmp.h"
#include "veh/vehcontrols.h"
#include "veh/vehgear.h"
#include "veh/vehtype.h"

#include "fx/visdam.h"
#include "fx/visdam_control.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "sound/sndslot.h"
#include "sound/tests/sound_fixture.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

ControlChannel surface(double maxSpeed = 100, double compress = 0.9)
{
    ControlChannel c{};
    c.maxSpeed = maxSpeed;
    c.compressSpeed = compress;
    c.responseTime = 0.5;
    return c;
}

// Speed, density ratio, Mach number and the channel's extras against the new position.
TEST(MlControlDeflection, PressureLimitLagLockAndTabs)
{
    struct Row {
        const char* name;
        double v, mach, k, u, dt;
        int lag;
        double tabStatic, trim, tabRatio, spring, position, response;
        double want;
    } const rows[] = {
        {"full stick at twice the limit speed", 200, 0.5, 1, 1, 0.02, 0, 0, 0, 0, 0, 0, 0.5, 0.25},
        {"density ratio 2: full at 200", 200, 0.5, 2, 1, 0.02, 0, 0, 0, 0, 0, 0, 0.5, 1},
        {"below the limit speed", 80, 0.3, 1, -0.6, 0.02, 0, 0, 0, 0, 0, 0, 0.5, -0.6},
        {"beyond the compressibility speed", 80, 0.95, 1, 1, 0.02, 0, 0, 0, 0, 0, 0, 0.5, 0.1},
        {"lag: L / response x dt", 200, 0.5, 1, 1, 0.02, 1, 0, 0, 0, 0, 0.1, 0.5, 0.1 + 0.25 / 0.5 * 0.02},
        {"lag reaching the target", 80, 0.5, 1, 0.5, 0.5, 1, 0, 0, 0, 0, 0.2, 0.5, 0.5},
        {"response time 0: no lag", 80, 0.5, 1, 0.7, 0.02, 1, 0, 0, 0, 0, 0, 0, 0.7},
        {"tab toward a positive stick", 80, 0.5, 1, 0.5, 0.02, 0, 0.1, 0.1, 1, 0, 0, 0.5, 0.2 + 0.8 * 0.5},
        {"tab toward a negative stick", 80, 0.5, 1, -0.5, 0.02, 0, 0.1, 0.1, 1, 0, 0, 0.5, 0.2 - 1.2 * 0.5},
        {"spring tab", 80, 0.5, 1, 0.5, 0.02, 0, 0, 0, 0, 0.4, 0, 0.5, 0.7},
        {"clamped", 80, 0.5, 1, 1, 0.02, 0, 0, 0, 0, 0.5, 0, 0.5, 1},
    };
    for (const Row& r : rows) {
        ControlChannel c = surface();
        c.tabStatic = r.tabStatic;
        c.trim = r.trim;
        c.tabRatio = r.tabRatio;
        c.springTabRatio = r.spring;
        c.position = r.position;
        c.responseTime = r.response;
        EXPECT_NEAR(mlControlDeflection(&c, r.v, r.mach, r.k, r.u, r.dt, r.lag), r.want, 1e-12) << r.name;
        EXPECT_NEAR(c.tabDeflection, (r.tabStatic + r.trim) * r.tabRatio, 1e-15) << r.name;
    }
}

// The states the controls switch by name, as a state file would name them.
void nameStates(VehicleType& type)
{
    int i = 0;
    for (const char* name : {"gearstate", "stukasiren", "bombbaydoor", "divebrake"})
        std::snprintf(type.states[i++].name, 32, "%s", name);
    for (const char* form : {"canopystate%d", "hatchstate%d", "flapstate%d"})
        for (int n = 0; n < 8; ++n)
            std::snprintf(type.states[i++].name, 32, form, n);
}

// An aircraft of its own, the player's vehicle.
struct Aircraft {
    VehicleType type{};
    Vehicle vehicle;
    VehicleModelData* d = new VehicleModelData{};
    Aircraft(int category = VEH_TYPE_AIR)
    {
        mlInitModelData(d);
        type.Type = category;
        nameStates(type);
        vehicle.type = &type;
        vehicle.modelData = d;
        d->vehicle = &vehicle;
        for (ControlChannel* c : {&d->elevator, &d->aileron, &d->rudder}) {
            *c = surface(200, 2);
            c->responseTime = 0;
        }
        fmAutopilotDefaults(&d->fm.autopilot);
        vehSetPlayerVehicleStandIn(&vehicle);
        mlResetControlInputs();
        gmlpFrameTime = 1000;
        netJournalClear();
    }
    ~Aircraft()
    {
        vehSetPlayerVehicleStandIn(nullptr);
        vehicle.modelData = nullptr;
        mlFreeModelData(d);
        mlResetControlInputs();
    }
    void fly(double speed)
    {
        d->state.velocity[1] = speed;
        d->worldState.velocity[1] = speed;
    }
};

std::vector<std::string> alerts()
{
    std::vector<std::string> out;
    for (const std::string& l : netJournalLines())
        if (l.rfind("uiGameEventCall 11 ", 0) == 0)
            out.push_back(l.substr(19));
    return out;
}

// Stick input is squared with its sign kept; the throttle follows its response time; inputs clamp.
TEST(MlFlightControls, StickShapingAndThrottle)
{
    Aircraft a;
    a.fly(60);
    mlSetControlInputY(0.5);
    mlSetControlInputX(-0.5);
    mlSetControlInputZ(2.5);
    EXPECT_EQ(mlControlInput(2), 1);
    mlSetThrottleInput(1.5);
    EXPECT_EQ(mlThrottleInput(), 1.5);
    a.d->throttle.responseTime = 2;
    mlUpdateFlightControls(a.d, 1);
    EXPECT_DOUBLE_EQ(a.d->elevator.position, 0.25);
    EXPECT_DOUBLE_EQ(a.d->aileron.position, -0.25);
    EXPECT_DOUBLE_EQ(a.d->rudder.position, 1);
    EXPECT_DOUBLE_EQ(a.d->throttle.position, 0.5);
    // A frame of no time moves nothing.
    mlSetControlInputY(-1);
    mlUpdateFlightControls(a.d, 0);
    EXPECT_DOUBLE_EQ(a.d->elevator.position, 0.25);
    // The frame update leaves an aircraft's surfaces and throttle to the modelling loop's ticks.
    a.d->throttle.responseTime = 0;
    gmlpFrameTime = 1000;
    mlUpdateOwnVehicleFrame(a.d);
    gmlpFrameTime = 1100;
    mlUpdateOwnVehicleFrame(a.d);
    EXPECT_DOUBLE_EQ(a.d->throttle.position, 0.5);
    EXPECT_DOUBLE_EQ(a.d->elevator.position, 0.25);
}

// Another vehicle only moves its throttle: 2 s response, half way in 1 s.
TEST(MlFlightControls, GroundVehicleThrottle)
{
    Aircraft a(VEH_TYPE_GROUND);
    a.d->throttle.responseTime = 2;
    gmlpFrameTime = 5000;
    mlUpdateOwnVehicleFrame(a.d);
    mlSetThrottleInput(1);
    gmlpFrameTime = 6000;
    mlUpdateOwnVehicleFrame(a.d);
    EXPECT_NEAR(a.d->throttle.position, 0.5, 1e-12);
}

TEST(MlRangeReport, RoundingHeadingAndBearing)
{
    mlSetRangeReport(1234, 0);
    EXPECT_EQ(mlReportRange(), 1250);
    mlSetRangeReport(1224, 0);
    EXPECT_EQ(mlReportRange(), 1200);
    Aircraft a(VEH_TYPE_GROUND);
    a.vehicle.heading = -10 * M_PI / 180;
    mlComputeRangeBearing(a.d);
    EXPECT_NEAR(mlReportHeading(), 350, 1e-9);
    a.vehicle.heading = 270 * M_PI / 180;
    a.d->fm.turretTraverse[0] = 0.5f;
    mlComputeRangeBearing(a.d);
    EXPECT_NEAR(mlReportBearing(), 90, 1e-4);
    // Reported once the time has passed: 1250 m, 1367 yards, the bearing and a degree sign.
    mlSetRangeReport(1234, 1200);
    uiLocSetForTest("loc.ui.838", u"%s m %s yd %s%s %d");
    chatSetOnlineForTest(1);
    Trel::ListView history;
    history.SetFrameDirect(0, 0, 400, 300);
    chatSetHistoryView(&history);
    gmlpFrameTime = 1100;
    mlUpdateOwnVehicleFrame(a.d);
    const size_t before = chatHistory().size();
    gmlpFrameTime = 1300;
    mlUpdateOwnVehicleFrame(a.d);
    ASSERT_EQ(chatHistory().size(), before + 1);
    EXPECT_EQ(chatHistory().back().text, u"1250 m 1367 yd 90\u00b0 %d");
    gmlpFrameTime = 1400;
    mlUpdateOwnVehicleFrame(a.d);
    EXPECT_EQ(chatHistory().size(), before + 1); // once
    chatSetHistoryView(nullptr);
    chatResetChannelsForTest();
    uiLocClearForTest();
}

// Level at rest takes off automatically; the mode's own button switches it off; a mode asked
// for again through the setter raises no alert.
TEST(MlAutopilot, ModesAndAlerts)
{
    Aircraft a;
    vehAutopilotButton(0, 23, nullptr);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_TAKEOFF);
    a.fly(80);
    vehAutopilotButton(1, 24, nullptr); // a press does nothing, the release acts
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_TAKEOFF);
    vehAutopilotButton(0, 24, nullptr);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_ANGLE);
    EXPECT_DOUBLE_EQ(a.d->fm.autopilot.heldSpeed, a.d->fm.autopilot.bestClimb); // take-off ended
    vehSetAutopilotMode(AUTOPILOT_ANGLE);
    vehAutopilotButton(0, 24, nullptr);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_OFF);
    // No wingman: its alert, and level is toggled.
    vehAutopilotButton(0, 26, nullptr);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_LEVEL);
    EXPECT_EQ(alerts(), (std::vector<std::string>{"?hud.alerts.autopilot.autotakeoff?", "?hud.alerts.autopilot.angle?",
                                                  "?hud.alerts.autopilot.off?", "?hud.alerts.autopilot.error.nowingman?",
                                                  "?hud.alerts.autopilot.level?"}));
    // Moving at 1.08 m/s (sideways and climbing) is not at rest.
    vehSetAutopilotMode(AUTOPILOT_OFF);
    a.d->state.velocity[0] = 0.9;
    a.d->state.velocity[1] = 0;
    a.d->state.velocity[2] = 0.6;
    vehSetAutopilotMode(AUTOPILOT_LEVEL);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_LEVEL);
    // Only the automatic take-off sets the throttle input.
    a.d->fm.autopilot.throttle = 1;
    mlSetThrottleInput(0.2);
    vehAutopilotActions(a.d);
    EXPECT_EQ(mlThrottleInput(), 0.2);
    a.d->fm.autopilot.mode = AUTOPILOT_TAKEOFF;
    vehAutopilotActions(a.d);
    EXPECT_EQ(mlThrottleInput(), 1);
    // Not an aircraft: the buttons do nothing.
    Aircraft g(VEH_TYPE_GROUND);
    vehAutopilotButton(0, 25, nullptr);
    EXPECT_EQ(g.d->fm.autopilot.mode, AUTOPILOT_OFF);
}

// The autopilot hands its trims back to the input layer: the player's trim axes go on from where
// it left each of them, not from where his own input last stood.
TEST(MlAutopilot, ItsTrimsAreWhereThePlayersTrimInputGoesOn)
{
    imapInit();
    keymap* map = keymapCreate();
    static std::vector<std::pair<int, int>> calls;
    calls.clear();
    const int32_t codes[3] = {IMAP_ASX_AILERON_TRIM, IMAP_ASX_ELEV_TRIM, IMAP_ASX_RUDDER_TRIM};
    const uint32_t inputs[3] = {IAC_MOUSEX, IAC_MOUSEY, IAC_MOUSEZ};
    for (int i = 0; i < 3; ++i) {
        keymapEntry e{};
        e.functionCode = codes[i];
        e.keymapType = KEYMAP_AXIS;
        e.numKeys = 1;
        e.keys[0] = inputs[i];
        ASSERT_EQ(keymapInsert(map, e), 0);
        imapSetFunctionHandler(codes[i], [](int value, int code, const int*) { calls.push_back({code, value}); });
    }
    ASSERT_EQ(imapSetSourceSlot(map, 0), 0);
    imapEnableInput(1);
    imapEnableInputGroup2(1);
    imapProcessIAC(nullptr, 0);
    {
        Aircraft a;
        a.fly(80);
        vehSetAutopilotMode(AUTOPILOT_LEVEL);
        a.d->aileron.trim = 0.1;
        a.d->elevator.trim = 0.3;
        a.d->rudder.trim = -0.2;
        mlUpdateFlightControls(a.d, 0.02);
        const double left[3] = {a.d->aileron.trim, a.d->elevator.trim, a.d->rudder.trim};
        ASSERT_GT(std::fabs(left[1]), 0.05) << "a trim of its own to hand back";
        for (int i = 0; i < 3; ++i) {
            calls.clear();
            const IACEvent nudge{inputs[i], 10, 0};
            imapProcessIAC(&nudge, 1);
            ASSERT_EQ(calls.size(), 1u) << i;
            EXPECT_EQ(calls[0].first, codes[i]);
            EXPECT_NEAR(calls[0].second, left[i] * 1000 + 10, 1.5) << i;
        }
    }
    imapClearFunctionHandlers();
    keymapFree(map);
    imapKill();
}

// The sample air key map (tools/gen_keymaps.py) bound through a control file as a type's own, on
// an aircraft flying at 80 m/s; a key tap is a press frame and a release frame.
class SampleAirKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("mlcontrols_keys_" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_keymaps.py " + root.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(root / "cfml" / "default_air.cfml", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty());
        a.fly(80);
        a.d->elevator.tabRatio = 1;
        std::filesystem::create_directories(root / "vehicles/t");
        std::ofstream(root / "vehicles/t/t.control")
            << "position = 1\ncontrol = elevator\ncontrol = elevtrim\ncontrol = throttle\n";
        savedData = appDataDir;
        appDataDir = root.string();
        fsSetMode(0);
        std::snprintf(a.type.folder, sizeof a.type.folder, "t");
        std::snprintf(a.type.controlFile, sizeof a.type.controlFile, "t.control");
        imapInit();
        map = keymapCreate();
        ASSERT_GT(imapReadControlSetMemory(map, {}, text.data(), text.size()), -1);
        visdamBindControls();
        ASSERT_EQ(imapSetSourceSlot(map, 0), 0);
        imapEnableInput(1);
        imapEnableInputGroup2(1);
        imapProcessIAC(nullptr, 0);
    }
    void TearDown() override
    {
        imapSetSourceSlot(nullptr, 0);
        keymapFree(map);
        imapKill();
        appDataDir = savedData;
        std::filesystem::remove_all(root);
    }
    static void tap(uint32_t key, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            const IACEvent down{key, 1, 1}, up{key, 1, 0};
            imapProcessIAC(&down, 1);
            imapProcessIAC(&up, 1);
        }
    }
    void fly(double seconds)
    {
        for (int i = 0; i < int(seconds * 50); ++i)
            mlUpdateFlightControls(a.d, 0.02);
    }

    Aircraft a;
    std::filesystem::path root;
    std::string savedData;
    keymap* map = nullptr;
};

// Each press of "end" steps the elevator trim's input up through the control table, the trim
// follows it and, stick centred, the elevator stands where the trim puts it; "home" steps it back
// down; the stick still moves the elevator about it; pressed on, the trim stops at its end.
TEST_F(SampleAirKeys, TrimKeysMoveTheElevator)
{
    tap(IAC_END, 30);
    EXPECT_NEAR(a.d->elevator.trimTarget, 0.6, 1e-9) << "fine steps of a hundredth of the travel";
    fly(0.5);
    EXPECT_NEAR(a.d->elevator.trim, 0.2, 1e-6) << "the trim wheel turns at its own pace";
    fly(2);
    EXPECT_NEAR(a.d->elevator.trim, 0.6, 1e-9);
    EXPECT_NEAR(a.d->elevator.position, 0.6, 1e-9) << "nose up, stick centred";
    tap(IAC_HOME, 10);
    fly(2);
    EXPECT_NEAR(a.d->elevator.trim, 0.4, 1e-9);
    EXPECT_NEAR(a.d->elevator.position, 0.4, 1e-9);
    mlSetControlInputY(-1);
    fly(1);
    EXPECT_NEAR(a.d->elevator.position, -1, 1e-9) << "full nose down reaches the stop";
    mlSetControlInputY(0);
    fly(1);
    EXPECT_NEAR(a.d->elevator.position, 0.4, 1e-9);
    tap(IAC_END, 60);
    fly(3);
    EXPECT_NEAR(a.d->elevator.trim, 1, 1e-9);
    tap(IAC_HOME);
    EXPECT_NEAR(a.d->elevator.trimTarget, 0.98, 1e-9) << "the first press back moves it";
}

// The automatic take-off flies at full throttle; once the player has the stick, a press of the
// throttle-down key takes a step off it rather than the lever's old place at idle.
TEST_F(SampleAirKeys, ThrottleKeysStepOnFromTheTakeoffsThrottle)
{
    vehSetAutopilotMode(AUTOPILOT_TAKEOFF);
    a.d->fm.autopilot.throttle = 1;
    vehAutopilotActions(a.d);
    EXPECT_EQ(mlThrottleInput(), 1);
    vehSetAutopilotMode(AUTOPILOT_OFF);
    tap(IAC_MINUS);
    EXPECT_NEAR(mlThrottleInput(), 0.9, 1e-9);
    tap(IAC_MINUS, 7);
    EXPECT_NEAR(mlThrottleInput(), 0.2, 1e-9);
}

// The wingman button: a wingman within 300 m gives the wingman mode; beyond it its alert and
// level, or off when level was set; the wingman law then follows the wingman.
TEST(MlAutopilot, WingmanButton)
{
    Aircraft a;
    a.fly(80);
    Vehicle wing;
    std::snprintf(wing.name, sizeof wing.name, "Leader");
    wing.motion.received.position[0] = 301;
    wing.motion.received.velocity[1] = 80;
    vehSetVehicleListStandIn(&wing);
    persSetWingman("Leader");
    vehAutopilotButton(0, 26, nullptr);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_LEVEL);
    vehAutopilotButton(0, 26, nullptr);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_OFF);
    wing.motion.received.position[0] = 100;
    vehAutopilotButton(0, 26, nullptr);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_WINGMAN);
    EXPECT_NEAR(std::hypot(a.d->fm.autopilot.formation[0], a.d->fm.autopilot.formation[1]), 100, 1e-9);
    EXPECT_EQ(alerts(), (std::vector<std::string>{"?hud.alerts.autopilot.error.wingmanfar?",
                                                  "?hud.alerts.autopilot.level?",
                                                  "?hud.alerts.autopilot.error.wingmanfar?",
                                                  "?hud.alerts.autopilot.off?", "?hud.alerts.autopilot.wingman?"}));
    // Flying the law: the throttle is the autopilot's, within 0.25 to 1.
    mlUpdateFlightControls(a.d, 0.02);
    EXPECT_EQ(a.d->throttle.position, a.d->fm.autopilot.throttle);
    EXPECT_GE(a.d->throttle.position, 0.25);
    // Without the wingman the mode falls back to level.
    vehSetVehicleListStandIn(nullptr);
    mlUpdateFlightControls(a.d, 0.02);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_LEVEL);
    persSetWingman("");
}

// Stick override only from 2 s after engaging; the rudder ends only the automatic take-off.
TEST(MlAutopilot, StickCheck)
{
    AutopilotState s{};
    fmAutopilotDefaults(&s);
    s.engageTime = 10;
    const double roll[3] = {0.3, 0, 0}, rudder[3] = {0, 0, -0.3}, small[3] = {0.25, -0.25, 0.25};
    EXPECT_EQ(fmAutopilotStickCheck(AUTOPILOT_LEVEL, &s, roll, 11.9), AUTOPILOT_LEVEL);
    EXPECT_EQ(fmAutopilotStickCheck(AUTOPILOT_LEVEL, &s, roll, 12), AUTOPILOT_OFF);
    EXPECT_EQ(fmAutopilotStickCheck(AUTOPILOT_LEVEL, &s, small, 20), AUTOPILOT_LEVEL);
    EXPECT_EQ(fmAutopilotStickCheck(AUTOPILOT_SPEED, &s, rudder, 20), AUTOPILOT_SPEED);
    s.heldSpeed = 1;
    EXPECT_EQ(fmAutopilotStickCheck(AUTOPILOT_TAKEOFF, &s, rudder, 20), AUTOPILOT_OFF);
    EXPECT_DOUBLE_EQ(s.heldSpeed, s.bestClimb);
}

// Without a file: every gain 1, best climb 241 km/h, rotate 180 km/h.
TEST(MlAutopilot, DefaultsWithoutAFile)
{
    AutopilotState s{};
    EXPECT_EQ(fmAutopilotReadParams(&s, "none.atp", "nowhere"), -1);
    EXPECT_DOUBLE_EQ(s.bestClimb, 241 * 0.277778);
    EXPECT_DOUBLE_EQ(s.rotateSpeed, 180 * 0.277778);
    EXPECT_DOUBLE_EQ(s.heldSpeed, s.bestClimb);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(s.params.TrimP[i][j], 1);
            EXPECT_EQ(s.params.TrimI[i][j], 1);
            EXPECT_EQ(s.params.TrimD[i][j], 1);
        }
    EXPECT_EQ(s.params.MaxAuto[1], 0.75);
    EXPECT_EQ(s.params.MaxTrim[0], 1);
    EXPECT_EQ(s.params.ClimbSpeedIncKPH, 4);
}

// A state in level flight at 50 m/s (below the best climb speed: gain factor 1), sea level.
AutopilotState cruising()
{
    AutopilotState s{};
    fmAutopilotDefaults(&s);
    s.eas = s.airspeed = 50;
    s.sigma = 1;
    s.gLoad = 1;
    return s;
}

// The laws' outputs worked out from their formulas for one tick of 0.02 s.
TEST(MlAutopilot, LawsOfAngleLevelAndSpeed)
{
    AutopilotState a = cruising();
    a.params.TrimP[0][0] = 2;
    a.attitude[0] = 0.1;
    a.attitude[1] = 0.05;
    a.heldPitch = 0.02;
    a.rates[0] = 0.2;
    a.rates[2] = 0.1;
    a.angularAcceleration[1] = 0.3;
    fmAutopilotAngle(&a, 0.02);
    EXPECT_NEAR(a.command[1], -(0.05 * 0.3 + 0.3 * 0.5), 1e-12);
    EXPECT_NEAR(a.trim[1], -0.3 * 1.2 * 0.02, 1e-12);
    EXPECT_NEAR(a.pitchError, 0.03, 1e-12);
    EXPECT_NEAR(a.command[0], 0.02 * 2 * 0.2 + 9 * 2 * 0.1, 1e-12);
    EXPECT_NEAR(a.trim[0], 0.1 * 2 * 0.002 * 0.02, 1e-15);
    EXPECT_NEAR(a.command[2], -(0.1 * 0.1) * 0.02, 1e-12);
    EXPECT_NEAR(a.limited[1], a.trim[1], 1e-15);

    // Level: climbing 2 m/s with sideslip 0.3, the gain taken over cos(0.3); the rudder against it.
    AutopilotState l = cruising();
    l.beta = 0.3;
    l.velocity[2] = 2;
    l.acceleration[2] = 0.5;
    fmAutopilotLevel(&l, 0.02);
    const double g = 1 / std::cos(0.3);
    EXPECT_NEAR(l.command[1], -(0.025 * g * 0.5 + 0.1 * g * 2), 1e-12);
    EXPECT_NEAR(l.trim[1], -0.2 * 0.75 * g * 0.02, 1e-12);
    EXPECT_NEAR(l.command[2], 20 * 0.3 * 0.02, 1e-12);
    EXPECT_NEAR(l.trim[2], 0.2 * 0.3 * 0.02, 1e-12);

    // Speed: 5 m/s above the held speed raises the held pitch, which the pitch hold follows.
    AutopilotState v = cruising();
    v.heldSpeed = 45;
    v.bodyAcceleration[1] = 2;
    fmAutopilotSpeed(&v, 0.02);
    const double o = 2 * 0.05, integral = (50 * o + 5) * 0.001 * 0.02;
    EXPECT_NEAR(v.speedIntegral, integral, 1e-15);
    EXPECT_NEAR(v.heldPitch, integral + (5 * 0.005 + o) * 0.02, 1e-15);
    EXPECT_NEAR(v.command[1], v.heldPitch * 10 * 0.5, 1e-12);
    EXPECT_NEAR(v.speedError, 5, 1e-12);
    // Beyond the best climb speed (67 m/s by default) the gain falls with the square of the speed;
    // the damping takes the speed set's pitch damping gain.
    AutopilotState f = cruising();
    f.eas = f.airspeed = 100;
    f.heldSpeed = 95;
    f.bodyAcceleration[1] = 2;
    f.params.TrimD[2][1] = 3;
    fmAutopilotSpeed(&f, 0.02);
    const double G = std::pow(f.bestClimb / 100, 2), fo = 2 * 0.05 * G * 3;
    EXPECT_NEAR(f.speedIntegral, (50 * fo + 5) * 0.001 * G * 0.02, 1e-15);

    // A frame of no time runs none of them; at 5 m/s exactly they act.
    for (void (*law)(AutopilotState*, double) : {fmAutopilotAngle, fmAutopilotLevel, fmAutopilotSpeed}) {
        AutopilotState z = cruising();
        z.attitude[0] = 0.3;
        z.velocity[2] = 1;
        z.heldSpeed = 40;
        law(&z, 0);
        EXPECT_EQ(z.command[0], 0);
        EXPECT_EQ(z.command[1], 0);
        z.eas = 5;
        law(&z, 0.02);
        EXPECT_NE(z.command[0], 0);
    }
    AutopilotState e = cruising();
    e.eas = 5;
    e.heldSpeed = 10;
    fmAutopilotSpeed(&e, 0.02);
    EXPECT_NE(e.speedIntegral, 0);
}

// Runway steering on the take-off roll: off the centre line the rudder turns back toward it,
// aiming 5 k metres behind the nearest point of the axis (k the speed over 5 mph, 1 to 20); a
// climb of 50 ft/min above the rotate speed lifts off and raises the gear.
TEST(MlAutopilot, TakeoffRollAndLiftOff)
{
    AutopilotState s = cruising();
    s.position[0] = 100;
    s.position[1] = 200;
    fmAutopilotTakeoff(&s, 1, 0.02);
    ASSERT_EQ(s.takeoffStarted, 1);
    s.prevMode = AUTOPILOT_TAKEOFF;
    s.position[0] = 103;
    s.position[1] = 250;
    s.eas = s.airspeed = 10;
    fmAutopilotTakeoff(&s, 1, 0.02);
    const double k = 10 / 2.235136343316942;
    const double dy = 250 - (250 - 5 * k), dx = 3, len = std::hypot(dx, dy);
    const double side = -(dx / len);
    EXPECT_NEAR(s.command[2], 5 * side, 1e-9);
    EXPECT_NEAR(s.trim[2], side * 0.02 * 0.5, 1e-9);
    EXPECT_EQ(s.airborne, 0);
    // Above the rotate speed, climbing 0.3 m/s (59 ft/min): airborne, gear up.
    s.eas = s.airspeed = s.rotateSpeed + 1;
    s.velocity[2] = 0.3;
    fmAutopilotTakeoff(&s, 1, 0.02);
    EXPECT_EQ(s.airborne, 1);
    EXPECT_EQ(s.raiseGear, 1);
}

// The runway steering also turns the track back to the axis: the side component of the
// direction of the horizontal velocity, weighed in with the airspeed up to the rotate speed.
// Velocities and offsets are given along and across the runway, which the heading turns.
TEST(MlAutopilot, TakeoffSteersTheTrackBackToTheAxis)
{
    struct Row {
        int nose;
        double heading, across, airspeed, yawRate;
    } const rows[] = {
        {0, 0, -0.5, 10, 0}, {0, 0, 0.3, 10, 0.02},  {0, 0, -0.2, 60, 0},  {1, 0, -0.5, 10, 0},
        {1, 0, 2, 70, -0.05}, {0, 0, 0, 10, 0},      {0, 0.7, -0.5, 10, 0}, {1, -2.2, 1.5, 30, 0.01},
        {0, 3.0, 0.4, 20, 0},
    };
    for (const Row& r : rows) {
        AutopilotState s = cruising();
        s.params.IsNoseWheel = r.nose;
        s.attitude[2] = r.heading;
        s.position[0] = 100;
        s.position[1] = 200;
        fmAutopilotTakeoff(&s, 1, 0.02);
        s.prevMode = AUTOPILOT_TAKEOFF;
        // 30 m down the runway and 1 m to its side; rolling at 10 m/s along it and r.across across.
        const double c = std::cos(r.heading), n = std::sin(r.heading);
        const double forward[2] = {-n, c}, side[2] = {c, n};
        for (int i = 0; i < 2; ++i) {
            s.position[i] += 30 * forward[i] + 1 * side[i];
            s.velocity[i] = 10 * forward[i] + r.across * side[i];
        }
        s.rates[2] = r.yawRate;
        s.eas = s.airspeed = r.airspeed;
        fmAutopilotTakeoff(&s, 1, 0.02);
        const double k = std::clamp(r.airspeed / 2.235136343316942, 1.0, 20.0);
        const double off = -(1 / std::hypot(1.0, 5 * k)), drift = -r.across / std::hypot(r.across, 10.0);
        const double air = std::min(1.0, r.airspeed / s.rotateSpeed);
        const double want = (r.nose ? 2 : 5) * off - 5 * r.yawRate + (r.nose ? 2.5 : 40) * air * drift;
        EXPECT_NEAR(s.command[2], std::clamp(want, -1.0, 1.0), 1e-9)
            << r.nose << " " << r.heading << " " << r.across << " " << r.airspeed;
    }
}

// Below 5 m/s EAS the roll, yaw, level and speed laws change nothing (the pitch hold still acts
// from 0.894 m/s).
TEST(MlAutopilot, LawsIdleBelowFiveMetresASecond)
{
    AutopilotState s{};
    fmAutopilotDefaults(&s);
    s.eas = 4.9;
    s.airspeed = 4.9;
    s.sigma = 1;
    s.attitude[0] = 0.3;
    s.beta = 0.1;
    s.velocity[2] = 3;
    s.rates[2] = 0.2;
    const AutopilotState before = s;
    fmAutopilotLevel(&s, 0.02);
    fmAutopilotSpeed(&s, 0.02);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.command[i], before.command[i]) << i;
    EXPECT_EQ(s.trim[0], before.trim[0]);
    EXPECT_EQ(s.trim[2], before.trim[2]);
    EXPECT_EQ(s.speedIntegral, 0);
    s.eas = 50;
    s.airspeed = 50;
    fmAutopilotLevel(&s, 0.02);
    EXPECT_NE(s.command[0], 0);
    EXPECT_NE(s.command[1], 0);
    EXPECT_NE(s.command[2], 0);
}

// The take-off's positive pitch limit with the height above the start: 0.2897 rad at 30.48 m,
// 0.1222 at 100 m; engines not running keep the throttle at 0.
TEST(MlAutopilot, TakeoffPitchLimitAndEngines)
{
    for (const auto& [height, limit] : {std::pair{30.48, 0.28971}, {100.0, 0.12217}}) {
        AutopilotState s{};
        fmAutopilotDefaults(&s);
        fmAutopilotTakeoff(&s, 0, 0.02);
        EXPECT_EQ(s.throttle, 0);
        EXPECT_EQ(s.takeoffStarted, 0);
        s.prevMode = AUTOPILOT_TAKEOFF;
        fmAutopilotTakeoff(&s, 1, 0.02);
        EXPECT_EQ(s.throttle, 1);
        ASSERT_EQ(s.takeoffStarted, 1);
        // Airborne below the rotate speed's pitch floor, nose high.
        s.airborne = 1;
        s.position[2] = s.startPosition[2] + height;
        s.eas = s.airspeed = 40;
        s.sigma = 1;
        s.speedIntegral = 0.7;
        s.heldSpeed = 0;
        fmAutopilotTakeoff(&s, 1, 0.02);
        EXPECT_NEAR(s.heldPitch, limit, 1e-5) << height;
    }
}

// A wingman 301 m away is too far; 299 m keeps the formation offset.
TEST(MlAutopilot, WingmanOffset)
{
    AutopilotState s{};
    AutopilotWingman w{};
    w.attitude[2] = M_PI / 2;
    s.position[0] = 301;
    EXPECT_EQ(fmAutopilotWingmanOffset(&s, &w), -2);
    s.position[0] = 299;
    EXPECT_EQ(fmAutopilotWingmanOffset(&s, &w), 0);
    EXPECT_NEAR(std::hypot(s.formation[0], s.formation[1]), 299, 1e-9);
    EXPECT_EQ(fmAutopilotWingmanOffset(&s, nullptr), -1);
    // A frame of no time runs no law.
    s.mode = s.prevMode = AUTOPILOT_WINGMAN;
    s.eas = s.airspeed = 80;
    const AutopilotState before = s;
    fmAutopilotWingman(&s, &w, 0);
    EXPECT_EQ(s.throttle, before.throttle);
    EXPECT_EQ(s.bank, before.bank);
}

// Autopilot commands replace the stick without lag, and the surfaces take its trims.
TEST(MlAutopilot, FlightControlsFlyTheLaw)
{
    Aircraft a;
    a.fly(80);
    a.d->state.angles[0] = 0.2; // banked
    mlUpdateWorldState(a.d);
    vehSetAutopilotMode(AUTOPILOT_LEVEL);
    ASSERT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_LEVEL);
    mlUpdateFlightControls(a.d, 0.02);
    const AutopilotState& ap = a.d->fm.autopilot;
    EXPECT_GT(ap.eas, 5);
    EXPECT_NE(ap.command[0], 0);
    EXPECT_EQ(a.d->aileron.trim, ap.trim[0]);
    EXPECT_EQ(a.d->aileron.trimTarget, ap.trim[0]);
    EXPECT_NEAR(a.d->aileron.position, std::clamp(ap.command[0], -1.0, 1.0), 1e-12);
    EXPECT_EQ(ap.prevMode, AUTOPILOT_LEVEL);
    // The rudder axis commands the bank: 60 degrees at full, 20 at the bombsight.
    mlSetControlInputZ(0.5);
    mlUpdateFlightControls(a.d, 0.02);
    EXPECT_NEAR(ap.bank, -0.5 * 1.0471975803375244, 1e-12);
    a.type.bombSight = 1;
    a.type.bombSightPosition = 2;
    mlUpdateFlightControls(a.d, 0.02);
    EXPECT_NEAR(ap.bank, -0.5 * 1.0471975803375244, 1e-12);
    persGetPlayerState()->crewPosition = 2;
    mlUpdateFlightControls(a.d, 0.02);
    EXPECT_NEAR(ap.bank, -0.5 * 0.3490658601125081, 1e-12);
    persGetPlayerState()->crewPosition = 0;
}

// The stick's reach falls with the square of the speed beyond the surface's limit speed.
TEST(MlFlightControls, PressureLimitInFlight)
{
    Aircraft a;
    a.fly(400);
    mlSetControlInputY(1);
    mlSetControlInputX(-2.5);
    EXPECT_EQ(mlControlInput(0), -1);
    mlUpdateFlightControls(a.d, 0.02);
    EXPECT_NEAR(a.d->elevator.position, 0.25, 1e-9);
    EXPECT_NEAR(a.d->aileron.position, -0.25, 1e-9);
}

// The axis and button controls through their function codes: the stick, throttle, levers, brakes,
// trims, the WEP and engine start keys; the rudder only at the pilot's position or on autopilot.
TEST(VehControls, AxesLeversAndKeys)
{
    Aircraft a;
    struct Row {
        int code, value;
        double (*read)(const VehicleModelData*);
        double want;
    } const rows[] = {
        {3072, 500, [](const VehicleModelData*) { return mlControlInput(0); }, 0.5},
        {3073, 500, [](const VehicleModelData*) { return mlControlInput(1); }, -0.5},
        {3074, -250, [](const VehicleModelData*) { return mlControlInput(2); }, -0.25},
        {3075, 0, [](const VehicleModelData*) { return mlThrottleInput(); }, 0.5},
        {3076, 1000, [](const VehicleModelData*) { return mlThrottleInput(); }, 1},
        {3077, 600, [](const VehicleModelData* d) { return d->fm.clutch; }, 0.8},
        {3078, -1000, [](const VehicleModelData* d) { return d->fm.steerLeft; }, 0},
        {3079, 1000, [](const VehicleModelData* d) { return d->fm.steerRight; }, 1},
        {3081, 0, [](const VehicleModelData* d) { return d->brakeLeft; }, 0.5},
        {3082, 1000, [](const VehicleModelData* d) { return d->brakeRight; }, 1},
        {3083, -500, [](const VehicleModelData* d) { return d->brakeBoth; }, 0.25},
        {3084, -300, [](const VehicleModelData* d) { return d->fm.steering; }, -0.3},
        {3087, 100, [](const VehicleModelData* d) { return d->elevator.trimTarget; }, 0.1},
        {3088, -200, [](const VehicleModelData* d) { return d->aileron.trimTarget; }, -0.2},
        {3089, 300, [](const VehicleModelData* d) { return d->rudder.trimTarget; }, 0.3},
        {3090, 400, [](const VehicleModelData* d) { return d->fm.haulInput[0]; }, 0.4},
        {3091, -400, [](const VehicleModelData* d) { return d->fm.haulInput[1]; }, -0.4},
        {19, 1, [](const VehicleModelData* d) { return double(d->fm.wepKey); }, 1},
        {10, 7, [](const VehicleModelData* d) { return double(d->fm.startKey); }, 1},
        {10, 0, [](const VehicleModelData* d) { return double(d->fm.startKey); }, 0},
    };
    for (const Row& r : rows) {
        vehControlAxis(r.value, r.code, nullptr);
        EXPECT_NEAR(r.read(a.d), r.want, 1e-12) << r.code << " " << r.value;
    }
    // At another crew position the rudder is ignored, unless the autopilot flies.
    persGetPlayerState()->crewPosition = 1;
    vehControlAxis(900, 3074, nullptr);
    EXPECT_EQ(mlControlInput(2), -0.25);
    a.fly(80);
    vehSetAutopilotMode(AUTOPILOT_LEVEL);
    vehControlAxis(900, 3074, nullptr);
    EXPECT_EQ(mlControlInput(2), 0.9);
    persGetPlayerState()->crewPosition = 0;
    // The autopilot buttons through the axis handler: the release acts.
    vehSetAutopilotMode(AUTOPILOT_OFF);
    vehControlAxis(1, 24, nullptr);
    vehControlAxis(0, 24, nullptr);
    EXPECT_NE(a.d->fm.autopilot.mode, AUTOPILOT_OFF);
    vehSetAutopilotMode(AUTOPILOT_OFF);
    // Riding on another vehicle: no engine start.
    a.vehicle.carrierId = 5;
    vehControlAxis(1, 10, nullptr);
    EXPECT_EQ(a.d->fm.startKey, 0);
}

// The gear handle, dive brakes, siren and tail lock with their notices and part states; with the
// gear jammed two presses while the jam sound plays give one notice and one sound.
TEST(VehControls, GearDiveBrakesSirenAndTailLock)
{
    Aircraft a;
    uiLocSetForTest("loc.ui.265", u"n265");
    for (int n : {266, 269, 271, 272, 277, 278, 279, 282, 283}) {
        const std::string key = "loc.ui." + std::to_string(n);
        const std::string text = "n" + std::to_string(n);
        uiLocSetForTest(key.c_str(), std::u16string(text.begin(), text.end()).c_str());
    }
    chatSetOnlineForTest(1);
    Trel::ListView history;
    history.SetFrameDirect(0, 0, 400, 300);
    chatSetHistoryView(&history);
    const size_t before = chatHistory().size();
    auto notices = [before] {
        std::vector<std::string> out;
        for (size_t i = before; i < chatHistory().size(); ++i)
            out.push_back(std::string(chatHistory()[i].text.begin(), chatHistory()[i].text.end()));
        return out;
    };
    a.d->gearTarget = 1;
    a.d->fm.gearCloseSpeed = 60;
    a.fly(80);
    vehControlToggle(1, 1, nullptr); // too fast to raise it
    EXPECT_EQ(a.d->gearTarget, 1);
    a.fly(50);
    vehControlToggle(1, 1, nullptr);
    EXPECT_EQ(a.d->gearTarget, 0);
    EXPECT_EQ(visdamPartState(&a.vehicle, "gearstate"), 0);
    EXPECT_EQ(a.d->fm.gearRate, 1000);
    a.d->fm.gearOpenSpeed = 40;
    vehControlToggle(1, 1, nullptr); // too fast to lower it
    EXPECT_EQ(a.d->gearTarget, 0);
    a.d->fm.gearOpenSpeed = 0; // no limit
    vehControlToggle(0, 1, nullptr);
    EXPECT_EQ(a.d->gearTarget, 1);
    EXPECT_EQ(a.d->fm.gearRate, 0);

    vehControlToggle(1, 3584, nullptr); // no siren with the dive brakes in
    EXPECT_EQ(a.d->fm.siren, 0);
    vehControlToggle(1, 9, nullptr);
    EXPECT_EQ(a.d->fm.diveBrake, 1);
    vehControlToggle(1, 3584, nullptr);
    EXPECT_EQ(a.d->fm.siren, 1);
    EXPECT_EQ(visdamPartState(&a.vehicle, "stukasiren"), 1);
    vehControlToggle(1, 3584, nullptr); // pressed again: off
    EXPECT_EQ(a.d->fm.siren, 0);
    vehControlToggle(1, 3584, nullptr);
    vehControlToggle(1, 9, nullptr); // retracting silences it
    EXPECT_EQ(a.d->fm.siren, 0);
    EXPECT_EQ(visdamPartState(&a.vehicle, "stukasiren"), 0);
    vehControlToggle(1, 12, nullptr);
    vehControlToggle(1, 12, nullptr);
    EXPECT_EQ(notices(), (std::vector<std::string>{"n266", "n279", "n265", "n279", "n277", "n271", "n272", "n271",
                                                   "n278", "n272", "n282", "n283"}));
    // Without sound a vehicle sound gives no slot.
    int32_t holder = 5;
    EXPECT_EQ(vehPlayVehicleSound(&a.vehicle, "x.wav", &holder), 0);
    EXPECT_LE(holder, 0);
    chatSetHistoryView(nullptr);
    chatResetChannelsForTest();
    uiLocClearForTest();
}

// Canopy, hatch and bomb-bay doors with their speed limits, notices and part states; triggers,
// jettison, the reload press, turret axes, propeller adjust, shifting and the bombsight lock.
TEST(VehControls, CanopyHatchBayTriggersAndTurrets)
{
    Aircraft a;
    for (int n : {267, 268, 276, 281, 284}) {
        const std::string key = "loc.ui." + std::to_string(n);
        const std::string text = "n" + std::to_string(n);
        uiLocSetForTest(key.c_str(), std::u16string(text.begin(), text.end()).c_str());
    }
    chatSetOnlineForTest(1);
    Trel::ListView history;
    history.SetFrameDirect(0, 0, 400, 300);
    chatSetHistoryView(&history);
    const size_t before = chatHistory().size();
    auto notices = [before] {
        std::vector<std::string> out;
        for (size_t i = before; i < chatHistory().size(); ++i)
            out.push_back(std::string(chatHistory()[i].text.begin(), chatHistory()[i].text.end()));
        return out;
    };
    VehicleMountState& S = a.d->fm.mount;
    persGetPlayerState()->crewPosition = 2;
    a.d->fm.canopyOpenSpeed[2] = 50;
    a.d->fm.canopyCloseSpeed[2] = 70;
    a.fly(60);
    vehControlToggle(1, 7, nullptr); // too fast to open
    EXPECT_EQ(S.canopyOpen[2], 0);
    a.fly(40);
    vehControlToggle(1, 7, nullptr);
    EXPECT_EQ(S.canopyOpen[2], 1);
    EXPECT_EQ(visdamPartState(&a.vehicle, "canopystate3"), 1);
    a.fly(80);
    vehControlToggle(1, 7, nullptr); // too fast to close
    EXPECT_EQ(S.canopyOpen[2], 1);
    a.fly(60);
    vehControlToggle(1, 7, nullptr);
    EXPECT_EQ(S.canopyOpen[2], 0);
    S.canopyJettisoned[2] = 1;
    vehControlToggle(1, 7, nullptr); // gone: says so
    EXPECT_EQ(S.canopyOpen[2], 0);

    vehControlToggle(1, 6, nullptr);
    EXPECT_EQ(S.hatchOpen[2], 1);
    EXPECT_EQ(visdamPartState(&a.vehicle, "hatchstate3"), 1);
    vehControlToggle(1, 6, nullptr);
    EXPECT_EQ(S.hatchOpen[2], 0);

    a.d->fm.deployOpenSpeed = 50;
    vehControlToggle(1, 13, nullptr); // 60 m/s: the doors stay shut, silently
    EXPECT_EQ(a.d->bombBayOpen, 0);
    a.fly(30);
    a.d->towed = 1;
    vehControlToggle(1, 13, nullptr);
    EXPECT_EQ(a.d->bombBayOpen, 0) << "not while towed";
    a.d->towed = 0;
    vehControlToggle(1, 14, nullptr);
    EXPECT_EQ(a.d->bombBayOpen, 1);
    EXPECT_EQ(visdamPartState(&a.vehicle, "bombbaydoor"), 1);
    a.vehicle.carrierId = 9; // riding: nothing
    vehControlToggle(1, 13, nullptr);
    EXPECT_EQ(a.d->bombBayOpen, 1);
    vehControlAxis(1, 1028, nullptr);
    EXPECT_EQ(S.primaryTrigger[0], 0) << "no triggers while riding";
    a.vehicle.carrierId = 0;
    vehControlToggle(1, 13, nullptr);
    EXPECT_EQ(a.d->bombBayOpen, 0);

    vehControlToggle(1, 1027, nullptr); // nothing in sight
    EXPECT_EQ(notices(), (std::vector<std::string>{"n267", "n268", "n284", "n276", "n281"}));

    vehControlAxis(1, 1028, nullptr);
    EXPECT_EQ(S.primaryTrigger[0], 1);
    EXPECT_EQ(S.primaryTrigger[1], 1);
    vehControlAxis(1, 1029, nullptr);
    EXPECT_EQ(S.secondaryTrigger[0], 1);
    mlReleaseTriggers();
    EXPECT_EQ(S.primaryTrigger[0] + S.primaryTrigger[1] + S.secondaryTrigger[0] + S.secondaryTrigger[1], 0);
    vehControlAxis(1, 1030, nullptr);
    EXPECT_EQ(S.jettisonRequest, 1);
    vehControlToggle(1, 1026, nullptr);
    EXPECT_EQ(S.reloadRequest, 0) << "taken by the next tick";
    mlBeginMountTick(a.d);
    EXPECT_EQ(S.reloadRequest, 1);
    mlBeginMountTick(a.d);
    EXPECT_EQ(S.reloadRequest, 0) << "one tick only";
    vehControlAxis(-500, 3085, nullptr);
    EXPECT_FLOAT_EQ(S.traverseInput[2], -0.5f);
    vehControlAxis(250, 3856, nullptr);
    EXPECT_FLOAT_EQ(S.elevationInput[2], 0.25f);
    vehControlAxis(1, 3853, nullptr);
    EXPECT_EQ(a.d->fm.pitchInput, 1);
    vehControlAxis(1, 3854, nullptr);
    EXPECT_EQ(a.d->fm.pitchInput, -1);
    vehControlAxis(0, 3854, nullptr);
    EXPECT_EQ(a.d->fm.pitchInput, 0);
    vehControlToggle(1, 16, nullptr);
    EXPECT_EQ(a.d->fm.gearStep, 1);
    vehControlToggle(1, 17, nullptr);
    EXPECT_EQ(a.d->fm.gearStep, -1);
    vehControlToggle(1, 8, nullptr);
    EXPECT_EQ(S.bombsightLock[2], 1);
    persGetPlayerState()->crewPosition = 0;
    chatSetHistoryView(nullptr);
    chatResetChannelsForTest();
    uiLocClearForTest();
}

// "flapcontrol" chooses a position from -1000 (none) to 1000 (the last) and moves the flaps there;
// "flapexecute" moves them to the chosen one; jammed flaps stay and say so.
// Tow bar and ride-transport keys with their notices; a position key releases held triggers.
TEST(VehControls, TowBarRideTransportAndPositionKeys)
{
    Aircraft a(VEH_TYPE_GROUND);
    for (int n : {273, 500, 502, 505, 517, 530, 532}) {
        const std::string key = "loc.ui." + std::to_string(n);
        const std::string text = "n" + std::to_string(n);
        uiLocSetForTest(key.c_str(), std::u16string(text.begin(), text.end()).c_str());
    }
    chatSetOnlineForTest(1);
    Trel::ListView history;
    history.SetFrameDirect(0, 0, 400, 300);
    chatSetHistoryView(&history);
    const size_t before = chatHistory().size();
    auto notices = [before] {
        std::vector<std::string> out;
        for (size_t i = before; i < chatHistory().size(); ++i)
            out.push_back(std::string(chatHistory()[i].text.begin(), chatHistory()[i].text.end()));
        return out;
    };
    vehControlDispatch(1, 15, nullptr); // no tow point: nothing at all
    VehicleComponent tow{};
    tow.type = VEH_COMP_TOWPOINT;
    VehicleComponentTable table{1, &tow};
    VehicleComponentTable* own = a.d->components;
    a.d->components = &table;
    vehControlDispatch(1, 15, nullptr); // nothing to hook to
    vehControlDispatch(0, 15, nullptr); // a release does nothing
    a.d->bombBayOpen = 1;
    vehControlDispatch(1, 15, nullptr);
    a.d->bombBayOpen = 0;
    // Towed behind vehicle 9: unhooking stops the vehicle.
    a.d->towed = 1;
    a.vehicle.carrierId = 9;
    a.vehicle.carrierPosition = 254;
    a.fly(4);
    vehControlDispatch(1, 15, nullptr);
    EXPECT_EQ(a.d->towed, 0);
    EXPECT_EQ(a.vehicle.carrierId, 0);
    EXPECT_EQ(a.vehicle.carrierPosition, 0u);
    EXPECT_EQ(a.d->state.velocity[1] + a.d->worldState.velocity[1], 0);
    // Riding a carrier (not towed): the tow bar is left alone.
    a.vehicle.carrierId = 9;
    a.vehicle.carrierPosition = 128;
    vehControlDispatch(1, 15, nullptr);
    EXPECT_EQ(a.vehicle.carrierId, 9);
    vehControlDispatch(1, 22, nullptr); // riding: no ship below
    a.vehicle.carrierId = 0;
    a.vehicle.carrierPosition = 0;
    vehControlDispatch(1, 22, nullptr); // not riding: the carrier search
    a.vehicle.carrierId = 9;
    a.vehicle.carrierPosition = 128;
    a.d->hooked = 1;
    mlToggleCarrierAttach(a.d); // on the ground (no terrain at all here): gets off
    EXPECT_EQ(a.vehicle.carrierId, 0);
    EXPECT_EQ(a.vehicle.carrierPosition, 0u);
    EXPECT_EQ(a.d->hooked, 0);
    EXPECT_EQ(notices(), (std::vector<std::string>{"n530", "n273", "n532", "n505", "n502", "n500"}));
    a.d->components = own;

    // The position keys: a held trigger does not follow the player to the new seat.
    VehicleMountState& S = a.d->fm.mount;
    FakeCrewModel model(3);
    a.vehicle.modelRoot = model.root;
    a.type.multiStation = 1;
    a.type.stationNumber[0] = a.type.stationNumber[1] = a.type.stationNumber[2] = 1;
    visdamBindControls();
    vehControlAxis(1, 1028, nullptr);
    ASSERT_EQ(S.primaryTrigger[1], 1);
    persOnPositionKey(0, 1537); // a release does not move
    EXPECT_EQ(persGetCrewPosition(), 0);
    EXPECT_EQ(S.primaryTrigger[1], 1);
    persOnPositionKey(1, 1537);
    EXPECT_EQ(persGetCrewPosition(), 1);
    EXPECT_EQ(S.primaryTrigger[0] + S.primaryTrigger[1], 0);
    vehControlAxis(1, 1028, nullptr);
    persOnPositionKey(1, 1537); // already there: the triggers are released all the same
    EXPECT_EQ(persGetCrewPosition(), 1);
    EXPECT_EQ(S.primaryTrigger[0] + S.primaryTrigger[1], 0);
    persOnPositionKey(1, 1536);
    EXPECT_EQ(persGetCrewPosition(), 0);
    a.type.Type = VEH_TYPE_PERSON; // an infantryman has no seats to change
    persSetPlayerVehicleStandIn(&a.vehicle);
    persOnPositionKey(1, 1538);
    EXPECT_EQ(persGetCrewPosition(), 0);
    a.vehicle.modelRoot = nullptr;
    persSetPlayerVehicleStandIn(nullptr);
    chatSetHistoryView(nullptr);
    chatResetChannelsForTest();
    uiLocClearForTest();
}

// The position keys reach the crew-position change through a key map, the last one too; the
// trigger reaches the vehicle through the control table, which the type's control file opens.
TEST(VehControls, PositionKeysThroughTheKeyMap)
{
    Aircraft a(VEH_TYPE_GROUND);
    FakeCrewModel model(10);
    a.vehicle.modelRoot = model.root;
    a.type.multiStation = 1;
    for (int p = 0; p < 10; ++p)
        a.type.stationNumber[p] = 1;
    const std::string savedData = appDataDir;
    const auto root = std::filesystem::temp_directory_path() / ("mlcontrols_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "vehicles/t");
    std::ofstream(root / "vehicles/t/t.control") << "position = 1\ncontrol = primarytrigger\n";
    appDataDir = root.string();
    fsSetMode(0);
    std::snprintf(a.type.folder, sizeof a.type.folder, "t");
    std::snprintf(a.type.controlFile, sizeof a.type.controlFile, "t.control");
    imapInit();
    keymap* map = keymapCreate();
    const std::pair<int32_t, uint32_t> keys[] = {{1028, IAC_SPACE}, {1536, IAC_X}, {1545, IAC_Z}};
    for (auto [code, key] : keys) {
        keymapEntry e{};
        e.functionCode = code;
        e.keymapType = KEYMAP_KEYPRESS;
        e.numKeys = 1;
        e.keys[0] = key;
        ASSERT_EQ(keymapInsert(map, e), 0);
    }
    visdamBindControls();
    ASSERT_EQ(imapSetSourceSlot(map, 0), 0);
    imapEnableInput(1);
    imapEnableInputGroup2(1);
    imapProcessIAC(nullptr, 0);
    const IACEvent fire[] = {{IAC_SPACE, 1, 1}}, last[] = {{IAC_Z, 1, 1}, {IAC_Z, 1, 0}},
                   first[] = {{IAC_X, 1, 1}, {IAC_X, 1, 0}};
    imapProcessIAC(fire, 1);
    EXPECT_EQ(a.d->fm.mount.primaryTrigger[1], 1);
    imapProcessIAC(last, 2);
    EXPECT_EQ(persGetCrewPosition(), 9);
    EXPECT_EQ(a.d->fm.mount.primaryTrigger[1], 0) << "released on the way";
    imapProcessIAC(first, 2);
    EXPECT_EQ(persGetCrewPosition(), 0);
    // The file opens the trigger to the first position alone.
    const IACEvent release[] = {{IAC_SPACE, 1, 0}};
    imapProcessIAC(release, 1);
    persOnPositionKey(1, 1537);
    ASSERT_EQ(persGetCrewPosition(), 1);
    imapProcessIAC(fire, 1);
    EXPECT_EQ(a.d->fm.mount.primaryTrigger[0] + a.d->fm.mount.primaryTrigger[1], 0) << "not the second position's";
    persGetPlayerState()->crewPosition = 0; // later tests fly from the pilot's seat
    a.vehicle.modelRoot = nullptr;
    imapSetSourceSlot(nullptr, 0);
    keymapFree(map);
    imapKill();
    vehSetPlayerVehicleStandIn(nullptr);
    visdamFollowOwnVehicle();
    appDataDir = savedData;
    std::filesystem::remove_all(root);
}

TEST(VehControls, FlapControl)
{
    Aircraft a;
    a.d->numberOfFlapPositions = 4;
    vehControlAxis(1000, 3080, nullptr);
    EXPECT_EQ(a.d->fm.flapSelection, 4);
    EXPECT_EQ(a.d->flapTarget, 4);
    EXPECT_EQ(visdamPartState(&a.vehicle, "flapstate4"), 1);
    EXPECT_DOUBLE_EQ(a.d->fm.flapRate, 1);
    vehControlAxis(-1000, 3080, nullptr);
    EXPECT_EQ(a.d->flapTarget, 0);
    EXPECT_EQ(visdamPartState(&a.vehicle, "flapstate4"), 0);
    EXPECT_EQ(visdamPartState(&a.vehicle, "flapstate0"), 1);
    EXPECT_DOUBLE_EQ(a.d->fm.flapRate, -1);
    vehControlAxis(0, 3080, nullptr);
    EXPECT_EQ(a.d->flapTarget, 2);
    EXPECT_EQ(a.d->fm.flapRate, 0);
    a.d->fm.flapSelection = 3;
    vehControlAxis(500, 3852, nullptr); // flap execute
    EXPECT_EQ(a.d->flapTarget, 3);
    EXPECT_DOUBLE_EQ(a.d->fm.flapRate, 2);
    EXPECT_EQ(visdamPartState(&a.vehicle, "flapstate3"), 1);
    a.d->fm.flapSelection = 2;
    a.d->fm.flapsJammed = 1;
    vehControlAxis(1000, 3080, nullptr);
    EXPECT_EQ(a.d->flapTarget, 3);
    EXPECT_EQ(a.d->fm.flapSelection, 2);
}

class JamSound : public SoundTest {};

TEST_F(JamSound, OneNoticeAndOneSoundWhileItPlays)
{
    const std::string dir = ::testing::TempDir() + "jam_" + std::to_string(getpid());
    std::filesystem::create_directories(dir + "/sounds");
    {
        std::ofstream f(dir + "/sounds/hgeardam.wav", std::ios::binary);
        const unsigned char wav[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                     1,   0,   1,   0,   0x22, 0x56, 0, 0, 0x44, 0xac, 0, 0, 2, 0, 16, 0,
                                     'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 0, 0, 0};
        f.write(reinterpret_cast<const char*>(wav), sizeof wav);
    }
    fsSetLooseDataDir(dir);
    ASSERT_TRUE(startDummy());
    uiSetInGameStandIn(true);
    persSoundStandIn() = PersSoundStandIn{};
    persResetCrewConditions(); // full hearing
    sndSlotInit();
    {
        Aircraft a;
        a.d->fm.gearJammed = 1;
        vehControlToggle(1, 1, nullptr);
        const int slot = a.d->fm.gearJamSound;
        ASSERT_GT(slot, 0);
        vehControlToggle(1, 1, nullptr);
        EXPECT_EQ(a.d->fm.gearJamSound, slot);
        int playing = 0;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id) {
            const SOUND_SLOT* s = sndSlotGet(id);
            playing += s && s->inUse && std::string(s->name) == "sounds\\hgeardam.wav";
        }
        EXPECT_EQ(playing, 1);
    }
    sndSlotFreeAll();
    uiSetInGameStandIn(false);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// A pilot knocked out (full shock makes the state code 1) can't use the controls: the stick and
// the triggers go slack at the next flight-control update, the moving parts and the autopilot
// ignore him; recovered, they answer again.
TEST(VehControls, APlayerWhoCantActLetsGo)
{
    Aircraft a;
    const uint32_t saved = gmlpFrameTime;
    persResetCrewConditions();
    persUpdateCrewConditions(); // sets the crew clock
    a.fly(80);
    a.d->gearTarget = 1;
    mlSetControlInputX(0.5);
    mlSetControlInputY(-0.5);
    mlSetControlInputZ(0.25);
    vehControlAxis(1, 1028, nullptr);
    vehControlAxis(1, 1029, nullptr);
    persApplyDamage(40, 0, 0);
    for (int i = 0; i < 4 && persGetStateCode() == 0; ++i) {
        gmlpFrameTime += 250;
        persUpdateCrewConditions();
    }
    ASSERT_EQ(persGetStateCode(), 1);
    vehControlToggle(0, 1, nullptr);
    EXPECT_EQ(a.d->gearTarget, 1) << "the gear handle";
    vehControlAxis(500, 3072, nullptr);
    EXPECT_EQ(mlControlInput(0), 0) << "the stick while he can't act";
    mlSetControlInputX(0.5);
    vehSetAutopilotMode(AUTOPILOT_LEVEL);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_OFF);
    mlUpdateFlightControls(a.d, 0.02);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(mlControlInput(axis), 0) << axis;
    const VehicleMountState& S = a.d->fm.mount;
    EXPECT_EQ(S.primaryTrigger[0] + S.primaryTrigger[1] + S.secondaryTrigger[0] + S.secondaryTrigger[1], 0);

    persResetCrewConditions();
    persUpdateCrewConditions();
    ASSERT_EQ(persGetStateCode(), 0);
    vehSetAutopilotMode(AUTOPILOT_LEVEL);
    EXPECT_EQ(a.d->fm.autopilot.mode, AUTOPILOT_LEVEL);
    vehControlToggle(0, 1, nullptr);
    EXPECT_EQ(a.d->gearTarget, 0);
    persResetCrewConditions();
    gmlpFrameTime = saved;
}

// The take-off law's gear and flap commands go through the player's handle and lever: a lowered
// gear is raised with its notice (a raised one stays up), the flaps go to position 0, and the
// handle's speed limit holds for the autopilot too.
TEST(VehControls, TheTakeoffRaisesTheGearAndFlapsThroughTheControls)
{
    Aircraft a;
    uiLocSetForTest("loc.ui.266", u"n266");
    uiLocSetForTest("loc.ui.279", u"n279");
    chatSetOnlineForTest(1);
    Trel::ListView history;
    history.SetFrameDirect(0, 0, 400, 300);
    chatSetHistoryView(&history);
    const size_t before = chatHistory().size();
    auto notices = [before] {
        std::vector<std::string> out;
        for (size_t i = before; i < chatHistory().size(); ++i)
            out.push_back(std::string(chatHistory()[i].text.begin(), chatHistory()[i].text.end()));
        return out;
    };
    a.fly(70);
    a.d->numberOfFlapPositions = 4;
    a.d->flapTarget = 2;
    a.d->gearTarget = 1;
    a.d->fm.gearCloseSpeed = 60;
    AutopilotState& ap = a.d->fm.autopilot;
    ap.raiseGear = 1;
    vehAutopilotActions(a.d);
    EXPECT_EQ(a.d->gearTarget, 1) << "above the handle's limit";
    EXPECT_EQ(ap.raiseGear, 0);
    a.fly(50);
    ap.raiseGear = 1;
    vehAutopilotActions(a.d);
    EXPECT_EQ(a.d->gearTarget, 0);
    EXPECT_EQ(visdamPartState(&a.vehicle, "gearstate"), 0);
    ap.raiseGear = 1;
    vehAutopilotActions(a.d);
    EXPECT_EQ(a.d->gearTarget, 0) << "a raised gear is not lowered again";
    ap.retractFlaps = 1;
    vehAutopilotActions(a.d);
    EXPECT_EQ(a.d->flapTarget, 0);
    EXPECT_EQ(ap.retractFlaps, 0);
    EXPECT_EQ(visdamPartState(&a.vehicle, "flapstate0"), 1);
    EXPECT_EQ(visdamPartState(&a.vehicle, "flapstate2"), 0);
    EXPECT_EQ(notices(), (std::vector<std::string>{"n266", "n279"}));
    chatSetHistoryView(nullptr);
    chatResetChannelsForTest();
    uiLocClearForTest();
}

} // namespace

namespace {

// The autopilot's attitude: a nose-up pitch is positive (the take-off's held pitch climbs) and
// the heading turns the take-off's runway axis the way the aircraft rolls.
TEST(MlAutopilot, SampledAttitudeClimbsAndPointsDownTheRunway)
{
    Aircraft a;
    for (const double heading : {0.0, 0.3, -1.2, 2.5}) {
        VehicleModelData* d = a.d;
        // World block: z up, the heading from +y toward +x, a nose-up pitch negative.
        d->worldState.angles[0] = 0;
        d->worldState.angles[1] = -0.1;
        d->worldState.angles[2] = heading;
        const double ahead[2] = {std::sin(heading), std::cos(heading)};
        d->state.velocity[0] = -ahead[0] * 30; // the model block's x and z turned the other way
        d->state.velocity[1] = ahead[1] * 30;
        AutopilotState& ap = d->fm.autopilot;
        fmAutopilotSample(&ap, d);
        EXPECT_NEAR(ap.attitude[1], 0.1, 1e-12) << heading;
        EXPECT_NEAR(ap.velocity[0], ahead[0] * 30, 1e-9) << heading;
        ap.prevMode = AUTOPILOT_OFF;
        ap.takeoffStarted = 0;
        fmAutopilotTakeoff(&ap, 1, 0.02);
        ASSERT_EQ(ap.takeoffStarted, 1);
        EXPECT_NEAR(ap.runwayForward[0], ahead[0], 1e-9) << heading;
        EXPECT_NEAR(ap.runwayForward[1], ahead[1], 1e-9) << heading;
        // The side vector points to the right of the axis.
        EXPECT_NEAR(ap.runwaySide[0], ahead[1], 1e-9) << heading;
        EXPECT_NEAR(ap.runwaySide[1], -ahead[0], 1e-9) << heading;
    }
}

} // namespace

namespace {

// The start-on-autopilot option (the preference's bound value): placing a new own aircraft gives
// it the automatic take-off with its alert and the press of the starter; without the option, or
// for a ground vehicle, nothing of it.
// The ground under the spawns below: the plane z = 0.
bool groundAtZero(const double start[3], const double end[3], double point[3], double normal[3], OBJECT** object)
{
    *object = nullptr;
    if (end[2] > 0 || start[2] < 0)
        return false;
    point[0] = start[0];
    point[1] = start[1];
    point[2] = 0;
    normal[0] = normal[1] = 0;
    normal[2] = 1;
    return true;
}

// On the ground the option takes off by itself; put in the air an aircraft runs its engine up at
// full throttle and, with the option, holds its speed on the speed mode.
TEST(MlAutopilot, StartOnAutopilotOption)
{
    const int32_t saved = prefAppAutotakeoffenable;
    vehSetGroundProbe(groundAtZero);
    struct Row {
        int category;
        bool option;
        double z;
        int mode, startKey;
        double throttle;
        const char* alert;
    };
    for (const Row& r : {Row{VEH_TYPE_AIR, true, 5, AUTOPILOT_TAKEOFF, 1, 0, "autotakeoff"},
                         Row{VEH_TYPE_AIR, false, 5, AUTOPILOT_OFF, 0, 0, nullptr},
                         Row{VEH_TYPE_GROUND, true, 5, AUTOPILOT_OFF, 0, 0, nullptr},
                         Row{VEH_TYPE_AIR, true, 500, AUTOPILOT_SPEED, 1, 1, "speed"},
                         Row{VEH_TYPE_AIR, false, 500, AUTOPILOT_OFF, 1, 1, nullptr}}) {
        Aircraft a(r.category);
        prefAppAutotakeoffenable = r.option;
        mlSetThrottleInput(0);
        const double pos[3] = {25700, -100, r.z}, angles[3] = {0, 0, 0};
        mlQueueSpawnPosition(0, pos, angles);
        vehupdateResetOwnVehicle(&a.vehicle);
        EXPECT_EQ(a.d->fm.autopilot.mode, r.mode) << r.category << " " << r.option << " at " << r.z;
        EXPECT_EQ(a.d->fm.startKey, r.startKey) << r.category << " " << r.option << " at " << r.z;
        EXPECT_EQ(mlThrottleInput(), r.throttle) << r.category << " " << r.option << " at " << r.z;
        EXPECT_EQ(alerts(), r.alert ? std::vector<std::string>{std::string("?hud.alerts.autopilot.") + r.alert + "?"}
                                    : std::vector<std::string>{});
    }
    vehSetGroundProbe(nullptr);
    prefAppAutotakeoffenable = saved;
}

} // namespace
