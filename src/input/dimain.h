#pragma once
// Input layer: once a frame the keyboard, the mouse, up to four joysticks and the head tracker
// become one queue of input action codes; the window's key messages become a second queue for
// text fields. Main thread only.
#include <cstdint>

#include "input/iac.h"

struct PlatWindow;

// One event of the frame: code, value (1 for keys, buttons, wheel and hats; the axis value for
// axes), pressed (1 press, 0 release; 0 for axes).
struct IACEvent {
    uint32_t iac;
    int32_t value;
    uint32_t pressed;
};
static_assert(sizeof(IACEvent) == 12);

// One key message of the game window.
struct WindowKeyEvent {
    uint32_t character; // UTF-16 unit typed with the key, 0 when none
    uint32_t iac;       // the key's code, 0 when none
    uint32_t virtualKey;
    uint32_t scanCode;
    uint32_t down;
};
static_assert(sizeof(WindowKeyEvent) == 20);

enum : int {
    DIMAIN_QUEUE_SIZE = 256,
    DIMAIN_WINDOW_KEYS = 128,
};

// What the input layer reads of the window layer; tests replace it.
struct DimainHost {
    bool (*inputActive)();
    void (*setInputActive)(bool active);
    bool (*windowed)();
    void (*clientSize)(int* width, int* height);
    void (*cursorClientPos)(int* x, int* y);
    PlatWindow* (*window)();
};
const DimainHost& dimainHost();
// Null restores the window layer's own.
void dimainSetHost(const DimainHost* host);

// The step before the window opens; true in this client.
bool dimainPreWindow(void* instance);
// Start-up: devices, acquisition while input is active, tables, head tracker. 0 when the input
// system cannot be opened (the poll then never runs).
int dimainInit();
// The frame's events; the queue stays valid until the next poll. 0 with a count of 0 when input
// is inactive or not started, or when the pointer left the full-screen client area.
int dimainPoll(IACEvent** queue, int* count);
// Appends one event, telling the tutorial runner first; false for code 0 or a full queue.
bool dimainQueueIAC(uint32_t iac, int32_t value, uint32_t pressed);
// 0 to 7 (N, NE, ... NW) for a hat value in hundredths of degrees; -1 centred or unrecognised.
int dimainPovToOctant(int32_t povValue);
int dimainScanCodeToIAC(uint8_t scanCode);
uint32_t dimainVirtualKeyToIAC(uint32_t virtualKey);

// Window keys: true when the message was consumed (the window procedure then returns 0).
bool dimainQueueWindowKey(uint32_t virtualKey, uint32_t scanCode);
bool dimainQueueWindowKeyUp(uint32_t virtualKey, uint32_t scanCode);
bool dimainSetWindowKeyChar(uint32_t character);
// Hands out the window-key queue and empties it; valid until the next window key.
void dimainTakeWindowKeys(WindowKeyEvent** queue, int* count);

// resetcontrollers: release the joysticks, then set them up again with fresh held state.
void dimainKillJoysticks();
int dimainResetControllers();
void dimainKill();

// Whether the keyboard key of the scan code is held after the last poll; the setter stands for
// a key record (tests, replays).
bool dimainKeyHeld(uint8_t scanCode);
void dimainSetKeyHeld(uint8_t scanCode, bool held);
// Whether mouse button 0 to 3 is held after the last poll.
bool dimainMouseButtonHeld(int button);
// Counts the polls, so that a later step can tell whether a queue is still the last poll's.
uint32_t dimainPollSerial();
