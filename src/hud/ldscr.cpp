/*
 * Shows the splash picture for one frame and then keeps a loading page alive while the main thread
 * is busy loading. ldscrShow finds the page's fields and the expected duration, each status call
 * sets the text and runs ldscrUpdate, and ldscrUpdate moves the bar, repaints and reads the input.
 * ldscrHide deletes the page and stores the measured duration, which the next run's bar is scaled
 * by. The state lives in the one static g, and the hooks in it take the place of the display,
 * clock and exit calls.
 */
#include "hud/ldscr.h"

#include "app/app.h"
#include "app/ddp.h"
#include "app/gmlp.h"
#include "app/gmlp_local.h"
#include "app/pi.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "input/dimain.h"
#include "nurl/nurl.h"
#include "platform/plat_version.h"
#include "trel/message.h"
#include "trel/view.h"
#include "trel/viewport.h"
#include "ui/ui.h"
#include "ui/uiloc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kDefaultLoadTime = 600000; // ms
constexpr uint32_t kRepaintMs = 30;

// The page is owned here and deleted by ldscrHide. status, progress and version point at views
// inside it, so they must be nulled together with it.
struct LoadingScreen {
    Trel::View* page = nullptr;
    Trel::View* status = nullptr;
    Trel::View* progress = nullptr;
    Trel::View* version = nullptr;
    uint32_t startTime = 0;
    uint32_t lastRepaint = 0;
    int32_t expected = kDefaultLoadTime;
    bool active = false;
    bool wide = false;
    int repaints = 0;
    int screenshotAt = 0; // VY7_LOADING_SCREENSHOT: the repaint that is also written as a screenshot
    LdscrHooks hooks;
} g;

int screenWidth() { return g.hooks.width ? g.hooks.width() : ddpGetWidth(); }
int screenHeight() { return g.hooks.height ? g.hooks.height() : ddpGetHeight(); }
void tick()
{
    if (g.hooks.clock)
        gmlpAdvanceFrameClock(g.hooks.clock());
    else
        gmlpUpdateFrameClock();
}

// Draws the interface and presents the frame.
void repaint()
{
    if (g.hooks.repaint) {
        g.hooks.repaint();
        return;
    }
    // Only the drawing: the interface's per-frame update would also step the scenario and the
    // tutorial before their world has loaded.
    uiRender();
    if (++g.repaints == g.screenshotAt)
        ddpScreenshot();
    ddpSwapAndPump();
}

bool wideScreen()
{
    const int w = screenWidth(), h = screenHeight();
    // The limit itself counts as wide: 1280 x 800 is exactly 1.6, while 1280 x 1024 gives 1.25 and
    // takes the narrow pictures.
    return h > 0 && double(w) / double(h) >= 1.6;
}

const char* pictureName(bool wide) { return wide ? "screens/loadingscreen69.bmp" : "screens/loadingscreen43.bmp"; }

void setStatus(const char* format, va_list args)
{
    char key[128];
    std::vsnprintf(key, sizeof key, format ? format : "", args);
    dbgPrintf("Loading status %s", key);
    if (g.page && g.status) {
        // A key without a translation, or with an empty one, is shown as it is.
        const char16_t* text = uiLocString(key);
        g.status->SetValue(text && *text ? Trel::Value::fromWString(text) : Trel::Value::fromString(key));
    }
}

// Closing the window during start-up ends the program the way closing it later does: the
// preferences were saved by the close, the session and device are taken down, exit code 0.
[[noreturn]] void exitDuringStartup()
{
    dbgPrintf("Exit requested during startup");
    // A hook that returns doesn't prevent the exit: the shutdown below still runs.
    if (g.hooks.exit)
        g.hooks.exit();
    prefSave();
    ddpKill();
    fsArchiveShutdown();
    dbgClose();
    std::exit(0);
}

} // namespace

LdscrHooks& ldscrHooks() { return g.hooks; }
bool ldscrIsLoading() { return g.active; }
int32_t ldscrExpectedLoadTime() { return g.expected; }
float ldscrProgress()
{
    return g.progress ? g.progress->GetValue().AsFloat() : 0.0f;
}
bool ldscrUsesWidePictures() { return wideScreen(); }

float ldscrSplashHalfWidth()
{
    const int w = screenWidth(), h = screenHeight();
    // At 5760 x 1080 the factor is 0.6, so ldscrSplash centres a picture 3456 wide with 1152 free
    // on either side.
    return h > 0 && w / h >= 3 ? 0.6f : 1.0f;
}

void ldscrSplash()
{
    Trel::Viewport* root = uiGetViewport();
    if (!root)
        return;
    const char* name = wideScreen() ? "screens/splashscreen69.bmp" : "screens/splashscreen43.bmp";
    // The mode is changed for this one lookup and put back before the result is tested, so the
    // early return can't leave it changed.
    const int mode = fsGetMode();
    fsSetMode(0);
    const bool found = fsExists(name);
    fsSetMode(mode);
    if (!found)
        return;
    auto* splash = new Trel::ImageView;
    uiFindImage(&splash->Image(), name);
    const float e = ldscrSplashHalfWidth();
    const float w = root->Width(), h = root->Height();
    splash->SetFrameDirect(w * (1 - e) / 2, 0, w * e, h);
    root->AddChild(splash);
    splash->Show();
    repaint();
    // The view has to leave the root before it is deleted, or the root would keep a dangling
    // child.
    root->RemoveChild(splash);
    delete splash;
}

