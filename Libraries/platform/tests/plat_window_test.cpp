// Windows, their messages and the input devices over SDL under the X server.
// test-libs: PkgConfig::SDL2
#include "platform/plat_input.h"
#include "platform/plat_socket.h"
#include "platform/plat_window.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Shared by the windows made with recordingProc and cleared in SetUp. A test clears it again when
// the messages of creation would get in the way.
std::vector<uint32_t> g_seen;

// Notes the message before the default handling runs, so messages sent from inside that handling
// come after the one that caused them.
int64_t recordingProc(PlatWindow* w, uint32_t message, uint64_t wParam, int64_t lParam)
{
    g_seen.push_back(message);
    return platDefWindowProc(w, message, wParam, lParam);
}

// The SDL window under a platform window, found by its unique title.
SDL_Window* sdlWindowTitled(const char* title)
{
    // SDL numbers windows from 1 and gives null for an id not in use, so gaps are skipped. The
    // search ends at 255, which also limits how many windows one run may create before a title is
    // no longer found.
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* s = SDL_GetWindowFromID(id))
            if (strcmp(SDL_GetWindowTitle(s), title) == 0)
                return s;
    return nullptr;
}

// Fixture for tests with real windows: it skips where none can be shown, keeps the windows that
// were made and destroys them after the test.
class PlatWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip returns only from this function. A derived SetUp goes on running after it and has
        // to ask IsSkipped itself.
        if (!platVideoInit())
            GTEST_SKIP() << "no display";
        if (platScreenTooShallowForGl())
            GTEST_SKIP() << "no GL visual on this X screen (every window is a GL one): the window tests need a "
                            "screen of 16 or 24 bits";
        g_seen.clear();
    }
    void TearDown() override
    {
        // The windows go first and the queue is drained after, so messages left by the destruction
        // don't reach the next test. This also runs after a skip, when made_ is empty.
        for (PlatWindow* w : made_)
            platWindowDestroy(w);
        PlatMsg m;
        while (platPeekMessage(&m, true)) {
        }
    }
    // A failed creation returns null and is not recorded, so a test may ask for a window that
    // can't be made.
    PlatWindow* make(const char* title, unsigned flags, int width = 200)
    {
        PlatWindow* w = platWindowCreate(title, 10, 10, width, 150, flags, recordingProc);
        if (w)
            made_.push_back(w);
        return w;
    }
    // The windows to be destroyed in TearDown; a window created without make has to be added by
    // hand.
    std::vector<PlatWindow*> made_;
};

