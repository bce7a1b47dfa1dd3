/*
 * Runs a model load through a replaceable reader and turns a thrown FLTLoadFailure into a log line
 * and a piAbort call; exceptions of other types pass on to the caller.
 */
#include "world/flt.h"
#include "world/ldflt.h"
#include "app/pi.h"
#include "core/dbg.h"

#include <cstdio>

namespace {
FltReader g_reader = nullptr;
}

void fltSetReader(FltReader reader) { g_reader = reader; }

OBJECT* fltLoadModel(const char* path, float scale, int mode)
{
    try {
        return (g_reader ? g_reader : ldfltLoad)(path, scale, mode);
    } catch (const FLTLoadFailure& f) {
        char text[1024];
        std::snprintf(text, sizeof text, "Flt:%s\nError: %s (%s)", path ? path : "", f.message.c_str(),
                      f.detail.c_str());
        dbgPrintf("%s", text);
        piAbort("", 0, text);
    }
}
