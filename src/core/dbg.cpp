/*
 * Filters, formats and writes log lines; the other message functions end up in dbgMessageV. The
 * mask, the threshold and the file handle are shared under g_logMutex, which is taken once for the
 * filter and again for the output, with the formatting in between outside the lock.
 */
#include "core/dbg.h"

#include "core/cmd.h"
#include "core/fs.h"
#include "platform/plat_thread.h"
#include "platform/plat_time.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace {
std::mutex g_logMutex;
uint32_t g_categoryMask = 0xFFFFFFFF;
// Levels above 2 are dropped; dbgPrintf logs at exactly 2 and so passes.
int g_levelThreshold = 2;
FILE* g_logFile;

void dbgOpenFile()
{
    char base[31];
    // cmdOne is read when the file is first opened, so it has to be parsed before the first
    // DBG_ERROR line to affect the name.
    if (cmdOne)
        snprintf(base, sizeof base, "%s", "ZaraRU");
    else
        snprintf(base, sizeof base, "%s_%d", "ZaraRU", int(platProcessId()));
    char name[40];
    snprintf(name, sizeof name, "%s.log", base);
    g_logFile = fsOpenLogStdio(name, "w");
}
} // namespace

void dbgMessageV(uint32_t category, int level, const char* format, va_list args)
{
    if (!format)
        return;
    if (category != DBG_ERROR) {
        std::lock_guard<std::mutex> lock(g_logMutex);
        if (g_levelThreshold < level || (category & g_categoryMask) == 0)
            return;
    }

    char when[48];
    unsigned micro;
    platLogTimeStamp(when, sizeof when, &micro);

    // No fixed line buffer: a line of any length is written whole.
    char* text = nullptr;
    va_list measure;
    // The measuring vsnprintf uses up its argument list, so it gets a copy and args stays fresh
    // for the second pass.
    va_copy(measure, args);
    int len = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (len >= 0 && len <= INT_MAX - 1) {
        text = static_cast<char*>(calloc(size_t(len) + 1, 1));
        if (text)
            vsnprintf(text, size_t(len) + 1, format, args);
    }

    {
        // Held over both outputs so that lines of different threads don't mix. The mutex isn't
        // recursive: fsOpenLogStdio, reached from here, must not log through this module.
        std::lock_guard<std::mutex> lock(g_logMutex);
        if (category == DBG_ERROR && !g_logFile)
            dbgOpenFile();
        const char* body = text ? text : "";
        fprintf(stderr, "[%s.%06u] %s\n", when, micro, body);
        fflush(stderr);
        if (g_logFile) {
            fprintf(g_logFile, "[%s.%06u] %s\n", when, micro, body);
            fflush(g_logFile);
        }
    }
    free(text);
}

void dbgMessage(uint32_t category, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    dbgMessageV(category, level, format, args);
    va_end(args);
}

void dbgPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    dbgMessageV(DBG_OLD, 2, format, args);
    va_end(args);
}

void dbgSetCategories(uint32_t mask, bool on)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (on)
        g_categoryMask |= mask;
    else
        g_categoryMask &= ~mask;
}

uint32_t dbgGetCategories()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_categoryMask;
}

void dbgStandInReached(const char* name)
{
    static std::mutex seenMutex;
    static std::set<std::string> seen;
    std::string key = name ? name : "";
    {
        // Released before dbgMessage is called, so it is never held together with g_logMutex.
        std::lock_guard<std::mutex> lock(seenMutex);
        if (!seen.insert(key).second)
            return;
    }
    dbgMessage(DBG_ERROR, 0, "stand-in reached: %s", key.c_str());
}

void dbgClose()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_logFile) {
        fclose(g_logFile);
        g_logFile = nullptr;
    }
}
