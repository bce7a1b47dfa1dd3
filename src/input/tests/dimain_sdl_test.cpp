// The input layer over the system input back end under the X server: synthetic keys, pointer,
// buttons and wheel through XTest and a virtual joystick, frame by frame.
// test-libs: PkgConfig::SDL2 PkgConfig::XTST
#include "input_fixture.h"

#include "platform/plat_time.h"
#include "platform/plat_window.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp takes the child's environment as an argument, so the server is started with this
// process's own.
extern char** environ;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Returning 0 consumes the message; a message the input layer refuses falls through to the default
// procedure. The shift and mask keep bits 16 to 23 of lParam, the scan code, so 0x1E0001 gives
// 0x1E and the flag bits above are dropped.
int64_t windowProc(PlatWindow* w, uint32_t message, uint64_t wParam, int64_t lParam)
{
    switch (message) {
    case PLAT_WM_KEYDOWN:
        if (dimainQueueWindowKey(uint32_t(wParam), uint32_t(lParam >> 16) & 0xFF))
            return 0;
        break;
    case PLAT_WM_KEYUP:
        if (dimainQueueWindowKeyUp(uint32_t(wParam), uint32_t(lParam >> 16) & 0xFF))
            return 0;
        break;
    case PLAT_WM_CHAR:
        // The character message carries no scan code: the layer attaches the character to a key
        // that was queued before it, so key-down has to be handled first.
        if (dimainSetWindowKeyChar(uint32_t(wParam)))
            return 0;
        break;
    default:
        break;
    }
    return platDefWindowProc(w, message, wParam, lParam);
}

// A private X server: synthetic input must reach only this test's window, whatever else runs.
class PrivateXServer {
public:
    // Lets the server choose a free display number and report it through a pipe, then points
    // DISPLAY at it. False means that the pipe, the spawn or the report failed, and the fixture
    // then skips the test.
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
        int rc = posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ);
        // The child holds its own copy of the write end. With this one still open, the read below
        // would never see end of file if the server died before it reported.
        close(fds[1]);
        if (rc != 0) {
            // The pid is not meaningful after a failed spawn; -1 keeps the destructor from
            // signalling some other process.
            pid_ = -1;
            close(fds[0]);
            return false;
        }
        char buf[32] = {};
        ssize_t n = 0, got;
        // The number may come in pieces, so reads are joined until the newline. At most 31 bytes
        // are stored, which leaves the last byte of the zeroed buffer as the terminator for atoi.
        while (n < ssize_t(sizeof buf) - 1 && (got = read(fds[0], buf + n, sizeof buf - 1 - size_t(n))) > 0) {
            n += got;
            if (buf[n - 1] == '\n')
                break;
        }
        close(fds[0]);
        // End of file without a digit means the server gave up. pid_ is still set, so the
        // destructor waits for the process.
        if (n <= 0)
            return false;
        const char* old = getenv("DISPLAY");
        saved_ = old ? old : "";
        // Both XOpenDisplay(nullptr) and SDL look at DISPLAY, so it must be set before either
        // connects. A report of "99" and a newline becomes ":99".
        setenv("DISPLAY", (":" + std::to_string(atoi(buf))).c_str(), 1);
        return true;
    }
    ~PrivateXServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waiting after the signal reaps the child, so no zombie is left and the server is
            // gone before the next test starts its own.
            waitpid(pid_, nullptr, 0);
            setenv("DISPLAY", saved_.c_str(), 1);
        }
    }

private:
    pid_t pid_ = -1;
    std::string saved_;
};

