/*
 * Owns the client's window, its GL context and the frame pump, and handles the window's messages.
 * ddpInit resets the run's state, the callbacks are set after it, ddpCreateWindow picks display
 * and mode and builds window and context, and ddpRunFrame then draws, presents and drains the
 * queue until a quit message clears appRunning. ddpKill undoes it all in reverse dependency order.
 * Most functions share the single record g, which the window procedure changes while messages are
 * dispatched, so focus, size and activity can differ after a drain.
 */
#include "app/ddp.h"

#include "app/app.h"
#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "app/ddp_bmp.h"
#include "app/ddp_local.h"
#include "app/gmlp.h"
#include "core/pref.h"
#include "core/pref.h"
#include "app/rnmain.h"
#include "input/dimain.h"
#include "input/dip.h"
#include "input/ime.h"
#include "net/client.h"
#include "nurl/dms.h"
#include "platform/plat_display.h"
#include "platform/plat_display_lost.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/postfilter.h"
#include "render/scn.h"
#include "ui/ui.h"
#include "ui/uiime.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

// May fill the array with no terminator, which is why its readers limit themselves to the array's
// size.
char ddpRequestedDisplay[64];
int ddpWidth;
int ddpHeight;
int ddpColourDepth;
int ddpAlphaDepth;
bool ddpWindowed;
int ddpEnableVsync;
// Colour too: the sky doesn't reach every pixel (its faded rim, the near clip, a window resized),
// and a pixel left from an earlier frame would show and feed the glow's blur.
bool ddpClearColour = true;
bool ddpClearDepth = true;

namespace {

constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
constexpr int kMaxMonitors = 16;

struct DisplayState {
    void* instance = nullptr;
    PlatWindow* window = nullptr;
    bool hasDc = false;
    PlatWindow* dcWindow = nullptr; // the window whose record holds the GL context
    bool hasContext = false;
    bool classRegistered = false;
    int defaultFramebuffer = 0;
    // primary is the fallback whenever a named display or its mode can't be used; selected is the
    // one in use, and its name goes to the mode changes.
    PlatDisplayDevice primary{};
    PlatDisplayDevice selected{};
    int windowX = 0, windowY = 0;
    // The client area as the last move and size messages, or a direct query, gave it. -1 means not
    // known yet, and ddpResizeGL refuses to work from a negative size.
    int clientX = -1, clientY = -1, clientWidth = -1, clientHeight = -1;
    // The screen rectangle the cursor is held in while it is hidden or the client is full screen.
    PlatRect clip{};
    unsigned style = 0;
    bool inputActive = false;
    bool appActive = true;
    bool hasFocus = false;
    bool focusPending = false; // focus met before the input devices could be acquired
    bool cursorShown = false;
    // While set, the messages for lost focus, lost activation and system keys leave appActive as
    // it is.
    bool runInBackground = false;
    bool blockScreenSaver = false;
    bool killed = false;
    // A reset asked for in the middle of a frame waits here until ddpRunFrame has finished its
    // callbacks.
    bool statsResetPending = false;
    int pendingScreenshots = 0;
    int frameCount = 0;
    DdpCallback displayInit = nullptr, deviceInit = nullptr, preFrame = nullptr, frame = nullptr,
                kill = nullptr, postKill = nullptr;
    // Millisecond clock.
    uint32_t lastPerfMs = 0, lastSystemMs = 0, clock = 0;
    // Test and recording settings.
    long quitAfterFrames = 0;
    long screenshotAtFrames[8] = {};
    int screenshotFrameCount = 0;
    long presentedFrames = 0;
    long minFrameMs = 0;
    uint32_t lastPresentMs = 0;
};

DisplayState g;
char g_windowTitle[256] = "ZaraRU";

void traceV(const char* format, va_list args)
{
    // Longer text is cut to 1023 characters. The finished text is passed on through "%s", so a
    // percent sign in it isn't read as a format again.
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    dbgPrintf("%s", text);
    dmsLog("", 0, 6, "%s", text);
}

// A trace: the debug log and the debug message system.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    traceV(format, args);
    va_end(args);
}

// A count above 0 from the environment; 0 when unset or unusable (which is said).
long envNumber(const char* name)
{
    const char* v = getenv(name);
    if (!v || !*v)
        return 0;
    char* end = nullptr;
    // strtol reports overflow through errno but doesn't clear it on success, so an old error would
    // refuse a good value. "12" passes; "12x", "0" and "-3" are refused.
    errno = 0;
    long n = strtol(v, &end, 10);
    if (end && *end == 0 && n > 0 && errno == 0)
        return n;
    dbgSettingRefused(name, v, "a whole number above 0");
    return 0;
}

int readMonitors(PlatMonitorInfo* list)
{
    // The count is held to the array's size, and none at all goes to dmsFatal, so callers use the
    // first entry without a check.
    int n = platEnumMonitors(list, kMaxMonitors);
    if (n <= 0)
        dmsFatal("", 0, -1, "", "Could not retrieve any monitor info at all");
    return n < kMaxMonitors ? n : kMaxMonitors;
}

void applyClip()
{
    // The cursor is let go only in a window with the cursor shown; with it hidden, or full screen,
    // it stays inside g.clip.
    if (ddpWindowed && g.cursorShown)
        platClipCursor(g.window, nullptr);
    else
        platClipCursor(g.window, &g.clip);
}

// Drains the queue as window creation does: a quit met here is dropped.
void drainDroppingQuit()
{
    PlatMsg msg;
    while (platPeekMessage(nullptr, false)) {
        // A false result stands for a quit message. It is skipped and the drain goes on, so a quit
        // posted during set-up doesn't end the run.
        if (!platGetMessage(&msg))
            continue;
        uiPreTranslateMessage(msg);
        platDispatchMessage(msg);
    }
}

