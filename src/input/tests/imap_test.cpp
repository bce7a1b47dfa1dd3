// Key-map evaluation: scripted frames through imapProcessIAC and the handler calls they give.
#include "input/iac.h"
#include "hud/pers.h"
#include "hud/voicecomms.h"
#include "input/imap.h"
#include "script/tutevent.h"
#include "../../../tests/fakes/tutorial_probe.h"
#include "ui/ui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// One handler call flattened into five ints, the last three being the extras in the order the
// handler gets them. Equality compares every field, so a matcher on a Call also pins the source,
// the relative movement and the emulate flag.
struct Call {
    int value, code, source, relative, emulate;
    bool operator==(const Call& o) const
    {
        return value == o.value && code == o.code && source == o.source && relative == o.relative &&
               emulate == o.emulate;
    }
};
// Lets gtest print a mismatch as field values. It has to stay in the namespace of Call, since
// argument-dependent lookup is how gtest finds it.
std::ostream& operator<<(std::ostream& os, const Call& c)
{
    return os << "{" << c.value << ", " << c.code << ", " << c.source << ", " << c.relative << ", " << c.emulate << "}";
}

// Filled by record and emptied at the start of each frame(). It therefore holds the calls of the
// latest frame plus those made since by direct calls such as imapEnableInput.
std::vector<Call> g_calls;
// The time the module sees, in milliseconds; it stands still unless a test assigns to it.
uint32_t g_now;

// The handler takes no context argument, which is why the calls have to go to a global list.
void record(int value, int code, const int extra[3]) { g_calls.push_back({value, code, extra[0], extra[1], extra[2]}); }

// Builds a binding from a zeroed entry, so percent, rate, deltaType and onrelease stay 0 until the
// test sets them. The entry stores four keys, so pass no more than that; an empty list gives
// numKeys 0, a binding without a key.
keymapEntry binding(int32_t code, int32_t type, std::vector<uint32_t> keys, int32_t id = 0)
{
    keymapEntry e{};
    e.functionCode = code;
    e.id = id;
    e.keymapType = type;
    e.numKeys = int32_t(keys.size());
    for (size_t i = 0; i < keys.size() && i < 4; ++i)
        e.keys[i] = keys[i];
    return e;
}

// An axis binding has one input, and the second key slot carries its options instead of a key.
keymapEntry axis(int32_t code, uint32_t input, int range = 0, bool invert = false, bool emulate = false)
{
    keymapEntry e = binding(code, KEYMAP_AXIS, {input});
    // Low two bits: range; 4: invert; 8: emulate. Range -1 masks to 3, both range bits, which is
    // the minus half-axis; invert and emulate over range 0 give 12.
    e.keys[1] = (uint32_t(range) & 3) | (invert ? 4u : 0u) | (emulate ? 8u : 0u);
    return e;
}

// Press and release differ only in the last field, since both carry 1 in the second. A move puts
// its position or movement in the second field and leaves the last at 0.
IACEvent press(uint32_t iac) { return {iac, 1, 1}; }
IACEvent release(uint32_t iac) { return {iac, 1, 0}; }
IACEvent move(uint32_t iac, int32_t v) { return {iac, v, 0}; }

class Imap : public ::testing::Test {
protected:
    // Every test starts from a freshly initialised module, two empty maps and a clock at 1000. The
    // clock lambda reads g_now on each call, so assigning to g_now is enough to move time on.
    void SetUp() override
    {
        imapInit();
        imapSetClock([] { return g_now; });
        g_now = 1000;
        g_calls.clear();
        map = keymapCreate();
        user = keymapCreate();
    }
    // The fixture created both maps and frees them itself; giving one to a slot does not hand over
    // that duty.
    void TearDown() override
    {
        keymapFree(map);
        keymapFree(user);
        imapSetClock(nullptr);
        imapKill();
    }
    // Loads the bindings into slot 0 (and slot 1), enables keys and axes, binds the recorder.
    void load(const std::vector<keymapEntry>& bindings, const std::vector<keymapEntry>& userBindings = {})
    {
        // A failed ASSERT here leaves load but not the test that called it. Loading the same
        // function, id and type twice in one test replaces the entry, so a second load does not
        // fail on it.
        for (const keymapEntry& e : bindings) {
            ASSERT_EQ(keymapInsert(map, e), 0);
            imapSetFunctionHandler(e.functionCode, record);
        }
        for (const keymapEntry& e : userBindings) {
            ASSERT_EQ(keymapInsert(user, e), 0);
            imapSetFunctionHandler(e.functionCode, record);
        }
        // Slot 1 is set even without user bindings; it then holds an empty map, which overrides
        // nothing.
        ASSERT_EQ(imapSetSourceSlot(map, 0), 0);
        ASSERT_EQ(imapSetSourceSlot(user, 1), 0);
        imapEnableInput(1);
        imapEnableInputGroup2(1);
        // Runs the module once over the new maps, so anything that loading sets off is over before
        // the test's first events. Its calls stay in g_calls until the next frame, where a test
        // can check them right after load.
        frame({});
    }
    // Runs one poll and returns a copy of its calls, which later frames leave untouched. An empty
    // list means a count of 0: time passes with no input.
    std::vector<Call> frame(std::vector<IACEvent> events)
    {
        g_calls.clear();
        imapProcessIAC(events.data(), int(events.size()));
        return g_calls;
    }