// Runs the real path from end to end: XTest requests go to the private server, come back as SDL
// events, and reach the layer both as window messages, through windowProc, and as device data,
// through dimainPoll. The joystick skips X and is set directly through SDL.
class DimainSdl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp at once, but TearDown still runs. That is why the members start as
        // null or -1 and are tested there.
        if (!server.start())
            GTEST_SKIP() << "no Xvfb";
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            GTEST_SKIP() << "no X display";
        int event, error, major, minor;
        if (!XTestQueryExtension(dpy, &event, &error, &major, &minor))
            GTEST_SKIP() << "no XTest";
        ASSERT_TRUE(platVideoInit());
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        // Eight axes, 32 buttons and two hats. It is attached before dimainInit because the layer
        // looks for its devices while it starts.
        joyIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 32, 2);
        ASSERT_GE(joyIndex, 0) << SDL_GetError();
        joy = SDL_JoystickOpen(joyIndex);
        ASSERT_TRUE(joy);
        window = platWindowCreate("input", 0, 0, 320, 240, 0, windowProc);
        ASSERT_TRUE(window);
        SDL_Window* sdl = nullptr;
        // platWindowCreate returns its own window type, so the SDL window behind it is found by
        // trying ids, which SDL numbers from 1.
        for (Uint32 id = 1; id < 64 && !sdl; ++id)
            sdl = SDL_GetWindowFromID(id);
        ASSERT_TRUE(sdl);
        SDL_RaiseWindow(sdl);
        // X delivers key events to the focused window, so without focus the synthetic keys would
        // not arrive here.
        SDL_SetWindowInputFocus(sdl);
        int x = 0, y = 0;
        platWindowClientOrigin(window, &x, &y);
        // Button and wheel events go to the window under the pointer, so it is parked well inside
        // the 320 by 240 client area. Screen -1 means the screen the pointer is on.
        XTestFakeMotionEvent(dpy, -1, x + 100, y + 100, 0);
        XSync(dpy, False);
        pump();
        TestHost::reset();
        dimainSetHost(TestHost::get());
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(dimainInit(), 1);
        startLines = logLines(::testing::internal::GetCapturedStderr());
        pump();
        poll(); // whatever the set-up moved
        WindowKeyEvent* q;
        int n;
        // Taking the window keys empties that queue, so a test starts with none left from the
        // set-up.
        dimainTakeWindowKeys(&q, &n);
    }
    void TearDown() override
    {
        // The input layer goes first, while its host, the joystick and the window still exist.
        dimainKill();
        dimainSetHost(nullptr);
        if (joy)
            SDL_JoystickClose(joy);
        if (joyIndex >= 0 && attached)
            SDL_JoystickDetachVirtual(joyIndex);
        if (window)
            platWindowDestroy(window);
        // SDL's video must shut down while the server still runs; the server member is destroyed
        // only after this function returns.
        if (dpy) {
            platVideoQuit();
            XCloseDisplay(dpy);
        }
    }

    // Lets the server's events reach SDL and drains the window's queue.
    void pump()
    {
        // XSync sends the buffered requests and waits until the server has handled them. The four
        // rounds with 15 ms sleeps, about 60 ms, then give the resulting events time to arrive.
        XSync(dpy, False);
        for (int round = 0; round < 4; ++round) {
            PlatMsg msg;
            while (platPeekMessage(&msg, true))
                platDispatchMessage(msg);
            platSleepMs(15);
        }
    }
    // Runs one dimainPoll with stderr captured, so its log lines can be compared. The events are
    // copied out of the layer's queue, so a later poll cannot change a result already taken.
    Events poll(std::vector<std::string>* lines = nullptr)
    {
        ::testing::internal::CaptureStderr();
        IACEvent* q = nullptr;
        int n = 0;
        dimainPoll(&q, &n);
        auto captured = logLines(::testing::internal::GetCapturedStderr());
        if (lines)
            *lines = captured;
        return Events(q, q + n);
    }
    // One game frame: messages are pumped first, because the poll can only report input that SDL
    // has already received.
    Events frame(std::vector<std::string>* lines = nullptr)
    {
        pump();
        return poll(lines);
    }
    // XTest wants a keycode, which depends on the server's keyboard map, so the symbol is looked
    // up on each call. The request may wait in Xlib's buffer until pump() syncs.
    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, 0);
    }
    void button(unsigned b, bool down) { XTestFakeButtonEvent(dpy, b, down, 0); }

    PrivateXServer server; // outlives everything below
    Display* dpy = nullptr;
    PlatWindow* window = nullptr;
    SDL_Joystick* joy = nullptr;
    int joyIndex = -1;
    // Cleared by a test that detaches the joystick itself, so that TearDown does not detach it
    // again.
    bool attached = true;
    std::vector<std::string> startLines;
};

TEST_F(DimainSdl, KeysPointerButtonsAndWheelFrameByFrame)
{
    EXPECT_THAT(startLines, ::testing::Contains("Direct Input Devices"));
    EXPECT_THAT(startLines, ::testing::Contains("Keyboard acquried"));

    key(XK_a, true);
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_A, 1, 1}));
    EXPECT_THAT(frame(), IsEmpty()); // held: once
    key(XK_a, false);
    // A press and release within one frame must both be seen, in order. Comparing the key state at
    // two polls would miss F9 altogether.
    key(XK_F9, true);
    key(XK_F9, false);
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_A, 1, 0}, IACEvent{IAC_F9, 1, 1}, IACEvent{IAC_F9, 1, 0}));

    XTestFakeRelativeMotionEvent(dpy, 7, -4, 0);
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_MOUSEX, 7, 0}, IACEvent{IAC_MOUSEY, -4, 0}));
    button(1, true);
    // X numbers the right button 3 and the middle one 2, while the layer's second button is the
    // right one.
    button(3, true);
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_MOUSEBUTTON1, 1, 1}, IACEvent{IAC_MOUSEBUTTON2, 1, 1}));
    button(1, false);
    button(3, false);
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_MOUSEBUTTON1, 1, 0}, IACEvent{IAC_MOUSEBUTTON2, 1, 0}));

    // Wheel +120, then +240: press up; then press and release up.
    button(4, true);
    button(4, false);
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_MOUSE_WHEEL_UP, 1, 1}));
    for (int i = 0; i < 2; ++i) {
        button(4, true);
        button(4, false);
    }
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_MOUSE_WHEEL_UP, 1, 1}, IACEvent{IAC_MOUSE_WHEEL_UP, 1, 0}));
    // With no further wheel movement the delta is 0, and that yields a release even though the
    // previous frame already ended with one.
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_MOUSE_WHEEL_UP, 1, 0}));
}