// The frame pump's drain: a quit ends the run.
void drainMessages()
{
    PlatMsg msg;
    while (platPeekMessage(nullptr, false)) {
        if (!platGetMessage(&msg)) {
            appRunning = 0;
            break;
        }
        uiPreTranslateMessage(msg);
        platDispatchMessage(msg);
    }
    // Done on each drain, so a focus that arrived before the input devices were ready is tried
    // again every frame until it takes.
    ddpApplyPendingFocus();
}

bool ddpCreateContext(PlatWindow* window)
{
    // A context is made once and kept; a later call changes nothing but the swap interval.
    if (g.hasContext) {
        platGlSetSwapInterval(0);
        return true;
    }
    if (!g.hasDc) {
        if (!platIsWindow(window)) {
            dmsLog("", 0, 1, "Could not create device context");
            return false;
        }
        g.hasDc = true;
        g.dcWindow = window;
    }
    try {
        PlatGlAttributes attributes;
        attributes.colourBits = ddpColourDepth & 0xFF;
        // No alpha bits are asked for: the "alpha" switch fills a setting nothing reads.
        attributes.alphaBits = 0;
        // The interface's stencil views mask their children with the stencil buffer.
        attributes.stencilBits = 8;
        attributes.doubleBuffer = true;
        // A 32-bit depth buffer is asked for first; drivers that have none get the deepest they offer.
        static const int kDepths[] = {32, 24, 16};
        PlatGlResult result = PlatGlResult::PixelFormatRefused;
        const char* loaderError = nullptr;
        int depth = 0;
        // Tries the depths from deepest down and goes on after a refused format or a failed
        // context. Success or a loader failure stops it, as another depth wouldn't help. If 32 is
        // refused and 24 works, depth ends at 24 and the log says so below.
        for (int d : kDepths) {
            attributes.depthBits = d;
            result = platGlCreateContextEx(window, attributes, &loaderError);
            depth = d;
            if (result != PlatGlResult::PixelFormatRefused && result != PlatGlResult::ContextFailed)
                break;
        }
        if (result == PlatGlResult::PixelFormatRefused || result == PlatGlResult::ContextFailed) {
            dmsLog("", 0, 1, "Could not find compatible pixel format");
            ddpInitErrorBox("no GL context for the window's pixel format");
            appStartExitCode = 1;
            return false;
        }
        if (result == PlatGlResult::LoaderFailed) {
            char text[256];
            snprintf(text, sizeof text, "Error: %s\n", loaderError ? loaderError : "");
            // Caught by the std::exception handler below, so this failure reaches the player
            // through the same error box as the others.
            throw std::runtime_error(text);
        }
        if (depth != 32)
            dmsLog("", 0, 2, "No 32-bit depth buffer; using a %d-bit one", depth);
        trace("===============================================================");
        // Set after creation succeeded, because ddpKill deletes a context just when this is true.
        g.hasContext = true;
        trace("===============================================================");
        // Read while the context is new, before anything else has bound a framebuffer, so it names
        // the window's own.
        g.defaultFramebuffer = platGlFramebufferBinding();
    } catch (const std::exception& e) {
        ddpInitErrorBox(e.what());
        return false;
    } catch (const char* text) {
        ddpInitErrorBox(text);
        return false;
    } catch (...) {
        ddpInitErrorBox("[unknown error]");
        return false;
    }
    // Set-up runs without waiting for the display's refresh; ddpCreateWindow applies
    // ddpEnableVsync as its last step.
    platGlSetSwapInterval(0);
    return true;
}

void resetFrameStats(uint32_t previous)
{
    gmlpResetFrameClock(previous);
    g.frameCount = 0;
}

void logPaintStats()
{
    trace("Total number of paints performed was %d", g.frameCount);
    trace("Total time for paints performed was %d", int(gmlpFrameTime));
    // Frames per second from a time in milliseconds: 600 frames in 10000 give 60. A zero time
    // gives 0 instead of a division by zero, and a rate below 1 rounds to 0, so its line is left
    // out. The 64-bit product can't overflow.
    int rate = gmlpPrevFrameTime ? int(int64_t(g.frameCount) * 1000 / int64_t(gmlpPrevFrameTime)) : 0;
    if (rate != 0)
        trace("For a frame rate of %6.3f", double(g.frameCount) * 1000.0 / double(gmlpPrevFrameTime));
}

// The X server ended under us: nothing more can be drawn, but the preferences are kept as the
// normal close path keeps them.
void onDisplayLost()
{
    dbgMessage(DBG_ERROR, 1, "Display lost: saving the preferences before the program ends");
    prefSave();
}

int64_t onClose(PlatWindow* window, uint64_t wParam, int64_t lParam)
{
    trace("WM_CLOSE");
    // For the client's own window the preferences are saved first, and the paint statistics are
    // logged before appRunning is cleared, since they depend on it. g.window becomes null here,
    // while g.dcWindow keeps the pointer ddpKill needs to delete the context.
    if (window == g.window) {
        prefSave();
        clientNotifyMapHostClose();
        if (appRunning)
            logPaintStats();
        appRunning = 0;
        trace("Completed Destroy");
        trace("Completed OnClose");
        g.window = nullptr;
        // The drain that meets this quit message is what ends the loop; the 0 becomes the
        // program's exit code.
        platPostQuitMessage(0);
    }
    return platDefWindowProc(window, PLAT_WM_CLOSE, wParam, lParam);
}

int64_t onSysCommand(PlatWindow* window, uint64_t wParam, int64_t lParam)
{
    // Returning 0 swallows a command; breaking out hands it to the default procedure, which for
    // SC_CLOSE leads on to the close.
    switch (wParam) {
    case PLAT_SC_CLOSE:
        trace("SC_CLOSE");
        // Alt+F4 while connected to a cell host must not drop the player out of the battle.
        if (cellactive)
            return 0;
        g.appActive = true;
        break;
    case PLAT_SC_KEYMENU:
        trace("SC_KEYMENU");
        if (g.appActive)
            return 0;
        break;
    case PLAT_SC_SCREENSAVE:
        trace("SC_SCREENSAVE");
        if (g.blockScreenSaver)
            return 0;
        break;
    case PLAT_SC_MONITORPOWER:
        trace("Monitor power off: %d", int(lParam));
        break;
    default:
        break;
    }
    return platDefWindowProc(window, PLAT_WM_SYSCOMMAND, wParam, lParam);
}

