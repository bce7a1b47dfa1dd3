// The key-map views over the key mapper's maps: key pairs and axes captured from synthetic input
// events, the modifiers of a whole-axis capture, Escape, the click road into a capture, the
// calibration handles' limits, and the in-game key mapper's toggle.
#include "ui/jsgame.h"
#include "ui/uikeymap.h"
#include "ui/ui_local.h"

#include "core/appdirs.h"
#include "core/fs.h"
#include "fps/fpszone.h"
#include "input/imap.h"
#include "input/imapname.h"
#include "input/keymapedit.h"
#include "input/keymaps.h"
#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/message.h"
#include "trel/viewport.h"
#include "veh/vehtype.h"

#include "../../../tests/fakes/vehtype_fake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kGeneral = 0, kTank = 3;
constexpr uint32_t kStickX = 0x81000000u, kTrackerYaw = 0x89000001u;

// Turns a key's name into its code. The codec takes a writable buffer with its size, terminator
// included, hence the copy of the name. The code starts at 0, which the capture test treats as not
// found.
uint32_t key(const char* name)
{
    ImapControlDescription d{0, IMAP_DEVICE_KEYBOARD, 0, 0};
    uint32_t code = 0;
    std::string text = name;
    imapControlNameCodec(0, &code, text.data(), text.size() + 1, &d);
    return code;
}

// The place of a function in its group's list.
int entryOf(int group, const char* function)
{
    const int32_t code = imapFunctionByName(function);
    // The list ends at the first 0, and -1 says that the function is not in the group. The result
    // is a position in the list and not a function code; KeymapView takes the position, the
    // capture's Begin the code.
    for (int i = 0; imapListKeymaps(group, -1, i); ++i)
        if (imapListKeymaps(group, -1, i) == code)
            return i;
    return -1;
}