TEST_F(PlatWindowTest, SystemEventReachesTheWindowItNames)
{
    // Two windows are needed: with one, an event sent to the wrong window couldn't be told from
    // one sent to the right window.
    PlatWindow* first = make("plat-first", PLAT_WINDOW_HIDDEN);
    PlatWindow* second = make("plat-second", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(first && second);
    SDL_Window* s = sdlWindowTitled("plat-second");
    ASSERT_NE(s, nullptr);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // The event carries SDL's id of the second window, and the pump has to turn that id back into
    // the platform window.
    e.window.windowID = SDL_GetWindowID(s);
    e.window.event = SDL_WINDOWEVENT_MOVED;
    e.window.data1 = 123;
    e.window.data2 = 45;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    PlatWindow* movedTo = nullptr;
    PlatMsg m;
    // The position is packed with y in the high half and x in the low: (45 << 16) | 123 is
    // 2949243. Matching it passes over other move messages.
    while (platPeekMessage(&m, true))
        if (m.message == PLAT_WM_MOVE && m.lParam == ((45 << 16) | 123))
            movedTo = m.window;
    EXPECT_EQ(movedTo, second);
}

TEST_F(PlatWindowTest, BorderlessAndFramedWindowsKeepTheirStyle)
{
    ASSERT_TRUE(make("plat-framed", PLAT_WINDOW_HIDDEN));
    ASSERT_TRUE(make("plat-borderless", PLAT_WINDOW_HIDDEN | PLAT_WINDOW_BORDERLESS));
    SDL_Window* framed = sdlWindowTitled("plat-framed");
    SDL_Window* borderless = sdlWindowTitled("plat-borderless");
    ASSERT_TRUE(framed && borderless);
    // The flags are read from SDL itself, so the check covers what the window system was asked for
    // and not just what the platform layer noted.
    EXPECT_EQ(SDL_GetWindowFlags(framed) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_NE(SDL_GetWindowFlags(borderless) & SDL_WINDOW_BORDERLESS, 0u);
}

TEST_F(PlatWindowTest, SetPosResizesTheClientArea)
{
    PlatWindow* w = make("plat-resized", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
    // The window starts at 200 by 150, so a call that left the size alone would fail both checks.
    platWindowSetPos(w, 20, 30, 320, 240);
    int width = 0, height = 0;
    platWindowClientSize(w, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
}

TEST_F(PlatWindowTest, SystemCloseCommandClosesAndDestroysTheWindow)
{
    PlatWindow* w = make("plat-closed", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
    // Drops the messages of the creation, so the list below holds just the close.
    g_seen.clear();
    // The low four bits of the command are the system's own and don't matter.
    platSendMessage(w, PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE | 0x2, 0);
    // Each step comes from the default handling of the one before: the system command sends the
    // close, and the close destroys the window. It all happens inside platSendMessage, with no
    // pump in between.
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{PLAT_WM_SYSCOMMAND, PLAT_WM_CLOSE, PLAT_WM_DESTROY}));
    EXPECT_FALSE(platIsWindow(w));
    // Another system command leaves the window alone.
    PlatWindow* other = make("plat-kept", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(other);
    platSendMessage(other, PLAT_WM_SYSCOMMAND, 0xF020, 0);
    EXPECT_TRUE(platIsWindow(other));
}

// A window that can't be made says why, and not as the shallow screen's case; the next one
// that is made leaves no reason behind.
TEST_F(PlatWindowTest, AFailedWindowSaysWhyAndTheNextMadeOneClearsIt)
{
    // A width of 100000 is more than can be made, which gives a failure that has nothing to do
    // with the screen's depth.
    EXPECT_EQ(make("plat-huge", PLAT_WINDOW_HIDDEN, 100000), nullptr);
    EXPECT_STRNE(platWindowCreateError(), "");
    EXPECT_FALSE(platWindowCreateFailedForDepth());
    // The success must follow the failure in the same test, since it is the clearing of the old
    // reason that is checked.
    ASSERT_NE(make("plat-after", PLAT_WINDOW_HIDDEN), nullptr);
    EXPECT_STREQ(platWindowCreateError(), "");
}

TEST_F(PlatWindowTest, SwapWithoutAWindowOrContextDoesNothing)
{
    platGlSwapBuffers(nullptr);
    PlatWindow* w = make("plat-nocontext", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
    // The window exists but no context was made for it; the swap must neither fail nor create one,
    // as the next check shows.
    platGlSwapBuffers(w);
    EXPECT_FALSE(platGlHasContext(w));
}

// A freed device no longer hears system events (they would reach freed memory).
TEST_F(PlatWindowTest, ReleasedDeviceHearsNoLaterEvents)
{
    PlatWindow* w = make("plat-devices", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
    PlatInputBackend* backend = platInputSystemBackend();
    ASSERT_EQ(backend->open(), PLAT_DI_OK);
    for (const PlatGuid* guid : {&PLAT_GUID_SYSKEYBOARD, &PLAT_GUID_SYSMOUSE}) {
        PlatDiDevice* device = nullptr;
        ASSERT_EQ(backend->createDevice(*guid, &device), PLAT_DI_OK);
        // The caller owns a created device, and deleting it has to end its listening as well.
        // Keyboard and mouse are both tried, as each hears its own kind of event.
        delete device;
    }
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 3;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    PlatMsg m;
    // The pump is what hands the events on, so a device still registered would be reached here.
    // There is nothing to compare; getting through the loop is the result.
    while (platPeekMessage(&m, true)) {
    }
    // The backend is closed only after the devices made from it are gone.
    backend->close();
}

// The mouse's immediate state holds the motion since the last read, then starts again.
TEST_F(PlatWindowTest, MouseStateReportsMotionAndButtonsOnce)
{
    PlatWindow* w = make("plat-mouse", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
    PlatInputBackend* backend = platInputSystemBackend();
    ASSERT_EQ(backend->open(), PLAT_DI_OK);
    PlatDiDevice* mouse = nullptr;
    ASSERT_EQ(backend->createDevice(PLAT_GUID_SYSMOUSE, &mouse), PLAT_DI_OK);
    // The format is set before the device is acquired, and the state is read only after that.
    ASSERT_EQ(mouse->setDataFormat(PlatDiFormat::Mouse), PLAT_DI_OK);
    ASSERT_EQ(mouse->acquire(), PLAT_DI_OK);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 7;
    motion.motion.yrel = -4;
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    ASSERT_EQ(SDL_PushEvent(&button), 1);
    PlatMsg m;
    // Pushed events only sit in SDL's queue. Pumping carries them into the device's state, so a
    // read before this loop would find nothing.
    while (platPeekMessage(&m, true)) {
    }
    PlatDiMouseState state{};
    ASSERT_EQ(mouse->getDeviceState(sizeof state, &state), PLAT_DI_OK);
    EXPECT_EQ(state.x, 7);
    EXPECT_EQ(state.y, -4);
    // The state's order isn't SDL's: right is at index 1 and middle at 2, while SDL numbers middle
    // 2 and right 3. A button that is down reads as 0x80.
    EXPECT_EQ(state.buttons[1], 0x80);
    // The second read comes with no new events: the motion was used up by the first, but the
    // button is still held and stays down.
    ASSERT_EQ(mouse->getDeviceState(sizeof state, &state), PLAT_DI_OK);
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.buttons[1], 0x80);
    delete mouse;
    backend->close();
}

// A click pressed and released between two reads (a frame longer than the click) reads as down
// once and up on the next read; a press still held reads down throughout.
TEST_F(PlatWindowTest, MouseClickWithinOneReadIsSeenOnce)
{
    PlatWindow* w = make("plat-click", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
    PlatInputBackend* backend = platInputSystemBackend();
    ASSERT_EQ(backend->open(), PLAT_DI_OK);
    PlatDiDevice* mouse = nullptr;
    ASSERT_EQ(backend->createDevice(PLAT_GUID_SYSMOUSE, &mouse), PLAT_DI_OK);
    ASSERT_EQ(mouse->setDataFormat(PlatDiFormat::Mouse), PLAT_DI_OK);
    ASSERT_EQ(mouse->acquire(), PLAT_DI_OK);
    // An ASSERT returns only from the function it stands in, so a failed push ends this lambda and
    // not the test. That is also why the lambda returns nothing.
    auto push = [](uint32_t type, uint8_t which) {
        SDL_Event e{};
        e.type = type;
        e.button.button = which;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    auto pump = [] {
        PlatMsg m;
        while (platPeekMessage(&m, true)) {
        }
    };
    // Left is pressed and released before any read, middle is only pressed. The same two reads
    // then tell a finished click from a held button.
    push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    pump();
    PlatDiMouseState state{};
    ASSERT_EQ(mouse->getDeviceState(sizeof state, &state), PLAT_DI_OK);
    // By now the button is up again; a state that kept only the latest position would read 0 and
    // lose the click.
    EXPECT_EQ(state.buttons[0], 0x80) << "the click between the reads";
    EXPECT_EQ(state.buttons[1], 0);
    EXPECT_EQ(state.buttons[2], 0x80);
    ASSERT_EQ(mouse->getDeviceState(sizeof state, &state), PLAT_DI_OK);
    EXPECT_EQ(state.buttons[0], 0) << "released on the next read";
    EXPECT_EQ(state.buttons[2], 0x80) << "still held";
    push(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE);
    // Here the press was already reported by earlier reads, so the release shows at once and adds
    // no extra down.
    pump();
    ASSERT_EQ(mouse->getDeviceState(sizeof state, &state), PLAT_DI_OK);
    EXPECT_EQ(state.buttons[2], 0);
    // A click not read before the device was given up is not kept for its next acquisition.
    push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    pump();
    // The click has reached the device through the pump but hasn't been read. Giving the device up
    // has to drop it, or the next owner of the input would see an old click.
    ASSERT_EQ(mouse->unacquire(), PLAT_DI_OK);
    ASSERT_EQ(mouse->acquire(), PLAT_DI_OK);
    ASSERT_EQ(mouse->getDeviceState(sizeof state, &state), PLAT_DI_OK);
    EXPECT_EQ(state.buttons[0], 0);
    delete mouse;
    backend->close();
}

// A key tapped between two reads of the keyboard reads as down once, then up.
TEST_F(PlatWindowTest, KeyTapWithinOneReadIsSeenOnce)
{
    PlatWindow* w = make("plat-tap", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
    PlatInputBackend* backend = platInputSystemBackend();
    ASSERT_EQ(backend->open(), PLAT_DI_OK);
    PlatDiDevice* keyboard = nullptr;
    ASSERT_EQ(backend->createDevice(PLAT_GUID_SYSKEYBOARD, &keyboard), PLAT_DI_OK);
    ASSERT_EQ(keyboard->setDataFormat(PlatDiFormat::Keyboard), PLAT_DI_OK);
    ASSERT_EQ(keyboard->acquire(), PLAT_DI_OK);
    const uint8_t dik = platInputScancodeToDik(SDL_SCANCODE_KP_5);
    // Zero means that the scancode has no key code; going on with it would test the wrong entry of
    // the array.
    ASSERT_NE(dik, 0);
    // Pushes the press and the release and then pumps, so both have reached the keyboard before
    // the next read.
    auto tap = [] {
        for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.scancode = SDL_SCANCODE_KP_5;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        PlatMsg m;
        while (platPeekMessage(&m, true)) {
        }
    };
    tap();
    // One byte for each key code, indexed by the code that platInputScancodeToDik gives.
    uint8_t keys[256];
    ASSERT_EQ(keyboard->getDeviceState(sizeof keys, keys), PLAT_DI_OK);
    EXPECT_EQ(keys[dik], 0x80) << "the tap between the reads";
    // Exactly one entry is down, so the tap didn't mark a neighbouring key as well.
    EXPECT_EQ(std::count(keys, keys + 256, 0x80), 1);
    ASSERT_EQ(keyboard->getDeviceState(sizeof keys, keys), PLAT_DI_OK);
    EXPECT_EQ(keys[dik], 0) << "let go on the next read";
    // A release alone between two reads reads as up.
    SDL_Event up{};
    // Pushed without a press before it: remembering a tap must hang on the press, or this release
    // would read as one.
    up.type = SDL_KEYUP;
    up.key.keysym.scancode = SDL_SCANCODE_KP_5;
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    PlatMsg m;
    while (platPeekMessage(&m, true)) {
    }
    ASSERT_EQ(keyboard->getDeviceState(sizeof keys, keys), PLAT_DI_OK);
    EXPECT_EQ(keys[dik], 0) << "a release is no press";
    // A tap not read before the keyboard was given up is gone at its next acquisition.
    tap();
    ASSERT_EQ(keyboard->unacquire(), PLAT_DI_OK);
    ASSERT_EQ(keyboard->acquire(), PLAT_DI_OK);
    // The tap was pumped before the keyboard was given up, so only unacquire and acquire stand
    // between it and this read.
    ASSERT_EQ(keyboard->getDeviceState(sizeof keys, keys), PLAT_DI_OK);
    EXPECT_EQ(keys[dik], 0);
    delete keyboard;
    backend->close();
}

bool collectJoystick(const PlatDiDeviceInstance& d, void* context)
{
    // The low byte of devType holds the device's type; the higher bits carry other details and are
    // masked off before comparing.
    if ((d.devType & 0xFF) == PLAT_DI8DEVTYPE_JOYSTICK)
        static_cast<std::vector<PlatGuid>*>(context)->push_back(d.instance);
    // True asks for the next device, so the whole list is gone through.
    return true;
}

// An unplugged joystick says so at once, before its removal event is handled.
TEST(PlatJoystick, UnpluggedAtOnceWithoutWaitingForTheEvent)
{
    PlatInputBackend* backend = platInputSystemBackend();
    ASSERT_EQ(backend->open(), PLAT_DI_OK);
    // A virtual joystick with two axes, one button and no hat stands in for hardware, so it can be
    // plugged in and pulled out from the test.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 1, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    std::vector<PlatGuid> joysticks;
    backend->enumDevices(collectJoystick, &joysticks);
    ASSERT_EQ(joysticks.size(), 1u);
    PlatDiDevice* joy = nullptr;
    ASSERT_EQ(backend->createDevice(joysticks[0], &joy), PLAT_DI_OK);
    ASSERT_EQ(joy->setDataFormat(PlatDiFormat::Joystick), PLAT_DI_OK);
    ASSERT_EQ(joy->acquire(), PLAT_DI_OK);
    EXPECT_GE(joy->poll(), 0) << "attached: polled";
    // Nothing is pumped between the detach and the poll, so the answer can't come from the removal
    // event; the device has to ask for its state itself.
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    EXPECT_EQ(joy->poll(), PLAT_DIERR_UNPLUGGED);
    // The count goes both ways: room for four records on the way in, the number delivered on the
    // way out. On failure it must be 0, or the caller would read records that weren't filled.
    uint32_t count = 4;
    PlatDiObjectData records[4];
    EXPECT_EQ(joy->getDeviceData(records, &count), PLAT_DIERR_UNPLUGGED);
    EXPECT_EQ(count, 0u);
    delete joy;
    backend->close();
}

TEST(PlatInputCodes, ScancodesOutsideTheTableHaveNoKey)
{
    EXPECT_EQ(platInputScancodeToDik(SDL_SCANCODE_A), 0x1E);
    EXPECT_EQ(platInputDikToScancode(0x1E), SDL_SCANCODE_A);
    // One below the first scancode and one past the last: both must be turned away before the
    // table is indexed.
    EXPECT_EQ(platInputScancodeToDik(-1), 0);
    EXPECT_EQ(platInputScancodeToDik(SDL_NUM_SCANCODES), 0);
}

TEST(PlatSocketResolve, NumericAddressResolvesInHostOrder)
{
    uint32_t address = 0;
    const char* error = nullptr;
    EXPECT_EQ(platSocketResolve("127.0.0.1", &address, &error), 0);
    // The first part of the address is in the highest byte: 127 is 0x7F. In network order a
    // little-endian machine would show 0x0100007F.
    EXPECT_EQ(address, 0x7F000001u);
}

// ---- input-method events ----

// What the window saw of a composition: each message with the strings read while it was
// dispatched (composition | result, cursor).
std::vector<std::string> g_ime;

// Makes UTF-16 readable in a failure message: ASCII stays, and other units become "U+" with the
// number in decimal, so U+306B is printed as U+12395. The halves of a surrogate pair are printed
// separately.
std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? std::string(1, char(c)) : "U+" + std::to_string(unsigned(c));
    return out;
}

int64_t imeProc(PlatWindow* w, uint32_t message, uint64_t wParam, int64_t lParam)
{
    std::u16string comp, result;
    switch (message) {
    case PLAT_WM_IME_STARTCOMPOSITION: g_ime.push_back("start"); break;
    case PLAT_WM_IME_ENDCOMPOSITION: g_ime.push_back("end"); break;
    case PLAT_WM_IME_COMPOSITION:
        platImeGetString(w, PLAT_GCS_COMPSTR, &comp);
        platImeGetString(w, PLAT_GCS_RESULTSTR, &result);
        // Both strings are written whatever the message carries, so "comp ab| 2" means the
        // composition ab, no result and the cursor at 2. The first word comes from the result flag
        // in lParam.
        g_ime.push_back(std::string((lParam & PLAT_GCS_RESULTSTR) ? "result " : "comp ") + narrow(comp) + "|" +
                        narrow(result) + " " + std::to_string(platImeGetCursorPos(w)));
        break;
    case PLAT_WM_CHAR: g_ime.push_back("char " + narrow(std::u16string(1, char16_t(wParam)))); break;
    case PLAT_WM_IME_CHAR: g_ime.push_back("imechar " + narrow(std::u16string(1, char16_t(wParam)))); break;
    default: break;
    }
    // The default handling has to run here too: it is what turns a result into the input-method
    // characters that the tests expect after it.
    return platDefWindowProc(w, message, wParam, lParam);
}

// One step of a typed sequence for push; start is used for editing only and ignored for plain
// input.
struct ImeEvent {
    bool editing; // text editing (else text input)
    const char* text;
    int start;
};

class PlatImeTest : public PlatWindowTest {
protected:
    void SetUp() override
    {
        PlatWindowTest::SetUp();
        // The base's skip has only left the base's SetUp, so without this check a window would be
        // created with no display.
        if (IsSkipped())
            return;
        // Not made through make, which would install recordingProc. It is added to made_ so that
        // the base still destroys it.
        window = platWindowCreate("plat-ime", 10, 10, 64, 64, PLAT_WINDOW_HIDDEN, imeProc);
        ASSERT_TRUE(window);
        made_.push_back(window);
        SDL_Window* s = sdlWindowTitled("plat-ime");
        ASSERT_NE(s, nullptr);
        id = SDL_GetWindowID(s);
        // Cleared last, so that nothing noted while the window was created shows up in the first
        // pump.
        g_ime.clear();
    }
    // Only queues the events. Several steps in one call are handled in the same pump, while steps
    // separated by a pump are seen as separate moments, and the tests rely on that difference.
    void push(std::initializer_list<ImeEvent> events)
    {
        for (const ImeEvent& ev : events) {
            SDL_Event e{};
            if (ev.editing) {
                e.type = SDL_TEXTEDITING;
                // The id leads the event to this window, as it does for a window event.
                e.edit.windowID = id;
                e.edit.start = ev.start;
                // The event has a small fixed buffer, so snprintf cuts longer text; a long
                // composition needs the extended event.
                snprintf(e.edit.text, sizeof e.edit.text, "%s", ev.text);
            } else {
                e.type = SDL_TEXTINPUT;
                e.text.windowID = id;
                snprintf(e.text.text, sizeof e.text.text, "%s", ev.text);
            }
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
    }
    // Pumps and dispatches every message, as the game's pump does.
    std::vector<std::string> pump()
    {
        PlatMsg m;
        while (platPeekMessage(&m, true))
            platDispatchMessage(m);
        // The swap empties the record as it returns it, so each call gives only the lines of its
        // own pump.
        std::vector<std::string> seen;
        seen.swap(g_ime);
        return seen;
    }
    PlatWindow* window = nullptr;
    Uint32 id = 0;
};

using Lines = std::vector<std::string>;

TEST_F(PlatImeTest, EditingThenInputIsACompositionWithItsResult)
{
    // にほん (cursor after the second character), then 日本 committed.
    push({{true, "\xE3\x81\xAB\xE3\x81\xBB", 2}, {true, "\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93", 2}});
    // Two edits came, the first with two characters, yet both lines show three: the composition is
    // already at its latest state when the first message is dispatched. The cursor is 2 in both
    // because both edits set it there.
    EXPECT_EQ(pump(), (Lines{"start", "comp U+12395U+12411U+12435| 2", "comp U+12395U+12411U+12435| 2"}))
        << "the composition as it stands when the messages are dispatched";
    push({{false, "\xE6\x97\xA5\xE6\x9C\xAC", 0}, {true, "", 0}});
    // The empty edit after the input adds no composition line of its own; it leaves just the end.
    EXPECT_EQ(pump(), (Lines{"result |U+26085U+26412 0", "imechar U+26085", "imechar U+26412", "end"}))
        << "left to the default handling, the result becomes input-method characters";
    // The other order: the composition empties first, the text input follows.
    push({{true, "a", 1}, {true, "", 0}, {false, "b", 0}});
    // Both edits read as empty here, since the second had emptied the composition before any
    // dispatch. The text that follows in the same pump still counts as its result, so the end
    // waits for it.
    EXPECT_EQ(pump(), (Lines{"start", "comp | 0", "comp | 0", "result |b 0", "imechar b", "end"}));
}

TEST_F(PlatImeTest, AGivenUpCompositionEndsEmptyAndAnEmptyEditAloneIsNothing)
{
    push({{true, "", 0}});
    EXPECT_EQ(pump(), Lines{});
    push({{true, "k", 1}, {true, "", 0}});
    EXPECT_EQ(pump(), (Lines{"start", "comp | 0", "comp | 0", "end"}));
    // An empty edit ends the composition even when nothing more comes in that pump.
    push({{true, "k", 1}});
    // The start and the first composition line are thrown away here, which leaves only the ending
    // for the next pump.
    pump();
    push({{true, "", 0}});
    EXPECT_EQ(pump(), (Lines{"comp | 0", "end"}));
}

// Input outside a composition is characters, one message a UTF-16 unit.
TEST_F(PlatImeTest, TextInputWithoutACompositionIsCharacters)
{
    push({{false, "a\xF0\xA0\x80\x8B", 0}}); // a, U+2000B
    // U+2000B lies outside the basic plane and arrives as two messages, the halves 0xD840 (55360)
    // and 0xDC0B (56331).
    EXPECT_EQ(pump(), (Lines{"char a", "char U+55360", "char U+56331"}));
}

// Results of one pump stay apart: each message reads its own, and only while it is dispatched.
TEST_F(PlatImeTest, EveryResultMessageReadsItsOwnResult)
{
    // Two compositions in one pump, neither closed by an empty edit: the text input alone ends
    // each one, and the next edit starts a new one.
    push({{true, "x", 1}, {false, "XY", 0}, {true, "z", 1}, {false, "Z", 0}});
    // XY and Z must not run together or replace each other, although both were queued before the
    // first message was dispatched. The composition lines before them find no result, as it isn't
    // their own.
    EXPECT_EQ(pump(), (Lines{"start", "comp | 0", "result |XY 0", "imechar X", "imechar Y", "end", "start",
                             "comp | 0", "result |Z 0", "imechar Z", "end"}));
}

// The cursor counts UTF-16 units up to the system's character position; past the end it
// stops there.
TEST_F(PlatImeTest, TheCursorInUtf16Units)
{
    // The literal is split because a b right after \x8B would be read as a further hex digit. The
    // system counts one character before the cursor, which is a surrogate pair, so the answer is
    // 2.
    push({{true, "\xF0\xA0\x80\x8B" "b", 1}});
    EXPECT_EQ(pump(), (Lines{"start", "comp U+55360U+56331b| 2"}));
    push({{true, "ab", 9}});
    // No start this time, as the composition is still open from the pump before. Position 9 in a
    // text of two units is held at 2.
    EXPECT_EQ(pump(), (Lines{"comp ab| 2"}));
    push({{true, "", 0}});
    pump();
}

// A keyboard layout change is an input-language change of every window.
TEST_F(PlatImeTest, AKeymapChangeIsALanguageChange)
{
    SDL_Event e{};
    // The event names no window, so the platform layer has to pass it on to its windows itself.
    e.type = SDL_KEYMAPCHANGED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    g_seen.clear();
    PlatMsg m;
    int changes = 0;
    // Messages to other windows are not counted, and the result must be exactly one for this
    // window, so a doubled message would fail too.
    while (platPeekMessage(&m, true))
        changes += m.message == PLAT_WM_INPUTLANGCHANGE && m.window == window;
    EXPECT_EQ(changes, 1);
}

// A composition longer than one event's text comes whole in the extended event.
TEST_F(PlatImeTest, ALongCompositionComesWhole)
{
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT), "1") << "asked of the system's input method";
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "\xE3\x81\x82"; // あ x 20: 60 bytes
    SDL_Event e{};
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.windowID = id;
    // The text of an extended event is allocated memory that goes along with the event and is
    // released by its receiver with SDL_free, so it has to come from SDL's allocator.
    e.editExt.text = SDL_strdup(text.c_str());
    e.editExt.start = 20;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    std::u16string comp;
    PlatMsg m;
    while (platPeekMessage(&m, true))
        platDispatchMessage(m);
    // Read after the dispatch: a composition that is still open stays readable, unlike a result,
    // which belongs to its message.
    ASSERT_TRUE(platImeGetString(window, PLAT_GCS_COMPSTR, &comp));
    EXPECT_EQ(comp, std::u16string(20, u'\u3042'));
    EXPECT_EQ(platImeGetCursorPos(window), 20);
    // comp still holds the 20 characters from the read above, so the check after this one shows
    // that a refused request empties the output.
    EXPECT_FALSE(platImeGetString(window, PLAT_GCS_COMPREADSTR, &comp)) << "no reading here";
    EXPECT_TRUE(comp.empty());
    // Ends the composition and takes its messages out of the queue before the window goes.
    push({{true, "", 0}});
    pump();
}

TEST_F(PlatImeTest, OpeningAndClosingTurnsTextInputOnAndOff)
{
    EXPECT_EQ(platImeGetCursorPos(window), 0) << "no composition yet";
    EXPECT_EQ(platImeGetCursorPos(nullptr), 0);
    platImeSetOpen(window, false);
    EXPECT_FALSE(platImeIsOpen(window));
    platImeSetOpen(window, true);
    EXPECT_TRUE(platImeIsOpen(window));
    // Text input was just turned on, so if a null window were taken to mean the current one, the
    // check below would see it closed.
    platImeSetOpen(nullptr, false);
    EXPECT_TRUE(platImeIsOpen(window)) << "no window, nothing changes";
    EXPECT_FALSE(platImeIsOpen(nullptr));
    // Filled beforehand to show that the output is emptied even when there is no window to ask.
    std::u16string out = u"x";
    EXPECT_FALSE(platImeGetString(nullptr, PLAT_GCS_COMPSTR, &out));
    EXPECT_TRUE(out.empty());
}

} // namespace
