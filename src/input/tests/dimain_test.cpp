// The input layer over the scripted input system: codes, held state, axes, hats, wheel, queue
// limits, window keys and joystick recovery.
#include "input_fixture.h"

#include "script/tutevent.h"
#include "../../../tests/fakes/tutorial_probe.h"

#include <gmock/gmock.h>

#include <set>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Packs a value the way the tests feed joystick records: the low 16 bits only, so -250 becomes
// 0xFF06 and -1 becomes 0xFFFF. The layer has to sign-extend them to get the value back. The slot
// has no effect on the result.
uint32_t joyData(int slotUnused, int32_t value)
{
    (void)slotUnused;
    return uint32_t(value) & 0xFFFF;
}

// Looks scan codes up while the layer is running on a fake back end; the virtual key test below
// needs no start.
TEST(DimainCodes, ScanCodesFollowTheKeyTable)
{
    FakeInputBackend fake;
    // The back end has to be in place before dimainInit, which opens its devices through it.
    platInputSetBackend(&fake);
    dimainSetHost(TestHost::get());
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(dimainInit(), 1);
    ::testing::internal::GetCapturedStderr();
    // Codes with the top bit set are the extended keys: 0x53 is the keypad's decimal point and
    // 0xD3 is Delete. A result of 0 means that the key has no code. That holds for 0x56 too,
    // although virtual key 0xE2 does map to IAC_OEM_102.
    const struct {
        uint8_t scan;
        int iac;
    } rows[] = {
        {0x01, IAC_ESCAPE}, {0x3B, IAC_F1},       {0x44, IAC_F10},         {0x57, IAC_F11},     {0x58, IAC_F12},
        {0xB7, IAC_SYSRQ},  {0xC5, IAC_PAUSE},    {0x02, IAC_1},           {0x0B, IAC_0},       {0x10, IAC_Q},
        {0x1E, IAC_A},      {0x2C, IAC_Z},        {0x9C, IAC_NUMPADENTER}, {0x9D, IAC_RIGHTCONTROL},
        {0xB8, IAC_RIGHTALT}, {0x53, IAC_NUMPADDECIMAL}, {0xD3, IAC_DELETE}, {0xCD, IAC_RIGHT},
        {0x00, 0},          {0xDB, 0},            {0x56, 0},               {0x8D, 0},           {0xFF, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(dimainScanCodeToIAC(r.scan), r.iac) << std::hex << int(r.scan);
    dimainKill();
    // The fake is a local, so the global pointer to it is cleared before it goes out of scope, and
    // after dimainKill has let go of the devices.
    platInputSetBackend(nullptr);
    dimainSetHost(nullptr);
}

// The generic Shift, Control and Alt keys map to the left-hand code, so 0x10 and 0xA0 give the
// same result. 0x1000 lies outside the one-byte range of virtual keys and must give 0 as well.
TEST(DimainCodes, VirtualKeysFollowTheKeyTable)
{
    const struct {
        uint32_t vk;
        uint32_t iac;
    } rows[] = {
        {0x1B, IAC_ESCAPE}, {0x70, IAC_F1},        {0x7B, IAC_F12},       {'A', IAC_A},         {'Z', IAC_Z},
        {'0', IAC_0},       {'9', IAC_9},          {0x10, IAC_LEFTSHIFT}, {0xA0, IAC_LEFTSHIFT}, {0xA1, IAC_RIGHTSHIFT},
        {0x11, IAC_LEFTCONTROL}, {0xA3, IAC_RIGHTCONTROL}, {0x12, IAC_LEFTALT}, {0xA5, IAC_RIGHTALT},
        {0xDF, IAC_OEM_8},  {0xE2, IAC_OEM_102},   {0x91, IAC_SCROLL},    {0x6E, IAC_NUMPADDECIMAL},
        {0x2C, 0},          {0x5B, 0},             {229, 0},              {0, 0},                {0x1000, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(dimainVirtualKeyToIAC(r.vk), r.iac) << std::hex << r.vk;
}

// Hat angles are hundredths of a degree clockwise from north, so the octant is the angle divided
// by 4500: 31500 gives 7. Only exact multiples below 36000 count. The centred value -1 also gives
// -1 but is no error, so it is not logged.
TEST(DimainCodes, HatValuesToOctants)
{
    const struct {
        int32_t pov;
        int octant;
        bool logged;
    } rows[] = {
        {0, 0, false},     {4500, 1, false},  {9000, 2, false},  {13500, 3, false}, {18000, 4, false},
        {22500, 5, false}, {27000, 6, false}, {31500, 7, false}, {-1, -1, false},   {2250, -1, true},
        {1, -1, true},     {36000, -1, true}, {-100, -1, true},
    };
    for (const auto& r : rows) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(dimainPovToOctant(r.pov), r.octant) << r.pov;
        auto lines = logLines(::testing::internal::GetCapturedStderr());
        if (r.logged)
            EXPECT_THAT(lines, ElementsAre("Unrecognized pov hat postion on Pov Value " + std::to_string(r.pov)));
        else
            EXPECT_THAT(lines, IsEmpty()) << r.pov;
    }
}

TEST(DimainCodes, EveryNameIsPublishedOnce)
{
    std::set<std::string> names;
    // insert() reports false in second when the name is already in the set, which is how a
    // duplicate shows.
    for (int i = 0; i < iacNameCount; ++i)
        EXPECT_TRUE(names.insert(iacNames[i].name).second) << iacNames[i].name;
    // A missing name gives -1, which matches none of the expected values. The result is 64 bits
    // wide because codes such as 0x80000001 do not fit a signed 32-bit integer.
    auto value = [](const char* name) -> int64_t {
        for (int i = 0; i < iacNameCount; ++i)
            if (std::string(iacNames[i].name) == name)
                return iacNames[i].value;
        return -1;
    };
    EXPECT_EQ(value("IAC_ESCAPE"), 1);
    EXPECT_EQ(value("IAC_OEM_102"), 106);
    EXPECT_EQ(value("IAC_MOUSEY"), 0x80000001);
    EXPECT_EQ(value("IAC_MOUSEBUTTON5"), 0x70000004);
    EXPECT_EQ(value("IAC_JOYSTICK3_SLIDER2"), 0x83000007);
    // The last button of a stick is 31 above its base, hence the 1F at the end.
    EXPECT_EQ(value("IAC_JOYSTICK4_BUTTON32"), 0x7400001F);
    // Eight directions per hat: north-west is octant 7, and the second hat starts at 8, so the
    // offset is 15, or 0x0F.
    EXPECT_EQ(value("IAC_JOYSTICK2_POV2_NW"), 0x6100000F);
    EXPECT_EQ(value("IAC_JOYSTICK_TRACK_IR_Z"), 0x89000002);
    // The end marker ends in 0x21, two above the 0x1F of the last button, so it is not simply the
    // last code plus one.
    EXPECT_EQ(value("IAC_JOYSTICK_BUTTON_END"), 0x74000021);
    EXPECT_EQ(value("IAC_JOYSTICK_POV_END"), 0x63000021);
}

// Tests of the event layer on scripted devices. A test adds its joysticks, calls start(), pushes
// raw records or sets state on the fakes, and compares what one poll() returns; pollLogged() also
// hands back the log lines of that poll.
class Dimain : public InputFixture {};

TEST_F(Dimain, HeldKeyPressesOnceAndReleasesOnce)
{
    start();
    // Created before the first record is pushed, so it sees each post. Five records leave two
    // rows, since repeats are dropped before anything is posted.
    TutorialProbe probe({TUT_EVENT_KEY});
    FakeInputDevice* kb = fake.keyboard();
    ASSERT_TRUE(kb);
    kb->push(0x1E, 0x80);
    kb->push(0x1E, 0x80);
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_A, 1, 1}));
    // The held state outlives the poll: a repeat in a later frame is dropped just like one in the
    // same frame.
    kb->push(0x1E, 0x80);
    EXPECT_THAT(poll(), IsEmpty());
    kb->push(0x1E, 0x00);
    kb->push(0x1E, 0x00);
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_A, 1, 0}));
    // Each queued input reaches key handlers as (code, pressed, value).
    EXPECT_THAT(probe.rows(), ElementsAre("2097152:60 1 1", "2097152:60 0 1"));
}

