#include "hud/ldscr.h"

// No loading screen is drawn yet.
void ldscrPrintStatus(const char*, ...) {}
void ldscrPrintStatusForced(const char*, ...) {}
void ldscrUpdate() {}
void ldscrFinish() {}
void ldscrActivateWindow() {}

void ldscrSplash() {}
void ldscrShow() {}
