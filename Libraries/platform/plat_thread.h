#pragma once
// Threads and mutexes, and the process-wide thread serial number.
#include <cstdint>

// Serial number of the calling thread from one process-wide counter starting at 0.
// Threads started through platThreadCreate take theirs when they start; any other
// thread (the main thread included) takes it at its first call.
uint32_t platThreadSerial();

struct PlatThread;
// Starts a thread at once with the default stack. Null when it can't be started.
PlatThread* platThreadCreate(void (*start)(void*), void* param);
// Waits for the thread to end and frees the handle.
void platThreadJoin(PlatThread* thread);
// Waits for the thread to end; the handle stays valid (waiting again returns at once).
void platThreadWait(PlatThread* thread);
// Lets the thread run on its own and frees the handle.
void platThreadDetach(PlatThread* thread);

struct PlatMutex;
// An unnamed mutex that no thread owns. Recursive, like the mutexes it stands for.
PlatMutex* platMutexCreate();
void platMutexLock(PlatMutex* m);
void platMutexUnlock(PlatMutex* m);
void platMutexDestroy(PlatMutex* m);

uint32_t platProcessId();