void onSize(uint64_t wParam, int64_t lParam)
{
    trace("WM_SIZE");
    switch (wParam) {
    case PLAT_SIZE_RESTORED: {
        trace("WM_SIZE - SIZE_RESTORED");
        // Width is in the low 16 bits and height in the high ones: 0x03000400 is 1024 x 768.
        int w = int(uint32_t(lParam) & 0xFFFF), h = int((uint32_t(lParam) >> 16) & 0xFFFF);
        trace("OnSize: x=%d, y=%d", w, h);
        // The size is just noted here. Render targets follow in ddpResizeGL, and a zero size or a
        // full-screen one is ignored.
        if (w && h && ddpWindowed) {
            g.clientWidth = w;
            g.clientHeight = h;
        }
        break;
    }
    case PLAT_SIZE_MINIMIZED: trace("WM_SIZE - SIZE_MINIMIZED"); break;
    case PLAT_SIZE_MAXIMIZED: trace("WM_SIZE - SIZE_MAXIMIZED"); break;
    case PLAT_SIZE_MAXSHOW: trace("WM_SIZE - SIZE_MAXSHOW"); break;
    case PLAT_SIZE_MAXHIDE: trace("WM_SIZE - SIZE_MAXHIDE"); break;
    default: break;
    }
}

} // namespace

// "K" or "K1,K2,...": the presented frames that take a screenshot (one run gives a test an
// early and a late picture of the same scene).
void readScreenshotFrames()
{
    g.screenshotFrameCount = 0;
    const char* v = getenv("VY7_SCREENSHOT_AT_FRAME");
    if (!v || !*v)
        return;
    // Passed to the parser as the most entries it may return, which keeps the loop below inside
    // the array.
    const int max = int(sizeof g.screenshotAtFrames / sizeof g.screenshotAtFrames[0]);
    const std::vector<double> frames = dbgSettingNumberList(v, 1, 1e15, true, size_t(max));
    if (frames.empty()) {
        dbgSettingRefused("VY7_SCREENSHOT_AT_FRAME", v, "up to 8 whole numbers above 0, split by commas");
        return;
    }
    // The upper limit of 1e15 lies below 2^53, so a double holds each whole number exactly and the
    // cast loses nothing.
    for (double n : frames)
        g.screenshotAtFrames[g.screenshotFrameCount++] = long(n);
}

// ---- set-up and callbacks ----

void ddpSetInstance(void* instance) { g.instance = instance; }

int ddpInit()
{
    g.inputActive = false;
    g.runInBackground = false;
    g.blockScreenSaver = false;
    g.statsResetPending = false;
    g.hasFocus = false;
    g.pendingScreenshots = 0;
    // Callbacks set before ddpInit are lost, so they must be set after it. The window, the context
    // and the killed flag aren't touched here.
    g.displayInit = g.deviceInit = g.preFrame = g.frame = g.kill = g.postKill = nullptr;
    g.appActive = true;
    g.clientX = g.clientY = g.clientWidth = g.clientHeight = -1;
    g.quitAfterFrames = envNumber("VY7_QUIT_AFTER_FRAMES");
    readScreenshotFrames();
    g.presentedFrames = 0;
    g.minFrameMs = envNumber("VY7_MIN_FRAME_MS");
    imeCreate();
    trace("Completed ddpInit");
    return 1;
}

void ddpSetRunInBackground(bool on) { g.runInBackground = on; }
void ddpSetBlockScreenSaver(bool on) { g.blockScreenSaver = on; }
// A display or device init callback that returns 0 makes ddpCreateWindow fail; a frame callback
// that returns 0 makes ddpRunFrame skip presenting. A null callback counts as success.
int ddpSetDisplayInitCallback(DdpCallback cb) { return g.displayInit = cb, 1; }
int ddpSetInitCallback(DdpCallback cb) { return g.deviceInit = cb, 1; }
int ddpSetPreFrameCallback(DdpCallback cb) { return g.preFrame = cb, 1; }
int ddpSetFrameCallback(DdpCallback cb) { return g.frame = cb, 1; }
int ddpSetKillCallback(DdpCallback cb) { return g.kill = cb, 1; }
int ddpSetPostKillCallback(DdpCallback cb) { return g.postKill = cb, 1; }

// ---- display selection and screen mode ----

void ddpGetDisplayMonitorInfo(PlatMonitorInfo* out)
{
    PlatMonitorInfo list[kMaxMonitors];
    int n = readMonitors(list);
    // A monitor matches when its device name contains the selected display's name, so a longer
    // monitor name still fits. An empty name matches the first entry.
    for (int i = 0; i < n; ++i)
        if (strstr(list[i].device, g.selected.name)) {
            *out = list[i];
            return;
        }
    dmsLog("", 0, 1, "WARNING: Could not retrieve the monitor info for the given display device. Resetting both to primary.");
    g.selected = g.primary;
    // Entry 0 stands in when no monitor is marked as primary.
    int primary = 0;
    for (int i = 0; i < n; ++i)
        if (list[i].primary)
            primary = i;
    *out = list[primary];
}

