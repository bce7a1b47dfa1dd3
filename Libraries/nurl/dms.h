#pragma once
// Debug message system: the levelled log of the transport and of the programs that carry it.
//
// Levels 0..6 print as F A W M N I D; level 0 aborts after writing. The low 4 bits of a
// level word are the level; flag 0x10 echoes levels 3 and 4 to standard error, 0x100 echoes
// any level. Any thread may log.
#include <atomic>
#include <cstdarg>
#include <cstdint>

enum : uint32_t {
    DMS_FATAL = 0,
    DMS_ASSERT = 1,
    DMS_WARNING = 2,
    DMS_MESSAGE = 3,
    DMS_NOTICE = 4,
    DMS_INFO = 5,
    DMS_DEBUG = 6,
    DMS_FLAG_ECHO = 0x10,
    DMS_FLAG_ECHO_ALL = 0x100,
};

// Opens the system once per process (later calls do nothing). Mode 1 writes "<name>.<n>.log";
// mode 1 without a name writes to standard error; any other mode has no file.
void dmsOpen(int mode, const char* name);
void dmsClose();
// Folder of the log file when DEFAULT_LOGDIR is not set: the program's folder for logs and
// run files, set once it is resolved and before dmsOpen.
void dmsSetDefaultFolder(const char* folder);
// Returns the number of message characters written, 0 when dropped. A line logged before
// dmsOpen (or the first dmsPrint) is held and written, with its own time, once the system opens
// and as its mode says (at most 1000 lines or 256 KiB are held; a later line says how many
// weren't).
int dmsLog(const char* source, unsigned id, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int dmsLogV(const char* source, unsigned id, uint32_t level, const char* format, va_list args);
int dmsPrint(const char* source, unsigned id, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void dmsSetLevel(uint32_t word);
// Bit n set: a dmsLog line of plain level n (no flags) would be written now. Kept by the
// system so that a caller can skip a line nobody sees without a call.
extern std::atomic<uint32_t> g_dmsLoggedLevels;
inline bool dmsLogWanted(uint32_t level)
{
    return level > 0xF || level == 0 || ((g_dmsLoggedLevels.load(std::memory_order_relaxed) >> level) & 1u) != 0;
}
// Shows the "Critical Error" box and ends the process with exitCode (-1 when 0). Never returns.
[[noreturn]] void dmsFatal(const char* source, unsigned id, int exitCode, const char* condition, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Per-thread last error of the socket layer.
void nurlSetLastError(int code);
int nurlGetLastError();

// Test hook: forgets that the system was opened, closing any file. Not for program code.
void dmsResetForTest();
