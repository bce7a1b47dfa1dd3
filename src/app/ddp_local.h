#pragma once
// Display layer internals, shared with its tests.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/plat_display.h"

// Picks the display device (the requested one, else the primary) and, when width or height is
// not set, the size: the monitor's in full screen, 1024 x 768 windowed. Ends the program when no
// monitor can be read at all.
void ddpSelectDisplay();
// Sets the selected size and depth on the selected display in full screen; true at once when
// windowed or already in force.
bool ddpSetDisplayMode();
// The monitor of the selected display; falls back to (and selects) the primary one.
void ddpGetDisplayMonitorInfo(PlatMonitorInfo* out);
// The full-screen fallback chain down to windowed 1024 x 768 (nothing when windowed).
void ddpChooseScreenMode();
// Windowed placement: the client rectangle centred in the monitor's work area, never above 33.
PlatRect ddpPlaceWindow();
// Logs the error and shows the "Video initialization error" box.
void ddpInitErrorBox(const char* text);
// Writes a 24-bit BMP from tightly packed RGB rows, bottom row first. False when nothing was
// written (bad size, no memory, file error: a partly written file is removed).
bool ddpWriteBmp(const uint8_t* rgb, int width, int height, const char* path);
// Opens a new screenshot file in folder (with its separator) for the stamp, never replacing a
// file: "SShot_<stamp>.bmp", then "SShot_<stamp>_1.bmp", ... Null when none can be made.
FILE* ddpOpenScreenshotFile(const std::string& folder, const std::string& stamp, std::string* path);
// The compact local-time stamp "YYYYMMDDhhmmssmmm" of a wall-clock reading (100 ns ticks).
std::string ddpCompactStamp(int64_t wallClock100ns);

// Test access to the display state.
const char* ddpSelectedDisplayName();
int ddpWindowX();
int ddpWindowY();
int ddpPendingScreenshots();
int (*ddpPreFrameCallbackForTest())();
int (*ddpFrameCallbackForTest())();
bool ddpFrameStatsResetPending();
// Forgets everything, as at program load.
void ddpResetForTest();
