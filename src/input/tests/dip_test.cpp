// The device layer over the scripted input system: start-up lines, device settings, acquisition
// and its recovery lines, error texts.
#include "input_fixture.h"

#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Tests of the layer below the events. Most of them start everything through dimain, then call the
// dip functions directly and compare the log, since the order and wording of its lines are the
// main thing that shows which step was taken.
class Dip : public InputFixture {};

TEST_F(Dip, StartUpListsTheDevicesAndSetsUpJoysticks)
{
    fake.addJoystick(1, "Stick");
    auto lines = start();
    // The whole log in order, compared letter by letter, spelling included. The joystick search
    // runs again after each listed device, so its line appears three times. The 2 before the stick
    // is its place in the device list, while "Joystick 1" is its slot.
    const std::vector<std::string> want = {
        "Direct Input Devices",
        "0 - Name: Fake Keyboard, Product: Keyboard",
        "DI8DEVTYPE_KEYBOARD: a keyboard or keyboard-like device (13)",
        "DI8DEVTYPEKEYBOARD_PCENH: IBM PC enhanced 101/102-key or Microsoft Natural keyboard (4)",
        "Joystick found: Stick",
        "1 - Name: Fake Mouse, Product: Mouse",
        "DI8DEVTYPE_MOUSE: a mouse or mouse-like device (12)",
        "DI8DEVTYPEMOUSE_TRADITIONAL: a traditional mouse (2)",
        "Joystick found: Stick",
        "2 - Name: Stick, Product: Stick product",
        "Unknown device type (14)",
        "The device uses the Human Interface Device (HID) protocol. ",
        "Joystick found: Stick",
        "Setup to use joystick Stick",
        "Keyboard acquried",
        "Mouse acquried",
        "Joystick 1 acquried",
    };
    EXPECT_EQ(lines, want);
    EXPECT_TRUE(dipIsInitialized());
    EXPECT_TRUE(dipHasKeyboard());
    EXPECT_TRUE(dipHasMouse());
    EXPECT_EQ(dipJoystickCount(), 1);

    ::testing::internal::CaptureStderr();
    // A second call reports success without listing or opening anything again; the single line is
    // the proof.
    EXPECT_EQ(dipInit(), 1);
    EXPECT_THAT(logLines(::testing::internal::GetCapturedStderr()),
                ElementsAre("DirectInput device already initialized (0x1)"));
}

// The mouse is exclusive in full screen only, so that a windowed game leaves it to other programs.
// Keyboard and joystick have the same level in both modes, and the keyboard's also turns the
// Windows key off.
TEST_F(Dip, DeviceSettings)
{
    const struct {
        bool windowed;
        uint32_t mouseLevel;
    } rows[] = {
        {true, PLAT_DISCL_NONEXCLUSIVE | PLAT_DISCL_FOREGROUND},
        {false, PLAT_DISCL_EXCLUSIVE | PLAT_DISCL_FOREGROUND},
    };
    for (const auto& r : rows) {
        // The levels are set while the devices are being set up, so a change of mode shows only
        // after a restart.
        dimainKill();
        TestHost::windowed = r.windowed;
        fake.addJoystick(0, "Stick");
        start();
        EXPECT_EQ(fake.mouse()->level, r.mouseLevel);
        EXPECT_EQ(fake.mouse()->bufferSize, 64u);
        EXPECT_EQ(fake.keyboard()->level, PLAT_DISCL_NONEXCLUSIVE | PLAT_DISCL_FOREGROUND | PLAT_DISCL_NOWINKEY);
        EXPECT_EQ(fake.keyboard()->bufferSize, 256u);
        FakeInputDevice* j = fake.joystickDevice(0);
        EXPECT_EQ(j->level, PLAT_DISCL_EXCLUSIVE | PLAT_DISCL_FOREGROUND);
        EXPECT_EQ(j->bufferSize, 256u);
    }
}