TEST_F(Dimain, KeyWithoutCodeIsLoggedAndSkipped)
{
    start();
    fake.keyboard()->push(0xDB, 0x80);
    std::vector<std::string> lines;
    EXPECT_THAT(pollLogged(&lines), IsEmpty());
    EXPECT_EQ(countLines(lines, "IAC was null; skipped"), 1);
    // The release is looked up in its own right, so it logs its own line; no earlier press is
    // needed for that.
    fake.keyboard()->push(0xDB, 0x00);
    EXPECT_THAT(pollLogged(&lines), IsEmpty());
    EXPECT_EQ(countLines(lines, "IAC was null; skipped"), 1);
}

TEST_F(Dimain, KeyboardOverflowStillDeliversTheRecordsRead)
{
    start();
    fake.keyboard()->push(0x39, 0x80);
    // An overflow means that records were lost, but those still in the buffer are good. They must
    // be delivered, or the keys that did arrive would be dropped too.
    fake.keyboard()->dataResult = PLAT_DI_BUFFEROVERFLOW;
    std::vector<std::string> lines;
    EXPECT_THAT(pollLogged(&lines), ElementsAre(IACEvent{IAC_SPACE, 1, 1}));
    EXPECT_EQ(countLines(lines, "dipGetKeyboardData is continuing"), 1);
}