void ddpSelectDisplay()
{
    PlatMonitorInfo unused;
    // The monitor isn't needed; the call matters because it stops a machine without monitors and
    // resets a selection that matches none of them.
    ddpGetDisplayMonitorInfo(&unused);
    bool found = false;
    PlatDisplayDevice device;
    for (int i = 0; platEnumDisplayDevice(i, &device); ++i) {
        if (device.primary)
            g.primary = device;
        // A later device of the same name wins, as enumeration runs to the end.
        if (strncmp(device.name, ddpRequestedDisplay, sizeof ddpRequestedDisplay) == 0) {
            g.selected = device;
            found = true;
        }
    }
    if (!found) {
        char requested[sizeof ddpRequestedDisplay + 1];
        // The precision keeps the read inside an array that may lack a terminator, and the buffer
        // has one byte more to add it.
        snprintf(requested, sizeof requested, "%.*s", int(sizeof ddpRequestedDisplay), ddpRequestedDisplay);
        dmsLog("", 0, 2, "Requested display '%s' not found. Resorting to primary display.", requested);
        g.selected = g.primary;
    }
    // Raises a depth that is unset or too low: 0 and 16 both become 32.
    if (ddpColourDepth < 32)
        ddpColourDepth = 32;
    // One missing dimension replaces both: 1920 x 0 in windowed mode becomes 1024 x 768, and full
    // screen takes the monitor's size.
    if (ddpWidth <= 0 || ddpHeight <= 0) {
        if (ddpWindowed) {
            ddpWidth = kDefaultWidth;
            ddpHeight = kDefaultHeight;
        } else {
            PlatMonitorInfo m;
            ddpGetDisplayMonitorInfo(&m);
            ddpWidth = m.monitor.right - m.monitor.left;
            ddpHeight = m.monitor.bottom - m.monitor.top;
        }
    }
}

bool ddpSetDisplayMode()
{
    if (ddpWindowed)
        return true;
    PlatDisplayMode current;
    if (platDisplayCurrentMode(g.selected.name, &current)) {
        // The display already has the wanted mode, so no switch is made and the screen doesn't
        // blink for nothing.
        if (current.width == ddpWidth && current.height == ddpHeight && current.bitsPerPixel == ddpColourDepth)
            return true;
    } else {
        dmsLog("", 0, 2, "Failed to get the current settings for the requested display device");
    }
    PlatDisplayMode mode{ddpWidth, ddpHeight, ddpColourDepth, 0};
    int result = platDisplayChangeMode(g.selected.name, &mode);
    if (result != PLAT_DISP_CHANGE_SUCCESSFUL) {
        dmsLog("", 0, 2, "Failed to change display settings: %d", result);
        return false;
    }
    return true;
}

// Falls back step by step: the requested mode, the requested display at its monitor's size, the
// primary display at its size, then a window. A size of 0 is the signal for ddpSelectDisplay to
// choose one, and ddpWindowed must be set before the last call so that it picks the window's
// default.
void ddpChooseScreenMode()
{
    if (ddpWindowed || ddpSetDisplayMode())
        return;
    dmsLog("", 0, 2, "Failed to go fullscreen; trying default resolution.");
    ddpWidth = ddpHeight = 0;
    ddpSelectDisplay();
    if (ddpSetDisplayMode())
        return;
    dmsLog("", 0, 2, "Failed to go fullscreen; trying default display device.");
    g.selected = g.primary;
    PlatMonitorInfo m;
    ddpGetDisplayMonitorInfo(&m);
    ddpWidth = m.monitor.right - m.monitor.left;
    ddpHeight = m.monitor.bottom - m.monitor.top;
    if (ddpSetDisplayMode())
        return;
    dmsLog("", 0, 2, "Failed to go fullscreen. Resorting to windowed mode.");
    ddpWindowed = true;
    ddpWidth = ddpHeight = 0;
    ddpSelectDisplay();
}

PlatRect ddpPlaceWindow()
{
    PlatMonitorInfo m;
    ddpGetDisplayMonitorInfo(&m);
    if (ddpWindowed) {
        int workWidth = m.work.right - m.work.left, workHeight = m.work.bottom - m.work.top;
        // Centres the window in the work area: 1920 x 1040 with a 1024 x 768 window gives x = 448
        // and y = 136. A height of 800 would give 16, which is raised to 33. A window larger than
        // the work area keeps its earlier position.
        if (workWidth >= ddpWidth && workHeight >= ddpHeight) {
            g.windowX = (workWidth - ddpWidth) / 2;
            g.windowY = (workHeight - ddpHeight) / 2;
            if (g.windowY < 33)
                g.windowY = 33;
        }
        g.clip = {g.windowX, g.windowY, g.windowX + ddpWidth, g.windowY + ddpHeight};
    } else {
        // Full screen takes over the monitor's whole rectangle, whatever size was asked for.
        g.clip = m.monitor;
        g.windowX = m.monitor.left;
        g.windowY = m.monitor.top;
        ddpWidth = m.monitor.right - m.monitor.left;
        ddpHeight = m.monitor.bottom - m.monitor.top;
    }
    return g.clip;
}

// ---- window ----

bool ddpCreateWindow()
{
    // The first call builds everything in order; while a window exists, a call just picks and
    // applies the mode again and returns before context and callbacks. The focus handlers rely on
    // that to restore full screen. After a failure part of the set-up may remain, and ddpKill
    // releases what the flags record.
    ddpSelectDisplay();
    // The flag keeps the video system from being started twice, and tells ddpKill that it has to
    // be shut down.
    if (!g.classRegistered) {
        if (!platVideoInit())
            return false;
        g.classRegistered = true;
    }
    ddpChooseScreenMode();
    unsigned style = ddpWindowed ? PLAT_WINDOW_RESIZABLE : PLAT_WINDOW_FULLSCREEN;
    g.style = style;
    PlatRect rect = ddpPlaceWindow();
    // The system draws the frame outside the client area; a full-screen window is one pixel
    // taller than the monitor.
    if (!ddpWindowed)
        rect.bottom += 1;

    // The rectangle here is a copy of g.clip, so the extra full-screen row above doesn't widen the
    // cursor's limits.
    if (g.window) {
        platWindowSetMode(g.window, style, rect);
        applyClip();
        return true;
    }

    PlatWindow* window = platWindowCreate(g_windowTitle, rect.left, rect.top, rect.right - rect.left,
                                          rect.bottom - rect.top, style, ddpWndProc);
    if (!window) {
        // An X screen with no GL visual (an 8-bit one) gives no window at all: said, and the
        // start-up ends with a failing status, never quietly.
        ddpInitErrorBox((std::string("no GL window (") + platWindowCreateError() + ")").c_str());
        appStartExitCode = 1;
        return false;
    }
    g.window = window;
    platSetDisplayLostHandler(onDisplayLost);
    applyClip();
    // Messages that creation queued are handled before the context is made, and a quit among them
    // is dropped.
    drainDroppingQuit();
    if (!ddpCreateContext(window))
        return false;
    // From here on the steps may use GL: the preferences, both init callbacks and rnmainInit run
    // after the context exists.
    prefApplyAfterWindow();
    if (g.displayInit && g.displayInit() == 0) {
        trace("DD init failed");
        return false;
    }
    if (g.deviceInit && g.deviceInit() == 0) {
        trace("D3D init failed");
        return false;
    }
    resetFrameStats(0);
    drainDroppingQuit();
    if (IMEClient* ime = imeGetInstance())
        ime->Initialize();
    if (!rnmainInit())
        return false;
    // Has to come after ddpCreateContext, which leaves the interval at 0.
    platGlSetSwapInterval(ddpEnableVsync ? 1 : 0);
    return true;
}

