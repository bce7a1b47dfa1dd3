#include "input/dimain.h"

void dimainInit() {}
void dimainKill() {}
bool dimainPreWindow(void*) { return true; }

void dimainPoll(DiInputEvent** queue, int* count)
{
    if (queue)
        *queue = nullptr;
    if (count)
        *count = 0;
}

void dimainTakeRawEvents(DiRawKeyEvent** events, int* count)
{
    if (events)
        *events = nullptr;
    if (count)
        *count = 0;
}

// No key map exists yet, so no key has a game key code.
bool dimainQueueWindowKey(uint32_t, uint32_t) { return false; }
bool dimainQueueWindowKeyUp(uint32_t, uint32_t) { return false; }
bool dimainSetWindowKeyChar(uint32_t) { return false; }