TEST_F(Dimain, LostKeyboardIsReacquiredAndTheFrameHasNoKeys)
{
    start();
    fake.keyboard()->push(0x39, 0x80);
    // The poll that finds the device lost only acquires it again and reports no keys. The pushed
    // record stays in the fake's buffer, which is why the second poll returns it.
    fake.keyboard()->acquired = false;
    std::vector<std::string> lines;
    EXPECT_THAT(pollLogged(&lines), IsEmpty());
    EXPECT_EQ(countLines(lines, "WARNING: Keyboard state lost or not acquired, reacquiring"), 1);
    EXPECT_EQ(countLines(lines, "Keyboard acquried"), 1);
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_SPACE, 1, 1}));
}

TEST_F(Dimain, MouseDeltasButtonsAndWheel)
{
    start();
    FakeInputDevice* m = fake.mouse();
    // Movement in x, y and z, then four buttons, where 0x80 means down. A z of 0 makes no wheel
    // event here because no wheel direction was held.
    m->mouse = {5, -3, 0, {0x80, 0, 0, 0x80}};
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_MOUSEX, 5, 0}, IACEvent{IAC_MOUSEY, -3, 0},
                                    IACEvent{IAC_MOUSEBUTTON1, 1, 1}, IACEvent{IAC_MOUSEBUTTON4, 1, 1}));
    // Button 4 stays down and is not repeated, and the motion of 5 and -3 is not reported a second
    // time.
    m->mouse.buttons[0] = 0;
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_MOUSEBUTTON1, 1, 0}));
}

// The wheel is reported like a key. A step of 120 presses its direction, again in each frame that
// has one, and a frame with 0 releases it. A step of 240 after an earlier one presses and releases
// in the same frame. Turning back presses the new direction before it releases the old.
TEST_F(Dimain, WheelStepsPressAndRelease)
{
    const struct {
        std::vector<int32_t> deltas;
        std::vector<Events> frames;
    } rows[] = {
        {{120, 120, 0},
         {{{IAC_MOUSE_WHEEL_UP, 1, 1}}, {{IAC_MOUSE_WHEEL_UP, 1, 1}}, {{IAC_MOUSE_WHEEL_UP, 1, 0}}}},
        {{120, 240}, {{{IAC_MOUSE_WHEEL_UP, 1, 1}}, {{IAC_MOUSE_WHEEL_UP, 1, 1}, {IAC_MOUSE_WHEEL_UP, 1, 0}}}},
        {{-120, 120, 0},
         {{{IAC_MOUSE_WHEEL_DOWN, 1, 1}},
          {{IAC_MOUSE_WHEEL_UP, 1, 1}, {IAC_MOUSE_WHEEL_DOWN, 1, 0}},
          {{IAC_MOUSE_WHEEL_UP, 1, 0}}}},
    };
    for (const auto& r : rows) {
        // Restarting clears the held wheel direction, so a row that ends with one still pressed
        // cannot leak into the next.
        dimainKill();
        start();
        for (size_t i = 0; i < r.deltas.size(); ++i) {
            fake.mouse()->mouse.z = r.deltas[i];
            EXPECT_EQ(poll(), r.frames[i]) << "frame " << i;
        }
    }
}