// Gives each test key maps loaded from small files in a directory of its own. The user directory
// starts empty, so a binding found in a user map can only come from the test itself.
class KeymapViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("uikeymap_" + std::to_string(getpid()));
        // A process id can come round again, so what an earlier run may have left under the same
        // name is removed first.
        fs::remove_all(root);
        fs::create_directories(root / "data/cfml");
        fs::create_directories(root / "data/ui/xml");
        fs::create_directories(root / "user");
        savedData = appDataDir;
        savedUser = appUserDir;
        appDataDir = (root / "data").string();
        appUserDir = (root / "user").string();
        fsSetMode(0);
        fsSetLooseDataDir((root / "data").string());
        // The presets must be on disk before imapLoadPresets. They give the starting bindings the
        // tests compare with: key w for fpforward and the first stick's x axis for steering.
        std::ofstream(root / "data/cfml/presets.xml")
            << "<presets><category name='general'><preset path='general.cfml'/></category>"
               "<category name='tank'><preset path='tank.cfml'/></category></presets>";
        std::ofstream(root / "data/cfml/general.cfml")
            << "<controlset><control function='fpforward'><key>w</key></control></controlset>";
        std::ofstream(root / "data/cfml/tank.cfml")
            << "<controlset><control function='steering'><joyaxis stick='1'>x</joyaxis></control></controlset>";
        std::vector<VehicleType> types;
        types.push_back(fakeVehicleType(4, "panzer", "tank"));
        vehtypeSetTable(std::move(types));
        imapInit();
        imapLoadPresets();
        ASSERT_EQ(vy7KeymapInit(0), 0);
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        // There is no graphics context. The tests call Draw on a view only for the colours it sets
        // and read those back from the view.
        viewport = std::make_unique<Trel::Viewport>(nullptr, 0, 0, 1024, 768);
        uiSetViewportForTest(viewport.get());
        // The script stands in for the page: it counts finished captures and notes what a capture
        // was started for as function name, key index and axis flag. It needs uiState().game, set
        // above.
        uiRunScript("var keymapChanges = 0, entered = ''; function onkeymapchange() { ++keymapChanges; }"
                    "function onkeymapenter(k) { entered = k.functionname + '/' + k.keyidx + '/' + k.isaxis; }");
        forward = imapFunctionByName("fpforward");
        steering = imapFunctionByName("steering");
    }
    void TearDown() override
    {
        // The capture is one object shared by all the tests, and a failed test may leave it
        // running, so it is stopped while the viewport and the key maps still exist.
        uiKeymapCapture()->Stop();
        uiSetCursor(1);
        // The pointer last set by frame() belongs to a vector that is already gone, so it is
        // cleared before anything reads the frame's events again.
        uiSetFrameActions(nullptr, 0);
        uiSetViewportForTest(nullptr);
        viewport.reset();
        uiState().game = nullptr;
        vy7KeymapKill();
        imapKill();
        vehtypeSetTable({});
        appDataDir = savedData;
        appUserDir = savedUser;
        fsSetLooseDataDir("");
        fs::remove_all(root);
    }
    // One frame of the capture with these events.
    void frame(std::initializer_list<IACEvent> events)
    {
        // A press is written {code, 1, 1}, a release {code, 0, 0} and an axis {code, position, 0}.
        // The list lives only until this function returns, which is long enough because Run is
        // called here. Once the capture has ended, a further frame does nothing to it.
        std::vector<IACEvent> list(events);
        uiSetFrameActions(list.data(), int(list.size()));
        if (uiKeymapCapture()->IsActive())
            uiKeymapCapture()->Run(0);
    }
    // Gives -1 when the counter cannot be read as an integer, so a script failure is not taken for
    // zero changes.
    int changes()
    {
        JS::RootedValue v(game->Context());
        game->Evaluate("keymapChanges", nullptr, &v);
        return v.isInt32() ? v.toInt32() : -1;
    }
    keymapEntry binding(int group, int32_t function, int32_t id, int32_t type)
    {
        // Zeroed first, so that after a failed lookup the caller compares with zeros and not with
        // chance values.
        keymapEntry e{};
        EXPECT_EQ(imapGetKeymapEntry(group, -1, function, id, type, &e, nullptr), 0);
        return e;
    }

    fs::path root;
    std::string savedData, savedUser;
    Trel::js::Object* game = nullptr;
    std::unique_ptr<Trel::Viewport> viewport;
    int32_t forward = 0, steering = 0;
};

TEST_F(KeymapViews, AKeyPairIsCapturedAndAThirdKeyIgnored)
{
    const uint32_t control = 92, f = key("f"), g = key("g");
    ASSERT_NE(f, 0u);
    uiKeymapCapture()->Begin(kGeneral, -1, forward, 0, false);
    frame({{control, 1, 1}}); // the first frame after the start only skips
    EXPECT_EQ(binding(kGeneral, forward, 0, KEYMAP_KEYPRESS).keys[0], key("w"));
    // Control and f fill the pair in the order of the list; g comes third and must not push either
    // out.
    frame({{control, 1, 1}, {f, 1, 1}, {g, 1, 1}});
    EXPECT_TRUE(uiKeymapCapture()->IsActive()) << "nothing released yet";
    // The release of f ends the capture. The stick's 900 in the same frame must not be taken, as
    // this capture was begun with false for the axis flag.
    frame({{kStickX, 900, 0}, {f, 0, 0}});
    EXPECT_FALSE(uiKeymapCapture()->IsActive());
    const keymapEntry e = binding(kGeneral, forward, 0, KEYMAP_KEYPRESS);
    ASSERT_EQ(e.numKeys, 2);
    // Compared as smaller and larger code, so the test does not depend on the order in which the
    // pair is stored.
    EXPECT_EQ(std::min(e.keys[0], e.keys[1]), std::min(control, f));
    EXPECT_EQ(std::max(e.keys[0], e.keys[1]), std::max(control, f));
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(uiGetCursor(), 1) << "the pointer is back";
}

