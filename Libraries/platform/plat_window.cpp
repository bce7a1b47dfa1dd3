/*
 * Runs SDL windows behind a Windows-style message loop. platPeekMessage pumps SDL's events, which
 * become messages in one process-wide queue, and platDispatchMessage passes a message on to the
 * window's proc; platSendMessage skips the queue and calls the proc at once. Destroying a window
 * marks its record dead but keeps it until platVideoQuit, so platIsWindow can still judge old
 * handles. The mutex guards only the queue: window records, input method state and the cursor
 * count have no lock and must stay on one thread. A GL context can outlive its window's handle,
 * and whichever of the two goes last releases the SDL window.
 */
#include "platform/plat_window.h"

#include "platform/plat_input_local.h"
#include "platform/plat_utf.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// The input method's state of a window (main thread only).
struct PlatImeState {
    // Set when the start message is posted and cleared when flushIme posts the end, so the two
    // messages stay paired.
    bool composing = false;
    bool endPending = false; // the composition emptied: it ends unless text input follows
    std::u16string composition;
    // Counted in UTF-16 units of composition, not in characters.
    int cursor = 0;
    std::u16string pendingResult;     // text input of the composition, posted at the flush
    std::deque<std::u16string> results; // one for each result message not yet dispatched
    std::u16string result;            // the result of the message being dispatched
};

struct PlatWindow {
    // Can outlast alive while a GL context still needs the system window; null after that.
    SDL_Window* sdl = nullptr;
    PlatImeState ime;
    SDL_GLContext gl = nullptr;
    PlatWindowProc proc = nullptr;
    bool alive = false; // false once destroyed: the handle is no longer a window
    unsigned flags = 0;
};