TEST_F(Dip, JoystickWithoutZOrSlidersIsSetUp)
{
    // One bit for each axis, from bit 0: X, Y, Z, RX, RY, RZ and two sliders. Bits 2, 6 and 7 are
    // clear, so this pad has no Z and no sliders, and set-up must not fail on that.
    fake.addJoystick(0, "Pad", 0b00111011); // X, Y, RX, RY, RZ
    auto lines = start();
    EXPECT_THAT(lines, Contains("Setup to use joystick Pad"));
    std::vector<std::tuple<uint32_t, int32_t, int32_t>> ranges;
    for (const auto& r : fake.joystickDevice(0)->ranges)
        ranges.emplace_back(r.offset, r.minimum, r.maximum);
    // Axes lie four bytes apart, so bit 3, RX, is at offset 12. Offset 8, the missing Z, is not in
    // the list.
    EXPECT_THAT(ranges, ElementsAre(std::make_tuple(0u, -1000, 1000), std::make_tuple(4u, -1000, 1000),
                                    std::make_tuple(12u, -1000, 1000), std::make_tuple(16u, -1000, 1000),
                                    std::make_tuple(20u, -1000, 1000)));

    dimainKill();
    fake.addJoystick(0, "Throttle", 0b11000000); // two sliders only
    start();
    ranges.clear();
    for (const auto& r : fake.joystickDevice(0)->ranges)
        ranges.emplace_back(r.offset, r.minimum, r.maximum);
    // Bits 6 and 7 give offsets 24 and 28. Sliders get the range 0 to 1000, not -1000 to 1000, and
    // the event layer's slider conversion relies on that.
    EXPECT_THAT(ranges, ElementsAre(std::make_tuple(24u, 0, 1000), std::make_tuple(28u, 0, 1000)));
}

TEST_F(Dip, FailedJoystickSetUpIsLoggedWithItsTypeName)
{
    fake.addJoystick(0, "Broken");
    // The stick is still found in the device list; only creating its device fails. Start-up
    // carries on and leaves the slot empty.
    fake.joysticks[0].createFails = true;
    auto lines = start();
    EXPECT_THAT(lines, Contains("CreateDevice for joystick failed"));
    EXPECT_THAT(lines, Contains("SetupJoystick failed for Broken type"));
    EXPECT_EQ(dipJoystickCount(), 0);
}

TEST_F(Dip, NoInputSystemMeansNoDevicesAndNoPoll)
{
    // Opening the input system itself fails, so dimainInit returns 0 and there is no object for
    // the later calls to work on.
    fake.openResult = PLAT_DIERR_GENERIC;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dimainInit(), 0);
    auto lines = logLines(::testing::internal::GetCapturedStderr());
    EXPECT_THAT(lines, Contains("Could not create a DirectInput Object"));
    EXPECT_FALSE(dipIsInitialized());
    int result = -1;
    EXPECT_THAT(poll(&result), IsEmpty());
    EXPECT_EQ(result, 0);
    ::testing::internal::CaptureStderr();
    // After the failed start each of these calls logs one line and returns without a device; the
    // two that give a result return 0.
    EXPECT_EQ(dipAcquireAll(), 0);
    dipUnacquireAll();
    EXPECT_EQ(dipInitJoysticks(), 0);
    EXPECT_THAT(logLines(::testing::internal::GetCapturedStderr()),
                ElementsAre("ERROR: No DI to acquire", "ERROR: No Direct Input object to unacquire",
                            "Joystick Init failed, DirectInput object isn't initialized (0x80070015)"));
}

TEST_F(Dip, UnacquireLines)
{
    // Start-up acquires devices only while input is active, so this leaves all three present but
    // not acquired.
    TestHost::active = false; // nothing acquired at start-up
    fake.addJoystick(0, "Stick");
    start();
    ::testing::internal::CaptureStderr();
    dipUnacquireAll();
    dipAcquireAll();
    dipUnacquireAll();
    auto lines = logLines(::testing::internal::GetCapturedStderr());
    // Three passes: unacquire with nothing held, acquire, unacquire again. A device that is
    // present but not held gets a warning, an empty slot an error. Acquiring skips the empty slots
    // without a line.
    const std::vector<std::string> want = {
        "WARNING: Keyboard not Unacquired, not previously acquired",
        "WARNING: Mouse not Unacquired, not previously acquired",
        "WARNING: Joystick 0 not Unacquired, not previously acquired",
        "ERROR: No joystick 1 to unacquire",
        "ERROR: No joystick 2 to unacquire",
        "ERROR: No joystick 3 to unacquire",
        "Keyboard acquried",
        "Mouse acquried",
        "Joystick 0 acquried",
        "Keyboard Unacquired",
        "Mouse Unacquired",
        "Joystick 0 Unacquired",
        "ERROR: No joystick 1 to unacquire",
        "ERROR: No joystick 2 to unacquire",
        "ERROR: No joystick 3 to unacquire",
    };
    EXPECT_EQ(lines, want);
}