    keymap* map = nullptr;
    keymap* user = nullptr;
};

// A key press reports source 0. A second press without a release between them counts as
// auto-repeat and calls again with 1, while a second release finds the function already up and
// calls nothing.
TEST_F(Imap, KeypressGivesOneThenZeroAndRepeats)
{
    load({binding(IMAP_HOLD_FP_FIRE, KEYMAP_KEYPRESS, {IAC_SPACE})});
    EXPECT_THAT(frame({press(IAC_SPACE)}), ElementsAre(Call{1, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
    EXPECT_THAT(frame({}), IsEmpty());
    EXPECT_THAT(frame({press(IAC_SPACE)}), ElementsAre(Call{1, IMAP_HOLD_FP_FIRE, 0, 0, 0})); // auto-repeat
    EXPECT_THAT(frame({release(IAC_SPACE)}), ElementsAre(Call{0, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
    EXPECT_THAT(frame({release(IAC_SPACE)}), IsEmpty());
}

// A key that has changed in a frame cannot change back in the same one: the opposite event waits
// for the next frame. Otherwise a quick tap would start and end before the game had looked at it.
TEST_F(Imap, EventsWithinAFrameApplyInArrivalOrder)
{
    load({binding(IMAP_HOLD_FP_FIRE, KEYMAP_KEYPRESS, {IAC_SPACE}), binding(IMAP_HOLD_FP_CROUCH, KEYMAP_KEYPRESS, {IAC_C})});
    // A tap inside one slow frame is held until the next: the game's tick between them sees it.
    EXPECT_THAT(frame({press(IAC_SPACE), release(IAC_SPACE)}), ElementsAre(Call{1, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
    EXPECT_THAT(frame({}), ElementsAre(Call{0, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
    EXPECT_THAT(frame({}), IsEmpty());
    // Held, then released and pressed again in one frame: it ends held.
    frame({press(IAC_SPACE)});
    // The release goes out at once and the press is held over, so 0 comes in this frame and 1 in
    // the empty one after it.
    EXPECT_THAT(frame({release(IAC_SPACE), press(IAC_SPACE)}), ElementsAre(Call{0, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
    EXPECT_THAT(frame({}), ElementsAre(Call{1, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
    EXPECT_THAT(frame({release(IAC_SPACE)}), ElementsAre(Call{0, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
    // What follows a held-over event waits with it, ahead of the next frame's own events.
    EXPECT_THAT(frame({press(IAC_SPACE), release(IAC_SPACE), press(IAC_C)}),
                ElementsAre(Call{1, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
    // The carried fire release and crouch press run first. The new crouch release would undo a
    // press made in this same frame, so it waits in turn and comes out in the empty frame below.
    EXPECT_THAT(frame({release(IAC_C)}),
                ElementsAre(Call{0, IMAP_HOLD_FP_FIRE, 0, 0, 0}, Call{1, IMAP_HOLD_FP_CROUCH, 0, 0, 0}));
    EXPECT_THAT(frame({}), ElementsAre(Call{0, IMAP_HOLD_FP_CROUCH, 0, 0, 0}));
    // A flood keeps the poll queue's worth of its newest events.
    std::vector<IACEvent> flood;
    // Builds twice DIMAIN_QUEUE_SIZE events in alternation. The first frame can use only the
    // opening press, and of the rest no more than DIMAIN_QUEUE_SIZE are carried on.
    for (int i = 0; i < DIMAIN_QUEUE_SIZE; ++i)
        for (bool down : {true, false})
            flood.push_back(down ? press(IAC_SPACE) : release(IAC_SPACE));
    EXPECT_EQ(frame(flood).size(), 1u);
    int frames = 0, calls = 0;
    // Drains one frame at a time until a frame gives no call. The test on frames == 0 forces the
    // first pass whatever g_calls holds, and the upper bound ends the loop if the calls never
    // stop.
    for (; frames < 4 * DIMAIN_QUEUE_SIZE && (frames == 0 || !g_calls.empty()); ++frames)
        calls += int(frame({}).size());
    EXPECT_EQ(calls, DIMAIN_QUEUE_SIZE) << "every carried event gives one call, one a frame";
    // What is held over ends with the module.
    frame({press(IAC_SPACE)});
    // Leaves the second press waiting when the module is shut down. If it outlived imapKill, the
    // empty frame inside the load below would deliver it as a 1.
    frame({release(IAC_SPACE), press(IAC_SPACE)});
    imapKill();
    imapInit();
    load({binding(IMAP_HOLD_FP_FIRE, KEYMAP_KEYPRESS, {IAC_SPACE})});
    EXPECT_THAT(g_calls, IsEmpty());
}

// While both keys are down the longer chord wins and plain X stays silent. Letting go of Control
// with X still down ends the chord and starts the plain binding in one frame, the 0 ahead of the
// 1, so the two functions are never on together.
TEST_F(Imap, CtrlXAgainstX)
{
    load({binding(IMAP_MOM_SHIFTUP, KEYMAP_KEYPRESS, {IAC_LEFTCONTROL, IAC_X}),
          binding(IMAP_MOM_SHIFTDOWN, KEYMAP_KEYPRESS, {IAC_X})});
    EXPECT_THAT(frame({press(IAC_LEFTCONTROL)}), IsEmpty());
    EXPECT_THAT(frame({press(IAC_X)}), ElementsAre(Call{1, IMAP_MOM_SHIFTUP, 0, 0, 0}));
    EXPECT_THAT(frame({release(IAC_LEFTCONTROL)}),
                ElementsAre(Call{0, IMAP_MOM_SHIFTUP, 0, 0, 0}, Call{1, IMAP_MOM_SHIFTDOWN, 0, 0, 0}));
    EXPECT_THAT(frame({release(IAC_X)}), ElementsAre(Call{0, IMAP_MOM_SHIFTDOWN, 0, 0, 0}));
    EXPECT_THAT(frame({press(IAC_X)}), ElementsAre(Call{1, IMAP_MOM_SHIFTDOWN, 0, 0, 0}));
}

TEST_F(Imap, KeyAbsoluteGoesToItsPositionAndBackOnRelease)
{
    keymapEntry e = binding(IMAP_ASX_STEERING, KEYMAP_KEYABSOLUTE, {IAC_A});
    e.percent = 0.25f;
    e.onrelease = 1;
    e.releasePercent = 0.5f;
    load({e});
    EXPECT_THAT(frame({press(IAC_A)}), ElementsAre(Call{-500, IMAP_ASX_STEERING, 1, 0, 0}));
    EXPECT_THAT(frame({}), ElementsAre(Call{-500, IMAP_ASX_STEERING, 1, 0, 0})); // held: delivered each frame
    EXPECT_THAT(frame({release(IAC_A)}), ElementsAre(Call{0, IMAP_ASX_STEERING, 1, 0, 0}));
    EXPECT_THAT(frame({}), IsEmpty());
}

// Auto-repeat can put several presses of one key into a single poll. Were each of them applied,
// the speed of an axis would depend on the keyboard's repeat rate and the frame time.
TEST_F(Imap, ACodeRepeatedInOneFrameStepsAndSetsOnce)
{
    keymapEntry absolute = binding(IMAP_ASX_STEERING, KEYMAP_KEYABSOLUTE, {IAC_A});
    absolute.percent = 0.25f;
    keymapEntry perPress = binding(IMAP_ASX_THROTTLE, KEYMAP_KEYDELTA, {IAC_EQUALS});
    perPress.deltaType = IMAP_DELTA_PER_PRESS;
    perPress.rate = 0.1f;
    keymapEntry perSecond = binding(IMAP_ASX_PITCH, KEYMAP_KEYDELTA, {IAC_UP});
    perSecond.deltaType = IMAP_DELTA_PER_SECOND;
    perSecond.rate = 0.25f;
    load({absolute, perPress, perSecond});
    const std::vector<IACEvent> bursts[] = {
        {press(IAC_A), press(IAC_A), press(IAC_A)},
        {press(IAC_EQUALS), press(IAC_EQUALS), press(IAC_EQUALS)},
        {press(IAC_UP), press(IAC_UP), press(IAC_UP)},
    };
    EXPECT_THAT(frame(bursts[0]), ElementsAre(Call{-500, IMAP_ASX_STEERING, 1, 0, 0}));
    frame({release(IAC_A)});
    // Three presses in a frame are one press and two repeats: one step of 200, not three.
    EXPECT_THAT(frame(bursts[1]), ElementsAre(Call{-800, IMAP_ASX_THROTTLE, 1, 0, 0}));
    frame({release(IAC_EQUALS)});
    // No time has passed since the press, so the per-second step is still 0 and pitch reports its
    // centre.
    EXPECT_THAT(frame(bursts[2]), ElementsAre(Call{0, IMAP_ASX_PITCH, 1, 0, 0}));
    // Held and auto-repeating: still one call each frame, and a repeat restarts the step.
    g_now += 100;
    EXPECT_THAT(frame({press(IAC_UP), press(IAC_UP)}), ElementsAre(Call{0, IMAP_ASX_PITCH, 1, 0, 0}));
    g_now += 100;
    // The repeat at 1100 restarted the step, so only the 100 ms up to 1200 count: 500 a second
    // gives 50. Counted from the first press it would be 100.
    EXPECT_THAT(frame({}), ElementsAre(Call{50, IMAP_ASX_PITCH, 1, 0, 0}));
    frame({release(IAC_UP)});
    // The throttle kept its -800 through the release and the pitch frames, so one more step of 200
    // gives -600.
    EXPECT_THAT(frame({press(IAC_EQUALS), press(IAC_EQUALS)}), ElementsAre(Call{-600, IMAP_ASX_THROTTLE, 1, 0, 0}));
}

// Does not use load, because that would put the recorder in place of the handlers under test.
TEST_F(Imap, StartUpBindsThePermanentHandlers)
{
    // No recorder: the handlers imapInit bound are the ones that fire.
    const struct {
        int32_t code;
        uint32_t key;
    } rows[] = {{IMAP_SHOW_INFO, IAC_B},          {IMAP_SHOW_TE_INFO, IAC_C},      {IMAP_SHOW_VOICE_COMMS, IAC_D},
                {IMAP_MOM_SHOW_GUI_CURSOR, IAC_E}, {IMAP_CONTINUE_TUTORIAL, IAC_F}, {IMAP_IVC_TRANSMIT_CHAT, IAC_G},
                {IMAP_IVC_TRANSMIT_RADIO, IAC_H},  {IMAP_IVC_TRANSMIT_CYCLE, IAC_I}, {IMAP_IVC_TOGGLE_ACTIVE, IAC_J}};
    for (const auto& row : rows)
        ASSERT_EQ(keymapInsert(map, binding(row.code, KEYMAP_KEYPRESS, {row.key})), 0);
    ASSERT_EQ(imapSetSourceSlot(map, 0), 0);
    imapEnableInput(1);
    imapEnableInputGroup2(1);
    // The display switches, voice state and cursor live outside the fixture and outlast a test.
    // They are set to known values here and put back at the end, so the order of tests does not
    // matter.
    persHUDResetSwitchesForTest();
    uiSetCursor(0);
    TutorialProbe probe({TUT_EVENT_INPUT});
    // Press and release go in separate frames, so each has been handled before the next check.
    auto tap = [&](uint32_t key) {
        frame({press(key)});
        frame({release(key)});
    };
    // The keys that act only while held, and the tutorial key, are left out here and get their own
    // checks below.
    for (uint32_t key : {IAC_B, IAC_C, IAC_D, IAC_I, IAC_J})
        tap(key);
    // A reference, not a copy: the later checks read the switches as they stand after each further
    // key.
    const PersHUDSwitches& hud = persHUDSwitches();
    EXPECT_TRUE(hud.gameInfo);
    EXPECT_TRUE(hud.voiceComms);
    EXPECT_TRUE(hud.teamInfo);
    EXPECT_FALSE(hudVoiceState().enabled) << "the voice key switched voice off";
    tap(IAC_B); // a second press hides it again
    EXPECT_FALSE(hud.gameInfo);
    // Held keys: transmit and the interface cursor last while held.
    frame({press(IAC_G), press(IAC_H), press(IAC_E)});
    EXPECT_EQ(hud.proximityKey, 1);
    EXPECT_EQ(hud.channelKey, 1);
    EXPECT_EQ(uiGetCursor(), 1);
    frame({release(IAC_G), release(IAC_H), release(IAC_E)});
    EXPECT_EQ(hud.proximityKey, 0);
    EXPECT_EQ(hud.channelKey, 0);
    EXPECT_EQ(uiGetCursor(), 0);
    // The rows compared below follow the order of the taps: IAC_B, IAC_D, IAC_B again, then the
    // press and the release of IAC_F. The other keys add none.
    tap(IAC_F); // continuetutorial posts on the press and on the release
    // The game information and voice panel keys post their presses too.
    EXPECT_EQ(probe.rows(), (std::vector<std::string>{"32:773 1", "32:780 1", "32:773 1", "32:518 1", "32:518 0"}));
    persHUDResetSwitchesForTest();
    hudVoiceState() = HudVoiceState{};
    uiSetCursor(1); // pointer mode is on at start
}

// A per-press step calls once and is then silent while the key is held, unlike an absolute key,
// which is delivered each frame. The release between the presses is needed: without it the second
// would be a repeat.
TEST_F(Imap, ThrottleStartsAtTheBottomAndStepsPerPress)
{
    keymapEntry up = binding(IMAP_ASX_THROTTLE, KEYMAP_KEYDELTA, {IAC_EQUALS});
    up.deltaType = IMAP_DELTA_PER_PRESS;
    up.rate = 0.1f;
    load({up});
    EXPECT_THAT(frame({press(IAC_EQUALS)}), ElementsAre(Call{-800, IMAP_ASX_THROTTLE, 1, 0, 0}));
    EXPECT_THAT(frame({}), IsEmpty());
    frame({release(IAC_EQUALS)});
    EXPECT_THAT(frame({press(IAC_EQUALS)}), ElementsAre(Call{-600, IMAP_ASX_THROTTLE, 1, 0, 0}));
}

// Pressed on past the top a stepped axis stays there, and the first step down leaves it.
TEST_F(Imap, PerPressStepsStopAtTheEnds)
{
    // The ids differ because both bindings share function and type; with the same id the second
    // insert would replace the first.
    keymapEntry up = binding(IMAP_ASX_THROTTLE, KEYMAP_KEYDELTA, {IAC_EQUALS}, 2);
    up.deltaType = IMAP_DELTA_PER_PRESS;
    up.rate = 0.1f;
    keymapEntry down = binding(IMAP_ASX_THROTTLE, KEYMAP_KEYDELTA, {IAC_MINUS}, 3);
    down.deltaType = IMAP_DELTA_PER_PRESS;
    down.rate = -0.1f;
    load({up, down});
    std::vector<Call> last;
    // Ten steps of 200 go from -1000 to 1000; the other four push against the end.
    for (int i = 0; i < 14; ++i) {
        last = frame({press(IAC_EQUALS)});
        frame({release(IAC_EQUALS)});
    }
    EXPECT_THAT(last, ElementsAre(Call{1000, IMAP_ASX_THROTTLE, 1, 0, 0}));
    // Had the surplus been stored, the position would be 1800 and one step down would still read
    // 1000 after clamping. Getting 800 shows the stored position itself stops at the end.
    EXPECT_THAT(frame({press(IAC_MINUS)}), ElementsAre(Call{800, IMAP_ASX_THROTTLE, 1, 0, 0}));
}

TEST_F(Imap, PerSecondDeltaMovesAtItsRate)
{
    keymapEntry e = binding(IMAP_ASX_PITCH, KEYMAP_KEYDELTA, {IAC_UP});
    e.deltaType = IMAP_DELTA_PER_SECOND;
    e.rate = 0.25f; // half the range, 500 a second
    load({e});
    // The press is at 1000, so the value is half the elapsed time: 1301 gives 150.5, cut to 150,
    // and 1302 gives 151, so the half is not lost between frames. At 4000 the sum is 1500, held to
    // 1000.
    const struct {
        uint32_t at;
        int value;
    } rows[] = {{1000, 0}, {1100, 50}, {1300, 150}, {1301, 150}, {1302, 151}, {2000, 500}, {4000, 1000}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        g_now = rows[i].at;
        // Only the first frame has an event; afterwards the key counts as held and time alone
        // moves the axis.
        auto calls = frame(i == 0 ? std::vector<IACEvent>{press(IAC_UP)} : std::vector<IACEvent>{});
        // Has to be fatal, since the next line reads calls[0].
        ASSERT_EQ(calls.size(), 1u) << rows[i].at;
        EXPECT_EQ(calls[0].value, rows[i].value) << rows[i].at;
    }
}

// Joystick positions report source 1 and mouse movement source 3 with the raw movement in the
// relative field. Range 1 stretches 0 to 1000 over the whole output, so slider 750 gives 750 * 2 -
// 1000 = 500. The order of calls between functions is left open.
TEST_F(Imap, AxesRangesInversionAndRelativeInput)
{
    load({axis(IMAP_ASX_PITCH, IAC_JOYSTICK1_POSY), axis(IMAP_ASX_ROLL, IAC_JOYSTICK1_POSX, 0, true, true),
          axis(IMAP_ASX_YAW, IAC_JOYSTICK1_SLIDER1, 1), axis(IMAP_ASX_THROTTLE, IAC_MOUSEY),
          axis(IMAP_MOUSE_LOOK_X, IAC_MOUSEX)});
    EXPECT_THAT(frame({move(IAC_JOYSTICK1_POSY, -500), move(IAC_JOYSTICK1_POSX, 300),
                       move(IAC_JOYSTICK1_SLIDER1, 750)}),
                ::testing::UnorderedElementsAre(Call{-500, IMAP_ASX_PITCH, 1, 0, 0}, Call{-300, IMAP_ASX_ROLL, 1, 0, 1},
                                                Call{500, IMAP_ASX_YAW, 1, 0, 0}));
    // Two moves of one axis in a frame: the last counts.
    EXPECT_THAT(frame({move(IAC_JOYSTICK1_POSY, 10), move(IAC_JOYSTICK1_POSY, 20)}),
                ElementsAre(Call{20, IMAP_ASX_PITCH, 1, 0, 0}));
    // The mouse on an absolute function adds to it, from the throttle's -1000, within the range.
    EXPECT_THAT(frame({move(IAC_MOUSEY, 300)}), ElementsAre(Call{-700, IMAP_ASX_THROTTLE, 3, 300, 0}));
    // -700 + 5000 is clamped to 1000, but the relative field still carries the full 5000.
    EXPECT_THAT(frame({move(IAC_MOUSEY, 5000)}), ElementsAre(Call{1000, IMAP_ASX_THROTTLE, 3, 5000, 0}));
    // On a relative function it passes through.
    EXPECT_THAT(frame({move(IAC_MOUSEX, -7)}), ElementsAre(Call{-7, IMAP_MOUSE_LOOK_X, 3, -7, 0}));
    // A second -7 again gives -7, not -14, so nothing adds up on a relative function.
    EXPECT_THAT(frame({move(IAC_MOUSEX, -7)}), ElementsAre(Call{-7, IMAP_MOUSE_LOOK_X, 3, -7, 0}));
}

// A relative device on an absolute function: only the minus half-axis (both range bits) turns
// the movement round; the plus half adds it as it comes.
TEST_F(Imap, RelativeInputOnHalfAxesTurnsOnlyForTheMinusHalf)
{
    load({axis(IMAP_ASX_THROTTLE, IAC_MOUSEY, 1), axis(IMAP_ASX_PITCH, IAC_MOUSEX, -1)});
    EXPECT_THAT(frame({move(IAC_MOUSEY, 300)}), ElementsAre(Call{-700, IMAP_ASX_THROTTLE, 3, 300, 0}));
    // Pitch starts at its centre: 0 - 300 = -300, then -300 - 100 = -400 below. Only the value
    // turns round; the relative field keeps the sign of the movement.
    EXPECT_THAT(frame({move(IAC_MOUSEX, 300)}), ElementsAre(Call{-300, IMAP_ASX_PITCH, 3, 300, 0}));
    EXPECT_THAT(frame({move(IAC_MOUSEX, 100)}), ElementsAre(Call{-400, IMAP_ASX_PITCH, 3, 100, 0}));
}

TEST_F(Imap, CalibrationCurvesWorkedByHand)
{
    // The four numbers are the low end, the inner x, the inner y and the high end. With both inner
    // points at (0.5, 0.5) x equals y all along the curve, so output equals input; the tolerance
    // of 1 leaves room for rounding.
    const float straight[4] = {0.0f, 0.5f, 0.5f, 1.0f};
    imapAddCalibrationCurve(IAC_JOYSTICK1_POSX, 2, 4, straight);
    for (int i : {0, 1, 250, 500, 999, 1000})
        EXPECT_NEAR(imapCalibrationValue(IAC_JOYSTICK1_POSX, i), i, 1) << i;
    // Inner points at (0, 1): x = t^3, y = 3t - 3t^2 + t^3.
    const float steep[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // A second curve for the same input replaces the first: 125 came out as itself before and now
    // gives 875.
    imapAddCalibrationCurve(IAC_JOYSTICK1_POSX, 2, 4, steep);
    EXPECT_NEAR(imapCalibrationValue(IAC_JOYSTICK1_POSX, 125), 875, 1); // t = 0.5
    EXPECT_NEAR(imapCalibrationValue(IAC_JOYSTICK1_POSX, 8), 488, 1);   // t = 0.2
    EXPECT_EQ(imapCalibrationValue(IAC_JOYSTICK1_POSX, 1000), 1000);
    // Dead ends below low and above high.
    const float clipped[4] = {0.1f, 0.5f, 0.5f, 0.9f};
    imapAddCalibrationCurve(IAC_JOYSTICK1_POSY, 2, 4, clipped);
    // The low end 0.1 is 100 on the input scale and the high end 0.9 is 900, so 99 and 901 lie
    // just outside the curve.
    EXPECT_EQ(imapCalibrationValue(IAC_JOYSTICK1_POSY, 99), 0);
    EXPECT_EQ(imapCalibrationValue(IAC_JOYSTICK1_POSY, 901), 1000);
    EXPECT_NEAR(imapCalibrationValue(IAC_JOYSTICK1_POSY, 500), 500, 1);
    // An input without a curve answers -1, which cannot be mistaken for a result between 0 and
    // 1000.
    EXPECT_EQ(imapCalibrationValue(IAC_JOYSTICK1_POSZ, 500), -1);

    // The curve applies to absolute input of a centred function, both signs.
    imapAddCalibrationCurve(IAC_JOYSTICK1_POSX, 2, 4, steep);
    // A curve is defined for 0 to 1000 only, so a centred function puts the size of the input
    // through it and then gives the sign back: -125 becomes -875.
    load({axis(IMAP_ASX_PITCH, IAC_JOYSTICK1_POSX)});
    auto up = frame({move(IAC_JOYSTICK1_POSX, 125)});
    ASSERT_EQ(up.size(), 1u);
    EXPECT_NEAR(up[0].value, 875, 1);
    auto down = frame({move(IAC_JOYSTICK1_POSX, -125)});
    ASSERT_EQ(down.size(), 1u);
    EXPECT_NEAR(down[0].value, -875, 1);
}

TEST_F(Imap, DisablingInputReleasesHeldFunctionsAtOnce)
{
    load({binding(IMAP_HOLD_FP_FIRE, KEYMAP_KEYPRESS, {IAC_SPACE})});
    frame({press(IAC_SPACE)});
    // Dropping the press's call leaves only what imapEnableInput makes by itself, before any
    // further frame.
    g_calls.clear();
    imapEnableInput(0);
    EXPECT_THAT(g_calls, ElementsAre(Call{0, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
    EXPECT_THAT(frame({press(IAC_SPACE)}), IsEmpty());
    EXPECT_EQ(imapFlags() & IMAP_KEYS_ENABLED, 0u);
}

// Setting a slot leaves a map waiting to be compiled. Disabling compiles it first, so the held
// function has already been restarted when keys are released and no 0 is sent, unlike with an
// unchanged map.
TEST_F(Imap, DisablingInputCompilesAPendingMapBeforeItReleasesKeys)
{
    load({binding(IMAP_HOLD_FP_FIRE, KEYMAP_KEYPRESS, {IAC_SPACE})});
    frame({press(IAC_SPACE)});
    ASSERT_EQ(imapSetSourceSlot(nullptr, 0), 0); // the new map no longer binds the key
    g_calls.clear();
    imapEnableInput(0);
    EXPECT_THAT(g_calls, IsEmpty()); // a reload restarts every function; nothing old is released
}

// A reloaded map starts with every key up: a key held across the reload must be pressed again.
TEST_F(Imap, AReloadForgetsKeysHeldBeforeIt)
{
    load({binding(IMAP_MOM_SHIFTUP, KEYMAP_KEYPRESS, {IAC_LEFTCONTROL, IAC_X})});
    EXPECT_THAT(frame({press(IAC_LEFTCONTROL)}), IsEmpty());
    // Setting the same map again is enough to count as a reload. Control is then taken as up, so X
    // alone does not complete the chord; pressing Control while X is down does, so the order of
    // the two keys is free.
    ASSERT_EQ(imapSetSourceSlot(map, 0), 0);
    EXPECT_THAT(frame({press(IAC_X)}), IsEmpty());
    EXPECT_THAT(frame({press(IAC_LEFTCONTROL)}), ElementsAre(Call{1, IMAP_MOM_SHIFTUP, 0, 0, 0}));
}

// Binds by hand, as load would switch input on. Map and handler are both in place, so only the
// missing enable flag can be what keeps the press quiet.
TEST_F(Imap, KeysStayQuietUntilInputIsEnabled)
{
    ASSERT_EQ(keymapInsert(map, binding(IMAP_HOLD_FP_FIRE, KEYMAP_KEYPRESS, {IAC_SPACE})), 0);
    imapSetFunctionHandler(IMAP_HOLD_FP_FIRE, record);
    ASSERT_EQ(imapSetSourceSlot(map, 0), 0);
    EXPECT_EQ(imapFlags() & (IMAP_KEYS_ENABLED | IMAP_AXES_ENABLED), 0u);
    EXPECT_THAT(frame({press(IAC_SPACE)}), IsEmpty());
    // Brings the key up again, so that the press after enabling is a new one and not a repeat.
    frame({release(IAC_SPACE)});
    imapEnableInput(1);
    EXPECT_THAT(frame({press(IAC_SPACE)}), ElementsAre(Call{1, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
}

// Slots are merged by function: slot 1's binding of reload replaces the one in slot 0, so R goes
// dead and T works. An entry with no keys does not take part, and fire keeps its key from slot 0.
TEST_F(Imap, SlotsOverrideAndEmptyBindingsHideNothing)
{
    keymapEntry empty = binding(IMAP_HOLD_FP_FIRE, KEYMAP_KEYPRESS, {});
    load({binding(IMAP_HOLD_FP_FIRE, KEYMAP_KEYPRESS, {IAC_SPACE}),
          binding(IMAP_HOLD_FP_RELOAD, KEYMAP_KEYPRESS, {IAC_R})},
         {empty, binding(IMAP_HOLD_FP_RELOAD, KEYMAP_KEYPRESS, {IAC_T})});
    EXPECT_THAT(frame({press(IAC_SPACE)}), ElementsAre(Call{1, IMAP_HOLD_FP_FIRE, 0, 0, 0}));
    EXPECT_THAT(frame({press(IAC_R)}), IsEmpty());
    EXPECT_THAT(frame({press(IAC_T)}), ElementsAre(Call{1, IMAP_HOLD_FP_RELOAD, 0, 0, 0}));
}

TEST_F(Imap, SlotsOutsideZeroToNineAreRefused)
{
    for (int slot : {-10, -1, 10, 11})
        EXPECT_EQ(imapSetSourceSlot(map, slot), IMAP_ERR_SLOT) << slot;
    // Slot 9 is the last valid one, and a null map is accepted as a way of emptying a slot.
    EXPECT_EQ(imapSetSourceSlot(nullptr, 9), 0);
}

TEST_F(Imap, SetValueAndCentre)
{
    load({axis(IMAP_ASX_ELEV_TRIM, IAC_JOYSTICK1_ROTX), axis(IMAP_ASX_THROTTLE, IAC_MOUSEX)});
    // A fraction above 1 is still accepted. The result tells only whether the function is bound in
    // the loaded maps, which is why the unbound rudder trim gives false.
    EXPECT_TRUE(imapSetFunctionValue(IMAP_ASX_ELEV_TRIM, 2.0f));
    EXPECT_FALSE(imapSetFunctionValue(IMAP_ASX_RUDDER_TRIM, 0.5f));
    frame({move(IAC_MOUSEX, 100)});
    imapCenterAxis(IAC_MOUSEX);
    // The movement had taken the throttle from -1000 to -900. Centring sets it to 0, and the next
    // frame delivers that even without input, with a relative movement of 0.
    EXPECT_THAT(frame({}), ElementsAre(Call{0, IMAP_ASX_THROTTLE, 3, 0, 0}));
    // Counts on from the centre: 0 + 100 = 100.
    EXPECT_THAT(frame({move(IAC_MOUSEX, 100)}), ElementsAre(Call{100, IMAP_ASX_THROTTLE, 3, 100, 0}));
}

// The list functions need no running module, so there is no fixture. Each entry has its own first
// key, which shows where it ended up: ordered by function code, and within code 10 the key press
// ahead of the axis.
TEST(KeymapList, OrderReplaceAndNextId)
{
    keymap* m = keymapCreate();
    keymapEntry a = binding(20, KEYMAP_KEYPRESS, {1});
    keymapEntry b = binding(10, KEYMAP_AXIS, {2});
    keymapEntry c = binding(10, KEYMAP_KEYPRESS, {3});
    for (const auto& e : {a, b, c})
        ASSERT_EQ(keymapInsert(m, e), 0);
    ASSERT_EQ(keymapCount(m), 3);
    EXPECT_EQ(keymapAt(m, 0)->keys[0], 3u);
    EXPECT_EQ(keymapAt(m, 1)->keys[0], 2u);
    EXPECT_EQ(keymapAt(m, 2)->keys[0], 1u);
    keymapEntry c2 = binding(10, KEYMAP_KEYPRESS, {9});
    // Function, id and type all match an entry already there, so this replaces it and the count
    // stays 3.
    keymapInsert(m, c2);
    EXPECT_EQ(keymapCount(m), 3);
    // Takes the next free id instead of replacing: the two calls store ids 1 and 2 beside 0, so id
    // 2 is found below and id 3 is not.
    keymapInsertNextId(m, c2);
    keymapInsertNextId(m, c2);
    EXPECT_EQ(keymapCount(m), 5);
    keymapEntry out{};
    EXPECT_EQ(keymapFind(m, 10, 2, KEYMAP_KEYPRESS, &out), 0);
    EXPECT_EQ(keymapFind(m, 10, 3, KEYMAP_KEYPRESS, &out), IMAP_ERR_NOT_FOUND);
    keymapRemove(m, 10, 2, KEYMAP_KEYPRESS);
    EXPECT_EQ(keymapCount(m), 4);
    keymap* copy = keymapCreate();
    keymapCopy(copy, m);
    EXPECT_EQ(keymapCount(copy), 4);
    keymapClear(m);
    EXPECT_EQ(keymapCount(m), 0);
    keymapFree(copy);
    keymapFree(m);
}

} // namespace