int ldscrShow()
{
    IACEvent* queue = nullptr;
    int count = 0;
    // The events read here are dropped, so a key pressed before the page came up isn't reported by
    // the first ldscrUpdate.
    dimainPoll(&queue, &count);
    tick();
    tick();
    // Taken after the clock was advanced, so the time before this call doesn't count towards the
    // load.
    g.startTime = gmlpFrameTime;
    g.lastRepaint = 0;
    const char* shot = std::getenv("VY7_LOADING_SCREENSHOT");
    g.screenshotAt = shot ? std::atoi(shot) : 0;
    g.repaints = 0;
    g.active = true;
    // Remembered for ldscrHide, which must free the picture that was chosen here even if the
    // screen size has changed since.
    g.wide = wideScreen();
    g.page = uiLoadView(g.wide ? "loadingscreen69" : "loadingscreen43", true, true);
    if (!g.page)
        return 0;
    g.status = g.page->FindView("status");
    g.progress = g.page->FindView("progress");
    g.version = g.page->FindView("version");
    if (g.version) {
        const PlatVersionInfo* v = platVersionInfo();
        char text[96];
        std::snprintf(text, sizeof text, "%s : %u.%u.%u.%u", v && v->productVersion ? v->productVersion : "",
                      v ? v->fileVersion[0] : 0u, v ? v->fileVersion[1] : 0u, v ? v->fileVersion[2] : 0u,
                      v ? v->fileVersion[3] : 0u);
        g.version->SetValue(Trel::Value::fromString(text));
    }
    int32_t stored = 0;
    // A stored time of 0 or less would divide the progress by zero: the default serves.
    g.expected = prefFindInt("app.loadtime", &stored) && stored > 0 ? stored : kDefaultLoadTime;
    return 1;
}

bool ldscrUpdate()
{
    if (nurlIsInitialized())
        nurlPoll(0);
    if (g.progress) {
        tick();
        const uint32_t now = gmlpFrameTime;
        // 5000 ms into an expected 20000 ms sets 0.25. The divisor is always positive: ldscrShow
        // and ldscrHide both see to that.
        g.progress->SetValue(Trel::Value(float(double(now - g.startTime) / double(g.expected))));
        // A lastRepaint of 0 means not painted yet and forces the first repaint. That is why a
        // clock reading of 0 is stored as 1.
        if (now - g.lastRepaint > kRepaintMs || g.lastRepaint == 0) {
            g.lastRepaint = now ? now : 1;
            repaint();
        }
    }
    const bool keys = ldscrPollKeys();
    // Only a start-up the loading page shows ends here; without it the closed window ends the
    // program at the next frame, as it would at any time.
    if (!appRunning && g.active)
        exitDuringStartup();
    return keys;
}

void ldscrPrintStatus(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    setStatus(format, args);
    va_end(args);
    if (g.page)
        ldscrUpdate();
}

void ldscrPrintStatusText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    setStatus(format, args);
    va_end(args);
    if (g.page)
        ldscrUpdate();
}

void ldscrHide()
{
    if (g.page) {
        if (Trel::Viewport* root = uiGetViewport()) {
            root->Forget(g.page);
            root->RemoveChild(g.page);
        }
        delete g.page;
        // With these null, a later status call only logs its text and ldscrUpdate leaves the bar
        // alone.
        g.page = g.status = g.progress = g.version = nullptr;
        uiFreeImage(pictureName(g.wide));
    }
    tick();
    // The clock was advanced just before, so the time since the last update is counted too. At
    // least 1 is kept because the value is a divisor.
    g.expected = int32_t(gmlpFrameTime - g.startTime);
    if (g.expected <= 0)
        g.expected = 1;
    prefSetInt("app.loadtime", g.expected);
}

void ldscrFinish()
{
    ldscrHide();
    piSetPreFrameCallback(nullptr);
    piSetFrameCallback(gmlpMain);
    piResetFrameStats();
}

void ldscrActivateWindow()
{
    if (g.hooks.activate)
        g.hooks.activate();
    // From here on a closed window no longer ends the program inside ldscrUpdate.
    g.active = false;
}

bool ldscrPollKeys()
{
    IACEvent* queue = nullptr;
    int count = 0;
    dimainPoll(&queue, &count);
    for (int i = 0; i < count; ++i) {
        if (!queue[i].pressed)
            continue;
        const uint32_t c = queue[i].iac;
        // Presses with a code outside these ranges are ignored. Both ends of each range count.
        if ((c >= 1 && c <= 106) || (c >= 0x70000000u && c <= 0x70000004u) || c == 0x70001000u || c == 0x70001001u ||
            (c >= 0x71000000u && c <= 0x74000020u) || (c >= 0x60000000u && c <= 0x63000020u))
            return true;
    }
    return false;
}