TEST_F(Dimain, JoystickAxesSlidersAndTheStartValue)
{
    // Joysticks are added before start(), because devices are looked up during start-up; the
    // device object below exists only after that.
    fake.addJoystick(0, "Stick");
    start();
    FakeInputDevice* j = fake.joystickDevice(0);
    ASSERT_TRUE(j);
    // Y and Z change sign, so 500 becomes -500 and -250 becomes 250, while X and RZ keep theirs.
    // The events come in the order of the records, not in the order of the axes.
    j->push(PLAT_DIJOFS_Y, joyData(0, 500));
    j->push(PLAT_DIJOFS_SLIDER0, joyData(0, 0));
    j->push(PLAT_DIJOFS_SLIDER1, joyData(0, 1000));
    j->push(PLAT_DIJOFS_X, joyData(0, 1));   // equals the start value: not reported
    j->push(PLAT_DIJOFS_Z, joyData(0, -250));
    j->push(PLAT_DIJOFS_RZ, joyData(0, -1000));
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_JOYSTICK1_POSY, -500, 0}, IACEvent{IAC_JOYSTICK1_SLIDER1, 1000, 0},
                                    IACEvent{IAC_JOYSTICK1_SLIDER2, -1000, 0}, IACEvent{IAC_JOYSTICK1_POSZ, 250, 0},
                                    IACEvent{IAC_JOYSTICK1_ROTZ, -1000, 0}));
    // Each axis remembers its last value, so the same 500 is silent while X, going from 1 to 2, is
    // reported.
    j->push(PLAT_DIJOFS_Y, joyData(0, 500)); // unchanged
    j->push(PLAT_DIJOFS_X, joyData(0, 2));
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_JOYSTICK1_POSX, 2, 0}));
}

TEST_F(Dimain, HatMovesReleaseTheOldDirection)
{
    fake.addJoystick(0, "Stick");
    start();
    FakeInputDevice* j = fake.joystickDevice(0);
    std::vector<std::string> lines;
    j->push(PLAT_DIJOFS_POV0, joyData(0, 0));
    EXPECT_THAT(pollLogged(&lines), ElementsAre(IACEvent{IAC_JOYSTICK1_POV1_N, 1, 1}));
    // The start value 1 is no direction: logged once, nothing released.
    EXPECT_EQ(countLines(lines, "Unrecognized pov hat postion on Pov Value 1"), 1);
    // The old direction is released before the new one is pressed, so that two directions of one
    // hat are never held together.
    j->push(PLAT_DIJOFS_POV0, joyData(0, 9000));
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_JOYSTICK1_POV1_N, 1, 0}, IACEvent{IAC_JOYSTICK1_POV1_E, 1, 1}));
    // An angle between two octants is no direction: east is released, nothing takes its place, and
    // the value is logged.
    j->push(PLAT_DIJOFS_POV0, joyData(0, 2250));
    EXPECT_THAT(pollLogged(&lines), ElementsAre(IACEvent{IAC_JOYSTICK1_POV1_E, 1, 0}));
    EXPECT_EQ(countLines(lines, "Unrecognized pov hat postion on Pov Value 2250"), 1);
    // Hats lie four bytes apart, so +4 is the second and +8 the third.
    j->push(PLAT_DIJOFS_POV0 + 4, joyData(0, 31500));
    j->push(PLAT_DIJOFS_POV0 + 8, joyData(0, 0)); // hats 2 and 3 are not read
    // -1 travels as 0xFFFF and must be read back as a negative number to count as centred; it then
    // releases north-west and presses nothing.
    j->push(PLAT_DIJOFS_POV0 + 4, joyData(0, -1));
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_JOYSTICK1_POV2_NW, 1, 1}, IACEvent{IAC_JOYSTICK1_POV2_NW, 1, 0}));
}