// ---- frame pump ----

int ddpRunFrame()
{
    // Without the focus the client gives up its time slice so that other programs stay responsive.
    if (!g.hasFocus)
        platYield();
    // The returns of 0, here, for a minimised window and for a refused frame, come before the
    // drain at the end, so the caller has to pump messages itself on those paths.
    if (!platIsWindow(g.window)) {
        trace("Not a window");
        return 0;
    }
    if (platIsIconic(g.window))
        return 0;
    ++g.frameCount;
    if (g.cursorShown)
        platSetArrowCursor();
    // Both callbacks run, even if the first returns 0; the results are judged together afterwards.
    int preResult = g.preFrame ? g.preFrame() : 1;
    int frameResult = g.frame ? g.frame() : 1;
    if (preResult == 0 || frameResult == 0)
        return 0;
    // Done after the callbacks, so the time of the frame that asked for the reset isn't counted in
    // the new statistics.
    if (g.statsResetPending) {
        resetFrameStats(platTimeMs());
        g.statsResetPending = false;
    }
    // Counted before the comparison, so the first presented frame is number 1. Frames whose
    // callbacks return 0 don't count.
    ++g.presentedFrames;
    for (int i = 0; i < g.screenshotFrameCount; ++i)
        if (g.presentedFrames == g.screenshotAtFrames[i])
            ddpRequestScreenshot();
    // Taken before the swap, as the back buffer's content is undefined after it. Several requests
    // are spread over frames, one picture each.
    if (g.pendingScreenshots > 0) {
        ddpScreenshot();
        --g.pendingScreenshots;
    }
    if (g.hasDc && g.hasContext)
        platGlSwapBuffers(g.window);
    if (g.minFrameMs) {
        // A run that waits on game time leaves the processor to others between frames.
        const uint32_t since = platTimeMs() - g.lastPresentMs;
        // With a minimum of 16 ms and 5 ms gone, it sleeps 11. The unsigned difference stays right
        // when the 32-bit clock wraps.
        if (since < uint32_t(g.minFrameMs))
            platSleepMs(uint32_t(g.minFrameMs) - since);
        g.lastPresentMs = platTimeMs();
    }
    // Closing as the user would, so the whole shutdown path runs.
    if (g.quitAfterFrames && g.presentedFrames == g.quitAfterFrames)
        platPostMessage(g.window, PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE, 0);
    drainMessages();
    return 1;
}

// Presents and drains without running the callbacks or counting a frame, so the frame numbers for
// screenshots and quitting don't move.
int ddpSwapAndPump()
{
    if (g.hasDc && g.hasContext)
        platGlSwapBuffers(g.window);
    drainMessages();
    return 1;
}

void ddpPumpMessages()
{
    PlatMsg msg;
    while (platPeekMessage(nullptr, false)) {
        if (!platGetMessage(&msg)) {
            // Puts the quit back with its code so that the main drain can act on it, and leaves at
            // once: going on would fetch the same quit again without end.
            platPostQuitMessage(int(int64_t(msg.wParam)));
            return;
        }
        uiPreTranslateMessage(msg);
        platDispatchMessage(msg);
    }
}

void ddpKill()
{
    if (g.killed)
        return;
    // Set before any work, so a second call, even one made from a callback below, does nothing.
    // ddpInit doesn't clear it.
    g.killed = true;
    // The cursor and the desktop's mode are given back first. The kill callbacks then run while
    // the GL context still exists, so they can release GL objects; the context goes next and the
    // video system last.
    platClipCursor(nullptr, nullptr);
    imeDestroy();
    if (!ddpWindowed)
        platDisplayChangeMode(g.selected.name, nullptr);
    if (g.kill)
        g.kill();
    if (g.postKill)
        g.postKill();
    rnmainKill();
    imeKill();
    if (g.hasDc) {
        // The window may be gone already; its record still holds the context.
        if (g.hasContext)
            platGlDeleteContext(g.dcWindow);
        g.hasDc = false;
        g.dcWindow = nullptr;
    }
    g.hasContext = false;
    if (g.classRegistered) {
        // The handler is taken out before the video system closes, so this shutdown can't be
        // mistaken for a lost display.
        platSetDisplayLostHandler(nullptr);
        platVideoQuit();
        g.classRegistered = false;
    }
    g.window = nullptr;
}

void ddpInitErrorBox(const char* text)
{
    dbgMessage(DBG_RENDER, 1, "Error during DDP Initialization: %s", text);
    std::string message = std::string("The game was unable to initialize the video display: ") + text +
                          "\nPlease check your video card configuration and try again.";
    platMessageBox("Video initialization error", message.c_str(), PLAT_MB_OK | PLAT_MB_ICONWARNING);
}

// ---- queries and small operations ----

