#pragma once
// Input devices.
#include <cstdint>

// One input event of the frame's queue.
struct DiInputEvent {
    int32_t code; // input action code
    int32_t value;
    int32_t flags;
};
static_assert(sizeof(DiInputEvent) == 12);

void dimainInit();
void dimainKill();
// The step before the window opens; true in this client.
bool dimainPreWindow(void* instance);
// The frame's queue of input events; the queue stays valid until the next poll.
void dimainPoll(DiInputEvent** queue, int* count);
