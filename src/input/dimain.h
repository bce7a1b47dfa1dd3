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

// One raw keyboard event of the frame.
struct DiRawKeyEvent {
    uint32_t virtualKey;
    uint32_t scanCode;
    uint32_t flags;
};

void dimainInit();
void dimainKill();
// The step before the window opens; true in this client.
bool dimainPreWindow(void* instance);
// The frame's queue of input events; the queue stays valid until the next poll.
void dimainPoll(DiInputEvent** queue, int* count);
// Hands over the frame's raw keyboard events and resets their count.
void dimainTakeRawEvents(DiRawKeyEvent** events, int* count);
// Window keys: key down, key up, and the character of the last queued key. Each returns true
// when the key maps to a game key code (the window procedure then swallows the message).
bool dimainQueueWindowKey(uint32_t virtualKey, uint32_t scanCode);
bool dimainQueueWindowKeyUp(uint32_t virtualKey, uint32_t scanCode);
bool dimainSetWindowKeyChar(uint32_t character);