TEST_F(KeymapViews, AxesCaptureBeyondTheirThresholds)
{
    // The movement that must leave the capture running and the one that must end it. For
    // kTrackerYaw the positions are 1000, then 1075, still active, then 924, which is 76 below the
    // start and ends it.
    struct Case {
        uint32_t code;
        int32_t below, beyond;
    } cases[] = {{kStickX, 400, 501}, {kTrackerYaw, 75, 76}, {0x89000006u, 400, 501}};
    for (const Case& c : cases) {
        uiKeymapCapture()->Begin(kTank, -1, steering, 0, true);
        frame({});
        // The first position seen is only the starting point. Were it measured from zero, 1000
        // would already be past every threshold here.
        frame({{c.code, 1000, 0}});
        frame({{c.code, 1000 + c.below, 0}});
        EXPECT_TRUE(uiKeymapCapture()->IsActive()) << c.code;
        frame({{c.code, 1000 - c.beyond, 0}});
        EXPECT_FALSE(uiKeymapCapture()->IsActive()) << c.code;
        const keymapEntry e = binding(kTank, steering, 0, KEYMAP_AXIS);
        EXPECT_EQ(e.keys[0], c.code);
        // For an axis the second key slot holds the modifiers, and 0 is the whole axis with none
        // held.
        EXPECT_EQ(e.keys[1], 0u);
    }
    EXPECT_EQ(changes(), 3);
}

TEST_F(KeymapViews, HeldKeypadMinusAndControlBindTheInvertedLowerHalf)
{
    uiKeymapCapture()->Begin(kTank, -1, steering, 0, true);
    frame({});
    // The order inside the frame counts: the keys are down before the stick moves, its 0 sets the
    // starting point and its 600 goes beyond the limit.
    frame({{37, 1, 1}, {92, 1, 1}, {kStickX, 0, 0}, {kStickX, 600, 0}});
    EXPECT_FALSE(uiKeymapCapture()->IsActive());
    EXPECT_EQ(binding(kTank, steering, 0, KEYMAP_AXIS).keys[1], 7u);
    KeymapView view(kTank, -1, entryOf(kTank, "steering"), 0);
    EXPECT_EQ(view.Function(), steering);
    const std::string text = view.BindingText();
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("!-", 0), 0u) << text;
    EXPECT_GT(text.size(), 2u) << "the axis's name follows";
    EXPECT_EQ(view.FoundLayer(), 1) << "the group's user map";
}

// A key on an axis half goes where the key maps keep that half: a trim's halves are ids 0 and 1,
// stepped by a hundredth per press; the view reads it back with the half's sign.
TEST_F(KeymapViews, AKeyOnAnAxisHalfIsStoredWhereTheHalfLives)
{
    constexpr int kAir = 2;
    const int32_t trim = imapFunctionByName("elevtrim");
    const uint32_t k = key("k");
    uiKeymapCapture()->Begin(kAir, -1, trim, 1, true);
    frame({});
    frame({{k, 1, 1}});
    frame({{k, 0, 0}});
    EXPECT_FALSE(uiKeymapCapture()->IsActive());
    // The capture was begun for half 1, yet the entry is found under id 0 of the KEYMAP_KEYDELTA
    // type. The view below asks for half 1 again and has to make the same translation to find it.
    const keymapEntry e = binding(kAir, trim, 0, KEYMAP_KEYDELTA);
    ASSERT_EQ(e.numKeys, 1);
    EXPECT_EQ(e.keys[0], k);
    EXPECT_EQ(e.deltaType, IMAP_DELTA_PER_PRESS);
    EXPECT_FLOAT_EQ(e.rate, 0.01f);
    char name[128] = {};
    imapControlDisplayText(k, name, sizeof name);
    // With an empty name the last comparison would hold for a view that shows no key at all.
    ASSERT_NE(name[0], 0);
    KeymapView view(kAir, -1, entryOf(kAir, "elevtrim"), 1);
    EXPECT_EQ(view.BindingText(), std::string("-: ") + name);
}