TEST_F(Dimain, SlotTwoIsJoystickThreeWhateverSlotOneHolds)
{
    fake.addJoystick(0, "First");
    fake.addJoystick(2, "Third");
    auto lines = start();
    // This is a count, not the highest slot plus one: slots 0 and 2 are filled, so a loop that
    // stopped at it would miss the third joystick.
    EXPECT_EQ(dipJoystickCount(), 2);
    EXPECT_TRUE(dipHasJoystick(0));
    EXPECT_FALSE(dipHasJoystick(1));
    EXPECT_TRUE(dipHasJoystick(2));
    EXPECT_EQ(countLines(lines, "Setup to use joystick Third"), 1);
    // Pushed first but expected second: joysticks are read in slot order, whatever order their
    // input came in. Offset 4 from the first button is BUTTON5.
    fake.joystickDevice(2)->push(PLAT_DIJOFS_BUTTON0 + 4, 0x80);
    fake.joystickDevice(0)->push(PLAT_DIJOFS_BUTTON0 + 31, 0x80);
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_JOYSTICK1_BUTTON32, 1, 1}, IACEvent{IAC_JOYSTICK3_BUTTON5, 1, 1}));
    fake.joystickDevice(2)->push(PLAT_DIJOFS_BUTTON0 + 4, 0x00);
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_JOYSTICK3_BUTTON5, 1, 0}));
}

TEST_F(Dimain, InactiveInputGivesEmptyQueues)
{
    start();
    fake.keyboard()->push(0x1E, 0x80);
    // An inactive poll returns 0 and must leave the device buffer alone, since the same record is
    // expected once input is active again.
    TestHost::active = false;
    int result = -1;
    EXPECT_THAT(poll(&result), IsEmpty());
    EXPECT_EQ(result, 0);
    TestHost::active = true;
    EXPECT_THAT(poll(&result), ElementsAre(IACEvent{IAC_A, 1, 1}));
    EXPECT_EQ(result, 1);
}

// start() is left out on purpose: polling a layer that was never initialized has to return 0 and
// an empty queue.
TEST_F(Dimain, NotStartedPollsNothing)
{
    int result = -1;
    EXPECT_THAT(poll(&result), IsEmpty());
    EXPECT_EQ(result, 0);
}

// The client is 800 by 600, so 0 to 799 and 0 to 599 are inside, and 800, 600 and -1 are outside.
// Leaving it in full screen deactivates input once and voids that frame's events; in a window the
// position does not matter.
TEST_F(Dimain, FullScreenPointerLeavingTheClientTurnsInputOff)
{
    start();
    const struct {
        bool windowed;
        int x, y;
        bool off;
    } rows[] = {
        {false, 10, 10, false}, {false, 800, 10, true}, {false, 10, 600, true}, {false, -1, 0, true},
        {false, 799, 599, false}, {true, 900, 900, false},
    };
    for (const auto& r : rows) {
        // Clears the deactivation count and turns input back on after a row that switched it off.
        TestHost::reset();
        TestHost::windowed = r.windowed;
        TestHost::cursorX = r.x;
        TestHost::cursorY = r.y;
        // A full press and release, so that no key is left held for the next row.
        fake.keyboard()->push(0x1E, 0x80);
        fake.keyboard()->push(0x1E, 0x00);
        fake.mouse()->mouse.x = 4;
        int result = -1;
        Events events = poll(&result);
        EXPECT_EQ(TestHost::deactivations, r.off ? 1 : 0) << r.x << "," << r.y;
        EXPECT_EQ(result, r.off ? 0 : 1);
        if (r.off)
            EXPECT_THAT(events, IsEmpty());
        else
            EXPECT_EQ(events.back(), (IACEvent{IAC_MOUSEX, 4, 0}));
    }
}

TEST_F(Dimain, The257thEventIsDroppedAndNotPosted)
{
    start();
    poll();
    TutorialProbe probe({TUT_EVENT_KEY});
    // The same press 256 times over is accepted: dropping repeats is the job of the code that
    // reads the devices, not of the queue.
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(dimainQueueIAC(IAC_JOYSTICK1_BUTTON1, 1, 1));
    // The count is kept to show that a refused event is not posted either, so handlers never see
    // input that the queue does not hold.
    const size_t posted = probe.count();
    EXPECT_EQ(posted, 256u);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(dimainQueueIAC(IAC_A, 1, 1));
    auto lines = logLines(::testing::internal::GetCapturedStderr());
    EXPECT_THAT(lines, ElementsAre("Number of entries in the IAC queue has been exceeded"));
    EXPECT_EQ(probe.count(), posted);
    EXPECT_FALSE(dimainQueueIAC(0, 1, 1));
}

