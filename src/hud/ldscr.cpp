#include "hud/ldscr.h"

#include "core/dbg.h"

#include <cstdarg>
#include <cstdio>

// No loading screen is drawn yet.
void ldscrPrintStatus(const char*, ...) {}
// stand-in: the loading screen replaces this; until then a forced status is a log line.
void ldscrPrintStatusForced(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    dbgPrintf("Loading status %s", text);
}
void ldscrUpdate() {}
void ldscrFinish() {}
void ldscrActivateWindow() {}

void ldscrSplash() {}
void ldscrShow() {}