TEST_F(DimainSdl, WindowKeysHoldVirtualKeysAndCharacters)
{
    key(XK_b, true);
    key(XK_b, false);
    key(XK_Super_L, true);
    key(XK_Super_L, false);
    pump();
    WindowKeyEvent* q = nullptr;
    int n = 0;
    dimainTakeWindowKeys(&q, &n);
    // A lower bound, since the Super key may add entries of its own after the two for B.
    ASSERT_GE(n, 2);
    EXPECT_EQ(q[0].virtualKey, uint32_t('B'));
    EXPECT_EQ(q[0].iac, uint32_t(IAC_B));
    EXPECT_EQ(q[0].character, uint32_t('b'));
    EXPECT_EQ(q[0].down, 1u);
    EXPECT_EQ(q[1].virtualKey, uint32_t('B'));
    EXPECT_EQ(q[1].down, 0u);
    // The DirectInput side: B pressed and released, the Windows key logged as having no code.
    std::vector<std::string> lines;
    // poll() and not frame(): the pump above has already brought the events in. Taking the window
    // keys does not use up the device data, so B appears on this side too.
    EXPECT_THAT(poll(&lines), ElementsAre(IACEvent{IAC_B, 1, 1}, IACEvent{IAC_B, 1, 0}));
    EXPECT_EQ(countLines(lines, "IAC was null; skipped"), 2);
}

TEST_F(DimainSdl, VirtualJoystickAxesSlidersHatsAndButtons)
{
    ASSERT_TRUE(dipHasJoystick(0));
    // Raw 16383 of 32767 scales to 500, and the layer reports Y with its sign turned, as -500.
    SDL_JoystickSetVirtualAxis(joy, 1, 16383);  // Y +500
    // Sliders run backwards: position 0 is reported as 1000 and position 1000 as -1000.
    SDL_JoystickSetVirtualAxis(joy, 6, -32768); // slider at 0
    // Buttons count from 0 in SDL and from 1 in the codes, so index 31 is BUTTON32.
    SDL_JoystickSetVirtualButton(joy, 31, 1);
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_JOYSTICK1_POSY, -500, 0}, IACEvent{IAC_JOYSTICK1_SLIDER1, 1000, 0},
                                     IACEvent{IAC_JOYSTICK1_BUTTON32, 1, 1}));
    SDL_JoystickSetVirtualHat(joy, 0, SDL_HAT_UP);
    SDL_JoystickSetVirtualAxis(joy, 7, 32767); // slider at 1000
    // SDL reports a virtual device's axes, then its buttons, then its hats.
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_JOYSTICK1_SLIDER2, -1000, 0}, IACEvent{IAC_JOYSTICK1_POV1_N, 1, 1}));
    // The hat goes straight from up to right, so north has to be released before east is pressed.
    SDL_JoystickSetVirtualHat(joy, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualHat(joy, 1, SDL_HAT_LEFTDOWN);
    SDL_JoystickSetVirtualButton(joy, 31, 0);
    EXPECT_THAT(frame(), ElementsAre(IACEvent{IAC_JOYSTICK1_BUTTON32, 1, 0}, IACEvent{IAC_JOYSTICK1_POV1_N, 1, 0},
                                     IACEvent{IAC_JOYSTICK1_POV1_E, 1, 1}, IACEvent{IAC_JOYSTICK1_POV2_SW, 1, 1}));
    // The east and south-west directions are still held, but holding alone makes no event.
    EXPECT_THAT(frame(), IsEmpty());
}

TEST_F(DimainSdl, DetachedJoystickIsRetriedOnceThenSilent)
{
    ASSERT_TRUE(dipHasJoystick(0));
    SDL_JoystickClose(joy);
    // The handle is closed here, so it is nulled to keep TearDown from closing it twice.
    joy = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(joyIndex), 0);
    attached = false;
    std::vector<std::string> all;
    // More frames than the recovery needs: the lines of all eight are joined, so the comparison
    // also fails if any line appears after the device has been given up.
    for (int i = 0; i < 8; ++i) {
        std::vector<std::string> lines;
        EXPECT_THAT(frame(&lines), IsEmpty());
        all.insert(all.end(), lines.begin(), lines.end());
    }
    const std::vector<std::string> want = {
        "Poll for joystick failed; attempting unacquire/acquire",
        "Poll for joystick failed; attempting unacquire/acquire",
        "Poll for joystick failed; attempting unacquire/acquire",
        "Poll for joystick failed; attempting unacquire/acquire",
        "Poll for joystick 0 failed; Kill/Setup attempted",
        "DIERR_DEVICENOTREG: the device or device instance is not registered (80040154)",
        "CreateDevice for joystick failed",
    };
    EXPECT_EQ(all, want);
    EXPECT_FALSE(dipHasJoystick(0));
}

} // namespace
