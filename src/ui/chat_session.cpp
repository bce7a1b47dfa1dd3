#include "ui/chat_session.h"

#include "core/dbg.h"

#include <cstdarg>
#include <cwchar>

void chatShow() {}
void chatLoadBadWords() {}

// Until the chat window exists its lines go to the log.
void chatPrintLoc(const char* text) { dbgPrintf("chat: %s\n", text ? text : ""); }

void chatWPrintf(const wchar_t* format, ...)
{
    wchar_t line[256];
    va_list ap;
    va_start(ap, format);
    int n = vswprintf(line, sizeof line / sizeof line[0], format, ap);
    va_end(ap);
    if (n < 0)
        line[0] = 0;
    dbgPrintf("chat: %ls\n", line);
}
