/*
 * Wraps std::thread and a recursive mutex in heap handles and numbers threads by first use. A
 * PlatThread must reach platThreadJoin or platThreadDetach exactly once, as these free it;
 * platThreadWait may come before.
 */
#include "platform/plat_thread.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<uint32_t> g_nextSerial{0};
thread_local bool t_hasSerial = false;
thread_local uint32_t t_serial = 0;
} // namespace

uint32_t platThreadSerial()
{
    if (!t_hasSerial) {
        t_serial = g_nextSerial.fetch_add(1);
        t_hasSerial = true;
    }
    return t_serial;
}

struct PlatThread {
    std::thread thread;
};

PlatThread* platThreadCreate(void (*start)(void*), void* param)
{
    auto* t = new PlatThread;
    // std::thread throws when the system can't start a thread; callers get null instead.
    try {
        t->thread = std::thread([start, param] {
            // Taken before start runs, so the serial doesn't depend on what start calls.
            platThreadSerial();
            start(param);
        });
    } catch (...) {
        delete t;
        return nullptr;
    }
    return t;
}

void platThreadJoin(PlatThread* t)
{
    if (!t)
        return;
    // False after platThreadWait has joined; a second join would throw.
    if (t->thread.joinable())
        t->thread.join();
    delete t;
}

void platThreadWait(PlatThread* t)
{
    if (t && t->thread.joinable())
        t->thread.join();
}

void platThreadDetach(PlatThread* t)
{
    if (!t)
        return;
    if (t->thread.joinable())
        t->thread.detach();
    delete t;
}

struct PlatMutex {
    std::recursive_mutex m;
};

PlatMutex* platMutexCreate() { return new PlatMutex; }
void platMutexLock(PlatMutex* m) { m->m.lock(); }
void platMutexUnlock(PlatMutex* m) { m->m.unlock(); }
void platMutexDestroy(PlatMutex* m) { delete m; }

uint32_t platProcessId() { return uint32_t(getpid()); }
