#pragma once
// Splash and loading screens of the session start-up. Main thread only.

void ldscrSplash();
void ldscrShow();
// A status line of at most 127 characters (printf format).
void ldscrPrintStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