// When another program has priority, the layer unacquires and tries exactly once more. The
// unacquire logs its own warning because nothing was held.
TEST_F(Dip, KeyboardHeldByAnotherApplicationIsAcquiredOnceMore)
{
    TestHost::active = false;
    start();
    const struct {
        int failures;
        int result;
        const char* line;
    } rows[] = {
        {1, 1, "Had to unacquire before acquiring - initially returned an error"},
        {2, 0, "Second Acquire after unacquire for keyboard failed"},
    };
    for (const auto& r : rows) {
        fake.keyboard()->acquired = false;
        fake.acquireResult = PLAT_DIERR_OTHERAPPHASPRIO;
        // The number of attempts that will be refused: with 1 the second try succeeds, with 2 it
        // fails as well and the result is 0.
        fake.acquireFailures = r.failures;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(dipAcquireKeyboard(), r.result);
        auto lines = logLines(::testing::internal::GetCapturedStderr());
        EXPECT_THAT(lines, ElementsAre("WARNING: Keyboard not Unacquired, not previously acquired", r.line));
    }
}

TEST_F(Dip, KeyboardStateOnlyWhileInputIsActive)
{
    start();
    // Sets the key's current state directly; no buffered record is pushed, so this call does not
    // depend on the event buffer.
    fake.keyboard()->keys[0x1E] = 0x80;
    uint8_t keys[256] = {};
    EXPECT_EQ(dipGetKeyboardState(256, keys), 1);
    EXPECT_EQ(keys[0x1E], 0x80);
    TestHost::active = false;
    // The keyboard is still there and the key still down; the inactive host alone makes the call
    // return 0.
    EXPECT_EQ(dipGetKeyboardState(256, keys), 0);
}

// Result codes with the top bit set are errors and negative as int32_t. They are logged and
// returned unchanged. Success codes, even those other than 0, log nothing and come back as 0.
TEST_F(Dip, ErrorTexts)
{
    const struct {
        int32_t code;
        const char* line; // null: no line
    } rows[] = {
        {PLAT_DI_OK, nullptr},
        {PLAT_DI_NOEFFECT, nullptr},
        {PLAT_DI_POLLEDDEVICE, nullptr},
        {PLAT_DIERR_UNPLUGGED, "DIERR_UNPLUGGED: the device has been unplugged (80040209)"},
        {PLAT_DIERR_OTHERAPPHASPRIO,
         "DIERR_HANDLEEXISTS: another application has a higher priority level or the handle already exists (80070005)"},
        {PLAT_DIERR_NOTFOUND, "DIERR_NOTFOUND: the requested object does not exist (80070002)"},
        {int32_t(0x80001234u), "Unknown error in DIP. (80001234)"},
    };
    for (const auto& r : rows) {
        ::testing::internal::CaptureStderr();
        int32_t back = dipErrorText(r.code);
        auto lines = logLines(::testing::internal::GetCapturedStderr());
        EXPECT_EQ(back, r.code < 0 ? r.code : 0);
        if (r.line)
            EXPECT_THAT(lines, ElementsAre(r.line));
        else
            EXPECT_THAT(lines, IsEmpty());
    }
}

// The low byte is the type, the next one the subtype, and bit 16 marks a HID device. So 0x0912 is
// type 0x12, a mouse, with the unknown subtype 9. Types other than mouse and keyboard get no
// subtype line.
TEST_F(Dip, DeviceTypeTexts)
{
    const struct {
        uint32_t devType;
        std::vector<std::string> lines;
    } rows[] = {
        {0x11, {"DI8DEVTYPE_DEVICE: a device that does not fall into another category (11)"}},
        {0x0912, {"DI8DEVTYPE_MOUSE: a mouse or mouse-like device (12)", "Unknown mouse subtype (9)"}},
        {0x0D13, {"DI8DEVTYPE_KEYBOARD: a keyboard or keyboard-like device (13)", "Unknown keyboard subtype (d)"}},
        {0x10016, {"Unknown device type (16)", "The device uses the Human Interface Device (HID) protocol. "}},
    };
    for (const auto& r : rows) {
        ::testing::internal::CaptureStderr();
        dipDeviceTypeText(r.devType);
        EXPECT_EQ(logLines(::testing::internal::GetCapturedStderr()), r.lines);
    }
}

TEST_F(Dip, KillReleasesEverythingOnce)
{
    fake.addJoystick(0, "Stick");
    start();
    ::testing::internal::CaptureStderr();
    dimainKill();
    // The second call must be harmless: it logs its own line, but "[dipKill]" does not appear
    // again and the input system is closed once, not twice.
    dimainKill();
    auto lines = logLines(::testing::internal::GetCapturedStderr());
    EXPECT_THAT(lines, ElementsAre("[dipKill]", "[dimainKill]", "[dimainKill]"));
    // The fake's list of live devices is empty, so keyboard, mouse and joystick have all been
    // released.
    EXPECT_TRUE(fake.live.empty());
    EXPECT_EQ(fake.closes, 1);
    EXPECT_FALSE(dipIsInitialized());
}

} // namespace
