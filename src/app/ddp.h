#pragma once
// Window and display layer: the one game window, the display device and screen mode, the GL
// context, the window procedure and the frame pump.
//
// Main thread only. The layer knows nothing of the game: the device start-up, the frame and
// the shutdown reach it as callbacks. Log lines ("traces") go to the debug log (category 1,
// level 2) and to the debug message system (level 6) unless a function says otherwise.
//
// Two environment settings serve tests and recordings (read by ddpInit):
//   VY7_QUIT_AFTER_FRAMES=N    closes the window (as the user would) after N presented frames;
//   VY7_SCREENSHOT_AT_FRAME=K  requests one screenshot in presented frame K (1 = the first);
//                              "K1,K2,..." (up to 8) one in each of those frames.
#include <cstdint>

struct PlatWindow;

// A callback slot: a 0 result from the display start-up, device start-up, pre-frame or frame
// callback means failure or "skip this frame"; kill results are ignored.
using DdpCallback = int (*)();

// Display settings, filled by the switches and preferences before the window exists.
extern char ddpRequestedDisplay[64]; // "screen" switch, "app.video": device name; empty = primary
extern int ddpWidth;                 // client size; 0 or less: choose
extern int ddpHeight;
extern int ddpColourDepth; // bits per pixel ("bpp", "app.resolution"); raised to 32
extern int ddpAlphaDepth;  // "alpha" switch
extern bool ddpWindowed;   // "window" switch; the full-screen fallback's last step sets it
extern int ddpEnableVsync; // "app.enablevsync"
// Buffers the frame clears before drawing (by default colour, to the fog colour, and depth).
extern bool ddpClearColour;
extern bool ddpClearDepth;

void ddpSetInstance(void* instance);
// Resets the layer's state and callbacks; returns 1.
int ddpInit();
void ddpSetRunInBackground(bool on);
void ddpSetBlockScreenSaver(bool on);
// Each stores its callback (null clears it) and returns 1.
int ddpSetDisplayInitCallback(DdpCallback cb);
int ddpSetInitCallback(DdpCallback cb); // device start-up
int ddpSetPreFrameCallback(DdpCallback cb);
int ddpSetFrameCallback(DdpCallback cb);
int ddpSetKillCallback(DdpCallback cb);
int ddpSetPostKillCallback(DdpCallback cb);

// First call: window, GL context, device start-up and game session (rnmainInit). Later calls
// re-apply the full-screen mode, style and placement of the existing window. False on failure,
// after a trace or an error box.
bool ddpCreateWindow();
// One main-loop turn: the callbacks, a pending screenshot, the buffer swap and the message
// drain. 1 when a frame was presented, 0 when it was skipped.
int ddpRunFrame();
// Presents the back buffer and drains the messages (loading screens outside the main loop).
int ddpSwapAndPump();
// Drains the messages; a quit met here is posted again so the main loop still sees it.
void ddpPumpMessages();
// Restores cursor and display, runs the kill callbacks and rnmainKill, releases the context.
// Runs once; later calls return at once.
void ddpKill();

int ddpGetWidth();
int ddpGetHeight();
PlatWindow* ddpGetWindow();
int ddpGetDefaultFramebuffer();
int ddpGetFrameCount();
bool ddpIsWindowed();

void ddpResetFrameStats();
// One more screenshot, written by the next presented frame (one per frame).
void ddpRequestScreenshot();
// Writes a screenshot of the back buffer now: "SShot_<stamp>.bmp" in the screenshot folder
// (the user folder when that is missing), "_1", "_2", ... before ".bmp" when the name is taken.
void ddpScreenshot();

void ddpShowCursor();
void ddpHideCursor();
void ddpSetInputActive(bool active);
// True while the game window may own the input devices.
bool ddpInputActive();
// A focus taken before the input devices could be acquired: applied (the acquire retried) once
// they exist. Each drain of the window messages calls it.
void ddpApplyPendingFocus();
void ddpSetWindowPos(int x, int y, int width, int height);
// Takes the client size from the window (readWindow) or from the last reported size and hands
// it to the device when it changed.
void ddpResizeGL(bool readWindow);
// The millisecond clock behind the frame clock: the performance counter, unless it strays more
// than 50 ms from the system millisecond clock.
int ddpTimerMilliseconds();
// The window procedure of the game window.
int64_t ddpWndProc(PlatWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);
