#pragma once
// Game debug log: printf-style lines filtered by category bit and level.
//
// Lines go to standard error and, once the first category-0x4000 line has created it, to
// "ZaraRU_<pid>.log" ("ZaraRU.log" under the "one" switch) in the working data folder.
// Any thread may call.
#include <cstdarg>
#include <cstdint>

enum : uint32_t {
    DBG_OLD = 1,
    DBG_TERRAIN = 2,
    DBG_WEAP = 4,
    DBG_FPS = 8,
    DBG_RENDER = 16,
    DBG_SOUND = 32,
    DBG_UI = 64,
    DBG_VEHICLE = 128,
    DBG_PHYSICS = 256,
    DBG_COMM = 512,
    DBG_FX = 1024,
    DBG_TIMER = 2048,
    DBG_TEXTURE = 4096,
    DBG_CONSOLE = 8192,
    DBG_ERROR = 0x4000, // the client's own lines: never filtered
    DBG_ALL = 0xFFFFFFFF,
};

void dbgMessage(uint32_t category, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void dbgMessageV(uint32_t category, int level, const char* format, va_list args);
// Category 1, level 2.
void dbgPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dbgSetCategories(uint32_t mask, bool on);
uint32_t dbgGetCategories();
void dbgClose();

// What this platform can't do, where the program must still go on: the place names itself on
// the log once per run ("stand-in reached: <name>"), with the never-filtered category, so a run
// that reaches one can't pass unseen. Call it through DBG_STAND_IN.
void dbgStandInReached(const char* name);
#define DBG_STAND_IN(name) dbgStandInReached(name)
