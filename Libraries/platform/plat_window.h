#pragma once
// Windows, GL contexts and the window message queue, over SDL2 with GLX.
//
// Everything here runs on the main thread, except platPostMessage and
// platPostQuitMessage, which any thread may call.
//
// System events become posted messages with the values of the messages they stand for: a
// click on the close box is WM_SYSCOMMAND SC_CLOSE, which platDefWindowProc turns into
// WM_CLOSE, which it turns into the window's destruction. A destroyed window is hidden and no
// longer a window (platIsWindow), but its GL context stays current until platGlDeleteContext,
// so a device can still release its objects.
#include <cstdint>
#include <string>

#include "platform/plat_display.h"

struct PlatWindow;

// Window messages, with the values of the messages they stand for.
enum : uint32_t {
    PLAT_WM_NULL = 0x0000,
    PLAT_WM_CREATE = 0x0001,
    PLAT_WM_DESTROY = 0x0002,
    PLAT_WM_MOVE = 0x0003,
    PLAT_WM_SIZE = 0x0005,
    PLAT_WM_ACTIVATE = 0x0006,
    PLAT_WM_SETFOCUS = 0x0007,
    PLAT_WM_KILLFOCUS = 0x0008,
    PLAT_WM_PAINT = 0x000F,
    PLAT_WM_CLOSE = 0x0010,
    PLAT_WM_QUIT = 0x0012,
    PLAT_WM_ERASEBKGND = 0x0014,
    PLAT_WM_SETCURSOR = 0x0020,
    PLAT_WM_DISPLAYCHANGE = 0x007E,
    PLAT_WM_NCACTIVATE = 0x0086,
    PLAT_WM_NCMOUSEMOVE = 0x00A0,
    PLAT_WM_KEYDOWN = 0x0100,
    PLAT_WM_KEYUP = 0x0101,
    PLAT_WM_CHAR = 0x0102,
    PLAT_WM_SYSKEYDOWN = 0x0104,
    PLAT_WM_SYSKEYUP = 0x0105,
    PLAT_WM_SYSCOMMAND = 0x0112,
    PLAT_WM_MOUSEMOVE = 0x0200,
    PLAT_WM_MOUSEFIRST = 0x0200,
    PLAT_WM_LBUTTONDOWN = 0x0201,
    PLAT_WM_LBUTTONUP = 0x0202,
    PLAT_WM_RBUTTONDOWN = 0x0204,
    PLAT_WM_RBUTTONUP = 0x0205,
    PLAT_WM_MBUTTONDOWN = 0x0207,
    PLAT_WM_MBUTTONUP = 0x0208,
    PLAT_WM_MOUSEWHEEL = 0x020A,
    PLAT_WM_MOUSEHWHEEL = 0x020E,
    PLAT_WM_ENTERMENULOOP = 0x0211,
    PLAT_WM_EXITMENULOOP = 0x0212,
    PLAT_WM_ENTERSIZEMOVE = 0x0231,
    PLAT_WM_EXITSIZEMOVE = 0x0232,
    PLAT_WM_IME_CHAR = 0x0286,
    PLAT_WM_INPUTLANGCHANGE = 0x0051,
    PLAT_WM_IME_STARTCOMPOSITION = 0x010D,
    PLAT_WM_IME_ENDCOMPOSITION = 0x010E,
    PLAT_WM_IME_COMPOSITION = 0x010F,
    PLAT_WM_IME_SETCONTEXT = 0x0281,
    PLAT_WM_IME_NOTIFY = 0x0282,
    PLAT_WM_NCMOUSELEAVE = 0x02A2,
    PLAT_WM_USER = 0x0400,
};

// WM_SIZE kinds and WM_SYSCOMMAND commands.
enum : uint32_t {
    PLAT_SIZE_RESTORED = 0,
    PLAT_SIZE_MINIMIZED = 1,
    PLAT_SIZE_MAXIMIZED = 2,
    PLAT_SIZE_MAXSHOW = 3,
    PLAT_SIZE_MAXHIDE = 4,
    PLAT_SC_CLOSE = 0xF060,
    PLAT_SC_KEYMENU = 0xF100,
    PLAT_SC_SCREENSAVE = 0xF140,
    PLAT_SC_MONITORPOWER = 0xF170,
};