TEST_F(KeymapViews, EscapeEndsAnAxisCaptureWithoutStoring)
{
    uiKeymapCapture()->Begin(kTank, -1, steering, 0, true);
    frame({});
    // A key comes before Escape and a wide stick movement after it; neither may end up in the
    // binding.
    frame({{key("q"), 1, 1}, {1, 1, 1}, {kStickX, 0, 0}, {kStickX, 900, 0}});
    EXPECT_FALSE(uiKeymapCapture()->IsActive());
    EXPECT_EQ(binding(kTank, steering, 0, KEYMAP_AXIS).keys[0], imapParseControlName("joystick1axisx"));
    EXPECT_EQ(changes(), 1) << "onkeymapchange() runs all the same";
}

TEST_F(KeymapViews, TheSecondClickOfTheFocusedViewStartsTheCapture)
{
    auto* view = new KeymapView(kGeneral, -1, entryOf(kGeneral, "fpforward"), 0);
    view->SetFrameDirect(10, 10, 100, 20);
    viewport->AddChild(view);
    view->Show();
    // The click is reported as handled even though it has no effect on the capture.
    EXPECT_TRUE(view->MouseDown(5, 5, 1)) << "without focus: nothing";
    EXPECT_FALSE(uiKeymapCapture()->IsActive());
    ASSERT_TRUE(view->MakeFocus(true));
    float r, g, b, a;
    view->GetBackgroundColor(&r, &g, &b, &a);
    EXPECT_EQ(a, 1);
    // The text colour is chosen while drawing, so Draw must run before the colour is read.
    view->Draw();
    view->GetTextColor(&r, &g, &b, &a);
    EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({0, 0, 0, 1})) << "black on white while focused";
    view->MouseDown(5, 5, 1);
    EXPECT_FALSE(uiKeymapCapture()->IsActive()) << "the first click only disarms";
    view->MouseDown(5, 5, 1);
    EXPECT_TRUE(uiKeymapCapture()->IsActive());
    EXPECT_EQ(uiGetCursor(), 0) << "input goes to the capture";
    JS::RootedValue v(game->Context());
    ASSERT_TRUE(game->Evaluate("entered", nullptr, &v));
    // Key index 0 and axis flag 0, the values the view was built with.
    EXPECT_NE(std::string(Trel::ToUtf8(Trel::js::ToWideString(v))).find("/0/0"), std::string::npos);
    view->MakeFocus(false);
    // Losing the focus arms the view again, so after the next focus it takes two clicks once more.
    EXPECT_TRUE(view->Armed());
    view->Close();
}

TEST_F(KeymapViews, CalibrationHandlesKeepTheirDistances)
{
    JoystickCalibView view;
    view.SetValue(Trel::Value::fromString("joystick1axisx"));
    const uint32_t code = view.Code();
    ASSERT_NE(code, 0u);
    imapSetControlCalibration(code, 0, 1, 0.5f, 0.5f);
    // At a width of 100 a pixel is a hundredth of the range: x = 2 is 0.02, close enough to the
    // minimum at 0 to grab it.
    view.SetFrameDirect(0, 0, 100, 50);
    float low, high, centre, curve;
    EXPECT_TRUE(view.MouseDragged(2, 40, 1, true)); // grabs the minimum
    // 150 would be 1.5, past the maximum at 1, so the handle stops at 1 - 0.1 = 0.9.
    view.MouseDragged(150, 40, 1, false);
    imapGetControlCalibration(code, &low, &high, &centre, &curve);
    EXPECT_FLOAT_EQ(low, 0.9f) << "stops 0.1 before the maximum";
    EXPECT_FLOAT_EQ(high, 1);
    imapSetControlCalibration(code, 0, 1, 0.5f, 0.5f);
    view.MouseDragged(99, 10, 1, true); // the maximum, dragged below the minimum: the minimum
    view.MouseDragged(-30, 10, 1, false); // goes first, down to 0, the maximum 0.1 past it
    imapGetControlCalibration(code, &low, &high, &centre, &curve);
    EXPECT_FLOAT_EQ(low, 0);
    EXPECT_FLOAT_EQ(high, 0.1f);
    EXPECT_FLOAT_EQ(centre, 0.05f) << "kept between them";
    // The handles now stand at pixels 0, 5 and 10, so the press at 40 is 30 away from the nearest
    // and the drag to 80 moves nothing.
    view.MouseDragged(40, 40, 1, true); // nothing within 10 pixels
    view.MouseDragged(80, 10, 1, false);
    imapGetControlCalibration(code, &low, &high, &centre, &curve);
    EXPECT_FLOAT_EQ(high, 0.1f);
    // A view of no size ignores drags.
    JoystickCalibView empty;
    empty.SetValue(Trel::Value::fromString("joystick1axisx"));
    // A pixel has no fraction of a width of 0; the NaN check below would show such a division
    // reaching the stored calibration.
    empty.SetFrameDirect(0, 0, 0, 0);
    EXPECT_TRUE(empty.MouseDragged(0, 0, 1, true));
    EXPECT_TRUE(empty.MouseDragged(5, 5, 1, false));
    imapGetControlCalibration(code, &low, &high, &centre, &curve);
    EXPECT_FLOAT_EQ(high, 0.1f);
    EXPECT_FALSE(std::isnan(centre));
}

