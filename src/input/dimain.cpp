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
