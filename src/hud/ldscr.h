#pragma once
// Splash and loading screens. Main thread only.

// Shows a status line of at most 127 characters (printf format); the forced form shows it at once.
void ldscrPrintStatus(const char* format, ...);
void ldscrPrintStatusForced(const char* format, ...);
// Keeps the loading screen alive.
void ldscrUpdate();
// Ends the loading screen: gmlpMain becomes the frame callback, the frame statistics reset.
void ldscrFinish();
// Brings the game window to the front.
void ldscrActivateWindow();

// The splash screen and the loading screen of the session start-up.
void ldscrSplash();
void ldscrShow();
