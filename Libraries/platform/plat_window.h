#pragma once
// Windows, GL contexts and the window message queue, over SDL2 with GLX.
//
// Everything here runs on the main thread, except platPostMessage and
// platPostQuitMessage, which any thread may call.
#include <cstdint>

struct PlatWindow;

// Window messages, with the values of the messages they stand for.
enum : uint32_t {
    PLAT_WM_NULL = 0x0000,
    PLAT_WM_SIZE = 0x0005,
    PLAT_WM_ACTIVATE = 0x0006,
    PLAT_WM_SETFOCUS = 0x0007,
    PLAT_WM_KILLFOCUS = 0x0008,
    PLAT_WM_CLOSE = 0x0010,
    PLAT_WM_QUIT = 0x0012,
    PLAT_WM_KEYDOWN = 0x0100,
    PLAT_WM_KEYUP = 0x0101,
    PLAT_WM_CHAR = 0x0102,
    PLAT_WM_MOUSEMOVE = 0x0200,
    PLAT_WM_LBUTTONDOWN = 0x0201,
    PLAT_WM_LBUTTONUP = 0x0202,
    PLAT_WM_RBUTTONDOWN = 0x0204,
    PLAT_WM_RBUTTONUP = 0x0205,
    PLAT_WM_MBUTTONDOWN = 0x0207,
    PLAT_WM_MBUTTONUP = 0x0208,
    PLAT_WM_MOUSEWHEEL = 0x020A,
    PLAT_WM_USER = 0x0400,
};

struct PlatMsg {
    PlatWindow* window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

using PlatWindowProc = int64_t (*)(PlatWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);

// Starts and stops the video system; false when there is no display.
bool platVideoInit();
void platVideoQuit();

enum : unsigned {
    PLAT_WINDOW_HIDDEN = 1,
    PLAT_WINDOW_FULLSCREEN = 2,
    PLAT_WINDOW_BORDERLESS = 4,
    PLAT_WINDOW_RESIZABLE = 8,
};

// A window of the given client size; null on failure. The procedure receives dispatched messages.
PlatWindow* platWindowCreate(const char* title, int x, int y, int width, int height, unsigned flags,
                             PlatWindowProc proc);
void platWindowDestroy(PlatWindow* window);
void platWindowClientSize(PlatWindow* window, int* width, int* height);

struct PlatGlAttributes {
    int colourBits = 24;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 0;
    bool doubleBuffer = true;
};
// Creates a compatibility-profile GL context on the window, makes it current and loads the
// GL entry points. False when the driver refuses the attributes.
bool platGlCreateContext(PlatWindow* window, const PlatGlAttributes& attributes);
void platGlDeleteContext(PlatWindow* window);
void platGlSwapBuffers(PlatWindow* window);
bool platGlSetSwapInterval(int interval);

bool platCursorGetClientPos(PlatWindow* window, int* x, int* y);
void platCursorSetClientPos(PlatWindow* window, int x, int y);

// The message queue of the process.
void platPostMessage(PlatWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);
void platPostQuitMessage(int exitCode);
// Moves pending system events into the queue, then looks at the first message; removes it when asked.
bool platPeekMessage(PlatMsg* out, bool remove);
// Waits for a message and removes it; false when it is PLAT_WM_QUIT.
bool platGetMessage(PlatMsg* out);
// Calls the window procedure of the message's window; 0 when it has none.
int64_t platDispatchMessage(const PlatMsg& msg);