// The keyboard is read before the joysticks, so enough key events leave no room for the axis move.
// The rule under test is that an axis remembers a value only once its event has been queued.
TEST_F(Dimain, AnAxisMoveLostToAFullQueueIsReportedNextFrame)
{
    fake.addJoystick(0, "Stick");
    start();
    // 101 keys pressed and released, then 54 pressed again: 256 events.
    FakeInputDevice* kb = fake.keyboard();
    std::vector<uint8_t> keyed;
    for (int s = 0; s < 256; ++s)
        if (dimainScanCodeToIAC(uint8_t(s)))
            keyed.push_back(uint8_t(s));
    // The sum depends on this number: 101 keys twice is 202, and 54 more presses make 256. If the
    // key table grows, the 54 has to change with it.
    ASSERT_EQ(keyed.size(), 101u);
    for (uint8_t s : keyed) {
        kb->push(s, 0x80);
        kb->push(s, 0x00);
    }
    for (size_t i = 0; i < 54; ++i)
        kb->push(keyed[i], 0x80);
    fake.joystickDevice(0)->push(PLAT_DIJOFS_Y, joyData(0, 500));
    std::vector<std::string> lines;
    Events full = pollLogged(&lines);
    EXPECT_EQ(full.size(), 256u);
    EXPECT_EQ(countLines(lines, "Number of entries in the IAC queue has been exceeded"), 1);
    // The same value again: had the layer stored the lost 500, this would count as unchanged and
    // give nothing. The 54 keys still held add no events.
    fake.joystickDevice(0)->push(PLAT_DIJOFS_Y, joyData(0, 500));
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_JOYSTICK1_POSY, -500, 0}));
}

TEST_F(Dimain, AFailingSlotKeepsTheRecordsOfEarlierSlots)
{
    fake.addJoystick(0, "First");
    fake.addJoystick(1, "Second");
    start();
    fake.joystickDevice(0)->push(PLAT_DIJOFS_BUTTON0, 0x80);
    fake.joystickDevice(1)->push(PLAT_DIJOFS_BUTTON0, 0x80);
    // Only the second joystick's poll fails. The first one's event must still come out, and the
    // failing one's record waits in its buffer until the poll works again, two frames later.
    fake.joysticks[1].pollResult = PLAT_DIERR_GENERIC;
    std::vector<std::string> lines;
    EXPECT_THAT(pollLogged(&lines), ElementsAre(IACEvent{IAC_JOYSTICK1_BUTTON1, 1, 1}));
    EXPECT_EQ(countLines(lines, "Poll for joystick state failed"), 1);
    // The second slot still fails in this frame, and the first slot's release must get through all
    // the same.
    fake.joystickDevice(0)->push(PLAT_DIJOFS_BUTTON0, 0x00);
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_JOYSTICK1_BUTTON1, 1, 0}));
    fake.joysticks[1].pollResult = PLAT_DI_OK;
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_JOYSTICK2_BUTTON1, 1, 1}));
}

// Four failed polls each try to acquire the device again, and the next one sets the joystick up
// afresh. If that works, the sixth poll fails once more and disables the joystick; if it does not,
// there is nothing left to poll and the sixth frame is silent.
TEST_F(Dimain, UnpluggedJoystickIsRetriedThenDisabled)
{
    const struct {
        bool setUpAgainFails;
        std::vector<std::string> sixth;
    } rows[] = {
        {false, {"Poll for joystick 0 failed; joystick disabled"}},
        {true, {}},
    };
    for (const auto& r : rows) {
        // Shut down before the fake is replaced, so that the layer holds no device of the old one.
        dimainKill();
        // Assigned in place: the object keeps its address, so a pointer to it stays valid.
        fake = FakeInputBackend{};
        fake.addJoystick(0, "Stick");
        start();
        fake.joysticks[0].plugged = false;
        // Set after start(), so that the first set-up succeeds and only the recovery attempt can
        // fail.
        fake.joysticks[0].createFails = r.setUpAgainFails;
        std::vector<std::string> all;
        for (int frame = 0; frame < 8; ++frame) {
            std::vector<std::string> lines;
            EXPECT_THAT(pollLogged(&lines), IsEmpty());
            if (frame == 5) {
                EXPECT_EQ(lines, r.sixth);
            }
            all.insert(all.end(), lines.begin(), lines.end());
        }
        EXPECT_EQ(countLines(all, "Poll for joystick failed; attempting unacquire/acquire"), 4);
        EXPECT_EQ(countLines(all, "Poll for joystick 0 failed; Kill/Setup attempted"), 1);
        EXPECT_EQ(countLines(all, "CreateDevice for joystick failed"), r.setUpAgainFails ? 1 : 0);
        // Both ways end with the slot empty, which is what keeps the later frames quiet.
        EXPECT_FALSE(dipHasJoystick(0));
        // Six frames of lines, then silence.
        EXPECT_EQ(int(all.size()), 4 + 1 + (r.setUpAgainFails ? 2 : 1));
    }
}