// What a WM_IME_COMPOSITION message says changed (lParam bits).
enum : uint32_t {
    PLAT_GCS_COMPREADSTR = 0x0001,
    PLAT_GCS_COMPSTR = 0x0008,
    PLAT_GCS_CURSORPOS = 0x0080,
    PLAT_GCS_RESULTSTR = 0x0800,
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
// Also frees every window record, so handles are dead afterwards.
void platVideoQuit();

enum : unsigned {
    PLAT_WINDOW_HIDDEN = 1,
    PLAT_WINDOW_FULLSCREEN = 2, // exclusive, in the mode in force on the display under the window
    PLAT_WINDOW_BORDERLESS = 4,
    PLAT_WINDOW_RESIZABLE = 8,
};

// A window of the given client size; null on failure (platWindowCreateError says why). The
// procedure receives WM_CREATE before this returns, and later every dispatched message.
PlatWindow* platWindowCreate(const char* title, int x, int y, int width, int height, unsigned flags,
                             PlatWindowProc proc);
// Why the last platWindowCreate failed, e.g. "GLX is not supported" on an X screen without a GL
// visual; empty after one that succeeded.
const char* platWindowCreateError();
// True when the last platWindowCreate failed on a screen too shallow for any GL visual (below
// 16 bits per pixel): no GL program can run there at all.
bool platWindowCreateFailedForDepth();
// True when the video system is up on a screen too shallow for any GL visual (every window here
// is a GL one, so none can be made there).
bool platScreenTooShallowForGl();
// Destroys the window as the system would: WM_DESTROY reaches its procedure, the handle stops
// being a window. Null or dead handles are ignored.
void platWindowDestroy(PlatWindow* window);
void platWindowClientSize(PlatWindow* window, int* width, int* height);
// Client origin in screen coordinates.
void platWindowClientOrigin(PlatWindow* window, int* x, int* y);
// Re-applies the style flags and places the client area on the rectangle (screen coordinates).
void platWindowSetMode(PlatWindow* window, unsigned flags, const PlatRect& client);
void platWindowSetPos(PlatWindow* window, int x, int y, int width, int height);
bool platIsWindow(PlatWindow* window);
bool platIsIconic(PlatWindow* window);
bool platIsWindowVisible(PlatWindow* window);

// The default handling of a message: WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, WM_CLOSE destroys
// the window; every other message is left alone. Returns 0.
int64_t platDefWindowProc(PlatWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);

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

enum class PlatGlResult {
    Ok,
    PixelFormatRefused, // the driver has no configuration with these attributes
    ContextFailed,
    LoaderFailed, // the GL entry points could not be loaded; see the error text
};
// As platGlCreateContext, telling why it failed; on LoaderFailed *error names the loader's error.
PlatGlResult platGlCreateContextEx(PlatWindow* window, const PlatGlAttributes& attributes, const char** error);
// The depth bits of the current context's framebuffer; 0 without a context.
int platGlDepthBits();
void platGlDeleteContext(PlatWindow* window);
bool platGlHasContext(PlatWindow* window);
void platGlSwapBuffers(PlatWindow* window);
// False when the driver has no swap control.
bool platGlSetSwapInterval(int interval);
// The framebuffer object bound in the current context (GL_FRAMEBUFFER_BINDING).
int platGlFramebufferBinding();
// Reads the back buffer's lower-left width x height pixels as tightly packed RGB rows,
// bottom row first. False without a current context.
bool platGlReadPixelsRgb(int width, int height, uint8_t* out);

bool platCursorGetClientPos(PlatWindow* window, int* x, int* y);
void platCursorSetClientPos(PlatWindow* window, int x, int y);
// The cursor display count: shown while it is 0 or more. Returns the new count.
int platShowCursor(bool show);
void platSetArrowCursor();

// The system clipboard's text (UTF-8). Set answers false when the clipboard refused it; get
// answers the empty text when there is none or no video system.
bool platClipboardSetText(const char* utf8);
std::string platClipboardGetText();
// Confines the cursor to a screen rectangle inside the window; null releases it.
void platClipCursor(PlatWindow* window, const PlatRect* rect);

// The window's input-method state, fed by the system's text-editing and text-input events:
// a composition starts with WM_IME_STARTCOMPOSITION, every change of its text or cursor is a
// WM_IME_COMPOSITION (GCS_COMPSTR | GCS_CURSORPOS), text input during it is the result
// (GCS_RESULTSTR, the composition emptied) and WM_IME_ENDCOMPOSITION closes it. Text input
// outside a composition stays WM_CHAR. Left to platDefWindowProc, a result becomes one
// WM_IME_CHAR for each UTF-16 unit.
// The strings of a message are read while it is dispatched: the composition as it stands,
// the result of that very message (several results queued are kept apart).
bool platImeGetString(PlatWindow* window, uint32_t kind, std::u16string* out);
// The composition's cursor in UTF-16 units; 0 without one.
int platImeGetCursorPos(PlatWindow* window);
// Opens or closes the system's input method for the window (text input on or off).
void platImeSetOpen(PlatWindow* window, bool open);
bool platImeIsOpen(PlatWindow* window);

// The message queue of the process.
void platPostMessage(PlatWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);
void platPostQuitMessage(int exitCode);
// Moves pending system events into the queue, then looks at the first message; removes it when asked.
bool platPeekMessage(PlatMsg* out, bool remove);
// Waits for a message and removes it; false when it is PLAT_WM_QUIT.
bool platGetMessage(PlatMsg* out);
// Calls the window procedure of the message's window; 0 when it has none.
int64_t platDispatchMessage(const PlatMsg& msg);
// Sends a message at once to the window's procedure; 0 for a dead window.
int64_t platSendMessage(PlatWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);