int ddpGetWidth() { return ddpWidth; }
int ddpGetHeight() { return ddpHeight; }
PlatWindow* ddpGetWindow() { return g.window; }
int ddpGetDefaultFramebuffer() { return g.defaultFramebuffer; }
int ddpGetFrameCount() { return g.frameCount; }
bool ddpIsWindowed() { return ddpWindowed; }
// Just a request: the next frame that is drawn carries it out.
void ddpResetFrameStats() { g.statsResetPending = true; }
DdpCallback ddpPreFrameCallbackForTest() { return g.preFrame; }
DdpCallback ddpFrameCallbackForTest() { return g.frame; }
bool ddpFrameStatsResetPending() { return g.statsResetPending; }
void ddpRequestScreenshot() { ++g.pendingScreenshots; }

void ddpShowCursor()
{
    // Relies on platShowCursor returning the new display count, as Win32 ShowCursor does. From 0,
    // two calls reach 2 and end the loop; from 2, ddpHideCursor needs three calls to reach -1.
    while (platShowCursor(true) < 2) {
    }
    platSetArrowCursor();
    g.cursorShown = true;
    if (ddpWindowed)
        platClipCursor(g.window, nullptr);
}

void ddpHideCursor()
{
    while (platShowCursor(false) >= 0) {
    }
    g.cursorShown = false;
    // The cursor is confined again, since a hidden one could otherwise leave the window unseen.
    if (ddpWindowed)
        platClipCursor(g.window, &g.clip);
}

bool ddpInputActive() { return g.inputActive; }

void ddpApplyPendingFocus()
{
    // Needs a pending request, the focus and initialised devices together; until then it returns
    // without a change.
    if (!g.focusPending || !g.hasFocus || !dipIsInitialized())
        return;
    trace("Focus applied to the input devices");
    if (!ddpWindowed)
        ddpCreateWindow();
    // A refused acquire leaves the request pending, so the next drain tries again.
    g.focusPending = !dipAcquireAll();
    applyClip();
}

void ddpSetInputActive(bool active)
{
    // Devices are touched just on a real change and once they exist, but the flag is recorded
    // either way.
    if (dipIsInitialized() && active != g.inputActive) {
        if (active)
            dipAcquireAll();
        else
            dipUnacquireAll();
    }
    g.inputActive = active;
}

void ddpSetWindowPos(int x, int y, int width, int height)
{
    if (!g.window)
        return;
    platWindowSetPos(g.window, x, y, width, height);
    ddpResizeGL(true);
}

void ddpResizeGL(bool readWindow)
{
    // With false, the origin and size noted by WM_MOVE and WM_SIZE are used as they stand.
    if (readWindow) {
        platWindowClientOrigin(g.window, &g.clientX, &g.clientY);
        platWindowClientSize(g.window, &g.clientWidth, &g.clientHeight);
    }
    if (g.clientWidth < 0 || g.clientHeight < 0) {
        trace("Error with requested target (%d, %d, %d, %d)", g.clientX, g.clientY, g.clientWidth, g.clientHeight);
        return;
    }
    // Size, position and cursor limits are updated before the viewport test, so a plain move still
    // shifts the cursor's rectangle.
    ddpWidth = g.clientWidth;
    ddpHeight = g.clientHeight;
    g.windowX = g.clientX;
    g.windowY = g.clientY;
    g.clip = {g.windowX, g.windowY, g.windowX + ddpWidth, g.windowY + ddpHeight};
    int vw = 0, vh = 0;
    oglGetViewport(nullptr, nullptr, &vw, &vh, nullptr, nullptr);
    // An unchanged size stops here and spares the render targets a rebuild.
    if (vw == ddpWidth && vh == ddpHeight)
        return;
    oglSetClientArea(ddpWidth, ddpHeight);
    PostRenderFilter::instance()->resizeTargets();
    scnResizeSceneTarget(ddpWidth, ddpHeight);
    trace("Resizing OGL to (%d, %d)", ddpWidth, ddpHeight);
}

int ddpTimerMilliseconds()
{
    uint64_t counter = platPerfCounter(), frequency = platPerfFrequency();
    // Splitting off whole seconds avoids overflow in the multiplication. The result is cut to 32
    // bits, which the differences below allow for.
    uint32_t q = uint32_t(uint64_t((counter / frequency) * 1000 + (counter % frequency) * 1000 / frequency));
    uint32_t t = platTimeMs();
    // Subtracting as unsigned and reading the result as signed survives a wrap: from 0xFFFFFFF0 to
    // 0x10 gives 32.
    int32_t dq = int32_t(q - g.lastPerfMs);
    int32_t dt = int32_t(t - g.lastSystemMs);
    // Compared in 64 bits, since two 32-bit steps can differ by more than 32 bits hold. Steps of
    // 16 and 15 ms give a gap of 1, so 16 is added; steps of 5000 and 16 ms add 16.
    int64_t gap = int64_t(dq) - int64_t(dt);
    // The performance counter is finer; the system clock wins when the counter jumps.
    g.clock += uint32_t((gap <= 50 && gap >= -50) ? dq : dt);
    g.lastPerfMs = q;
    g.lastSystemMs = t;
    return int(g.clock);
}

// ---- screenshots ----

