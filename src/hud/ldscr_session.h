#pragma once
// Splash and loading screens of the session start-up. Main thread only.

void ldscrSplash();
void ldscrShow();