TEST_F(KeymapViews, TheInGameMapperTogglesAndFreezesTheSoldier)
{
    // The smallest page that will do: the mapper is looked up by this id, so the file must exist
    // before the first toggle.
    std::ofstream(root / "data/ui/xml/ingamekeymapper.uixml")
        << R"(<?xml version="1.0"?><view id="ingamekeymapper" width="100" height="100"/>)";
    Trel::SetFileCallbacks(uiHostFiles());
    EXPECT_EQ(uiToggleIngameKeymapper(false), 0);
    EXPECT_EQ(viewport->FindView("ingamekeymapper"), nullptr) << "a release does nothing";
    uiToggleIngameKeymapper(true);
    Trel::View* mapper = viewport->FindView("ingamekeymapper");
    ASSERT_NE(mapper, nullptr);
    EXPECT_TRUE(mapper->IsVisible());
    EXPECT_TRUE(fpControlsFrozen());
    EXPECT_EQ(uiGetCursor(), 1);
    uiToggleIngameKeymapper(true);
    EXPECT_FALSE(fpControlsFrozen());
    EXPECT_FALSE(uiIngameKeymapperOn());
    // The view may be closed or only hidden, and either is accepted.
    EXPECT_TRUE(mapper->IsClosing() || !mapper->IsVisible());
    uiToggleIngameKeymapper(true);
    uiHideIngameKeymapper(true);
    EXPECT_FALSE(uiIngameKeymapperOn());
    // Frozen controls are not part of the fixture's state, so they are released here for the tests
    // that follow.
    fpFreezeControls(false);
    Trel::js::CollectGarbage();
}

} // namespace

namespace {

TEST_F(KeymapViews, ThePlusKeysBindTheUpperHalfAndTheTextShowsTheLayer)
{
    uiKeymapCapture()->Begin(kTank, -1, steering, 0, true);
    frame({});
    frame({{29, 1, 1}, {kStickX, 0, 0}, {kStickX, 600, 0}});
    // Here the modifier value is 1 where the inverted lower half gave 7, and the text begins with
    // "+" where that one began with "!-".
    EXPECT_EQ(binding(kTank, steering, 0, KEYMAP_AXIS).keys[1], 1u);
    KeymapView view(kTank, -1, entryOf(kTank, "steering"), 0);
    EXPECT_EQ(view.BindingText().rfind("+", 0), 0u);
    // Colours by where the binding was found: the group's user map (1) yellow.
    view.Draw();
    float r, g, b, a;
    view.GetTextColor(&r, &g, &b, &a);
    EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({1, 1, 0, 1}));
    // Nothing was captured for fpforward in this test, so its binding is still the one from
    // general.cfml.
    KeymapView defaults(kGeneral, -1, entryOf(kGeneral, "fpforward"), 0);
    defaults.Draw();
    defaults.GetTextColor(&r, &g, &b, &a);
    EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({1, 1, 1, 1})) << "the default map: white";
}

} // namespace