std::string ddpCompactStamp(int64_t wallClock100ns)
{
    // The input counts units of 100 ns, 10000000 to the second and 10000 to the millisecond:
    // 1234567890 is 123 s and 456 ms.
    int64_t seconds = wallClock100ns / 10000000;
    int millis = int((wallClock100ns / 10000) % 1000);
    struct tm t {};
    if (!platLocalTime(seconds, &t))
        return "00000000-000000000";
    char text[40];
    // Fixed widths make the stamps sort by time as text; the fallback for a failed conversion has
    // the same shape.
    snprintf(text, sizeof text, "%.4d%.2d%.2d-%.2d%.2d%.2d%.3d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec, millis);
    return text;
}

// Tries the plain name, then "_1" up to "_99999". The caller owns the returned file and must close
// it; path is filled just on success and may be null.
FILE* ddpOpenScreenshotFile(const std::string& folder, const std::string& stamp, std::string* path)
{
    // Exclusive creation: an existing file is never replaced, even one made between two tries.
    std::string name = folder + "SShot_" + stamp + ".bmp";
    for (int n = 1; n <= 100000; ++n) {
        FILE* f = fopen(name.c_str(), "wbx");
        if (f) {
            if (path)
                *path = name;
            return f;
        }
        // Another name cures nothing but an existing file; a missing folder or refused access ends
        // the search at once.
        if (errno != EEXIST)
            return nullptr;
        name = folder + "SShot_" + stamp + "_" + std::to_string(n) + ".bmp";
    }
    return nullptr;
}

namespace {
bool writeBmp(FILE* f, const uint8_t* rgb, int width, int height)
{
    if (!f || !rgb || width <= 0 || height <= 0)
        return false;
    size_t stride = bmpStride(uint32_t(width));
    // The header holds the sizes in 32 bits.
    if (stride > (UINT32_MAX - kBmpPixelOffset) / size_t(height))
        return false;
    size_t image = stride * size_t(height);
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBmpPixelOffset + image]);
    if (!block)
        return false;
    bmpWriteHeader(block.get(), uint32_t(width), uint32_t(height));
    uint8_t* out = block.get() + kBmpPixelOffset;
    // Rows are copied in the order given, with no flip, and red and blue change places because BMP
    // stores blue first: the bytes 10, 20, 30 become 30, 20, 10.
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgb + size_t(y) * size_t(width) * 3;
        uint8_t* row = out + size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            row[x * 3] = src[x * 3 + 2];
            row[x * 3 + 1] = src[x * 3 + 1];
            row[x * 3 + 2] = src[x * 3];
        }
        // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and 1 of padding.
        // The block isn't initialised, so without this old memory would end up in the file.
        memset(row + size_t(width) * 3, 0, stride - size_t(width) * 3);
    }
    return fwrite(block.get(), 1, kBmpPixelOffset + image, f) == kBmpPixelOffset + image;
}

bool finishFile(FILE* f, bool ok, const std::string& path)
{
    // Buffered data may be written as late as fclose, so a full disk can show up here first. A
    // failed file is removed, leaving no half-written picture.
    if (fclose(f) != 0)
        ok = false;
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return ok;
}
} // namespace

bool ddpWriteBmp(const uint8_t* rgb, int width, int height, const char* path)
{
    if (!path || !rgb || width <= 0 || height <= 0)
        return false;
    // This mode empties an existing file, which lets ddpScreenshot fill the name it has already
    // claimed.
    FILE* f = fopen(path, "wb+");
    if (!f)
        return false;
    return finishFile(f, writeBmp(f, rgb, width, height), path);
}