TEST_F(Dimain, ResetControllersSetsJoysticksUpAgain)
{
    fake.addJoystick(0, "Stick");
    start();
    // Leaves button 1 held, so that the press expected at the end shows the held state was
    // cleared; otherwise it would be dropped as a repeat.
    fake.joystickDevice(0)->push(PLAT_DIJOFS_BUTTON0, 0x80);
    poll();
    ::testing::internal::CaptureStderr();
    dimainKillJoysticks();
    EXPECT_EQ(dimainResetControllers(), 1);
    auto lines = logLines(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(countLines(lines, "[dimainKillJoysticks]"), 1);
    EXPECT_EQ(countLines(lines, "Setup to use joystick Stick"), 1);
    // The new device is acquired by the poll's not-acquired path; held state starts afresh.
    fake.joystickDevice(0)->push(PLAT_DIJOFS_BUTTON0, 0x80);
    std::vector<std::string> pollLines;
    // The first poll only acquires the new device, and the press is delivered by the one after it.
    EXPECT_THAT(pollLogged(&pollLines), IsEmpty());
    EXPECT_EQ(countLines(pollLines, "WARNING: Joystick 0 state lost or not acquired, reacquiring"), 1);
    EXPECT_THAT(poll(), ElementsAre(IACEvent{IAC_JOYSTICK1_BUTTON1, 1, 1}));
}

// Window keys are a queue apart from the polled events. A character is attached to the key queued
// last, and the return value tells the window procedure whether to consume the message.
TEST_F(Dimain, WindowKeysHoldVirtualKeysAndCharacters)
{
    start();
    WindowKeyEvent* q = nullptr;
    int n = -1;
    dimainTakeWindowKeys(&q, &n);
    EXPECT_TRUE(dimainQueueWindowKey('A', 0x1E));
    EXPECT_TRUE(dimainSetWindowKeyChar('a'));
    EXPECT_FALSE(dimainQueueWindowKey(229, 0x1E)); // taken by the input method
    // False here does not mean dropped: the entry is in the queue, which makes the count below 3
    // and not 2.
    EXPECT_FALSE(dimainQueueWindowKey(0x5B, 0x5B)); // no code: queued, not consumed
    // The newest entry has no code, so the character is refused and its field stays 0.
    EXPECT_FALSE(dimainSetWindowKeyChar('x'));
    EXPECT_TRUE(dimainQueueWindowKeyUp('A', 0x1E));
    dimainTakeWindowKeys(&q, &n);
    ASSERT_EQ(n, 3);
    // The fields are character, code, virtual key, scan code and down. The character sits on the
    // press alone; the release of the same key has 0.
    const WindowKeyEvent want[] = {{'a', IAC_A, 'A', 0x1E, 1}, {0, 0, 0x5B, 0x5B, 1}, {0, IAC_A, 'A', 0x1E, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(q[i].character, want[i].character) << i;
        EXPECT_EQ(q[i].iac, want[i].iac) << i;
        EXPECT_EQ(q[i].virtualKey, want[i].virtualKey) << i;
        EXPECT_EQ(q[i].scanCode, want[i].scanCode) << i;
        EXPECT_EQ(q[i].down, want[i].down) << i;
    }
    dimainTakeWindowKeys(&q, &n);
    EXPECT_EQ(n, 0);
    // The take above emptied the queue, so there is no key left for the character to belong to.
    EXPECT_FALSE(dimainSetWindowKeyChar('a'));
    // More presses than the queue holds. Those beyond the limit are refused, and the final count
    // is exactly DIMAIN_WINDOW_KEYS.
    for (int i = 0; i < 130; ++i)
        dimainQueueWindowKey('B', 0x30);
    EXPECT_FALSE(dimainQueueWindowKey('B', 0x30));
    EXPECT_FALSE(dimainSetWindowKeyChar('b')); // a full queue takes no character either
    dimainTakeWindowKeys(&q, &n);
    EXPECT_EQ(n, DIMAIN_WINDOW_KEYS);
}

} // namespace
