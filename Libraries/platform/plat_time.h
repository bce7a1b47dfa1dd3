#pragma once
// Clocks. All monotonic clocks share one origin: the first call in the process.
#include <cstddef>
#include <cstdint>
#include <ctime>

// Milliseconds since an arbitrary origin, never going backwards (the timeGetTime of the client).
uint32_t platTimeMs();
// The same clock at full width.
uint64_t platMonotonicMs();
// High-resolution counter and its ticks per second (nanoseconds here).
uint64_t platPerfCounter();
uint64_t platPerfFrequency();
// Wall clock in 100-nanosecond ticks since 1970-01-01 UTC.
int64_t platWallClock100ns();
// Local broken-down time of a calendar second; false when it can't be converted.
bool platLocalTime(int64_t seconds, struct tm* out);
// The current local time as "%F %X" (e.g. "2024-05-01 13:45:10") and its microseconds; the
// text is empty when the time can't be converted. The time stamp of the program's log lines.
void platLogTimeStamp(char* text, size_t size, unsigned* microseconds);
void platSleepMs(uint32_t ms);
// Tests only: from now on the monotonic clocks (and the transport's clocks on them) run
// `factor` times as fast as real time, so long protocol waits take milliseconds; 1 restores
// real speed. The clocks never go backwards across a change.
void platSetClockScale(uint32_t factor);
void platYield();
// CPU time the calling thread has used, in nanoseconds (0 where the system doesn't say): apart
// from the monotonic clocks, it stands still while the thread waits (on a lock, the GL driver's
// workers, the display).
uint64_t platThreadCpuNs();