void ddpScreenshot()
{
    std::error_code ec;
    std::string folder = appScreenshotDir + "/";
    if (appScreenshotDir.empty() || !std::filesystem::is_directory(appScreenshotDir, ec))
        folder = appUserDir + "/";
    int width = ddpWidth, height = ddpHeight;
    if (width <= 0 || height <= 0)
        return;
    std::vector<uint8_t> pixels;
    try {
        // Three bytes per pixel: 1024 x 768 needs 2359296. If the memory isn't there the
        // screenshot is dropped and the game goes on.
        pixels.assign(size_t(width) * size_t(height) * 3, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Pixels are read before a file is made, so a failed read leaves no empty file behind.
    if (!platGlReadPixelsRgb(width, height, pixels.data()))
        return;
    std::string path;
    FILE* f = ddpOpenScreenshotFile(folder, ddpCompactStamp(platWallClock100ns()), &path);
    if (!f) {
        trace("Screenshot not written: %s can't be written", folder.c_str());
        return;
    }
    // The name is taken (made exclusively); the writer fills the file, or removes it on failure.
    if (fclose(f) != 0) {
        std::filesystem::remove(path, ec);
        trace("Screenshot not written: %s", path.c_str());
        return;
    }
    if (ddpWriteBmp(pixels.data(), width, height, path.c_str()))
        trace("Screenshot written: %s", path.c_str());
    else
        trace("Screenshot not written: %s", path.c_str());
}

// ---- window procedure ----

int64_t ddpWndProc(PlatWindow* window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    // A button press or horizontal wheel turn takes input back when it was inactive. Mouse
    // messages then go to the default procedure and don't reach the switch.
    if (message >= PLAT_WM_MOUSEFIRST && message <= PLAT_WM_MOUSEHWHEEL) {
        if (!g.inputActive && (message == PLAT_WM_LBUTTONDOWN || message == PLAT_WM_RBUTTONDOWN ||
                               message == PLAT_WM_MBUTTONDOWN || message == PLAT_WM_MOUSEHWHEEL))
            ddpSetInputActive(true);
        return platDefWindowProc(window, message, wParam, lParam);
    }
    switch (message) {
    case PLAT_WM_CREATE:
        trace("WM_CREATE");
        // This message can come before platWindowCreate has returned, so the window is recorded
        // here for handlers that need it early.
        if (!g.window)
            g.window = window;
        break;
    case PLAT_WM_DESTROY:
        trace("WM_DESTROY");
        break;
    case PLAT_WM_MOVE:
        trace("WM_MOVE");
        if (platIsWindowVisible(window)) {
            // The casts keep the sign: 0xFFF6 is -10, a window partly left of the screen's origin.
            int x = int16_t(uint32_t(lParam) & 0xFFFF), y = int16_t((uint32_t(lParam) >> 16) & 0xFFFF);
            trace("To %d x %d current size (%d, %d): Win Activated - %d", x, y, ddpWidth, ddpHeight, int(g.inputActive));
            g.clientX = x;
            g.clientY = y;
            return 0;
        }
        break;
    case PLAT_WM_SIZE:
        onSize(wParam, lParam);
        if (wParam == PLAT_SIZE_RESTORED)
            return 0;
        break;
    case PLAT_WM_ACTIVATE:
        trace("WM_ACTIVATE");
        ddpSetInputActive(wParam != 0);
        break;
    case PLAT_WM_SETFOCUS:
        trace("WM_SETFOCUS");
        if (!g.runInBackground)
            g.appActive = true;
        g.hasFocus = true;
        // Losing the focus gave the desktop its own mode back, so full screen has to be applied
        // again.
        if (!ddpWindowed)
            ddpCreateWindow();
        // A focus that came before the devices existed, or whose acquire was refused, is applied
        // again once they can take it: otherwise the window holds the focus with nothing acquired.
        g.focusPending = !dipAcquireAll();
        trace("OnSetFocus");
        applyClip();
        break;
    case PLAT_WM_KILLFOCUS:
        trace("WM_KILLFOCUS");
        if (!g.runInBackground)
            g.appActive = false;
        g.hasFocus = false;
        // Without this a later drain could still see a request from a focus that is gone.
        g.focusPending = false;
        if (!ddpWindowed)
            platDisplayChangeMode(g.selected.name, nullptr);
        dipUnacquireAll();
        trace("OnKillFocus");
        platClipCursor(g.window, nullptr);
        break;
    case PLAT_WM_PAINT:
        trace("OnPaint");
        break;
    case PLAT_WM_CLOSE:
        return onClose(window, wParam, lParam);
    case PLAT_WM_ERASEBKGND:
        trace("OnEraseBkgnd");
        // Tells the system that the background is dealt with, so it doesn't paint over the GL
        // picture.
        return 1;
    case PLAT_WM_SETCURSOR:
        break;
    case PLAT_WM_DISPLAYCHANGE:
        // For this message wParam carries the display's new bits per pixel.
        ddpColourDepth = int(wParam);
        g.appActive = true;
        trace("WM_DISPLAYCHANGE");
        break;
    case PLAT_WM_NCACTIVATE:
        trace("WM_NCACTIVATE");
        if (wParam) {
            g.appActive = true;
            dipAcquireAll();
        } else {
            if (!g.runInBackground)
                g.appActive = false;
            dipUnacquireAll();
        }
        trace("OnNcActivate %s", g.appActive ? "TRUE" : "FALSE");
        break;
    case PLAT_WM_NCMOUSEMOVE:
        trace("WM_NCMOUSEMOVE: %d x %d", int(int16_t(lParam & 0xFFFF)), int(int16_t((lParam >> 16) & 0xFFFF)));
        break;
    case PLAT_WM_KEYDOWN:
        // Bits 16 to 23 of lParam hold the scan code: 0x001E0001 gives 0x1E. A key that the queue
        // takes isn't passed on to the default procedure.
        if (dimainQueueWindowKey(uint32_t(wParam), uint32_t(lParam >> 16) & 0xFF))
            return 0;
        break;
    case PLAT_WM_KEYUP:
        if (dimainQueueWindowKeyUp(uint32_t(wParam), uint32_t(lParam >> 16) & 0xFF))
            return 0;
        break;
    case PLAT_WM_CHAR:
    case PLAT_WM_IME_CHAR:
        if (dimainSetWindowKeyChar(uint32_t(wParam)))
            return 0;
        break;
    case PLAT_WM_SYSKEYDOWN:
        if (!g.runInBackground)
            g.appActive = false;
        break;
    case PLAT_WM_SYSKEYUP:
        if (!g.runInBackground)
            g.appActive = true;
        break;
    case PLAT_WM_SYSCOMMAND:
        return onSysCommand(window, wParam, lParam);
    case PLAT_WM_ENTERMENULOOP:
        g.appActive = false;
        dipUnacquireAll();
        trace("WM_ENTERMENULOOP");
        break;
    case PLAT_WM_EXITMENULOOP:
        g.appActive = true;
        dipAcquireAll();
        trace("WM_EXITMENULOOP");
        break;
    case PLAT_WM_ENTERSIZEMOVE:
        // While the user drags or sizes the window the client counts as inactive and lets the
        // devices go, so the mouse stays with the system.
        g.appActive = false;
        dipUnacquireAll();
        trace("WM_ENTERSIZEMOVE");
        break;
    case PLAT_WM_EXITSIZEMOVE:
        trace("WM_EXITSIZEMOVE");
        g.appActive = true;
        // Uses the size that WM_SIZE noted during the drag, so the render targets are rebuilt once
        // at its end and not for every step.
        ddpResizeGL(false);
        break;
    case PLAT_WM_NCMOUSELEAVE: {
        int x = 0, y = 0;
        appGetCursorClientPos(&x, &y);
        // Leaving the frame inwards puts the cursor in the client area and turns input on; leaving
        // it outwards turns input off. The edges count as inside.
        ddpSetInputActive(x >= 0 && x <= ddpWidth && y >= 0 && y <= ddpHeight);
        trace("WM_NCMOUSELEAVE (%d)", int(g.inputActive));
        break;
    }
    default:
        // The input method sees just the messages that no case above took, and can consume them.
        if (IMEClient* ime = imeGetInstance(); ime && ime->HandleWindowMessage(message, wParam, lParam))
            return 0;
        break;
    }
    return platDefWindowProc(window, message, wParam, lParam);
}

// ---- test access ----

const char* ddpSelectedDisplayName() { return g.selected.name; }
int ddpWindowX() { return g.windowX; }
int ddpWindowY() { return g.windowY; }
int ddpPendingScreenshots() { return g.pendingScreenshots; }

void ddpResetForTest()
{
    // Forgets the window and context without releasing them, which is ddpKill's work; it also
    // clears the killed flag, so a new life of the window can be shut down again.
    g = DisplayState{};
    memset(ddpRequestedDisplay, 0, sizeof ddpRequestedDisplay);
    ddpWidth = ddpHeight = ddpColourDepth = ddpAlphaDepth = 0;
    ddpWindowed = false;
    ddpEnableVsync = 0;
    ddpClearColour = true;
    ddpClearDepth = true;
}
