// Windows, their messages and the input devices over SDL under the X server.
// test-libs: PkgConfig::SDL2
#include "platform/plat_input.h"
#include "platform/plat_socket.h"
#include "platform/plat_window.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint32_t> g_seen;

int64_t recordingProc(PlatWindow* w, uint32_t message, uint64_t wParam, int64_t lParam)
{
    g_seen.push_back(message);
    return platDefWindowProc(w, message, wParam, lParam);
}

// The SDL window under a platform window, found by its unique title.
SDL_Window* sdlWindowTitled(const char* title)
{
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* s = SDL_GetWindowFromID(id))
            if (strcmp(SDL_GetWindowTitle(s), title) == 0)
                return s;
    return nullptr;
}

class PlatWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!platVideoInit())
            GTEST_SKIP() << "no display";
        g_seen.clear();
    }
    void TearDown() override
    {
        for (PlatWindow* w : made_)
            platWindowDestroy(w);
        PlatMsg m;
        while (platPeekMessage(&m, true)) {
        }
    }
    PlatWindow* make(const char* title, unsigned flags)
    {
        PlatWindow* w = platWindowCreate(title, 10, 10, 200, 150, flags, recordingProc);
        if (w)
            made_.push_back(w);
        return w;
    }
    std::vector<PlatWindow*> made_;
};

TEST_F(PlatWindowTest, SystemEventReachesTheWindowItNames)
{
    PlatWindow* first = make("plat-first", PLAT_WINDOW_HIDDEN);
    PlatWindow* second = make("plat-second", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(first && second);
    SDL_Window* s = sdlWindowTitled("plat-second");
    ASSERT_NE(s, nullptr);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(s);
    e.window.event = SDL_WINDOWEVENT_MOVED;
    e.window.data1 = 123;
    e.window.data2 = 45;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    PlatWindow* movedTo = nullptr;
    PlatMsg m;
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
    EXPECT_EQ(SDL_GetWindowFlags(framed) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_NE(SDL_GetWindowFlags(borderless) & SDL_WINDOW_BORDERLESS, 0u);
}

TEST_F(PlatWindowTest, SetPosResizesTheClientArea)
{
    PlatWindow* w = make("plat-resized", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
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
    g_seen.clear();
    // The low four bits of the command are the system's own and don't matter.
    platSendMessage(w, PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE | 0x2, 0);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{PLAT_WM_SYSCOMMAND, PLAT_WM_CLOSE, PLAT_WM_DESTROY}));
    EXPECT_FALSE(platIsWindow(w));
    // Another system command leaves the window alone.
    PlatWindow* other = make("plat-kept", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(other);
    platSendMessage(other, PLAT_WM_SYSCOMMAND, 0xF020, 0);
    EXPECT_TRUE(platIsWindow(other));
}

TEST_F(PlatWindowTest, SwapWithoutAWindowOrContextDoesNothing)
{
    platGlSwapBuffers(nullptr);
    PlatWindow* w = make("plat-nocontext", PLAT_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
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
    while (platPeekMessage(&m, true)) {
    }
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
    while (platPeekMessage(&m, true)) {
    }
    PlatDiMouseState state{};
    ASSERT_EQ(mouse->getDeviceState(sizeof state, &state), PLAT_DI_OK);
    EXPECT_EQ(state.x, 7);
    EXPECT_EQ(state.y, -4);
    EXPECT_EQ(state.buttons[1], 0x80);
    ASSERT_EQ(mouse->getDeviceState(sizeof state, &state), PLAT_DI_OK);
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.buttons[1], 0x80);
    delete mouse;
    backend->close();
}

bool collectJoystick(const PlatDiDeviceInstance& d, void* context)
{
    if ((d.devType & 0xFF) == PLAT_DI8DEVTYPE_JOYSTICK)
        static_cast<std::vector<PlatGuid>*>(context)->push_back(d.instance);
    return true;
}

// An unplugged joystick says so at once, before its removal event is handled.
TEST(PlatJoystick, UnpluggedAtOnceWithoutWaitingForTheEvent)
{
    PlatInputBackend* backend = platInputSystemBackend();
    ASSERT_EQ(backend->open(), PLAT_DI_OK);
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
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    EXPECT_EQ(joy->poll(), PLAT_DIERR_UNPLUGGED);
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
    EXPECT_EQ(platInputScancodeToDik(-1), 0);
    EXPECT_EQ(platInputScancodeToDik(SDL_NUM_SCANCODES), 0);
}

TEST(PlatSocketResolve, NumericAddressResolvesInHostOrder)
{
    uint32_t address = 0;
    const char* error = nullptr;
    EXPECT_EQ(platSocketResolve("127.0.0.1", &address, &error), 0);
    EXPECT_EQ(address, 0x7F000001u);
}

} // namespace
