#include "hud/ldscr_session.h"

#include "app/dbg.h"

#include <cstdarg>
#include <cstdio>

void ldscrSplash() {}
void ldscrShow() {}

// Replaced by the loading screen's own once it draws status lines.
__attribute__((weak)) void ldscrPrintStatus(const char* format, ...)
{
    char line[128];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    dbgMessage(DBG_UI, 2, "%s", line);
}