namespace {
// Guards g_queue alone and is never held while a window's proc runs, so a proc may post messages.
std::mutex g_queueMutex;
std::deque<PlatMsg> g_queue;
// Every record ever made lives until platVideoQuit, so a stale handle is dead, never dangling.
// The list itself is never destroyed: records still held at exit stay reachable.
std::vector<PlatWindow*>& g_windows = *new std::vector<PlatWindow*>;
// Works as a counter, not a switch: the cursor shows while this is 0 or more.
int g_cursorCount;

PlatWindow* windowFromId(Uint32 id)
{
    // Dead windows are passed over, so late events for them find nothing and are dropped by the
    // callers.
    for (PlatWindow* w : g_windows)
        if (w->alive && w->sdl && SDL_GetWindowID(w->sdl) == id)
            return w;
    return nullptr;
}

// x goes into the low 16 bits and y into the next 16. The step through uint16_t keeps a negative x
// out of y's half: (-1, 2) packs to 0x0002FFFF. A reader has to sign-extend each half.
int64_t packPoint(int x, int y) { return int64_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

// SDL key -> Windows virtual-key code; 0 for keys the game has no code for.
uint32_t virtualKey(SDL_Keycode k)
{
    // SDL names letter keys by their lower-case character, while virtual-key codes use the
    // upper-case one: the C key gives 0x43.
    if (k >= SDLK_a && k <= SDLK_z)
        return uint32_t('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return uint32_t(k);
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return 0x70 + uint32_t(k - SDLK_F1);
    // SDL numbers the keypad from 1 to 9 with 0 after them, so keypad 0 can't join this range and
    // has its own case below.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return 0x61 + uint32_t(k - SDLK_KP_1);
    switch (k) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 0x0D;
    // The left and right modifier keys share one code; the scan code in lParam still tells them
    // apart.
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL: case SDLK_RCTRL: return 0x11;
    case SDLK_LALT: case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: return 0;
    }
}

// Keys without a virtual-key code post nothing. With Alt held the system variants are posted, so
// Alt+F4 arrives as PLAT_WM_SYSKEYDOWN with 0x73. The scan code is SDL's own number: the A key,
// scan code 4, gives lParam 0x00040001.
void postKey(PlatWindow* w, const SDL_KeyboardEvent& e, bool down)
{
    uint32_t vk = virtualKey(e.keysym.sym);
    if (!vk)
        return;
    bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    uint32_t msg = alt ? (down ? PLAT_WM_SYSKEYDOWN : PLAT_WM_SYSKEYUP) : (down ? PLAT_WM_KEYDOWN : PLAT_WM_KEYUP);
    // Bits 16 to 23 of lParam carry the scan code, as the game reads them.
    int64_t lParam = int64_t((uint32_t(e.keysym.scancode) & 0xFF) << 16) | 1;
    platPostMessage(w, msg, vk, lParam);
}

void postButton(PlatWindow* w, const SDL_MouseButtonEvent& e, bool down)
{
    uint32_t msg = 0;
    switch (e.button) {
    case SDL_BUTTON_LEFT: msg = down ? PLAT_WM_LBUTTONDOWN : PLAT_WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: msg = down ? PLAT_WM_RBUTTONDOWN : PLAT_WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: msg = down ? PLAT_WM_MBUTTONDOWN : PLAT_WM_MBUTTONUP; break;
    // Further buttons, such as the side ones, have no message here and are dropped.
    default: return;
    }
    platPostMessage(w, msg, 0, packPoint(e.x, e.y));
}

void postWindowEvent(PlatWindow* w, const SDL_WindowEvent& e)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        // Nothing is closed yet. platDefWindowProc turns this into PLAT_WM_CLOSE and that into
        // platWindowDestroy, so the window's proc can step in at either stage.
        platPostMessage(w, PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE, 0);
        break;
    // SDL sends this event for size changes made by the program as well as by the user, so one
    // message covers both.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        platPostMessage(w, PLAT_WM_SIZE, PLAT_SIZE_RESTORED, packPoint(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        platPostMessage(w, PLAT_WM_SIZE, PLAT_SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        platPostMessage(w, PLAT_WM_SIZE, PLAT_SIZE_MAXIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MOVED:
        platPostMessage(w, PLAT_WM_MOVE, 0, packPoint(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // As the system does: activation first (WA_ACTIVE), then the focus.
        platPostMessage(w, PLAT_WM_ACTIVATE, 1, 0);
        platPostMessage(w, PLAT_WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        platPostMessage(w, PLAT_WM_ACTIVATE, 0, 0);
        platPostMessage(w, PLAT_WM_KILLFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        platPostMessage(w, PLAT_WM_PAINT, 0, 0);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        platPostMessage(w, PLAT_WM_NCMOUSELEAVE, 0, 0);
        break;
    default:
        break;
    }
}

// SDL gives the cursor in characters; the composition counts UTF-16 units.
int unitsBefore(const std::u16string& text, int characters)
{
    // For a surrogate pair followed by one letter, 1 character gives 2 units and 2 give 3. Larger
    // counts also give 3, as the walk stops at the end of the text.
    size_t i = 0;
    for (int n = 0; n < characters && i < text.size(); ++n)
        i += (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
    return int(i);
}

// parts is a mask of PLAT_GCS bits naming what changed; the texts themselves stay in the window's
// state, not in the message.
void postComposition(PlatWindow* w, uint32_t parts) { platPostMessage(w, PLAT_WM_IME_COMPOSITION, 0, int64_t(parts)); }

// Posts what the last events left open: the result with the emptied composition, then the end.
void flushIme(PlatWindow* w)
{
    PlatImeState& s = w->ime;
    if (!s.pendingResult.empty()) {
        // One entry goes in for each message posted with PLAT_GCS_RESULTSTR, and
        // platDispatchMessage takes one out for each. Posting such a message without an entry
        // would break the pairing.
        s.results.push_back(std::move(s.pendingResult));
        // A moved-from string has no guaranteed content, so it is emptied explicitly; otherwise
        // the next flush might post the result again.
        s.pendingResult.clear();
        s.composition.clear();
        s.cursor = 0;
        postComposition(w, PLAT_GCS_RESULTSTR | PLAT_GCS_COMPSTR | PLAT_GCS_CURSORPOS);
        s.endPending = true;
    }
    // Also reached without a result, when the composition was emptied and no text followed, as on
    // a cancel.
    if (s.endPending) {
        s.endPending = false;
        s.composing = false;
        platPostMessage(w, PLAT_WM_IME_ENDCOMPOSITION, 0, 0);
    }
}

void flushAllIme()
{
    for (PlatWindow* w : g_windows)
        if (w->alive)
            flushIme(w);
}

void textEditing(PlatWindow* w, const char* utf8, int start)
{
    PlatImeState& s = w->ime;
    std::u16string text;
    if (!utf8 || !platUtf8ToUtf16(utf8, text))
        return;
    if (text.empty()) {
        // The end is only marked, not posted. Accepted text often follows as the next event and
        // has to be reported inside the composition; flushIme posts the end once it is clear what
        // came.
        if (s.composing && !s.endPending) {
            s.composition.clear();
            s.cursor = 0;
            postComposition(w, PLAT_GCS_COMPSTR | PLAT_GCS_CURSORPOS);
            s.endPending = true;
        }
        return;
    }
    // Closes a composition that is still waiting for its end, so that the new text begins with a
    // start message of its own.
    flushIme(w);
    if (!s.composing) {
        s.composing = true;
        platPostMessage(w, PLAT_WM_IME_STARTCOMPOSITION, 0, 0);
    }
    s.composition = std::move(text);
    s.cursor = unitsBefore(s.composition, std::max(0, start));
    postComposition(w, PLAT_GCS_COMPSTR | PLAT_GCS_CURSORPOS);
}

void textInput(PlatWindow* w, const char* utf8)
{
    std::u16string units;
    if (!platUtf8ToUtf16(utf8, units))
        return;
    // Accepted text may be split over several events, so the pieces are joined and posted as one
    // result. Outside a composition each UTF-16 unit becomes a PLAT_WM_CHAR, and a character
    // beyond U+FFFF arrives as two messages.
    if (w->ime.composing) {
        w->ime.pendingResult += units;
        return;
    }
    for (char16_t c : units)
        platPostMessage(w, PLAT_WM_CHAR, uint64_t(c), 1);
}

void pumpSystemEvents()
{
    // Without video there are no events to read, but messages posted by the program still pass
    // through the queue.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The input module gets every event first, including those whose window is no longer
        // alive.
        platInputHandleSdlEvent(e);
        // A composition's text input comes as one or more events in a row: anything else
        // posts it first, so the messages keep the order of the events.
        if (e.type != SDL_TEXTINPUT)
            flushAllIme();
        switch (e.type) {
        case SDL_WINDOWEVENT:
            if (PlatWindow* w = windowFromId(e.window.windowID))
                postWindowEvent(w, e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (PlatWindow* w = windowFromId(e.key.windowID))
                postKey(w, e.key, e.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTINPUT:
            if (PlatWindow* w = windowFromId(e.text.windowID))
                textInput(w, e.text.text);
            break;
        case SDL_TEXTEDITING:
            if (PlatWindow* w = windowFromId(e.edit.windowID))
                textEditing(w, e.edit.text, e.edit.start);
            break;
        case SDL_TEXTEDITING_EXT:
            if (PlatWindow* w = windowFromId(e.editExt.windowID))
                textEditing(w, e.editExt.text, e.editExt.start);
            // SDL allocates this text for the receiver. It is freed even when no window matched,
            // or it would leak.
            SDL_free(e.editExt.text);
            break;
        case SDL_KEYMAPCHANGED:
            // A change of keyboard layout names no window, so each live one is told.
            for (PlatWindow* w : g_windows)
                if (w->alive && w->sdl)
                    platPostMessage(w, PLAT_WM_INPUTLANGCHANGE, 0, 0);
            break;
        case SDL_MOUSEMOTION:
            if (PlatWindow* w = windowFromId(e.motion.windowID))
                platPostMessage(w, PLAT_WM_MOUSEMOVE, 0, packPoint(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (PlatWindow* w = windowFromId(e.button.windowID))
                postButton(w, e.button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL:
            // One notch down, y = -1, gives -120, which is 0xFF88 in 16 bits and 0xFF880000 in
            // wParam. Both axes can move in one event, and each posts its own message.
            if (PlatWindow* w = windowFromId(e.wheel.windowID)) {
                // The wheel delta sits in the high word of wParam, 120 a notch.
                if (e.wheel.y)
                    platPostMessage(w, PLAT_WM_MOUSEWHEEL, uint64_t(uint16_t(int16_t(e.wheel.y * 120))) << 16, 0);
                if (e.wheel.x)
                    platPostMessage(w, PLAT_WM_MOUSEHWHEEL, uint64_t(uint16_t(int16_t(e.wheel.x * 120))) << 16, 0);
            }
            break;
        case SDL_QUIT:
            // SIGTERM or SIGINT: the game closes as it does when its window is closed, so
            // the kill steps run and the preferences are saved.
            for (PlatWindow* w : g_windows)
                if (w->alive && w->sdl) {
                    platPostMessage(w, PLAT_WM_CLOSE, 0, 0);
                    // Leaves the for loop, not the switch: only the oldest live window is asked to
                    // close.
                    break;
                }
            break;
        default:
            break;
        }
    }
    // If the last event was text input, no later event has flushed it. Without this call the
    // result would wait until something else happened.
    flushAllIme();
}

// Puts a full-screen window into the mode in force on its display.
void applyFullscreen(PlatWindow* w)
{
    int index = SDL_GetWindowDisplayIndex(w->sdl);
    if (index < 0)
        index = 0;
    char device[32];
    // SDL counts displays from 0 and the device names count from 1, so index 0 is looked up as
    // DISPLAY1.
    snprintf(device, sizeof device, "\\\\.\\DISPLAY%d", index + 1);
    PlatDisplayMode mode{};
    SDL_DisplayMode want{}, got{};
    if (platDisplayCurrentMode(device, &mode)) {
        want.w = mode.width;
        want.h = mode.height;
        want.refresh_rate = mode.refreshRate;
    } else {
        SDL_GetDesktopDisplayMode(index, &want);
    }
    // The mode is set before the switch to full screen so that the switch uses it. When the
    // display offers nothing suitable, the window keeps the mode it had.
    if (SDL_GetClosestDisplayMode(index, &want, &got))
        SDL_SetWindowDisplayMode(w->sdl, &got);
    SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN);
}
} // namespace

bool platVideoInit()
{
    // Closing the last window is a window message of its own; a quit event then means the system.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Compositions longer than an event's 32 bytes come whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Video that is already running counts as success, so platWindowCreate can call this each
    // time.
    return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void platVideoQuit()
{
    for (PlatWindow* w : g_windows) {
        // The context goes first, since unbinding it needs the window. For a dead window this call
        // also destroys the SDL window and clears sdl, hence the test that follows. No
        // PLAT_WM_DESTROY is sent on this path.
        platGlDeleteContext(w);
        if (w->sdl)
            SDL_DestroyWindow(w->sdl);
        delete w;
    }
    // Once the list is empty platIsWindow answers false for the freed records, without reading
    // them.
    g_windows.clear();
    g_cursorCount = 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

namespace {
std::string g_createError;
bool g_createFailedForDepth = false;
} // namespace

// Empty after a successful creation. The pointer leads into a string that the next
// platWindowCreate changes, so copy the text to keep it.
const char* platWindowCreateError() { return g_createError.c_str(); }
bool platWindowCreateFailedForDepth() { return g_createFailedForDepth; }

bool platScreenTooShallowForGl()
{
    SDL_DisplayMode desktop{};
    // An unknown pixel format has 0 bits and so counts as too shallow. Only the first display is
    // looked at.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0 &&
           SDL_BITSPERPIXEL(desktop.format) < 16;
}

PlatWindow* platWindowCreate(const char* title, int x, int y, int width, int height, unsigned flags,
                             PlatWindowProc proc)
{
    g_createError.clear();
    g_createFailedForDepth = false;
    if (!platVideoInit()) {
        g_createError = std::string("no video display: ") + SDL_GetError();
        return nullptr;
    }
    // A lost focus must not minimise a full-screen game window behind the user's back.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A GL-capable window has to be asked for at creation; platGlCreateContextEx relies on it
    // later.
    Uint32 sdlFlags = SDL_WINDOW_OPENGL;
    if (flags & PLAT_WINDOW_HIDDEN)
        sdlFlags |= SDL_WINDOW_HIDDEN;
    // A full-screen window is made without a border as well, before applyFullscreen switches it
    // over.
    if (flags & (PLAT_WINDOW_BORDERLESS | PLAT_WINDOW_FULLSCREEN))
        sdlFlags |= SDL_WINDOW_BORDERLESS;
    if (flags & PLAT_WINDOW_RESIZABLE)
        sdlFlags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, width, height, sdlFlags);
    if (!sdl) {
        // Copied at once, because the SDL calls below may replace the error text.
        g_createError = SDL_GetError();
        if (g_createError.empty())
            g_createError = "the window could not be made";
        SDL_DisplayMode desktop{};
        if (platScreenTooShallowForGl() && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            g_createFailedForDepth = true;
            // An 8-bit screen adds "8 bits per pixel" to the message; 0 bits means the format is
            // unknown and gets its own wording.
            const int bits = SDL_BITSPERPIXEL(desktop.format);
            g_createError += bits ? "; the screen has " + std::to_string(bits) + " bits per pixel, too few for GL"
                                  : std::string("; the screen has no true-colour format for GL");
        }
        return nullptr;
    }
    auto* w = new PlatWindow;
    w->sdl = sdl;
    w->proc = proc;
    w->alive = true;
    w->flags = flags;
    // Has to come before the first message: platSendMessage refuses windows that aren't listed, so
    // PLAT_WM_CREATE would be lost.
    g_windows.push_back(w);
    if (flags & PLAT_WINDOW_FULLSCREEN)
        applyFullscreen(w);
    // The proc runs here, before the caller has the handle. Its answer is ignored, so it can't
    // refuse the window.
    platSendMessage(w, PLAT_WM_CREATE, 0, 0);
    return w;
}

void platWindowDestroy(PlatWindow* w)
{
    if (!platIsWindow(w))
        return;
    // Cleared before the proc is called, so a nested platWindowDestroy returns at once and
    // messages still queued for the window are dropped at dispatch.
    w->alive = false;
    if (w->sdl) {
        // A hidden window must not go on holding the mouse.
        SDL_SetWindowGrab(w->sdl, SDL_FALSE);
        SDL_SetWindowMouseRect(w->sdl, nullptr);
        SDL_HideWindow(w->sdl);
    }
    // Called directly, because platSendMessage refuses a window that is no longer alive. The proc
    // may delete its GL context here; platGlDeleteContext then destroys the SDL window itself and
    // clears sdl.
    if (w->proc)
        w->proc(w, PLAT_WM_DESTROY, 0, 0);
    // Without a context nothing needs the system window any longer.
    if (!w->gl && w->sdl) {
        SDL_DestroyWindow(w->sdl);
        w->sdl = nullptr;
    }
}

void platWindowClientSize(PlatWindow* w, int* width, int* height)
{
    // Stays 0 by 0 for a null handle or once the system window is gone, so callers that divide by
    // the height must allow for it.
    int cw = 0, ch = 0;
    if (w && w->sdl)
        SDL_GL_GetDrawableSize(w->sdl, &cw, &ch);
    if (width)
        *width = cw;
    if (height)
        *height = ch;
}

void platWindowClientOrigin(PlatWindow* w, int* x, int* y)
{
    int cx = 0, cy = 0;
    if (w && w->sdl)
        SDL_GetWindowPosition(w->sdl, &cx, &cy);
    if (x)
        *x = cx;
    if (y)
        *y = cy;
}

void platWindowSetMode(PlatWindow* w, unsigned flags, const PlatRect& client)
{
    if (!platIsWindow(w))
        return;
    bool full = (flags & PLAT_WINDOW_FULLSCREEN) != 0;
    // Full screen is left first so that the border, position and size below apply to an ordinary
    // window.
    if (!full && (w->flags & PLAT_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(w->sdl, 0);
    SDL_SetWindowBordered(w->sdl, (flags & (PLAT_WINDOW_BORDERLESS | PLAT_WINDOW_FULLSCREEN)) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(w->sdl, (flags & PLAT_WINDOW_RESIZABLE) ? SDL_TRUE : SDL_FALSE);
    // The move decides the display: applyFullscreen asks which one the window is on, so it has to
    // come afterwards.
    SDL_SetWindowPosition(w->sdl, client.left, client.top);
    // Right and bottom are exclusive: left 100 and right 900 make a width of 800.
    SDL_SetWindowSize(w->sdl, client.right - client.left, client.bottom - client.top);
    w->flags = flags;
    // Runs even when the window was full-screen already, which picks up a display mode changed in
    // the meantime.
    if (full)
        applyFullscreen(w);
}

void platWindowSetPos(PlatWindow* w, int x, int y, int width, int height)
{
    if (!platIsWindow(w))
        return;
    SDL_SetWindowPosition(w->sdl, x, y);
    SDL_SetWindowSize(w->sdl, width, height);
}

bool platIsWindow(PlatWindow* w)
{
    if (!w)
        return false;
    // The pointer is compared before anything is read through it, so a handle that isn't in the
    // list is never followed.
    for (PlatWindow* known : g_windows)
        if (known == w)
            return w->alive;
    return false;
}

bool platIsIconic(PlatWindow* w)
{
    // A live window always has its SDL window, as sdl is cleared only after alive; that is why
    // testing platIsWindow first is enough.
    return platIsWindow(w) && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool platIsWindowVisible(PlatWindow* w)
{
    return platIsWindow(w) && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0;
}

// The fallback for messages a proc doesn't handle itself. It carries the closing chain on by one
// step, or splits a composition's result into one PLAT_WM_IME_CHAR per UTF-16 unit, and answers 0
// in each case.
int64_t platDefWindowProc(PlatWindow* w, uint32_t message, uint64_t wParam, int64_t lParam)
{
    // Windows keeps the low four bits of a system command for itself, so they are masked off
    // before comparing.
    if (message == PLAT_WM_SYSCOMMAND && (wParam & 0xFFF0) == PLAT_SC_CLOSE)
        platSendMessage(w, PLAT_WM_CLOSE, 0, 0);
    else if (message == PLAT_WM_IME_COMPOSITION && (lParam & PLAT_GCS_RESULTSTR) && platIsWindow(w))
        for (char16_t c : w->ime.result)
            platSendMessage(w, PLAT_WM_IME_CHAR, uint64_t(c), 1);
    else if (message == PLAT_WM_CLOSE)
        platWindowDestroy(w);
    return 0;
}

PlatGlResult platGlCreateContextEx(PlatWindow* w, const PlatGlAttributes& a, const char** error)
{
    if (!w || !w->sdl)
        return PlatGlResult::ContextFailed;
    // SDL reads these attributes when the context is made, so they all have to be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    // The window's visual is fixed when it is made: a context deeper than it can't present
    // into it (on a 16-bit X screen the X server refuses the copy and the program dies).
    Uint32 format = SDL_GetWindowPixelFormat(w->sdl);
    // A request for 24 bits on a 16-bit window falls back to 5, 6 and 5 bits. If SDL doesn't know
    // the window's format, the request is taken as it stands.
    bool deep = a.colourBits >= 24 && (format == SDL_PIXELFORMAT_UNKNOWN || SDL_BITSPERPIXEL(format) >= 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, a.doubleBuffer ? 1 : 0);
    w->gl = SDL_GL_CreateContext(w->sdl);
    if (!w->gl) {
        // SDL says so when no framebuffer configuration matches.
        const char* why = SDL_GetError();
        // SDL gives no error code, so its wording decides between the two results. A refused pixel
        // format tells the caller that other attributes may work.
        bool refused = why && (strstr(why, "visual") || strstr(why, "pixel format") || strstr(why, "FBConfig"));
        return refused ? PlatGlResult::PixelFormatRefused : PlatGlResult::ContextFailed;
    }
    // glewInit looks up GL functions through the current context, so this has to come first.
    SDL_GL_MakeCurrent(w->sdl, w->gl);
    // Makes GLEW load entry points that the driver offers without listing their extension; it has
    // no effect after glewInit.
    glewExperimental = GL_TRUE;
    GLenum err = glewInit();
    // GLEW built for GLX reports "no GLX display" on some setups after loading GL fine.
    if (err != GLEW_OK && err != GLEW_ERROR_NO_GLX_DISPLAY) {
        // The one failure that fills in *error. A caller has to set it beforehand if it reads it
        // after other results.
        if (error)
            *error = reinterpret_cast<const char*>(glewGetErrorString(err));
        // Undone completely, so that platGlHasContext answers false and another attempt can start
        // afresh.
        SDL_GL_MakeCurrent(w->sdl, nullptr);
        SDL_GL_DeleteContext(w->gl);
        w->gl = nullptr;
        return PlatGlResult::LoaderFailed;
    }
    return PlatGlResult::Ok;
}

bool platGlCreateContext(PlatWindow* w, const PlatGlAttributes& a)
{
    return platGlCreateContextEx(w, a, nullptr) == PlatGlResult::Ok;
}

// The depth the current context really got, which may differ from the depthBits asked for. 0 also
// stands for no context.
int platGlDepthBits()
{
    if (!SDL_GL_GetCurrentContext())
        return 0;
    int bits = 0;
    if (SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &bits) != 0)
        return 0;
    return bits;
}

void platGlDeleteContext(PlatWindow* w)
{
    if (!w || !w->gl)
        return;
    // Unbound before it is deleted, so no deleted context stays current on this thread.
    SDL_GL_MakeCurrent(w->sdl, nullptr);
    SDL_GL_DeleteContext(w->gl);
    w->gl = nullptr;
    // A destroyed window was kept only for its context.
    if (!w->alive && w->sdl) {
        SDL_DestroyWindow(w->sdl);
        w->sdl = nullptr;
    }
}

bool platGlHasContext(PlatWindow* w) { return w && w->gl; }

void platGlSwapBuffers(PlatWindow* w)
{
    if (w && w->sdl && w->gl)
        SDL_GL_SwapWindow(w->sdl);
}

// Applies to the current context. SDL takes 0 for no waiting, 1 for waiting on the display and -1
// for adaptive waiting, which a driver may refuse.
bool platGlSetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

int platGlFramebufferBinding()
{
    // 0 is also GL's name for the window's own framebuffer, so the answer doesn't tell that case
    // from a missing context.
    if (!SDL_GL_GetCurrentContext())
        return 0;
    GLint id = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &id);
    return int(id);
}

// out must hold width * height * 3 bytes, and GL delivers the bottom row first. Clearing old
// errors stops after 16 tries, so a context that keeps reporting one can't hang the call.
bool platGlReadPixelsRgb(int width, int height, uint8_t* out)
{
    if (!SDL_GL_GetCurrentContext() || !out || width <= 0 || height <= 0)
        return false;
    // Errors left by earlier calls are not this read's: clear them first.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLint oldAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
    // With an alignment of 4, a row 5 pixels wide would take 16 bytes instead of 15 and the
    // picture would run past the end of out. The old value is put back for other readers.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, out);
    glPixelStorei(GL_PACK_ALIGNMENT, oldAlignment);
    return glGetError() == GL_NO_ERROR;
}

bool platCursorGetClientPos(PlatWindow* w, int* x, int* y)
{
    // SDL's mouse position belongs to the window under the pointer, so for any other window it
    // would be meaningless. x and y are left alone on failure.
    if (!platIsWindow(w) || SDL_GetMouseFocus() != w->sdl)
        return false;
    SDL_GetMouseState(x, y);
    return true;
}

void platCursorSetClientPos(PlatWindow* w, int x, int y)
{
    if (platIsWindow(w))
        SDL_WarpMouseInWindow(w->sdl, x, y);
}

int platShowCursor(bool show)
{
    // Two hides from 0 give -2, and the cursor returns only after two shows. The count moves even
    // while video isn't running.
    g_cursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_cursorCount;
}

void platSetArrowCursor()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    static SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    // Setting the cursor is skipped when the arrow is already in use, so repeated calls cost
    // little.
    if (arrow && SDL_GetCursor() != arrow)
        SDL_SetCursor(arrow);
}

void platClipCursor(PlatWindow* w, const PlatRect* rect)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    // A null rectangle frees the mouse in each window that still has an SDL window, dead ones
    // included; w isn't looked at.
    if (!rect) {
        for (PlatWindow* each : g_windows)
            if (each->sdl) {
                SDL_SetWindowMouseRect(each->sdl, nullptr);
                SDL_SetWindowGrab(each->sdl, SDL_FALSE);
            }
        return;
    }
    if (!platIsWindow(w))
        return;
    int ox = 0, oy = 0;
    SDL_GetWindowPosition(w->sdl, &ox, &oy);
    // The rectangle comes in screen coordinates and SDL wants window ones. For a window at (100,
    // 50), the corners (150, 80) and (350, 280) become position (50, 30) and size 200 by 200.
    SDL_Rect r{rect->left - ox, rect->top - oy, rect->right - rect->left, rect->bottom - rect->top};
    // An empty or inverted rectangle changes nothing, so an earlier clip stays in force.
    if (r.w > 0 && r.h > 0)
        SDL_SetWindowMouseRect(w->sdl, &r);
}

void platPostMessage(PlatWindow* window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    // The lock lets other threads post too. The window isn't checked here but at dispatch, since
    // it may die while the message waits.
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back({window, message, wParam, lParam});
}

// Addressed to no window, as it is meant for the message loop. It queues behind earlier messages,
// which are still handled first. Widening through int64_t keeps a negative code intact when it is
// cast back.
void platPostQuitMessage(int exitCode) { platPostMessage(nullptr, PLAT_WM_QUIT, uint64_t(int64_t(exitCode)), 0); }

bool platPeekMessage(PlatMsg* out, bool remove)
{
    // Has to run before the lock is taken: pumping posts messages through the same non-recursive
    // mutex and would deadlock.
    pumpSystemEvents();
    std::lock_guard<std::mutex> lock(g_queueMutex);
    if (g_queue.empty())
        return false;
    if (out)
        *out = g_queue.front();
    if (remove)
        g_queue.pop_front();
    return true;
}

bool platGetMessage(PlatMsg* out)
{
    PlatMsg msg;
    while (!platPeekMessage(&msg, true)) {
        // Waits in short steps because a message posted by another thread goes into g_queue and
        // doesn't wake SDL. The null argument leaves the event in SDL's queue for the next pump.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_WaitEventTimeout(nullptr, 10);
        else
            SDL_Delay(1);
    }
    if (out)
        *out = msg;
    // The quit message is still copied to out, so the caller can read the exit code from wParam
    // after its loop ends.
    return msg.message != PLAT_WM_QUIT;
}

int64_t platDispatchMessage(const PlatMsg& msg)
{
    // Only a composition result for a live window needs preparing; all other messages go straight
    // to the proc.
    if (msg.message != PLAT_WM_IME_COMPOSITION || !(msg.lParam & PLAT_GCS_RESULTSTR) || !platIsWindow(msg.window))
        return platSendMessage(msg.window, msg.message, msg.wParam, msg.lParam);
    PlatWindow* w = msg.window;
    w->ime.result.clear();
    if (!w->ime.results.empty()) {
        // Takes the oldest waiting result, which belongs to this message because both queues run
        // in posting order. platImeGetString can read it only while the proc below is running.
        w->ime.result = std::move(w->ime.results.front());
        w->ime.results.pop_front();
    }
    const int64_t answer = platSendMessage(w, msg.message, msg.wParam, msg.lParam);
    // Records are never freed before platVideoQuit: the window may be dead, not gone.
    w->ime.result.clear();
    return answer;
}

bool platImeGetString(PlatWindow* w, uint32_t kind, std::u16string* out)
{
    if (!out)
        return false;
    // Emptied first, so a caller never finds old text in out after a failure.
    out->clear();
    if (!platIsWindow(w))
        return false;
    if (kind == PLAT_GCS_COMPSTR)
        *out = w->ime.composition;
    else if (kind == PLAT_GCS_RESULTSTR)
        *out = w->ime.result;
    else
        return false; // the system's input method tells no reading
    return true;
}

int platImeGetCursorPos(PlatWindow* w) { return platIsWindow(w) ? w->ime.cursor : 0; }

void platImeSetOpen(PlatWindow* w, bool open)
{
    if (!platIsWindow(w) || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    // SDL switches text input for the whole program, not for one window; w only has to be alive.
    if (open)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

bool platImeIsOpen(PlatWindow* w) { return platIsWindow(w) && SDL_IsTextInputActive(); }

int64_t platSendMessage(PlatWindow* w, uint32_t message, uint64_t wParam, int64_t lParam)
{
    // Messages for dead windows end here with 0, including those posted before the window was
    // destroyed.
    if (!platIsWindow(w) || !w->proc)
        return 0;
    return w->proc(w, message, wParam, lParam);
}

bool platClipboardSetText(const char* utf8)
{
    // Null is stored as an empty text, so it can be used to clear the clipboard.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(utf8 ? utf8 : "") == 0;
}

std::string platClipboardGetText()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
        return {};
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    // SDL allocated the text and has to free it, after it has been copied into out.
    SDL_free(text);
    return out;
}
