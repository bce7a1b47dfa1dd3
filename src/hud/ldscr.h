#pragma once
// Splash and loading screens: while the session loads on the main thread, the loading page shows
// a status line, a progress bar that fills by elapsed time against the last run's load time
// ("app.loadtime") and the version; it is repainted at most every 30 ms and keeps the window and
// the network alive. Main thread only.
#include <cstdint>

// The splash picture, once, early in the start-up (nothing without the picture).
void ldscrSplash();
// The page "loadingscreen43" or "loadingscreen69" (width / height from 1.6 on): 1, or 0 when it
// can't be loaded.
int ldscrShow();
// Keeps the loading screen alive; whether a key or button went down since the last input read.
// A window closed during the start-up ends the program here (exit code 0).
bool ldscrUpdate();
// Sets the status line (printf format, at most 127 characters, looked up as a localisation key),
// then ldscrUpdate.
void ldscrPrintStatus(const char* format, ...);
void ldscrPrintStatusText(const char* format, ...);
// Removes the page and stores the measured load time as "app.loadtime".
void ldscrHide();
// Brings the game window to the front and ends the loading state.
void ldscrActivateWindow();
// Whether any key or button is down in this input read.
bool ldscrPollKeys();

// The loading's end: hides the page, hands the frames to the game loop (no pre-frame step) and
// starts the frame statistics afresh, so the load's long frames don't count in them.
void ldscrFinish();
// The names the start-up calls them by.
template <class... Args> void ldscrPrintStatusForced(const char* format, Args... args)
{
    ldscrPrintStatusText(format, args...);
}

// State for the start-up code and tests.
bool ldscrIsLoading();
int32_t ldscrExpectedLoadTime();
float ldscrProgress();
bool ldscrUsesWidePictures();
// Half the splash's width in normalised device units: 0.6 for screens three times as wide as
// high, else 1.
float ldscrSplashHalfWidth();

// What the screen talks to, replaceable by tests: the screen size, drawing and presenting a frame
// (the interface's drawing, then the buffer swap), bringing the window forward, the
// start-up exit and the millisecond clock the frame clock advances by (null: the display's own).
struct LdscrHooks {
    uint32_t (*clock)() = nullptr;
    int (*width)() = nullptr;
    int (*height)() = nullptr;
    void (*repaint)() = nullptr;
    void (*activate)() = nullptr;
    void (*exit)() = nullptr;
};
LdscrHooks& ldscrHooks();
